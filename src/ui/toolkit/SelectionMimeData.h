#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <memory>

class QTextDocument;

namespace quorvalen {

/// What a selection of an HTML page gives to the clipboard, to a drag and to the selection a middle click
/// pastes: the plain text of the lines the page shows (`shownText`), and the selected part of the page as
/// HTML and as an OpenDocument text, as Qt makes them, each made when first asked for.
///
/// The formatted forms hold the selection's `PageSelection::piecesOf`, one after another: the same lines,
/// whatever frames the selection crosses, with their inline pictures.
///
/// Thread: UI thread only, like the page it was made from.
class SelectionMimeData : public QMimeData {
public:
    /// The selection [start, end) of page, taken now: later changes of the page do not reach it.
    SelectionMimeData(QTextDocument& page, int start, int end);
    ~SelectionMimeData() override;

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    /// The text a reader sees selected in [start, end) of page, as the page highlights it: the selected part
    /// of each line it selects (`PageSelection::selectedLineOf`: no line for an avatar beside a run, for a
    /// hidden or blank block, or for a line of which only the line break is selected), one a line; a picture
    /// gives the text it stands for (a smiley's code, its alternative text), or nothing. The direction
    /// isolates the page put around its peers' names and messages are left out; the marks a sender typed
    /// stay, and what they leave open of a piece is ended where the piece (or the selection) ends, as the
    /// isolate ended it. Line breaks within a block become line feeds and no-break spaces spaces, as in Qt's
    /// plain text.
    static QString shownText(const QTextDocument& page, int start, int end);

    QString text_;
    /// The pieces of the selection, as a document of their own.
    std::unique_ptr<QTextDocument> formatted_;
    mutable QByteArray html_;
    mutable QByteArray openDocument_;
};

}  // namespace quorvalen
