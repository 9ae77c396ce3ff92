/*
 * Builds the whole catalogue in one string before printing it, so a process that dies midway has
 * written no partial catalogue. list_operations creates each named operation in a scratch graph,
 * and append_operation joins its keys, pads and property descriptions into one object.
 */
#include "gegl_host/operation_listing.h"

#include "gegl_host/gegl_api.h"
#include "gegl_host/json_text.h"
#include "gegl_host/property_description.h"

#include <cstdio>
#include <string>

namespace velmor::gegl_host {

namespace {

// The leading comma means this can only follow another member. Pads are asked of a live node,
// whereas keys need just the operation's name.
std::string pad_member(GeglNode* node, const char* pad) {
    return std::string(",\"") + pad + "\":" + (api.gegl_node_has_pad(node, pad) ? "true" : "false");
}

void append_operation(std::string& line, const char* name, GeglNode* node) {
    line += "{\"name\":" + json_string(name);
    line += ",\"title\":" + json_string(translate(api.gegl_operation_get_key(name, "title")));
    // Categories and licence are identifiers for programs, so unlike title and description they
    // stay untranslated.
    line += ",\"categories\":" + json_string(api.gegl_operation_get_key(name, "categories"));
    line += ",\"license\":" + json_string(api.gegl_operation_get_key(name, "license"));
    line += ",\"description\":" + json_string(translate(api.gegl_operation_get_key(name, "description")));
    line += pad_member(node, "input");
    line += pad_member(node, "aux");
    line += pad_member(node, "output");
    line += ",\"properties\":[";
    guint count = 0;
    GParamSpec** properties = api.gegl_operation_list_properties(name, &count);
    for (guint i = 0; properties != nullptr && i < count; ++i) {
        if (i > 0) {
            line += ',';
        }
        line += describe_property(properties[i]);
    }
    // Only the array is ours; the property specs belong to the operation's class.
    api.g_free(properties);
    line += "]}";
}

}  // namespace

void list_operations() {
    guint count = 0;
    gchar** names = api.gegl_list_operations(&count);
    GeglNode* graph = api.gegl_node_new();

    int major = 0;
    int minor = 0;
    int micro = 0;
    api.gegl_get_version(&major, &minor, &micro);
    const std::string version = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
    std::string line = "{\"version\":" + json_string(version.c_str()) + ",\"operations\":[";

    // The comma depends on this flag rather than on the index, because nodes can be skipped: if
    // the first operation yields none, the second must still start without a comma.
    bool first = true;
    for (guint i = 0; names != nullptr && i < count; ++i) {
        GeglNode* node = api.gegl_node_new_child(graph, "operation", names[i], nullptr);
        if (node == nullptr) {
            continue;
        }
        if (!first) {
            line += ',';
        }
        first = false;
        append_operation(line, names[i], node);
    }
    line += "]}\n";

    // The child nodes belong to the graph and go with it.
    api.g_object_unref(graph);
    api.g_free(names);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace velmor::gegl_host
