/*
 * Maps protocol words to small integers and back by their place in fixed tables: a code is the
 * index plus one, so "admin" at index 2 is 3, and 0 stays free for a word that is not found.
 */
#include "XmppCodes.h"

namespace quorvalen {

namespace {

// Words in the order of their codes, from 1.
const char* const kSubscriptions[] = {"from", "to", "both", "remove"};
// The order is the mapping: a word put in the middle would shift the codes of those after it.
const char* const kAffiliations[] = {"outcast", "member", "admin", "owner"};
const char* const kRoles[] = {"visitor", "participant", "moderator"};

template <size_t N>
int codeOf(const char* const (&words)[N], const String& word) {
    for (size_t i = 0; i < N; ++i) {
        if (word == String(words[i])) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

template <size_t N>
String wordOf(const char* const (&words)[N], int code) {
    // The range is checked before indexing: 4 gives words[3], "owner", while 0 or 5 gives "none".
    return code >= 1 && code <= static_cast<int>(N) ? String(words[code - 1]) : String("none");
}

}  // namespace

int subscriptionFromString(const String& word) {
    return codeOf(kSubscriptions, word);
}

int affiliationFromString(const String& word) {
    return codeOf(kAffiliations, word);
}

String affiliationToString(int code) {
    return wordOf(kAffiliations, code);
}

int roleFromString(const String& word) {
    return codeOf(kRoles, word);
}

String roleToString(int code) {
    return wordOf(kRoles, code);
}

}  // namespace quorvalen
