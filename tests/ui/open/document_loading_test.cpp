// Opening files that independent programs wrote (ImageMagick, gifsicle,
// tiffcp, exiftool, tifffile) through the one load function of the open
// road: the format by content and name, layers, density, pages, CMYK and
// notes, and the reason of every failed open.

#include "ui/open/document_loading.h"

#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmor::ui {
namespace {

using velmor::test::run_command;
using velmor::test::shell_quoted;

class DocumentLoading : public ::testing::Test {
protected:
    velmor::test::ScratchFolder folder{"velmor-loading"};

    // Runs an outside program to produce the file; %o in the command marks where the output path
    // goes.
    std::filesystem::path made(const std::string& name, const std::string& command) {
        return velmor::test::made_by_command(folder, name, command);
    }
    // Takes a std::string as raw bytes with its own length, so content with zero bytes is written
    // whole.
    std::filesystem::path written(const std::string& name, const std::string& content) {
        const auto path = folder / name;
        velmor::test::write_bytes(path, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
        return path;
    }
    static OpenDocumentResult load(const std::filesystem::path& path, TiffPagesChoice pages = TiffPagesChoice::First) {
        return load_document_from_path(QString::fromStdString(path.string()), pages, false);
    }
    // Gives the reason of a failed open as text. A file that does open yields "opened", so a table
    // of cases reports it as a plain mismatch and goes on to the next case.
    static std::string failure_of(const std::filesystem::path& path) {
        try {
            (void)load(path);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "opened";
    }
};

// Names come in document order, bottom layer first, so the topmost layer is the last entry.
std::vector<std::string> layer_names(const Document& document) {
    std::vector<std::string> names;
    for (const Layer& layer : document.layers()) {
        names.push_back(layer.name());
    }
    return names;
}

TEST_F(DocumentLoading, ContentDecidesWhatAMisnamedFileIsReadAs) {
    // The png: prefix makes ImageMagick write PNG whatever the name says, which gives a real
    // mismatch between content and extension.
    const auto photo = made("photo.jpg", "/usr/bin/convert -size 5x3 xc:red png:%o");
    const OpenDocumentResult png = load(photo);
    EXPECT_EQ(png.extension, QStringLiteral("png"));
    EXPECT_EQ(png.suggested_extension, QStringLiteral("png"));
    ASSERT_FALSE(png.notes.isEmpty());
    EXPECT_EQ(png.notes[0], QStringLiteral("This is a PNG file named .jpg; Save suggests the .png extension"));
    EXPECT_EQ(png.document.width(), 5);

    const auto bare = made("noextension", "/usr/bin/convert -size 2x2 xc:blue gif:%o");
    const OpenDocumentResult gif = load(bare);
    ASSERT_FALSE(gif.notes.isEmpty());
    EXPECT_EQ(gif.notes[0], QStringLiteral("This is a GIF file with no extension; Save suggests the .gif extension"));

    // The .jpeg spelling counts as a right name for JPEG content, so there is neither a suggestion
    // nor a note.
    const auto honest = made("a.jpeg", "/usr/bin/convert -size 2x2 xc:blue %o");
    const OpenDocumentResult jpeg = load(honest);
    EXPECT_TRUE(jpeg.suggested_extension.isEmpty());
    EXPECT_TRUE(jpeg.notes.isEmpty());
}

TEST_F(DocumentLoading, AFailedOpenSaysWhy) {
    const auto whole = made("whole.jpg", "/usr/bin/convert -size 64x64 plasma:fractal -seed 3 %o");
    const auto bytes = velmor::test::read_bytes(whole);
    // Cut inside the scan header, so that no decoder can show anything.
    const std::string whole_text(bytes.begin(), bytes.end());
    // Keeps everything up to the scan marker plus four bytes: the two of the marker and the two of
    // the length after it. With the marker at offset 600 the file would end at byte 604, before
    // any picture data.
    const std::string cut = whole_text.substr(0, whole_text.find("\xff\xda") + 4);
    // A PNG whose text chunk claims 2 GB past the end of the file, alone and as an icon's entry.
    const auto damaged = velmor::test::read_bytes(VELMOR_TEST_DATA_DIR "/images/png-text-chunk-past-end.png");
    const std::string damaged_png(damaged.begin(), damaged.end());
    // The explicit length of 14 is needed because the literal starts with a zero byte; without it
    // the string would be empty.
    std::string icon("\0\0\1\0\1\0\6\4\0\0\1\0\x20\0", 14);
    // The size goes in low byte first, in two bytes, which holds for a PNG below 65536 bytes; the
    // two zeros that open the next literal are its upper half. The 0x16 in that literal is 22, the
    // number of bytes ahead of the PNG: 14 + 2 + 6.
    icon += std::string(1, static_cast<char>(damaged.size())) + std::string(1, static_cast<char>(damaged.size() >> 8));
    icon += std::string("\0\0\x16\0\0\0", 6) + damaged_png;
    struct Case {
        std::filesystem::path path;
        std::string reason;
    };
    // Each case pairs a path with the full text of the expected reason. Literals with zero bytes
    // inside carry an explicit length, so they are not cut at the first one. The last path is
    // deliberately not created, and its reason contains the path, so it is built at run time.
    const std::vector<Case> cases = {
        {written("empty.png", ""), "The file is empty (0 bytes)."},
        {written("damaged.png", damaged_png), "The PNG file is damaged: a chunk runs past the end of the file."},
        {written("damaged.ico", icon), "ICO file contains no readable images"},
        {written("x.jpg", "<!DOCTYPE html>\n<html><body>502 Bad Gateway</body></html>\n"),
         "The file holds text, not image data: a web page or an error message saved under an image name."},
        {written("x.png", std::string("Rar!\x1a\x07\x00\xcf\x90\x73", 10)),
         "This is a RAR archive file, not PNG, and Velmor cannot open RAR archive files."},
        {written("x.pdf", "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n"),
         "This build of Velmor cannot open PDF files."},
        {written("cut.jpg", cut), "The JPEG data ends early: the file was cut short while it was downloaded or copied."},
        {written("zero.tif", std::string("II\x2a\0\x08\0\0\0\0\0", 10)),
         "The TIFF header or its first directory is damaged."},
        {folder / "missing.png", "Unable to open file: " + (folder / "missing.png").string()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure_of(c.path), c.reason) << c.path;
    }
}

TEST_F(DocumentLoading, AnimatedGifFramesBecomeLayers) {
    // Two writers may store the same animation differently, so both files have to pass the same
    // checks.
    for (const char* writer : {"magick", "gifsicle"}) {
        SCOPED_TRACE(writer);
        std::filesystem::path path;
        if (std::string(writer) == "magick") {
            path = made("anim.gif", "/usr/bin/convert -delay 10 -size 6x4 xc:red xc:lime xc:blue -loop 0 %o");
        } else {
            // gifsicle joins existing GIF files, so the three frames are made first as stills; it
            // writes to standard output, hence the redirection.
            made("r.gif", "/usr/bin/convert -size 6x4 xc:red %o");
            made("g.gif", "/usr/bin/convert -size 6x4 xc:lime %o");
            made("b.gif", "/usr/bin/convert -size 6x4 xc:blue %o");
            path = made("sicle.gif", "gifsicle --delay 10 --loop " + shell_quoted(folder / "r.gif") + " " +
                                         shell_quoted(folder / "g.gif") + " " + shell_quoted(folder / "b.gif") +
                                         " > %o");
        }
        const OpenDocumentResult opened = load(path);
        ASSERT_EQ(opened.document.layers().size(), 3u);
        // The frames are stacked in reverse, with frame 1 on top. GIF delays count hundredths of a
        // second, so a delay of 10 reads as 0.1s.
        EXPECT_EQ(layer_names(opened.document),
                  (std::vector<std::string>{"Frame 3 0.1s", "Frame 2 0.1s", "Frame 1 0.1s"}));
        EXPECT_EQ(opened.notes, QList<QString>{QStringLiteral("Animated GIF: imported 3 frames as layers")});
        // The first frame is red, so 255 followed by 0 at the top layer's first pixel proves the
        // stacking order by content and not just by name.
        const Layer& top = opened.document.layers().back();
        EXPECT_EQ(opened.document.active_layer_id(), top.id());
        const auto pixel = top.pixels().row(0);
        EXPECT_EQ(pixel[0], 255);
        EXPECT_EQ(pixel[1], 0);
        // GIF has no field for pixels per inch, so the document gets 72.
        EXPECT_DOUBLE_EQ(opened.document.print_settings().horizontal_resolution, 72.0);
    }
    const auto still = made("still.gif", "/usr/bin/convert -size 3x3 xc:red %o");
    const OpenDocumentResult one = load(still);
    // A single frame takes the plain path: the layer is named after the file without its
    // extension, and no note is added.
    EXPECT_EQ(layer_names(one.document), std::vector<std::string>{"still"});
    EXPECT_TRUE(one.notes.isEmpty());
}

TEST_F(DocumentLoading, IconSizesAndBitmapDensity) {
    // The sizes are written as 48, 16, 32, so the ascending order checked below must come from the
    // loader and not from the file.
    const auto icon = made("sizes.ico",
                           "/usr/bin/convert -size 48x48 xc:red -size 16x16 xc:lime -size 32x32 xc:blue %o");
    const OpenDocumentResult ico = load(icon);
    ASSERT_EQ(ico.document.layers().size(), 3u);
    const auto& layers = ico.document.layers();
    EXPECT_EQ(layers[0].name(), "16x16");
    EXPECT_EQ(layers[1].name(), "32x32");
    EXPECT_EQ(layers[2].name(), "48x48");
    // Only the largest size stays visible; otherwise the smaller icons would show over or under it
    // in the opened picture.
    EXPECT_FALSE(layers[0].visible());
    EXPECT_FALSE(layers[1].visible());
    EXPECT_TRUE(layers[2].visible());
    EXPECT_DOUBLE_EQ(ico.document.print_settings().horizontal_resolution, 72.0);
    EXPECT_TRUE(ico.notes.contains(QStringLiteral("Each icon size imported as its own layer; only the largest is visible")));

    // 28.35 pixels per centimetre is 2835 per metre, the unit a BMP stores, and 2835 * 0.0254
    // gives 72.009. The tolerance of 0.001 is tight enough to tell this from a plain 72.
    const auto bitmap = made("dense.bmp", "/usr/bin/convert -size 4x4 xc:red -units PixelsPerCentimeter -density 28.35 %o");
    const OpenDocumentResult bmp = load(bitmap);
    EXPECT_NEAR(bmp.document.print_settings().horizontal_resolution, 72.009, 0.001);
    EXPECT_NEAR(bmp.document.print_settings().vertical_resolution, 72.009, 0.001);
}

TEST_F(DocumentLoading, DensityFromTheFileNeverTheFrameworkDefault) {
    struct Case {
        const char* name;
        const char* options;
        double ppi;
    };
    // Files without a density must come out at 72. PNG stores whole pixels per metre, so 240 per
    // inch becomes 9449 and reads back as 240.0046, which the tolerance of 0.01 allows.
    for (const Case& c : {Case{"plain.png", "", 72.0}, Case{"dense.png", "-units PixelsPerInch -density 240", 240.0},
                          Case{"dense.jpg", "-units PixelsPerInch -density 150", 150.0},
                          Case{"plain.tif", "", 72.0}}) {
        const auto path = made(c.name, std::string("/usr/bin/convert -size 3x3 xc:red ") + c.options + " %o");
        const OpenDocumentResult opened = load(path);
        EXPECT_NEAR(opened.document.print_settings().horizontal_resolution, c.ppi, 0.01) << c.name;
    }
}

TEST_F(DocumentLoading, TiffPagesFirstAsLayersAndAsDocuments) {
    made("p1.tif", "/usr/bin/convert -size 4x3 xc:red -depth 8 %o");
    made("p2.tif", "/usr/bin/convert -size 4x3 xc:lime -depth 8 %o");
    made("p3.tif", "/usr/bin/convert -size 4x3 xc:blue -depth 8 %o");
    // tiffcp joins the pages in argument order, so page 1 is red, page 2 lime and page 3 blue; the
    // pixel checks below tell pages apart by these colours.
    const auto multi = made("multi.tif", "tiffcp " + shell_quoted(folder / "p1.tif") + " " +
                                             shell_quoted(folder / "p2.tif") + " " + shell_quoted(folder / "p3.tif") +
                                             " %o");
    const QString first_note = QStringLiteral("This TIFF holds 3 pages; Velmor opened the first one.");
    const OpenDocumentResult first = load(multi);
    // The page note appears both among the general notes and on its own in page_notes, so both
    // lists must hold exactly this one entry.
    EXPECT_EQ(first.notes, QList<QString>{first_note});
    EXPECT_EQ(first.page_notes, QList<QString>{first_note});
    EXPECT_TRUE(first.tiff_pages_applied);
    EXPECT_TRUE(first.multi_page);
    EXPECT_EQ(first.document.layers().size(), 1u);

    const OpenDocumentResult layers = load(multi, TiffPagesChoice::Layers);
    EXPECT_EQ(layers.document.layers().size(), 3u);
    EXPECT_EQ(layers.tiff_pages_choice, TiffPagesChoice::Layers);
    ASSERT_FALSE(layers.notes.isEmpty());
    EXPECT_EQ(layers.notes[0], QStringLiteral("Multi-page TIFF: opened 3 pages as layers"));
    // back() is the top layer, and 255 in its red channel identifies page 1.
    EXPECT_EQ(layers.document.layers().back().pixels().row(0)[0], 255) << "the first page on top";

    const OpenDocumentResult documents = load(multi, TiffPagesChoice::Documents);
    EXPECT_EQ(documents.first_page_name, QStringLiteral("Page 1"));
    // The first page is the main document, so three pages leave two extras: index 0 is page 2 and
    // index 1 is page 3, whose blue channel is 255.
    ASSERT_EQ(documents.extra_documents.size(), 2u);
    EXPECT_EQ(documents.extra_documents[1].name, QStringLiteral("Page 3"));
    EXPECT_EQ(documents.extra_documents[1].document.layers().front().pixels().row(0)[2], 255);

    // One page: no page handling at all.
    const OpenDocumentResult single = load(folder / "p1.tif", TiffPagesChoice::Layers);
    // The Layers choice is passed on purpose: it must have no effect on a file with one page.
    EXPECT_FALSE(single.tiff_pages_applied);
}

// Flat TIFF files open with the pixels, size, density and layer name that
// ImageMagick's own decoder gives, whether the program's reader goes first
// (8-bit gray or RGB, plain or LZW, Deflate or PackBits, with or without a
// predictor) or leaves the file to the framework (an orientation).
TEST_F(DocumentLoading, FlatTiffOpensAsImageMagickDecodesIt) {
    struct Case {
        const char* name;
        const char* options;
        // Set when the file carries an orientation, so that the reference has to be turned as
        // well.
        bool turned;
    };
    const Case cases[] = {
        {"plain", "-compress none", false},
        {"lzw", "-compress lzw", false},
        {"zip", "-compress zip", false},
        {"packbits", "-compress rle", false},
        {"gray", "-colorspace gray -compress lzw", false},
        {"predictor", "-compress lzw -define tiff:predictor=2", false},
        {"turned", "-orient right-top", true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The density is set to 150 per inch. Passed through whole pixels per metre, it would be
        // 5905 or 5906 and read back as 149.987 or 150.012, both within the 0.02 allowed below.
        const auto path = made(std::string(each.name) + ".tif",
                               std::string("/usr/bin/convert -size 37x21 plasma:fractal -seed 3 ") + each.options +
                                   " -depth 8 -units PixelsPerInch -density 150 %o");
        const OpenDocumentResult opened = load(path);
        ASSERT_EQ(opened.document.layers().size(), 1u);
        const Layer& layer = opened.document.layers().front();
        EXPECT_EQ(layer.name(), each.name);
        // The reference comes from the same file, so the comparison is about decoding alone and
        // does not depend on what the plasma pattern looks like. For the turned case -auto-orient
        // puts the reference pixels in display order.
        velmor::test::Rgba expected = velmor::test::magick_rgba(path, 0, each.turned ? "-auto-orient" : "");
        // The quarter turn makes 37 x 21 into 21 x 37. Only the two numbers are exchanged here;
        // the pixel bytes are already in turned order.
        if (each.turned) {
            std::swap(expected.width, expected.height);
        }
        EXPECT_EQ(velmor::test::rgba_of(layer.pixels()), expected);
        // Stored as 150 pixels per inch; a reader may pass it through pixels per metre.
        EXPECT_NEAR(opened.document.print_settings().horizontal_resolution, 150.0, 0.02);
        EXPECT_TRUE(opened.notes.isEmpty()) << opened.notes.join('\n').toStdString();
    }
}

TEST_F(DocumentLoading, DamagedPhotoshopLayersOpenTheTiffFlat) {
    const auto plain = made("flat.tif", "/usr/bin/convert -size 4x4 xc:red %o");
    const auto damaged = folder / "damaged.tif";
    // Writes a red 4 x 4 TIFF with a Photoshop data block whose layer section claims 5000 bytes
    // while only 16 follow. The TIFF itself stays valid, so the flat image can still be read when
    // the layers cannot.
    const std::string script =
        "import sys, numpy, tifffile\n"
        "data = b\"Adobe Photoshop Document Data Block\\x00\" + b\"8BIMLayr\" + (5000).to_bytes(4, \"big\") + bytes(16)\n"
        "img = numpy.zeros((4, 4, 3), numpy.uint8); img[..., 0] = 255\n"
        "tifffile.imwrite(sys.argv[1], img, photometric=\"rgb\", extratags=[(37724, 7, len(data), data, True)])\n";
    ASSERT_EQ(run_command("/usr/bin/python3 -c " + shell_quoted(script) + " " + shell_quoted(damaged)).status, 0);
    const OpenDocumentResult opened = load(damaged);
    ASSERT_FALSE(opened.notes.isEmpty());
    // Only the fixed beginning is compared, because the reason after the colon comes from the
    // layer reader.
    EXPECT_TRUE(opened.notes[0].startsWith(
        QStringLiteral("The Photoshop layers in this TIFF could not be read, so it opened as a flat image: ")))
        << opened.notes[0].toStdString();
    EXPECT_EQ(opened.document.layers().size(), 1u);
    EXPECT_EQ(opened.document.layers().front().pixels().row(0)[0], 255);
    // The counterpart: a TIFF without such a block opens with no note, so the note above is due to
    // the damaged layers.
    EXPECT_TRUE(load(plain).notes.isEmpty());
}

TEST_F(DocumentLoading, OrientationAppliedAndRecorded) {
    const auto path = made("turned.jpg", "/usr/bin/convert -size 6x4 xc:red %o");
    // Orientation 6 asks for a quarter turn, so the stored 6 x 4 picture must open as 4 x 6. The
    // -n option makes exiftool take the 6 as the raw number.
    ASSERT_EQ(run_command("exiftool -q -overwrite_original -n -Orientation=6 " + shell_quoted(path)).status, 0);
    const OpenDocumentResult opened = load(path);
    EXPECT_EQ(opened.document.width(), 4);
    EXPECT_EQ(opened.document.height(), 6);
    // back() needs a non-empty list, hence the assertion. The check on the last entry makes the
    // record of the turn the newest one.
    ASSERT_FALSE(opened.document.file_info().observed.empty());
    EXPECT_EQ(opened.document.file_info().observed.back().name, "Orientation applied when the file was opened");
}

// CMYK JPEG and TIFF files written by ImageMagick through a CMYK profile:
// our sRGB pixels are ImageMagick's own profile conversion of them.
TEST_F(DocumentLoading, CmykFilesConvertedThroughTheirProfile) {
    const std::string srgb = "/usr/share/color/icc/sRGB.icc";
    const std::string cmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    // Both profiles come from the system; the test stops here if either is absent, before any
    // command depends on them.
    ASSERT_TRUE(std::filesystem::exists(srgb) && std::filesystem::exists(cmyk));
    for (const char* name : {"inks.jpg", "inks.tif"}) {
        SCOPED_TRACE(name);
        // The first profile declares the gradient as sRGB, and the second then converts it to CMYK
        // and is embedded in the file.
        const auto path = made(name, "/usr/bin/convert -size 12x4 gradient:orange-navy -profile " + srgb +
                                         " -profile " + cmyk + " -quality 95 %o");
        // Confirms that the file really is CMYK; an RGB file would make the comparison below say
        // nothing about the conversion.
        ASSERT_NE(run_command("/usr/bin/identify -format %[colorspace] " + shell_quoted(path)).text.find("CMYK"),
                  std::string::npos);
        const OpenDocumentResult opened = load(path);
        EXPECT_TRUE(opened.source_was_cmyk);
        EXPECT_TRUE(opened.cmyk_open_profile.embedded_profile_used);
        ASSERT_FALSE(opened.notes.isEmpty());
        EXPECT_EQ(opened.notes[0], QStringLiteral("CMYK image: converted to RGB through the profile %1")
                                       .arg(opened.cmyk_open_profile.profile_name));
        EXPECT_EQ(opened.cmyk_open_profile.converted_note, opened.notes[0]);
        // ImageMagick converts the same file back to sRGB with relative intent and black point
        // compensation. The reference has to use these settings, since another intent would give
        // other colours for the same inks.
        const velmor::test::Rgba expected =
            velmor::test::magick_rgba(path, 0, "-intent relative -black-point-compensation -profile " + srgb);
        const velmor::test::Rgba ours = velmor::test::rgba_of(opened.document.layers().front().pixels());
        // Equal sizes are required first, because the loop uses one index for both arrays.
        ASSERT_EQ(ours.pixels.size(), expected.pixels.size());
        int worst = 0;
        for (std::size_t i = 0; i < ours.pixels.size(); ++i) {
            worst = std::max(worst, std::abs(int(ours.pixels[i]) - int(expected.pixels[i])));
        }
        // The largest difference of any single component decides, not an average, so one badly
        // converted pixel is enough to fail. Up to 6 of 255 steps are allowed.
        EXPECT_LE(worst, 6);
    }
}

}  // namespace
}  // namespace velmor::ui
