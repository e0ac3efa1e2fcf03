#pragma once

#include <QObject>

#include <string>

namespace ferrodot {

class Dialogs;
class MainOptions;
class MainWindow;
class SettingsStore;
class SharedSettings;

// The option controls of the main window: each user's change goes to its option in MainOptions,
// which stores it; the controls show what the options hold.
class MainOptionsController : public QObject {
    Q_OBJECT

  public:
    MainOptionsController(MainWindow& window, SettingsStore& settings, SharedSettings& shared,
                          MainOptions& options, Dialogs& dialogs, QObject* parent = nullptr);

    // 按钮2: a folder dialog starting in the save folder; the chosen folder becomes the save
    // folder (stored at shutdown).
    void ChooseSaveFolder();
    // 按钮12: off -> soft -> hard -> external -> off.
    void NextSubtitleMode();
    // 按钮13: the settings window, modal.
    void OpenSettingsWindow();

  private:
    MainWindow& window_;
    SettingsStore& settings_;
    SharedSettings& shared_;
    MainOptions& options_;
    Dialogs& dialogs_;
};

// The caption of 按钮12 for a subtitle mode; nullptr for a mode outside 0 to 3.
const char* SubtitleCaption(int mode);

}  // namespace ferrodot
