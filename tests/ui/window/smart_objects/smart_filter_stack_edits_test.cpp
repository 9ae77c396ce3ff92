// One smart filter entry's settings as the invocation its dialog edits and
// back: values are clamped to what the entry holds, records that do not
// match their kind are refused, and the render bounds and size limit.

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "core/model/smart_filter_stack.h"
#include "ui/filters/editable_smart_filter_kinds.h"
#include "ui/window/smart_objects/smart_filter_stack_edits.h"

namespace velmor::ui {
namespace {

using K = SmartFilterKind;

// Builds a stack of one entry from the invocation that editable_smart_filter_invocation gives for
// the kind. The entry is dereferenced without a check, so pass only kinds that
// make_editable_smart_filter_entry can build.
SmartFilterStack stack_of(K kind) {
    SmartFilterStack stack;
    stack.entries.push_back(*make_editable_smart_filter_entry(kind, editable_smart_filter_invocation(kind), {}, {}));
    return stack;
}

// Both values are variants, so a case fixes the type as well as the number: the offset case gives
// the real 1e9 and must read back the integer 300000.
struct WriteCase {
    K kind;
    const char* key;
    FilterParameterValue given;
    FilterParameterValue read_back;
};

TEST(SmartFilterEntrySettings, WritingThenReadingGivesTheClampedValue) {
    const WriteCase cases[] = {
        {K::gaussian_blur, "radius", 5000.0, 1000.0},
        {K::gaussian_blur, "radius", std::int64_t{0}, 0.1},
        {K::gaussian_blur, "radius", std::numeric_limits<double>::quiet_NaN(), 1.0},
        {K::median, "radius", 0.5, 1.0},
        {K::add_noise, "seed", std::int64_t{-3}, std::int64_t{0}},
        {K::radial_blur, "quality", std::string("fast"), std::string("good")},
        {K::radial_blur, "quality", std::string("best"), std::string("best")},
        {K::unsharp_mask, "amount", std::int64_t{600}, std::int64_t{500}},
        {K::motion_blur, "distance", std::int64_t{1} << 40, std::int64_t{2000}},
        {K::zigzag, "amount", std::int64_t{5000}, std::int64_t{100}},
        {K::offset, "horizontal", 1e9, std::int64_t{300000}},
        {K::maximum, "radius", 5000.0, 1000.0},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " of kind " + std::to_string(static_cast<int>(c.kind)));
        const SmartFilterStack stack = stack_of(c.kind);
        std::optional<FilterInvocation> settings = smart_filter_entry_settings(stack.entries[0]);
        ASSERT_TRUE(settings);
        // Guards the write below, because operator[] would insert a misspelt key without complaint
        // and the case would then test a parameter the entry never listed.
        ASSERT_EQ(settings->parameters.count(c.key), 1U);
        settings->parameters[c.key] = c.given;
        // The change comes back as a new stack, so the value is read from `changed`. The distance
        // of 2^40 must end at the upper limit 2000; cut to 32 bits before clamping it would be 0
        // instead.
        const SmartFilterStack changed = smart_filter_stack_with_entry_settings(stack, 0, *settings);
        const std::optional<FilterInvocation> read = smart_filter_entry_settings(changed.entries[0]);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->parameters.at(c.key), c.read_back);
    }
}

TEST(SmartFilterEntrySettings, EntriesWithoutSettingsAndMismatchedRecords) {
    SmartFilterEntry adjustment;
    adjustment.kind = K::adjustment;
    adjustment.settings = AdjustmentSmartFilter{};
    EXPECT_FALSE(smart_filter_entry_settings(adjustment));
    SmartFilterEntry unknown;
    EXPECT_FALSE(smart_filter_entry_settings(unknown));
    SmartFilterEntry mismatched;
    mismatched.kind = K::gaussian_blur;
    // The settings variant holds median settings while the kind says Gaussian blur, and reading
    // must refuse the pair.
    mismatched.settings = MedianSmartFilter{3.0};
    EXPECT_FALSE(smart_filter_entry_settings(mismatched));

    SmartFilterStack stack;
    stack.entries.push_back(mismatched);
    EXPECT_THROW((void)smart_filter_stack_with_entry_settings(stack, 0, {}), std::invalid_argument);
    // The stack has one entry, so index 1 is the first one past the end; a bad index and a bad
    // entry throw different exceptions.
    EXPECT_THROW((void)smart_filter_stack_with_entry_settings(stack, 1, {}), std::out_of_range);
    stack.entries[0].kind = K::mosaic;
    EXPECT_THROW((void)smart_filter_stack_with_entry_settings(stack, 0, {}), std::invalid_argument);

    // Parameterless entries list an empty invocation and take any.
    const SmartFilterStack blur = stack_of(K::blur);
    const std::optional<FilterInvocation> none = smart_filter_entry_settings(blur.entries[0]);
    // An invocation without parameters differs from no invocation at all: the first can be written
    // back, the second marks an entry that has no settings to edit.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->parameters.empty());
    EXPECT_NO_THROW((void)smart_filter_stack_with_entry_settings(blur, 0, {}));
}

TEST(SmartFilterEntrySettings, StoredRealsFromFilesThatAreNotFiniteAreReplaced) {
    SmartFilterEntry entry;
    entry.kind = K::unsharp_mask;
    entry.settings = UnsharpMaskSmartFilter{std::numeric_limits<double>::infinity(),
                                            std::numeric_limits<double>::quiet_NaN(), 4};
    const std::optional<FilterInvocation> settings = smart_filter_entry_settings(entry);
    ASSERT_TRUE(settings);
    // Infinity is replaced by 150 and not clamped to 500, the value that a finite 600 gets in the
    // table above.
    EXPECT_EQ(std::get<std::int64_t>(settings->parameters.at("amount")), 150);
    EXPECT_EQ(std::get<double>(settings->parameters.at("radius")), 1.0);
}

TEST(SmartFilterStackEdits, CanvasBoundsAndSizeLimit) {
    EXPECT_EQ(smart_filter_canvas_bounds(100, 80, Rect{}), (Rect{0, 0, 100, 80}));
    // The second rectangle spans -10 to 40 on both axes. Joined with the 100 by 80 canvas it runs
    // from -10 to 100 and from -10 to 80, hence 110 by 90.
    EXPECT_EQ(smart_filter_canvas_bounds(100, 80, Rect{-10, -10, 50, 50}), (Rect{-10, -10, 110, 90}));
    // 8192 by 8192 is still allowed and one more row is not, so the limit includes its own value.
    EXPECT_TRUE(editable_smart_filter_size_allowed(8192, 8192));
    EXPECT_FALSE(editable_smart_filter_size_allowed(8192, 8193));
}

}  // namespace
}  // namespace velmor::ui
