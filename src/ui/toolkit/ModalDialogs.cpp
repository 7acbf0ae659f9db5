#include "ui/toolkit/ModalDialogs.h"

#include "ui/toolkit/MessageLoop.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace quorvalen {

namespace {

struct ModalEntry {
    QPointer<QWidget> dialog;
    int result = -1;
    bool done = false;
};

/// The running modal dialogs, innermost last. Guarded pointers, so a dialog deleted during its run is
/// never mistaken for a new window at the same address.
std::vector<ModalEntry*>& modalTable() {
    static std::vector<ModalEntry*> table;
    return table;
}

ModalEntry* findEntry(const QWidget* dialog) {
    if (dialog == nullptr) {
        return nullptr;
    }
    std::vector<ModalEntry*>& table = modalTable();
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        if ((*it)->dialog.data() == dialog) {
            return *it;
        }
    }
    return nullptr;
}

bool entryDone(void* argument) {
    const auto* entry = static_cast<const ModalEntry*>(argument);
    return entry != nullptr && (entry->done || entry->dialog.isNull());
}

/// Disables the parent without disabling the windows it owns: Qt hands a parent's enabled state down to
/// every child widget, top-level ones included, and the dialog itself is usually one of them. Windows that
/// were disabled on their own stay disabled.
void disableParent(QWidget* parent) {
    parent->setEnabled(false);
    const QList<QWidget*> descendants = parent->findChildren<QWidget*>();
    for (QWidget* widget : descendants) {
        if (widget->isWindow() && !widget->testAttribute(Qt::WA_ForceDisabled)) {
            widget->setEnabled(true);
        }
    }
}

int run(QWidget* dialog, QWidget* parent, bool destroy) {
    ModalEntry entry;
    entry.dialog = dialog;
    std::vector<ModalEntry*>& table = modalTable();
    table.push_back(&entry);
    // A dialog deleted by some handler while it runs ends its loop.
    const QMetaObject::Connection deleted =
        QObject::connect(dialog, &QObject::destroyed, [] { postMessageLoopCheck(); });

    QPointer<QWidget> guardedParent(parent);
    dialog->show();
    if (parent != nullptr) {
        disableParent(parent);
    }
    runMessageLoop(entryDone, &entry);
    if (!guardedParent.isNull()) {
        guardedParent->setEnabled(true);
    }

    table.erase(std::find(table.begin(), table.end(), &entry));
    if (!entry.dialog.isNull()) {
        QObject::disconnect(deleted);
        if (destroy) {
            delete entry.dialog.data();
        }
    }
    return entry.result;
}

}  // namespace

int runModal(QWidget* dialog, QWidget* parent) {
    if (dialog == nullptr) {
        return -1;
    }
    return run(dialog, parent, false);
}

int runModalAndDestroy(QWidget* parent, QWidget* dialog) {
    if (dialog == nullptr) {
        return -1;
    }
    return run(dialog, parent, true);
}

void endModal(QWidget* dialog, int result) {
    ModalEntry* entry = findEntry(dialog);
    if (entry == nullptr) {
        return;
    }
    entry->result = result;
    entry->done = true;
    postMessageLoopCheck();
}

}  // namespace quorvalen
