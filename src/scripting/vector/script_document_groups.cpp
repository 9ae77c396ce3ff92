// The document members that change the layer tree's shape: addGroup,
// groupLayers and moveLayers. Each builds the new tree on a copy of the
// document (pixels are shared, so only layer records are copied) and stores
// it in one step, after every check that can refuse the call.

#include "scripting/objects/script_document_object.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QRect>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/color/blend_mode.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_tree.h"
#include "core/model/layer_tree_rearrange.h"
#include "scripting/objects/script_layer_object.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "scripting/vector/script_vector_call_p.h"
#include "scripting/vector/script_vector_values.h"

namespace velmor::ui {

namespace {

using script_vector::invalid;
using script_vector::vector_call;

// Bounds the work of chosen_layer_ids twice: against the length read first, and against the index
// inside the loop, so a list that grows while it is read still comes to an end.
constexpr std::uint32_t kMaxChosenLayers = 10000;

// Looks strictly below `layer`: its own id is not tested, so a chosen layer without chosen
// descendants answers false.
bool holds_any(const Layer& layer, const std::set<std::uint64_t>& ids) {
    return std::any_of(layer.children().begin(), layer.children().end(), [&](const Layer& child) {
        return ids.count(child.id()) != 0 || holds_any(child, ids);
    });
}

// Walks the tree depth first, so the order of the script's list has no effect. With the tree [A,
// G[B, C], D] and the choice D, B the result is B, D. An unchosen layer is searched through; a
// chosen one is appended as a whole.
void append_in_tree_order(const std::vector<Layer>& tree, const std::set<std::uint64_t>& chosen,
                          std::vector<std::uint64_t>& ordered) {
    for (const Layer& layer : tree) {
        if (chosen.count(layer.id()) == 0) {
            append_in_tree_order(layer.children(), chosen, ordered);
            continue;
        }
        // A layer below another chosen one would leave the tree together with that ancestor, and a
        // later take by its own id would find nothing. Refusing it here means the ids handed back
        // name separate subtrees.
        if (holds_any(layer, chosen)) {
            invalid("layers.ancestor");
        }
        ordered.push_back(layer.id());
    }
}

// The chosen layers' ids in tree order.
std::vector<std::uint64_t> chosen_layer_ids(ScriptEngineHost& host, std::int64_t session_id, const QJSValue& layers) {
    if (!layers.isArray()) {
        invalid("layers");
    }
    const auto length = [&] { return layers.property(QStringLiteral("length")).toUInt(); };
    if (length() > kMaxChosenLayers) {
        invalid("layers");
    }
    std::set<std::uint64_t> chosen;
    // The length is read again before each element: a getter may change it.
    for (quint32 i = 0; i < length(); ++i) {
        // A list of length 10000 passes the check above; if a getter then lengthens it, index
        // 10000 is refused here.
        if (i >= kMaxChosenLayers) {
            invalid("layers");
        }
        // The cast yields null for anything but a layer object, so that case, a layer of another
        // document and a layer listed twice all end in the same refusal.
        const auto* layer = qobject_cast<ScriptLayerObject*>(layers.property(i).toQObject());
        if (layer == nullptr || layer->session_id() != session_id || !chosen.insert(layer->layer_id()).second) {
            invalid("layers");
        }
        static_cast<void>(script_vector::layer(host, session_id, layer->layer_id(), true));
    }
    // Callers rely on at least one id, since they read ids.front() or move a block.
    if (chosen.empty()) {
        invalid("layers.length");
    }
    // The tree is fetched only after the script's list has been read to the end, because a getter
    // run by that reading could change the document.
    std::vector<std::uint64_t> ordered;
    append_in_tree_order(script_vector::document(host, session_id).layers(), chosen, ordered);
    return ordered;
}

Layer new_group(std::uint64_t id, std::string name) {
    Layer group(id, std::move(name), LayerKind::group);
    group.set_blend_mode(BlendMode::pass_through);
    return group;
}

}  // namespace

// The name is converted before the document is touched, so a refused name costs no undo step. The
// id for the returned layer value comes from the same document that receives the group.
QJSValue ScriptDocumentObject::addGroup(const QJSValue& name) {
    return vector_call(host_, [&] {
        std::string group_name = script_vector::name_text(name);
        static_cast<void>(script_vector::document(host_, session_id_));
        Document& document = script_vector::writable(host_, session_id_);
        const std::uint64_t id = document.allocate_layer_id();
        document.add_layer(new_group(id, std::move(group_name)));
        host_.note_vector_changed(session_id_, QRect(), true);
        return make_layer_value(host_, session_id_, id);
    });
}

// Accepts only layers that share one parent list, moves them into a new group on a copy, puts the
// group where the topmost listed one stood, and makes it the active layer.
QJSValue ScriptDocumentObject::groupLayers(const QJSValue& layers, const QJSValue& name) {
    return vector_call(host_, [&] {
        const std::vector<std::uint64_t> ids = chosen_layer_ids(host_, session_id_, layers);
        std::string group_name = script_vector::name_text(name);
        const Document& document = script_vector::document(host_, session_id_);
        // The address of the sibling list stands for the parent, which also covers the top level,
        // where there is no parent layer to compare.
        const std::vector<Layer>* container = find_layer_location(document.layers(), ids.front())->siblings;
        for (const std::uint64_t id : ids) {
            if (find_layer_location(document.layers(), id)->siblings != container) {
                invalid("layers.parent");
            }
        }
        for (const std::uint64_t id : ids) {
            if (layer_is_artboard(*document.find_layer(id))) {
                invalid("layers.artboard");
            }
        }

        Document copy = document;
        // The chosen layers all leave this one list, which stays where it is;
        // the others stood above the first, so its index stays valid.
        const LayerLocation first = *find_layer_location(copy.layers(), ids.front());
        // Taken from the copy, so the document's record of used ids changes together with the tree
        // when the copy is stored, and not at all if the call stops earlier.
        const std::uint64_t group_id = copy.allocate_layer_id();
        Layer group = new_group(group_id, std::move(group_name));
        for (const std::uint64_t id : ids) {
            group.add_child(std::move(*take_layer_from_tree(copy.layers(), id)));
        }
        // With siblings [A, B, C, D] and B and D chosen, first.index is 1; the list has shrunk to
        // [A, C], and the insertion gives [A, group, C].
        first.siblings->insert(first.siblings->begin() + static_cast<std::ptrdiff_t>(first.index), std::move(group));
        copy.set_active_layer(group_id);

        // The first write to the live document. Calling writable() any earlier would leave an undo
        // step behind when a check refuses.
        script_vector::writable(host_, session_id_) = std::move(copy);
        host_.note_vector_changed(session_id_, QRect(), true);
        return make_layer_value(host_, session_id_, group_id);
    });
}

// Takes the chosen layers out of a copy and inserts them as one block, in tree order, into the
// destination list. Layers from different parents may be moved together, unlike in groupLayers.
void ScriptDocumentObject::moveLayers(const QJSValue& layers, const QJSValue& destination_value) {
    vector_call(host_, [&] {
        const std::vector<std::uint64_t> ids = chosen_layer_ids(host_, session_id_, layers);
        const QJsonObject destination = script_vector::object(destination_value, false);
        script_vector::keys(destination, {QLatin1String("index"), QLatin1String("parentId")});
        const Document& document = script_vector::document(host_, session_id_);
        std::optional<std::uint64_t> parent_id;
        // A missing or null parentId means the top level; otherwise it must be an id given as
        // text, so a plain number is refused.
        if (const QJsonValue parent = destination.value(QLatin1String("parentId")); !parent.isUndefined() &&
                                                                                     !parent.isNull()) {
            const std::optional<std::uint64_t> id =
                parent.isString() ? script_id_from_text(parent.toString()) : std::nullopt;
            if (!id || script_vector::layer(host_, session_id_, *id, true).kind() != LayerKind::group) {
                invalid("parentId");
            }
            // Tested only when a parent is given, so artboards can still be reordered at the top
            // level.
            for (const std::uint64_t moved : ids) {
                if (layer_is_artboard(*document.find_layer(moved))) {
                    invalid("layers.artboard");
                }
            }
            // A group cannot go into itself or into a group it contains: the target would leave
            // the tree with the block, and the search for it further down would find nothing.
            for (const std::uint64_t moved : ids) {
                if (moved == *id || layer_contains_descendant(*document.find_layer(moved), *id)) {
                    invalid("parentId.cycle");
                }
            }
            parent_id = id;
        }

        Document copy = document;
        std::vector<Layer> block;
        block.reserve(ids.size());
        for (const std::uint64_t id : ids) {
            block.push_back(std::move(*take_layer_from_tree(copy.layers(), id)));
        }
        // Looked up after the takes, because removing layers shifts the elements of the lists and
        // would spoil a pointer found before.
        std::vector<Layer>& target = parent_id ? find_layer_in_tree(copy.layers(), *parent_id)->children() : copy.layers();
        const int length = static_cast<int>(target.size());
        // The index counts places in the list without the moved layers: moving A and B of [A, B,
        // C, D] to index 1 leaves [C, D] and gives [C, A, B, D]. An index equal to the length
        // appends. A refusal here discards only the copy.
        const int index = script_vector::integer(destination, QLatin1String("index"), length, 0, length);
        target.insert(target.begin() + index, std::make_move_iterator(block.begin()),
                      std::make_move_iterator(block.end()));
        // A block put back where it stood, such as B of [A, B, C] moved to index 1, ends the call
        // without an undo step.
        if (layer_tree_signature(copy.layers(), 0) == layer_tree_signature(document.layers(), 0)) {
            return;
        }

        script_vector::writable(host_, session_id_) = std::move(copy);
        host_.note_vector_changed(session_id_, QRect(), true);
    });
}

}  // namespace velmor::ui
