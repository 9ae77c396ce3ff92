// The shape layer members of the layer and document objects: making shape
// and fill layers, reading, changing and transforming their content, and
// listing the resources their forms may name. Every change is built on a
// copy and stored in one step after every check that can refuse the call,
// so a refused call leaves the document and its pattern store untouched and
// takes no undo step.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonObject>
#include <QRect>

#include "core/edit/vector_transform.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/vector/live_shape_generation.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_compound.h"
#include "core/vector/vector_content.h"
#include "scripting/objects/script_document_object.h"
#include "scripting/objects/script_layer_object.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "scripting/vector/script_vector_call_p.h"
#include "scripting/vector/script_vector_geometry.h"
#include "scripting/vector/script_vector_paints.h"
#include "scripting/vector/script_vector_path.h"
#include "scripting/vector/script_vector_values.h"

namespace velmor::ui {

namespace {

using script_vector::invalid;
using script_vector::vector_call;

// The metadata key create_shape sets to "1" on each layer it makes, shape and fill layers alike.
constexpr char kShapeMarker[] = "velmor.vector.shape";
// Limits a stroke width after transformShape has scaled it, for the content's own stroke and for
// each part's stroke.
constexpr double kMaxStrokeWidth = 30000.0;
// Caps arrowheads that carry_arrowheads enlarges. It equals the largest arrowWidth and arrowLength
// the line form accepts, so a carried size stays within what a script could have given.
constexpr double kMaxArrowSize = 30000.0;
// One below the largest signed 32-bit value, so an accepted group number always fits the
// std::int32_t that holds it.
constexpr int kMaxGroup = 2147483646;
// Bytes per pixel of one render: the shape, its fill and stroke alone and
// the effect matte, each RGBA 8-bit.
constexpr std::int64_t kRenderBytesPerPixel = 16;

Rect canvas_of(const Document& document) { return Rect::from_size(document.width(), document.height()); }

// Renders the layer from its content over the canvas; false, with the
// memory refusal raised, when the render would pass the scripts' budget.
bool render_shape(ScriptEngineHost& host, const Document& document, Layer& layer, const PatternStore& store) {
    // The cost is measured on the coverage domain of the layer's content, so the content must be
    // set before this call; the pointer is dereferenced unchecked. The width is widened to 64 bits
    // first, which keeps the product from overflowing int. A domain of 4000 by 3000 pixels asks
    // for 4000 * 3000 * 16 = 192000000 bytes.
    const Rect domain = vector_shape_coverage_domain(*layer.vector_shape(), canvas_of(document));
    if (!host.check_script_memory(std::int64_t{domain.width} * domain.height * kRenderBytesPerPixel)) {
        return false;
    }
    update_vector_shape_raster(layer, canvas_of(document), &store);
    return true;
}

// Maps 0 to 100 percent onto the stored byte 0 to 255. The caller must have limited the range
// already, as updateShape does, because a larger value would not fit the byte. 50 percent gives
// 127.5, which rounds to 128.
std::uint8_t stored_density(double percent) {
    return static_cast<std::uint8_t>(std::round(percent * 255.0 / 100.0));
}

// Rounds to whole percent, so a whole number a script sets reads back unchanged: 50 is stored as
// 128, and 128 gives 50.2, which becomes 50. A fraction does not survive: 50.4 is stored as 129
// and reads back as 51.
double density_percent(std::uint8_t stored) { return std::round(stored * 100.0 / 255.0); }

QJsonObject shape_json(const Document& document, const Layer& layer) {
    QJsonObject out{
        {QLatin1String("editable"),
         layer.vector_shape() != nullptr && !script_vector::vector_edit_locked(document, layer)},
        {QLatin1String("lockReason"), QString::fromStdString(vector_lock_reason(layer))},
    };
    // A layer can reach this point by its marker alone, because getShape tests the marker and not
    // the content. The script then gets just the two lock fields, so it has to expect the other
    // keys to be absent.
    const VectorShapeContent* content = layer.vector_shape();
    if (content == nullptr) {
        return out;
    }
    QJsonArray parts;
    for (const VectorShapePart& part : content->parts) {
        QJsonArray groups;
        for (const std::int32_t group : part.groups) {
            groups.append(static_cast<int>(group));
        }
        parts.append(QJsonObject{
            {QLatin1String("groups"), groups},
            {QLatin1String("fill"), script_vector::paint_json(part.fill)},
            {QLatin1String("stroke"), script_vector::stroke_json(part.stroke)},
            {QLatin1String("opacity"), static_cast<double>(part.opacity)},
            {QLatin1String("fillOpacity"), static_cast<double>(part.fill_opacity)},
            {QLatin1String("pathDisabled"), part.path_disabled},
            {QLatin1String("pathInverted"), part.path_inverted},
            {QLatin1String("wholeCanvas"), part.whole_canvas},
        });
    }
    out.insert(QLatin1String("path"), script_vector::path_json(content->path));
    out.insert(QLatin1String("liveShapes"), script_vector::live_json(content->live_shapes));
    out.insert(QLatin1String("fill"), script_vector::paint_json(content->fill));
    out.insert(QLatin1String("stroke"), script_vector::stroke_json(content->stroke));
    out.insert(QLatin1String("pathDisabled"), content->path_disabled);
    out.insert(QLatin1String("pathInverted"), content->path_inverted);
    out.insert(QLatin1String("feather"), content->feather);
    out.insert(QLatin1String("density"), density_percent(content->density));
    // Nothing else tells a fill layer from a shape layer here: it is content whose path is empty.
    // Giving such a layer an outline through updateShape therefore turns this to false.
    out.insert(QLatin1String("isFillLayer"), content->path.empty());
    out.insert(QLatin1String("parts"), parts);
    return out;
}

// Adds the shape layer on top of the stack and makes it active.
QJSValue create_shape(ScriptEngineHost& host, std::int64_t session_id, std::string name, VectorShapeContent content,
                      PatternStore store) {
    const Document& document = script_vector::document(host, session_id);
    // Id 0 is a placeholder. The layer is built and rendered outside the document, and a real id
    // is allocated only once the render has succeeded, so a refused render uses up no id.
    Layer layer(0, std::move(name), PixelBuffer(0, 0, PixelFormat::rgb8()));
    layer.set_vector_shape(std::move(content));
    layer.metadata().insert_or_assign(kShapeMarker, std::string("1"));
    mark_layer_vector_block_dirty(layer);
    // Renders against the caller's store, not the document's, because the new paints were read
    // into that copy and the document does not have it yet. On false the error is already raised,
    // so an undefined value is enough.
    if (!render_shape(host, document, layer, store)) {
        return QJSValue();
    }
    Document& changed = script_vector::writable(host, session_id);
    const std::uint64_t id = changed.allocate_layer_id();
    // The store goes in with the layer, so whatever the paint readers put into the copy is in the
    // document as soon as the content that may refer to it.
    changed.metadata().pattern_store = std::move(store);
    changed.add_layer(layer.clone_with_id(id));
    changed.set_active_layer(id);
    host.note_vector_changed(session_id, QRect(), true);
    return make_layer_value(host, session_id, id);
}

// The subpaths of one shape group, in path order.
std::vector<const PathSubpath*> group_subpaths(const VectorPath& path, std::int32_t group) {
    // The pointers lead into the given path, so they hold only while its subpaths are neither
    // moved nor resized.
    std::vector<const PathSubpath*> out;
    for (const PathSubpath& subpath : path.subpaths) {
        if (subpath.shape_group == group) {
            out.push_back(&subpath);
        }
    }
    return out;
}

// Compares the group's subpaths pairwise in path order. Subpaths of other groups lying between
// them do not matter, but reordering within the group counts as a difference. A group missing from
// both paths compares equal.
bool same_group_subpaths(const VectorPath& a, const VectorPath& b, std::int32_t group) {
    const std::vector<const PathSubpath*> left = group_subpaths(a, group);
    const std::vector<const PathSubpath*> right = group_subpaths(b, group);
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (!(*left[i] == *right[i])) {
            return false;
        }
    }
    return true;
}

// A new line replacing an old one keeps its arrowheads in proportion to the
// weight, and its concavity, unless the geometry says otherwise.
void carry_arrowheads(const LiveShapeParams& old_line, const QJsonObject& form, VectorShapeContent& fresh) {
    // Only a geometry that made exactly one live line can take anything over. The old weight is a
    // divisor below, so it must be above zero; the negated test also turns away a NaN.
    if (fresh.live_shapes.size() != 1 || fresh.live_shapes.front().kind != LiveShapeKind::line ||
        !(old_line.line_weight > 0.0)) {
        return;
    }
    LiveShapeParams& line = fresh.live_shapes.front();
    // With an old weight of 2, an old arrow width of 8 and a new weight of 5, the ratio is 2.5 and
    // the new arrow width 20. Where the old size was zero, the size the line form chose stays.
    const double ratio = line.line_weight / old_line.line_weight;
    bool scaled = false;
    if (!form.contains(QLatin1String("arrowWidth")) && old_line.arrow_width > 0.0) {
        line.arrow_width = std::min(old_line.arrow_width * ratio, kMaxArrowSize);
        scaled = true;
    }
    if (!form.contains(QLatin1String("arrowLength")) && old_line.arrow_length > 0.0) {
        line.arrow_length = std::min(old_line.arrow_length * ratio, kMaxArrowSize);
        scaled = true;
    }
    const bool concavity_given = form.contains(QLatin1String("arrowConcavity"));
    if (!concavity_given) {
        line.arrow_concavity = old_line.arrow_concavity;
    }
    // The outline in fresh was generated before the arrowheads were carried over, so it has to be
    // made again from the changed record. It is still right only if the form gave the concavity
    // and neither size was scaled.
    if (!concavity_given || scaled) {
        fresh.path.subpaths = generate_live_shape_subpaths(line);
        // Larger arrowheads may reach past the path form's limits.
        static_cast<void>(script_vector::parse_path(script_vector::path_json(fresh.path), false));
    }
}

// Puts a newly built geometry into the working content, either in place of the whole outline or,
// when "group" is given, in place of that group's subpaths alone. Fill and stroke of the fresh
// content are not taken over, so the layer keeps its own. A throw from here is harmless because
// working is the caller's copy.
void apply_geometry(ScriptEngineHost& host, const QJsonObject& changes, double resolution,
                    VectorShapeContent& working) {
    const QJsonObject form = script_vector::child_object(changes, QLatin1String("geometry"));
    VectorShapeContent fresh = script_vector::geometry(host, form, resolution);
    const bool grouped = changes.contains(QLatin1String("group"));
    const std::int32_t group = grouped ? script_vector::integer(changes, QLatin1String("group"), 0, 0, kMaxGroup) : 0;

    // Points into working.live_shapes, so the arrowheads must be carried over before that vector
    // is replaced or trimmed below. Without a group, a line is taken as the predecessor only if it
    // is the sole live shape.
    const LiveShapeParams* old_line = nullptr;
    if (grouped) {
        for (const LiveShapeParams& live : working.live_shapes) {
            if (live.kind == LiveShapeKind::line && live.group == group) {
                old_line = &live;
                break;
            }
        }
    } else if (working.live_shapes.size() == 1 && working.live_shapes.front().kind == LiveShapeKind::line) {
        old_line = &working.live_shapes.front();
    }
    if (old_line != nullptr) {
        carry_arrowheads(*old_line, form, fresh);
    }

    // Replacing the whole outline also takes the fresh fill rules and clears the parts, since the
    // groups they list belong to the outline that is going away.
    if (!grouped) {
        working.path.subpaths = std::move(fresh.path.subpaths);
        working.path.path_fill_rule = fresh.path.path_fill_rule;
        working.path.initial_fill_rule = fresh.path.initial_fill_rule;
        working.live_shapes = std::move(fresh.live_shapes);
        working.parts.clear();
        return;
    }
    std::vector<PathSubpath>& subpaths = working.path.subpaths;
    const auto first = std::find_if(subpaths.begin(), subpaths.end(),
                                    [&](const PathSubpath& subpath) { return subpath.shape_group == group; });
    if (first == subpaths.end()) {
        invalid("group");
    }
    // Read the operation and the index before erase_if, which invalidates the iterator. The index
    // stays usable because nothing in front of the group's first subpath is erased. With groups 0,
    // 1, 2, 1 and group 1 replaced, the index is 1, the erase leaves 0, 2, and the new subpaths go
    // between them.
    const PathCombineOp operation = first->operation;
    const auto at = first - subpaths.begin();
    std::erase_if(subpaths, [&](const PathSubpath& subpath) { return subpath.shape_group == group; });
    // Every new subpath takes the old group number and the operation of the group's former first
    // subpath, so the replacement combines with its neighbours as the old shape did.
    for (PathSubpath& subpath : fresh.path.subpaths) {
        subpath.shape_group = group;
        subpath.operation = operation;
    }
    subpaths.insert(subpaths.begin() + at, fresh.path.subpaths.begin(), fresh.path.subpaths.end());
    // The old live record goes before the fresh one is added; the other way round, the drop by
    // group number would hit the new record too. A geometry without a live record, such as a path
    // or a custom shape, leaves the group without one.
    const std::int32_t dropped[] = {group};
    drop_live_shape_origination(working, dropped);
    for (LiveShapeParams& live : fresh.live_shapes) {
        live.group = group;
        working.live_shapes.push_back(std::move(live));
    }
}

// Takes only the subpaths from the script's path; the fill rules and the parts stay as they were.
// A live shape keeps its record only if its group's subpaths are unchanged, since otherwise the
// record no longer describes the outline. Moving a point in group 1 drops the record of group 1
// and leaves that of group 0.
void apply_path(const QJsonObject& changes, VectorShapeContent& working) {
    VectorPath path = script_vector::parse_path(script_vector::child_object(changes, QLatin1String("path")), false);
    std::vector<std::int32_t> changed;
    for (const LiveShapeParams& live : working.live_shapes) {
        if (!same_group_subpaths(working.path, path, live.group)) {
            changed.push_back(live.group);
        }
    }
    // Both this and the comparison above need the old subpaths still in place, so the new ones are
    // moved in last.
    drop_live_shape_origination(working, changed);
    working.path.subpaths = std::move(path.subpaths);
}

// Lets updateShape see that a call changed nothing. Density is compared as the stored byte, so
// going from 50 to 50.1 percent is no change: both are stored as 128.
bool same_shape(const VectorShapeContent& a, const VectorShapeContent& b) {
    return a.path == b.path && a.live_shapes == b.live_shapes && a.fill == b.fill && a.stroke == b.stroke &&
           a.path_disabled == b.path_disabled && a.path_inverted == b.path_inverted && a.density == b.density &&
           a.feather == b.feather;
}

// An exact comparison with no tolerance, so a scale of 1.0000001 still counts as a transform. The
// last two entries are the translation.
bool is_identity(const script_vector::Matrix& m) {
    return m == script_vector::Matrix{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
}

// The layers transformShape changes, bottom first: groups with a vector mask
// and every shape layer below the layer, after the checks each must pass.
void collect_transformed(const Document& document, const Layer& layer, const script_vector::Matrix& m,
                         double stroke_scale, std::vector<std::uint64_t>& out) {
    // Runs for each layer the recursion visits, so one locked layer deep inside a group refuses
    // the whole call. Nothing has been copied or changed by then.
    if (script_vector::vector_edit_locked(document, layer)) {
        invalid("layer.locked");
    }
    if (const LayerVectorMask* mask = layer.vector_mask()) {
        script_vector::validate_transformed_path(mask->path, m);
    }
    // A group's own entry comes before those of its children. A group without a vector mask gets
    // no entry, but its children are still visited.
    if (layer.kind() == LayerKind::group) {
        if (layer.vector_mask() != nullptr) {
            out.push_back(layer.id());
        }
        for (const Layer& child : layer.children()) {
            collect_transformed(document, child, m, stroke_scale, out);
        }
        return;
    }
    const VectorShapeContent* content = layer.vector_shape();
    // A layer that is neither a group nor has shape content refuses the call, even when it is only
    // one child among many shape layers.
    if (content == nullptr) {
        invalid("layer.shape");
    }
    script_vector::validate_transformed_path(content->path, m);
    // A width of 20000 with a scale of 2 would give 40000 and is refused. The parts are tested as
    // well because each has a stroke of its own.
    const auto too_wide = [&](const VectorStroke& stroke) { return stroke.width * stroke_scale > kMaxStrokeWidth; };
    if (too_wide(content->stroke) ||
        std::any_of(content->parts.begin(), content->parts.end(),
                    [&](const VectorShapePart& part) { return too_wide(part.stroke); })) {
        invalid("strokeScale");
    }
    out.push_back(layer.id());
}

}  // namespace

// ---- Layer object.

bool ScriptLayerObject::is_shape() const {
    return vector_call(host_, [&] {
        return layer_has_vector_shape_marker(script_vector::layer(host_, session_id_, layer_id_, false));
    });
}

QJSValue ScriptLayerObject::getShape() {
    return vector_call(host_, [&] {
        const Layer& layer = script_vector::layer(host_, session_id_, layer_id_, false);
        // Tests the marker rather than the content, so a marked layer without content still
        // answers with its lock state instead of null.
        if (!layer_has_vector_shape_marker(layer)) {
            return QJSValue(QJSValue::NullValue);
        }
        return script_vector::to_js(host_, shape_json(script_vector::document(host_, session_id_), layer));
    });
}

void ScriptLayerObject::updateShape(const QJSValue& changes_value) {
    vector_call(host_, [&] {
        const QJsonObject changes = script_vector::object(changes_value, false);
        script_vector::keys(changes, {QLatin1String("geometry"), QLatin1String("group"), QLatin1String("path"),
                                      QLatin1String("fill"), QLatin1String("stroke"), QLatin1String("pathDisabled"),
                                      QLatin1String("pathInverted"), QLatin1String("feather"),
                                      QLatin1String("density")});
        const bool has_geometry = changes.contains(QLatin1String("geometry"));
        // Both keys replace the outline, so giving them together has no single meaning and is
        // refused.
        if (has_geometry && changes.contains(QLatin1String("path"))) {
            invalid("geometry/path");
        }
        // The group only says which subpaths a geometry replaces. A path form covers all groups at
        // once and takes no group.
        if (changes.contains(QLatin1String("group")) && !has_geometry) {
            invalid("group");
        }
        const Layer& layer = script_vector::layer(host_, session_id_, layer_id_, true);
        // A fill layer passes this test, since it has content with an empty path.
        if (layer.vector_shape() == nullptr) {
            invalid("layer.shape");
        }
        // A reference into the document's layer, used until the comparison with working is done.
        // Edits go to the copy in working, so a throw at any later check leaves the layer as it
        // is.
        const VectorShapeContent& old = *layer.vector_shape();
        VectorShapeContent working = old;
        const Document& document = script_vector::document(host_, session_id_);
        PatternStore store = document.metadata().pattern_store;
        // Taken now because the layer is overwritten at the end, and the area it used to cover
        // must be repainted too.
        const Rect old_rect = layer_render_bounds(layer);

        if (has_geometry) {
            apply_geometry(host_, changes, document.print_settings().horizontal_resolution, working);
        }
        if (changes.contains(QLatin1String("path"))) {
            apply_path(changes, working);
        }
        if (changes.contains(QLatin1String("fill"))) {
            working.fill = script_vector::paint(host_, changes.value(QLatin1String("fill")), store, working.fill);
        }
        if (changes.contains(QLatin1String("stroke"))) {
            working.stroke = script_vector::stroke(
                host_, script_vector::child_object(changes, QLatin1String("stroke")), store, working.stroke);
        }
        working.path_disabled = script_vector::boolean(changes, QLatin1String("pathDisabled"), working.path_disabled);
        working.path_inverted = script_vector::boolean(changes, QLatin1String("pathInverted"), working.path_inverted);
        // Guarded by the key because the default passed to number is 0, which would make the
        // density zero on each call that does not mention it.
        if (changes.contains(QLatin1String("density"))) {
            working.density = stored_density(script_vector::number(changes, QLatin1String("density"), 0.0, 0.0, 100.0));
        }
        working.feather = script_vector::number(changes, QLatin1String("feather"), working.feather, 0.0, 1000.0);

        // Needs the old fill and stroke beside the new ones, so it must run after both have been
        // read and while old still refers to the unchanged layer.
        update_vector_part_appearance(working, old.fill, old.stroke);
        // A part follows a flag only when the flag of the whole content changes. If one part is
        // disabled by itself, a call that only sets the fill leaves it disabled.
        for (VectorShapePart& part : working.parts) {
            if (working.path_disabled != old.path_disabled) {
                part.path_disabled = working.path_disabled;
            }
            if (working.path_inverted != old.path_inverted) {
                part.path_inverted = working.path_inverted;
            }
        }
        // An update without effect ends before any rendering and before the writable document is
        // requested. The store copy is thrown away with whatever the paint readers added.
        if (same_shape(working, old)) {
            return;
        }

        Layer copy = layer;
        copy.set_vector_shape(std::move(working));
        mark_layer_vector_block_dirty(copy);
        if (!render_shape(host_, document, copy, store)) {
            return;
        }
        // Requested only after the render succeeded, as the last step that can fail for lack of
        // script memory is then behind.
        Document& changed = script_vector::writable(host_, session_id_);
        static_cast<void>(script_vector::layer(host_, session_id_, layer_id_, true));
        // The layer is looked up again in the writable document instead of writing through the
        // earlier const reference.
        Layer* target = changed.find_layer(layer_id_);
        // Covers both the old and the new place, so a shape that moved or shrank leaves no stale
        // pixels behind. It has to be computed before copy is moved from on the next line.
        const Rect dirty = unite_rect(old_rect, layer_render_bounds(copy));
        *target = std::move(copy);
        changed.metadata().pattern_store = std::move(store);
        host_.note_vector_changed(session_id_, qrect_from_rect(dirty), false);
    });
}

void ScriptLayerObject::transformShape(const QJSValue& matrix_value, const QJSValue& options_value) {
    vector_call(host_, [&] {
        const script_vector::Matrix m = script_vector::matrix(matrix_value);
        const QJsonObject options = script_vector::object(options_value, true);
        script_vector::keys(options, {QLatin1String("strokeScale")});
        const double stroke_scale = script_vector::number(options, QLatin1String("strokeScale"), 1.0, 0.0001, 10000.0);
        const Layer& layer = script_vector::layer(host_, session_id_, layer_id_, true);
        const Document& document = script_vector::document(host_, session_id_);
        std::vector<std::uint64_t> ids;
        collect_transformed(document, layer, m, stroke_scale, ids);
        // Comes after the checks, so even an identity matrix is refused on a locked layer. The
        // list is empty for a group that holds neither a vector mask nor any shape layer.
        if (ids.empty() || (is_identity(m) && stroke_scale == 1.0)) {
            return;
        }
        // Only the layer's own subtree changes, so only it is copied.
        Layer copy = layer;
        Rect dirty{};
        for (const std::uint64_t id : ids) {
            // The recursive search covers only the children of copy, so the layer the script
            // called is matched by its id first.
            Layer* target = id == copy.id() ? &copy : Document::find_layer_recursive(copy.children(), id);
            // The bounds are added once before and once after the transform, because the target is
            // changed in place and its old area could not be found afterwards.
            dirty = unite_rect(dirty, layer_render_bounds(*target));
            transform_layer_vector_data(document, *target, m, canvas_of(document), stroke_scale);
            dirty = unite_rect(dirty, layer_render_bounds(*target));
        }
        Document& changed = script_vector::writable(host_, session_id_);
        // Each listed layer is looked up again before the subtree is stored; the results are
        // dropped, so the calls matter only for the refusals they can raise.
        for (const std::uint64_t id : ids) {
            static_cast<void>(script_vector::layer(host_, session_id_, id, true));
        }
        *changed.find_layer(layer_id_) = std::move(copy);
        host_.note_vector_changed(session_id_, qrect_from_rect(dirty), false);
    });
}

// ---- Document object.

QJSValue ScriptDocumentObject::addShape(const QJSValue& name, const QJSValue& geometry_value,
                                        const QJSValue& appearance_value) {
    return vector_call(host_, [&] {
        std::string layer_name = script_vector::name_text(name);
        const Document& document = script_vector::document(host_, session_id_);
        VectorShapeContent content = script_vector::geometry(
            host_, script_vector::object(geometry_value, false), document.print_settings().horizontal_resolution);
        PatternStore store = document.metadata().pattern_store;
        const QJsonObject appearance = script_vector::object(appearance_value, true);
        script_vector::keys(appearance, {QLatin1String("fill"), QLatin1String("stroke")});
        if (appearance.contains(QLatin1String("fill"))) {
            content.fill = script_vector::paint(host_, appearance.value(QLatin1String("fill")), store, content.fill);
        }
        if (appearance.contains(QLatin1String("stroke"))) {
            // Must come before the stroke is read, because content.stroke is itself an argument of
            // that call and should arrive already enabled.
            content.stroke.enabled = true;
            content.stroke = script_vector::stroke(
                host_, script_vector::child_object(appearance, QLatin1String("stroke")), store, content.stroke);
        }
        return create_shape(host_, session_id_, std::move(layer_name), std::move(content), std::move(store));
    });
}

QJSValue ScriptDocumentObject::addFillLayer(const QJSValue& name, const QJSValue& paint_value) {
    return vector_call(host_, [&]() -> QJSValue {
        std::string layer_name = script_vector::name_text(name);
        const Document& document = script_vector::document(host_, session_id_);
        PatternStore store = document.metadata().pattern_store;
        // No outline, so no stroke settings beyond the core's defaults: a file keeps none for it.
        VectorShapeContent content;
        QJSEngine* engine = host_.engine();
        if (engine == nullptr) {
            return QJSValue();
        }
        // The converter takes an object, while a paint may arrive as some other kind of value.
        // Wrapping it under a key lets it go through the same conversion as the fill inside
        // addShape's appearance, and it is unwrapped again right after.
        QJSValue holder = engine->newObject();
        holder.setProperty(QStringLiteral("paint"), paint_value);
        const QJsonObject converted = script_vector::object(holder, false);
        content.fill = script_vector::paint(host_, converted.value(QLatin1String("paint")), store, content.fill);
        return create_shape(host_, session_id_, std::move(layer_name), std::move(content), std::move(store));
    });
}

QJSValue ScriptDocumentObject::listVectorResources() {
    return vector_call(host_, [&] {
        return script_vector::to_js(host_,
                                    script_vector::resources(host_, script_vector::document(host_, session_id_)));
    });
}

}  // namespace velmor::ui
