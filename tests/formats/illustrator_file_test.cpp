// Telling ".ai" files apart by their bytes: heads of PostScript, EPS and
// PDF files, and PDF pages built here that show only the notice of a file
// saved without PDF content, as a form or as page text, against pages with
// real content.

#include "formats/illustrator_file.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/pdf/pdf_test_files.h"

namespace velmor::formats {
namespace {

using pdf::sample::bytes_of;
using pdf::sample::PdfText;
using pdf::sample::stream_object;

// The head is given as single bytes because a string literal turned into a string_view ends at its
// first zero byte; the rest may be plain text.
std::vector<std::uint8_t> with_bytes(std::initializer_list<std::uint8_t> head, std::string_view rest = {}) {
    std::vector<std::uint8_t> bytes(head);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

TEST(IllustratorFileHead, ClassifiesByTheFirstBytes) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        IllustratorFileKind kind;
    };
    // A byte order mark, white space or a 0x04 may stand before "%!PS". The PDF mark is still
    // found at offset 1024 but no longer at 1025. Three characters of either mark are not enough,
    // and empty input is other content.
    const Case cases[] = {
        {with_bytes({0xEF, 0xBB, 0xBF}, " \r\n\t%!PS-Adobe-3.0\n"), IllustratorFileKind::postscript},
        {with_bytes({0x04}, "%!PS-Adobe-2.0 EPSF"), IllustratorFileKind::postscript},
        {with_bytes({0xC5, 0xD0, 0xD3, 0xC6, 0x20, 0, 0, 0}), IllustratorFileKind::postscript},
        {bytes_of("%PD"), IllustratorFileKind::other_content},
        {bytes_of("%!P"), IllustratorFileKind::other_content},
        {{}, IllustratorFileKind::other_content},
        {bytes_of("%PDF-1.6\n"), IllustratorFileKind::pdf_content},
        {bytes_of(std::string(1024, ' ') + "%PDF-1.4"), IllustratorFileKind::pdf_content},
        {bytes_of(std::string(1025, ' ') + "%PDF-1.4"), IllustratorFileKind::other_content},
        {with_bytes({0x89}, "PNG\r\n\x1a\n"), IllustratorFileKind::other_content},
    };
    for (const Case& c : cases) {
        // The message shows at most 12 bytes; the minimum keeps the end iterator inside shorter
        // and empty inputs.
        EXPECT_EQ(classify_illustrator_file_head(c.bytes), c.kind)
            << std::string(c.bytes.begin(), c.bytes.begin() + std::min<std::size_t>(c.bytes.size(), 12));
        // The PDF heads here have no page to look into, so the full check must fall back on the
        // answer from the head.
        EXPECT_EQ(classify_illustrator_file(c.bytes), c.kind);
    }
}

// One page of the given content, resources with a form "Fm0" of the form
// content when given and the standard font "F1", and PieceInfo when asked.
std::vector<std::uint8_t> one_page(const std::string& content, const std::string& form, bool piece_info) {
    // Objects 1 to 3 are the catalog, page tree and page, 4 the page content, 5 the form, 6 the
    // font and 7 the private Illustrator data.
    PdfText pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /Font "
                       "<< /F1 6 0 R >>";
    if (!form.empty()) {
        page += " /XObject << /Fm0 5 0 R >>";
    }
    // Closes the resources. PieceInfo belongs to the page dictionary itself, so it can only be
    // added after this and before the last ">>".
    page += " >>";
    if (piece_info) {
        page += " /PieceInfo << /Illustrator << /Private 7 0 R >> >>";
    }
    page += " >>";
    pdf.add(3, page);
    pdf.add(4, stream_object("", content));
    // Written even when no form is asked for, with the empty drawing "q Q", so that the object
    // numbers have no gap. The page then simply does not name it.
    pdf.add(5, stream_object("/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Resources << /Font << /F1 6 0 R "
                             ">> >>",
                             form.empty() ? "q Q" : form));
    pdf.add(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.add(7, "<< /AIMetaData 8 0 R >>");
    // Comes after all objects; the size is the highest object number plus one, 7 + 1.
    pdf.table("/Size 8 /Root 1 0 R");
    return pdf.bytes();
}

TEST(IllustratorFile, TellsPlaceholderPagesFromContent) {
    // Capitals, hyphens, a double space and the full stop vary on purpose: the phrase must be
    // found regardless of them.
    const std::string notice = "BT /F1 10 Tf 0 g 10 50 Td (This Illustrator file was SAVED-without --PDF  content.) "
                               "Tj ET";
    // The small shift of -20 must not count as a space, so that "with" and "out" join to
    // "without", whereas T* starts a new line and has to separate "PDF" from "Content".
    const std::string split_notice = "BT /F1 10 Tf 10 50 Td [(Saved with)-20(out PDF)] TJ T* (Content) Tj ET";
    // Sets a clip and draws the form; the page has no text or painting of its own.
    const std::string form_page = "q 0 0 200 100 re W n /Fm0 Do Q";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        IllustratorFileKind kind;
    };
    // The phrase decides with or without PieceInfo, even beside a fill. Other text alone in a form
    // counts as a placeholder only with PieceInfo. The page above 64 KiB contains the notice and
    // is still taken as content, and so is a PDF that cannot be read.
    const Case cases[] = {
        {"form with the notice, PieceInfo", one_page(form_page, notice, true),
         IllustratorFileKind::without_pdf_content},
        {"form with the notice, no PieceInfo", one_page(form_page, notice, false),
         IllustratorFileKind::without_pdf_content},
        {"notice split over runs in the form", one_page(form_page, split_notice, false),
         IllustratorFileKind::without_pdf_content},
        {"form that also fills, phrase decides", one_page(form_page, notice + " 0 0 10 10 re f", true),
         IllustratorFileKind::without_pdf_content},
        {"notice in the page's own text", one_page(notice, "", false), IllustratorFileKind::without_pdf_content},
        {"any text alone in a form, PieceInfo", one_page(form_page, "BT /F1 10 Tf (Anything) Tj ET", true),
         IllustratorFileKind::without_pdf_content},
        {"real drawing", one_page("1 0 0 rg 0 0 100 100 re f", "", true), IllustratorFileKind::pdf_content},
        {"other text in a form", one_page(form_page, "BT /F1 10 Tf (Saved with PDF content) Tj ET", false),
         IllustratorFileKind::pdf_content},
        {"page content above 64 KiB", one_page(notice + "\n%" + std::string(65536, 'x'), "", false),
         IllustratorFileKind::pdf_content},
        {"damaged PDF", bytes_of("%PDF-1.4\ngarbage"), IllustratorFileKind::pdf_content},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_illustrator_file(c.bytes), c.kind) << c.what;
    }
}

}  // namespace
}  // namespace velmor::formats
