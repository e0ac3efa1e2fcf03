// The ids and the web ticket the client adds to its cookies: taken only when they can travel,
// and asked for anew when the site refuses them.
#include <atomic>
#include <string>

#include <nlohmann/json.hpp>

#include "site/browser_ids.h"
#include "site/web_ticket.h"
#include "site_test_fixture.h"

namespace ferrodot::site::test {
namespace {

using ferrodot::test::FakeResponse;
using ferrodot::test::FakeVideo;

using BrowserIdsTest = SiteClientTest;

TEST_F(BrowserIdsTest, OversizedIdsAndTicketsAreRefusedAndTheRequestsGoWithoutThem) {
    site.AddVideo(
        FakeVideo{170001, "BV17x411w7KC", "两部分的视频", {{5001, "上集"}, {5002, "下集"}}, ""});
    const std::string big(200 * 1024, 'a');
    const std::string longTicket(kMaxTicketBytes + 1, 't');
    const struct {
        std::string ids;
        std::string ticket;
        std::string cookie;  // what the view request carries
    } rows[] = {
        {R"({"code":0,"data":{"b_3":")" + big + R"(","b_4":"B4"}})", "", "SESSDATA=s"},
        {R"({"code":0,"data":{"b_3":"B3","b_4":")" + big + R"("}})", "", "SESSDATA=s"},
        {R"({"code":0,"data":{"b_3":"B3 x","b_4":"B4"}})", "", "SESSDATA=s"},
        {R"({"code":-412,"data":{"b_3":"B3","b_4":"B4"}})", "", "SESSDATA=s"},
        {R"({"code":0,"data":{"b_3":"B3","b_4":"B4"}})", longTicket,
         "SESSDATA=s; buvid3=B3; buvid4=B4"},
    };
    for (const auto& row : rows) {
        site.server().On("GET", kBrowserIdsPath, FakeResponse{200, row.ids, "application/json"});
        if (!row.ticket.empty()) {
            const nlohmann::json ticket = {
                {"code", 0},
                {"data", {{"ticket", row.ticket}, {"created_at", 1702204000}, {"ttl", 259200}}}};
            site.server().On("POST", kWebTicketPath,
                             FakeResponse{200, ticket.dump(), "application/json"});
        }
        SiteClient fresh(http, Endpoints(), "agent", clock, backOff);
        ASSERT_TRUE(fresh.ListLink("av170001", "SESSDATA=s").Ok()) << row.ids.substr(0, 40);
        const std::string sent = site.RequestsTo("/x/web-interface/view").back().Header("Cookie");
        EXPECT_EQ(sent.substr(0, sent.find("; bili_ticket=")), row.cookie) << row.ids.substr(0, 40);
        EXPECT_LT(sent.size(), 1024u);
    }
}

TEST_F(BrowserIdsTest, IdsTheSiteRefusesAreDroppedAndAskedForAnew) {
    // The site refuses the first ids it handed out: by HTTP 431 (headers too large), at once
    // asked again, or by -352, after a pause.
    const std::string view =
        R"({"code":0,"data":{"aid":170001,"bvid":"BV17x411w7KC","title":"t","pages":[{"cid":5001}]}})";
    const struct {
        FakeResponse refusal;
        std::size_t pauses;
    } rows[] = {
        {FakeResponse{431, "<html>431</html>", "text/html"}, 0},
        {FakeResponse{200, R"({"code":-352,"message":"-352"})", "application/json"}, 1},
    };
    std::atomic<int> handedOut = 0;
    for (const auto& row : rows) {
        handedOut = 0;
        site.server().On("GET", kBrowserIdsPath, [&handedOut](const auto&) {
            const std::string id = "B3-" + std::to_string(++handedOut);
            return FakeResponse{200, R"({"code":0,"data":{"b_3":")" + id + R"("}})",
                                "application/json"};
        });
        site.server().On("GET", "/x/web-interface/view", [&](const auto& request) {
            if (request.Header("Cookie").find("buvid3=B3-1;") != std::string::npos)
                return row.refusal;
            return FakeResponse{200, view, "application/json"};
        });
        site.server().ClearRequests();
        backOff.pauses.clear();
        SiteClient fresh(http, Endpoints(), "agent", clock, backOff);

        ASSERT_TRUE(fresh.ListLink("av170001", "").Ok()) << row.refusal.status;
        const auto views = site.RequestsTo("/x/web-interface/view");
        ASSERT_EQ(views.size(), 2u);
        EXPECT_EQ(views[1].Header("Cookie").rfind("buvid3=B3-2; bili_ticket=", 0), 0u)
            << views[1].Header("Cookie");
        EXPECT_EQ(backOff.pauses.size(), row.pauses);
        // The ticket is asked for anew with the ids, once.
        EXPECT_EQ(site.RequestsTo(kWebTicketPath).size(), 2u);
        // The fresh ids are kept.
        ASSERT_TRUE(fresh.ListLink("av170001", "").Ok());
        EXPECT_EQ(site.RequestsTo(kBrowserIdsPath).size(), 2u);
    }

    // Headers the site keeps refusing are tried once more, not again and again.
    site.server().On("GET", "/x/web-interface/view",
                     FakeResponse{431, "<html>431</html>", "text/html"});
    site.server().ClearRequests();
    SiteClient fresh(http, Endpoints(), "agent", clock, backOff);
    const auto refused = fresh.ListLink("av170001", "");
    ASSERT_FALSE(refused.Ok());
    EXPECT_EQ(refused.Error().code, 431);
    EXPECT_EQ(site.RequestsTo("/x/web-interface/view").size(), 2u);
}

}  // namespace
}  // namespace ferrodot::site::test
