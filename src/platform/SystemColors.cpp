#include "SystemColors.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>

namespace quorvalen {

uint32_t sysColorRgb(SystemColor color) {
    const QPalette palette = QGuiApplication::palette();
    QColor value;
    switch (color) {
        case SystemColor::Window:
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
            value = palette.color(QPalette::Disabled, QPalette::Text);
            break;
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
    return value.rgb() & 0xFFFFFF;
}

void drawMenuCheckMark(const QRect& rect, QPainter& painter, const QBrush& brush) {
    if (rect.isEmpty()) {
        return;
    }
    // The style draws the glyph as a mask on a transparent picture; the brush then fills only the mask.
    QImage glyph(rect.size(), QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::transparent);
    {
        QPainter mask(&glyph);
        QStyleOption option;
        option.rect = QRect(QPoint(0, 0), rect.size());
        option.state = QStyle::State_On | QStyle::State_Enabled;
        option.palette.setColor(QPalette::Text, Qt::black);
        option.palette.setColor(QPalette::WindowText, Qt::black);
        option.palette.setColor(QPalette::ButtonText, Qt::black);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorMenuCheckMark, &option, &mask);
        mask.setCompositionMode(QPainter::CompositionMode_SourceIn);
        mask.fillRect(option.rect, brush);
    }
    painter.drawImage(rect.topLeft(), glyph);
}

}  // namespace quorvalen
