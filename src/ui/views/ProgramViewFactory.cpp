/*
 * Makes the main window's panels and the chat windows, handing each the services it works with.
 * The pointers set on the factory are read when a view is made, so a later setter call does not
 * change what an existing view was given. The occupant list is the exception: a chat window gets a
 * callback that reads the factory's pointers when it runs.
 */
#include "ui/views/ProgramViewFactory.h"

#include "ui/views/ChatView.h"
#include "ui/views/ContactList.h"
#include "ui/views/LoginPanel.h"
#include "ui/views/SearchPanel.h"
#include "ui/views/StatusPanel.h"
#include "ui/views/TopPanel.h"

#include "data/LanguageTable.h"
#include "data/Settings.h"

namespace quorvalen {

QWidget* ProgramViewFactory::createLoginPanel(QWidget* parent) {
    // LoginPanel is given the listener by dereferencing the pointer, so null must be turned away
    // first.
    if (listener_ == nullptr) {
        return nullptr;
    }
    return new LoginPanel(parent, settings(), endpoints_, getLangString, *listener_, [] { return saveSettings(); });
}

QWidget* ProgramViewFactory::createTopPanel(QWidget* parent) { return new TopPanel(parent); }

QWidget* ProgramViewFactory::createStatusPanel(QWidget* parent) { return new StatusPanel(parent); }

QWidget* ProgramViewFactory::createSearchPanel(QWidget* parent) { return new SearchPanel(parent, nullptr); }

QWidget* ProgramViewFactory::createContactList(QWidget* parent) {
    ContactListServices services;
    services.timers = timers_;
    services.joinedRooms = rooms_;
    services.calls = calls_;
    return new ContactList(parent, nullptr, std::move(services));
}

std::unique_ptr<ChatWindowView> ProgramViewFactory::createChatWindow(const RosterElementContainer& contact,
                                                                     ChatViewListener& listener) {
    if (timers_ == nullptr) {
        return nullptr;
    }
    ChatViewServices services;
    services.timers = timers_;
    services.joinedRooms = rooms_;
    services.settings = &settings();
    services.saveSettings = [] { return saveSettings(); };
    services.calls = calls_;
    services.serviceDomain = endpoints_.serviceDomain;
    // Captures this, so the factory must outlive each chat window that may still call it. The
    // timers, rooms and calls are those set at the time of the call.
    services.makeOccupantList = [this](QWidget* parent) -> QWidget* {
        ContactListServices list;
        list.timers = timers_;
        list.joinedRooms = rooms_;
        list.calls = calls_;
        auto* occupants = new ContactList(parent, nullptr, std::move(list));
        // Present occupants only, by presence and role; pictures as the contact list shows them.
        occupants->setOptions(false, true, settings().showAvatars, false);
        return occupants;
    };
    return std::make_unique<ChatView>(contact, &listener, std::move(services));
}

}  // namespace quorvalen
