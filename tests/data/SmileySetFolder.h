#pragma once

#include "TempDataFolder.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <string>
#include <vector>

/// A data folder holding a smiley set of its own: one smiley per entry of codes (codes of one smiley
/// separated by TABs), each a 16-pixel cell of its own colour. A `SmileyTable` made afterwards reads it.
class SmileySetFolder : public TempDataFolder {
public:
    static constexpr int kCell = 16;

    explicit SmileySetFolder(const std::vector<std::string>& codes)
        : TempDataFolder({"smiles", "image_cache"}) {
        std::string text = std::to_string(kCell) + "\r\n";
        for (const std::string& line : codes) {
            text += line + "\r\n";
        }
        write("smiles/smiles.txt", text);
        const int columns = 8;
        const int rows = (static_cast<int>(codes.size()) + columns - 1) / columns;
        QImage picture(columns * kCell, std::max(1, rows) * kCell, QImage::Format_ARGB32);
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const int x = static_cast<int>(i % columns) * kCell;
            const int y = static_cast<int>(i / columns) * kCell;
            for (int dy = 0; dy < kCell; ++dy) {
                for (int dx = 0; dx < kCell; ++dx) {
                    const bool face = (dx - 8) * (dx - 8) + (dy - 8) * (dy - 8) < 49;
                    picture.setPixel(
                        x + dx, y + dy,
                        face ? QColor::fromHsv(static_cast<int>(i * 37 % 360), 200, 240).rgba() : 0);
                }
            }
        }
        picture.save(QString::fromStdString(file("smiles/smiles.png")), "PNG");
    }

    /// n smileys with the codes ":s0:", ":s1:" and so on.
    static std::vector<std::string> numberedCodes(int n) {
        std::vector<std::string> codes;
        for (int i = 0; i < n; ++i) {
            codes.push_back(":s" + std::to_string(i) + ":");
        }
        return codes;
    }
};
