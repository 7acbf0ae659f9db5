#pragma once

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace e2e {

/// Runs a step once on a shown, exposed top-level window of that object name (and for which `when` holds,
/// when given), from inside whatever loop runs then (the program's dialogs are modal and run loops of their
/// own).
class WindowStep {
public:
    WindowStep(const QString& objectName, std::function<void(QWidget*)> step,
               std::function<bool(QWidget*)> when = {})
        : step_(std::move(step)) {
        QObject::connect(&poll_, &QTimer::timeout, [this, objectName, when = std::move(when)] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->objectName() == objectName && window->isVisible() &&
                    window->windowHandle() != nullptr && window->windowHandle()->isExposed() &&
                    (!when || when(window))) {
                    poll_.stop();
                    done = true;
                    step_(window);
                    return;
                }
            }
        });
        poll_.start(20);
    }
    bool done = false;

private:
    std::function<void(QWidget*)> step_;
    QTimer poll_;
};

/// The text of a message box, without its markup.
inline QString boxText(QWidget* box) {
    auto* label = box->findChild<QLabel*>(QStringLiteral("1007"));
    return label != nullptr ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : QString();
}

/// The edit of a data form's field whose label reads so (case ignored); null when there is none.
inline QLineEdit* editLabelled(QWidget* form, const QString& label) {
    for (auto* candidate : form->findChildren<QLabel*>()) {
        const int id = candidate->objectName().toInt();
        if (id >= 700 && id < 944 && candidate->text().compare(label, Qt::CaseInsensitive) == 0) {
            return form->findChild<QLineEdit*>(QString::number(id - 600));
        }
    }
    return nullptr;
}

}  // namespace e2e
