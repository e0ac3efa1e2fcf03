#pragma once

#include <QStyledItemDelegate>

namespace ferrodot {

// Paints the status cell of a task row: for a downloading row a bar of its share done behind
// the text; the share is the cell's kProgressRole value (0..100). A failed row's cell carries
// its reason in kReasonRole; where the whole text does not fit, the reason is what is kept:
// the step's text gives way from its start first ("…下载失败（磁盘空间不足）"), and a reason too
// long even alone is shown alone, its end cut. The cell's tool tip keeps the whole text.
class TaskProgressDelegate final : public QStyledItemDelegate {
  public:
    static constexpr int kProgressRole = Qt::UserRole + 1;
    static constexpr int kReasonRole = Qt::UserRole + 2;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The text the cell shows in `option`'s rectangle.
    QString ShownText(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

// `text` (a status with "（reason）" at its end) fitted into `width` pixels as described above.
QString FitStatusText(const QFontMetrics& metrics, const QString& text, const QString& reason,
                      int width);

}  // namespace ferrodot
