/*
 * Packs raw 8-bit samples into zlib-compressed rows, each tagged with its PNG filter type, and
 * builds the matching decode dictionary. Both functions must get the same width and component
 * count, because a PDF reader undoes the prediction from that dictionary.
 */
#include "formats/pdf/pdf_image_page.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace velmor::pdf {

namespace {

[[noreturn]] void throw_not_rendered() {
    throw std::runtime_error("The document could not be rendered for PDF export.");
}

void append_int(std::string& out, int value) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

}  // namespace

std::vector<std::uint8_t> flate_with_up_predictor(std::span<const std::uint8_t> samples, int width, int height,
                                                  int components) {
    if (width < 1 || height < 1 || components < 1) {
        throw_not_rendered();
    }
    const std::size_t row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
    if (samples.size() != row_bytes * static_cast<std::size_t>(height)) {
        throw_not_rendered();
    }
    // One extra byte per row holds the filter tag, so a 2 by 2 RGB image needs (6 + 1) * 2 = 14
    // bytes.
    std::vector<std::uint8_t> filtered((row_bytes + 1) * static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        std::uint8_t* out = filtered.data() + y * (row_bytes + 1);
        const std::uint8_t* row = samples.data() + y * row_bytes;
        out[0] = 2;
        if (y == 0) {
            // The row above the first counts as zeros, so the differences equal the samples.
            std::copy(row, row + row_bytes, out + 1);
            continue;
        }
        const std::uint8_t* above = row - row_bytes;
        for (std::size_t i = 0; i < row_bytes; ++i) {
            // The difference wraps modulo 256: 3 below 5 is stored as 254, and decoding adds 5 to
            // get 3 again.
            out[i + 1] = static_cast<std::uint8_t>(row[i] - above[i]);
        }
    }
    // Worst-case room; compress2 then overwrites size with the real length, which the final resize
    // uses.
    uLongf size = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<std::uint8_t> compressed(size);
    if (compress2(compressed.data(), &size, filtered.data(), static_cast<uLong>(filtered.size()), 6) != Z_OK) {
        throw_not_rendered();
    }
    compressed.resize(size);
    return compressed;
}

std::string up_predictor_parms(int width, int components) {
    std::string text = "<< /Predictor 12 /Colors ";
    append_int(text, components);
    text += " /BitsPerComponent 8 /Columns ";
    append_int(text, width);
    text += " >>";
    return text;
}

}  // namespace velmor::pdf
