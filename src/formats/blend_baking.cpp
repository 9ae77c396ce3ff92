/*
 * Replaces layers whose blending a layered file format cannot store with Normal pixel layers that
 * keep the composite. Classifier decides which layers are affected, and Baker renders the
 * composite with and without each such unit and solves for the pixels that lead from one to the
 * other. Index 0 of a list is the bottom layer and lists are worked through upwards, so each
 * render already contains the results from below. After a bake for Aseprite at 8 bits, a second
 * pass shifts colours slightly to absorb differences in its blending rule. Baking changes the
 * caller's document in place, while the query functions only read it.
 */
#include "formats/blend_baking.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "core/color/blend_maths.h"
#include "core/color/blend_maths_other.h"
#include "core/model/bit_depth.h"
#include "core/model/rect.h"
#include "core/model/sample_access.h"
#include "formats/aseprite/aseprite_blend_modes.h"
#include "formats/flatten.h"
#include "render/render_bounds.h"

namespace velmor {

namespace {

// Indices from the top-level list down through `children`.
using ListPath = std::vector<std::size_t>;
using LayerIdSet = std::unordered_set<std::uint64_t>;

[[nodiscard]] bool is_group(const Layer& layer) noexcept { return layer.kind() == LayerKind::group; }

[[nodiscard]] bool carries_cel_key(const Layer& layer) { return layer.metadata().count(kAsepriteCelBlend) != 0; }

[[nodiscard]] bool tree_carries_cel_key(const std::vector<Layer>& list) {
    return std::any_of(list.begin(), list.end(), [](const Layer& layer) {
        return carries_cel_key(layer) || tree_carries_cel_key(layer.children());
    });
}

void remove_cel_keys(std::vector<Layer>& list) {
    for (Layer& layer : list) {
        if (carries_cel_key(layer)) {
            layer.metadata().erase(kAsepriteCelBlend);
        }
        if (tree_carries_cel_key(layer.children())) {
            remove_cel_keys(layer.children());
        }
    }
}

[[nodiscard]] ListPath child_path(const ListPath& path, std::size_t index) {
    ListPath result = path;
    result.push_back(index);
    return result;
}

// An empty path means the top-level list. The path {2, 0} means the children of the first child of
// the third top-level layer. Indices are not checked, and the reference must not be used after a
// list along the path gains or loses layers.
[[nodiscard]] const std::vector<Layer>& list_at(const Document& document, const ListPath& path) {
    const std::vector<Layer>* list = &document.layers();
    for (const std::size_t index : path) {
        list = &(*list)[index].children();
    }
    return *list;
}

// Mutable access moves the revisions of every group on the way.
[[nodiscard]] std::vector<Layer>& mutable_list_at(Document& document, const ListPath& path) {
    std::vector<Layer>* list = &document.layers();
    for (const std::size_t index : path) {
        list = &(*list)[index].children();
    }
    return *list;
}

// Here the last index names the layer itself, not a group whose children are wanted, so the path
// must not be empty.
[[nodiscard]] Layer& mutable_layer_at(Document& document, const ListPath& path) {
    const ListPath parent(path.begin(), path.end() - 1);
    return mutable_list_at(document, parent)[path.back()];
}

// Pass Through alone is not enough: opacity, a mask, a style or channel limits apply to the
// group's result as a whole. Only when none of these is present do the children blend directly
// with what lies below the group, which lets bake_list treat them as part of the parent's
// composite.
[[nodiscard]] bool continues_parent_composite(const Layer& group) {
    return group.blend_mode() == BlendMode::pass_through && group.opacity() >= 1.0f &&
           group.fill_opacity() >= 1.0f && !group.mask().has_value() && group.vector_mask() == nullptr &&
           group.layer_style().empty() && group.raw_psd_blending_ranges().empty() &&
           group.restricted_channels() == 0;
}

// A list without groups answers true, so a caller that needs a group to exist has to test for that
// separately.
[[nodiscard]] bool groups_continue_parent_composite(const std::vector<Layer>& list) {
    return std::all_of(list.begin(), list.end(), [](const Layer& layer) {
        return !is_group(layer) ||
               (continues_parent_composite(layer) && groups_continue_parent_composite(layer.children()));
    });
}

// One group at any depth that is isolated, masked or at 50% opacity keeps the whole document on
// the plain Aseprite rules.
[[nodiscard]] LayeredSaveFormat effective_format(const Document& document, LayeredSaveFormat format) {
    if (format == LayeredSaveFormat::aseprite && aseprite_uses_pass_through_groups(document)) {
        return LayeredSaveFormat::aseprite_pass_through;
    }
    return format;
}

// Reads every fourth byte from offset 3, so the pixels must be RGBA at 8 bits. An empty buffer
// counts as binary.
[[nodiscard]] bool alpha_is_binary(const PixelBuffer& pixels) {
    const std::span<const std::uint8_t> bytes = pixels.data();
    for (std::size_t i = 3; i < bytes.size(); i += 4) {
        if (bytes[i] != 0 && bytes[i] != 255) {
            return false;
        }
    }
    return true;
}

// Adds the layers whose Aseprite rule would meet something below them;
// answers the area covered once the list is composited.
Rect find_aseprite_overlaps(const std::vector<Layer>& list, Rect below, Rect canvas, LayerIdSet& candidates) {
    for (const Layer& layer : list) {
        Rect rect;
        if (is_group(layer)) {
            // Children of an isolated group blend only with each other, so they start with nothing
            // below them. Those of a Pass Through group also meet what lies under the group.
            const Rect inner_below = layer.blend_mode() == BlendMode::pass_through ? below : Rect{};
            rect = find_aseprite_overlaps(layer.children(), inner_below, canvas, candidates);
        } else if (layer.kind() == LayerKind::pixel) {
            rect = intersect_rect(layer_render_bounds(layer), canvas);
        } else {
            // The extent of other layer kinds is not worked out here. Taking the whole canvas can
            // add a needless candidate but does not miss one, and bake_unit later compares real
            // pixels.
            rect = canvas;
        }
        if (!is_group(layer) && !intersect_rect(rect, below).empty() && uses_aseprite_cel_blend(layer)) {
            // Opaque Normal pixels come out the same by either rule.
            const bool standard_anyway = layer.blend_mode() == BlendMode::normal && layer.opacity() == 1.0f &&
                                         alpha_is_binary(layer.pixels());
            if (!standard_anyway) {
                candidates.insert(layer.id());
            }
        }
        // A hidden or fully transparent layer adds nothing to the area below, yet it can still
        // become a candidate itself, because its key was tested above regardless of visibility.
        if (layer.visible() && layer.opacity() > 0.0f) {
            below = unite_rect(below, rect);
        }
    }
    return below;
}

// The set stays empty unless an 8-bit document with cel keys goes to Photoshop. The covered area
// starts empty, so the bottom layer has nothing to overlap and does not become a candidate.
[[nodiscard]] LayerIdSet aseprite_save_candidates(const Document& document, LayeredSaveFormat format) {
    LayerIdSet candidates;
    if (format != LayeredSaveFormat::photoshop || document_bit_depth(document) != BitDepth::u8 ||
        !tree_carries_cel_key(document.layers())) {
        return candidates;
    }
    find_aseprite_overlaps(document.layers(), Rect{}, Rect::from_size(document.width(), document.height()),
                           candidates);
    return candidates;
}

// The rules that decide which layers lose their look.
struct Classifier {
    // Holds the effective format, which can be aseprite_pass_through although the caller asked for
    // aseprite.
    LayeredSaveFormat format = LayeredSaveFormat::photoshop;
    BitDepth depth = BitDepth::u8;
    LayerIdSet candidates;

    // The set is computed once, before baking. The key is checked too because baking can erase it
    // while the id stays in the set.
    [[nodiscard]] bool is_candidate(const Layer& layer) const {
        return candidates.count(layer.id()) != 0 && carries_cel_key(layer);
    }

    // Pass Through groups are exempt because losing that mode matters only through their children,
    // which affected() examines.
    [[nodiscard]] bool mode_lost(const Layer& layer) const {
        if (is_group(layer) && layer.blend_mode() == BlendMode::pass_through) {
            return false;
        }
        if (is_candidate(layer)) {
            return true;
        }
        return !layered_format_stores_blend_mode(format, layer.blend_mode(), is_group(layer), depth);
    }

    // Pass Through on a layer does not count by itself, but its visible children do. A hidden
    // layer rules out its whole subtree.
    [[nodiscard]] static bool has_visible_non_normal(const std::vector<Layer>& list) {
        return std::any_of(list.begin(), list.end(), [](const Layer& layer) {
            if (!layer.visible()) {
                return false;
            }
            const BlendMode mode = layer.blend_mode();
            return (mode != BlendMode::pass_through && mode != BlendMode::normal) ||
                   (is_group(layer) && has_visible_non_normal(layer.children()));
        });
    }

    // Apart from a lost mode, this catches Pass Through groups that the format would isolate. In
    // plain Aseprite such a group with a visible Multiply layer inside is affected, while one with
    // only Normal layers is not.
    [[nodiscard]] bool affected(const Layer& layer) const {
        if (mode_lost(layer)) {
            return true;
        }
        return is_group(layer) && layer.blend_mode() == BlendMode::pass_through &&
               format != LayeredSaveFormat::aseprite_pass_through &&
               !layered_format_stores_blend_mode(format, BlendMode::pass_through, true, depth) &&
               has_visible_non_normal(layer.children());
    }

    // Hidden children are skipped because they add nothing to the composite that a bake has to
    // preserve.
    [[nodiscard]] bool subtree_needs_bake(const Layer& layer) const {
        return std::any_of(layer.children().begin(), layer.children().end(), [this](const Layer& child) {
            return child.visible() && (affected(child) || subtree_needs_bake(child));
        });
    }

    // Unlike subtree_needs_bake, this counts hidden children as well, since their modes are also
    // written to the file.
    [[nodiscard]] bool subtree_has_lost_mode(const Layer& layer) const {
        return std::any_of(layer.children().begin(), layer.children().end(), [this](const Layer& child) {
            return mode_lost(child) || subtree_has_lost_mode(child);
        });
    }

    // Names are added once per affected layer and may repeat. Modes are listed once, in the order
    // they are first met.
    void collect(const std::vector<Layer>& list, UnsupportedBlendModes& result) const {
        for (const Layer& layer : list) {
            if (affected(layer)) {
                result.layers.push_back(layer.name());
                if (std::find(result.modes.begin(), result.modes.end(), layer.blend_mode()) == result.modes.end()) {
                    result.modes.push_back(layer.blend_mode());
                }
            }
            if (is_group(layer)) {
                collect(layer.children(), result);
            }
        }
    }
};

[[nodiscard]] Classifier make_classifier(const Document& document, LayeredSaveFormat format) {
    Classifier classifier;
    classifier.format = effective_format(document, format);
    classifier.depth = document_bit_depth(document);
    classifier.candidates = aseprite_save_candidates(document, classifier.format);
    return classifier;
}

// The composite of the root context up to the unit: layers above the unit
// (and, without `include`, the unit itself) hidden, the root group rendered
// as if it were the whole document.
[[nodiscard]] PixelBuffer render_running(const Document& source, const ListPath& root, const ListPath& path,
                                         std::size_t first, std::size_t last, bool include, Rect rect) {
    // Visibility is changed on a copy only. The path must begin with the root, since that prefix
    // is dropped once the root group's children become the top-level list.
    Document copy = source;
    std::size_t level = 0;
    if (!root.empty()) {
        const ListPath parent(root.begin(), root.end() - 1);
        // The children live inside the list that is about to be replaced, so they are copied out
        // before the assignment.
        std::vector<Layer> children = list_at(copy, parent)[root.back()].children();
        copy.layers() = std::move(children);
        level = root.size();
    }
    std::vector<Layer>* list = &copy.layers();
    // On the way down, each ancestor and the layers below it stay visible while those above are
    // hidden. For path {2} and unit 1 to 1, top-level layers from 3 up are hidden, and then
    // children from 2 up inside layer 2.
    for (; level < path.size(); ++level) {
        for (std::size_t i = path[level] + 1; i < list->size(); ++i) {
            (*list)[i].set_visible(false);
        }
        list = &(*list)[path[level]].children();
    }
    for (std::size_t i = last + 1; i < list->size(); ++i) {
        (*list)[i].set_visible(false);
    }
    // The unit is hidden, not removed, so both renders share the same structure and differ only by
    // what the unit adds.
    if (!include) {
        for (std::size_t i = first; i <= last; ++i) {
            (*list)[i].set_visible(false);
        }
    }
    return flatten_document_rgba8_rect(copy, rect);
}

// The sizes are compared first because std::equal takes the length from x alone and would read
// past a shorter y.
[[nodiscard]] bool same_pixels(const PixelBuffer& a, const PixelBuffer& b) {
    const std::span<const std::uint8_t> x = a.data();
    const std::span<const std::uint8_t> y = b.data();
    return a.width() == b.width() && a.height() == b.height() && x.size() == y.size() &&
           std::equal(x.begin(), x.end(), y.begin());
}

[[nodiscard]] int round_to_int(double value) noexcept { return static_cast<int>(std::round(value)); }

// The Normal pixel that, composited over `without`, gives `with`; false when
// the pixel stays transparent.
bool solve_normal_pixel(const std::uint8_t* with, const std::uint8_t* without, std::uint8_t* out) {
    // A Normal pixel can add coverage but not remove it, so a fully transparent target has no
    // solution. In both cases out is left unwritten.
    if (std::memcmp(with, without, 4) == 0 || with[3] == 0) {
        return false;
    }
    // Over an opaque backdrop, an opaque pixel replaces the colour exactly, with no rounding to
    // search through.
    if (without[3] == 255) {
        out[0] = with[0];
        out[1] = with[1];
        out[2] = with[2];
        out[3] = 255;
        return true;
    }
    if (without[3] == 0) {
        std::memcpy(out, with, 4);
        return true;
    }
    // Normal gives the alpha k = oa * (1 - a) + a, solved here for a with one level of tolerance
    // either way. For alphas of 192 with the unit and 128 without it, the candidates run from 126
    // to 131. The backdrop alpha is between 1 and 254 here, so 1 - oa is not zero, and the lower
    // clamp of 1 keeps the later division by a valid.
    const double wa = with[3] / 255.0;
    const double oa = without[3] / 255.0;
    const int lo = std::clamp(round_to_int((wa - 1.0 / 255.0 - oa) / (1.0 - oa) * 255.0), 1, 255);
    const int hi = std::clamp(round_to_int((wa + 1.0 / 255.0 - oa) / (1.0 - oa) * 255.0), 1, 255);
    double best = 1e9;
    for (int j = lo; j <= std::max(lo, hi); ++j) {
        const double a = j / 255.0;
        const double k = oa * (1.0 - a) + a;
        // Measured in 8-bit levels with alpha weighted by four: missing alpha by half a level
        // costs 2, as much as a colour channel that is off by 2. The score is the worst of these,
        // not their sum.
        double error = 4.0 * 255.0 * std::abs(k - wa);
        std::array<std::uint8_t, 3> color{};
        for (int c = 0; c < 3; ++c) {
            const double wc = with[c] / 255.0;
            const double oc = without[c] / 255.0;
            // Inverts the Normal formula for one channel. The result can fall outside the byte
            // range, so the next error is measured with the rounded and clamped value, not the
            // ideal one.
            const int value = std::clamp(round_to_int((wc * k - oc * oa * (1.0 - a)) / a * 255.0), 0, 255);
            color[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(value);
            error = std::max(error, 255.0 * k * std::abs((value / 255.0 * a + oc * oa * (1.0 - a)) / k - wc));
        }
        // The strict comparison keeps the lowest alpha among equals. The first candidate beats the
        // starting value, so out is filled whenever the search runs.
        if (error < best) {
            best = error;
            out[0] = color[0];
            out[1] = color[1];
            out[2] = color[2];
            out[3] = static_cast<std::uint8_t>(j);
        }
    }
    return true;
}

// In these modes each output channel depends on all three input channels, so the search in
// settle_layer, which picks channels separately, does not apply to them.
[[nodiscard]] bool is_component_mode(BlendMode mode) noexcept {
    return mode == BlendMode::saturation || mode == BlendMode::luminosity || mode == BlendMode::hue ||
           mode == BlendMode::color;
}

// Works on the caller's document through a reference, so that document must outlive it. The rules
// are derived in the constructor, before the first change. bake_list has to run before
// settle_aseprite_rounding, because settling compares against the baked result.
class Baker {
public:
    Baker(Document& document, LayeredSaveFormat format)
        : document_(document), rules_(make_classifier(document, format)) {}

    [[nodiscard]] const BlendBakeSummary& summary() const noexcept { return summary_; }
    [[nodiscard]] LayeredSaveFormat format() const noexcept { return rules_.format; }
    [[nodiscard]] BitDepth depth() const noexcept { return rules_.depth; }

    // path names the list being worked on, and root the nearest enclosing group that is composited
    // on its own, empty for the document. The size and the layer are read again at each step
    // because a bake shortens the list. If layers 2 to 4 merge, bake_unit_around answers 2, and
    // the loop goes on at 3 with the former layer 5.
    void bake_list(const ListPath& path, const ListPath& root) {
        for (std::size_t n = 0; n < list_at(document_, path).size(); ++n) {
            const Layer& layer = list_at(document_, path)[n];
            const ListPath own = child_path(path, n);
            if (layer.visible()) {
                if (rules_.affected(layer)) {
                    n = bake_unit_around(path, root, n);
                } else if (is_group(layer)) {
                    // Three cases: children of a plain Pass Through group share the parent's root,
                    // an isolated group becomes the root for its children, and a Pass Through
                    // group with effects of its own fits neither, so it is baked whole if
                    // something inside needs it.
                    if (continues_parent_composite(layer)) {
                        bake_list(own, root);
                    } else if (layer.blend_mode() != BlendMode::pass_through) {
                        bake_list(own, own);
                    } else if (rules_.subtree_needs_bake(layer)) {
                        n = bake_unit_around(path, root, n);
                    }
                }
                continue;
            }
            // A hidden isolated group can still hold candidates whose look matters once it is
            // shown. Rendering starts inside the group, so its own hidden state does not blank the
            // result.
            if (is_group(layer) && !rules_.candidates.empty() && layer.blend_mode() != BlendMode::pass_through &&
                tree_carries_cel_key(layer.children())) {
                bake_list(own, own);
            }
            // Fetched again because the nested bake may have changed the tree.
            const Layer& hidden = list_at(document_, path)[n];
            if (rules_.mode_lost(hidden) || rules_.subtree_has_lost_mode(hidden)) {
                // Hidden layers are not rendered; they keep their pixels and only lose modes the
                // format cannot hold. The count rises by one per hidden layer reached here,
                // however many descendants are changed with it.
                clear_lost_modes(mutable_list_at(document_, path)[n]);
                ++summary_.hidden_layers_cleared;
            }
        }
    }

    // The reference must have the same tree as the document, since the same paths index both.
    // Going upwards matters: each layer is settled over a backdrop that already includes the
    // layers settled below it.
    void settle_aseprite_rounding(const Document& reference, const ListPath& path, const ListPath& root) {
        for (std::size_t n = 0; n < list_at(document_, path).size(); ++n) {
            const Layer& layer = list_at(document_, path)[n];
            if (!layer.visible()) {
                continue;
            }
            if (is_group(layer)) {
                const ListPath own = child_path(path, n);
                settle_aseprite_rounding(reference, own, continues_parent_composite(layer) ? root : own);
                continue;
            }
            if (carries_cel_key(layer)) {
                continue;
            }
            // The key stays on the layer after this pass, so renders for the layers above see it
            // blended by the Aseprite rule.
            Layer& marked = mutable_list_at(document_, path)[n];
            marked.metadata().insert_or_assign(std::string(kAsepriteCelBlend), std::string(1, '1'));
            if (uses_aseprite_cel_blend(marked) && !is_component_mode(marked.blend_mode())) {
                settle_layer(reference, path, root, n);
            }
        }
    }

private:
    // A group's lost modes become Normal. A candidate first loses its key, so
    // a mode the format stores (all of theirs) stays as it is.
    void clear_lost_modes(Layer& layer) {
        if (rules_.is_candidate(layer)) {
            layer.metadata().erase(kAsepriteCelBlend);
        }
        if (rules_.mode_lost(layer)) {
            layer.set_blend_mode(BlendMode::normal);
        }
        // The const view tests for children first, so that a leaf is spared the mutable access.
        if (!std::as_const(layer).children().empty()) {
            for (Layer& child : layer.children()) {
                clear_lost_modes(child);
            }
        }
    }

    // A clipped layer depends on its base, so the base and its run of clipped layers are baked as
    // one unit. If 3 and 4 are clipped to 2, any n from 2 to 4 gives the unit 2 to 4. A clipped
    // layer at the bottom of the list ends the search at index 0.
    std::size_t bake_unit_around(const ListPath& path, const ListPath& root, std::size_t n) {
        const std::vector<Layer>& list = list_at(document_, path);
        std::size_t base = n;
        while (base > 0 && list[base].clipped()) {
            --base;
        }
        std::size_t top = n;
        while (top + 1 < list.size() && list[top + 1].clipped()) {
            ++top;
        }
        return bake_unit(path, root, base, top);
    }

    // Answers the index of the last layer dealt with, so that the caller's loop continues just
    // above it: first after a replacement, last when the unit is left in place.
    std::size_t bake_unit(const ListPath& path, const ListPath& root, std::size_t first, std::size_t last) {
        const Rect canvas = Rect::from_size(document_.width(), document_.height());
        Rect rect{};
        bool whole_canvas = false;
        {
            const std::vector<Layer>& list = list_at(document_, path);
            for (std::size_t i = first; i <= last; ++i) {
                if (list[i].kind() != LayerKind::pixel) {
                    whole_canvas = true;
                } else {
                    rect = unite_rect(rect, layer_render_bounds(list[i]));
                }
            }
        }
        rect = whole_canvas ? canvas : intersect_rect(rect, canvas);
        if (rect.empty()) {
            return leave_unit(path, first, last);
        }
        const PixelBuffer without = render_running(document_, root, path, first, last, false, rect);
        const PixelBuffer with = render_running(document_, root, path, first, last, true, rect);
        // Candidates were chosen by overlapping rectangles, which can be too cautious. If the
        // pixels come out the same without the key, dropping it is enough and the layer stays
        // editable.
        if (first == last && rules_.is_candidate(list_at(document_, path)[first])) {
            Document standard = document_;
            mutable_layer_at(standard, child_path(path, first)).metadata().erase(kAsepriteCelBlend);
            if (same_pixels(with, render_running(standard, root, path, first, last, true, rect))) {
                mutable_layer_at(document_, child_path(path, first)).metadata().erase(kAsepriteCelBlend);
                return first;
            }
        }
        if (with.empty() || without.empty()) {
            return leave_unit(path, first, last);
        }
        PixelBuffer baked(rect.width, rect.height, PixelFormat::rgba8());
        bool wrote = false;
        {
            const std::span<const std::uint8_t> w = with.data();
            const std::span<const std::uint8_t> o = without.data();
            const std::span<std::uint8_t> out = baked.data();
            for (std::size_t i = 0; i + 4 <= out.size(); i += 4) {
                // The call stands to the left of || on purpose. In the other order it would be
                // short-circuited after the first written pixel, leaving the rest unsolved.
                wrote = solve_normal_pixel(&w[i], &o[i], &out[i]) || wrote;
            }
        }
        // No pixel was written, so the unit has nothing visible to preserve and its layers can
        // remain.
        if (!wrote) {
            return leave_unit(path, first, last);
        }
        // The renders are 8-bit, so the solved pixels are brought to the document's depth before
        // they join its layers.
        if (rules_.depth != BitDepth::u8) {
            baked = convert_pixel_buffer_depth(baked, rules_.depth, SampleKind::color);
        }
        const std::vector<Layer>& list = list_at(document_, path);
        // The name comes from the lowest layer of the unit and must be read before the erase below
        // invalidates that element.
        Layer layer(document_.allocate_layer_id(), list[first].name(), std::move(baked));
        layer.set_bounds(rect);
        ++summary_.baked_units;
        // A single group counts as merged too, because its children collapse into one layer.
        if (last > first || is_group(list[first])) {
            ++summary_.merged_units;
        }
        std::vector<Layer>& target = mutable_list_at(document_, path);
        const auto begin = target.begin() + static_cast<std::ptrdiff_t>(first);
        // The end of the erased range is exclusive, hence the + 1: a unit from 2 to 4 removes
        // three layers, and the new one goes in at 2.
        target.erase(begin, target.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        target.insert(target.begin() + static_cast<std::ptrdiff_t>(first), std::move(layer));
        return first;
    }

    // Nothing to bake: the written file must still not hold a mode it cannot store.
    std::size_t leave_unit(const ListPath& path, std::size_t first, std::size_t last) {
        for (std::size_t i = first; i <= last; ++i) {
            Layer& layer = mutable_list_at(document_, path)[i];
            clear_lost_modes(layer);
            // clear_lost_modes leaves Pass Through on groups alone, so a group that plain Aseprite
            // would isolate gets its Normal mode here.
            if (is_group(layer) && layer.blend_mode() == BlendMode::pass_through &&
                rules_.format != LayeredSaveFormat::photoshop &&
                rules_.format != LayeredSaveFormat::aseprite_pass_through &&
                Classifier::has_visible_non_normal(layer.children())) {
                layer.set_blend_mode(BlendMode::normal);
            }
        }
        return last;
    }

    // Shifts the colours of one layer so that blending it by the Aseprite rule over the current
    // backdrop comes as near as possible to the reference. Alpha, bounds and blend mode are not
    // changed.
    void settle_layer(const Document& reference, const ListPath& path, const ListPath& root, std::size_t n) {
        const Layer& layer = list_at(document_, path)[n];
        const PixelBuffer& source = layer.pixels();
        Rect bounds = layer.bounds();
        // Bounds larger than the buffer would let the loops read past its rows, so they are cut to
        // the pixels that exist.
        bounds.width = std::min(bounds.width, source.width());
        bounds.height = std::min(bounds.height, source.height());
        const Rect rect = intersect_rect(bounds, Rect::from_size(document_.width(), document_.height()));
        if (rect.empty()) {
            return;
        }
        // The backdrop comes from the document as settled so far, the target from the untouched
        // reference, so errors left by lower layers are corrected here as well.
        const PixelBuffer below = render_running(document_, root, path, n, n, false, rect);
        const PixelBuffer target = render_running(reference, root, path, n, n, true, rect);
        if (below.empty() || target.empty()) {
            return;
        }
        const BlendMode mode = layer.blend_mode();
        const float opacity = layer.opacity();
        PixelBuffer changed;
        bool any_change = false;
        for (int y = 0; y < rect.height; ++y) {
            const std::uint8_t* below_row = below.row(y).data();
            const std::uint8_t* target_row = target.row(y).data();
            // Converts a canvas row to a row of the layer. With bounds.y at -3 the visible part
            // starts at canvas row 0, which is row 3 of the layer.
            const int ly = rect.y + y - bounds.y;
            const std::uint8_t* source_row = source.row(ly).data();
            for (int x = 0; x < rect.width; ++x) {
                const std::uint8_t* b = below_row + static_cast<std::size_t>(x) * 4;
                // The search assumes an opaque backdrop. Pixels over a partly transparent one keep
                // their colour.
                if (b[3] != 255) {
                    continue;
                }
                const int lx = rect.x + x - bounds.x;
                const std::uint8_t* s = source_row + static_cast<std::size_t>(lx) * 4;
                const int alpha = clamp_byte(opacity * static_cast<float>(s[3]));
                if (alpha <= 0) {
                    continue;
                }
                const std::uint8_t* t = target_row + static_cast<std::size_t>(x) * 4;
                const RgbColor backdrop{b[0], b[1], b[2]};
                const auto a = static_cast<std::uint8_t>(alpha);
                const auto result = composite_aseprite_cel(RgbColor{s[0], s[1], s[2]}, backdrop, a, 255, mode);
                std::array<int, 3> kept{s[0], s[1], s[2]};
                std::array<int, 3> distance{};
                for (std::size_t c = 0; c < 3; ++c) {
                    distance[c] = std::abs(static_cast<int>(result[c]) - static_cast<int>(t[c]));
                }
                // Tries shifts of 1 to 8 levels, down before up, and stops once all channels
                // match. One shift is applied to all three channels per try, but each channel
                // keeps its own best, so red may end at -2 and blue at +1. The strict comparison
                // favours the smaller shift, so a channel that already matches is not moved.
                for (int k = 1; k <= 8 && (distance[0] | distance[1] | distance[2]) != 0; ++k) {
                    const auto shifted = [&](int delta) {
                        return RgbColor{static_cast<std::uint8_t>(std::clamp(s[0] + delta, 0, 255)),
                                        static_cast<std::uint8_t>(std::clamp(s[1] + delta, 0, 255)),
                                        static_cast<std::uint8_t>(std::clamp(s[2] + delta, 0, 255))};
                    };
                    for (const int delta : {-k, k}) {
                        const RgbColor tried = shifted(delta);
                        const auto out = composite_aseprite_cel(tried, backdrop, a, 255, mode);
                        const std::array<int, 3> tried_bytes{tried.r, tried.g, tried.b};
                        for (std::size_t c = 0; c < 3; ++c) {
                            const int d = std::abs(static_cast<int>(out[c]) - static_cast<int>(t[c]));
                            if (d < distance[c]) {
                                distance[c] = d;
                                kept[c] = tried_bytes[c];
                            }
                        }
                    }
                }
                if (kept[0] != s[0] || kept[1] != s[1] || kept[2] != s[2]) {
                    // The buffer is copied at the first pixel that changes, so a layer that needs
                    // no correction is not copied. Reads continue from the unmodified source.
                    if (!any_change) {
                        changed = source;
                        any_change = true;
                    }
                    std::uint8_t* p = changed.row(ly).data() + static_cast<std::size_t>(lx) * 4;
                    p[0] = static_cast<std::uint8_t>(kept[0]);
                    p[1] = static_cast<std::uint8_t>(kept[1]);
                    p[2] = static_cast<std::uint8_t>(kept[2]);
                }
            }
        }
        if (any_change) {
            // Through the mutable buffer, so the layer keeps its bounds.
            mutable_list_at(document_, path)[n].pixels() = std::move(changed);
        }
    }

    Document& document_;
    Classifier rules_;
    BlendBakeSummary summary_;
};

}  // namespace

bool layered_format_stores_blend_mode(LayeredSaveFormat format, BlendMode mode, bool is_group,
                                      BitDepth depth) noexcept {
    switch (format) {
    case LayeredSaveFormat::photoshop:
        if (blend_mode_is_non_photoshop(mode)) {
            return false;
        }
        // Pass Through is answered before the depth test because it depends only on whether the
        // layer is a group.
        if (mode == BlendMode::pass_through) {
            return is_group;
        }
        return blend_mode_supported_at_depth(mode, depth);
    case LayeredSaveFormat::aseprite:
        return aseprite::stores_blend_mode(mode);
    case LayeredSaveFormat::aseprite_pass_through:
        return aseprite::stores_blend_mode(mode) || (mode == BlendMode::pass_through && is_group);
    }
    // Reached only for a value outside the enumeration, which counts as not stored.
    return false;
}

// Candidates also appear in the lists, since they count as lost modes. The flag tells a caller
// that the Aseprite rule is among the causes, even where the listed mode itself can be stored.
UnsupportedBlendModes find_unsupported_blend_modes(const Document& document, LayeredSaveFormat format) {
    UnsupportedBlendModes result;
    result.aseprite_cel_rules = !aseprite_save_candidates(document, format).empty();
    make_classifier(document, format).collect(document.layers(), result);
    return result;
}

BlendBakeSummary bake_unsupported_blend_modes(Document& document, LayeredSaveFormat format) {
    Baker baker(document, format);
    baker.bake_list({}, {});
    if (baker.summary().baked_units > 0 && baker.format() != LayeredSaveFormat::photoshop &&
        baker.depth() == BitDepth::u8) {
        // Copied after the bake, so both documents have the same layers at the same paths.
        // Settling then changes only metadata and pixels, which keeps those paths matching.
        const Document reference = document;
        baker.settle_aseprite_rounding(reference, {}, {});
    }
    return baker.summary();
}

// Answers nullopt when no layer carries the key, so the caller can go on with the original and no
// copy is made. Otherwise the keys are removed from the copy, and no pixels are baked.
std::optional<Document> standardize_aseprite_cels_for_photoshop(const Document& document) {
    if (!tree_carries_cel_key(document.layers())) {
        return std::nullopt;
    }
    Document copy = document;
    remove_cel_keys(copy.layers());
    return copy;
}

// The explicit search for a group keeps a flat document on the plain format, since the second test
// is true for a list without groups. Looking at the top level is enough, because a nested group
// needs a group around it.
bool aseprite_uses_pass_through_groups(const Document& document) {
    const std::vector<Layer>& layers = document.layers();
    return std::any_of(layers.begin(), layers.end(), [](const Layer& layer) { return is_group(layer); }) &&
           groups_continue_parent_composite(layers);
}

}  // namespace velmor
