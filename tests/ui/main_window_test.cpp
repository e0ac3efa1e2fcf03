#include "ui/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ui/log_box_sink.h"
#include "ui_fixture.h"

namespace ferrodot {
namespace {

// The window on the screen and active, as the user has it.
class MainWindowTest : public testing::Test {
  protected:
    MainWindowTest() {
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Every column of `list` lies inside its view; the width of the stretching ones.
    static bool AllColumnsInView(QTreeWidget& list) {
        int used = 0;
        for (int i = 0; i < list.columnCount(); ++i) used += list.header()->sectionSize(i);
        return used <= list.viewport()->width();
    }
    void Resize(int width) {
        window.resize(width, MainWindow::kHeight);
        test::ProcessEvents();
    }
    // Drops `data` where the video list is, as a drag from another program does.
    void Drop(const QMimeData& data) {
        QWidget* target = window.videoList()->viewport();
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }
    std::string LinkText() const { return window.linkEdit()->text().toStdString(); }

    MainWindow window;
    QSignalSpy parses{&window, &MainWindow::parseClicked};
};

TEST_F(MainWindowTest, TheWindowResizesAndItsColumnsStayInView) {
    // With the auto-task panel its width is the least; without it, the narrow width.
    EXPECT_EQ(window.minimumWidth(), MainWindow::kFullWidth);
    EXPECT_GT(window.maximumWidth(), 2000);
    EXPECT_GT(window.maximumHeight(), 2000);
    Resize(MainWindow::kFullWidth);
    for (QTreeWidget* list : {window.videoList(), window.taskList(), window.autoTaskList()})
        EXPECT_TRUE(AllColumnsInView(*list)) << list->objectName().toStdString();

    window.SetAutoTaskPanelShown(false);
    EXPECT_EQ(window.minimumWidth(), MainWindow::kNarrowWidth);
    Resize(MainWindow::kNarrowWidth);
    EXPECT_EQ(window.width(), MainWindow::kNarrowWidth);
    EXPECT_TRUE(AllColumnsInView(*window.videoList()));
    const int narrowTitle = window.videoList()->columnWidth(1);
    EXPECT_GT(narrowTitle, 150);

    Resize(MainWindow::kNarrowWidth + 300);
    EXPECT_EQ(window.videoList()->columnWidth(1), narrowTitle + 300);
    EXPECT_EQ(window.videoList()->columnWidth(4), 90);  // the ids keep their widths
}

// A line longer than the log box is wide is shown whole, on as many lines as it needs: its end
// (what was skipped and why) is where the user looks, not to the right of the box.
TEST_F(MainWindowTest, ALongLogLineIsShownWholeInTheLogBox) {
    QPlainTextEdit& box = *window.logEdit();
    LogBoxSink sink(&box);
    const std::string title = "作品 " + std::string(40, 'x') + " 第十二集 很长很长的标题";
    for (const std::string& line :
         {"[2024-05-07 09:05:03] [INFO] “" + title + "” 已在下载记录中，跳过(CID:123456)",
          "[2024-05-07 09:05:03] [INFO] " + std::string(300, 'y')}) {
        sink.AppendLogLine(line);
        test::ProcessEvents();
        const QTextBlock block = box.document()->lastBlock();
        EXPECT_EQ(block.text().toStdString(), line);
        EXPECT_GT(block.layout()->lineCount(), 1) << line;
        EXPECT_EQ(box.horizontalScrollBar()->maximum(), 0) << line;
    }
}

TEST_F(MainWindowTest, ThePanelButtonShowsAndHidesThePanelAtOnce) {
    Resize(MainWindow::kFullWidth);
    QSignalSpy toggled(&window, &MainWindow::autoTaskPanelToggled);
    QPushButton& button = *window.autoTaskPanelButton();
    EXPECT_TRUE(button.isChecked());

    button.click();
    EXPECT_FALSE(window.autoTaskPanel()->isVisible());
    EXPECT_EQ(window.width(), MainWindow::kNarrowWidth);
    EXPECT_FALSE(button.isChecked());

    button.click();
    EXPECT_TRUE(window.autoTaskPanel()->isVisible());
    EXPECT_EQ(window.width(), MainWindow::kFullWidth);
    ASSERT_EQ(toggled.count(), 2);
    EXPECT_FALSE(toggled[0][0].toBool());
    EXPECT_TRUE(toggled[1][0].toBool());

    // Set by the program (start-up), the button follows without telling anyone.
    window.SetAutoTaskPanelShown(false);
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(toggled.count(), 2);
}

TEST_F(MainWindowTest, KeysParseDownloadAndOpenTheSettings) {
    QSignalSpy downloads(&window, &MainWindow::downloadAllClicked);
    QSignalSpy settings(&window, &MainWindow::settingsClicked);
    QSignalSpy selected(&window, &MainWindow::downloadSelectedClicked);

    window.videoList()->setFocus();
    QTest::keyClick(&window, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(parses.wait(2000) || parses.count() == 1);
    QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(downloads.wait(2000) || downloads.count() == 1);
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(settings.wait(2000) || settings.count() == 1);
    EXPECT_NE(window.parseButton()->toolTip().indexOf(QStringLiteral("Ctrl+Return")), -1);

    // Enter in the link box parses; Enter on a button presses it.
    window.linkEdit()->setFocus();
    QTest::keyClick(window.linkEdit(), Qt::Key_Return);
    EXPECT_EQ(parses.count(), 2);
    window.downloadSelectedButton()->setFocus();
    QTest::keyClick(window.downloadSelectedButton(), Qt::Key_Return);
    EXPECT_EQ(selected.count(), 1);
    window.downloadAllButton()->setFocus();
    QTest::keyClick(window.downloadAllButton(), Qt::Key_Enter);
    EXPECT_EQ(downloads.count(), 2);
}

TEST_F(MainWindowTest, ConcurrentTasksTakeOnlyANumberInRange) {
    QLineEdit& edit = *window.concurrentTasksEdit();
    QSignalSpy stored(&window, &MainWindow::concurrentTasksEdited);
    // What the box shows while typing and when editing ends; a number in range is stored.
    const struct {
        const char* typed;
        const char* shown;
        const char* done;
    } cases[] = {{"abc", "", "1"},     {"3a", "3", "3"},      {"12", "12", "12"},
                 {"0", "0", "1"},      {"150", "150", "100"}, {"1000", "100", "100"},
                 {"100", "100", "100"}};
    for (const auto& c : cases) {
        edit.setFocus();
        edit.clear();
        stored.clear();
        QTest::keyClicks(&edit, c.typed);
        EXPECT_EQ(edit.text().toStdString(), c.shown) << c.typed;
        for (const QList<QVariant>& value : stored) {
            const int number = value[0].toString().toInt();
            EXPECT_TRUE(number >= 1 && number <= 100) << c.typed;
        }
        QTest::keyClick(&edit, Qt::Key_Return);
        EXPECT_EQ(edit.text().toStdString(), c.done) << c.typed;
        ASSERT_FALSE(stored.isEmpty()) << c.typed;
        EXPECT_EQ(stored.last()[0].toString().toStdString(), c.done) << c.typed;
    }
}

TEST_F(MainWindowTest, APasteOnTheWindowParsesAtOnce) {
    QGuiApplication::clipboard()->setText(QStringLiteral("【作品】\nhttps://b23.tv/Ab1\r\nss1\n"));
    window.videoList()->setFocus();
    QTest::keyClick(window.videoList(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(LinkText(), "【作品】 https://b23.tv/Ab1 ss1");
    EXPECT_EQ(parses.count(), 1);

    // Into the link box: a paste over all of it is a new link, one in the middle an edit.
    QGuiApplication::clipboard()->setText(QStringLiteral("ss2"));
    window.linkEdit()->setFocus();
    window.linkEdit()->selectAll();
    QTest::keyClick(window.linkEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(LinkText(), "ss2");
    EXPECT_EQ(parses.count(), 2);
    window.linkEdit()->setCursorPosition(2);
    QTest::keyClick(window.linkEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(LinkText(), "ssss22");
    EXPECT_EQ(parses.count(), 2);

    // Elsewhere an edit box takes its paste itself.
    window.saveFolderEdit()->setFocus();
    QTest::keyClick(window.saveFolderEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(window.saveFolderEdit()->text(), QStringLiteral("ss2"));
    EXPECT_EQ(parses.count(), 2);
}

TEST_F(MainWindowTest, ADropOnTheWindowParsesAtOnce) {
    QMimeData text;
    text.setText(QStringLiteral("https://b23.tv/Ab1"));
    Drop(text);
    EXPECT_EQ(LinkText(), "https://b23.tv/Ab1");
    EXPECT_EQ(parses.count(), 1);

    QMimeData addresses;
    addresses.setUrls({QUrl(QStringLiteral("https://www.bilibili.com/video/av1")),
                       QUrl(QStringLiteral("https://www.bilibili.com/video/av2"))});
    Drop(addresses);
    EXPECT_EQ(LinkText(), "https://www.bilibili.com/video/av1 https://www.bilibili.com/video/av2");
    EXPECT_EQ(parses.count(), 2);

    // With the parse button off (a queuing run holds it), the link waits in the box.
    window.parseButton()->setEnabled(false);
    QMimeData later;
    later.setText(QStringLiteral("ss3"));
    Drop(later);
    EXPECT_EQ(LinkText(), "ss3");
    EXPECT_EQ(parses.count(), 2);
}

}  // namespace
}  // namespace ferrodot
