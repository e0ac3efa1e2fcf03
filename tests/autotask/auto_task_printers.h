#pragma once

#include <ostream>

#include "autotask/auto_task_list_view.h"

namespace ferrodot {

// Readable rows in test failures.
inline void PrintTo(const AutoTaskRow& row, std::ostream* out) {
    *out << "{" << row.id << ", " << row.title << ", " << row.seasonId << ", " << row.endpoint
         << (row.listUrl.empty() ? "" : ", " + row.listUrl) << "}";
}

}  // namespace ferrodot
