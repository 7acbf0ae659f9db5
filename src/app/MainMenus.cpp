/*
 * Builds the item lists of two menus from the state passed in, keeping nothing between calls, so a
 * caller must ask again after an option or the connection changes. What identifies an entry is its
 * number and not its place in the list: 55125 less kFirstMenuCommand is index 24, though it stands
 * first. Entries can therefore be reordered freely, but not renumbered.
 */
#include "app/MainMenus.h"

#include "data/Settings.h"

namespace quorvalen {

namespace {

constexpr int kTextSortByName = 155;
constexpr int kTextShowOffline = 152;

MenuItem entry(int value, const char16_t* text, bool disabled = false) {
    MenuItem item(value, nullptr, String(text));
    item.disabled = disabled;
    return item;
}

MenuItem checkEntry(int value, const String& text, bool checked) {
    MenuItem item(value, nullptr, text);
    item.checked = checked;
    return item;
}

}  // namespace

// Unavailable entries are disabled and not left out, so the menu has the same shape in every
// state.
Vector<MenuItem> mainMenuItems(bool contactListVisible, bool hasPersonalPage, bool connectionReady) {
    return std::vector<MenuItem>{
        entry(55125, u"Connection settings"),
        MenuItem::makeSeparator(),
        entry(55115, u"HALVERMOSS personal page", !(contactListVisible && hasPersonalPage)),
        entry(55129, u"Change password", !connectionReady),
        entry(55127, u"Credits and services", !connectionReady),
        entry(55126, u"Service discovery", !connectionReady),
        MenuItem::makeSeparator(),
        entry(55101, u"About..."),
        MenuItem::makeSeparator(),
        entry(55102, u"Exit"),
    };
}

Vector<MenuItem> viewMenuItems(const Settings& settings, const std::function<String(int)>& lang) {
    const auto text = [&lang](int n, const char16_t* fallback) {
        // The fallback covers two cases: no lookup function, which must not be called, and a
        // lookup that finds only an empty text.
        const String found = lang ? lang(n) : String();
        return found.isEmpty() ? String(fallback) : found;
    };
    return std::vector<MenuItem>{
        checkEntry(55109, String(u"Show one page"), settings.showOnePage),
        checkEntry(55105, text(kTextSortByName, u"Sort by name"), !settings.sortStatus),
        checkEntry(55107, String(u"Show pictures"), settings.showAvatars),
        checkEntry(55106, text(kTextShowOffline, u"Show offline"), settings.showOffline),
    };
}

}  // namespace quorvalen
