/*
 * Drives QtDialogs through real modal Qt boxes and checks the answers, texts and button labels
 * that come out. A dialog call blocks in a nested event loop, so a test queues a zero-delay timer
 * beforehand, whose code reads and closes the box while the call waits. The two worker-thread
 * tests turn this round: the worker makes the blocking calls while the test thread runs an event
 * loop and polls for modal widgets. A FIFO watched by a background thread shows whether markup
 * passed as text makes a widget load the image it names.
 */
#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "ui/qt_announcement_box.h"

namespace ferrodot {
namespace {

using namespace std::chrono_literals;

// Presses a button of the next message box as soon as it is shown.
void PressWhenShown(QMessageBox::StandardButton which, QString* text = nullptr,
                    QString* caption = nullptr) {
    // The timer can fire only in an event loop, normally the one the dialog call spins, so this
    // must be called before the dialog. The lambda copies the pointers, not the strings, so both
    // strings must outlive that call.
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            PressWhenShown(which, text, caption);  // not up yet
            return;
        }
        if (text) *text = box->text();
        if (caption) *caption = box->windowTitle();
        box->button(which)->click();
    });
}

// Runs `inspect` on the next message box as soon as it is shown.
void InspectWhenShown(std::function<void(QMessageBox&)> inspect) {
    QTimer::singleShot(0, [inspect = std::move(inspect)]() mutable {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            InspectWhenShown(std::move(inspect));  // not up yet
            return;
        }
        // The callback has to close the box itself, or the blocked dialog call stays open until
        // its own limit, if any.
        inspect(*box);
    });
}

TEST(QtDialogsTest, MessageReturnsTheButtonPressed) {
    QtDialogs dialogs;
    QString text;
    QString caption;
    PressWhenShown(QMessageBox::Yes, &text, &caption);
    EXPECT_EQ(
        dialogs.Message("第一行\r\n第二行", "标题", DialogIcon::Warning, DialogButtons::YesNo),
        DialogAnswer::Yes);
    // The CR LF sent in arrives as a single LF.
    EXPECT_EQ(text, QString::fromUtf8("第一行\n第二行"));
    EXPECT_EQ(caption, QString::fromUtf8("标题"));

    PressWhenShown(QMessageBox::Cancel);
    EXPECT_EQ(dialogs.Message("x", "", DialogIcon::None, DialogButtons::OkCancel),
              DialogAnswer::Cancel);
}

TEST(QtDialogsTest, TimedMessageClosesItselfAndSaysSo) {
    QtDialogs dialogs;
    EXPECT_EQ(dialogs.TimedMessage("确认？", "清理缓存", DialogButtons::OkCancel, 50ms),
              DialogAnswer::TimedOut);
    PressWhenShown(QMessageBox::Ok);
    EXPECT_EQ(dialogs.TimedMessage("确认？", "清理缓存", DialogButtons::OkCancel, 60s),
              DialogAnswer::Ok);
}

TEST(QtDialogsTest, TimedMessageCountsDownOnTheButtonItsTimeOutStandsFor) {
    QtDialogs dialogs;
    // Pairs a button set with the button expected to count down: the declining one where there is
    // a choice, else the sole Ok. NoButton means there is no second button to read.
    const struct {
        DialogButtons buttons;
        QMessageBox::StandardButton counting;
        QMessageBox::StandardButton other;
    } cases[] = {
        {DialogButtons::OkCancel, QMessageBox::Cancel, QMessageBox::Ok},
        {DialogButtons::YesNo, QMessageBox::No, QMessageBox::Yes},
        {DialogButtons::Ok, QMessageBox::Ok, QMessageBox::NoButton},
    };
    for (const auto& c : cases) {
        QString counting;
        QString other;
        InspectWhenShown([&](QMessageBox& box) {
            counting = box.button(c.counting)->text();
            if (c.other != QMessageBox::NoButton) other = box.button(c.other)->text();
            box.done(QMessageBox::NoButton);
        });
        (void)dialogs.TimedMessage("确认？", "清理缓存", c.buttons, 60s);
        // The label is read right after the box appears, while the count still stands at its full
        // 60.
        EXPECT_TRUE(counting.endsWith(QStringLiteral(" (60)"))) << counting.toStdString();
        EXPECT_FALSE(other.contains(QLatin1Char('('))) << other.toStdString();
    }
}

TEST(QtDialogsTest, CallsFromAWorkerThreadAreShownOnTheUiThread) {
    QtDialogs dialogs;
    std::atomic<int> answer{-1};
    bool sawBox = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) sawBox = true;
    });
    poll.start(5);
    QEventLoop loop;
    std::thread worker([&] {
        answer =
            static_cast<int>(dialogs.TimedMessage("worker", "", DialogButtons::OkCancel, 300ms));
        // Queued, so that a quit posted before exec() starts is handled inside it; a direct call
        // that early would be lost.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The loop has to run before join(): joining first would block the thread that must show the
    // box, and the worker would wait for it forever.
    loop.exec();
    worker.join();
    EXPECT_EQ(answer, static_cast<int>(DialogAnswer::TimedOut));
    EXPECT_TRUE(sawBox);
}

TEST(QtDialogsTest, OnceClosedNothingIsShownAndEveryCallIsDeclined) {
    QtDialogs dialogs;
    dialogs.Close();
    bool sawModal = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout,
                     [&] { sawModal = sawModal || QApplication::activeModalWidget() != nullptr; });
    poll.start(1);
    std::vector<int> answers;
    // The starting values differ from the expected ones, so a call that left them alone would fail
    // the checks.
    std::optional<std::string> input = "x";
    std::optional<std::string> file = "x";
    bool opened = true;
    QEventLoop loop;
    std::thread worker([&] {
        for (const DialogButtons buttons :
             {DialogButtons::Ok, DialogButtons::OkCancel, DialogButtons::YesNo}) {
            answers.push_back(
                static_cast<int>(dialogs.Message("?", "", DialogIcon::None, buttons)));
        }
        answers.push_back(
            static_cast<int>(dialogs.TimedMessage("?", "", DialogButtons::OkCancel, 60s)));
        input = dialogs.Input("?", "", "");
        file = dialogs.ChooseFolder("?", "/tmp");
        dialogs.Beep();
        opened = dialogs.OpenInBrowser("https://x.test/");
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    // A declined call gives the refusing answer of its button set: Ok when it is the only button,
    // Cancel, or No. The timed call reports TimedOut, although the same OkCancel set gives Cancel
    // when untimed.
    EXPECT_EQ(answers,
              (std::vector<int>{
                  static_cast<int>(DialogAnswer::Ok), static_cast<int>(DialogAnswer::Cancel),
                  static_cast<int>(DialogAnswer::No), static_cast<int>(DialogAnswer::TimedOut)}));
    EXPECT_EQ(input, std::nullopt);
    EXPECT_EQ(file, std::nullopt);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(sawModal);
}

// Notices whether anything opens a FIFO for reading: an image that markup names is read that way.
class ReadDetector {
  public:
    ReadDetector() : fifo_(dir_ / "image.png") {
        EXPECT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
        watcher_ = std::thread([this] {
            while (!stop_) {
                // Succeeds only while a reader waits; closing at once gives that reader an end.
                const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                // Without a reader, O_NONBLOCK makes the open fail at once instead of blocking, so
                // the loop can keep checking stop_.
                if (fd >= 0) {
                    read_ = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    ~ReadDetector() {
        // The thread uses fifo_ and both flags, so it must be joined before they are destroyed;
        // destroying a joinable std::thread would also end the process.
        stop_ = true;
        watcher_.join();
    }
    const std::string& Path() const { return fifo_; }
    bool Read() const { return read_; }

  private:
    // Declared first, as fifo_ is built from it, and so destroyed last.
    test::TempDir dir_;
    std::string fifo_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> read_{false};
    std::thread watcher_;
};

TEST(QtDialogsTest, MarkupFromOutsideIsShownAsPlainText) {
    ReadDetector detector;
    const std::string markup = "<img src=\"" + detector.Path() + "\"><b>粗</b>";
    QtDialogs dialogs;
    for (const bool timed : {false, true}) {
        QString shown;
        // Starts as AutoText so that PlainText can only have come from the box.
        Qt::TextFormat format = Qt::AutoText;
        InspectWhenShown([&](QMessageBox& box) {
            format = box.textFormat();
            shown = box.text();
            box.button(QMessageBox::Ok)->click();
        });
        if (timed) {
            dialogs.TimedMessage(markup, "", DialogButtons::Ok, 60s);
        } else {
            dialogs.Message(markup, "错误", DialogIcon::None);
        }
        EXPECT_EQ(format, Qt::PlainText) << timed;
        EXPECT_EQ(shown.toStdString(), markup) << timed;
    }

    QLineEdit edit;
    QLabel hide;
    QtAnnouncementBox announcement(&edit, &hide);
    announcement.ShowAnnouncement(markup);
    edit.show();
    QApplication::processEvents();
    EXPECT_EQ(edit.text().toStdString(), markup);
    // read_ is never reset, so this one check covers both dialogs and the announcement.
    EXPECT_FALSE(detector.Read());
}

TEST(QtDialogsTest, TheFolderDialogIsNamedAndStartsInTheFolder) {
    test::TempDir folder;
    std::filesystem::create_directories(folder / "已有 文件夹");
    QtDialogs dialogs;
    QString name;
    QString caption;
    bool foldersOnly = false;
    // Unlike the message box helpers this does not retry, so the dialog has to be active by the
    // timer's first shot. A failed ASSERT leaves only the lambda, not the test.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        name = dialog->objectName();
        caption = dialog->windowTitle();
        foldersOnly = dialog->fileMode() == QFileDialog::Directory &&
                      dialog->testOption(QFileDialog::ShowDirsOnly);
        EXPECT_EQ(dialog->directory().absolutePath().toStdString(), folder / "已有 文件夹");
        dialog->reject();
    });
    EXPECT_EQ(dialogs.ChooseFolder("选择保存位置", folder / "已有 文件夹"), std::nullopt);
    EXPECT_EQ(name, QString::fromUtf8("通用对话框1"));
    EXPECT_EQ(caption, QString::fromUtf8("选择保存位置"));
    EXPECT_TRUE(foldersOnly);

    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(folder / "已有 文件夹"));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(dialogs.ChooseFolder("选择保存位置", folder.path()), folder / "已有 文件夹");
}

}  // namespace
}  // namespace ferrodot
