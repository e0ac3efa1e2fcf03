#pragma once

#include <QDialog>

#include <chrono>
#include <functional>

class QLineEdit;
class QTreeWidget;

namespace ferrodot {

namespace site {
class QrLoginClient;
}

class ApiSettingsEditor;

// The log-in buttons of the window: how to log in and whom to tell that the account changed.
struct ApiSettingsLogin {
    const site::QrLoginClient* client = nullptr;  // nullptr: "扫码登录" is disabled
    std::function<void()> accountChanged;
    std::chrono::milliseconds pollPeriod = std::chrono::seconds(2);
};

// "API设置": the endpoint list with the default row, the address box and the buttons "添加",
// "修改", "删除", "设置COOKIE", "扫码登录", "退出登录". The editor does the work; this window
// shows its rows.
class ApiSettingsWindow final : public QDialog {
  public:
    static constexpr int kWidth = 545;
    static constexpr int kHeight = 365;

    // Reads the list at once (the editor's InitApiSettings).
    ApiSettingsWindow(ApiSettingsEditor& editor, QWidget* parent = nullptr);
    ApiSettingsWindow(ApiSettingsEditor& editor, ApiSettingsLogin login, QWidget* parent = nullptr);

  protected:
    // Enter on a row of the list picks the row and stops there, so that it never presses the
    // dialog's default button.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Puts row `row`'s address into the address box.
    void PickRow(int row);
    // Shows the editor's rows, with `selectRow` selected (none when -1).
    void ShowRows(int selectRow);
    void LogIn();
    void LogOut();
    int SelectedRow() const;

    ApiSettingsEditor& editor_;
    ApiSettingsLogin login_;
    QTreeWidget* list_;
    QLineEdit* addressEdit_;
};

}  // namespace ferrodot
