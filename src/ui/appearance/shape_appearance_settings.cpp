/*
 * Turns the vector content of a shape layer into a flat settings record and writes an edited
 * record back into such content. `shape_appearance_settings` reads the record and decides which
 * geometry may be edited: one live shape, a bounding box for a plain path, or neither.
 * `shape_appearance_properties` builds the keyed table through which single changes are compared,
 * captured and replayed, so that several layers can take one edit and keep their other values.
 * `assemble_shape_appearance` goes the way back: it sets the paints, replays edits on the parts,
 * and regenerates or refits the path only when the geometry changed.
 */
#include "ui/appearance/shape_appearance_settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "core/model/layer.h"
#include "core/vector/live_polygon_limits.h"
#include "core/vector/live_shape_generation.h"
#include "core/vector/vector_compound.h"

namespace velmor::ui {

namespace {

using Settings = ShapeAppearanceSettings;
using Table = ShapeAppearanceProperties;
using PaintLocator = AppearanceLocator<Settings, VectorFill>;

// An empty live shape is of no kind, so callers need no test of their own.
bool is_kind(const std::optional<LiveShapeParams>& live, std::initializer_list<LiveShapeKind> kinds) {
    return live && std::find(kinds.begin(), kinds.end(), live->kind) != kinds.end();
}

// Both kinds count as one shape here, because a radius edit turns a rectangle into a rounded one.
bool is_box_shape(const std::optional<LiveShapeParams>& live) {
    return is_kind(live, {LiveShapeKind::rectangle, LiveShapeKind::rounded_rectangle});
}

// The paint `paint` finds, only while it is of `kind`.
PaintLocator paint_of_kind(PaintLocator paint, VectorFillKind kind) {
    return [paint = std::move(paint), kind](const Settings& s) -> const VectorFill* {
        // The inner locator must always find a paint, as its result is read without a test. The
        // filtered locator returned here may give null.
        const VectorFill* found = paint(s);
        return found->kind == kind ? found : nullptr;
    };
}

// The paint is located in the record the caller holds mutable.
VectorFill& mutable_paint(const PaintLocator& paint, Settings& s) {
    // Meant for the unfiltered locators of fill and stroke paint, which point at a member and so
    // are not null. A locator from `paint_of_kind` would not do.
    return *const_cast<VectorFill*>(paint(s));
}

void add_paint(Table& table, const std::string& prefix, const PaintLocator& paint) {
    // The kind compares kinds only but carries the whole paint: a target of
    // another kind takes the paint, one of the same kind its main content.
    AppearanceProperty<Settings> kind = appearance_member_property(prefix + ".kind", paint, &VectorFill::kind);
    kind.capture = [paint, key = prefix + ".kind"](const Settings& source) {
        // The paint is copied at capture, so later changes to the source do not reach the edit.
        // Copies of the edit share this one paint.
        auto held = std::make_shared<const VectorFill>(*paint(source));
        AppearanceEdit<Settings> edit;
        edit.key = key;
        edit.apply = [paint, held](Settings& target) {
            VectorFill& own = mutable_paint(paint, target);
            // Nothing of the target's old paint would fit the new kind, so the whole paint is
            // taken, secondary values included.
            if (own.kind != held->kind) {
                own = *held;
                return;
            }
            // The remaining values have keys of their own and stay as they are. If a pattern at
            // scale 200 is applied to a pattern at scale 50, the target gets the new id and name
            // and keeps 50.
            switch (own.kind) {
            case VectorFillKind::solid:
                own.color = held->color;
                break;
            case VectorFillKind::gradient:
                own.gradient.definition = held->gradient.definition;
                break;
            case VectorFillKind::pattern:
                own.pattern_id = held->pattern_id;
                own.pattern_name = held->pattern_name;
                break;
            case VectorFillKind::none:
                break;
            }
        };
        return edit;
    };
    table.push_back(std::move(kind));

    // The colour can be read whatever the kind is, but writing it also makes the paint solid.
    // Setting a colour on a gradient therefore replaces the gradient as the visible paint.
    table.push_back(appearance_property<Settings, RgbColor>(
        prefix + ".color", [paint](const Settings& s) { return &paint(s)->color; },
        [paint](Settings& s, const RgbColor& color) {
            VectorFill& own = mutable_paint(paint, s);
            own.kind = VectorFillKind::solid;
            own.color = color;
        }));

    // Gradient entries exist only while the paint is a gradient; for another kind the locator
    // gives null.
    const PaintLocator gradient_paint = paint_of_kind(paint, VectorFillKind::gradient);
    add_gradient(table, prefix + ".gradient", appearance_member_locator(gradient_paint, &VectorFill::gradient));

    // Pattern entries follow the same rule. The keys do not all match the member names:
    // `pattern_phase_x` stands for `pattern_offset_x`, and `pattern_angle_degrees` for
    // `pattern_angle`.
    const PaintLocator pattern = paint_of_kind(paint, VectorFillKind::pattern);
    add_member_property(table, prefix + ".pattern_id", pattern, &VectorFill::pattern_id);
    add_member_property(table, prefix + ".pattern_name", pattern, &VectorFill::pattern_name);
    add_member_property(table, prefix + ".pattern_scale", pattern, &VectorFill::pattern_scale);
    add_member_property(table, prefix + ".pattern_angle_degrees", pattern, &VectorFill::pattern_angle);
    add_member_property(table, prefix + ".pattern_linked", pattern, &VectorFill::pattern_linked);
    add_member_property(table, prefix + ".pattern_phase_x", pattern, &VectorFill::pattern_offset_x);
    add_member_property(table, prefix + ".pattern_phase_y", pattern, &VectorFill::pattern_offset_y);
}

// An entry of the live shape present only for `kinds`; `set` writes into a
// target of those kinds only.
template <typename V>
AppearanceProperty<Settings> live_property(std::string key, std::initializer_list<LiveShapeKind> kinds,
                                           V LiveShapeParams::*member,
                                           std::function<void(LiveShapeParams&, const V&)> set) {
    // The kinds are copied into a vector because an initializer list does not own its elements,
    // and the lambdas below outlive it in the table.
    std::vector<LiveShapeKind> list(kinds);
    auto applies = [list](const std::optional<LiveShapeParams>& live) {
        return live && std::find(list.begin(), list.end(), live->kind) != list.end();
    };
    // For a shape of another kind the getter gives null and the setter does nothing, so one edit
    // can be replayed over a mixed selection.
    return appearance_property<Settings, V>(
        std::move(key),
        [applies, member](const Settings& s) -> const V* { return applies(s.live_shape) ? &(*s.live_shape.*member) : nullptr; },
        [applies, set = std::move(set)](Settings& s, const V& value) {
            if (applies(s.live_shape)) {
                set(*s.live_shape, value);
            }
        });
}

// Arrow sizes are recorded in percent of the weight so that each target's
// arrows keep their proportion to its own weight.
AppearanceProperty<Settings> arrow_property(std::string key, double (*percent_of)(const LiveShapeParams&) noexcept,
                                            double LiveShapeParams::*size) {
    AppearanceProperty<Settings> property;
    property.key = key;
    // Two records without a line count as equal here, and a line against anything else as
    // different.
    property.equal = [percent_of](const Settings& a, const Settings& b) {
        const bool line_a = is_kind(a.live_shape, {LiveShapeKind::line});
        const bool line_b = is_kind(b.live_shape, {LiveShapeKind::line});
        if (!line_a || !line_b) {
            return line_a == line_b;
        }
        const double pa = percent_of(*a.live_shape);
        const double pb = percent_of(*b.live_shape);
        // Percentages are computed values and may differ in their last digits, so a small relative
        // difference is let through. At 500 percent the limit is 5e-7; below 1 percent it stays at
        // 1e-9.
        return std::fabs(pa - pb) < std::max(pa, 1.0) * 1e-9;
    };
    property.capture = [percent_of, size, key = std::move(key)](const Settings& source) {
        AppearanceEdit<Settings> edit;
        edit.key = key;
        if (!is_kind(source.live_shape, {LiveShapeKind::line})) {
            // An edit captured from something other than a line still gets a callable, so
            // replaying it is harmless and leaves the target unchanged.
            edit.apply = [](Settings&) {};
            return edit;
        }
        // The percentage is fixed at capture, but the weight is the target's own at the time the
        // edit is applied. An arrow five times as wide as its line is recorded as 500 percent,
        // whatever either weight is.
        const double percent = percent_of(*source.live_shape);
        edit.apply = [percent, size](Settings& target) {
            if (is_kind(target.live_shape, {LiveShapeKind::line})) {
                (*target.live_shape).*size = line_arrow_size_from_percent(target.live_shape->line_weight, percent);
            }
        };
        return edit;
    };
    return property;
}

// The live shape with its corner radii left out, a rounded rectangle counted
// as a rectangle: radius changes are recorded under the radius keys alone.
LiveShapeParams without_radii(LiveShapeParams params) {
    // A rounded rectangle with radii of 8 and a plain rectangle on the same box come out equal.
    params.corner_radii = {};
    if (params.kind == LiveShapeKind::rounded_rectangle) {
        params.kind = LiveShapeKind::rectangle;
    }
    return params;
}

// Adds everything except the paints: stroke, feather and density for each shape, then the entries
// for certain live kinds, and last the path and the whole geometry. The key prefixes `radius.`,
// `line.` and `polygon.` matter beyond their names, because `shape_appearance_values_mixed` picks
// its records by them.
void add_shape_keys(Table& table) {
    const auto whole = appearance_whole_record<Settings>();
    const auto stroke = appearance_member_locator(whole, &Settings::stroke);
    add_member_property(table, "stroke.enabled", stroke, &VectorStroke::enabled);
    add_member_property(table, "stroke.fill_enabled", stroke, &VectorStroke::fill_enabled);
    add_member_property(table, "stroke.width", stroke, &VectorStroke::width);
    add_member_property(table, "stroke.dash_offset", stroke, &VectorStroke::dash_offset);
    add_member_property(table, "stroke.miter_limit", stroke, &VectorStroke::miter_limit);
    add_member_property(table, "stroke.cap", stroke, &VectorStroke::cap);
    add_member_property(table, "stroke.join", stroke, &VectorStroke::join);
    add_member_property(table, "stroke.alignment", stroke, &VectorStroke::alignment);
    add_member_property(table, "stroke.scale_lock", stroke, &VectorStroke::scale_lock);
    add_member_property(table, "stroke.stroke_adjust", stroke, &VectorStroke::adjust);
    add_member_property(table, "stroke.dashes", stroke, &VectorStroke::dashes);
    add_member_property(table, "stroke.blend_mode", stroke, &VectorStroke::blend_mode);
    add_member_property(table, "stroke.opacity", stroke, &VectorStroke::opacity);
    add_member_property(table, "stroke.resolution", stroke, &VectorStroke::resolution);
    add_member_property(table, "feather", whole, &Settings::feather);
    add_member_property(table, "density", whole, &Settings::density);

    // The keys run from `radius.0` to `radius.3` and follow the index in `corner_radii`. The index
    // is captured by value, since the setters outlive the loop.
    for (std::size_t corner = 0; corner < 4; ++corner) {
        table.push_back(appearance_property<Settings, double>(
            "radius." + std::to_string(corner),
            [corner](const Settings& s) -> const double* {
                return is_box_shape(s.live_shape) ? &s.live_shape->corner_radii[corner] : nullptr;
            },
            [corner](Settings& s, const double& radius) {
                if (!is_box_shape(s.live_shape)) {
                    return;
                }
                s.live_shape->corner_radii[corner] = radius;
                // A positive radius makes a rectangle rounded, but a zero does not turn it back. A
                // rounded rectangle with four zero radii keeps its kind.
                if (radius > 0.0) {
                    s.live_shape->kind = LiveShapeKind::rounded_rectangle;
                }
            }));
    }

    const std::initializer_list<LiveShapeKind> line = {LiveShapeKind::line};
    table.push_back(live_property<double>("line.weight", line, &LiveShapeParams::line_weight,
                                          [](LiveShapeParams& p, const double& weight) {
                                              // The old weight has to be read before it is
                                              // overwritten, because the arrowheads are adjusted
                                              // from the old to the new weight.
                                              const double old_weight = p.line_weight;
                                              p.line_weight = weight;
                                              tie_line_arrowheads_to_weight(p, old_weight);
                                          }));
    for (const auto& flag : {std::pair{"line.arrow_start", &LiveShapeParams::arrow_start},
                             std::pair{"line.arrow_end", &LiveShapeParams::arrow_end}}) {
        const auto key = flag.first;
        const auto member = flag.second;
        table.push_back(live_property<bool>(key, line, member, [member](LiveShapeParams& p, const bool& on) {
            p.*member = on;
            // Sizes are seen to only when an arrowhead is switched on. Switching it off leaves
            // them untouched.
            if (on) {
                give_line_arrowheads_default_size(p);
            }
        }));
    }
    table.push_back(arrow_property("line.arrow_width", &line_arrow_width_percent, &LiveShapeParams::arrow_width));
    table.push_back(arrow_property("line.arrow_length", &line_arrow_length_percent, &LiveShapeParams::arrow_length));
    table.push_back(live_property<std::int32_t>("line.arrow_concavity", line, &LiveShapeParams::arrow_concavity,
                                                [](LiveShapeParams& p, const std::int32_t& v) {
                                                    // A value outside the range is moved to its nearest
                                                    // end: 80 is stored as 50, and -80 as -50.
                                                    p.arrow_concavity = std::clamp(v, -50, 50);
                                                }));

    const std::initializer_list<LiveShapeKind> polygon = {LiveShapeKind::polygon};
    // The helper itself is used only in this function and may capture by reference. The setter
    // inside it goes into the table and so holds the member and the limits by value.
    auto clamped = [&](const char* key, std::int32_t LiveShapeParams::*member, std::int32_t low, std::int32_t high) {
        table.push_back(live_property<std::int32_t>(key, polygon, member,
                                                    [member, low, high](LiveShapeParams& p, const std::int32_t& v) {
                                                        p.*member = std::clamp(v, low, high);
                                                    }));
    };
    // Two sides become 3 and 150 become 100, so the generator gets no fewer than three sides from
    // this key.
    clamped("polygon.sides", &LiveShapeParams::polygon_sides, 3, 100);
    clamped("polygon.star_inset", &LiveShapeParams::star_inset, 0, 99);
    // The upper limit is worked out from the target when the edit is applied, not from the source.
    // With a limit of 25, a radius of 40 is stored as 25.
    table.push_back(live_property<double>("polygon.corner_radius", polygon, &LiveShapeParams::corner_radius,
                                          [](LiveShapeParams& p, const double& radius) {
                                              // A NaN is stored as 0 like a negative value.
                                              p.corner_radius = radius > 0.0
                                                                    ? std::min(radius, live_polygon_edit_corner_radius_limit(p))
                                                                    : 0.0;
                                          }));
    table.push_back(live_property<double>("polygon.inner_radius", polygon, &LiveShapeParams::inner_radius,
                                          [](LiveShapeParams& p, const double& radius) {
                                              set_live_polygon_inner_radius(p, radius);
                                          }));
    clamped("polygon.left_curve", &LiveShapeParams::left_curve, -200, 200);
    clamped("polygon.right_curve", &LiveShapeParams::right_curve, -200, 200);

    // Only a record that already has a path box takes a new one. A live shape keeps its own box,
    // which belongs to its parameters.
    table.push_back(appearance_property<Settings, ShapePathBox>(
        "path.box", [](const Settings& s) { return s.path_box ? &*s.path_box : nullptr; },
        [](Settings& s, const ShapePathBox& box) {
            if (s.path_box) {
                s.path_box = box;
            }
        }));

    using ShapePointer = std::shared_ptr<const PickedCustomShape>;
    // A picked shape is taken only by records with a path box. The getter gives null as long as
    // none was picked, so an untouched record has no value under this key.
    AppearanceProperty<Settings> shape = appearance_property<Settings, ShapePointer>(
        "path.shape", [](const Settings& s) { return s.custom_shape ? &s.custom_shape : nullptr; },
        [](Settings& s, const ShapePointer& picked) {
            if (s.path_box) {
                s.custom_shape = picked;
            }
        });
    // The same picked object, not an equal outline.
    shape.equal = [](const Settings& a, const Settings& b) { return a.custom_shape == b.custom_shape; };
    table.push_back(std::move(shape));

    AppearanceProperty<Settings> geometry = appearance_property<Settings, std::optional<LiveShapeParams>>(
        "geometry", [](const Settings& s) { return &s.live_shape; },
        [](Settings& s, const std::optional<LiveShapeParams>& live) { s.live_shape = live; });
    // Without the radii in the comparison, a change of radius alone leaves the geometry equal.
    // Otherwise the whole shape would be recorded too, and other layers would take over its
    // position and size.
    geometry.equal = [](const Settings& a, const Settings& b) {
        if (a.live_shape && b.live_shape) {
            return without_radii(*a.live_shape) == without_radii(*b.live_shape);
        }
        return !a.live_shape && !b.live_shape;
    };
    table.push_back(std::move(geometry));
}

// Replaces the outline of the first live shape by one generated from the edited parameters. The
// content must hold at least one live shape, which the caller checks.
void write_live_shape(VectorShapeContent& content, const LiveShapeParams& edited) {
    const LiveShapeParams& existing = content.live_shapes.front();
    LiveShapeParams shape = edited;
    // The group stays that of the content, since it ties the live shape to its subpaths. The
    // edited record may carry the group of another layer.
    shape.group = existing.group;
    // The box corners are worked out again only when a side of the box moved. Otherwise the
    // corners in the edited parameters are kept.
    if (shape.left != existing.left || shape.top != existing.top || shape.right != existing.right ||
        shape.bottom != existing.bottom) {
        populate_live_shape_box_corners(shape);
    }
    std::vector<PathSubpath> generated = generate_live_shape_subpaths(shape);
    // A line takes its box from the outline just generated, so the stored box matches what is
    // drawn. An outline without bounds leaves the edited box as it is.
    if (shape.kind == LiveShapeKind::line) {
        VectorPath drawn;
        drawn.subpaths = generated;
        if (const auto bounds = drawn.bounds()) {
            shape.left = bounds->min_x;
            shape.top = bounds->min_y;
            shape.right = bounds->max_x;
            shape.bottom = bounds->max_y;
        }
    }
    // The combine operation is not part of the live shape and has to be read from the old subpaths
    // before they are erased. The first one of the group decides; without one it is unite.
    PathCombineOp operation = PathCombineOp::unite;
    for (const PathSubpath& subpath : content.path.subpaths) {
        if (subpath.shape_group == shape.group) {
            operation = subpath.operation;
            break;
        }
    }
    // Only the subpaths of this group go; those of other groups stay. The new ones are added at
    // the end.
    std::erase_if(content.path.subpaths,
                  [group = shape.group](const PathSubpath& subpath) { return subpath.shape_group == group; });
    for (PathSubpath& subpath : generated) {
        subpath.shape_group = shape.group;
        subpath.operation = operation;
        content.path.subpaths.push_back(std::move(subpath));
    }
    content.live_shapes.front() = std::move(shape);
}

}  // namespace

ShapeAppearanceSettings shape_appearance_settings(const Layer& layer) {
    Settings settings;
    const VectorShapeContent* content = layer.vector_shape();
    // A layer without vector content gives a default record.
    if (content == nullptr) {
        return settings;
    }
    settings.fill = content->fill;
    settings.stroke = content->stroke;
    settings.feather = content->feather;
    settings.density = content->density;
    // A paint without any path or parts marks a layer that is fill alone.
    settings.fill_layer =
        content->path.empty() && content->parts.empty() && content->fill.kind != VectorFillKind::none;

    // The live shape is offered only if it accounts for the whole path: it is the only one, there
    // are no parts, and each subpath belongs to its group. A further subpath drawn by hand is
    // enough to refuse it, since regenerating would not describe that subpath.
    if (content->live_shapes.size() == 1 && content->parts.empty()) {
        const LiveShapeParams& live = content->live_shapes.front();
        const bool editable_kind =
            is_kind(live, {LiveShapeKind::rectangle, LiveShapeKind::rounded_rectangle, LiveShapeKind::line,
                           LiveShapeKind::ellipse, LiveShapeKind::polygon});
        const bool one_group = std::all_of(content->path.subpaths.begin(), content->path.subpaths.end(),
                                           [&](const PathSubpath& s) { return s.shape_group == live.group; });
        if (live.origin_descriptor.empty() && editable_kind && one_group) {
            settings.live_shape = live;
        }
    }
    // Without an editable live shape, a path can still be moved and scaled through its bounding
    // box.
    if (!settings.live_shape && content->parts.empty() && !content->path.empty()) {
        for (const LiveShapeParams& live : content->live_shapes) {
            // A live shape that still has a kind and no origin descriptor rules out the box as
            // well. Two live rectangles in one layer therefore give neither a live shape nor a
            // box, only the paints and the stroke.
            if (live.kind != LiveShapeKind::none && live.origin_descriptor.empty()) {
                return settings;
            }
        }
        if (const auto bounds = content->path.bounds()) {
            settings.path_box = ShapePathBox{bounds->min_x, bounds->min_y, bounds->max_x, bounds->max_y};
        }
        if (!content->custom_shape_id.empty()) {
            settings.custom_shape_id = content->custom_shape_id;
            // The outline is a copy held by a shared pointer, so copies of the record do not copy
            // the path again.
            settings.outline = std::make_shared<const VectorPath>(content->path);
        }
    }
    return settings;
}

// The entries hold no values. Each one finds its field in whatever record it is handed, so one
// table serves all layers.
ShapeAppearanceProperties shape_appearance_properties() {
    Table table;
    table.reserve(73);
    add_paint(table, "fill", [](const Settings& s) { return &s.fill; });
    add_paint(table, "stroke.content", [](const Settings& s) { return &s.stroke.paint; });
    add_shape_keys(table);
    return table;
}

// The kind decides, not the radii: a plain rectangle with square corners counts as well, as it can
// be given radii.
bool appearance_has_editable_radii(const ShapeAppearanceSettings& settings) noexcept {
    return is_box_shape(settings.live_shape);
}

bool appearance_has_editable_line(const ShapeAppearanceSettings& settings) noexcept {
    return is_kind(settings.live_shape, {LiveShapeKind::line});
}

bool appearance_has_editable_polygon(const ShapeAppearanceSettings& settings) noexcept {
    return is_kind(settings.live_shape, {LiveShapeKind::polygon});
}

// Tells whether the records differ in one property, asking only those the property applies to.
// With an ellipse and two lines of weight 3 selected, `line.weight` is compared over the two lines
// alone, so the ellipse does not make it mixed. Keys without one of the three prefixes are
// compared over all records.
bool shape_appearance_values_mixed(const AppearanceProperty<ShapeAppearanceSettings>& property,
                                   const std::vector<ShapeAppearanceSettings>& records) {
    bool (*applies)(const Settings&) noexcept = nullptr;
    const std::string_view key = property.key;
    if (key.starts_with("radius.")) {
        applies = &appearance_has_editable_radii;
    } else if (key.starts_with("line.")) {
        applies = &appearance_has_editable_line;
    } else if (key.starts_with("polygon.")) {
        applies = &appearance_has_editable_polygon;
    }
    if (applies == nullptr) {
        return appearance_values_mixed(property, records);
    }
    std::vector<Settings> narrowed;
    for (const Settings& record : records) {
        if (applies(record)) {
            narrowed.push_back(record);
        }
    }
    return appearance_values_mixed(property, narrowed);
}

ShapeAppearanceSettings apply_shape_appearance_edits(const ShapeAppearanceSettings& base,
                                                     const ShapeAppearanceSettings& edited) {
    // With the preview off, the base comes back unchanged. Otherwise recorded edits are replayed
    // on the base, so its untouched values survive. Without recorded edits the edited record
    // replaces the base as a whole.
    Settings result = !edited.preview ? base : edited.edits ? edited.edits->applied(base) : edited;
    // The edits and the preview flag are carried along in each case, so the result can be passed
    // on to `assemble_shape_appearance`, which reads the edits again.
    result.edits = edited.edits;
    result.preview = edited.preview;
    return result;
}

// Compares what can be edited. The edits, the preview flag, `fill_layer`, the shape id and the
// outline are left out, and two picked shapes are equal only if they are the same object.
bool shape_appearance_equal(const ShapeAppearanceSettings& a, const ShapeAppearanceSettings& b) {
    return a.fill == b.fill && a.stroke == b.stroke && a.live_shape == b.live_shape && a.path_box == b.path_box &&
           a.custom_shape == b.custom_shape && a.feather == b.feather && a.density == b.density;
}

bool shape_vector_appearance_equal(const VectorShapeContent& a, const VectorShapeContent& b) {
    // The number of parts is compared first, which keeps the index into `b.parts` below in range.
    // Of each part only the paints count.
    if (!(a.fill == b.fill && a.stroke == b.stroke && a.path == b.path && a.live_shapes == b.live_shapes &&
          a.feather == b.feather && a.density == b.density && a.parts.size() == b.parts.size())) {
        return false;
    }
    for (std::size_t i = 0; i < a.parts.size(); ++i) {
        if (!(a.parts[i].fill == b.parts[i].fill && a.parts[i].stroke == b.parts[i].stroke)) {
            return false;
        }
    }
    return true;
}

VectorShapeContent assemble_shape_appearance(const VectorShapeContent& content,
                                             const ShapeAppearanceSettings& settings) {
    // All work is done on a copy. The original stays available for its former paints, which are
    // needed below.
    VectorShapeContent result = content;
    result.fill = settings.fill;
    result.stroke = settings.stroke;
    result.feather = settings.feather;
    result.density = settings.density;

    if (settings.edits) {
        // Each part gets a record of its own paints and has the edits replayed on it, so parts
        // that differ stay different except in the edited properties. Only fill and stroke are
        // taken back; with the preview off, both come back as they were.
        for (VectorShapePart& part : result.parts) {
            Settings own;
            own.fill = part.fill;
            own.stroke = part.stroke;
            const Settings replayed = apply_shape_appearance_edits(own, settings);
            part.fill = replayed.fill;
            part.stroke = replayed.stroke;
        }
    } else {
        // Without recorded edits the former fill and stroke are passed along, because `result`
        // already holds the new ones.
        update_vector_part_appearance(result, content.fill, content.stroke);
    }

    // An unchanged live shape is skipped, so a mere change of paint leaves the stored path exactly
    // as it was.
    if (settings.live_shape && result.live_shapes.size() == 1 && !(*settings.live_shape == result.live_shapes.front())) {
        write_live_shape(result, *settings.live_shape);
    }

    // This branch and the one above exclude each other: a record with a live shape is not fitted
    // to a box.
    if (settings.path_box && !settings.live_shape && result.parts.empty() && !result.path.empty()) {
        // The bounds have to be taken before a picked shape replaces the path, as they are
        // compared with the box in the record.
        const auto bounds = result.path.bounds();
        const ShapePathBox& box = *settings.path_box;
        // Exact comparison works because an untouched box was read from the same kind of bounds. A
        // box typed back to the same numbers also counts as unchanged.
        const bool box_changed = bounds && !(bounds->min_x == box.min_x && bounds->min_y == box.min_y &&
                                             bounds->max_x == box.max_x && bounds->max_y == box.max_y);
        if (settings.custom_shape && !settings.custom_shape->outline.empty()) {
            // Group and operation are copied before the subpaths are overwritten. The picked
            // outline then combines as the old path did, with all its subpaths in one group.
            const PathSubpath& first = result.path.subpaths.front();
            const std::int32_t group = first.shape_group;
            const PathCombineOp operation = first.operation;
            result.path.subpaths = settings.custom_shape->outline.subpaths;
            for (PathSubpath& subpath : result.path.subpaths) {
                subpath.shape_group = group;
                subpath.operation = operation;
            }
            result.custom_shape_id = settings.custom_shape->id;
        }
        // A picked outline comes with its own extent, so it is fitted even when the box did not
        // change. Afterwards no live shape parameters describe the path any more, and they are
        // dropped.
        if (box_changed || settings.custom_shape) {
            fit_vector_path_to_box(result.path, box);
            result.live_shapes.clear();
        }
    }
    return result;
}

}  // namespace velmor::ui
