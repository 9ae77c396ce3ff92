// MD5 against the test suite of RFC 1321 and inputs whose padding straddles
// one and two final blocks.

#include "formats/pdf/md5.h"
#include "pdf_test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::pdf {
namespace {

using sample::hex;

// Checks md5() by comparing its digest, turned into hexadecimal text, with known values. The first
// test takes published messages from empty up to 80 characters, the last of which needs a second
// 64-byte block. The second test generates bytes at lengths where the padding changes the number
// of blocks.
TEST(Md5, Rfc1321TestSuite) {
    const struct {
        std::string_view message;
        std::string_view digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(md5({reinterpret_cast<const std::uint8_t*>(c.message.data()), c.message.size()})), c.digest)
            << c.message;
    }
}

// Padding adds one byte and an 8-byte length. So 55 bytes fill one block exactly (55 + 9 = 64) and
// 56 spill into a second; likewise 119 fills two blocks and 120 needs a third.
TEST(Md5, LengthsAroundTheBlockBoundaries) {
    // Digests computed by Python's hashlib over the bytes (7 i + 3) mod 256.
    const struct {
        std::size_t length;
        std::string_view digest;
    } cases[] = {
        {55, "52c0e574e1198de5fe3f8f11440dcb1b"},  {56, "46c9907fc908ee68b1e7b8e71286a518"},
        {57, "1c805dd236c35cab25fcb1bc73802c51"},  {63, "a62f6d59e837867693f042f5b8f5a236"},
        {64, "7160b8fb5e9e4023d549c3971fbaeead"},  {65, "70bd662e7aefbda85a0f7244167b7897"},
        {119, "e84905d4214f4d1ca56c2cdcc152b143"}, {120, "e3eb5a6c8669ea01a8c185b8abc8a5dc"},
        {128, "10b2da1a82f16d99a81a7203fe9f02cb"}, {1000, "10046f077f2082ac19676b8079f1cb1a"},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes(c.length);
        for (std::size_t i = 0; i < c.length; ++i) {
            // Must stay in step with the formula the digests were computed from: 3, 10, 17 and so
            // on, repeating after 256 bytes.
            bytes[i] = static_cast<std::uint8_t>((i * 7 + 3) % 256);
        }
        EXPECT_EQ(hex(md5(bytes)), c.digest) << c.length;
    }
}

}  // namespace
}  // namespace velmor::pdf
