/*
 * Turns a data form into a dialog and carries the user's entries back into the form's fields.
 * describe lists the controls in a template, collectControls finds the created widgets again by
 * their numeric names, attachControls loads them with the fields' state, and layout places them;
 * the order matters, since the later steps use what the earlier ones left. From then on the event
 * filter lays out and paints the content, and OK runs readControls before the form validates. The
 * vectors controls_ and labels_ are indexed like the form's fields, with null where a field has no
 * widget.
 */
#include "ui/dialogs/DataFormDialog.h"

#include "app/DataForm.h"
#include "platform/QtText.h"
#include "platform/WindowHelpers.h"
#include "ui/toolkit/CDialogTemplate.h"
#include "ui/toolkit/Canvas.h"
#include "ui/toolkit/EditKeyFilter.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/ModalDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace quorvalen {

namespace {

// Field 3 has its control under id 103 and its label under 703; collectControls turns the ids back
// into field indexes.
constexpr int kLabelIdBase = 700;
constexpr int kControlIdBase = 100;
constexpr uint32_t kDefaultButtonStyle = 0x50000001;
constexpr uint32_t kButtonStyle = 0x50000000;

constexpr int controlId(int index) {
    return kControlIdBase + index;
}

constexpr int labelId(int index) {
    return kLabelIdBase + index;
}

}  // namespace

DataFormDialog::DataFormDialog(DataForm& form, QWidget* parent) : form_(form) {
    // A form with a personal page gets no dialog: dialog_ stays null and run returns -1.
    if (!form_.personalPage().isEmpty()) {
        return;
    }
    describe(parent);
    if (dialog_ == nullptr) {
        return;
    }
    content_ = CDialogTemplate::contentOf(dialog_);
    scroll_ = dialog_->findChild<QScrollArea*>();
    if (scroll_ != nullptr) {
        scroll_->verticalScrollBar()->setSingleStep(10);  // a line up or down moves 10 pixels
    }
    dialog_->setObjectName(QStringLiteral("dataForm"));
    collectControls();
    attachControls();

    // Laid out once before showing, to learn the height. Below the cap the window opens 10 pixels
    // taller than the content, but may shrink to the content itself: 97 gives 107 and a minimum of
    // 97. A taller form gets the cap for both.
    contentHeight_ = layout(kClientWidth);
    minWidth_ = kClientWidth;
    content_->setMinimumHeight(contentHeight_);
    setClientSize(dialog_, kClientWidth, std::min(contentHeight_ + 10, kMaxClientHeight));
    dialog_->setMinimumSize(minWidth_,
                            contentHeight_ + 10 > kMaxClientHeight ? kMaxClientHeight : contentHeight_);
    centerWindow(parent != nullptr ? parent->window() : nullptr, dialog_);

    // Installed last, so the resizing above does not run relayout in the middle of the set-up.
    content_->installEventFilter(this);
    dialog_->installEventFilter(this);
}

DataFormDialog::~DataFormDialog() {
    // Also null when the dialog has already been deleted, with its parent for example; content_
    // went with it and must not be touched then.
    if (dialog_ == nullptr) {
        return;
    }
    // The filter must not see the events of the dialog's own destruction.
    dialog_->removeEventFilter(this);
    content_->removeEventFilter(this);
    delete dialog_.data();
}

void DataFormDialog::describe(QWidget* parent) {
    CDialogTemplate description;
    description.create(form_.caption());
    for (int i = 0; i < form_.fieldCount(); ++i) {
        const DataFormField& field = form_.field(i);
        // No item is made, so the field's place in controls_ stays null and later steps pass over
        // it.
        if (field.type == DataFormField::kHidden) {
            continue;
        }
        if (field.type == DataFormField::kLine) {
            description.addItem(u"Static", String(), DataFormField::kStyleEtchedLine, 0, controlId(i));
            continue;
        }
        if (!field.label.isEmpty()) {
            description.addItem(u"Static", field.label, DataFormField::kStyleStatic, 0, labelId(i));
        }
        description.addItem(field.className, field.text, field.style, field.exStyle, controlId(i));
    }
    description.addItem(u"Static", String(), DataFormField::kStyleEtchedLine, 0, kSeparatorId);
    description.addItem(u"Button", u"OK", kDefaultButtonStyle, 0, kOkId);
    description.addItem(u"Button", u"Cancel", kButtonStyle, 0, kCancelId);
    dialog_ = description.createDialog(parent);
}

void DataFormDialog::collectControls() {
    // A form holds at most kMaxFields of the server's fields and the two it may add (the note of what was
    // left out and a repeated password), so no id stands for two controls.
    static_assert(
        controlId(DataForm::kMaxFields + 2) < labelId(0) && labelId(DataForm::kMaxFields + 2) < kSeparatorId,
        "every control of a form has an id of its own");
    const int fields = form_.fieldCount();
    controls_.assign(static_cast<std::size_t>(fields), nullptr);
    labels_.assign(static_cast<std::size_t>(fields), nullptr);
    for (QObject* child : content_->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        bool isNumber = false;
        // Names that are not numbers, and children that are not widgets, leave isNumber false and
        // are skipped.
        const int id = widget != nullptr ? widget->objectName().toInt(&isNumber) : 0;
        if (!isNumber) {
            continue;
        }
        if (id >= controlId(0) && id < controlId(fields)) {
            controls_[static_cast<std::size_t>(id - controlId(0))] = widget;
        } else if (id >= labelId(0) && id < labelId(fields)) {
            labels_[static_cast<std::size_t>(id - labelId(0))] = widget;
        } else if (id == kSeparatorId) {
            separator_ = widget;
        } else if (id == kOkId) {
            ok_ = widget;
        } else if (id == kCancelId) {
            cancel_ = widget;
        }
    }
}

// Fills in checks, rows and choices; plain texts need nothing here, as describe already passed
// them with the item.
void DataFormDialog::attachControls() {
    for (int i = 0; i < form_.fieldCount(); ++i) {
        DataFormField& field = form_.field(i);
        QWidget* widget = controls_[static_cast<std::size_t>(i)];
        if (widget == nullptr || field.className.isEmpty()) {
            continue;
        }
        field.attachControl();
        const DataFormControlState& state = field.control;
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            box->setChecked(state.checked);
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            // Every row is one line of text beside a check box: the list measures one row, not each of them.
            list->setUniformItemSizes(true);
            // Rows follow the order of the options, so readControls can use the row as an index
            // into ticked, which needs an entry for each option.
            for (int row = 0; row < field.options.count(); ++row) {
                const String& label = field.options[static_cast<std::size_t>(row)].label;
                auto* item = new QListWidgetItem(toQString(label), list);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(state.ticked[static_cast<std::size_t>(row)] ? Qt::Checked
                                                                                : Qt::Unchecked);
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (const DataFormOption& option : field.options) {
                combo->addItem(toQString(option.label));
            }
            combo->setCurrentIndex(state.selected);
        } else if (qobject_cast<QLineEdit*>(widget) != nullptr) {
            EditKeyFilter::install(widget);
        }
        // A hidden widget keeps its geometry, which layout sets and paintContent reads for the top
        // of the picture.
        if (field.image() != nullptr) {
            widget->hide();  // the picture is painted in its place
        }
    }
    connect(qobject_cast<QPushButton*>(ok_), &QPushButton::clicked, this, [this] { onOk(); });
    // Cancel ends the run without readControls, so edits since the last press of OK do not reach
    // the form.
    connect(qobject_cast<QPushButton*>(cancel_), &QPushButton::clicked, this,
            [this] { endModal(dialog_, kCancelId); });
    // Esc and the close box reject the dialog: the same as Cancel.
    connect(dialog_, &QDialog::rejected, this, [this] { endModal(dialog_, kCancelId); });
}

// Places everything for the given width and returns the height needed, moving y down field by
// field. One labelled field of height 20 at width 400 puts its label at 20,10 and its control at
// 190,10 with width 190; y becomes 32, the separator sits at 52, the buttons at 62, and the result
// is 97, which leaves 10 below the buttons.
int DataFormDialog::layout(int width) {
    const QFontMetrics metrics(dialog_->font());
    int y = 10;
    for (int i = 0; i < form_.fieldCount(); ++i) {
        const DataFormField& field = form_.field(i);
        QWidget* widget = controls_[static_cast<std::size_t>(i)];
        if (widget == nullptr || field.type == DataFormField::kHidden) {
            continue;
        }
        int h = field.controlHeight();
        if (field.type == DataFormField::kLine) {
            // With h 20 at y 10 the line sits at 18, and y moves on by 18 to 28. Halving first
            // makes h 21 come out the same.
            widget->setGeometry(10, y + h / 2 - 2, width - 20, 2);
            y += (h / 2) * 2 - 2;
            continue;
        }
        // A fixed text is as tall as its wrapped lines; width - 30 is what the control gets when
        // it starts at 10 and keeps 20 free on the right.
        if (field.type == DataFormField::kFixed && field.image() == nullptr) {
            h = metrics.boundingRect(QRect(0, 0, width - 30, 10000), Qt::TextWordWrap, toQString(field.text))
                    .height();
        }
        int x = 10;
        if (QWidget* label = labels_[static_cast<std::size_t>(i)]) {
            label->setGeometry(20, y, 150, h);
            x = 190;
        } else if (field.type == DataFormField::kBoolean) {
            x = 190;
        }
        // The 20 pixels left free on the right also hold the star of a required field, drawn at
        // width - 15.
        widget->setGeometry(x, y, width - x - 20, h);
        y += h + 2;
    }
    if (separator_ != nullptr) {
        separator_->setGeometry(10, y + 20, width - 20, 2);
    }
    if (ok_ != nullptr) {
        ok_->setGeometry(width - 100, y + 30, 80, 25);
    }
    if (cancel_ != nullptr) {
        cancel_->setGeometry(width - 190, y + 30, 80, 25);
    }
    return y + 65;
}

// Runs inside the content's resize event, where a new width can change the wrapping of fixed texts
// and so the height; a minimum that stays the same is not set again.
void DataFormDialog::relayout() {
    contentHeight_ = layout(content_->width());
    minWidth_ = kClientWidth;
    if (content_->minimumHeight() != contentHeight_) {
        content_->setMinimumHeight(contentHeight_);
    }
    const QSize minimum(minWidth_,
                        contentHeight_ + 10 > kMaxClientHeight ? kMaxClientHeight : contentHeight_);
    if (dialog_->minimumSize() != minimum) {
        dialog_->setMinimumSize(minimum);
    }
}

bool DataFormDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize) {
        relayout();
    } else if (watched == content_ && event->type() == QEvent::Paint) {
        // Returning true keeps the content's own paint handler from running; child widgets still
        // get their own paint events.
        paintContent();
        return true;
    } else if (watched == dialog_ && event->type() == QEvent::Resize && scroll_ != nullptr) {
        // A new size starts again at the top of the form.
        scroll_->verticalScrollBar()->setValue(0);
    }
    return QObject::eventFilter(watched, event);
}

// Qt lets a widget be painted only during its paint event, so call this from the filter's paint
// branch only. The background is filled here because the widget's own painting is skipped.
void DataFormDialog::paintContent() {
    QPainter painter(content_);
    painter.fillRect(content_->rect(), content_->palette().window());
    Canvas canvas(painter, content_->rect());
    const int width = content_->width();
    for (int i = 0; i < form_.fieldCount(); ++i) {
        const DataFormField& field = form_.field(i);
        const QWidget* widget = controls_[static_cast<std::size_t>(i)];
        if (widget == nullptr) {
            continue;
        }
        const int top = widget->geometry().top();
        if (field.required) {
            canvas.drawText(u"*", width - 15, top + 5, Canvas::AnchorLeft | Canvas::AnchorTop);
        }
        if (field.image() != nullptr) {
            canvas.drawImage(field.image(), 190, top, Canvas::AnchorLeft | Canvas::AnchorTop);
        }
    }
}

// The counterpart of attachControls: it tests the widget types in turn and writes into the field's
// state, here with texts too. Fields not attached keep what they had.
void DataFormDialog::readControls() {
    for (int i = 0; i < form_.fieldCount(); ++i) {
        DataFormField& field = form_.field(i);
        QWidget* widget = controls_[static_cast<std::size_t>(i)];
        if (widget == nullptr || !field.control.attached) {
            continue;
        }
        DataFormControlState& state = field.control;
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            state.checked = box->isChecked();
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            for (int row = 0; row < list->count() && row < state.ticked.count(); ++row) {
                state.ticked[static_cast<std::size_t>(row)] = list->item(row)->checkState() == Qt::Checked;
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            state.selected = combo->currentIndex();
        } else if (auto* multiLine = qobject_cast<QPlainTextEdit*>(widget)) {
            state.text = fromQString(multiLine->toPlainText());
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            state.text = fromQString(edit->text());
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            state.text = fromQString(label->text());
        }
    }
}

// The controls are read first, as validation works on the form and not on the widgets; on a
// message the dialog stays open with the entries in place.
void DataFormDialog::onOk() {
    readControls();
    const String message = form_.validationError();
    if (!message.isEmpty()) {
        errorBox(message, u"Error", dialog_);
        return;
    }
    endModal(dialog_, kOkId);
}

int DataFormDialog::run() {
    if (dialog_ == nullptr) {
        return -1;
    }
    return runModal(dialog_, dialog_->parentWidget());
}

// The dialog object lives for this one call; its destructor deletes the window before the caller
// gets the result.
int runDataFormDialog(DataForm& form, QWidget* parent) {
    DataFormDialog dialog(form, parent);
    return dialog.run();
}

}  // namespace quorvalen
