// A download with the extras a media library reads: every subtitle language, the cover, the
// chapters and the danmaku, joined by the real ffmpeg and read back with ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "app/settings_catalogue.h"
#include "download/episode_extras.h"
#include "support/fake_video_site.h"
#include "support/generated_media.h"
#include "worker_fixture.h"

namespace ferrodot {
namespace {

using nlohmann::json;
using test::FakeResponse;
using test::RecordedRequest;

// The iterator gives names in no fixed order, so they are sorted by their bytes before whole lists
// are compared. A leftover file fails such a test just as a missing one does. Subfolders are
// listed but not entered, and a folder that does not exist throws.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A const json must not be indexed with a key it lacks, so "tags" is looked for first. No tags and
// no such tag both give "".
std::string Tag(const json& stream, const char* name) {
    return stream.contains("tags") ? stream["tags"].value(name, std::string()) : "";
}

// Joined in file order, so the place of a stream is tested too. An embedded cover reads as
// "video": picture, sound and cover give "video,audio,video".
std::string Types(const json& probe) {
    std::string types;
    for (const json& stream : probe["streams"])
        types += (types.empty() ? "" : ",") + stream.value("codec_type", std::string());
    return types;
}

// One /api handler plays the whole service and tells requests apart by the "do" value of their
// query. Tests set ownKinds before RunTask and read mediaInfoAsked after it.
class WorkerExtrasTest : public test::WorkerFixture {
  protected:
    WorkerExtrasTest() {
        EXPECT_TRUE(test::MakePicture(pictures / "cover.jpg"));
        server.ServeFolder("/pictures/", pictures.path());
        server.On("GET", "/api",
                  [this](const RecordedRequest& request) { return Answer(request); });
    }

    // The service, with or without the kinds of its own.
    FakeResponse Answer(const RecordedRequest& request) {
        const std::string kind = test::QueryValue(request.query, "do");
        // Answered before ownKinds is looked at, so a service without the extra kinds still
        // converts subtitles.
        if (kind == "subtitles2srt") {
            // The subtitle's address travels inside the query and is not fetched; "en.json" in it
            // picks the English text, anything else the Chinese one.
            const bool english = request.query.find("en.json") != std::string::npos;
            return {200, english ? "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n"
                                 : "1\n00:00:00,000 --> 00:00:01,000\n你好\n\n"};
        }
        // The refusal comes with HTTP status 200; the failure stands in the code and msg of the
        // body.
        if (!ownKinds) return {200, R"({"code":400,"msg":"不支持的请求类型"})", "application/json"};
        if (kind == "media_info") {
            ++mediaInfoAsked;
            const json answer{{"code", 200},
                              {"msg", ""},
                              {"data",
                               {{"cover", server.BaseUrl() + "/pictures/cover.jpg"},
                                {"chapters",
                                 {{{"from", 0}, {"to", 1}, {"title", "片头"}},
                                  {{"from", 1}, {"to", 1.5}, {"title", "正片"}},
                                  // Past the 2 s video: cut to its end.
                                  {{"from", 1.5}, {"to", 1e300}, {"title", "片尾"}}}}}}};
            return {200, answer.dump(), "application/json"};
        }
        if (kind == "danmaku") {
            // The comments at 0.1 s and 0.5 s must be written, and the two late ones must vanish
            // without spoiling them.
            const json answer{
                {"code", 200},
                {"data",
                 {{{"time", 0.1}, {"mode", 1}, {"size", 25}, {"color", 16777215}, {"text", "第一"}},
                  {{"time", 0.5}, {"mode", 5}, {"size", 25}, {"color", 255}, {"text", "顶"}},
                  // No moment of the 2 s video.
                  {{"time", 5}, {"mode", 1}, {"size", 25}, {"color", 255}, {"text", "片后"}},
                  {{"time", 1e300}, {"mode", 1}, {"size", 25}, {"color", 255}, {"text", "越界"}}}}};
            return {200, answer.dump(), "application/json"};
        }
        return {404, ""};
    }

    // A stream task with the extras its queuing gives it: zh-Hans chosen, en-US beside it.
    TaskRequest Request(const std::string& cid, const std::string& title) {
        // The chosen language stands both in this list and in subtitleUrl below, yet the mkv test
        // expects its track once.
        const std::vector<SubtitleEntry> subtitles{{"zh-Hans", "http://subs.example/zh.json"},
                                                   {"en-US", "http://subs.example/en.json"}};
        TaskRequest request{
            .videoUrl = MediaUrl("video.m4s"),
            .audioUrl = MediaUrl("audio.m4s"),
            .episodeTitle = title,
            .title = "作品",
            .cid = cid,
            .subtitleUrl = service->SubtitleSrt("http://subs.example/zh.json", "zh-Hans", false)};
        request.extras = EpisodeExtras(*service, subtitles, false, {"1", "", cid, "", ""});
        return request;
    }

    void Format(const char* format) { preferences.SetOutputFormat(format); }

    test::TempDir pictures;
    // Atomic, as the counter is, because a request may be answered on another thread than the
    // test's.
    std::atomic<bool> ownKinds{true};
    std::atomic<int> mediaInfoAsked{0};
};

TEST_F(WorkerExtrasTest, MkvHoldsEverySubtitleTheDanmakuTrackTheCoverAndTheChapters) {
    Format("mkv");
    preferences.SetSubtitleMode(1);
    settings.Set(setting::kSaveDanmaku, true);
    const std::string last = RunTask(Request("2001", "第1话"));
    // rfind at position 0 is a prefix test, since the status may go on after 已完成. ASSERT stops
    // here rather than probe a file that is not there.
    ASSERT_EQ(last.rfind("已完成", 0), 0u) << last;
    // The exact list also shows that no stream, subtitle or cover file fetched on the way stays in
    // the save folder.
    EXPECT_EQ(Entries(save.path()), (std::vector<std::string>{"第1话.danmaku.ass", "第1话.mkv"}));
    const json probe = json::parse(test::ProbeJson(Saved("第1话.mkv")));
    // Streams 2 and 3 are the two languages, 4 is the danmaku and 5 the cover. The checks below
    // index by these places.
    EXPECT_EQ(Types(probe), "video,audio,subtitle,subtitle,subtitle,video");
    const json& s = probe["streams"];
    EXPECT_EQ(Tag(s[2], "title"), "zh-Hans");
    EXPECT_EQ(s[2]["disposition"]["default"], 1);
    // Queued as en-US; the file holds the three-letter code.
    EXPECT_EQ(Tag(s[3], "language"), "eng");
    EXPECT_EQ(s[3]["disposition"]["default"], 0);
    EXPECT_EQ(s[4]["codec_name"], "ass");
    EXPECT_EQ(s[4]["disposition"]["default"], 0);
    EXPECT_EQ(s[5]["disposition"]["attached_pic"], 1);
    ASSERT_EQ(probe["chapters"].size(), 3u);
    // ffprobe gives chapter times as strings with six decimals, so they are compared as text.
    EXPECT_EQ(probe["chapters"][2]["start_time"], "1.500000");
    EXPECT_EQ(probe["chapters"][2]["end_time"], "2.000000");
    // The danmaku beside the video is laid out for its 64x48 picture, holds the comments of
    // its 2 s and reads as ASS.
    const std::string ass = test::ReadFile(Saved("第1话.danmaku.ass"));
    EXPECT_NE(ass.find("PlayResX: 64\nPlayResY: 48\n"), std::string::npos);
    // The brace closes the override block and the newline ends the line, so the comment's whole
    // text is matched.
    EXPECT_NE(ass.find("}第一\n"), std::string::npos) << ass;
    EXPECT_NE(ass.find("}顶\n"), std::string::npos) << ass;
    EXPECT_EQ(ass.find("片后"), std::string::npos) << ass;
    EXPECT_EQ(ass.find("越界"), std::string::npos) << ass;
    EXPECT_EQ(test::CodecNames(Saved("第1话.danmaku.ass")), "ass");
}

TEST_F(WorkerExtrasTest, Mp4GetsCoverAndChaptersOnlyWhenAskedAndStaysAsBeforeOtherwise) {
    const std::string plain = RunTask(Request("2002", "默认"));
    ASSERT_EQ(plain.rfind("已完成", 0), 0u) << plain;
    EXPECT_EQ(test::StreamTypes(Saved("默认.mp4")), "video,audio");
    // Nobody wants the cover or the chapters yet, so the service must not even be asked for them.
    EXPECT_EQ(mediaInfoAsked, 0);
    EXPECT_EQ(Entries(save.path()), (std::vector<std::string>{"默认.mp4"}));

    settings.Set(setting::kEmbedCoverAndChapters, true);
    preferences.SetSubtitleMode(1);
    const std::string embedded = RunTask(Request("2003", "嵌入"));
    ASSERT_EQ(embedded.rfind("已完成", 0), 0u) << embedded;
    const json probe = json::parse(test::ProbeJson(Saved("嵌入.mp4")));
    // One of the two languages is in the file here. ffmpeg's MP4 writer keeps chapters in a text
    // track that ffprobe lists as "data", which puts the cover at index 4.
    EXPECT_EQ(Types(probe), "video,audio,subtitle,data,video");
    EXPECT_EQ(probe["streams"][2]["codec_name"], "mov_text");
    EXPECT_EQ(probe["streams"][4]["disposition"]["attached_pic"], 1);
    EXPECT_EQ(probe["chapters"].size(), 3u);
    // Both tasks ran in the same fixture, so the first file is still in the folder.
    EXPECT_EQ(Entries(save.path()), (std::vector<std::string>{"嵌入.mp4", "默认.mp4"}));
}

TEST_F(WorkerExtrasTest, AServiceWithoutTheExtraKindsStillGivesTheVideo) {
    ownKinds = false;
    Format("mkv");
    preferences.SetSubtitleMode(1);
    settings.Set(setting::kSaveDanmaku, true);
    const std::string last = RunTask(Request("2004", "旧接口"));
    ASSERT_EQ(last.rfind("已完成", 0), 0u) << last;
    // Both subtitles arrive, while the danmaku track and the cover are missing and the task still
    // ends as completed.
    EXPECT_EQ(test::StreamTypes(Saved("旧接口.mkv")), "video,audio,subtitle,subtitle");
    EXPECT_EQ(Entries(save.path()), (std::vector<std::string>{"旧接口.mkv"}));
}

TEST_F(WorkerExtrasTest, ExtrasThatCannotBeHadAreWarnedOfWithTheirReason) {
    Format("mkv");
    settings.Set(setting::kSaveDanmaku, true);
    // A case gives the answer to the two extra kinds and the exact warnings in the order cover,
    // chapters, danmaku. The cover and the chapters come from one media_info answer, so its
    // failure makes two lines.
    const struct {
        const char* what;
        std::function<FakeResponse(const std::string& kind)> answer;
        std::vector<std::string> lines;
    } cases[] = {
        {"no such kinds",
         [](const std::string&) {
             return FakeResponse{200, R"({"code":400,"msg":"不支持的请求类型"})"};
         },
         {"WARN] “第1话” 的封面获取失败：不支持的请求类型",
          "WARN] “第1话” 的章节获取失败：不支持的请求类型",
          "WARN] “第1话” 的弹幕获取失败：不支持的请求类型"}},
        {"error statuses",
         [](const std::string&) {
             // With no message in the body to quote, the HTTP status becomes the reason.
             return FakeResponse{404, "Not Found"};
         },
         {"WARN] “第1话” 的封面获取失败：HTTP 404", "WARN] “第1话” 的章节获取失败：HTTP 404",
          "WARN] “第1话” 的弹幕获取失败：HTTP 404"}},
        {"a cover that is gone",
         [this](const std::string& kind) {
             // Empty lists of comments and chapters are answers, not failures, so this case warns
             // of the cover alone.
             if (kind == "danmaku") return FakeResponse{200, R"({"code":200,"data":[]})"};
             const json answer{{"code", 200},
                               {"data",
                                {{"cover", server.BaseUrl() + "/pictures/gone.jpg"},
                                 {"chapters", json::array()}}}};
             return FakeResponse{200, answer.dump()};
         },
         {"WARN] “第1话” 的封面获取失败：HTTP 404"}},
    };
    int cid = 2100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.On("GET", "/api", [&](const RecordedRequest& request) {
            const std::string kind = test::QueryValue(request.query, "do");
            if (kind == "media_info" || kind == "danmaku") return c.answer(kind);
            return Answer(request);
        });
        // The log runs on through the cases; its length now keeps the warnings of earlier ones out
        // of the comparison.
        const auto before = log.Messages().size();
        const std::string last = RunTask(Request(std::to_string(++cid), "第1话"));
        ASSERT_EQ(last.rfind("已完成", 0), 0u) << last;
        std::vector<std::string> warned;
        // One copy, so that begin() and end() below belong to the same list.
        const auto messages = log.Messages();
        for (auto line = messages.begin() + static_cast<std::ptrdiff_t>(before);
             line != messages.end(); ++line) {
            if (line->starts_with("WARN]")) warned.push_back(*line);
        }
        EXPECT_EQ(warned, c.lines);
        // The cases share a title. If the file stayed, the next one could end with 存在同名视频文件
        // instead of 已完成.
        std::filesystem::remove(Saved("第1话.mkv"));
    }
}

TEST_F(WorkerExtrasTest, ALibraryTaskGoesIntoItsSeasonFolderWithItsDescription) {
    TaskRequest request = Request("2005", "第3话 约定");
    LibraryEpisode episode;
    episode.seriesTitle = "番剧";
    episode.series.year = 2020;
    episode.seasonId = "7";
    episode.episode = 3;
    episode.name = "第3话 约定";
    episode.aired = "2020-01-18";
    episode.cid = "2005";
    // Changes the request in place, so it has to come before RunTask. The path is then built from
    // the series, year and episode.
    PlaceInLibrary(request, episode);
    const std::string last = RunTask(request);
    ASSERT_EQ(last.rfind("已完成", 0), 0u) << last;
    // The season id "7" is not the season number: the folder is Season 01.
    const std::string season = save / "番剧 (2020)/Season 01";
    EXPECT_EQ(Entries(season), (std::vector<std::string>{"番剧 - S01E03 - 第3话 约定.mp4",
                                                         "番剧 - S01E03 - 第3话 约定.nfo"}));
    const std::string nfo = test::ReadFile(season + "/番剧 - S01E03 - 第3话 约定.nfo");
    // The episode is padded to E03 in the file name but stands as a plain 3 in the description.
    EXPECT_NE(nfo.find("<episode>3</episode>"), std::string::npos);
    EXPECT_NE(nfo.find("<aired>2020-01-18</aired>"), std::string::npos);
}

}  // namespace
}  // namespace ferrodot
