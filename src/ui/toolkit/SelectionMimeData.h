#pragma once

#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QTextCursor>

#include <memory>

namespace quorvalen {

/// What a selection of an HTML page gives to the clipboard, to a drag and to the selection a middle click
/// pastes: the formats Qt makes of the selection (HTML and the others, each made when first asked for), with
/// the plain text of the lines the page shows (`shownText`) in place of Qt's.
///
/// Qt's plain text of a selection turns every block into a line, the hidden ones included: a page that
/// keeps a hidden empty block after each of its frames (`HtmlView`'s runs) would copy a blank line per
/// frame that the reader never saw, and a line feed at the end.
///
/// Thread: UI thread only, like the page it was made from.
class SelectionMimeData : public QMimeData {
public:
    /// Takes over formatted, Qt's data of the selection.
    SelectionMimeData(QMimeData* formatted, const QTextCursor& selection);
    ~SelectionMimeData() override;

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    /// The selected part of each shown block of the selection's page, one a line (a hidden block gives no
    /// line, a blank break left out gives the empty line of its cell); line breaks within a block become
    /// line feeds and no-break spaces spaces, as in Qt's plain text.
    static QString shownText(const QTextCursor& selection);

    std::unique_ptr<QMimeData> formatted_;
    QString text_;
};

}  // namespace quorvalen
