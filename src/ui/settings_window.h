#pragma once

#include <QDialog>

#include <vector>

#include "app/settings_catalogue.h"

class QCheckBox;
class QGroupBox;

namespace ferrodot {

class Dialogs;
class Preferences;

// "设置": the options set once. Each box shows its key of ferrodot.ini and stores it the moment
// it is clicked; the flows ask the settings store when they need a value.
class SettingsWindow : public QDialog {
    Q_OBJECT

  public:
    SettingsWindow(Preferences& settings, Dialogs& dialogs, QWidget* parent = nullptr);

    // One check box and the key behind it.
    struct Option {
        const char* group;
        const char* name;  // objectName
        const char* caption;
        FlagSetting setting;  // its default is the box's state without a file
        const char* message;  // shown when ticked; nullptr for none
        const char* messageCaption;
    };
    static const std::vector<Option>& Options();

  private:
    void Clicked(const Option& option, bool ticked);
    // "分段连接数": connections per file, stored at every change.
    QGroupBox* ConnectionsGroup();
    // "媒体库": the codec asked for, cover and chapters, danmaku, the series layout.
    QGroupBox* LibraryGroup();

    Preferences& settings_;
    Dialogs& dialogs_;
};

}  // namespace ferrodot
