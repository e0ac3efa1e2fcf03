/*
 * Copies a line edit's text into a mutex-guarded string on each change, converting before it locks
 * so readers wait only for a move.
 */
#include "ui/line_edit_mirror.h"

#include <QLineEdit>

namespace ferrodot {

LineEditMirror::LineEditMirror(QLineEdit& edit) : text_(edit.text().toStdString()) {
    connect(&edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        std::string copy = text.toStdString();
        std::lock_guard lock(mutex_);
        text_ = std::move(copy);
    });
}

std::string LineEditMirror::Text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

}  // namespace ferrodot
