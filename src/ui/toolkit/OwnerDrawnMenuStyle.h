#pragma once

#include <QProxyStyle>

namespace quorvalen {

/// The style of an `OwnerDrawnMenu`: the application's style, except that the menu's entries take the size
/// the menu measures (plus a check mark's width of room on the right), the entries reach the one-pixel frame
/// on either side, and title and disabled entries are never highlighted or reached with the arrow keys.
///
/// Thread: UI thread. Ownership: the menu owns it; the application style stays the application's.
class OwnerDrawnMenuStyle : public QProxyStyle {
public:
    /// Pixels between the frame and the first and last entries.
    static constexpr int kVerticalMargin = 2;

    OwnerDrawnMenuStyle() = default;

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
};

}  // namespace quorvalen
