// The palette and selection services the script objects reach by session
// id. The selection lives on the session's canvas, so a session without a
// canvas has none; selection calls are not bracketed as mutations.

#include <QColor>
#include <QPainterPath>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "core/retouch/palette_apply.h"
#include "core/retouch/palette_lut.h"
#include "scripting/script_engine_host.h"
#include "ui/adjustments/adjustment_pixels.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/filter_selection.h"
#include "ui/selection/mask_region.h"
#include "ui/selection/selection_alpha.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Bits per index of a palette set without editing.
[[nodiscard]] std::uint16_t palette_index_bits(std::size_t colors) noexcept {
    // Counts are sorted into 2, 4 or 8 bits: 4 colours give 2, 5 give 4. The narrowest answer is
    // 2, so a palette of one or two colours, or an empty one, also gets 2.
    if (colors <= 4) {
        return 2;
    }
    // The upper bounds are inclusive: 16 colours still fit 4 bits, 17 move to 8, and 8 is the
    // widest answer.
    return colors <= 16 ? 4 : 8;
}

}  // namespace

// ---- Palette.

template <typename Colors, typename Names>
bool ScriptEngineHost::set_session_palette(std::int64_t session_id, Colors colors, bool editing,
                                           std::uint8_t alpha_threshold, Names names) {
    // A closed session answers false and raises no script error here.
    DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr) {
        return false;
    }
    const Document& current = session->document;
    if (editing) {
        // Setting the palette that is already in force succeeds before prepare_mutation, so a
        // repeated call takes no undo step and marks nothing as changed. The threshold counts as
        // part of the state: the same colours with another threshold are a real edit.
        const auto& state = current.palette_editing();
        if (state && state->colors == colors && state->names == names && state->alpha_threshold == alpha_threshold) {
            return true;
        }
    } else {
        const auto& indexed = current.indexed_palette();
        // Palette editing must already be off for the call to count as unchanged, because the
        // branch below switches it off. An equal indexed palette with editing still on therefore
        // goes through as an edit.
        if (!current.palette_editing() && indexed && indexed->colors == colors && indexed->names == names) {
            return true;
        }
    }
    // The run may pause in here, so the session pointer and the `current` reference from above
    // must not be used afterwards. The session is looked up by id once more, and it may be gone by
    // then.
    if (!prepare_mutation(session_id)) {
        return false;
    }
    session = window_.session_with_id(session_id);
    if (session == nullptr) {
        return false;
    }
    Document& document = session->document;
    if (editing) {
        DocumentPaletteEditing state;
        state.colors = std::move(colors);
        state.names = std::move(names);
        state.alpha_threshold = alpha_threshold;
        // Calls that match the current state return earlier, so only a real change draws a new
        // revision from the window.
        state.revision = static_cast<std::uint64_t>(window_.next_palette_revision());
        document.palette_editing() = std::move(state);
        // This takes nothing but the document, so it has to follow the assignment of the new
        // editing state; called earlier it would work from the old one.
        sync_document_indexed_palette(document);
    } else {
        DocumentIndexedPalette palette;
        // The size has to be read before the colours are moved out on the next line. Afterwards
        // the vector is typically empty, and a palette of 200 colours would be given 2 bits
        // instead of 8.
        palette.index_bits = palette_index_bits(colors.size());
        palette.colors = std::move(colors);
        palette.names = std::move(names);
        document.indexed_palette() = std::move(palette);
        // Setting a palette without editing also ends any palette editing, which leaves the
        // indexed palette as the only one.
        document.palette_editing().reset();
    }
    // A whole-document and layer-list refresh that completes the mutation.
    note_palette_changed(session_id);
    note_structure_changed(session_id);
    return true;
}

// The template's body is in this source file, so callers elsewhere link against this
// instantiation. Another colour or name container needs its own line here, or the link fails.
template bool ScriptEngineHost::set_session_palette<std::vector<RgbColor>, std::vector<std::string>>(
    std::int64_t, std::vector<RgbColor>, bool, std::uint8_t, std::vector<std::string>);

template <typename Buffer>
void ScriptEngineHost::palette_snap_buffer(std::int64_t session_id, Buffer& buffer) const {
    const DocumentSession* session = window_.session_with_id(session_id);
    // Without palette editing the buffer stays as it is. An indexed palette alone does not make
    // pixels snap.
    if (session == nullptr || !session->document.palette_editing()) {
        return;
    }
    const DocumentPaletteEditing& editing = *session->document.palette_editing();
    // The table is built anew on each call from the session's current colours, so a palette
    // changed between two calls takes effect at once. The price is one build per call, which
    // matters to a caller that snaps in a loop.
    PaletteLut lut;
    lut.build(std::span<const RgbColor>(editing.colors));
    if (lut.colors.empty()) {
        return;
    }
    // The threshold is the one stored with the editing state, the same that palette_snap_color
    // applies to a single colour.
    apply_palette_to_pixels(buffer, lut, PaletteDither::none, editing.alpha_threshold, 100);
}

template void ScriptEngineHost::palette_snap_buffer<PixelBuffer>(std::int64_t, PixelBuffer&) const;

QColor ScriptEngineHost::palette_snap_color(std::int64_t session_id, const QColor& color) const {
    const DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr || !session->document.palette_editing()) {
        return color;
    }
    const DocumentPaletteEditing& editing = *session->document.palette_editing();
    PaletteLut lut;
    lut.build(std::span<const RgbColor>(editing.colors));
    // A palette with no colours has nothing to snap to, so the colour comes back with its alpha
    // untouched as well.
    if (lut.colors.empty()) {
        return color;
    }
    // A colour may arrive in another model such as HSV; converting it once lets the channels and
    // the alpha be read from the same RGB value.
    const QColor rgb = color.toRgb();
    const RgbColor snapped = lut.snap(static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
                                      static_cast<std::uint8_t>(rgb.blue()));
    // Alpha becomes all or nothing, and the threshold itself counts as opaque: with a threshold of
    // 128, alpha 128 gives 255 and 127 gives 0. The colour channels are snapped even when the
    // result is transparent.
    return QColor(snapped.r, snapped.g, snapped.b, rgb.alpha() >= editing.alpha_threshold ? 255 : 0);
}

// ---- Selection.

void ScriptEngineHost::select_all(std::int64_t session_id) {
    if (CanvasWidget* canvas = session_canvas(session_id)) {
        canvas->select_all();
    }
}

void ScriptEngineHost::deselect(std::int64_t session_id) {
    if (CanvasWidget* canvas = session_canvas(session_id)) {
        canvas->clear_selection();
    }
}

void ScriptEngineHost::select_region(std::int64_t session_id, const QRegion& region) {
    CanvasWidget* canvas = session_canvas(session_id);
    if (canvas == nullptr || canvas->document() == nullptr) {
        return;
    }
    canvas->select_region(region);
}

void ScriptEngineHost::select_ellipse(std::int64_t session_id, const QRect& rect, bool antialias) {
    CanvasWidget* canvas = session_canvas(session_id);
    if (canvas == nullptr || canvas->document() == nullptr) {
        return;
    }
    // The hard-edged ellipse is handed over as a region for the whole rectangle; only the smooth
    // path below cuts it to the canvas first.
    if (!antialias) {
        canvas->select_region(QRegion(rect, QRegion::Ellipse));
        return;
    }
    // The Elliptical Marquee's coverage, rendered only where the canvas is.
    const QRect area = rect.intersected(canvas->document_rect());
    // The path keeps the full rectangle while the mask covers only `area`. On a canvas 100 wide, a
    // rectangle from x 80 with width 40 gives an area 20 wide that holds the left half of the
    // ellipse, not a squeezed whole one.
    QPainterPath path;
    path.addEllipse(QRectF(rect));
    QImage mask = area.isEmpty() ? QImage() : shape_mask_from_path(path, area, 0, true);
    // An ellipse entirely off the canvas arrives here as a null image and selects an empty region,
    // so the previous selection does not stay in place.
    if (mask.isNull()) {
        canvas->select_region(QRegion());
        return;
    }
    // The region is derived from the mask, so it must be made before the next line moves the mask
    // into the canvas.
    QRegion region = region_from_alpha_mask(mask, area, 1);
    canvas->set_selection_from_mask(std::move(region), area, std::move(mask));
    canvas->update();
}

void ScriptEngineHost::smooth_selection(std::int64_t session_id, int radius) {
    if (CanvasWidget* canvas = session_canvas(session_id)) {
        canvas->smooth_selection(radius);
    }
}

void ScriptEngineHost::feather_selection(std::int64_t session_id, double radius) {
    if (CanvasWidget* canvas = session_canvas(session_id)) {
        canvas->feather_selection(radius);
    }
}

QRegion ScriptEngineHost::selection_region(std::int64_t session_id) const {
    const CanvasWidget* canvas = session_canvas(session_id);
    // Only the region is taken from the snapshot. A caller that needs partial coverage has to ask
    // selection_has_soft_coverage or selection_coverage.
    return canvas != nullptr ? canvas->capture_selection_snapshot().region : QRegion();
}

bool ScriptEngineHost::has_selection(std::int64_t session_id) const {
    const CanvasWidget* canvas = session_canvas(session_id);
    return canvas != nullptr && canvas->has_selection();
}

bool ScriptEngineHost::selection_has_soft_coverage(std::int64_t session_id) const {
    const CanvasWidget* canvas = session_canvas(session_id);
    return canvas != nullptr && canvas->has_selection() && canvas->selection_has_partial_alpha();
}

template <typename Buffer>
Buffer ScriptEngineHost::selection_coverage(std::int64_t session_id, const QRect& rect) const {
    const CanvasWidget* canvas = session_canvas(session_id);
    // The answer is then a default-constructed buffer, not one of the rectangle's size, so callers
    // must check it before indexing.
    if (canvas == nullptr || rect.isEmpty()) {
        return {};
    }
    return canvas->selection_coverage_buffer(rect);
}

template PixelBuffer ScriptEngineHost::selection_coverage<PixelBuffer>(std::int64_t, const QRect&) const;

template <typename Buffer>
void ScriptEngineHost::set_selection_coverage(std::int64_t session_id, const QRect& rect, const Buffer& coverage) {
    CanvasWidget* canvas = session_canvas(session_id);
    if (canvas == nullptr) {
        return;
    }
    const auto& bytes = coverage.const_bytes();
    // Coverage that is zero throughout means nothing is selected, so the selection is cleared
    // instead of being stored as an invisible mask. A buffer without bytes takes the same way,
    // since all_of is true for an empty range.
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t value) { return value == 0; })) {
        canvas->clear_selection();
        return;
    }
    canvas->set_selection_from_coverage(rect, coverage);
}

template void ScriptEngineHost::set_selection_coverage<PixelBuffer>(std::int64_t, const QRect&, const PixelBuffer&);

template <typename Buffer>
Buffer ScriptEngineHost::pixels_scaled_by_selection_coverage(std::int64_t session_id, const Buffer& buffer,
                                                             const QRect& rect) const {
    const CanvasWidget* canvas = session_canvas(session_id);
    // No selection means no restriction: the pixels come back at full strength, not scaled to
    // zero.
    if (canvas == nullptr || !canvas->has_selection()) {
        return buffer;
    }
    // The qualification is needed: inside the class the bare name finds this member, which hides
    // the free function of the same name.
    return velmor::ui::pixels_scaled_by_selection_coverage(*canvas, buffer, rect);
}

template PixelBuffer ScriptEngineHost::pixels_scaled_by_selection_coverage<PixelBuffer>(std::int64_t,
                                                                                        const PixelBuffer&,
                                                                                        const QRect&) const;

template <typename Buffer>
void ScriptEngineHost::blend_by_selection_coverage(std::int64_t session_id, Buffer& result, const Buffer& unfiltered,
                                                   const QRect& rect) const {
    const CanvasWidget* canvas = session_canvas(session_id);
    // Without a selection the filtered result stands as a whole.
    if (canvas == nullptr || !canvas->has_selection()) {
        return;
    }
    // Captured once and used by both steps below, so the region and the coverage describe the same
    // selection.
    const FilterSelection selection = filter_selection(*canvas);
    // Pixels outside the region get their unfiltered values back first; the blend that follows
    // then mixes the two buffers by the selection's coverage.
    restore_pixels_outside_selection(result, unfiltered, selection.region,
                                     Rect{rect.x(), rect.y(), rect.width(), rect.height()});
    velmor::ui::blend_by_selection_coverage(result, unfiltered, rect, selection);
}

template void ScriptEngineHost::blend_by_selection_coverage<PixelBuffer>(std::int64_t, PixelBuffer&,
                                                                         const PixelBuffer&, const QRect&) const;

}  // namespace velmor::ui
