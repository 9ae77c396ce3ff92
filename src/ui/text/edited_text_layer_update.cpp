/*
 * Replaces a text layer's pixels and metadata with the result of an edit while carrying over
 * placement that the new render alone cannot supply. The old name, anchor, box size, transform and
 * SVG baseline are read from the layer first, because storing the new text metadata overwrites
 * their sources. The new transform is chosen next, and only then are the old anchor and box put
 * back, if the edit left alignment or size alone. A pending SVG baseline comes last, since it
 * shifts the bounds and transform already written.
 */
#include "ui/text/edited_text_layer_update.h"

#include <QCoreApplication>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/model/stored_numbers.h"
#include "core/vector/text_area.h"
#include "core/vector/text_path.h"
#include "ui/text/inline_text_commit.h"
#include "ui/text/point_text_file_anchor.h"
#include "ui/text/psd_text_source.h"
#include "ui/text/text_layer_editor_frames.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_layer_render.h"

namespace velmor::ui {

namespace {

using Metadata = std::map<std::string, std::string>;

// Exactly two finite numbers separated by spaces.
[[nodiscard]] std::optional<QPointF> two_numbers(const std::string& text) {
    // Repeated spaces are skipped, so "12  7" is read as a pair, while "12,7" fails because text
    // is left over after the first number.
    std::vector<double> values;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) {
            std::string_view part(text.data() + at, end - at);
            const std::optional<double> value = read_leading_double(part);
            if (!value || !part.empty() || !std::isfinite(*value)) {
                return std::nullopt;
            }
            values.push_back(*value);
        }
        at = end + 1;
    }
    if (values.size() != 2) {
        return std::nullopt;
    }
    return QPointF(values[0], values[1]);
}

[[nodiscard]] std::string pair_text(double a, double b) {
    return general_number_text(a) + ' ' + general_number_text(b);
}

// The matrix is stored column by column: the first two values are the image of the x axis, the
// next two that of the y axis, and the last two the translation.
[[nodiscard]] QPointF map(const LayerAffineTransform& m, QPointF p) {
    return {m[0] * p.x() + m[2] * p.y() + m[4], m[1] * p.x() + m[3] * p.y() + m[5]};
}

// Text inside an area or along a path is placed by that shape, so neither a point anchor nor a box
// size is kept for it.
[[nodiscard]] bool has_contour(const Layer& layer) {
    return text_area_for_layer(layer).has_value() || text_path_frame_for_layer(layer).has_value();
}

[[nodiscard]] bool flow_is_box(const Metadata& metadata) {
    const std::string* flow = text_metadata_value(metadata, "velmor.text.flow");
    return flow != nullptr && text_flow_is_box(QString::fromStdString(*flow));
}

// Finds the document point that horizontal point text hangs from, or nothing when the metadata
// does not establish one. It must run before the layer's text metadata is rewritten.
[[nodiscard]] std::optional<QPointF> old_point_anchor(const Layer& layer) {
    const Metadata& metadata = layer.metadata();
    const bool has_own = text_metadata_value(metadata, "velmor.text.transform") != nullptr;
    const bool has_psd = text_metadata_value(metadata, "velmor.psd.text.transform") != nullptr;
    if ((!has_own && !has_psd) || !layer_is_text(layer) || layer_text_is_vertical(layer) || has_contour(layer) ||
        flow_is_box(metadata)) {
        return std::nullopt;
    }
    const std::optional<LayerAffineTransform> m = canonical_text_affine_transform_for_layer(layer);
    if (!m) {
        return std::nullopt;
    }
    std::optional<QPointF> anchor;
    // The stored anchor is in the text's local coordinates and goes through the transform. An
    // unreadable value ends in no anchor; the PSD branch below is not tried in its place.
    if (const std::string* file_anchor = text_metadata_value(metadata, "velmor.text.file_anchor")) {
        const std::optional<QPointF> local = two_numbers(*file_anchor);
        anchor = local ? std::optional<QPointF>(map(*m, *local)) : std::nullopt;
    } else if (has_psd) {
        const std::string* status = text_metadata_value(metadata, "velmor.text.raster_status");
        // While the pixels are still the file's own preview, the translation of the transform is
        // taken as the anchor without further checks.
        if (status != nullptr && *status == "psd_raster_preview") {
            anchor = QPointF((*m)[4], (*m)[5]);
        } else if (!layer_velmor_text_transform_overrides_psd_source(layer)) {
            // Ink aligned on local x 0 should begin at minus factor times its width. With factor
            // 0.5 and width 100, a left edge of -50 gives 0 and is accepted, but a left edge of 0
            // gives 50, beyond the limit of 100 / 4 + 2 = 27, so the translation is not used as an
            // anchor.
            const double factor = layer_anchor_alignment_factor(layer);
            const std::optional<QRectF> ink = psd_text_metadata_local_rect(layer, "velmor.psd.text.bounding_box");
            const bool off_anchor = factor > 0 && ink && ink->width() > 1 &&
                                    std::abs(factor * ink->width() + ink->left()) > ink->width() / 4 + 2;
            if (!off_anchor) {
                anchor = QPointF((*m)[4], (*m)[5]);
            }
        }
    }
    if (anchor && (!std::isfinite(anchor->x()) || !std::isfinite(anchor->y()))) {
        return std::nullopt;
    }
    return anchor;
}

// Gives the box size in file units for unwarped box text in the "photoshop" layout. A stored
// file_box takes precedence over the PSD bounds even when it cannot be parsed, in which case there
// is no size.
[[nodiscard]] std::optional<QSizeF> old_file_box(const Layer& layer) {
    const Metadata& metadata = layer.metadata();
    const std::string* layout = text_metadata_value(metadata, "velmor.text.layout");
    if (!layer_is_text(layer) || has_contour(layer) || layer_has_active_text_warp(layer) || !flow_is_box(metadata) ||
        layout == nullptr || *layout != "photoshop") {
        return std::nullopt;
    }
    std::optional<QSizeF> size;
    if (const std::string* file_box = text_metadata_value(metadata, "velmor.text.file_box")) {
        if (const std::optional<QPointF> pair = two_numbers(*file_box)) {
            size = QSizeF(pair->x(), pair->y());
        }
    } else if (const std::optional<QRectF> box = psd_text_metadata_local_rect(layer, "velmor.psd.text.box_bounds")) {
        size = box->size();
    }
    // Sizes under 1 in either direction are treated as no box at all.
    if (!size || !std::isfinite(size->width()) || !std::isfinite(size->height()) || size->width() < 1 ||
        size->height() < 1) {
        return std::nullopt;
    }
    return size;
}

// Removes the invisible Unicode directional isolates, which would make a translated prefix differ
// from a layer name that looks the same.
[[nodiscard]] QString without_isolates(QString text) {
    for (const QChar mark : {QChar(0x2066), QChar(0x2067), QChar(0x2068), QChar(0x2069)}) {
        text.remove(mark);
    }
    return text;
}

// The SVG y a text layer read from an SVG file stands its first line on,
// until its text is first drawn.
[[nodiscard]] std::optional<double> pending_svg_baseline(const Metadata& metadata) {
    // The baseline counts only while the pending mark is present, so a layer whose text has been
    // drawn is not moved again.
    if (text_metadata_value(metadata, "velmor.svg.pending_text_render") == nullptr) {
        return std::nullopt;
    }
    const std::string* stored = text_metadata_value(metadata, "velmor.svg.text_baseline_y");
    if (stored == nullptr) {
        return std::nullopt;
    }
    std::string_view text(*stored);
    const std::optional<double> y = read_leading_double(text);
    // The whole string must be one number, and the limit keeps absurd coordinates out of the shift
    // computed later.
    if (!y || !text.empty() || !std::isfinite(*y) || std::abs(*y) > 1e9) {
        return std::nullopt;
    }
    return y;
}

// Moves the drawn line, and its text transform, so that its first baseline
// lies on the SVG y.
void stand_on_svg_baseline(Layer& layer, const EditedTextLayerUpdate& update, double svg_y) {
    // Only plain horizontal point text has one first line to stand on the baseline; boxes, areas,
    // paths and warps keep their own placement.
    const TextToolSettings& settings = update.settings;
    const std::optional<double> first = update.metrics.first_baseline;
    if (settings.box || settings.vertical || settings.area || settings.path || update.warp || !first ||
        !std::isfinite(*first)) {
        return;
    }
    // The shift is added to the translation alone, so a rotated, scaled or skewed transform is
    // left as it is.
    const std::optional<LayerAffineTransform> placement = canonical_text_affine_transform_for_layer(layer);
    if (!placement || (*placement)[0] != 1.0 || (*placement)[1] != 0.0 || (*placement)[2] != 0.0 ||
        (*placement)[3] != 1.0) {
        return;
    }
    // The pixels start at the whole part of the raster's top.
    const double top = update.metrics.raster_top.value_or(0.0);
    // The part of the raster top lost to the whole-pixel start is added back. With origin 100,
    // first baseline 30.5 and top 10.25, the baseline is 100 + 20.25 + 0.25 = 120.5; an SVG y of
    // 124.7 then gives a shift of 4.
    const double baseline = update.origin.y + (*first - top) + (top - std::floor(top));
    const double shift = std::round(svg_y - baseline);
    if (shift == 0.0 || !std::isfinite(shift) || std::abs(shift) > 1e6) {
        return;
    }
    // Bounds and transform move by the same whole number of pixels, so the drawn pixels stay valid
    // and agree with the stored placement.
    const Rect bounds = layer.bounds();
    layer.set_bounds(Rect{bounds.x, bounds.y + static_cast<int>(shift), bounds.width, bounds.height});
    LayerAffineTransform moved = *placement;
    moved[5] += shift;
    layer.metadata()["velmor.text.transform"] = serialize_layer_affine_transform(moved);
}

}  // namespace

// Returns true when the name may be replaced by a new automatic one: it is blank, or it matches
// the automatic name of the old text, alone or after the "Text: " prefix in English or in the
// current translation.
bool text_layer_name_follows_text(const QString& name, const QString& old_text) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return true;
    }
    const QString old_name = text_layer_auto_name(old_text);
    // Old text that yields no automatic name cannot be matched, so any name that is not blank is
    // kept.
    if (old_name.isEmpty()) {
        return false;
    }
    // Filling the placeholder with an empty string leaves the translated prefix by itself.
    const QString prefix =
        without_isolates(QCoreApplication::translate("velmor::ui::MainWindow", "Text: %1").arg(QString()));
    return trimmed == old_name ||
           trimmed.compare(QStringLiteral("Text: ") + old_name, Qt::CaseInsensitive) == 0 ||
           trimmed.compare(prefix + old_name, Qt::CaseInsensitive) == 0;
}

// Works on the layer in place and expects it to still hold the state from before the edit. The
// order of the steps below matters: read the old state, store the new, then restore what still
// applies.
void apply_edited_text_layer_update(Layer& layer, const EditedTextLayerUpdate& update) {
    const Metadata& before = layer.metadata();
    const std::string* old_text_value = text_metadata_value(before, "velmor.text");
    const QString old_text = old_text_value != nullptr ? QString::fromStdString(*old_text_value) : QString();
    if (text_layer_name_follows_text(QString::fromStdString(layer.name()), old_text)) {
        layer.set_name(update.auto_name.toStdString());
    }
    // These three values depend on the old metadata and would describe the new text if they were
    // read after the store calls.
    const std::optional<QPointF> old_anchor = old_point_anchor(layer);
    const std::optional<QSizeF> old_box = old_file_box(layer);
    const double old_factor = layer_anchor_alignment_factor(layer);
    // Transform and anchor are joined by a line break so that one comparison later can tell
    // whether the transform is still the same.
    std::optional<std::string> old_transform_line;
    if (const std::string* transform = text_metadata_value(before, "velmor.text.transform")) {
        if (const std::string* file_anchor = text_metadata_value(before, "velmor.text.file_anchor")) {
            old_transform_line = *transform + '\n' + *file_anchor;
        }
    }
    const std::optional<double> svg_baseline = pending_svg_baseline(before);
    // `before` refers to the layer's live metadata, so the string is copied here; the pointer
    // could not be relied on once that map is rewritten.
    const std::string* old_transform_value = text_metadata_value(before, "velmor.text.transform");
    const std::optional<std::string> old_transform =
        old_transform_value != nullptr ? std::optional<std::string>(*old_transform_value) : std::nullopt;

    layer.set_pixels(update.pixels);
    layer.set_bounds(update.origin);
    layer.set_visible(update.was_visible);
    const TextToolSettings& settings = update.settings;
    store_velmor_text_metadata(layer, settings, update.color, update.runs, update.paragraph_runs, update.width,
                               update.height);
    store_text_layout_metrics(layer, update.metrics);
    Metadata& metadata = layer.metadata();
    if (settings.photoshop_layout) {
        metadata["velmor.text.layout"] = "photoshop";
    }
    if (update.line_aware_box_preview) {
        metadata["velmor.text.line_aware_box_preview"] = "true";
    } else {
        metadata.erase("velmor.text.line_aware_box_preview");
    }
    // Box text combines the commit point with any affine transform, and other text uses the affine
    // transform as given. Horizontal text without one gets a plain translation to the commit
    // point, and vertical text without one keeps its old transform, if it had any.
    if (settings.box) {
        metadata["velmor.text.transform"] =
            serialize_layer_affine_transform(committed_text_transform(update.point, update.affine));
    } else if (update.affine) {
        metadata["velmor.text.transform"] = serialize_layer_affine_transform(*update.affine);
    } else if (!settings.vertical) {
        metadata["velmor.text.transform"] = serialize_layer_affine_transform(
            {1.0, 0.0, 0.0, 1.0, static_cast<double>(update.point.x()), static_cast<double>(update.point.y())});
    } else if (old_transform) {
        metadata["velmor.text.transform"] = *old_transform;
    }
    if (update.warp) {
        metadata["velmor.text.warp"] = serialize_text_warp(*update.warp);
        // This replaces the transform chosen above, because the stored one has to describe the
        // pixels that were really drawn.
        if (update.warp_transform) {
            metadata["velmor.text.transform"] = serialize_layer_affine_transform(*update.warp_transform);
        }
    }
    // A changed alignment moves the text relative to its anchor, so the old anchor is restored
    // only when the factor before and after the edit is equal.
    if (old_anchor && !settings.box && !settings.vertical && !settings.area &&
        std::abs(layer_anchor_alignment_factor(layer) - old_factor) <= 1e-9) {
        const std::string* now = text_metadata_value(metadata, "velmor.text.transform");
        if (!old_transform_line || now == nullptr) {
            store_point_text_file_anchor(layer, *old_anchor);
        } else if (old_transform_line->rfind(*now + '\n', 0) == 0) {
            // The transform is unchanged, so the old anchor string goes back character for
            // character instead of being computed again. The line break in the comparison demands
            // a full match: a transform ending in "5" does not match an old one ending in "50".
            metadata["velmor.text.file_anchor"] = old_transform_line->substr(now->size() + 1);
        } else {
            store_point_text_file_anchor(layer, *old_anchor);
        }
    }
    // The committed size is in whole pixels, so a difference of up to 1 counts as not resized. A
    // file box 200.4 wide that was committed as 200 keeps 200.4.
    if (settings.box && old_box && !settings.area && !settings.path && !update.warp &&
        std::abs(old_box->width() - update.width) <= 1 && std::abs(old_box->height() - update.height) <= 1) {
        metadata["velmor.text.file_box"] = pair_text(old_box->width(), old_box->height());
    }
    // This has to follow the transform and the metrics above, since it reads the new transform
    // back from the layer.
    if (svg_baseline) {
        stand_on_svg_baseline(layer, update, *svg_baseline);
    }
    // Drawn once, the text stays where it is on later edits.
    for (const char* key : {"velmor.svg.pending_text_render", "velmor.svg.text_baseline_x",
                            "velmor.svg.text_baseline_y"}) {
        layer.metadata().erase(key);
    }
}

}  // namespace velmor::ui
