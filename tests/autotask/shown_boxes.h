/*
 * Turns the records of a RecordingDialogs into values a test can compare: message boxes as
 * ShownBox items, and the number of beeps. Each function picks out its own kind of record and
 * passes over the rest.
 */
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "support/recording_dialogs.h"

namespace ferrodot::test {

// A message box as the user saw it.
struct ShownBox {
    std::string text;
    std::string caption;
    DialogIcon icon = DialogIcon::None;
    DialogButtons buttons = DialogButtons::Ok;
    // Compares all four members, so a different icon or button set makes two boxes unequal.
    bool operator==(const ShownBox&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in ShownBox's namespace.
inline void PrintTo(const ShownBox& box, std::ostream* out) {
    *out << "{" << box.text << " [" << box.caption << "] icon " << static_cast<int>(box.icon)
         << " buttons " << static_cast<int>(box.buttons) << "}";
}

// The message boxes among what the dialogs recorded, in order.
inline std::vector<ShownBox> Boxes(const RecordingDialogs& dialogs) {
    std::vector<ShownBox> boxes;
    for (const RecordedDialog& r : dialogs.Records()) {
        if (r.kind == RecordedDialog::Kind::Message) {
            boxes.push_back({r.text, r.caption, r.icon, r.buttons});
        }
    }
    return boxes;
}

inline int Beeps(const RecordingDialogs& dialogs) {
    int beeps = 0;
    for (const RecordedDialog& r : dialogs.Records()) {
        beeps += r.kind == RecordedDialog::Kind::Beep ? 1 : 0;
    }
    return beeps;
}

}  // namespace ferrodot::test
