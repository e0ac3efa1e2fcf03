#include "site/site_errors.h"

#include <cstdint>
#include <string>

namespace ferrodot::site {
namespace {

struct CodeText {
    long long code;
    const char* text;
};

constexpr CodeText kCodeTexts[] = {
    {-404, "视频不存在或已被删除"},
    {62002, "视频不存在或已被删除"},
    {62004, "视频不存在或已被删除"},
    {62012, "视频仅UP主自己可见"},
    {-10403, "地区限制或需要大会员"},
    {-352, "请求被风控拦截，请稍后再试或设置Cookie"},
    {-412, "请求被风控拦截，请稍后再试或设置Cookie"},
    {-101, "需要登录"},
    {-400, "请求参数错误"},
    {-401, "非法访问"},
    {-403, "没有权限访问"},
    {-799, "请求过于频繁，请稍后再试"},
    {87007, "需要充电才能观看"},
    {87008, "需要充电才能观看"},
};

SiteError WithSiteMessage(int code, std::string text, std::string_view siteMessage) {
    if (!siteMessage.empty()) {
        text += "：";
        text += siteMessage;
    }
    return SiteError{code, std::move(text)};
}

}  // namespace

bool IsRiskControlCode(long long code) {
    return code == -352 || code == -412 || code == -799;
}

SiteError ErrorFromSiteCode(long long code, std::string_view siteMessage) {
    // The service's success code must never come from a failure.
    const int asCode = code == 200 || code == 0 || code < INT32_MIN || code > INT32_MAX
                           ? 500
                           : static_cast<int>(code);
    for (const CodeText& row : kCodeTexts) {
        if (row.code == code) return WithSiteMessage(asCode, row.text, siteMessage);
    }
    return WithSiteMessage(asCode, "视频网站返回错误", siteMessage);
}

SiteError ErrorFromTransfer(const HttpResponse& response) {
    switch (response.error) {
        case HttpError::None:
            break;
        case HttpError::Timeout:
            return SiteError{500, "无法连接视频网站（连接超时）"};
        case HttpError::Refused:
            return SiteError{500, "无法连接视频网站（连接被拒绝）"};
        case HttpError::Resolve:
            return SiteError{500, "无法连接视频网站（找不到服务器）"};
        case HttpError::Tls:
            return SiteError{500, "无法连接视频网站（安全连接失败）"};
        case HttpError::TooLarge:
            return SiteError{500, "视频网站返回的数据过大"};
        case HttpError::Cancelled:
            return SiteError{500, "请求已取消"};
        case HttpError::InvalidRequest:
        case HttpError::Other:
            return SiteError{500, "无法连接视频网站"};
    }
    const long status = response.status;
    const int code = status >= 400 && status <= 999 ? static_cast<int>(status) : 500;
    return SiteError{code, "视频网站返回错误(HTTP " + std::to_string(status) + ")"};
}

SiteError IncompleteAnswer() {
    return SiteError{500, "视频网站返回的数据不完整"};
}

SiteError UnreadableAnswer() {
    return SiteError{500, "视频网站返回的数据无法解析"};
}

SiteError UnknownLink() {
    return SiteError{400, "无法识别的链接"};
}

}  // namespace ferrodot::site
