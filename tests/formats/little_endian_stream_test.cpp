/*
 * Checks that integers are read and written lowest byte first, and that reading past the end
 * throws the text given to that reader. The reads share one position, so their order has to match
 * the byte layout. Failing reads go through a helper that turns the exception into its message.
 */
#include "formats/little_endian_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace velmor {
namespace {

// The callback is a plain function pointer, so the lambdas passed in cannot capture. The fixed
// text at the end makes a read that fails to throw show up as a mismatch.
std::string overrun(LittleEndianReader& reader, void (*read)(LittleEndianReader&)) {
    try {
        read(reader);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(LittleEndianReader, ReadsLowByteFirstAndThrowsItsOwnMessage) {
    const std::array<std::uint8_t, 15> bytes = {0x01, 0x34, 0x12, 0x44, 0x33, 0x22, 0x11, 1, 2, 3, 4, 5, 6, 7, 8};
    LittleEndianReader reader(bytes, "TGA data ended unexpectedly");
    EXPECT_EQ(reader.read_u8(), 0x01);
    EXPECT_EQ(reader.read_u16(), 0x1234);
    EXPECT_EQ(reader.read_u32(), 0x11223344u);
    EXPECT_EQ(reader.read_u64(), 0x0807060504030201u);
    EXPECT_EQ(reader.position(), 15u);
    EXPECT_EQ(reader.remaining(), 0u);
    reader.skip(0);
    EXPECT_EQ(overrun(reader, [](LittleEndianReader& r) { (void)r.read_u8(); }), "TGA data ended unexpectedly");

    const std::array<std::uint8_t, 7> seven{};
    // Three bytes hold one u16 and leave a single byte, so the second u16 fails although the data
    // is not yet used up.
    LittleEndianReader short_reader(std::span<const std::uint8_t>(seven.data(), 3), "A");
    EXPECT_EQ(short_reader.read_u16(), 0);
    EXPECT_EQ(overrun(short_reader, [](LittleEndianReader& r) { (void)r.read_u16(); }), "A");
    LittleEndianReader other(seven, "B");
    // Seven bytes are one short of a u64.
    EXPECT_EQ(overrun(other, [](LittleEndianReader& r) { (void)r.read_u64(); }), "B");
    LittleEndianReader empty(std::span<const std::uint8_t>(), "C");
    empty.skip(0);
    EXPECT_EQ(overrun(empty, [](LittleEndianReader& r) { (void)r.read_u8(); }), "C");
    EXPECT_EQ(overrun(empty, [](LittleEndianReader& r) { r.skip(1); }), "C");
}

TEST(LittleEndianWriter, AppendsLowByteFirst) {
    LittleEndianWriter writer;
    writer.write_u16(0x1234);
    writer.write_u32(0x11223344);
    writer.write_u8(7);
    const std::array<std::uint8_t, 2> tail = {9, 8};
    writer.write_bytes(tail);
    EXPECT_EQ(writer.bytes(), (std::vector<std::uint8_t>{0x34, 0x12, 0x44, 0x33, 0x22, 0x11, 7, 9, 8}));
}

}  // namespace
}  // namespace velmor
