#pragma once

#include "app/ContactListListener.h"
#include "app/RosterElement.h"

#include <string>
#include <vector>

namespace quorvalen {

/// A contact list's listener that records each command as "<name> <command>".
class ContactCommandRecorder : public ContactListListener {
public:
    void onContactCommand(RosterElement* contact, int command) override {
        commands.push_back(contact->name.toUtf8() + " " + std::to_string(command));
    }
    std::vector<std::string> commands;
};

}  // namespace quorvalen
