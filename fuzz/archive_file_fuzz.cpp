// A download record file as found on disk: any bytes, read line by line from the file, then a
// record added and one forgotten.
#include <string>
#include <vector>

#include "download/archive_file.h"
#include "fuzz_support.h"
#include "os/line_splitter.h"

namespace {

using namespace ferrodot;

std::vector<std::string> Lines(std::string_view text, std::size_t pieceSize) {
    std::vector<std::string> lines;
    LineSplitter splitter([&lines](std::string_view line) { lines.emplace_back(line); });
    for (std::size_t at = 0; at < text.size(); at += pieceSize)
        splitter.Feed(text.substr(at, pieceSize));
    splitter.Finish();
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = fuzz::ScratchPath("archive.txt");
    const std::string_view text = fuzz::AsText(data, size);
    fuzz::PutFile(path, text);

    // However the text arrives, the same lines come out, and they join to the text.
    const std::vector<std::string> lines = Lines(text, 1);
    FUZZ_CHECK(Lines(text, 7) == lines);
    FUZZ_CHECK(Lines(text, text.size() + 1) == lines);
    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    FUZZ_CHECK(joined == text || joined == std::string(text) + "\n");

    ArchiveFile archive(path, /*perList=*/true);
    for (const std::string& line : lines) {
        const std::optional<DownloadedItem> item = ParseArchiveLine(line);
        if (!item) continue;
        FUZZ_CHECK(archive.HasPart(item->listKey, item->cid));
        // Its own line reads back as the same item (a part count too long to be one aside).
        const std::optional<DownloadedItem> again = ParseArchiveLine(ArchiveLine(*item));
        FUZZ_CHECK(again.has_value() && again->cid == item->cid && again->avid == item->avid &&
                   again->listKey == item->listKey);
    }

    const DownloadedItem added{"987654321", "1", 1, "fuzz:1"};
    FUZZ_CHECK(archive.Add(added));
    FUZZ_CHECK(ArchiveFile(path, true).HasPart("fuzz:1", "987654321"));
    FUZZ_CHECK(archive.Forget("987654321"));
    FUZZ_CHECK(!ArchiveFile(path, true).HasPart("fuzz:1", "987654321"));
    return 0;
}
