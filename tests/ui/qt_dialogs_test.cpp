#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ferrodot {
namespace {

using namespace std::chrono_literals;

// Presses a button of the next message box as soon as it is shown.
void PressWhenShown(QMessageBox::StandardButton which, QString* text = nullptr,
                    QString* caption = nullptr) {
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

TEST(QtDialogsTest, MessageReturnsTheButtonPressed) {
    QtDialogs dialogs;
    QString text;
    QString caption;
    PressWhenShown(QMessageBox::Yes, &text, &caption);
    EXPECT_EQ(
        dialogs.Message("第一行\r\n第二行", "标题", DialogIcon::Warning, DialogButtons::YesNo),
        DialogAnswer::Yes);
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
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    EXPECT_EQ(answer, static_cast<int>(DialogAnswer::TimedOut));
    EXPECT_TRUE(sawBox);
}

TEST(QtDialogsTest, FileDialogIsTheNamedSaveDialogPresetToTheFile) {
    QtDialogs dialogs;
    QString name;
    QStringList presetFiles;
    bool saveMode = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        name = dialog->objectName();
        saveMode = dialog->acceptMode() == QFileDialog::AcceptSave;
        presetFiles = dialog->selectedFiles();
        dialog->reject();
    });
    EXPECT_EQ(dialogs.ChooseSaveFile("选择保存位置", "/tmp/video.mp4"), std::nullopt);
    EXPECT_EQ(name, QString::fromUtf8("通用对话框1"));
    EXPECT_TRUE(saveMode);
    ASSERT_FALSE(presetFiles.isEmpty());
    EXPECT_TRUE(presetFiles.first().endsWith("video.mp4"));
}

}  // namespace
}  // namespace ferrodot
