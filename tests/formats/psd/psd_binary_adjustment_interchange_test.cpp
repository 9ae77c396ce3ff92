// The binary and descriptor adjustment layers of the sixteen-kind fixture (written by
// another program): our reader finds their settings, and psd-tools reads
// our saved file back with the same values; unchanged layers keep their
// blocks byte for byte, edited ones carry the edit, and layers without kept
// blocks (as made in the editor) are written anew with the same values.

#include "formats/psd/document_reader.h"
#include "psd_external_tools.h"

#include "core/adjust/adjustment_metadata.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/flatten.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using testing::lines_of;
using testing::run_python;
using testing::scratch;
using testing::shell_quoted;

// Argument: a file. One line per block of the listed kinds:
// name|key|payload hex|values as psd-tools reads them.
constexpr const char* kListBinaryAdjustments = R"(
import struct
import sys
from psd_tools import PSDImage

with open(sys.argv[1], 'rb') as f:
    stored = f.read()
keys = [b'blnc', b'mixr', b'phfl', b'selc', b'post', b'thrs', b'expA', b'brit', b'CgEd', b'vibA', b'grdm', b'clrL']
raw = {}
for key in keys:
    found, at = [], stored.find(b'8BIM' + key)
    while at >= 0:
        length = struct.unpack('>I', stored[at + 8:at + 12])[0]
        found.append(stored[at + 12:at + 12 + length])
        at = stored.find(b'8BIM' + key, at + 12 + length)
    raw[key] = found

psd = PSDImage.open(sys.argv[1])
for record in psd._record.layer_and_mask_information.layer_info.layer_records:
    name = record.tagged_blocks.get_data(b'luni', record.name)
    for tag in list(record.tagged_blocks.keys()):
        key = tag.value
        if key not in keys:
            continue
        d = record.tagged_blocks.get_data(tag)
        payload = raw[key].pop(0)
        if key == b'blnc':
            values = '%s;%s;%s;%d' % (','.join(map(str, d.shadows)), ','.join(map(str, d.midtones)),
                                      ','.join(map(str, d.highlights)), d.luminosity)
        elif key == b'mixr':
            values = '%d;%s;%s' % (d.monochrome, ','.join(map(str, d.data)), d.unknown.hex())
        elif key == b'phfl':
            values = '%d;%s;%d;%d' % (d.color_space, ','.join(map(str, d.color_components)), d.density,
                                      d.luminosity)
        elif key == b'selc':
            values = '%d;%s' % (d.method, ';'.join(','.join(map(str, r)) for r in d.data))
        elif key in (b'post', b'thrs'):
            values = str(int(d))
        elif key == b'brit':
            values = '%d,%d,%d,%d' % (d.brightness, d.contrast, d.mean, d.lab_only)
        elif key == b'grdm':
            values = '%s;%d,%d;%d;%s;%s' % (d.name.rstrip('\0'), d.is_reversed, d.is_dithered, d.interpolation,
                ' '.join('%d/%d/%d/%s' % (c.location, c.midpoint, c.mode, ','.join(str(v >> 8) for v in c.color[:3]))
                         for c in d.color_stops),
                ' '.join('%d/%d/%d' % (t.location, t.midpoint, t.opacity) for t in d.transparency_stops))
        elif key == b'clrL':
            values = str(d.get(b'Nm  ').value).rstrip('\0')
        elif key in (b'CgEd', b'vibA'):
            values = ','.join('%s=%s' % (k.decode().strip(), int(v)) for k, v in d.items())
        else:
            values = '%.6g,%.6g,%.6g' % (d.exposure, d.offset, d.gamma)
        print('%s|%s|%s|%s' % (name, key.decode(), payload.hex(), values))
)";

// The two fields come from separate readings of one block. The hex is cut straight out of the file
// by the stored length, so padding counted in that length shows up in it, while the values are
// what psd-tools decoded. A test can therefore tell a change of bytes from a change of meaning.
struct Listed {
    std::string payload_hex;
    std::string values;
};
using Listing = std::map<std::pair<std::string, std::string>, Listed>;

// Runs the script on a saved file and indexes its output by layer name and block key. Layer names
// must not contain a bar, because the first three bars split the line; the values come last and
// may hold any text after that. Two layers sharing a name and a key would collapse into one entry,
// the later one winning, which the entry count in the unchanged-layers test would reveal.
Listing listing(const std::filesystem::path& path) {
    const testing::ToolOutput output = run_python("psd_tools_list_binary_adjustments.py", kListBinaryAdjustments,
                                                  shell_quoted(path));
    // ASSERT needs a function returning void, so a failed script is recorded here and parsing goes
    // on with whatever it printed.
    EXPECT_EQ(output.status, 0) << output.text;
    Listing result;
    for (const std::string& line : lines_of(output.text)) {
        // For "Posterize|post|00050000|5" the bars are at 9, 14 and 23, giving the key substr(10,
        // 4), the payload substr(15, 8) and the values substr(24).
        const std::size_t a = line.find('|');
        const std::size_t b = line.find('|', a + 1);
        const std::size_t c = line.find('|', b + 1);
        if (c == std::string::npos) {
            ADD_FAILURE() << line;
            continue;
        }
        result[{line.substr(0, a), line.substr(a + 1, b - a - 1)}] =
            Listed{line.substr(b + 1, c - b - 1), line.substr(c + 1)};
    }
    return result;
}

std::filesystem::path fixture() {
    return std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "adjustments.psd";
}

// Native colours are requested for each read in these tests, so the check that the RGB gradient
// map has no native version is made with the option switched on.
Document opened(const std::filesystem::path& path) {
    ReadOptions options;
    options.keep_native_colors = true;
    return DocumentIo::read_file(path, options);
}

// Gives a reference into the document, so changes made through it are what gets saved. The first
// layer with the name wins. A missing layer throws, since there is no layer to return, and that
// fails the calling test.
Layer& layer_named(Document& document, const std::string& name) {
    for (Layer& layer : document.layers()) {
        if (layer.name() == name) {
            return layer;
        }
    }
    throw std::runtime_error("no layer " + name);
}

// Returns a copy: changing it has no effect on the layer until configure_adjustment_layer stores
// it. When no settings are found, defaults come back, so the caller's value checks fail with
// readable numbers instead of an access to an empty optional.
AdjustmentSettings settings_of(Document& document, const std::string& name) {
    const Layer& layer = layer_named(document, name);
    EXPECT_EQ(layer.kind(), LayerKind::adjustment) << name;
    return adjustment_settings_from_layer(layer).value_or(AdjustmentSettings{});
}

// Writes into the scratch directory and hands the path on to listing. Each test passes its own
// file name, so one test's output does not replace another's.
std::filesystem::path saved(const Document& document, const std::string& name) {
    const std::filesystem::path path = scratch() / name;
    DocumentIo::write_layered_rgb8_file(document, path, WriteOptions{});
    return path;
}

// The layers whose blocks we read and write, with their block keys.
const std::vector<std::pair<std::string, std::string>> kReadKinds = {
    {"Color Balance", "blnc"}, {"Channel Mixer", "mixr"}, {"Selective Color", "selc"},
    {"Posterize", "post"},     {"Threshold", "thrs"},     {"Exposure", "expA"},
    {"Vibrance", "vibA"},      {"Gradient Map", "grdm"}};

TEST(BinaryAdjustmentFixture, SettingsAreRead) {
    Document document = opened(fixture());
    const AdjustmentSettings balance = settings_of(document, "Color Balance");
    EXPECT_EQ(balance.kind, AdjustmentKind::color_balance);
    EXPECT_EQ(balance.color_balance.shadows.cyan_red, -10);
    EXPECT_EQ(balance.color_balance.shadows.magenta_green, 5);
    EXPECT_EQ(balance.color_balance.midtones.cyan_red, 20);
    EXPECT_EQ(balance.color_balance.midtones.magenta_green, -15);
    EXPECT_EQ(balance.color_balance.midtones.yellow_blue, 10);
    EXPECT_EQ(balance.color_balance.highlights.yellow_blue, -25);
    EXPECT_TRUE(balance.color_balance.preserve_luminosity);

    const AdjustmentSettings mixer = settings_of(document, "Channel Mixer");
    EXPECT_EQ(mixer.kind, AdjustmentKind::channel_mixer);
    EXPECT_FALSE(mixer.channel_mixer.monochrome);
    EXPECT_EQ(mixer.channel_mixer.red.from_red, 80);
    EXPECT_EQ(mixer.channel_mixer.red.from_green, 20);
    EXPECT_EQ(mixer.channel_mixer.green.from_green, 100);
    EXPECT_EQ(mixer.channel_mixer.blue.from_red, 10);
    EXPECT_EQ(mixer.channel_mixer.blue.from_blue, 90);
    EXPECT_EQ(mixer.channel_mixer.blue.constant, 5);

    // The corrections start at the block's second record: the first of its ten is not exposed
    // here, so corrections[0] is record 1 and corrections[8] is record 9. The listing expected
    // after the edits shows this shift.
    const AdjustmentSettings selective = settings_of(document, "Selective Color");
    EXPECT_TRUE(selective.selective_color.absolute);
    EXPECT_EQ(selective.selective_color.corrections[0].cyan, 10);
    EXPECT_EQ(selective.selective_color.corrections[0].magenta, -5);
    EXPECT_EQ(selective.selective_color.corrections[1].yellow, 20);
    EXPECT_EQ(selective.selective_color.corrections[4].cyan, -15);
    EXPECT_EQ(selective.selective_color.corrections[4].black, 5);
    EXPECT_EQ(selective.selective_color.corrections[8].black, 12);

    EXPECT_EQ(settings_of(document, "Posterize").posterize.levels, 5);
    EXPECT_EQ(settings_of(document, "Threshold").threshold.level, 100);
    // Settings are whole numbers: value and gamma in hundredths, offset in ten-thousandths. So 50,
    // -1250 and 125 stand for 0.5, -0.125 and 1.25 in the block's floats.
    const AdjustmentSettings exposure = settings_of(document, "Exposure");
    EXPECT_EQ(exposure.exposure.value, 50);
    EXPECT_EQ(exposure.exposure.offset, -1250);
    EXPECT_EQ(exposure.exposure.gamma, 125);

    const AdjustmentSettings brightness = settings_of(document, "Brightness/Contrast");
    EXPECT_EQ(brightness.brightness_contrast.brightness, 20);
    EXPECT_EQ(brightness.brightness_contrast.contrast, -10);
    EXPECT_FALSE(brightness.brightness_contrast.use_legacy);
    const AdjustmentSettings vibrance = settings_of(document, "Vibrance");
    EXPECT_EQ(vibrance.vibrance.vibrance, 30);
    EXPECT_EQ(vibrance.vibrance.saturation, -10);
    EXPECT_FALSE(vibrance.vibrance.color_and_vibrance);

    const AdjustmentSettings map = settings_of(document, "Gradient Map");
    EXPECT_EQ(map.gradient_map.gradient.definition.name, "Navy to Orange");
    // The edit test changes color_stops[1] without checking the size, so it depends on the fixture
    // having these two stops.
    ASSERT_EQ(map.gradient_map.gradient.definition.color_stops.size(), 2u);
    EXPECT_FALSE(map.native_gradient_map) << "an RGB document";

    // The layer still counts as an adjustment and keeps its name even though there is no table to
    // apply, which is why the composite test leaves it out.
    const AdjustmentSettings lookup = settings_of(document, "Color Lookup");
    EXPECT_EQ(lookup.color_lookup.name, "identity2.cube");
    EXPECT_FALSE(lookup.color_lookup.table) << "the block embeds no profile";

    // This photo filter stores an RGB colour (space 0), which the block's Lab-only reading refuses.
    EXPECT_NE(layer_named(document, "Photo Filter").kind(), LayerKind::adjustment);
}

// Covers all the listed blocks, including that of the photo filter, which our reader does not turn
// into an adjustment but must still carry through a save.
TEST(BinaryAdjustmentFixture, UnchangedLayersKeepTheirBlocksByteForByte) {
    const Listing before = listing(fixture());
    // Twelve blocks from eleven layers, as Brightness/Contrast has both "brit" and "CgEd". The
    // count is asserted first because an empty listing would let the loop below pass without
    // comparing anything.
    ASSERT_EQ(before.size(), 12u);
    Document document = opened(fixture());
    const Listing after = listing(saved(document, "binary-adjustments-unchanged.psd"));
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [key, block] : before) {
        SCOPED_TRACE(key.first);
        // Stops before at(), which would throw for an absent entry.
        ASSERT_TRUE(after.contains(key));
        EXPECT_EQ(after.at(key).payload_hex, block.payload_hex);
        EXPECT_EQ(after.at(key).values, block.values);
    }
}

TEST(BinaryAdjustmentFixture, EditsAreWrittenAndReadByPsdTools) {
    Document document = opened(fixture());
    // Reads the current settings, lets the caller change some of them and stores the whole set
    // back. Fields a caller leaves alone keep the fixture's values, so the expected strings below
    // mix old and new numbers.
    const auto edit = [&document](const std::string& name, auto change) {
        AdjustmentSettings settings = settings_of(document, name);
        change(settings);
        configure_adjustment_layer(layer_named(document, name), settings);
    };
    edit("Color Balance", [](AdjustmentSettings& s) {
        s.color_balance.highlights = {7, -8, 9};
        s.color_balance.preserve_luminosity = false;
    });
    // The braces give the red, green and blue weights and then the constant. The block has a
    // fourth weight before the constant, so these are listed as 60,30,10,0,-4.
    edit("Channel Mixer", [](AdjustmentSettings& s) { s.channel_mixer.red = {60, 30, 10, -4}; });
    edit("Selective Color", [](AdjustmentSettings& s) {
        s.selective_color.absolute = false;
        s.selective_color.corrections[6].cyan = -33;
    });
    edit("Posterize", [](AdjustmentSettings& s) { s.posterize.levels = 9; });
    edit("Threshold", [](AdjustmentSettings& s) { s.threshold.level = 200; });
    edit("Exposure", [](AdjustmentSettings& s) { s.exposure = {-150, 250, 80}; });
    edit("Brightness/Contrast", [](AdjustmentSettings& s) { s.brightness_contrast = {-40, 60, false}; });
    // The second number is the saturation and the fourth the tint. Vibrance is set to zero to show
    // that a zero setting is left out of the descriptor: the listing below has only tint and Strt.
    edit("Vibrance", [](AdjustmentSettings& s) { s.vibrance = {0, 25, 0, -5, false}; });
    edit("Gradient Map", [](AdjustmentSettings& s) {
        GradientDefinition& definition = s.gradient_map.gradient.definition;
        definition.name = "Blue";
        definition.color_stops[1].color = {255, 0, 0};
        // The block stores locations as whole numbers on a scale of 4096, so 0.75 becomes the 3072
        // looked for below.
        definition.color_stops[1].location = 0.75f;
        s.gradient_map.gradient.reverse = true;
    });

    const Listing after = listing(saved(document, "binary-adjustments-edited.psd"));
    EXPECT_EQ(after.at({"Color Balance", "blnc"}).values, "-10,5,0;20,-15,10;7,-8,9;0");
    // The first 15 characters are exactly the monochrome flag and the red row, the only row that
    // was edited.
    EXPECT_EQ(after.at({"Channel Mixer", "mixr"}).values.substr(0, 15), "0;60,30,10,0,-4");
    // The leading 0 is the method, now relative. The edit of corrections[6] lands in record 7 as
    // -33,0,0,-10, where the -10 for black is the fixture's own value and shows that one ink can
    // change without resetting the others.
    EXPECT_EQ(after.at({"Selective Color", "selc"}).values,
              "0;0,0,0,0;10,-5,0,0;0,0,20,0;0,0,0,0;0,0,0,0;-15,0,0,5;0,0,0,0;-33,0,0,-10;0,3,0,0;0,0,0,12");
    EXPECT_EQ(after.at({"Posterize", "post"}).values, "9");
    EXPECT_EQ(after.at({"Threshold", "thrs"}).values, "200");
    // The settings -150, 250 and 80 divided by 100, 10000 and 100.
    EXPECT_EQ(after.at({"Exposure", "expA"}).values, "-1.5,0.025,0.8");
    // A modern record: eight zero bytes in "brit", the values and the kept "means" in "CgEd".
    EXPECT_EQ(after.at({"Brightness/Contrast", "brit"}).payload_hex, "0000000000000000");
    // The script prints booleans as 0 or 1 and keeps the descriptor's order, so this also fixes
    // the order in which the items are written.
    EXPECT_EQ(after.at({"Brightness/Contrast", "CgEd"}).values,
              "Vrsn=1,Brgh=-40,Cntr=60,means=127,Lab=0,useLegacy=0,Auto=0");
    // The 131-byte descriptor, padded to a multiple of 4 by the block writer.
    EXPECT_EQ(after.at({"Brightness/Contrast", "CgEd"}).payload_hex.size(), 2u * 132);
    EXPECT_EQ(after.at({"Vibrance", "vibA"}).values, "tint=-5,Strt=25");
    const std::string& map = after.at({"Gradient Map", "grdm"}).values;
    EXPECT_EQ(map.substr(0, 9), "Blue;1,0;") << map;
    // One colour stop printed as location, midpoint, mode and colour, with the 16-bit components
    // reduced to their high bytes.
    EXPECT_NE(map.find("3072/50/0/255,0,0"), std::string::npos) << map;
    // Version 3, then the name's unit count with its terminating zero: 5 for "Blue".
    EXPECT_EQ(after.at({"Gradient Map", "grdm"}).payload_hex.substr(0, 24), "0003010047636c7300000005");

    // Reads the saved file with our own reader as well, so writer and reader are shown to agree on
    // scaling and on the place of the constant.
    Document reopened = opened(scratch() / "binary-adjustments-edited.psd");
    EXPECT_EQ(settings_of(reopened, "Exposure").exposure.gamma, 80);
    EXPECT_EQ(settings_of(reopened, "Channel Mixer").channel_mixer.red.constant, -4);
}

// With its kept block gone, a layer has only its settings left, and the writer must build the
// block from them. Comparing with the fixture's listing then checks reading and writing together.
TEST(BinaryAdjustmentFixture, LayersWithoutKeptBlocksAreWrittenWithTheSameValues) {
    const Listing before = listing(fixture());
    Document document = opened(fixture());
    for (const auto& [name, key] : kReadKinds) {
        std::vector<UnknownPsdBlock>& blocks = layer_named(document, name).unknown_psd_blocks();
        // remove_if only moves the remaining blocks forward and returns the leftover tail; the
        // vector shrinks at the erase. An empty tail would mean no block was kept under this key,
        // and the comparison below would no longer be testing the removal.
        const auto kept = std::ranges::remove_if(blocks, [&key](const UnknownPsdBlock& b) { return b.key == key; });
        ASSERT_FALSE(kept.empty()) << name;
        blocks.erase(kept.begin(), kept.end());
    }
    const Listing after = listing(saved(document, "binary-adjustments-made.psd"));
    for (const auto& [name, key] : kReadKinds) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(after.contains({name, key}));
        const std::string& values = after.at({name, key}).values;
        const std::string& was = before.at({name, key}).values;
        // The fixture's values begin "0;80,20,", so the 12 characters compared cover the flag and
        // the start of the red row.
        if (key == "mixr") {
            // The fourth weights and row 4 are not the record's; a fresh block holds zeros there.
            EXPECT_EQ(values.substr(0, 12), was.substr(0, 12));
        } else {
            EXPECT_EQ(values, was);
        }
    }
    // Hex takes two digits a byte. A 2-byte version and three 4-byte floats make 14 bytes, padded
    // to 16.
    EXPECT_EQ(after.at({"Exposure", "expA"}).payload_hex.size(), 2u * 16);
    EXPECT_EQ(after.at({"Vibrance", "vibA"}).values, "vibrance=30,Strt=-10");
    // A 2-byte version, a 2-byte method and ten records of four 2-byte values: 2 + 2 + 80 = 84.
    EXPECT_EQ(after.at({"Selective Color", "selc"}).payload_hex.size(), 2u * 84);
}

// Each adjustment read from the file acts on the composite (exports flatten
// through the same path as the canvas), alone over the background.
TEST(BinaryAdjustmentFixture, EachAdjustmentChangesTheComposite) {
    Document document = opened(fixture());
    // Sets the visibility of every layer on each call, so nothing carries over from the previous
    // call although all calls share one document.
    const auto alone = [&document](const std::string& name) {
        for (Layer& layer : document.layers()) {
            layer.set_visible(layer.name() == "Background" || layer.name() == name);
        }
        return flatten_document_rgba8(document);
    };
    const PixelBuffer background = alone("");
    // Hue/Saturation and Black & White appear only here, as their blocks are not among the listed
    // kinds. Photo Filter is absent because it is not read as an adjustment.
    for (const char* name : {"Color Balance", "Channel Mixer", "Selective Color", "Posterize", "Threshold", "Exposure",
                             "Brightness/Contrast", "Vibrance", "Gradient Map", "Hue/Saturation", "Black & White"}) {
        SCOPED_TRACE(name);
        const PixelBuffer adjusted = alone(name);
        // Equal sizes are required first, so that a difference in the bytes can only come from the
        // pixels.
        ASSERT_EQ(adjusted.byte_size(), background.byte_size());
        EXPECT_NE(adjusted.const_bytes(), background.const_bytes());
    }
    // A changed picture alone does not show that the right adjustment ran. Threshold has an exact
    // outcome to check: each colour channel ends up at 0 or 255. The step of 4 and the three
    // channels skip alpha.
    const PixelBuffer threshold = alone("Threshold");
    for (std::size_t at = 0; at < threshold.const_bytes().size(); at += 4) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            const std::uint8_t value = threshold.const_bytes()[at + channel];
            // The cast prints the value as a number, since a std::uint8_t would be streamed as a
            // character. ASSERT stops at the first bad pixel instead of reporting each one.
            ASSERT_TRUE(value == 0 || value == 255) << int(value);
        }
    }
}

}  // namespace
}  // namespace velmor::psd
