#pragma once

#include "app/StatusPanelView.h"
#include "base/String.h"
#include "base/Vector.h"

#include <functional>

namespace quorvalen {

// What the status panel shows of the user's own status: its menus and the reconnect countdown. Pure
// functions of their inputs; any thread.

/// Command values of the status menu.
constexpr int kStatusSet = 55120;
constexpr int kStatusSetAndEdit = 55121;
constexpr int kStatusSignOut = 55122;

/// The second line while a reconnect waits: "Reconnecting" (`reconnecting`) followed by " - N min." (N
/// rounded up) above a minute left, " - N sec." up to a minute, " now" once the wait is over.
String reconnectCountdownText(const String& reconnecting, int secondsLeft);

/// The status menu of a Google account with the show and status text it has now and its two shared-status
/// lists (texts for "default" and for "dnd"): each show offers its own entry, the current text (under the
/// other show), its recent texts and a custom message; then sign out.
Vector<StatusMenuEntry> googleStatusMenu(int show, const String& text, const Vector<String>& defaultList,
                                         const Vector<String>& dndList, const std::function<String(int n)>& lang);

/// The status menu of every other account: the six shows, each keeping the current text, the current show
/// checked; then sign out.
Vector<StatusMenuEntry> statusMenu(int show, const String& text, const std::function<String(int n)>& lang);

}  // namespace quorvalen
