/*
 * Builds the main window's widgets and layouts and turns their events into the window's own
 * signals. The constructor builds both panels first, because the link intake, the shortcuts and
 * the panel state use pointers that the builders set. The option controls are wired to signals of
 * user action (clicked, activated, textEdited), so setting one of them from code emits no option
 * signal here. Showing or hiding the right panel goes through one method, which keeps its
 * visibility, its button's checked state and the window's minimum width in step.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTextOption>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "app/preferences.h"
#include "app/quality_items.h"
#include "ui/link_intake.h"
#include "ui/task_count_validator.h"
#include "ui/task_progress_delegate.h"
#include "ui/widget_text.h"
#include "ui/window_placement.h"

namespace ferrodot {

namespace {

// The log keeps at most this many lines so a long unattended run cannot eat the memory.
constexpr int kLogLineLimit = 20000;

// The button starts without a parent; the layout it is added to gives it to the widget that layout
// is installed on, which then owns it.
QPushButton* Button(const char* name, const char* caption) {
    return Named(new QPushButton(QString::fromUtf8(caption)), name);
}

QCheckBox* CheckBox(const char* name, const char* caption) {
    return Named(new QCheckBox(QString::fromUtf8(caption)), name);
}

QLabel* Label(const char* caption) {
    return new QLabel(QString::fromUtf8(caption));
}

// A list view in report style: whole rows, no tree decoration, columns of their designed widths
// except those in `stretching`, which share what the others leave, so every column stays in
// view at any width (long texts end in "…").
QTreeWidget* ListView(const char* name, std::initializer_list<std::pair<const char*, int>> columns,
                      QAbstractItemView::SelectionMode selection,
                      std::initializer_list<int> stretching) {
    auto* view = Named(new QTreeWidget, name);
    QStringList headers;
    for (const auto& column : columns) headers << QString::fromUtf8(column.first);
    // The labels set the column count, so they come before the widths and resize modes, which need
    // existing columns.
    view->setHeaderLabels(headers);
    int index = 0;
    for (const auto& column : columns) view->setColumnWidth(index++, column.second);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    // The view measures one row and uses its height for the others, which saves time on long lists
    // but requires rows of equal height.
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionMode(selection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Otherwise the last column would also take spare width, whether or not it is listed in
    // `stretching`.
    view->header()->setStretchLastSection(false);
    view->header()->setSectionsMovable(false);
    // A stretched column ignores the width set above; the header computes it from the room left
    // over.
    for (int column : stretching)
        view->header()->setSectionResizeMode(column, QHeaderView::Stretch);
    return view;
}

QGroupBox* Group(const char* title, QWidget* content) {
    auto* group = new QGroupBox(QString::fromUtf8(title));
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(8, 4, 8, 6);
    layout->addWidget(content);
    return group;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Ferrodot SE"));

    // Both parts grow with the window in the proportion of their designed widths.
    auto* central = new QWidget;
    setCentralWidget(central);
    auto* parts = new QHBoxLayout(central);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(0);
    // The designed widths serve as stretch factors. While the right panel is hidden the layout
    // leaves it out, and the main panel gets the whole width.
    parts->addWidget(BuildMainPanel(), kNarrowWidth);
    autoTaskPanel_ = BuildAutoTaskPanel();
    parts->addWidget(autoTaskPanel_, kFullWidth - kNarrowWidth);

    // Only created here, not started; its period and ticks are up to its user.
    queueClock_ = Named(new QTimer(this), "队列时钟");
    // The window becomes the intake's parent and deletes it. Going through click() respects the
    // button's state: while the parse button is disabled, a dropped link still fills the box but
    // starts no parse.
    new LinkIntake(*this, *linkEdit_, [this] { parseButton_->click(); });
    AddShortcuts();

    // Sets the minimum width for the two-panel layout before the window gets its size.
    SetAutoTaskPanelShown(true);
    resize(kFullWidth, kHeight);
    // The designed position: centred on the primary screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The vertical offset is held at 0 or more: if the window were 100 pixels taller than the
        // available area, plain centring would put its top 50 pixels above it, and the title bar
        // out of reach.
        move(area.x() + (area.width() - kFullWidth) / 2,
             area.y() + std::max(0, (area.height() - kHeight) / 2));
    }
}

QWidget* MainWindow::BuildMainPanel() {
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(10, 10, 10, 6);
    column->setSpacing(6);
    column->addLayout(BuildLinkRows());
    // The video list, task list and log share the spare height 3:2:2, so 700 pixels split into
    // 300, 200 and 200 unless a minimum size intervenes. The rows without a factor stay at their
    // own height.
    column->addWidget(BuildVideoList(), 3);
    column->addLayout(BuildDownloadButtons());
    column->addLayout(BuildFolderRow());
    column->addLayout(BuildOptionRow());
    taskList_ = ListView("任务列表框", {{"ID", 30}, {"标题", 240}, {"状态", 140}, {"速度", 100}},
                         QAbstractItemView::ExtendedSelection, {1});
    // A view does not take ownership of its delegate, so the list is made its parent to have it
    // deleted along with it.
    taskList_->setItemDelegateForColumn(2, new TaskProgressDelegate(taskList_));
    column->addWidget(taskList_, 2);
    column->addLayout(BuildLogRow(), 2);
    column->addLayout(BuildBottomRow());
    ConnectMainPanel();
    return panel;
}

// The link, the parse button and the choice of endpoint.
QLayout* MainWindow::BuildLinkRows() {
    linkEdit_ = Named(new QLineEdit, "视频链接编辑框");
    linkEdit_->setPlaceholderText(QString::fromUtf8("粘贴视频或番剧链接"));
    parseButton_ = Button("解析按钮", "解析");
    endpointBox_ = Named(new QComboBox, "组合框1");
    // Keeps a long endpoint entry from widening the box, and with it the window.
    endpointBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    customApiButton_ = Button("自定义API按钮", "...");
    // Matches the parse button's preferred width, as both stand in the same grid column.
    customApiButton_->setFixedWidth(parseButton_->sizeHint().width());
    auto* linkGrid = new QGridLayout;
    linkGrid->setHorizontalSpacing(6);
    linkGrid->setVerticalSpacing(6);
    linkGrid->addWidget(Label("视频链接"), 0, 0);
    linkGrid->addWidget(linkEdit_, 0, 1);
    linkGrid->addWidget(parseButton_, 0, 2);
    linkGrid->addWidget(Label("解析接口"), 1, 0);
    linkGrid->addWidget(endpointBox_, 1, 1);
    linkGrid->addWidget(customApiButton_, 1, 2);
    return linkGrid;
}

// The parsed parts, with their right-click menu.
QTreeWidget* MainWindow::BuildVideoList() {
    videoList_ =
        ListView("视频列表框", {{"ID", 50}, {"标题", 375}, {"CID", 80}, {"AV号", 80}, {"BV号", 90}},
                 QAbstractItemView::ExtendedSelection, {1});
    // Makes the list emit customContextMenuRequested, which ShowVideoListMenu answers, instead of
    // handling the right click itself.
    videoList_->setContextMenuPolicy(Qt::CustomContextMenu);
    videoListMenu_ = Named(new QMenu(this), "下载列表右键菜单");
    menuDownloadAction_ = Named(videoListMenu_->addAction(QString::fromUtf8("下载")), "下载");
    menuPlayAction_ = Named(videoListMenu_->addAction(QString::fromUtf8("播放")), "播放");
    return videoList_;
}

QLayout* MainWindow::BuildDownloadButtons() {
    downloadAllButton_ = Button("按钮6", "下载所有视频");
    downloadSelectedButton_ = Button("按钮1", "下载选中视频");
    subtitleButton_ = Button("按钮12", "字幕:关");
    settingsButton_ = Button("按钮13", "设置");
    autoTaskPanelButton_ = Button("自动任务面板按钮", "自动任务");
    // Being checkable, the button passes its new state along with clicked, which the toggle
    // handler relies on.
    autoTaskPanelButton_->setCheckable(true);
    autoTaskPanelButton_->setToolTip(QString::fromUtf8("显示或隐藏自动任务面板"));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(downloadAllButton_);
    buttonRow->addWidget(downloadSelectedButton_);
    buttonRow->addStretch(1);
    buttonRow->addWidget(subtitleButton_);
    buttonRow->addWidget(autoTaskPanelButton_);
    buttonRow->addWidget(settingsButton_);
    return buttonRow;
}

QLayout* MainWindow::BuildFolderRow() {
    saveFolderEdit_ = Named(new QLineEdit, "保存位置编辑");
    browseButton_ = Button("按钮2", "浏览");
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(Label("保存位置"));
    folderRow->addWidget(saveFolderEdit_, 1);
    folderRow->addWidget(browseButton_);
    return folderRow;
}

// Quality, format and task count, then the check boxes.
QLayout* MainWindow::BuildOptionRow() {
    qualityBox_ = Named(new QComboBox, "清晰度");
    // Each entry carries its value as item data, but the options controller stores the entry's
    // text; changing a text therefore changes what is stored.
    for (const QualityItem& item : kQualityItems)
        qualityBox_->addItem(QString::fromUtf8(item.text), item.value);
    outputFormatBox_ = Named(new QComboBox, "输出格式");
    // A string_view need not end in a null character, so its length is passed explicitly.
    for (std::string_view format : kOutputFormats)
        outputFormatBox_->addItem(
            QString::fromUtf8(format.data(), static_cast<qsizetype>(format.size())));
    concurrentTasksEdit_ = Named(new QLineEdit(QStringLiteral("1")), "同时任务数编辑框");
    // The edit box is the validator's parent, since setValidator does not take ownership.
    concurrentTasksEdit_->setValidator(new TaskCountValidator(concurrentTasksEdit_));
    autoTitleBox_ = CheckBox("自动加标题选择框", "多p自动加主标题");
    autoTitleBox_->setChecked(true);
    autoFolderBox_ = CheckBox("自动以视频标题创建目录", "自动以视频标题创建目录");
    autoExitBox_ = CheckBox("自动任务完成后自动退出选择框", "队列完成后自动退出(-e)");
    auto* checks = new QVBoxLayout;
    checks->setSpacing(2);
    checks->addWidget(autoTitleBox_);
    checks->addWidget(autoFolderBox_);
    checks->addWidget(autoExitBox_);
    auto* optionRow = new QHBoxLayout;
    // The factors 3, 2, 2 and 5 divide the row into twelfths, with the check boxes getting the
    // largest share for their long captions.
    optionRow->addWidget(Group("优先清晰度", qualityBox_), 3);
    optionRow->addWidget(Group("输出格式", outputFormatBox_), 2);
    optionRow->addWidget(Group("同时任务数", concurrentTasksEdit_), 2);
    optionRow->addSpacing(6);
    optionRow->addLayout(checks, 5);
    return optionRow;
}

// The task buttons beside the log.
QLayout* MainWindow::BuildLogRow() {
    stopSelectedButton_ = Button("按钮5", "停止选中任务");
    stopAllButton_ = Button("按钮4", "停止所有任务");
    cleanCacheButton_ = Button("按钮3", "清理缓存");
    auto* taskButtons = new QVBoxLayout;
    taskButtons->setSpacing(4);
    taskButtons->addWidget(stopSelectedButton_);
    taskButtons->addWidget(stopAllButton_);
    taskButtons->addWidget(cleanCacheButton_);
    // Takes the spare height below the buttons, so they stay together at the top beside a tall
    // log.
    taskButtons->addStretch(1);
    logEdit_ = Named(new QPlainTextEdit, "日志编辑框");
    logEdit_->setReadOnly(true);
    logEdit_->setMaximumBlockCount(kLogLineLimit);
    // A line is read whole where it is shown; a long address breaks anywhere.
    logEdit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    logEdit_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    auto* logRow = new QHBoxLayout;
    logRow->addLayout(taskButtons);
    logRow->addWidget(logEdit_, 1);
    return logRow;
}

// Announcement on the left, the account and the program's name on the right.
QLayout* MainWindow::BuildBottomRow() {
    announcementEdit_ = Named(new QLineEdit, "公告编辑框");
    announcementEdit_->setReadOnly(true);
    // The link's target is only a placeholder: a QLabel does not open links by default, so a click
    // just emits linkActivated, which is passed on as announcementHideClicked.
    announcementHideLink_ =
        Named(new QLabel(QStringLiteral("<a href=\"hide\">×</a>")), "公告隐藏按钮");
    announcementHideLink_->setTextFormat(Qt::RichText);
    announcementHideLink_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    announcementHideLink_->setToolTip(QString::fromUtf8("隐藏公告"));
    // The announcement and its hide link both start hidden, so they take no room in the row.
    announcementEdit_->hide();
    announcementHideLink_->hide();
    bottomLabel_ = Named(new QLabel(QStringLiteral("Ferrodot SE")), "底栏标签");
    bottomLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    accountLabel_ = Named(new QLabel(QString::fromUtf8("未登录")), "登录状态标签");
    // Plain text shows an account name with angle brackets or other markup literally instead of
    // rendering it.
    accountLabel_->setTextFormat(Qt::PlainText);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(announcementEdit_, 1);
    bottomRow->addWidget(announcementHideLink_);
    // With a factor of 0 this yields to the announcement while that is visible; when it is hidden,
    // the spacer takes the free width and keeps the labels at the right.
    bottomRow->addStretch(0);
    bottomRow->addWidget(accountLabel_);
    bottomRow->addWidget(bottomLabel_);
    return bottomRow;
}

void MainWindow::ConnectMainPanel() {
    connect(parseButton_, &QPushButton::clicked, this, &MainWindow::parseClicked);
    // Return goes through the button, so it too does nothing while parsing is disabled.
    connect(linkEdit_, &QLineEdit::returnPressed, parseButton_, &QPushButton::click);
    connect(customApiButton_, &QPushButton::clicked, this, &MainWindow::customApiClicked);
    connect(endpointBox_, &QComboBox::activated, this, &MainWindow::endpointChosen);
    // The specific signal goes out before the common request, so a directly connected receiver of
    // videoActivated has finished before the download request arrives. The menu item and the
    // download button below end in the same request.
    connect(videoList_, &QTreeWidget::activated, this, [this](const QModelIndex& index) {
        emit videoActivated(index.row());
        emit downloadSelectedRequested();
    });
    connect(videoList_, &QWidget::customContextMenuRequested, this, &MainWindow::ShowVideoListMenu);
    connect(menuDownloadAction_, &QAction::triggered, this, [this] {
        emit menuDownloadTriggered();
        emit downloadSelectedRequested();
    });
    connect(menuPlayAction_, &QAction::triggered, this, &MainWindow::menuPlayTriggered);
    connect(downloadAllButton_, &QPushButton::clicked, this, &MainWindow::downloadAllClicked);
    connect(downloadSelectedButton_, &QPushButton::clicked, this, [this] {
        emit downloadSelectedClicked();
        emit downloadSelectedRequested();
    });
    connect(browseButton_, &QPushButton::clicked, this, &MainWindow::browseClicked);
    connect(qualityBox_, &QComboBox::activated, this, &MainWindow::qualityChosen);
    connect(outputFormatBox_, &QComboBox::activated, this, &MainWindow::outputFormatChosen);
    // Stored while it is a number in range, and once more when editing ends and fixes it up.
    connect(concurrentTasksEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Holds back text that is incomplete or out of range while the user is still typing.
        if (concurrentTasksEdit_->hasAcceptableInput()) emit concurrentTasksEdited(text);
    });
    // A correction made by the validator does not emit textEdited, so this is how the corrected
    // number gets out.
    connect(concurrentTasksEdit_, &QLineEdit::editingFinished, this,
            [this] { emit concurrentTasksEdited(concurrentTasksEdit_->text()); });
    connect(subtitleButton_, &QPushButton::clicked, this, &MainWindow::subtitleClicked);
    connect(autoTitleBox_, &QCheckBox::clicked, this, &MainWindow::autoTitleClicked);
    connect(autoFolderBox_, &QCheckBox::clicked, this, &MainWindow::autoFolderClicked);
    connect(settingsButton_, &QPushButton::clicked, this, &MainWindow::settingsClicked);
    // The button has already flipped when clicked arrives, so `shown` is the state wanted. The
    // window changes first, and then the signal lets the options controller store the choice.
    connect(autoTaskPanelButton_, &QPushButton::clicked, this, [this](bool shown) {
        ShowAutoTaskPanelNow(shown);
        emit autoTaskPanelToggled(shown);
    });
    connect(stopSelectedButton_, &QPushButton::clicked, this, &MainWindow::stopSelectedClicked);
    connect(stopAllButton_, &QPushButton::clicked, this, &MainWindow::stopAllClicked);
    connect(cleanCacheButton_, &QPushButton::clicked, this, &MainWindow::cleanCacheClicked);
    connect(announcementHideLink_, &QLabel::linkActivated, this,
            &MainWindow::announcementHideClicked);
}

QWidget* MainWindow::BuildAutoTaskPanel() {
    auto* panel = new QWidget;
    auto* outer = new QVBoxLayout(panel);
    // The left margin is 0 because the main panel already leaves 10 pixels on its right; the gap
    // between the panels is thus 10, not 20.
    outer->setContentsMargins(0, 10, 10, 6);
    auto* group = new QGroupBox(QString::fromUtf8("自动任务"));
    auto* column = new QVBoxLayout(group);
    column->setSpacing(6);

    // Title and endpoint stretch equally, whatever their listed widths: in a 640 pixel view, 510
    // remain after the 50 and 80 pixel columns, so each gets 255.
    autoTaskList_ =
        ListView("自动任务列表", {{"ID", 50}, {"标题", 250}, {"season_id", 80}, {"接口", 300}},
                 QAbstractItemView::SingleSelection, {1, 3});
    column->addWidget(autoTaskList_, 1);

    addAutoTaskButton_ = Button("按钮7", "添加自动任务");
    deleteAutoTaskButton_ = Button("按钮9", "删除自动任务");
    runAutoTasksButton_ = Button("按钮8", "执行自动任务");
    changeTaskEndpointButton_ = Button("按钮11", "修改任务接口");
    auto* buttons = new QGridLayout;
    buttons->setSpacing(6);
    buttons->addWidget(addAutoTaskButton_, 0, 0);
    buttons->addWidget(deleteAutoTaskButton_, 0, 1);
    buttons->addWidget(changeTaskEndpointButton_, 1, 0);
    buttons->addWidget(runAutoTasksButton_, 1, 1);
    column->addLayout(buttons);
    outer->addWidget(group);

    // Connected here rather than in ConnectMainPanel, which runs before these widgets exist.
    connect(addAutoTaskButton_, &QPushButton::clicked, this, &MainWindow::addAutoTaskClicked);
    connect(deleteAutoTaskButton_, &QPushButton::clicked, this, &MainWindow::deleteAutoTaskClicked);
    connect(runAutoTasksButton_, &QPushButton::clicked, this, &MainWindow::runAutoTasksClicked);
    connect(changeTaskEndpointButton_, &QPushButton::clicked, this,
            &MainWindow::changeTaskEndpointClicked);
    connect(autoTaskList_, &QTreeWidget::activated, this,
            [this](const QModelIndex& index) { emit autoTaskActivated(index.row()); });
    return panel;
}

// Keys for the common actions, named in the buttons' tips; Enter presses the focused button.
void MainWindow::AddShortcuts() {
    const std::pair<QPushButton*, QKeySequence> keys[] = {
        {parseButton_, QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {downloadAllButton_, QKeySequence(Qt::CTRL | Qt::Key_D)},
        {settingsButton_, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
    };
    for (const auto& [button, key] : keys) {
        // A later setText on one of these buttons would clear its shortcut, as Qt then derives the
        // key from the new caption.
        button->setShortcut(key);
        // The tip joins caption and key in the platform's spelling, for example "下载所有视频 (Ctrl+D)".
        button->setToolTip(button->text() + QStringLiteral(" (") +
                           key.toString(QKeySequence::NativeText) + QStringLiteral(")"));
    }
    // The search is recursive and covers both panels, but a button added after this call would
    // need the flag set separately.
    for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(true);
}

void MainWindow::SetAutoTaskPanelShown(bool shown) {
    autoTaskPanel_->setVisible(shown);
    // setChecked would emit toggled; blocking it keeps this synchronising step from looking like a
    // change made by the user.
    const QSignalBlocker blocker(autoTaskPanelButton_);
    autoTaskPanelButton_->setChecked(shown);
    // When the panel is hidden the minimum has to drop, or the window could not shrink to the
    // narrow layout.
    setMinimumWidth(shown ? kFullWidth : kNarrowWidth);
}

bool MainWindow::AutoTaskPanelShown() const {
    // isVisible() would also be false while the window itself is not yet shown; isHidden() reports
    // the panel's own state.
    return !autoTaskPanel_->isHidden();
}

void MainWindow::ShowAutoTaskPanelNow(bool shown) {
    // Read before the switch, because raising the minimum width can already enlarge the window and
    // spoil the calculation below.
    const int before = width();
    SetAutoTaskPanelShown(shown);
    // In these states the screen dictates the size, so only the panel's visibility changes.
    if (isMaximized() || isFullScreen()) return;
    // The parts share the width in their designed proportion, so this keeps the main part's.
    ResizeWithinScreen(
        *this, shown ? before * kFullWidth / kNarrowWidth : before * kNarrowWidth / kFullWidth);
}

void MainWindow::BringToFront() {
    // Clears just the minimised bit, so a window that was maximised before comes back maximised.
    // Showing, raising and activating then handle a hidden window, one behind others, and the
    // keyboard focus.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::ShowVideoListMenu(const QPoint& position) {
    // Only with a current row: the menu's items act on it.
    if (!videoList_->currentIndex().isValid()) return;
    // The position comes in viewport coordinates, below the header, so it is mapped from the
    // viewport and not from the list. popup() returns at once; the choice arrives through the
    // actions' signals.
    videoListMenu_->popup(videoList_->viewport()->mapToGlobal(position));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Directly connected receivers finish their work before the close is accepted. Accepting comes
    // last, so they cannot veto it through the event.
    emit closing();
    event->accept();
}

}  // namespace ferrodot
