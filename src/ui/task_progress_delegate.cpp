#include "ui/task_progress_delegate.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace ferrodot {

void TaskProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QVariant progress = index.data(kProgressRole);
    if (!progress.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();

    // The cell's own background and selection, then the bar, then the text on top.
    const QString text = item.text;
    item.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    const int percent = std::clamp(progress.toInt(), 0, 100);
    const QRect cell = option.rect.adjusted(1, 2, -1, -2);
    QColor fill = option.palette.color(QPalette::Highlight);
    fill.setAlpha(90);
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRect(QRect(cell.topLeft(), QSize(cell.width() * percent / 100, cell.height())));
    painter->restore();

    item.text = text;
    item.backgroundBrush = Qt::NoBrush;
    item.state &= ~QStyle::State_Selected;  // the selection is already painted under the bar
    item.palette.setColor(QPalette::Text, option.state & QStyle::State_Selected
                                              ? option.palette.color(QPalette::HighlightedText)
                                              : option.palette.color(QPalette::Text));
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
}

}  // namespace ferrodot
