/*
 * Connects the main window's link box, endpoint box and announcement to the parser and the
 * endpoint selector. User actions arrive as window signals and go on to parser_ or selector_. Both
 * hold this object as their view, so results come back through the private overrides, which write
 * to the widgets.
 */
#include "ui/parse_controller.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "service_client/api_settings_editor.h"
#include "ui/api_settings_window.h"
#include "ui/main_window.h"
#include "ui/widget_text.h"

namespace ferrodot {

// The other members are built from parts_, not from the parameter, which has already been moved
// from; parts_ must therefore stay declared before them.
ParseController::ParseController(ParseControllerParts parts, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      announcement_(parts_.window.announcementEdit(), parts_.window.announcementHideLink()),
      selector_(EndpointSelectorParts{parts_.services, *this, parts_.endpointListPath}),
      parser_(LinkParserParts{parts_.service, parts_.services, uiThread_, videoList_, *this,
                              announcement_}) {
    MainWindow& window = parts_.window;
    connect(&window, &MainWindow::parseClicked, this, [this] { ParseLinkBox(); });
    connect(&window, &MainWindow::autoTitleClicked, this,
            [this](bool checked) { parser_.TitleOptionChanged(checked, LinkText()); });
    // Connected before the queuing, so the gesture is counted before a queue thread starts.
    connect(&window, &MainWindow::downloadSelectedRequested, this,
            [this] { parser_.DownloadSelectedTriggered(LinkText()); });
    connect(&window, &MainWindow::announcementHideClicked, this,
            [this] { announcement_.ShowAnnouncement(""); });
    connect(&window, &MainWindow::endpointChosen, this,
            [this](int index) { selector_.SelectEndpoint(index); });
    connect(&window, &MainWindow::customApiClicked, this, [this] { selector_.OpenApiSettings(); });
}

ParseController::~ParseController() = default;

void ParseController::ParseLinkBox() {
    // The box keeps the user's text: every row remembers the link it was listed from.
    parser_.ParseLink(LinkText());
}

std::string ParseController::LinkText() const {
    return parts_.window.linkEdit()->text().toStdString();
}

void ParseController::ShowRows(const std::vector<VideoRow>& rows) {
    // clear() deletes the items, so no pointer to an old row may be kept across this call.
    parts_.window.videoList()->clear();
    AppendRows(rows);
}

void ParseController::AppendRows(const std::vector<VideoRow>& rows) {
    // The items start without a parent; addTopLevelItems hands them to the tree in one batch. The
    // column order matters elsewhere: PlaybackController reads the avid from column 3.
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const VideoRow& row : rows) {
        items.append(new QTreeWidgetItem(
            QStringList{Q(row.id), Q(row.title), Q(row.cid), Q(row.avid), Q(row.bvid)}));
    }
    parts_.window.videoList()->addTopLevelItems(items);
}

void ParseController::SelectRow(std::optional<std::size_t> row) {
    QTreeWidget* list = parts_.window.videoList();
    list->clearSelection();
    // No row, or one past the end, leaves nothing selected: with 3 rows, index 3 stops here,
    // before the cast to int.
    if (!row || *row >= static_cast<std::size_t>(list->topLevelItemCount())) return;
    QTreeWidgetItem* item = list->topLevelItem(static_cast<int>(*row));
    list->setCurrentItem(item);
    list->scrollToItem(item);
}

void ParseController::SetEndpointEntries(const std::vector<EndpointEntry>& entries) {
    QComboBox* box = parts_.window.endpointBox();
    // Refilling moves the current index; the box emits no signals about that until this function
    // returns.
    const QSignalBlocker blocker(box);
    box->clear();
    // The item data carries the entry's value as an int, so it can be read without relying on the
    // shown text.
    for (const EndpointEntry& entry : entries)
        box->addItem(Q(entry.text), QVariant::fromValue(static_cast<int>(entry.value)));
}

void ParseController::SelectEndpointEntry(int index) {
    parts_.window.endpointBox()->setCurrentIndex(index);
}

bool ParseController::RunApiSettings() {
    // The editor is declared before the window that uses it, so it is destroyed after it. exec()
    // blocks until the window closes, and only then is the editor asked whether the list changed.
    ApiSettingsEditor editor(
        ApiSettingsParts{parts_.services, parts_.endpointListPath, parts_.builtInEndpoint});
    ApiSettingsWindow window(editor, parts_.login, &parts_.window);
    window.exec();
    return editor.EndpointListChanged();
}

}  // namespace ferrodot
