#pragma once

#include <QIntValidator>

namespace ferrodot {

// 同时任务数编辑框 takes whole numbers from 1 to the table's capacity only. Text that is left
// empty or out of range when editing ends becomes the nearest number in range.
class TaskCountValidator final : public QIntValidator {
  public:
    explicit TaskCountValidator(QObject* parent = nullptr);
    void fixup(QString& input) const override;
};

}  // namespace ferrodot
