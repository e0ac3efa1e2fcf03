#pragma once

#include <QColor>
#include <QString>

class QApplication;

namespace ferrodot {

// A theme of the program's own: a palette over the Fusion style and a few style rules.
struct Skin {
    QColor window;
    QColor panel;  // buttons, headers
    QColor base;   // edit boxes and lists
    QColor alternateBase;
    QColor text;
    QColor mutedText;
    QColor border;
    QColor highlight;
    QColor highlightedText;
    QColor link;
};

const Skin& BuiltInSkin();

struct SkinAdjustment {
    int hue = 0;         // degrees, -180 to 180
    int saturation = 0;  // percent, -100 to 100
};

// Values outside the ranges are set to the nearer bound.
SkinAdjustment ClampSkinAdjustment(int hue, int saturation);

// Turns the hue by `hue` degrees and scales the saturation by (100 + saturation) percent.
QColor AdjustColor(const QColor& color, SkinAdjustment adjustment);

// The skin with hue and saturation adjusted, as a palette and style rules for the application.
void ApplySkin(QApplication& application, const Skin& skin, int hue, int saturation);

// At start-up, when the user wants the skin: the built-in one, unadjusted, on the running
// application. true when it was put on (there is a widget application to put it on).
bool ApplySkinAtStart(bool wanted);

}  // namespace ferrodot
