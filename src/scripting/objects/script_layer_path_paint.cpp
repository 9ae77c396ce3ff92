// The layer members that paint with a path: fillPath rasterises the path's
// area with a paint into the layer's pixels, strokePath flattens it into
// brush strokes for the host's stroke painter. Both read and check every
// argument before the first change, so a refused call leaves the document as
// it was and takes no undo step.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QPointF>
#include <QStringList>

#include "core/edit/edit_target.h"
#include "core/edit/paint_mode.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/pixel_buffer.h"
#include "core/model/smart_object_placement.h"
#include "core/process/parallel_rows.h"
#include "core/process/worker_threads.h"
#include "core/retouch/palette_lut.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "ui/brushes/brush_automation_library.h"
#include "scripting/objects/script_layer_object.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "scripting/vector/script_vector_call_p.h"
#include "scripting/vector/script_vector_paints.h"
#include "scripting/vector/script_vector_path.h"
#include "scripting/vector/script_vector_values.h"
#include "ui/canvas/path_stroke_polylines.h"

namespace velmor::ui {

namespace {

using script_vector::invalid;
using script_vector::vector_call;

// As many strokes and points as one draw_strokes batch takes.
constexpr int kMaximumStrokes = 1000;
constexpr std::int64_t kMaximumPoints = 100000;
// One hour in milliseconds. The limit holds for each subpath, since every stroke gets the whole
// duration for itself.
constexpr int kMaximumDurationMs = 3600000;
// The canvas render: the shape and its fill and stroke alone, RGBA 8-bit.
constexpr std::int64_t kRenderBytesPerPixel = 12;
constexpr int kMinimumRowsPerBand = 64;

// Both members read their path through here before they look at the options, so a bad path is
// refused in the same way by both.
[[nodiscard]] VectorPath read_path(const QJSValue& value) {
    return script_vector::parse_path(script_vector::object(value, false), false);
}

// A layer whose own pixels fillPath may paint: a plain 8-bit pixel layer of
// at least three channels.
[[nodiscard]] bool paintable_pixels(const Layer& layer) {
    const PixelFormat format = layer.pixels().format();
    // Text, smart object and shape layers can hold pixels too, but those are rendered from other
    // content, so paint put into them could be lost at the next render. The depth and channel test
    // keeps out the remaining formats, such as gray or 16-bit pixels.
    return layer.kind() == LayerKind::pixel && !layer_is_text(layer) && !layer_is_smart_object(layer) &&
           layer.vector_shape() == nullptr && format.depth == BitDepth::u8 && format.channel_count >= 3;
}

// Every alpha byte of the RGBA 8-bit buffer times the opacity, rounded.
void multiply_alpha(PixelBuffer& pixels, double opacity) {
    // One entry per possible alpha byte, so the rounding is done 256 times rather than once per
    // pixel. With opacity 0.5, alpha 255 gives 127.5 and is stored as 128. The opacity has to lie
    // in 0..1, as fillPath ensures, or the result would not fit the byte.
    std::array<std::uint8_t, 256> table{};
    for (int a = 0; a < 256; ++a) {
        table[static_cast<std::size_t>(a)] = static_cast<std::uint8_t>(std::lround(a * opacity));
    }
    const int width = pixels.width();
    // Taken once here, so the bands never copy shared storage themselves.
    std::uint8_t* base = pixels.mutable_bytes().data();
    // Assumes four bytes per pixel and rows that follow each other without padding.
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    // Each band writes its own rows only and the table is just read, so the bands need no locking.
    parallel_for_row_bands(pixels.height(), hardware_worker_threads(), kMinimumRowsPerBand, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* pixel = base + stride * static_cast<std::size_t>(y);
            for (int x = 0; x < width; ++x, pixel += 4) {
                pixel[3] = table[pixel[3]];
            }
        }
    });
}

}  // namespace

void ScriptLayerObject::fillPath(const QJSValue& path_value, const QJSValue& options_value) {
    vector_call(host_, [&] {
        const VectorPath path = read_path(path_value);
        const QJsonObject options = script_vector::object(options_value, true);
        script_vector::keys(options, {QLatin1String("opacity"), QLatin1String("paint")});
        const double opacity = script_vector::number(options, QLatin1String("opacity"), 1.0, 0.0, 1.0);
        // The layer is looked up and tested only after the path, option keys and opacity have been
        // read, and still before the costly render.
        const Layer& layer = script_vector::layer(host_, session_id_, layer_id_, true);
        if (!paintable_pixels(layer)) {
            invalid("layer.pixels");
        }
        const Document& document = script_vector::document(host_, session_id_);
        // A store local to this call: the paint is resolved against it and the rasteriser below
        // gets the same one, so both see the same patterns.
        PatternStore store = document.metadata().pattern_store;
        VectorShapeContent content;
        content.path = path;
        const QJsonValue paint = options.contains(QLatin1String("paint")) ? options.value(QLatin1String("paint"))
                                                                           : QJsonValue(QStringLiteral("#000000"));
        content.fill = script_vector::paint(host_, paint, store, content.fill);

        const Rect canvas = Rect::from_size(document.width(), document.height());
        // Asked before the render allocates anything. The first factor is widened to 64 bits so
        // that the product cannot overflow an int: a 4000 x 3000 canvas asks for 144,000,000
        // bytes.
        if (!host_.check_script_memory(std::int64_t{canvas.width} * canvas.height * kRenderBytesPerPixel)) {
            return;
        }
        ShapeRasterResult raster = rasterize_vector_shape(content, canvas, &store, nullptr, nullptr);
        // Returning here, ahead of the writable call, is what keeps a fill without any visible
        // paint from taking an undo step. An opacity of 0 still gets this far, so its path and
        // paint have been checked.
        if (raster.pixels.empty() || raster.bounds.empty() || opacity == 0.0) {
            return;
        }
        if (opacity != 1.0) {
            multiply_alpha(raster.pixels, opacity);
        }
        const PixelBuffer block =
            host_.pixels_scaled_by_selection_coverage(session_id_, raster.pixels, qrect_from_rect(raster.bounds));

        // Taken while the layer still has its old pixels; the change notice at the end needs both
        // extents.
        const Rect old_bounds = layer_render_bounds(layer);
        // Painting goes to a copy, so the document stays untouched until it is known that
        // something changed.
        Layer copy = layer;
        EditOptions edit;
        PaletteLut lut;
        PaletteSnapContext snap;
        // The options keep plain pointers to the table and the snap context, which is why both are
        // declared outside this block and live until the painting is done. The threshold is a byte
        // and the coverage a fraction: 128 becomes about 0.502.
        if (const std::optional<DocumentPaletteEditing>& palette = document.palette_editing()) {
            lut.build(palette->colors);
            snap.lut = &lut;
            snap.alpha_threshold = palette->alpha_threshold;
            snap.min_coverage = palette->alpha_threshold / 255.0f;
            edit.palette_snap = &snap;
        }
        if (paint_pixel_block(copy, block, raster.bounds, edit).empty()) {
            return;
        }
        const Rect new_bounds = layer_render_bounds(copy);
        Document& changed = script_vector::writable(host_, session_id_);
        // Looks the layer up again, with the same checks, now that the document has been taken for
        // writing and just before the result of find_layer is dereferenced.
        static_cast<void>(script_vector::layer(host_, session_id_, layer_id_, true));
        *changed.find_layer(layer_id_) = std::move(copy);
        host_.note_pixels_changed(session_id_, qrect_from_rect(unite_rect(old_bounds, new_bounds)), true);
    });
}

void ScriptLayerObject::strokePath(const QJSValue& path_value, const QJSValue& options_value) {
    vector_call(host_, [&] {
        const VectorPath path = read_path(path_value);
        QJsonObject options = script_vector::object(options_value, true);
        const QStringList& brush_keys = BrushAutomationLibrary::setting_keys();
        // Refuses an unknown key by its name, before any path point is worked out.
        for (auto it = options.begin(); it != options.end(); ++it) {
            if (!brush_keys.contains(it.key()) && it.key() != QLatin1String("pressure") &&
                it.key() != QLatin1String("durationMs")) {
                invalid(it.key());
            }
        }
        const double pressure = script_vector::number(options, QLatin1String("pressure"), 1.0, 0.0, 1.0);
        // What remains in the options is copied into every stroke as brush settings, so pressure,
        // which belongs to the points, has to be taken out.
        options.remove(QLatin1String("pressure"));
        // Must be asked before the key is removed. It tells a missing duration, where points carry
        // no time, from a given 0, where every point carries time 0.
        const bool timed = options.contains(QLatin1String("durationMs"));
        const double duration = script_vector::integer(options, QLatin1String("durationMs"), 0, 0, kMaximumDurationMs);
        options.remove(QLatin1String("durationMs"));

        const std::vector<StrokePolyline> polylines = stroke_polylines_for_path(path);
        QJsonArray strokes;
        std::int64_t total = 0;
        for (std::size_t i = 0; i < polylines.size(); ++i) {
            const StrokePolyline& polyline = polylines[i];
            total += static_cast<std::int64_t>(polyline.size());
            // The point count runs across all subpaths. Exactly 100000 points and 1000 strokes
            // pass; one more of either refuses the whole call, as nothing is drawn until the loop
            // has ended.
            if (total > kMaximumPoints || i >= static_cast<std::size_t>(kMaximumStrokes)) {
                invalid("strokePath.points");
            }
            // Distances along the polyline, summed once so that the last one
            // is exactly the length and the last time exactly the duration.
            std::vector<double> along(polyline.size(), 0.0);
            // For the points (0,0), (3,4) and (3,10) this gives 0, 5 and 11.
            for (std::size_t k = 1; k < polyline.size(); ++k) {
                const QPointF step = polyline[k] - polyline[k - 1];
                along[k] = along[k - 1] + std::hypot(step.x(), step.y());
            }
            const double length = along.back();
            QJsonArray points;
            for (std::size_t k = 0; k < polyline.size(); ++k) {
                QJsonObject point{{QLatin1String("x"), polyline[k].x()},
                                  {QLatin1String("y"), polyline[k].y()},
                                  {QLatin1String("pressure"), pressure}};
                if (timed) {
                    // Time is shared out by distance, which gives an even speed: at distances 0, 5
                    // and 11 with a duration of 1000 the times are 0, 455 and 1000. A subpath
                    // without length gets 0 throughout, which avoids dividing by zero.
                    const double time = length > 0.0 ? std::round(duration * along[k] / length) : 0.0;
                    point.insert(QLatin1String("timeMs"), time);
                }
                points.append(point);
            }
            QJsonObject stroke = options;
            stroke.insert(QLatin1String("points"), points);
            strokes.append(stroke);
        }
        // All subpaths go to the host in a single call, as one batch.
        const QJSValue array = script_vector::to_js(host_, QJsonValue(strokes));
        host_.draw_strokes(session_id_, layer_id_, array);
    });
}

}  // namespace velmor::ui
