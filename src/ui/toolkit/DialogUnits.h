#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace quorvalen {

/// Converts the dialog units that the program's dialog layouts are given in to pixels for one dialog font:
/// a horizontal unit is a quarter of the font's average character width, a vertical unit an eighth of its
/// height, as dialog resources count them, so the layouts keep their proportions at any font size.
///
/// Thread rules: UI thread (font metrics need the application object). A value; no errors.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    /// The font of a dialog resource that asks for the given point size: the desktop's user-interface font
    /// family (the resources' Windows typefaces do not exist here) at that size.
    static QFont dialogFont(int pointSize);

    int toPixelsX(int units) const;
    int toPixelsY(int units) const;
    QSize toPixels(int width, int height) const { return QSize(toPixelsX(width), toPixelsY(height)); }
    QRect toPixels(int x, int y, int width, int height) const {
        return QRect(toPixelsX(x), toPixelsY(y), toPixelsX(width), toPixelsY(height));
    }

private:
    int baseWidth_;
    int baseHeight_;
};

}  // namespace quorvalen
