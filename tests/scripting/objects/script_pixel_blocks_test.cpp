/*
 * Script values are turned into rectangles and pixel blocks, and gray coverage buffers are placed
 * and combined, all without a window or a document. The reader tests evaluate object literals in a
 * bare script engine and expect either a value or a message that starts with the calling
 * function's name. The buffer tests need no engine: they lay a block over a rectangle and then
 * check the arithmetic that merges incoming coverage with the current one.
 */
#include "scripting/objects/script_pixel_blocks.h"

#include <gtest/gtest.h>

#include <QJSEngine>

#include <cstdint>
#include <vector>

#include "core/model/pixel_format.h"
#include "support/qt_print.h"

namespace velmor::ui {
namespace {

struct PixelBlockReaders : testing::Test {
    QJSEngine engine;
    QString error;

    // Without the parentheses a leading brace would open a statement block, and a literal with
    // several keys would be a syntax error instead of an object.
    QJSValue value(const QString& source) {
        return engine.evaluate(QStringLiteral("(") + source + QStringLiteral(")"));
    }
};

// One message covers a missing number, a fraction, a string and a value out of range, so the cases
// below differ only in their input.
constexpr const char* kIntegerMessage = "getMask needs integer x, y, width and height, with a size from 1 to 30000.";

TEST_F(PixelBlockReaders, Rectangles) {
    struct Case {
        const char* source;
        const char* message;  // "" = accepted
    };
    // Sizes are tried on both sides of their limits: 30000 passes, 30001 and 0 do not. Positions
    // may be negative, but 1000000001 is refused although it fits in 32 bits. The string '1' is
    // not converted to a number, and an array is refused as a rectangle even though scripts treat
    // it as an object.
    const Case cases[] = {
        {"{x: -10, y: -10, width: 20, height: 20, extra: 'ignored'}", ""},
        {"{x: 0, y: 0, width: 30000, height: 1}", ""},
        {"{x: 0, y: 0, width: 30001, height: 1}", kIntegerMessage},
        {"{x: 0, y: 0, width: 0, height: 1}", kIntegerMessage},
        {"{x: 1.5, y: 0, width: 1, height: 1}", kIntegerMessage},
        {"{x: '1', y: 0, width: 1, height: 1}", kIntegerMessage},
        {"{x: 1000000001, y: 0, width: 1, height: 1}", kIntegerMessage},
        {"{y: 0, width: 1, height: 1}", kIntegerMessage},
        {"[0, 0, 1, 1]", "getMask needs a {x, y, width, height} rectangle."},
        {"5", "getMask needs a {x, y, width, height} rectangle."},
        {"null", "getMask needs a {x, y, width, height} rectangle."},
    };
    for (const Case& c : cases) {
        // The error string is shared by all passes, so an old message has to go before an accepted
        // case can be expected to leave it empty.
        error.clear();
        const std::optional<Rect> rect = read_rect_message(value(c.source), QStringLiteral("getMask"), error);
        EXPECT_EQ(rect.has_value(), c.message[0] == '\0') << c.source;
        EXPECT_EQ(error, QString::fromUtf8(c.message)) << c.source;
    }
    // The table checks only acceptance; here four different numbers show that each key lands in
    // its own field.
    const std::optional<Rect> rect = read_rect_message(value("{x: -10, y: 3, width: 20, height: 7}"), "getMask", error);
    ASSERT_TRUE(rect);
    EXPECT_EQ(*rect, (Rect{-10, 3, 20, 7}));
}

TEST_F(PixelBlockReaders, Blocks) {
    struct Case {
        const char* source;
        int bytes_per_pixel;
        const char* message;
    };
    // The data length must be width * height * bytes per pixel: 2 * 2 * 1 = 4 bytes for a mask, 2
    // * 1 * 4 = 8 for RGBA. Eight bytes for a 2 × 2 RGBA block fall short of 16. Leaving out x and
    // y is allowed, yet an x of null is an error. Missing data gets the same message as data of
    // the wrong length.
    const Case cases[] = {
        {"{width: 2, height: 2, data: new Uint8Array(4).buffer}", 1, ""},
        {"{x: 3, y: -4, width: 2, height: 1, data: new Uint8Array(8).buffer}", 4, ""},
        {"{x: null, width: 2, height: 2, data: new Uint8Array(4).buffer}", 1,
         "setMask needs integer x, y, width and height, with a size from 1 to 30000."},
        // An unknown key is reported before the bad numbers.
        {"{depth: 8, width: -1, height: 2}", 1, "setMask: unknown option \"depth\"."},
        {"{width: 2, height: 2}", 1, "setMask: data must hold width * height bytes."},
        {"{width: 2, height: 2, data: new Uint8Array(3).buffer}", 1, "setMask: data must hold width * height bytes."},
        {"{width: 2, height: 2, data: new Uint8Array(8).buffer}", 4,
         "setMask: data must hold width * height * 4 RGBA bytes."},
        {"[1]", 1, "setMask needs a {width, height, data} object."},
    };
    for (const Case& c : cases) {
        error.clear();
        const std::optional<PixelBlock> block =
            read_block_message(value(c.source), c.bytes_per_pixel, {}, QStringLiteral("setMask"), error);
        EXPECT_EQ(block.has_value(), c.message[0] == '\0') << c.source;
        EXPECT_EQ(error, QString::fromUtf8(c.message)) << c.source;
    }
    error.clear();
    // A key beyond the standard ones passes when the caller lists it; with the empty list used
    // above it would be reported as unknown.
    EXPECT_TRUE(read_block_message(value("{width: 1, height: 1, data: new Uint8Array(1).buffer, feather: 2}"), 1,
                                   {QStringLiteral("feather")}, QStringLiteral("writeImage"), error));
}

TEST_F(PixelBlockReaders, BlockObjectRoundTrip) {
    const QByteArray bytes("\x01\x02\x03\x04\x05\x06", 6);
    const QJSValue object = block_to_js(engine, Rect{-2, 5, 3, 2}, bytes);
    engine.globalObject().setProperty("block", object);
    EXPECT_EQ(engine.evaluate("Object.keys(block).join(',')").toString(), QStringLiteral("x,y,width,height,data"));
    EXPECT_TRUE(engine.evaluate("block.data instanceof ArrayBuffer && block.data.byteLength === 6").toBool());
    // A rectangle with no bytes must still give a real ArrayBuffer of length 0, so a script can
    // read byteLength without a check for null.
    engine.globalObject().setProperty("empty", block_to_js(engine, Rect{0, 0, 3, 2}, QByteArray()));
    EXPECT_TRUE(engine.evaluate("empty.data instanceof ArrayBuffer && empty.data.byteLength === 0").toBool());
    // The object made from C++ goes straight back through the reader, which accepts it because 3 *
    // 2 * 1 equals its 6 bytes.
    const std::optional<PixelBlock> block = read_block_message(object, 1, {}, QStringLiteral("setMask"), error);
    ASSERT_TRUE(block) << error.toStdString();
    EXPECT_EQ(block->rect, (Rect{-2, 5, 3, 2}));
    EXPECT_EQ(block->bytes, bytes);
}

TEST(PixelBlockBuffers, GrayOverPlacesTheOverlap) {
    // A 3 × 2 block at (1, 1) over the rectangle (0, 0, 3, 3).
    PixelBlock block{Rect{1, 1, 3, 2}, QByteArray("\x0a\x0b\x0c\x14\x15\x16", 6)};
    // The result has the size of the rectangle, not of the block. The block's columns fall on x =
    // 1, 2 and 3, and x = 3 is outside, so 0x0c and 0x16 are cut off. Row 0 and column 0 are not
    // covered and stay 0, which leaves 10, 11 in row 1 and 20, 21 in row 2.
    const PixelBuffer over = gray8_over(block, Rect{0, 0, 3, 3});
    ASSERT_EQ(over.width(), 3);
    ASSERT_EQ(over.height(), 3);
    const std::vector<std::uint8_t> expected{0, 0, 0, 0, 10, 11, 0, 20, 21};
    EXPECT_EQ(std::vector<std::uint8_t>(over.data().begin(), over.data().end()), expected);
    EXPECT_EQ(gray8_bytes(over), QByteArray(reinterpret_cast<const char*>(expected.data()), 9));
    // With no overlap the buffer is still made at the full 2 × 2 size, filled with 0.
    const PixelBuffer apart = gray8_over(block, Rect{10, 10, 2, 2});
    EXPECT_EQ(std::vector<std::uint8_t>(apart.data().begin(), apart.data().end()), (std::vector<std::uint8_t>(4, 0)));
}

TEST(PixelBlockBuffers, CombiningCoverage) {
    struct Case {
        CoverageCombine operation;
        std::uint8_t incoming;
        std::uint8_t current;
        std::uint8_t expected;
    };
    // Add keeps the larger value and does not sum: 10 with 200 gives 200, not 210. Subtracting 128
    // from 255 leaves 127, intersecting the two gives 128, and replace ignores the current value.
    const Case cases[] = {
        {CoverageCombine::add, 10, 200, 200},       {CoverageCombine::add, 200, 10, 200},
        {CoverageCombine::subtract, 255, 255, 0},   {CoverageCombine::subtract, 0, 255, 255},
        {CoverageCombine::subtract, 128, 255, 127}, {CoverageCombine::intersect, 128, 255, 128},
        {CoverageCombine::intersect, 255, 0, 0},    {CoverageCombine::replace, 77, 255, 77},
    };
    for (const Case& c : cases) {
        PixelBuffer current(1, 1, PixelFormat::gray8());
        current.data()[0] = c.current;
        PixelBuffer incoming(1, 1, PixelFormat::gray8());
        incoming.data()[0] = c.incoming;
        // The result is written into the last argument; the current coverage is only an input.
        combine_coverage(c.operation, current, incoming);
        EXPECT_EQ(incoming.data()[0], c.expected) << static_cast<int>(c.operation) << " " << int(c.incoming);
    }
    // The division matches the truncating formula for every pair of bytes.
    PixelBuffer current(256, 256, PixelFormat::gray8());
    PixelBuffer incoming(256, 256, PixelFormat::gray8());
    // The row is the current byte and the column the incoming one, so the 256 × 256 pixels hold
    // each pair once.
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            *current.pixel(x, y) = static_cast<std::uint8_t>(y);
            *incoming.pixel(x, y) = static_cast<std::uint8_t>(x);
        }
    }
    PixelBuffer intersected = incoming;
    combine_coverage(CoverageCombine::intersect, current, intersected);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // Adding 127 before the truncating division rounds to the nearest value: 254 * 1 gives
            // 381 / 255 = 1, where plain truncation would give 0. ASSERT stops at the first wrong
            // pair, which avoids thousands of messages.
            ASSERT_EQ(*intersected.pixel(x, y), (x * y + 127) / 255) << x << " " << y;
        }
    }
    // Without a current coverage every old byte is 0.
    PixelBuffer lone(1, 1, PixelFormat::gray8());
    lone.data()[0] = 90;
    // The default-constructed buffer does not have the 1 × 1 size of the other, so its pixels
    // cannot be read by position. With 0 as the old byte, 90 becomes (90 * 0 + 127) / 255 = 0.
    combine_coverage(CoverageCombine::intersect, PixelBuffer(), lone);
    EXPECT_EQ(lone.data()[0], 0);
}

}  // namespace
}  // namespace velmor::ui
