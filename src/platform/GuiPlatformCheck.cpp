/*
 * Tests whether the selected Qt platform plugin can be found and, for xcb, whether the X display
 * accepts a connection. The plugin test comes first, so a missing plugin gives 3 whatever the
 * display's state; reason is written only with a nonzero result.
 */
#include "GuiPlatformCheck.h"

#include <QLibraryInfo>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <xcb/xcb.h>

namespace quorvalen {

namespace {

std::string platformName() {
    const char* value = std::getenv("QT_QPA_PLATFORM");
    std::string name = value != nullptr ? value : "";
    // Only the first choice counts, without its options: "wayland;xcb" gives "wayland" and
    // "xcb:a=b" gives "xcb".
    name = name.substr(0, name.find_first_of(":;"));
    return name.empty() ? "xcb" : name;
}

bool pluginInstalled(const std::string& name) {
    std::string folders = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms";
    if (const char* extra = std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH")) {
        folders = std::string(extra) + ":" + folders;
    }
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string plugin = folders.substr(start, end - start) + "/libq" + name + ".so";
        struct stat info {};
        // An empty part of the list is skipped, as it would turn into a path in the root folder:
        // "/a::/b" looks in "/a" and "/b" only.
        if (end > start && stat(plugin.c_str(), &info) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

int checkGuiPlatform(std::string& reason) {
    const std::string name = platformName();
    if (!pluginInstalled(name)) {
        reason = "no Qt platform plugin \"" + name + "\" is installed";
        return 3;
    }
    if (name != "xcb") {
        return 0;
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        reason = "no X display: DISPLAY is not set";
        return 1;
    }
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    // xcb_connect returns an object even when it fails, so it is released on both paths, after its
    // error state has been read.
    xcb_disconnect(connection);
    if (!connected) {
        reason = std::string("no X display: cannot connect to ") + display;
        return 2;
    }
    return 0;
}

}  // namespace quorvalen
