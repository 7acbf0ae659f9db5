/*
 * Keeps one mutex-guarded list of URLs for the process and mirrors it to a config file. Loading
 * appends the file's lines to the list, replacing filters the new URLs and rewrites the file, and
 * reading hands out a copy, so callers never hold a reference into the guarded list.
 */
#include "AddressListUrls.h"

#include "data/ConfigFile.h"

#include <algorithm>
#include <mutex>

namespace quorvalen {

namespace {

struct UrlList {
    std::mutex mutex;
    Vector<String> list;
};

UrlList& urlList() {
    static UrlList state;
    return state;
}

bool isHttpsUrl(const String& url) {
    const String scheme("https://");
    if (url.length() <= scheme.length() || url.substring(0, scheme.length()).toLowerCase() != scheme) {
        return false;
    }
    const std::u16string& units = url.units();
    return std::none_of(units.begin(), units.end(), [](char16_t u) { return u <= 0x20 || u == 0x7F; });
}

}  // namespace

void loadUrlList() {
    const Vector<String> lines = readConfigLines("url.txt");
    UrlList& state = urlList();
    std::lock_guard lock(state.mutex);
    for (const String& line : lines) {
        const String url = line.trim();
        if (!url.isEmpty()) {
            state.list.push_back(url);
        }
    }
}

bool setUrlList(const Vector<String>& urls) {
    Vector<String> accepted;
    std::copy_if(urls.begin(), urls.end(), std::back_inserter(accepted), isHttpsUrl);
    // An empty input gets past this test and clears both list and file.
    if (accepted.empty() && !urls.empty()) {
        return false;
    }
    UrlList& state = urlList();
    // Held until the file is written, so that two concurrent replacements cannot leave memory and
    // file with different lists.
    std::lock_guard lock(state.mutex);
    state.list = std::move(accepted);
    String text;
    for (const String& url : state.list) {
        text += url + "\r\n";
    }
    writeConfigFile("url.txt", text);
    return true;
}

Vector<String> getUrlList() {
    UrlList& state = urlList();
    std::lock_guard lock(state.mutex);
    return state.list;
}

}  // namespace quorvalen
