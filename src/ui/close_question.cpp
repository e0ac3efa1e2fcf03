/*
 * Watches the window's close event and, while tasks are unfinished, lets it through only after a
 * Yes. Returning false from the filter hands the event on to the window.
 */
#include "ui/close_question.h"

#include <QEvent>

#include <string>

#include "app/dialogs.h"

namespace ferrodot {

CloseQuestion::CloseQuestion(QObject& window, Dialogs& dialogs, std::function<int()> unfinished,
                             std::function<bool()> asks)
    : QObject(&window),
      window_(window),
      dialogs_(dialogs),
      unfinished_(std::move(unfinished)),
      asks_(std::move(asks)) {
    window_.installEventFilter(this);
}

bool CloseQuestion::eventFilter(QObject* watched, QEvent* event) {
    // asks_ is called only for a close event of this window, and the tasks are counted only if it
    // agrees.
    if (watched != &window_ || event->type() != QEvent::Close || !asks_()) return false;
    const int unfinished = unfinished_();
    if (unfinished <= 0) return false;
    const std::string question = "还有 " + std::to_string(unfinished) +
                                 " 个任务没有完成。\n现在退出会停止正在进行的下载，"
                                 "未完成的任务会保留在队列中，下次启动时继续。\n确定要退出吗？";
    if (dialogs_.Message(question, "退出程序", DialogIcon::Question, DialogButtons::YesNo) ==
        DialogAnswer::Yes) {
        return false;
    }
    // Both steps are needed: ignoring marks the close as refused, and returning true keeps the
    // event from the window's own handler, which could accept it.
    event->ignore();
    return true;
}

}  // namespace ferrodot
