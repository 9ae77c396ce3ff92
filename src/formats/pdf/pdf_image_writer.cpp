/*
 * Serializes image pages into a PDF 1.7 file from front to back, keeping object offsets and
 * numbers in memory while page data goes out through a small buffer. The constructor opens the
 * replacement file and sets aside objects 1 and 2; add_page then emits the objects of one page at
 * a time, and finish adds the catalog, page tree, info and cross-reference table before
 * committing. Both write overloads advance bytes_written_, from which the table's offsets are
 * taken, so output must pass through them. A failed write is remembered in write_failed_ and
 * thrown later by add_page or finish. A writer destroyed without a successful finish discards its
 * output.
 */
#include "formats/pdf/pdf_image_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>
#include <stdexcept>

#include "formats/pdf/pdf_image_writer_p.h"

namespace velmor::pdf {

namespace {

// Cross-reference offsets have exactly ten decimal digits, so 9,999,999,999 is the last one that
// fits.
constexpr std::uint64_t kLargestFile = 10'000'000'000ULL;
// In points, which makes 200 inches at 72 points per inch.
constexpr double kLargestSide = 14400.0;
const char kNotWritten[] = "The PDF file could not be written.";
// Bytes collected before they go to the file in one write.
constexpr std::size_t kPendingBytes = std::size_t{1} << 20;
const char kNotRendered[] = "The document could not be rendered for PDF export.";

template <typename Number>
void append_integer(std::string& out, Number value) {
    // A 64-bit value needs at most 20 characters, sign included, so to_chars cannot run out of
    // room here.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

[[nodiscard]] bool stream_has_samples(const ImageStream& stream) {
    return stream.width > 0 && stream.height > 0 && !stream.data.empty();
}

[[nodiscard]] bool has_profile(const ImageStream& stream) {
    return stream.icc_profile && !stream.icc_profile->empty();
}

[[nodiscard]] bool page_is_writable(const ImagePage& page) {
    const ImageStream& image = page.image;
    // Written as a negated "greater than" so that NaN is rejected too; a "<= 0.0" test would let
    // it pass.
    if (!stream_has_samples(image) || !(page.width_pt > 0.0) || !(page.height_pt > 0.0)) {
        return false;
    }
    if (page.rotation != 0 && page.rotation != 90 && page.rotation != 180 && page.rotation != 270) {
        return false;
    }
    if (has_profile(image) && image.icc_components != 1 && image.icc_components != 3 && image.icc_components != 4) {
        return false;
    }
    // JPEG 2000 data carries its own colour space, so that filter alone may go without one here.
    if (!has_profile(image) && image.color_space.empty() && image.filter != "JPXDecode") {
        return false;
    }
    return !page.soft_mask || stream_has_samples(*page.soft_mask);
}

}  // namespace

namespace detail {

// Decodes without ever failing. A byte that cannot start a sequence, or whose sequence runs past
// the end of the text, gives one U+FFFD and decoding resumes at the next byte.
std::vector<char32_t> decode_utf8_lenient(std::string_view text, bool replace_out_of_range) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t left = text.size() - i - 1;
        std::size_t extra = 0;
        char32_t value = 0;
        if (lead < 0x80) {
            value = lead;
        } else if ((lead & 0xE0) == 0xC0 && left >= 1) {
            extra = 1;
            value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0 && left >= 2) {
            extra = 2;
            value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0 && left >= 3) {
            extra = 3;
            value = lead & 0x07;
        } else {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            // Each further byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
            // 0x20AC.
            value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += extra + 1;
        if (replace_out_of_range && ((value >= 0xD800 && value <= 0xDFFF) || value >= 0x110000)) {
            value = U'\uFFFD';
        }
        out.push_back(value);
    }
    return out;
}

void append_hex4(std::string& out, unsigned value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out.push_back(kDigits[(value >> shift) & 0xF]);
    }
}

// The leading FEFF marks the string as big-endian UTF-16. Hex form needs no escaping of
// parentheses or backslashes in the text.
std::string utf16_hex_string(std::string_view utf8) {
    std::string out = "<FEFF";
    for (const char32_t value : decode_utf8_lenient(utf8, false)) {
        if (value >= 0x10000) {
            // Surrogate pair: U+1F600 leaves 0xF600 after the subtraction, giving D83D, and its
            // low ten bits 0x200 give DE00.
            append_hex4(out, 0xD800 + ((value - 0x10000) >> 10));
            append_hex4(out, 0xDC00 + (value & 0x3FF));
        } else {
            append_hex4(out, value);
        }
    }
    out += '>';
    return out;
}

}  // namespace detail

// PDF numbers have no exponent form, so the value is rounded to four decimals and printed from
// integer parts: 1.5 becomes 15000, then "1" and "5000", and trailing zeros drop to leave "1.5".
// Infinities and NaN become "0".
std::string format_pdf_number(double value) {
    if (!std::isfinite(value)) {
        return "0";
    }
    const double scaled = std::fabs(value) * 10000.0;
    std::string text;
    if (scaled >= 9.0e18) {
        // Beyond the 64-bit range of the four-decimal form; whole points suffice there.
        char digits[400];
        // A finite double has at most 309 digits before the point, so 400 characters hold it with
        // its sign.
        const auto result = std::to_chars(digits, digits + sizeof digits, std::round(value), std::chars_format::fixed, 0);
        return std::string(digits, result.ptr);
    }
    const auto n = static_cast<std::uint64_t>(std::llround(scaled));
    // Testing n as well keeps a tiny negative such as -0.00001 from printing as "-0".
    if (value < 0.0 && n != 0) {
        text += '-';
    }
    append_integer(text, n / 10000);
    if (const std::uint64_t fraction = n % 10000; fraction != 0) {
        char digits[5] = {static_cast<char>('0' + fraction / 1000), static_cast<char>('0' + fraction / 100 % 10),
                          static_cast<char>('0' + fraction / 10 % 10), static_cast<char>('0' + fraction % 10), 0};
        std::size_t length = 4;
        // Stops by itself because the fraction is not zero. A fraction of 500 has the digits 0500
        // and is cut to "05", so leading zeros survive.
        while (digits[length - 1] == '0') {
            --length;
        }
        text += '.';
        text.append(digits, length);
    }
    return text;
}

ImageWriter::ImageWriter(const std::filesystem::path& target) : replacement_(target, true) {
    if (!replacement_.created()) {
        throw std::runtime_error("The PDF file could not be opened for writing.");
    }
    is_open_ = true;
    // Slot 0 is the free entry of the cross-reference table; 1 is the catalog and 2 the page tree,
    // both written in finish once the pages are known.
    object_offsets_.assign(3, 0);
    // The four bytes above 127 in the second line tell transfer tools that the file is binary.
    write(std::string_view("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", 15));
}

ImageWriter::~ImageWriter() {
    if (!is_finished_) {
        abort();
    }
}

// Replaces any entries set before. They are read in finish, so this may be called before or after
// adding pages.
void ImageWriter::set_document_info(std::vector<std::pair<std::string, std::string>> entries) {
    info_entries_ = std::move(entries);
}

// Nothing is written until finish; a null or empty profile leaves the output intent out.
void ImageWriter::set_output_intent(std::shared_ptr<const std::vector<std::uint8_t>> profile, int components,
                                    std::string description) {
    output_intent_profile_ = std::move(profile);
    output_intent_components_ = components;
    output_intent_description_ = std::move(description);
}

// An object's number is its index in object_offsets_. The offset is recorded before the header
// goes out, because the table must point at the first digit of the number.
std::uint32_t ImageWriter::begin_object() {
    const auto number = static_cast<std::uint32_t>(object_offsets_.size());
    object_offsets_.push_back(bytes_written_);
    std::string header;
    append_integer(header, number);
    header += " 0 obj\n";
    write(header);
    return number;
}

// Fills in the offset of a number handed out earlier; at() throws if that number was never
// allotted.
void ImageWriter::begin_reserved_object(std::uint32_t number) {
    object_offsets_.at(number) = bytes_written_;
    std::string header;
    append_integer(header, number);
    header += " 0 obj\n";
    write(header);
}

void ImageWriter::write(std::string_view text) {
    pending_.insert(pending_.end(), text.begin(), text.end());
    // Counts bytes accepted, not bytes on disk, so offsets stay right while data is still pending.
    bytes_written_ += text.size();
    if (pending_.size() >= kPendingBytes) {
        (void)flush_pending();
    }
}

void ImageWriter::write(const std::vector<std::uint8_t>& bytes) {
    // Data that would fill the buffer goes straight to the file without being copied. The pending
    // bytes must leave first, or the file order would no longer match the offsets.
    if (pending_.size() + bytes.size() >= kPendingBytes) {
        (void)flush_pending();
        if (!write_failed_ && !replacement_.write_through_handle(std::as_bytes(std::span(bytes)))) {
            write_failed_ = true;
        }
    } else {
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    }
    bytes_written_ += bytes.size();
}

// After one failure nothing more reaches the file, and each later call returns false too. The
// buffer is emptied even then, so a failed export does not keep growing in memory.
bool ImageWriter::flush_pending() {
    if (!write_failed_ && !pending_.empty() && !replacement_.write_through_handle(std::as_bytes(std::span(pending_)))) {
        write_failed_ = true;
    }
    pending_.clear();
    return !write_failed_;
}

// Returns the object holding the stream's profile, writing it on first use, or 0 when there is
// none. May emit a whole object, so it must not be called between begin_object and the end of that
// object.
std::uint32_t ImageWriter::icc_profile_object(const ImageStream& stream) {
    if (!has_profile(stream)) {
        return 0;
    }
    for (const auto& [profile, number] : icc_objects_) {
        // The pointer test settles the usual shared profile cheaply; the byte comparison catches
        // equal profiles held in separate vectors.
        if (profile == stream.icc_profile || *profile == *stream.icc_profile) {
            return number;
        }
    }
    const std::uint32_t number = begin_object();
    std::string head = "<< /N ";
    append_integer(head, stream.icc_components);
    if (stream.icc_components == 4) {
        head += " /Alternate /DeviceCMYK";
    }
    write_stream(std::move(head), *stream.icc_profile);
    icc_objects_.emplace_back(stream.icc_profile, number);
    return number;
}

void ImageWriter::write_image_object(const ImageStream& stream, std::uint32_t soft_mask_object, bool as_soft_mask,
                                     std::uint32_t icc_object) {
    std::string head = "<< /Type /XObject /Subtype /Image /Width ";
    append_integer(head, stream.width);
    head += " /Height ";
    append_integer(head, stream.height);
    if (as_soft_mask) {
        // Soft masks are fixed to 8-bit gray; the stream's own color_space and bits_per_component
        // are ignored.
        head += " /ColorSpace /DeviceGray /BitsPerComponent 8";
    } else {
        if (icc_object != 0) {
            head += " /ColorSpace [/ICCBased ";
            append_integer(head, icc_object);
            head += " 0 R]";
        } else if (!stream.color_space.empty()) {
            head += " /ColorSpace ";
            head += stream.color_space;
        }
        head += " /BitsPerComponent ";
        append_integer(head, stream.bits_per_component);
    }
    if (!stream.decode.empty()) {
        head += " /Decode ";
        head += stream.decode;
    }
    if (!stream.filter.empty()) {
        head += " /Filter /";
        head += stream.filter;
    }
    if (!stream.decode_parms.empty()) {
        head += " /DecodeParms ";
        head += stream.decode_parms;
    }
    if (soft_mask_object != 0) {
        head += " /SMask ";
        append_integer(head, soft_mask_object);
        head += " 0 R";
    }
    write_stream(std::move(head), stream.data);
}

// Takes a dictionary still lacking its closing ">>", with the object header already written.
// after_length can add further entries before it is closed. The newline before "endstream" is not
// counted in /Length.
void ImageWriter::write_stream(std::string dictionary, const std::vector<std::uint8_t>& data,
                               std::string_view after_length) {
    dictionary += " /Length ";
    append_integer(dictionary, data.size());
    dictionary += after_length;
    dictionary += " >>\nstream\n";
    write(dictionary);
    write(data);
    write("\nendstream\nendobj\n");
}

void ImageWriter::check_size() const {
    if (bytes_written_ >= kLargestFile) {
        throw std::runtime_error("The PDF would be too large to write (over 9 GB).");
    }
}

// Emits soft mask, profile, image, content and page in that order, so each number is known before
// another object refers to it. Validation comes before the first byte, so a page refused there
// leaves the output untouched and others can still be added.
void ImageWriter::add_page(const ImagePage& page) {
    if (!is_open_ || is_finished_) {
        throw std::runtime_error(kNotWritten);
    }
    if (!page_is_writable(page)) {
        throw std::runtime_error(kNotRendered);
    }
    const double width = std::min(page.width_pt, kLargestSide);
    const double height = std::min(page.height_pt, kLargestSide);

    std::uint32_t soft_mask_object = 0;
    if (page.soft_mask) {
        soft_mask_object = begin_object();
        write_image_object(*page.soft_mask, 0, true, 0);
    }
    const std::uint32_t icc_object = icc_profile_object(page.image);
    const std::uint32_t image_object = begin_object();
    write_image_object(page.image, soft_mask_object, false, icc_object);

    std::string content = "q ";
    if (page.placement) {
        // The six numbers are the operands of "cm", in the order the array holds them.
        for (const double number : *page.placement) {
            content += format_pdf_number(number);
            content += ' ';
        }
    } else {
        // An image is drawn in the unit square, so "612 0 0 792 0 0 cm" stretches it over a page
        // of 612 by 792 points.
        content += format_pdf_number(width);
        content += " 0 0 ";
        content += format_pdf_number(height);
        content += " 0 0 ";
    }
    content += "cm /Im0 Do Q\n";
    // Text follows the "Q", so the image matrix no longer applies and its coordinates remain page
    // points.
    const std::string text = hidden_text_content(page.text_lines);
    content += text;

    const std::uint32_t content_object = begin_object();
    std::string head = "<< /Length ";
    append_integer(head, content.size());
    head += " >>\nstream\n";
    write(head);
    write(content);
    write("endstream\nendobj\n");

    const std::uint32_t page_object = begin_object();
    std::string dictionary = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    dictionary += format_pdf_number(width);
    dictionary += ' ';
    dictionary += format_pdf_number(height);
    dictionary += ']';
    if (page.rotation != 0) {
        dictionary += " /Rotate ";
        append_integer(dictionary, page.rotation);
    }
    dictionary += " /Resources << /XObject << /Im0 ";
    append_integer(dictionary, image_object);
    dictionary += " 0 R >>";
    if (!text.empty()) {
        dictionary += " /Font << /F0 ";
        append_integer(dictionary, hidden_font_object_);
        dictionary += " 0 R >>";
    }
    dictionary += " >> /Contents ";
    append_integer(dictionary, content_object);
    dictionary += " 0 R >>\nendobj\n";
    write(dictionary);
    page_objects_.push_back(page_object);

    // Buffered bytes may fail only when flushed later, so an error can surface on a following page
    // or in finish.
    if (write_failed_) {
        throw std::runtime_error(kNotWritten);
    }
    check_size();
}

// Needs at least one page and can succeed only once. The order matters: tail objects first, then
// the table built from their offsets, then the flush, the close and the commit.
void ImageWriter::finish() {
    if (!is_open_ || is_finished_) {
        throw std::runtime_error(kNotWritten);
    }
    if (page_objects_.empty()) {
        throw std::runtime_error("There are no pages to export.");
    }
    if (hidden_font_object_ != 0) {
        write_hidden_text_font();
    }
    begin_reserved_object(2);
    std::string tree = "<< /Type /Pages /Count ";
    append_integer(tree, page_objects_.size());
    tree += " /Kids [ ";
    for (const std::uint32_t number : page_objects_) {
        append_integer(tree, number);
        tree += " 0 R ";
    }
    tree += "] >>\nendobj\n";
    write(tree);

    std::string intent;
    if (output_intent_profile_ && !output_intent_profile_->empty()) {
        ImageStream profile;
        profile.icc_profile = output_intent_profile_;
        profile.icc_components = output_intent_components_;
        // Reuses a page's object if the profile is the same. This must come before the catalog is
        // begun, since it may write an object of its own.
        const std::uint32_t number = icc_profile_object(profile);
        intent = " /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (Custom)";
        if (!output_intent_description_.empty()) {
            intent += " /Info ";
            intent += detail::utf16_hex_string(output_intent_description_);
        }
        intent += " /DestOutputProfile ";
        append_integer(intent, number);
        intent += " 0 R >>]";
    }
    begin_reserved_object(1);
    write("<< /Type /Catalog /Pages 2 0 R" + intent + " >>\nendobj\n");

    const std::uint32_t info_object = begin_object();
    std::string info = "<< /Creator (Velmor) /Producer (Velmor)";
    for (const auto& [key, value] : info_entries_) {
        if (key.empty() || value.empty()) {
            continue;
        }
        info += " /";
        // Keys are written unchanged as PDF names, while values become hex strings.
        info += key;
        info += ' ';
        info += detail::utf16_hex_string(value);
    }
    info += " >>\nendobj\n";
    write(info);
    // Checked before the table is built, while every recorded offset is still sure to fit its ten
    // digits.
    check_size();

    const std::uint64_t xref_offset = bytes_written_;
    std::string table = "xref\n0 ";
    append_integer(table, object_offsets_.size());
    table += "\n0000000000 65535 f \n";
    for (std::size_t number = 1; number < object_offsets_.size(); ++number) {
        char entry[21];
        std::uint64_t offset = object_offsets_[number];
        // Fills the digits from the right, so offset 1234 becomes 0000001234. Each entry is
        // exactly 20 bytes, which lets a reader jump to an object's entry by its number.
        for (int digit = 9; digit >= 0; --digit) {
            entry[digit] = static_cast<char>('0' + offset % 10);
            offset /= 10;
        }
        std::memcpy(entry + 10, " 00000 n \n", 10);
        table.append(entry, 20);
    }
    table += "trailer\n<< /Size ";
    append_integer(table, object_offsets_.size());
    table += " /Root 1 0 R /Info ";
    append_integer(table, info_object);
    table += " 0 R >>\nstartxref\n";
    append_integer(table, xref_offset);
    table += "\n%%EOF\n";
    write(table);

    const bool written = flush_pending();
    // Called even if the flush failed, so the handle is closed either way before the error is
    // thrown.
    const bool flushed = replacement_.flush_and_close_handle();
    if (!written || !flushed) {
        throw std::runtime_error(kNotWritten);
    }
    // Cleared before the commit: if that throws, is_finished_ is still false and abort discards
    // the temporary file.
    is_open_ = false;
    replacement_.commit(kNotWritten);
    is_finished_ = true;
}

// Can be called repeatedly. After a successful finish it does nothing, and after an abort add_page
// and finish throw.
void ImageWriter::abort() noexcept {
    if (!is_open_) {
        // A finish that failed after closing leaves nothing open but a temporary file.
        if (!is_finished_) {
            replacement_.discard();
        }
        return;
    }
    is_open_ = false;
    replacement_.discard();
}

}  // namespace velmor::pdf
