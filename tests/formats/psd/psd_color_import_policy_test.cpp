/*
 * Checks how a PSD header, its colour mode data and its image resources turn into colour
 * decisions, converters and user notices on import. The early tests call decide_color_import and
 * hand its result to the notice functions. The later ones build a ColorImportSetup from hand-made
 * resource bytes, look at its converter, ink space and ramps, and pass it with the decisions to
 * capture_native_color_space, which marks the document. Ink spaces are shared state: they are
 * registered under a name derived from the profile bytes, so setups made from equal bytes meet the
 * same object.
 */
#include "formats/psd/color_import_policy.h"

#include "core/color/icc_test_profiles.h"
#include "core/model/sample_access.h"
#include "formats/psd/image_resources.h"
#include "formats/psd/native_colors.h"

#include <gtest/gtest.h>

#include <string>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Notices = std::vector<std::string>;

// The tests compare these four texts with exact equality, so a change of wording in the import
// code has to be made here too.
const char* const kDepth16Notice =
    "This file is 16-bit per channel. Velmor converted it to 8-bit for editing: some precision was lost, and "
    "saving writes an 8-bit file. Keep the original if you need the 16-bit data.";
const char* const kDepth32Notice =
    "This file is 32-bit per channel (HDR). Velmor converted it to 8-bit for editing: precision and dynamic range "
    "beyond 8-bit were lost, and saving writes an 8-bit file. Keep the original if you need the 32-bit data.";
const char* const kColorModeNotice =
    "This file uses a color mode Velmor does not edit in (Bitmap, Indexed, Duotone, Lab or Multichannel). Velmor "
    "converted it to RGB for editing, and saving writes an RGB file. Keep the original if you need its color mode.";
const char* const kRgbEditingNotice =
    "Velmor edits this file in RGB. Unchanged supported layers can be saved in the original color mode. Content "
    "edits or unsupported layers require RGB saving, which can change gradients and adjustments.";

// Builds a 2 by 2 header with just the fields the policy tests vary. Mode 4 gets four channels and
// every other mode gets three, grayscale included, so no test here should draw conclusions from
// the channel count.
Header header_of(std::uint16_t mode, std::uint16_t depth, bool psb = false) {
    Header header;
    header.psb = psb;
    header.channels = mode == 4 ? 4 : 3;
    header.width = 2;
    header.height = 2;
    header.depth = depth;
    header.color_mode = mode;
    return header;
}

// Serialises (id, payload) pairs into one resource section, in the order given and with empty
// resource names. Going through write_image_resources means that a setup has to find its record by
// parsing, as it does for a real file.
Bytes resources_with(std::initializer_list<std::pair<std::uint16_t, Bytes>> records) {
    std::vector<ImageResource> list;
    for (const auto& [id, payload] : records) {
        list.push_back(ImageResource{{'8', 'B', 'I', 'M'}, id, {}, payload});
    }
    return write_image_resources(list);
}

// Built once and then returned by reference. Ink space names depend on the profile bytes, so the
// tests that compare names or shared spaces rely on getting identical bytes from each call.
const Bytes& cmyk_profile() {
    static const Bytes bytes = test::make_test_cmyk_profile("Press CMYK");
    return bytes;
}

// A 1066 payload: version, colour count, colour records, the 256-entry Lab table.
Bytes duotone_payload(std::uint16_t colors, std::uint16_t table_size = 256) {
    // Both counts are big-endian. Each colour record is ten zero bytes, so one colour gives 4 + 10
    // + 2 + 768 = 784 bytes in all.
    Bytes out = {0, 1, static_cast<std::uint8_t>(colors >> 8), static_cast<std::uint8_t>(colors)};
    out.resize(out.size() + 10u * colors, 0);
    out.push_back(static_cast<std::uint8_t>(table_size >> 8));
    out.push_back(static_cast<std::uint8_t>(table_size));
    // This loop writes 256 entries whatever table_size says, so passing 255 yields a payload whose
    // stated count disagrees with its contents. The two 128 bytes are the neutral a and b values,
    // which makes the table a gray scale from black to white.
    for (int v = 0; v < 256; ++v) {
        out.push_back(static_cast<std::uint8_t>(v));  // L
        out.push_back(128);
        out.push_back(128);
    }
    return out;
}

TEST(PsdColorImportPolicy, DepthDecisionsAndNotices) {
    // A null notice means that the list must stay empty. The deep_editing column is the override
    // handed to decide_color_import, and deep is the answer expected from it.
    struct Case {
        std::uint16_t mode, depth;
        std::optional<bool> deep_editing;
        bool deep;
        const char* notice;
    };
    // The override can only make a file deep when its depth is 16 or 32: the 8-bit and 1-bit rows
    // ask for deep editing and still get false. A depth notice goes with a reduction to 8 bits, so
    // the rows that stay deep expect none.
    const Case cases[] = {
        {3, 16, false, false, kDepth16Notice},
        {3, 16, true, true, nullptr},
        {3, 32, false, false, kDepth32Notice},
        {3, 32, true, true, nullptr},
        {3, 8, true, false, nullptr},
        {0, 1, true, false, nullptr},
    };
    for (const Case& c : cases) {
        const Header header = header_of(c.mode, c.depth);
        const ColorImportDecisions decisions = decide_color_import(header, true, false, c.deep_editing);
        EXPECT_EQ(decisions.deep, c.deep) << c.depth;
        Notices notices;
        append_depth_notice(header, decisions, &notices);
        EXPECT_EQ(notices, c.notice ? Notices{c.notice} : Notices{}) << c.depth;
        // A null list is a valid argument for callers that do not collect notices; this call
        // passes if it returns without crashing.
        append_depth_notice(header, decisions, nullptr);
    }
    // The target format follows the file's depth: 32 bits give f32 and 16 bits give u16.
    EXPECT_EQ(decide_color_import(header_of(3, 32), false, false, true).deep_target, BitDepth::f32);
    EXPECT_EQ(decide_color_import(header_of(3, 16), false, false, true).deep_target, BitDepth::u16);
    // Without an override the setting decides.
    EXPECT_EQ(decide_color_import(header_of(3, 16), false, false, std::nullopt).deep, deep_editing_enabled());
}

TEST(PsdColorImportPolicy, NativeCapture) {
    // The columns keep, prefer and deep are the last three arguments of decide_color_import, in
    // that order; native is the expected result.
    struct Case {
        std::uint16_t mode, depth;
        bool keep, prefer, deep, native;
    };
    // Native capture needs keep set, prefer clear and one of the modes 1, 4, 8 or 9. Depth matters
    // as well: 8 bits qualify without deep editing, 16 bits only with it (the two mode 4 rows
    // differ in nothing else), and 32-bit grayscale is refused even when deep.
    const Case cases[] = {
        {9, 8, true, false, false, true},   {9, 8, true, true, false, false}, {9, 8, false, false, false, false},
        {4, 16, true, false, true, true},   {4, 16, true, false, false, false}, {1, 32, true, false, true, false},
        {3, 8, true, false, false, false},  {8, 8, true, false, false, true},  {2, 8, true, false, false, false},
        {1, 8, true, false, false, true},
    };
    for (const Case& c : cases) {
        const ColorImportDecisions decisions = decide_color_import(header_of(c.mode, c.depth), c.keep, c.prefer, c.deep);
        EXPECT_EQ(decisions.native, c.native) << c.mode << " " << c.depth;
    }
}

TEST(PsdColorImportPolicy, ColorModeNotice) {
    // Runs the decision and the notice as one step at 8 bits, where the deep editing setting
    // cannot affect the outcome, so passing no override keeps the result stable.
    const auto notices_for = [](std::uint16_t mode, bool keep, bool prefer) {
        const Header header = header_of(mode, 8);
        Notices notices;
        append_color_mode_notice(header, decide_color_import(header, keep, prefer, std::nullopt), &notices);
        return notices;
    };
    // Lab escapes the notice only while its native colours are captured. Setting prefer turns
    // capture off, and the same file then earns the notice.
    EXPECT_TRUE(notices_for(9, true, false).empty());
    EXPECT_EQ(notices_for(9, true, true), Notices{kColorModeNotice});
    // Modes 2 and 7 are never captured natively, so keep does not spare them the notice.
    EXPECT_EQ(notices_for(2, true, false), Notices{kColorModeNotice});
    EXPECT_EQ(notices_for(7, true, false), Notices{kColorModeNotice});
    // Grayscale, RGB and CMYK stay silent even with keep off, so a missing native capture is not
    // by itself a reason for this notice.
    EXPECT_TRUE(notices_for(1, false, false).empty());
    EXPECT_TRUE(notices_for(3, false, false).empty());
    EXPECT_TRUE(notices_for(4, false, false).empty());
}

TEST(PsdColorImportPolicy, Properties) {
    Document document(2, 2, PixelFormat::rgb8());
    // Depth is recorded by its own function, while version and colour mode come from
    // set_source_format_properties.
    set_source_depth_property(document, header_of(9, 16, true));
    set_source_format_properties(document, header_of(9, 16, true));
    EXPECT_EQ(document.metadata().text_entries.at("psd.depth"), "16");
    EXPECT_EQ(document.metadata().text_entries.at("psd.version"), "PSB");
    EXPECT_EQ(document.metadata().text_entries.at("psd.color_mode"), "Lab");
    // A second call on the same document must overwrite the earlier entries; otherwise the version
    // would still read PSB and the mode Lab.
    set_source_format_properties(document, header_of(4, 8));
    EXPECT_EQ(document.metadata().text_entries.at("psd.version"), "PSD");
    EXPECT_EQ(document.metadata().text_entries.at("psd.color_mode"), "CMYK");
}

TEST(PsdColorImportPolicy, InkSpaceNames) {
    // A name is the prefix, the byte count and a number computed from the bytes, joined by dashes.
    // The literal values pin that computation, so any change to it shows up here even if the code
    // remains consistent with itself.
    EXPECT_EQ(ink_space_name("cmyk-", {}), "cmyk-0-14695981039346656037");
    const Bytes a = {'a'};
    EXPECT_EQ(ink_space_name("gray-", a), "gray-1-12638187200555641996");
}

TEST(PsdColorImportPolicy, RgbKeepsItsEmbeddedProfile) {
    Document document(2, 2, PixelFormat::rgb8());
    const Bytes profile = test::make_test_srgb_profile();
    Notices notices;
    // Resource 1039 holds the ICC profile. The constructor does more than fill the setup: for RGB
    // it also writes the profile into the document's colour state, which the next check reads
    // back.
    const ColorImportSetup setup(document, header_of(3, 8), {}, resources_with({{1039, profile}}), &notices);
    EXPECT_EQ(document.color_state().icc_profile, profile);
    EXPECT_TRUE(notices.empty());
    // RGB samples need no conversion through an ink profile, so both transforms and the ink space
    // stay null although a profile is embedded.
    EXPECT_EQ(setup.converter().cmyk_transform, nullptr);
    EXPECT_EQ(setup.converter().gray_transform, nullptr);
    EXPECT_EQ(setup.ink_space(), nullptr);
    EXPECT_EQ(setup.embedded_profile(), profile);

    // Other modes put nothing in the colour state.
    Document cmyk(2, 2, PixelFormat::rgb8());
    const ColorImportSetup other(cmyk, header_of(4, 8), {}, resources_with({{1039, cmyk_profile()}}), nullptr);
    EXPECT_TRUE(cmyk.color_state().icc_profile.empty());
}

TEST(PsdColorImportPolicy, CmykProfileNoticesAndInkSpace) {
    Document document(2, 2, PixelFormat::rgb8());
    Notices notices;
    const ColorImportSetup setup(document, header_of(4, 8), {}, resources_with({{1039, cmyk_profile()}}), &notices);
    EXPECT_EQ(notices, Notices{"Converted CMYK colors to RGB using the document's embedded color profile 'Press CMYK'."});
    ASSERT_NE(setup.converter().cmyk_transform, nullptr);
    ASSERT_NE(setup.ink_space(), nullptr);
    EXPECT_EQ(setup.ink_space()->name, ink_space_name("cmyk-", cmyk_profile()));
    // The converter and the setup must point at the same space, and a lookup by name must return
    // that very object rather than an equal copy.
    EXPECT_EQ(setup.converter().ink_space, setup.ink_space());
    EXPECT_EQ(find_ink_space(setup.ink_space()->name), setup.ink_space());

    // A second read of the same profile shares the registered space.
    Document again(2, 2, PixelFormat::rgb8());
    const ColorImportSetup second(again, header_of(4, 8), {}, resources_with({{1039, cmyk_profile()}}), nullptr);
    // This compares pointers, not contents. Registration is keyed by the name made from the
    // profile bytes, so equal bytes in another document lead to the existing space.
    EXPECT_EQ(second.ink_space(), setup.ink_space());

    // With an empty description the notice leaves out the quoted name altogether instead of
    // showing empty quotes.
    const Bytes undescribed = test::make_test_cmyk_profile("");
    Notices plain;
    const ColorImportSetup nameless(document, header_of(4, 8), {}, resources_with({{1039, undescribed}}), &plain);
    EXPECT_EQ(plain, Notices{"Converted CMYK colors to RGB using the document's embedded color profile."});
}

TEST(PsdColorImportPolicy, CmykFallbacks) {
    Document document(2, 2, PixelFormat::rgb8());
    Notices refused;
    // Three hundred bytes of value 1 do not form a valid profile. An embedded profile that fails
    // to load is not replaced by the default one: the transform stays null and the notice names
    // the basic formula.
    const ColorImportSetup broken(document, header_of(4, 8), {}, resources_with({{1039, Bytes(300, 1)}}), &refused);
    EXPECT_EQ(refused, Notices{"The document's embedded CMYK color profile could not be used; colors were converted "
                               "with a basic CMYK-to-RGB formula."});
    EXPECT_EQ(broken.converter().cmyk_transform, nullptr);
    EXPECT_EQ(broken.ink_space(), nullptr);

    Notices none;
    // Having no profile at all is a different case from having a bad one. The default CMYK profile
    // is tried without a notice, since nothing from the document was refused.
    const ColorImportSetup untagged(document, header_of(4, 8), {}, {}, &none);
    EXPECT_TRUE(none.empty());
    // Whether the default profile loads can vary with the environment, so the test asks first and
    // then requires the setup to agree with the answer in both directions.
    const bool have_default = CmykToRgbTransform::from_icc_profile(default_cmyk_profile()).has_value();
    EXPECT_EQ(untagged.converter().cmyk_transform != nullptr, have_default);
    if (have_default) {
        ASSERT_NE(untagged.ink_space(), nullptr);
        EXPECT_EQ(untagged.ink_space()->name, ink_space_name("cmyk-", default_cmyk_profile()));
    } else {
        EXPECT_EQ(untagged.ink_space(), nullptr);
    }
}

TEST(PsdColorImportPolicy, GrayProfiles) {
    Document document(2, 2, PixelFormat::rgb8());
    {
        Notices notices;
        // An untagged 8-bit grayscale file gets an assumed profile, silently. The description
        // marks it as assumed, and the ink space name is built from that profile's bytes just as
        // it would be from an embedded one.
        const ColorImportSetup setup(document, header_of(1, 8), {}, {}, &notices);
        EXPECT_TRUE(notices.empty());
        ASSERT_NE(setup.converter().gray_transform, nullptr);
        EXPECT_EQ(setup.converter().gray_transform->profile_description(), "Dot Gain 20% (assumed)");
        ASSERT_NE(setup.ink_space(), nullptr);
        EXPECT_EQ(setup.ink_space()->name, ink_space_name("gray-", assumed_gray_profile()));
        ASSERT_NE(setup.converter().gray_ramp, nullptr);
        // The ramp is a precomputed table of the transform, so an entry must equal the direct
        // conversion of the same gray value.
        EXPECT_EQ((*setup.converter().gray_ramp)[100], setup.converter().gray_transform->convert_single(100));
    }
    {
        // 32-bit grayscale never assumes a profile; the ramp is then plain.
        const ColorImportSetup setup(document, header_of(1, 32), {}, {}, nullptr);
        EXPECT_EQ(setup.converter().gray_transform, nullptr);
        EXPECT_EQ(setup.ink_space(), nullptr);
        // The converter is flagged as linear light at 32 bits. The ramp is still present, but it
        // maps 100 to (100, 100, 100).
        EXPECT_TRUE(setup.converter().linear_light);
        ASSERT_NE(setup.converter().gray_ramp, nullptr);
        EXPECT_EQ((*setup.converter().gray_ramp)[100], (RgbColor{100, 100, 100}));
    }
    {
        Notices notices;
        const Bytes profile = test::make_test_gray_profile(2.2, "Gray Gamma 2.2");
        // Mode 8 goes through the same gray profile handling as mode 1, including the wording of
        // the notice.
        const ColorImportSetup setup(document, header_of(8, 8), {}, resources_with({{1039, profile}}), &notices);
        EXPECT_EQ(notices, Notices{"Converted grayscale values to RGB using the document's embedded color profile "
                                   "'Gray Gamma 2.2'."});
        ASSERT_NE(setup.ink_space(), nullptr);
        EXPECT_EQ(setup.ink_space()->name, ink_space_name("gray-", profile));
        // Duotone files have no gray ramp.
        EXPECT_EQ(setup.converter().gray_ramp, nullptr);
    }
    {
        Notices notices;
        // The CMYK profile is valid but has the wrong colour space for a gray file. As with a
        // broken CMYK profile, the setup does not fall back to the assumed one; it leaves the
        // values unchanged and says so.
        const ColorImportSetup setup(document, header_of(1, 8), {}, resources_with({{1039, cmyk_profile()}}),
                                     &notices);
        EXPECT_EQ(notices, Notices{"The document's embedded grayscale color profile could not be used; gray values "
                                   "were copied to RGB unchanged."});
        EXPECT_EQ(setup.converter().gray_transform, nullptr);
        EXPECT_EQ(setup.ink_space(), nullptr);
    }
}

TEST(PsdColorImportPolicy, DuotoneRamp) {
    const std::shared_ptr<const std::array<RgbColor, 256>> ramp = duotone_ramp_from_resource(duotone_payload(1));
    ASSERT_NE(ramp, nullptr);
    // The ends are given a tolerance of 2, because the Lab to RGB conversion may round; the third
    // check makes sure the ramp rises between them.
    EXPECT_LE((*ramp)[0].g, 2);
    EXPECT_GE((*ramp)[255].g, 253);
    EXPECT_LT((*ramp)[100].g, (*ramp)[200].g);
    // One to four colours are accepted, so 4 is the upper edge and 5 and 0 lie just outside it.
    EXPECT_NE(duotone_ramp_from_resource(duotone_payload(4)), nullptr);
    EXPECT_EQ(duotone_ramp_from_resource(duotone_payload(5)), nullptr);
    EXPECT_EQ(duotone_ramp_from_resource(duotone_payload(0)), nullptr);
    // The remaining refusals change one thing at a time from a valid payload: the stated table
    // size, one extra byte at the end, the version, and finally no data at all. Each must give
    // null rather than a partial ramp.
    EXPECT_EQ(duotone_ramp_from_resource(duotone_payload(1, 255)), nullptr);
    Bytes long_payload = duotone_payload(1);
    long_payload.push_back(0);
    EXPECT_EQ(duotone_ramp_from_resource(long_payload), nullptr);
    Bytes version_two = duotone_payload(1);
    version_two[1] = 2;
    EXPECT_EQ(duotone_ramp_from_resource(version_two), nullptr);
    EXPECT_EQ(duotone_ramp_from_resource({}), nullptr);

    Document document(2, 2, PixelFormat::rgb8());
    const Bytes resources = resources_with({{1066, duotone_payload(2)}});
    const ColorImportSetup eight(document, header_of(8, 8), {}, resources, nullptr);
    ASSERT_NE(eight.duotone_ramp(), nullptr);
    // The converter holds a plain pointer to the ramp that the setup shares, so the setup has to
    // outlive any use of its converter.
    EXPECT_EQ(eight.converter().duotone_ramp, eight.duotone_ramp().get());
    // The same resource is ignored at 16 bits, because the 256-entry ramp is used for 8-bit
    // duotones only.
    const ColorImportSetup sixteen(document, header_of(8, 16), {}, resources, nullptr);
    EXPECT_EQ(sixteen.duotone_ramp(), nullptr);
    EXPECT_EQ(sixteen.converter().duotone_ramp, nullptr);
}

TEST(PsdColorImportPolicy, IndexedPalette) {
    Document document(2, 2, PixelFormat::rgb8());
    // A full palette takes 3 times 256 = 768 bytes.
    Bytes palette(768, 0);
    palette[0] = 42;
    const ColorImportSetup setup(document, header_of(2, 8), palette, {}, nullptr);
    ASSERT_NE(setup.converter().indexed_palette, nullptr);
    EXPECT_EQ(setup.converter().indexed_palette[0], 42);
    palette.clear();  // the setup keeps its own copy
    EXPECT_EQ(setup.converter().indexed_palette[0], 42);
    // One byte short of 768 leaves the palette null, so a converter never gets a table it could
    // read past. The last case shows that full-sized data is ignored too when the mode is not
    // indexed.
    const ColorImportSetup short_data(document, header_of(2, 8), Bytes(767, 0), {}, nullptr);
    EXPECT_EQ(short_data.converter().indexed_palette, nullptr);
    const ColorImportSetup rgb(document, header_of(3, 8), Bytes(768, 0), {}, nullptr);
    EXPECT_EQ(rgb.converter().indexed_palette, nullptr);
}

// Makes a 1 by 1 pixel layer. Only the name matters to the ink tests, whose predicate selects
// layers by it.
Layer named_layer(std::uint64_t id, const char* name) {
    return Layer(id, name, PixelBuffer(1, 1, PixelFormat::rgba8()));
}

TEST(PsdColorImportPolicy, InkAdjustments) {
    Document document(2, 2, PixelFormat::rgb8());
    Layer group(10, "group", LayerKind::group);
    // The children go in before the group is handed to the document, so that the document receives
    // the complete tree.
    group.add_child(named_layer(11, "ink"));
    group.add_child(named_layer(12, "other"));
    document.add_layer(named_layer(1, "ink"));
    document.add_layer(group);
    const auto acts = [](const Layer& layer) { return layer.name() == "ink"; };

    InkSpace cmyk;
    cmyk.rgb_grid_size = 33;
    Notices notices;
    // The count of 2 is the top-level layer 1 plus layer 11 inside the group, which proves that
    // the search goes down into groups. The same count is stored as text in the metadata.
    EXPECT_EQ(record_ink_adjustments(document, &cmyk, false, acts, &notices), 2u);
    EXPECT_EQ(document.metadata().text_entries.at("psd.ink_adjustments"), "2");
    ASSERT_EQ(notices.size(), 1u);
    // Searching backwards from position 0 and expecting 0 is a test for a prefix, so the rest of
    // the CMYK text is left free here.
    EXPECT_EQ(notices[0].rfind("This CMYK file has adjustment layers that act on its CMYK inks.", 0), 0u);

    InkSpace gray;
    // Filling the gray tables instead of setting rgb_grid_size is what makes this a gray space,
    // and the notice wording follows from that difference.
    gray.gray_to_rgb.resize(768);
    gray.rgb_to_gray.resize(256);
    notices.clear();
    record_ink_adjustments(document, &gray, false, acts, &notices);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0],
              "This grayscale file has adjustment layers that act on its gray channel. Velmor shows them that way, but "
              "it saves RGB files: in a saved file those layers are applied to RGB and the tones will look "
              "different. Keep the original, or merge those layers before saving.");

    notices.clear();
    // With the third argument set the layers are still there, but the warning is left out.
    record_ink_adjustments(document, &cmyk, true, acts, &notices);
    EXPECT_TRUE(notices.empty());

    Document clean(2, 2, PixelFormat::rgb8());
    // Zero is reached in three ways: no layers, a matching layer without an ink space, and an ink
    // space whose predicate matches nothing. None of them may write the metadata entry or add a
    // notice.
    EXPECT_EQ(record_ink_adjustments(clean, nullptr, false, acts, &notices), 0u);
    clean.add_layer(named_layer(1, "ink"));
    EXPECT_EQ(record_ink_adjustments(clean, nullptr, false, acts, &notices), 0u);
    EXPECT_EQ(record_ink_adjustments(clean, &cmyk, false, [](const Layer&) { return false; }, &notices), 0u);
    EXPECT_FALSE(clean.metadata().text_entries.contains("psd.ink_adjustments"));
    EXPECT_TRUE(notices.empty());
}

TEST(PsdColorImportPolicy, NativeColorSpace) {
    Document document(2, 2, PixelFormat::rgb8());
    // The effect records have to exist before the capture call, because that call is what points
    // each of them at the new colour space.
    document.metadata().smart_filter_effects_store.blocks.emplace_back();
    document.metadata().smart_filter_effects_store.blocks[0].records.resize(2);
    const Bytes profile = test::make_test_gray_profile();
    const Header lab = header_of(9, 16);
    const ColorImportDecisions decisions = decide_color_import(lab, true, false, true);
    ASSERT_TRUE(decisions.native);
    // The notices argument is null here so that the list checked below holds only what the capture
    // itself adds.
    const ColorImportSetup setup(document, lab, {}, resources_with({{1039, profile}}), nullptr);
    Notices notices;
    const std::shared_ptr<const PsdNativeColorSpace> space =
        capture_native_color_space(document, lab, decisions, setup, &notices);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(notices, Notices{kRgbEditingNotice});
    EXPECT_EQ(space->mode, 9);
    EXPECT_EQ(space->depth, BitDepth::u16);
    // The embedded bytes are stored as they are. Here a gray profile sits in a Lab file, and it is
    // still kept unchanged.
    EXPECT_EQ(space->icc_profile, profile);
    EXPECT_EQ(space->duotone_table, nullptr);
    EXPECT_EQ(document.metadata().native_color_space, space);
    for (const SmartFilterEffectsRecord& record : document.metadata().smart_filter_effects_store.blocks[0].records) {
        EXPECT_EQ(record.native_color_space, space);
    }

    // CMYK gets no notice; duotone carries its ramp; without `native` nothing happens.
    Document cmyk(2, 2, PixelFormat::rgb8());
    const Header cmyk_header = header_of(4, 8);
    const ColorImportSetup cmyk_setup(cmyk, cmyk_header, {}, {}, nullptr);
    notices.clear();
    const auto cmyk_space =
        capture_native_color_space(cmyk, cmyk_header, decide_color_import(cmyk_header, true, false, false), cmyk_setup,
                                   &notices);
    ASSERT_NE(cmyk_space, nullptr);
    EXPECT_EQ(cmyk_space->depth, BitDepth::u8);
    // The setup may convert with the default CMYK profile, but the captured space records only
    // what the file embeds, and this file embeds nothing.
    EXPECT_TRUE(cmyk_space->icc_profile.empty());
    EXPECT_TRUE(notices.empty());

    Document duotone(2, 2, PixelFormat::rgb8());
    const Header duotone_header = header_of(8, 8);
    const ColorImportSetup duotone_setup(duotone, duotone_header, {}, resources_with({{1066, duotone_payload(1)}}),
                                         nullptr);
    const auto duotone_space = capture_native_color_space(
        duotone, duotone_header, decide_color_import(duotone_header, true, false, false), duotone_setup, nullptr);
    ASSERT_NE(duotone_space, nullptr);
    // The table is shared with the setup by pointer, not rebuilt, so it stays alive after the
    // setup is gone.
    EXPECT_EQ(duotone_space->duotone_table, duotone_setup.duotone_ramp());

    Document rgb(2, 2, PixelFormat::rgb8());
    const Header rgb_header = header_of(3, 8);
    const ColorImportSetup rgb_setup(rgb, rgb_header, {}, {}, nullptr);
    // RGB never gets the native decision, so the capture returns null and leaves the document's
    // metadata as it was.
    EXPECT_EQ(capture_native_color_space(rgb, rgb_header, decide_color_import(rgb_header, true, false, false),
                                         rgb_setup, &notices),
              nullptr);
    EXPECT_EQ(rgb.metadata().native_color_space, nullptr);
}

TEST(PsdNativeColors, Records) {
    EXPECT_TRUE(native_colors_kept_for_mode(1));
    EXPECT_TRUE(native_colors_kept_for_mode(4));
    EXPECT_TRUE(native_colors_kept_for_mode(8));
    EXPECT_TRUE(native_colors_kept_for_mode(9));
    EXPECT_FALSE(native_colors_kept_for_mode(3));
    EXPECT_FALSE(native_colors_kept_for_mode(2));

    // A Lab record from 16-bit planes: three planes of 2 bytes a sample.
    const auto record = merged_image_native_colors(2, 1, {Bytes{0, 1, 0, 2}, Bytes{0, 3, 0, 4}, Bytes{0, 5, 0, 6}, {}});
    EXPECT_EQ(record->width, 2);
    EXPECT_EQ(record->height, 1);
    // Two samples of 2 bytes each make 4 bytes a plane. The fourth plane stays empty because Lab
    // has three channels.
    EXPECT_EQ(record->planes[2].size(), 4u);
    EXPECT_TRUE(record->planes[3].empty());
    EXPECT_TRUE(record->from_merged_image);
    EXPECT_EQ(record->color_space, nullptr);
    EXPECT_FALSE(record->brightness_contrast_flag);

    Layer layer = named_layer(1, "layer");
    layer.set_psd_native_colors(record);
    const Layer copy = layer;
    // Copying a layer shares the record rather than duplicating the planes, so both layers hold
    // the same pointer.
    EXPECT_EQ(copy.psd_native_colors(), record);
}

}  // namespace
}  // namespace velmor::psd
