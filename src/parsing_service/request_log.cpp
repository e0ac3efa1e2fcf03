/*
 * Builds the request log's line from a record, sending each text through one clean-up, so that
 * every field is present and short.
 */
#include "parsing_service/request_log.h"

#include "net/text_encoding.h"

namespace ferrodot::parsing {

namespace {

constexpr std::size_t kLongestField = 300;

std::string Printable(std::string_view text) {
    std::string out(Utf8Prefix(text, kLongestField));
    for (char& c : out) {
        // As a plain char, a UTF-8 byte such as 0xC3 may be negative and would count as below
        // 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    if (out.size() < text.size()) out += "...";
    return out.empty() ? "-" : out;
}

}  // namespace

std::string RequestLogLine(const RequestRecord& record) {
    std::string line = Printable(record.kind) + " " + Printable(record.link) + " " +
                       std::to_string(record.code) + " " + std::to_string(record.elapsed.count()) +
                       "ms";
    if (!record.note.empty()) line += " " + Printable(record.note);
    return line;
}

}  // namespace ferrodot::parsing
