#pragma once

#include <optional>
#include <string>
#include <vector>

#include "os/own_file.h"

namespace ferrodot {

// A record-line list file: one Base64 line per record, lines separated by CR LF with none after
// the last. A record's text is its fields joined by CR LF, stored as GBK inside the Base64.
// Fields in this API are UTF-8. A record whose text ends in CR LF (as an empty last field
// writes it) loads without that empty last field; a field that is not there reads as "".
using Record = std::vector<std::string>;

struct ListFileEntry {
    long long lineNumber = 0;  // 1-based line of the file that held it
    Record fields;
    // The record text began with a zero byte (read with ZeroByte::Dropped; the first field is
    // then empty): a kind of record that readers of the plain format take as empty and skip.
    bool zeroLed = false;
};

// The line that stores `fields`.
std::string EncodeRecord(const Record& fields);
// The line of a record that readers of the plain format skip: a zero byte, CR LF, then the
// fields as EncodeRecord joins them.
std::string EncodeZeroLedRecord(const Record& fields);

// How a zero byte inside a record reads: as the end of the record text (the file format), or
// dropped, so that the fields after it survive in a record that holds one by mistake.
enum class ZeroByte { EndsRecord, Dropped };

// Far above what a list of tasks or endpoints holds; a larger file is something else, and is
// neither read nor replaced.
inline constexpr std::size_t kMaxListFileBytes = 4u << 20;

struct ListFileContents {
    std::vector<ListFileEntry> entries;
    long long lineCount = 0;  // as CountLines counts the file's text
    OwnFileState state = OwnFileState::Missing;
};

// Every non-empty record in file order, and how the read went; a missing, refused or
// unreadable file gives no records.
[[nodiscard]] ListFileContents ReadListFile(const std::string& path,
                                            ZeroByte zeroByte = ZeroByte::EndsRecord);
// The records alone.
std::vector<ListFileEntry> LoadListFile(const std::string& path,
                                        ZeroByte zeroByte = ZeroByte::EndsRecord);

// Field k (from 1) of a record; "" when it has fewer fields.
std::string FieldOf(const Record& fields, std::size_t k);

// Each write replaces the file atomically. False, with the file left as it was, when the file
// is refused, cannot be read or written, or when there is no line `lineNumber`. AppendRecord gives
// the new record's line.
std::optional<long long> AppendRecord(const std::string& path, const Record& fields);
bool ReplaceRecord(const std::string& path, long long lineNumber, const Record& fields);
bool DeleteRecord(const std::string& path, long long lineNumber);
// The same with lines already encoded. InsertLine puts `line` in front of line `lineNumber`
// (appends when there is no such line) and gives the new line's number.
std::optional<long long> AppendLine(const std::string& path, const std::string& line);
std::optional<long long> InsertLine(const std::string& path, long long lineNumber,
                                    const std::string& line);
bool ReplaceEncodedLine(const std::string& path, long long lineNumber, const std::string& line);

}  // namespace ferrodot
