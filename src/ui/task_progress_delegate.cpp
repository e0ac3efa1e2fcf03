/*
 * Draws a status cell in one of two ways, chosen by whether the index holds a progress value.
 * Without one, ShownText measures the room the style leaves for text and FitStatusText shortens a
 * failure's text to it. With one, the cell is drawn twice, first without text and then with text
 * only, and the bar goes in between.
 */
#include "ui/task_progress_delegate.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace ferrodot {

namespace {

QStyle* StyleOf(const QStyleOptionViewItem& option) {
    return option.widget != nullptr ? option.widget->style() : QApplication::style();
}

}  // namespace

QString FitStatusText(const QFontMetrics& metrics, const QString& text, const QString& reason,
                      int width) {
    if (reason.isEmpty() || metrics.horizontalAdvance(text) <= width) return text;
    const QString tail = QStringLiteral("（") + reason + QStringLiteral("）");
    // Say each character is 10 pixels wide and the bracketed reason has 8 characters, so the tail
    // with its ellipsis needs 90. A width of 100 keeps the tail and cuts the start; at 85 the 6
    // characters of the bare reason are shown, needing 60.
    if (text.endsWith(tail) && metrics.horizontalAdvance(QStringLiteral("…") + tail) <= width)
        return metrics.elidedText(text, Qt::ElideLeft, width);
    return metrics.elidedText(reason, Qt::ElideRight, width);
}

QString TaskProgressDelegate::ShownText(const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    // Fills in the index's text and font, which the measuring below depends on.
    initStyleOption(&item, index);
    const QString reason = index.data(kReasonRole).toString();
    if (reason.isEmpty()) return item.text;
    QStyle* style = StyleOf(option);
    // The style draws the text inside this rectangle, less a margin on each side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    const int width =
        style->subElementRect(QStyle::SE_ItemViewItemText, &item, option.widget).width() -
        2 * margin;
    return FitStatusText(item.fontMetrics, item.text, reason, width);
}

void TaskProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QVariant progress = index.data(kProgressRole);
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QWidget* widget = option.widget;
    QStyle* style = StyleOf(option);
    if (!progress.isValid()) {
        item.text = ShownText(option, index);
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        return;
    }

    // The cell's own background and selection, then the bar, then the text on top.
    const QString text = item.text;
    // Otherwise the text would be drawn in both passes.
    item.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    const int percent = std::clamp(progress.toInt(), 0, 100);
    // A small inset keeps the bar off the cell's edges.
    const QRect cell = option.rect.adjusted(1, 2, -1, -2);
    QColor fill = option.palette.color(QPalette::Highlight);
    fill.setAlpha(90);
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    // Multiplying before dividing keeps the integer result exact enough: 80 pixels at 45 percent
    // give 36, while 45 / 100 alone would be 0.
    painter->drawRect(QRect(cell.topLeft(), QSize(cell.width() * percent / 100, cell.height())));
    painter->restore();

    item.text = text;
    // A background drawn again in the second pass would cover the bar.
    item.backgroundBrush = Qt::NoBrush;
    item.state &= ~QStyle::State_Selected;  // the selection is already painted under the bar
    // With the selected state removed, the style takes the normal text colour, so a selected row's
    // colour is put in its place.
    item.palette.setColor(QPalette::Text, option.state & QStyle::State_Selected
                                              ? option.palette.color(QPalette::HighlightedText)
                                              : option.palette.color(QPalette::Text));
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
}

}  // namespace ferrodot
