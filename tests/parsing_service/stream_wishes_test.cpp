// What a client wishes of the streams beyond the quality, and the quality it gets.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "memory_site.h"
#include "parsing_service/protocol_handler.h"
#include "parsing_service/request_log.h"

namespace ferrodot::parsing {
namespace {

using nlohmann::json;

// Calls the handler directly, with no server in between. The site in memory remembers the last
// stream preference it was given and counts the stream requests, which shows what reached it and
// what was answered from kept streams.
class StreamWishesTest : public ::testing::Test {
  protected:
    test::MemorySite site;
    test::ManualClock clock;
    ProtocolHandler handler{site, clock};
};

// The wishes are matched exactly: container=mkv asks for rich audio, while flv and the upper-case
// MKV change nothing. The unknown codec vp9 falls back to the 7 used when no codec is named.
TEST_F(StreamWishesTest, CodecAndContainerReachTheSiteAndOthersAreIgnored) {
    const struct {
        const char* fields;
        int codec;
        bool rich;
    } rows[] = {{"", 7, false},
                {"&codec=hevc", 12, false},
                {"&codec=av1&container=mkv", 13, true},
                {"&container=flv", 7, false},
                {"&codec=vp9&container=MKV", 7, false}};
    int part = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fields);
        // Each asks another part, so no kept answer stands in for the site.
        const std::string p = std::to_string(part++ % 2 + 1);
        handler.Handle(ParseFormText("do=auto&url=ss7&p=" + p + "&qn=80&type=dash" + row.fields +
                                     "&clientkey=K&client=6.4&cookie=c" + std::to_string(part) +
                                     "&mirror=0"));
        EXPECT_EQ(site.LastPreference().codecId, row.codec);
        EXPECT_EQ(site.LastPreference().richAudio, row.rich);
    }
}

TEST_F(StreamWishesTest, KeptStreamsAreKeptPerWish) {
    const std::string head = "do=auto_url_direct&url=ss7&p=1&qn=80&type=dash&dash=video";
    handler.Handle(ParseQueryText(head + "&cookie=k"));
    handler.Handle(ParseQueryText(head + "&codec=hevc&cookie=k"));
    handler.Handle(ParseQueryText(head + "&codec=hevc&cookie=k"));
    handler.Handle(ParseQueryText(head + "&codec=hevc&container=mkv&cookie=k"));
    // Four requests but three site calls: no wish, hevc, and hevc with mkv each need their own
    // streams, while the repeated hevc request is answered from what was kept.
    EXPECT_EQ(site.streamCalls, 3);
}

TEST_F(StreamWishesTest, TheAnswerAndTheLogSayWhenTheQualityIsLower) {
    // Asks for 120 on a part whose best is 80 for this user. The answer names the quality really
    // used and adds the reason as a note.
    const json lower = json::parse(
        handler.Handle(ParseFormText("do=auto&url=ss7&p=2&qn=120&type=dash&cookie=&mirror=0"))
            .body)["data"];
    EXPECT_EQ(lower["quality"], 80);
    EXPECT_EQ(lower["quality_note"], "需要大会员");
    // The same part and the same resulting quality, but now 80 is what was asked for, so there
    // must be no note.
    const json asked = json::parse(
        handler.Handle(ParseFormText("do=auto&url=ss7&p=2&qn=80&type=dash&cookie=&mirror=0"))
            .body)["data"];
    EXPECT_EQ(asked["quality"], 80);
    EXPECT_FALSE(asked.contains("quality_note"));

    // A downloader follows the stream address and sees no answer: the log line tells.
    const std::string head = "do=auto_url_direct&url=ss7&p=2&qn=120&type=dash";
    const ServiceReply video = handler.Handle(ParseQueryText(head + "&dash=video&cookie="));
    EXPECT_EQ(video.httpStatus, 302);
    EXPECT_EQ(video.note, "《番剧》第2P：优先清晰度 4K 不可用，已使用 1080P（需要大会员）");
    // The note concerns the picture, so the audio request of the same download does not repeat it.
    EXPECT_EQ(handler.Handle(ParseQueryText(head + "&dash=audio&cookie=")).note, "");
    // The log line ends with the note, after the kind, the link, the status and the time taken.
    EXPECT_EQ(
        RequestLogLine({"auto_url_direct", "ss7", 302, std::chrono::milliseconds(5), video.note}),
        "auto_url_direct ss7 302 5ms " + video.note);
}

}  // namespace
}  // namespace ferrodot::parsing
