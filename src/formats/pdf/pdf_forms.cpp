// The interpreter's compositing: XObjects, form XObjects with their
// transparency groups, graphics-state dictionaries and soft masks opened and
// closed on the sink in balanced pairs.

#include "formats/pdf/pdf_interpreter_p.h"

#include <algorithm>
#include <cmath>

namespace velmor::pdf {

namespace {

// Draws named XObjects and applies graphics-state dictionaries, keeping the interpreter's state
// and the sink's open masks and groups in step. A form runs its content through the interpreter
// with its own fonts and saved-state floor, and the caller's state returns afterwards. Soft masks
// take two steps: set_soft_mask stores a mask and puts its index in the state, and sync_soft_mask
// later tells the sink. Index 0 means no mask, and index n means entry n - 1 of soft_masks_. Masks
// and groups must close in the reverse of the order they opened.
constexpr const char* kGraphicsStateFontNotice =
    "A PDF graphics state set a font directly; that text may be positioned differently.";

// Only 1 and 2 pass through; anything else, such as 7 or a value that is not an integer, becomes
// 0.
std::uint8_t style_value(const Object& value) {
    const std::int64_t number = value.integer(0);
    return number == 1 || number == 2 ? static_cast<std::uint8_t>(number) : 0;
}

// The comparison is exact, so the smallest difference in a matrix makes a separate soft mask.
bool same_matrix(const formats::Affine& a, const formats::Affine& b) noexcept {
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.e == b.e && a.f == b.f;
}

}  // namespace

// Names must match exactly, case included. Anything outside the table, "Normal" and an empty name
// among them, gives normal.
BlendMode blend_mode_from_name(std::string_view name) noexcept {
    struct Entry {
        std::string_view name;
        BlendMode mode;
    };
    static constexpr Entry kModes[] = {
        {"Multiply", BlendMode::multiply},     {"Screen", BlendMode::screen},
        {"Overlay", BlendMode::overlay},       {"Darken", BlendMode::darken},
        {"Lighten", BlendMode::lighten},       {"ColorDodge", BlendMode::color_dodge},
        {"ColorBurn", BlendMode::color_burn},  {"HardLight", BlendMode::hard_light},
        {"SoftLight", BlendMode::soft_light},  {"Difference", BlendMode::difference},
        {"Exclusion", BlendMode::exclusion},   {"Hue", BlendMode::hue},
        {"Saturation", BlendMode::saturation}, {"Color", BlendMode::color},
        {"Luminosity", BlendMode::luminosity},
    };
    for (const Entry& entry : kModes) {
        if (entry.name == name) {
            return entry.mode;
        }
    }
    return BlendMode::normal;
}

void Interpreter::draw_xobject(std::string_view name, const Object& resources, int depth) {
    const Object& xobject = file_.get(file_.get(resources, "XObject"), name);
    if (xobject.stream() == nullptr) {
        return;
    }
    // Text gathered so far has to go out before the image or form, or the painting order would
    // change.
    emit_open_run();
    const std::string_view subtype = file_.get(xobject, "Subtype").name();
    if (subtype == "Image") {
        emit_image(xobject, resources);
    } else if (subtype == "Form") {
        draw_form(xobject, resources, depth);
    }
}

void Interpreter::draw_form(const Object& form, const Object& resources, int depth) {
    // The whole state is copied because the matrix, clip, alphas and mask change below. The text
    // matrix lives outside it and needs its own copy.
    const GraphicsState saved_state = state;
    const formats::Affine saved_text_matrix = text_matrix_;
    const std::vector<double> matrix = file_.numbers(file_.get(form, "Matrix"));
    if (matrix.size() >= 6) {
        state.ctm = formats::multiply(state.ctm, {matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]});
    }
    const std::vector<double> box = file_.numbers(file_.get(form, "BBox"));
    if (box.size() >= 4) {
        PathBuilder bounds;
        // The box may name its corners in any order: [100 50 0 0] becomes a rectangle at 0, 0 that
        // is 100 wide and 50 high. The form's Matrix is already in the ctm here, so the box is
        // placed in form space.
        bounds.rectangle(state.ctm, std::min(box[0], box[2]), std::min(box[1], box[3]), std::abs(box[2] - box[0]),
                         std::abs(box[3] - box[1]));
        VectorPath path = bounds.finish();
        for (PathSubpath& subpath : path.subpaths) {
            subpath.shape_group = 0;
            subpath.operation = PathCombineOp::unite;
        }
        pending_clip_ = PendingClip::nonzero;
        apply_pending_clip(std::move(path));
    }
    const Object& group = file_.get(form, "Group");
    const bool transparency =
        group.kind() == Object::Kind::dictionary && file_.get(group, "S").name() == "Transparency";
    bool group_events = false;
    std::uint64_t surrounding_mask = 0;
    if (transparency) {
        // The group takes over the blend mode, fill alpha and mask in force, and the state is then
        // reset so the content does not apply them again. With alpha 0.5, content that kept it
        // would end up at 0.25.
        GroupStyle style;
        style.blend_mode = state.blend_mode;
        style.opacity = state.fill.alpha;
        style.isolated = file_.get(group, "I").boolean().value_or(false);
        style.soft_masked = state.soft_mask != 0;
        state.blend_mode = BlendMode::normal;
        state.fill.alpha = 1;
        state.stroke.alpha = 1;
        // The mask around the group must be open on the sink before the group begins. Zeroing the
        // active index afterwards hides it from the content, so a mask set inside opens and closes
        // within the group without ending the outer one.
        sync_soft_mask(state.soft_mask);
        surrounding_mask = active_soft_mask_;
        active_soft_mask_ = 0;
        state.soft_mask = 0;
        // An opaque, normal, unmasked group that is not isolated sends no group events, but its
        // mask bookkeeping still happens.
        group_events = style.blend_mode != BlendMode::normal || style.isolated || style.soft_masked ||
                       style.opacity < 1;
        if (group_events) {
            sink_.on_group_begin(style);
        }
    }
    const Object& own = file_.get(form, "Resources");
    // A form without a Resources dictionary looks its names up in the caller's.
    const Object& form_resources = own.kind() == Object::Kind::dictionary ? own : resources;
    std::unordered_map<std::string, Font> caller_fonts;
    // Fonts are kept by name, and the form may use the same name for another font, so it starts
    // with an empty map.
    caller_fonts.swap(fonts_);
    // The form's q and Q work on states of its own; what it leaves saved is dropped.
    const std::size_t caller_floor = saved_floor_;
    saved_floor_ = saved_.size();
    const std::vector<std::uint8_t> content = file_.stream_data(form).data;
    run(content, form_resources, depth + 1);
    // The last text run must leave while the form's state is in place and its group is still open.
    emit_open_run();
    // If the caller had 3 saved states and the form left 2 more, this cuts 5 back to 3. It must
    // come before the floor is restored.
    saved_.resize(saved_floor_);
    saved_floor_ = caller_floor;
    if (transparency) {
        // A mask the content left open ends before its group does. The surrounding index is then
        // put back directly, since that mask was never closed on the sink.
        if (active_soft_mask_ != 0) {
            sink_.on_soft_mask_end();
        }
        active_soft_mask_ = surrounding_mask;
    }
    if (group_events) {
        sink_.on_group_end();
    }
    fonts_.swap(caller_fonts);
    state = saved_state;
    text_matrix_ = saved_text_matrix;
}

void Interpreter::apply_ext_gstate(std::string_view name, const Object& resources) {
    const Object& dictionary = file_.get(file_.get(resources, "ExtGState"), name);
    if (dictionary.kind() != Object::Kind::dictionary) {
        return;
    }
    // Gives null for an entry that is missing or not a number, which leaves the matching state
    // value as it was.
    const auto number = [&](std::string_view key) -> const Object* {
        const Object& value = file_.get(dictionary, key);
        return value.is_number() ? &value : nullptr;
    };
    if (const Object* ca = number("ca")) {
        state.fill.alpha = std::clamp(ca->number(), 0.0, 1.0);
    }
    if (const Object* ca = number("CA")) {
        state.stroke.alpha = std::clamp(ca->number(), 0.0, 1.0);
    }
    if (const Object* width = number("LW")) {
        state.line_width = width->number();
    }
    if (const Object* cap = number("LC")) {
        state.line_cap = style_value(*cap);
    }
    if (const Object* join = number("LJ")) {
        state.line_join = style_value(*join);
    }
    if (const Object* limit = number("ML")) {
        state.miter_limit = limit->number();
    }
    const Object& blend = file_.get(dictionary, "BM");
    if (blend.kind() == Object::Kind::name) {
        state.blend_mode = blend_mode_from_name(blend.name());
    } else if (const Array* modes = blend.array(); modes != nullptr && !modes->empty()) {
        state.blend_mode = blend_mode_from_name(file_.resolve(modes->front()).name());
    }
    // A dictionary installs a mask, any name clears it, and a missing entry keeps the current one.
    // Only the state changes here.
    const Object& mask = file_.get(dictionary, "SMask");
    if (mask.kind() == Object::Kind::dictionary) {
        set_soft_mask(mask);
    } else if (mask.kind() == Object::Kind::name) {
        state.soft_mask = 0;
    }
    if (file_.get(dictionary, "Font").array() != nullptr) {
        notice(kGraphicsStateFontNotice);
    }
}

void Interpreter::set_soft_mask(const Object& mask) {
    const Object& group = file_.get(mask, "G");
    if (group.stream() == nullptr) {
        state.soft_mask = 0;
        return;
    }
    SoftMask built;
    // Every subtype other than Alpha, a missing one included, counts as luminosity.
    built.luminosity = file_.get(mask, "S").name() != "Alpha";
    built.group = group;
    // The ctm is captured now, so later matrix changes do not move the mask.
    built.matrix = state.ctm;
    const std::vector<double> matrix = file_.numbers(file_.get(group, "Matrix"));
    if (matrix.size() >= 6) {
        built.matrix = formats::multiply(state.ctm, {matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]});
    }
    const Object& transfer = file_.get(mask, "TR");
    built.has_transfer = !transfer.is_null() && transfer.name() != "Identity";
    if (built.luminosity) {
        const std::vector<double> backdrop = file_.numbers(file_.get(mask, "BC"));
        const Object& space_object = file_.get(file_.get(group, "Group"), "CS");
        if (!backdrop.empty() && !space_object.is_null()) {
            const ColorSpace space = resolve_color_space(space_object, file_.get(group, "Resources"), 0);
            if (space.kind != ColorSpace::pattern && space.kind != ColorSpace::unsupported) {
                const RgbColor rgb = color_from_components(space, backdrop);
                // The backdrop colour is reduced to one brightness from 0 to 1: pure red at 255
                // gives 0.3, and white gives 1.
                built.backdrop = std::clamp((0.3 * rgb.r + 0.59 * rgb.g + 0.11 * rgb.b) / 255, 0.0, 1.0);
            }
        }
    }
    // Setting the same mask twice in a row reuses its index, so sync_soft_mask sees no change and
    // the sink gets no needless end and begin. Only the latest entry is compared.
    if (!soft_masks_.empty()) {
        const SoftMask& last = soft_masks_.back();
        if (last.group.stream() == built.group.stream() && last.luminosity == built.luminosity &&
            last.backdrop == built.backdrop && last.has_transfer == built.has_transfer &&
            same_matrix(last.matrix, built.matrix)) {
            state.soft_mask = soft_masks_.size();
            return;
        }
    }
    soft_masks_.push_back(std::move(built));
    state.soft_mask = soft_masks_.size();
}

// An index beyond the stored masks counts as none. Going from mask 1 to mask 3 ends the first,
// then begins soft_masks_[2]; an unchanged index sends nothing, so at most one mask is open at
// each group level.
void Interpreter::sync_soft_mask(std::uint64_t index) {
    if (index > soft_masks_.size()) {
        index = 0;
    }
    if (index == active_soft_mask_) {
        return;
    }
    if (active_soft_mask_ != 0) {
        sink_.on_soft_mask_end();
    }
    active_soft_mask_ = index;
    if (index != 0) {
        sink_.on_soft_mask_begin(soft_masks_[index - 1]);
    }
}

}  // namespace velmor::pdf
