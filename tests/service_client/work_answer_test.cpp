/*
 * Checks how a service's JSON answer is turned into a WorkAnswer, and when a failed answer asks
 * the caller to wait. The work tests share one helper that parses the body and reads it against a
 * fixed base address, while the waiting test judges the raw text itself. Much of the data is
 * nearly right, such as text in place of a boolean or a number, to pin down where lenient reading
 * ends.
 */
#include "service_client/work_answer.h"

#include <gtest/gtest.h>

#include <string>

#include "service_client/parse_service.h"

namespace ferrodot {
namespace {

WorkAnswer Read(const std::string& body) {
    JsonDocument json;
    EXPECT_TRUE(json.Parse(body)) << body;
    return ReadWorkAnswer(json, "https://site.test");
}

// Only the quoted "true" tells the two flags apart: season accepts the text, seasonValue needs a
// real JSON boolean. The number 1 sets neither.
TEST(WorkAnswerTest, ASeasonIsTheValueTrueOrLooselyItsText) {
    struct Case {
        const char* bangumi;
        bool season;
        bool seasonValue;
    };
    for (const Case& c :
         {Case{"true", true, true}, Case{R"("true")", true, false}, Case{"false", false, false},
          Case{"1", false, false}, Case{"null", false, false}}) {
        const WorkAnswer work = Read(std::string(R"({"data":{"bangumi":)") + c.bangumi + "}}");
        EXPECT_EQ(work.season, c.season) << c.bangumi;
        EXPECT_EQ(work.seasonValue, c.seasonValue) << c.bangumi;
    }
}

TEST(WorkAnswerTest, TheWorkIsReadOnceWithEveryEntry) {
    const WorkAnswer work = Read(R"({"api_msg":"公告","data":{"title":"作品","season_id":7,
        "videos":5,"total":2,"part":2,"quality":64,"quality_note":"需要登录",
        "list":[{"name":"第1话","cid":101,"episode_id":"x1","aired":"2020-04-01"},
                {"name":"第2话","cid":"102","aired":"2020-4-8"}],
        "mirror":"http://m"}})");
    EXPECT_EQ(work.note, "公告");
    EXPECT_EQ(work.title, "作品");
    EXPECT_EQ(work.seasonId, "7");
    EXPECT_EQ(work.videos, 5);  // as written: each walk bounds it by the entries
    EXPECT_EQ(work.total, 2);
    EXPECT_EQ(work.part, 2);
    EXPECT_EQ(work.quality, 64);
    EXPECT_EQ(work.qualityNote, "需要登录");
    EXPECT_EQ(work.listed, 2);
    ASSERT_EQ(work.entries.size(), 2u);
    // The first cid is a JSON number and the second is text; a number comes out as its digits.
    EXPECT_EQ(work.Entry(0).cid, "101");
    EXPECT_EQ(work.Entry(0).episodeId, "");  // not a plain number
    EXPECT_EQ(work.Entry(0).aired, "2020-04-01");
    EXPECT_EQ(work.Entry(1).aired, "");  // not a whole date
    // Two entries were read, so 2 and -1 lie just outside either end. Entry() must then give an
    // empty entry instead of failing.
    EXPECT_EQ(work.Entry(2).cid, "");
    EXPECT_EQ(work.Entry(-1).name, "");
    EXPECT_EQ(work.series.premiered, "2020-04-01");
    EXPECT_TRUE(work.streams.mirror);
    EXPECT_EQ(work.streams.videoUrl, "http://m");
    EXPECT_FALSE(work.list.IsList());
}

// Naming a wait and asking for one are separate: "soon" names it but gives no seconds. Under code
// 200 the field counts for nothing, even with a proper number.
TEST(WorkAnswerTest, OnlyAFailureWithANumberOfSecondsAsksToWait) {
    struct Case {
        const char* body;
        bool names;
        bool waits;
    };
    for (const Case& c : {Case{R"({"code":-352,"retry_after":5})", true, true},
                          Case{R"({"code":-352,"retry_after":"soon"})", true, false},
                          Case{R"({"code":-352})", false, false},
                          Case{R"({"code":200,"retry_after":5})", false, false}}) {
        const ServiceAnswer answer = JudgeAnswer(c.body);
        EXPECT_EQ(answer.namesRetryAfter, c.names) << c.body;
        EXPECT_EQ(answer.RetryAfter().has_value(), c.waits) << c.body;
    }
}

}  // namespace
}  // namespace ferrodot
