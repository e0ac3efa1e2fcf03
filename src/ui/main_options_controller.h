#pragma once

#include <QObject>

#include <string>

#include "app/services.h"

namespace ferrodot {

class MainWindow;

// The option controls of the main window: each user's change goes to its setting, which stores
// it; the controls show what the settings hold.
class MainOptionsController : public QObject {
    Q_OBJECT

  public:
    MainOptionsController(MainWindow& window, const Services& services, QObject* parent = nullptr);
    ~MainOptionsController() override;

    // 按钮2: a folder dialog starting in the save folder; the chosen folder becomes the save
    // folder (stored at shutdown).
    void ChooseSaveFolder();
    // 按钮12: off -> soft -> hard -> external -> off.
    void NextSubtitleMode();
    // 按钮13: the settings window, modal.
    void OpenSettingsWindow();

  private:
    // The caption of 按钮12 follows the subtitle mode, whoever changes it.
    void ShowSubtitleMode();

    MainWindow& window_;
    Preferences& settings_;
    Dialogs& dialogs_;
    int subscription_ = 0;
};

// The caption of 按钮12 for a subtitle mode; nullptr for a mode outside 0 to 3.
const char* SubtitleCaption(int mode);

}  // namespace ferrodot
