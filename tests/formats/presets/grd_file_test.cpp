/*
 * Exercises the gradient file reader and writer, first with hand-built descriptors and then with
 * round trips. The helpers nest stops in a gradient, gradients in a list, and the list in a file
 * with an optional folder trailer, so a test can break one layer and leave the rest valid. Reading
 * returns the usable gradients together with notes on what was skipped; only when none is left, or
 * the outer structure is wrong, does it return nothing and set an error. Folder names are not
 * stored with the gradients but come from the order of markers in the trailer.
 */
#include "formats/presets/grd_file.h"

#include <gtest/gtest.h>

#include "../psd/psd_descriptor_builder.h"

#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using namespace testing;

// Builds one colour stop. Locations run from 0 to 4096 and midpoints are percentages, so 2048
// reads back as 0.5 and the default 50 as 0.5. The type key decides whether the colour given here
// counts at all, as with background stops.
DescriptorValue color_stop(double location, const char* type = "UsrS",
                           DescriptorValue color = d_rgb(255, 0, 0), DescriptorValue midpoint = d_long(50)) {
    return d_object("Clrt", {{"Clr ", color}, {"Type", d_enum("Clry", type)}, {"Lctn", d_long(static_cast<std::int32_t>(location))},
                             {"Mdpn", midpoint}});
}

// Wraps a solid gradient in the two nested objects the reader expects. An empty name leaves the
// name key out altogether, which is how the tests get an unnamed entry.
DescriptorValue solid(const std::string& name, std::vector<DescriptorValue> stops) {
    Items items;
    if (!name.empty()) {
        items.push_back({"Nm  ", d_text(name)});
    }
    items.push_back({"GrdF", d_enum("GrdF", "CstS")});
    items.push_back({"Clrs", d_list(std::move(stops))});
    return d_object("Grdn", {{"Grad", d_object("Grdn", items)}});
}

// The smallest usable gradient, since entries with fewer than two colour stops are skipped.
DescriptorValue two_stops(const std::string& name) {
    return solid(name, {color_stop(0), color_stop(4096)});
}

// Assembles a whole file: signature, 16-bit version, descriptor version 16, then the gradient
// list. With a hierarchy it adds the trailer that carries the folders.
std::vector<std::uint8_t> grd_file(std::vector<DescriptorValue> gradients, const DescriptorObject* hierarchy = nullptr,
                                   std::uint16_t version = 5) {
    BigEndianWriter writer;
    write_signature(writer, FourCharKey{'8', 'B', 'G', 'R'});
    writer.write_u16(version);
    writer.write_u32(16);
    write_descriptor(writer, d_object_of("null", {{"GrdL", d_list(std::move(gradients))}}));
    if (hierarchy != nullptr) {
        // The trailer is built apart because its length must be written before its content, and
        // that length includes the 4-byte descriptor version.
        BigEndianWriter trailer;
        trailer.write_u32(16);
        write_descriptor(trailer, *hierarchy);
        write_signature(writer, FourCharKey{'8', 'B', 'I', 'M'});
        write_signature(writer, FourCharKey{'p', 'h', 'r', 'y'});
        writer.write_u32(static_cast<std::uint32_t>(trailer.bytes().size()));
        writer.write_bytes(trailer.bytes());
    }
    return writer.bytes();
}

GrdReadResult read_ok(const std::vector<std::uint8_t>& bytes) {
    // Starts with old text to show that a successful read clears it.
    std::string error = "stale";
    std::optional<GrdReadResult> result = read_grd(bytes, error);
    EXPECT_TRUE(result.has_value()) << error;
    EXPECT_TRUE(error.empty());
    // Falls back to an empty result so that a failed read is reported above without an access to
    // an empty optional.
    return result.value_or(GrdReadResult{});
}

TEST(GrdRead, RefusalsNameTheirReason) {
    std::vector<std::uint8_t> too_large(kGrdImportLimitBytes + 1, 0);
    // Each bad file starts from a valid one and gets a single defect, so the message can have only
    // one cause.
    std::vector<std::uint8_t> bad_signature = grd_file({two_stops("a")});
    bad_signature[0] = 'X';
    std::vector<std::uint8_t> truncated = grd_file({two_stops("a")});
    // Cuts into the gradient list itself, as this file has no trailer. Damage there refuses the
    // file, whereas a damaged trailer costs only the folders.
    truncated.resize(truncated.size() - 5);
    BigEndianWriter no_list;
    write_signature(no_list, FourCharKey{'8', 'B', 'G', 'R'});
    no_list.write_u16(5);
    no_list.write_u32(16);
    // The list key is present but holds a number, which counts as missing.
    write_descriptor(no_list, d_object_of("null", {{"GrdL", d_long(3)}}));
    std::vector<std::uint8_t> descriptor_version = grd_file({two_stops("a")});
    // The descriptor version occupies bytes 6 to 9, after the 4-byte signature and the 2-byte
    // version, so this changes 16 to 15.
    descriptor_version[9] = 15;
    // One entry over the limit. None of the entries is a gradient, so the expected message also
    // shows that the count is checked before the entries are looked at.
    std::vector<DescriptorValue> many(4097, d_long(0));
    const struct {
        std::vector<std::uint8_t> bytes;
        const char* error;
    } cases[] = {
        {too_large, "GRD file exceeds the 32 MiB import limit"},
        {bad_signature, "Not a Photoshop GRD file"},
        {grd_file({two_stops("a")}, nullptr, 3), "Unsupported GRD version 3"},
        {descriptor_version, "Unsupported GRD descriptor version"},
        {no_list.bytes(), "GRD gradient list is missing or too large"},
        {grd_file(many), "GRD gradient list is missing or too large"},
        {grd_file({solid("one", {color_stop(0)})}), "The file contains no usable gradients"},
        {grd_file({}), "The file contains no usable gradients"},
        {truncated, "GRD file is damaged"},
        {{'8', 'B'}, "GRD file is damaged"},
    };
    // The two-byte file is reported as damaged rather than as not being a GRD file, because it
    // ends before the signature can be compared.
    for (const auto& c : cases) {
        std::string error = "stale";
        EXPECT_FALSE(read_grd(c.bytes, error).has_value()) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(GrdRead, EntriesAreNamedByPositionAndSkippedWithNotes) {
    // Five entries, of which the first two are unusable. For names starting with "$$$/", the text
    // after "=" is shown; without an "=" the name stays as it is.
    const GrdReadResult result = read_ok(grd_file({d_long(1), solid("lonely", {color_stop(0)}), two_stops(""),
                                                   two_stops("$$$/Presets/Key=Shown"), two_stops("$$$/Kept")}));
    ASSERT_EQ(result.gradients.size(), 3u);
    // Numbered by position in the file, counting the skipped entries: this is the third entry,
    // though the first one kept.
    EXPECT_EQ(result.gradients[0].name, "Gradient 3");
    EXPECT_EQ(result.gradients[0].gradient.name, "Gradient 3");
    EXPECT_EQ(result.gradients[1].name, "Shown");
    EXPECT_EQ(result.gradients[2].name, "$$$/Kept");
    EXPECT_EQ(result.notes, (std::vector<std::string>{"Gradient 1: damaged entry was skipped",
                                                      "lonely: gradient has fewer than two color stops and was skipped"}));
    // No opacity stops: opaque at both ends.
    EXPECT_EQ(result.gradients[0].gradient.alpha_stops,
              (std::vector<GradientAlphaStop>{{0.0f, 1.0f, 0.5f}, {1.0f, 1.0f, 0.5f}}));
}

TEST(GrdRead, StopValuesAreClampedAndTypedAsTheFileSays) {
    DescriptorValue large;
    // An integer of another kind than the midpoint normally has, to show that its value 10 is not
    // used.
    large.kind = DescriptorValue::Kind::large_integer;
    large.large_integer = 10;
    std::vector<DescriptorValue> stops{
        color_stop(5000, "UsrS", d_rgb(0, 0, 255), large),
        color_stop(-10, "BckC", d_rgb(255, 0, 0)),
        color_stop(2048, "FrgC", d_rgb(255, 0, 0), d_number(250)),
        color_stop(100, "UsrS", d_object("BkCl", {{"Bk  ", d_text("x")}})),
    };
    const GrdReadResult read = read_ok(grd_file({solid("s", stops)}));
    const std::vector<GradientColorStop>& got = read.gradients[0].gradient.color_stops;
    ASSERT_EQ(got.size(), 4u);
    // 5000 is clamped to 4096, the end of the ramp. The stops keep their file order, so this one
    // stays ahead of the stop at 0.
    EXPECT_EQ(got[0].location, 1.0f);
    EXPECT_EQ(got[0].midpoint, 0.5f);  // a "comp" midpoint reads as the default
    EXPECT_EQ(got[0].color, (RgbColor{0, 0, 255}));
    EXPECT_EQ(got[1].location, 0.0f);
    EXPECT_EQ(got[1].kind, GradientColorStopKind::background);
    // A background stop reads as white, whatever colour the file stores; here that was red. The
    // foreground stop below keeps its stored red.
    EXPECT_EQ(got[1].color, (RgbColor{255, 255, 255}));
    EXPECT_EQ(got[2].kind, GradientColorStopKind::foreground);
    EXPECT_EQ(got[2].color, (RgbColor{255, 0, 0}));
    // 250 percent is clamped to 100.
    EXPECT_EQ(got[2].midpoint, 1.0f);
    // The colour object cannot be decoded, as its component is text, so the stop is kept and falls
    // back to black.
    EXPECT_EQ(got[3].color, (RgbColor{0, 0, 0}));

    std::vector<DescriptorValue> many;
    for (int i = 0; i < 300; ++i) {
        many.push_back(color_stop(i));
    }
    // Stops beyond the first 256 are dropped without refusing the gradient.
    EXPECT_EQ(read_ok(grd_file({solid("many", many)})).gradients[0].gradient.color_stops.size(), 256u);
}

TEST(GrdRead, NoiseSettingsTakeTheirDefaultsAndClamps) {
    // Builds a noise gradient with only the name and form set, so every setting not passed in
    // shows the reader's default.
    const auto noise = [](const Items& extra) {
        Items items{{"Nm  ", d_text("n")}, {"GrdF", d_enum("GrdF", "ClNs")}};
        items.insert(items.end(), extra.begin(), extra.end());
        return d_object("Grdn", {{"Grad", d_object("Grdn", items)}});
    };
    const GrdReadResult result = read_ok(grd_file({
        noise({{"ClrS", d_enum("ClrS", "Lab ")}, {"Mnm ", d_list({d_long(5), d_long(7)})},
               {"Mxm ", d_list({d_long(150), d_long(-3), d_text("x"), d_long(60)})}, {"RndS", d_number(-4)},
               {"Smth", d_number(5000.4)}}),
        noise({{"ClrS", d_enum("ClrS", "CMYK")}, {"RndS", d_number(77.9)}}),
    }));
    const GradientNoiseSettings& a = result.gradients[0].gradient.noise;
    EXPECT_EQ(result.gradients[0].gradient.form, GradientForm::noise);
    EXPECT_EQ(a.color_model, GradientNoiseColorModel::lab);
    // The file lists two values; the missing ones default to 0.
    EXPECT_EQ(a.minimum, (std::array<std::uint16_t, 4>{5, 7, 0, 0}));
    // 150 is clamped to 100 and -3 to 0. The text entry takes the default of 100 without shifting
    // the 60 after it.
    EXPECT_EQ(a.maximum, (std::array<std::uint16_t, 4>{100, 0, 100, 60}));
    // The negative seed -4 becomes 0, since the stored seed is unsigned.
    EXPECT_EQ(a.seed, 0u);
    // 5000.4 is clamped to 4096. The second gradient leaves the key out and gets 2048.
    EXPECT_EQ(a.roughness, 4096);
    EXPECT_TRUE(a.restrict_colors);
    const GradientNoiseSettings& b = result.gradients[1].gradient.noise;
    // CMYK is not among the colour models the reader takes over, so the default applies.
    EXPECT_EQ(b.color_model, GradientNoiseColorModel::rgb);
    // Fractions are cut off, not rounded: 77.9 gives 77.
    EXPECT_EQ(b.seed, 77u);
    EXPECT_EQ(b.roughness, 2048);
}

// One entry of the folder trailer: its class opens a group, closes one, or stands for a gradient.
// Only groups need a name.
DescriptorValue marker(const char* class_id, const char* name = nullptr) {
    Items items;
    if (name != nullptr) {
        items.push_back({"Nm  ", d_text(name)});
    }
    return d_object(class_id, items);
}

TEST(GrdRead, TheHierarchyFilesKeptGradientsInOrder) {
    // Opens A, then Bee inside it, and closes both before the last two presets. Group names get
    // the same "$$$/" treatment as gradient names.
    const DescriptorObject hierarchy = d_object_of(
        "null", {{"hierarchy", d_list({marker("Grup", "A"), marker("preset"), marker("Grup", "$$$/B=Bee"),
                                       marker("preset"), marker("groupEnd"), marker("groupEnd"), marker("preset"),
                                       marker("preset")})}});
    const GrdReadResult result =
        read_ok(grd_file({two_stops("1"), solid("dropped", {}), two_stops("2"), two_stops("3")}, &hierarchy));
    ASSERT_EQ(result.gradients.size(), 3u);
    EXPECT_EQ(result.gradients[0].folder, "A");
    // The dropped gradient uses up no marker, so "2" takes the second preset marker, inside A/Bee,
    // and "3" the third, outside both groups. The fourth marker is left over.
    EXPECT_EQ(result.gradients[1].folder, "A/Bee");
    EXPECT_EQ(result.gradients[2].folder, "");

    // A trailer whose length is below 4 keeps the gradients, without folders.
    std::vector<std::uint8_t> short_length = grd_file({two_stops("1")}, &hierarchy);
    // Find "phry" and make its length 2.
    for (std::size_t i = 0; i + 8 < short_length.size(); ++i) {
        if (short_length[i] == 'p' && short_length[i + 1] == 'h' && short_length[i + 2] == 'r' &&
            short_length[i + 3] == 'y') {
            // The four bytes after the key are the big-endian length. A length of 2 cannot even
            // hold the 4-byte descriptor version.
            short_length[i + 4] = short_length[i + 5] = short_length[i + 6] = 0;
            short_length[i + 7] = 2;
        }
    }
    for (const std::vector<std::uint8_t>& bytes : {short_length}) {
        const GrdReadResult kept = read_ok(bytes);
        ASSERT_EQ(kept.gradients.size(), 1u);
        EXPECT_EQ(kept.gradients[0].folder, "");
        EXPECT_EQ(kept.notes, (std::vector<std::string>{"The file is damaged past the last decoded gradient"}));
    }
}

// Carries values outside the stored ranges on purpose: locations of -0.5 and 1.2, an opacity of
// 1.5, and a midpoint of 0.333 that is no whole percentage. The colours of the last two stops
// should not survive, because their kinds are foreground and background.
GrdGradient solid_gradient(std::string name, std::string folder) {
    GrdGradient g;
    g.name = std::move(name);
    g.folder = std::move(folder);
    g.gradient.color_stops = {GradientColorStop{-0.5f, RgbColor{1, 2, 3}, 0.333f},
                              GradientColorStop{0.5f, RgbColor{9, 9, 9}, 0.5f, GradientColorStopKind::foreground},
                              GradientColorStop{1.2f, RgbColor{9, 9, 9}, 0.5f, GradientColorStopKind::background}};
    g.gradient.alpha_stops = {GradientAlphaStop{0.0f, 0.25f, 0.5f}, GradientAlphaStop{1.0f, 1.5f, 0.5f}};
    g.gradient.smoothness = 2000;
    return g;
}

TEST(GrdWrite, WrittenFilesReadBackWithTheirFoldersAndRoundedStops) {
    GrdGradient noise;
    noise.name = "Noise";
    noise.gradient.form = GradientForm::noise;
    noise.gradient.noise.minimum = {120, 5, 0, 0};
    noise.gradient.noise.seed = 12345;
    noise.gradient.noise.color_model = GradientNoiseColorModel::hsb;
    noise.gradient.noise.transparency = true;
    // "A//B/" has an empty part in the middle and another at the end; both vanish, giving A/B.
    const std::vector<GrdGradient> gradients{solid_gradient("One", "A"), solid_gradient("Two", "A//B/"),
                                             solid_gradient("Three", ""), noise};
    const std::vector<std::uint8_t> bytes = write_grd(gradients);
    // Equal input must give equal bytes, so nothing that varies between calls may enter the file.
    EXPECT_EQ(bytes, write_grd(gradients));
    ASSERT_GE(bytes.size(), 10u);
    // The signature 8BGR, version 5 and descriptor version 16.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10),
              (std::vector<std::uint8_t>{0x38, 0x42, 0x47, 0x52, 0x00, 0x05, 0x00, 0x00, 0x00, 0x10}));

    const GrdReadResult read = read_ok(bytes);
    ASSERT_EQ(read.gradients.size(), 4u);
    EXPECT_EQ(read.gradients[0].folder, "A");
    EXPECT_EQ(read.gradients[1].folder, "A/B");
    EXPECT_EQ(read.gradients[2].folder, "");
    EXPECT_EQ(read.gradients[3].folder, "");
    const GradientDefinition& one = read.gradients[0].gradient;
    EXPECT_EQ(one.smoothness, 2000);
    ASSERT_EQ(one.color_stops.size(), 3u);
    EXPECT_EQ(one.color_stops[0].location, 0.0f);
    // Midpoints are stored as whole percentages: 0.333 becomes 33 and returns as 0.33.
    EXPECT_EQ(one.color_stops[0].midpoint, 0.33f);
    EXPECT_EQ(one.color_stops[0].color, (RgbColor{1, 2, 3}));
    EXPECT_EQ(one.color_stops[1].location, 0.5f);
    EXPECT_EQ(one.color_stops[1].kind, GradientColorStopKind::foreground);
    EXPECT_EQ(one.color_stops[1].color, (RgbColor{0, 0, 0}));  // no colour is written for it
    EXPECT_EQ(one.color_stops[2].location, 1.0f);
    EXPECT_EQ(one.color_stops[2].color, (RgbColor{255, 255, 255}));
    EXPECT_EQ(one.alpha_stops[0].opacity, 0.25f);
    EXPECT_EQ(one.alpha_stops[1].opacity, 1.0f);
    const GradientDefinition& n = read.gradients[3].gradient;
    EXPECT_EQ(n.form, GradientForm::noise);
    // The 120 comes back as 100, the top of the range.
    EXPECT_EQ(n.noise.minimum, (std::array<std::uint16_t, 4>{100, 5, 0, 0}));
    EXPECT_EQ(n.noise.seed, 12345u);
    EXPECT_EQ(n.noise.color_model, GradientNoiseColorModel::hsb);
    EXPECT_TRUE(n.noise.transparency);
}

TEST(GrdWrite, TheHierarchyOpensAndClosesFoldersAsTheOrderNeeds) {
    // The order forces each transition: going one level deeper, leaving two levels at once, and
    // returning to a folder that was already closed.
    const std::vector<GrdGradient> gradients{solid_gradient("1", "A"), solid_gradient("2", "A/B"),
                                             solid_gradient("3", ""), solid_gradient("4", "A")};
    const std::vector<std::uint8_t> bytes = write_grd(gradients);
    // The trailer's descriptor starts 4 bytes after the version word 16 that follows "phry" and its length.
    std::size_t at = 0;
    for (std::size_t i = 0; i + 4 < bytes.size(); ++i) {
        if (bytes[i] == 'p' && bytes[i + 1] == 'h' && bytes[i + 2] == 'r' && bytes[i + 3] == 'y') {
            at = i + 12;
        }
    }
    ASSERT_GT(at, 0u);
    // The span runs to the end of the file, so the check on the remaining bytes shows that nothing
    // follows the trailer's descriptor.
    BigEndianReader reader(std::span<const std::uint8_t>(bytes).subspan(at));
    const DescriptorObject hierarchy = read_descriptor(reader);
    EXPECT_EQ(reader.remaining(), 0u);
    std::vector<std::string> seen;
    // Flattens each marker to its class plus its name, if it has one, so the whole sequence can be
    // compared at once.
    for (const DescriptorValue& item : descriptor_value(hierarchy, "hierarchy")->items) {
        std::string entry = item.object->class_id;
        if (const DescriptorValue* name = descriptor_value(*item.object, "Nm  ")) {
            entry += " " + name->text;
        }
        seen.push_back(entry);
    }
    // "2" opens only B because A is still open. "3" closes both groups, and "4" opens a second A
    // rather than joining the first, as the gradients keep their order. The last group is closed
    // at the end of the list.
    EXPECT_EQ(seen, (std::vector<std::string>{"Grup A", "preset", "Grup B", "preset", "groupEnd", "groupEnd",
                                              "preset", "Grup A", "preset", "groupEnd"}));

    // An empty list still has a trailer and reads as no usable gradients.
    std::string error;
    EXPECT_FALSE(read_grd(write_grd({}), error).has_value());
    EXPECT_EQ(error, "The file contains no usable gradients");
}

}  // namespace
}  // namespace velmor::psd
