// The service over the real site client, against a fake of the site on loopback: whatever the
// site claims, an answer stays within what a client reads.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/answer_limits.h"
#include "memory_site.h"
#include "parsing_service/protocol_handler.h"
#include "site/browser_headers.h"
#include "site/bv_id.h"
#include "site/site_client.h"
#include "support/fake_video_lists.h"
#include "support/fake_video_site.h"

namespace ferrodot::parsing {
namespace {

using nlohmann::json;

// Lets the paced requests go at once; its time passes only by the pauses asked for.
class NoWaitBackOff final : public site::BackOff {
  public:
    bool Wait(std::chrono::milliseconds pause, const std::stop_token&) override {
        std::lock_guard lock(mutex_);
        now_ += pause;
        return true;
    }
    std::chrono::steady_clock::time_point Now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }

  private:
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
};

// A view answer of `parts` parts, cids 1, 2, ...
std::string ViewOfParts(int parts) {
    std::string pages;
    pages.reserve(static_cast<std::size_t>(parts) * 12);
    for (int i = 1; i <= parts; ++i) {
        if (i > 1) pages += ',';
        pages += R"({"cid":)" + std::to_string(i) + "}";
    }
    return R"({"code":0,"data":{"aid":1,"bvid":"BV1","title":"多P","videos":)" +
           std::to_string(parts) + R"(,"pages":[)" + pages + "]}}";
}

TEST(BoundedAnswersTest, APageOfVideosClaimingAHundredThousandPartsEachStaysBounded) {
    test::FakeVideoSite site;
    test::FakeVideoLists lists(site);
    std::vector<test::FakeListVideo> videos;
    for (std::int64_t aid = 1000; aid < 1020; ++aid) {
        videos.push_back({aid,
                          site::AvToBv(aid),
                          "视频" + std::to_string(aid),
                          {{aid * 10, "P1"}, {aid * 10 + 1, "P2"}}});
    }
    lists.SetFavourites(345, "收藏夹", videos);
    // Every video's own page then claims 100,000 parts. The type keeps the fake server from
    // compressing the answer twenty times, which would be most of the test's time.
    site.server().On("GET", "/x/web-interface/view",
                     test::FakeResponse{200, ViewOfParts(100000), "application/octet-stream"});

    DefaultHttpClient http;
    test::ManualClock clock;
    NoWaitBackOff backOff;
    site::SiteEndpoints endpoints;
    endpoints.api = site.BaseUrl();
    site::SiteClient client(http, endpoints, site::kBrowserUserAgent, clock, backOff);
    ProtocolHandler handler(client, clock);

    const ServiceReply reply = handler.Handle(
        ParseFormText("do=auto&url=https%3A%2F%2Fspace.bilibili.com%2F9%2Ffavlist%3Ffid%3D345&qn=80"
                      "&type=dash&get_video_url=0&clientkey=K&client=6.4&cookie="));
    EXPECT_LE(reply.body.size(), kMaxServiceAnswerBytes);
    const json answer = json::parse(reply.body);
    ASSERT_EQ(answer["code"], 200) << answer["msg"];
    const json& rows = answer["data"]["list"];
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(20 * kMaxVideoParts));
    EXPECT_EQ(rows.back()["part"], kMaxVideoParts);
    EXPECT_EQ(rows.back()["cid"], kMaxVideoParts);
    EXPECT_EQ(rows.back()["videos"], kMaxVideoParts);
    EXPECT_EQ(site.RequestsTo("/x/web-interface/view").size(), 20u);

    // The video itself lists as many parts as a client queues.
    const json listing = json::parse(
        handler.Handle(ParseFormText("do=auto&url=av1&qn=80&get_video_url=0&cookie=")).body);
    ASSERT_EQ(listing["code"], 200) << listing["msg"];
    EXPECT_EQ(listing["data"]["videos"], kMaxVideoParts);
    EXPECT_EQ(listing["data"]["list"].size(), static_cast<std::size_t>(kMaxVideoParts));
}

}  // namespace
}  // namespace ferrodot::parsing
