#include "SecretMask.h"  // tools/xmpp-cli

#include <gtest/gtest.h>

#include <string>

TEST(SecretMaskTest, CandidateUserNamesAndPasswordsAreMaskedWhereverTheyStand) {
    struct Row {
        std::string in;
        std::string out;
    } rows[] = {
        {"<candidate username='AUDI00001A2B3C4D' password='PASS00004E5F6A7B' port='5'/>",
         "<candidate username='AUDI********' password='***' port='5'/>"},
        {"<p:candidate p:username=\"AUDI0000'1A2B3C4\" PASSWORD = \"x'y\"/>",
         "<p:candidate p:username=\"AUDI********\" PASSWORD = \"***\"/>"},
        {"<c username\n=\t'abcdefgh'/>", "<c username\n=\t'ab********'/>"},
        // Short names keep a quarter of their characters at most.
        {"<c username='abc' password=''/>", "<c username='********' password='***'/>"},
        // Names that only contain the words, and escaped quotes, are left alone; text that reads like the
        // attribute is masked too.
        {"<x usernames='keep' my_password='keep' a='username=&apos;z&apos;'>password='PASS0000'</x>",
         "<x usernames='keep' my_password='keep' a='username=&apos;z&apos;'>password='***'</x>"},
        // An unterminated value is masked to the end.
        {"<c password='PASS0000", "<c password='***"},
        {"", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(quorvalen::maskCheckSecrets(row.in), row.out) << row.in;
    }
}
