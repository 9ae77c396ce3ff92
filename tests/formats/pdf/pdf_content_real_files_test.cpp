// Page content of files from independent writers, run into the recording
// sink and checked against poppler: Ghostscript's pdfwrite output of text
// in the standard fonts, dashed paths, JPEG, Flate and indexed images, a
// separation fill and an axial shading; cairo's output (rsvg-convert) of
// TrueType and Type0 text with ToUnicode maps and an image with a soft
// mask; and qpdf's encrypted copies, which give the events of the plain file.
// The text of the runs equals pdftotext -raw of each page (white space
// aside), decoded images equal pdfimages' pixel for pixel, JPEG data equals
// its bytes, and the fonts equal pdffonts' list.

#include "formats/pdf/pdf_font.h"
#include "formats/own_codec_test_support.h"
#include "pdf_recording_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace velmor::pdf {
namespace {

using velmor::test::Bytes;
using velmor::test::magick_rgba;
using velmor::test::read_bytes;
using velmor::test::run_command;
using velmor::test::ScratchFolder;
using velmor::test::shell_quoted;

// Runs a tool and fails the current test with the tool's own output, which is why stderr is merged
// in. A failed ASSERT leaves only this helper, so the caller still goes on to its next command.
void must_run(const std::string& command) {
    const auto output = run_command(command + " 2>&1");
    ASSERT_EQ(output.status, 0) << command << "\n" << output.text;
}

// Builds a PostScript program with one showpage per page, three in all: text and vector paths,
// then images, then the separation and the shading. The tests rely on its order and numbers: the
// second show must stay the bold one, and the fill colour, dash, line width and the line's height
// of 180 are repeated as expected values. The JPEG path lands unescaped in a parenthesised string,
// so it must hold no backslash or unbalanced parenthesis.
std::string ghostscript_program(const std::filesystem::path& jpeg) {
    // The string s holds 768 bytes because a 16 by 16 image needs three colour bytes a pixel; byte
    // i is i * 7 mod 256, so byte 37 is 259 mod 256 = 3. In the indexed image, sample 0 picks the
    // red palette entry and sample 1 the green one, and its two rows are inverses of each other.
    return "<< /PageSize [300 300] >> setpagedevice "
           "/Helvetica findfont 14 scalefont setfont 20 260 moveto (Velmor reads text) show "
           "/Times-Bold findfont 12 scalefont setfont 20 240 moveto (Second line, bold) show "
           "/Courier findfont 10 scalefont setfont 20 220 moveto (kerned [x] 1 2 3) show "
           "newpath 20 20 moveto 200 20 lineto 100 150 lineto closepath 0.2 0.4 0.8 setrgbcolor fill "
           "[6 3] 0 setdash 2 setlinewidth 0 0 0 setrgbcolor 20 180 moveto 250 180 lineto stroke showpage "
           "<< /PageSize [300 300] >> setpagedevice gsave 20 20 translate 160 80 scale /DeviceRGB setcolorspace "
           "<< /ImageType 1 /Width 16 /Height 8 /BitsPerComponent 8 /Decode [0 1 0 1 0 1] "
           "/ImageMatrix [16 0 0 -8 0 8] /DataSource (" +
           jpeg.string() +
           ") (r) file /DCTDecode filter >> image grestore "
           "/s 768 string def 0 1 767 { s exch dup 7 mul 256 mod put } for "
           "gsave 20 150 translate 100 100 scale 16 16 8 [16 0 0 -16 0 16] s false 3 colorimage grestore "
           "[/Indexed /DeviceRGB 1 <FF000000FF00>] setcolorspace gsave 150 150 translate 50 50 scale "
           "<< /ImageType 1 /Width 4 /Height 2 /BitsPerComponent 8 /Decode [0 255] /ImageMatrix [4 0 0 -2 0 2] "
           "/DataSource <0001000101000100> >> image grestore "
           "/Helvetica-Oblique findfont 9 scalefont setfont 150 120 moveto (image page) show showpage "
           "<< /PageSize [300 300] >> setpagedevice "
           "[/Separation /Spot /DeviceCMYK { dup 0 exch 0 0 } ] setcolorspace 0.5 setcolor 10 10 100 100 rectfill "
           "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function << /FunctionType 2 "
           "/Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> /Extend [true true] >> shfill showpage";
}

// Builds a one-page drawing with a rectangle, three lines of text and an image. The image is named
// by the bare file name, which resolves beside the SVG, so both must lie in the same folder. The
// fill #3366cc is 51, 102, 204, the colour the cairo test looks for.
std::string svg_document(const std::string& png) {
    // The literal is split after \x9F because a hex escape takes every hex digit that follows:
    // without the break, the e of "er" would become part of the escape. The bytes are UTF-8, and
    // the third line uses Greek letters and symbols so that text beyond Latin letters is covered
    // too.
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='300' "
           "height='200'><rect x='10' y='10' width='100' height='50' fill='#3366cc' stroke='#000' stroke-width='2'/>"
           "<text x='20' y='100' font-family='Liberation Sans' font-size='20'>Cairo writes TrueType text</text>"
           "<text x='20' y='140' font-family='Liberation Serif' font-size='16' font-weight='bold'>"
           "Zweite Zeile: gr\xC3\xB6\xC3\x9F" "er</text>"
           "<text x='20' y='180' font-family='DejaVu Sans' font-size='14'>"
           "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE2\x86\x92 \xE2\x88\x91</text>"
           "<image x='150' y='10' width='80' height='60' xlink:href='" +
           png + "'/></svg>";
}

struct Fixtures {
    // Must stay the first member: members are initialised in declaration order, and both paths
    // below are built from this folder.
    ScratchFolder folder{"velmor-pdf-content-real-files"};
    std::filesystem::path ghostscript = folder / "ghostscript.pdf";
    std::filesystem::path cairo = folder / "cairo.pdf";

    Fixtures() {
        const std::filesystem::path jpeg = folder / "gradient.jpg";
        // The size must agree with /Width 16 and /Height 8 in the PostScript program, which hands
        // these bytes to DCTDecode.
        must_run("convert -size 16x8 gradient:red-blue -quality 90 " + shell_quoted(jpeg));
        const std::filesystem::path program = folder / "pages.ps";
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before Ghostscript reads it.
        std::ofstream(program) << ghostscript_program(jpeg);
        // With -dSAFER the program may not open files by itself, so the folder is permitted for
        // its read of the JPEG. A MaxInlineImageSize of 0 keeps small images out of the content
        // stream as image objects, and turning the automatic filter off in favour of Flate keeps
        // the colour images that are compressed anew lossless.
        must_run("gs -q -dNOPAUSE -dBATCH -dSAFER --permit-file-read=" + folder.path.string() +
                 "/ -sDEVICE=pdfwrite -dMaxInlineImageSize=0 -dAutoFilterColorImages=false "
                 "-dColorImageFilter=/FlateEncode -sOutputFile=" +
                 shell_quoted(ghostscript) + " " + shell_quoted(program));
        const std::filesystem::path png = folder / "fade.png";
        // Alpha is the column divided by the width: 0 in column 0, 4/8 = 0.5 in column 4 and 7/8
        // in column 7. The image is nowhere fully opaque, so cairo has to write a soft mask with
        // it.
        must_run("convert -size 8x6 gradient:yellow-green -alpha set -channel A -fx 'i/w' +channel " +
                 shell_quoted(png));
        const std::filesystem::path svg = folder / "page.svg";
        // Only the file name is passed, since the PNG lies in the same folder as the SVG.
        std::ofstream(svg) << svg_document(png.filename().string());
        must_run("rsvg-convert -f pdf -o " + shell_quoted(cairo) + " " + shell_quoted(svg));
    }
};

// The files are made once, on the first call, and shared by the tests. If a tool fails, the
// failure is reported in whichever test called first.
const Fixtures& fixtures() {
    static const Fixtures instance;
    return instance;
}

// Opens a file without a warnings list. It uses EXPECT because a gtest ASSERT needs a function
// returning void, and this one returns the file.
File open_file(const std::filesystem::path& path, const std::string& password = "") {
    std::optional<File> file = File::open(read_bytes(path), nullptr, password);
    EXPECT_TRUE(file) << path;
    return std::move(*file);
}

// Gives each page a sink of its own, so the result at index i belongs to file.pages[i]. The sinks
// are all created before the first page runs.
std::vector<sample::RecordingSink> run_pages(const File& file) {
    std::vector<sample::RecordingSink> pages(file.pages.size());
    for (std::size_t i = 0; i < file.pages.size(); ++i) {
        execute_page(file, file.pages[i], 1, pages[i], {});
    }
    return pages;
}

// Drops white space from both sides of a comparison, since pdftotext places blanks, line ends and
// a closing form feed by its own layout rules. It works byte by byte, which leaves UTF-8 intact:
// the bytes of a multi-byte character are all 0x80 or higher.
std::string without_white_space(std::string_view text) {
    std::string kept;
    for (const char c : text) {
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f') {
            kept += c;
        }
    }
    return kept;
}

void expect_text_matches_pdftotext(const std::filesystem::path& path, const std::vector<sample::RecordingSink>& pages) {
    // Pages are compared one at a time so that a mismatch names its page. pdftotext counts from 1,
    // so index 0 asks for "-f 1 -l 1".
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string page = std::to_string(i + 1);
        const auto poppler = run_command("pdftotext -raw -f " + page + " -l " + page + " " + shell_quoted(path) + " -");
        ASSERT_EQ(poppler.status, 0);
        // The runs are joined in the order they were drawn; -raw keeps pdftotext in content stream
        // order as well, instead of sorting by position.
        std::string ours;
        for (const TextRun& run : pages[i].texts) {
            ours += run.text;
        }
        EXPECT_EQ(without_white_space(ours), without_white_space(poppler.text)) << path.filename() << " page " << page;
    }
}

struct ListedImage {
    std::string type;  // image, smask, stencil
    std::string encoding;
};

// Reads the table printed by pdfimages -list. The position of an entry in the result is also the
// number in the name of the extracted file, so a row lost here would shift every later comparison.
std::vector<ListedImage> pdfimages_list(const std::filesystem::path& path) {
    const auto output = run_command("pdfimages -list " + shell_quoted(path));
    EXPECT_EQ(output.status, 0);
    std::vector<ListedImage> listed;
    std::istringstream lines(output.text);
    std::string line;
    // Skips the column titles and the dashed rule. The count is tested before getline, so the
    // first image row is not consumed.
    for (int skipped = 0; skipped < 2 && std::getline(lines, line); ++skipped) {
    }
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> columns;
        for (std::string word; words >> word;) {
            columns.push_back(word);
        }
        // The type is the third column and the encoding the ninth, so a shorter line cannot be an
        // image row and would make columns[8] read past the end.
        if (columns.size() >= 9) {
            listed.push_back({columns[2], columns[8]});
        }
    }
    return listed;
}

// Every image of the file in pdfimages' order beside the images of the
// runs: JPEG bytes as extracted, decoded samples as PNG pixels, soft masks
// as the alpha of the image before them.
void expect_images_match_pdfimages(const std::filesystem::path& path, const std::vector<sample::RecordingSink>& pages,
                                   const std::filesystem::path& scratch) {
    // Flattened page by page, because pdfimages numbers its images through the whole file and does
    // not start again on each page.
    std::vector<PlacedImage> ours;
    for (const sample::RecordingSink& page : pages) {
        ours.insert(ours.end(), page.images.begin(), page.images.end());
    }
    std::filesystem::create_directories(scratch);
    must_run("pdfimages -all " + shell_quoted(path) + " " + shell_quoted(scratch / "x"));
    const std::vector<ListedImage> listed = pdfimages_list(path);
    // Index of the next recorded image still to be matched. It runs behind i once a soft mask is
    // listed, since a mask has a file number but no recorded image of its own.
    std::size_t next = 0;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "x-%03zu.", i);
        if (listed[i].type == "smask") {
            // A mask refers to the image before it. If none has been matched, next - 1 would wrap
            // around to a huge index.
            ASSERT_GT(next, 0u);
            const PlacedImage& image = ours[next - 1];
            const velmor::test::Rgba mask = magick_rgba(scratch / (std::string(name) + "png"));
            ASSERT_EQ(mask.pixels.size(), image.pixels.size()) << name;
            // Pixels take four bytes. The mask is a grey picture, so its red byte at p is the
            // value that must equal the image's alpha at p + 3; the size check above keeps both
            // indexes in range.
            for (std::size_t p = 0; p < image.pixels.size(); p += 4) {
                ASSERT_EQ(image.pixels[p + 3], mask.pixels[p]) << name << " pixel " << p / 4;
            }
            continue;
        }
        ASSERT_LT(next, ours.size()) << name;
        const PlacedImage& image = ours[next++];
        if (listed[i].encoding == "jpeg") {
            EXPECT_EQ(image.encoding, 7) << name;
            // The recorded bytes are compared undecoded, which works because pdfimages -all
            // extracts JPEG data as it stands in the file.
            EXPECT_EQ(image.encoded, read_bytes(scratch / (std::string(name) + "jpg"))) << name;
            continue;
        }
        velmor::test::Rgba poppler = magick_rgba(scratch / (std::string(name) + "png"));
        ASSERT_EQ(poppler.width, image.width) << name;
        ASSERT_EQ(poppler.height, image.height) << name;
        // A copy, so that the alpha can be overwritten; the real alpha is checked against the soft
        // mask's own entry.
        velmor::test::Rgba decoded{image.width, image.height, image.pixels};
        for (std::size_t p = 3; p < decoded.pixels.size(); p += 4) {
            decoded.pixels[p] = 255;  // pdfimages writes the colour alone
        }
        EXPECT_EQ(decoded, poppler) << name;
    }
    // Catches recorded images that pdfimages does not list.
    EXPECT_EQ(next, ours.size());
}

// pdffonts' names and types beside the fonts of every page's resources.
void expect_fonts_match_pdffonts(const File& file, const std::filesystem::path& path) {
    const auto output = run_command("pdffonts " + shell_quoted(path));
    ASSERT_EQ(output.status, 0);
    std::set<std::string> poppler;
    std::istringstream lines(output.text);
    std::string line;
    // The first two lines are the column titles and a rule.
    std::getline(lines, line);
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name;
        std::string type;
        words >> name >> type;
        // pdffonts prints composite fonts as "CID TrueType" and the like. Only the first word is
        // read, and it maps to the Type0 of the page's font dictionary.
        if (type == "CID") {
            type = "Type0";
        } else if (type == "Type") {
            std::string number;
            words >> number;
            type += number;
        }
        poppler.insert(name + " " + type);
    }
    // Both sides are sets, so a font met on several pages counts once.
    std::set<std::string> ours;
    for (const Page& page : file.pages) {
        const Object& fonts = file.get(page.resources, "Font");
        // A page without a Font dictionary adds nothing.
        if (const Dictionary* entries = fonts.dictionary()) {
            for (const auto& [key, value] : *entries) {
                const Font font = load_font(file, file.resolve(value));
                // Indexed by the numeric value of font.kind, so the names must stay in the order
                // of that enumeration.
                const char* kinds[] = {"other", "Type1", "TrueType", "Type3", "Type0"};
                ours.insert(font.base_font + " " + kinds[static_cast<int>(font.kind)]);
            }
        }
    }
    EXPECT_EQ(ours, poppler) << path.filename();
}

TEST(PdfContentRealFiles, GhostscriptPagesMatchPoppler) {
    const std::filesystem::path& path = fixtures().ghostscript;
    const File file = open_file(path);
    // Stops the test before pages[0] and pages[2] are indexed below.
    ASSERT_EQ(file.pages.size(), 3u);
    const std::vector<sample::RecordingSink> pages = run_pages(file);
    expect_text_matches_pdftotext(path, pages);
    const ScratchFolder images("velmor-pdf-content-gs-images");
    expect_images_match_pdfimages(path, pages, images.path);
    expect_fonts_match_pdffonts(file, path);

    // The text keeps its fonts; the filled triangle and the dashed line land in page pixels.
    ASSERT_GE(pages[0].texts.size(), 3u);
    // Index 1 is the program's second show, set in Times-Bold.
    EXPECT_EQ(pages[0].texts[1].font_family, "Times");
    EXPECT_TRUE(pages[0].texts[1].bold);
    const auto filled = std::find_if(pages[0].paths.begin(), pages[0].paths.end(),
                                     [](const PaintedPath& p) { return p.fill; });
    ASSERT_NE(filled, pages[0].paths.end());
    // The program's 0.2 0.4 0.8 times 255 gives 51, 102, 204.
    EXPECT_EQ(filled->fill_paint.color, (RgbColor{51, 102, 204}));
    // Asking for a non-empty dash also makes the read of dash[0] below valid.
    const auto dashed = std::find_if(pages[0].paths.begin(), pages[0].paths.end(),
                                     [](const PaintedPath& p) { return p.stroke && !p.dash.empty(); });
    ASSERT_NE(dashed, pages[0].paths.end());
    EXPECT_NEAR(dashed->line_width, 2, 1e-3);
    EXPECT_NEAR(dashed->dash[0], 6, 1e-3);
    // The sink's y runs down from the top edge, so a line at 180 on a page 300 high is found at
    // 120.
    EXPECT_NEAR(dashed->path.subpaths[0].anchors[0].y, 300 - 180, 1e-3);
    // A separation fill and an axial shading on the last page.
    EXPECT_FALSE(pages[2].paths.empty());
    // Ghostscript writes the shading as a pattern fill.
    const auto shaded = std::find_if(pages[2].paths.begin(), pages[2].paths.end(), [](const PaintedPath& p) {
        return p.fill_paint.kind == PaintKind::shading_pattern && p.fill_paint.shading;
    });
    ASSERT_NE(shaded, pages[2].paths.end());
    // Seventeen stops divide the axis into 16 equal steps, so stop 8 is the middle: halfway from
    // black to white is 127.5, rounded to 128.
    EXPECT_EQ(shaded->fill_paint.shading->stops.size(), 17u);
    EXPECT_EQ(shaded->fill_paint.shading->stops[8].second, (RgbColor{128, 128, 128}));
    EXPECT_TRUE(pages[2].notices.empty());
}

TEST(PdfContentRealFiles, CairoPagesMatchPoppler) {
    const std::filesystem::path& path = fixtures().cairo;
    const File file = open_file(path);
    ASSERT_EQ(file.pages.size(), 1u);
    const std::vector<sample::RecordingSink> pages = run_pages(file);
    expect_text_matches_pdftotext(path, pages);
    const ScratchFolder images("velmor-pdf-content-cairo-images");
    expect_images_match_pdfimages(path, pages, images.path);
    expect_fonts_match_pdffonts(file, path);
    // One image, not two: the soft mask arrives as alpha and is not recorded separately.
    ASSERT_EQ(pages[0].images.size(), 1u);
    // The width is in samples of the PNG, not the 80 units the image is drawn at.
    EXPECT_EQ(pages[0].images[0].width, 8);
    EXPECT_TRUE(pages[0].notices.empty());
    // Cairo draws the rectangle as a filled and a stroked path.
    EXPECT_TRUE(std::any_of(pages[0].paths.begin(), pages[0].paths.end(),
                            [](const PaintedPath& p) { return p.fill && p.fill_paint.color == RgbColor{51, 102, 204}; }));
}

// The events of a page as text: kinds, run texts and image samples.
std::vector<std::string> event_summary(const std::vector<sample::RecordingSink>& pages) {
    std::vector<std::string> summary;
    for (const sample::RecordingSink& page : pages) {
        summary.insert(summary.end(), page.events.begin(), page.events.end());
        for (const PlacedImage& image : page.images) {
            // The raw bytes go into the string, zeros included, so equal summaries mean equal
            // image data.
            summary.push_back(std::to_string(image.encoding) + " " + std::string(image.pixels.begin(), image.pixels.end()) +
                              std::string(image.encoded.begin(), image.encoded.end()));
        }
        for (const PaintedPath& path : page.paths) {
            // A coarse fingerprint: the number of subpaths, the red part of the fill and the line
            // width.
            summary.push_back(std::to_string(path.path.subpaths.size()) + " " +
                              std::to_string(path.fill_paint.color.r) + " " + std::to_string(path.line_width));
        }
    }
    return summary;
}

TEST(PdfContentRealFiles, EncryptedCopiesGiveThePlainEvents) {
    const ScratchFolder folder("velmor-pdf-content-encrypted");
    const std::vector<std::string> plain = event_summary(run_pages(open_file(fixtures().ghostscript)));
    // The arguments are qpdf's key length and, for 128 bits, the choice between AES and RC4;
    // 256-bit encryption has no such choice.
    const struct {
        std::string label;
        std::string arguments;
    } cases[] = {
        {"AES-256", "256"},
        {"AES-128", "128 --use-aes=y"},
        {"RC4-128", "128 --use-aes=n"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path encrypted = folder / "encrypted.pdf";
        const std::filesystem::path decrypted = folder / "decrypted.pdf";
        // The weak-crypto switch lets qpdf write the RC4 copy. Each round overwrites the files of
        // the one before.
        must_run("qpdf --allow-weak-crypto --encrypt user owner " + c.arguments + " -- " +
                 shell_quoted(fixtures().ghostscript) + " " + shell_quoted(encrypted));
        must_run("qpdf --decrypt --password=user " + shell_quoted(encrypted) + " " + shell_quoted(decrypted));
        const File locked = open_file(encrypted, "user");
        // Shows that the copy really is encrypted and that the user password unlocked it.
        ASSERT_TRUE(locked.decryptor) << c.label;
        // The first comparison is with qpdf's own decryption, the second with the file before
        // encryption. If only the second fails, the difference comes from qpdf rewriting the file
        // and not from the decryption.
        EXPECT_EQ(event_summary(run_pages(locked)), event_summary(run_pages(open_file(decrypted)))) << c.label;
        EXPECT_EQ(event_summary(run_pages(locked)), plain) << c.label;
    }
}

}  // namespace
}  // namespace velmor::pdf
