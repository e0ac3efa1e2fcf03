#pragma once

#include <string>
#include <vector>

#include "net/atomic_file.h"

namespace ferrodot {

// A record-line list file: one Base64 record per CR LF line, each record's fields on lines of
// their own, GBK inside the Base64. Fields in this API are UTF-8.
using Record = std::vector<std::string>;

struct ListFileEntry {
    long long lineNumber = 0;  // 1-based line of the file that held it
    Record fields;
};

// Every non-empty record in file order; a missing file gives an empty list.
std::vector<ListFileEntry> LoadListFile(const std::string& path);

// Each write replaces the file atomically; false (old file kept) when it fails.
bool AppendRecord(const std::string& path, const Record& fields);
bool ReplaceRecord(const std::string& path, long long lineNumber, const Record& fields);
bool DeleteRecord(const std::string& path, long long lineNumber);

}  // namespace ferrodot
