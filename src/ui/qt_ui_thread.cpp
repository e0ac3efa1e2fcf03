/*
 * Work goes through the event queue even when posted from the UI thread itself.
 */
#include "ui/qt_ui_thread.h"

namespace ferrodot {

void QtUiThread::Post(std::function<void()> work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

}  // namespace ferrodot
