/*
 * Checks how BuildTask turns TaskParams into the TaskRequest that a row of the download table
 * holds. The first test compares a whole request to show that plain fields are copied and that
 * extras stay empty unless asked for. The second supplies episode ids and a library entry, and
 * checks the addresses, folder and title derived from them.
 */
#include "download/task_builder.h"

#include <gtest/gtest.h>

#include <string>

#include "app/preferences.h"
#include "app/settings_store.h"
#include "net/http_client.h"
#include "support/memory_user_values.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

// Members are built in the order declared, so each must stand after those it is built from: the
// settings need the folder, the preferences the settings and user values, and the service the
// client and preferences.
class TaskBuilderTest : public ::testing::Test {
  protected:
    TaskBuilderTest() { shared.UseEndpoint("http://endpoint.test/api"); }

    test::TempDir dir;
    DefaultHttpClient http;
    SettingsStore settings{dir / "ferrodot.ini"};
    test::MemoryUserValues userValues;
    Preferences shared{settings, userValues};
    ParseService service{http, shared,
                         ServiceIdentity{"TestKey000000001", "6.4", "UA", "https://site", ""}};
};

// The params carry a subtitle and the wish to simplify it but no extrasOf, and the expected
// request names no extras: subtitles alone do not bring any in.
TEST_F(TaskBuilderTest, EveryFieldReachesTheRowAndNothingIsAddedUnasked) {
    const AddressSource source{.endpoint = "http://endpoint.test/api", .link = "BV1", .part = 2};
    const TaskParams params{.episodeTitle = "第2话",
                            .title = "作品",
                            .cid = "102",
                            .origin = TaskOrigin::AutoTask,
                            .videoUrl = "http://v",
                            .audioUrl = "http://a",
                            .mirror = true,
                            .subtitleUrl = "http://s",
                            .source = source,
                            .avid = "9",
                            .parts = 3,
                            .listKey = "fav:1",
                            .subtitles = {{"en", "http://en"}},
                            .toSimplified = true};
    const TaskRequest request = BuildTask(service, params);
    EXPECT_EQ(request, (TaskRequest{.videoUrl = "http://v",
                                    .audioUrl = "http://a",
                                    .episodeTitle = "第2话",
                                    .title = "作品",
                                    .cid = "102",
                                    .subtitleUrl = "http://s",
                                    .origin = TaskOrigin::AutoTask,
                                    .mirror = true,
                                    .source = source,
                                    .avid = "9",
                                    .parts = 3,
                                    .listKey = "fav:1"}));
}

TEST_F(TaskBuilderTest, TheEpisodesIdsBringItsExtrasAndTheLayoutItsPlace) {
    TaskParams params{.episodeTitle = "第3话 标题", .title = "魔法少女", .cid = "103"};
    const EpisodeIds ids{"9", "BV1x", "103", "55", "7"};
    params.extrasOf = ids;
    // The second language has an empty address and must be dropped, hence a single subtitle below.
    params.subtitles = {{"zh-Hant", "http://hant"}, {"en", ""}};
    params.toSimplified = true;
    LibraryEpisode episode;
    episode.seriesTitle = "魔法少女";
    episode.series.year = 2020;
    episode.seasonId = "7";
    episode.episode = 3;
    episode.name = "第3话 标题";
    episode.cid = "103";
    params.library = episode;
    const TaskRequest request = BuildTask(service, params);
    // The expected addresses come from the service itself, so this test checks which ids are
    // passed on, not how an address is spelled.
    EXPECT_EQ(request.extras.mediaInfoUrl, service.MediaInfoAddress(ids));
    EXPECT_EQ(request.extras.danmakuUrl, service.DanmakuAddress("103"));
    // Only a language with an address, converted as the user wishes.
    ASSERT_EQ(request.extras.subtitles.size(), 1u);
    EXPECT_EQ(request.extras.subtitles[0].address,
              service.SubtitleSrt("http://hant", "zh-Hant", true));
    // The series year goes into the folder name. The season id 7 is not the season number: the
    // place is Season 01, and episode 3 becomes S01E03.
    EXPECT_EQ(request.extras.folder, "魔法少女 (2020)/Season 01");
    // The library entry replaces the plain episode title given in the params.
    EXPECT_EQ(request.episodeTitle, "魔法少女 - S01E03 - 第3话 标题");
    EXPECT_NE(request.extras.nfo.find("103"), std::string::npos);
}

}  // namespace
}  // namespace ferrodot
