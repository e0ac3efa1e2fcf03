// A request to the parsing service: its target (path and query) or its form body, read into
// fields and answered over a small fixed site.
#include <nlohmann/json.hpp>

#include <string>

#include "fuzz_support.h"
#include "parsing_service/http_target.h"
#include "parsing_service/protocol_handler.h"
#include "parsing_service/service_request.h"

namespace {

using namespace ferrodot;

// The time never moves, so a reply depends on the input alone and a failing input fails again when
// it is replayed.
class FixedClock final : public Clock {
  public:
    std::chrono::system_clock::time_point Now() const override {
        // 480000 hours are exactly 20000 days after the clock's epoch.
        return std::chrono::system_clock::time_point{std::chrono::hours(480000)};
    }
};

// Every call answers at once; a listing carries the link it was asked for as its title.
class FixedSite final : public site::SiteApi {
  public:
    // Words in the link choose the outcome, so the fuzzer can reach each one by changing its
    // input. They are tested in order: a link with both "gone" and "blocked" gives -404. A link
    // with neither is listed, even an empty one.
    site::SiteResult<site::Listing> ListLink(std::string_view link, const std::string&) override {
        if (link.find("gone") != std::string_view::npos)
            return site::SiteError{-404, "视频不存在或已被删除"};
        if (link.find("blocked") != std::string_view::npos)
            return site::SiteError{-352, "请求被风控拦截", true};
        site::Listing listing;
        // The letters may stand anywhere in the link: "ss7" lists as a bangumi, and so does
        // "pass".
        listing.bangumi = link.find("ss") != std::string_view::npos;
        // This carries text from the request into the reply, where `CheckReply` tests what the
        // handler made of it.
        listing.title = std::string(link);
        listing.seasonId = listing.bangumi ? 7 : 0;
        // The second entry ends in two zeros where the first has 600 and 1, so a listing holds
        // both filled and zero values.
        listing.entries = {{"第1话", 11, 1, "BV1xx411c7mD", listing.bangumi ? 71 : 0, 600, 1},
                           {"第2话", 12, 1, "BV1xx411c7mD", listing.bangumi ? 72 : 0, 0, 0}};
        listing.total = 2;
        return listing;
    }
    // `qn` picks the case: 1 fails, 2 leaves out the audio address, and anything above 80 is
    // lowered to 80 with a note. Asked for 127, the choice has quality 80 and a note; asked for
    // 16, it has quality 16 and an empty note.
    site::SiteResult<site::StreamChoice> Streams(const site::Listing&, int part, int qn, bool,
                                                 const std::string&,
                                                 const site::StreamPreference&) override {
        if (qn == 1) return site::SiteError{-10403, "地区限制"};
        site::StreamChoice choice;
        choice.videoUrl = "https://media.test/v/" + std::to_string(part) + ".m4s";
        choice.audioUrl = qn == 2 ? "" : "https://media.test/a/1.m4s";
        choice.quality = std::min(qn, 80);
        choice.qualityNote = qn > 80 ? "需要大会员" : "";
        choice.subtitles = {{"zh-Hans", "https://sub.test/1.json"}};
        return choice;
    }
    site::SiteResult<std::vector<site::SubtitleTrack>> Subtitles(const site::EpisodeRef& episode,
                                                                 const std::string&) override {
        // An empty `cid` is the one failure here, so the handler meets both an error and a track.
        if (episode.cid.empty()) return site::SiteError{400, "视频编号无效"};
        return std::vector<site::SubtitleTrack>{{"en-US", "https://sub.test/2.json"}};
    }
    site::SiteResult<std::string> SubtitleSrt(std::string_view url, bool) override {
        if (url.empty()) return site::SiteError{500, "字幕地址不是视频网站的地址"};
        return std::string("1\n00:00:00,000 --> 00:00:01,000\n你好\n\n");
    }
    site::SiteResult<site::MediaInfo> Media(const site::EpisodeRef&, const std::string&) override {
        return site::MediaInfo{"https://img.test/c.jpg", {{0, 10, "开头"}}};
    }
    site::SiteResult<std::vector<site::DanmakuComment>> Danmaku(std::string_view cid) override {
        if (cid.empty()) return site::SiteError{400, "视频编号无效"};
        return std::vector<site::DanmakuComment>{{1.5, 1, 25, 0xFFFFFF, "弹幕"}};
    }
    // Page 1 alone has an item, while the total stays 1 on each page; asking for page 2 shows the
    // handler a page past the end of a list.
    site::SiteResult<site::VideoListPage> ListVideos(const site::VideoListLink&, int page,
                                                     const std::string&) override {
        site::VideoListPage list;
        list.title = "收藏夹";
        if (page == 1) list.items = {{170001, "BV17x411w7KC", "视频", 1}};
        list.total = 1;
        return list;
    }
};

// A CR or LF inside a header would end its line and start another, so control characters are
// refused in names and values alike. Bytes from 0x80 up pass.
bool IsHeaderSafe(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

void CheckFields(const parsing::ServiceRequest& request) {
    for (const auto& [name, value] : request.fields) {
        FUZZ_CHECK(fuzz::IsUtf8(name));
        // The cookie is passed on as sent; every other value is decoded text.
        if (name != "cookie") FUZZ_CHECK(fuzz::IsUtf8(value));
    }
}

// Holds for success and failure replies: the headers stay on their lines, the status is in range,
// and a JSON body repeats the code the handler reports in `reply.code`.
void CheckReply(const parsing::ServiceReply& reply) {
    for (const auto& [name, value] : reply.headers)
        FUZZ_CHECK(IsHeaderSafe(name) && IsHeaderSafe(value));
    FUZZ_CHECK(reply.httpStatus >= 200 && reply.httpStatus <= 599);
    if (reply.contentType.starts_with("application/json")) {
        FUZZ_CHECK(fuzz::IsUtf8(reply.body));
        // With exceptions off, a body that does not parse gives a discarded value, which is no
        // object, so the next check reports it instead of a throw.
        const auto answer = nlohmann::json::parse(reply.body, nullptr, false);
        FUZZ_CHECK(answer.is_object());
        const auto code = answer.find("code");
        FUZZ_CHECK(code != answer.end() && code->is_number_integer());
        FUZZ_CHECK(code->get<int>() == reply.code);
        // A failure never reads as success to a client that only compares `code`.
        if (reply.httpStatus != 200) FUZZ_CHECK(reply.code != 200);
    }
    if (reply.httpStatus == 302) {
        FUZZ_CHECK(reply.headers.size() == 1 && reply.headers.front().first == "Location");
    }
}

// Each request gets a new site, clock and handler, so nothing the first request leaves behind can
// change the answer to the second.
void Answer(const parsing::ServiceRequest& request) {
    FixedClock clock;
    FixedSite site;
    parsing::ProtocolHandler handler(site, clock);
    CheckReply(handler.Handle(request));
}

}  // namespace

// The same bytes are used twice, first as a request target and then as a form body. Each reading
// is parsed into fields, checked and answered by the handler.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::AsText(data, size);

    // As a request target.
    const std::string_view path = parsing::TargetPath(input);
    const std::string_view query = parsing::TargetQuery(input);
    // Together with the join below this fixes the cut at the first '?': "/a?b?c" must give "/a"
    // and "b?c".
    FUZZ_CHECK(path.find('?') == std::string_view::npos);
    if (input.find('?') != std::string_view::npos) {
        FUZZ_CHECK(std::string(path) + "?" + std::string(query) == input);
    } else {
        FUZZ_CHECK(path == input && query.empty());
    }
    // `path` equals the input exactly when the input has no '?', so "/a" and "/a?x" must count as
    // different paths.
    FUZZ_CHECK(parsing::SamePath(path, input) == (path == input));
    if (const auto length = parsing::ContentLength(input)) {
        // An accepted length holds digits, spaces and tabs only, so "-1", "+5" and "0x10" must be
        // refused. The check goes one way: a text of just these characters may still be refused.
        FUZZ_CHECK(input.find_first_not_of(" \t0123456789") == std::string_view::npos);
    }
    const parsing::ServiceRequest fromTarget = parsing::ParseQueryText(query);
    CheckFields(fromTarget);
    Answer(fromTarget);

    // As a form body.
    const parsing::ServiceRequest fromBody = parsing::ParseFormText(input);
    CheckFields(fromBody);
    if (input.starts_with("cookie=") || input.find("&cookie=") != std::string_view::npos) {
        // The raw cookie is a piece of the body as sent (a name that only decodes to "cookie"
        // is an ordinary field).
        FUZZ_CHECK(fromBody.Has("cookie"));
        // The value must come back undecoded: "cookie=a%3Db" has to give "a%3Db", as the decoded
        // "a=b" does not occur in that body.
        FUZZ_CHECK(input.find(fromBody.Get("cookie")) != std::string_view::npos);
    }
    Answer(fromBody);
    return 0;
}
