/*
 * Keeps lists of records in text files, one Base64 line per record. Reading splits the text into
 * lines, decodes each, applies the zero byte rule and converts the fields to UTF-8; writing goes
 * the other way through RecordText. Each change reads the whole file again, edits the text in
 * memory and passes it to WriteList, so a line number counts for the file as it is at that call.
 */
#include "net/list_file.h"

#include <optional>
#include <utility>

#include "net/base64.h"
#include "net/record_lines.h"
#include "net/text_encoding.h"
#include "os/atomic_file.h"

namespace ferrodot {
namespace {

// A list is never written larger than it may be read back.
bool WriteList(const std::string& path, const std::string& text) {
    return text.size() <= kMaxListFileBytes && WriteFileAtomically(path, text);
}

bool HasLine(const std::string& text, long long n) {
    return n >= 1 && static_cast<unsigned long long>(n) <= SplitLines(text).size();
}

}  // namespace

namespace {

std::string RecordText(const Record& fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += fields[i];
    }
    // The joined text is converted as a whole, and the conversion stops at the first zero byte, so
    // a field that holds one ends the record there.
    return Utf8ToLocal(text);
}

}  // namespace

std::string EncodeRecord(const Record& fields) {
    return Base64Encode(RecordText(fields));
}

std::string EncodeZeroLedRecord(const Record& fields) {
    // The zero byte goes in front after the conversion, which would otherwise stop at it and give
    // an empty text. The field "a" becomes the bytes 00 0D 0A 61 before Base64.
    return Base64Encode(std::string(1, '\0') + "\r\n" + RecordText(fields));
}

ListFileContents ReadListFile(const std::string& path, ZeroByte zeroByte) {
    ListFileContents contents;
    OwnFileText file = ReadOwnFile(path, kMaxListFileBytes);
    contents.state = file.state;
    // The lines below are views into this string, so it must live as long as the loop.
    const std::string text = std::move(file.text);
    contents.lineCount = CountLines(text);
    std::vector<ListFileEntry>& entries = contents.entries;
    long long lineNumber = 0;
    for (const std::string_view line : SplitLines(text)) {
        ++lineNumber;
        std::string decoded = Base64Decode(line);
        // Noted before zero bytes are dropped, as the mark is gone afterwards.
        const bool zeroLed = !decoded.empty() && decoded.front() == '\0';
        if (zeroByte == ZeroByte::Dropped) std::erase(decoded, '\0');
        const std::string_view record = UpToFirstZero(decoded);
        // With EndsRecord a zero-led record is empty here and is skipped. With Dropped its text
        // begins with CR LF, so the first field is empty and the stored ones follow from field 2.
        // Skipped lines have already been counted.
        if (record.empty()) continue;
        ListFileEntry entry;
        entry.lineNumber = lineNumber;
        entry.zeroLed = zeroLed;
        // Split the GBK bytes first: a broken character can then never swallow a separator.
        for (const std::string_view field : SplitLines(record)) {
            entry.fields.push_back(LocalToUtf8(field));
        }
        entries.push_back(std::move(entry));
    }
    return contents;
}

std::vector<ListFileEntry> LoadListFile(const std::string& path, ZeroByte zeroByte) {
    return ReadListFile(path, zeroByte).entries;
}

std::string FieldOf(const Record& fields, std::size_t k) {
    return k >= 1 && k <= fields.size() ? fields[k - 1] : std::string();
}

std::optional<long long> AppendRecord(const std::string& path, const Record& fields) {
    return AppendLine(path, EncodeRecord(fields));
}

std::optional<long long> AppendLine(const std::string& path, const std::string& line) {
    std::optional<std::string> text = TryReadOwnFile(path, kMaxListFileBytes);
    if (!text) return std::nullopt;
    if (!text->empty()) *text += "\r\n";
    *text += line;
    if (!WriteList(path, *text)) return std::nullopt;
    return static_cast<long long>(SplitLines(*text).size());
}

std::optional<long long> InsertLine(const std::string& path, long long lineNumber,
                                    const std::string& line) {
    const std::optional<std::string> text = TryReadOwnFile(path, kMaxListFileBytes);
    if (!text) return std::nullopt;
    if (!HasLine(*text, lineNumber)) return AppendLine(path, line);
    std::string out;
    long long number = 0;
    for (const std::string_view existing : SplitLines(*text)) {
        if (++number == lineNumber) {
            out += line;
            out += "\r\n";
        }
        out += existing;
        out += "\r\n";
    }
    // Each line got a separator, and the one after the last is taken off. HasLine made sure of at
    // least one line, so there are two bytes to remove.
    out.resize(out.size() - 2);
    if (!WriteList(path, out)) return std::nullopt;
    return lineNumber;
}

bool ReplaceRecord(const std::string& path, long long lineNumber, const Record& fields) {
    return ReplaceEncodedLine(path, lineNumber, EncodeRecord(fields));
}

bool ReplaceEncodedLine(const std::string& path, long long lineNumber, const std::string& line) {
    const std::optional<std::string> text = TryReadOwnFile(path, kMaxListFileBytes);
    // The line is checked here because ReplaceLine gives the text back unchanged when there is
    // none, which would then be written and reported as a success.
    if (!text || !HasLine(*text, lineNumber)) return false;
    return WriteList(path, ReplaceLine(*text, lineNumber, line));
}

bool DeleteRecord(const std::string& path, long long lineNumber) {
    const std::optional<std::string> text = TryReadOwnFile(path, kMaxListFileBytes);
    if (!text || !HasLine(*text, lineNumber)) return false;
    // Deleting the only line writes an empty file; the file itself stays.
    return WriteList(path, DeleteLine(*text, lineNumber));
}

}  // namespace ferrodot
