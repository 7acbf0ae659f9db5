#pragma once

#include <QList>
#include <QTextCursor>

#include <algorithm>
#include <optional>
#include <utility>

class QTextBlock;
class QTextDocument;

namespace quorvalen {

/// What a reader selected on a page whose lines stand in frames of their own (`HtmlView`'s runs): the place a
/// drag began (the anchor) and the place it is now (the position), in either order, in any frames.
///
/// A QTextCursor cannot hold such a selection: given ends in two frames, it moves them out to the edges of
/// the frames that hold them, so a drag from one run into the next would take both runs whole. Here the ends
/// stay where they were put, and what lies between them is cut into parts that each stay inside one frame
/// (and inside one table cell), which Qt takes just as they are: a part a line to show it (`lineParts`), a
/// part a stretch of lines of one frame to copy it (`piecesOf`).
///
/// The ends are cursors of the page, so they keep their places while lines are written or the page changes.
/// They stand on the text they select (`showsText`): an end put beside it, in the room an avatar or a blank
/// line takes, moves to the nearest text inside the selection, and a selection of no text selects nothing. So
/// lines written after the selection was made, at or after its end, stay out of it, as in a browser; and an
/// empty selection (a click's place) stays empty wherever text is written, at its place too. What it selects
/// is what the page shows selected (`shown`): a selection that holds no character the page highlights (only
/// direction marks, or the space a wrapped row ends with) selects nothing either.
///
/// Thread: UI thread only. The document is borrowed and must outlive the selection.
class PageSelection {
public:
    /// What a drag selects whole: characters (a press), words (a double click) or lines (a triple click).
    enum class Unit { Character, Word, Line };

    explicit PageSelection(QTextDocument& document);

    /// Whether both ends are at one place. A selection whose ends differ may still show nothing (`shown`).
    bool isEmpty() const { return anchor_.position() == position_.position(); }
    int anchor() const { return anchor_.position(); }
    int position() const { return position_.position(); }
    int start() const { return std::min(anchor(), position()); }
    int end() const { return std::max(anchor(), position()); }

    /// Starts a selection at a document position: nothing yet for characters, the word there for words (as a
    /// double click selects it), the line there with its line break for lines.
    void begin(int at, Unit unit);
    /// Moves the position to at, keeping the anchor; for words and lines by whole units, the first one kept
    /// selected on either side.
    void extendTo(int at);
    /// Selects from anchor to position, by characters.
    void set(int anchor, int position);
    /// Selects nothing (both ends at the position).
    void clear();

    /// The part of [start, end) the page shows selected (`shownPart`); nothing when it shows none of it.
    std::optional<std::pair<int, int>> shown() const;

    /// The selection as it is shown: for every line it selects (`selectedLineOf`), a cursor over the selected
    /// part of the line's text, without its line break (the break of a run's last line is the edge of its
    /// frame, which no cursor can take in, so no line shows its break selected). Empty when nothing is
    /// selected.
    QList<QTextCursor> lineParts() const;
    /// The document changed: the parts `lineParts` gave are looked at anew next time, and a selection whose
    /// text went is empty, even where text was written in its place in the same edit.
    void documentChanged();

    /// [start, end) of document cut into parts that Qt copies as they are: cursors whose two ends lie in one
    /// frame (in a table, in one cell), one for each stretch of selected lines (`selectedLineOf`) of the same
    /// frame (or cell), with the line breaks between them. The avatars floating beside the runs are left out
    /// with their blocks: each would be a frame of its own in a copy, and Qt looks a document's frames over
    /// again whenever one is added, so a copy of many runs took time with the square of their number.
    static QList<QTextCursor> piecesOf(QTextDocument& document, int start, int end);

    /// The selected part of a block's text, as document positions [from, to), when the selection
    /// [start, end) selects some of the characters of a line that shows text (`showsText`). Nothing for a
    /// line of which at most the line break is selected (the selection starts at its end or ends at its
    /// start), or for a block that shows no text.
    static std::optional<std::pair<int, int>> selectedLineOf(const QTextDocument& document,
                                                             const QTextBlock& block, int start, int end);

    /// Whether the block shows text a reader can select: a visible block with a character that is neither
    /// white space nor a formatting mark, or with a picture in its line (a smiley). Not a hidden block, an
    /// empty or blank one (the start page's line of one no-break space), or one that holds nothing but
    /// pictures floating beside the lines (an avatar), which take no room of their own.
    static bool showsText(const QTextDocument& document, const QTextBlock& block);

    /// Whether the page highlights the character at the document position when it is selected: one of a
    /// block that shows text (`showsText`) that is no formatting mark (a direction mark, which takes no
    /// room), no line separator (a line break within the line) and no white space a row ends with where the
    /// line wraps or breaks, which Qt lays out past the row's text and leaves unhighlighted.
    static bool showsCharacter(const QTextDocument& document, const QTextBlock& block, int position);
    /// [start, end) without the characters at either end that the page does not highlight
    /// (`showsCharacter`): what a reader sees selected of it. Nothing when it holds no such character.
    static std::optional<std::pair<int, int>> shownPart(const QTextDocument& document, int start, int end);

private:
    QTextCursor cursorAt(int at) const;
    /// [start, end) with its ends moved onto the text it selects: the start forward to the next character
    /// of text, the end back to just after the last one. Nothing when it selects no text.
    std::optional<std::pair<int, int>> onText(int start, int end) const;
    /// Moves the ends onto the text they select (`onText`), or the position back to the anchor when they
    /// select none (`keepOutWhatIsWritten`).
    void settle();
    /// Makes text written at either end of [first, last] stay out of it: the end keeps its place, the start
    /// moves past what is written at it, and where the two meet both keep their place.
    static void keepOutWhatIsWritten(QTextCursor& first, QTextCursor& last);
    /// After an edit: a start that went past its end (their text removed and text written where they met)
    /// comes back to the end, and the ends move as `keepOutWhatIsWritten` says.
    static void keepOrder(QTextCursor& first, QTextCursor& last);
    /// Appends the parts of the lines [start, end) selects in the blocks from block up to stop (or the end).
    void appendParts(QList<QTextCursor>& parts, QTextBlock block, const QTextBlock& stop, int start,
                     int end) const;

    QTextDocument& document_;
    QTextCursor anchor_;
    QTextCursor position_;
    Unit unit_ = Unit::Character;
    /// The word or line the selection began with (a double or triple click's), kept selected by `extendTo`.
    QTextCursor firstUnitStart_;
    QTextCursor firstUnitEnd_;

    /// The parts `lineParts` gave last, of [partsStart_, partsEnd_), while partsKnown_.
    mutable QList<QTextCursor> parts_;
    mutable int partsStart_ = 0;
    mutable int partsEnd_ = 0;
    mutable bool partsKnown_ = false;
};

}  // namespace quorvalen
