// File information of PDF and SVG files: PDFs written by ghostscript and
// rewritten or encrypted by qpdf, SVGs as drawing programs write them, each
// compared with what exiftool reports; and the element text search.

#include "formats/metadata/file_info_extraction.h"
#include "formats/metadata/file_info_walkers_p.h"
#include "formats/metadata/xmp_packet.h"

#include "external_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::metadata {
namespace {

using test::Bytes;
using test::quoted;
using test::run;

// PDF files are made with ghostscript and qpdf in a scratch folder, SVG text is written there
// directly, and the extractor's result is compared with exiftool's. Where exiftool reads a value
// differently or too slowly, the expected text is fixed or taken from an equivalent file. The
// tools must therefore be installed for the fixture's tests. The last two tests need neither files
// nor tools: they pass bytes or text straight to the extractor and the element search.
constexpr char kDcNamespace[] = "http://purl.org/dc/elements/1.1/";

// Collects the texts of one kind by keyword. A repeated keyword keeps its last text, and the map
// sorts its keys, so the order of extraction has to be checked on info.texts itself. Tests look
// entries up with at(), which throws and so fails the test when a keyword is absent.
std::map<std::string, std::string> texts_of(const DocumentFileInfo& info, FileInfoTextKind kind) {
    std::map<std::string, std::string> texts;
    for (const FileInfoText& text : info.texts) {
        if (text.kind == kind) {
            texts[text.keyword] = text.text;
        }
    }
    return texts;
}

// A missing or unparsable packet gives an empty string, so a test expecting a title fails with a
// readable comparison instead of dereferencing nothing.
std::string xmp_title(const DocumentFileInfo& info) {
    const std::optional<XmpPacket> packet = info.xmp ? parse_xmp(*info.xmp) : std::nullopt;
    return packet ? packet->text(kDcNamespace, "title") : std::string();
}

// Gives each test its own scratch folder and the helpers that fill it by running outside programs.
class PdfSvgFiles : public ::testing::Test {
protected:
    test::ScratchFolder folder;

    void shell(const std::string& command) {
        // Error output is merged into the captured text, so a failing command shows its own
        // message. The assertion below leaves this function alone; the calling test carries on
        // after it.
        const test::Output output = run(command + " 2>&1");
        ASSERT_EQ(output.status, 0) << command << "\n" << output.text;
    }
    // A one-page PDF from ghostscript with the document information the pdfmark gives.
    std::filesystem::path ghostscript_pdf(const std::string& name, const std::string& docinfo) {
        const std::filesystem::path source = folder / (name + ".ps");
        // The document information is pasted in as PostScript, so callers must bring the
        // parentheses around their strings. The stroked line and showpage give the file its one
        // page.
        test::write_bytes(source, "%!PS\n[ " + docinfo + " /DOCINFO pdfmark\nnewpath 10 10 moveto 50 50 lineto "
                                  "stroke showpage\n");
        const std::filesystem::path file = folder / (name + ".pdf");
        shell("gs -q -sDEVICE=pdfwrite -o " + quoted(file) + " " + quoted(source));
        return file;
    }
    // A small PDF written by hand, rewritten by qpdf into a well-formed file.
    std::filesystem::path qpdf_pdf(const std::string& name, const std::string& info_objects) {
        const std::string objects = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                                    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj\n" +
                                    info_objects;
        // The trailer fixes the numbering: object 4 must be the information dictionary, and Size
        // 6, one above the highest number, leaves room for one further object, 5. There is no
        // cross-reference table, so the byte offsets needn't be worked out by hand.
        const std::string text = "%PDF-1.4\n" + objects + "trailer << /Root 1 0 R /Info 4 0 R /Size 6 >>\n%%EOF\n";
        const std::filesystem::path rough = folder / (name + "-rough.pdf");
        test::write_bytes(rough, text);
        const std::filesystem::path file = folder / (name + ".pdf");
        // Run directly instead of through shell(), which would fail the test on any status but 0.
        const test::Output output = run("qpdf " + quoted(rough) + " " + quoted(file) + " 2>&1");
        // qpdf exits with 3 when it had to repair the cross-reference table it was not given.
        EXPECT_TRUE(output.status == 0 || output.status == 3) << output.text;
        return file;
    }
};

// The PostScript source sets just three entries; the XMP title and the producer are ghostscript's
// own additions to the file.
TEST_F(PdfSvgFiles, GhostscriptInfoAndXmpAsExiftoolReadsThem) {
    const std::filesystem::path file =
        ghostscript_pdf("harbor", "/Title (Harbor at Dawn) /Author (Ada) /Subject (Boats)");
    const QJsonObject json = test::exiftool_json(file);
    const DocumentFileInfo info = extract_file_info_from_path(file);
    EXPECT_EQ(info.format, "PDF");
    const std::map<std::string, std::string> texts = texts_of(info, FileInfoTextKind::pdf_info);
    EXPECT_EQ(texts.at("Title"), test::text_of(json, "PDF:Title"));
    EXPECT_EQ(texts.at("Author"), test::text_of(json, "PDF:Author"));
    EXPECT_EQ(texts.at("Subject"), test::text_of(json, "PDF:Subject"));
    // Tested for presence alone, because ghostscript writes its own name and version here and the
    // text changes with the installed release.
    EXPECT_TRUE(texts.contains("Producer"));
    EXPECT_EQ(xmp_title(info), test::text_of(json, "XMP-dc:Title"));
    ASSERT_EQ(info.segments.size(), 1u);
    // The version may arrive as a JSON number or a string. QJsonValue::toString would give nothing
    // for a number, so the value goes through a variant, which turns either into text such as
    // "1.7".
    EXPECT_EQ(info.segments[0].name, "PDF " + QJsonValue(json.value("PDF:PDFVersion")).toVariant().toString().toStdString());
    // The single segment covers the file from end to end.
    EXPECT_EQ(info.segments[0].length, std::filesystem::file_size(file));
    // The entries come in ascending byte order of their keys.
    std::vector<std::string> keys;
    // Walks the list as extracted, since the map above is sorted whatever the order was.
    for (const FileInfoText& text : info.texts) {
        keys.push_back(text.keyword);
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

// The title's pair D83D DE00 decodes as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is F0 9F
// 98 80 in UTF-8. The expected literal is split before B, because B is a hex digit and would
// otherwise be read as part of the escape \x80.
TEST_F(PdfSvgFiles, Utf16TitlesReferencesAndOtherValueTypes) {
    // Title: UTF-16 with a byte order mark, a character outside the basic plane (U+1F600) between two letters.
    const std::filesystem::path file = qpdf_pdf(
        "strings", "4 0 obj << /Title <FEFF0041D83DDE000042> /Author 5 0 R /Count 7 /Trapped /False "
                   "/Keywords (caf\\351) >> endobj\n5 0 obj (Grace) endobj\n");
    const QJsonObject json = test::exiftool_json(file);
    const DocumentFileInfo info = extract_file_info_from_path(file);
    const std::map<std::string, std::string> texts = texts_of(info, FileInfoTextKind::pdf_info);
    // exiftool gives question marks for the surrogate pair, so the title is checked on its own.
    EXPECT_EQ(texts.at("Title"), "A\xF0\x9F\x98\x80" "B");
    // The author is stored as the reference 5 0 R, so the extractor has to follow it to the string
    // in object 5.
    EXPECT_EQ(texts.at("Author"), test::text_of(json, "PDF:Author"));
    // The octal escape \351 is byte 0xE9, the letter é, which becomes the two bytes C3 A9 in
    // UTF-8.
    EXPECT_EQ(texts.at("Keywords"), "caf\xC3\xA9");
    // A name value is kept as text, without its leading slash.
    EXPECT_EQ(texts.at("Trapped"), "False");
    // The number 7 is neither a string nor a name, so its entry is left out.
    EXPECT_FALSE(texts.contains("Count"));
}

TEST_F(PdfSvgFiles, EncryptedFilesOpenOnlyWithTheEmptyPassword) {
    const std::filesystem::path plain = ghostscript_pdf("plain", "/Title (Locked Harbor)");
    const std::filesystem::path open = folder / "open.pdf";
    const std::filesystem::path locked = folder / "locked.pdf";
    // The arguments after --encrypt are the user password, the owner password and the key length.
    // The two files differ in the user password alone, which is the one needed to open them.
    shell("qpdf --encrypt '' owner 256 -- " + quoted(plain) + " " + quoted(open));
    shell("qpdf --encrypt secret owner 256 -- " + quoted(plain) + " " + quoted(locked));
    // exiftool decrypts slowly, so it reads the plain file the encrypted ones were made from.
    const DocumentFileInfo readable = extract_file_info_from_path(open);
    EXPECT_EQ(texts_of(readable, FileInfoTextKind::pdf_info).at("Title"),
              test::text_of(test::exiftool_json(plain), "PDF:Title"));
    EXPECT_EQ(xmp_title(readable), "Locked Harbor");
    const DocumentFileInfo sealed = extract_file_info_from_path(locked);
    // The format is still recognized, but nothing else is reported: even the segment for the whole
    // file is missing when the file can't be opened.
    EXPECT_EQ(sealed.format, "PDF");
    EXPECT_TRUE(sealed.texts.empty());
    EXPECT_TRUE(sealed.segments.empty());
    EXPECT_FALSE(sealed.xmp);
}

// An SVG as Inkscape writes it: RDF metadata relying on prefixes declared on the root, machine attributes.
constexpr std::string_view kInkscapeSvg = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"
     xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:cc="http://creativecommons.org/ns#"
     xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd"
     xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
     width="10" height="10" sodipodi:docname="harbor.svg" inkscape:version = '1.2.2 (b0a8486541, 2022-12-01)'
     inkscape:export-filename=/home/ada/harbor.png>
  <title>
      Harbor
      at   Dawn
  </title>
  <desc>Boats &amp; quay</desc>
  <metadata id="metadata1">
    <rdf:RDF>
      <cc:Work rdf:about="">
        <dc:title>Harbor Work</dc:title>
        <dc:creator><cc:Agent><dc:title>Ada</dc:title></cc:Agent></dc:creator>
      </cc:Work>
    </rdf:RDF>
  </metadata>
  <rect width="10" height="10"/>
</svg>
)";

// The file on disk holds exactly the bytes of kInkscapeSvg, so positions found in the string can
// be compared with segment offsets.
TEST_F(PdfSvgFiles, SvgTitleDescriptionRdfAndMachineAttributes) {
    const std::filesystem::path file = folder / "harbor.svg";
    test::write_bytes(file, kInkscapeSvg);
    const QJsonObject json = test::exiftool_json(file);
    const DocumentFileInfo info = extract_file_info_from_path(file);
    EXPECT_EQ(info.format, "SVG");
    const std::map<std::string, std::string> texts = texts_of(info, FileInfoTextKind::svg_metadata);
    // Line breaks and runs of blanks fold into single blanks, and those at the ends are dropped.
    EXPECT_EQ(texts.at("title"), "Harbor at Dawn");
    // Entities aren't decoded: the text stays as the source spells it.
    EXPECT_EQ(texts.at("desc"), "Boats &amp; quay");
    ASSERT_TRUE(info.xmp);
    const std::optional<XmpPacket> packet = parse_xmp(*info.xmp);
    ASSERT_TRUE(packet);
    // The RDF uses prefixes declared on the svg root, outside the metadata element. The extracted
    // block still has to parse and yield properties when it stands alone.
    ASSERT_FALSE(packet->properties.empty());
    EXPECT_NE(std::string(info.xmp->begin(), info.xmp->end()).find("Harbor Work"), std::string::npos);
    // Checks exiftool's reading of the sample, not the extractor's, to confirm that the title is
    // where the test expects it.
    EXPECT_EQ(test::text_of(json, "XMP-cc:WorkTitle"), "Harbor Work");
    const std::string_view svg = kInkscapeSvg;
    ASSERT_EQ(info.segments.size(), 1u);
    EXPECT_EQ(info.segments[0].name, "<metadata> RDF");
    EXPECT_EQ(info.segments[0].offset, svg.find("<metadata"));
    // The segment runs from the "<" of the opening tag up to the closing tag, so it includes the
    // former and excludes the latter.
    EXPECT_EQ(info.segments[0].offset + info.segments[0].length, svg.find("</metadata>"));
    // Double and single quotes are read, a value without quotes is not.
    std::vector<std::pair<std::string, std::string>> observed;
    for (const FileInfoObserved& item : info.observed) {
        observed.emplace_back(item.name, item.value);
        EXPECT_EQ(item.privacy, MetadataPrivacy::machineInfo);
        EXPECT_EQ(item.size, item.value.size());
    }
    // Both the order and the count matter here: the unquoted export path must be absent, and the
    // version must be found despite the blanks around its equals sign.
    EXPECT_EQ(observed, (std::vector<std::pair<std::string, std::string>>{
                            {"Source document name", "harbor.svg"},
                            {"Inkscape version", "1.2.2 (b0a8486541, 2022-12-01)"}}));
    EXPECT_EQ(info.observed[0].source, "SVG attribute sodipodi:docname");
}

TEST(SvgMetadata, UnclosedMetadataGivesNoXmp) {
    // The RDF element is closed properly and the metadata element isn't, so the end of the block
    // is unknown and no segment is reported either.
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><metadata><rdf:RDF><cc:Work "
                            "rdf:about=\"\"><dc:title>T</dc:title></cc:Work></rdf:RDF></svg>";
    const DocumentFileInfo info = extract_file_info(Bytes(svg.begin(), svg.end()));
    EXPECT_EQ(info.format, "SVG");
    EXPECT_FALSE(info.xmp);
    EXPECT_TRUE(info.segments.empty());
}

TEST(ElementText, FindsTheFirstWholeElementAndFoldsBlanks) {
    // A self-closing element has no text and the search moves on, so "Late" is found. Longer names
    // that merely begin with "title" don't match. A missing end tag, or one standing before the
    // start tag, gives an empty string, the same result as no element at all. CDATA comes back
    // with its markers.
    const struct {
        std::string_view xml;
        std::string_view expected;
    } cases[] = {
        {"<title>One</title>", "One"},
        {"<title id=\"a\">\n\t Two \r\n lines \t</title>", "Two lines"},
        {"<title/><title>Late</title>", "Late"},
        {"<titles>No</titles><title>Yes</title>", "Yes"},
        {"<titlebar>No</titlebar>", ""},
        {"<title>Open", ""},
        {"</title><title>", ""},
        {"<title><![CDATA[a &amp; b]]></title>", "<![CDATA[a &amp; b]]>"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(element_text(c.xml, "title"), c.expected) << c.xml;
    }
}

}  // namespace
}  // namespace velmor::metadata
