#pragma once

#include <chrono>
#include <string>

#include "app/dialogs.h"

namespace ferrodot {

// A question that closes itself after `timeout`; a box left alone answers TimedOut, which every
// caller treats like Cancel.
inline DialogAnswer TimedMessageBox(Dialogs& dialogs, const std::string& text,
                                    const std::string& caption = "友情提醒",
                                    DialogButtons buttons = DialogButtons::Ok,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return dialogs.TimedMessage(text, caption, buttons, timeout);
}

}  // namespace ferrodot
