/*
 * Turns a recorded list of control descriptions into a Qt dialog. `create` starts the list,
 * `addItem` extends it, and `createDialog` only reads it, so one description can give several
 * independent dialogs. Each item passes through `makeControl`, which picks a maker by class name,
 * and the widget it gets becomes a child of one content widget inside a scroll area. `contentOf`
 * finds that widget again by its object name, which both functions must therefore share.
 */
#include "ui/toolkit/CDialogTemplate.h"

#include "base/DebugOutput.h"
#include "platform/QtText.h"
#include "ui/toolkit/DialogUnits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <string>

namespace quorvalen {

namespace {

constexpr int kFontPointSize = 8;
const char* const kContentName = "dialogContent";

QWidget* makeStatic(const CDialogTemplate::Item& item, QWidget* content) {
    // The low bits hold a number, not separate flags, so they are masked and compared as a whole:
    // 0x50000010 & 0x1F is 0x10, a line.
    if ((item.style & CDialogTemplate::kStaticKindMask) == CDialogTemplate::kEtchedHorizontal) {
        auto* line = new QFrame(content);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    }
    // Data-form labels come from servers: shown as they stand, never read as HTML.
    auto* label = new QLabel(content);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(toQString(item.title));
    return label;
}

QWidget* makeButton(const CDialogTemplate::Item& item, QWidget* content) {
    // The kinds overlap bitwise: 0x3 (auto check box) contains the bit of 0x1 (default push
    // button). Testing single bits would mix them up, so the masked value is compared.
    const uint32_t kind = item.style & CDialogTemplate::kButtonKindMask;
    if (kind == CDialogTemplate::kCheckBox || kind == CDialogTemplate::kAutoCheckBox) {
        return new QCheckBox(toQString(item.title), content);
    }
    auto* button = new QPushButton(toQString(item.title), content);
    button->setDefault(kind == CDialogTemplate::kDefaultPushButton);
    return button;
}

QWidget* makeEdit(const CDialogTemplate::Item& item, QWidget* content) {
    // Checked first, so an item with both bits set becomes a multi-line edit and its password bit
    // has no effect.
    if ((item.style & CDialogTemplate::kMultiLine) != 0) {
        auto* edit = new QPlainTextEdit(content);
        edit->setPlainText(toQString(item.title));
        return edit;
    }
    auto* edit = new QLineEdit(toQString(item.title), content);
    if ((item.style & CDialogTemplate::kPassword) != 0) {
        edit->setEchoMode(QLineEdit::Password);
    }
    return edit;
}

QWidget* makeComboBox(const CDialogTemplate::Item& item, QWidget* content) {
    auto* combo = new QComboBox(content);
    // The drop-down list has both low bits set; any other value, such as 0x2, gives an editable
    // box.
    combo->setEditable((item.style & CDialogTemplate::kComboKindMask) != CDialogTemplate::kDropDownList);
    return combo;
}

QWidget* makeListView(const CDialogTemplate::Item&, QWidget* content) {
    return new QListWidget(content);
}

QWidget* makeControl(const CDialogTemplate::Item& item, QWidget* content) {
    // Lower-cased once for all comparisons, so the literals below have to be in lower case or they
    // would never match.
    const QString className = toQString(item.className).toLower();
    if (className == QLatin1String("static")) {
        return makeStatic(item, content);
    }
    if (className == QLatin1String("button")) {
        return makeButton(item, content);
    }
    if (className == QLatin1String("edit")) {
        return makeEdit(item, content);
    }
    if (className == QLatin1String("combobox")) {
        return makeComboBox(item, content);
    }
    if (className == QLatin1String("syslistview32")) {
        return makeListView(item, content);
    }
    return nullptr;
}

}  // namespace

bool CDialogTemplate::create(const String& caption) {
    caption_ = caption;
    items_.clear();
    return true;
}

void CDialogTemplate::addItem(const String& className, const String& title, uint32_t style,
                              uint32_t extendedStyle, int id) {
    items_.push_back(Item{className, title, style, extendedStyle, id});
}

QDialog* CDialogTemplate::createDialog(QWidget* parent) const {
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(toQString(caption_));
    // The controls inherit this font through the content widget, so none of the makers sets one.
    dialog->setFont(DialogUnits::dialogFont(kFontPointSize));

    auto* scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The content follows the size of the viewport and grows beyond it only when its minimum size
    // asks for that, which is what brings up the vertical bar.
    scroll->setWidgetResizable(true);
    // Made without a parent because `setWidget` takes ownership of it.
    auto* content = new QWidget;
    content->setObjectName(QLatin1String(kContentName));
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    for (const Item& item : items_) {
        QWidget* control = makeControl(item, content);
        if (control == nullptr) {
            const std::string line = "CDialogTemplate: no control for the class \"" +
                                     item.className.toUtf8() + "\" (id " + std::to_string(item.id) + ")";
            OutputDebugText(line.c_str());
            // An unknown class costs only its own control; the items after it are still made.
            continue;
        }
        control->setObjectName(QString::number(item.id));
        control->setGeometry(0, 0, 0, 0);
        if ((item.style & kVisible) == 0) {
            // Showing a dialog also shows its children, except those hidden explicitly, so this
            // call keeps the control hidden later on.
            control->hide();
        }
    }
    return dialog;
}

QWidget* CDialogTemplate::contentOf(QDialog* dialog) {
    // The search has to be recursive, as it is by default: the content is a child of the scroll
    // area's viewport, not of the dialog itself.
    return dialog != nullptr ? dialog->findChild<QWidget*>(QLatin1String(kContentName)) : nullptr;
}

}  // namespace quorvalen
