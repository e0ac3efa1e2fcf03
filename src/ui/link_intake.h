#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;
class QMimeData;
class QWidget;

namespace ferrodot {

// Links reach the link box and are parsed at once when the user
// - drops text or addresses anywhere on the window,
// - pastes while no edit box of the window takes the paste itself,
// - pastes into the link box so that the paste replaces all of its text.
// A paste into the middle of a link only edits it. Several lines become one line of links
// separated by blanks, which the parse reads as several links.
class LinkIntake final : public QObject {
  public:
    // `parse` is the parse button's action; it runs after the box holds the new text.
    LinkIntake(QWidget& window, QLineEdit& linkEdit, std::function<void()> parse);

    // Puts `text` into the link box and parses it; blank text changes nothing.
    void Take(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool FilterWindowEvent(QEvent* event);
    bool FilterLinkEditEvent(QEvent* event);

    QWidget& window_;
    QLineEdit& linkEdit_;
    std::function<void()> parse_;
};

// The text a drop or the clipboard offers: its addresses one per line, or its plain text.
QString OfferedText(const QMimeData* data);

}  // namespace ferrodot
