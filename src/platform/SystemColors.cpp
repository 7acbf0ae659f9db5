/*
 * Maps the program's colour names to roles of the application palette and draws the style's check
 * mark in a chosen brush. Most colours are passed on as the palette has them; grey text is first
 * tested with contrastRatio and moved towards the text colour until it is readable. No state is
 * kept, so each call follows the palette and style of the moment.
 */
#include "SystemColors.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace quorvalen {

namespace {

/// The contrast grey text needs against its background to be read comfortably (WCAG's 4.5:1).
constexpr double kReadableContrast = 4.5;

// Undoes the sRGB curve, linear near black and a power above, so that 0 gives 0 and 255 gives 1.
double channelLuminance(uint32_t channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so white has luminance 1 and black 0.
double luminance(uint32_t rgb) {
    return 0.2126 * channelLuminance((rgb >> 16) & 0xFF) + 0.7152 * channelLuminance((rgb >> 8) & 0xFF) +
           0.0722 * channelLuminance(rgb & 0xFF);
}

// Works on each channel in signed numbers, since a channel may fall as well as rise: from BE to 00
// at step 32 of 64 is 190 - 95 = 95, or 5F.
uint32_t mixed(uint32_t from, uint32_t to, int step, int steps) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const int a = static_cast<int>((from >> shift) & 0xFF);
        const int b = static_cast<int>((to >> shift) & 0xFF);
        out |= static_cast<uint32_t>(a + (b - a) * step / steps) << shift;
    }
    return out;
}

/// The style's disabled-text colour when it reads on the window colour; else the first colour on the way
/// from it to the window-text colour that does (Fusion's #BEBEBE on white reads at 1.9:1 only).
uint32_t readableGrey(const QPalette& palette) {
    const uint32_t background = palette.color(QPalette::Base).rgb() & 0xFFFFFF;
    const uint32_t grey = palette.color(QPalette::Disabled, QPalette::Text).rgb() & 0xFFFFFF;
    const uint32_t text = palette.color(QPalette::Active, QPalette::Text).rgb() & 0xFFFFFF;
    constexpr int kSteps = 64;
    // Step 0 is the style's own grey, kept when it already passes. For #BEBEBE on white with black
    // text, step 24 gives #777777 at just under 4.5, and step 25 gives #747474 at about 4.7, which
    // is returned.
    for (int step = 0; step < kSteps; ++step) {
        const uint32_t candidate = mixed(grey, text, step, kSteps);
        if (contrastRatio(candidate, background) >= kReadableContrast) {
            return candidate;
        }
    }
    // The text colour is the last resort, returned even if it misses the wanted contrast itself.
    return text;
}

}  // namespace

double contrastRatio(uint32_t first, uint32_t second) {
    const double a = luminance(first & 0xFFFFFF);
    const double b = luminance(second & 0xFFFFFF);
    // The 0.05 keeps black from causing a division by zero; black and white give 1.05 / 0.05 = 21.
    // The order of the arguments does not matter.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

uint32_t sysColorRgb(SystemColor color) {
    const QPalette palette = QGuiApplication::palette();
    QColor value;
    switch (color) {
        case SystemColor::Window:
            // Qt's Base role is the background of edit fields and lists; its Window role serves as
            // the menu background below.
            value = palette.color(QPalette::Base);
            break;
        case SystemColor::WindowText:
            value = palette.color(QPalette::Text);
            break;
        case SystemColor::Menu:
            value = palette.color(QPalette::Window);
            break;
        case SystemColor::MenuText:
            value = palette.color(QPalette::WindowText);
            break;
        case SystemColor::MenuHighlight:
        case SystemColor::Highlight:
            value = palette.color(QPalette::Highlight);
            break;
        case SystemColor::HighlightText:
            value = palette.color(QPalette::HighlightedText);
            break;
        case SystemColor::GrayText:
            // Returns directly, as readableGrey has already removed the alpha byte.
            return readableGrey(palette);
        case SystemColor::ButtonFace:
            value = palette.color(QPalette::Button);
            break;
        case SystemColor::ButtonText:
            value = palette.color(QPalette::ButtonText);
            break;
        case SystemColor::ButtonShadow:
            value = palette.color(QPalette::Dark);
            break;
        case SystemColor::HotLight:
            value = palette.color(QPalette::Link);
            break;
        case SystemColor::InfoBackground:
            value = palette.color(QPalette::ToolTipBase);
            break;
        case SystemColor::InfoText:
            value = palette.color(QPalette::ToolTipText);
            break;
    }
    // rgb() carries alpha in the top byte; the mask turns 0xFF3366CC into 0x3366CC.
    return value.rgb() & 0xFFFFFF;
}

void drawMenuCheckMark(const QRect& rect, QPainter& painter, const QBrush& brush) {
    if (rect.isEmpty()) {
        return;
    }
    // The style draws the glyph as a mask on a transparent picture; the brush then fills only the mask.
    QImage glyph(rect.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and leftover alpha would be filled by the brush as if
    // it were glyph.
    glyph.fill(Qt::transparent);
    {
        // The inner block ends this painter before the picture is drawn from.
        QPainter mask(&glyph);
        QStyleOption option;
        option.rect = QRect(QPoint(0, 0), rect.size());
        option.state = QStyle::State_On | QStyle::State_Enabled;
        // Styles may take the glyph's colour from different roles, so all three are set; only the
        // opacity they leave is used.
        option.palette.setColor(QPalette::Text, Qt::black);
        option.palette.setColor(QPalette::WindowText, Qt::black);
        option.palette.setColor(QPalette::ButtonText, Qt::black);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorMenuCheckMark, &option, &mask);
        // SourceIn scales the brush by the alpha already there, so smooth edges stay smooth and
        // empty pixels stay empty.
        mask.setCompositionMode(QPainter::CompositionMode_SourceIn);
        mask.fillRect(option.rect, brush);
    }
    painter.drawImage(rect.topLeft(), glyph);
}

}  // namespace quorvalen
