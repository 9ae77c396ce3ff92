/*
 * Reverses the row predictors that were applied before compression, which store samples as
 * differences from their neighbours. undo_predictor works out the row and pixel sizes in bytes and
 * passes them to undo_tiff, which changes the buffer in place, or to undo_png, which builds a new
 * one without the row type bytes. Both go from left to right, because a sample is restored from
 * neighbours that are already restored.
 */
#include "formats/pdf/stream_filters.h"

#include <algorithm>
#include <cstdlib>

namespace velmor::pdf {

namespace {

// Picks the neighbour closest to left + up - up_left. With left 100, up 50 and up_left 60 the
// estimate is 90, the distances are 10, 40 and 30, and left wins. Ties go to left, then up;
// another order would pick bytes the encoder did not use.
std::uint8_t paeth(int left, int up, int up_left) {
    const int estimate = left + up - up_left;
    const int to_left = std::abs(estimate - left);
    const int to_up = std::abs(estimate - up);
    const int to_up_left = std::abs(estimate - up_left);
    if (to_left <= to_up && to_left <= to_up_left) {
        return static_cast<std::uint8_t>(left);
    }
    return static_cast<std::uint8_t>(to_up <= to_up_left ? up : up_left);
}

void undo_tiff(std::vector<std::uint8_t>& data, std::size_t row_bytes, std::size_t pixel_bytes, int bits,
               std::size_t colors) {
    for (std::size_t row = 0; row < data.size(); row += row_bytes) {
        const std::size_t end = std::min(data.size(), row + row_bytes);
        if (bits == 8) {
            // The first pixel of a row has no left neighbour and stays as stored. With one-byte
            // pixels the row 10, 5, 251 becomes 10, 15, 10, as sums wrap at 256.
            for (std::size_t i = row + pixel_bytes; i < end; ++i) {
                data[i] = static_cast<std::uint8_t>(data[i] + data[i - pixel_bytes]);
            }
        } else {
            // Big-endian 16-bit samples; a sample cut by the end stays as it is.
            for (std::size_t i = row + 2 * colors; i + 1 < end; i += 2) {
                const unsigned left = (unsigned{data[i - 2 * colors]} << 8) | data[i - 2 * colors + 1];
                // The sum may need a 17th bit, which the two narrowing casts below drop.
                const unsigned sample = ((unsigned{data[i]} << 8) | data[i + 1]) + left;
                data[i] = static_cast<std::uint8_t>(sample >> 8);
                data[i + 1] = static_cast<std::uint8_t>(sample);
            }
        }
    }
}

// Rows of one filter-type byte and row_bytes of data; the row above is the
// previous row already written to `out`.
std::vector<std::uint8_t> undo_png(const std::vector<std::uint8_t>& data, std::size_t row_bytes,
                                   std::size_t pixel_bytes) {
    std::vector<std::uint8_t> out;
    out.reserve(data.size());
    std::size_t at = 0;
    // A row needs its type byte and at least one data byte, so a single trailing byte is ignored.
    while (data.size() - at >= 2) {
        const std::uint8_t type = data[at++];
        // The last row may be short; the rows before it are full, which is why going back
        // row_bytes in the output finds the byte above.
        const std::size_t length = std::min(row_bytes, data.size() - at);
        const std::size_t row_start = out.size();
        const bool has_row_above = row_start >= row_bytes;
        for (std::size_t i = 0; i < length; ++i) {
            const int raw = data[at + i];
            const int left = i >= pixel_bytes ? out[row_start + i - pixel_bytes] : 0;
            const int up = has_row_above ? out[row_start + i - row_bytes] : 0;
            const int up_left = has_row_above && i >= pixel_bytes ? out[row_start + i - row_bytes - pixel_bytes] : 0;
            int value = raw;
            switch (type) {
            case 1:
                value = raw + left;
                break;
            case 2:
                value = raw + up;
                break;
            case 3:
                // The sum is taken in int: 200 and 100 average to 150, where a byte sum would wrap
                // to 44 and give 22.
                value = raw + (left + up) / 2;
                break;
            case 4:
                value = raw + paeth(left, up, up_left);
                break;
            // Type 0 and unknown types keep the stored byte.
            default:
                break;
            }
            out.push_back(static_cast<std::uint8_t>(value));
        }
        at += length;
    }
    return out;
}

}  // namespace

DecodeResult undo_predictor(std::vector<std::uint8_t> data, int predictor, int colors, int bits_per_component,
                            int columns) {
    DecodeResult result;
    if (predictor <= 1) {
        result.data = std::move(data);
        return result;
    }
    const auto color_count = static_cast<std::size_t>(std::clamp(colors, 1, 32));
    const int bits = std::clamp(bits_per_component, 1, 16);
    const auto column_count = static_cast<std::size_t>(std::max(columns, 1));
    // Both sizes round up to whole bytes. Five columns of three 4-bit colors are 60 bits, so a row
    // takes 8 bytes, and a 12-bit pixel counts as 2.
    const std::size_t row_bytes = (column_count * color_count * static_cast<std::size_t>(bits) + 7) / 8;
    const std::size_t pixel_bytes = (color_count * static_cast<std::size_t>(bits) + 7) / 8;
    if (predictor == 2) {
        if (bits == 8 || bits == 16) {
            undo_tiff(data, row_bytes, pixel_bytes, bits, color_count);
        } else {
            result.warning = "a TIFF predictor with sub-byte samples was left undecoded";
        }
        result.data = std::move(data);
        return result;
    }
    result.data = undo_png(data, row_bytes, pixel_bytes);
    return result;
}

}  // namespace velmor::pdf
