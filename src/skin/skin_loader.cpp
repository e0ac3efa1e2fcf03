#include "skin/skin_loader.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

#include <algorithm>

namespace ferrodot {

const Skin& BuiltInSkin() {
    static const Skin skin{
        .window = QColor(0xf2, 0xf4, 0xf7),
        .panel = QColor(0xfb, 0xfc, 0xfd),
        .base = QColor(0xff, 0xff, 0xff),
        .alternateBase = QColor(0xf6, 0xf8, 0xfb),
        .text = QColor(0x1f, 0x29, 0x37),
        .mutedText = QColor(0x6b, 0x72, 0x80),
        .border = QColor(0xc8, 0xd0, 0xda),
        .highlight = QColor(0x2f, 0x7d, 0xe1),
        .highlightedText = QColor(0xff, 0xff, 0xff),
        .link = QColor(0x1d, 0x6f, 0xd6),
    };
    return skin;
}

SkinAdjustment ClampSkinAdjustment(int hue, int saturation) {
    return {std::clamp(hue, -180, 180), std::clamp(saturation, -100, 100)};
}

QColor AdjustColor(const QColor& color, SkinAdjustment adjustment) {
    if (adjustment.hue == 0 && adjustment.saturation == 0) return color;
    float h = 0, s = 0, v = 0, a = 0;
    color.getHsvF(&h, &s, &v, &a);
    if (h >= 0) {  // achromatic colours have no hue to turn
        h += static_cast<float>(adjustment.hue) / 360.0f;
        h -= static_cast<float>(static_cast<int>(h));
        if (h < 0) h += 1.0f;
    }
    s = std::clamp(s * static_cast<float>(100 + adjustment.saturation) / 100.0f, 0.0f, 1.0f);
    return QColor::fromHsvF(h, s, v, a).toRgb();
}

namespace {

QString Css(const QColor& color) {
    return color.name(QColor::HexRgb);
}

QString StyleRules(const Skin& skin) {
    return QStringLiteral(
               "QPushButton { padding: 4px 10px; border: 1px solid %1; border-radius: 4px;"
               " background: %2; }"
               "QPushButton:hover { border-color: %3; }"
               "QPushButton:pressed { background: %4; }"
               "QPushButton:disabled { color: %5; }"
               "QGroupBox { border: 1px solid %1; border-radius: 5px; margin-top: 8px;"
               " padding-top: 4px; }"
               "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px;"
               " color: %6; }"
               "QHeaderView::section { background: %2; border: none;"
               " border-right: 1px solid %1; border-bottom: 1px solid %1; padding: 3px 5px; }")
        .arg(Css(skin.border), Css(skin.panel), Css(skin.highlight), Css(skin.alternateBase),
             Css(skin.mutedText), Css(skin.text));
}

}  // namespace

void ApplySkin(QApplication& application, const Skin& skin, int hue, int saturation) {
    const SkinAdjustment adjustment = ClampSkinAdjustment(hue, saturation);
    Skin adjusted = skin;
    for (QColor* color :
         {&adjusted.window, &adjusted.panel, &adjusted.base, &adjusted.alternateBase,
          &adjusted.text, &adjusted.mutedText, &adjusted.border, &adjusted.highlight,
          &adjusted.highlightedText, &adjusted.link})
        *color = AdjustColor(*color, adjustment);

    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        application.setStyle(fusion);
    QPalette palette;
    palette.setColor(QPalette::Window, adjusted.window);
    palette.setColor(QPalette::WindowText, adjusted.text);
    palette.setColor(QPalette::Base, adjusted.base);
    palette.setColor(QPalette::AlternateBase, adjusted.alternateBase);
    palette.setColor(QPalette::Text, adjusted.text);
    palette.setColor(QPalette::PlaceholderText, adjusted.mutedText);
    palette.setColor(QPalette::Button, adjusted.panel);
    palette.setColor(QPalette::ButtonText, adjusted.text);
    palette.setColor(QPalette::ToolTipBase, adjusted.base);
    palette.setColor(QPalette::ToolTipText, adjusted.text);
    palette.setColor(QPalette::Highlight, adjusted.highlight);
    palette.setColor(QPalette::HighlightedText, adjusted.highlightedText);
    palette.setColor(QPalette::Link, adjusted.link);
    palette.setColor(QPalette::Mid, adjusted.border);
    palette.setColor(QPalette::Disabled, QPalette::Text, adjusted.mutedText);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, adjusted.mutedText);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, adjusted.mutedText);
    application.setPalette(palette);
    application.setStyleSheet(StyleRules(adjusted));
}

bool ApplySkinAtStart(bool wanted) {
    if (!wanted) return false;
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr) return false;
    ApplySkin(*application, BuiltInSkin(), 0, 0);
    return true;
}

}  // namespace ferrodot
