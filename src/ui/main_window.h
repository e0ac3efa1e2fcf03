#pragma once

#include <QMainWindow>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace ferrodot {

// The main window: its controls, their layout and a signal per user action. Behaviour is wired
// in from outside (controllers connect to the signals and drive the controls), so this class
// stays a picture of the window. Every control carries its well-known name as objectName.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    // The designed size with the auto-task panel and without it; each width is also the least
    // the window may have in that mode.
    static constexpr int kFullWidth = 975;
    static constexpr int kNarrowWidth = 550;
    static constexpr int kHeight = 660;

    explicit MainWindow(QWidget* parent = nullptr);

    // Shows or hides the auto-task panel and makes the least width fit; the window keeps its
    // size unless it was narrower. For start-up, before a size is chosen.
    void SetAutoTaskPanelShown(bool shown);
    // The same while the window is open: the window grows or shrinks by the panel, so the rest
    // keeps its width. Also what a click on 自动任务面板按钮 does.
    void ShowAutoTaskPanelNow(bool shown);
    bool AutoTaskPanelShown() const;
    // Shows the window, restores it when minimised, raises and activates it.
    void BringToFront();

    // Link and parsing.
    QLineEdit* linkEdit() const { return linkEdit_; }                    // 视频链接编辑框
    QPushButton* parseButton() const { return parseButton_; }            // 解析按钮
    QComboBox* endpointBox() const { return endpointBox_; }              // 组合框1
    QPushButton* customApiButton() const { return customApiButton_; }    // 自定义API按钮
    QTreeWidget* videoList() const { return videoList_; }                // 视频列表框
    QMenu* videoListMenu() const { return videoListMenu_; }              // 下载列表右键菜单
    QAction* menuDownloadAction() const { return menuDownloadAction_; }  // "下载"
    QAction* menuPlayAction() const { return menuPlayAction_; }          // "播放"

    // Download options.
    QPushButton* downloadAllButton() const { return downloadAllButton_; }            // 按钮6
    QPushButton* downloadSelectedButton() const { return downloadSelectedButton_; }  // 按钮1
    QLineEdit* saveFolderEdit() const { return saveFolderEdit_; }            // 保存位置编辑
    QPushButton* browseButton() const { return browseButton_; }              // 按钮2
    QComboBox* qualityBox() const { return qualityBox_; }                    // 清晰度
    QComboBox* outputFormatBox() const { return outputFormatBox_; }          // 输出格式
    QLineEdit* concurrentTasksEdit() const { return concurrentTasksEdit_; }  // 同时任务数编辑框
    QPushButton* subtitleButton() const { return subtitleButton_; }          // 按钮12
    QCheckBox* autoTitleBox() const { return autoTitleBox_; }    // 自动加标题选择框
    QCheckBox* autoFolderBox() const { return autoFolderBox_; }  // 自动以视频标题创建目录
    QCheckBox* autoExitBox() const { return autoExitBox_; }  // 自动任务完成后自动退出选择框
    QPushButton* settingsButton() const { return settingsButton_; }            // 按钮13
    QPushButton* autoTaskPanelButton() const { return autoTaskPanelButton_; }  // 自动任务面板按钮

    // Tasks.
    QTreeWidget* taskList() const { return taskList_; }                      // 任务列表框
    QPushButton* stopSelectedButton() const { return stopSelectedButton_; }  // 按钮5
    QPushButton* stopAllButton() const { return stopAllButton_; }            // 按钮4
    QPushButton* cleanCacheButton() const { return cleanCacheButton_; }      // 按钮3
    QTimer* queueClock() const { return queueClock_; }                       // 队列时钟

    // Log, announcement, bottom line.
    QPlainTextEdit* logEdit() const { return logEdit_; }                    // 日志编辑框
    QLineEdit* announcementEdit() const { return announcementEdit_; }       // 公告编辑框
    QLabel* announcementHideLink() const { return announcementHideLink_; }  // 公告隐藏按钮
    QLabel* bottomLabel() const { return bottomLabel_; }                    // 底栏标签
    QLabel* accountLabel() const { return accountLabel_; }  // 登录状态标签: who is logged in

    // Auto-task panel (shown in the advanced mode, or when the user asks for it).
    QWidget* autoTaskPanel() const { return autoTaskPanel_; }
    QTreeWidget* autoTaskList() const { return autoTaskList_; }            // 自动任务列表
    QPushButton* addAutoTaskButton() const { return addAutoTaskButton_; }  // 按钮7
    QPushButton* deleteAutoTaskButton() const { return deleteAutoTaskButton_; }          // 按钮9
    QPushButton* runAutoTasksButton() const { return runAutoTasksButton_; }              // 按钮8
    QPushButton* changeTaskEndpointButton() const { return changeTaskEndpointButton_; }  // 按钮11

  signals:
    void parseClicked();
    void customApiClicked();
    void endpointChosen(int index);  // by the user only
    void downloadAllClicked();
    void downloadSelectedClicked();
    void videoActivated(int row);  // double-click or Enter on a row
    void menuDownloadTriggered();
    void menuPlayTriggered();
    // Any of the three ways of "下载选中视频": the button, a row activated, the menu item.
    void downloadSelectedRequested();

    void browseClicked();
    void qualityChosen(int index);       // by the user only
    void outputFormatChosen(int index);  // by the user only
    void concurrentTasksEdited(const QString& text);
    void subtitleClicked();
    void autoTitleClicked(bool checked);
    void autoFolderClicked(bool checked);
    void settingsClicked();

    void stopSelectedClicked();
    void stopAllClicked();
    void cleanCacheClicked();
    void announcementHideClicked();

    void addAutoTaskClicked();
    void deleteAutoTaskClicked();
    void runAutoTasksClicked();
    void changeTaskEndpointClicked();
    void autoTaskActivated(int row);
    // The user showed or hid the auto-task panel with 自动任务面板按钮 (already done).
    void autoTaskPanelToggled(bool shown);

    // The user (or the system) is closing the window; the window closes afterwards.
    void closing();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* BuildMainPanel();
    QLayout* BuildLinkRows();
    QTreeWidget* BuildVideoList();
    QLayout* BuildDownloadButtons();
    QLayout* BuildFolderRow();
    QLayout* BuildOptionRow();
    QLayout* BuildLogRow();
    QLayout* BuildBottomRow();
    void ConnectMainPanel();
    void AddShortcuts();
    QWidget* BuildAutoTaskPanel();
    void ShowVideoListMenu(const QPoint& position);

    QLineEdit* linkEdit_;
    QPushButton* parseButton_;
    QComboBox* endpointBox_;
    QPushButton* customApiButton_;
    QTreeWidget* videoList_;
    QMenu* videoListMenu_;
    QAction* menuDownloadAction_;
    QAction* menuPlayAction_;
    QPushButton* downloadAllButton_;
    QPushButton* downloadSelectedButton_;
    QLineEdit* saveFolderEdit_;
    QPushButton* browseButton_;
    QComboBox* qualityBox_;
    QComboBox* outputFormatBox_;
    QLineEdit* concurrentTasksEdit_;
    QPushButton* subtitleButton_;
    QCheckBox* autoTitleBox_;
    QCheckBox* autoFolderBox_;
    QCheckBox* autoExitBox_;
    QPushButton* settingsButton_;
    QPushButton* autoTaskPanelButton_;
    QTreeWidget* taskList_;
    QPushButton* stopSelectedButton_;
    QPushButton* stopAllButton_;
    QPushButton* cleanCacheButton_;
    QTimer* queueClock_;
    QPlainTextEdit* logEdit_;
    QLineEdit* announcementEdit_;
    QLabel* announcementHideLink_;
    QLabel* bottomLabel_;
    QLabel* accountLabel_;
    QWidget* autoTaskPanel_;
    QTreeWidget* autoTaskList_;
    QPushButton* addAutoTaskButton_;
    QPushButton* deleteAutoTaskButton_;
    QPushButton* runAutoTasksButton_;
    QPushButton* changeTaskEndpointButton_;
};

}  // namespace ferrodot
