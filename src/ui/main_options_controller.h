#pragma once

#include <QObject>

#include <string>
#include <string_view>

namespace ferrodot {

class Dialogs;
class MainOptions;
class MainWindow;
class SettingsStore;
class SharedSettings;

// The option controls of the main window: each stores its key of ferrodot.ini the moment the
// user changes it, and MainOptions always mirrors the controls for the worker threads.
class MainOptionsController : public QObject {
    Q_OBJECT

  public:
    MainOptionsController(MainWindow& window, SettingsStore& settings, SharedSettings& shared,
                          MainOptions& options, Dialogs& dialogs, QObject* parent = nullptr);

    // 按钮2: a file dialog preset to "video.mp4"; the chosen file's folder becomes the save
    // folder (stored at shutdown).
    void ChooseSaveFolder();
    // 按钮12: off -> soft -> hard -> external -> off.
    void NextSubtitleMode();
    // 按钮13: the settings window, modal.
    void OpenSettingsWindow();

  private:
    void MirrorControls();

    MainWindow& window_;
    SettingsStore& settings_;
    SharedSettings& shared_;
    MainOptions& options_;
    Dialogs& dialogs_;
};

// The caption of 按钮12 for a subtitle mode; nullptr for a mode outside 0 to 3.
const char* SubtitleCaption(int mode);

// The folder that holds `path`: the path without its last component and the separator before
// it ("/" for a file in the root folder).
std::string FolderOfFile(std::string_view path);

}  // namespace ferrodot
