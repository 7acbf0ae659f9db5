#include "ui/toolkit/DialogUnits.h"

#include <QApplication>
#include <QFontMetrics>

#include <algorithm>

namespace quorvalen {

namespace {

/// a * b / c rounded to the nearest integer, halves away from zero.
int scaleRounded(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width is taken over the 52 Latin letters, rounded to the nearest pixel.
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseWidth_ = std::max(1, (letters / 26 + 1) / 2);
    baseHeight_ = std::max(1, metrics.height());
}

QFont DialogUnits::dialogFont(int pointSize) {
    QFont font = QApplication::font();
    font.setPointSize(pointSize);
    return font;
}

int DialogUnits::toPixelsX(int units) const {
    return scaleRounded(units, baseWidth_, 4);
}

int DialogUnits::toPixelsY(int units) const {
    return scaleRounded(units, baseHeight_, 8);
}

}  // namespace quorvalen
