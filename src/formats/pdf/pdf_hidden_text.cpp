// The invisible text layer of image PDF pages: a Type0 font with Identity-H
// encoding in which each distinct character of the file has its own CID,
// drawn with the one square glyph in rendering mode 3, and a ToUnicode map
// that lets viewers search and copy the text.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "formats/pdf/pdf_hidden_text_font.h"
#include "formats/pdf/pdf_image_writer.h"
#include "formats/pdf/pdf_image_writer_p.h"

namespace velmor::pdf {

namespace {

// CIDs are two bytes wide and start at 1, so the highest one handed out is 65534.
constexpr std::size_t kLargestCidCount = 65534;

template <typename Number>
void append_integer(std::string& out, Number value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// Characters beyond the 16-bit range become a surrogate pair, as ToUnicode text is UTF-16BE:
// U+1F600 gives D83D (0xF600 >> 10 is 0x3D) and DE00.
void append_utf16_hex(std::string& out, char32_t value) {
    if (value >= 0x10000) {
        detail::append_hex4(out, 0xD800 + ((value - 0x10000) >> 10));
        detail::append_hex4(out, 0xDC00 + (value & 0x3FF));
    } else {
        detail::append_hex4(out, value);
    }
}

}  // namespace

// Builds the text operators of one page and, as it goes, gives each new character a CID in tables
// shared by all pages. write_hidden_text_font turns those tables into the font, so it has to run
// after the last call of this method. The content selects the font as /F0, a name the page's
// resources must map to hidden_font_object_.
std::string ImageWriter::hidden_text_content(const std::vector<TextLine>& lines) {
    std::string body;
    for (const TextLine& line : lines) {
        // The negated comparisons also reject NaN, which `<= 0.0` would let through.
        if (!(line.width > 0.0) || !(line.height > 0.0) || !std::isfinite(line.x) || !std::isfinite(line.y) ||
            !std::isfinite(line.angle)) {
            continue;
        }
        std::string cids;
        std::size_t glyphs = 0;
        for (const char32_t value : detail::decode_utf8_lenient(line.text, true)) {
            if (value < 0x20 || value == 0x7F) {
                continue;
            }
            std::uint16_t cid = 0;
            if (const auto found = hidden_text_cids_.find(value); found != hidden_text_cids_.end()) {
                cid = found->second;
            } else if (hidden_text_chars_.size() < kLargestCidCount) {
                hidden_text_chars_.push_back(value);
                // Taken after the push, so the first character gets CID 1 and the character of a
                // CID sits at index CID - 1.
                cid = static_cast<std::uint16_t>(hidden_text_chars_.size());
                hidden_text_cids_.emplace(value, cid);
            } else {
                // With the table full, new characters are dropped while those already known keep
                // working.
                continue;
            }
            detail::append_hex4(cids, cid);
            ++glyphs;
        }
        if (glyphs == 0) {
            continue;
        }
        // Reserves an object number on the first line that has glyphs, so pages can refer to the
        // font before it is written. The offset stays 0 until then.
        if (hidden_font_object_ == 0) {
            hidden_font_object_ = static_cast<std::uint32_t>(object_offsets_.size());
            object_offsets_.push_back(0);
        }
        // Each glyph is one em wide, so the line naturally spans glyphs * height; the horizontal
        // scaling in percent stretches that to the wanted width. Five glyphs of height 10 cover 50
        // units, and a width of 200 needs 100 * 200 / 50 = 400.
        const double scale = 100.0 * line.width / (line.height * static_cast<double>(glyphs));
        const double theta = line.angle * std::numbers::pi / 180.0;
        const double cosine = std::cos(theta);
        const double sine = std::sin(theta);
        body += "/F0 ";
        body += format_pdf_number(line.height);
        body += " Tf ";
        body += format_pdf_number(scale);
        body += " Tz ";
        // The text matrix is a rotation by the line's angle followed by its origin. Tm replaces
        // the matrix instead of adding to it, so no line depends on the one before.
        for (const double number : {cosine, sine, -sine, cosine, line.x}) {
            body += format_pdf_number(number);
            body += ' ';
        }
        body += format_pdf_number(line.y);
        body += " Tm <";
        body += cids;
        body += "> Tj\n";
    }
    if (body.empty()) {
        return {};
    }
    return "BT 3 Tr\n" + body + "ET\n";
}

// Writes the parts before the objects that refer to them: font program, descriptor, glyph map, CID
// font, ToUnicode map and last the Type0 font.
void ImageWriter::write_hidden_text_font() {
    const std::vector<std::uint8_t> program = hidden_text_font();
    const std::uint32_t file_object = begin_object();
    std::string length1 = " /Length1 ";
    append_integer(length1, program.size());
    write_stream("<<", program, length1);

    const std::uint32_t descriptor_object = begin_object();
    std::string descriptor =
        "<< /Type /FontDescriptor /FontName /VelmorHiddenText /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
        "/Ascent 1000 /Descent 0 /CapHeight 1000 /StemV 80 /FontFile2 ";
    append_integer(descriptor, file_object);
    descriptor += " 0 R >>\nendobj\n";
    write(descriptor);

    const std::size_t count = hidden_text_chars_.size();
    const std::uint32_t map_object = begin_object();
    // Two zero bytes for each CID including the unused CID 0, which sends them all to glyph 0.
    // Three characters take 8 bytes.
    write_stream("<<", std::vector<std::uint8_t>(2 * (count + 1), 0));

    const std::uint32_t cid_font_object = begin_object();
    std::string cid_font =
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /VelmorHiddenText /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor ";
    append_integer(cid_font, descriptor_object);
    // The range form of /W: first CID, last CID, one width for all of them.
    cid_font += " 0 R /DW 1000 /W [1 ";
    append_integer(cid_font, count);
    cid_font += " 1000] /CIDToGIDMap ";
    append_integer(cid_font, map_object);
    cid_font += " 0 R >>\nendobj\n";
    write(cid_font);

    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // A bfchar block may hold at most 100 entries, so 250 characters make blocks of 100, 100 and
    // 50.
    for (std::size_t start = 0; start < count; start += 100) {
        const std::size_t end = std::min(count, start + 100);
        append_integer(cmap, end - start);
        cmap += " beginbfchar\n";
        for (std::size_t index = start; index < end; ++index) {
            cmap += '<';
            detail::append_hex4(cmap, static_cast<unsigned>(index + 1));
            cmap += "> <";
            append_utf16_hex(cmap, hidden_text_chars_[index]);
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    const std::uint32_t cmap_object = begin_object();
    std::string head = "<< /Length ";
    append_integer(head, cmap.size());
    head += " >>\nstream\n";
    write(head);
    write(cmap);
    write("endstream\nendobj\n");

    // Fills the number that the pages already refer to; a fresh number would leave those
    // references without a font.
    begin_reserved_object(hidden_font_object_);
    std::string type0 =
        "<< /Type /Font /Subtype /Type0 /BaseFont /VelmorHiddenText /Encoding /Identity-H /DescendantFonts [";
    append_integer(type0, cid_font_object);
    type0 += " 0 R] /ToUnicode ";
    append_integer(type0, cmap_object);
    type0 += " 0 R >>\nendobj\n";
    write(type0);
}

}  // namespace velmor::pdf
