// The layer styles of Krita documents come from the embedded style library:
// layers take their style with the global light applied, the library's
// patterns join the document, and the light's angle is the one the styles in
// use agree on, or the file's light resource.

#include "formats/kra/kra_reader.h"

#include "formats/kra/kra_test_support.h"
#include "formats/own_codec_test_support.h"
#include "formats/presets/asl_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace velmor::kra {
namespace {

namespace kf = test::kra_files;

// Builds a style whose only effect is one drop shadow; with the defaults that shadow is enabled
// and follows the global light, so its angle counts as a vote. The id is given bare, while the
// layers name it in braces and may differ in letter case, as "b" and "{B}" do below.
psd::AslStyle shadow_style(const std::string& id, float angle, bool enabled = true, bool global = true) {
    psd::AslStyle style;
    style.id = id;
    style.name = "Style " + id;
    LayerDropShadow shadow;
    shadow.enabled = enabled;
    shadow.use_global_light = global;
    shadow.angle_degrees = angle;
    style.style.drop_shadows.push_back(shadow);
    return style;
}

// The shifts work on the unsigned value, so a negative number gives its two's complement bytes:
// -361 becomes FF FF FE 97, and 90 becomes 00 00 00 5A.
test::Bytes int32_be(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return {std::uint8_t(u >> 24), std::uint8_t(u >> 16), std::uint8_t(u >> 8), std::uint8_t(u)};
}

// What open() packs into an archive. An optional left empty leaves its entry out altogether, which
// is a different case from an entry with unusable bytes.
struct StyledFile {
    std::vector<psd::AslStyle> styles;
    std::vector<PatternResource> patterns;
    std::optional<test::Bytes> library;  // raw bytes in place of the written library
    // Raw bytes rather than a number, so that a test can also give a resource of the wrong length.
    std::optional<test::Bytes> angle;
    std::optional<test::Bytes> altitude;
    std::vector<std::string> layer_styles = {"{A}", "{B}"};  // one shape layer naming each
};

// Packs the file in memory and reads it back through DocumentIo. Layer i is named "L" plus i,
// which is how tests and notices refer to it.
Document open(const StyledFile& file, std::vector<std::string>& warnings) {
    kf::Archive archive;
    std::string layers;
    for (std::size_t i = 0; i < file.layer_styles.size(); ++i) {
        const std::string name = "L" + std::to_string(i);
        archive.add("Image/layers/" + name + ".shapelayer/content.svg",
                    "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"5\" height=\"5\"/></svg>");
        layers += "<layer nodetype=\"shapelayer\" name=\"" + name + "\" filename=\"" + name + "\" layerstyle=\"" +
                  file.layer_styles[i] + "\"/>";
    }
    // Raw bytes win over the styles. With neither, no library entry is written although the layers
    // still name their styles.
    if (file.library) {
        archive.add("Image/annotations/layerstyles.asl", *file.library);
    } else if (!file.styles.empty()) {
        archive.add("Image/annotations/layerstyles.asl", psd::write_asl(file.styles, file.patterns));
    }
    if (file.angle) {
        archive.add("Image/annotations/PSD Resource Block: 1037", *file.angle);
    }
    if (file.altitude) {
        archive.add("Image/annotations/PSD Resource Block: 1049", *file.altitude);
    }
    archive.maindoc = kf::maindoc(20, 20, layers);
    return DocumentIo::read(archive.build(), &warnings, {}, {}, nullptr);
}

// Compares only the start, since the notices go on with layer names or a reason.
bool has_notice_starting(const std::vector<std::string>& warnings, const std::string& start) {
    return std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) { return w.starts_with(start); });
}

// 30 and 30.4 both round to 30 and so agree, and the resource's 90 is ignored; 30 and 45 do not,
// so 90 decides. 200 and -160 are one direction, given as -160, and -180 and 180 meet at 180. A
// resource of 400 is out of range, so disagreeing styles then end at the default of 120.
TEST(KritaLayerStyles, TheStylesInUseAgreeOnTheLightOrTheResourceDecides) {
    const struct {
        float a;
        float b;
        std::optional<std::int32_t> resource;
        std::int32_t angle;
    } cases[] = {
        {30.0f, 30.4f, 90, 30},   {30.0f, 45.0f, 90, 90},    {200.0f, -160.0f, {}, -160},
        {-180.0f, 180.0f, {}, 180}, {360.0f, 0.0f, 400, 0}, {30.0f, 45.0f, 400, 120},
    };
    for (const auto& c : cases) {
        StyledFile file;
        // No layer names the third style. If its 77 were counted, the rows that agree would no
        // longer do so.
        file.styles = {shadow_style("A", c.a), shadow_style("b", c.b), shadow_style("unused", 77.0f)};
        if (c.resource) {
            file.angle = int32_be(*c.resource);
        }
        // 45 differs from the default altitude of 30, so the check below shows that the resource
        // was read.
        file.altitude = int32_be(45);
        std::vector<std::string> warnings;
        const Document document = open(file, warnings);
        SCOPED_TRACE(::testing::PrintToString(warnings));
        EXPECT_EQ(document.metadata().global_light, (GlobalLight{c.angle, 45})) << c.a << " " << c.b;
        // Stops here on a wrong count; with no layers the loop below would pass without checking
        // anything.
        ASSERT_EQ(document.layers().size(), 2u);
        for (const Layer& layer : document.layers()) {
            ASSERT_EQ(layer.layer_style().drop_shadows.size(), 1u) << layer.name();
            // The shadows carry the document's light and not the angle from the library: 30.4 is
            // read as 30, and in the second row both shadows turn to 90.
            EXPECT_FLOAT_EQ(layer.layer_style().drop_shadows[0].angle_degrees, static_cast<float>(c.angle));
        }
        EXPECT_FALSE(has_notice_starting(warnings, "Layer styles"));
    }
}

// Only A votes: B's shadow is disabled, C's has its own angle, and no layer names D. One vote is
// enough to agree, so the angle is 30 without any resource.
TEST(KritaLayerStyles, OnlyEnabledGlobalLightEffectsOfStylesInUseVote) {
    StyledFile file;
    file.styles = {shadow_style("A", 30.0f), shadow_style("B", 60.0f, false), shadow_style("C", 90.0f, true, false),
                   shadow_style("D", 10.0f)};
    file.layer_styles = {"{a}", "{B}", "{C}"};
    std::vector<std::string> warnings;
    const Document document = open(file, warnings);
    // The first 30 is A's angle; the second is the default altitude, as this file has no altitude
    // resource.
    EXPECT_EQ(document.metadata().global_light, (GlobalLight{30, 30}));
    ASSERT_EQ(document.layers().size(), 3u);
    const auto own = std::find_if(document.layers().begin(), document.layers().end(),
                                  [](const Layer& layer) { return layer.name() == "L2"; });
    ASSERT_NE(own, document.layers().end());
    EXPECT_FLOAT_EQ(own->layer_style().drop_shadows[0].angle_degrees, 90.0f) << "a shadow with its own angle keeps it";
}

TEST(KritaLayerStyles, PatternsOfTheLibraryJoinTheDocument) {
    StyledFile file;
    file.styles = {shadow_style("A", 30.0f), shadow_style("B", 30.0f)};
    PatternResource pattern;
    pattern.id = "pattern-one";
    pattern.name = "One";
    pattern.pixels = PixelBuffer(2, 2, PixelFormat::rgba8());
    // Neither style refers to this pattern, as shadow_style() sets nothing but a shadow, and it
    // still has to reach the document.
    file.patterns.push_back(pattern);
    std::vector<std::string> warnings;
    const Document document = open(file, warnings);
    ASSERT_NE(document.metadata().pattern_store.find("pattern-one"), nullptr);
    EXPECT_EQ(document.metadata().pattern_store.find("pattern-one")->pixels.width(), 2);
}

// In both rows the angle resource holds a valid 90, yet the light stays at 120 and 30: without a
// readable library the resource is not used.
TEST(KritaLayerStyles, MissingOrUnreadableLibrariesAndLightResources) {
    const struct {
        const char* what;
        std::optional<test::Bytes> library;
        std::optional<test::Bytes> angle;
        const char* notice;
    } cases[] = {
        {"no library", std::nullopt, int32_be(90),
         "Layer styles that are missing from the file were left out: L"},
        {"unreadable library", test::bytes_of("not a style library"), int32_be(90),
         "Layer styles: layer styles could not be read ("},
    };
    for (const auto& c : cases) {
        StyledFile file;
        file.library = c.library;
        file.angle = c.angle;
        std::vector<std::string> warnings;
        const Document document = open(file, warnings);
        EXPECT_EQ(document.metadata().global_light, (GlobalLight{120, 30})) << c.what;
        EXPECT_TRUE(has_notice_starting(warnings, c.notice)) << c.what << ::testing::PrintToString(warnings);
    }
    // The library is readable here, but disabled shadows cast no vote, so the resources are asked.
    // Three bytes do not make a 32-bit angle and -361 is out of range, which leaves both defaults.
    StyledFile short_resource;
    short_resource.styles = {shadow_style("A", 30.0f, false), shadow_style("B", 30.0f, false)};
    short_resource.angle = test::Bytes{0, 0, 90};
    short_resource.altitude = int32_be(-361);
    std::vector<std::string> warnings;
    EXPECT_EQ(open(short_resource, warnings).metadata().global_light, (GlobalLight{120, 30}));

    // Unlike the three-byte resource, which is passed over, one of 80 bytes makes the whole open
    // fail.
    StyledFile long_resource = short_resource;
    long_resource.angle = test::Bytes(80, 0);
    // The inner catch checks the message and throws again; without that, EXPECT_THROW would see no
    // exception.
    EXPECT_THROW(
        {
            try {
                (void)open(long_resource, warnings);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "The Krita file is too large to open");
                throw;
            }
        },
        std::runtime_error);
}

}  // namespace
}  // namespace velmor::kra
