#pragma once

#include <QDialog>

class QLineEdit;
class QTreeWidget;

namespace ferrodot {

class ApiSettingsEditor;

// "API设置": the endpoint list with the default row, the address box and the buttons "添加",
// "修改", "删除", "设置COOKIE". The editor does the work; this window shows its rows.
class ApiSettingsWindow final : public QDialog {
  public:
    static constexpr int kWidth = 545;
    static constexpr int kHeight = 365;

    // Reads the list at once (the editor's InitApiSettings).
    ApiSettingsWindow(ApiSettingsEditor& editor, QWidget* parent = nullptr);

  private:
    // Shows the editor's rows, with `selectRow` selected (none when -1).
    void ShowRows(int selectRow);
    int SelectedRow() const;

    ApiSettingsEditor& editor_;
    QTreeWidget* list_;
    QLineEdit* addressEdit_;
};

}  // namespace ferrodot
