/*
 * Checks how a player answer is turned into a video and an audio address, or into a failure that
 * says why there are none. A helper parses each sample from play_answers.h, finds the object with
 * the streams and passes it on with the video's length and the wanted quality; the quality taken
 * comes back through a pointer. The last test checks by itself the rule that ranks the addresses
 * offered for one stream.
 */
#include "site/play_answer.h"

#include <gtest/gtest.h>

#include "play_answers.h"
#include "site/stream_choice.h"

namespace ferrodot::site::test {
namespace {

// Reads a whole answer as the client does: the payload, and in it the object with the streams.
SiteResult<StreamChoice> Read(const char* text, bool bangumi, std::int64_t duration, int qn,
                              int* chosen) {
    const Json answer = Json::parse(text);
    const Json& payload = answer.at(bangumi ? "result" : "data");
    // Bangumi answers keep their streams one level down, in result.video_info. The region-locked
    // sample has null there, so the payload is passed in both places and the reason can still be
    // read from its play_check.
    const Json* info = Member(payload, "video_info");
    return StreamsFromPlayAnswer(payload, info != nullptr && info->is_object() ? *info : payload,
                                 duration, bangumi, qn, chosen);
}

// The wanted quality is a wish: the whole file is asked for at 80 and comes at 64, and the bangumi
// sample is asked for at 116 and gives 80. That sample lists an hev1 and an avc1 track at quality
// 80, and the avc1 one is expected although it comes second.
TEST(PlayAnswer, EachKindOfStreamAnswerGivesItsStreamsOrSaysWhyNot) {
    const std::string cos = "https://upos-sz-mirrorcos.bilivideo.com/upgcxcode/";
    const struct {
        const char* name;
        const char* answer;
        bool bangumi;
        std::int64_t duration;
        int qn;
        const char* video;  // "" for an error
        const char* audio;
        bool singleFile;
        int chosen;
        int code;
        const char* message;
    } rows[] = {
        {"dash, edge node first", kOrdinaryDash, false, 1263, 80,
         "73/52/1348875273/1348875273-1-100050.m4s?e=", "73/52/1348875273/1348875273-1-30280.m4s",
         false, 80, 0, ""},
        {"dash, only an edge node", kOrdinaryDash, false, 1263, 64, "", "", false, 64, 0, ""},
        {"whole file", kOrdinaryWholeFile, false, 1262, 80, "40/21/170001/170001-1-64.mp4",
         "40/21/170001/170001-1-64.mp4", true, 64, 0, ""},
        {"trial of a supporter-only video", kOrdinaryTrial, false, 1263, 80, "", "", false, 0,
         -10403, "该视频仅提供试看，需要充电或购买"},
        {"pieces", kOrdinaryPieces, false, 1262, 80, "", "", false, 0, 500,
         "该视频由多段文件组成，暂不支持下载"},
        {"bangumi dash", kBangumiDash, true, 0, 116, "11/22/7001/7001-1-100024.m4s",
         "11/22/7001/7001-1-30280.m4s", false, 80, 0, ""},
        {"bangumi preview", kBangumiPreview, true, 0, 80, "", "", false, 0, -10403,
         "该集仅提供试看，需要大会员或购买"},
        {"region lock", kBangumiAreaLimit, true, 0, 80, "", "", false, 0, -10403,
         "地区限制，该内容在当前地区无法观看"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Failing rows leave the loop before this is compared, so the 0 in their chosen column is
        // not checked.
        int chosen = 0;
        const auto choice = Read(row.answer, row.bangumi, row.duration, row.qn, &chosen);
        if (row.code != 0) {
            ASSERT_FALSE(choice.Ok());
            EXPECT_EQ(choice.Error().code, row.code);
            EXPECT_EQ(choice.Error().message, row.message);
            continue;
        }
        ASSERT_TRUE(choice.Ok()) << choice.Error().message;
        EXPECT_EQ(chosen, row.chosen);
        const StreamChoice& value = choice.Value();
        // An empty address on a row without an error code marks the quality 64 track, whose
        // backups are null.
        if (*row.video == '\0') {
            // No CDN address to prefer: the only one there is.
            EXPECT_EQ(value.videoUrl.rfind("http://112.48.20.33:8000/", 0), 0u) << value.videoUrl;
            continue;
        }
        // rfind with position 0 only tests the start of the string, so the signed query after the
        // path is left out of the comparison.
        EXPECT_EQ(value.videoUrl.rfind(cos + row.video, 0), 0u) << value.videoUrl;
        // The audio may come from either CDN host in the samples, so its host prefix and its path
        // are checked apart.
        EXPECT_EQ(value.audioUrl.rfind(std::string("https://upos-sz-"), 0), 0u) << value.audioUrl;
        EXPECT_NE(value.audioUrl.find(row.audio), std::string::npos) << value.audioUrl;
        EXPECT_EQ(value.singleFile, row.singleFile);
        // A mirror is set only for a single file, where one address serves as video, audio and
        // mirror alike.
        EXPECT_EQ(value.mirror.has_value(), row.singleFile);
        if (row.singleFile) {
            EXPECT_EQ(*value.mirror, value.videoUrl);
            EXPECT_EQ(value.audioUrl, value.videoUrl);
        }
    }
}

TEST(PlayAnswer, AShortStreamIsATrialOnlyWhenTheVideoIsKnownToBeLonger) {
    int chosen = 0;
    // Without the video's length a three-minute file may be the whole video.
    EXPECT_TRUE(Read(kOrdinaryTrial, false, 0, 80, &chosen).Ok());
    // The trial runs 180021 ms, about 180 seconds. A video of 182 seconds is close enough to be
    // whole, while one of 240 is clearly longer. In the same way the DASH sample of about 1263
    // seconds passes for 1265 and fails for 2400.
    EXPECT_TRUE(Read(kOrdinaryTrial, false, 182, 80, &chosen).Ok());
    EXPECT_FALSE(Read(kOrdinaryTrial, false, 240, 80, &chosen).Ok());
    // A DASH answer cut short counts the same.
    EXPECT_TRUE(Read(kOrdinaryDash, false, 1265, 80, &chosen).Ok());
    EXPECT_FALSE(Read(kOrdinaryDash, false, 2400, 80, &chosen).Ok());
}

// An address counts as an edge node when its host lies under mcdn.bilivideo.cn, with or without a
// port, or is a bare IPv4 or IPv6 address. The colon in the first row's query must not be taken
// for a port.
TEST(StreamHosts, EdgeNodesAreUsedOnlyWhenNothingElseIsOffered) {
    const struct {
        const char* url;
        bool edge;
    } rows[] = {
        {"https://upos-sz-mirrorcos.bilivideo.com/upgcxcode/a.m4s?x=1:2", false},
        {"https://cn-gdfs-ct-01-01.bilivideo.com/upgcxcode/a.m4s", false},
        {"https://xy118x182x230x17xy.mcdn.bilivideo.cn:4483/upgcxcode/a.m4s", true},
        {"https://xy118x182x230x17xy.mcdn.bilivideo.cn/upgcxcode/a.m4s", true},
        {"http://112.48.20.33:8000/v1/resource/a.m4s", true},
        {"https://112.48.20.33/v1/resource/a.m4s", true},
        {"http://[2409:8c54:1:2::5]/a.m4s", true},
    };
    for (const auto& row : rows) EXPECT_EQ(IsEdgeNodeAddress(row.url), row.edge) << row.url;
    // The first address that is not an edge node wins, in the order given. With edge nodes only,
    // the first of them is used, and an empty list gives an empty string.
    EXPECT_EQ(PreferredAddress({"http://1.2.3.4:80/a", "https://c.bilivideo.com/a",
                                "https://d.bilivideo.com/a"}),
              "https://c.bilivideo.com/a");
    EXPECT_EQ(PreferredAddress({"https://e.bilivideo.com/a", "http://1.2.3.4:80/a"}),
              "https://e.bilivideo.com/a");
    EXPECT_EQ(PreferredAddress({"http://1.2.3.4:80/a", "https://x.mcdn.bilivideo.cn:1/a"}),
              "http://1.2.3.4:80/a");
    EXPECT_EQ(PreferredAddress({}), "");
}

}  // namespace
}  // namespace ferrodot::site::test
