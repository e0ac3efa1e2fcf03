#include "site/play_answer.h"

#include <algorithm>
#include <cstdint>

#include "site/stream_choice.h"

namespace ferrodot::site {
namespace {

// A stream this much shorter than the video is a trial cut, not the video.
constexpr std::int64_t kTrialShortfallMs = 5000;

bool IsPreview(const Json& answer, const Json& streams) {
    return IntMember(&answer, "is_preview") == 1 || IntMember(&streams, "is_preview") == 1;
}

// Shorter than the video by more than a tenth and by more than a few seconds.
bool IsTrialCut(std::int64_t lengthMs, std::int64_t durationSeconds) {
    if (lengthMs <= 0 || durationSeconds <= 0 || durationSeconds > INT32_MAX) return false;
    const std::int64_t fullMs = durationSeconds * 1000;
    return lengthMs + kTrialShortfallMs < fullMs && lengthMs * 10 < fullMs * 9;
}

SiteError PreviewOnly(bool bangumi) {
    return SiteError{
        -10403, bangumi ? "该集仅提供试看，需要大会员或购买" : "该视频仅提供试看，需要充电或购买"};
}

std::string LimitReason(const Json& answer, const Json& streams) {
    std::string reason = TextMember(Member(answer, "play_check"), "limit_play_reason");
    if (reason.empty()) reason = TextMember(Member(streams, "play_check"), "limit_play_reason");
    return reason;
}

std::vector<int> OfferedQualities(const Json& answer, const Json& streams) {
    const Json* list = ArrayMember(&streams, "accept_quality");
    if (list == nullptr) list = ArrayMember(&answer, "accept_quality");
    std::vector<int> offered;
    if (list == nullptr) return offered;
    for (const Json& item : *list) {
        if (item.is_number_integer()) offered.push_back(item.get<int>());
    }
    return offered;
}

}  // namespace

std::string QualityShortfall(int asked, int got, const std::vector<int>& offered, bool loggedIn) {
    if (got >= asked) return "";
    const bool videoHasIt =
        offered.empty() || std::find(offered.begin(), offered.end(), asked) != offered.end();
    if (!videoHasIt) return "视频没有该清晰度";
    // 1080P+ and above are for members; 720P and 1080P for accounts that are logged in.
    constexpr int kMemberQualities = 100;
    if (asked > kMemberQualities) return loggedIn ? "需要大会员" : "需要登录大会员账号";
    return loggedIn ? "账号无权观看该清晰度" : "需要登录";
}

SiteResult<StreamChoice> StreamsFromPlayAnswer(const Json& answer, const Json& streams,
                                               std::int64_t durationSeconds, bool bangumi, int qn,
                                               int* chosenId, const StreamPreference& preference,
                                               bool loggedIn) {
    if (IsPreview(answer, streams)) return PreviewOnly(bangumi);
    const std::int64_t timeLength = IntMember(&streams, "timelength").value_or(0);
    StreamChoice choice;
    const Json* dash = Member(streams, "dash");
    const std::vector<int> offered = OfferedQualities(answer, streams);
    if (const auto video =
            ChooseVideoTrack(ReadDashTracks(ArrayMember(dash, "video")), qn, preference.codecId)) {
        if (IsTrialCut(timeLength, durationSeconds)) return PreviewOnly(bangumi);
        choice.videoUrl = video->url;
        *chosenId = video->id;
        choice.quality = video->id;
        choice.qualityNote = QualityShortfall(qn, video->id, offered, loggedIn);
        // Silent videos have no audio tracks; the choice then holds no audio address.
        std::optional<DashTrack> audio =
            preference.richAudio ? ChooseRichAudioTrack(dash) : std::nullopt;
        if (!audio) audio = ChooseAudioTrack(ReadDashTracks(ArrayMember(dash, "audio")));
        if (audio) choice.audioUrl = audio->url;
        return choice;
    }
    if (const auto file = ReadSingleFile(streams)) {
        if (IsTrialCut(file->lengthMs > 0 ? file->lengthMs : timeLength, durationSeconds))
            return PreviewOnly(bangumi);
        if (file->url.empty()) return SiteError{500, "该视频由多段文件组成，暂不支持下载"};
        // One whole file with picture and sound: handed out as a file that needs no join.
        choice.videoUrl = file->url;
        choice.audioUrl = file->url;
        choice.mirror = file->url;
        choice.singleFile = true;
        *chosenId = file->quality;
        choice.quality = file->quality;
        choice.qualityNote = QualityShortfall(qn, file->quality, offered, loggedIn);
        return choice;
    }
    const std::string reason = LimitReason(answer, streams);
    if (reason == "AREA_LIMIT") return SiteError{-10403, "地区限制，该内容在当前地区无法观看"};
    if (!reason.empty()) return SiteError{-10403, "视频网站限制了播放：" + reason};
    return SiteError{500, "没有可用的视频流"};
}

}  // namespace ferrodot::site
