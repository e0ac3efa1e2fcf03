#pragma once

#include <QObject>

#include <vector>

#include "download/task.h"

class QAction;
class QMenu;
class QTreeWidget;

namespace ferrodot {

class BackgroundThreads;
class Dialogs;
class DownloadArchive;
class Logger;
class Preferences;
class TaskTable;

// The context menu (任务列表右键菜单) and keys of 任务列表框: open a finished row's file or its
// folder, retry a failed row, pause or resume, remove rows with or without their files, and
// clear the finished rows. Enter or a double-click on a finished row opens its file. Each
// action works on the selected rows and does nothing where it does not apply. A row removed
// with its files leaves the download record, so that it can be downloaded again.
class TaskListActions final : public QObject {
    Q_OBJECT

  public:
    TaskListActions(QTreeWidget& list, TaskTable& table, Dialogs& dialogs, Logger& logger,
                    BackgroundThreads& threads, const Preferences& options,
                    DownloadArchive* archive = nullptr, QObject* parent = nullptr);
    // Waits for file deletions under way.
    ~TaskListActions() override;

    QMenu* menu() const { return menu_; }
    QAction* openFileAction() const { return openFile_; }        // "打开文件", Enter
    QAction* openFolderAction() const { return openFolder_; }    // "打开所在文件夹"
    QAction* retryAction() const { return retry_; }              // "重试", Ctrl+R
    QAction* pauseResumeAction() const { return pauseResume_; }  // "暂停" / "继续", Space
    QAction* removeAction() const { return remove_; }            // "移除", Delete
    QAction* removeWithFilesAction() const { return removeWithFiles_; }  // Shift+Delete
    QAction* clearFinishedAction() const { return clearFinished_; }      // "清除已完成"

    // Names and enables the actions for the rows selected now.
    void Update();

  private:
    struct Selected {
        int row;
        Task task;
    };
    std::vector<Selected> SelectedRows() const;

    void OpenFile();
    void OpenFolder();
    void Retry();
    void PauseOrResume();
    void Remove(bool withFiles);
    void ClearFinished();
    void Requeue(const std::vector<Selected>& rows);

    QTreeWidget& list_;
    TaskTable& table_;
    Dialogs& dialogs_;
    Logger& logger_;
    BackgroundThreads& threads_;
    const Preferences& options_;  // the save folder: nothing outside it is deleted
    DownloadArchive* archive_;    // none: nothing is recorded
    QMenu* menu_;
    QAction* openFile_;
    QAction* openFolder_;
    QAction* retry_;
    QAction* pauseResume_;
    QAction* remove_;
    QAction* removeWithFiles_;
    QAction* clearFinished_;
};

}  // namespace ferrodot
