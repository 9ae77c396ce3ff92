/*
 * Produces the payload of placed-layer blocks, either by editing a stored one or by building one
 * from nothing. regenerated_placed_layer_block collects placement, warp, instance id and filter
 * edit from a layer, and regenerate_placed_layer_payload picks the routine by key. regenerate_sold
 * reads the whole descriptor, overwrites the items it knows and writes everything back, so other
 * items are carried along. Most setters quietly pass over an item of an unexpected kind, whereas a
 * filter edit that does not fit gives up the whole result. author_placed_layer_sold_payload builds
 * the same kind of descriptor without a stored one.
 */
#include "formats/psd/placed_layer_payload.h"

#include "core/model/layer.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/blend_mode_keys.h"
#include "formats/psd/descriptor.h"
#include "formats/psd/descriptor_values_p.h"
#include "formats/psd/placed_layer_info.h"
#include "formats/psd/smart_filter_authoring.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmor::psd {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = DescriptorValue::Kind;

// Points at the live value inside the object's map, so a change made through it reaches the
// written descriptor. Erasing the key ends the pointer's life.
DescriptorValue* value_of(DescriptorObject& object, std::string_view key) {
    const auto found = object.values.find(key);
    return found != object.values.end() ? &found->second : nullptr;
}

// When both spellings are stored, the first one wins and the other stays untouched.
DescriptorValue* value_either(DescriptorObject& object, std::string_view key, std::string_view alternative) {
    DescriptorValue* value = value_of(object, key);
    return value != nullptr ? value : value_of(object, alternative);
}

DescriptorObject* object_of(DescriptorValue* value) {
    return value != nullptr && value->kind == Kind::object && value->object != nullptr ? value->object.get() : nullptr;
}

// A number written where one is stored; other kinds keep their value.
void set_number(DescriptorValue& value, double number) {
    if (value.kind == Kind::number || value.kind == Kind::unit_number) {
        value.number = number;
    }
}

// Stricter than set_number: a number with a unit is passed over too. A missing key is not added,
// so the descriptor keeps the set of items it was read with.
void set_double_value(DescriptorObject& object, std::string_view key, double number) {
    if (DescriptorValue* value = value_of(object, key); value != nullptr && value->kind == Kind::number) {
        value->number = number;
    }
}

void set_enum_item(DescriptorObject& object, std::string_view key, const std::string& id) {
    if (DescriptorValue* value = value_of(object, key); value != nullptr && value->kind == Kind::enumerated) {
        value->enum_value = id;
    }
}

void set_long_value(DescriptorObject& object, std::string_view key, std::int32_t number) {
    if (DescriptorValue* value = value_of(object, key); value != nullptr && value->kind == Kind::integer) {
        value->integer = number;
    }
}

// Checks the count alone. Items of other kinds are sorted out one by one in set_number, which
// leaves them as they are.
bool eight_items(const DescriptorValue* value) {
    return value != nullptr && value->kind == Kind::list && value->items.size() == 8;
}

DescriptorValue unit_list() {
    DescriptorValue value;
    value.kind = Kind::unit_list;
    value.unit = "#Pxl";
    return value;
}

void write_mesh(DescriptorObject& warp_object, const SmartObjectWarp& warp) {
    // A missing envelope is first built with two empty lists, so that new and stored meshes are
    // filled by the same code below.
    if (object_of(value_of(warp_object, "customEnvelopeWarp")) == nullptr) {
        DescriptorValue envelope;
        envelope.kind = Kind::object;
        envelope.object = std::make_shared<DescriptorObject>();
        envelope.object->class_id = "customEnvelopeWarp";
        envelope.object->class_id_is_text = true;
        DescriptorValue points;
        points.kind = Kind::object_array;
        points.object = std::make_shared<DescriptorObject>();
        points.object->class_id = "rationalPoint";
        points.object->class_id_is_text = true;
        add_smart_filter_value(*points.object, "Hrzn", false, unit_list());
        add_smart_filter_value(*points.object, "Vrtc", false, unit_list());
        // The lists have to be in place before this, because moving `points` into the envelope,
        // and then the envelope into the warp, empties the local values.
        add_smart_filter_value(*envelope.object, "meshPoints", true, std::move(points));
        add_smart_filter_value(warp_object, "customEnvelopeWarp", true, std::move(envelope));
    }
    // Looked up again because the envelope may only just have been moved into the warp object.
    DescriptorObject* envelope = object_of(value_of(warp_object, "customEnvelopeWarp"));
    DescriptorValue* points = value_of(*envelope, "meshPoints");
    // A stored envelope without a usable point array is left as it is.
    if (points == nullptr || points->kind != Kind::object_array || points->object == nullptr) {
        return;
    }
    // The array carries its own item count beside the two lists, so it has to follow the number of
    // points: 16 for a mesh of 4 by 4. The cap keeps the size within the signed 32-bit field.
    points->integer = static_cast<std::int32_t>(std::min<std::size_t>(warp.x.size(), std::numeric_limits<std::int32_t>::max()));
    if (DescriptorValue* x = value_of(*points->object, "Hrzn"); x != nullptr && x->kind == Kind::unit_list) {
        x->numbers = warp.x;
    }
    if (DescriptorValue* y = value_of(*points->object, "Vrtc"); y != nullptr && y->kind == Kind::unit_list) {
        y->numbers = warp.y;
    }
}

void update_warp(DescriptorObject& descriptor, DescriptorObject& warp_object, const SmartObjectWarp* warp,
                 const SmartObjectPlacement& placement) {
    DescriptorObject* bounds = object_of(value_of(warp_object, "bounds"));
    if (warp != nullptr) {
        set_enum_item(warp_object, "warpStyle", warp->style);
        set_double_value(warp_object, "warpValue", warp->value);
        set_double_value(warp_object, "warpPerspective", warp->perspective);
        set_double_value(warp_object, "warpPerspectiveOther", warp->perspective_other);
        set_enum_item(warp_object, "warpRotate", warp->rotate);
        if (bounds != nullptr) {
            set_double_value(*bounds, "Top ", warp->top);
            set_double_value(*bounds, "Left", warp->left);
            set_double_value(*bounds, "Btom", warp->bottom);
            set_double_value(*bounds, "Rght", warp->right);
        }
        // A generated mesh was derived from the style by warp_supported. Leaving it and its orders
        // out keeps the stored block a style warp; writing them would add a custom mesh to it.
        if (!warp->generated) {
            set_long_value(warp_object, "uOrder", warp->u_order);
            set_long_value(warp_object, "vOrder", warp->v_order);
            if (!warp->x.empty()) {
                write_mesh(warp_object, *warp);
            }
        }
        return;
    }
    // Without a warp, only the box of a stored "warpNone" is refreshed. A placement 800 wide and
    // 600 high gives top 0, left 0, bottom 600 and right 800. Type 1 is left out because its box
    // is not simply the size of the contents, as identity_warp shows.
    const DescriptorValue* style = value_of(warp_object, "warpStyle");
    const double type = descriptor_number(descriptor, "Type", 2.0);
    const bool vector = std::isfinite(type) && std::trunc(type) == 1.0;
    if (style != nullptr && style->kind == Kind::enumerated && style->enum_value == "warpNone" && !vector &&
        bounds != nullptr) {
        set_double_value(*bounds, "Top ", 0.0);
        set_double_value(*bounds, "Left", 0.0);
        set_double_value(*bounds, "Btom", placement.height);
        set_double_value(*bounds, "Rght", placement.width);
    }
}

// False means that the flag is missing or of another kind; it is not added then. The callers take
// that as a sign that the stored structure does not fit.
bool bool_item_set(DescriptorObject& object, std::string_view key, bool v) {
    DescriptorValue* value = value_of(object, key);
    if (value == nullptr || value->kind != Kind::boolean) {
        return false;
    }
    value->boolean = v;
    return true;
}

// One entry written into its list item.
bool write_entry(const SmartFilterEntry& entry, DescriptorValue& item_value) {
    DescriptorObject* item = object_of(&item_value);
    if (item == nullptr || item->class_id != "filterFX") {
        return false;
    }
    // For a filter that read_entry could not fully understand, the switch is the one thing
    // written. Its settings, colours and blend options stay as they were read.
    if (entry.kind == SmartFilterKind::unknown) {
        return bool_item_set(*item, "enab", entry.enabled);
    }
    const std::optional<SmartFilterDescriptorLayout> layout = smart_filter_descriptor_layout(entry);
    // This chain writes while it tests, so a failure can leave the item half changed. The false
    // travels up to regenerate_sold, which then drops the edited descriptor without writing it.
    if (!layout || !bool_item_set(*item, "enab", entry.enabled) || !bool_item_set(*item, "hasoptions", entry.has_options) ||
        !set_smart_filter_color(*item, "FrgC", entry.foreground) ||
        !set_smart_filter_color(*item, "BckC", entry.background)) {
        return false;
    }
    DescriptorValue* name = value_either(*item, "Nm  ", "Nm");
    DescriptorValue* filter_id = value_of(*item, "filterID");
    DescriptorObject* blend = object_of(value_of(*item, "blendOptions"));
    if (name == nullptr || name->kind != Kind::text || filter_id == nullptr || filter_id->kind != Kind::integer ||
        blend == nullptr || blend->class_id != "blendOptions") {
        return false;
    }
    DescriptorValue* fltr = value_of(*item, "Fltr");
    // Some layouts have no settings object. Where one is expected, "Fltr" must be an object of
    // exactly that class; where none is, the key must be absent. Anything else means that the
    // entry and the stored item describe different filters.
    const bool expected = layout->class_id && (layout->schema == nullptr || layout->schema->has_descriptor_object);
    DescriptorObject* filter = object_of(fltr);
    if (expected ? (filter == nullptr || filter->class_id != *layout->class_id) : fltr != nullptr) {
        return false;
    }
    // An empty name keeps the stored one instead of blanking it.
    if (!entry.name.empty()) {
        name->text = entry.name;
    }
    filter_id->integer = static_cast<std::int32_t>(layout->filter_id);
    DescriptorValue* opacity = value_of(*blend, "Opct");
    DescriptorValue* mode = value_either(*blend, "Md  ", "Md");
    if (opacity == nullptr || opacity->kind != Kind::unit_number || opacity->unit != "#Prc" || mode == nullptr ||
        mode->kind != Kind::enumerated || mode->enum_type != "BlnM") {
        return false;
    }
    // Turns the fraction back into the percentage that read_blend_options accepts: 0.75 gives 75,
    // 1.2 gives 100 and -0.1 gives 0.
    opacity->number = entry.opacity < 0.0 ? 0.0 : entry.opacity > 1.0 ? 100.0 : entry.opacity * 100.0;
    // Value and flag have to change together: the new string is in text form, whichever form the
    // stored value had.
    mode->enum_value = blend_mode_lfx2_string(entry.blend_mode);
    mode->enum_value_is_text = true;
    // `filter` is null here when the layout has no settings object.
    return patch_smart_filter_settings(entry, *layout, filter);
}

// The new key takes the place that author_placed_layer_sold_payload also gives it, just ahead of
// "comp". When there is no "comp", the search returns the end and the key goes last.
void insert_before_comp(DescriptorObject& descriptor, const std::string& key) {
    const auto comp = std::find_if(descriptor.entries.begin(), descriptor.entries.end(),
                                   [](const DescriptorObject::KeyEntry& e) { return e.key == "comp"; });
    descriptor.entries.insert(comp, {key, true});
}

bool frame_smart_filters(DescriptorObject& descriptor, const SmartFilterDescriptorEdit& edit) {
    // Mode 0 leaves the stored filters alone, 2 removes them, and any other value writes
    // edit.stack.
    if (edit.mode == 0) {
        return true;
    }
    if (edit.mode == 2) {
        // The key lives in two places, the map of values and the list of entries. Erasing it from
        // one alone would leave the two out of step.
        descriptor.values.erase(std::string("filterFX"));
        std::erase_if(descriptor.entries, [](const DescriptorObject::KeyEntry& e) { return e.key == "filterFX"; });
        return true;
    }
    const SmartFilterStack* stack = edit.stack;
    // With origins, there is one for each entry: the index of the stored item it came from, or
    // none for a new entry. Without them, entry i belongs to stored item i.
    if (stack == nullptr || (!edit.origins.empty() && edit.origins.size() != stack->entries.size())) {
        return false;
    }
    DescriptorValue* stored = value_of(descriptor, "filterFX");
    if (stored == nullptr) {
        // An origin names a stored item. With no stored filters there is nothing it could refer
        // to, so the edit is refused; otherwise the stack is built whole.
        if (std::any_of(edit.origins.begin(), edit.origins.end(), [](const auto& origin) { return origin.has_value(); })) {
            return false;
        }
        std::optional<DescriptorValue> made = make_smart_filter_descriptor(*stack);
        if (!made) {
            return false;
        }
        descriptor.values["filterFX"] = std::move(*made);
        insert_before_comp(descriptor, "filterFX");
        return true;
    }
    DescriptorObject* fx = object_of(stored);
    if (fx == nullptr || fx->class_id != "filterFXStyle" || stack->support != 0) {
        return false;
    }
    if (!bool_item_set(*fx, "enab", stack->enabled) || !bool_item_set(*fx, "validAtPosition", stack->valid_at_position) ||
        !bool_item_set(*fx, "filterMaskEnable", stack->mask.enabled) ||
        !bool_item_set(*fx, "filterMaskLinked", stack->mask.linked) ||
        !bool_item_set(*fx, "filterMaskExtendWithWhite", stack->mask.extend_with_white)) {
        return false;
    }
    DescriptorValue* list = value_of(*fx, "filterFXList");
    if (list == nullptr || list->kind != Kind::list) {
        return false;
    }
    if (edit.origins.empty()) {
        // Matching by position makes sense only while the counts agree, so an added or removed
        // entry needs origins.
        if (list->items.size() != stack->entries.size()) {
            return false;
        }
    } else {
        // The new list is built beside the old one because origins index the old order. Origins of
        // 2, 0 and none give stored item 2, then stored item 0, then a new item; reordering in
        // place would shift items that later origins still refer to.
        std::vector<DescriptorValue> items;
        items.reserve(stack->entries.size());
        for (std::size_t i = 0; i < stack->entries.size(); ++i) {
            if (const std::optional<std::uint64_t>& origin = edit.origins[i]) {
                if (*origin >= list->items.size()) {
                    return false;
                }
                // Cloned because the object behind a value is held by a shared pointer. If two
                // entries had the same origin, plain copies would share one object and the second
                // write_entry would overwrite the first.
                items.push_back(clone_descriptor_value(list->items[static_cast<std::size_t>(*origin)]));
            } else if (std::optional<DescriptorValue> made = make_smart_filter_entry_descriptor(stack->entries[i])) {
                items.push_back(std::move(*made));
            } else {
                return false;
            }
        }
        list->items = std::move(items);
    }
    // The list and the stack have equal lengths on both paths by now, so one index serves both.
    // Newly made items go through the same checks as stored ones.
    for (std::size_t i = 0; i < stack->entries.size(); ++i) {
        if (!write_entry(stack->entries[i], list->items[i])) {
            return false;
        }
    }
    return true;
}

// Counts from the start of the payload, signature included: 45 bytes get three zeros and end at
// 48, while 48 bytes get none.
void pad_to_four(BigEndianWriter& writer) {
    while (writer.bytes().size() % 4 != 0) {
        writer.write_u8(0);
    }
}

// Writes exactly four bytes and no terminator, so `code` must have at least four characters.
void write_text4(BigEndianWriter& writer, const char* code) {
    writer.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(code), 4));
}

std::optional<Bytes> regenerate_sold(std::span<const std::uint8_t> payload, const SmartObjectPlacement& placement,
                                     const SmartObjectWarp* warp, std::string_view placed,
                                     const SmartFilterDescriptorEdit& edit) {
    BigEndianReader reader(payload);
    if (key_string(read_signature(reader)) != "soLD") {
        return std::nullopt;
    }
    // Both version numbers are carried over unchanged, so the new payload declares the same
    // versions as the stored one.
    const std::uint32_t version = reader.read_u32();
    const std::uint32_t descriptor_version = reader.read_u32();
    DescriptorObject descriptor = read_descriptor(reader);

    if (DescriptorValue* id = value_of(descriptor, "Idnt"); id != nullptr && id->kind == Kind::text) {
        id->text = placement.source_uuid;
    }
    // An empty `placed` means that no instance id is known, and the stored one stays.
    if (DescriptorValue* instance = value_of(descriptor, "placed");
        instance != nullptr && instance->kind == Kind::text && !placed.empty()) {
        instance->text = std::string(placed);
    }
    DescriptorValue* transform = value_of(descriptor, "Trnf");
    // Has to be taken before the loop below overwrites "Trnf", because the second quad is moved by
    // the difference between old and new corners.
    const std::optional<SmartObjectQuad> before = detail::transform_from_list(transform);
    if (eight_items(transform)) {
        for (std::size_t i = 0; i < 8; ++i) {
            set_number(transform->items[i], placement.transform[i]);
        }
    }
    // A non-affine quad in the placement is stored as it is. Without one, the stored quad moves
    // along with "Trnf": a number going from 10 to 25 there turns 12 into 27 here, which keeps the
    // offset of 2. If the old "Trnf" was not eight plain numbers, there is no difference to apply
    // and the quad stays.
    if (DescriptorValue* non_affine = value_of(descriptor, "nonAffineTransform"); eight_items(non_affine)) {
        for (std::size_t i = 0; i < 8; ++i) {
            if (placement.non_affine_transform) {
                set_number(non_affine->items[i], (*placement.non_affine_transform)[i]);
            } else if (before) {
                set_number(non_affine->items[i], non_affine->items[i].number + (placement.transform[i] - (*before)[i]));
            }
        }
    }
    if (DescriptorObject* size = object_of(value_of(descriptor, "Sz  "))) {
        if (DescriptorValue* width = value_of(*size, "Wdth")) {
            set_number(*width, placement.width);
        }
        if (DescriptorValue* height = value_of(*size, "Hght")) {
            set_number(*height, placement.height);
        }
    }
    if (DescriptorValue* resolution = value_of(descriptor, "Rslt");
        resolution != nullptr && resolution->kind == Kind::unit_number) {
        resolution->number = placement.resolution;
    }
    // Comes before update_warp, which reads "Type" back from the descriptor to decide whether the
    // box may be refreshed.
    set_long_value(descriptor, "Type", placement.type);
    if (DescriptorObject* warp_object = object_of(value_of(descriptor, "warp"))) {
        update_warp(descriptor, *warp_object, warp, placement);
    }
    // A filter edit that does not fit gives up the changes made above as well, so no payload comes
    // out with a new placement and old filters.
    if (!frame_smart_filters(descriptor, edit)) {
        return std::nullopt;
    }
    BigEndianWriter writer;
    write_text4(writer, "soLD");
    writer.write_u32(version);
    writer.write_u32(descriptor_version);
    write_descriptor(writer, descriptor);
    pad_to_four(writer);
    return std::move(writer.bytes());
}

std::optional<Bytes> regenerate_legacy(std::span<const std::uint8_t> payload, const SmartObjectPlacement& placement) {
    BigEndianReader reader(payload);
    if (key_string(read_signature(reader)) != "plcL" || reader.read_u32() != 3) {
        return std::nullopt;
    }
    (void)detail::read_pascal_string(reader);
    // These four fields are copied as raw bytes, so the anti-alias and type of the placement are
    // not written to a legacy block.
    const std::span<const std::uint8_t> numbers = reader.read_span(16);  // pages, anti-alias, type
    // Steps over the old transform, eight doubles of 8 bytes each.
    reader.skip(64);
    // Whatever follows the transform is kept byte for byte. The position already includes the old
    // id's length, so a longer or shorter new id moves this tail without cutting into it.
    const std::span<const std::uint8_t> rest = payload.subspan(reader.position());
    BigEndianWriter writer;
    write_text4(writer, "plcL");
    writer.write_u32(3);
    // The length has to fit in one byte. An id of 300 bytes is cut to 255, and the same number
    // governs the bytes written, so the fields after it stay aligned.
    const std::size_t length = std::min<std::size_t>(placement.source_uuid.size(), 255);
    writer.write_u8(static_cast<std::uint8_t>(length));
    writer.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(placement.source_uuid.data()), length));
    writer.write_bytes(numbers);
    for (const double value : placement.transform) {
        write_f64(writer, value);
    }
    writer.write_bytes(rest);
    return std::move(writer.bytes());
}

}  // namespace

std::optional<Bytes> regenerate_placed_layer_payload(std::string_view key, std::span<const std::uint8_t> payload,
                                                     const SmartObjectPlacement& placement, const SmartObjectWarp* warp,
                                                     std::string_view placed, const SmartFilterDescriptorEdit& edit) {
    // Read errors turn into no result, while running out of memory is passed on so that it is not
    // mistaken for a damaged payload.
    try {
        if (key == "SoLd" || key == "SoLE") {
            return regenerate_sold(payload, placement, warp, placed, edit);
        }
        if (key == "PlLd" || key == "plLd") {
            // The warp, the instance id and the filter edit are not used for a legacy block; it
            // takes just the source id and the transform.
            return regenerate_legacy(payload, placement);
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // A payload that does not read is written back as stored.
    }
    return std::nullopt;
}

std::optional<Bytes> regenerated_placed_layer_block(const Layer& layer, const UnknownPsdBlock& block) {
    const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(layer);
    if (!placement) {
        return std::nullopt;
    }
    const std::optional<SmartObjectWarp> warp = smart_object_warp_from_layer(layer);
    const auto placed = layer.metadata().find("velmor.smart_object.placed");
    SmartFilterDescriptorEdit edit;
    edit.stack = layer.smart_filter_stack();
    // A layer without a stack has its stored filters removed (2), a stack with support 0 is
    // written (1), and any other stack leaves the stored filters as they are (0). No origins are
    // set here, so entries are matched to stored items by position.
    edit.mode = edit.stack == nullptr ? 2 : edit.stack->support == 0 ? 1 : 0;
    // The warp pointer and the view of the instance id refer to the local optional and to the
    // layer's metadata, so they are good for the length of this call.
    return regenerate_placed_layer_payload(block.key, block.payload, *placement, warp ? &*warp : nullptr,
                                           placed != layer.metadata().end() ? std::string_view(placed->second) : "",
                                           edit);
}

namespace {

using detail::double_value;
using detail::long_value;
using detail::object_value;
using detail::text_value;

// One flag covers both type and value: true for spelled-out ids such as "warpStyle", false for
// four-character codes such as "Ornt".
DescriptorValue enum_item(const char* type, const char* id, bool long_form) {
    DescriptorValue value;
    value.kind = Kind::enumerated;
    value.enum_type = type;
    value.enum_value = id;
    value.enum_type_is_text = long_form;
    value.enum_value_is_text = long_form;
    return value;
}

// Gives a plain list of eight numbers, the shape that transform_from_list asks for when the block
// is read again.
DescriptorValue quad_list(const SmartObjectQuad& quad) {
    DescriptorValue list;
    list.kind = Kind::list;
    for (const double v : quad) {
        list.items.push_back(double_value(v));
    }
    return list;
}

DescriptorValue frame_rate() {
    DescriptorValue rate = object_value("null", false);
    add_smart_filter_value(*rate.object, "numerator", true, long_value(0));
    add_smart_filter_value(*rate.object, "denominator", true, long_value(600));
    return rate;
}

DescriptorValue identity_warp(const SmartObjectPlacement& placement, const std::array<double, 4>* bounds) {
    double top = 0;
    double left = 0;
    double bottom = placement.height;
    double right = placement.width;
    // Type 1 uses a box of its own. Given bounds come in the order left, top, right, bottom,
    // unlike the order in which the box is stored below. Otherwise the box encloses the corners, x
    // at even and y at odd indices: (10, 20), (110, 20), (110, 70) and (10, 70) give left 10, top
    // 20, right 110 and bottom 70.
    if (placement.type == 1) {
        if (bounds != nullptr) {
            left = (*bounds)[0];
            top = (*bounds)[1];
            right = (*bounds)[2];
            bottom = (*bounds)[3];
        } else {
            const SmartObjectQuad& q = placement.transform;
            left = std::min({q[0], q[2], q[4], q[6]});
            right = std::max({q[0], q[2], q[4], q[6]});
            top = std::min({q[1], q[3], q[5], q[7]});
            bottom = std::max({q[1], q[3], q[5], q[7]});
        }
    }
    // Everything added here matches warp_is_identity: style "warpNone", zero values and no mesh.
    // On reading, parse_sold_block therefore leaves info.warp empty.
    DescriptorValue warp = object_value("warp", true);
    DescriptorObject& w = *warp.object;
    add_smart_filter_value(w, "warpStyle", true, enum_item("warpStyle", "warpNone", true));
    add_smart_filter_value(w, "warpValue", true, double_value(0));
    add_smart_filter_value(w, "warpPerspective", true, double_value(0));
    add_smart_filter_value(w, "warpPerspectiveOther", true, double_value(0));
    add_smart_filter_value(w, "warpRotate", true, enum_item("Ornt", "Hrzn", false));
    DescriptorValue box = object_value("classFloatRect", true);
    add_smart_filter_value(*box.object, "Top ", false, double_value(top));
    add_smart_filter_value(*box.object, "Left", false, double_value(left));
    add_smart_filter_value(*box.object, "Btom", false, double_value(bottom));
    add_smart_filter_value(*box.object, "Rght", false, double_value(right));
    add_smart_filter_value(w, "bounds", true, std::move(box));
    add_smart_filter_value(w, "uOrder", true, long_value(4));
    add_smart_filter_value(w, "vOrder", true, long_value(4));
    return warp;
}

}  // namespace

Bytes author_placed_layer_sold_payload(const SmartObjectPlacement& placement, std::string_view placed,
                                       const SmartFilterStack* stack, const std::array<double, 4>* bounds) {
    // Built before anything else, so an unsupported stack fails early. It throws where
    // frame_smart_filters returns false, because there is no stored payload to fall back on.
    std::optional<DescriptorValue> filters;
    if (stack != nullptr) {
        filters = make_smart_filter_descriptor(*stack);
        if (!filters) {
            throw std::runtime_error("Unsupported authored Smart Filter stack");
        }
    }
    DescriptorObject d;
    d.class_id = "null";
    add_smart_filter_value(d, "Idnt", false, text_value(std::string(placement.source_uuid)));
    add_smart_filter_value(d, "placed", true, text_value(std::string(placed)));
    add_smart_filter_value(d, "PgNm", false, long_value(1));
    add_smart_filter_value(d, "totalPages", true, long_value(1));
    add_smart_filter_value(d, "Crop", false, long_value(1));
    add_smart_filter_value(d, "frameStep", true, frame_rate());
    add_smart_filter_value(d, "duration", true, frame_rate());
    add_smart_filter_value(d, "frameCount", true, long_value(1));
    add_smart_filter_value(d, "Annt", false, long_value(placement.anti_alias));
    add_smart_filter_value(d, "Type", false, long_value(placement.type));
    add_smart_filter_value(d, "Trnf", false, quad_list(placement.transform));
    // Both quads are the same, so transforms_differ is false on reading and the layer does not
    // count as a perspective placement.
    add_smart_filter_value(d, "nonAffineTransform", true, quad_list(placement.transform));
    add_smart_filter_value(d, "warp", true, identity_warp(placement, bounds));
    DescriptorValue size = object_value("Pnt ", false);
    add_smart_filter_value(*size.object, "Wdth", false, double_value(placement.width));
    add_smart_filter_value(*size.object, "Hght", false, double_value(placement.height));
    add_smart_filter_value(d, "Sz  ", false, std::move(size));
    // Stored with a unit because regenerate_sold updates "Rslt" only when it is a unit number.
    DescriptorValue resolution;
    resolution.kind = Kind::unit_number;
    resolution.unit = "#Rsl";
    resolution.number = placement.resolution;
    add_smart_filter_value(d, "Rslt", false, std::move(resolution));
    // Without a stack the key is left out altogether, which parse_sold_block reads as no smart
    // filters; an empty list would read as a stack that cannot be edited.
    if (filters) {
        add_smart_filter_value(d, "filterFX", true, std::move(*filters));
    }
    add_smart_filter_value(d, "comp", false, long_value(-1));
    DescriptorValue comp_info = object_value("null", false);
    add_smart_filter_value(*comp_info.object, "compID", true, long_value(-1));
    add_smart_filter_value(*comp_info.object, "originalCompID", true, long_value(-1));
    add_smart_filter_value(d, "compInfo", true, std::move(comp_info));
    DescriptorValue color = object_value("ClMg", false);
    add_smart_filter_value(*color.object, "placedLayerOCIOConversion", true,
                           enum_item("placedLayerOCIOConversion", "placedLayerOCIOConvertEmbedded", true));
    add_smart_filter_value(d, "ClMg", false, std::move(color));

    BigEndianWriter writer;
    write_text4(writer, "soLD");
    // Version 4 is one of the two that parse_sold_block accepts; the second number is the
    // descriptor version, which it reads and ignores.
    writer.write_u32(4);
    writer.write_u32(16);
    write_descriptor(writer, d);
    pad_to_four(writer);
    return std::move(writer.bytes());
}

}  // namespace velmor::psd
