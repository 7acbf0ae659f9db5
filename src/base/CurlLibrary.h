#pragma once

#include <curl/curl.h>

namespace quorvalen {

/// The functions of libcurl that HTTP requests use. The library is loaded, and initialised, with the first
/// request rather than with the program: most starts make none before the main window shows, and libcurl
/// brings some forty libraries (TLS, Kerberos, LDAP, SSH) into memory with it.
struct CurlLibrary {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
};

/// libcurl, loaded and initialised on the first call; null when it cannot be loaded (the reason is written
/// to standard error once). Any thread; the library stays loaded for the life of the process.
const CurlLibrary* curlLibrary();

}  // namespace quorvalen
