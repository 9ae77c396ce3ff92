/*
 * Holds the in-memory operations on an XMP packet: lookups, reading values as text, edits,
 * comparison and the table linking namespaces with their usual prefixes. Reads go through find and
 * then value_text, which reduces a value tree to one string. Setters build a new value and put it
 * into the property that find_or_add returns, or call erase when nothing is left to store. Lookups
 * and single-property edits act on the first match, while erase removes duplicates too. Pointers
 * and references to properties are valid only until the property vector next changes.
 */
#include "formats/metadata/xmp_packet.h"

#include "formats/metadata/xmp_namespaces_p.h"

#include <algorithm>
#include <array>
#include <utility>

namespace velmor::metadata {

namespace {

struct WellKnownPrefix {
    std::string_view namespace_uri;
    std::string_view prefix;
};

// Read in both directions by linear scan from the top, so the first row with a given URI or prefix
// wins. Both the display labels and the reader's handling of undeclared prefixes depend on these
// rows. A size above the number of rows would leave rows with empty views.
constexpr std::array<WellKnownPrefix, 32> kWellKnownPrefixes{{
    {detail::kRdfNamespace, "rdf"},
    {detail::kXmlNamespace, "xml"},
    {"http://purl.org/dc/elements/1.1/", "dc"},
    {"http://ns.adobe.com/xap/1.0/", "xmp"},
    {"http://ns.adobe.com/xap/1.0/rights/", "xmpRights"},
    {"http://ns.adobe.com/xap/1.0/mm/", "xmpMM"},
    {"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#", "stEvt"},
    {"http://ns.adobe.com/xap/1.0/sType/ResourceRef#", "stRef"},
    {"http://ns.adobe.com/photoshop/1.0/", "photoshop"},
    {"http://ns.adobe.com/tiff/1.0/", "tiff"},
    {"http://ns.adobe.com/exif/1.0/", "exif"},
    {"http://cipa.jp/exif/1.0/", "exifEX"},
    {"http://ns.adobe.com/exif/1.0/aux/", "aux"},
    {"http://ns.adobe.com/camera-raw-settings/1.0/", "crs"},
    {"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/", "Iptc4xmpCore"},
    {"http://iptc.org/std/Iptc4xmpExt/2008-02-29/", "Iptc4xmpExt"},
    {"http://ns.useplus.org/ldf/xmp/1.0/", "plus"},
    {"http://ns.adobe.com/pdf/1.3/", "pdf"},
    {"http://ns.adobe.com/xmp/note/", "xmpNote"},
    {"http://ns.adobe.com/xap/1.0/g/img/", "xmpGImg"},
    {"http://ns.adobe.com/lightroom/1.0/", "lr"},
    {"http://ns.adobe.com/xap/1.0/t/pg/", "xmpTPg"},
    {"http://ns.adobe.com/xap/1.0/sType/Dimensions#", "stDim"},
    {"http://ns.adobe.com/xap/1.0/bj/", "xmpBJ"},
    {"http://ns.adobe.com/xmp/1.0/DynamicMedia/", "xmpDM"},
    {"http://ns.adobe.com/hdr-gain-map/1.0/", "hdrgm"},
    {"http://ns.google.com/photos/1.0/panorama/", "GPano"},
    {"http://ns.google.com/photos/1.0/container/", "GContainer"},
    {"http://ns.google.com/photos/1.0/container/item/", "Item"},
    {"http://ns.adobe.com/photoshop/1.0/camera-profile", "stCamera"},
    {"http://ns.microsoft.com/photo/1.0/", "MicrosoftPhoto"},
    {"http://creativecommons.org/ns#", "cc"},
}};

// All arguments after the first are string views, so swapping URI and name compiles and simply
// matches nothing.
bool matches(const XmpProperty& property, std::string_view namespace_uri, std::string_view name) noexcept {
    return property.namespace_uri == namespace_uri && property.name == name;
}

// Recursive, so an item that is itself an array is reduced by the rule for its own kind first. A
// structure has no text and falls to the default branch.
std::string value_text(const XmpValue& value) {
    switch (value.kind) {
    case XmpValue::Kind::Simple:
        return value.text;
    case XmpValue::Kind::Seq:
    case XmpValue::Kind::Bag: {
        std::string joined;
        for (const XmpValue& item : value.items) {
            const std::string text = value_text(item);
            // Skipped before the separator is added, so the items A, empty, B give "A; B" and not
            // "A; ; B".
            if (text.empty()) {
                continue;
            }
            if (!joined.empty()) {
                joined += "; ";
            }
            joined += text;
        }
        return joined;
    }
    case XmpValue::Kind::Alt: {
        if (value.items.empty()) {
            return {};
        }
        const auto it = std::find_if(value.items.begin(), value.items.end(),
                                     [](const XmpValue& item) { return item.lang == "x-default"; });
        return value_text(it != value.items.end() ? *it : value.items.front());
    }
    default:
        return {};
    }
}

// The first matching property, appended with a default value when absent.
XmpProperty& find_or_add(XmpPacket& packet, std::string_view namespace_uri, std::string_view name) {
    if (XmpProperty* found = packet.find(namespace_uri, name)) {
        return *found;
    }
    // Appending may move the whole vector, which invalidates earlier pointers into it; the
    // returned reference lasts until the next such change.
    packet.properties.push_back(XmpProperty{std::string(namespace_uri), std::string(name), {}});
    return packet.properties.back();
}

XmpValue simple(std::string_view text, std::string_view lang = {}) {
    XmpValue value;
    value.text = std::string(text);
    value.lang = std::string(lang);
    return value;
}

}  // namespace

// Recurses through XmpProperty's operator and back for nested fields. Vectors compare element by
// element, so two values with the same fields or items in another order are unequal, even for a
// Bag.
bool XmpValue::operator==(const XmpValue& other) const {
    return kind == other.kind && text == other.text && lang == other.lang && fields == other.fields &&
           items == other.items;
}

bool XmpProperty::operator==(const XmpProperty& other) const {
    return namespace_uri == other.namespace_uri && name == other.name && value == other.value;
}

// The view points into the static table and stays valid for the whole run. An empty result is the
// sign for "unknown" that callers test.
std::string_view well_known_xmp_prefix(std::string_view namespace_uri) noexcept {
    for (const WellKnownPrefix& row : kWellKnownPrefixes) {
        if (row.namespace_uri == namespace_uri) {
            return row.prefix;
        }
    }
    return {};
}

// The reverse lookup, used by the reader when a document uses a prefix it has not declared.
std::string_view detail::well_known_xmp_namespace(std::string_view prefix) noexcept {
    for (const WellKnownPrefix& row : kWellKnownPrefixes) {
        if (row.prefix == prefix) {
            return row.namespace_uri;
        }
    }
    return {};
}

const XmpProperty* XmpPacket::find(std::string_view namespace_uri, std::string_view name) const noexcept {
    const auto it = std::find_if(properties.begin(), properties.end(),
                                 [&](const XmpProperty& p) { return matches(p, namespace_uri, name); });
    return it == properties.end() ? nullptr : &*it;
}

XmpProperty* XmpPacket::find(std::string_view namespace_uri, std::string_view name) noexcept {
    // std::as_const selects the const overload; without it this function would call itself without
    // end. Casting const away is allowed because *this is not const here.
    return const_cast<XmpProperty*>(std::as_const(*this).find(namespace_uri, name));
}

std::string XmpPacket::text(std::string_view namespace_uri, std::string_view name) const {
    const XmpProperty* property = find(namespace_uri, name);
    return property != nullptr ? value_text(property->value) : std::string();
}

// Unlike text, this returns all the alternatives of an Alt, not just the x-default one. Items are
// reduced with value_text, so a structure inside an array gives an empty string and is left out.
std::vector<std::string> XmpPacket::items(std::string_view namespace_uri, std::string_view name) const {
    std::vector<std::string> texts;
    const XmpProperty* property = find(namespace_uri, name);
    if (property == nullptr) {
        return texts;
    }
    const XmpValue& value = property->value;
    switch (value.kind) {
    case XmpValue::Kind::Seq:
    case XmpValue::Kind::Bag:
    case XmpValue::Kind::Alt:
        for (const XmpValue& item : value.items) {
            std::string text = value_text(item);
            if (!text.empty()) {
                texts.push_back(std::move(text));
            }
        }
        break;
    default:
        if (!value.text.empty()) {
            texts.push_back(value.text);
        }
        break;
    }
    return texts;
}

std::string XmpPacket::struct_field(std::string_view namespace_uri, std::string_view name,
                                    std::string_view field_namespace_uri, std::string_view field_name) const {
    const XmpProperty* property = find(namespace_uri, name);
    if (property == nullptr || property->value.kind != XmpValue::Kind::Struct) {
        return {};
    }
    for (const XmpProperty& field : property->value.fields) {
        if (matches(field, field_namespace_uri, field_name)) {
            // The field's value is reduced as in text, so a field holding a Seq comes back joined
            // with "; ".
            return value_text(field.value);
        }
    }
    return {};
}

void XmpPacket::set_simple(std::string_view namespace_uri, std::string_view name, std::string_view text) {
    if (text.empty()) {
        erase(namespace_uri, name);
        return;
    }
    // Replaces the whole value, so an earlier language, array or structure is lost, while the
    // property keeps its place in the packet. Later duplicates stay untouched here, whereas the
    // erase above removes them all.
    find_or_add(*this, namespace_uri, name).value = simple(text);
}

void XmpPacket::set_lang_alt(std::string_view namespace_uri, std::string_view name, std::string_view text) {
    if (text.empty()) {
        erase(namespace_uri, name);
        return;
    }
    XmpProperty* property = find(namespace_uri, name);
    // An Alt that already has items is edited in place to keep the other languages. With a lone
    // German item, setting "House" gives x-default "House" first and the German item second.
    if (property != nullptr && property->value.kind == XmpValue::Kind::Alt && !property->value.items.empty()) {
        std::vector<XmpValue>& items = property->value.items;
        const auto it =
            std::find_if(items.begin(), items.end(), [](const XmpValue& item) { return item.lang == "x-default"; });
        if (it != items.end()) {
            it->text = std::string(text);
        } else {
            items.insert(items.begin(), simple(text, "x-default"));
        }
        return;
    }
    // Reached for an absent property, an Alt without items or a value of another kind; whatever
    // was there is replaced, not merged.
    XmpValue value;
    value.kind = XmpValue::Kind::Alt;
    value.items.push_back(simple(text, "x-default"));
    find_or_add(*this, namespace_uri, name).value = std::move(value);
}

void XmpPacket::set_array(std::string_view namespace_uri, std::string_view name, XmpValue::Kind kind,
                          std::span<const std::string> values) {
    XmpValue value;
    value.kind = kind;
    for (const std::string& text : values) {
        if (!text.empty()) {
            value.items.push_back(simple(text));
        }
    }
    // Checked after filtering, so a list of nothing but empty strings erases the property just as
    // an empty list does.
    if (value.items.empty()) {
        erase(namespace_uri, name);
        return;
    }
    find_or_add(*this, namespace_uri, name).value = std::move(value);
}

void XmpPacket::set_struct_field(std::string_view namespace_uri, std::string_view name,
                                 std::string_view field_namespace_uri, std::string_view field_name,
                                 std::string_view text) {
    XmpProperty* property = find(namespace_uri, name);
    if (property == nullptr) {
        // Removing a field from an absent property must not create that property first.
        if (text.empty()) {
            return;
        }
        property = &find_or_add(*this, namespace_uri, name);
    }
    // The old value is dropped before the fields are looked at. This happens for an empty text
    // too: the new structure then has no fields, so the property is erased below.
    if (property->value.kind != XmpValue::Kind::Struct) {
        property->value = XmpValue{};
        property->value.kind = XmpValue::Kind::Struct;
    }
    std::vector<XmpProperty>& fields = property->value.fields;
    const auto field = std::find_if(fields.begin(), fields.end(), [&](const XmpProperty& f) {
        return matches(f, field_namespace_uri, field_name);
    });
    if (text.empty()) {
        if (field != fields.end()) {
            fields.erase(field);
        }
        if (fields.empty()) {
            // This destroys the element that property and fields refer to, so neither may be used
            // afterwards; the return must follow.
            erase(namespace_uri, name);
        }
        return;
    }
    if (field != fields.end()) {
        field->value = simple(text);
    } else {
        fields.push_back(XmpProperty{std::string(field_namespace_uri), std::string(field_name), simple(text)});
    }
}

bool XmpPacket::erase(std::string_view namespace_uri, std::string_view name) {
    return std::erase_if(properties, [&](const XmpProperty& p) { return matches(p, namespace_uri, name); }) > 0;
}

std::size_t XmpPacket::erase_matching(std::string_view namespace_uri, std::string_view name_prefix) {
    return std::erase_if(properties, [&](const XmpProperty& p) {
        // An empty name prefix is a prefix of every name, which makes this clear the whole
        // namespace.
        return p.namespace_uri == namespace_uri && std::string_view(p.name).starts_with(name_prefix);
    });
}

}  // namespace velmor::metadata
