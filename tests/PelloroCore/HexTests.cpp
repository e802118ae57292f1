// Bytes as lower-case hex, two digits a byte, whatever their value.
#include "PelloroCore/Hex.h"

#include <gtest/gtest.h>
#include <vector>

namespace pelloro {
namespace {

TEST(Hex, WritesTwoLowerCaseDigitsAByte) {
    struct Case {
        std::vector<unsigned char> bytes;
        std::string text;
    };
    const Case cases[] = {
        {{}, ""},
        {{0x00}, "00"},
        {{0x0f, 0xf0}, "0ff0"},
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}, "0123456789abcdef"},
        {{0xff, 0x7f, 0x80}, "ff7f80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex::encode(c.bytes), c.text) << c.text;
}

} // namespace
} // namespace pelloro
