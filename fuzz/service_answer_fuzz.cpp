// A parsing-service answer body, judged and read the way the windows and the queue read it.
#include <string>

#include "fuzz_support.h"
#include "service_client/answer_fields.h"
#include "service_client/listing_layout.h"
#include "service_client/parse_service.h"
#include "service_client/work_answer.h"

namespace {

using namespace ferrodot;

// Sizes count bytes and not characters, so a Chinese character takes three. A tab, CR or LF fails
// the text at any length; bytes from 0x80 up pass, and an empty text fits.
bool FitsOneLine(const std::string& text, std::size_t maxBytes) {
    if (text.size() > maxBytes) return false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

void CheckLayout(const WorkAnswer& work, bool autoTitle) {
    const ListingLayout layout = LayOutListing(work, autoTitle);
    FUZZ_CHECK(layout.rows.size() <= static_cast<std::size_t>(kMaxVideoRows));
    // The selection is an index into `rows`, so a layout without rows must have no selection.
    if (layout.selectedRow) FUZZ_CHECK(*layout.selectedRow < layout.rows.size());
    for (const VideoRow& row : layout.rows) {
        FUZZ_CHECK(FitsOneLine(row.title, kMaxCellBytes));
        FUZZ_CHECK(FitsOneLine(row.cid, kMaxCellBytes));
        FUZZ_CHECK(FitsOneLine(row.avid, kMaxCellBytes));
        FUZZ_CHECK(FitsOneLine(row.bvid, kMaxCellBytes));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body = fuzz::AsText(data, size);
    (void)IsUsableSubtitle(body);
    // Both rules judge the same bytes, and each verdict is read through to the end on its own.
    for (const CodeRule rule : {CodeRule::Tolerance, CodeRule::IntegerPart}) {
        const ServiceAnswer answer = JudgeAnswer(body, rule);
        // These two statuses leave no JSON to read, so the field readers below are skipped and the
        // message must be empty.
        if (answer.status == AnswerStatus::Empty || answer.status == AnswerStatus::NotJson) {
            FUZZ_CHECK(answer.Message().empty());
            continue;
        }
        const std::string message = MessageText(answer.Message());
        FUZZ_CHECK(message.size() <= kMaxMessageBytes);
        FUZZ_CHECK(fuzz::IsUtf8(message));
        const WorkAnswer work = ReadWorkAnswer(answer.json, "https://site.test");
        const StreamAnswer& streams = work.streams;
        FUZZ_CHECK(streams.subtitles.size() <= kMaxSubtitles);
        // A mirror and a separate audio address exclude each other in what `ReadWorkAnswer`
        // returns.
        if (streams.mirror) FUZZ_CHECK(streams.audioUrl.empty());
        FUZZ_CHECK(work.entries.size() <= static_cast<std::size_t>(kMaxListEntries));
        FUZZ_CHECK(ReadSubtitles(answer.json, "data").size() <= kMaxSubtitles);
        (void)ReadVersionInfo(answer.json);
        // The limits on rows, cells and selection must hold with the automatic title off and on.
        CheckLayout(work, false);
        CheckLayout(work, true);
    }
    return 0;
}
