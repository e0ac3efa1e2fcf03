/*
 * Turns requests for dialogs into Qt boxes that run on the thread this object lives on. A request
 * goes through OnUiThread, which runs it in place or blocks the calling thread until it is done,
 * so the lambdas may fill the caller's locals by reference. On that thread closed_ is looked at
 * first: once it is set no box opens, and the caller gets a fallback answer, an empty optional or
 * false. The helpers above the class code translate between the Dialogs enums and Qt's buttons in
 * both directions.
 */
#include "ui/qt_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>

namespace ferrodot {

namespace {

// Only the pair "\r\n" is turned into "\n"; a lone "\r" stays in the text.
QString Text(const std::string& utf8) {
    QString text = QString::fromStdString(utf8);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QMessageBox::Icon BoxIcon(DialogIcon icon) {
    switch (icon) {
        case DialogIcon::Information:
            return QMessageBox::Information;
        case DialogIcon::Warning:
            return QMessageBox::Warning;
        case DialogIcon::Error:
            return QMessageBox::Critical;
        case DialogIcon::Question:
            return QMessageBox::Question;
        case DialogIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons BoxButtons(DialogButtons buttons) {
    switch (buttons) {
        case DialogButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case DialogButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case DialogButtons::Ok:
            break;
    }
    return QMessageBox::Ok;
}

// Texts of message boxes come from services and files too: markup in them is shown as it is,
// never rendered (rendering could load any file a tag names). The format is set before the text.
void Fill(QMessageBox& box, QMessageBox::Icon icon, const std::string& caption,
          const std::string& text, DialogButtons buttons) {
    box.setIcon(icon);
    box.setWindowTitle(Text(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(Text(text));
    box.setStandardButtons(BoxButtons(buttons));
}

// The answer for a box that may not open: the refusing one where the buttons offer it, and Ok for
// a box that has no other button.
DialogAnswer Declined(DialogButtons buttons) {
    switch (buttons) {
        case DialogButtons::YesNo:
            return DialogAnswer::No;
        case DialogButtons::OkCancel:
            return DialogAnswer::Cancel;
        case DialogButtons::Ok:
            break;
    }
    return DialogAnswer::Ok;
}

// Whatever is not one of the three named buttons counts as Cancel, NoButton included, so
// TimedMessage has to look at its own flag before it relies on this.
DialogAnswer Answer(int button) {
    switch (button) {
        case QMessageBox::Ok:
            return DialogAnswer::Ok;
        case QMessageBox::Yes:
            return DialogAnswer::Yes;
        case QMessageBox::No:
            return DialogAnswer::No;
        default:
            return DialogAnswer::Cancel;
    }
}

// The button a time-out stands for counts the seconds left, "取消 (5)", so that a box which will
// close by itself says so.
void CountDownOn(QMessageBox& box, DialogButtons buttons, std::chrono::milliseconds timeout) {
    // The same choice as in Declined: Cancel or No where there is one, else the single Ok.
    QAbstractButton* button = box.button(buttons == DialogButtons::OkCancel ? QMessageBox::Cancel
                                         : buttons == DialogButtons::YesNo  ? QMessageBox::No
                                                                            : QMessageBox::Ok);
    if (button == nullptr) return;
    // The plain label is kept and each count is built from it; reading the button's text again
    // would pile up "取消 (5) (4)".
    const QString label = button->text();
    const auto end = std::chrono::steady_clock::now() + timeout;
    auto show = [button, label, end] {
        // Held at zero and rounded up: 4.2 s left shows 5, and 0 appears only once the end is
        // reached.
        const auto left = std::chrono::ceil<std::chrono::seconds>(std::max(
            end - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration{}));
        button->setText(QStringLiteral("%1 (%2)").arg(label).arg(left.count()));
    };
    show();
    // A child of the box, so it dies with the box and no tick reaches a deleted button.
    auto* tick = new QTimer(&box);
    QObject::connect(tick, &QTimer::timeout, &box, show);
    // Four ticks a second keep the number close to the clock; ticks of a full second could drift
    // and skip one.
    tick->start(std::chrono::milliseconds(250));
}

}  // namespace

QtDialogs::QtDialogs(QObject* parent) : QObject(parent) {}

// The thread check is needed: a blocking queued call to one's own thread would wait for itself
// forever. From another thread the call returns only after the UI thread's event loop has run
// `work`.
template <typename Work>
void QtDialogs::OnUiThread(Work&& work) {
    if (QThread::currentThread() == thread()) {
        work();
    } else {
        QMetaObject::invokeMethod(this, std::forward<Work>(work), Qt::BlockingQueuedConnection);
    }
}

DialogAnswer QtDialogs::Message(const std::string& text, const std::string& caption,
                                DialogIcon icon, DialogButtons buttons) {
    DialogAnswer answer = DialogAnswer::Cancel;
    OnUiThread([&] {
        // Checked inside the lambda, so a request that was queued before Close but runs after it
        // opens nothing either.
        if (closed_) {
            answer = Declined(buttons);
            return;
        }
        QMessageBox box(parentWindow_);
        Fill(box, BoxIcon(icon), caption, text, buttons);
        answer = Answer(box.exec());
    });
    return answer;
}

DialogAnswer QtDialogs::TimedMessage(const std::string& text, const std::string& caption,
                                     DialogButtons buttons, std::chrono::milliseconds timeout) {
    // Kept when the dialogs are closed: unlike Message, this reports that nobody answered instead
    // of a refusal.
    DialogAnswer answer = DialogAnswer::TimedOut;
    OnUiThread([&] {
        if (closed_) return;
        QMessageBox box(parentWindow_);
        Fill(box, QMessageBox::NoIcon, caption, text, buttons);
        bool timedOut = false;
        // The box is the timer's context. If the user answers first, the box is destroyed when the
        // lambda ends and the shot is dropped, so the captured references are not used after their
        // end.
        QTimer::singleShot(timeout, &box, [&box, &timedOut] {
            timedOut = true;
            box.done(QMessageBox::NoButton);
        });
        CountDownOn(box, buttons, timeout);
        const int button = box.exec();
        // The flag has to decide, because the NoButton given to done() would come out of Answer as
        // Cancel.
        answer = timedOut ? DialogAnswer::TimedOut : Answer(button);
    });
    return answer;
}

std::optional<std::string> QtDialogs::Input(const std::string& prompt, const std::string& caption,
                                            const std::string& initialText) {
    std::optional<std::string> result;
    OnUiThread([&] {
        if (closed_) return;
        bool ok = false;
        const QString text = QInputDialog::getText(parentWindow_, Text(caption), Text(prompt),
                                                   QLineEdit::Normal, Text(initialText), &ok);
        // A confirmed empty line gives "", which is not the same as the nullopt of a cancelled
        // box.
        if (ok) result = text.toStdString();
    });
    return result;
}

std::optional<std::string> QtDialogs::ChooseFolder(const std::string& caption,
                                                   const std::string& initialFolder) {
    std::optional<std::string> result;
    OnUiThread([&] {
        if (closed_) return;
        QFileDialog dialog(parentWindow_, Text(caption), Text(initialFolder));
        dialog.setObjectName(QString::fromUtf8("通用对话框1"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        // constFirst needs a list that is not empty; without a selection the result stays nullopt,
        // as after a cancel.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            result = dialog.selectedFiles().constFirst().toStdString();
    });
    return result;
}

void QtDialogs::Beep() {
    OnUiThread([this] {
        if (!closed_) QApplication::beep();
    });
}

bool QtDialogs::OpenInBrowser(const std::string& url) {
    bool opened = false;
    OnUiThread([&] {
        if (!closed_) opened = QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    });
    return opened;
}

// fromLocalFile keeps "#" and "?" as parts of the file name, where parsing the path as an address
// would cut it there.
bool QtDialogs::OpenLocalPath(const std::string& path) {
    bool opened = false;
    OnUiThread([&] {
        if (!closed_)
            opened = QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    });
    return opened;
}

}  // namespace ferrodot
