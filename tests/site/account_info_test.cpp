/*
 * Checks how a login cookie becomes an account status, from the request that goes out to the
 * status text or failure that comes back. Local servers stand in for the site by replacing the API
 * address, one of them a raw socket server that keeps the header bytes as sent. One test judges an
 * answer's text with no server at all, and the last shows that an empty cookie needs no request.
 */
#include "site/account_info.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_http_server.h"
#include "support/raw_tcp_server.h"

namespace ferrodot::site {
namespace {

using test::FakeResponse;

// Being logged out is a good result, so code -101 succeeds while -412 fails. Fields of the wrong
// type fail even under code 0: a number as uname, or the text "true" as isLogin. The 502 row has a
// well-formed body, so only its HTTP status can make it fail.
TEST(AccountInfoTest, NavAnswersBecomeTheStatusTextOrAFailure) {
    struct Case {
        FakeResponse answer;
        bool ok;
        const char* text;
    };
    const Case cases[] = {
        {{200, R"({"code":0,"data":{"isLogin":true,"uname":"小明","vipStatus":1,)"
               R"("vip_label":{"text":"大会员"}}})"},
         true,
         "已登录：小明（大会员）"},
        {{200, R"({"code":0,"data":{"isLogin":true,"uname":"小明","vipStatus":0}})"},
         true,
         "已登录：小明"},
        {{200, R"({"code":-101,"message":"账号未登录","data":{"isLogin":false}})"}, true, "未登录"},
        {{200, R"({"code":0,"data":{"isLogin":true,"uname":7}})"}, false, ""},
        {{200, R"({"code":0,"data":{"isLogin":"true","uname":"x"}})"}, false, ""},
        {{200, R"({"code":-412,"message":"请求被拦截"})"}, false, ""},
        {{200, "<html>"}, false, ""},
        {{502, R"({"code":0,"data":{"isLogin":true,"uname":"x"}})"}, false, ""},
    };
    test::FakeHttpServer server;
    SiteEndpoints endpoints;
    endpoints.api = server.BaseUrl();
    DefaultHttpClient http;
    for (const Case& c : cases) {
        server.On("GET", "/x/web-interface/nav", c.answer);
        const SiteResult<AccountInfo> account = ReadAccountInfo(http, endpoints, "SESSDATA=a%2Cb");
        // Ends the test on a mismatch, because the branches below read Value() or Error()
        // according to c.ok.
        ASSERT_EQ(account.Ok(), c.ok) << c.answer.body;
        if (c.ok)
            EXPECT_EQ(AccountStatusText(account.Value()), c.text);
        else
            EXPECT_EQ(account.Error().message.find("SESSDATA"), std::string::npos);
    }
    const test::RecordedRequest request = server.Requests().at(0);
    EXPECT_EQ(request.Header("Referer"), "https://www.bilibili.com/");
}

// A failure reported with code 200 would look like a success to whoever checks the code, so such
// answers become 500. The large number keeps only 200 when cut to 32 bits, so it has to be caught
// before any narrowing.
TEST(AccountInfoTest, AFailureNeverCarriesTheSuccessCode) {
    struct Case {
        const char* answer;
        int code;
    };
    const Case cases[] = {
        {R"({"code":-412,"message":"请求被拦截"})", -412},
        {R"({"code":200,"message":"?"})", 500},
        {R"({"code":4294967496,"message":"?"})", 500},  // 2^32 + 200
    };
    for (const Case& c : cases) {
        const SiteResult<AccountInfo> account = ReadAccountAnswer(c.answer);
        ASSERT_FALSE(account.Ok()) << c.answer;
        EXPECT_EQ(account.Error().code, c.code) << c.answer;
    }
}

// The server library would decode the header; the raw bytes show what was sent.
TEST(AccountInfoTest, TheCookieGoesOutAsItsExactHeaderLine) {
    std::string request;
    // The handler stores the request before it answers, so the string is filled once the client
    // has read the response.
    test::RawTcpServer server([&](int socket) {
        request = test::ReadHttpRequest(socket);
        test::WriteAll(socket,
                       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    });
    SiteEndpoints endpoints;
    endpoints.api = "http://127.0.0.1:" + std::to_string(server.port());
    DefaultHttpClient http;
    // The body {} holds no account, so the read fails; what matters here is the request it sent.
    EXPECT_FALSE(ReadAccountInfo(http, endpoints, "SESSDATA=a%2Cb; sid=c").Ok());
    EXPECT_NE(request.find("\r\nCookie: SESSDATA=a%2Cb; sid=c\r\n"), std::string::npos) << request;
}

TEST(AccountInfoTest, NoCookieIsNotLoggedInWithoutARequest) {
    test::FakeHttpServer server;
    SiteEndpoints endpoints;
    endpoints.api = server.BaseUrl();
    DefaultHttpClient http;
    const SiteResult<AccountInfo> account = ReadAccountInfo(http, endpoints, "");
    ASSERT_TRUE(account.Ok());
    EXPECT_FALSE(account.Value().loggedIn);
    // The count shows that the result came from the empty cookie alone and not from an answer.
    EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
}  // namespace ferrodot::site
