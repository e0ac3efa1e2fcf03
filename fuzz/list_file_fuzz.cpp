// A record-line list file as found on disk: any bytes, loaded, then changed record by record.
#include <string>

#include "fuzz_support.h"
#include "net/list_file.h"
#include "net/record_lines.h"

namespace {

using namespace ferrodot;

// False both when no entry has that line number and when the entry there has other fields. Line
// numbers are unique in a loaded list, so the first match decides.
bool Holds(const std::vector<ListFileEntry>& entries, long long line, const Record& fields) {
    for (const ListFileEntry& entry : entries) {
        if (entry.lineNumber == line) return entry.fields == fields;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = fuzz::ScratchPath("list.txt");
    const std::string_view text = fuzz::AsText(data, size);
    fuzz::PutFile(path, text);

    const std::vector<ListFileEntry> entries = LoadListFile(path);
    const auto lines = static_cast<long long>(SplitLines(text).size());
    long long previous = 0;
    for (const ListFileEntry& entry : entries) {
        // Line numbers count from 1 and strictly rise, but may skip lines that yield no entry.
        FUZZ_CHECK(entry.lineNumber > previous && entry.lineNumber <= lines);
        FUZZ_CHECK(!entry.fields.empty());
        for (const std::string& field : entry.fields) FUZZ_CHECK(fuzz::IsUtf8(field));
        previous = entry.lineNumber;
    }

    const Record record = {"番剧", "12345", "0"};
    if (ReplaceRecord(path, 1, record)) {
        FUZZ_CHECK(lines >= 1);
        FUZZ_CHECK(Holds(LoadListFile(path), 1, record));
    } else {
        FUZZ_CHECK(lines == 0);
    }
    // The empty middle field has to survive writing and loading. The result is the new record's
    // line number, which the checks below use to find and delete it.
    const auto appended = AppendRecord(path, {"a", "", "b"});
    FUZZ_CHECK(appended.has_value());
    FUZZ_CHECK(Holds(LoadListFile(path), *appended, {"a", "", "b"}));
    FUZZ_CHECK(DeleteRecord(path, *appended));
    FUZZ_CHECK(!Holds(LoadListFile(path), *appended, {"a", "", "b"}));
    return 0;
}
