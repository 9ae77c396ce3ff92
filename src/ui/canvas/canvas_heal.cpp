// The heal engine shared by spot healing, content-aware move and remove
// object: the masked pixels take the texture of their mapped source pixels,
// and the difference between target and source, known on the unmasked
// pixels around them, is stretched over them as a smooth membrane so that
// colour and tone join their surroundings.

#include <QImage>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/color/blend_maths.h"
#include "core/edit/edit_target_growth.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/retouch/heal_membrane.h"
#include "core/retouch/palette_lut.h"
#include "core/retouch/spot_heal_source_map.h"
#include "ui/canvas/canvas_edit_options.h"
#include "ui/canvas/canvas_processing_scope.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/heal_bands_p.h"

namespace velmor::ui {

namespace {

// Set while a deep layer is healed through its narrowed 8-bit copy: the
// narrowed edit holds the layer to the end, so no tick may let a queued
// request remove it meanwhile.
int narrowed_heal_nesting = 0;

// Raises the counter for one scope and lowers it on every way out. Copying is deleted because a
// copy would lower the counter without having raised it.
struct NarrowedHealNesting {
    NarrowedHealNesting() { ++narrowed_heal_nesting; }
    ~NarrowedHealNesting() { --narrowed_heal_nesting; }
    NarrowedHealNesting(const NarrowedHealNesting&) = delete;
    NarrowedHealNesting& operator=(const NarrowedHealNesting&) = delete;
};

}  // namespace

// Returns the bounding rectangle of the pixels written, or an invalid one. A nonzero mask byte
// marks a pixel to heal, and its value is also the strength of the write. Differences are gathered
// on the unmasked pixels of the rectangle, spread over the masked ones by the membrane solver and
// added to the source texture while writing. A rectangle without an unmasked margin offers no
// known differences to spread.
QRect CanvasWidget::heal_mask_from_surroundings(QRect rect, const std::vector<std::uint8_t>& mask, const QImage& sample,
                                                const SpotHealSourceMap& map, Layer& layer, bool respect_selection,
                                                int edge_band) {
    // The format matters because samples are read as four bytes per pixel in RGBA order, and the
    // mask must hold one byte for each pixel of the rectangle.
    if (document_ == nullptr || rect.isEmpty() || sample.isNull() || sample.format() != QImage::Format_RGBA8888 ||
        mask.size() != static_cast<std::size_t>(rect.width()) * static_cast<std::size_t>(rect.height())) {
        return QRect();
    }
    const auto heal_narrowed = [&]() {
        QRect inner;
        {
            // The order of these two objects counts: the narrowed edit is destroyed first, while
            // the nesting counter is still raised. Closing the scope before the announcement below
            // means the edit on the deep layer has ended by then.
            const NarrowedHealNesting nesting;
            const NarrowedLayerEdit narrowed(layer, {});
            inner = heal_mask_from_surroundings(rect, mask, sample, map, layer, respect_selection, edge_band);
        }
        if (inner.isValid()) {
            active_edit_target_changed_impl(QRegion(inner), DocumentChangeReason::StrokeFinished);
        }
        return inner;
    };
    if (!layer.pixels().empty() && layer.pixels().format().depth != BitDepth::u8) {
        return heal_narrowed();
    }

    const int w = rect.width();
    const int h = rect.height();
    QRect written;
    {
        const CanvasProcessingScope processing(this);
        const PaletteSnapContext* snap = palette_snap_for_edits();
        const bool lock = active_layer_locks_transparent_pixels();
        // With transparency locked the layer is not enlarged, and masked pixels outside its bounds
        // are skipped when writing.
        if (!lock) {
            expand_layer_to_include_rect(layer, velmor::Rect{rect.x(), rect.y(), w, h}, document_->color_state().depth);
        }
        // Reached when a locked layer has no pixels, since nothing was allowed to grow it.
        if (layer.pixels().empty()) {
            return QRect();
        }
        if (layer.pixels().format().depth != BitDepth::u8) {
            return heal_narrowed();  // an empty layer grew at the document's depth
        }
        const velmor::Rect bounds = layer.bounds();
        const int channels = layer.pixels().format().channel_count;
        if (channels < 3) {
            return QRect();
        }
        const std::size_t stride = layer.pixels().stride_bytes();
        // The smaller of document and sample sets the limit, and coordinates beyond it repeat the
        // border: a source at x -5 reads column 0.
        const int max_x = std::min(document_->width(), sample.width()) - 1;
        const int max_y = std::min(document_->height(), sample.height()) - 1;
        const unsigned char* sample_bits = sample.constBits();
        const auto sample_stride = static_cast<std::size_t>(sample.bytesPerLine());
        const auto sample_at = [&](int x, int y) {
            x = std::clamp(x, 0, std::max(max_x, 0));
            y = std::clamp(y, 0, std::max(max_y, 0));
            return sample_bits + static_cast<std::size_t>(y) * sample_stride + static_cast<std::size_t>(x) * 4;
        };
        const auto index = [w](int x, int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x; };

        // One translucent sample, at a pixel or at its source, turns the whole call to the alpha path.
        bool alpha_path = false;
        // A layer without an alpha channel has nowhere to store a healed alpha, so translucency in
        // the sample is not looked for.
        if (channels >= 4 && h >= 1) {
            for (int y = 0; y < h && !alpha_path; ++y) {
                for (int x = 0; x < w; ++x) {
                    const int px = rect.x() + x;
                    const int py = rect.y() + y;
                    const SpotHealSourceMap::Point s = map.map(px, py);
                    if (sample_at(px, py)[3] < 255 || sample_at(s.x, s.y)[3] < 255) {
                        alpha_path = true;
                        break;
                    }
                }
            }
        }

        std::vector<std::uint8_t> healed(mask.size());
        std::vector<short> offsets(mask.size() * 3, 0);
        // One alpha difference per pixel is kept in the first of three slots, because the solver
        // and the fade work on the same three-value layout as for colour.
        std::vector<short> alpha_offsets(alpha_path ? mask.size() * 3 : 0, 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::size_t i = index(x, y);
                // The solver takes 1 as unknown and 0 as known. Known pixels carry target minus
                // source: a target of 120 over a source of 100 stores 20, and where the membrane
                // still holds 20, a source of 90 is written as 110.
                healed[i] = mask[i] != 0 ? 1 : 0;
                if (mask[i] != 0) {
                    continue;
                }
                const int px = rect.x() + x;
                const int py = rect.y() + y;
                const SpotHealSourceMap::Point sp = map.map(px, py);
                const std::uint8_t* t = sample_at(px, py);
                const std::uint8_t* s = sample_at(sp.x, sp.y);
                if (alpha_path) {
                    const std::array<int, 4> o = heal_alpha_offsets(heal_floats(t), heal_floats(s), 1.0f);
                    for (int c = 0; c < 3; ++c) {
                        offsets[i * 3 + c] = static_cast<short>(o[static_cast<std::size_t>(c)]);
                    }
                    alpha_offsets[i * 3] = static_cast<short>(o[3]);
                } else {
                    for (int c = 0; c < 3; ++c) {
                        offsets[i * 3 + c] = static_cast<short>(t[c] - s[c]);
                    }
                }
            }
        }

        // A tick may run queued requests: the layer is looked up again after each.
        Document* const document = document_;
        // The id is read while the layer surely exists. Comparing the address as well makes a
        // different layer object under the same id count as gone.
        const std::uint64_t layer_id = layer.id();
        const auto layer_still_here = [this, document, layer_id, &layer]() {
            return document_ == document && document->find_layer(layer_id) == &layer;
        };
        bool gone = false;
        const auto tick = [&]() {
            if (narrowed_heal_nesting > 0) {
                return true;
            }
            tick_processing_operation();
            gone = !layer_still_here();
            return !gone;
        };
        // The tick comes before the pixel address is taken, and nothing may touch the layer if it
        // fails.
        if (!tick()) {
            return QRect();
        }
        // Colour and alpha are solved separately over the same unknown area, replacing the zeros
        // at masked pixels with values that continue the known ones.
        solve_heal_membrane(healed.data(), w, h, offsets.data());
        if (alpha_path) {
            solve_heal_membrane(healed.data(), w, h, alpha_offsets.data());
        }
        if (edge_band >= 1) {
            fade_heal_offsets_to_edge_band(healed.data(), w, h, offsets.data(), edge_band);
            if (alpha_path) {
                fade_heal_offsets_to_edge_band(healed.data(), w, h, alpha_offsets.data(), edge_band);
            }
        }
        const bool respect = respect_selection && has_selection();
        std::uint8_t* base = layer.pixels().data().data();
        const Rect layer_rect{bounds.x, bounds.y, layer.pixels().width(), layer.pixels().height()};

        // Handles one band of rows and returns the rectangle it wrote. A band with report set
        // ticks before each row and then fetches the pixel address again, as a request run by the
        // tick may have replaced the buffer. If the layer has gone, the band stops and the flag
        // makes the caller drop the result.
        const auto rows = [&](int first, int end, bool report) {
            WrittenPixels written_pixels;
            for (int y = first; y < end; ++y) {
                if (report) {
                    if (!tick()) {
                        break;
                    }
                    base = layer.pixels().data().data();
                }
                const int py = rect.y() + y;
                for (int x = 0; x < w; ++x) {
                    const std::size_t i = index(x, y);
                    const int m = mask[i];
                    const int px = rect.x() + x;
                    if (m == 0 || !layer_rect.contains(px, py)) {
                        continue;
                    }
                    // Mask and selection multiply: 128 in both gives about 0.502 times 0.502, or
                    // 0.25.
                    float weight = static_cast<float>(m) / 255.0f;
                    if (respect) {
                        weight *= static_cast<float>(selection_alpha_at(QPoint(px, py))) / 255.0f;
                    }
                    if (!(weight > 0.0f)) {
                        continue;
                    }
                    if (snap != nullptr) {
                        // With a palette there are no partial writes: a pixel below the minimum
                        // coverage is left alone, and any other takes the healed colour at full
                        // weight.
                        if (weight < snap->min_coverage) {
                            continue;
                        }
                        weight = 1.0f;
                    }
                    std::uint8_t* d = base + static_cast<std::size_t>(py - bounds.y) * stride +
                                      static_cast<std::size_t>(px - bounds.x) * static_cast<std::size_t>(channels);
                    // Under the transparency lock, pixels that are fully transparent stay
                    // untouched.
                    if (channels >= 4 && lock && d[3] == 0) {
                        continue;
                    }
                    const SpotHealSourceMap::Point sp = map.map(px, py);
                    const std::uint8_t* s = sample_at(sp.x, sp.y);
                    std::array<std::uint8_t, 4> o{};
                    if (alpha_path) {
                        const std::array<float, 4> v =
                            heal_with_alpha(heal_floats(s), &offsets[i * 3], alpha_offsets[i * 3], 1.0f, false);
                        for (std::size_t c = 0; c < 4; ++c) {
                            o[c] = static_cast<std::uint8_t>(clamp_byte(v[c]));
                        }
                    } else {
                        // The sum can leave the byte range, as with a source of 250 and an offset
                        // of 20, so it is clamped. Alpha comes straight from the source on this
                        // path.
                        for (int c = 0; c < 3; ++c) {
                            o[static_cast<std::size_t>(c)] =
                                static_cast<std::uint8_t>(clamp_byte(static_cast<float>(offsets[i * 3 + c] + s[c])));
                        }
                        o[3] = s[3];
                    }
                    // Only pixels for which the write reports true enlarge the returned rectangle.
                    if (write_healed_pixel(d, o, weight, channels, lock, snap)) {
                        written_pixels.add(px, py);
                    }
                }
            }
            return written_pixels.rect();
        };
        written = run_heal_row_bands(h, static_cast<std::int64_t>(w) * h, rows);
        if (gone) {
            return QRect();
        }
    }
    if (written.isValid()) {
        active_edit_target_changed_impl(QRegion(written), DocumentChangeReason::StrokeFinished);
    } else {
        // The stroke's end is announced even when no pixel was written, here without a region. By
        // then the layer may already have been enlarged.
        notify_document_changed(DocumentChangeReason::StrokeFinished);
    }
    return written;
}

}  // namespace velmor::ui
