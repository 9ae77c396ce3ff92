/*
 * Carries a request through GEGL: apply_request checks the operation, obtains the pixels, joins a
 * buffer source to the operation, applies the settings and renders over the same pixel block.
 * run_operation does this once, while serve_requests repeats it until standard input ends. Request
 * problems are thrown as HostFailure rather than ending the process, so a served run can answer
 * with a failure line and go on to the next request.
 */
#include "gegl_host/run_operation.h"

#include "gegl_host/gegl_api.h"
#include "gegl_host/host_failure.h"
#include "gegl_host/operation_policy.h"
#include "gegl_host/property_description.h"
#include "gegl_host/run_request.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::gegl_host {

namespace {

// The properties of one operation, owned by its class; the array is ours.
class PropertyList {
public:
    explicit PropertyList(const char* operation) {
        specs_ = api.gegl_operation_list_properties(operation, &count_);
    }
    // Freeing in the destructor covers the paths where a refused operation or setting throws.
    ~PropertyList() { api.g_free(specs_); }
    // A copy would free the same array twice.
    PropertyList(const PropertyList&) = delete;
    PropertyList& operator=(const PropertyList&) = delete;

    [[nodiscard]] GParamSpec* find(const std::string& name) const {
        // A null array behaves like an empty one, so every name is unknown and its setting is
        // refused.
        for (guint i = 0; specs_ != nullptr && i < count_; ++i) {
            if (name == specs_[i]->name) {
                return specs_[i];
            }
        }
        return nullptr;
    }
    [[nodiscard]] bool has_path_property() const {
        for (guint i = 0; specs_ != nullptr && i < count_; ++i) {
            if (is_path_spec_type(property_type_name(specs_[i]))) {
                return true;
            }
        }
        return false;
    }

private:
    GParamSpec** specs_ = nullptr;
    guint count_ = 0;
};

// The kind letter must be the one the listing gives the property, so that
// GLib reads the value as the type it was passed as.
bool kind_fits(char letter, std::string_view kind) {
    switch (letter) {
    case 'b': return kind == "bool";
    case 'e': return kind == "enum";
    case 'i': return kind == "int";
    // Seeds and plain unsigned values are both read as unsigned int, so one letter serves both.
    case 'u': return kind == "uint" || kind == "seed";
    case 'd': return kind == "double";
    case 'f': return kind == "float";
    case 's': return kind == "string";
    case 'c': return kind == "color";
    default: return false;
    }
}

[[noreturn]] void refuse_operation(const std::string& message) {
    throw HostFailure(exit_operation, message);
}

// Checks the setting against the property before touching the node. A colour object made here is
// added to the list, and apply_request releases it after rendering.
void apply_setting(GeglNode* node, const Setting& setting, const PropertyList& properties,
                   std::vector<GeglColor*>& colors) {
    const SettingValue value = setting_value(setting);
    GParamSpec* property = properties.find(setting.name);
    if (property == nullptr || !kind_fits(setting.kind, property_kind(property))) {
        throw HostFailure(exit_bad_request, "Bad set line: " + setting.line);
    }
    const char* name = setting.name.c_str();
    // gegl_node_set takes variable arguments and reads each value as the property's type demands,
    // so the C type passed must match exactly. Float properties can use the double branch, because
    // C widens float to double in such calls.
    if (const auto* number = std::get_if<int>(&value)) {
        api.gegl_node_set(node, name, *number, nullptr);
    } else if (const auto* whole = std::get_if<unsigned>(&value)) {
        api.gegl_node_set(node, name, *whole, nullptr);
    } else if (const auto* real = std::get_if<double>(&value)) {
        api.gegl_node_set(node, name, *real, nullptr);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        api.gegl_node_set(node, name, text->c_str(), nullptr);
    } else {
        const auto& color = std::get<SettingColor>(value);
        GeglColor* object = api.gegl_color_new(nullptr);
        colors.push_back(object);
        api.gegl_color_set_pixel(object, api.babl_format("R'G'B'A double"), color.rgba.data());
        api.gegl_node_set(node, name, object, nullptr);
    }
}

}  // namespace

void apply_request(const RunRequest& request) {
    const std::size_t size = pixel_block_size(request);
    const char* operation = request.operation.c_str();
    if (!api.gegl_has_operation(operation)) {
        refuse_operation("Unknown operation " + request.operation);
    }

    GeglNode* graph = api.gegl_node_new();
    // The node is needed before the policy check, since its pads are part of what the policy
    // judges.
    GeglNode* node = api.gegl_node_new_child(graph, "operation", operation, nullptr);
    if (node == nullptr) {
        refuse_operation("Unknown operation " + request.operation);
    }
    const PropertyList properties(operation);
    OperationTraits traits;
    traits.name = request.operation;
    const char* categories = api.gegl_operation_get_key(operation, "categories");
    // Building a std::string from null is undefined, so an operation without categories gets an
    // empty list.
    traits.categories = categories != nullptr ? categories : "";
    traits.input = api.gegl_node_has_pad(node, "input");
    traits.aux = api.gegl_node_has_pad(node, "aux");
    traits.output = api.gegl_node_has_pad(node, "output");
    traits.path_property = properties.has_path_property();
    // Comes before pixels are read and settings applied, so a refused operation is neither
    // configured nor rendered.
    if (!operation_allowed(traits)) {
        refuse_operation("Operation not allowed: " + request.operation);
    }

    // The block arrives on standard input or lies in the caller's shared file.
    PixelBlock block;
    // Declared outside the branch because pixels may point into it until the function returns.
    // Whether it holds a value also decides below how the result is delivered.
    std::optional<SharedBlock> shared;
    unsigned char* pixels = nullptr;
    // Zero is a valid shared block; a negative value means the pixels follow on standard input.
    if (request.shared_block >= 0) {
        pixels = shared.emplace(request.shared_block, size).data();
    } else {
        block = read_pixel_block(stdin, size);
        pixels = block.get();
    }
    const Babl* format = api.babl_format(request.format.c_str());
    const GeglRectangle rectangle{0, 0, request.width, request.height};
    // Bytes per row: a block of 80000 bytes with 50 rows has a stride of 1600. The height must be
    // above zero.
    const int stride = static_cast<int>(size / static_cast<std::size_t>(request.height));
    GeglBuffer* buffer = api.gegl_buffer_new(&rectangle, format);
    // Copies the pixels into GEGL's own tiles, which is why the blit can later write its result
    // into the same memory.
    api.gegl_buffer_set(buffer, &rectangle, 0, format, pixels, stride);
    GeglNode* source = api.gegl_node_new_child(graph, "operation", "gegl:buffer-source", "buffer", buffer, nullptr);

    std::vector<GeglColor*> colors;
    for (const Setting& setting : request.settings) {
        apply_setting(node, setting, properties, colors);
    }
    // An operation that only renders has no input pad, so the source then stays unconnected.
    if (traits.input) {
        api.gegl_node_link(source, node);
    }
    // GEGL computes only when pixels are requested, so settings and link must be in place by now.
    // The rectangle is that of the input: where a blur spreads beyond it, the excess is cut off
    // and the block keeps its size.
    api.gegl_node_blit(node, 1.0, &rectangle, format, pixels, stride, GEGL_BLIT_DEFAULT);
    // A shared block already holds the result where the caller can see it; otherwise the raw bytes
    // go out with no header.
    if (!shared) {
        std::fwrite(pixels, 1, size, stdout);
        std::fflush(stdout);
    }

    for (GeglColor* color : colors) {
        api.g_object_unref(color);
    }
    // Releases the graph with its nodes, then our own reference to the buffer.
    api.g_object_unref(graph);
    api.g_object_unref(buffer);
}

void run_operation() { apply_request(read_run_request(stdin)); }

void serve_requests() {
    for (;;) {
        // Peeking one byte separates a normal end between requests from an end inside one. The
        // byte is put back for the reader.
        const int first = std::getc(stdin);
        if (first == EOF) {
            return;
        }
        std::ungetc(first, stdin);
        // A request that cannot be read whole leaves standard input at an
        // unknown place: that failure ends the program.
        const RunRequest request = read_run_request(stdin);
        std::string answer = "ok\n";
        try {
            // Thrown inside the try block, so the caller receives "fail 2 A served run needs a
            // shared pixel block" and the loop continues.
            if (request.shared_block < 0) {
                throw HostFailure(exit_bad_request, "A served run needs a shared pixel block");
            }
            apply_request(request);
        } catch (const HostFailure& failure) {
            answer = "fail " + std::to_string(failure.code()) + ' ' + failure.what() + '\n';
        } catch (const std::bad_alloc&) {
            answer = "fail " + std::to_string(exit_bad_request) + " Not enough memory\n";
        }
        std::fwrite(answer.data(), 1, answer.size(), stdout);
        // Output to a pipe is buffered, so without the flush a caller waiting for its answer could
        // wait forever.
        std::fflush(stdout);
    }
}

}  // namespace velmor::gegl_host
