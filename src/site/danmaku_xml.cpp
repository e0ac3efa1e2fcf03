#include "site/danmaku_xml.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace ferrodot::site {
namespace {

void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The text of an element with &amp; &lt; &gt; &quot; &apos; and &#…; decoded; an unknown
// reference stays as it is.
std::string DecodeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t end = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
        if (end == std::string_view::npos || end - i > 10) {
            out += text[i];
            continue;
        }
        const std::string_view name = text.substr(i + 1, end - i - 1);
        if (name == "amp") {
            out += '&';
        } else if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "quot") {
            out += '"';
        } else if (name == "apos") {
            out += '\'';
        } else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t code = 0;
            const auto [ptr, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            if (error != std::errc() || ptr != digits.data() + digits.size()) {
                out += text[i];
                continue;
            }
            AppendUtf8(out, code);
        } else {
            out += text[i];
            continue;
        }
        i = end;
    }
    return out;
}

// The next comma-separated field of `attribute`, from `pos` on.
std::string_view NextField(std::string_view attribute, std::size_t& pos) {
    if (pos > attribute.size()) return {};
    const std::size_t comma = attribute.find(',', pos);
    const std::size_t end = comma == std::string_view::npos ? attribute.size() : comma;
    const std::string_view field = attribute.substr(pos, end - pos);
    pos = end + 1;
    return field;
}

template <class Number>
bool ParseNumber(std::string_view text, Number& value) {
    const auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && ptr == text.data() + text.size();
}

std::optional<DanmakuComment> ReadAttribute(std::string_view attribute) {
    std::size_t pos = 0;
    DanmakuComment comment;
    if (!ParseNumber(NextField(attribute, pos), comment.time) || !std::isfinite(comment.time) ||
        comment.time < 0) {
        return std::nullopt;
    }
    if (!ParseNumber(NextField(attribute, pos), comment.mode)) return std::nullopt;
    // Size and colour fall back to the site's defaults when missing.
    if (!ParseNumber(NextField(attribute, pos), comment.size)) comment.size = 25;
    std::uint32_t color = 0xFFFFFF;
    if (ParseNumber(NextField(attribute, pos), color)) comment.color = color & 0xFFFFFF;
    return comment;
}

}  // namespace

std::vector<DanmakuComment> ReadDanmakuXml(std::string_view xml) {
    std::vector<DanmakuComment> comments;
    std::size_t at = 0;
    while (comments.size() < kMaxDanmakuComments) {
        at = xml.find("<d ", at);
        if (at == std::string_view::npos) break;
        const std::size_t tagEnd = xml.find('>', at);
        if (tagEnd == std::string_view::npos) break;
        const std::size_t close = xml.find("</d>", tagEnd);
        if (close == std::string_view::npos) break;
        const std::string_view tag = xml.substr(at, tagEnd - at);
        at = close + 4;
        const std::size_t p = tag.find(" p=\"");
        if (p == std::string_view::npos) continue;
        const std::size_t valueStart = p + 4;
        const std::size_t valueEnd = tag.find('"', valueStart);
        if (valueEnd == std::string_view::npos) continue;
        auto comment = ReadAttribute(tag.substr(valueStart, valueEnd - valueStart));
        if (!comment) continue;
        comment->text = DecodeText(xml.substr(tagEnd + 1, close - tagEnd - 1));
        if (comment->text.empty()) continue;
        comments.push_back(std::move(*comment));
    }
    return comments;
}

}  // namespace ferrodot::site
