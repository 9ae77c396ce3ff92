#pragma once

// The GEGL, babl, GLib and gettext functions the companion program uses,
// reached by name through the library given on its command line. The
// program never links against GEGL: the headers give only the types and
// the structure layouts of GParamSpec.

#include <gegl.h>

#include <string>

namespace velmor::gegl_host {

struct GeglApi {
    // Required, in binding order.
    decltype(&::gegl_init) gegl_init = nullptr;
    decltype(&::gegl_get_version) gegl_get_version = nullptr;
    decltype(&::gegl_config) gegl_config = nullptr;
    decltype(&::g_object_set) g_object_set = nullptr;
    decltype(&::gegl_list_operations) gegl_list_operations = nullptr;
    decltype(&::gegl_operation_list_properties) gegl_operation_list_properties = nullptr;
    decltype(&::gegl_operation_get_key) gegl_operation_get_key = nullptr;
    decltype(&::gegl_param_spec_get_property_key) gegl_param_spec_get_property_key = nullptr;
    decltype(&::gegl_node_new) gegl_node_new = nullptr;
    decltype(&::gegl_node_new_child) gegl_node_new_child = nullptr;
    decltype(&::gegl_node_link) gegl_node_link = nullptr;
    decltype(&::gegl_node_set) gegl_node_set = nullptr;
    decltype(&::gegl_node_has_pad) gegl_node_has_pad = nullptr;
    decltype(&::gegl_node_blit) gegl_node_blit = nullptr;
    decltype(&::gegl_buffer_new) gegl_buffer_new = nullptr;
    decltype(&::gegl_buffer_set) gegl_buffer_set = nullptr;
    decltype(&::gegl_color_new) gegl_color_new = nullptr;
    decltype(&::gegl_color_set_pixel) gegl_color_set_pixel = nullptr;
    decltype(&::gegl_color_get_pixel) gegl_color_get_pixel = nullptr;
    decltype(&::gegl_param_spec_color_get_default) gegl_param_spec_color_get_default = nullptr;
    decltype(&::babl_format) babl_format = nullptr;
    decltype(&::g_object_unref) g_object_unref = nullptr;
    decltype(&::g_free) g_free = nullptr;
    decltype(&::g_type_name) g_type_name = nullptr;
    decltype(&::g_type_fundamental) g_type_fundamental = nullptr;
    decltype(&::g_param_spec_get_default_value) g_param_spec_get_default_value = nullptr;
    decltype(&::g_value_get_boolean) g_value_get_boolean = nullptr;
    decltype(&::g_value_get_int) g_value_get_int = nullptr;
    decltype(&::g_value_get_uint) g_value_get_uint = nullptr;
    decltype(&::g_value_get_enum) g_value_get_enum = nullptr;
    decltype(&::g_value_get_float) g_value_get_float = nullptr;
    decltype(&::g_value_get_double) g_value_get_double = nullptr;
    decltype(&::g_value_get_string) g_value_get_string = nullptr;
    // Required too: a run checks that its operation exists before creating it,
    // since GEGL answers an unknown name with a pass-through node.
    decltype(&::gegl_has_operation) gegl_has_operation = nullptr;

    // Optional: null when the library brings no gettext.
    char* (*dgettext)(const char* domain, const char* text) = nullptr;
    char* (*bindtextdomain)(const char* domain, const char* folder) = nullptr;
    char* (*bind_textdomain_codeset)(const char* domain, const char* codeset) = nullptr;
};

// Filled once by `bind_api`; every other part of the program calls GEGL
// through it.
extern GeglApi api;

// The loaded library, never closed: GEGL stays until the process ends.
extern void* library_handle;

// Opens the library with RTLD_NOW | RTLD_GLOBAL, or fails with code 3 and
// "Could not load <path>: <loader error>".
void load_library(const std::string& path);

// Binds the required functions in order (the first missing one fails with
// code 3 and "GEGL lacks <name>"), then looks up the optional gettext
// functions, each under its "libintl_" name first.
void bind_api();

}  // namespace velmor::gegl_host
