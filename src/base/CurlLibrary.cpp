/*
 * Loads libcurl at run time and hands out one shared table of its functions. The first call does
 * the loading while concurrent callers wait for it; the outcome is kept, so a failed load is not
 * tried again.
 */
#include "CurlLibrary.h"

#include <cstdio>
#include <dlfcn.h>
#include <mutex>

namespace quorvalen {

namespace {

/// The library's name with its ABI version, as the run-time package installs it.
constexpr const char* kLibraryName = "libcurl.so.4";

// The type of the table's field sets the cast, so each symbol gets the signature curl's header
// declares.
template <typename Function>
bool resolve(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

CurlLibrary* load() {
    void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "Quorvalen: cannot load %s: %s\n", kLibraryName, dlerror());
        return nullptr;
    }
    static CurlLibrary library;
    if (!resolve(handle, "curl_global_init", library.globalInit) ||
        !resolve(handle, "curl_easy_init", library.easyInit) ||
        !resolve(handle, "curl_easy_setopt", library.easySetopt) ||
        !resolve(handle, "curl_easy_perform", library.easyPerform) ||
        !resolve(handle, "curl_easy_getinfo", library.easyGetinfo) ||
        !resolve(handle, "curl_easy_cleanup", library.easyCleanup) ||
        !resolve(handle, "curl_slist_append", library.slistAppend) ||
        !resolve(handle, "curl_slist_free_all", library.slistFreeAll)) {
        std::fprintf(stderr, "Quorvalen: %s lacks a function: %s\n", kLibraryName, dlerror());
        return nullptr;
    }
    // Runs inside the once-only load, so it is finished before a caller can reach `easyInit`
    // through the returned table.
    library.globalInit(CURL_GLOBAL_DEFAULT);
    return &library;
}

}  // namespace

const CurlLibrary* curlLibrary() {
    static std::once_flag once;
    static const CurlLibrary* library = nullptr;
    std::call_once(once, [] { library = load(); });
    return library;
}

}  // namespace quorvalen
