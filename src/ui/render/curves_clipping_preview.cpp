/*
 * Draws the clipping display by replacing each colour sample with an entry of a 256-byte table.
 * The main function brings the image to an 8-bit layout, chooses for red, green and blue either
 * the mode's table or a constant one, and runs the same row loop over the whole height or over
 * bands in parallel. Bands share only read-only tables and source pixels, and need no locking as
 * long as their row ranges do not overlap.
 */
#include "ui/render/curves_clipping_preview.h"

#include <algorithm>
#include <array>

#include "core/process/parallel_rows.h"

namespace velmor::ui {

namespace {

constexpr int kRowsPerBand = 64;
constexpr int kMaxBands = 16;

using Table = std::array<std::uint8_t, 256>;

// Levels 0 and 255 map to themselves and the 254 between them to one value: in shadows mode 0
// stays 0 while 1 to 255 give 255, in highlights mode only 255 stays lit.
[[nodiscard]] Table mode_table(CurvesClippingMode mode) noexcept {
    const std::uint8_t middle = mode == CurvesClippingMode::shadows      ? 255
                                : mode == CurvesClippingMode::highlights ? 0
                                                                         : 128;
    Table table;
    table.fill(middle);
    table[0] = 0;
    table[255] = 255;
    return table;
}

// Has to match the middle value in mode_table, so that a hidden channel looks like an unclipped
// one. With only red shown in highlights mode, (255, 255, 3) becomes (255, 0, 0).
[[nodiscard]] std::uint8_t neutral(CurvesClippingMode mode) noexcept {
    switch (mode) {
        case CurvesClippingMode::shadows:
            return 255;
        case CurvesClippingMode::highlights:
            return 0;
        case CurvesClippingMode::shadows_and_highlights:
            return 128;
    }
    return 128;
}

[[nodiscard]] bool shown(std::optional<CurvesChannel> channel, CurvesChannel colour) noexcept {
    if (!channel.has_value() || *channel == CurvesChannel::composite) {
        return true;
    }
    const auto value = static_cast<int>(*channel);
    if (value < 0 || value > 3) {
        return true;  // any other stored value shows all three
    }
    return *channel == colour;
}

}  // namespace

QImage render_curves_clipping_preview(const QImage& image, CurvesClippingMode mode,
                                      std::optional<CurvesChannel> channel, int worker_count) {
    if (image.isNull()) {
        return {};
    }
    const bool alpha = image.hasAlphaChannel();
    const QImage::Format format = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    // Both formats hold unpremultiplied colour, so a premultiplied source is converted back first
    // and the tables see real levels instead of ones scaled by alpha.
    const QImage source = image.format() == format ? image : image.convertToFormat(format);
    if (source.isNull()) {
        return {};
    }
    QImage out(source.size(), format);
    if (out.isNull()) {
        return {};
    }
    const Table mapped = mode_table(mode);
    Table hidden;
    hidden.fill(neutral(mode));
    const std::array<const Table*, 3> tables{shown(channel, CurvesChannel::red) ? &mapped : &hidden,
                                             shown(channel, CurvesChannel::green) ? &mapped : &hidden,
                                             shown(channel, CurvesChannel::blue) ? &mapped : &hidden};
    const int bytes = alpha ? 4 : 3;
    const int width = source.width();
    const int height = source.height();
    // Rows are taken up front so that no band copies the shared image.
    const uchar* from = source.constBits();
    uchar* to = out.bits();
    // Rows are stepped by stride because QImage pads them to four bytes: five RGB888 pixels take
    // 15 bytes in a 16-byte row.
    const qsizetype in_stride = source.bytesPerLine();
    const qsizetype out_stride = out.bytesPerLine();
    const auto rows = [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const uchar* in = from + y * in_stride;
            uchar* q = to + y * out_stride;
            for (int x = 0; x < width; ++x, in += bytes, q += bytes) {
                q[0] = (*tables[0])[in[0]];
                q[1] = (*tables[1])[in[1]];
                q[2] = (*tables[2])[in[2]];
                if (alpha) {
                    q[3] = in[3];
                }
            }
        }
    };
    const int bands = curves_clipping_band_count(height, worker_count);
    if (bands <= 1) {
        rows(0, height);
    } else {
        parallel_for_row_bands(height, bands, kRowsPerBand, rows);
    }
    return out;
}

int curves_clipping_band_count(int height, int worker_count) noexcept {
    // The division drops a partial band: 200 rows with 8 workers make 3 bands. 63 rows give 0,
    // which the outer max raises to 1, as it does a worker_count of zero or less.
    return std::max(1, std::min({height / kRowsPerBand, worker_count, kMaxBands}));
}

QImage render_curves_clipping_preview(const QImage& image, CurvesClippingMode mode,
                                      std::optional<CurvesChannel> channel) {
    return render_curves_clipping_preview(image, mode, channel, 1);
}

}  // namespace velmor::ui
