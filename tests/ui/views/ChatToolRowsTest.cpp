// The chat window's rows as tables: the tool row of a contact by its call, the call row by the call's
// state, the level meters' steps, the video's fit and the room menu by the user's affiliation.
#include "support/StringPrinter.h"

#include "app/MucInfo.h"
#include "data/ImageTable.h"
#include "data/LanguageTable.h"
#include "ui/views/ChatToolRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvalen {
namespace {

/// The row in short: per button its command, or "text" for a label, "gap"/"spring" for fillers.
std::vector<std::string> shape(const Vector<Button>& row) {
    // The order of the checks matters: a spring can carry text, as a room's topic does, and has to
    // be recognised before the label check, which would otherwise claim it.
    std::vector<std::string> out;
    for (const Button& b : row) {
        if (b.kind == Button::Spring) {
            out.push_back(b.text.isEmpty() ? "spring" : "spring:" + b.text.toUtf8());
        } else if (b.kind == Button::Fixed && b.text.isEmpty()) {
            // The width is part of the word, so a gap of 7 pixels reads "gap7" and a changed width
            // fails the comparison.
            out.push_back("gap" + std::to_string(b.width));
        } else if (b.commandId == 0 && !b.text.isEmpty()) {
            // The quotes tell a label from a button: an incoming call's label reads "\"Incoming
            // voice call\"", while the Call button reads "55002:Call".
            out.push_back("\"" + b.text.toUtf8() + "\"");
        } else if (b.commandId == 0) {
            // This says nothing of which picture it is; pictures() below tells them apart.
            out.push_back("image");
        } else {
            out.push_back(std::to_string(b.commandId) + (b.text.isEmpty() ? "" : ":" + b.text.toUtf8()));
        }
    }
    return out;
}

RosterElementContainer contact(const char* jid, bool voice) {
    RosterElementContainer element(new RosterElement);
    element->jid = jid;
    element->voice = voice;
    return element;
}

// Hold and mute keep their defaults; tests that need them set them on the returned copy.
CallState call(int state, bool incoming, bool video) {
    CallState c;
    c.state = state;
    c.incoming = incoming;
    c.video = video;
    c.sessionId = u"s1";
    return c;
}

using Row = std::vector<std::string>;

TEST(ChatToolRowsTest, ContactToolRowFollowsTheCall) {
    struct Case {
        const char* name;
        bool voice;
        std::optional<CallState> call;
        Row row;
    };
    // Two things decide the row: a call ringing in leaves a label without a button, since it is
    // answered in the call row, and "Chat" needs both video and a state of at least 2. That is why
    // "video ringing out" has End Call alone.
    const std::vector<Case> cases = {
        {"no call, voice", true, std::nullopt, {"55002:Call", "gap7"}},
        {"no call, no voice", false, std::nullopt, {"55002:Call", "gap7"}},
        {"ended call", true, call(0, false, false), {"55002:Call", "gap7"}},
        {"ringing in, voice", true, call(1, true, false), {"\"Incoming voice call\"", "gap7"}},
        {"ringing in, video", true, call(1, true, true), {"\"Incoming video call\"", "gap7"}},
        {"ringing out", true, call(1, false, false), {"55018:End Call", "gap7"}},
        {"accepted", true, call(2, false, false), {"55018:End Call", "gap7"}},
        {"video ringing out", true, call(1, false, true), {"55018:End Call", "gap7"}},
        {"video accepted", true, call(2, true, true), {"55018:End Call", "gap7", "55023:Chat", "gap7"}},
        {"video established", true, call(3, true, true), {"55018:End Call", "gap7", "55023:Chat", "gap7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector<Button> row = contactToolRow(*contact("bob@example.org", c.voice), c.call, true, false,
                                                  String(u"quorvalen.example"));
        EXPECT_EQ(shape(row), c.row);
        const Button& first = row.front();
        if (first.commandId == kCommandCall) {
            // Only a contact with voice and no call at all can be called.
            const bool callable = c.voice && !c.call;
            // A call in state 0 still counts as a call here: "ended call" has voice and shows the
            // same row as "no call, voice", yet its button is disabled and takes image 5014
            // instead of 5015.
            EXPECT_EQ(first.enabled, callable);
            EXPECT_EQ(first.icon, getImage(callable ? 5015 : 5014));
            if (!callable) {
                EXPECT_EQ(first.colors, (std::array<uint32_t, 3>{0x888888, 0x888888, 0x888888}));
                EXPECT_EQ(first.backgrounds[0], getImage(5141));
            }
        }
    }

    // "Chat" is orange while the chat shows in the video.
    const Vector<Button> shown =
        contactToolRow(*contact("bob@example.org", true), call(2, false, true), true, true, String());
    // Index 2 is "Chat", after End Call and the gap. The two rows differ in the fourth argument
    // alone, so the colour can come from nothing else.
    EXPECT_EQ(shown[2].colors[0], 0xCD8C03u);
    const Vector<Button> hidden =
        contactToolRow(*contact("bob@example.org", true), call(2, false, true), true, false, String());
    EXPECT_NE(hidden[2].colors[0], 0xCD8C03u);
}

TEST(ChatToolRowsTest, FeedbackLinkOnlyForTheServicesContacts) {
    struct Case {
        const char* jid;
        const char* domain;
        bool link;
    };
    // The second case shows that letter case does not matter in the domain. The last shows that an
    // empty service domain gives an ordinary contact no link.
    const Case cases[] = {
        {"service@quorvalen.example", "quorvalen.example", true},
        {"Support@Quorvalen.Example", "quorvalen.example", true},
        {"bob@example.org", "quorvalen.example", false},
        {"bob@example.org", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jid);
        const Vector<Button> active = contactToolRow(*contact(c.jid, true), std::nullopt, true, false, String(c.domain));
        // The spring takes the free width between Call and the link, which pushes the link to the
        // far end of the row.
        const Row expected = c.link ? Row{"55002:Call", "gap7", "spring", "55131:Any issue? Give a feedback."}
                                    : Row{"55002:Call", "gap7"};
        EXPECT_EQ(shape(active), expected);
        if (c.link) {
            EXPECT_EQ(active.back().colors, (std::array<uint32_t, 3>{0x0000FF, 0x0000FF, 0xFF0000}));
            EXPECT_TRUE(active.back().noBackground);
        }
    }
}

TEST(ChatToolRowsTest, RoomToolRowShowsTopicOnOneLineAndTheNick) {
    selectLanguage(u"en");
    MucInfo room;
    // Blanks at both ends and a line break inside: the ends are trimmed and the break becomes one
    // blank, giving "Plans for today".
    room.topic = u"  Plans\r\nfor today ";
    room.nick = u"alice";
    const Vector<Button> active = roomToolRow(room, true);
    // Command 55307 comes twice, on the caption "Nickname" and on the nick itself, so index 3 is
    // the nick. The last button has an icon and no text, hence the bare number.
    EXPECT_EQ(shape(active),
              (Row{"55305:Topic", "spring:Plans for today", "55307:Nickname", "55307:alice", "55001"}));
    EXPECT_EQ(active[1].colors[0], 0x14316Bu);
    // The nick takes what it needs, at most 140 pixels: the rest of the row is the topic's.
    EXPECT_EQ(active[3].width,
              textWidth(u"alice", active[3].font) + active[3].padding.left + active[3].padding.right);
    EXPECT_LT(active[3].width, 140);
    room.nick = u"a nick much longer than the row can give it";
    // Here the text would need more than the limit, so the width stops at exactly 140 and the
    // topic keeps the rest.
    EXPECT_EQ(roomToolRow(room, true)[3].width, 140);
    EXPECT_EQ(active[4].icon, getImage(5012));
    const Vector<Button> inactive = roomToolRow(room, false);
    EXPECT_EQ(inactive[1].colors[0], 0x6B7365u);
    EXPECT_EQ(inactive[3].colors[0], 0x6B7365u);
}

/// The pictures of a call row from its first picture on.
std::vector<unsigned> pictures(const Vector<Button>& row) {
    std::vector<unsigned> ids;
    for (const Button& b : row) {
        if (b.commandId == 0 && b.text.isEmpty() && b.icon != nullptr) {
            for (unsigned id : {5073u, 5074u, 5075u, 5076u, 5077u, 5078u, 5079u, 5080u, 5082u, 5083u}) {
                // Images are compared by address, which works as long as getImage returns the same
                // object for the same number. A picture outside the list is left out, so it shows
                // up as a shorter result.
                if (b.icon == getImage(id)) {
                    ids.push_back(id);
                }
            }
        }
    }
    return ids;
}

TEST(ChatToolRowsTest, CallRowFollowsTheCallsState) {
    // With five bars to a meter, these levels light two bars for sending and four for receiving;
    // unequal values reveal swapped meters.
    CallMeters meters;
    meters.sendLevel = 2;
    meters.receiveLevel = 4;
    // The twelve images are two groups of six: one picture for the direction, then its five bars.
    const Row mute = {"55021:Mute", "image", "image", "image", "image", "image", "image",
                      "image", "image", "image", "image", "image", "image", "spring", "gap5"};

    const Vector<Button> talking = callRow(call(3, false, false), meters, true);
    EXPECT_EQ(shape(talking), mute);
    // Read as 5073 with two lit (5079) and three unlit (5078) bars, then 5076 with four lit and
    // one unlit.
    EXPECT_EQ(pictures(talking), (std::vector<unsigned>{5073, 5079, 5079, 5078, 5078, 5078, 5076, 5079, 5079,
                                                        5079, 5079, 5078}));
    EXPECT_NE(talking[0].colors[0], 0xCD8C03u);
    EXPECT_EQ(talking[0].backgrounds[0], getImage(5046));

    // An accepted call (state 2) gets the same row as an established one. The lit counts stay 2
    // and 4; the window being inactive changes just the set of pictures.
    const Vector<Button> inactive = callRow(call(2, false, false), meters, false);
    EXPECT_EQ(pictures(inactive), (std::vector<unsigned>{5074, 5083, 5083, 5082, 5082, 5082, 5077, 5083, 5083,
                                                         5083, 5083, 5082}));

    CallState muted = call(3, false, false);
    muted.microphoneMuted = true;
    const Vector<Button> mutedRow = callRow(muted, meters, true);
    EXPECT_EQ(mutedRow[0].colors[0], 0xCD8C03u);
    // Muting turns all five sending bars to 5080 although sendLevel is still 2, and leaves the
    // receiving half as it was.
    EXPECT_EQ(pictures(mutedRow), (std::vector<unsigned>{5075, 5080, 5080, 5080, 5080, 5080, 5076, 5079, 5079,
                                                         5079, 5079, 5078}));

    CallState held = call(3, false, false);
    held.onHold = true;
    // Hold replaces Mute and both meters, although the state is still 3.
    EXPECT_EQ(shape(callRow(held, meters, true)), (Row{"55022:Resume", "\"On Hold\""}));
    EXPECT_EQ(shape(callRow(call(1, true, false), meters, true)), (Row{"55019:Answer", "gap7", "55020:Ignore"}));
    EXPECT_EQ(shape(callRow(call(1, false, false), meters, true)), (Row{"\"Calling...\""}));
}

TEST(ChatToolRowsTest, MeterStepsFromTheEnginesLevels) {
    // These three carry the meter from one step to the next. A step adds the previous value to the
    // new one, multiplies by 3 and divides by the peak; it returns whether the level changed.
    int level = 0;
    double value = 0;
    double peak = 0;
    // The first sample above the floor only sets the peak.
    EXPECT_FALSE(stepMeter(level, value, peak, 100));  // d = 40 - 35 = 5
    EXPECT_EQ(level, 0);
    EXPECT_DOUBLE_EQ(value, 5.0);
    EXPECT_DOUBLE_EQ(peak, 5.0 * 0.99);
    // The same again: (5 + 5) x 3 / 4.95 = 6.06 gives 6.
    EXPECT_TRUE(stepMeter(level, value, peak, 100));
    EXPECT_EQ(level, 6);
    // Silence gives d 0: (5 + 0) x 3 / peak.
    const double before = peak;
    // The peak was read before the step because the level is divided by the peak as it stood then.
    // With a peak of 4.95 that is 15 / 4.95 = 3.03, so the level falls from 6 to 3.
    EXPECT_TRUE(stepMeter(level, value, peak, 0));
    EXPECT_EQ(level, static_cast<int>(5.0 * 3 / before));
    EXPECT_DOUBLE_EQ(value, 0.0);
    // Below the floor (20 log10(10) - 35 < 0) counts as 0.
    stepMeter(level, value, peak, 10);
    // 20 log10(10) is 20, and 20 - 35 = -15 is raised to 0. With the previous value also 0, the
    // sum and so the level are 0.
    EXPECT_DOUBLE_EQ(value, 0.0);
    EXPECT_EQ(level, 0);
    EXPECT_FALSE(stepMeter(level, value, peak, 0));  // unchanged level
}

TEST(ChatToolRowsTest, VideoKeepsThePictureShape) {
    struct Case {
        Rect area;
        Rect output;
    };
    // 410 x 200 after the 5-pixel inset: 244 x 200; 200 x 410: 200 x 163.
    const Case cases[] = {
        {{0, 60, 420, 270}, {88, 65, 332, 265}},
        {{0, 60, 210, 480}, {5, 188, 205, 351}},
    };
    for (const Case& c : cases) {
        // The areas are given by their edges, so the first is 420 x 210. Its height decides: 200 x
        // 176 / 144 = 244, centred at 5 + (410 - 244) / 2 = 88. In the second the width decides:
        // 200 x 144 / 176 = 163, with the top at 65 + 123 = 188.
        const VideoPlaces places = placeVideo(c.area);
        EXPECT_EQ(places.output.left, c.output.left);
        EXPECT_EQ(places.output.top, c.output.top);
        EXPECT_EQ(places.output.width(), c.output.width());
        EXPECT_EQ(places.output.height(), c.output.height());
        // The preview shares the picture's lower-left corner and keeps its size of 100 x 82 in
        // both areas, however large the picture is.
        EXPECT_EQ(places.finder.left, places.output.left);
        EXPECT_EQ(places.finder.bottom, places.output.bottom);
        EXPECT_EQ(places.finder.width(), 100);
        EXPECT_EQ(places.finder.height(), 82);
    }
}

TEST(ChatToolRowsTest, RoomMenuOpensByAffiliation) {
    struct Case {
        int affiliation;
        std::vector<bool> enabled;  ///< owner, admin, member, ban list
    };
    // The steps are cumulative: nothing up to 2, the member and ban lists from 3, the owner and
    // admin lists as well at 4.
    const Case cases[] = {{0, {false, false, false, false}},
                          {2, {false, false, false, false}},
                          {3, {false, false, true, true}},
                          {4, {true, true, true, true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.affiliation);
        const Vector<MenuItem> menu = roomMenu(c.affiliation);
        // Entries out of reach are disabled, not dropped, so there are four for each affiliation;
        // the indexing below depends on it.
        ASSERT_EQ(menu.size(), 4u);
        const std::vector<int> values = {55308, 55309, 55310, 55311};
        const std::vector<std::string> texts = {"Owner list", "Admin list", "Member list", "Ban list"};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(menu[i].value, values[i]);
            EXPECT_EQ(menu[i].text.toUtf8(), texts[i]);
            EXPECT_EQ(!menu[i].disabled, c.enabled[i]);
        }
    }
}

}  // namespace
}  // namespace quorvalen
