// Every editable smart filter kind: its default invocation, its dialog
// description and the identity and settings of a new entry.

#include <gtest/gtest.h>

#include <QApplication>

#include <cmath>
#include <limits>
#include <string>

#include "core/model/smart_filter_stack.h"
#include "ui/filters/editable_smart_filter_kinds.h"

namespace velmor::ui {
namespace {

using K = SmartFilterKind;

// Packs four characters into one integer with the first in the highest byte, so "GsnB" (0x47,
// 0x73, 0x6E, 0x42) gives 0x47736E42, which is 1198747202, the number written out in the first
// table row. The array parameter takes exactly four characters and the terminator, so a
// three-letter code needs its trailing space, as in "Mdn ", and a longer literal does not compile.
constexpr std::int32_t code(const char (&c)[5]) {
    // Going through unsigned char keeps a character above 127 from being sign-extended, which
    // would fill the bytes above it with ones. The shifts are done unsigned, and the sum becomes
    // signed at the end.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) << 24U) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 16U) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(c[2])) << 8U) |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(c[3])));
}

// One expected result per kind. The first four fields describe the invocation and the dialog, the
// last three the new entry. A row with a null entry_name leaves those three unused, so its null
// psd_class is not compared.
struct KindRow {
    K kind;
    const char* filter_id;
    const char* title;
    // The exact number of dialog controls, 0 for a kind without settings. The default invocation
    // may hold further parameters, since the test looks up controls among the parameters and not
    // the other way round.
    std::size_t controls;
    const char* entry_name;  // null: no new entry
    const char* psd_class;
    // Mostly the packed four-character code. The surface blur and box blur rows hold the small
    // numbers 854 and 843 instead, beside class names longer than four characters.
    std::int32_t psd_filter_id;
};

// The test walks this table and not the enum, so a new kind is covered once it has a row. Entry
// names end in "..." where the kind has controls and have no dots where it has none. The dust and
// scratches entry doubles its ampersand, while the dialog title has a single one.
const KindRow kRows[] = {
    {K::gaussian_blur, "velmor.smart_filters.gaussian_blur", "Gaussian Blur", 1, "Gaussian Blur...", "GsnB",
     1198747202},
    {K::high_pass, "velmor.smart_filters.high_pass", "High Pass", 1, "High Pass...", "HghP", code("HghP")},
    {K::median, "velmor.smart_filters.median", "Median", 1, "Median...", "Mdn ", code("Mdn ")},
    {K::dust_and_scratches, "velmor.smart_filters.dust_and_scratches", "Dust & Scratches", 2,
     "Dust && Scratches...", "DstS", code("DstS")},
    {K::surface_blur, "velmor.smart_filters.surface_blur", "Surface Blur", 2, "Surface Blur...", "surfaceBlur", 854},
    {K::unsharp_mask, "velmor.smart_filters.unsharp_mask", "Unsharp Mask", 3, "Unsharp Mask...", "UnsM",
     code("UnsM")},
    {K::motion_blur, "velmor.smart_filters.motion_blur", "Motion Blur", 2, "Motion Blur...", "MtnB", code("MtnB")},
    {K::plastic_wrap, "velmor.smart_filters.plastic_wrap", "Plastic Wrap", 3, "Plastic Wrap...", "PlsW",
     code("PlsW")},
    {K::mosaic, "velmor.smart_filters.mosaic", "Mosaic", 1, "Mosaic...", "Msc ", code("Msc ")},
    {K::emboss, "velmor.smart_filters.emboss", "Emboss", 3, "Emboss...", "Embs", code("Embs")},
    {K::box_blur, "velmor.smart_filters.box_blur", "Box Blur", 1, "Box Blur...", "boxblur", 843},
    {K::radial_blur, "velmor.smart_filters.radial_blur", "Radial Blur", 2, "Radial Blur...", "RdlB", code("RdlB")},
    {K::add_noise, "velmor.smart_filters.add_noise", "Add Noise", 3, "Add Noise...", "AdNs", code("AdNs")},
    {K::smart_sharpen, "velmor.smart_filters.smart_sharpen", "Smart Sharpen", 2, nullptr, nullptr, 0},
    {K::solarize, "velmor.smart_filters.solarize", "Solarize", 0, "Solarize", "Slrz", code("Slrz")},
    {K::find_edges, "velmor.smart_filters.find_edges", "Find Edges", 0, "Find Edges", "FndE", code("FndE")},
    {K::zigzag, "velmor.smart_filters.zigzag", "ZigZag", 3, "ZigZag...", "ZgZg", code("ZgZg")},
    {K::wave, "velmor.smart_filters.wave", "Wave", 9, "Wave...", "Wave", code("Wave")},
    {K::ripple, "velmor.smart_filters.ripple", "Ripple", 2, "Ripple...", "Rple", code("Rple")},
    {K::shear, "velmor.smart_filters.shear", "Shear", 1, "Shear...", "Shr ", code("Shr ")},
    {K::twirl, "velmor.smart_filters.twirl", "Twirl", 1, "Twirl...", "Twrl", code("Twrl")},
    {K::pinch, "velmor.smart_filters.pinch", "Pinch", 1, "Pinch...", "Pnch", code("Pnch")},
    {K::spherize, "velmor.smart_filters.spherize", "Spherize", 2, "Spherize...", "Sphr", code("Sphr")},
    {K::polar_coordinates, "velmor.smart_filters.polar_coordinates", "Polar Coordinates", 1, "Polar Coordinates...",
     "Plr ", code("Plr ")},
    {K::trace_contour, "velmor.smart_filters.trace_contour", "Trace Contour", 2, "Trace Contour...", "TrcC",
     code("TrcC")},
    {K::diffuse, "velmor.smart_filters.diffuse", "Diffuse", 1, "Diffuse...", "Dfs ", code("Dfs ")},
    {K::offset, "velmor.smart_filters.offset", "Offset", 3, "Offset...", "Ofst", code("Ofst")},
    {K::blur, "velmor.smart_filters.blur", "Blur", 0, "Blur", "", code("Blr ")},
    {K::blur_more, "velmor.smart_filters.blur_more", "Blur More", 0, "Blur More", "", code("BlrM")},
    {K::sharpen, "velmor.smart_filters.sharpen", "Sharpen", 0, "Sharpen", "", code("Shrp")},
    {K::sharpen_more, "velmor.smart_filters.sharpen_more", "Sharpen More", 0, "Sharpen More", "", code("ShrM")},
    {K::invert, "velmor.smart_filters.invert", "Invert", 0, "Invert", "", code("Invr")},
    {K::average, "velmor.smart_filters.average", "Average", 0, "Average", "", code("Avrg")},
    {K::sharpen_edges, "velmor.smart_filters.sharpen_edges", "Sharpen Edges", 0, "Sharpen Edges", "", code("ShrE")},
};

// Takes each row through three calls that must agree: the default invocation, the dialog layout
// and the entry made from that invocation. The invocation from the first call serves as the
// reference for the control defaults and as the input for the entry.
TEST(EditableSmartFilterKinds, EveryKindHasItsIdTitleControlsAndIdentity) {
    for (const KindRow& row : kRows) {
        // Names the row in a failure message, which would otherwise point at the same line for all
        // kinds.
        SCOPED_TRACE(row.title);
        const FilterInvocation invocation = editable_smart_filter_invocation(row.kind);
        EXPECT_EQ(invocation.filter_id, row.filter_id);
        const FilterDialogDescription dialog = editable_smart_filter_dialog_layout(row.kind);
        EXPECT_EQ(dialog.filter_id, QString::fromLatin1(row.filter_id));
        EXPECT_EQ(dialog.title, QString::fromLatin1(row.title));
        EXPECT_EQ(dialog.controls.size(), row.controls);
        // Each control's default is what the default invocation holds.
        for (const FilterControlDescription& control : dialog.controls) {
            // The control's key is the link between dialog and invocation: a control whose key is
            // not a parameter would edit a value that the filter does not receive.
            const auto found = invocation.parameters.find(control.key);
            // Must be an ASSERT, because the next line dereferences the iterator. It also ends the
            // whole test, so the rows after a failing one are not checked in that run.
            ASSERT_NE(found, invocation.parameters.end()) << control.key;
            EXPECT_EQ(found->second, control.default_value) << control.key;
        }
        // The two colours share no component, so an entry that swapped foreground and background
        // or mixed up channels would fail below.
        const std::optional<SmartFilterEntry> entry =
            make_editable_smart_filter_entry(row.kind, invocation, RgbColor{1, 2, 3}, RgbColor{4, 5, 6});
        // Smart sharpen has a dialog and a default invocation but yields no entry. The loop has to
        // move on here, since the row has no class and the optional has no value to read.
        if (row.entry_name == nullptr) {
            EXPECT_FALSE(entry);
            continue;
        }
        // Guards the dereferences below, as reading an empty optional is undefined behaviour.
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->kind, row.kind);
        EXPECT_EQ(entry->name, row.entry_name);
        EXPECT_EQ(entry->descriptor_class, row.psd_class);
        EXPECT_EQ(entry->filter_id, row.psd_filter_id);
        // From here on the values are the same for all rows: a new entry starts enabled, fully
        // opaque and in normal blend mode, whatever its kind.
        EXPECT_TRUE(entry->enabled);
        EXPECT_EQ(entry->opacity, 1.0);
        EXPECT_EQ(entry->blend_mode, BlendMode::normal);
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // macro argument at the commas inside the braces.
        EXPECT_EQ(entry->foreground, (RgbColor{1, 2, 3}));
        EXPECT_EQ(entry->background, (RgbColor{4, 5, 6}));
    }
    // These enum values are not in the table. They must give an empty optional even though the
    // invocation is empty too, so the refusal depends on the kind alone.
    for (const K kind : {K::adjustment, K::filter_gallery, K::unknown}) {
        EXPECT_FALSE(make_editable_smart_filter_entry(kind, {}, {}, {}));
    }
}

// Spot checks of control fields that the table test does not look at: ranges, suffixes, options
// and object names. Controls are addressed by position, so changing their order in a dialog breaks
// these lines.
TEST(EditableSmartFilterKinds, BuiltinControlsCarryTheirRangesAndCutDefaults) {
    const FilterDialogDescription noise = editable_smart_filter_dialog_layout(K::add_noise);
    // An ASSERT, because the lines below index the list without a check of their own.
    ASSERT_EQ(noise.controls.size(), 3U);
    EXPECT_EQ(noise.controls[0].int_default, 12);  // 12.5 cut, not rounded
    EXPECT_EQ(noise.controls[0].suffix, QStringLiteral(" %"));
    EXPECT_EQ(noise.controls[0].minimum, 0.1);
    EXPECT_EQ(noise.controls[0].maximum, 400.0);
    EXPECT_EQ(noise.controls[1].options.size(), 2U);
    const FilterDialogDescription emboss = editable_smart_filter_dialog_layout(K::emboss);
    EXPECT_EQ(emboss.controls[0].presentation, FilterParameterPresentation::Angle);
    EXPECT_EQ(emboss.controls[2].object_name, QStringLiteral("filterDepth"));
    // The suffix is compared exactly: emboss has no space before the percent sign, while the noise
    // amount above has one.
    EXPECT_EQ(emboss.controls[2].suffix, QStringLiteral("%"));
    const FilterDialogDescription dust = editable_smart_filter_dialog_layout(K::dust_and_scratches);
    EXPECT_EQ(dust.controls[0].kind, 0U);
    EXPECT_EQ(editable_smart_filter_dialog_layout(K::median).controls[0].kind, 1U);
    const FilterDialogDescription zigzag = editable_smart_filter_dialog_layout(K::zigzag);
    EXPECT_EQ(zigzag.controls[2].default_value, FilterParameterValue{std::string("pond_ripples")});
    // The integer and the floating-point lower limits are separate fields that do not mirror each
    // other: this control has 1 in one and 0.0 in the other.
    EXPECT_EQ(zigzag.controls[1].int_minimum, 1);
    EXPECT_EQ(zigzag.controls[1].minimum, 0.0);
    const FilterDialogDescription wave = editable_smart_filter_dialog_layout(K::wave);
    EXPECT_EQ(wave.controls.back().object_name, QStringLiteral("filterUndefinedAreas"));
}

// One parameter put into an otherwise empty invocation, and the complete settings expected from
// it. Fields other than the named one therefore show what a missing parameter becomes, such as the
// threshold of 15 in the surface blur case.
struct ReadCase {
    K kind;
    const char* key;
    // The stored type matters as well as the value. A real 4.0 for the dust and scratches radius
    // is not taken and leaves 1, while an integer 0 for the Gaussian radius is read as a number
    // and raised to 0.1.
    FilterParameterValue given;
    SmartFilterSettings expected;
};

// The settings as text, field by field, for the records compared here.
std::string fields(const SmartFilterSettings& settings) {
    // The variant index comes first, so two record types with equal numbers still differ. A type
    // without a branch below yields the index alone, so a new case needs a branch here before its
    // values are compared.
    std::string text = std::to_string(settings.index()) + ":";
    // std::to_string writes six decimals, so 0.1 becomes "0.100000" and differences below about a
    // millionth do not show. Integers pass through double and print the same way, 8 as "8.000000".
    const auto put = [&text](double value) { text += " " + std::to_string(value); };
    if (const auto* s = std::get_if<GaussianBlurSmartFilter>(&settings)) {
        put(s->radius);
    } else if (const auto* s = std::get_if<HighPassSmartFilter>(&settings)) {
        put(s->radius);
    } else if (const auto* s = std::get_if<MedianSmartFilter>(&settings)) {
        put(s->radius);
    } else if (const auto* s = std::get_if<BoxBlurSmartFilter>(&settings)) {
        put(s->radius);
    } else if (const auto* s = std::get_if<SurfaceBlurSmartFilter>(&settings)) {
        put(s->radius);
        put(s->threshold);
    } else if (const auto* s = std::get_if<DustAndScratchesSmartFilter>(&settings)) {
        put(s->radius);
        put(s->threshold);
    } else if (const auto* s = std::get_if<UnsharpMaskSmartFilter>(&settings)) {
        put(s->amount);
        put(s->radius);
        put(s->threshold);
    } else if (const auto* s = std::get_if<RadialBlurSmartFilter>(&settings)) {
        put(s->amount);
        put(s->quality);
        put(s->zoom ? 1 : 0);
    } else if (const auto* s = std::get_if<AddNoiseSmartFilter>(&settings)) {
        put(s->amount);
        put(s->gaussian ? 1 : 0);
        put(s->monochromatic ? 1 : 0);
        put(s->seed);
    }
    return text;
}

// Checks three treatments of input. Numbers outside the range move to the nearest limit, as 600
// becomes 500 and -3 becomes 1 for the unsharp amount. NaN, which has no nearest limit, gives 1.0.
// Text is matched by case: "Gaussian" with a capital leaves the gaussian flag false. A negative
// seed becomes 0, while a missing one becomes 1.
TEST(EditableSmartFilterKinds, NewEntriesClampWhatTheInvocationHolds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ReadCase cases[] = {
        {K::gaussian_blur, "radius", std::int64_t{0}, GaussianBlurSmartFilter{0.1}},
        {K::gaussian_blur, "radius", 5000.0, GaussianBlurSmartFilter{1000.0}},
        {K::gaussian_blur, "radius", nan, GaussianBlurSmartFilter{1.0}},
        {K::high_pass, "radius", 5000.0, HighPassSmartFilter{1000.0}},
        {K::median, "radius", std::int64_t{0}, MedianSmartFilter{1.0}},
        {K::median, "radius", 5000.0, MedianSmartFilter{500.0}},
        {K::surface_blur, "radius", 5000.0, SurfaceBlurSmartFilter{100.0, 15}},
        {K::box_blur, "radius", 5000.0, BoxBlurSmartFilter{2000.0}},
        {K::dust_and_scratches, "radius", 4.0, DustAndScratchesSmartFilter{1, 0}},
        {K::unsharp_mask, "amount", std::int64_t{600}, UnsharpMaskSmartFilter{500.0, 1.0, 8}},
        {K::unsharp_mask, "amount", std::int64_t{-3}, UnsharpMaskSmartFilter{1.0, 1.0, 8}},
        {K::radial_blur, "quality", std::string("best"), RadialBlurSmartFilter{10, 2, false}},
        {K::radial_blur, "quality", std::string("draft"), RadialBlurSmartFilter{10, 0, false}},
        {K::radial_blur, "quality", std::string("fast"), RadialBlurSmartFilter{10, 1, false}},
        {K::add_noise, "distribution", std::string("Gaussian"), AddNoiseSmartFilter{12.5, false, false, 1}},
        {K::add_noise, "amount", std::int64_t{0}, AddNoiseSmartFilter{0.1, false, false, 1}},
        {K::add_noise, "amount", 1000.0, AddNoiseSmartFilter{400.0, false, false, 1}},
        {K::add_noise, "seed", std::int64_t{-3}, AddNoiseSmartFilter{12.5, false, false, 0}},
    };
    for (const ReadCase& c : cases) {
        FilterInvocation invocation;
        // The invocation's filter_id stays unset; the kind passed to the call decides how the
        // parameters are read.
        invocation.parameters[c.key] = c.given;
        const std::optional<SmartFilterEntry> entry = make_editable_smart_filter_entry(c.kind, invocation, {}, {});
        ASSERT_TRUE(entry);
        // Compares the two texts, so a failure prints the values of both records. The kind is cast
        // to int because a scoped enum cannot be streamed directly.
        EXPECT_EQ(fields(entry->settings), fields(c.expected)) << static_cast<int>(c.kind) << " " << c.key;
    }
}

// An empty invocation is enough for these kinds. Blur must also hold the empty variant
// alternative; for solarize just the flag is checked, so its settings type is left open here.
TEST(EditableSmartFilterKinds, ParameterlessEntriesHaveNoOptions) {
    const std::optional<SmartFilterEntry> blur = make_editable_smart_filter_entry(K::blur, {}, {}, {});
    ASSERT_TRUE(blur);
    EXPECT_FALSE(blur->has_options);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(blur->settings));
    const std::optional<SmartFilterEntry> solarize = make_editable_smart_filter_entry(K::solarize, {}, {}, {});
    ASSERT_TRUE(solarize);
    EXPECT_FALSE(solarize->has_options);
}

}  // namespace
}  // namespace velmor::ui
