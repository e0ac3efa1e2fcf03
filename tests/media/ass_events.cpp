/*
 * Turns the text of an ASS script into numbers that tests can compare, and fails the test where
 * the text is malformed. ReadAssScript goes through the lines once, so the Style line has to come
 * before the Dialogue lines that fall back on its font size. SplitFields cuts a line into its
 * fields, Seconds converts times and TagNumber reads single override tags.
 */
#include "ass_events.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ferrodot::test {
namespace {

// h:mm:ss.cc with 1 to 4 digits of hours and minutes and seconds below 60, as players read it.
bool IsAssTime(const std::string& time) {
    const std::size_t colon = time.find(':');
    // From the first colon on, ":mm:ss.cc" is 9 characters: "0:00:01.50" has its colon at 1 and a
    // length of 10.
    if (colon == std::string::npos || colon < 1 || colon > 4 || time.size() != colon + 9)
        return false;
    for (std::size_t i = 0; i < time.size(); ++i) {
        // Before the colon the unsigned difference wraps to a huge number, which matches no
        // separator, so a digit is wanted there.
        const std::size_t at = i - colon;  // the place after the hours
        const char want = at == 0 || at == 3 ? ':' : at == 6 ? '.' : '0';
        if (want != '0' ? time[i] != want : time[i] < '0' || time[i] > '9') return false;
    }
    return time[colon + 1] <= '5' && time[colon + 4] <= '5';
}

// h:mm:ss.cc, as players read it.
double Seconds(const std::string& time) {
    EXPECT_TRUE(IsAssTime(time)) << time;
    int h = 0, m = 0, s = 0, cs = 0;
    EXPECT_EQ(std::sscanf(time.c_str(), "%d:%d:%d.%d", &h, &m, &s, &cs), 4) << time;
    return h * 3600 + m * 60 + s + cs / 100.0;
}

std::vector<std::string> SplitFields(const std::string& line, std::size_t count) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Stops one field early so that the last one keeps its commas: "a,b,c" with count 2 gives "a"
    // and "b,c". A short line gives fewer fields, which the caller must check.
    while (fields.size() + 1 < count) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string::npos) break;
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

int TagNumber(const std::string& overrides, const std::string& tag, int otherwise) {
    const std::size_t at = overrides.find(tag);
    // The first match counts and a number must follow it, or stoi throws. "\\fs49\\c" gives 49.
    if (at == std::string::npos) return otherwise;
    return std::stoi(overrides.substr(at + tag.size()));
}

}  // namespace

AssScript ReadAssScript(const std::string& text) {
    AssScript script;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("PlayResX: ", 0) == 0) script.playResX = std::stoi(line.substr(10));
        if (line.rfind("PlayResY: ", 0) == 0) script.playResY = std::stoi(line.substr(10));
        if (line.rfind("Style: ", 0) == 0)
            script.styleFontSize = std::stoi(SplitFields(line, 23).at(2));
        if (line.rfind("Dialogue: ", 0) != 0) continue;
        // The text is the tenth field, and both it and its \move or \pos may hold commas.
        const std::vector<std::string> fields = SplitFields(line.substr(10), 10);
        EXPECT_EQ(fields.size(), 10u) << line;
        if (fields.size() != 10u) continue;
        AssEvent event;
        event.layer = std::stoi(fields[0]);
        event.start = Seconds(fields[1]);
        event.end = Seconds(fields[2]);
        const std::string& body = fields[9];
        EXPECT_EQ(body.front(), '{') << line;
        const std::size_t close = body.find('}');
        event.overrides = body.substr(1, close - 1);
        event.text = body.substr(close + 1);
        event.fontSize = TagNumber(event.overrides, "\\fs", script.styleFontSize);
        event.align = TagNumber(event.overrides, "\\an", 7);
        if (const std::size_t move = event.overrides.find("\\move("); move != std::string::npos) {
            double y2 = 0;
            EXPECT_EQ(std::sscanf(event.overrides.c_str() + move, "\\move(%lf,%lf,%lf,%lf)",
                                  &event.x1, &event.y, &event.x2, &y2),
                      4);
            // A scrolling line must stay level, so one y is enough for the event.
            EXPECT_EQ(event.y, y2) << line;
            event.moves = true;
        } else if (const std::size_t pos = event.overrides.find("\\pos(");
                   pos != std::string::npos) {
            EXPECT_EQ(
                std::sscanf(event.overrides.c_str() + pos, "\\pos(%lf,%lf)", &event.x1, &event.y),
                2);
        }
        script.events.push_back(event);
    }
    return script;
}

}  // namespace ferrodot::test
