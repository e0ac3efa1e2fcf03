/*
 * Puts an announcement into the line edit and shows or hides edit and link together, empty text
 * hiding both. A call from another thread is queued with its own copy of the text and returns
 * before the widgets change.
 */
#include "ui/qt_announcement_box.h"

#include <QLabel>
#include <QLineEdit>
#include <QThread>

namespace ferrodot {

QtAnnouncementBox::QtAnnouncementBox(QLineEdit* edit, QLabel* hideLink, QObject* parent)
    : QObject(parent), edit_(edit), hideLink_(hideLink) {}

void QtAnnouncementBox::ShowAnnouncement(const std::string& text) {
    if (QThread::currentThread() == thread()) {
        Apply(text);
    } else {
        QMetaObject::invokeMethod(
            this, [this, text] { Apply(text); }, Qt::QueuedConnection);
    }
}

void QtAnnouncementBox::Apply(const std::string& text) {
    // Either widget may be deleted before a queued call runs; its QPointer then reads as null.
    if (!edit_ || !hideLink_) return;
    const bool show = !text.empty();
    edit_->setText(QString::fromStdString(text));
    edit_->setCursorPosition(0);
    edit_->setVisible(show);
    hideLink_->setVisible(show);
}

}  // namespace ferrodot
