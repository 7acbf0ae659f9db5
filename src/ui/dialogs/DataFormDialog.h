#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QDialog;
class QScrollArea;
class QWidget;

namespace quorvalen {

class DataForm;

/// The dialog of a data form: one control per field beside its label, an etched line, OK and Cancel, all
/// in a content area that scrolls vertically once the form is taller than the dialog's 480 pixels. It is
/// described to `CDialogTemplate` (field i has its control at id 100 + i and its label at id 700 + i, the
/// line is 944, OK 1 and Cancel 2; the ids are the widgets' object names), laid out by hand on a 420-pixel
/// client width, and paints a "*" beside each required field and the CAPTCHA pictures. The controls are
/// found by their ids once, when the dialog is made, so its work grows with the fields it shows; the form's
/// own limits bound how many those are.
///
/// OK reads the controls into the form's fields and asks the form's `validationError`: a message keeps the
/// dialog open behind an error box, else the run ends with 1. Cancel, Esc and the close box end it with 2.
///
/// Thread: UI thread. Ownership: the form is borrowed and must outlive this object; the dialog window
/// belongs to this object and goes with it. Errors: no dialog is made for a form that ended with a
/// personal page (`run` then gives -1 at once).
class DataFormDialog : public QObject {
public:
    static constexpr int kClientWidth = 420;
    static constexpr int kMaxClientHeight = 480;
    static constexpr int kSeparatorId = 944;
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;

    DataFormDialog(DataForm& form, QWidget* parent);
    ~DataFormDialog() override;
    DataFormDialog(const DataFormDialog&) = delete;
    DataFormDialog& operator=(const DataFormDialog&) = delete;

    /// Runs the dialog modally over its parent: 1 for OK with values that passed the form's checks, 2 for
    /// Cancel or closing, -1 without a dialog.
    int run();

    /// Null when the form has no dialog.
    QDialog* dialog() const { return dialog_; }
    /// Height of the laid-out content, from the first field's top margin to below the buttons.
    int contentHeight() const { return contentHeight_; }
    /// Puts what every control holds into its field's control state.
    void readControls();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void describe(QWidget* parent);
    void attachControls();
    /// Places every control for the content's width and returns the content height.
    int layout(int width);
    void relayout();
    void paintContent();
    void onOk();
    /// Finds every control the dialog made, by its id, in one pass over the content.
    void collectControls();

    DataForm& form_;
    QPointer<QDialog> dialog_;
    QWidget* content_ = nullptr;
    /// Per field index: its control and its label, null when it has none.
    std::vector<QWidget*> controls_;
    std::vector<QWidget*> labels_;
    QWidget* separator_ = nullptr;
    QWidget* ok_ = nullptr;
    QWidget* cancel_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    int contentHeight_ = 0;
    int minWidth_ = 0;
};

/// Builds the form's dialog over the parent, runs it and lets it go: `DataFormDialog::run`'s result.
int runDataFormDialog(DataForm& form, QWidget* parent);

}  // namespace quorvalen
