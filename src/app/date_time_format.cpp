/*
 * Turns a time point into local-time text by expanding picture strings. FormatDateTime converts
 * the time once, then runs ExpandPicture over the date picture and the time picture, each with its
 * own set of field letters, and joins the results. The separate sets keep the parts apart: an "m"
 * in the date picture or an "M" in the time picture is no field there and is copied as text.
 */
#include "app/date_time_format.h"

#include <ctime>

#include "os/local_time.h"

namespace ferrodot {

namespace {

// Pads with zeros but never cuts: 5 with two digits gives "05", 2024 with one digit stays "2024".
void AppendNumber(std::string& out, int value, std::size_t minDigits) {
    std::string digits = std::to_string(value);
    if (digits.size() < minDigits) out.append(minDigits - digits.size(), '0');
    out += digits;
}

// Expands one picture. `letters` are the picture letters this part knows; anything else, and
// text in single quotes, is copied as it is.
std::string ExpandPicture(const std::tm& t, std::string_view picture, std::string_view letters,
                          bool force24Hour) {
    std::string out;
    std::size_t i = 0;
    while (i < picture.size()) {
        const char c = picture[i];
        if (c == '\'') {
            const std::size_t close = picture.find('\'', i + 1);
            // Without a closing quote the quoted text runs to the end of the picture.
            const std::size_t end = close == std::string_view::npos ? picture.size() : close;
            // A lone quote at the very end also gives end == i + 1, so `close` is tested too; that
            // quote then adds nothing.
            if (end == i + 1 && close != std::string_view::npos) {
                out += '\'';  // '' is a quote character
            } else {
                out.append(picture.substr(i + 1, end - i - 1));
            }
            i = close == std::string_view::npos ? picture.size() : close + 1;
            continue;
        }
        if (letters.find(c) == std::string_view::npos) {
            out += c;
            ++i;
            continue;
        }
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) ++run;
        i += run;
        // The whole run counts as one field, and longer runs act like two letters: in March "M"
        // gives 3, "MM" and "MMM" give 03.
        const std::size_t width = run >= 2 ? 2 : 1;
        switch (c) {
            case 'y':
                // For 2005, "yyy" and longer give 2005, "yy" gives 05 and "y" gives 5.
                if (run >= 3) {
                    AppendNumber(out, t.tm_year + 1900, 1);
                } else {
                    AppendNumber(out, (t.tm_year + 1900) % 100, width);
                }
                break;
            case 'M':
                AppendNumber(out, t.tm_mon + 1, width);
                break;
            case 'd':
                AppendNumber(out, t.tm_mday, width);
                break;
            case 'H':
                AppendNumber(out, t.tm_hour, width);
                break;
            case 'h': {
                int hour = t.tm_hour;
                if (!force24Hour) {
                    // Hour 0 becomes 12, 12 stays 12 and 13 becomes 1. With force24Hour this is
                    // skipped and "h" acts like "H".
                    hour %= 12;
                    if (hour == 0) hour = 12;
                }
                AppendNumber(out, hour, width);
                break;
            }
            case 'm':
                AppendNumber(out, t.tm_min, width);
                break;
            case 's':
                AppendNumber(out, t.tm_sec, width);
                break;
            case 't':
                // In 24-hour mode the run is consumed without output but its surroundings stay:
                // "hh:mm tt" at 15:04 gives "15:04 " with the blank.
                if (!force24Hour)
                    out += run >= 2 ? (t.tm_hour < 12 ? "AM" : "PM") : (t.tm_hour < 12 ? "A" : "P");
                break;
            default:
                break;
        }
    }
    return out;
}

}  // namespace

std::string FormatDateTime(std::chrono::system_clock::time_point time, std::string_view dateFormat,
                           std::string_view timeFormat, bool force24Hour) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    if (!LocalTime(seconds, local)) return {};
    std::string text;
    if (dateFormat.size() >= 3) text += ExpandPicture(local, dateFormat, "yMd", force24Hour);
    if (timeFormat.size() >= 3) text += ExpandPicture(local, timeFormat, "hHmst", force24Hour);
    return text;
}

}  // namespace ferrodot
