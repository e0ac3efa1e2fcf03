/*
 * Stands in for the video site and the clock, so that tests need neither network nor waiting. The
 * request methods pick a fixed answer or a SiteError from their arguments and the public switches,
 * and many leave traces that tests read later: call counts, cookies, the last episode and the last
 * preference. One mutex guards the strings and records while the counters are atomic, because a
 * handler may call from several threads. The clock stands still until Advance, so expiry can be
 * tested to the second.
 */
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/clock.h"
#include "site/site_api.h"

namespace ferrodot::test {

// The video site as a few fixed answers in memory: an ordinary video "BV1multi" with two parts
// and a season "ss7" with two episodes. Every other link fails as the site fails. Counts calls.
class MemorySite : public site::SiteApi {
  public:
    site::SiteResult<site::Listing> ListLink(std::string_view link,
                                             const std::string& cookie) override {
        // Counted before the answer is chosen, so calls that fail or throw count too. Tests use
        // this to see that failures are asked for again.
        ++listCalls;
        Remember(cookie);
        // The link is searched, not parsed, and the first match wins: a full address and a bare
        // ss7 give the same season.
        if (link.find("BV1multi") != std::string_view::npos) return Video();
        if (link.find("ss7") != std::string_view::npos) return Season();
        if (link.find("ss_long") != std::string_view::npos) return LongSeason();
        // An exception rather than a SiteError, to try how the handler copes with failures that
        // are not returned as a result.
        if (link.find("throw") != std::string_view::npos) throw std::runtime_error("boom");
        if (link.find("gone") != std::string_view::npos)
            return site::SiteError{-404, "视频不存在或已被删除"};
        // The trailing true marks a block to wait out: answers made from it carry retry_after,
        // which those made from the errors without it lack.
        if (link.find("blocked") != std::string_view::npos)
            return site::SiteError{-352, "请求被风控拦截，请稍后再试或设置Cookie", true};
        return site::SiteError{400, "无法识别的链接"};
    }

    site::SiteResult<site::StreamChoice> Streams(
        const site::Listing& listing, int part, int qn, bool wantMirror, const std::string& cookie,
        const site::StreamPreference& preference = {}) override {
        ++streamCalls;
        Remember(cookie);
        {
            std::lock_guard lock(mutex_);
            lastPreference_ = preference;
        }
        site::StreamChoice choice;
        // part counts from 1: part 2 of Season() is entries[1], with cid 202. A part outside the
        // list throws from at(), after the call was counted.
        const std::string id = std::to_string(listing.entries.at(part - 1).cid);
        // Read once through the locking getter, after the block above has released mutex_; one
        // thread must not lock a std::mutex twice.
        const std::string mediaBase = MediaBase();
        choice.videoUrl = mediaBase + "/v/" + id + "-" + std::to_string(qn) + ".m4s";
        choice.audioUrl = mediaBase + "/a/" + id + ".m4s";
        if (wantMirror && offerMirror) choice.mirror = mediaBase + "/m/" + id + ".mp4";
        // One file serves as video, audio and mirror alike, and the mirror is set even when
        // wantMirror is false.
        if (singleFile) {
            const std::string file = mediaBase + "/f/" + id + ".mp4";
            choice.videoUrl = choice.audioUrl = file;
            choice.mirror = file;
            choice.singleFile = true;
        }
        if (blockStreams)
            return site::SiteError{412, "请求被风控拦截，请稍后再试或设置Cookie", true};
        choice.subtitles = {{"zh-Hans", "https://sub.test/" + id + ".json"}};
        // The account has 1080P at most.
        choice.quality = std::min(qn, 80);
        // Above 80 the quality is capped and the reason noted: qn 120 gives quality 80 with a
        // note, while 64 stays 64 without one. The video address still carries the qn asked for.
        if (qn > 80) choice.qualityNote = "需要大会员";
        return choice;
    }

    site::SiteResult<std::vector<site::SubtitleTrack>> Subtitles(
        const site::EpisodeRef& episode, const std::string& cookie) override {
        ++subtitleCalls;
        Remember(cookie);
        // Taken after Remember, which locks the same mutex. The episode is stored before the
        // check, so a refused one is recorded too.
        std::lock_guard lock(mutex_);
        lastEpisode_ = episode;
        if (episode.cid == "0") return site::SiteError{-400, "请求错误"};
        return std::vector<site::SubtitleTrack>{{"zh-Hant", "https://sub.test/" + episode.cid}};
    }

    // Favourites folder 55: two pages, the first with a two-part video, its parts read, and a
    // one-part video.
    site::SiteResult<site::VideoListPage> ListVideos(const site::VideoListLink& list, int page,
                                                     const std::string& cookie) override {
        ++listPageCalls;
        Remember(cookie);
        if (list.kind != site::VideoListLink::Kind::Favourites || list.id != 55)
            return site::SiteError{-404, "收藏夹不存在或已被删除"};
        site::VideoListPage result;
        result.title = "收藏夹甲";
        // Counts videos, not parts: two on page 1 and one on page 2. A page past 2 gives this
        // title and total with no items.
        result.total = 3;
        if (page == 1) {
            result.items = {{101, "BV1multi", "多P视频", 2, {{101, "第一段"}, {102, "第二段"}}},
                            {102, "BV1one", "单P视频", 1}};
            result.skipped = 1;
            result.hasMore = true;
        } else if (page == 2) {
            result.items = {{103, "BV1last", "最后", 0}};
        }
        return result;
    }

    site::SiteResult<std::string> SubtitleSrt(std::string_view url, bool toSimplified) override {
        if (url.find("sub.test") == std::string_view::npos)
            return site::SiteError{500, "字幕地址不被允许"};
        return std::string(toSimplified ? "1\n00:00:00,000 --> 00:00:01,000\n简\n\n"
                                        : "1\n00:00:00,000 --> 00:00:01,000\n繁\n\n");
    }

    site::SiteResult<site::MediaInfo> Media(const site::EpisodeRef& episode,
                                            const std::string& cookie) override {
        Remember(cookie);
        if (episode.cid == "0") return site::SiteError{-404, "啥都木有"};
        return site::MediaInfo{"https://i0.test/" + episode.cid + ".jpg",
                               {{0, 90, "片头"}, {90, 1350.5, "正片"}}};
    }

    site::SiteResult<std::vector<site::DanmakuComment>> Danmaku(std::string_view cid) override {
        if (cid == "0") return site::SiteError{400, "视频编号无效"};
        return std::vector<site::DanmakuComment>{{1.5, 1, 25, 0xFFFFFF, "前排"},
                                                 {3.25, 5, 18, 0xFF0000, "顶部 \"引号\""}};
    }

    site::StreamPreference LastPreference() const {
        std::lock_guard lock(mutex_);
        return lastPreference_;
    }
    site::EpisodeRef LastEpisode() const {
        std::lock_guard lock(mutex_);
        return lastEpisode_;
    }
    // The server's threads read it while a test may change it.
    void SetMediaBase(std::string base) {
        std::lock_guard lock(mutex_);
        mediaBase_ = std::move(base);
    }
    std::string MediaBase() const {
        std::lock_guard lock(mutex_);
        return mediaBase_;
    }
    std::vector<std::string> Cookies() const {
        std::lock_guard lock(mutex_);
        return cookies_;
    }

    // Plain bools outside the mutex: set them while no request is running.
    bool offerMirror = false;
    bool singleFile = false;    // the site gave one whole file
    bool blockStreams = false;  // the risk control holds every stream request back
    std::atomic<int> listCalls = 0;
    std::atomic<int> listPageCalls = 0;
    std::atomic<int> streamCalls = 0;
    std::atomic<int> subtitleCalls = 0;

    static site::Listing Video() {
        site::Listing listing;
        listing.title = "多P视频";
        listing.total = 2;
        // The first avid is 2^53 + 1, the smallest positive integer a double cannot hold, to test
        // ids that must be sent as text.
        listing.entries = {{"第一段", 101, 9007199254740993, "BV1multi", 0},
                           {"第二段", 102, 170001, "BV1multi", 0}};
        return listing;
    }
    static site::Listing Season() {
        site::Listing listing;
        listing.bangumi = true;
        listing.title = "番剧";
        listing.seasonId = 7;
        // More than the two entries listed, so a test can tell the season's total from the number
        // of rows.
        listing.total = 12;
        listing.part = 2;
        listing.entries = {{"第1话 出发", 201, 301, "BV1ep1", 401},
                           {"第2话 归来", 202, 302, "BV1ep2", 402}};
        return listing;
    }

    static constexpr int kLongSeasonEpisodes = 20000;
    // A season of many episodes with long names: megabytes as a listing.
    static site::Listing LongSeason() {
        site::Listing listing;
        listing.bangumi = true;
        listing.title = "长篇番剧";
        listing.seasonId = 8;
        for (int i = 1; i <= kLongSeasonEpisodes; ++i) {
            // The ids follow i from separate bases: episode 1 has cid 1001, avid 2001 and episode
            // id 3001.
            listing.entries.push_back(
                {"第" + std::to_string(i) + "话 一个相当长的标题，足以离开对象本身", 1000 + i,
                 2000 + i, "BV1long" + std::to_string(i), 3000 + i});
        }
        listing.total = kLongSeasonEpisodes;
        return listing;
    }

  private:
    void Remember(const std::string& cookie) {
        std::lock_guard lock(mutex_);
        cookies_.push_back(cookie);
    }

    mutable std::mutex mutex_;
    std::vector<std::string> cookies_;
    std::string mediaBase_ = "http://media.test";
    site::EpisodeRef lastEpisode_;
    site::StreamPreference lastPreference_;
};

// A clock that moves only when told.
class ManualClock final : public Clock {
  public:
    std::chrono::system_clock::time_point Now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void Advance(std::chrono::seconds by) {
        std::lock_guard lock(mutex_);
        now_ += by;
    }

  private:
    mutable std::mutex mutex_;
    // A fixed start, 20000 days past the epoch, so that results do not depend on when the tests
    // run.
    std::chrono::system_clock::time_point now_{std::chrono::hours(480000)};
};

}  // namespace ferrodot::test
