#pragma once

#include "base/Vector.h"

#include <functional>

namespace quorvalen {

class ChatBlinkTarget;

/// The work of the controller's timer ticks that belongs to other concerns. Each concern fills its entries
/// when it is set up (an empty entry does nothing), so the timer table stays in one place.
///
/// Thread: UI thread; the entries run inside the ticks.
struct MainFormTimerHooks {
    /// Timer 122, 200 ms after the search text last changed: filters the contact list.
    std::function<void()> applySearchFilter;
    /// Timer 123, every 530 ms while blinking: the chat windows (the flashing ones blink).
    std::function<Vector<ChatBlinkTarget*>()> chatViews;
    /// Timer 130, once a minute, in this order after the retired connections are reaped: ended workers are
    /// reaped, then the room housekeeping runs (hidden affiliation lists, offline occupants nothing refers
    /// to, closed chat windows), then, only while signed in, the update check.
    std::function<void()> reapWorkers;
    std::function<void()> destroyClosedMucListViews;
    std::function<void()> removeOfflineOccupants;
    std::function<void()> destroyClosedChatViews;
    std::function<void()> checkForUpdate;
    /// Timer 132, 10 ms after the web-page window was opened: raises it above the other windows.
    std::function<void()> raiseWebView;
};

}  // namespace quorvalen
