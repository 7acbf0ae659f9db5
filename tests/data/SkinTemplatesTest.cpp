/*
 * Checks the HTML fragments that make up a chat skin and the page of the hover card, all of them
 * texts held as program resources. Selecting a skin by name fills the slots of a SkinTemplates
 * object, and text() then hands out the fragment for a slot. The tests look for placeholders, CSS
 * classes and the order of blocks, because the code that fills in the templates depends on finding
 * them. Most use an object of their own; the last one goes through the program's shared instance.
 */
#include "data/SkinTemplates.h"
#include "platform/Resources.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvalen {
namespace {

// Position 0 counts as found, so the comparison has to include it.
bool contains(const String& text, const char16_t* part) {
    return text.indexOf(String(part)) >= 0;
}

TEST(SkinTemplates, NamesAreExactAndUnknownOnesChangeNothing) {
    SkinTemplates skins;
    // The capital letter makes this an unknown name, and as nothing was selected before, every
    // slot must still be empty.
    skins.selectSkin(String(u"Classic"));
    for (int slot = 0; slot < SkinTemplates::kSlotCount; ++slot) {
        EXPECT_TRUE(skins.text(static_cast<SkinSlot>(slot)).isEmpty()) << slot;
    }
    // Pins the resource numbers and their order for the one name that is known, in lower case.
    EXPECT_EQ(skins.skins().at(String(u"classic")),
              (SkinTemplates::ResourceIds{201, 202, 203, 206, 207, 204, 319, 395}));

    skins.selectSkin(String(u"classic"));
    // Kept as a copy, so the comparison after the second call is with the text from before it.
    const String style = skins.text(SkinSlot::Style);
    EXPECT_FALSE(style.isEmpty());
    skins.selectSkin(String(u"no such skin"));
    EXPECT_EQ(skins.text(SkinSlot::Style), style);
}

TEST(SkinTemplates, ClassicSlotsHoldTheirFragments) {
    SkinTemplates skins;
    skins.selectSkin(String(u"classic"));
    const String& style = skins.text(SkinSlot::Style);
    EXPECT_TRUE(style.startsWith(String(u"<style type=\"text/css\">")));
    // These rules belong to class names used by the fragments; without a rule its fragment would
    // still appear, but unstyled.
    for (const char16_t* rule : {u"DIV.info", u"TABLE.break", u"DIV.chat DIV.Nth", u"SPAN.salutation",
                                 u"DIV.out .icon", u"A:visited { color: #800080; }"}) {
        EXPECT_TRUE(contains(style, rule)) << String(rule).toUtf8();
    }

    struct Case {
        SkinSlot slot;
        std::vector<const char16_t*> placeholders;
    };
    // Lists what each slot must offer for filling in. Lines that follow from the same sender carry
    // only the message, while the first line also needs the avatar and the sender.
    const Case cases[] = {
        {SkinSlot::IncomingFirst, {u"%avatar%", u"%sender%", u"%message%"}},
        {SkinSlot::IncomingNext, {u"%message%"}},
        {SkinSlot::OutgoingFirst, {u"%avatar%", u"%sender%", u"%message%"}},
        {SkinSlot::OutgoingNext, {u"%message%"}},
        {SkinSlot::InfoWithBreak, {u"%color%", u"%message%"}},
        {SkinSlot::Info, {u"%color%", u"%message%"}},
        {SkinSlot::RoomLine,
         {u"%timestampColor%", u"%timestamp%", u"%nicknameColor%", u"%nickname%", u"%messageColor%",
          u"%message%"}},
    };
    for (const Case& c : cases) {
        const String& text = skins.text(c.slot);
        for (const char16_t* placeholder : c.placeholders) {
            // The slot's number and the placeholder are printed on failure, since one loop covers
            // all the cases.
            EXPECT_TRUE(contains(text, placeholder))
                << static_cast<int>(c.slot) << String(placeholder).toUtf8();
        }
    }

    // The avatar is a plain picture element, not a browser-specific filter.
    for (SkinSlot first : {SkinSlot::IncomingFirst, SkinSlot::OutgoingFirst}) {
        EXPECT_TRUE(contains(skins.text(first), u"<img src='%avatar%'"));
        EXPECT_FALSE(contains(skins.text(first), u"filter"));
    }
    EXPECT_TRUE(contains(skins.text(SkinSlot::IncomingFirst), u"<div class='chat in'>"));
    EXPECT_TRUE(contains(skins.text(SkinSlot::OutgoingFirst), u"<div class='chat out'>"));
    // Direction shows only in the first line's class, "in" or "out"; the lines that follow are the
    // same both ways.
    EXPECT_EQ(skins.text(SkinSlot::IncomingNext), skins.text(SkinSlot::OutgoingNext));
    // A break is a table across the page, which the page places below the avatars before it.
    const String pageBreak(u"<table class='break' width='100%' cellspacing='0' cellpadding='0'><tr><td "
                           u"style='font-size: 1px'></td></tr></table>");
    // The two info slots may differ by the leading break alone, so a change to one fragment has to
    // be made in the other too.
    EXPECT_EQ(skins.text(SkinSlot::InfoWithBreak), pageBreak + skins.text(SkinSlot::Info));
    for (SkinSlot first : {SkinSlot::IncomingFirst, SkinSlot::OutgoingFirst}) {
        EXPECT_TRUE(skins.text(first).startsWith(pageBreak));
    }
    // Further lines of a sender are lines of a chat, which the "DIV.chat DIV.Nth" rule indents and spaces.
    EXPECT_EQ(skins.text(SkinSlot::IncomingNext), String(u"<div class='chat'><div class='msg Nth'>%message%</div></div>"));
}

TEST(SkinTemplates, HoverCardPageHasItsBlocksAndPlaceholders) {
    // This page belongs to no skin slot, so it is loaded directly by its resource number.
    const String page = loadResourceText(String(u"SKIN"), kHoverCardTemplate);
    for (const char16_t* part : {u"<style", u"id='scrollableContent'", u"id='fixedContent'", u"%name%",
                                 u"%jid%", u"%statusText%", u"%avatarIcon%", u"%statusIcon%"}) {
        EXPECT_TRUE(contains(page, part)) << String(part).toUtf8();
    }
    // The fixed block (line and address) follows the scrollable one.
    const int scrollable = page.indexOf(String(u"id='scrollableContent'"));
    // The positions stand in for the page's structure: the status text must come after the start
    // of the scrollable block, and the address after the start of the fixed one.
    const int fixed = page.indexOf(String(u"id='fixedContent'"));
    EXPECT_LT(scrollable, page.indexOf(String(u"%statusText%")));
    EXPECT_LT(scrollable, fixed);
    EXPECT_LT(fixed, page.indexOf(String(u"%jid%")));
}

TEST(SkinTemplates, ProgramTemplatesServeTheFreeFunction) {
    // The free function has no object of its own to fill, so its effect must show in the shared
    // instance.
    selectSkin(String(u"classic"));
    EXPECT_TRUE(contains(SkinTemplates::instance().text(SkinSlot::RoomLine), u"%nicknameColor%"));
}

}  // namespace
}  // namespace quorvalen
