/*
 * Builds small documents in memory, saves them as OpenRaster archives and has independent programs
 * (Python with Pillow, unzip, xmllint, ImageMagick, Krita) say what the archives hold. Most tests
 * follow one path: layers are made for a document, the document is written to bytes or to a file,
 * and a script prints the entries or stack.xml as text lines to compare. Several tests then read
 * the archive back and compare the model. Warnings from a save are also checked against the dry
 * run, which must list the same losses in the same order.
 */
#include "formats/ora/ora_codec.h"

#include "core/model/document_path.h"
#include "core/model/sample_access.h"
#include "formats/flatten.h"
#include "formats/ora/png_encoder.h"
#include "ora_test_support.h"
#include "support/xvfb_server.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <locale>
#include <functional>
#include <string>
#include <vector>

namespace velmor::ora {
namespace {

using test::Bytes;
using test::Rgba;
using test::run_command;
using test::shell_quoted;

// The id comes from the given document, so the layer must be added to that same document. The
// bounds take the picture's size, and x and y may be negative for a layer that starts off the
// canvas.
Layer pixel_layer(Document& document, const std::string& name, const Rgba& picture, int x = 0, int y = 0) {
    PixelBuffer pixels(picture.width, picture.height, PixelFormat::rgba8());
    // Copies byte for byte, which works because the buffer was made with the picture's size and
    // the same 8-bit RGBA layout.
    std::copy(picture.pixels.begin(), picture.pixels.end(), pixels.mutable_bytes().begin());
    Layer layer(document.allocate_layer_id(), name, std::move(pixels));
    layer.set_bounds(Rect{x, y, picture.width, picture.height});
    return layer;
}

// The program is wrapped in single quotes for the shell, so its text must not contain one; double
// quotes are fine. It finds the file as sys.argv[1].
std::string python(const std::string& program, const std::filesystem::path& file) {
    // Standard error is merged into the output, so a Python traceback, such as one from a failed
    // assert in the script, ends up in the test's failure message.
    const test::CommandOutput out =
        run_command("/usr/bin/python3 -c '" + program + "' " + shell_quoted(file) + " 2>&1");
    EXPECT_EQ(out.status, 0) << out.text;
    return out.text;
}

// Every entry with its method, then every image with Pillow's mode, size and
// whether it carries our profile.
constexpr const char* kListing =
    "import sys, io, zipfile\n"
    "from PIL import Image\n"
    "z = zipfile.ZipFile(sys.argv[1])\n"
    "assert z.testzip() is None\n"
    "icc = None\n"
    "for i in z.infolist():\n"
    "    line = [i.filename, str(i.compress_type)]\n"
    "    if i.filename.endswith(\".png\"):\n"
    "        im = Image.open(io.BytesIO(z.read(i)))\n"
    "        p = im.info.get(\"icc_profile\")\n"
    "        icc = icc or p\n"
    "        line += [im.mode, \"%dx%d\" % im.size, str(p == icc and p is not None)]\n"
    "    print(\" \".join(line))\n";

// stack.xml's elements as "tag attr=value ..." lines, in document order.
constexpr const char* kStackLines =
    "import sys, zipfile\n"
    "import xml.etree.ElementTree as ET\n"
    "root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read(\"stack.xml\"))\n"
    "for e in root.iter():\n"
    "    print(e.tag, \" \".join(k + \"=\" + v for k, v in e.attrib.items()))\n";

// Covers one document with nesting, names that need escaping, a lock, a hidden layer, an active
// layer and blend modes with and without a standard name, first through outside tools and then
// through our own reader.
TEST(OraWriter, LayeredDocumentsSaveAsArchivesThatIndependentToolsRead) {
    const test::ScratchFolder folder("velmor-ora-write");
    Document document(12, 10, PixelFormat::rgba8());
    // stack.xml holds whole numbers here, and 0.3 must come out as xres=1 rather than 0. The
    // vertical value is left alone and is expected as 300.
    document.print_settings().horizontal_resolution = 0.3;
    const Rgba bottom = test::test_picture(12, 10, false, 1);
    const Rgba inner = test::test_picture(4, 3, true, 2);
    const Rgba top = test::test_picture(5, 5, true, 3);
    document.add_layer(pixel_layer(document, "Bottom", bottom));
    // The characters <, & and the double quote would each break an XML attribute if written raw.
    Layer group(document.allocate_layer_id(), "a<b&\"c", LayerKind::group);
    group.set_blend_mode(BlendMode::pass_through);
    // A raw tab in an attribute is turned into a space by XML parsers, so this name survives only
    // as a character reference. The x of -2 puts the layer partly left of the canvas.
    Layer inner_layer = pixel_layer(document, "Inner\tTab", inner, -2, 7);
    inner_layer.set_blend_mode(BlendMode::linear_burn);
    inner_layer.set_opacity(0.3F);
    group.add_child(std::move(inner_layer));
    document.add_layer(std::move(group));
    Layer top_layer = pixel_layer(document, "Top", top, 6, 1);
    top_layer.set_blend_mode(BlendMode::multiply);
    top_layer.set_lock_flags(kLayerLockImagePixels);
    top_layer.set_visible(false);
    // Taken before the move below, after which top_layer must no longer be read.
    const std::uint64_t top_id = top_layer.id();
    document.add_layer(std::move(top_layer));
    Layer dissolve = pixel_layer(document, "Dissolve", inner, 1, 1);
    dissolve.set_blend_mode(BlendMode::dissolve);
    document.add_layer(std::move(dissolve));
    document.set_active_layer(top_id);

    std::vector<std::string> warnings;
    const std::filesystem::path file = folder / "out.ora";
    DocumentIo::write_file(document, file, &warnings);
    // The order is from the bottom up, with the layer inside the group before Dissolve above it.
    // The multiply, pass-through, hidden and locked layers give no warning.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "The blend mode of 'Inner\tTab' is saved under Krita's name; other apps show it as Normal",
                            "The blend mode of 'Dissolve' is saved under Krita's name; other apps show it as Normal"}));
    const Bytes archive = test::read_bytes(file);
    // A local file header takes 30 bytes, then come the 8 bytes of the name and the 16 of the
    // content: 30 + 8 + 16 = 54. The text is readable there only if the entry is first, stored and
    // without an extra field.
    EXPECT_EQ(std::string(archive.begin() + 30, archive.begin() + 54), "mimetypeimage/openraster");
    // Method 0 is stored and 8 is deflate, so only the XML is compressed; PNG data already is.
    // Layer numbers count from the bottom and go into groups, which makes Inner number 1. The
    // final True means that the image has the same colour profile as the first one that carries
    // any.
    EXPECT_EQ(python(kListing, file), "mimetype 0\n"
                                      "stack.xml 8\n"
                                      "data/layer0.png 0 RGBA 12x10 True\n"
                                      "data/layer1.png 0 RGBA 4x3 True\n"
                                      "data/layer2.png 0 RGBA 5x5 True\n"
                                      "data/layer3.png 0 RGBA 4x3 True\n"
                                      "mergedimage.png 0 RGBA 12x10 True\n"
                                      "Thumbnails/thumbnail.png 0 RGBA 12x10 True\n");
    // Topmost comes first, the reverse of the order in which layers were added, so layer3 leads.
    // The pass-through group is an ordinary svg:src-over stack marked isolation=auto. ElementTree
    // has already undone the escapes, so the names appear here with their real characters.
    EXPECT_EQ(python(kStackLines, file),
              "image version=0.0.6 w=12 h=10 xres=1 yres=300\n"
              "stack \n"
              "layer src=data/layer3.png x=1 y=1 name=Dissolve opacity=1 visibility=visible "
              "composite-op=krita:dissolve\n"
              "layer src=data/layer2.png x=6 y=1 name=Top opacity=1 visibility=hidden composite-op=svg:multiply "
              "selected=true edit-locked=true\n"
              "stack name=a<b&\"c opacity=1 visibility=visible composite-op=svg:src-over isolation=auto\n"
              "layer src=data/layer1.png x=-2 y=7 name=Inner\tTab opacity=0.3 visibility=visible "
              "composite-op=krita:linear_burn\n"
              "layer src=data/layer0.png x=0 y=0 name=Bottom opacity=1 visibility=visible composite-op=svg:src-over\n");
    const test::CommandOutput stack = run_command("/usr/bin/unzip -p " + shell_quoted(file) + " stack.xml");
    // 61 characters are the 38 of the XML declaration, a newline and the 22 of the image tag up to
    // its version.
    EXPECT_EQ(stack.text.substr(0, 61), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<image version=\"0.0.6\"");
    // The parsed listing cannot tell how a character was escaped, so the escapes are looked up in
    // the raw text.
    EXPECT_NE(stack.text.find("name=\"a&lt;b&amp;&quot;c\""), std::string::npos);
    EXPECT_NE(stack.text.find("name=\"Inner&#9;Tab\""), std::string::npos);
    test::write_bytes(folder / "stack.xml", Bytes(stack.text.begin(), stack.text.end()));
    // With --noout xmllint prints nothing for a well-formed file, so empty output is the pass.
    EXPECT_EQ(run_command("/usr/bin/xmllint --noout " + shell_quoted(folder / "stack.xml") + " 2>&1").text, "");

    // The layer images are the layers' pixels, and the file opens as it was saved.
    const test::CommandOutput layer_png = run_command("/usr/bin/unzip -p " + shell_quoted(file) +
                                                      " data/layer1.png > " + shell_quoted(folder / "l1.png"));
    ASSERT_EQ(layer_png.status, 0);
    // The picture's alpha varies, so equal bytes also show that the colours were not multiplied by
    // alpha on the way into the PNG.
    EXPECT_EQ(test::pillow_pixels(folder / "l1.png", "RGBA"), inner.pixels);
    std::vector<std::string> read_warnings;
    const Document reopened = DocumentIo::read_file(file, &read_warnings);
    EXPECT_TRUE(read_warnings.empty());
    // An assertion that stops the test, because the lines below index up to layer 3. The reader
    // returns layers bottom first, as they were added: 0 is Bottom, 1 the group, 2 Top and 3
    // Dissolve.
    ASSERT_EQ(reopened.layers().size(), 4U);
    EXPECT_EQ(reopened.layers()[1].blend_mode(), BlendMode::pass_through);
    EXPECT_EQ(reopened.layers()[1].name(), "a<b&\"c");
    // The modes saved under Krita's names must come back as the same modes, although the save
    // warned that other programs show them as Normal.
    EXPECT_EQ(reopened.layers()[1].children().at(0).blend_mode(), BlendMode::linear_burn);
    EXPECT_FLOAT_EQ(reopened.layers()[1].children().at(0).opacity(), 0.3F);
    EXPECT_EQ(reopened.layers()[1].children().at(0).bounds(), (Rect{-2, 7, 4, 3}));
    EXPECT_EQ(reopened.layers()[2].blend_mode(), BlendMode::multiply);
    EXPECT_EQ(reopened.layers()[3].blend_mode(), BlendMode::dissolve);
    // Compares two ids of the reopened document instead of using top_id, so the test does not
    // depend on ids surviving a save.
    EXPECT_EQ(reopened.active_layer_id(), reopened.layers()[2].id());
    EXPECT_EQ(test::rgba_of(reopened.layers()[0].pixels()), bottom);
    // Saving the reopened file again gives the same archive.
    EXPECT_EQ(DocumentIo::write(reopened, nullptr), archive);
}

// The bottom four layers end up in one merged layer and the top one stays. This shows which losses
// are reported when layers disappear into a merge, and in which order.
TEST(OraWriter, WarningsComeInOrderAndTheDryRunListsTheSameLosses) {
    Document document(10, 8, PixelFormat::rgba8());
    // Guides and paths belong to the document, and their warnings are expected ahead of those
    // about layers.
    document.guides().push_back(DocumentGuide{});
    document.paths().emplace_back(1, "Path", DocumentPathKind::saved, VectorPath{});
    Layer hidden = pixel_layer(document, "Hidden", test::test_picture(10, 8, false));
    hidden.set_visible(false);
    document.add_layer(std::move(hidden));
    Layer exclusion = pixel_layer(document, "L", test::test_picture(3, 3, true));
    // Exclusion can be saved under a vendor name, but here a layer above forces a merge that
    // swallows this one. No vendor-name warning may appear for it, since no such name is written.
    exclusion.set_blend_mode(BlendMode::exclusion);
    document.add_layer(std::move(exclusion));
    Layer grain = pixel_layer(document, "Grain", test::test_picture(3, 3, true));
    // Grain merge has no name to save under, so this layer and everything below it must become
    // pixels.
    grain.set_blend_mode(BlendMode::grain_merge);
    document.add_layer(std::move(grain));
    // The adjustment acts on what lies below it, so it extends the merge up to its own place in
    // the stack.
    document.add_layer(Layer(document.allocate_layer_id(), "Adjust", LayerKind::adjustment));
    document.add_layer(pixel_layer(document, "Above", test::test_picture(2, 2, true)));

    std::vector<std::string> warnings;
    const Bytes archive = DocumentIo::write(document, &warnings);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Guides are not stored in OpenRaster", "Paths are not stored in OpenRaster",
                            "Hidden layer 'Hidden' was left out of the merged layer for OpenRaster",
                            "The blend mode of 'Grain' has no OpenRaster name; it was merged with the layers below it",
                            "Adjustment layer 'Adjust' was merged with the layers below it for OpenRaster"}));
    // The dry run yields structured losses; turning each into its text lets the whole list, order
    // included, be compared with the warnings of the real save.
    const std::vector<Loss> losses = DocumentIo::lost_content(document);
    std::vector<std::string> dry;
    for (const Loss& loss : losses) {
        dry.push_back(loss_warning(loss));
    }
    EXPECT_EQ(dry, warnings);
    const test::ScratchFolder folder("velmor-ora-losses");
    test::write_bytes(folder / "m.ora", archive);
    // Five layers become two images: layer0 is Merged, covering the canvas from 0,0, and layer1 is
    // Above. No active layer was set in this test, and Above is the one expected to be selected.
    EXPECT_EQ(python(kStackLines, folder / "m.ora"),
              "image version=0.0.6 w=10 h=8 xres=300 yres=300\n"
              "stack \n"
              "layer src=data/layer1.png x=0 y=0 name=Above opacity=1 visibility=visible composite-op=svg:src-over "
              "selected=true\n"
              "layer src=data/layer0.png x=0 y=0 name=Merged opacity=1 visibility=visible "
              "composite-op=svg:src-over\n");

    // Exclusion alone stays a layer under its vendor name.
    Document vendor(4, 4, PixelFormat::rgba8());
    vendor.guides().push_back(DocumentGuide{});
    vendor.paths().emplace_back(1, "Path", DocumentPathKind::saved, VectorPath{});
    Layer l = pixel_layer(vendor, "L", test::test_picture(3, 3, true));
    l.set_blend_mode(BlendMode::exclusion);
    vendor.add_layer(std::move(l));
    std::vector<std::string> vendor_warnings;
    test::write_bytes(folder / "v.ora", DocumentIo::write(vendor, &vendor_warnings));
    // With nothing above to force a merge, the same mode that was silent in the first document now
    // gives the vendor-name warning, again after the two about the document.
    EXPECT_EQ(vendor_warnings,
              (std::vector<std::string>{
                  "Guides are not stored in OpenRaster", "Paths are not stored in OpenRaster",
                  "The blend mode of 'L' is saved under Krita's name; other apps show it as Normal"}));
    EXPECT_NE(python(kStackLines, folder / "v.ora").find("composite-op=krita:exclusion"), std::string::npos);
}

// The element lines of stack.xml (tag, name, src, x, y), topmost first.
std::vector<std::string> element_lines(const Bytes& archive) {
    // The archive goes through a file because the script takes a path. An attribute that an
    // element lacks prints as None, so a group reads "stack G None None None", and the unnamed
    // root stack is skipped by the test on its name.
    const test::ScratchFolder folder("velmor-ora-elements");
    test::write_bytes(folder / "e.ora", archive);
    const std::string text = python("import sys, zipfile\n"
                                    "import xml.etree.ElementTree as ET\n"
                                    "root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read(\"stack.xml\"))\n"
                                    "for e in root.iter():\n"
                                    "    if e.tag in (\"stack\", \"layer\") and e.get(\"name\"):\n"
                                    "        print(e.tag, e.get(\"name\"), e.get(\"src\"), e.get(\"x\"), e.get(\"y\"))\n",
                                    folder / "e.ora");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Runs a table of small documents, each with one construct that a plain layer stack may not
// express, and checks how far the merge spreads, what the layers are called and where they are
// placed.
TEST(OraWriter, BakesAndMergesWhatAStackCannotHoldAndTheDryRunAgrees) {
    // Small and opaque, so that the x and y given to each layer show up as the position of its
    // image.
    const Rgba dot = test::test_picture(2, 2, false, 6);
    // Children are listed bottom first and are moved into the group, so the caller's list is used
    // up. The document passed in must be the one that receives the group, as it hands out the id.
    const auto group_of = [&](Document& document, const char* name, BlendMode mode, std::vector<Layer> children) {
        Layer group(document.allocate_layer_id(), name, LayerKind::group);
        group.set_blend_mode(mode);
        for (Layer& child : children) {
            group.add_child(std::move(child));
        }
        return group;
    };
    // One row of the table: build fills an empty 8x6 document, losses lists the expected kinds in
    // the order reported, and elements the expected stack.xml lines, topmost first.
    struct Case {
        const char* what;
        std::function<void(Document&)> build;
        std::vector<LossKind> losses;
        std::vector<std::string> elements;
    };
    const std::vector<Case> cases = {
        {"an adjustment layer in a normal group merges only inside it",
         [&](Document& d) {
             // A normal group is composited on its own, so the adjustment cannot reach Below. The
             // group stays a stack, and In and Adj become one image placed at In's 1,1 instead of
             // the canvas corner.
             std::vector<Layer> children;
             children.push_back(pixel_layer(d, "In", dot, 1, 1));
             children.push_back(Layer(d.allocate_layer_id(), "Adj", LayerKind::adjustment));
             d.add_layer(pixel_layer(d, "Below", dot));
             d.add_layer(group_of(d, "G", BlendMode::normal, std::move(children)));
         },
         {LossKind::adjustment_merged},
         {"stack G None None None", "layer Merged data/layer1.png 1 1", "layer Below data/layer0.png 0 0"}},
        {"the same in a pass-through group merges the group and all below it",
         [&](Document& d) {
             // Through a pass-through group the adjustment also changes what lies under the group,
             // so Below, the group and its content turn into one layer at 0,0. Top lies above the
             // merge and keeps its place at 3,4.
             std::vector<Layer> children;
             Layer hidden = pixel_layer(d, "Gone", dot);
             // Being inside the merge, the hidden layer is lost and must be reported, ahead of the
             // adjustment above it.
             hidden.set_visible(false);
             children.push_back(std::move(hidden));
             children.push_back(Layer(d.allocate_layer_id(), "Adj", LayerKind::adjustment));
             d.add_layer(pixel_layer(d, "Below", dot));
             d.add_layer(group_of(d, "P", BlendMode::pass_through, std::move(children)));
             d.add_layer(pixel_layer(d, "Top", dot, 3, 4));
         },
         {LossKind::hidden_layer_dropped, LossKind::adjustment_merged},
         {"layer Top data/layer1.png 3 4", "layer Merged data/layer0.png 0 0"}},
        {"a normal group with a mask is baked, layers above stay",
         [&](Document& d) {
             // The mask costs the group its structure but does not touch its neighbours: one layer
             // takes the group's name, and Top stays separate. The baked image is expected at 0,0
             // even though In sits at 2,2.
             std::vector<Layer> children;
             children.push_back(pixel_layer(d, "In", dot, 2, 2));
             Layer group = group_of(d, "Masked", BlendMode::normal, std::move(children));
             group.set_mask(LayerMask{Rect{0, 0, 8, 6}, PixelBuffer(8, 6, PixelFormat::gray8()), 255});
             d.add_layer(std::move(group));
             d.add_layer(pixel_layer(d, "Top", dot));
         },
         {LossKind::group_baked},
         {"layer Top data/layer1.png 0 0", "layer Masked data/layer0.png 0 0"}},
        {"a clipping group with a vendor-named base is baked under the base's name",
         [&](Document& d) {
             // Base and Clip become one image that keeps the base's name, position and blend mode.
             // Subtract then needs a vendor name, which gives a second loss after the baking
             // itself.
             Layer base = pixel_layer(d, "Base", dot, 5, 3);
             base.set_blend_mode(BlendMode::subtract);
             Layer clipped = pixel_layer(d, "Clip", dot, 5, 3);
             clipped.set_clipped(true);
             d.add_layer(std::move(base));
             d.add_layer(std::move(clipped));
         },
         {LossKind::clipping_group_baked, LossKind::blend_mode_vendor_name},
         {"layer Base data/layer0.png 5 3"}},
        {"a clipped layer at the bottom and an empty layer are plain",
         [&](Document& d) {
             // With no layer beneath it there is nothing to clip to, so the layer is written as it
             // is and no loss is reported.
             Layer clipped = pixel_layer(d, "Lone", dot, 4, 2);
             clipped.set_clipped(true);
             d.add_layer(std::move(clipped));
             // A layer without pixels still gets an entry of its own. Its position is not kept:
             // set at 3,3, it is expected at 0,0.
             Layer empty(d.allocate_layer_id(), "Empty", PixelBuffer(0, 0, PixelFormat::rgba8()));
             empty.set_bounds(Rect{3, 3, 0, 0});
             d.add_layer(std::move(empty));
         },
         {},
         {"layer Empty data/layer1.png 0 0", "layer Lone data/layer0.png 4 2"}},
    };
    for (const Case& c : cases) {
        // A fresh document for each row keeps layers and ids of one case out of the next.
        Document document(8, 6, PixelFormat::rgba8());
        c.build(document);
        std::vector<std::string> warnings;
        const Bytes archive = DocumentIo::write(document, &warnings);
        std::vector<std::string> expected;
        std::vector<LossKind> dry;
        // One pass over the dry run gives both the kinds, compared with the table, and the texts,
        // compared with what the save reported.
        for (const Loss& loss : DocumentIo::lost_content(document)) {
            dry.push_back(loss.kind);
            expected.push_back(loss_warning(loss));
        }
        EXPECT_EQ(dry, c.losses) << c.what;
        EXPECT_EQ(warnings, expected) << c.what;
        EXPECT_EQ(element_lines(archive), c.elements) << c.what;
    }
}

// PNG goes no deeper than 16 bits per channel, so float samples have to be reduced and the save
// must say so.
TEST(OraWriter, ThirtyTwoBitDocumentsSaveAtSixteenBits) {
    Document document(3, 2, PixelFormat{ColorMode::rgb, BitDepth::f32, 4});
    document.add_pixel_layer("Light", PixelBuffer(3, 2, PixelFormat{ColorMode::rgb, BitDepth::f32, 4}));
    std::vector<std::string> warnings;
    const Bytes archive = DocumentIo::write(document, &warnings);
    EXPECT_EQ(warnings, std::vector<std::string>{"The 32-bit channels were saved at 16 bits per channel for OpenRaster"});
    // Stops the test unless there is exactly one loss, which makes the index in the next check
    // valid.
    ASSERT_EQ(DocumentIo::lost_content(document).size(), 1U);
    EXPECT_EQ(DocumentIo::lost_content(document)[0].kind, LossKind::deep_channels_reduced);
    const test::ScratchFolder folder("velmor-ora-f32");
    test::write_bytes(folder / "f.ora", archive);
    std::string depths;
    // Each entry overwrites x.png and adds its depth to the string. The layer and the merged image
    // are at 16 bits and the thumbnail at 8, hence "16 16 8 ".
    for (const char* entry : {"data/layer0.png", "mergedimage.png", "Thumbnails/thumbnail.png"}) {
        run_command("/usr/bin/unzip -p " + shell_quoted(folder / "f.ora") + " " + entry + " > " +
                    shell_quoted(folder / "x.png"));
        depths += run_command("/usr/bin/identify -format '%z ' " + shell_quoted(folder / "x.png")).text;
    }
    EXPECT_EQ(depths, "16 16 8 ");
}

// In a German locale C and C++ number formatting use a comma, which would put "0,3" into
// stack.xml, and parsing could stop at the point of "0.3". Both the write and the read therefore
// run under that locale.
TEST(OraWriter, StoredNumbersIgnoreACommaDecimalLocale) {
    // A null locale name only asks for the current setting. The answer is copied into a string
    // because a later setlocale call may overwrite the returned buffer.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    // scripts/install-deps.sh generates the locale.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is needed";
    // Streams take their format from the C++ global locale while printf and strtod use the C one,
    // so both are switched. The call returns the previous locale, which is needed to restore it.
    const std::locale global = std::locale::global(std::locale("de_DE.UTF-8"));
    Document document(4, 4, PixelFormat::rgba8());
    document.print_settings().horizontal_resolution = 150.4;
    Layer layer = pixel_layer(document, "Half", test::test_picture(2, 2, true), 1, 2);
    layer.set_opacity(0.3F);
    document.add_layer(std::move(layer));
    const Bytes archive = DocumentIo::write(document, nullptr);
    const Document reopened = DocumentIo::read(archive, nullptr);
    // Restored before the checks, so a failing one cannot leave the locale changed for later
    // tests. The C setting goes last, since setting a named C++ locale also sets the C locale.
    std::locale::global(global);
    std::setlocale(LC_ALL, saved.c_str());
    // The folder is static so that it outlives the lambda; a plain local would delete the file
    // before Python opens it. The space after 0.3 in the searched text rules out longer forms such
    // as 0.30000001.
    EXPECT_NE(python(kStackLines, [&] {
                  static const test::ScratchFolder folder("velmor-ora-locale");
                  test::write_bytes(folder / "l.ora", archive);
                  return folder / "l.ora";
              }()).find("opacity=0.3 "),
              std::string::npos);
    EXPECT_FLOAT_EQ(reopened.layers().at(0).opacity(), 0.3F);
    // Resolutions are stored as whole numbers, so 150.4 comes back as exactly 150.
    EXPECT_EQ(reopened.print_settings().horizontal_resolution, 150.0);
    EXPECT_EQ(reopened.layers().at(0).bounds(), (Rect{1, 2, 2, 2}));
}

// Checks the thumbnail size for ordinary and extreme canvas shapes, then that a canvas without
// area cannot be saved.
TEST(OraWriter, ThumbnailsFitInto256AndEmptyCanvasesAreRefused) {
    const test::ScratchFolder folder("velmor-ora-thumbs");
    // The longer side is limited to 256 and smaller pictures are not enlarged. 1000x10 scales by
    // 0.256, giving 256 by 2.56, rounded to 3; 1x5000 would be 0.05 wide and is held at 1.
    const struct {
        int width, height;
        const char* thumbnail;
    } cases[] = {{100, 50, "100x50"}, {512, 512, "256x256"}, {1000, 10, "256x3"}, {1, 5000, "1x256"}};
    for (const auto& c : cases) {
        const Document document(c.width, c.height, PixelFormat::rgba8());
        test::write_bytes(folder / "t.ora", DocumentIo::write(document, nullptr));
        // The set of all byte values is {0} for a document without layers, so the thumbnail must
        // be fully transparent and not white.
        EXPECT_EQ(python("import sys, io, zipfile\n"
                         "from PIL import Image\n"
                         "im = Image.open(io.BytesIO(zipfile.ZipFile(sys.argv[1]).read(\"Thumbnails/thumbnail.png\")))\n"
                         "print(\"%dx%d\" % im.size, set(im.tobytes()))\n",
                         folder / "t.ora"),
                  std::string(c.thumbnail) + " {0}\n");
    }
    // One zero side is enough to make the canvas empty, although the other is 100.
    const Document empty(0, 100, PixelFormat::rgba8());
    EXPECT_EQ(test::error_of([&] { (void)DocumentIo::write(empty, nullptr); }),
              "Cannot save an empty document as OpenRaster");
    // Unlike the save, the dry run does not throw for such a document; it returns no losses.
    EXPECT_TRUE(DocumentIo::lost_content(empty).empty());
}

// Follows two 16-bit pixels through the save, checks them with ImageMagick and then with our own
// reader.
TEST(OraWriter, SixteenBitDocumentsKeepTheirSamples) {
    const test::ScratchFolder folder("velmor-ora-deep-write");
    Document document(2, 1, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    document.color_state().depth = BitDepth::u16;
    PixelBuffer pixels(2, 1, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    // Two RGBA pixels with full alpha. Values such as 1, 2, 3 and 300 would be changed by a detour
    // through 8 bits, so they reveal any loss of depth.
    const std::uint16_t samples[8] = {1, 2, 3, 65535, 40000, 300, 5, 65535};
    std::memcpy(pixels.mutable_bytes().data(), samples, sizeof samples);
    document.add_pixel_layer("Deep", std::move(pixels));
    const std::filesystem::path file = folder / "deep.ora";
    DocumentIo::write_file(document, file, nullptr);
    ASSERT_EQ(run_command("/usr/bin/unzip -p " + shell_quoted(file) + " data/layer0.png > " +
                          shell_quoted(folder / "l.png"))
                  .status,
              0);
    EXPECT_EQ(run_command("/usr/bin/identify -format '%z %w %h' " + shell_quoted(folder / "l.png")).text, "16 2 1");
    // Raw samples are requested low byte first because od reads 16-bit numbers in the machine's
    // own order, which this test takes to be little-endian.
    EXPECT_EQ(run_command("/usr/bin/convert " + shell_quoted(folder / "l.png") +
                          " -depth 16 -endian LSB rgba:- | od -An -tu2")
                  .text,
              "     1     2     3 65535 40000   300     5 65535\n");
    // Switched on for this one read and cleared before the assertions, since a failed ASSERT
    // leaves the test at once and would otherwise carry the setting into later tests.
    set_deep_editing_override(true);
    const Document reopened = DocumentIo::read_file(file, nullptr);
    set_deep_editing_override(std::nullopt);
    ASSERT_EQ(reopened.color_state().depth, BitDepth::u16);
    EXPECT_EQ(std::memcmp(reopened.layers().at(0).pixels().data().data(), samples, sizeof samples), 0);
}

}  // namespace
}  // namespace velmor::ora

namespace velmor::ora {
namespace {

// Krita reads our archives back: its PNG export of the file matches our own
// composite of the document we saved, and a file Krita wrote comes back
// from our round trip as Krita drew it.
TEST(OraWriter, KritaDrawsOurArchivesAsWeDo) {
    // Serves as the working directory of Krita, its HOME and the place for the files of both runs.
    const test::ScratchFolder folder("velmor-ora-krita");
    Document document(40, 30, PixelFormat::rgba8());
    document.add_layer(pixel_layer(document, "Bottom", test::test_picture(40, 30, false, 11)));
    Layer group(document.allocate_layer_id(), "Folder", LayerKind::group);
    group.set_opacity(0.5F);
    Layer shade = pixel_layer(document, "Shade", test::test_picture(20, 12, true, 12), 14, 9);
    shade.set_blend_mode(BlendMode::multiply);
    group.add_child(std::move(shade));
    document.add_layer(std::move(group));
    // At -5,20 with a size of 16x16 the layer crosses the left and bottom edges of the 40x30
    // canvas, so clipping is compared too.
    Layer faint = pixel_layer(document, "Faint", test::test_picture(16, 16, true, 13), -5, 20);
    faint.set_opacity(0.3F);
    document.add_layer(std::move(faint));
    // Opaque, as large as the canvas and topmost: if either program drew it, it would cover
    // everything else. It remains a layer of its own here, so no warning is expected.
    Layer hidden = pixel_layer(document, "Hidden", test::test_picture(40, 30, false, 14));
    hidden.set_visible(false);
    document.add_layer(std::move(hidden));

    std::vector<std::string> warnings;
    DocumentIo::write_file(document, folder / "ours.ora", &warnings);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    // Krita wants an X display whatever QT_QPA_PLATFORM says, and writes its
    // settings under HOME.
    const test::XvfbServer display;
    ASSERT_FALSE(display.display().empty()) << "Xvfb did not start";
    // Shared by both runs, which append their own file names. The change of directory allows those
    // names to be relative.
    const std::string krita_run = "cd " + shell_quoted(folder.path) + " && HOME=" + shell_quoted(folder.path) +
                                  " DISPLAY=" + display.display() + " QT_QPA_PLATFORM=xcb /usr/bin/krita ";
    const test::CommandOutput krita = run_command(krita_run + "ours.ora --export --export-filename krita.png 2>&1");
    ASSERT_EQ(krita.status, 0) << krita.text;
    const Rgba exported = test::magick_rgba(folder / "krita.png");
    const Rgba ours = test::rgba_of(flatten_document_rgba8(document));
    ASSERT_EQ(exported.width, 40);
    // Must hold before the loop, which indexes both pictures with the same counter.
    ASSERT_EQ(exported.pixels.size(), ours.pixels.size());
    for (std::size_t i = 0; i < ours.pixels.size(); ++i) {
        // Two compositors may round differently, so each channel may be off by 2. The message
        // turns the byte index into a position: 164 is pixel 41, thus 1,1, channel 0.
        ASSERT_NEAR(exported.pixels[i], ours.pixels[i], 2)
            << "pixel " << i / 4 % 40 << "," << i / 4 / 40 << " channel " << i % 4;
    }

    // A file Krita wrote, read and written again by us, is what Krita drew before.
    const std::filesystem::path data = std::filesystem::path(VELMOR_TEST_DATA_DIR);
    std::vector<std::string> read_notes;
    const Document krita_file = DocumentIo::read_file(data / "ora" / "krita-layers.ora", &read_notes);
    DocumentIo::write_file(krita_file, folder / "again.ora", &warnings);
    const test::CommandOutput again = run_command(krita_run + "again.ora --export --export-filename again.png 2>&1");
    ASSERT_EQ(again.status, 0) << again.text;
    // The reference is a stored picture, not a new export, so this half tests our reader and
    // writer together against a fixed result.
    const Rgba before = test::magick_rgba(data / "kra" / "layers.png");
    const Rgba after = test::magick_rgba(folder / "again.png");
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.pixels.size(), before.pixels.size());
    // The same tolerance as above, but the position is worked out from the reference's width
    // because this picture's size comes from the data folder.
    for (std::size_t i = 0; i < before.pixels.size(); ++i) {
        ASSERT_NEAR(after.pixels[i], before.pixels[i], 2)
            << "pixel " << i / 4 % before.width << "," << i / 4 / before.width << " channel " << i % 4;
    }
}

}  // namespace
}  // namespace velmor::ora
