/*
 * Turns dropped and pasted text into links that are parsed at once. One event filter watches both
 * the window and the link box, and a paste action covers the rest of the window; each accepted
 * text ends in Take, which flattens it, fills the box and then runs the parse. A filter that
 * returns true consumes the event, while false leaves it to Qt's normal handling.
 */
#include "ui/link_intake.h"

#include <QAction>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>
#include <QWidget>

#include <utility>

namespace ferrodot {

QString OfferedText(const QMimeData* data) {
    if (data == nullptr) return {};
    // Addresses win over text, because dragged links often carry both.
    if (data->hasUrls()) {
        QStringList addresses;
        for (const QUrl& url : data->urls()) addresses << url.toString();
        return addresses.join(QLatin1Char('\n'));
    }
    return data->hasText() ? data->text() : QString();
}

LinkIntake::LinkIntake(QWidget& window, QLineEdit& linkEdit, std::function<void()> parse)
    : QObject(&window), window_(window), linkEdit_(linkEdit), parse_(std::move(parse)) {
    // Drops on the link box too reach the window, so they replace the link instead of being
    // inserted into it.
    window_.setAcceptDrops(true);
    linkEdit_.setAcceptDrops(false);
    window_.installEventFilter(this);
    linkEdit_.installEventFilter(this);

    // A window-wide paste: edit boxes that take a paste claim the key before it gets here.
    auto* paste = new QAction(&window_);
    paste->setShortcut(QKeySequence::Paste);
    paste->setShortcutContext(Qt::WindowShortcut);
    connect(paste, &QAction::triggered, this,
            [this] { Take(QGuiApplication::clipboard()->text()); });
    window_.addAction(paste);
}

void LinkIntake::Take(const QString& text) {
    QString links = text;
    // A run of line breaks becomes one blank: "a\r\n\r\nb" gives "a b". Trimming afterwards
    // removes the blank a trailing line break leaves.
    links.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
    links = links.trimmed();
    if (links.isEmpty()) return;
    linkEdit_.setText(links);
    parse_();
}

bool LinkIntake::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) return FilterWindowEvent(event);
    if (watched == &linkEdit_) return FilterLinkEditEvent(event);
    return false;
}

bool LinkIntake::FilterWindowEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so this cast serves both cases. The
            // enter event must be accepted, or Qt delivers no drop.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (OfferedText(drag->mimeData()).trimmed().isEmpty()) return false;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString text = OfferedText(drop->mimeData());
            if (text.trimmed().isEmpty()) return false;
            drop->acceptProposedAction();
            Take(text);
            return true;
        }
        default:
            return false;
    }
}

bool LinkIntake::FilterLinkEditEvent(QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    if (!static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) return false;
    // Only a paste that replaces the whole link is a new link; anything else is an edit.
    const bool replacesAll =
        linkEdit_.text().isEmpty() || linkEdit_.selectedText() == linkEdit_.text();
    // An empty clipboard, or a partial paste, returns false and the line edit handles the key
    // itself.
    const QString text = QGuiApplication::clipboard()->text();
    if (!replacesAll || text.trimmed().isEmpty()) return false;
    Take(text);
    return true;
}

}  // namespace ferrodot
