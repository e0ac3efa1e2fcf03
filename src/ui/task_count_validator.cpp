/*
 * Limits a field to whole numbers from 1 to kTaskCapacity; fixup rewrites text that was not
 * accepted, so "0" and "abc" both become "1".
 */
#include "ui/task_count_validator.h"

#include <algorithm>

#include "download/task.h"

namespace ferrodot {

TaskCountValidator::TaskCountValidator(QObject* parent) : QIntValidator(1, kTaskCapacity, parent) {}

void TaskCountValidator::fixup(QString& input) const {
    bool number = false;
    const long long value = input.trimmed().toLongLong(&number);
    const long long fixed = number ? std::clamp<long long>(value, bottom(), top()) : bottom();
    input = QString::number(fixed);
}

}  // namespace ferrodot
