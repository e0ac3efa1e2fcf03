// Joins with subtitles, danmaku, cover and chapters, made by the real ffmpeg from media made at
// test time and read back with ffprobe.
#include "download/join_command.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "download/download_commands.h"
#include "media/chapters.h"
#include "media/danmaku_ass.h"
#include "os/process.h"
#include "support/generated_media.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

using nlohmann::json;
using test::SharedMedia;

// Writes one small file for each kind of extra, then lets a test choose which of them go into the
// join. Expected streams are looked up by position, so the order in which ExtrasJoin maps them is
// part of what is checked.
class JoinCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::WriteFile(dir / "zh.srt", "1\n00:00:00,000 --> 00:00:01,000\n你好\n\n");
        test::WriteFile(dir / "en.srt", "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n");
        DanmakuLayout layout;
        layout.width = 64;
        layout.height = 48;
        test::WriteFile(dir / "danmaku.ass",
                        DanmakuToAss({{0.2, 1, 25, 0xFFFFFF, "弹幕"}}, layout));
        // Chapter times are in seconds and the second chapter starts where the first ends, at 0.8,
        // which ffprobe later reports as "0.800000".
        test::WriteFile(dir / "chapters.txt",
                        FfmetadataChapters({{0, 0.8, "片头"}, {0.8, 2, "正片"}}));
        // A fatal failure in SetUp makes gtest skip the test body, so no join runs without its
        // cover.
        ASSERT_TRUE(test::MakePicture(dir / "cover.jpg"));
    }

    // Joins and gives ffprobe's view of the result.
    json Join(const std::vector<std::string>& streams, const std::string& format,
              const JoinExtras& extras) {
        // ExtrasJoin decides on inputs and options, and FfmpegCommand turns them into a process.
        // The format serves twice, as an argument and as the extension from which ffmpeg picks the
        // container.
        const JoinArguments join = ExtrasJoin(streams, format, extras);
        const std::string output = dir / ("out." + format);
        const ProcessCommand command =
            FfmpegCommand(FindProgram("ffmpeg", ""), dir.path(), join.inputs, join.options, output);
        auto child = ChildProcess::Start(command);
        // ASSERT macros return without a value and so cannot stand in a function that returns
        // json. The failure is noted here, and -1 takes the place of an exit code when there is no
        // child.
        EXPECT_TRUE(child);
        const int code = child ? child->Wait() : -1;
        EXPECT_EQ(code, 0);
        return json::parse(test::ProbeJson(output));
    }

    // Joins the stream types in file order, for example "video,audio,subtitle", so one comparison
    // checks both number and order.
    static std::string Types(const json& probe) {
        std::string types;
        for (const json& stream : probe["streams"])
            types += (types.empty() ? "" : ",") + stream.value("codec_type", std::string());
        return types;
    }

    // Looks for "tags" first because reading a missing key of a const json object is undefined. A
    // missing tag gives an empty string.
    static std::string Tag(const json& stream, const char* name) {
        return stream.contains("tags") ? stream["tags"].value(name, std::string()) : "";
    }

    // gtest builds a new fixture for each test, so outputs with the same name never meet.
    test::TempDir dir;
};

// Subtitles keep their given order, followed by the danmaku track and the cover. The site's
// language code is stored twice: as a three-letter code, "zh-Hans" becoming "chi", and unchanged
// in the title, which still tells variants of a language apart.
TEST_F(JoinCommandTest, MkvHoldsEverySubtitleTheDanmakuTheCoverAndTheChapters) {
    JoinExtras extras;
    // The flag at the end marks the default track; the two values are read back below as
    // dispositions 1 and 0.
    extras.subtitles = {{dir / "zh.srt", "zh-Hans", true}, {dir / "en.srt", "en-US", false}};
    extras.danmaku = dir / "danmaku.ass";
    extras.cover = dir / "cover.jpg";
    extras.chapters = dir / "chapters.txt";
    const json probe = Join({SharedMedia().video, SharedMedia().audio}, "mkv", extras);
    // The cover comes back as an attached picture, the way players show it.
    EXPECT_EQ(Types(probe), "video,audio,subtitle,subtitle,subtitle,video");
    const json& s = probe["streams"];
    EXPECT_EQ(s[2]["codec_name"], "subrip");
    EXPECT_EQ(Tag(s[2], "language"), "chi");
    EXPECT_EQ(Tag(s[2], "title"), "zh-Hans");
    EXPECT_EQ(s[2]["disposition"]["default"], 1);
    EXPECT_EQ(Tag(s[3], "language"), "eng");
    EXPECT_EQ(s[3]["disposition"]["default"], 0);
    EXPECT_EQ(s[4]["codec_name"], "ass");
    EXPECT_EQ(Tag(s[4], "title"), "弹幕");
    EXPECT_EQ(s[4]["disposition"]["default"], 0);
    EXPECT_EQ(s[5]["disposition"]["attached_pic"], 1);
    EXPECT_EQ(Tag(s[5], "mimetype"), "image/jpeg");
    EXPECT_EQ(Tag(s[5], "filename"), "cover.jpg");
    ASSERT_EQ(probe["chapters"].size(), 2u);
    EXPECT_EQ(probe["chapters"][0]["tags"]["title"], "片头");
    EXPECT_EQ(probe["chapters"][1]["tags"]["title"], "正片");
    EXPECT_EQ(probe["chapters"][1]["start_time"], "0.800000");
}

// The single input already holds picture and sound. The danmaku file is passed in but yields no
// stream, and the SRT text is converted to mov_text.
TEST_F(JoinCommandTest, Mp4HoldsTheCoverAsAttachedPictureAndTheChapters) {
    JoinExtras extras;
    extras.subtitles = {{dir / "zh.srt", "zh-Hans", true}};
    extras.danmaku = dir / "danmaku.ass";  // no ASS track in mp4
    extras.cover = dir / "cover.jpg";
    extras.chapters = dir / "chapters.txt";
    const json probe = Join({SharedMedia().mirror}, "mp4", extras);
    const json& s = probe["streams"];
    // The chapters bring a data track of their own, before the cover.
    EXPECT_EQ(Types(probe), "video,audio,subtitle,data,video");
    // Stops the test before the lookups by index, since reading past the end of a const json array
    // is undefined.
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0]["codec_name"], "h264");
    EXPECT_EQ(s[1]["codec_name"], "aac");
    EXPECT_EQ(s[2]["codec_name"], "mov_text");
    EXPECT_EQ(Tag(s[2], "language"), "chi");
    EXPECT_EQ(s[4]["codec_name"], "mjpeg");
    EXPECT_EQ(s[4]["disposition"]["attached_pic"], 1);
    ASSERT_EQ(probe["chapters"].size(), 2u);
    EXPECT_EQ(probe["chapters"][0]["tags"]["title"], "片头");
}

// The burned text becomes part of the picture, so no subtitle stream appears. Filtering needs the
// video to be encoded again, while the sound is copied.
TEST_F(JoinCommandTest, ABurnedSubtitleRedrawsOnlyThePicture) {
    JoinExtras extras;
    extras.burnedSubtitle = dir / "zh.srt";
    extras.cover = dir / "cover.jpg";
    const json probe = Join({SharedMedia().video, SharedMedia().audio}, "mkv", extras);
    EXPECT_EQ(Types(probe), "video,audio,video");
    EXPECT_EQ(probe["streams"][1]["codec_name"], "aac");
    // Builds arguments without running them, so the paths need not exist. The "?" makes a map
    // optional: the audio file has no video to give, and that must not fail the join.
    // "-filter:v:0" names the first video stream, so a cover, being a later one, is not drawn on.
    const JoinArguments join =
        ExtrasJoin({"v.m4s", "a.m4s"}, "mkv", JoinExtras{.burnedSubtitle = "/x/a:b.srt"});
    EXPECT_EQ(join.options, (std::vector<std::string>{
                                "-map", "0:v?", "-map", "0:a?", "-map", "1:v?", "-map", "1:a?",
                                "-filter:v:0", SubtitleFilter("/x/a:b.srt"), "-c:a", "copy"}));
}

}  // namespace
}  // namespace ferrodot
