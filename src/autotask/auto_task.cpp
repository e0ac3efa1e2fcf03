#include "autotask/auto_task.h"

#include <algorithm>
#include <climits>

#include "app/settings_store.h"

namespace ferrodot {

Record AutoTaskRecord(const AutoTask& task) {
    return {task.title, task.seasonId, std::to_string(task.apiIndex)};
}

std::string AutoTaskLine(const AutoTask& task) {
    return EncodeRecord(AutoTaskRecord(task));
}

int ParseApiIndex(std::string_view text) {
    return static_cast<int>(std::clamp<std::int64_t>(LeadingNumber(text), INT_MIN, INT_MAX));
}

AutoTask AutoTaskFromRecord(const Record& fields) {
    AutoTask task;
    if (fields.size() > 0) task.title = fields[0];
    if (fields.size() > 1) task.seasonId = fields[1];
    if (fields.size() > 2) task.apiIndex = ParseApiIndex(fields[2]);
    return task;
}

}  // namespace ferrodot
