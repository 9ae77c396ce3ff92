/*
 * Paints layered documents through a QPainter into a PDF, keeping shapes as paths and text as text
 * where it can and turning the rest into images, then finishes the bytes in memory and puts them
 * in place. Writer walks the sibling layers unit by unit; with transparency groups on, a unit that
 * needs one leaves a small marker on the page and is painted later on an extra page of its own,
 * described in a plan. QtPdfOutput::commit hands that plan to the post passes after the painter
 * has ended. If they cannot apply it, the export starts again from nothing without groups. The
 * page list in the plan must grow in step with the writer's pages, as the two are matched by
 * position.
 */
#include "ui/pdf/pdf_editable_pages.h"

#include <QBrush>
#include <QCoreApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPen>
#include <QRadialGradient>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <future>
#include <optional>
#include <span>
#include <stdexcept>

#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_mask.h"
#include "core/model/pattern_store.h"
#include "core/process/thread_start.h"
#include "core/process/worker_threads.h"
#include "core/vector/vector_compound.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_export.h"
#include "formats/flatten.h"
#include "formats/pdf/pdf_finish.h"
#include "formats/pdf/pdf_glyph_runs.h"
#include "formats/pdf/pdf_transparency_markers.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/export/srgb_file_colors.h"
#include "ui/pdf/pdf_page_image.h"
#include "ui/render/deep_display_image.h"
#include "ui/session/save_progress.h"
#include "ui/shell/path_conversion.h"
#include "ui/text/text_layer_render.h"

namespace velmor::ui::pdf_detail {

namespace vx = vector_export;

namespace {

const char kNotRendered[] = "The document could not be rendered for PDF export.";
const char kNotOpened[] = "The PDF file could not be opened for writing.";
const char kNotWritten[] = "The PDF file could not be written.";
const char kNoNewPage[] = "The PDF file could not start a new page.";

constexpr std::int64_t kBandPixels = 4000000;

QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

// The PDF name of a blend mode a page can carry; null for the others.
const char* pdf_blend_name(BlendMode mode) {
    switch (mode) {
        case BlendMode::normal:
            return "Normal";
        case BlendMode::multiply:
            return "Multiply";
        case BlendMode::screen:
            return "Screen";
        case BlendMode::overlay:
            return "Overlay";
        case BlendMode::darken:
            return "Darken";
        case BlendMode::lighten:
            return "Lighten";
        case BlendMode::color_dodge:
            return "ColorDodge";
        case BlendMode::color_burn:
            return "ColorBurn";
        case BlendMode::hard_light:
            return "HardLight";
        case BlendMode::soft_light:
            return "SoftLight";
        case BlendMode::difference:
            return "Difference";
        case BlendMode::exclusion:
            return "Exclusion";
        case BlendMode::hue:
            return "Hue";
        case BlendMode::saturation:
            return "Saturation";
        case BlendMode::color:
            return "Color";
        case BlendMode::luminosity:
            return "Luminosity";
        // Pass-through ends up here as well, so callers must handle it before using the name.
        default:
            return nullptr;
    }
}

// The tolerance absorbs float rounding only: an opacity of 254/255, about 0.996, is not near one.
bool near_one(double value) { return std::abs(value - 1.0) < 0.0001; }

bool is_group(const Layer& layer) { return layer.kind() == LayerKind::group; }

bool is_pass_through(const Layer& layer) { return is_group(layer) && layer.blend_mode() == BlendMode::pass_through; }

bool mask_in_use(const Layer& layer) {
    return layer.mask().has_value() && !layer.mask()->disabled && !layer.mask()->pixels.empty();
}

// True for no vector mask or a hard-edged one at full density. A clip path is all or nothing, so
// partial density and feathering cannot be expressed with it.
bool simple_vector_mask(const Layer& layer) {
    const LayerVectorMask* mask = layer.vector_mask();
    return mask == nullptr || (!mask->disabled && mask->density == 255 && mask->feather <= 0.0001);
}

bool pattern_stroke(const Layer& layer) {
    const VectorShapeContent* shape = layer.vector_shape();
    return shape != nullptr && shape->stroke.enabled && shape->stroke.paint.kind == VectorFillKind::pattern;
}

// Hidden children do not count, and nested groups are searched to any depth. decide_transparency
// uses the answer to keep such blends inside a normal group instead of letting them reach what
// lies below it.
bool has_blended_descendant(const Layer& layer) {
    for (const Layer& child : layer.children()) {
        if (!child.visible()) {
            continue;
        }
        if (child.blend_mode() != BlendMode::normal && child.blend_mode() != BlendMode::pass_through) {
            return true;
        }
        if (is_group(child) && has_blended_descendant(child)) {
            return true;
        }
    }
    return false;
}

bool same_point(double ax, double ay, double bx, double by) {
    return std::abs(ax - bx) <= 1e-10 && std::abs(ay - by) <= 1e-10;
}

// Handles are absolute positions. When both handles of a segment sit on their anchors it is
// straight and is written as a line, otherwise as a cubic curve.
void add_segment(QPainterPath& path, const PathAnchor& from, const PathAnchor& to) {
    if (same_point(from.out_x, from.out_y, from.x, from.y) && same_point(to.in_x, to.in_y, to.x, to.y)) {
        path.lineTo(to.x, to.y);
    } else {
        path.cubicTo(from.out_x, from.out_y, to.in_x, to.in_y, to.x, to.y);
    }
}

QPainterPath painter_path(const VectorPath& source) {
    QPainterPath path;
    // With odd-even filling a subpath inside another cuts a hole, whatever the directions in which
    // they were drawn.
    path.setFillRule(Qt::OddEvenFill);
    for (const PathSubpath& subpath : source.subpaths) {
        if (subpath.anchors.empty()) {
            continue;
        }
        const std::vector<PathAnchor>& anchors = subpath.anchors;
        path.moveTo(anchors.front().x, anchors.front().y);
        for (std::size_t i = 1; i < anchors.size(); ++i) {
            add_segment(path, anchors[i - 1], anchors[i]);
        }
        if (subpath.closed && anchors.size() > 1) {
            // The closing segment may be curved, so it is added by hand; closeSubpath alone would
            // join the ends with a straight line.
            add_segment(path, anchors.back(), anchors.front());
            path.closeSubpath();
        }
    }
    return path;
}

// Flattens a large area on several threads, one horizontal band each, and copies the bands
// together. The caller's document is read by the threads through a reference and must not change
// meanwhile.
PixelBuffer flatten_area_in_bands(const Document& document, Rect rect) {
    const std::int64_t pixels = std::int64_t{rect.width} * rect.height;
    int bands = 1;
    if (pixels >= kBandPixels) {
        const int fanout = std::max(max_blocking_fanout_workers(hardware_worker_threads()), 1);
        // Each band gets at least kBandPixels, limited by the worker count and the number of rows.
        // 5000 x 4000 is 20 million pixels and gives up to 5 bands; below 8 million the quotient
        // is 1 and no thread is started.
        bands = static_cast<int>(std::min<std::int64_t>({pixels / kBandPixels, fanout, rect.height}));
    }
    if (bands <= 1) {
        return flatten_document_rgba8_rect(document, rect);
    }
    std::vector<std::future<PixelBuffer>> parts;
    std::vector<int> starts;
    for (int i = 0; i <= bands; ++i) {
        // Each boundary is computed from the full height, so rounding leaves neither gaps nor
        // overlaps: 10 rows in 3 bands give 0, 3, 6, 10. The product is taken in 64 bits.
        starts.push_back(static_cast<int>(std::int64_t{i} * rect.height / bands));
    }
    for (int i = 0; i < bands; ++i) {
        const Rect band{rect.x, rect.y + starts[i], rect.width, starts[i + 1] - starts[i]};
        parts.push_back(start_band_thread([&document, band] { return flatten_document_rgba8_rect(document, band); }));
    }
    PixelBuffer result(rect.width, rect.height, PixelFormat::rgba8());
    for (int i = 0; i < bands; ++i) {
        // get() waits for the band and rethrows an exception from its thread. Taking the bands in
        // index order puts them at their starting rows whichever finishes first.
        const PixelBuffer band = parts[i].get();
        for (int y = 0; y < band.height(); ++y) {
            const auto from = band.row(y);
            std::memcpy(result.row(starts[i] + y).data(), from.data(), from.size());
        }
    }
    return result;
}

// Draws one page. It keeps references to the document, painter and options, which must outlive it,
// and works in document pixels through the window set by paint_editable_document. A null
// transparency pointer means that no groups may be made.
class Writer {
public:
    // The layers are copies, as the base loses its opacity, blend mode and mask to the plan entry
    // with the same id.
    struct DeferredGroup {
        std::uint32_t id = 0;
        std::vector<Layer> layers;
    };

    Writer(const Document& document, std::vector<std::string>* notices, QPainter& painter,
           const PdfExportOptions& options, EditablePdfGroups* transparency)
        : document_(document), notices_(notices), painter_(painter), options_(options), transparency_(transparency) {}

    [[nodiscard]] bool text_drawn() const { return text_drawn_; }

    // Draws siblings in list order, later ones on top, and is called again for the children of
    // groups. Hidden layers go first, then everything up to the last barrier is merged into one
    // image, then the remaining units are drawn one by one.
    void emit_siblings(const std::vector<Layer>& all) {
        std::vector<Layer> filtered;
        const bool every_visible = std::all_of(all.begin(), all.end(), [](const Layer& l) { return l.visible(); });
        if (!every_visible) {
            // Clipped layers follow their base, so a hidden base drops its whole run: a hidden
            // base with a visible clipped layer draws nothing. Clipped layers before any base are
            // kept when visible.
            bool base_hidden = false;
            for (const Layer& layer : all) {
                if (!layer.clipped()) {
                    base_hidden = !layer.visible();
                    if (layer.visible()) {
                        filtered.push_back(layer);
                    }
                } else if (!base_hidden) {
                    if (layer.visible()) {
                        filtered.push_back(layer);
                    }
                }
            }
        }
        const std::vector<Layer>& layers = every_visible ? all : filtered;
        const std::vector<vx::Unit> units = vx::build_units(layers);
        // Without groups only normal blending can be drawn directly; with them, any mode that has
        // a PDF name can.
        const std::function<bool(BlendMode)> expressible = [this](BlendMode mode) {
            return mode == BlendMode::normal || (transparency_ != nullptr && pdf_blend_name(mode) != nullptr);
        };
        // Ends up one past the last barrier. With barriers at units 1 and 3 of five, first is 4:
        // units 0 to 3 are merged and only unit 4 stays editable.
        std::size_t first = 0;
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (vx::unit_is_barrier(layers, units[i], expressible)) {
                first = i + 1;
            }
        }
        if (first != 0) {
            const auto end = static_cast<std::ptrdiff_t>(units[first - 1].end);
            std::vector<Layer> copies(layers.begin(), layers.begin() + end);
            QString names;
            for (const Layer& layer : copies) {
                names += (names.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromStdString(layer.name());
            }
            notice(tr("Merged into one flattened image for PDF export (%1): %2")
                       .arg(tr("adjustment layers, or blend modes PDF does not have"), names)
                       .toStdString());
            // These copies keep their own opacity and blend modes, because flattening them
            // together applies both; the finished image is then drawn at full opacity.
            emit_raster_chunk(std::move(copies), 1.0);
        }
        for (std::size_t u = first; u < units.size(); ++u) {
            const std::span<const Layer> unit(layers.data() + units[u].begin, units[u].end - units[u].begin);
            if (transparency_ == nullptr) {
                emit_unit_inline(unit);
            } else {
                decide_transparency(unit);
            }
        }
    }

    // Draws a unit on the current page: as paths or text if its features allow, otherwise as an
    // image with a notice that says why. The unit must not be empty. A base with clipped layers is
    // always turned into an image here.
    void emit_unit_inline(std::span<const Layer> unit) {
        const Layer& layer = unit.front();
        if (unit.size() >= 2) {
            emit_raster_unit(unit, tr("clipping mask"));
            return;
        }
        const bool styled = !layer.layer_style().empty();
        const bool fill_opacity = !near_one(layer.fill_opacity());
        if (is_group(layer)) {
            const bool exportable = vx::group_exportable(layer);
            if (exportable && near_one(layer.opacity()) &&
                (layer.blend_mode() == BlendMode::normal || layer.blend_mode() == BlendMode::pass_through) &&
                !mask_in_use(layer)) {
                // A group that adds no opacity, blend or layer mask of its own needs no image, so
                // its children are painted straight onto the page. The save and restore pair
                // confines the group's vector mask to them.
                painter_.save();
                apply_vector_mask(layer);
                emit_siblings(layer.children());
                painter_.restore();
                return;
            }
            // The first cause that applies is named, so a styled layer with reduced fill opacity
            // is reported as styled.
            emit_raster_unit(unit, styled         ? tr("layer style")
                                   : fill_opacity ? tr("fill opacity")
                                   : exportable   ? tr("opacity, blend mode or layer mask")
                                                  : tr("mask settings"));
            return;
        }
        if (layer_is_vector_shape(layer)) {
            const bool vector = vx::shape_layer_exportable_as_vector(layer, document_.metadata().pattern_store) &&
                                !pattern_stroke(layer);
            if (vector && !mask_in_use(layer)) {
                draw_shape(layer);
                return;
            }
            emit_raster_unit(unit, styled         ? tr("layer style")
                                   : fill_opacity ? tr("fill opacity")
                                   : vector       ? tr("opacity, blend mode or layer mask")
                                                  : tr("shape features PDF export cannot keep as a path"));
            return;
        }
        if (layer_is_text(layer)) {
            // Filled by the text drawing in both outcomes: after success it becomes a notice of
            // its own, after failure it is the reason given for the image.
            std::string detail;
            if (!styled && !fill_opacity && simple_vector_mask(layer) && !mask_in_use(layer)) {
                painter_.save();
                painter_.setOpacity(layer.opacity());
                apply_vector_mask(layer);
                const bool drawn =
                    draw_text_layer_to_painter(layer, painter_, options_.missing_fonts_as_images, &detail);
                painter_.restore();
                if (drawn) {
                    // Remembered for the whole export, because commit runs the glyph run merging
                    // only if some text was drawn as text.
                    text_drawn_ = true;
                    if (!detail.empty()) {
                        notice("'" + layer.name() + "' " + detail);
                    }
                    return;
                }
            }
            emit_raster_unit(unit, !detail.empty()             ? QString::fromStdString(detail)
                                   : styled                    ? tr("layer style")
                                   : fill_opacity              ? tr("fill opacity")
                                   : simple_vector_mask(layer) ? tr("opacity, blend mode or layer mask")
                                                               : tr("text features PDF export cannot keep as text"));
            return;
        }
        // Other layers, such as pixel layers, are images by nature; the empty reason suppresses
        // the notice.
        emit_raster_unit(unit, QString());
    }

    // Gives each deferred group a page of its own. Must run after the page's siblings are drawn
    // and only with groups on. Painting a group may defer groups nested in it, so the loop runs
    // until the queue is empty.
    void paint_deferred_groups() {
        while (!deferred_.empty()) {
            // Moved out and removed before painting, since plan_group appends to the same queue
            // while the group is drawn.
            DeferredGroup group = std::move(deferred_.front());
            deferred_.pop_front();
            if (transparency_->writer == nullptr || !transparency_->writer->newPage()) {
                throw std::runtime_error(kNoNewPage);
            }
            // Entered right after newPage so that the plan's page list stays in step with the
            // writer's pages.
            transparency_->plan.pages.emplace_back(group.id);
            emit_unit_inline(group.layers);
        }
    }

private:
    void notice(const std::string& text) {
        if (notices_ != nullptr && std::find(notices_->begin(), notices_->end(), text) == notices_->end()) {
            notices_->push_back(text);
        }
    }

    // Chooses between drawing a unit here and deferring it as a group. The test throughout is
    // whether inline drawing would give the right result: where the fallback is an image, opacity
    // and mask are already in it and only a blend mode calls for a group.
    void decide_transparency(std::span<const Layer> unit) {
        const Layer& base = unit.front();
        const bool pass_through = is_pass_through(base);
        const char* name = pdf_blend_name(base.blend_mode());
        if (name == nullptr && !pass_through) {
            emit_unit_inline(unit);
            return;
        }
        const bool needs_blend = !pass_through && base.blend_mode() != BlendMode::normal;
        const bool masked = mask_in_use(base);
        const bool opaque = near_one(base.opacity());
        enum class Plan { inline_, group, masked_group } plan = Plan::inline_;
        if (unit.size() > 1) {
            plan = needs_blend ? Plan::group : Plan::inline_;
        } else if (is_group(base) && vx::group_exportable(base)) {
            // An exportable group is painted child by child, so its own mask, opacity or blend
            // mode can act on the result as a whole only through a group.
            if (masked) {
                plan = Plan::masked_group;
            } else if (needs_blend || !opaque) {
                plan = Plan::group;
            } else if (!pass_through && has_blended_descendant(base)) {
                // A normal group blends its children among themselves, so a blended child must not
                // see the page below. A pass-through group is excluded because its children should
                // see it.
                plan = Plan::group;
            }
        } else if (is_group(base)) {
            plan = needs_blend ? Plan::group : Plan::inline_;
        } else if (layer_is_vector_shape(base) &&
                   vx::shape_layer_exportable_as_vector(base, document_.metadata().pattern_store) &&
                   !pattern_stroke(base)) {
            const VectorShapeContent& shape = *base.vector_shape();
            // Fill and stroke are two separate paints that can overlap. At half opacity the shared
            // part of a centred stroke would reach 1 - 0.5 x 0.5 = 75 percent, so a translucent
            // shape with both is grouped and faded once.
            const bool both = shape.stroke.enabled && shape.stroke.width > 0 && shape.stroke.fill_enabled &&
                              shape.fill.kind != VectorFillKind::none;
            plan = masked ? Plan::masked_group : (needs_blend || (both && !opaque)) ? Plan::group : Plan::inline_;
        } else if (layer_is_text(base) && base.layer_style().empty() && near_one(base.fill_opacity()) &&
                   simple_vector_mask(base)) {
            plan = masked ? Plan::masked_group : needs_blend ? Plan::group : Plan::inline_;
        } else {
            plan = needs_blend ? Plan::group : Plan::inline_;
        }
        if (plan == Plan::inline_) {
            emit_unit_inline(unit);
        } else {
            plan_group(unit, pass_through, plan == Plan::masked_group);
        }
    }

    // Moves the base's opacity, blend mode and, if asked, mask into a plan entry and queues a copy
    // without them, so that they are not applied twice. Only a marker is drawn on the current
    // page.
    void plan_group(std::span<const Layer> unit, bool pass_through, bool with_mask) {
        const Layer& base = unit.front();
        // The counter lives in the shared group state and not in the Writer, so ids stay unique
        // over the pages of a file.
        const std::uint32_t id = transparency_->next_group_id++;
        pdf::TransparencyGroup group;
        group.id = id;
        group.blend_mode = pass_through ? "Normal" : pdf_blend_name(base.blend_mode());
        group.opacity = std::clamp(static_cast<double>(base.opacity()), 0.0, 1.0);
        // A pass-through group is not isolated, so that its children can blend with what lies
        // beneath it; it is named Normal because it has no blend mode of its own.
        group.isolated = !pass_through;
        DeferredGroup deferred{id, std::vector<Layer>(unit.begin(), unit.end())};
        Layer& copy = deferred.layers.front();
        copy.set_visible(true);
        copy.set_opacity(1.0f);
        if (!pass_through) {
            copy.set_blend_mode(BlendMode::normal);
        }
        if (with_mask) {
            const LayerMask& mask = *base.mask();
            Rect rect = mask.bounds;
            if (const auto feathered = feathered_layer_mask(base)) {
                // The feathered mask has its own size and an offset from the original bounds, so
                // the area sampled below has to follow it.
                rect = {rect.x + feathered->offset_x, rect.y + feathered->offset_y, feathered->pixels.width(),
                        feathered->pixels.height()};
            }
            rect = intersect_rect(rect, Rect::from_size(document_.width(), document_.height()));
            const double density = mask.density / 255.0;
            // The mask's effect beyond its pixels. Density pulls the default colour towards white:
            // default 0 at density 128 gives 1 - 128/255, about 0.498, and at density 255 it gives
            // 0.
            const double outside = mask.default_color / 255.0 * density + (1.0 - density);
            if (rect.empty()) {
                // No mask pixel falls on the canvas, so the mask has one value everywhere and can
                // be folded into the opacity.
                group.opacity *= outside;
            } else {
                pdf::GroupSoftMask soft;
                soft.width = rect.width;
                soft.height = rect.height;
                soft.pixels.resize(static_cast<std::size_t>(rect.width) * rect.height);
                const LayerMaskParts raster{true, false};
                for (int y = 0; y < rect.height; ++y) {
                    for (int x = 0; x < rect.width; ++x) {
                        const double value =
                            layer_mask_alpha_at(base, rect.x + x, rect.y + y, mask.bounds, raster) * 255.0;
                        soft.pixels[static_cast<std::size_t>(y) * rect.width + x] =
                            static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
                    }
                }
                // Maps a unit square with y pointing up onto the mask's rectangle and then to the
                // device. (0, 0) goes to the lower left corner and (1, 1) to the upper right, so
                // the first mask row is at the top.
                const QTransform matrix = QTransform(rect.width, 0, 0, -rect.height, rect.x, rect.y + rect.height) *
                                          painter_.deviceTransform();
                soft.matrix = {matrix.m11(), matrix.m12(), matrix.m21(), matrix.m22(), matrix.dx(), matrix.dy()};
                soft.backdrop = static_cast<std::uint8_t>(std::clamp(std::lround(outside * 255.0), 0L, 255L));
                group.soft_mask = std::move(soft);
            }
            // With the mask still in place emit_unit_inline would find it in use and turn the copy
            // into an image, applying the mask a second time.
            copy.clear_mask();
        }
        transparency_->plan.groups.push_back(std::move(group));
        deferred_.push_back(std::move(deferred));
        // A rectangle of one document pixel, in a colour derived from the id, holds the group's
        // place in the drawing order. Full opacity and full alpha keep the colour unmixed.
        const pdf::MarkerColor marker = pdf::transparency_marker_color(id);
        painter_.save();
        painter_.setOpacity(1.0);
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(QColor::fromRgba64(marker.red, marker.green, marker.blue, 65535));
        painter_.drawRect(QRectF(0, 0, 1, 1));
        painter_.restore();
    }

    // Flattens a unit with a neutral base and applies the base's opacity when the image is drawn.
    // Left on the copy as well, an opacity of 0.5 would act twice and give 0.25. The clipped
    // layers keep their own settings.
    void emit_raster_unit(std::span<const Layer> unit, const QString& reason) {
        std::vector<Layer> copies(unit.begin(), unit.end());
        Layer& base = copies.front();
        base.set_visible(true);
        base.set_opacity(1.0f);
        base.set_blend_mode(BlendMode::normal);
        if (!reason.isEmpty()) {
            notice(tr("'%1' was flattened to an image for PDF export (%2)")
                       .arg(QString::fromStdString(unit.front().name()), reason)
                       .toStdString());
        }
        emit_raster_chunk(std::move(copies), unit.front().opacity());
    }

    // Renders the layers in a temporary document, trims the result and draws it as one image. The
    // layers are consumed.
    void emit_raster_chunk(std::vector<Layer> layers, double opacity) {
        const auto started = std::chrono::steady_clock::now();
        // The same canvas size keeps layer coordinates valid, and the pattern store and global
        // light are carried over so that patterns and styles render as in the real document.
        Document flat(document_.width(), document_.height(), PixelFormat::rgba8());
        flat.metadata().pattern_store = document_.metadata().pattern_store;
        flat.set_global_light(document_.metadata().global_light);
        Rect chunk{};
        for (Layer& layer : layers) {
            // The bounds must be read before add_layer takes the layer by move. An empty area is
            // replaced rather than united, so the first bounds are used as they are.
            chunk = chunk.empty() ? layer_render_bounds(layer) : unite_rect(chunk, layer_render_bounds(layer));
            flat.add_layer(std::move(layer));
        }
        chunk = intersect_rect(chunk, Rect::from_size(document_.width(), document_.height()));
        if (chunk.empty()) {
            return;
        }
        const PixelBuffer pixels = flatten_area_in_bands(flat, chunk);
        // Trims the transparent margin so that it does not end up in the file; without a box there
        // is nothing to draw. The box is relative to the chunk, hence the added offsets when
        // drawing.
        const std::optional<Rect> box = vx::opaque_bounds(pixels);
        if (!box) {
            return;
        }
        QImage image = qimage_from_pixel_buffer(vx::crop_pixels(pixels, *box));
        const QSize target = downsampled_size(image.width(), image.height(), document_page_pixels_per_inch(document_),
                                              options_.downsample_ppi);
        if (target != image.size()) {
            image = resampled_page_image(image, target);
        }
        log_ui_profile("pdf_export.raster_chunk_flatten",
                       std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        const UiProfileScope timing("pdf_export.raster_chunk_draw");
        painter_.save();
        painter_.setOpacity(opacity);
        // The target is given in document pixels and not in image pixels, so a downsampled image
        // still covers the same area.
        painter_.drawImage(QRectF(chunk.x + box->x, chunk.y + box->y, box->width, box->height), image,
                           QRectF(image.rect()));
        painter_.restore();
    }

    // Intersects the painter's clip with the mask's path and leaves it set, so callers wrap this
    // in save and restore. Density and feather are not looked at; they must have been ruled out
    // before.
    void apply_vector_mask(const Layer& layer) {
        const LayerVectorMask* mask = layer.vector_mask();
        if (mask == nullptr || mask->disabled) {
            return;
        }
        const std::vector<PathSubpath>& subpaths = mask->path.subpaths;
        std::vector<VectorPath> runs;
        for (std::size_t i = 0; i < subpaths.size(); ++i) {
            // Only neighbouring subpaths with the same group form a run: groups 1, 1, 2, 1 give
            // three runs. Each run is combined with the result so far, using the operation of its
            // first subpath.
            if (i == 0 || subpaths[i].shape_group != subpaths[i - 1].shape_group) {
                runs.emplace_back();
            }
            runs.back().subpaths.push_back(subpaths[i]);
        }
        QPainterPath canvas;
        canvas.addRect(QRectF(0, 0, document_.width(), document_.height()));
        QPainterPath clip;
        const auto operation = [](const VectorPath& run) {
            return run.subpaths.empty() ? PathCombineOp::unite : run.subpaths.front().operation;
        };
        // A single additive run is used as it is, which keeps its original curves and avoids path
        // arithmetic.
        if (runs.size() == 1 && operation(runs.front()) != PathCombineOp::subtract) {
            clip = painter_path(mask->path);
        } else {
            for (std::size_t i = 0; i < runs.size(); ++i) {
                const QPainterPath run = painter_path(runs[i]);
                const PathCombineOp op = operation(runs[i]);
                if (i == 0) {
                    // A first run that subtracts has nothing before it, so it cuts from the full
                    // canvas. Any other operation on the first run just starts with its path.
                    clip = op == PathCombineOp::subtract ? canvas.subtracted(run) : run;
                } else if (op == PathCombineOp::exclude) {
                    // Exclusion is built as what lies in one but not in both. Both differences are
                    // taken from the old clip before it is replaced.
                    clip = clip.subtracted(run).united(run.subtracted(clip));
                } else if (op == PathCombineOp::unite) {
                    clip = clip.united(run);
                } else if (op == PathCombineOp::subtract) {
                    clip = clip.subtracted(run);
                } else {
                    clip = clip.intersected(run);
                }
            }
        }
        if (mask->inverted) {
            if (clip.fillRule() == Qt::OddEvenFill) {
                // Under the odd-even rule an added canvas rectangle flips inside and outside: a
                // point within the mask is now covered twice and drops out. This trick fails under
                // the other fill rule, where the mask is subtracted instead.
                QPainterPath inverse = canvas;
                inverse.setFillRule(Qt::OddEvenFill);
                inverse.addPath(clip);
                clip = inverse;
            } else {
                clip = canvas.subtracted(clip);
            }
        }
        painter_.setClipPath(clip, Qt::IntersectClip);
    }

    // The path is used for gradient geometry and is the whole shape's path, so parts drawn
    // separately share one continuous gradient. Alpha is multiplied into solid colours and
    // gradient stops.
    QBrush brush_for(const VectorFill& fill, const VectorPath& path, double alpha) {
        const auto channel = [](double value) {
            return static_cast<int>(std::clamp(std::lround(value * 255.0), 0L, 255L));
        };
        switch (fill.kind) {
            case VectorFillKind::solid:
                return QBrush(QColor(fill.color.r, fill.color.g, fill.color.b, channel(alpha)));
            case VectorFillKind::gradient: {
                const vx::GradientExportGeometry geometry =
                    vx::gradient_export_geometry(fill.gradient, path, document_.width(), document_.height());
                QGradient gradient;
                if (fill.gradient.type == LayerStyleGradientType::radial) {
                    gradient = QRadialGradient(geometry.center_x, geometry.center_y, geometry.radius);
                } else {
                    // Every type other than radial is drawn along a line; a reflected one is
                    // repeated mirrored past its ends.
                    gradient = QLinearGradient(geometry.x1, geometry.y1, geometry.x2, geometry.y2);
                    if (geometry.reflected) {
                        gradient.setSpread(QGradient::ReflectSpread);
                    }
                }
                for (const vx::GradientExportStop& stop : vx::gradient_export_stops(fill.gradient)) {
                    gradient.setColorAt(
                        stop.position, QColor(stop.color.r, stop.color.g, stop.color.b, channel(stop.opacity * alpha)));
                }
                return QBrush(gradient);
            }
            case VectorFillKind::pattern: {
                const PatternResource* pattern = document_.metadata().pattern_store.find(fill.pattern_id);
                if (pattern == nullptr || pattern->pixels.empty() || pattern_tile_is_unrenderable(pattern->pixels)) {
                    notice("A pattern fill's tile was missing and exported as gray");
                    // Mid gray stands in for a tile that cannot be drawn, so the shape keeps its
                    // outline and the export goes on.
                    return QBrush(QColor(128, 128, 128));
                }
                if (fill.pattern_linked) {
                    notice("A layer-linked pattern fill was exported anchored to the document origin");
                }
                QBrush brush(qimage_from_pixel_buffer(pattern->pixels));
                // The lower limit keeps a zero scale from collapsing the brush transform.
                const double scale = std::clamp(fill.pattern_scale, 0.01, 100.0);
                QTransform transform;
                // Qt applies these calls in reverse to the tile: scale, then rotation, then
                // offset, so the offset is not scaled. The angle is negated because positive Qt
                // angles turn clockwise when y points down.
                transform.translate(fill.pattern_offset_x, fill.pattern_offset_y);
                transform.rotate(-fill.pattern_angle);
                transform.scale(scale, scale);
                brush.setTransform(transform);
                return brush;
            }
            default:
                return QBrush();
        }
    }

    // Factor 2 serves strokes inside or outside the outline: the pen is centred on the path, so it
    // is drawn twice as wide and draw_shape hides one half.
    QPen pen_for(const VectorStroke& stroke, const VectorPath& path, double factor) {
        QPen pen(brush_for(stroke.paint, path, stroke.opacity), stroke.width * factor, Qt::SolidLine);
        pen.setCapStyle(stroke.cap == VectorStrokeCap::round    ? Qt::RoundCap
                        : stroke.cap == VectorStrokeCap::square ? Qt::SquareCap
                                                                : Qt::FlatCap);
        pen.setJoinStyle(stroke.join == VectorStrokeJoin::round   ? Qt::RoundJoin
                         : stroke.join == VectorStrokeJoin::bevel ? Qt::BevelJoin
                                                                  : Qt::MiterJoin);
        // Qt measures the limit from the join point in pen widths, which is half of the full miter
        // length; a limit of 4 becomes 2.
        pen.setMiterLimit(std::max(1.0, stroke.miter_limit) * 0.5);
        if (!stroke.dashes.empty()) {
            QList<qreal> pattern;
            for (const double length : stroke.dashes) {
                // Qt counts dashes in pen widths, so a wider pen needs smaller numbers. Width 4
                // with dash 3 is 12 pixels; at factor 2 the pen is 8 wide and 1.5 again gives 12.
                pattern.push_back(std::max(length, 0.0) / factor);
            }
            // Qt needs pairs of dash and gap. Doubling an odd list keeps its alternation: 1, 2, 3
            // becomes 1, 2, 3, 1, 2, 3.
            if (pattern.size() % 2 == 1) {
                pattern += pattern;
            }
            pen.setDashPattern(pattern);
            pen.setDashOffset(stroke.dash_offset / factor);
        }
        return pen;
    }

    // Needs a layer with shape content and no layer mask in use. The painter's opacity acts on
    // fill and stroke separately, which is why decide_transparency groups translucent shapes that
    // have both.
    void draw_shape(const Layer& layer) {
        const VectorShapeContent& shape = *layer.vector_shape();
        painter_.save();
        painter_.setOpacity(layer.opacity());
        apply_vector_mask(layer);
        std::vector<QPainterPath> paths;
        // A shape without a path covers the whole canvas.
        if (shape.path.empty()) {
            QPainterPath canvas;
            canvas.addRect(QRectF(0, 0, document_.width(), document_.height()));
            paths.push_back(canvas);
        } else if (vx::classify_combine(shape.path) == vx::kCombineOverlapping) {
            // Drawn as one odd-even path, overlapping groups would leave holes where they meet, so
            // each is painted on its own.
            for (const VectorPath& group : vx::split_shape_groups(shape.path)) {
                paths.push_back(painter_path(group));
            }
        } else {
            paths.push_back(painter_path(shape.path));
        }
        const VectorStroke& stroke = shape.stroke;
        const QBrush brush = stroke.enabled && !stroke.fill_enabled ? QBrush() : brush_for(shape.fill, shape.path, 1.0);
        const bool stroked = stroke.enabled && stroke.width > 0;
        for (const QPainterPath& path : paths) {
            // Painted before the fill, which then covers the inner half of the doubled stroke and
            // leaves the outer half visible.
            if (stroked && stroke.alignment == VectorStrokeAlignment::outside) {
                painter_.strokePath(path, pen_for(stroke, shape.path, 2.0));
            }
            if (brush.style() != Qt::NoBrush) {
                painter_.fillPath(path, brush);
            }
            if (stroked && stroke.alignment == VectorStrokeAlignment::inside) {
                // The clip to the shape hides the outer half: a stroke of 3 is drawn 6 wide and 3
                // remain inside. The inner save and restore keep this clip from the next path.
                painter_.save();
                painter_.setClipPath(path, Qt::IntersectClip);
                painter_.strokePath(path, pen_for(stroke, shape.path, 2.0));
                painter_.restore();
            } else if (stroked && stroke.alignment == VectorStrokeAlignment::center) {
                painter_.strokePath(path, pen_for(stroke, shape.path, 1.0));
            }
        }
        painter_.restore();
    }

    const Document& document_;
    std::vector<std::string>* notices_;
    QPainter& painter_;
    const PdfExportOptions& options_;
    EditablePdfGroups* transparency_;
    bool text_drawn_ = false;
    std::deque<DeferredGroup> deferred_;
};

// One attempt at the whole file: true when committed.
struct Attempt {
    // The order of these members matters: the writer is built on the output's device and the
    // painter on the writer, and they are destroyed in reverse, so none outlives what it writes
    // to.
    QtPdfOutput output;
    QPdfWriter writer;
    QPainter painter;
    // Kept per attempt, so a failed attempt leaves no notices about work that was thrown away.
    std::vector<std::string> notices;
    bool text_drawn = false;
    EditablePdfGroups groups;

    Attempt(const QString& path, const Document& first) : output(path), writer(&output.device()) {
        // The page has to be set up before the painter begins, because beginning starts the first
        // page with the size known then.
        configure_document_page(writer, first);
        add_page_size(first);
        if (!painter.begin(&writer)) {
            throw std::runtime_error(kNotOpened);
        }
        groups.writer = &writer;
    }

    void add_page_size(const Document& page) {
        const QSizeF points = document_page_size(page).definitionSize();
        output.add_page_size(points.width(), points.height());
    }
};

}  // namespace

void paint_editable_document(QPainter& painter, const Document& document, const PdfExportOptions& options,
                             std::vector<std::string>* notices, bool* text_drawn, EditablePdfGroups* groups) {
    // The painted page names no colour profile, so its colours are sRGB.
    if (const std::optional<Document> srgb = layers_in_srgb(document, "PDF files with editable layers", notices)) {
        // Painting starts over with the converted copy. This relies on a converted document not
        // being converted again, or the recursion would not end; the same holds for the expanded
        // copy below.
        paint_editable_document(painter, *srgb, options, notices, text_drawn, groups);
        return;
    }
    if (document_has_compound_vectors(document)) {
        const Document expanded = expand_compound_vectors(document, true);
        paint_editable_document(painter, expanded, options, notices, text_drawn, groups);
        return;
    }
    if (document.width() < 1 || document.height() < 1) {
        throw std::runtime_error(kNotRendered);
    }
    painter.setRenderHint(QPainter::LosslessImageRendering, options.lossless);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // From here on coordinates are document pixels, whatever the writer's resolution.
    painter.setWindow(0, 0, document.width(), document.height());
    if (groups != nullptr) {
        // An empty entry stands for the real page. It has to come before the entries that the
        // deferred groups add for their extra pages.
        groups->plan.pages.emplace_back(std::nullopt);
    }
    Writer writer(document, notices, painter, options, groups);
    writer.emit_siblings(document.layers());
    if (groups != nullptr) {
        writer.paint_deferred_groups();
    }
    // Only ever set to true, so over several pages it tells whether any of them has text.
    if (text_drawn != nullptr && writer.text_drawn()) {
        *text_drawn = true;
    }
}

// The PDF is collected in memory because the post passes need the complete bytes before anything
// goes to disk. A target or buffer that cannot be opened throws here, before any painting.
QtPdfOutput::QtPdfOutput(const QString& path) : replacement_(to_filesystem_path(path), true), buffer_(&bytes_) {
    if (!replacement_.created() || !buffer_.open(QIODevice::WriteOnly)) {
        throw std::runtime_error(kNotOpened);
    }
}

// Call once, after the painter has ended. False means that the plan could not be applied and
// nothing was written, so the caller may try again without groups; write errors throw instead.
bool QtPdfOutput::commit(bool merge_glyph_runs, const pdf::TransparencyPlan* plan) {
    buffer_.close();
    std::vector<std::uint8_t> bytes(bytes_.begin(), bytes_.end());
    // Drops the first copy, so that a large file is not held twice during the passes.
    bytes_ = QByteArray();
    if (!apply_qt_pdf_post_passes(bytes, merge_glyph_runs, plan)) {
        return false;
    }
    // The framework writes whole-point boxes; a canvas of 14.4 points keeps
    // its size and its proportions only with the exact box set back.
    const bool rounded = std::any_of(page_sizes_.begin(), page_sizes_.end(), [](const std::array<double, 2>& size) {
        return size[0] != std::round(size[0]) || size[1] != std::round(size[1]);
    });
    if (rounded) {
        pdf::FinishOptions exact;
        exact.page_sizes = page_sizes_;
        bytes = pdf::finish_pdf(bytes, exact);
    }
    // The target is committed only after the bytes are written, flushed and the handle closed; a
    // failure in these steps discards the replacement first.
    if (!replacement_.write_through_handle(std::as_bytes(std::span(bytes))) ||
        !replacement_.flush_and_close_handle()) {
        replacement_.discard();
        throw std::runtime_error(kNotWritten);
    }
    replacement_.commit(kNotWritten);
    return true;
}

// Edits the bytes in place. Glyph runs are merged first, and that result is ignored, since the
// export does not depend on it. A plan that cannot be applied does fail, because its groups would
// stay on their extra pages.
bool apply_qt_pdf_post_passes(std::vector<std::uint8_t>& bytes, bool merge_glyph_runs,
                              const pdf::TransparencyPlan* plan) {
    const bool planned = plan != nullptr && !plan->groups.empty();
    if (!merge_glyph_runs && !planned) {
        return true;
    }
    const UiProfileScope timing("pdf_export.post_passes");
    if (merge_glyph_runs) {
        (void)pdf::merge_glyph_runs_in_qt_pdf(bytes);
    }
    return !planned || pdf::apply_transparency_groups(bytes, *plan);
}

void append_export_notices(std::vector<std::string>* target, std::vector<std::string> notices) {
    if (target == nullptr) {
        return;
    }
    for (std::string& notice : notices) {
        // Pages often give the same notice, so each text is kept once. The order of first
        // appearance is preserved.
        if (std::find(target->begin(), target->end(), notice) == target->end()) {
            target->push_back(std::move(notice));
        }
    }
}

void write_editable_pdf_document_file(const Document& document, const QString& path, const PdfExportOptions& options,
                                      std::vector<std::string>* notices) {
    if (document.width() < 1 || document.height() < 1) {
        throw std::runtime_error(kNotRendered);
    }
    // The first try follows the option, the second never uses groups. Each builds a new Attempt
    // and repaints everything, so nothing from the failed file carries over.
    for (const bool with_groups : {options.transparency_groups, false}) {
        Attempt attempt(path, document);
        paint_editable_document(attempt.painter, document, options, &attempt.notices, &attempt.text_drawn,
                                with_groups ? &attempt.groups : nullptr);
        // Ending the painter completes the PDF in the buffer; commit would otherwise read an
        // unfinished file.
        attempt.painter.end();
        if (attempt.output.commit(attempt.text_drawn, with_groups ? &attempt.groups.plan : nullptr)) {
            append_export_notices(notices, std::move(attempt.notices));
            return;
        }
        // A plain attempt passes no plan, so its post passes cannot fail, and repeating it would
        // gain nothing.
        if (!with_groups) {
            break;
        }
    }
    throw std::runtime_error(kNotWritten);
}

// Writes several documents into one file; the list must not be empty. Returns false only when
// progress asks to stop, and then nothing has been committed. After a retry, progress starts again
// at page 1.
bool write_editable_pages(std::span<const Document* const> pages, const QString& path, const PdfExportOptions& options,
                          std::vector<std::string>* notices, const std::function<bool(int, int)>& progress) {
    const int count = static_cast<int>(pages.size());
    for (const bool with_groups : {options.transparency_groups, false}) {
        Attempt attempt(path, *pages.front());
        for (int n = 1; n <= count; ++n) {
            const std::string detail = "page=" + std::to_string(n);
            const UiProfileScope timing("pdf_export.page", detail);
            const Document& page = *pages[n - 1];
            report_save_progress(n, count, SaveProgress::Kind::pages, QString());
            if (progress && !progress(n, count)) {
                attempt.painter.end();
                return false;
            }
            if (n > 1) {
                const UiProfileScope new_page("pdf_export.new_page", detail);
                // The first page got its size in Attempt. For later ones the size must be set
                // before newPage, as it takes effect with the next page started.
                attempt.writer.setPageSize(document_page_size(page));
                attempt.add_page_size(page);
                if (!attempt.writer.newPage()) {
                    attempt.painter.end();
                    throw std::runtime_error(kNoNewPage);
                }
            }
            attempt.painter.save();
            // Pages can differ in size, so the viewport is taken from the current layout each
            // time. Saving and restoring around it keeps one page's mapping from leaking into the
            // next.
            const QRect paint = attempt.writer.pageLayout().paintRectPixels(attempt.writer.resolution());
            attempt.painter.setViewport(paint);
            paint_editable_document(attempt.painter, page, options, &attempt.notices, &attempt.text_drawn,
                                    with_groups ? &attempt.groups : nullptr);
            attempt.painter.restore();
        }
        {
            const UiProfileScope timing("pdf_export.finish");
            attempt.painter.end();
        }
        if (attempt.output.commit(attempt.text_drawn, with_groups ? &attempt.groups.plan : nullptr)) {
            append_export_notices(notices, std::move(attempt.notices));
            return true;
        }
        if (!with_groups) {
            break;
        }
    }
    throw std::runtime_error(kNotWritten);
}

}  // namespace velmor::ui::pdf_detail
