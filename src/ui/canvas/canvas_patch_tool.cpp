// The Patch tool's and content-aware move's drag of the selection. The patch
// rebuilds the selection from the texture at the drop (Source) or copies the
// selection's texture there (Destination), healed into the target's tone;
// content-aware move fills the spot the object leaves and writes the object
// at the drop with its rim blended into the new background.

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointer>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <future>
#include <memory>
#include <numbers>
#include <optional>

#include "core/color/blend_maths.h"
#include "core/edit/edit_target_growth.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/environment.h"
#include "core/retouch/exemplar_inpaint.h"
#include "core/retouch/heal_membrane.h"
#include "core/retouch/palette_lut.h"
#include "core/retouch/spot_heal_source_map.h"
#include "ui/canvas/canvas_edit_options.h"
#include "ui/canvas/canvas_view_transform.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/drag_geometry.h"
#include "ui/canvas/heal_bands_p.h"
#include "ui/selection/mask_region.h"
#include "ui/selection/selection_outline.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {

namespace {

// How long each poll waits for the worker before control goes back to the canvas's wait.
constexpr int kPollMs = 16;

// Gives the free functions and the methods here one fixed translation context.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

[[nodiscard]] Rect core_rect(const QRect& r) noexcept { return Rect{r.x(), r.y(), r.width(), r.height()}; }

// Row-major index; both factors are widened before multiplying so that large images don't overflow
// int.
[[nodiscard]] std::size_t cell(int x, int y, int width) noexcept {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

// Each output is the truncated mean of its inputs within radius, the window
// cut at the line's ends; three interleaved channels, horizontal then vertical.
void box_blur_rgb(std::vector<std::uint8_t>& plane, int width, int height, int radius) {
    std::vector<std::uint8_t> line;
    const auto pass = [&](int count, int lines, auto&& at) {
        // Each line is copied out first, because the results overwrite the plane in place while
        // the sliding sum still needs the old values.
        line.resize(static_cast<std::size_t>(count) * 3);
        for (int l = 0; l < lines; ++l) {
            for (int i = 0; i < count; ++i) {
                std::memcpy(&line[static_cast<std::size_t>(i) * 3], at(l, i), 3);
            }
            std::array<int, 3> sum{};
            // The sum starts as the window of element 0, which is cut to the line when the radius
            // is longer than it.
            const int first_end = std::min(radius, count - 1);
            for (int i = 0; i <= first_end; ++i) {
                for (int c = 0; c < 3; ++c) {
                    sum[static_cast<std::size_t>(c)] += line[static_cast<std::size_t>(i) * 3 + c];
                }
            }
            for (int i = 0; i < count; ++i) {
                // The divisor is the true window size: with radius 2 and five elements, the first
                // divides by 3 and the middle one by 5. The sum moves on only after the output is
                // written.
                const int lo = std::max(0, i - radius);
                const int hi = std::min(count - 1, i + radius);
                std::uint8_t* out = at(l, i);
                for (int c = 0; c < 3; ++c) {
                    out[c] = static_cast<std::uint8_t>(sum[static_cast<std::size_t>(c)] / (hi - lo + 1));
                }
                if (i + radius + 1 < count) {
                    for (int c = 0; c < 3; ++c) {
                        sum[static_cast<std::size_t>(c)] += line[static_cast<std::size_t>(i + radius + 1) * 3 + c];
                    }
                }
                if (i - radius >= 0) {
                    for (int c = 0; c < 3; ++c) {
                        sum[static_cast<std::size_t>(c)] -= line[static_cast<std::size_t>(i - radius) * 3 + c];
                    }
                }
            }
        }
    };
    pass(width, height, [&](int y, int x) { return &plane[cell(x, y, width) * 3]; });
    // The vertical pass runs on the horizontal pass's output; together they average over a
    // rectangle at a cost that doesn't grow with the radius.
    pass(height, width, [&](int x, int y) { return &plane[cell(x, y, width) * 3]; });
}

// Every zero byte within `reach` (a square window) of a non-zero byte becomes
// 255; non-zero bytes keep their value. Separable: rows, then columns.
[[nodiscard]] std::vector<std::uint8_t> dilated(const std::vector<std::uint8_t>& mask, int width, int height,
                                                int reach) {
    std::vector<std::uint8_t> rows(mask.size(), 0);
    for (int y = 0; y < height; ++y) {
        // Far enough left that x = 0 is reach + 1 away and so isn't marked. The right-hand start,
        // width + reach, does the same for the last column. With reach 2, a single set byte at x =
        // 5 marks 3 to 7.
        int last = -1 - reach;  // the nearest non-zero to the left
        for (int x = 0; x < width; ++x) {
            if (mask[cell(x, y, width)] != 0) {
                last = x;
            }
            rows[cell(x, y, width)] = x - last <= reach ? 1 : 0;
        }
        last = width + reach;
        for (int x = width - 1; x >= 0; --x) {
            if (mask[cell(x, y, width)] != 0) {
                last = x;
            }
            if (last - x <= reach) {
                rows[cell(x, y, width)] = 1;
            }
        }
    }
    // Starts from the mask itself, and only zeros are changed below, so a soft edge value such as
    // 40 survives.
    std::vector<std::uint8_t> out(mask);
    for (int x = 0; x < width; ++x) {
        int last = -1 - reach;
        std::vector<bool> near(static_cast<std::size_t>(height), false);
        for (int y = 0; y < height; ++y) {
            // Reads the widened rows rather than the mask, which is what makes the reach a full
            // square with its corners.
            if (rows[cell(x, y, width)] != 0) {
                last = y;
            }
            near[static_cast<std::size_t>(y)] = y - last <= reach;
        }
        last = height + reach;
        for (int y = height - 1; y >= 0; --y) {
            if (rows[cell(x, y, width)] != 0) {
                last = y;
            }
            if ((near[static_cast<std::size_t>(y)] || last - y <= reach) && out[cell(x, y, width)] == 0) {
                out[cell(x, y, width)] = 255;
            }
        }
    }
    return out;
}

// Runs `work` on a worker behind the canvas's processing overlay, showing
// `message` with the percentage the worker stores.
template <typename Result, typename Work>
Result run_with_percent(CanvasWidget& canvas, const QString& message, Work work) {
    // Shared with the worker, as is the promise, so both stay alive even if this function leaves
    // early. -1 means that no percentage has been stored yet.
    auto percent = std::make_shared<std::atomic<int>>(-1);
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> outcome = promise->get_future();
    // Events may run during the wait and the canvas may be destroyed by them, so it is checked
    // through this pointer before later calls.
    QPointer<CanvasWidget> self(&canvas);
    canvas.begin_processing_operation(message, -1);
    try {
        run_tracked_background_worker([percent, promise, work = std::move(work)] {
            // An exception on the worker is carried through the promise and thrown again by
            // outcome.get() on the waiting side, where the outer catch ends the overlay before
            // passing it on.
            try {
                promise->set_value(work(*percent));
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        int shown = -1;
        (void)canvas.wait_for_processing_operation(
            [&] {
                const int value = percent->load();
                // The message is set only when the number changes, not at each poll.
                if (self && value >= 0 && value != shown) {
                    shown = value;
                    canvas.set_processing_operation_message(QStringLiteral("%1 %2%").arg(message).arg(value));
                }
                return outcome.wait_for(std::chrono::milliseconds(kPollMs)) == std::future_status::ready;
            },
            true);
        Result result = outcome.get();
        if (self) {
            canvas.end_processing_operation();
        }
        return result;
    } catch (...) {
        if (self) {
            canvas.end_processing_operation();
        }
        throw;
    }
}

// Runs `write` on the layer behind the processing indicator; a deeper layer
// is written through its narrowed 8-bit copy, whose end refreshes `written`.
template <typename Write>
void write_behind_indicator(CanvasWidget& canvas, Layer& layer, QRect written, Write&& write) {
    // Declared before the indicator begins, so it is destroyed after the indicator ends, on the
    // throwing path too. An empty layer is left out here; write_patch_heal narrows it once it has
    // grown.
    std::optional<NarrowedLayerEdit> narrowed;
    if (!layer.pixels().empty() && layer.pixels().format().depth != BitDepth::u8) {
        narrowed.emplace(layer, [&canvas, written] {
            canvas.active_edit_target_changed_impl(QRegion(written), DocumentChangeReason::StrokeFinished);
        });
    }
    canvas.begin_processing_operation(QString(), -1);
    try {
        write();
    } catch (...) {
        canvas.end_processing_operation();
        throw;
    }
    canvas.end_processing_operation();
}

}  // namespace

// ---- The drag.

bool CanvasWidget::begin_patch_tool_drag(QPoint document_point) {
    if (document_ == nullptr || selection_region_.isEmpty()) {
        return false;
    }
    // Cut to the canvas so that the rows read from the snapshot below lie inside it.
    const QRect rect = selection_region_.boundingRect().intersected(document_rect());
    if (rect.isEmpty()) {
        return false;
    }
    QImage source = retouch_source_snapshot();
    if (source.isNull()) {
        return false;
    }
    // The loops here and in write_patch_heal read four bytes per pixel with alpha last.
    if (source.format() != QImage::Format_RGBA8888) {
        source = source.convertToFormat(QImage::Format_RGBA8888);
    }
    QImage mask;
    // A hard selection can be turned into a mask straight from its region; a soft one needs its
    // alpha read pixel by pixel.
    if (!selection_has_partial_alpha()) {
        mask = hard_mask_from_region(selection_region_, rect);
    } else {
        mask = QImage(rect.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < rect.height(); ++y) {
            std::uint8_t* row = mask.scanLine(y);
            for (int x = 0; x < rect.width(); ++x) {
                row[x] = selection_alpha_at(QPoint(rect.x() + x, rect.y() + y));
            }
        }
    }
    if (mask.isNull()) {
        return false;
    }
    QImage preview(rect.size(), QImage::Format_RGBA8888);
    preview.fill(Qt::transparent);
    for (int y = 0; y < rect.height(); ++y) {
        const std::uint8_t* coverage = mask.constScanLine(y);
        const std::uint8_t* from = source.constScanLine(rect.y() + y) + static_cast<std::ptrdiff_t>(rect.x()) * 4;
        std::uint8_t* to = preview.scanLine(y);
        for (int x = 0; x < rect.width(); ++x) {
            if (coverage[x] == 0) {
                continue;
            }
            std::memcpy(to + x * 4, from + x * 4, 3);
            // The selection's coverage scales the alpha while the colour stays unmultiplied:
            // coverage 128 over alpha 200 gives 100.
            to[x * 4 + 3] = static_cast<std::uint8_t>(coverage[x] * from[x * 4 + 3] / 255);
        }
    }
    patch_drag_.outline.clear();
    for (const OutlineLoop& loop : trace_selection_outlines(selection_region_)) {
        patch_drag_.outline.push_back(loop.polygon);
    }
    // The moves come last because the preview loop still reads the source and the mask.
    patch_drag_.source = std::move(source);
    patch_drag_.rect = rect;
    patch_drag_.mask = std::move(mask);
    patch_drag_.preview = std::move(preview);
    patch_drag_.start = document_point;
    patch_drag_.offset = QPoint();
    patch_drag_.active = true;
    // Fixed at the press, so the release commits the kind of drag that was begun even if the tool
    // changes meanwhile.
    patch_drag_.content_aware = tool_ == CanvasTool::ContentAwareMove;
    setCursor(Qt::SizeAllCursor);
    return true;
}

void CanvasWidget::update_patch_tool_drag(QPoint document_point) {
    if (!patch_drag_.active || document_ == nullptr) {
        return;
    }
    // The pointer is clamped to the document, but the dragged rectangle may still hang over the
    // edge; the commit cuts it there.
    const QPoint offset = clamped_document_point(*document_, document_point) - patch_drag_.start;
    if (offset == patch_drag_.offset) {
        return;
    }
    QRect dirty;
    // Three places need repainting: the selection's own, the one being left and the new one. The
    // margin of two widget pixels leaves room for the outline.
    for (const QRect& r :
         {patch_drag_.rect, patch_drag_.rect.translated(patch_drag_.offset), patch_drag_.rect.translated(offset)}) {
        dirty |= widget_rect_for_document_rect(r).adjusted(-2, -2, 2, 2);
    }
    update(dirty);
    patch_drag_.offset = offset;
}

// Takes in the final pointer position first, then decides between a commit and a click.
void CanvasWidget::release_patch_tool_drag(QPoint document_point) {
    if (!patch_drag_.active) {
        return;
    }
    update_patch_tool_drag(document_point);
    const QPoint offset = patch_drag_.offset;
    // The distance in widget pixels, summed over both axes, so the threshold feels the same at
    // each zoom: 30 document pixels at zoom 0.25 count as 7.5. A shorter drag is dropped and the
    // document stays as it was.
    const double travelled = (std::abs(offset.x()) + std::abs(offset.y())) * std::max(zoom(), 1e-6);
    if (!offset.isNull() && travelled >= QApplication::startDragDistance()) {
        commit_patch_tool_drag();
    } else {
        cancel_patch_tool_drag();
        update();
    }
}

void CanvasWidget::cancel_patch_tool_drag() {
    const bool was_active = patch_drag_.active;
    // Resets the whole drag, images included. commit_patch_tool_drag therefore copies what it
    // needs before calling this.
    patch_drag_ = PatchDrag{};
    if (was_active) {
        update_tool_cursor();
    }
}

// Works out where to write and where to sample, then hands over to write_patch_heal, or to
// commit_content_aware_move for that tool. The drag is over before the edit starts, so events run
// during the edit find no active drag.
void CanvasWidget::commit_patch_tool_drag() {
    const QPoint offset = patch_drag_.offset;
    const QRect rect = patch_drag_.rect;
    const QImage mask_image = patch_drag_.mask;
    const QImage sample = patch_drag_.source;
    const PatchToolMode mode = patch_tool_mode();
    const bool transparent = patch_tool_transparent();
    const bool content_aware = patch_drag_.content_aware;
    cancel_patch_tool_drag();
    if (document_ == nullptr || mask_image.isNull() || sample.isNull() || !rect.isValid() || offset.isNull()) {
        update();
        return;
    }
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(rect.width()) * static_cast<std::size_t>(rect.height()));
    std::int64_t count = 0;
    for (int y = 0; y < rect.height(); ++y) {
        const std::uint8_t* row = mask_image.constScanLine(y);
        // Copied row by row because QImage pads its scan lines, while the heal code expects rows
        // packed at the rectangle's width.
        std::copy_n(row, rect.width(), mask.begin() + static_cast<std::ptrdiff_t>(cell(0, y, rect.width())));
        // The number of selected pixels, soft ones included. Zero ends the commit before an edit
        // is opened.
        count += std::count_if(row, row + rect.width(), [](std::uint8_t v) { return v != 0; });
    }
    if (count == 0) {
        update();
        return;
    }
    if (content_aware) {
        commit_content_aware_move(offset, rect, mask, count, sample);
        return;
    }
    const bool destination = mode == PatchToolMode::Destination;
    const QPoint target_shift = destination ? offset : QPoint();
    // A written pixel p is sampled at p + sample_shift. With an offset of 40 to the right, Source
    // writes x = 100 from x = 140, and Destination writes x = 140 from x = 100.
    const QPoint sample_shift = destination ? -offset : offset;
    const QRect written = rect.translated(target_shift).intersected(document_rect());
    // The empty check comes first, so a drop wholly outside the canvas opens no edit.
    if (written.isEmpty() || !begin_edit(translated("Patch"))) {
        update();
        return;
    }
    if (active_pixel_layer() == nullptr || !document_->active_layer_id()) {
        return;
    }
    Layer* layer = document_->find_layer(*document_->active_layer_id());
    if (layer == nullptr) {
        return;
    }
    write_behind_indicator(*this, *layer, written, [&] {
        // The snapshot serves as both sample and target, so overlapping areas read the pixels from
        // before the edit, never ones just written. The final 0 means no edge band.
        write_patch_heal(*layer, rect, mask, count, target_shift, sample_shift, sample, sample, transparent, 0);
        if (destination) {
            move_selection_with_patch_drop(offset, translated("Patch"));
        }
    });
    active_edit_target_changed_impl(QRegion(written), DocumentChangeReason::StrokeFinished);
    update();
}

// ---- The patch heal engine.

void CanvasWidget::write_patch_heal(Layer& layer, QRect mask_rect, const std::vector<std::uint8_t>& mask,
                                    std::int64_t count, QPoint target_shift, QPoint sample_shift, const QImage& sample,
                                    const QImage& target, bool transparent, int edge_band) {
    if (document_ == nullptr || sample.isNull() || target.isNull() || sample.format() != QImage::Format_RGBA8888 ||
        target.format() != QImage::Format_RGBA8888 ||
        mask.size() != static_cast<std::size_t>(mask_rect.width()) * static_cast<std::size_t>(mask_rect.height())) {
        return;
    }
    const QRect doc = document_rect();
    const QRect written = mask_rect.translated(target_shift).intersected(doc);
    if (written.isEmpty()) {
        return;
    }
    const bool lock = active_layer_locks_transparent_pixels();
    // Growing would add only transparent pixels, which a locked layer refuses to have painted, so
    // a locked layer keeps its size.
    if (!lock) {
        expand_layer_to_include_rect(layer, core_rect(written), document_->color_state().depth);
    }
    if (layer.pixels().empty() || layer.pixels().format().channel_count < 3) {
        return;
    }
    // Runs the same call again on the narrowed layer, which then takes the 8-bit path below.
    if (layer.pixels().format().depth != BitDepth::u8) {
        // An empty layer grew at the document's depth.
        const NarrowedLayerEdit narrowed(layer, {});
        write_patch_heal(layer, mask_rect, mask, count, target_shift, sample_shift, sample, target, transparent,
                         edge_band);
        return;
    }
    const PaletteSnapContext* snap = palette_snap_for_edits();
    const int channels = layer.pixels().format().channel_count;
    const std::size_t stride = layer.pixels().stride_bytes();
    const velmor::Rect bounds = layer.bounds();
    const Rect layer_rect{bounds.x, bounds.y, layer.pixels().width(), layer.pixels().height()};

    // The diameter of a circle with the mask's area: 1000 pixels give 36. It only sets the blur
    // radius in transparent mode, where 36 leads to (36 + 3) / 4 = 9.
    int diameter = static_cast<int>(std::lround(2.0 * std::sqrt(static_cast<double>(count) / std::numbers::pi)));
    if (diameter < 5) {
        diameter = 4;
    }
    // One pixel wider than the written area, because the solve needs a ring of unmasked pixels to
    // take its differences from. At the canvas edge there is no such pixel and the ring is cut.
    const QRect area = written.adjusted(-1, -1, 1, 1).intersected(doc);
    const int vw = area.width();
    const int vh = area.height();
    const QPoint mask_origin = mask_rect.topLeft() + target_shift;
    // Coverage at a document position, and zero outside the mask, which makes the added ring count
    // as unmasked.
    const auto mask_at = [&](int x, int y) -> int {
        const int mx = x - mask_origin.x();
        const int my = y - mask_origin.y();
        if (mx < 0 || my < 0 || mx >= mask_rect.width() || my >= mask_rect.height()) {
            return 0;
        }
        return mask[cell(mx, my, mask_rect.width())];
    };
    // Positions off the canvas read the nearest edge pixel, so the ring still has values when the
    // sample lies partly outside. Pixels to be written are stricter: the row loop skips those
    // whose sample is off the canvas.
    const auto pixel_of = [&](const QImage& image, int x, int y) {
        x = std::clamp(x, 0, std::min(doc.width(), image.width()) - 1);
        y = std::clamp(y, 0, std::min(doc.height(), image.height()) - 1);
        return image.constBits() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.bytesPerLine()) +
               static_cast<std::size_t>(x) * 4;
    };
    const std::size_t cells = static_cast<std::size_t>(vw) * static_cast<std::size_t>(vh);

    std::vector<std::uint8_t> blurred;
    if (transparent) {
        const int radius = std::max((std::min(diameter, 1024) + 3) / 4, 2);
        // Holds the sample's pixels at the positions they will be written to, so the same index i
        // serves for the blur, the mask flags and the offsets.
        blurred.resize(cells * 3);
        for (int y = 0; y < vh; ++y) {
            for (int x = 0; x < vw; ++x) {
                const int qx = area.x() + x;
                const int qy = area.y() + y;
                std::memcpy(&blurred[cell(x, y, vw) * 3],
                            pixel_of(sample, qx + sample_shift.x(), qy + sample_shift.y()), 3);
            }
        }
        box_blur_rgb(blurred, vw, vh, radius);
    }
    // One pixel that isn't opaque, in the sample or the target, switches the whole area to the
    // alpha-aware formulas. Opaque areas use plain differences.
    bool alpha_path = false;
    if (!transparent && channels >= 4 && vh >= 1) {
        for (int y = 0; y < vh && !alpha_path; ++y) {
            for (int x = 0; x < vw; ++x) {
                const int qx = area.x() + x;
                const int qy = area.y() + y;
                if (pixel_of(sample, qx + sample_shift.x(), qy + sample_shift.y())[3] != 255 ||
                    pixel_of(target, qx, qy)[3] != 255) {
                    alpha_path = true;
                    break;
                }
            }
        }
    }
    std::vector<std::uint8_t> healed(cells, 0);
    std::vector<short> offsets(cells * 3, 0);
    // Three channels per cell although only the first is used, because the solver takes the same
    // layout as for colour.
    std::vector<short> alpha_offsets(alpha_path ? cells * 3 : 0, 0);
    for (int y = 0; y < vh; ++y) {
        for (int x = 0; x < vw; ++x) {
            const std::size_t i = cell(x, y, vw);
            const int qx = area.x() + x;
            const int qy = area.y() + y;
            if (mask_at(qx, qy) != 0) {
                // Marks the cell as one to be solved; its offsets stay zero until then.
                healed[i] = 1;
                continue;
            }
            const std::uint8_t* a = pixel_of(sample, qx + sample_shift.x(), qy + sample_shift.y());
            const std::uint8_t* b = pixel_of(target, qx, qy);
            if (transparent) {
                for (int c = 0; c < 3; ++c) {
                    // Chosen so that the transparent formula below, q - blurred + offset + b,
                    // cancels to b at the ring. The texture thus joins the surroundings without a
                    // step.
                    offsets[i * 3 + c] = static_cast<short>(blurred[i * 3 + c] - a[c]);
                }
            } else if (alpha_path) {
                const std::array<int, 4> o = heal_alpha_offsets(heal_floats(b), heal_floats(a), 1.0f);
                for (int c = 0; c < 3; ++c) {
                    offsets[i * 3 + c] = static_cast<short>(o[static_cast<std::size_t>(c)]);
                }
                alpha_offsets[i * 3] = static_cast<short>(o[3]);
            } else {
                for (int c = 0; c < 3; ++c) {
                    // With target 120 and sample 100 the ring holds +20; inside, a sample of 90
                    // with a solved offset of 20 is written as 110. The range of -255 to 255 fits
                    // a short.
                    offsets[i * 3 + c] = static_cast<short>(b[c] - a[c]);
                }
            }
        }
    }

    // A tick may run queued requests: the layer is looked up again after each.
    Document* const document = document_;
    const std::uint64_t layer_id = layer.id();
    bool gone = false;
    const auto tick = [&]() {
        tick_processing_operation();
        // Compares addresses without touching the old layer, and the document comparison comes
        // first so that a replaced document isn't searched.
        gone = document_ != document || document->find_layer(layer_id) != &layer;
        return !gone;
    };
    if (!tick()) {
        return;
    }
    solve_heal_membrane(healed.data(), vw, vh, offsets.data());
    if (alpha_path) {
        solve_heal_membrane(healed.data(), vw, vh, alpha_offsets.data());
    }
    // The last stop before the layer is written: if it vanished during the solve, no pixel
    // changes.
    if (!tick()) {
        return;
    }
    // Runs after the solve, since it reworks the solved offsets. The Patch tool passes 0 and skips
    // it.
    if (edge_band > 0) {
        fade_heal_offsets_to_edge_band(healed.data(), vw, vh, offsets.data(), edge_band);
        if (alpha_path) {
            fade_heal_offsets_to_edge_band(healed.data(), vw, vh, alpha_offsets.data(), edge_band);
        }
    }
    // Taken after the growth and the ticks above, since either may move the layer's storage.
    std::uint8_t* base = layer.pixels().data().data();
    // Writes the rows from first up to end. It only reads the shared arrays, and each row goes to
    // its own part of the layer, so bands don't meet.
    const auto rows = [&](int first, int end, bool report) {
        for (int row = first; row < end; ++row) {
            if (report) {
                if (!tick()) {
                    break;
                }
                // Read again after the tick, because a request run there may have given the layer
                // new storage. The report check keeps ticks to the bands asked to give them.
                base = layer.pixels().data().data();
            }
            const int qy = written.y() + row;
            for (int qx = written.x(); qx <= written.right(); ++qx) {
                const int m = mask_at(qx, qy);
                const int sx = qx + sample_shift.x();
                const int sy = qy + sample_shift.y();
                if (m == 0 || !layer_rect.contains(qx, qy) || !doc.contains(sx, sy)) {
                    continue;
                }
                float weight = static_cast<float>(m) / 255.0f;
                if (snap != nullptr) {
                    // Palette edits have no partial coverage: a pixel is either skipped or written
                    // in full. With a minimum of 0.5, coverage 100 (0.39) is skipped and 200
                    // (0.78) counts as 1.
                    if (weight < snap->min_coverage) {
                        continue;
                    }
                    weight = 1.0f;
                }
                std::uint8_t* d = base + static_cast<std::size_t>(qy - bounds.y) * stride +
                                  static_cast<std::size_t>(qx - bounds.x) * static_cast<std::size_t>(channels);
                // With transparency locked, a fully transparent pixel must stay as it is.
                if (channels >= 4 && lock && d[3] == 0) {
                    continue;
                }
                const std::size_t i = cell(qx - area.x(), qy - area.y(), vw);
                const std::uint8_t* q = pixel_of(sample, sx, sy);
                const std::uint8_t* b = pixel_of(target, qx, qy);
                std::array<std::uint8_t, 4> o{};
                if (transparent) {
                    for (int c = 0; c < 3; ++c) {
                        // The sample minus its blur is pure texture; it is laid over the target's
                        // own colour and clamped to a byte. The target's alpha is kept.
                        o[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(
                            clamp_byte(static_cast<float>(q[c] - blurred[i * 3 + c] + offsets[i * 3 + c] + b[c])));
                    }
                    o[3] = b[3];
                } else if (alpha_path) {
                    const std::array<float, 4> v =
                        heal_with_alpha(heal_floats(q), &offsets[i * 3], alpha_offsets[i * 3], 1.0f, false);
                    for (std::size_t c = 0; c < 4; ++c) {
                        o[c] = static_cast<std::uint8_t>(clamp_byte(v[c]));
                    }
                } else {
                    for (int c = 0; c < 3; ++c) {
                        o[static_cast<std::size_t>(c)] =
                            static_cast<std::uint8_t>(clamp_byte(static_cast<float>(offsets[i * 3 + c] + q[c])));
                    }
                    o[3] = q[3];
                }
                write_healed_pixel(d, o, weight, channels, lock, snap);
            }
        }
        return QRect();
    };
    (void)run_heal_row_bands(written.height(), static_cast<std::int64_t>(written.width()) * written.height(), rows);
    (void)gone;
}

// ---- Content-aware move.

int CanvasWidget::content_aware_move_edge_band(QRect rect) noexcept {
    const int shorter = std::min(rect.width(), rect.height());
    return shorter < 24 ? 6 : std::min(shorter / 4, 48);
}

// The order matters. The fill is computed before the edit opens, since its wait can run other
// requests; then the hole is filled, the result is read back as the background, and the object is
// written at the drop. Splitting off a new layer comes after the writes, because it finds the
// object by comparing pixels.
void CanvasWidget::commit_content_aware_move(QPoint offset, QRect source_rect, const std::vector<std::uint8_t>& mask,
                                             std::int64_t count, const QImage& sample) {
    if (document_ == nullptr) {
        return;
    }
    const QRect doc = document_rect();
    const QRect destination = source_rect.translated(offset);
    const QRect written = destination.intersected(doc);
    if (written.isEmpty()) {
        update();
        return;
    }
    // Only mode 0 fills the spot left behind; otherwise the original stays and the object is
    // written as a second copy.
    const bool move = content_aware_move_mode() == 0;
    const bool new_layer = content_aware_move_destination() == 1;
    // The layer the drag began on: a queued request run by the fill's wait
    // may change the document, and then the move stops.
    const std::optional<std::uint64_t> started_on = document_->active_layer_id();
    const Document* const started_in = document_;
    QRect hole;
    std::vector<std::uint8_t> hole_mask;
    SpotHealSourceMap hole_map;
    ContentAwareMoveHoleFill fill;
    if (move) {
        // Seven pixels each way: six for the widening below and one that stays unmasked around it
        // as a border, except where the canvas cuts it.
        hole = source_rect.adjusted(-7, -7, 7, 7).intersected(doc);
        std::vector<std::uint8_t> placed(
            static_cast<std::size_t>(hole.width()) * static_cast<std::size_t>(hole.height()), 0);
        for (int y = 0; y < source_rect.height(); ++y) {
            for (int x = 0; x < source_rect.width(); ++x) {
                const int hx = source_rect.x() + x - hole.x();
                const int hy = source_rect.y() + y - hole.y();
                // Near the canvas edge the hole is cut, so positions outside it are skipped when
                // the mask is moved into the hole's coordinates.
                if (hx >= 0 && hy >= 0 && hx < hole.width() && hy < hole.height()) {
                    placed[cell(hx, hy, hole.width())] = mask[cell(x, y, source_rect.width())];
                }
            }
        }
        // Takes in the object's soft fringe, which would otherwise stay behind as a ghost outline.
        hole_mask = dilated(placed, hole.width(), hole.height(), 6);
        hole_map = spot_heal_source_map(hole_mask.data(), core_rect(hole), doc.width(), doc.height(), 2, 0, mask.data(),
                                        core_rect(destination));
        // Reported before begin_edit, so the document is unchanged and no history entry is
        // started.
        if (!hole_map.found) {
            report_status_error(
                translated("Content-Aware Move needs unselected pixels around the selection to fill from"));
            update();
            return;
        }
        fill = content_aware_move_hole_fill(hole, hole_mask, sample, destination, mask);
        if (document_ != started_in || document_ == nullptr || document_->active_layer_id() != started_on) {
            update();
            return;
        }
    }
    if (!begin_edit(translated("Content-Aware Move"))) {
        update();
        return;
    }
    if (active_pixel_layer() == nullptr || !document_->active_layer_id()) {
        return;
    }
    const std::uint64_t layer_id = *document_->active_layer_id();
    Layer* layer = document_->find_layer(layer_id);
    if (layer == nullptr) {
        return;
    }
    // Kept before the first write. The split compares against this state and then puts it back.
    const PixelBuffer kept_pixels = layer->pixels();
    const velmor::Rect kept_bounds = layer->bounds();
    QImage target = sample;
    if (move) {
        if (fill.use_shift) {
            SpotHealSourceMap shift;
            // The matched shift as a unit direction and a length: (3, 4) becomes (0.6, 0.8) and 5.
            // A zero shift leaves the direction at zero instead of dividing by it.
            const double length = std::hypot(fill.shift.x(), fill.shift.y());
            shift.found = true;
            shift.alternatives = 1;
            shift.dir_x = length > 0.0 ? fill.shift.x() / length : 0.0;
            shift.dir_y = length > 0.0 ? fill.shift.y() / length : 0.0;
            shift.distance = length;
            (void)heal_mask_from_surroundings(hole, hole_mask, sample, shift, *layer, false,
                                              content_aware_move_edge_band(source_rect));
        } else if (fill.filled.isNull()) {
            (void)heal_mask_from_surroundings(hole, hole_mask, sample, hole_map, *layer, false, 0);
        } else {
            // Here the inpainted copy is the sample and already holds the hole's new pixels, so no
            // direction or distance is set.
            SpotHealSourceMap identity;
            identity.found = true;
            identity.alternatives = 1;
            (void)heal_mask_from_surroundings(hole, hole_mask, fill.filled, identity, *layer, false, 0);
        }
        // Read again so that the object blends into the filled background. Where the drop overlaps
        // the old spot, the earlier snapshot would still show the object there. The object's own
        // pixels still come from that earlier snapshot.
        target = retouch_source_snapshot();
        if (target.isNull()) {
            target = sample;
        } else if (target.format() != QImage::Format_RGBA8888) {
            target = target.convertToFormat(QImage::Format_RGBA8888);
        }
        // Looked up by id again after the fill, and given up if the active layer is no longer the
        // one the edit began on.
        layer = active_pixel_layer() != nullptr && document_->active_layer_id() == layer_id
                    ? document_->find_layer(layer_id)
                    : nullptr;
        if (layer == nullptr) {
            return;
        }
    }
    write_behind_indicator(*this, *layer, written, [&] {
        write_patch_heal(*layer, source_rect, mask, count, offset, -offset, sample, target, false,
                         content_aware_move_edge_band(source_rect));
    });
    if (new_layer) {
        split_content_aware_move_to_new_layer(layer_id, kept_pixels, kept_bounds);
    }
    move_selection_with_patch_drop(offset, translated("Content-Aware Move"));
    active_edit_target_changed_impl(QRegion(written), DocumentChangeReason::StrokeFinished);
    update();
}

// Finds what to put in the hole, trying the cheaper way first: one shifted block of the image,
// then exemplar inpainting. An empty result tells the caller to heal from its source map.
CanvasWidget::ContentAwareMoveHoleFill CanvasWidget::content_aware_move_hole_fill(
    QRect hole_rect, const std::vector<std::uint8_t>& hole_mask, const QImage& sample, QRect destination_rect,
    const std::vector<std::uint8_t>& object_mask) {
    // The matching and inpainting calls receive a pointer and a size but no row stride, so the
    // rows must be packed.
    if (sample.isNull() || sample.format() != QImage::Format_RGBA8888 ||
        sample.bytesPerLine() != static_cast<qsizetype>(sample.width()) * 4) {
        return {};
    }
    const int larger = std::max(hole_rect.width(), hole_rect.height());
    ExemplarInpaintOptions options;
    options.patch_size = 9;
    // Grows with the hole within limits: a larger side of 20 gives 48, 100 gives 82, and from 128
    // on it stays at 96. The block radius below runs from 96 to 320 in the same way.
    options.search_radius = larger < 32 ? 48 : std::min(larger / 2, 64) + 32;
    options.distance_weight = 2;
    options.variation = 0;
    options.single_threaded = environment_variable_is_set("VELMOR_RENDER_SINGLE_THREADED");
    // The object's mask at its drop position is passed as the excluded area, both here and to the
    // block match.
    options.exclude_mask = object_mask.data();
    options.exclude_rect = core_rect(destination_rect);
    const int block_radius = larger < 48 ? 96 : std::min(2 * larger, 320);
    // The worker reads the masks and the sample, which outlive the wait.
    return run_with_percent<ContentAwareMoveHoleFill>(
        *this, translated("Moving object..."), [&, options](std::atomic<int>& percent) -> ContentAwareMoveHoleFill {
            const ExemplarBlockMatch match = exemplar_block_match(
                sample.constBits(), sample.width(), sample.height(), hole_mask.data(), core_rect(hole_rect), 8,
                block_radius, object_mask.data(), core_rect(destination_rect));
            // The allowed difference rises with the texture, where a mismatch shows less, plus 24
            // for each sample. A texture of 1000 over 100 samples accepts up to 5400.
            if (match.found && match.difference <= 3 * match.texture + 24 * match.samples) {
                return {true, QPoint(match.dx, match.dy), QImage()};
            }
            // A deep copy for the worker to write into; the caller still needs the untouched
            // sample for the object.
            QImage copy = sample.copy();
            const ExemplarInpaintResult result =
                exemplar_inpaint(copy.bits(), copy.width(), copy.height(), hole_mask.data(), core_rect(hole_rect),
                                 options, [&percent](std::int64_t done, std::int64_t total) {
                                     // Multiplied in 64 bits before dividing, so 30 of 40 gives
                                     // 75. A total of zero counts as finished.
                                     percent.store(total <= 0 ? 100 : static_cast<int>(done * 100 / total));
                                 });
            if (!result.filled) {
                return {};
            }
            exemplar_match_tone(copy.bits(), copy.width(), copy.height(), hole_mask.data(), core_rect(hole_rect), 24,
                                100);
            return {false, QPoint(), std::move(copy)};
        });
}

// Moves the edit to a layer of its own: pixels that differ from the kept state are copied out, the
// old layer gets that state back, and the copy is inserted next to it. In move mode the filled
// hole differs as well, so it goes along with the object.
void CanvasWidget::split_content_aware_move_to_new_layer(std::uint64_t layer_id, const PixelBuffer& pixels,
                                                         velmor::Rect bounds) {
    if (document_ == nullptr) {
        return;
    }
    Layer* layer = document_->find_layer(layer_id);
    // The comparison is byte by byte and means nothing between different formats. In that case the
    // edit stays on the original layer.
    if (layer == nullptr || layer->pixels().empty() || layer->pixels().format() != pixels.format()) {
        return;
    }
    const PixelBuffer& edited = layer->pixels();
    const velmor::Rect edited_bounds = layer->bounds();
    const PixelFormat format = edited.format();
    const std::size_t pixel_bytes = bytes_per_pixel(format);
    const Rect before_rect{bounds.x, bounds.y, pixels.width(), pixels.height()};
    const auto changed_at = [&](int x, int y) {
        const std::uint8_t* now = edited.pixel(x, y);
        const int dx = edited_bounds.x + x;
        const int dy = edited_bounds.y + y;
        // Inside the old bounds a pixel counts when its bytes differ. Outside them there is
        // nothing to compare with, so it counts when it isn't all zero, which leaves out the blank
        // area added by growth.
        if (before_rect.contains(dx, dy)) {
            return std::memcmp(now, pixels.pixel(dx - bounds.x, dy - bounds.y), pixel_bytes) != 0;
        }
        return std::any_of(now, now + pixel_bytes, [](std::uint8_t v) { return v != 0; });
    };
    // Starts as an inverted box with inclusive ends, so x1 < x0 afterwards means that nothing
    // changed and no layer is added.
    int x0 = edited.width();
    int y0 = edited.height();
    int x1 = -1;
    int y1 = -1;
    for (int y = 0; y < edited.height(); ++y) {
        for (int x = 0; x < edited.width(); ++x) {
            if (changed_at(x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < x0) {
        return;
    }
    // Four channels even when the layer has three, because unchanged pixels inside the box must be
    // transparent.
    const PixelFormat out_format{format.color_model, format.depth, 4};
    PixelBuffer out(x1 - x0 + 1, y1 - y0 + 1, out_format);
    out.clear(0);
    // Bytes per channel: a three-channel 16-bit pixel has 6 bytes, so 2 per channel, and its alpha
    // goes at byte 6.
    const std::size_t sample_bytes = pixel_bytes / format.channel_count;
    const std::size_t colour_bytes = sample_bytes * 3;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (!changed_at(x, y)) {
                continue;
            }
            const std::uint8_t* from = edited.pixel(x, y);
            std::uint8_t* to = out.pixel(x - x0, y - y0);
            if (format.channel_count >= 4) {
                std::memcpy(to, from, pixel_bytes);
            } else {
                std::memcpy(to, from, std::min(colour_bytes, pixel_bytes));
                // Opaque is 1.0 in floating point and all bits set in the integer depths.
                if (format.depth == BitDepth::f32) {
                    const float one = 1.0f;
                    std::memcpy(to + colour_bytes, &one, sizeof one);
                } else {
                    std::memset(to + colour_bytes, 0xff, sample_bytes);
                }
            }
        }
    }
    const velmor::Rect new_bounds{edited_bounds.x + x0, edited_bounds.y + y0, x1 - x0 + 1, y1 - y0 + 1};
    // Only now may the old pixels return: edited refers to the layer's own buffer, and the copy
    // out of it had to be finished first.
    layer->set_pixels(pixels);
    layer->set_bounds(bounds);
    Layer moved(document_->allocate_layer_id(), translated("Content-Aware Move").toStdString(), std::move(out));
    moved.set_bounds(new_bounds);
    // Read before the move into the document, after which the local layer is no longer usable.
    const std::uint64_t moved_id = moved.id();
    insert_layer_after_anchor(*document_, std::move(moved), layer_id);
    document_->set_active_layer(moved_id);
    request_layer_selection({moved_id}, moved_id);
    const QRect before(bounds.x, bounds.y, bounds.width, bounds.height);
    const QRect added(new_bounds.x, new_bounds.y, new_bounds.width, new_bounds.height);
    // Covers both the restored layer and the new one, since each has changed on screen.
    document_changed(before.united(added));
}

// Lets the selection follow the dropped pixels. The state before is captured first, so the
// recorded step can lead back to it.
void CanvasWidget::move_selection_with_patch_drop(QPoint offset, const QString& label) {
    const SelectionSnapshot before = capture_selection_snapshot();
    if (!selection_has_partial_alpha()) {
        set_selection_from_region(selection_region_.translated(offset));
    } else {
        // The region and the mask's rectangle move by the same offset, so each alpha value stays
        // with its pixel.
        set_selection_from_mask(selection_region_.translated(offset), selection_mask_rect_.translated(offset),
                                selection_mask_.copy());
    }
    record_selection_history(label, before, false);
}

// ---- Drawing.

void CanvasWidget::draw_patch_tool_drag_preview(QPainter& painter) const {
    // With the Patch tool in Source mode the drop point is only sampled, so showing the
    // selection's pixels there would mislead; the outline alone is drawn.
    if (!patch_drag_.active || patch_drag_.preview.isNull() ||
        (!patch_drag_.content_aware && patch_tool_mode() != PatchToolMode::Destination)) {
        return;
    }
    painter.drawImage(QRectF(widget_rect_for_document_rect(patch_drag_.rect.translated(patch_drag_.offset))),
                      patch_drag_.preview);
}

void CanvasWidget::draw_patch_tool_drag_outline(QPainter& painter) const {
    // At zero offset the outline would lie exactly on the selection's own place, so nothing is
    // drawn.
    if (!patch_drag_.active || patch_drag_.outline.empty() || patch_drag_.offset.isNull()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QTransform to_widget = view_transform().to_widget();
    // The view's rotation and scale are kept, and the translation is replaced by the widget
    // position of the offset. A document point p therefore lands where p + offset is shown,
    // without moving each polygon first.
    const QPointF moved = widget_position_f(QPointF(patch_drag_.offset));
    const QTransform transform(to_widget.m11(), to_widget.m12(), to_widget.m21(), to_widget.m22(), moved.x(),
                               moved.y());
    QPainterPath outline;
    for (const QPolygonF& polygon : patch_drag_.outline) {
        outline.addPolygon(transform.map(polygon));
        outline.closeSubpath();
    }
    painter.setBrush(Qt::NoBrush);
    // Width 0 and cosmetic keep the line one pixel wide at each zoom. White dashes over solid
    // black give alternating pieces that show on light and dark pixels.
    QPen pen(Qt::black, 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.drawPath(outline);
    pen.setColor(Qt::white);
    pen.setDashPattern({4.0, 4.0});
    painter.setPen(pen);
    painter.drawPath(outline);
    painter.restore();
}

}  // namespace velmor::ui
