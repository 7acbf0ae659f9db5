#pragma once

#include "app/CallStates.h"
#include "base/String.h"
#include "base/Vector.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/MenuItem.h"
#include "ui/toolkit/Rect.h"

#include <optional>

namespace quorvalen {

struct MucInfo;
class RosterElement;

/// Commands of a chat window's rows and of its room menu.
enum ChatRowCommand : int {
    kCommandRoomMenu = 55001,
    kCommandCall = 55002,
    kCommandEndCall = 55018,
    kCommandAnswer = 55019,
    kCommandIgnore = 55020,
    kCommandMute = 55021,
    kCommandResume = 55022,
    kCommandChatInVideo = 55023,
    kCommandFeedback = 55131,
    kCommandTopic = 55305,
    kCommandNickname = 55307,
    kCommandOwnerList = 55308,
    kCommandAdminList = 55309,
    kCommandMemberList = 55310,
    kCommandBanList = 55311,
};

/// The room window's tool row: "Topic", the topic on one line, "Nickname", the user's nick (as wide as it
/// needs, at most 140 pixels) and the room menu's button. The topic and the nick are dark blue while the
/// window is active, grey-green otherwise. "Topic" and "Nickname" are grey and disabled while the user is
/// not in the room (`MucInfo::userInRoom`).
Vector<Button> roomToolRow(const MucInfo& room, bool active);

/// A contact window's tool row (also a room window's while the room is not joined):
/// - no call, or an ended one: "Call", grey and disabled unless there is no call and the contact has voice;
/// - an incoming call ringing: the label "Incoming voice call" or "Incoming video call";
/// - otherwise "End Call", and for an accepted video call "Chat" (orange while the chat shows in the video);
/// - for the contacts of the program's own service (the JID ends with `serviceDomain`, which is not empty):
///   the feedback link at the right end.
Vector<Button> contactToolRow(const RosterElement& contact, const std::optional<CallState>& call, bool active,
                              bool chatShownInVideo, const String& serviceDomain);

/// The level meters of a call: microphone (send) and loudspeaker (receive), each a level 0 to 6, the last
/// sample and the slowly falling peak, in decibels above the meters' floor.
struct CallMeters {
    int sendLevel = 0;
    int receiveLevel = 0;
    double sendValue = 0;
    double receiveValue = 0;
    double sendPeak = 0;
    double receivePeak = 0;
};

/// One meter step with the engine's level v: d = 20 log10(v) - 35 (0 when v is 0 or d is negative); while
/// the peak is above 0 the level becomes (value + d) x 3 / peak, truncated; then value = d and peak =
/// max(d, peak) x 0.99. True when the level changed.
bool stepMeter(int& level, double& value, double& peak, int v);

/// The call row of a call that is not ended: on hold "Resume" and "On Hold"; accepted or established "Mute"
/// (orange text while muted), the microphone, its five bars, the loudspeaker and its five bars; ringing
/// in "Answer" and "Ignore"; ringing out "Calling...".
Vector<Button> callRow(const CallState& call, const CallMeters& meters, bool active);

/// The room menu for the user's affiliation: the owner and admin lists open to owners (4), the member and
/// ban lists to admins (3) and owners.
Vector<MenuItem> roomMenu(int affiliation);

/// Where the video goes in its area (the strip between the button rows and the page): the picture, 176:144,
/// as large as the area less 5 pixels on each side allows and centred in it, and the 100 x 82 preview at
/// the picture's lower-left corner.
struct VideoPlaces {
    Rect output;
    Rect finder;
};
VideoPlaces placeVideo(const Rect& area);

}  // namespace quorvalen
