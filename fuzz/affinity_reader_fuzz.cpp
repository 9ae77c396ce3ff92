// libFuzzer target for the Affinity reader: the container parser, the class
// tree parser, the whole read, and the content builders (effects, curves,
// shapes, text, adjustments) run on every class of a parsed tree. Every
// input ends in a clean refusal (a std::exception) or a document. The first
// byte picks the door, so that the tree parser and the container see inputs
// that pass their own magic.

#include "formats/af/af_reader.h"
#include "formats/af/af_reader_p.h"

#include "core/model/layer.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

// Each class of the tree, at most `limit` of them, through every builder.
void run_builders(const velmor::af::AfClassPtr& root) {
    using namespace velmor::af;
    velmor::Document document(64, 64, velmor::PixelFormat::rgba8());
    std::vector<std::string> notices;
    const detail::Container container;
    detail::LayerBuildContext context;
    context.container = &container;
    context.document = &document;
    context.notices = &notices;
    context.decoded_byte_limit = std::uint64_t{64} << 20;
    std::vector<const AfClass*> stack{root.get()};
    int visited = 0;
    while (!stack.empty() && visited < 256) {
        const AfClass* node = stack.back();
        stack.pop_back();
        if (node == nullptr) {
            continue;
        }
        ++visited;
        std::string reason;
        (void)detail::parametric_shape_path(*node, reason);
        (void)detail::vector_path_from_node(*node);
        (void)detail::build_text_layer(context, *node, "Fuzz");
        (void)detail::build_adjustment_layer(context, *node, "Fuzz");
        (void)detail::build_shape_layer(context, *node, "Fuzz", reason);
        velmor::Layer layer(document.allocate_layer_id(), "Fuzz", velmor::LayerKind::pixel);
        detail::apply_layer_effects(context, *node, layer, "Fuzz");
        for (const AfField& field : node->fields) {
            if (const auto* list = std::get_if<std::vector<AfClassPtr>>(&field.value)) {
                for (const AfClassPtr& entry : *list) {
                    stack.push_back(entry.get());
                }
            } else if (const auto* single = std::get_if<AfClassPtr>(&field.value)) {
                stack.push_back(single->get());
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t door = data[0] % 3;
    std::vector<std::uint8_t> bytes;
    if (door == 1) {
        bytes = {0x00, 0xFF, 0x4B, 0x53};
    } else if (door == 2) {
        bytes = {0x00, 0xFF, 0x4B, 0x41};
    }
    bytes.insert(bytes.end(), data + 1, data + size);
    // A tight stream budget keeps declared sizes from costing memory.
    velmor::af::ScopedReadBudget budget(std::uint64_t{64} << 20);
    try {
        if (door == 1) {
            const velmor::af::AfDocument tree = velmor::af::parse_tree(bytes);
            if (tree.root) {
                run_builders(tree.root);
            }
        } else {
            const velmor::af::detail::Container container = velmor::af::detail::parse_container(bytes);
            for (const auto& [name, record] : container.streams) {
                try {
                    std::vector<std::string> notices;
                    (void)velmor::af::detail::extract_stream(bytes, record, name, &notices);
                } catch (const std::exception&) {
                }
            }
        }
    } catch (const std::exception&) {
    }
    try {
        std::vector<std::string> notices;
        (void)velmor::af::DocumentIo::read(bytes, &notices);
    } catch (const std::exception&) {
    }
    return 0;
}
