#pragma once

#include "ui/toolkit/FormattedText.h"

#include <QDialog>

class QPaintEvent;

namespace quorvalen {

class Image;

/// Dialog 101, the About box: the program's mark (image 5152, when there is one) and beside it "Quorvalen"
/// with the version in bold over the program's notice, on the window's own background, and OK. OK ends the
/// run with 1, Esc and the close box with 0. Controls are named by their resource ids: the text area "1017"
/// (hidden; its rectangle is where the picture and the text go), OK "1"; the dialog is "aboutBox".
///
/// Thread: UI thread. Ownership: a Qt child of its parent; the runner deletes it after its run.
class AboutDialog : public QDialog {
public:
    /// The notice below the program's name and version: two lines.
    static const char16_t kNotice[];

    explicit AboutDialog(QWidget* parent);

    const FormattedText& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void reject() override;

private:
    FormattedText text_;
    const Image* logo_ = nullptr;
    QRect area_;
};

}  // namespace quorvalen
