// The voice relays: probe passes after the bot's relay lists and after a call that lost its transport.
#include "app/MainForm.h"

namespace quorvalen {

void MainForm::makeRelaysConcern() {
    RelayProbingServices services;
    services.settings = services_.settings;
    services.botJid = services_.endpoints.botJid;
    services.queue = services_.queue;
    services.workers = &workers_;
    services.localTime = services_.localTime;
    RelayProbingHost& host = *this;
    relays_ = std::make_unique<RelayProbing>(services, host);
    commandHooks_.startRelayProbe = [this] { relays_->startPass(); };
    commandHooks_.probeRelaysAfterCallFailure = [this] { relays_->startPass(); };
}

}  // namespace quorvalen
