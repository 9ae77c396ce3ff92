/*
 * Restricts a shape's content to chosen component groups, and gives chosen groups a colour of
 * their own. Recolouring treats a plain shape as a single part made by default_part, so that plain
 * and compound contents go through the same loop. For each part the groups are put in path order,
 * classify decides which of them paint and which only cut, and the part is then kept, recoloured
 * whole or split in two. Results gather in a separate list that replaces the content's parts at
 * the very end, so every refusal returns before anything is written.
 */
#include "core/vector/shape_component_colors.h"

#include <algorithm>
#include <set>
#include <vector>

namespace velmor {
namespace {

using GroupSet = std::set<std::int32_t>;

// The listed groups that occur in the path, once each, in the order of their
// first subpath, with the operation of that subpath.
struct OrderedGroup {
    std::int32_t group = 0;
    PathCombineOp operation = PathCombineOp::unite;
    bool painting = false;
};

std::vector<OrderedGroup> groups_in_path_order(const VectorPath& path, const std::vector<std::int32_t>& listed) {
    // Sets give the membership tests, while the walk over the path supplies the order. Groups
    // listed by a part but absent from the path drop out here.
    const GroupSet wanted(listed.begin(), listed.end());
    std::vector<OrderedGroup> out;
    GroupSet seen;
    for (const PathSubpath& s : path.subpaths) {
        if (wanted.contains(s.shape_group) && seen.insert(s.shape_group).second) {
            out.push_back({s.shape_group, s.operation, false});
        }
    }
    return out;
}

// Marks which groups paint; true when the part mixes in a combination whose
// colour cannot be told apart per component.
bool classify(std::vector<OrderedGroup>& groups) {
    bool mixed = false;
    for (std::size_t k = 0; k < groups.size(); ++k) {
        OrderedGroup& g = groups[k];
        // The first group has nothing beneath it to combine with, so it paints under any operation
        // except subtract. A leading subtract makes the part count as mixed.
        if (k == 0) {
            g.painting = g.operation != PathCombineOp::subtract;
            mixed = mixed || !g.painting;
        } else {
            // After the first group only unite adds paint of its own. Subtract just cuts and does
            // not make the part mixed, whereas exclude and intersect do.
            g.painting = g.operation == PathCombineOp::unite;
            mixed = mixed || g.operation == PathCombineOp::exclude || g.operation == PathCombineOp::intersect;
        }
    }
    return mixed;
}

// Parts like these are passed through recolouring unchanged, because their painted area is not
// simply that of their groups.
bool locked(const VectorShapePart& part) noexcept { return part.whole_canvas || part.path_disabled || part.path_inverted; }

VectorShapePart default_part(const VectorShapeContent& content, double x, double y) {
    VectorShapePart part;
    GroupSet seen;
    for (const PathSubpath& s : content.path.subpaths) {
        if (seen.insert(s.shape_group).second) {
            part.groups.push_back(s.shape_group);
        }
    }
    part.fill = content.fill;
    part.stroke = content.stroke;
    part.opacity = 1.0f;
    part.fill_opacity = 1.0f;
    part.effects_reference_point = {x, y};
    return part;
}

}  // namespace

VectorShapeContent vector_shape_content_for_groups(const VectorShapeContent& content,
                                                   std::span<const std::int32_t> groups) {
    const GroupSet chosen(groups.begin(), groups.end());
    VectorShapeContent out = content;
    std::erase_if(out.path.subpaths, [&](const PathSubpath& s) { return !chosen.contains(s.shape_group); });
    std::erase_if(out.live_shapes, [&](const LiveShapeParams& p) { return !chosen.contains(p.group); });
    // Group lists are trimmed before the empty parts are erased below, since that test looks at
    // what is left.
    for (VectorShapePart& part : out.parts) {
        std::erase_if(part.groups, [&](std::int32_t g) { return !chosen.contains(g); });
    }
    std::erase_if(out.parts, [](const VectorShapePart& p) { return p.groups.empty() && !p.whole_canvas; });
    out.fill_raster = PixelBuffer();
    out.stroke_raster = PixelBuffer();
    out.effect_matte = PixelBuffer();
    return out;
}

ShapeRecolorOutcome recolor_vector_shape_components(VectorShapeContent& content, std::span<const std::int32_t> groups,
                                                    RgbColor color, double reference_x, double reference_y) {
    const GroupSet chosen(groups.begin(), groups.end());
    if (std::none_of(content.path.subpaths.begin(), content.path.subpaths.end(),
                     [&](const PathSubpath& s) { return chosen.contains(s.shape_group); })) {
        return ShapeRecolorOutcome::nothing_selected;
    }
    if (content.path_disabled || content.path_inverted) {
        return ShapeRecolorOutcome::inverted_path;
    }
    VectorFill fill;
    fill.kind = VectorFillKind::solid;
    fill.color = color;

    const std::vector<VectorShapePart> working =
        content.parts.empty() ? std::vector<VectorShapePart>{default_part(content, reference_x, reference_y)}
                              : content.parts;
    std::vector<VectorShapePart> output;
    bool changed = false;
    for (const VectorShapePart& part : working) {
        if (locked(part)) {
            output.push_back(part);
            continue;
        }
        std::vector<OrderedGroup> ordered = groups_in_path_order(content.path, part.groups);
        const bool mixed = classify(ordered);
        const auto selected_painting = [&](const OrderedGroup& g) { return g.painting && chosen.contains(g.group); };
        const bool any_selected =
            std::any_of(ordered.begin(), ordered.end(), [&](const OrderedGroup& g) { return chosen.contains(g.group); });
        // A mixed part is refused as soon as it holds any chosen group, even one that does not
        // paint.
        if (any_selected && mixed) {
            return ShapeRecolorOutcome::mixed_part;
        }
        const auto first_selected = std::find_if(ordered.begin(), ordered.end(), selected_painting);
        // A part whose chosen groups only cut stays as it is. If that holds for all parts,
        // `changed` remains false and the outcome is paints_nothing.
        if (first_selected == ordered.end()) {
            output.push_back(part);
            continue;
        }
        changed = true;
        // When every painting group is chosen there is nothing to split off, so the part keeps its
        // full group list and only its fill changes.
        if (std::all_of(ordered.begin(), ordered.end(),
                        [&](const OrderedGroup& g) { return !g.painting || chosen.contains(g.group); })) {
            VectorShapePart recolored = part;
            recolored.fill = fill;
            output.push_back(std::move(recolored));
            continue;
        }
        // The rest starts at its first unselected painting group; the
        // recoloured part takes the cutting groups from its first group on.
        VectorShapePart rest = part;
        rest.groups.clear();
        bool started = false;
        for (const OrderedGroup& g : ordered) {
            if (selected_painting(g)) {
                continue;
            }
            started = started || g.painting;
            if (started) {
                rest.groups.push_back(g.group);
            }
        }
        VectorShapePart recolored = part;
        recolored.fill = fill;
        recolored.groups.clear();
        for (auto it = first_selected; it != ordered.end(); ++it) {
            if (selected_painting(*it) || !it->painting) {
                recolored.groups.push_back(it->group);
            }
        }
        // Parts are painted in list order, so the recoloured piece lies over the rest of its
        // former part.
        output.push_back(std::move(rest));
        output.push_back(std::move(recolored));
    }
    if (!changed) {
        return ShapeRecolorOutcome::paints_nothing;
    }
    // A plain shape recoloured as a whole stays plain: its fill is replaced and no part is
    // created.
    if (content.parts.empty() && output.size() == 1) {
        content.fill = output.front().fill;
    } else {
        content.parts = std::move(output);
    }
    return ShapeRecolorOutcome::recolored;
}

ShapeRecolorOutcome vector_shape_components_color_refusal(const VectorShapeContent& content,
                                                          std::span<const std::int32_t> groups) {
    VectorShapeContent copy = content;
    // The colour and reference point passed here do not influence the outcome, as they are only
    // stored in the discarded copy.
    return recolor_vector_shape_components(copy, groups, RgbColor{0, 0, 0}, 0.0, 0.0);
}

}  // namespace velmor
