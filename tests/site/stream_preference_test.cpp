// The streams a client's preferences pick: the codec, Dolby and Hi-Res audio, and the reason
// for a quality below the one asked for.
#include <gtest/gtest.h>

#include "site/play_answer.h"
#include "site/stream_choice.h"

namespace ferrodot::site {
namespace {

Json Track(int id, int codec, int bandwidth, const std::string& url) {
    return Json{{"id", id}, {"codecid", codec}, {"bandwidth", bandwidth}, {"baseUrl", url}};
}

// A stream answer as the site gives it to an account that may have 1080P but not 4K.
Json Answer() {
    // The shapes differ as they do in the answer: dolby holds a list of tracks, flac a single one.
    // accept_quality names 120 although no track above 80 is present, and that gap is what the
    // tests of the quality note rely on.
    Json dash{{"video",
               {Track(80, 7, 3000, "80-avc"), Track(80, 12, 2000, "80-hevc"),
                Track(80, 13, 1500, "80-av1"), Track(64, 7, 1000, "64-avc")}},
              {"audio", {Track(30280, 0, 192000, "aac-hi"), Track(30216, 0, 67000, "aac-lo")}},
              {"dolby", {{"type", 1}, {"audio", {Track(30250, 0, 448000, "dolby")}}}},
              {"flac", {{"display", true}, {"audio", Track(30251, 0, 1400000, "flac")}}}};
    return Json{{"quality", 80}, {"accept_quality", {120, 80, 64, 32, 16}}, {"dash", dash}};
}

TEST(StreamPreference, TheCodecChoosesAmongTracksOfTheChosenQualityOnly) {
    // The pointer leads into a temporary that lives only until the end of this statement, so the
    // tracks have to be read out here and the pointer not kept.
    const std::vector<DashTrack> tracks = ReadDashTracks(&Answer()["dash"]["video"]);
    // Codec 99 matches no track, so the usual order applies and AVC is taken.
    const struct {
        int codec;
        int qn;
        const char* url;
    } rows[] = {{7, 80, "80-avc"},
                {12, 80, "80-hevc"},
                {13, 80, "80-av1"},
                {12, 64, "64-avc"},  // no HEVC in 720P: the quality wins over the codec
                {99, 80, "80-avc"}};
    for (const auto& row : rows)
        EXPECT_EQ(ChooseVideoTrack(tracks, row.qn, row.codec)->url, row.url) << row.codec;
}

TEST(StreamPreference, RichAudioOnlyWhenTheOutputHoldsIt) {
    const Json answer = Answer();
    int chosen = 0;
    // No preferences are passed, and rich audio is then off: the plain 192000 track is chosen
    // although flac and dolby are both there.
    const auto plain = StreamsFromPlayAnswer(answer, answer, 0, false, 80, &chosen);
    ASSERT_TRUE(plain.Ok());
    EXPECT_EQ(plain.Value().audioUrl, "aac-hi");
    const auto rich = StreamsFromPlayAnswer(answer, answer, 0, false, 80, &chosen,
                                            {.codecId = 12, .richAudio = true});
    ASSERT_TRUE(rich.Ok());
    EXPECT_EQ(rich.Value().videoUrl, "80-hevc");
    EXPECT_EQ(rich.Value().audioUrl, "flac");  // Hi-Res before Dolby

    Json dolbyOnly = Answer();
    dolbyOnly["dash"].erase("flac");
    EXPECT_EQ(ChooseRichAudioTrack(&dolbyOnly["dash"])->url, "dolby");
    // The keys can be present with null in them, which has to count the same as being absent.
    Json none = Answer();
    none["dash"]["flac"] = nullptr;
    none["dash"]["dolby"]["audio"] = nullptr;
    EXPECT_FALSE(ChooseRichAudioTrack(&none["dash"]));
    // Asking for rich audio is a wish, not a condition: without any, the best plain track is used.
    const auto fallback =
        StreamsFromPlayAnswer(none, none, 0, false, 80, &chosen, {.codecId = 7, .richAudio = true});
    EXPECT_EQ(fallback.Value().audioUrl, "aac-hi");
}

TEST(StreamPreference, AQualityBelowTheAskedOneSaysWhy) {
    const Json answer = Answer();
    int chosen = 0;
    // 120 is asked for and the best track is 80. The video's list does contain 120, so the note
    // blames the account and not the video.
    const auto fourK =
        StreamsFromPlayAnswer(answer, answer, 0, false, 120, &chosen, {}, /*loggedIn=*/true);
    ASSERT_TRUE(fourK.Ok());
    EXPECT_EQ(fourK.Value().quality, 80);
    EXPECT_EQ(fourK.Value().qualityNote, "需要大会员");
    const auto asked = StreamsFromPlayAnswer(answer, answer, 0, false, 80, &chosen, {}, true);
    EXPECT_EQ(asked.Value().qualityNote, "");

    // The reason depends on three things. A quality missing from the video's list, such as 127, is
    // the video's limit. A listed one is the account's limit, worded by whether the user is logged
    // in and whether 120 or only 80 was asked for. Getting as much as was asked, or more, gives no
    // note.
    const struct {
        int asked, got;
        bool loggedIn;
        const char* why;
    } rows[] = {{120, 80, false, "需要登录大会员账号"},
                {120, 80, true, "需要大会员"},
                {80, 32, false, "需要登录"},
                {80, 32, true, "账号无权观看该清晰度"},
                {127, 120, true, "视频没有该清晰度"},
                {80, 80, false, ""},
                {16, 32, false, ""}};
    for (const auto& row : rows) {
        EXPECT_EQ(QualityShortfall(row.asked, row.got, {120, 80, 64, 32, 16}, row.loggedIn),
                  row.why)
            << row.asked << " " << row.got;
    }
    // Without the video's list, an account limit is assumed.
    EXPECT_EQ(QualityShortfall(127, 120, {}, true), "需要大会员");
}

}  // namespace
}  // namespace ferrodot::site
