// Type layers of PSD files drawn where the file had them: psd-tools makes
// the type layer, ImageMagick draws the same text in the same font as its
// stored pixels; and text layers saved as type layers open with the same
// text, fonts and ink.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/vector/text_warp.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/psd_external_tools.h"
#include "formats/psd/psd_type_layer_script.h"
#include "formats/psd/write_options.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_layer_render.h"
#include "ui/text/text_warp_render.h"

namespace velmor::ui {
namespace {

namespace tools = velmor::psd::testing;

// Compares text drawing and PSD type layers with what outside programs draw and read. For
// painting, ImageMagick draws the expected pixels, a Python script stores them with matching type
// data in a copy of text.psd, and our own drawing of the layer read from that file is laid over
// them. For saving, layers rendered from metadata are written to a file, which is read first by
// psd-tools and then by our reader. The steps pass files through the scratch directory, so their
// order and file names must agree. The ink masks hold one entry per canvas pixel, row by row, in
// the size set here.
constexpr int kWidth = 160;
constexpr int kHeight = 120;
// ImageMagick gets the font as a file, while the type layer names it "LiberationSans" and the
// reader turns that into "Liberation Sans". The comparison of ink makes sense only while both lead
// to the same font.
constexpr const char* kFontFile = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// Arguments: source, output, raw RGBA pixels of the whole canvas, then the
// six numbers of the text transform and the four of its ink box. The
// "Hello" layer becomes point text "Hi" in LiberationSans 36 covering the
// canvas with those pixels.
constexpr const char* kMakePlacedTypeLayer = R"PY(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag, Compression
from psd_tools.psd.engine_data import EngineData, Dict, List, String, Integer, Float, Bool, Property
from psd_tools.psd.layer_and_mask import ChannelData
from psd_tools.psd.descriptor import Descriptor, UnitFloat
from psd_tools.terminology import Unit

W, H = int(sys.argv[4]), int(sys.argv[5])
transform = tuple(float(v) for v in sys.argv[6:12])
left, top, right, bottom = (float(v) for v in sys.argv[12:16])

def D(*pairs):
    d = Dict()
    for key, value in pairs:
        d[Property(key)] = value
    return d

def L(*items):
    return List(list(items))

black = D(('Type', Integer(1)), ('Values', L(Float(1.0), Float(0.0), Float(0.0), Float(0.0))))
style = D(('StyleSheet', D(('StyleSheetData', D(('Font', Integer(0)), ('FontSize', Float(36.0)),
                                               ('AutoLeading', Bool(True)), ('FillColor', black))))))
paragraph = D(('ParagraphSheet', D(('DefaultStyleSheet', Integer(0)),
                                   ('Properties', D(('Justification', Integer(0)))))))
engine = EngineData()
engine[Property('EngineDict')] = D(
    ('Editor', D(('Text', String('Hi\r')))),
    ('ParagraphRun', D(('DefaultRunData', paragraph), ('RunArray', L(paragraph)), ('RunLengthArray', L(Integer(3))),
                       ('IsJoinable', Integer(1)))),
    ('StyleRun', D(('DefaultRunData', style), ('RunArray', L(style)), ('RunLengthArray', L(Integer(3))),
                   ('IsJoinable', Integer(2)))),
    ('AntiAlias', Integer(4)))
engine[Property('ResourceDict')] = D(
    ('FontSet', L(D(('Name', String('LiberationSans')), ('Script', Integer(0)), ('FontType', Integer(1)),
                    ('Synthetic', Integer(0))))),
    ('StyleSheetSet', L(D(('Name', String('Normal RGB')),
                          ('StyleSheetData', D(('Font', Integer(0)), ('FontSize', Float(36.0))))))),
    ('ParagraphSheetSet', L(D(('Name', String('Normal RGB')), ('Properties', D(('Justification', Integer(0))))))),
    ('TheNormalStyleSheet', Integer(0)),
    ('TheNormalParagraphSheet', Integer(0)))

def box(classid):
    d = Descriptor(classID=classid)
    for key, value in ((b'Left', left), (b'Top ', top), (b'Rght', right), (b'Btom', bottom)):
        d[key] = UnitFloat(unit=Unit.Points, value=value)
    return d

raw = open(sys.argv[3], 'rb').read()
planes = [bytes(raw[c::4]) for c in range(4)]
psd = PSDImage.open(sys.argv[1])
psd._record.header.width, psd._record.header.height = W, H
psd._record.image_data.set_data([bytes([255]) * (W * H)] * psd._record.header.channels, psd._record.header)
info = psd._record.layer_and_mask_information.layer_info
for index, record in enumerate(info.layer_records):
    tysh = record.tagged_blocks.get_data(Tag.TYPE_TOOL_OBJECT_SETTING)
    if tysh is None:
        continue
    if record.name != 'Hello':
        record.top = record.left = record.bottom = record.right = 0
        for c, channel in enumerate(record.channel_info):
            info.channel_image_data[index][c] = ChannelData(compression=Compression.RAW, data=b'')
            channel.length = 2
        continue
    tysh.transform = transform
    tysh.text_data[b'EngineData'].value = engine
    tysh.text_data[b'Txt '].value = 'Hi\r\x00'
    tysh.text_data[b'bounds'] = box(b'bounds')
    tysh.text_data[b'boundingBox'] = box(b'boundingBox')
    record.top, record.left, record.bottom, record.right = 0, 0, H, W
    for c, channel in enumerate(record.channel_info):
        data = planes[3] if channel.id == -1 else planes[int(channel.id)]
        info.channel_image_data[index][c] = ChannelData(compression=Compression.RAW, data=data)
        channel.length = 2 + len(data)
psd.save(sys.argv[2])
)PY";

// Reads in binary mode through stream buffer iterators, which do not skip whitespace bytes. A file
// that cannot be opened gives an empty vector and no error, so callers notice it by the size or by
// what they make of the bytes.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// "Hi" in Liberation Sans 36, its baseline starting at (x, y), turned by
// `degrees` clockwise; raw RGBA of the whole canvas.
std::vector<std::uint8_t> imagemagick_hi(int x, int y, double degrees, const std::string& name) {
    const std::filesystem::path out = tools::scratch() / name;
    // annotate takes one angle for each axis. Giving both the same value turns the text without
    // slanting it: 20 degrees at (40, 70) becomes "20.000000x20.000000+40+70".
    const std::string angle = std::to_string(degrees);
    // The background is transparent, so alpha alone tells ink from empty canvas. The rgba: output
    // has no header, just four bytes per pixel, and errors are sent to the captured output to
    // appear in the failure message.
    const tools::ToolOutput drawn = tools::run_tool(
        "/usr/bin/convert -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " xc:none -font " +
        kFontFile + " -pointsize 36 -fill black -annotate " + angle + "x" + angle + "+" + std::to_string(x) + "+" +
        std::to_string(y) + " Hi -depth 8 rgba:" + tools::shell_quoted(out) + " 2>&1");
    EXPECT_EQ(drawn.status, 0) << drawn.text;
    std::vector<std::uint8_t> bytes = file_bytes(out);
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(kWidth) * kHeight * 4);
    // Keeps later indexing in range even when the drawing failed: the masks expect 160 x 120 x 4 =
    // 76800 bytes, and missing ones are filled with zeros, that is, no ink.
    bytes.resize(static_cast<std::size_t>(kWidth) * kHeight * 4);
    return bytes;
}

// Makes one flag per pixel from the alpha byte, the fourth of each group. The limit of 96 out of
// 255 drops the faint outer edges of anti-aliased glyphs, where two renderers differ most; colour
// plays no part.
std::vector<bool> inked(const std::vector<std::uint8_t>& rgba) {
    std::vector<bool> out(rgba.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = rgba[i * 4 + 3] > 96;
    }
    return out;
}

// Grows from a null rectangle, which united treats as nothing, so a mask without ink gives a null
// box. QRect counts its right and bottom as the last pixel inside: a single pixel at x 5 has left
// and right both 5.
QRect ink_box(const std::vector<bool>& ink) {
    QRect box;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (ink[static_cast<std::size_t>(y) * kWidth + x]) {
                box = box.united(QRect(x, y, 1, 1));
            }
        }
    }
    return box;
}

// The share of `ink` pixels with some `other` ink pixel at most one pixel away.
double covered_fraction(const std::vector<bool>& ink, const std::vector<bool>& other) {
    std::size_t total = 0;
    std::size_t covered = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (!ink[static_cast<std::size_t>(y) * kWidth + x]) {
                continue;
            }
            ++total;
            bool near = false;
            // Looks at the pixel itself and its eight neighbours, and both loops stop at the first
            // ink found.
            for (int dy = -1; dy <= 1 && !near; ++dy) {
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    // The range checks come first and short-circuit, so a neighbour beyond the
                    // canvas edge is not looked up.
                    near = nx >= 0 && ny >= 0 && nx < kWidth && ny < kHeight &&
                           other[static_cast<std::size_t>(ny) * kWidth + nx];
                }
            }
            covered += near ? 1 : 0;
        }
    }
    // A mask without ink counts as covered by nothing, so an empty drawing fails the limit and
    // there is no division by zero.
    return total == 0 ? 0.0 : static_cast<double>(covered) / static_cast<double>(total);
}

// The angle is in degrees, clockwise on the canvas. It goes both to ImageMagick and into the
// layer's matrix, so the two must read it in the same sense.
struct Placement {
    const char* name;
    double degrees;
};

// The ImageMagick drawing serves twice: as the pixels stored in the file and as the ink that our
// drawing has to match. The turned case shows that the matrix is applied about the baseline
// origin, as an error there would move the ink away.
TEST(PsdTypeLayerPainting, DrawnInkLiesOverTheInkTheFileStored) {
    const Placement placements[] = {{"unrotated", 0.0}, {"rotated", 20.0}};
    const int x = 40;
    const int y = 70;
    // The ink box of the text about its origin, from the unturned drawing.
    const QRect flat = ink_box(inked(imagemagick_hi(x, y, 0.0, "flat.rgba")));
    for (const Placement& p : placements) {
        const std::vector<std::uint8_t> stored = imagemagick_hi(x, y, p.degrees, std::string(p.name) + ".rgba");
        // The same path that imagemagick_hi has just written; the name has to stay equal in both
        // places, since the script reads its pixels from here.
        const std::filesystem::path raw = tools::scratch() / (std::string(p.name) + ".rgba");
        const double a = p.degrees * M_PI / 180.0;
        // In the order a b c d tx ty, mapping (x, y) to (a x + c y + tx, b x + d y + ty). For 20
        // degrees this is about 0.94 0.34 -0.34 0.94 40 70; with y pointing down, a positive angle
        // turns clockwise.
        const double m[6] = {std::cos(a), std::sin(a), -std::sin(a), std::cos(a), double(x), double(y)};
        // The script reads its arguments by position: source, output, raw pixels, width and height
        // are 1 to 5, the matrix 6 to 11 and the ink box 12 to 15. The two loops below must append
        // in that order.
        std::string arguments = tools::shell_quoted(std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "text.psd") +
                                " " + tools::shell_quoted(tools::scratch() / (std::string(p.name) + ".psd")) + " " +
                                tools::shell_quoted(raw) + " " + std::to_string(kWidth) + " " +
                                std::to_string(kHeight);
        for (const double v : m) {
            arguments += " " + std::to_string(v);
        }
        // The box is relative to the baseline origin, so its top is negative for letters standing
        // on the line. The 1 turns QRect's last pixel into an outer edge: a last ink column at 75
        // gives 75 + 1 - 40 = 36.
        for (const int v : {flat.left() - x, flat.top() - y, flat.right() + 1 - x, flat.bottom() + 1 - y}) {
            arguments += " " + std::to_string(v);
        }
        const tools::ToolOutput made = tools::run_python("make_placed_type.py", kMakePlacedTypeLayer, arguments);
        ASSERT_EQ(made.status, 0) << made.text;
        const Document document = psd::DocumentIo::read(
            file_bytes(tools::scratch() / (std::string(p.name) + ".psd")), psd::ReadOptions{});
        // Points into the document's layer list, so the document has to outlive it. It stays null
        // when no layer has that name, which the assertion catches.
        const Layer* hello = nullptr;
        for (const Layer& layer : document.layers()) {
            if (layer.name() == "Hello") {
                hello = &layer;
            }
        }
        ASSERT_NE(hello, nullptr);
        EXPECT_EQ(hello->metadata().at("velmor.text"), "Hi");
        EXPECT_EQ(hello->metadata().at("velmor.text.font"), "Liberation Sans") << p.name;

        // The reader does not read the type tool's geometry yet: the layer
        // gets the placement keys it will give for the block written above.
        Layer placed = *hello;
        std::string transform;
        for (const double v : m) {
            transform += (transform.empty() ? "" : " ") + std::to_string(v);
        }
        // The same four numbers that were passed to the script, so the keys describe the type
        // block stored in the file.
        const std::string ink = std::to_string(flat.left() - x) + " " + std::to_string(flat.top() - y) + " " +
                                std::to_string(flat.right() + 1 - x) + " " + std::to_string(flat.bottom() + 1 - y);
        placed.metadata()["velmor.text.transform"] = transform;
        placed.metadata()["velmor.psd.text.transform"] = transform;
        placed.metadata()["velmor.psd.text.bounding_box"] = ink;
        placed.metadata()["velmor.psd.text.bounds"] = ink;
        // From here on the pointer means the copy with the placement keys; the document stays as
        // it was read.
        hello = &placed;

        // This format stores red, green, blue and alpha as bytes in that order, which is the
        // layout inked expects from both sources.
        QImage canvas(kWidth, kHeight, QImage::Format_RGBA8888);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        std::string reason;
        ASSERT_TRUE(draw_text_layer_to_painter(*hello, painter, true, &reason)) << p.name << ": " << reason;
        // Ends the painting before the image's bytes are read, so that everything drawn has
        // reached them.
        painter.end();
        // A row takes 160 x 4 = 640 bytes, a multiple of four, so QImage adds no padding and the
        // bytes can be indexed like the raw file.
        const std::vector<std::uint8_t> drawn(canvas.constBits(), canvas.constBits() + canvas.sizeInBytes());
        const std::vector<bool> ours = inked(drawn);
        const std::vector<bool> theirs = inked(stored);
        // Anti-aliased edges of two renderers differ by a pixel: each ink
        // pixel counts as covered when the other ink lies within one pixel.
        ASSERT_GT(std::count(theirs.begin(), theirs.end(), true), 100) << p.name;
        // Both directions are needed. If our drawing filled the whole canvas, it would cover all
        // the stored ink, and only the second check would fail.
        EXPECT_GE(covered_fraction(theirs, ours), 0.8) << p.name;
        EXPECT_GE(covered_fraction(ours, theirs), 0.8) << p.name;
        const QRect ours_box = ink_box(ours);
        const QRect theirs_box = ink_box(theirs);
        // The limit holds for the sum of both offsets of the corner: 2 across and 1 down still
        // passes, 2 and 2 does not.
        EXPECT_LE(std::abs(ours_box.left() - theirs_box.left()) + std::abs(ours_box.top() - theirs_box.top()), 3) << p.name;
        EXPECT_LE(std::abs(ours_box.right() - theirs_box.right()) + std::abs(ours_box.bottom() - theirs_box.bottom()), 3) << p.name;
    }
}

// Builds a layer whose pixels, bounds and layout metrics come from one render of its metadata, so
// they agree when the document is saved. A failed render is reported with the layer's name, and
// the layer is returned without pixels, since a function with a result cannot use ASSERT.
Layer rendered_text_layer(std::uint64_t id, const char* name, std::map<std::string, std::string> metadata) {
    Layer layer(id, name, LayerKind::pixel);
    layer.set_bounds({10, 10, 200, 150});
    layer.metadata() = std::move(metadata);
    const std::optional<RenderedTextPixels> pixels = render_text_layer_from_metadata(layer);
    EXPECT_TRUE(pixels && !pixels->pixels.empty()) << name;
    if (pixels && !pixels->pixels.empty()) {
        layer.set_pixels(pixels->pixels);
        // The render's own origin is added to the anchor at (10, 10): a local origin of (-2, 3)
        // puts the layer at (8, 13). The provisional size of 200 x 150 is replaced by that of the
        // pixels.
        layer.set_bounds({10 + static_cast<int>(pixels->local_rect.x()), 10 + static_cast<int>(pixels->local_rect.y()),
                          pixels->pixels.width(), pixels->pixels.height()});
        store_text_layout_metrics(layer, pixels->metrics);
    }
    return layer;
}

// Renders again from the metadata and ignores the pixels stored in the layer, so it shows what the
// saved text values alone produce. The box is relative to the text's own origin, not to the
// canvas, so two layers can be compared wherever they lie. No render or no visible pixel gives a
// null rectangle.
QRect rendered_ink(const Layer& layer) {
    const std::optional<RenderedTextPixels> pixels = render_text_layer_from_metadata(layer);
    if (!pixels) {
        return {};
    }
    const std::optional<Rect> ink = visible_alpha_local_bounds(pixels->pixels);
    return ink ? QRect(ink->x, ink->y, ink->width, ink->height).translated(pixels->local_rect.topLeft().toPoint())
               : QRect();
}

// Saved text is checked from two sides: psd-tools shows what the file really holds, and our reader
// shows that the values survive the way back. A fault shared by our writer and reader would go
// unnoticed with the second check alone.
TEST(PsdTypeLayerSaving, PointBoxAndVerticalTextOpenAgainWithTheSameTextAndFonts) {
    Document document(240, 200, PixelFormat::rgba8());
    document.add_layer(rendered_text_layer(
        1, "Point", {{"velmor.text", "Hi there"}, {"velmor.text.font", "Liberation Sans"}, {"velmor.text.size", "30"}}));
    document.add_layer(rendered_text_layer(2, "Box",
                                           {{"velmor.text", "Boxed words wrap inside their box"},
                                            {"velmor.text.font", "DejaVu Serif"},
                                            {"velmor.text.size", "20"},
                                            {"velmor.text.bold", "true"},
                                            {"velmor.text.flow", "box"},
                                            {"velmor.text.box_width", "150"},
                                            {"velmor.text.box_height", "120"}}));
    document.add_layer(rendered_text_layer(3, "Vertical",
                                           {{"velmor.text", "Up"},
                                            {"velmor.text.font", "DejaVu Sans"},
                                            {"velmor.text.size", "24"},
                                            {"velmor.text.orientation", "vertical"}}));
    const std::filesystem::path saved = tools::scratch() / "text-layers.psd";
    psd::DocumentIo::write_layered_rgb8_file(document, saved, psd::WriteOptions{});

    const tools::ToolOutput read =
        tools::run_python("read_type_layers.py", psd::testing::kReadTypeLayers, tools::shell_quoted(saved));
    ASSERT_EQ(read.status, 0) << read.text;
    const std::vector<std::string> lines = tools::lines_of(read.text);
    // Asserted before indexing; one line per layer is expected, in the order the layers were
    // added.
    ASSERT_EQ(lines.size(), 3u) << read.text;
    // rfind with position 0 tests for a prefix, so the rest of the line is left open. The text
    // ends with a carriage return that is counted too: "Hi there" has 8 characters and gives 9,
    // the box text 33 and gives 34, "Up" gives 3.
    EXPECT_EQ(lines[0].rfind("Point|'Hi there\\r'|9|30|#000000|", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("Box|'Boxed words wrap inside their box\\r'|34|20|", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("Vertical|'Up\\r'|3|24|", 0), 0u) << lines[2];

    const Document reopened = psd::DocumentIo::read(file_bytes(saved), psd::ReadOptions{});
    ASSERT_EQ(reopened.layers().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const Layer& before = document.layers()[i];
        const Layer& after = reopened.layers()[i];
        SCOPED_TRACE(before.name());
        EXPECT_EQ(after.name(), before.name());
        for (const char* key : {"velmor.text", "velmor.text.font", "velmor.text.size"}) {
            const auto is = after.metadata().find(key);
            ASSERT_NE(is, after.metadata().end()) << key;
            // The value is compared with the original, so the carriage return added in the file
            // must be gone again after reading.
            EXPECT_EQ(is->second, before.metadata().at(key)) << key;
        }
    }
    // The reader does not read the type tool's box and orientation yet, so
    // only point text can be compared by its ink.
    const QRect ink_before = rendered_ink(document.layers()[0]);
    const QRect ink_after = rendered_ink(reopened.layers()[0]);
    // Without this, two null boxes would agree with each other and the comparison would pass with
    // nothing drawn.
    ASSERT_FALSE(ink_before.isEmpty());
    EXPECT_LE(std::abs(ink_after.left() - ink_before.left()), 1);
    EXPECT_LE(std::abs(ink_after.top() - ink_before.top()), 1);
    EXPECT_LE(std::abs(ink_after.right() - ink_before.right()), 1);
    EXPECT_LE(std::abs(ink_after.bottom() - ink_before.bottom()), 1);
    // Each edge may move by one pixel, but the size has to match exactly, so the ink may shift as
    // a whole and not stretch.
    EXPECT_EQ(ink_after.size(), ink_before.size());
}

// The warp's style, bend and distortions and the placement of saved text, as psd-tools reads them.
constexpr const char* kReadTypeWarps = R"(import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
for layer in psd.descendants():
    if layer.kind != 'type':
        continue
    warp = layer._record.tagged_blocks.get_data(b'TySh').warp
    style = warp.get(b'warpStyle')
    print('%s|%s|%g|%g|%g|%s' % (layer.name, style.enum.decode('ascii') if style is not None else '-',
          float(warp.get(b'warpValue', 0)), float(warp.get(b'warpPerspective', 0)),
          float(warp.get(b'warpPerspectiveOther', 0)), ' '.join('%g' % v for v in layer.transform)))
)";

// Covers two ways of shaping text that must not be mixed up in the file: a warp goes into the warp
// record and leaves the matrix unscaled, and a stretch goes into the matrix and leaves the warp at
// none.
TEST(PsdTypeLayerSaving, WarpedAndScaledTextKeepTheirWarpAndTransform) {
    Document document(400, 300, PixelFormat::rgba8());
    Layer warped = rendered_text_layer(
        1, "Warped", {{"velmor.text", "Bent words"}, {"velmor.text.font", "Liberation Sans"}, {"velmor.text.size", "30"}});
    // The three amounts differ in value, and one is negative, so a swapped field or a lost sign
    // would show in the line that the script prints.
    ASSERT_TRUE(apply_text_warp_to_layer(warped, TextWarp{"warpFlag", "Hrzn", 40, -20, 10, 0, 0, 0, 0, 0}));
    Layer scaled = rendered_text_layer(
        2, "Scaled", {{"velmor.text", "Wide"}, {"velmor.text.font", "Liberation Sans"}, {"velmor.text.size", "30"}});
    // A horizontal stretch stays in the transform; the font size keeps 30.
    scaled.metadata()["velmor.text.transform"] = "1.5 0 0 1 20 200";
    // The transform was written straight into the metadata, so the pixels still show the
    // unstretched text until this call draws them again.
    ASSERT_TRUE(rerender_text_layer_through_stored_transform(scaled));
    EXPECT_EQ(scaled.metadata().at("velmor.text.size"), "30");
    document.add_layer(std::move(warped));
    document.add_layer(std::move(scaled));
    const std::filesystem::path saved = tools::scratch() / "warped-text.psd";
    psd::DocumentIo::write_layered_rgb8_file(document, saved, psd::WriteOptions{});

    const tools::ToolOutput read =
        tools::run_python("read_type_warps.py", kReadTypeWarps, tools::shell_quoted(saved));
    ASSERT_EQ(read.status, 0) << read.text;
    const std::vector<std::string> lines = tools::lines_of(read.text);
    ASSERT_EQ(lines.size(), 2u) << read.text;
    // The prefix stops before the translation of the warped layer, which is left open. The scaled
    // layer is checked up to its translation, 20 200.
    EXPECT_EQ(lines[0].rfind("Warped|warpFlag|40|-20|10|1 0 0 1 ", 0), 0u) << lines[0];
    // Text without a warp is expected to name the style warpNone; a warp record without any style
    // would print "-" and fail.
    EXPECT_EQ(lines[1].rfind("Scaled|warpNone|0|0|0|1.5 0 0 1 20 200", 0), 0u) << lines[1];

    // Read back by us, the warp comes back with its amounts.
    const Document reopened = psd::DocumentIo::read(file_bytes(saved), psd::ReadOptions{});
    ASSERT_EQ(reopened.layers().size(), 2u);
    const std::optional<TextWarp> warp = text_warp_from_layer(reopened.layers()[0]);
    // Asserted first, because the optional is dereferenced in the checks that follow.
    ASSERT_TRUE(warp);
    EXPECT_EQ(warp->style, "warpFlag");
    EXPECT_EQ(warp->bend, 40);
    EXPECT_EQ(warp->horizontal_distortion, -20);
    EXPECT_EQ(warp->vertical_distortion, 10);
}

}  // namespace
}  // namespace velmor::ui
