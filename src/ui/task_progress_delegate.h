#pragma once

#include <QStyledItemDelegate>

namespace ferrodot {

// Paints the status cell of a downloading row with a bar of its share done behind the text.
// The share is the cell's kProgressRole value (0..100); cells without one paint as usual.
class TaskProgressDelegate final : public QStyledItemDelegate {
  public:
    static constexpr int kProgressRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace ferrodot
