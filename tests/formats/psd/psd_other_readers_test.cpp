// Layered files we write, read back by programs that share no code with us:
// ImageMagick (identify, convert) and psd-tools. They must find the layers,
// names, order, geometry, pixels, nesting, clipping and masks that our own
// reader finds, in PSD and PSB, at 8 and 16 bits, in CMYK and in gray.

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/composite_writer.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/header.h"
#include "formats/psd/psd_write_test_support.h"
#include "psd_external_tools.h"
#include "psd_layer_compare.h"
#include "psd_layer_file_builder.h"
#include "psd_test_cmyk_profile.h"

#include "core/color/cmyk_working_space.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// Every layer and mask built below lies inside this canvas; the top layer, for example, ends at 23
// and 15. The offsets in the expected listings are therefore never negative.
constexpr int kWidth = 24;
constexpr int kHeight = 16;

using testing::lines_of;
using testing::scratch;
using testing::shell_quoted;
using testing::written;
using Output = testing::ToolOutput;

Output run(const std::string& command) {
    return testing::run_tool(command);
}

// Every sample tells its layer and its position apart.
Layer pixel_layer(Document& document, const char* name, Rect bounds, std::uint8_t tag, bool translucent) {
    PixelBuffer pixels(bounds.width, bounds.height, PixelFormat::rgba8());
    for (int y = 0; y < bounds.height; ++y) {
        for (int x = 0; x < bounds.width; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            // The cast wraps at 256, yet no two columns share a value: 20 * x repeats only after
            // 64 columns and the canvas has 24. At x = 23 the sum 463 is stored as 207. The same
            // holds for the rows and 30 * y.
            p[0] = static_cast<std::uint8_t>(20 * x + 3);
            p[1] = static_cast<std::uint8_t>(30 * y + 5);
            p[2] = tag;
            // The widest translucent layer has 8 columns, so alpha runs from 100 to 170. From x =
            // 16 on it would wrap.
            p[3] = translucent ? static_cast<std::uint8_t>(100 + 10 * x) : 255;
        }
    }
    Layer layer(document.allocate_layer_id(), name, std::move(pixels));
    // The buffer knows only its size; the bounds give it its place. Both must have the same width
    // and height.
    layer.set_bounds(bounds);
    return layer;
}

LayerMask mask_at(Rect bounds, std::uint8_t default_color) {
    LayerMask mask;
    mask.bounds = bounds;
    mask.default_color = default_color;
    mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
    for (int y = 0; y < bounds.height; ++y) {
        for (int x = 0; x < bounds.width; ++x) {
            // The left half is fully open and the right half changes with each row, so a mask that
            // is shifted or flipped does not match. For a mask 10 pixels high the right half runs
            // from 40 to 49.
            mask.pixels.pixel(x, y)[0] = static_cast<std::uint8_t>(x < bounds.width / 2 ? 255 : 40 + y);
        }
    }
    return mask;
}

// Background; "Outer" (masked, half opacity) holding a base, a clipped
// layer, a collapsed group with a hidden layer and, unless CMYK, a masked
// invert adjustment; an empty group; a translucent layer on top.
Document grouped_document(BitDepth depth, bool with_adjustment) {
    // The depth goes only into the document's format. The layers still hold 8-bit pixels, so the
    // 16-bit case also covers their widening on save.
    Document document(kWidth, kHeight, PixelFormat{ColorMode::rgb, depth, 4});
    document.layers().push_back(pixel_layer(document, "Background", Rect{0, 0, kWidth, kHeight}, 1, false));

    Layer outer(document.allocate_layer_id(), "Outer", LayerKind::group);
    // A whole step of 255, so the opacity can be stored in one byte and come back as exactly 128.
    outer.set_opacity(128.0f / 255.0f);
    outer.set_mask(mask_at(Rect{2, 2, 10, 10}, 0));
    outer.add_child(pixel_layer(document, "Base", Rect{1, 1, 8, 8}, 2, true));
    // It has to be added directly after "Base", since a clipped layer takes its shape from the
    // layer beneath it.
    Layer clipped = pixel_layer(document, "Clipped", Rect{4, 4, 8, 8}, 3, false);
    clipped.set_clipped(true);
    outer.add_child(std::move(clipped));
    // The character after "Pass" takes four bytes in UTF-8 and a surrogate pair in UTF-16, which
    // tests names beyond 16-bit characters.
    Layer inner(document.allocate_layer_id(), "Pass \xF0\x9F\x8E\xA8", LayerKind::group);
    set_layer_group_expanded(inner, false);
    Layer hidden = pixel_layer(document, "Deep", Rect{12, 2, 4, 4}, 4, false);
    hidden.set_visible(false);
    inner.add_child(std::move(hidden));
    // A child is moved into its group, so it must be complete by then. The same goes for "Outer"
    // when it moves into the document below.
    outer.add_child(std::move(inner));
    if (with_adjustment) {
        Layer invert(document.allocate_layer_id(), "Invert", LayerKind::adjustment);
        invert.metadata()["velmor.adjustment.type"] = "invert";
        invert.set_bounds(Rect{0, 0, kWidth, kHeight});
        invert.set_mask(mask_at(Rect{0, 8, 12, 8}, 255));
        outer.add_child(std::move(invert));
    }
    document.layers().push_back(std::move(outer));
    document.layers().push_back(Layer(document.allocate_layer_id(), "Empty", LayerKind::group));
    document.layers().push_back(pixel_layer(document, "Top \xE2\x9C\x93", Rect{20, 12, 3, 3}, 5, true));
    return document;
}

// The layers that have pixels, in file order: ImageMagick lists no others.
void collect_pixel_layers(const std::vector<Layer>& layers, std::vector<const Layer*>& out) {
    for (const Layer& layer : layers) {
        // Visibility is not asked, so the hidden "Deep" is collected as well. The grouped document
        // gives Background, Base, Clipped, Deep and Top. The pointers go into the document's own
        // vectors and hold only as long as those are left alone.
        if (layer.kind() == LayerKind::pixel && !layer.bounds().empty()) {
            out.push_back(&layer);
        }
        collect_pixel_layers(layer.children(), out);
    }
}

std::string signed_text(int value) {
    // Zero gets a plus sign, as in the offsets that identify prints.
    return (value < 0 ? "-" : "+") + std::to_string(std::abs(value));
}

// ImageMagick lists the merged image, then each layer that has pixels, in
// file order, with its name and its place on the canvas.
Lines expected_imagemagick_listing(const Document& document) {
    std::vector<const Layer*> layers;
    collect_pixel_layers(document.layers(), layers);
    // The merged image has no name, so its line starts with the separator: "|24|16|+0|+0" for the
    // grouped document. A layer line looks like "Base|8|8|+1|+1".
    Lines lines{"|" + std::to_string(document.width()) + "|" + std::to_string(document.height()) + "|+0|+0"};
    for (const Layer* layer : layers) {
        const Rect r = layer->bounds();
        lines.push_back(layer->name() + "|" + std::to_string(r.width) + "|" + std::to_string(r.height) + "|" +
                        signed_text(r.x) + "|" + signed_text(r.y));
    }
    return lines;
}

Lines imagemagick_listing(const std::filesystem::path& path) {
    // The escaped \n reaches ImageMagick as two characters, and it ends the line of each image.
    // Warnings are merged into the output, so they show in a failure and also make the listing
    // differ.
    const Output output = run("/usr/bin/identify -format '%l|%w|%h|%X|%Y\\n' " + shell_quoted(path) + " 2>&1");
    EXPECT_EQ(output.status, 0) << output.text;
    return lines_of(output.text);
}

// Index 0 is the merged image and the layers start at 1. Error output is dropped here because the
// result is raw samples, four bytes a pixel, and a message in between would shift them. The
// brackets are quoted along with the path to keep the shell from expanding them.
Bytes imagemagick_rgba(const std::filesystem::path& path, std::size_t index) {
    const Output output = run("/usr/bin/convert " + shell_quoted(path.string() + "[" + std::to_string(index) + "]") +
                              " -depth 8 rgba:- 2>/dev/null");
    EXPECT_EQ(output.status, 0) << path << "[" << index << "]";
    return Bytes(output.text.begin(), output.text.end());
}

// The fields and their order must match expected_tree below, which builds the same lines from our
// model. text() joins surrogate pairs that arrive as two separate characters; printing those as
// UTF-8 would raise an error.
constexpr const char* kPsdToolsTree = R"(
import sys
from psd_tools import PSDImage

def text(name):
    return name.encode('utf-16-be', 'surrogatepass').decode('utf-16-be')

def walk(group, depth):
    for layer in group:
        kind = 'group' if layer.is_group() else layer.kind
        print('%d|%s|%s|%s|%s|%s|%d' % (depth, text(layer.name), kind,
              'clipped' if layer.clipping_layer else '-', 'mask' if layer.has_mask() else '-',
              'shown' if layer.visible else 'hidden', layer.opacity))
        if layer.is_group():
            walk(layer, depth + 1)

walk(PSDImage.open(sys.argv[1]), 0)
)";

void expected_tree(const std::vector<Layer>& layers, int depth, Lines& lines) {
    for (const Layer& layer : layers) {
        // The word for an adjustment is fixed, because the only one these documents hold is an
        // invert. Another type needs its own word here.
        const char* kind = layer.kind() == LayerKind::group        ? "group"
                           : layer.kind() == LayerKind::adjustment ? "invert"
                                                                   : "pixel";
        // For the grouped document this gives lines such as "0|Outer|group|-|mask|shown|128" and
        // "2|Deep|pixel|-|-|hidden|255". The opacity is rounded because 128 / 255 * 255 may land
        // just under 128 in float, and truncation would then give 127.
        lines.push_back(std::to_string(depth) + "|" + layer.name() + "|" + kind + "|" +
                        (layer.clipped() ? "clipped" : "-") + "|" + (layer.mask() ? "mask" : "-") + "|" +
                        (layer.visible() ? "shown" : "hidden") + "|" +
                        std::to_string(std::lroundf(layer.opacity() * 255.0f)));
        // Children follow their group directly, one level deeper, in the order in which the Python
        // script walks them.
        expected_tree(layer.children(), depth + 1, lines);
    }
}

Lines psd_tools_tree(const std::filesystem::path& path) {
    const Output output = testing::run_python("psd_tools_tree.py", kPsdToolsTree, shell_quoted(path));
    EXPECT_EQ(output.status, 0) << output.text;
    return lines_of(output.text);
}

// The tests read with deep false where they compare the opened layers with a model, and
// GroupedSave reads with deep true for its second save.
ReadOptions read_options(bool deep) {
    ReadOptions options;
    options.keep_native_colors = true;
    options.deep_editing = deep;
    return options;
}

Bytes layer_and_mask_section(const Bytes& file) {
    const testing::FlatFileSections sections = testing::read_flat_sections(file);
    const auto end = file.begin() + static_cast<std::ptrdiff_t>(sections.image_data_offset);
    // Counts back from the start of the merged image data: with an offset of 1000 and a length of
    // 300 it copies bytes 700 to 999. The length must not exceed the offset.
    return Bytes(end - static_cast<std::ptrdiff_t>(sections.layer_section_length), end);
}

struct SaveCase {
    const char* name;
    BitDepth depth;
    bool psb;
    bool cmyk;
};

// GoogleTest finds this by argument type and uses it in failure messages. Without it, the struct
// would be printed as raw bytes.
void PrintTo(const SaveCase& c, std::ostream* out) {
    *out << c.name;
}

class GroupedSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(GroupedSave, OtherReadersFindTheLayerTree) {
    const SaveCase c = GetParam();
    // The CMYK case leaves out the adjustment layer. The same document serves as the expectation
    // for both outside programs.
    const Document document = grouped_document(c.depth, !c.cmyk);
    WriteOptions options;
    options.psb = c.psb;
    if (c.cmyk) {
        options.cmyk_working_space = CmykWorkingSpace::from_icc_profile(
            testing::test_cmyk_profile(), RenderingIntent::relative_colorimetric, true);
        ASSERT_NE(options.cmyk_working_space, nullptr);
    }
    const Bytes bytes = DocumentIo::write_layered_rgb8(document, options);
    BigEndianReader header_reader(bytes);
    // In the file header 4 is CMYK and 3 is RGB. This proves that the working space took effect
    // before the layers are looked at.
    EXPECT_EQ(read_header(header_reader).color_mode, c.cmyk ? 4 : 3);
    const std::filesystem::path path = written(bytes, std::string("grouped-") + c.name + (c.psb ? ".psb" : ".psd"));

    EXPECT_EQ(imagemagick_listing(path), expected_imagemagick_listing(document));
    Lines tree;
    expected_tree(document.layers(), 0, tree);
    EXPECT_EQ(psd_tools_tree(path), tree);

    // Our reader finds the same tree, and saving what it opened again
    // writes the same layers.
    if (!c.cmyk) {
        // Skipped for CMYK, where the file holds separated colours and the document in memory is
        // still RGB.
        const Document reopened = DocumentIo::read(bytes, read_options(false));
        testing::expect_same_layers(document.layers(), reopened.layers(), c.name, false);
    }
    // No CMYK working space is set here, so the second save must take its colour mode from the
    // document it has read.
    WriteOptions again;
    again.psb = c.psb;
    const Bytes second = DocumentIo::write_layered_rgb8(DocumentIo::read(bytes, read_options(true)), again);
    if (c.cmyk) {
        // The merged image of a CMYK save is separated from the composite
        // anew; the layers must come back byte for byte.
        EXPECT_EQ(layer_and_mask_section(second), layer_and_mask_section(bytes));
    } else {
        // The whole file is compared, so header, resources, layers and merged image all have to
        // come out the same from what was read.
        EXPECT_EQ(second, bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, GroupedSave,
                         ::testing::Values(SaveCase{"rgb8", BitDepth::u8, false, false},
                                           SaveCase{"rgb8-psb", BitDepth::u8, true, false},
                                           SaveCase{"rgb16", BitDepth::u16, false, false},
                                           SaveCase{"cmyk8", BitDepth::u8, false, true}),
                         [](const ::testing::TestParamInfo<SaveCase>& info) {
                             // GoogleTest allows no dash in the name of a parameterised test, so
                             // "rgb8-psb" becomes "rgb8psb". Names must stay distinct once the
                             // dashes are gone.
                             std::string name = info.param.name;
                             std::erase(name, '-');
                             return name;
                         });

TEST(OtherReaders, ImageMagickReadsTheLayerAndMergedPixels) {
    const Document document = grouped_document(BitDepth::u8, true);
    const std::filesystem::path path = written(DocumentIo::write_layered_rgb8(document, {}), "pixels.psd");
    std::vector<const Layer*> layers;
    collect_pixel_layers(document.layers(), layers);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const Bytes expected(layers[i]->pixels().data().begin(), layers[i]->pixels().data().end());
        const Bytes read = imagemagick_rgba(path, i + 1);
        ASSERT_EQ(read.size(), expected.size()) << layers[i]->name();
        // A plain comparison keeps thousands of byte values out of the failure message.
        EXPECT_TRUE(read == expected) << layers[i]->name();
    }
    const DocumentAlphaComposite merged = merged_flatten_composite(document);
    const Bytes composite = imagemagick_rgba(path, 0);
    ASSERT_EQ(composite.size(), std::size_t{kWidth} * kHeight * 4);
    for (std::size_t p = 0; p < std::size_t{kWidth} * kHeight; ++p) {
        // The merged composite has three samples a pixel and ImageMagick returns four, hence the
        // two strides: pixel 10 starts at 30 in one and at 40 in the other. Alpha is not compared.
        for (std::size_t c = 0; c < 3; ++c) {
            ASSERT_EQ(composite[4 * p + c], merged.pixels.data()[3 * p + c]) << "pixel " << p << " sample " << c;
        }
    }
}

// A grayscale file with a group, opened and saved again in gray: the group
// records carry the one gray channel, empty.
TEST(OtherReaders, GrayGroupsAreSavedInGray) {
    using testing::RecordDraft;
    RecordDraft bottom;
    bottom.bottom = 4;
    bottom.right = 4;
    bottom.name = "Paper";
    Bytes gray(16);
    for (std::size_t i = 0; i < gray.size(); ++i) {
        // The 16 samples run from 10 to 235, all different and without wrapping.
        gray[i] = static_cast<std::uint8_t>(10 + 15 * i);
    }
    bottom.channels = {testing::raw_channel(-1, 16, 255), testing::raw_channel(0, gray)};
    // Records run from bottom to top, so the closing mark of a group comes before its contents and
    // the record with the group's name after them. The order bottom, end, inside, folder therefore
    // reads as "Paper" and then "Folder" holding "Ink".
    RecordDraft end;
    end.name = "</Layer group>";
    end.blocks = {{"lsct", testing::divider(3)}};
    // Copies the rectangle and both channels of "Paper", so it has to come after they are set.
    RecordDraft inside = bottom;
    inside.name = "Ink";
    inside.clipping = 1;
    RecordDraft folder;
    folder.name = "Folder";
    folder.blocks = {{"lsct", testing::divider(1, "pass")}};
    testing::FileDraft draft;
    draft.mode = 1;
    draft.channels = 1;
    draft.width = 4;
    draft.height = 4;
    draft.section = testing::layer_section(testing::layer_info_body({bottom, end, inside, folder}, false), false);
    const Document source = DocumentIo::read(testing::file_bytes(draft), read_options(false));

    // The options name no colour mode, so the gray of the result, mode 1 in the header, can only
    // come from the document.
    const Bytes bytes = DocumentIo::write_layered_rgb8(source, {});
    BigEndianReader header_reader(bytes);
    EXPECT_EQ(read_header(header_reader).color_mode, 1);
    const std::filesystem::path path = written(bytes, "gray-groups.psd");
    // The folder has no pixels and is absent here. Its nesting and the clipping of "Ink" show only
    // in the psd-tools lines.
    EXPECT_EQ(imagemagick_listing(path), (Lines{"|4|4|+0|+0", "Paper|4|4|+0|+0", "Ink|4|4|+0|+0"}));
    EXPECT_EQ(psd_tools_tree(path), (Lines{"0|Paper|pixel|-|-|shown|255", "0|Folder|group|-|-|shown|255",
                                           "1|Ink|pixel|clipped|-|shown|255"}));
    const Document reopened = DocumentIo::read(bytes, read_options(false));
    testing::expect_same_layers(source.layers(), reopened.layers(), "gray");
    EXPECT_EQ(DocumentIo::write_layered_rgb8(reopened, {}), bytes);
}

// Files written by another program, saved again by us: ImageMagick must
// list the layers our reader found, where it finds them in the original.
class FixtureResave : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureResave, ImageMagickListsTheSameLayers) {
    const std::filesystem::path source = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / GetParam();
    const Document document = DocumentIo::read_file(source, read_options(true));
    WriteOptions options;
    // The format follows the extension of the source, so "small.psb" is written as PSB and the
    // other fixtures as PSD.
    options.psb = source.extension() == ".psb";
    const std::filesystem::path resaved =
        written(DocumentIo::write_layered_rgb8(document, options), std::string("resaved-") + GetParam());
    const Lines listed = imagemagick_listing(resaved);
    EXPECT_EQ(listed, expected_imagemagick_listing(document));
    // The same places as in the original; its names may differ where the
    // other program wrote "?" for characters outside ASCII.
    const auto places = [](Lines lines) {
        for (std::string& line : lines) {
            // Cuts the name off: "Base|8|8|+1|+1" becomes "|8|8|+1|+1". The merged image's line
            // already starts with the separator and stays whole. A line without one, such as a
            // warning, is emptied. The lines are passed by value, so the listing itself is not
            // changed.
            line.erase(0, line.find('|'));
        }
        return lines;
    };
    EXPECT_EQ(places(listed), places(imagemagick_listing(source)));
}

// Each name must exist in the psd folder of the test data. Its extension decides the format of the
// second save, and the name becomes part of the scratch file's name.
INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureResave,
                         ::testing::Values("groups.psd", "masks.psd", "layers-basic.psd", "adjustments.psd",
                                           "artboard.psd", "rgb16.psd", "small.psb"));

}  // namespace
}  // namespace velmor::psd
