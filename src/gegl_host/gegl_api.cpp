/*
 * Opens a GEGL library at run time and fills the global function table from it by symbol name.
 * load_library has to run first, because bind_api looks names up through library_handle. A missing
 * required function ends the process, while a missing optional one leaves its slot null for
 * callers to test.
 */
#include "gegl_host/gegl_api.h"

#include "gegl_host/host_failure.h"

#include <dlfcn.h>

namespace velmor::gegl_host {

GeglApi api;
void* library_handle = nullptr;

namespace {

// The slot's declared type drives the cast, so the compiler cannot tell when a name and a slot do
// not belong together; each call in bind_api has to pair them correctly.
template <typename Function>
void bind(Function& slot, const char* name) {
    // A lookup through a handle also searches the library's dependencies, which is how the GLib
    // and babl names are found without opening those libraries separately.
    void* symbol = dlsym(library_handle, name);
    if (symbol == nullptr) {
        fail(exit_library, std::string("GEGL lacks ") + name);
    }
    slot = reinterpret_cast<Function>(symbol);
}

// Takes the first name that resolves. GNU libintl exports "libintl_dgettext", while glibc has
// gettext built in under the plain "dgettext", so either kind of system fills the slot.
template <typename Function>
void bind_optional(Function& slot, const char* prefixed, const char* plain) {
    for (const char* name : {prefixed, plain}) {
        if (void* symbol = dlsym(library_handle, name)) {
            slot = reinterpret_cast<Function>(symbol);
            return;
        }
    }
}

}  // namespace

void load_library(const std::string& path) {
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of a run;
    // RTLD_GLOBAL lets modules that are loaded later resolve against these symbols.
    library_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (library_handle == nullptr) {
        // dlerror clears its message when read, so it is called once and kept.
        const char* error = dlerror();
        fail(exit_library, "Could not load " + path + ": " + (error != nullptr ? error : "unknown error"));
    }
}

// Since fail does not return, a caller that gets past this function may use the required slots
// without a null test.
void bind_api() {
    bind(api.gegl_init, "gegl_init");
    bind(api.gegl_get_version, "gegl_get_version");
    bind(api.gegl_config, "gegl_config");
    bind(api.g_object_set, "g_object_set");
    bind(api.gegl_list_operations, "gegl_list_operations");
    bind(api.gegl_operation_list_properties, "gegl_operation_list_properties");
    bind(api.gegl_operation_get_key, "gegl_operation_get_key");
    bind(api.gegl_param_spec_get_property_key, "gegl_param_spec_get_property_key");
    bind(api.gegl_node_new, "gegl_node_new");
    bind(api.gegl_node_new_child, "gegl_node_new_child");
    bind(api.gegl_node_link, "gegl_node_link");
    bind(api.gegl_node_set, "gegl_node_set");
    bind(api.gegl_node_has_pad, "gegl_node_has_pad");
    bind(api.gegl_node_blit, "gegl_node_blit");
    bind(api.gegl_buffer_new, "gegl_buffer_new");
    bind(api.gegl_buffer_set, "gegl_buffer_set");
    bind(api.gegl_color_new, "gegl_color_new");
    bind(api.gegl_color_set_pixel, "gegl_color_set_pixel");
    bind(api.gegl_color_get_pixel, "gegl_color_get_pixel");
    bind(api.gegl_param_spec_color_get_default, "gegl_param_spec_color_get_default");
    bind(api.babl_format, "babl_format");
    bind(api.g_object_unref, "g_object_unref");
    bind(api.g_free, "g_free");
    bind(api.g_type_name, "g_type_name");
    bind(api.g_type_fundamental, "g_type_fundamental");
    bind(api.g_param_spec_get_default_value, "g_param_spec_get_default_value");
    bind(api.g_value_get_boolean, "g_value_get_boolean");
    bind(api.g_value_get_int, "g_value_get_int");
    bind(api.g_value_get_uint, "g_value_get_uint");
    bind(api.g_value_get_enum, "g_value_get_enum");
    bind(api.g_value_get_float, "g_value_get_float");
    bind(api.g_value_get_double, "g_value_get_double");
    bind(api.g_value_get_string, "g_value_get_string");
    bind(api.gegl_has_operation, "gegl_has_operation");

    bind_optional(api.dgettext, "libintl_dgettext", "dgettext");
    bind_optional(api.bindtextdomain, "libintl_bindtextdomain", "bindtextdomain");
    bind_optional(api.bind_textdomain_codeset, "libintl_bind_textdomain_codeset", "bind_textdomain_codeset");
}

}  // namespace velmor::gegl_host
