#pragma once

#include <QApplication>
#include <QColor>
#include <QPalette>

/// The application's palette turned dark: a window colour that is not white, so drawing that follows the
/// desktop's colours takes them from here.
inline QPalette darkPalette() {
    QPalette dark = QApplication::palette();
    dark.setColor(QPalette::Base, QColor(0x202226));
    dark.setColor(QPalette::Window, QColor(0x2D2F36));
    dark.setColor(QPalette::WindowText, QColor(0xE6E6E6));
    dark.setColor(QPalette::Highlight, QColor(0x3D5A80));
    dark.setColor(QPalette::HighlightedText, QColor(0xFFFFFF));
    dark.setColor(QPalette::Dark, QColor(0x55585F));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x8A8D93));
    return dark;
}
