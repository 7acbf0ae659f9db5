#pragma once

#include <QFont>
#include <QTextFormat>

#include <optional>
#include <vector>

class QTextDocument;
class QTextTable;

namespace quorvalen {

/// The break that opens a run of an `HtmlView` page when it draws nothing: a full-width table whose cells
/// are empty and have no border or background, such as the one the chat skin puts before each sender's first
/// line only to start it below the avatars above. Its one mark on the page is the height it takes, so the
/// run's frame keeps that height as its top margin and the table itself is left out: laid out, it would cost
/// a frame, a cell and a block a line, most of what a long page spends on a new width.
///
/// Thread: UI thread only.
class BlankBreak {
public:
    /// What a break left out leaves on the page: its height (margins included).
    struct LeftOut {
        qreal height = 0;
    };

    /// table is the full-width table that opens a parsed fragment. When it draws nothing and its height does
    /// not follow the page's font (its cells' fonts have sizes of their own, so a zoom leaves it as it is),
    /// what it leaves when left out; nothing otherwise. pageFont is the page's default font. Each kind of
    /// break is laid out once; later ones of the same formats are looked up.
    std::optional<LeftOut> leaveOut(QTextTable& table, const QFont& pageFont);

private:
    static bool drawsNothing(QTextTable& table);
    static qreal measure(QTextTable& table, const QFont& pageFont);

    struct Measured {
        std::vector<QTextFormat> formats;
        QFont pageFont;
        LeftOut leftOut;
    };
    static std::vector<QTextFormat> formatsOf(QTextTable& table);

    /// Heights of the kinds of break met so far (a page has one or two).
    std::vector<Measured> measured_;
};

}  // namespace quorvalen
