/*
 * Answers two questions about a document's smart content by searching its layer tree depth first,
 * stopping at the first layer that matches.
 */
#include "scripting/script_smart_content.h"

#include <algorithm>
#include <vector>

#include "core/model/smart_object_placement.h"

namespace velmor::ui {

namespace {

template <typename Test>
bool any_layer(const std::vector<Layer>& layers, const Test& test) {
    // A layer is tested before its children, and the recursion reaches any depth; an empty list
    // gives false.
    return std::any_of(layers.begin(), layers.end(),
                       [&](const Layer& layer) { return test(layer) || any_layer(layer.children(), test); });
}

}  // namespace

bool document_contains_smart_filters(const Document& document) {
    // The store is asked first, which saves the walk when it holds anything.
    return !document.metadata().smart_filter_effects_store.empty() ||
           any_layer(document.layers(), [](const Layer& layer) { return layer.smart_filter_stack() != nullptr; });
}

bool document_contains_unparsed_smart_objects(const Document& document) {
    return any_layer(document.layers(), [](const Layer& layer) {
        return (layer.kind() == LayerKind::smart_object || layer_is_smart_object(layer)) &&
               !smart_object_placement_from_layer(layer).has_value();
    });
}

}  // namespace velmor::ui
