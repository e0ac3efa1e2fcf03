// The log-in answers: a QR code's generate and poll answers (header lines, a blank line, the
// body; or only a body), the nav answer's account and signing keys, the web ticket answer.
#include <string>

#include "fuzz_support.h"
#include "site/account_info.h"
#include "site/qr_login.h"
#include "site/wbi_signer.h"
#include "site/web_ticket.h"
#include "site_check.h"

namespace {

using namespace ferrodot;

// The QR key, the log-in cookie and the ticket's cookie text must pass this, since a line break in
// one of them would split the header line it is put into.
bool IsHeaderSafe(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::AsText(data, size);
    const std::size_t blank = input.find("\r\n\r\n");
    // The extra 2 keeps the CR LF of the last header line, and the 4 below skips that and the
    // blank line. "A: b\r\n\r\n{}" has its blank at 4, so the headers are "A: b\r\n" and the body
    // is "{}".
    const std::string_view headers =
        blank == std::string_view::npos ? std::string_view() : input.substr(0, blank + 2);
    const std::string_view body = blank == std::string_view::npos ? input : input.substr(blank + 4);

    const auto code = site::ReadQrCode(body);
    if (fuzz::CheckedOk(code)) {
        FUZZ_CHECK(!code.Value().url.empty() &&
                   code.Value().url.size() <= site::kMaxQrAddressBytes);
        FUZZ_CHECK(!code.Value().key.empty() && IsHeaderSafe(code.Value().key));
    }

    const site::QrPollResult poll = site::ReadQrPoll(body, headers);
    FUZZ_CHECK(fuzz::IsUtf8(poll.message));
    // The cookie is there exactly when the poll succeeded: a success without one fails, and so
    // does a cookie in any other state.
    FUZZ_CHECK(poll.cookie.empty() == (poll.state != site::QrLoginState::Success));
    if (poll.state == site::QrLoginState::Success) {
        FUZZ_CHECK(poll.cookie.starts_with("SESSDATA=") && IsHeaderSafe(poll.cookie));
        FUZZ_CHECK(poll.message.empty());
    }
    if (poll.state == site::QrLoginState::Failed) FUZZ_CHECK(!poll.message.empty());

    const auto account = site::ReadAccountAnswer(body);
    if (fuzz::CheckedOk(account)) {
        // A name may appear only with a logged-in account; a logged-in account may still have an
        // empty name.
        FUZZ_CHECK(account.Value().loggedIn || account.Value().name.empty());
        FUZZ_CHECK(fuzz::IsUtf8(site::AccountStatusText(account.Value())));
    }

    if (const auto answer = site::ParseSiteJson(body)) {
        const site::Json* images = site::Member(site::Member(*answer, "data"), "wbi_img");
        const std::string key =
            site::WbiMixinKey(site::WbiKeyFromUrl(site::TextMember(images, "img_url")),
                              site::WbiKeyFromUrl(site::TextMember(images, "sub_url")));
        // The key is all or nothing: a shorter one, made from incomplete image names, must not
        // come out.
        FUZZ_CHECK(key.empty() || key.size() == 32);
        // The ticket is read from the whole answer and not from a payload inside it.
        if (const auto ticket = site::ReadWebTicket(*answer)) {
            FUZZ_CHECK(ticket->expires > 0);
            FUZZ_CHECK(IsHeaderSafe(ticket->CookieText()));
        }
    }
    return 0;
}
