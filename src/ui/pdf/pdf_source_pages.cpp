/*
 * Lets the original compressed image of an imported PDF page be written out again as long as the
 * document still looks as it did at import. Stamping renders the document and stores its size,
 * resolution and pixel hash in a copy of the record, which is then attached to the document or to
 * one of its page layers. Matching compares those values with the current state and also requires
 * that the record can be framed safely. The page is then built from the kept bytes, with colour
 * space and Decode text rewritten rather than copied.
 */
#include "ui/pdf/pdf_source_pages.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "core/edit/artboards.h"
#include "formats/pdf/pdf_image_writer.h"
#include "ui/export/export_images.h"
#include "ui/pdf/pdf_page_documents.h"

namespace velmor::ui {

namespace {

// Odd, so multiplying modulo 2^64 maps different values to different results and loses nothing.
constexpr std::uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ULL;

// A profile pointer to an empty buffer counts as no profile.
[[nodiscard]] bool has_profile(const PdfSourcePage& record) {
    return record.icc_profile && !record.icc_profile->empty();
}

// "/DeviceRGB" for "DeviceRGB" or "/DeviceRGB"; empty for anything but the three device spaces.
[[nodiscard]] std::string device_space_name(std::string_view name) {
    if (name.starts_with('/')) {
        name.remove_prefix(1);
    }
    for (const std::string_view known : {"DeviceGray", "DeviceRGB", "DeviceCMYK"}) {
        if (name == known) {
            return "/" + std::string(known);
        }
    }
    return {};
}

// With a profile the stored count is returned unchecked; pdf_source_page_passable tests its range
// first. 0 stands for an unknown space and makes rebuilt_pdf_decode refuse any array.
[[nodiscard]] int component_count(const PdfSourcePage& record) {
    if (has_profile(record)) {
        return record.icc_components;
    }
    const std::string space = device_space_name(record.color_space);
    return space == "/DeviceGray" ? 1 : space == "/DeviceRGB" ? 3 : space == "/DeviceCMYK" ? 4 : 0;
}

}  // namespace

std::uint64_t pdf_composite_hash(const QImage& image) {
    // Fixes the channel order and depth, so the bytes hashed follow one layout whatever format the
    // caller rendered in.
    const QImage pixels = image.format() == QImage::Format_RGBA8888
                              ? image
                              : image.convertToFormat(QImage::Format_RGBA8888);
    const auto width = static_cast<std::uint64_t>(pixels.width());
    const auto height = static_cast<std::uint64_t>(pixels.height());
    const std::uint64_t length = width * 4 * height;
    // Width and height go into separate halves, so a 2 × 3 and a 3 × 2 image with the same bytes
    // start from different values.
    std::uint64_t h = (width << 32) | height;
    h ^= length * kHashMultiplier;
    // Rows may carry padding in a QImage; hash the packed bytes.
    std::uint8_t word[8];
    std::size_t filled = 0;
    const auto mix = [&h](std::uint64_t value, int shift) {
        h = (h ^ value) * kHashMultiplier;
        h ^= h >> shift;
    };
    // Builds the value by shifts with word[0] lowest, which gives the same hash on machines of
    // either byte order.
    const auto load = [&word]() {
        std::uint64_t value = 0;
        for (int i = 7; i >= 0; --i) {
            value = (value << 8) | word[i];
        }
        return value;
    };
    // The fill count carries over from row to row: with an odd width, a word joins the last pixel
    // of one row and the first of the next.
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar* row = pixels.constScanLine(y);
        for (std::size_t i = 0; i < width * 4; ++i) {
            word[filled++] = row[i];
            if (filled == 8) {
                mix(load(), 29);
                filled = 0;
            }
        }
    }
    // A pixel has four bytes, so either nothing or half a word is left; the rest is zeroed to keep
    // bytes of the previous word out of the hash.
    std::memset(word + filled, 0, 8 - filled);
    mix(filled == 0 ? 0 : load(), 32);
    return h;
}

std::shared_ptr<const PdfSourcePage> stamped_pdf_source_page(const Document& document,
                                                             const std::shared_ptr<const PdfSourcePage>& record) {
    if (!record || !record->data || record->data->empty()) {
        return nullptr;
    }
    // The composite later given to document_matches_pdf_source has to be rendered the same way, or
    // the hashes differ for an unchanged document.
    const QImage composite = flat_export_qimage(document, true);
    if (composite.isNull()) {
        return nullptr;
    }
    // Works on a copy, so other holders of the record do not see the stamp.
    auto stamped = std::make_shared<PdfSourcePage>(*record);
    stamped->document_width = document.width();
    stamped->document_height = document.height();
    stamped->resolution_x = document.print_settings().horizontal_resolution;
    stamped->resolution_y = document.print_settings().vertical_resolution;
    stamped->composite_hash = pdf_composite_hash(composite);
    stamped->stamped = true;
    return stamped;
}

void attach_pdf_source_page(Document& document, const std::shared_ptr<const PdfSourcePage>& record) {
    // When stamping fails, a source page attached earlier stays in place.
    if (auto stamped = stamped_pdf_source_page(document, record)) {
        document.metadata().pdf_source_page = std::move(stamped);
    }
}

void attach_pdf_page_source(Document& document, std::uint64_t layer_id,
                            const std::shared_ptr<const PdfSourcePage>& record) {
    const Layer* layer = document.find_layer(layer_id);
    if (layer == nullptr) {
        return;
    }
    // The stamp covers the page cut out for this layer, not the whole canvas, so a later
    // comparison must use a page document made with the same choices: no other artboards, no
    // ungrouped layers.
    const Document page = layer_is_artboard(*layer) ? document_for_artboard(document, layer_id, false)
                                                    : document_for_page_group(document, layer_id, false);
    if (auto stamped = stamped_pdf_source_page(page, record)) {
        document.metadata().pdf_page_sources[layer_id] = std::move(stamped);
    }
}

// Parses and reprints instead of passing the text through, so nothing but numbers in brackets can
// reach the output. For three components "[1 0 1 0 1 0]" has the required six numbers; four
// numbers would be refused.
std::optional<std::string> rebuilt_pdf_decode(const PdfSourcePage& record) {
    std::string_view text = record.decode;
    const auto trim = [&text] {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                                 text.front() == '\n')) {
            text.remove_prefix(1);
        }
    };
    trim();
    // A blank text is valid and means no array, unlike the nullopt of a malformed one.
    if (text.empty()) {
        return std::string();
    }
    if (text.front() != '[') {
        return std::nullopt;
    }
    text.remove_prefix(1);
    std::string rebuilt = "[";
    int count = 0;
    while (true) {
        trim();
        if (text.empty()) {
            return std::nullopt;
        }
        if (text.front() == ']') {
            text.remove_prefix(1);
            break;
        }
        double value = 0.0;
        // Fixed notation admits no exponent: "1e2" is read as 1, and the check on the next
        // character then rejects the "e".
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
        if (result.ec != std::errc() || result.ptr == text.data()) {
            return std::nullopt;
        }
        text.remove_prefix(static_cast<std::size_t>(result.ptr - text.data()));
        if (!text.empty() && text.front() != ' ' && text.front() != '\t' && text.front() != '\r' &&
            text.front() != '\n' && text.front() != ']') {
            return std::nullopt;
        }
        if (count > 0) {
            rebuilt += ' ';
        }
        rebuilt += pdf::format_pdf_number(value);
        ++count;
    }
    trim();
    const int components = component_count(record);
    // Text after the closing bracket is refused as well.
    if (!text.empty() || components == 0 || count != 2 * components) {
        return std::nullopt;
    }
    return rebuilt + "]";
}

bool pdf_source_page_passable(const PdfSourcePage& record) {
    if (!record.data || record.data->empty() || record.width < 1 || record.height < 1) {
        return false;
    }
    // An exact comparison, so a record naming a chain of filters is refused.
    if (record.filter != "DCTDecode" && record.filter != "JPXDecode") {
        return false;
    }
    if (record.bits_per_component < 1 || record.bits_per_component > 16) {
        return false;
    }
    if (has_profile(record)) {
        if (record.icc_components != 1 && record.icc_components != 3 && record.icc_components != 4) {
            return false;
        }
    } else if (device_space_name(record.color_space).empty() &&
               !(record.filter == "JPXDecode" && record.color_space.empty() && record.decode.empty())) {
        // A JPEG 2000 stream may carry its own colour space.
        return false;
    }
    // A record gets here without a space or profile only as JPEG 2000 with an empty Decode, so
    // there is no array to check.
    if (record.color_space.empty() && !has_profile(record)) {
        return true;
    }
    return rebuilt_pdf_decode(record).has_value();
}

// The cheap comparisons run first, because the hash reads every pixel.
bool document_matches_pdf_source(const Document& document, const QImage& composite) {
    const auto& record = document.metadata().pdf_source_page;
    if (!record || !record->stamped || !record->data || record->data->empty() || !pdf_source_page_passable(*record)) {
        return false;
    }
    if (document.width() != record->document_width || document.height() != record->document_height) {
        return false;
    }
    // A changed resolution alters the page size without touching a pixel, so the hash alone would
    // miss it. Exact comparison works because the stamp copied these same values.
    if (document.print_settings().horizontal_resolution != record->resolution_x ||
        document.print_settings().vertical_resolution != record->resolution_y) {
        return false;
    }
    return pdf_composite_hash(composite) == record->composite_hash;
}

pdf::ImagePage source_image_page(const PdfSourcePage& record) {
    pdf::ImagePage page;
    // Size, rotation and placement are those of the imported page, not derived from the canvas.
    page.width_pt = record.page_width;
    page.height_pt = record.page_height;
    page.rotation = record.rotation;
    page.placement = record.placement;
    pdf::ImageStream& image = page.image;
    if (record.data) {
        image.data = *record.data;
    }
    image.filter = record.filter;
    // For a record that is not passable, a malformed Decode would silently become none here.
    image.decode = rebuilt_pdf_decode(record).value_or(std::string());
    image.bits_per_component = record.bits_per_component;
    image.width = record.width;
    image.height = record.height;
    image.icc_profile = record.icc_profile;
    image.icc_components = record.icc_components;
    // With a profile the space name stays unset. For a JPEG 2000 record without either, the name
    // comes out empty and the stream's own colour space applies.
    if (!has_profile(record)) {
        image.color_space = device_space_name(record.color_space);
    }
    return page;
}

}  // namespace velmor::ui
