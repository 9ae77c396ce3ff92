/*
 * Pins the exact bytes of the streaming item writers and the behaviour of the guard that switches
 * colour components to linear values. The byte tests run a writer into a fresh BigEndianWriter and
 * compare the result with bytes assembled by hand, so an error shared by writer and reader cannot
 * hide. The guard tests share one piece of state, a per-thread flag, and check that it is restored
 * on scope exit, when nested and after an exception.
 */
#include "formats/psd/descriptor.h"
#include "formats/psd/descriptor_items.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes text_bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Bytes f64_bytes(double value) {
    BigEndianWriter writer;
    write_f64(writer, value);
    return writer.bytes();
}

// Each case holds a writer call and the bytes it must give: key, four-character type, then the
// value, big-endian throughout.
TEST(PsdDescriptorItems, ItemBytes) {
    struct Case {
        std::function<void(BigEndianWriter&)> write;
        Bytes expected;
    };
    // A zero length marks a four-character code. Other ids carry their real length, as "bounds"
    // does with 6 and "linearBurn" with 10.
    const Bytes code = {0, 0, 0, 0};
    const std::vector<Case> cases = {
        {[](BigEndianWriter& w) { write_descriptor_bool_item(w, "Hrzn", true); },
         concat({code, text_bytes("Hrznbool"), {1}})},
        {[](BigEndianWriter& w) { write_descriptor_bool_item(w, "bounds", false); },
         concat({{0, 0, 0, 6}, text_bytes("boundsbool"), {0}})},
        {[](BigEndianWriter& w) { write_descriptor_long_item(w, "Ang ", -1); },
         concat({code, text_bytes("Ang long"), {0xFF, 0xFF, 0xFF, 0xFF}})},
        {[](BigEndianWriter& w) { write_descriptor_double_item(w, "Scl ", 0.5); },
         concat({code, text_bytes("Scl doub"), f64_bytes(0.5)})},
        {[](BigEndianWriter& w) { write_descriptor_unit_float_item(w, "Opct", {'#', 'P', 'r', 'c'}, 50.0); },
         concat({code, text_bytes("OpctUntF#Prc"), f64_bytes(50.0)})},
        {[](BigEndianWriter& w) { write_descriptor_unit_float_item(w, "Sz  ", 3.0); },
         concat({code, text_bytes("Sz  UntF#Pnt"), f64_bytes(3.0)})},
        {[](BigEndianWriter& w) { write_descriptor_enum_item(w, "Md  ", "BlnM", "linearBurn"); },
         concat({code, text_bytes("Md  enum"), code, text_bytes("BlnM"), {0, 0, 0, 10}, text_bytes("linearBurn")})},
        {[](BigEndianWriter& w) { write_descriptor_raw_item(w, "Data", Bytes{1, 2, 3}); },
         concat({code, text_bytes("Datatdta"), {0, 0, 0, 3, 1, 2, 3}})},
        {[](BigEndianWriter& w) { write_descriptor_text_item(w, "Txt ", "Hi"); },
         concat({code, text_bytes("Txt TEXT"), {0, 0, 0, 3, 0, 'H', 0, 'i', 0, 0}})},
        {[](BigEndianWriter& w) { write_descriptor_item_header(w, "Clr ", {'O', 'b', 'j', 'c'}); },
         concat({code, text_bytes("Clr Objc")})},
        {[](BigEndianWriter& w) { write_descriptor_object_header(w, "", "", 2); },
         concat({{0, 0, 0, 1, 0, 0}, code, text_bytes("null"), {0, 0, 0, 2}})},
        {[](BigEndianWriter& w) { write_descriptor_object_header(w, "A", "RGBC", 3); },
         concat({{0, 0, 0, 2, 0, 'A', 0, 0}, code, text_bytes("RGBC"), {0, 0, 0, 3}})},
    };
    for (const Case& c : cases) {
        // A new writer for each case, so that the comparison sees only that case's bytes.
        BigEndianWriter writer;
        c.write(writer);
        EXPECT_EQ(writer.bytes(), c.expected);
    }
}

// Expected bytes of a bounds object without its key and type: name, class id, a count of 4, then
// the edges as point values. The order left, top, right, bottom is part of the expectation.
Bytes bounds_body(double left, double top, double right, double bottom) {
    const Bytes code = {0, 0, 0, 0};
    return concat({{0, 0, 0, 1, 0, 0}, {0, 0, 0, 6}, text_bytes("bounds"), {0, 0, 0, 4},
                   code, text_bytes("LeftUntF#Pnt"), f64_bytes(left),
                   code, text_bytes("Top UntF#Pnt"), f64_bytes(top),
                   code, text_bytes("RghtUntF#Pnt"), f64_bytes(right),
                   code, text_bytes("BtomUntF#Pnt"), f64_bytes(bottom)});
}

TEST(PsdDescriptorItems, BoundsObjects) {
    BigEndianWriter writer;
    // Whole-number arguments still come out as 64-bit floating point values with the point unit.
    write_descriptor_object_item(writer, "bounds", 0, 0, 100, 50);
    EXPECT_EQ(writer.bytes(), concat({{0, 0, 0, 6}, text_bytes("boundsObjc"), bounds_body(0, 0, 100, 50)}));

    BigEndianWriter text_writer;
    // The text bounds overload must keep fractions and negative values, so -1.5 and 3.25 are used
    // here.
    write_descriptor_object_item(text_writer, "bounds", PsdTextBoundsD{-1.5, 2, 3.25, 4});
    EXPECT_EQ(text_writer.bytes(), concat({{0, 0, 0, 6}, text_bytes("boundsObjc"), bounds_body(-1.5, 2, 3.25, 4)}));

    // The streamed form reads back as a descriptor.
    BigEndianWriter body;
    write_bounds_descriptor(body, 1, 2, 3, 4);
    BigEndianReader reader(body.bytes());
    const DescriptorObject object = read_descriptor(reader);
    EXPECT_EQ(object.class_id, "bounds");
    // The third argument is the right edge and not a width: with left 1, a width of 3 would have
    // given 4 here.
    EXPECT_EQ(descriptor_number(object, "Rght", 0), 3.0);
    EXPECT_EQ(object.entries.size(), 4u);
}

// Outside a guard a component passes through unchanged, which is why the first and last checks
// expect exactly 128.
TEST(PsdDescriptorItems, LinearColoursGuard) {
    EXPECT_EQ(descriptor_rgb_component(128), 128.0);
    {
        const ScopedLinearDescriptorColors linear(true);
        // The result follows the sRGB curve: 128 / 255 is about 0.502, which decodes to about
        // 0.2159, and times 255 that is about 55.04. The ends of the range, 0 and 255, stay where
        // they are.
        EXPECT_NEAR(descriptor_rgb_component(128), 55.04, 0.01);
        EXPECT_EQ(descriptor_rgb_component(0), 0.0);
        EXPECT_NEAR(descriptor_rgb_component(255), 255.0, 1e-9);
        {
            // A nested guard can also turn the conversion off. When it ends, the outer guard's
            // setting must return, not the default.
            const ScopedLinearDescriptorColors inner(false);
            EXPECT_EQ(descriptor_rgb_component(128), 128.0);
        }
        EXPECT_NEAR(descriptor_rgb_component(128), 55.04, 0.01);
        // Another thread keeps its own flag.
        double other = 0;
        // The join must come before the check, since the lambda writes the result through a
        // reference. The new thread gets 128 although the guard is active on this one.
        std::thread([&] { other = descriptor_rgb_component(128); }).join();
        EXPECT_EQ(other, 128.0);
    }
    EXPECT_EQ(descriptor_rgb_component(128), 128.0);
}

// Unwinding runs the guard's destructor before the handler is entered. Without that, a failed save
// would leave later saves on this thread with converted colours.
TEST(PsdDescriptorItems, GuardRestoresAfterException) {
    try {
        const ScopedLinearDescriptorColors linear(true);
        throw std::runtime_error("save failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(descriptor_rgb_component(200), 200.0);
}

}  // namespace
}  // namespace velmor::psd
