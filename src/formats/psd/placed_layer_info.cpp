/*
 * Turns the payload of a placed-layer block into a PlacedLayerInfo. parse_placed_layer_block picks
 * a reader by key: parse_sold_block reads a keyed descriptor and looks up placement, filters and
 * warp in it, while parse_legacy_block reads fixed fields in sequence. A descriptor item that is
 * missing or of the wrong kind usually falls back to a default, but without an id or a transform
 * there is no result. The transform has to be read before the warp is judged, because a
 * perspective placement rules a warp out.
 */
#include "formats/psd/placed_layer_info.h"

#include "core/vector/text_warp_meshes.h"
#include "formats/psd/descriptor.h"
#include "formats/psd/smart_filter_descriptors.h"

#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

namespace velmor::psd {

namespace {

using Kind = DescriptorValue::Kind;
using Quad = SmartObjectQuad;

// A number stored as a double lands in a 32-bit field: clamped first, so NaN
// or huge values cannot make the conversion undefined.
std::int32_t clamped_int32(double value, std::int32_t fallback, double low) noexcept {
    // Comparisons with NaN are false, so clamping alone would let it through to the cast. Other
    // values are clamped and then cut: 16.9 gives 16, 1e12 gives 2147483647, and -3 with a low of
    // 0 gives 0.
    if (std::isnan(value)) {
        return fallback;
    }
    return static_cast<std::int32_t>(
        std::trunc(std::clamp(value, low, static_cast<double>(std::numeric_limits<std::int32_t>::max()))));
}

// Differences below a millionth are rounding; NaN never counts as differing.
bool transforms_differ(const Quad& a, const Quad& b) noexcept {
    for (std::size_t i = 0; i < 8; ++i) {
        if (std::fabs(a[i] - b[i]) > 0.000001) {
            return true;
        }
    }
    return false;
}

// Keeps a missing or wrongly typed item apart from a stored false, so a caller can use a default
// and still know that the item was not there.
std::optional<bool> bool_item(const DescriptorObject& object, std::string_view key) {
    const DescriptorValue* value = descriptor_value(object, key);
    if (value == nullptr || value->kind != Kind::boolean) {
        return std::nullopt;
    }
    return value->boolean;
}

// Folds a missing value, another kind and an empty object into one null result. The pointer is
// borrowed from the value and lives no longer than it does.
const DescriptorObject* object_item(const DescriptorValue* value) {
    return value != nullptr && value->kind == Kind::object && value->object != nullptr ? value->object.get() : nullptr;
}

// The blend options of an entry header; false when they do not fit.
bool read_blend_options(const DescriptorObject& item, SmartFilterEntry& entry) {
    const DescriptorObject* options = object_item(descriptor_value(item, "blendOptions"));
    if (options == nullptr || options->class_id != "blendOptions") {
        return false;
    }
    bool fits = true;
    const DescriptorValue* opacity = descriptor_value(*options, "Opct");
    // The stored percentage becomes a fraction, 75 giving 0.75. A value such as 120 is refused,
    // not clamped, and the entry keeps the opacity it had.
    if (opacity != nullptr && opacity->kind == Kind::unit_number && opacity->unit == "#Prc" &&
        std::isfinite(opacity->number) && opacity->number >= 0.0 && opacity->number <= 100.0) {
        entry.opacity = opacity->number / 100.0;
    } else {
        fits = false;
    }
    // The mode is looked at even after a bad opacity, since `fits` only gathers the outcome and
    // the entry should take over whatever can be read.
    const DescriptorValue* mode = descriptor_value_either(*options, "Md  ", "Md");
    if (mode == nullptr || mode->kind != Kind::enumerated || mode->enum_type != "BlnM" ||
        !known_smart_filter_blend_mode(*mode, entry.blend_mode)) {
        fits = false;
    }
    return fits;
}

// One "filterFXList" item; clears `framing_ok` when the framing breaks.
SmartFilterEntry read_entry(const DescriptorValue& value, bool& framing_ok) {
    SmartFilterEntry entry;
    const DescriptorObject* item = object_item(&value);
    if (item == nullptr) {
        framing_ok = false;
        return entry;
    }
    // Two verdicts run side by side. `recognised` says whether the whole filter was understood;
    // `framing_ok` asks only for the right class and a stored "enab". An item with an unreadable
    // colour therefore becomes unknown but does not spoil the framing, and write_entry can still
    // switch it on and off.
    const bool framed = item->class_id == "filterFX";
    bool recognised = framed;
    const DescriptorValue* name = descriptor_value_either(*item, "Nm  ", "Nm");
    if (name != nullptr && name->kind == Kind::text) {
        entry.name = name->text;
    } else {
        recognised = false;
    }
    const std::optional<bool> enabled = bool_item(*item, "enab");
    if (enabled) {
        entry.enabled = *enabled;
    } else {
        recognised = false;
    }
    if (const std::optional<bool> has_options = bool_item(*item, "hasoptions")) {
        entry.has_options = *has_options;
    } else {
        recognised = false;
    }
    const DescriptorValue* filter_id = descriptor_value(*item, "filterID");
    if (filter_id != nullptr && filter_id->kind == Kind::integer) {
        entry.filter_id = filter_id->integer;
    } else {
        recognised = false;
    }
    if (!read_blend_options(*item, entry)) {
        recognised = false;
    }
    if (const std::optional<RgbColor> color = smart_filter_rgb_color(*item, "FrgC")) {
        entry.foreground = *color;
    } else {
        recognised = false;
    }
    if (const std::optional<RgbColor> color = smart_filter_rgb_color(*item, "BckC")) {
        entry.background = *color;
    } else {
        recognised = false;
    }
    // Runs even after a failure above, in which case filter_id may still be the default. The
    // unknown kind is assigned after this call so that it wins over a kind set here.
    read_smart_filter_settings(*item, static_cast<std::uint32_t>(entry.filter_id), entry, recognised);
    if (!recognised) {
        entry.kind = SmartFilterKind::unknown;
    }
    if (!framed || !enabled) {
        framing_ok = false;
    }
    return entry;
}

SmartFilterStack read_filter_stack(const DescriptorValue& value) {
    SmartFilterStack stack;
    // Set ahead of the early return, so an unreadable stack gets the same outside value as one
    // whose "filterMaskExtendWithWhite" is missing.
    stack.mask.outside_value = 255;
    const DescriptorObject* fx = object_item(&value);
    if (fx == nullptr) {
        stack.editable = 0;
        stack.support = 1;
        return stack;
    }
    const std::optional<bool> enabled = bool_item(*fx, "enab");
    const std::optional<bool> valid = bool_item(*fx, "validAtPosition");
    const std::optional<bool> mask_enabled = bool_item(*fx, "filterMaskEnable");
    const std::optional<bool> mask_linked = bool_item(*fx, "filterMaskLinked");
    const std::optional<bool> extend_white = bool_item(*fx, "filterMaskExtendWithWhite");
    stack.enabled = enabled.value_or(true);
    stack.valid_at_position = valid.value_or(true);
    stack.mask.enabled = mask_enabled.value_or(true);
    stack.mask.linked = mask_linked.value_or(true);
    stack.mask.extend_with_white = extend_white.value_or(true);
    stack.mask.outside_value = stack.mask.extend_with_white ? 255 : 0;
    // The optionals are tested for presence, not for their value: a stored "enab" of false passes,
    // a missing one does not. The mask link must be stored and also be false. When this fails, the
    // stack is still filled in but ends with editable 0.
    bool framing_ok = fx->class_id == "filterFXStyle" && enabled && valid && mask_enabled && mask_linked &&
                      extend_white && !stack.mask.linked;

    const DescriptorValue* list = descriptor_value(*fx, "filterFXList");
    // An empty list is treated like a missing one: the flags read so far are kept, but the stack
    // is not editable.
    if (list == nullptr || list->kind != Kind::list || list->items.empty()) {
        stack.editable = 0;
        stack.support = 1;
        return stack;
    }
    stack.entries.reserve(list->items.size());
    for (const DescriptorValue& item : list->items) {
        // One flag is shared by all entries, so a single broken item makes the whole stack
        // uneditable. The broken item is still pushed, which keeps entry i level with list item i,
        // as frame_smart_filters expects when it matches by position.
        stack.entries.push_back(read_entry(item, framing_ok));
    }
    stack.editable = framing_ok ? 1 : 0;
    stack.support = smart_filter_stack_support(stack);
    return stack;
}

SmartObjectWarp read_warp(const DescriptorObject& object) {
    SmartObjectWarp warp;
    if (const DescriptorValue* style = descriptor_value(object, "warpStyle"); style && style->kind == Kind::enumerated) {
        warp.style = style->enum_value;
    }
    warp.value = descriptor_number(object, "warpValue", 0.0);
    warp.perspective = descriptor_number(object, "warpPerspective", 0.0);
    warp.perspective_other = descriptor_number(object, "warpPerspectiveOther", 0.0);
    if (const DescriptorValue* rotate = descriptor_value(object, "warpRotate");
        rotate && rotate->kind == Kind::enumerated) {
        warp.rotate = rotate->enum_value;
    }
    if (const DescriptorObject* bounds = descriptor_object(object, "bounds")) {
        warp.top = descriptor_number(*bounds, "Top ", 0.0);
        warp.left = descriptor_number(*bounds, "Left", 0.0);
        warp.bottom = descriptor_number(*bounds, "Btom", 0.0);
        warp.right = descriptor_number(*bounds, "Rght", 0.0);
    }
    // A missing order counts as 4. A negative one becomes 0, which order_usable refuses later on.
    warp.u_order = clamped_int32(descriptor_number(object, "uOrder", 4.0), 4, 0.0);
    warp.v_order = clamped_int32(descriptor_number(object, "vOrder", 4.0), 4, 0.0);
    if (const DescriptorObject* envelope = descriptor_object(object, "customEnvelopeWarp")) {
        const DescriptorValue* mesh = descriptor_value(*envelope, "meshPoints");
        if (mesh != nullptr && mesh->kind == Kind::object_array && mesh->object != nullptr) {
            const DescriptorValue* x = descriptor_value(*mesh->object, "Hrzn");
            const DescriptorValue* y = descriptor_value(*mesh->object, "Vrtc");
            // Both axes are taken or neither. An empty x is how later code recognises a warp
            // without a stored mesh; the two lengths may still differ here and are compared in
            // warp_supported.
            if (x != nullptr && y != nullptr && x->kind == Kind::unit_list && y->kind == Kind::unit_list) {
                warp.x = x->numbers;
                warp.y = y->numbers;
            }
        }
    }
    return warp;
}

// Bounds, rotation and orders do not count: a "warpNone" warp with a box of 800 by 600 is still
// the identity, while the same warp with mesh points is not.
bool warp_is_identity(const SmartObjectWarp& warp) noexcept {
    return warp.style == "warpNone" && warp.x.empty() && warp.value == 0.0 && warp.perspective == 0.0 &&
           warp.perspective_other == 0.0;
}

bool order_usable(std::int32_t order) noexcept { return order >= 2 && order <= 4; }

// Whether the program can represent the warp: a stored mesh of 2 to 4
// points a side, or a style warp whose mesh it generates (the warp then
// takes it, marked generated), and no perspective, quilt or perspective
// placement.
bool warp_supported(std::optional<SmartObjectWarp>& warp, bool quilt, bool perspective_placement) {
    // The optional can be empty although a warp was requested, for instance when a quilt stands
    // beside an identity warp.
    if (!warp || warp->perspective != 0.0 || warp->perspective_other != 0.0 || quilt || perspective_placement) {
        return false;
    }
    if (warp->x.empty()) {
        if (!can_generate_style_warp_mesh(warp->style) || (warp->rotate != "Hrzn" && warp->rotate != "Vrtc")) {
            return false;
        }
        // The generator gets the size of the box, not its position: left 100 and right 500 are
        // passed as a width of 400. The `generated` mark set below later tells update_warp to
        // leave this mesh out of the file.
        std::optional<WarpMeshGrid> mesh = generate_style_warp_mesh(
            warp->style, warp->value, warp->rotate == "Vrtc", warp->right - warp->left, warp->bottom - warp->top);
        if (!mesh) {
            return false;
        }
        warp->u_order = mesh->columns;
        warp->v_order = mesh->rows;
        warp->x = std::move(mesh->x);
        warp->y = std::move(mesh->y);
        warp->generated = true;
        return true;
    }
    // Both axes need one number per point, so orders of 4 and 4 go with 16 in x and 16 in y. The
    // range tests come first, which keeps the product at 16 or less.
    return warp->y.size() == warp->x.size() && order_usable(warp->u_order) && order_usable(warp->v_order) &&
           static_cast<std::size_t>(warp->u_order) * static_cast<std::size_t>(warp->v_order) == warp->x.size();
}

// Whether the descriptor asks for a warp at all.
bool warp_requested(const DescriptorObject* warp, bool quilt) {
    if (quilt) {
        return true;
    }
    if (warp == nullptr) {
        return false;
    }
    // Mesh points are not looked at here. A "warpNone" warp with zero values but a stored mesh is
    // therefore no request: parse_sold_block keeps it in info.warp and sets no warp lock for it.
    const DescriptorValue* style = descriptor_value(*warp, "warpStyle");
    const bool styled = style != nullptr && style->kind == Kind::enumerated && style->enum_value != "warpNone";
    return styled || descriptor_number(*warp, "warpValue", 0.0) != 0.0 ||
           descriptor_number(*warp, "warpPerspective", 0.0) != 0.0 ||
           descriptor_number(*warp, "warpPerspectiveOther", 0.0) != 0.0;
}

std::optional<PlacedLayerInfo> parse_sold_block(std::span<const std::uint8_t> payload) {
    BigEndianReader reader(payload);
    if (key_string(read_signature(reader)) != "soLD") {
        return std::nullopt;
    }
    const std::uint32_t version = reader.read_u32();
    if (version != 4 && version != 5) {
        return std::nullopt;
    }
    (void)reader.read_u32();  // descriptor version
    const DescriptorObject descriptor = read_descriptor(reader);

    PlacedLayerInfo info;
    const DescriptorValue* identifier = descriptor_value(descriptor, "Idnt");
    const std::optional<Quad> transform = detail::transform_from_list(descriptor_value(descriptor, "Trnf"));
    if (identifier == nullptr || identifier->kind != Kind::text || !transform) {
        return std::nullopt;
    }
    SmartObjectPlacement& placement = info.placement;
    placement.source_uuid = identifier->text;
    placement.transform = *transform;
    const std::optional<Quad> non_affine = detail::transform_from_list(descriptor_value(descriptor, "nonAffineTransform"));
    // The tolerance absorbs rounding: corners at 100 and 100.0000001 count as equal, corners at
    // 100 and 100.5 make a perspective placement. Only then is the second quad kept.
    const bool perspective_placement = non_affine && transforms_differ(*non_affine, *transform);
    if (perspective_placement) {
        placement.non_affine_transform = *non_affine;
    }
    if (const DescriptorObject* size = descriptor_object(descriptor, "Sz  ")) {
        placement.width = descriptor_number(*size, "Wdth", 0.0);
        placement.height = descriptor_number(*size, "Hght", 0.0);
    }
    placement.resolution = descriptor_number(descriptor, "Rslt", 72.0);
    placement.type = clamped_int32(descriptor_number(descriptor, "Type", 2.0), 2, 0.0);
    placement.anti_alias = clamped_int32(descriptor_number(descriptor, "Annt", 16.0), 16, 0.0);
    if (const DescriptorValue* placed = descriptor_value(descriptor, "placed"); placed && placed->kind == Kind::text) {
        info.placed = placed->text;
    }
    if (const DescriptorValue* fx = descriptor_value(descriptor, "filterFX")) {
        info.smart_filters = read_filter_stack(*fx);
    }

    const DescriptorObject* warp_object = descriptor_object(descriptor, "warp");
    if (warp_object != nullptr) {
        SmartObjectWarp warp = read_warp(*warp_object);
        if (!warp_is_identity(warp)) {
            info.warp = std::move(warp);
        }
    }
    const bool quilt = descriptor_value(descriptor, "quiltWarp") != nullptr;
    // warp_supported is called for its effect as well as its answer, as it fills info.warp with
    // the generated mesh of a style warp. The && keeps it from running when no warp is requested.
    if (warp_requested(warp_object, quilt) && !warp_supported(info.warp, quilt, perspective_placement)) {
        info.lock = "warp";
    }
    // Fills the lock only when it is still empty, so a block with both an unsupported warp and
    // filters reports "warp".
    if (info.smart_filters && info.lock.empty()) {
        info.lock = "filters";
    }
    return info;
}

std::optional<PlacedLayerInfo> parse_legacy_block(std::span<const std::uint8_t> payload) {
    BigEndianReader reader(payload);
    // The version is read only once the signature has matched. The fields after it carry no keys,
    // so they have to be read in exactly this order and at their full width.
    if (key_string(read_signature(reader)) != "plcL" || reader.read_u32() != 3) {
        return std::nullopt;
    }
    PlacedLayerInfo info;
    info.placement.source_uuid = detail::read_pascal_string(reader);
    reader.skip(8);  // page number, total pages
    // The unsigned value is widened to double before it is clamped, so 4000000000 becomes
    // 2147483647 and not a negative number.
    info.placement.anti_alias = clamped_int32(reader.read_u32(), 16, 0.0);
    info.placement.type = clamped_int32(reader.read_u32(), 2, 0.0);
    for (double& value : info.placement.transform) {
        value = read_f64(reader);
    }
    info.lock = "legacy";
    return info;
}

}  // namespace

namespace detail {

std::optional<SmartObjectQuad> transform_from_list(const DescriptorValue* value) {
    if (value == nullptr || value->kind != Kind::list || value->items.size() != 8) {
        return std::nullopt;
    }
    SmartObjectQuad quad{};
    for (std::size_t i = 0; i < 8; ++i) {
        // One item of another kind discards the whole quad, so a caller never gets one that is
        // partly zeros.
        if (value->items[i].kind != Kind::number) {
            return std::nullopt;
        }
        quad[i] = value->items[i].number;
    }
    return quad;
}

std::string read_pascal_string(BigEndianReader& reader) {
    // The length is a single byte, so an id has at most 255 bytes; a length of 0 gives an empty
    // string.
    const std::uint8_t length = reader.read_u8();
    const std::span<const std::uint8_t> bytes = reader.read_span(length);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace detail

std::optional<PlacedLayerInfo> parse_placed_layer_block(std::string_view key, std::span<const std::uint8_t> payload) {
    // Read errors from either parser arrive here as exceptions and end as no result, the same as
    // an unknown key. Running out of memory says nothing about the block, so it is passed on.
    try {
        if (key == "SoLd" || key == "SoLE") {
            return parse_sold_block(payload);
        }
        if (key == "PlLd" || key == "plLd") {
            return parse_legacy_block(payload);
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // A damaged block is kept as it was read and written back unchanged.
    }
    return std::nullopt;
}

}  // namespace velmor::psd
