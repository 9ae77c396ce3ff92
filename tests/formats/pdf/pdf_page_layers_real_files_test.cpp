// Pages of files from independent writers turned into layers: cairo's
// (rsvg-convert) groups, opacity, blend modes, clips, masks, gradients, an
// image and text; Ghostscript's pdfwrite paths, a shading, a JPEG and text
// in the standard fonts; and qpdf's object-stream copy. The shape layers
// composited over white equal pdftoppm's render of the same drawing
// without its text and images within an edge tolerance, text layers hold
// pdftotext -bbox's words at its positions, and image sources match
// pdfimages.

#include "formats/pdf/pdf_page_reader.h"
#include "formats/own_codec_test_support.h"

#include "core/model/smart_object_store.h"
#include "render/compositor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace velmor::pdf {
namespace {

using velmor::test::magick_rgba;
using velmor::test::read_bytes;
using velmor::test::run_command;
using velmor::test::ScratchFolder;
using velmor::test::shell_quoted;

// Runs a tool and records a fatal failure with its output, stderr included, when the exit status
// is not 0. ASSERT_EQ needs a function returning void, so this wrapper lets the Fixtures
// constructor use it. The failure returns from this function alone, and the caller goes on.
void must_run(const std::string& command) {
    const auto output = run_command(command + " 2>&1");
    ASSERT_EQ(output.status, 0) << command << "\n" << output.text;
}

// The drawing without its text and image, for the composite.
std::string svg_shapes() {
    // The green and red rectangles overlap from (90, 50) to (130, 90), so the group's opacity has
    // to apply to the pair as one: fading each by itself would let green show through the red
    // there. The grey mask covers exactly the black rectangle and makes it partly transparent.
    return "<defs><linearGradient id='g' x1='0' x2='1'><stop offset='0' stop-color='#ff0000'/>"
           "<stop offset='1' stop-color='#0000ff'/></linearGradient>"
           "<clipPath id='c'><circle cx='250' cy='60' r='40'/></clipPath>"
           "<mask id='m'><rect x='20' y='140' width='120' height='40' fill='#808080'/></mask></defs>"
           "<rect x='10' y='10' width='100' height='50' fill='#3366cc' stroke='#000' stroke-width='3'/>"
           "<g opacity='0.5'><rect x='60' y='30' width='80' height='60' fill='#00aa00'/>"
           "<rect x='90' y='50' width='40' height='60' fill='#aa0000'/></g>"
           "<rect x='200' y='10' width='100' height='100' fill='#ffcc00' clip-path='url(#c)'/>"
           "<rect x='10' y='120' width='140' height='30' fill='url(#g)'/>"
           "<rect x='20' y='140' width='120' height='40' fill='#000000' mask='url(#m)'/>"
           "<g style='mix-blend-mode:multiply'><circle cx='200' cy='160' r='30' fill='#00ffff'/></g>"
           "<path d='M 160 100 L 320 190' stroke='#333' stroke-width='4' stroke-dasharray='8 4' fill='none'/>";
}

std::string svg_document(bool with_text_and_image, const std::string& png) {
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                      "width='340' height='200'>" +
                      svg_shapes();
    // The image is linked by the name passed in. The constructor passes a bare file name, which
    // resolves because the PNG lies in the same folder as the SVG.
    if (with_text_and_image) {
        svg += "<text x='20' y='110' font-family='Liberation Sans' font-size='16'>Cairo text layers</text>"
               "<image x='260' y='120' width='60' height='40' xlink:href='" +
               png + "'/>";
    }
    return svg + "</svg>";
}

std::string ghostscript_program(const std::filesystem::path& jpeg, bool with_text_and_image) {
    // The shading's clip sits between gsave and grestore because it would otherwise cut the circle
    // drawn next: the clip ends at y = 80, while the circle reaches from 70 to 130. The dash
    // pattern is likewise reset after the dashed line.
    std::string ps = "<< /PageSize [300 200] >> setpagedevice "
                     "newpath 20 20 moveto 200 20 lineto 100 150 lineto closepath 0.2 0.4 0.8 setrgbcolor fill "
                     "[6 3] 0 setdash 3 setlinewidth 0 0 0 setrgbcolor 20 180 moveto 280 180 lineto stroke "
                     "[] 0 setdash "
                     "gsave 200 20 80 60 rectclip << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [200 0 280 0] "
                     "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 0] /N 1 >> /Extend [true true] "
                     ">> shfill grestore "
                     "1 0.5 0 setrgbcolor 220 100 30 0 360 arc fill ";
    if (with_text_and_image) {
        // Width 16 and Height 8 must agree with the JPEG the constructor makes. The image matrix
        // flips y, since the JPEG's first row is the top one while PostScript's y axis points up.
        ps += "/Helvetica findfont 14 scalefont setfont 0 0 0 setrgbcolor 20 160 moveto (Ghostscript words here) show "
              "/Times-Bold findfont 12 scalefont setfont 30 140 moveto (Second line) show "
              "gsave 120 100 translate 64 32 scale /DeviceRGB setcolorspace "
              "<< /ImageType 1 /Width 16 /Height 8 /BitsPerComponent 8 /Decode [0 1 0 1 0 1] "
              "/ImageMatrix [16 0 0 -8 0 8] /DataSource (" +
              jpeg.string() + ") (r) file /DCTDecode filter >> image grestore ";
    }
    return ps + "showpage";
}

// Input files shared by the tests, all made by outside tools. Members are initialised in
// declaration order, so folder must stay above the paths built from it.
struct Fixtures {
    ScratchFolder folder{"velmor-pdf-page-layers-real-files"};
    std::filesystem::path cairo = folder / "cairo.pdf";
    std::filesystem::path cairo_shapes = folder / "cairo-shapes.pdf";
    std::filesystem::path ghostscript = folder / "ghostscript.pdf";
    std::filesystem::path ghostscript_shapes = folder / "ghostscript-shapes.pdf";
    std::filesystem::path packed = folder / "packed.pdf";

    Fixtures() {
        const std::filesystem::path png = folder / "fade.png";
        // Made before the loop because rsvg-convert reads the PNG while converting the full page.
        must_run("convert -size 8x6 gradient:yellow-green " + shell_quoted(png));
        for (const bool full : {true, false}) {
            const std::filesystem::path svg = folder / (full ? "page.svg" : "shapes.svg");
            // The temporary stream closes at the end of this statement, so the SVG is completely
            // written before rsvg-convert opens it.
            std::ofstream(svg) << svg_document(full, png.filename().string());
            must_run("rsvg-convert -f pdf -o " + shell_quoted(full ? cairo : cairo_shapes) + " " + shell_quoted(svg));
        }
        const std::filesystem::path jpeg = folder / "gradient.jpg";
        must_run("convert -size 16x8 gradient:red-blue -quality 90 " + shell_quoted(jpeg));
        for (const bool full : {true, false}) {
            const std::filesystem::path program = folder / (full ? "page.ps" : "shapes.ps");
            std::ofstream(program) << ghostscript_program(jpeg, full);
            // With -dSAFER the program may open the JPEG just because its folder is permitted
            // here. Switching off the automatic filter choice and naming DCTEncode keeps the
            // colour image stored as JPEG, which the byte comparison of image sources relies on.
            must_run("gs -q -dNOPAUSE -dBATCH -dSAFER --permit-file-read=" + folder.path.string() +
                     "/ -sDEVICE=pdfwrite -dAutoFilterColorImages=false -dColorImageFilter=/DCTEncode "
                     "-sOutputFile=" + shell_quoted(full ? ghostscript : ghostscript_shapes) + " " +
                     shell_quoted(program));
        }
        // Repacks the finished cairo file, so it has to come after the loop that writes it.
        must_run("qpdf --object-streams=generate " + shell_quoted(cairo) + " " + shell_quoted(packed));
    }
};

// The static is built at the first call, so the tools run once per test process, and every test
// reads the same files. Tests must leave them unchanged.
const Fixtures& fixtures() {
    static const Fixtures instance;
    return instance;
}

// Scale is in pixels per point: 1 means 72 ppi. A white background is requested for the composite
// comparison and left out where layers are inspected.
VectorReadResult read_file(const std::filesystem::path& path, double scale, bool white = false) {
    VectorReadOptions options;
    options.scale = scale;
    options.white_background = white;
    return read_page_as_vectors(read_bytes(path), options);
}

// The share of pixels whose colour lies, within the tolerance, inside the
// range poppler's pixels within one pixel span on every channel, so that
// edges anti-aliased a little differently still match. Poppler rounds the
// page size up where we round it to nearest: the common area is compared.
double matching_share(const PixelBuffer& ours, const velmor::test::Rgba& poppler, int tolerance) {
    EXPECT_LE(std::abs(ours.width() - poppler.width), 1);
    EXPECT_LE(std::abs(ours.height() - poppler.height), 1);
    const int w = std::min(ours.width(), poppler.width);
    const int h = std::min(ours.height(), poppler.height);
    // Avoids dividing by zero below. A share of 0 also fails the caller's threshold.
    if (w <= 0 || h <= 0) {
        return 0;
    }
    std::size_t matching = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = ours.pixel(x, y);
            bool inside = true;
            for (int channel = 0; channel < 3; ++channel) {
                // Starting from the reversed range 255 to 0 lets the first neighbour set both
                // ends.
                int low = 255;
                int high = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        // At the border the clamp repeats edge pixels, so the 3 x 3 window stays
                        // inside poppler's image.
                        const int nx = std::clamp(x + dx, 0, poppler.width - 1);
                        const int ny = std::clamp(y + dy, 0, poppler.height - 1);
                        // Poppler's pixels take four bytes each. The channel loop stops after
                        // three, so alpha is not compared.
                        const int v = poppler.pixels[(static_cast<std::size_t>(ny) * poppler.width + nx) * 4 +
                                                     static_cast<std::size_t>(channel)];
                        low = std::min(low, v);
                        high = std::max(high, v);
                    }
                }
                // If the neighbours range from 100 to 180, a tolerance of 24 accepts 76 to 204.
                // One channel outside its range rejects the pixel.
                inside = inside && p[channel] >= low - tolerance && p[channel] <= high + tolerance;
            }
            matching += inside ? 1 : 0;
        }
    }
    return static_cast<double>(matching) / (static_cast<double>(w) * h);
}

void expect_composite_matches_poppler(const std::filesystem::path& shapes, double scale) {
    // Poppler renders onto white paper, so our page is read with a white background too.
    const VectorReadResult result = read_file(shapes, scale, true);
    EXPECT_EQ(result.text_layers, 0);
    EXPECT_EQ(result.image_layers, 0);
    const PixelBuffer ours = Compositor().flatten_rgb8(result.document, nullptr);
    const ScratchFolder scratch("velmor-pdf-page-layers-poppler");
    // A PDF point is 1/72 inch, so scale 150/72 means 150 ppi. Rounding matters because the
    // product may land just under 150, and a plain cast would then give 149.
    const std::string ppi = std::to_string(static_cast<int>(std::lround(72 * scale)));
    // With -singlefile the output is named page.png, without a page number, which is the name read
    // back below.
    must_run("pdftoppm -png -r " + ppi + " -singlefile " + shell_quoted(shapes) + " " +
             shell_quoted(scratch / "page"));
    const velmor::test::Rgba poppler = magick_rgba(scratch / "page.png");
    const double share = matching_share(ours, poppler, 24);
    // The Ghostscript page at scale 1 has 300 x 200 = 60000 pixels, of which at most 300 may fail
    // to match.
    EXPECT_GE(share, 0.995) << shapes << " at " << ppi << " ppi";
}

// A word with the left edge and the bottom of its box, in points measured from the page's top
// left.
struct Word {
    std::string text;
    double x = 0;
    double y_max = 0;
};

std::vector<Word> pdftotext_words(const std::filesystem::path& path) {
    // Stderr is dropped so that warnings don't mix with the markup being parsed. The exit status
    // isn't checked here; a failed run leaves the list empty, which the caller asserts against.
    const auto output = run_command("pdftotext -bbox " + shell_quoted(path) + " - 2>/dev/null");
    std::vector<Word> words;
    // The raw string needs its own delimiter because the pattern itself contains a closing
    // parenthesis followed by a quote, which would end a plain one.
    const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(output.text.begin(), output.text.end(), word); it != std::sregex_iterator();
         ++it) {
        // Group 5 is the text, group 1 xMin and group 4 yMax; the other two captures go unused.
        words.push_back({(*it)[5].str(), std::stod((*it)[1].str()), std::stod((*it)[4].str())});
    }
    return words;
}

void expect_text_matches_pdftotext(const std::filesystem::path& path, double scale) {
    const VectorReadResult result = read_file(path, scale);
    std::string joined;
    // These point into result's layers, so result must outlive them and stay unmodified.
    std::vector<const Layer*> texts;
    for (const Layer& layer : result.document.layers()) {
        const auto found = layer.metadata().find("velmor.text");
        if (found != layer.metadata().end()) {
            // The space keeps the last word of one layer from running into the first word of the
            // next.
            joined += found->second + " ";
            texts.push_back(&layer);
        }
    }
    EXPECT_EQ(result.text_layers, static_cast<int>(texts.size()));
    const std::vector<Word> words = pdftotext_words(path);
    ASSERT_FALSE(words.empty()) << path;
    for (const Word& word : words) {
        EXPECT_NE(joined.find(word.text), std::string::npos) << word.text << " in " << joined;
        // The layer whose text starts with the word sits at its left edge, on
        // its baseline (the box's bottom less the descent).
        for (const Layer* layer : texts) {
            // A match at position 0 is a prefix test. For a layer reading "Cairo text layers" the
            // position is checked against "Cairo", while the other two words are just looked up in
            // the joined text.
            if (layer->metadata().at("velmor.text").rfind(word.text, 0) == 0) {
                // Layer bounds are in pixels, so dividing by the scale brings them to pdftotext's
                // points. The vertical tolerance is wider because it has to cover the descent
                // between baseline and box bottom.
                EXPECT_NEAR(layer->bounds().x / scale, word.x, 1.5) << word.text;
                EXPECT_NEAR(layer->bounds().y / scale, word.y_max, 6) << word.text;
            }
        }
    }
}

TEST(PdfPageLayersRealFiles, CairoShapesCompositeLikePoppler) {
    for (const double scale : {1.0, 150.0 / 72}) {
        expect_composite_matches_poppler(fixtures().cairo_shapes, scale);
    }
}

TEST(PdfPageLayersRealFiles, GhostscriptShapesCompositeLikePoppler) {
    for (const double scale : {1.0, 150.0 / 72}) {
        expect_composite_matches_poppler(fixtures().ghostscript_shapes, scale);
    }
}

TEST(PdfPageLayersRealFiles, CairoLayerTree) {
    // The second scale gives a fractional page width: 255 * 150 / 72 = 531.25, for which 531 is
    // expected.
    for (const double scale : {1.0, 150.0 / 72}) {
        const VectorReadResult result = read_file(fixtures().cairo, scale);
        // rsvg-convert writes 96 pixels to the inch: 340 pixels are 255 points.
        EXPECT_EQ(result.document.width(), static_cast<int>(std::lround(255 * scale)));
        EXPECT_EQ(result.document.print_settings().horizontal_resolution, 72 * scale);
        // A lower bound: the drawing has eight shapes, and the test doesn't pin how they are
        // divided into layers.
        EXPECT_GE(result.shape_layers, 7);
        EXPECT_EQ(result.image_layers, 1);
        EXPECT_EQ(result.text_layers, 1);
        bool masked = false;
        bool grouped = false;
        bool clipped = false;
        // Mask, group and clip may sit on different layers, so each flag gathers over the whole
        // top-level list.
        for (const Layer& layer : result.document.layers()) {
            masked = masked || layer.mask().has_value();
            grouped = grouped || layer.kind() == LayerKind::group;
            clipped = clipped || layer.vector_mask() != nullptr;
        }
        EXPECT_TRUE(masked);
        EXPECT_TRUE(grouped);
        EXPECT_TRUE(clipped);
        EXPECT_FALSE(result.lossy);
    }
}

TEST(PdfPageLayersRealFiles, TextLayersHoldPdftotextWords) {
    for (const double scale : {1.0, 150.0 / 72}) {
        expect_text_matches_pdftotext(fixtures().cairo, scale);
        expect_text_matches_pdftotext(fixtures().ghostscript, scale);
    }
}

// Every image layer's source equals what pdfimages extracts of the image of
// its size: the JPEG data byte for byte, decoded images pixel for pixel.
void expect_image_sources_match_pdfimages(const std::filesystem::path& path, int expected_layers) {
    const ScratchFolder scratch("velmor-pdf-page-layers-pdfimages");
    // Both runs extract the images in the same order as the listing, so one number from the list
    // names the file in either set. The first run keeps JPEG data as stored, the second decodes to
    // PNG.
    must_run("pdfimages -all " + shell_quoted(path) + " " + shell_quoted(scratch / "all"));
    must_run("pdfimages -png " + shell_quoted(path) + " " + shell_quoted(scratch / "png"));
    const auto list = run_command("pdfimages -list " + shell_quoted(path));
    const VectorReadResult result = read_file(path, 1);
    ASSERT_EQ(result.image_layers, expected_layers) << path;
    for (const Layer& layer : result.document.layers()) {
        // This key marks the layers placed from PDF images; shape and text layers are passed over.
        if (layer.metadata().count("velmor.pdf.pending_image_render") == 0) {
            continue;
        }
        const SmartObjectSource* source =
            result.document.metadata().smart_object_store.find(layer.metadata().at("velmor.smart_object"));
        ASSERT_NE(source, nullptr) << layer.name();
        const std::filesystem::path ours = scratch / "ours";
        // The source is written out under a name without an extension, so ImageMagick has to tell
        // the format from the content. The temporary stream closes before the file is read back.
        std::ofstream(ours, std::ios::binary)
            .write(reinterpret_cast<const char*>(source->bytes->data()),
                   static_cast<std::streamsize>(source->bytes->size()));
        // Alpha is switched off here and for the pdfimages copy, so the comparison covers colour
        // alone.
        const velmor::test::Rgba mine = magick_rgba(ours, 0, "-alpha off");
        // The row of pdfimages' list with this size names the file.
        std::istringstream rows(list.text);
        std::string row;
        std::string number;
        while (std::getline(rows, row)) {
            std::istringstream fields(row);
            std::string page, num, type;
            int width = 0, height = 0;
            // The heading and the dashed line fail to parse as numbers and drop out. Asking for
            // type "image" skips soft masks, which can have the same size as their image. If
            // several rows fit, the last one wins.
            if (fields >> page >> num >> type >> width >> height && type == "image" && width == mine.width &&
                height == mine.height) {
                number = num;
            }
        }
        ASSERT_FALSE(number.empty()) << layer.name() << " " << mine.width << "x" << mine.height << "\n" << list.text;
        // pdfimages pads numbers to three digits, so "0" becomes "000" and "12" becomes "012". The
        // min keeps the unsigned subtraction from wrapping for longer numbers.
        const std::string stem = std::string(3 - std::min<std::size_t>(3, number.size()), '0') + number;
        if (source->file_type == "JPEG") {
            EXPECT_EQ(*source->bytes, read_bytes(scratch / ("all-" + stem + ".jpg"))) << layer.name();
        } else {
            // The type is a four-character code, hence the trailing space.
            EXPECT_EQ(source->file_type, "png ");
            const velmor::test::Rgba theirs = magick_rgba(scratch / ("png-" + stem + ".png"), 0, "-alpha off");
            EXPECT_EQ(mine.pixels, theirs.pixels) << layer.name();
        }
    }
}

TEST(PdfPageLayersRealFiles, ImageSourcesMatchPdfimages) {
    expect_image_sources_match_pdfimages(fixtures().cairo, 1);
    expect_image_sources_match_pdfimages(fixtures().ghostscript, 1);
}

// Moving objects into compressed object streams changes how the file is stored but not what the
// page draws, so layer names and bounds must agree in order.
TEST(PdfPageLayersRealFiles, ObjectStreamCopyGivesTheSameLayers) {
    const VectorReadResult plain = read_file(fixtures().cairo, 1);
    const VectorReadResult packed = read_file(fixtures().packed, 1);
    // Fatal on purpose: the loop indexes both lists by the first one's size.
    ASSERT_EQ(plain.document.layers().size(), packed.document.layers().size());
    for (std::size_t i = 0; i < plain.document.layers().size(); ++i) {
        EXPECT_EQ(plain.document.layers()[i].name(), packed.document.layers()[i].name());
        EXPECT_EQ(plain.document.layers()[i].bounds(), packed.document.layers()[i].bounds());
    }
}

}  // namespace
}  // namespace velmor::pdf
