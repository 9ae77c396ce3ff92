/*
 * Describes a GParamSpec as JSON, with the members chosen by its kind. property_kind works from
 * the fundamental type of the value and uses the spec's own type name to pick out seeds and
 * colours. The run code checks its settings against the same function, so a property's listed kind
 * is also the kind a run accepts. Casts to GEGL's own spec structures depend on the type name,
 * because the extra fields exist only there.
 */
#include "gegl_host/property_description.h"

#include "gegl_host/gegl_api.h"
#include "gegl_host/json_text.h"

#include <gegl-paramspecs.h>

#include <cstring>

namespace velmor::gegl_host {

namespace {

bool named(const char* type_name, const char* wanted) {
    return type_name != nullptr && std::strcmp(type_name, wanted) == 0;
}

// The value must already be valid JSON, and the leading comma requires an earlier member in the
// object.
void append_member(std::string& out, const char* member, const std::string& value) {
    out += ",\"";
    out += member;
    out += "\":";
    out += value;
}

// A missing or empty key leaves the member out altogether, whereas label and help are written as
// empty strings.
void append_property_key(std::string& out, GParamSpec* property, const char* key, const char* member) {
    const char* text = api.gegl_param_spec_get_property_key(property, key);
    if (text != nullptr && *text != '\0') {
        append_member(out, member, json_string(text));
    }
}

std::string color_default(GParamSpec* property) {
    // Opaque black stands in when the property has no default colour. The babl format fills
    // exactly these four doubles, and apply_setting uses the same one, so a listed default keeps
    // its meaning when sent back.
    double rgba[4] = {0.0, 0.0, 0.0, 1.0};
    if (GeglColor* color = api.gegl_param_spec_color_get_default(property)) {
        api.gegl_color_get_pixel(color, api.babl_format("R'G'B'A double"), rgba);
    }
    std::string out = "[";
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            out += ',';
        }
        out += number_text(rgba[i]);
    }
    return out + "]";
}

std::string enum_choices(GParamSpec* property) {
    // The cast relies on the caller having found the kind "enum"; a spec without a class gives an
    // empty list.
    const GEnumClass* enum_class = reinterpret_cast<GParamSpecEnum*>(property)->enum_class;
    std::string out = "[";
    for (guint i = 0; enum_class != nullptr && i < enum_class->n_values; ++i) {
        const GEnumValue& entry = enum_class->values[i];
        if (i > 0) {
            out += ',';
        }
        out += "{\"value\":" + std::to_string(entry.value);
        // The nick is written as GEGL has it, so it stays the same in every language; only the
        // label is translated.
        out += ",\"nick\":" + json_string(entry.value_nick);
        out += ",\"label\":" + json_string(translate(entry.value_name));
        out += '}';
    }
    return out + "]";
}

}  // namespace

const char* property_type_name(GParamSpec* property) {
    // The macro reads the type out of the instance itself, so it needs no GLib function beyond
    // g_type_name.
    return api.g_type_name(G_TYPE_FROM_INSTANCE(property));
}

std::string_view property_kind(GParamSpec* property) {
    const char* type_name = property_type_name(property);
    // Reducing to the fundamental type lets any registered enum arrive as G_TYPE_ENUM and any
    // object class as G_TYPE_OBJECT. Those constants are fixed numbers and can be case labels.
    // GEGL's own types are registered at run time, so they are told apart by name.
    switch (api.g_type_fundamental(property->value_type)) {
    case G_TYPE_BOOLEAN: return "bool";
    case G_TYPE_INT: return "int";
    // A seed holds an ordinary unsigned value; only the type name of its spec shows the
    // difference.
    case G_TYPE_UINT: return named(type_name, "GeglParamSeed") ? "seed" : "uint";
    case G_TYPE_ENUM: return "enum";
    case G_TYPE_FLOAT: return "float";
    case G_TYPE_DOUBLE: return "double";
    case G_TYPE_STRING: return "string";
    case G_TYPE_OBJECT: return named(type_name, "GeglParamColor") ? "color" : "other";
    default: return "other";
    }
}

std::string describe_property(GParamSpec* property) {
    std::string out = "{\"name\":" + json_string(property->name);
    // The nick and blurb are read straight from the structure, since GLib's getters for them are
    // not in the function table.
    append_member(out, "label", json_string(translate(property->_nick)));
    append_member(out, "help", json_string(translate(property->_blurb)));
    append_property_key(out, property, "unit", "unit");
    append_property_key(out, property, "axis", "axis");
    append_property_key(out, property, "role", "role");

    const std::string_view kind = property_kind(property);
    const char* type_name = property_type_name(property);
    // The spec keeps this value, so there is nothing to unset afterwards.
    const GValue* value = api.g_param_spec_get_default_value(property);
    append_member(out, "kind", "\"" + std::string(kind) + "\"");

    if (kind == "bool") {
        append_member(out, "default", api.g_value_get_boolean(value) ? "true" : "false");
    } else if (kind == "int") {
        const auto* range = reinterpret_cast<GParamSpecInt*>(property);
        append_member(out, "default", std::to_string(api.g_value_get_int(value)));
        append_member(out, "min", std::to_string(range->minimum));
        append_member(out, "max", std::to_string(range->maximum));
        // A plain GLib integer spec ends before the ui fields, so reading them without this test
        // would run past the structure. The hard range above limits the value, while the ui range
        // can be narrower.
        if (named(type_name, "GeglParamInt")) {
            const auto* ui = reinterpret_cast<GeglParamSpecInt*>(property);
            append_member(out, "uiMin", std::to_string(ui->ui_minimum));
            append_member(out, "uiMax", std::to_string(ui->ui_maximum));
        }
    } else if (kind == "seed" || kind == "uint") {
        // GEGL's seed spec begins with GLib's unsigned spec, so this cast holds for both kinds.
        const auto* range = reinterpret_cast<GParamSpecUInt*>(property);
        append_member(out, "default", std::to_string(api.g_value_get_uint(value)));
        append_member(out, "min", std::to_string(range->minimum));
        append_member(out, "max", std::to_string(range->maximum));
        if (kind == "seed") {
            const auto* ui = reinterpret_cast<GeglParamSpecSeed*>(property);
            append_member(out, "uiMin", std::to_string(ui->ui_minimum));
            append_member(out, "uiMax", std::to_string(ui->ui_maximum));
        }
    } else if (kind == "enum") {
        append_member(out, "default", std::to_string(api.g_value_get_enum(value)));
        append_member(out, "choices", enum_choices(property));
    } else if (kind == "float") {
        const auto* range = reinterpret_cast<GParamSpecFloat*>(property);
        // A float is widened to double before printing, so a default of 0.1f appears as
        // 0.10000000149011612.
        append_member(out, "default", number_text(api.g_value_get_float(value)));
        append_member(out, "min", number_text(range->minimum));
        append_member(out, "max", number_text(range->maximum));
    } else if (kind == "double") {
        const auto* range = reinterpret_cast<GParamSpecDouble*>(property);
        append_member(out, "default", number_text(api.g_value_get_double(value)));
        append_member(out, "min", number_text(range->minimum));
        append_member(out, "max", number_text(range->maximum));
        if (named(type_name, "GeglParamDouble")) {
            const auto* ui = reinterpret_cast<GeglParamSpecDouble*>(property);
            append_member(out, "uiMin", number_text(ui->ui_minimum));
            append_member(out, "uiMax", number_text(ui->ui_maximum));
            append_member(out, "digits", std::to_string(ui->ui_digits));
        }
    } else if (kind == "string") {
        // A null default is written as an empty string.
        append_member(out, "default", json_string(api.g_value_get_string(value)));
    } else if (kind == "color") {
        append_member(out, "default", color_default(property));
    } else {
        // With no known way to write a default, the object names the value's type instead, for
        // example "GeglCurve". This is the type of the value, not of the spec.
        append_member(out, "type", json_string(api.g_type_name(property->value_type)));
    }
    return out + "}";
}

}  // namespace velmor::gegl_host
