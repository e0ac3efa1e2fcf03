/*
 * Lists the service endpoints in a dialog and lets the user add, change or delete them, set a
 * cookie, log in by QR code and log out. List changes go to the ApiSettingsEditor, and after a
 * successful one the tree is rebuilt from the editor's rows. Row numbers pass between tree and
 * editor unchanged, so the tree must show the rows in the editor's order. Actions on the account
 * end by calling accountChanged if the caller supplied it.
 */
#include "ui/api_settings_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "service_client/api_settings_editor.h"
#include "ui/qr_login_dialog.h"
#include "ui/widget_text.h"

namespace ferrodot {

// Delegates with a default ApiSettingsLogin: its null client disables the log-in button and its
// empty callback is skipped.
ApiSettingsWindow::ApiSettingsWindow(ApiSettingsEditor& editor, QWidget* parent)
    : ApiSettingsWindow(editor, ApiSettingsLogin{}, parent) {}

ApiSettingsWindow::ApiSettingsWindow(ApiSettingsEditor& editor, ApiSettingsLogin login,
                                     QWidget* parent)
    : QDialog(parent), editor_(editor), login_(std::move(login)) {
    setWindowTitle(QString::fromUtf8("API设置"));
    setFixedSize(kWidth, kHeight);

    list_ = Named(new QTreeWidget, "接口列表框");
    list_->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("API")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->header()->setStretchLastSection(true);
    list_->setColumnWidth(0, 50);
    list_->setColumnWidth(1, 350);

    addressEdit_ = Named(new QLineEdit, "编辑框1");
    auto* addButton = Named(new QPushButton(QString::fromUtf8("添加")), "接口添加按钮");
    auto* modifyButton = Named(new QPushButton(QString::fromUtf8("修改")), "接口修改按钮");
    auto* deleteButton = Named(new QPushButton(QString::fromUtf8("删除")), "接口删除按钮");
    auto* cookieButton = Named(new QPushButton(QString::fromUtf8("设置COOKIE")), "设置COOKIE按钮");
    auto* logInButton = Named(new QPushButton(QString::fromUtf8("扫码登录")), "扫码登录按钮");
    auto* logOutButton = Named(new QPushButton(QString::fromUtf8("退出登录")), "退出登录按钮");
    logInButton->setEnabled(login_.client != nullptr);

    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(Named(new QLabel(QString::fromUtf8("接口地址")), "标签1"));
    addressRow->addWidget(addressEdit_, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    for (QPushButton* button :
         {addButton, modifyButton, deleteButton, cookieButton, logInButton, logOutButton})
        buttonRow->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(addressRow);
    layout->addLayout(buttonRow);

    // The items have no children, so the row of the model index is also the row number the editor
    // expects.
    connect(list_, &QTreeWidget::doubleClicked, this,
            [this](const QModelIndex& index) { PickRow(index.row()); });
    // The filter sees a key press before the list handles it or passes it up to the dialog.
    list_->installEventFilter(this);
    connect(addButton, &QPushButton::clicked, this, [this] {
        // SelectedRow() is evaluated before ShowRows clears the tree, so the same row is selected
        // again after the rebuild. When the editor returns false, list and selection stay as they
        // are.
        if (editor_.AddEndpoint(addressEdit_->text().toStdString())) ShowRows(SelectedRow());
    });
    connect(modifyButton, &QPushButton::clicked, this, [this] {
        const int row = SelectedRow();
        // Without a selection the row is -1, which the cast to std::size_t would turn into a huge
        // index.
        if (row < 0) return;
        if (editor_.ModifyEndpoint(static_cast<std::size_t>(row),
                                   addressEdit_->text().toStdString()))
            ShowRows(row);
    });
    connect(deleteButton, &QPushButton::clicked, this, [this] {
        const int row = SelectedRow();
        if (row < 0) return;
        // The rows below a deleted one move up, so the old number would now mean another endpoint:
        // after deleting row 2 of four, the former row 3 is row 2. Hence nothing is selected.
        if (editor_.DeleteEndpoint(static_cast<std::size_t>(row))) ShowRows(-1);
    });
    connect(cookieButton, &QPushButton::clicked, this, [this] {
        editor_.EditCookie();
        // Runs whenever EditCookie returns, as no result says whether the cookie changed. The test
        // is needed because calling an empty std::function throws.
        if (login_.accountChanged) login_.accountChanged();
    });
    connect(logInButton, &QPushButton::clicked, this, &ApiSettingsWindow::LogIn);
    connect(logOutButton, &QPushButton::clicked, this, &ApiSettingsWindow::LogOut);

    // Must come before the first ShowRows, which reads the editor's rows.
    editor_.InitApiSettings();
    ShowRows(-1);
}

bool ApiSettingsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main key and Key_Enter the one on the keypad. Both are consumed even
        // when no row is current.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (list_->currentIndex().isValid()) PickRow(list_->currentIndex().row());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ApiSettingsWindow::PickRow(int row) {
    if (row < 0) return;
    addressEdit_->setText(Q(editor_.PickEndpointRow(static_cast<std::size_t>(row))));
}

void ApiSettingsWindow::ShowRows(int selectRow) {
    list_->clear();
    QList<QTreeWidgetItem*> items;
    for (const EndpointRow& row : editor_.Rows())
        items.append(new QTreeWidgetItem(QStringList{Q(row.id), Q(row.api)}));
    list_->addTopLevelItems(items);
    // A row number beyond the new list selects nothing: with three rows, 0 to 2 are accepted.
    if (selectRow >= 0 && selectRow < items.size()) list_->setCurrentItem(items[selectRow]);
}

void ApiSettingsWindow::LogIn() {
    // Repeats the condition that disables the button, because the client is dereferenced below.
    if (login_.client == nullptr) return;
    QrLoginDialog dialog(
        *login_.client,
        [this](const std::string& cookieHeader) {
            // The cookie is handed to the editor before the callback runs, so that a listener
            // asking for the account finds the new one.
            editor_.SetLoginCookie(cookieHeader);
            if (login_.accountChanged) login_.accountChanged();
        },
        login_.pollPeriod, site::kQrCodeLifetime, this);
    dialog.exec();
}

void ApiSettingsWindow::LogOut() {
    editor_.LogOut();
    if (login_.accountChanged) login_.accountChanged();
}

int ApiSettingsWindow::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    // Single selection mode leaves at most one item, so the first is the only one.
    return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.first());
}

}  // namespace ferrodot
