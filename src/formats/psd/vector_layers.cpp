/*
 * Turns the vector blocks kept with a PSD layer record into editable content on the layer.
 * read_vector_blocks gathers what parses into one pass, decide_vector_outcome chooses from that
 * pass alone without touching a layer, and apply_vector_content carries the choice out, settling
 * the user mask and the live shapes on the way. finalize_vector_layers runs later over the
 * finished tree, because rendering needs the document's canvas and pattern store. Layer metadata
 * links the two stages: a lock set while applying keeps the finalizer from rendering that layer,
 * and the raster status set there is provisional until the finalizer has looked at the pixels.
 */
#include "formats/psd/vector_layers.h"

#include "core/vector/live_shape_editing.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_mask_raster.h"
#include "formats/psd/core_services_p.h"
#include "formats/psd/text_engine_data.h"

#include <string>
#include <utility>
#include <string_view>

namespace velmor::psd {

namespace {

// Upper end of the feather range accepted for shapes; a stored value of 1500 is ignored and the
// content keeps its default feather.
constexpr double kMaxShapeFeather = 1000.0;

// Feather up to this amount still counts as none when deciding whether the stored pixels can stand
// as the preview.
constexpr double kPreviewFeatherLimit = 0.05;

// Recursion comes before the lock test, so the children of a locked group are still finished.
void finalize_layers(std::vector<Layer>& layers, Rect canvas, const PatternStore& patterns) {
    for (Layer& layer : layers) {
        if (!std::as_const(layer).children().empty()) {
            finalize_layers(layer.children(), canvas, patterns);
        }
        if (!vector_lock_reason(layer).empty()) {
            continue;
        }
        // A shape whose stored bounds miss the canvas is rendered once as a trial. If the trial
        // draws something on the canvas, the stored pixels do not show what the content describes
        // and are replaced below. If it draws nothing either, the shape really lies outside and
        // its pixels may stay.
        if (const VectorShapeContent* content = layer.vector_shape()) {
            bool drawn_elsewhere = false;
            if (intersect_rect(layer.bounds(), canvas).empty()) {
                const ShapeRasterResult drawn = rasterize_vector_shape(*content, canvas, &patterns, &layer, nullptr);
                drawn_elsewhere = !drawn.bounds.empty();
            }
            // All four conditions must hold to keep the stored pixels. Density 254, for example,
            // is enough to force a render from the content. A kept preview still gets its effect
            // matte refreshed, as no render takes place to do so.
            const bool preview = content->density == 255 && !drawn_elsewhere &&
                                 content->feather <= kPreviewFeatherLimit && has_visible_alpha(layer.pixels());
            if (preview) {
                layer.metadata()["velmor.vector.raster_status"] = "psd_raster_preview";
                refresh_vector_shape_effect_matte(layer, canvas, &patterns);
            } else {
                update_vector_shape_raster(layer, canvas, &patterns);
            }
        }
        // Tested apart from the shape branch, so a layer holding both kinds of content gets both
        // rasters. A mask that already has a raster is left alone.
        if (const LayerVectorMask* mask = layer.vector_mask(); mask != nullptr && mask->raster.empty()) {
            update_vector_mask_raster(layer, canvas);
        }
    }
}

bool is_fill_key(std::string_view key) noexcept {
    return key == "SoCo" || key == "GdFl" || key == "PtFl";
}

// A gradient that cannot be written back from the kept block as it is.
bool gradient_without_stops(const VectorFill& fill) noexcept {
    return fill.kind == VectorFillKind::gradient && fill.gradient.definition.form != GradientForm::noise &&
           fill.gradient.definition.color_stops.empty();
}

}  // namespace

// Collects blocks in stored order without judging how they combine. For fills and strokes the last
// readable block wins, but one unreadable block sets a flag that no later good block clears, and
// that flag leads to a lock.
VectorBlockPass read_vector_blocks(std::span<const UnknownPsdBlock> blocks, int document_width, int document_height,
                                   const CmykColorConverter& converter) {
    VectorBlockPass pass;
    bool mask_block_seen = false;
    for (const UnknownPsdBlock& block : blocks) {
        const std::string_view key = block.key;
        const std::span<const std::uint8_t> payload = block.payload;
        if (key == "vmsk" || key == "vsms") {
            if (mask_block_seen) {
                continue;
            }
            // Set before parsing, so a first mask block that fails is not replaced by a readable
            // second one; the layer locks instead.
            mask_block_seen = true;
            pass.mask = parse_vector_mask_block(payload, document_width, document_height);
            pass.unreadable_block = pass.unreadable_block || !pass.mask;
        } else if (is_fill_key(key)) {
            std::optional<VectorFill> fill = parse_vector_fill_block(key, payload, converter);
            if (fill) {
                pass.fill = std::move(fill);
            } else {
                pass.unreadable_block = true;
            }
        } else if (key == "vscg") {
            // Being seen and being readable are recorded separately. An unreadable block here does
            // not set unreadable_block, because the content may not be needed when the record also
            // has a fill block or the stroke turns filling off.
            pass.content_fill_block_seen = true;
            // The payload starts with the four-byte key of the fill type, followed by the
            // descriptor's four-byte version, so 9 bytes is the least that leaves any descriptor
            // data.
            if (payload.size() >= 9) {
                const std::string content_key(payload.begin(), payload.begin() + 4);
                pass.content_fill = parse_vector_fill_block(content_key, payload, converter);
            }
        } else if (key == "vstk") {
            bool content_read = false;
            std::optional<VectorStroke> stroke = parse_vector_stroke_block(payload, converter, &content_read);
            if (stroke) {
                pass.stroke = std::move(stroke);
                pass.stroke_content_read = content_read;
            } else {
                pass.unreadable_block = true;
            }
        } else if (key == "vogk") {
            // An unreadable origination only leaves the field empty. The path alone still defines
            // the shape, so this is no reason to lock.
            pass.origination = parse_vector_origination_block(payload);
        }
    }
    return pass;
}

// Tests run from the most specific case to the least. A "vscg" block demands a complete set of
// fill, mask and stroke data, and any unreadable block skips that branch and ends in a lock. A
// stroke without fill, mask or "vscg" gives no vector outcome.
VectorDecision decide_vector_outcome(const VectorBlockPass& pass) {
    VectorDecision decision;
    decision.stroke = pass.stroke;
    const auto shape_with = [&decision](VectorFill fill) {
        decision.outcome = VectorOutcome::shape;
        decision.fill = std::move(fill);
        return decision;
    };
    const auto lock = [&decision] {
        decision.outcome = VectorOutcome::lock;
        decision.stroke.reset();
        return decision;
    };

    if (pass.content_fill_block_seen && !pass.unreadable_block) {
        if (pass.fill) {
            return shape_with(*pass.fill);
        }
        // Without a fill block, the stroke says whether the content is painted inside the path and
        // the mask supplies that path, so neither can be absent.
        if (!pass.mask || !pass.stroke) {
            return lock();
        }
        // With filling off, the "vscg" content serves as the stroke's paint unless the stroke
        // brought its own. An enabled stroke with no paint from either source locks the layer,
        // while a disabled one still yields a shape with an empty fill.
        if (!pass.stroke->fill_enabled) {
            VectorFill empty;
            empty.kind = VectorFillKind::none;
            if (!pass.stroke_content_read && pass.content_fill) {
                decision.stroke->paint = *pass.content_fill;
            }
            if (pass.stroke->enabled && !pass.stroke_content_read && !pass.content_fill) {
                return lock();
            }
            return shape_with(std::move(empty));
        }
        if (pass.content_fill) {
            return shape_with(*pass.content_fill);
        }
        return lock();
    }
    if (pass.unreadable_block) {
        return lock();
    }
    if (pass.fill) {
        return shape_with(*pass.fill);
    }
    if (pass.mask) {
        decision.outcome = VectorOutcome::vector_mask;
        return decision;
    }
    return decision;
}

bool apply_vector_content(Layer& layer, const LayerRecord& record, const VectorBlockPass& pass,
                          std::optional<LayerMask>& user_mask) {
    const VectorDecision decision = decide_vector_outcome(pass);
    const std::optional<LayerRecordMask>& mask_data = record.mask;
    const bool from_rendering = mask_data && mask_data->from_rendering;

    switch (decision.outcome) {
    case VectorOutcome::none:
        return false;
    case VectorOutcome::lock:
        layer.metadata()["velmor.vector.lock"] = "unparsed";
        return false;
    case VectorOutcome::vector_mask: {
        LayerVectorMask vector_mask;
        vector_mask.path = pass.mask->path;
        vector_mask.inverted = pass.mask->invert;
        vector_mask.unlinked = pass.mask->not_linked;
        vector_mask.disabled = pass.mask->disabled;
        if (mask_data) {
            if (mask_data->vector_density) {
                vector_mask.density = *mask_data->vector_density;
            }
            if (mask_data->vector_feather) {
                vector_mask.feather = *mask_data->vector_feather;
            }
        }
        if (from_rendering) {
            user_mask.reset();  // a rendering of the vector mask
        }
        layer.set_vector_mask(std::move(vector_mask));
        return false;
    }
    case VectorOutcome::shape:
        break;
    }

    VectorShapeContent content;
    content.fill = decision.fill;
    if (decision.stroke) {
        content.stroke = *decision.stroke;
    }
    if (pass.mask) {
        content.path = pass.mask->path;
        content.path_inverted = pass.mask->invert;
        content.path_disabled = pass.mask->disabled;
    }
    if (mask_data) {
        if (mask_data->vector_density) {
            content.density = *mask_data->vector_density;
        }
        // Zero, negative and too large values leave the content's default feather in place.
        if (mask_data->vector_feather && *mask_data->vector_feather > 0.0 &&
            *mask_data->vector_feather <= kMaxShapeFeather) {
            content.feather = *mask_data->vector_feather;
        }
    }

    // The user mask here is a rendering of the shape and would apply the path twice if kept.
    // Before it is dropped, it may be needed to trim stored pixels that reach past it, so the cut
    // must precede the reset. The cut is limited to records with no density, feather, real mask,
    // stroke or inversion, where the mask is the bare outline of the path.
    if (from_rendering) {
        const bool plain_rendering = !mask_data->vector_density && !mask_data->vector_feather && !mask_data->real &&
                                     !mask_data->user_density && !mask_data->user_feather && !mask_data->disabled &&
                                     !pass.stroke && pass.mask && !pass.mask->invert;
        if (plain_rendering) {
            std::optional<RgbColor> color;
            if (content.fill.kind == VectorFillKind::solid) {
                color = content.fill.color;
            }
            if (user_mask) {
                cut_uncut_shape_pixels_to_baked_plane(layer, *user_mask, color);
            } else if (mask_data->rect.empty()) {
                LayerMask rect_mask;
                rect_mask.bounds = mask_data->rect;
                rect_mask.default_color = mask_data->default_color;
                rect_mask.disabled = false;
                rect_mask.density = 255;
                cut_uncut_shape_pixels_to_baked_plane(layer, rect_mask, color);
            }
        }
        user_mask.reset();
    }

    bool drop_origination_blocks = false;
    if (pass.origination) {
        content.live_shapes = *pass.origination;
        // Custom entries with a raw record become live polygons only if the rebuilt polygon
        // matches a group of the path; otherwise the entry stays as read. Coverage is judged after
        // this replacement.
        for (LiveShapeParams& entry : content.live_shapes) {
            if (entry.kind != LiveShapeKind::custom || entry.source_record.empty()) {
                continue;
            }
            std::optional<LiveShapeParams> polygon = live_polygon_from_photoshop_record(entry.source_record);
            if (polygon && live_polygon_matches_group(content.path, *polygon)) {
                entry = std::move(*polygon);
            }
        }
        if (!content.live_shapes.empty()) {
            drop_origination_blocks = !origination_covers_path_groups(content.path, content.live_shapes);
        }
    }
    // Without any stored entry, the path itself is examined for a polygon shape.
    if (content.live_shapes.empty()) {
        if (std::optional<LiveShapeParams> recognized = recognize_live_polygon(content.path)) {
            content.live_shapes.push_back(std::move(*recognized));
        }
    }

    // The stroke's paint counts only while the stroke is enabled. This must run before the content
    // is moved into the layer.
    if (gradient_without_stops(content.fill) ||
        (content.stroke.enabled && gradient_without_stops(content.stroke.paint))) {
        mark_layer_vector_block_dirty(layer);
    }
    layer.set_vector_shape(std::move(content));
    std::map<std::string, std::string>& metadata = layer.metadata();
    metadata["velmor.vector.shape"] = "1";
    metadata["velmor.vector.raster_status"] = "psd_raster_preview";
    return drop_origination_blocks;
}

void finalize_vector_layers(Document& document) {
    const Rect canvas{0, 0, document.width(), document.height()};
    finalize_layers(document.layers(), canvas, document.metadata().pattern_store);
}

}  // namespace velmor::psd
