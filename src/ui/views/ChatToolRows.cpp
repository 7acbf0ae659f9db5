/*
 * Builds the button rows and the room menu of a chat window, steps a call's level meters and works
 * out where its video goes. Every function works from its arguments alone and keeps nothing
 * between calls, so a row shows the state it was built from and has to be built again when that
 * state changes. The tool row and the call row split one call between them: while an incoming call
 * rings, contactToolRow only names it and callRow offers the answer. stepMeter turns engine levels
 * into the levels that callRow draws as bars.
 */
#include "ui/views/ChatToolRows.h"

#include "app/MucInfo.h"
#include "app/RosterElement.h"
#include "base/TextUtils.h"
#include "data/ImageTable.h"
#include "data/LanguageTable.h"
#include "platform/SystemColors.h"

#include <algorithm>
#include <cmath>

namespace quorvalen {

namespace {

constexpr int kTextTopic = 179;
constexpr int kTextNickname = 506;
// Colours are 0xRRGGBB: 0xCD8C03 is red 205, green 140, blue 3.
constexpr uint32_t kActiveText = 0x14316B;
constexpr uint32_t kInactiveText = 0x6B7365;
constexpr uint32_t kOrange = 0xCD8C03;
constexpr uint32_t kGrey = 0x888888;
constexpr int kNickWidth = 140;
constexpr int kBars = 5;

// Command 0 is none of the ChatRowCommand values; gaps, springs, labels and pictures carry it
// because they stand for no action.
Button gap(int width = 7) {
    Button button(0);
    button.kind = Button::Fixed;
    button.width = width;
    return button;
}

Button spring() {
    Button button(0);
    button.kind = Button::Spring;
    return button;
}

/// A plain black text without background.
Button label(const char16_t* text) {
    Button button(0, String(text));
    button.noBackground = true;
    button.colors = {0x000000, 0x000000, 0x000000};
    return button;
}

/// A picture without background and with the given side padding.
Button picture(unsigned image, int left, int right) {
    Button button(0, String(), getImage(image));
    button.noBackground = true;
    button.padding = Rect{left, 0, right, 0};
    return button;
}

/// A button of the call row: the small skin.
Button callButton(int command, const char16_t* text) {
    Button button(command, String(text));
    button.backgrounds = {getImage(5046), getImage(5047), getImage(5048)};
    return button;
}

// Bar i lights once the level is above i, so level 3 lights bars 0, 1 and 2, and any level of 5 or
// more lights all five. Muted bars ignore the level.
void addBars(Vector<Button>& row, int level, bool muted, bool active) {
    for (int i = 0; i < kBars; ++i) {
        unsigned image = 0;
        if (muted) {
            image = 5080;
        } else if (active) {
            image = level > i ? 5079 : 5078;
        } else {
            image = level > i ? 5083 : 5082;
        }
        // The one pixel of padding on the right keeps neighbouring bars apart.
        row.push_back(picture(image, 0, 1));
    }
}

/// A button of the room's tool row that asks the room for something: grey and not clickable while the user
/// is not in the room, which would refuse it.
Button roomRequestButton(int command, const String& text, bool inRoom) {
    Button button(command, text);
    if (!inRoom) {
        button.colors = {kGrey, kGrey, kGrey};
        button.backgrounds = {getImage(5141), getImage(5141), getImage(5141)};
        button.enabled = false;
    }
    return button;
}

}  // namespace

Vector<Button> roomToolRow(const MucInfo& room, bool active) {
    const uint32_t textColour = active ? kActiveText : kInactiveText;
    const bool inRoom = room.userInRoom();
    Vector<Button> row;
    row.push_back(roomRequestButton(kCommandTopic, getLangString(kTextTopic), inRoom));
    // ChatView::showTopicTip finds the topic by looking for a Spring button under the pointer, so
    // a second spring in this row would show the topic's tooltip as well.
    Button topic = spring();
    // Only the pair "\r\n" becomes a space: "Rules\r\nBe kind" reads "Rules Be kind". The tooltip
    // takes the topic from the room itself and keeps its line breaks.
    topic.text = replaceAll(room.topic, String(u"\r\n"), String(u" ")).trim();
    topic.colors[0] = textColour;
    // No skin around it: a narrow margin gives the topic the letters a wide one would take.
    topic.padding = Rect{4, 0, 4, 0};
    row.push_back(topic);
    row.push_back(roomRequestButton(kCommandNickname, getLangString(kTextNickname), inRoom));
    Button nick(kCommandNickname, room.nick);
    nick.kind = Button::Fixed;
    // At most 140 pixels, and no more than the nick needs: the room left to the topic is what a
    // 400-pixel window has, and a short nick in a fixed 140 left the topic three letters.
    nick.width =
        std::min(kNickWidth, textWidth(room.nick, nick.font) + nick.padding.left + nick.padding.right);
    nick.colors[0] = textColour;
    row.push_back(nick);
    Button menu(kCommandRoomMenu, String(), getImage(5012), getImage(5013));
    menu.padding = Rect{8, 0, 8, 0};
    row.push_back(menu);
    return row;
}

Vector<Button> contactToolRow(const RosterElement& contact, const std::optional<CallState>& call, bool active,
                              bool chatShownInVideo, const String& serviceDomain) {
    Vector<Button> row;
    // An ended call (state 0) still held by the caller greys the button even for a contact with
    // voice; it is enabled again only when no call is passed in.
    if (!call || call->state == 0) {
        Button button(kCommandCall, String(u"Call"));
        if (!call && contact.voice) {
            button.icon = getImage(5015);
        } else {
            button.icon = getImage(5014);
            button.colors = {kGrey, kGrey, kGrey};
            button.backgrounds = {getImage(5141), getImage(5141), getImage(5141)};
            button.enabled = false;
        }
        row.push_back(button);
        // An incoming call that rings gets no "End Call" here, since callRow holds its "Answer"
        // and "Ignore". An outgoing one that rings falls through to the last branch and can be
        // ended.
        row.push_back(gap());
    } else if (call->state == 1 && call->incoming) {
        row.push_back(label(call->video ? u"Incoming video call" : u"Incoming voice call"));
        row.push_back(gap());
    } else {
        row.push_back(Button(kCommandEndCall, String(u"End Call"), getImage(5145)));
        row.push_back(gap());
        if (call->video && (call->state == 2 || call->state == 3)) {
            Button chat(kCommandChatInVideo, String(u"Chat"), getImage(5029));
            if (chatShownInVideo) {
                chat.colors[0] = kOrange;
            }
            row.push_back(chat);
            row.push_back(gap());
        }
    }
    // Both sides are lowered first, so the case of the JID or of the domain does not matter.
    if (!serviceDomain.isEmpty() && contact.jid.toLowerCase().endsWith(serviceDomain.toLowerCase())) {
        row.push_back(spring());
        Button link(kCommandFeedback, String(u"Any issue? Give a feedback."));
        link.noBackground = true;
        link.padding = Rect{0, 0, 0, 0};
        link.font = FontRef::get(9, FontUnderline);
        const uint32_t colour = active ? 0x0000FF : sysColorRgb(SystemColor::HotLight);
        link.colors = {colour, colour, 0xFF0000};
        row.push_back(link);
    }
    return row;
}

bool stepMeter(int& level, double& value, double& peak, int v) {
    // A level of 56 or less ends as 0, since 20 log10(56) is about 34.96; 1000 gives 60 - 35 = 25.
    // The test for v > 0 keeps the logarithm away from 0 and negative input.
    double d = v > 0 ? 20.0 * std::log10(static_cast<double>(v)) - 35.0 : -35.0;
    if (d < 0) {
        d = 0;
    }
    bool changed = false;
    // The first sound only sets the peak, as there is nothing to divide by yet. With v = 1000
    // twice, the first step leaves value 25, peak 24.75 and the level as it was; the second gives
    // (25 + 25) x 3 / 24.75 = 6.06, so 6. A silent step then gives 3, and the next 0.
    if (peak > 0) {
        const int next = static_cast<int>((value + d) * 0.5 * 6.0 / peak);
        changed = next != level;
        level = next;
    }
    value = d;
    // This must follow the level's calculation, which measures against the peak of the earlier
    // steps. The 1% fall per step lets the meter grow sensitive again after a loud moment.
    peak = std::max(d, peak) * 0.99;
    return changed;
}

Vector<Button> callRow(const CallState& call, const CallMeters& meters, bool active) {
    Vector<Button> row;
    // Hold is tested before the state, so a held call shows "Resume" whatever its state is.
    if (call.onHold) {
        row.push_back(callButton(kCommandResume, u"Resume"));
        row.push_back(label(u"On Hold"));
    } else if (call.state != 1) {
        Button mute = callButton(kCommandMute, u"Mute");
        if (call.microphoneMuted) {
            mute.colors[0] = kOrange;
        }
        row.push_back(mute);
        const unsigned microphone = call.microphoneMuted ? 5075 : (active ? 5073 : 5074);
        row.push_back(picture(microphone, 6, 3));
        addBars(row, meters.sendLevel, call.microphoneMuted, active);
        row.push_back(picture(active ? 5076 : 5077, 2, 3));
        // Muting concerns the microphone alone: the loudspeaker's bars keep following the received
        // level.
        addBars(row, meters.receiveLevel, false, active);
        row.push_back(spring());
        row.push_back(gap(5));
    } else if (call.incoming) {
        row.push_back(Button(kCommandAnswer, String(u"Answer"), getImage(5015)));
        row.push_back(gap());
        row.push_back(Button(kCommandIgnore, String(u"Ignore"), getImage(5038)));
    } else {
        row.push_back(label(u"Calling..."));
    }
    return row;
}

Vector<MenuItem> roomMenu(int affiliation) {
    Vector<MenuItem> menu;
    // An entry the user may not open is added disabled rather than left out, so the menu has the
    // same four lines for every affiliation.
    const auto entry = [&](int command, const char16_t* text, bool open) {
        MenuItem item(command, nullptr, String(text));
        item.disabled = !open;
        menu.push_back(item);
    };
    entry(kCommandOwnerList, u"Owner list", affiliation == 4);
    entry(kCommandAdminList, u"Admin list", affiliation == 4);
    entry(kCommandMemberList, u"Member list", affiliation >= 3);
    entry(kCommandBanList, u"Ban list", affiliation >= 3);
    return menu;
}

VideoPlaces placeVideo(const Rect& area) {
    const int aw = area.width() - 10;
    const int ah = area.height() - 10;
    int vw = 0;
    int vh = 0;
    // Multiplying before dividing matters in whole numbers, as 176 / 144 alone would be 1. An area
    // of 410 x 250 leaves 400 x 240; 240 x 176 / 144 is 293, less than 400, so the height decides
    // and the picture is 293 x 240.
    if (aw < ah * 176 / 144) {
        vw = aw;
        vh = aw * 144 / 176;
    } else {
        vh = ah;
        vw = ah * 176 / 144;
    }
    // The 5 puts back the margin taken off above: in that example x is the area's left + 53 + 5.
    const int x = area.left + (aw - vw) / 2 + 5;
    const int y = area.top + (ah - vh) / 2 + 5;
    VideoPlaces places;
    places.output = {x, y, x + vw, y + vh};
    // The preview keeps its 100 x 82 size however small the picture gets, matching the size
    // ChatView gives its VideoFinder.
    places.finder = {x, y + vh - 82, x + 100, y + vh};
    return places;
}

}  // namespace quorvalen
