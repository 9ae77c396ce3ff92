// The element walk: groups, links, switches, use references with symbols and
// nested svg, layer names and the budgets that keep references bounded.

#include "core/process/work_cancel.h"
#include "formats/svg/svg_importer_p.h"
#include "formats/svg/svg_values.h"

#include <stdexcept>
#include <string_view>

namespace velmor::svg::detail {

namespace {

// Symbols are in the list because a symbol draws where a use refers to it: expand_use passes
// as_group, which goes round this test. Names with a colon belong to a prefixed namespace and are
// passed over as a whole.
bool is_skipped(const XmlNode& element) {
    static constexpr std::string_view kSkipped[] = {
        "defs",    "desc",   "mask",           "style",          "title",  "pattern",       "metadata",
        "clipPath", "linearGradient", "radialGradient", "symbol", "marker", "filter", "foreignObject"};
    if (element.name.empty() || element.name.find(':') != std::string::npos) {
        return true;
    }
    for (const std::string_view name : kSkipped) {
        if (element.name == name) {
            return true;
        }
    }
    return false;
}

// Tells a known shape that yielded no layer, which passes silently, from an element name the
// importer does not handle, which earns a notice in import_element.
bool is_known_drawable(std::string_view name) {
    static constexpr std::string_view kDrawable[] = {"text", "image",   "path",    "rect",    "circle",
                                                     "ellipse", "line", "polygon", "polyline"};
    for (const std::string_view known : kDrawable) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

// A missing attribute matches. Otherwise the list must have a tag beginning with "en" at its very
// start or right after a comma: "en-GB" and "fr,en" match, "fr" does not.
bool language_matches(const std::string* languages) {
    if (languages == nullptr) {
        return true;
    }
    return languages->rfind("en", 0) == 0 || languages->find(",en") != std::string::npos;
}

formats::Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }

formats::Affine local_transform(const XmlNode& element) {
    const std::string* text = element.attribute("transform");
    return text != nullptr ? parse_transform(*text) : formats::Affine{};
}

// A missing attribute counts as 0, and since number_or ignores what follows the number, "10px"
// reads as 10.
double offset_of(const XmlNode& element, const char* name) {
    const std::string* text = element.attribute(name);
    return number_or(text != nullptr ? std::string_view(*text) : std::string_view("0"), 0);
}

}  // namespace

void Importer::count_drawable() {
    // Marker content has budgets of its own.
    if (marker_depth > 0) {
        return;
    }
    // The element that reaches the limit still passes; the next one throws and ends the walk,
    // unlike the use budget in expand_use, which skips and carries on.
    if (++drawable_count > kMaxDrawables) {
        throw std::runtime_error("SVG has more than " + std::to_string(kMaxDrawables) +
                                 " drawable elements; imported as flattened raster instead");
    }
}

void Importer::count_layer() {
    if (++made_layers > kMaxMadeLayers) {
        throw std::runtime_error("SVG expands to more than " + std::to_string(kMaxMadeLayers) +
                                 " layers; imported as flattened raster instead");
    }
}

// Counts the element and its whole subtree, children that the walk would skip included. expand_use
// charges this before each expansion, so ten uses of a target with three childless children cost
// 40 nodes.
void Importer::charge_nodes(const XmlNode& element) {
    if (++copied_nodes > kMaxCopiedNodes) {
        throw std::runtime_error("SVG expands to more than " + std::to_string(kMaxCopiedNodes) +
                                 " nodes; imported as flattened raster instead");
    }
    for (const XmlNode& child : element.children) {
        charge_nodes(child);
    }
}

// The id wins, then the first title child with text that is not blank. The counter moves on just
// when the fallback is taken, and each fallback word has its own, which gives "Group 1", "Group
// 2".
std::string Importer::name_for(const XmlNode& element, const std::string& fallback) {
    if (const std::string* id = element.attribute("id")) {
        const std::string_view name = trimmed(*id);
        if (!name.empty()) {
            return std::string(name);
        }
    }
    for (const XmlNode& child : element.children) {
        if (child.name == "title") {
            // The text needs a local of its own, because trimmed returns a view into it.
            const std::string text = child.all_text();
            const std::string_view name = trimmed(text);
            if (!name.empty()) {
                return std::string(name);
            }
        }
    }
    return fallback + " " + std::to_string(++name_counters[fallback]);
}

// Takes children that are already imported and moves them in. Opacity and blend mode go on the
// folder alone, so the children blend among themselves first and are not faded one by one.
Layer Importer::make_element_folder(const XmlNode& element, std::string name, const Style& style,
                                    const formats::Affine& transform, std::vector<Layer> children) {
    count_marker_layer();
    count_layer();
    Layer group(document.allocate_layer_id(), std::move(name), LayerKind::group);
    group.set_opacity(static_cast<float>(style.opacity));
    group.set_blend_mode(blend_mode_from_css(style.mix_blend_mode));
    group.set_visible(!style.display_none && style.visible);
    for (Layer& child : children) {
        group.add_child(std::move(child));
    }
    // The transform is the folder's own, already combined with its parents', since masks are read
    // in the space of the element that names them.
    set_element_masks(group, element, transform);
    return group;
}

bool Importer::draws_something(const Layer& layer) const {
    // Written as a negated comparison so that an opacity that is not a number counts as drawing
    // nothing.
    if (!layer.visible() || !(layer.opacity() > 0)) {
        return false;
    }
    // A group draws if some child does, so an empty group or one with hidden children alone draws
    // nothing.
    if (layer.kind() == LayerKind::group) {
        for (const Layer& child : layer.children()) {
            if (draws_something(child)) {
                return true;
            }
        }
        return false;
    }
    if (const VectorShapeContent* content = layer.vector_shape()) {
        return content->fill.kind != VectorFillKind::none || content->stroke.enabled;
    }
    // Other kinds count as drawing without a look at their pixels.
    return true;
}

// For callers that need the children apart, to put them into a folder; import_children_into
// appends to a list that is already in use.
std::vector<Layer> Importer::import_children(const XmlNode& parent, const Style& parent_style,
                                             const formats::Affine& parent_transform, int depth) {
    std::vector<Layer> out;
    import_children_into(parent, parent_style, parent_transform, depth, out);
    return out;
}

void Importer::import_children_into(const XmlNode& parent, const Style& parent_style,
                                    const formats::Affine& parent_transform, int depth, std::vector<Layer>& out) {
    for (const XmlNode& child : parent.children) {
        // Comes before the marker charge, so skipped elements use up none of that budget.
        if (is_skipped(child)) {
            continue;
        }
        // Once marker content has drawn too much, the rest of it is dropped.
        if (marker_depth > 0 && !charge_marker_content(child, child.name == "switch")) {
            return;
        }
        import_element(child, parent_style, parent_transform, depth, out);
    }
}

// With as_group set the element becomes a folder whatever its name, and the branches for switch,
// use and links are passed by. expand_use needs this for symbols, which is_skipped would otherwise
// drop.
void Importer::import_element(const XmlNode& element, const Style& parent_style,
                              const formats::Affine& parent_transform, int depth, std::vector<Layer>& out,
                              bool as_group) {
    if (!as_group && is_skipped(element)) {
        return;
    }
    // References can make a small file walk for minutes: the walk gives up when its caller does.
    throw_if_cancelled();
    const Style style = resolve_style(element, parent_style, css_rules);
    const std::string& name = element.name;
    if (!as_group && name == "switch") {
        // The first child whose conditions hold is imported and the loop ends there, even if that
        // child yields no layer.
        for (const XmlNode& child : element.children) {
            if (child.name.empty() || child.attribute("requiredExtensions") != nullptr ||
                child.attribute("requiredFeatures") != nullptr || !language_matches(child.attribute("systemLanguage"))) {
                continue;
            }
            import_element(child, style, parent_transform, depth, out);
            break;
        }
        return;
    }
    if (!as_group && name == "use") {
        expand_use(element, style, parent_transform, depth, out);
        return;
    }
    if (!as_group && name == "a") {
        // A link makes no folder: its children land directly in the caller's list but inherit the
        // link's style.
        import_children_into(element, style, parent_transform, depth, out);
        return;
    }
    if (as_group || name == "g" || name == "svg") {
        formats::Affine local = local_transform(element);
        if (!as_group && name == "svg") {
            // The offset is the inner factor, so it is applied to points before the element's own
            // transform: with scale(2) and x of 10 the origin lands at 20.
            local = formats::multiply(local, translate(offset_of(element, "x"), offset_of(element, "y")));
            if (element.attribute("viewBox") != nullptr) {
                notice("A nested SVG viewBox was ignored");
            }
        }
        const formats::Affine combined = formats::multiply(parent_transform, local);
        // Children are imported before the folder is named, so unnamed nested groups are numbered
        // from the inside out: the inner one is "Group 1", the outer one "Group 2".
        std::vector<Layer> children = import_children(element, style, combined, depth);
        std::string group_name = name_for(element, "Group");
        out.push_back(make_element_folder(element, std::move(group_name), style, combined, std::move(children)));
        return;
    }
    if (name == "text") {
        if (std::optional<Layer> text = import_text(element, style, parent_transform)) {
            out.push_back(std::move(*text));
        }
        return;
    }
    if (name == "image") {
        if (std::optional<Layer> image = import_image(element, style, parent_transform)) {
            count_marker_layer();
            out.push_back(std::move(*image));
        }
        return;
    }
    std::optional<Layer> layer = import_marked_shape(element, style, parent_transform, depth);
    // The plain reading of the shape is tried when the first one gave no layer.
    if (!layer) {
        layer = import_shape(element, style, parent_transform, ShapeOptions{});
    }
    if (layer) {
        out.push_back(std::move(*layer));
    }
    // A second layer that the shape import may leave in this member goes right after the main one.
    // Moving from an optional does not empty it, so without the reset the next element would add
    // it again.
    if (companion_layer) {
        out.push_back(std::move(*companion_layer));
        companion_layer.reset();
    }
    // The test still works after the move above, as a moved-from optional keeps its engaged state.
    if (!layer && !is_known_drawable(name)) {
        notice("Unsupported SVG element <" + name + "> was skipped");
    }
}

void Importer::expand_use(const XmlNode& use, const Style& style, const formats::Affine& parent_transform, int depth,
                          std::vector<Layer>& out) {
    // The depth grows by one per use and not per group, so this bounds nested references, not
    // nested elements.
    if (depth >= kMaxUseDepth) {
        notice("SVG <use> nesting is too deep; the deepest references were skipped");
        return;
    }
    const std::string* href = use.attribute("href");
    if (href == nullptr || href->empty() || (*href)[0] != '#') {
        notice("An SVG <use> without a local reference was skipped");
        return;
    }
    // The set holds the references being expanded at this moment. Meeting one again means that the
    // target contains itself, directly or through other uses.
    if (!use_targets_in_progress.insert(*href).second) {
        notice("A cyclic SVG <use> reference was skipped");
        return;
    }
    // Takes the reference out again on each way out, exceptions included, so that a later sibling
    // may use the same target. It is set up after the cycle test, since a refused reference must
    // leave the outer expansion's entry in place.
    struct Release {
        std::unordered_set<std::string>& set;
        const std::string& key;
        ~Release() { set.erase(key); }
    } release{use_targets_in_progress, *href};

    if (marker_depth == 0 && ++use_expansions > kMaxUseExpansions) {
        // True for the first use over the limit and for no later one, so the notice is given once.
        if (use_expansions == kMaxUseExpansions + 1) {
            notice("The SVG instantiates too many <use> references; the rest were skipped");
        }
        return;
    }
    const auto found = ids.find(href->substr(1));
    if (found == ids.end()) {
        notice("An SVG <use> references a missing element");
        return;
    }
    const XmlNode& target = *found->second;
    if (marker_depth > 0 && !charge_marker_content(target, true)) {
        return;
    }
    // Charged before the walk, so too large an expansion throws before the target's layers are
    // made.
    charge_nodes(target);
    formats::Affine local = translate(offset_of(use, "x"), offset_of(use, "y"));
    if (use.attribute("transform") != nullptr) {
        // The use's transform is outermost and x and y act inside it, the same order as for a
        // nested svg.
        local = formats::multiply(local_transform(use), local);
    }
    const formats::Affine combined = formats::multiply(parent_transform, local);
    const bool as_group = target.name == "symbol" || target.name == "svg";
    if (as_group && target.attribute("viewBox") != nullptr) {
        notice("An SVG symbol viewBox was ignored (contents placed unscaled)");
    }
    // Inside marker content the use is the context of what it draws.
    ContextPaint record;
    // The record lives on this stack frame and marker_context may point to it. Restore is declared
    // later and so is destroyed first, which puts the outer pointer back before the record is
    // gone, also when the walk throws.
    ContextPaint* const outer_context = marker_context;
    if (marker_depth > 0) {
        record.context_style = &style;
        record.context_space.user_to_document = combined;
        record.context_space.from_context = true;
        record.previous_context = outer_context;
        record.set_by_marker = false;
        marker_context = &record;
    }
    struct Restore {
        ContextPaint*& current;
        ContextPaint* outer;
        ~Restore() { current = outer; }
    } restore{marker_context, outer_context};
    // The target is walked in place, as the only child of a wrapper group
    // would be: it inherits from the use, not from where it is defined.
    import_element(target, style, combined, depth + 1, out, as_group);
}

}  // namespace velmor::svg::detail
