/*
 * Checks how 16 given bytes become a version 4 UUID in text, and how such text is recognised. The
 * bytes are passed in rather than drawn inside, which makes each result predictable. The ids made
 * in the first test are also fed to isLowerCase, so the two functions are held to the same form.
 */
#include "PelloroCore/Uuid.h"

#include <gtest/gtest.h>

using namespace pelloro;

TEST(Uuid, Version4SetsTheVersionAndVariantOverTheRandomBits) {
    struct Case {
        Uuid::Bytes random;
        Uuid::Letters letters;
        const char* id;
    };
    // Only six bits are overwritten: the high half of byte 6 becomes 4, and the top two bits of
    // byte 8 become binary 10. In the first case 0x06 turns into 0x46 and 0x08 into 0x88; in the
    // last, 0x12 turns into 0x42 and 0x56 into 0x96.
    const Case cases[] = {
        {{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f},
         Uuid::Letters::lower,
         "00010203-0405-4607-8809-0a0b0c0d0e0f"},
        {{}, Uuid::Letters::lower, "00000000-0000-4000-8000-000000000000"},
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
         Uuid::Letters::lower,
         "ffffffff-ffff-4fff-bfff-ffffffffffff"},
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
         Uuid::Letters::upper,
         "FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF"},
        {{0xde, 0xad, 0xbe, 0xef, 0xca, 0xfe, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0, 0x11, 0x22},
         Uuid::Letters::upper,
         "DEADBEEF-CAFE-4234-9678-9ABCDEF01122"},
    };
    for (const auto& c : cases) {
        const auto id = Uuid::version4(c.random, c.letters);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(Uuid::isLowerCase(id), c.letters == Uuid::Letters::lower) << id;
    }
}

TEST(Uuid, IsLowerCaseWantsTheWholeForm) {
    // Several wrong forms keep the right length of 36, such as the one with a hyphen moved to the
    // end and the one in braces, so a check of length alone would let them through.
    const std::pair<const char*, bool> cases[] = {
        {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"0f8fad5b-d9cb-169f-0165-70867728950e", true}, // any version or variant
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", false},
        {"0f8fad5b-d9cb-469f-a165-70867728950", false},
        {"0f8fad5b-d9cb-469f-a165-70867728950e0", false},
        {"0f8fad5bd9cb-469f-a165-70867728950e-", false},
        {"0f8fad5b-d9cb-469f-a165-70867728950g", false},
        {"{f8fad5b-d9cb-469f-a165-70867728950}", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Uuid::isLowerCase(text), expected) << text;
}
