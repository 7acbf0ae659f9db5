#pragma once

#include "app/ChatWindowView.h"
#include "app/RosterElement.h"

#include <memory>

class QWidget;

namespace quorvalen {

/// Makes the views that sit on the main window. Each returns a hidden child of `parent`, or null while that
/// view is not built; the main window leaves the place of a missing view empty.
///
/// Thread: UI thread. Ownership: the Qt parent owns what is made.
class MainViewFactory {
public:
    virtual ~MainViewFactory() = default;
    virtual QWidget* createLoginPanel(QWidget* parent) = 0;
    virtual QWidget* createTopPanel(QWidget* parent) = 0;
    virtual QWidget* createStatusPanel(QWidget* parent) = 0;
    virtual QWidget* createSearchPanel(QWidget* parent) = 0;
    virtual QWidget* createContactList(QWidget* parent) = 0;
    /// A hidden top-level chat window for the contact or room, reporting to the listener (which must outlive
    /// it); null while chat windows are not built. The caller owns the window.
    virtual std::unique_ptr<ChatWindowView> createChatWindow(const RosterElementContainer& contact,
                                                             ChatViewListener& listener) {
        (void)contact;
        (void)listener;
        return nullptr;
    }
};

/// The factory while none of those views is built: every place stays empty.
class NullMainViewFactory : public MainViewFactory {
public:
    QWidget* createLoginPanel(QWidget*) override { return nullptr; }
    QWidget* createTopPanel(QWidget*) override { return nullptr; }
    QWidget* createStatusPanel(QWidget*) override { return nullptr; }
    QWidget* createSearchPanel(QWidget*) override { return nullptr; }
    QWidget* createContactList(QWidget*) override { return nullptr; }
};

}  // namespace quorvalen
