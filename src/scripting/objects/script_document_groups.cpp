// The document members that change the layer tree's shape: addGroup,
// groupLayers and moveLayers. Each builds the new tree on a copy of the
// document (pixels are shared, so only layer records are copied) and stores
// it in one step, after every check that can refuse the call.

#include "scripting/objects/script_document_object.h"

#include <QJSEngine>
#include <QJSValueIterator>
#include <QRect>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/color/blend_mode.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_tree.h"
#include "core/model/layer_tree_rearrange.h"
#include "core/vector/vector_content.h"
#include "scripting/objects/script_layer_object.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"

namespace velmor::ui {

namespace {

using script_objects::ApiCall;
using script_objects::host_text;

// Exactly 10000 layers are accepted. chosen_layer_ids tests the limit before its loop and again
// inside it, because the array can grow while its elements are read.
constexpr std::uint32_t kMaxChosenLayers = 10000;

// Refusals name the failing key or condition; the member turns the name
// into its sentence.
[[noreturn]] void invalid(const std::string& name) { throw std::invalid_argument(name); }

// Runs a member's body and turns a std::exception from it into one JavaScript error, so the
// helpers below can refuse from any depth by throwing. invalid("layers.parent") reaches the script
// as "Invalid vector option or target: layers.parent."
template <typename Body>
auto vector_member(ScriptEngineHost& host, Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::exception& error) {
        host.throw_js_error(host_text("Invalid vector option or target: %1.").arg(QString::fromUtf8(error.what())));
        // The script error is already set here, so the value returned is a mere placeholder: an
        // undefined QJSValue for addGroup and groupLayers. moveLayers has a void body and needs
        // none.
        if constexpr (!std::is_void_v<decltype(body())>) {
            return decltype(body()){};
        }
    }
}

// Throws where the lookup gives null, so callers can use the reference without a test of their
// own. The reference is to the session's own document, not a copy.
const Document& document_for_reading(ScriptEngineHost& host, std::int64_t session_id) {
    const Document* document = script_objects::session_document_const(host, session_id);
    if (document == nullptr) {
        invalid("document.id");
    }
    return *document;
}

// The layer, when a change may touch it: no transparency, pixel or position
// lock of its own, none from an enclosing group, and no vector lock.
const Layer& layer_for_changing(ScriptEngineHost& host, std::int64_t session_id, std::uint64_t layer_id) {
    const Document& document = document_for_reading(host, session_id);
    const Layer* layer = document.find_layer(layer_id);
    if (layer == nullptr) {
        invalid("layer.id");
    }
    constexpr std::uint32_t kOwnLocks = kLayerLockTransparentPixels | kLayerLockImagePixels | kLayerLockPosition;
    // The two "effectively" checks get the whole tree as well as the id, since a lock on an
    // enclosing group can't be seen from the layer's own flags. An empty reason text means no
    // vector lock.
    if ((layer->lock_flags() & kOwnLocks) != 0 || layer_effectively_locks_image_pixels(document.layers(), layer_id) ||
        layer_effectively_locks_position(document.layers(), layer_id) || !vector_lock_reason(*layer).empty()) {
        invalid("layer.locked");
    }
    return *layer;
}

// A host without an engine counts as not interrupted.
bool engine_interrupted(const ScriptEngineHost& host) {
    const QJSEngine* engine = host.engine();
    return engine != nullptr && engine->isInterrupted();
}

// Takes the run's undo step; called after every check that can refuse.
Document& document_for_writing(ScriptEngineHost& host, std::int64_t session_id) {
    // The first test keeps a stopped script from starting an undo step; the second catches an
    // interrupt that arrives while prepare_mutation runs. The document is looked up after that
    // call, so no pointer is held across it.
    if (engine_interrupted(host) || !host.prepare_mutation(session_id) || engine_interrupted(host)) {
        invalid("document.interrupted");
    }
    Document* document = script_objects::session_document(host, session_id);
    if (document == nullptr) {
        invalid("document.id");
    }
    return *document;
}

// Looks at descendants and not at the layer itself, so append_in_tree_order can ask it about a
// layer that is itself chosen.
bool holds_any(const Layer& layer, const std::set<std::uint64_t>& ids) {
    return std::any_of(layer.children().begin(), layer.children().end(), [&](const Layer& child) {
        return ids.count(child.id()) != 0 || holds_any(child, ids);
    });
}

// Depth-first walk that goes down through unchosen layers and stops at a chosen one. With the tree
// A, G(B, C), D and the choice {D, B}, the result is B, D. Choosing both G and B is refused,
// because moving G already takes B along.
void append_in_tree_order(const std::vector<Layer>& tree, const std::set<std::uint64_t>& chosen,
                          std::vector<std::uint64_t>& ordered) {
    for (const Layer& layer : tree) {
        if (chosen.count(layer.id()) == 0) {
            append_in_tree_order(layer.children(), chosen, ordered);
            continue;
        }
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
    // Besides collecting the ids, the set finds duplicates: insert reports false for an id it
    // already holds, and the call is refused. A value that is not a layer object, or that belongs
    // to another session, is refused before its id is inserted.
    std::set<std::uint64_t> chosen;
    // The length is read again before each element: a getter may change it.
    for (quint32 i = 0; i < length(); ++i) {
        if (i >= kMaxChosenLayers) {
            invalid("layers");
        }
        const auto* layer = qobject_cast<ScriptLayerObject*>(layers.property(i).toQObject());
        if (layer == nullptr || layer->session_id() != session_id || !chosen.insert(layer->layer_id()).second) {
            invalid("layers");
        }
        (void)layer_for_changing(host, session_id, layer->layer_id());
    }
    // An empty array gets this far without a refusal. groupLayers calls front() on the result, so
    // an empty list must not be returned.
    if (chosen.empty()) {
        invalid("layers.length");
    }
    // The order the script used in its array is dropped here: [D, B] and [B, D] give the same
    // list. The document is fetched anew because reading array elements can run script code.
    std::vector<std::uint64_t> ordered;
    append_in_tree_order(document_for_reading(host, session_id).layers(), chosen, ordered);
    return ordered;
}

// Shared by addGroup and groupLayers, so that both create groups with the same blend mode.
Layer new_group(std::uint64_t id, const QString& name) {
    Layer group(id, name.toStdString(), LayerKind::group);
    group.set_blend_mode(BlendMode::pass_through);
    return group;
}

// The destination of moveLayers as given: each key present with its value.
struct Destination {
    std::optional<QJSValue> parent_id;  // absent also for null
    // Kept as the raw value, since its upper bound is known only after the moved layers have left
    // the tree.
    std::optional<QJSValue> index;
};

// A value the vector forms can hold: no undefined, function or native object
// ("object") and no number that is not finite ("number").
void check_vector_value(const QJSValue& value) {
    // Null, strings, booleans, arrays and plain objects pass; whether they suit their key is
    // decided later.
    if (value.isUndefined() || value.isCallable() || value.isQObject() || value.isVariant()) {
        invalid("object");
    }
    if (value.isNumber() && !std::isfinite(value.toNumber())) {
        invalid("number");
    }
}

// Values are checked while the entries are collected, so an unusable value is reported before an
// unknown key. Sorting makes the reported key independent of the order in the script: with unknown
// keys zeta and alpha, the refusal names alpha. An empty object is valid and means the end of the
// top-level list.
Destination read_destination(const QJSValue& value) {
    if (!value.isObject() || value.isArray() || value.isCallable() || value.isQObject() || value.isVariant()) {
        invalid("object");
    }
    std::vector<std::pair<QString, QJSValue>> entries;
    QJSValueIterator it(value);
    while (it.hasNext()) {
        it.next();
        check_vector_value(it.value());
        entries.emplace_back(it.name(), it.value());
    }
    // Keys are checked in ascending order of their UTF-16 code units.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Destination destination;
    for (const auto& [key, entry] : entries) {
        if (key == QLatin1String("parentId")) {
            // A null parentId equals a missing one, the top level. A null index is kept and later
            // refused by destination_index, as it is not a number.
            if (!entry.isNull()) {
                destination.parent_id = entry;
            }
        } else if (key == QLatin1String("index")) {
            destination.index = entry;
        } else {
            invalid(key.toStdString());
        }
    }
    return destination;
}

// An unsigned decimal id, digits only.
std::optional<std::uint64_t> parse_layer_id(const QString& text) {
    const std::string digits = text.toStdString();
    std::uint64_t id = 0;
    const char* end = digits.data() + digits.size();
    // from_chars skips no spaces, takes no plus sign and reports a value beyond 64 bits as an
    // error. It stops quietly at the first non-digit, hence the comparison with the end: "12"
    // gives 12, "12a" gives nothing.
    const auto [stop, error] = std::from_chars(digits.data(), end, id, 10);
    if (digits.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return id;
}

// The length is that of the destination list after the moved layers were taken out, so the index
// counts the remaining layers. Moving A from [A, B, C, D] to index 2 works on [B, C, D] and gives
// [B, C, A, D]. An index equal to the length appends, and 1.5 is refused.
std::size_t destination_index(const Destination& destination, std::size_t length) {
    if (!destination.index) {
        return length;
    }
    const QJSValue& value = *destination.index;
    const double number = value.isNumber() ? value.toNumber() : -1.0;
    if (!value.isNumber() || number != std::floor(number) || number < 0.0 ||
        number > static_cast<double>(length)) {
        invalid("index");
    }
    return static_cast<std::size_t>(number);
}

}  // namespace

QJSValue ScriptDocumentObject::addGroup(const QString& name) {
    ApiCall call(host_);
    return vector_member(host_, [&]() -> QJSValue {
        (void)document_for_reading(host_, session_id_);
        // The read before this line refuses a closed document before an undo step is requested.
        // The group is then added to the open document in place.
        Document& document = document_for_writing(host_, session_id_);
        const std::uint64_t id = document.allocate_layer_id();
        document.add_layer(new_group(id, name));
        host_.note_vector_changed(session_id_, QRect(), true);
        return make_layer_value(host_, session_id_, id);
    });
}

// Replaces the chosen siblings by one group at the position of the first of them, keeping their
// order inside it. Grouping B and D of [A, B, C, D] gives [A, G(B, D), C].
QJSValue ScriptDocumentObject::groupLayers(const QJSValue& layers, const QString& name) {
    ApiCall call(host_);
    return vector_member(host_, [&]() -> QJSValue {
        const std::vector<std::uint64_t> ids = chosen_layer_ids(host_, session_id_, layers);
        const Document& document = document_for_reading(host_, session_id_);
        // Comparing the addresses of the sibling lists shows whether two layers share a parent,
        // and works for the top level too, which has no parent layer.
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
        // the others above the first leave its index valid.
        const LayerLocation first = *find_layer_location(copy.layers(), ids.front());
        // The id comes from the copy, so a refused undo step leaves the open document's ids
        // untouched.
        const std::uint64_t group_id = copy.allocate_layer_id();
        Layer group = new_group(group_id, name);
        for (const std::uint64_t id : ids) {
            group.add_child(std::move(*take_layer_from_tree(copy.layers(), id)));
        }
        first.siblings->insert(first.siblings->begin() + static_cast<std::ptrdiff_t>(first.index), std::move(group));
        copy.set_active_layer(group_id);

        // std::move is just a cast, so if document_for_writing throws, the assignment doesn't
        // start and the open document keeps its tree. The active layer set on the copy arrives in
        // this same assignment.
        document_for_writing(host_, session_id_) = std::move(copy);
        host_.note_vector_changed(session_id_, QRect(), true);
        return make_layer_value(host_, session_id_, group_id);
    });
}

// Moves the chosen layers as one block, in tree order, to a group or to the top level. They may
// come from different parents, unlike in groupLayers.
void ScriptDocumentObject::moveLayers(const QJSValue& layers, const QJSValue& destination_value) {
    ApiCall call(host_);
    vector_member(host_, [&]() {
        const std::vector<std::uint64_t> ids = chosen_layer_ids(host_, session_id_, layers);
        const Destination destination = read_destination(destination_value);
        const Document& document = document_for_reading(host_, session_id_);
        std::optional<std::uint64_t> parent_id;
        if (destination.parent_id) {
            // The id must be a string: "12" is parsed, while the number 12 is refused even if a
            // layer has that id.
            const std::optional<std::uint64_t> id =
                destination.parent_id->isString() ? parse_layer_id(destination.parent_id->toString()) : std::nullopt;
            // The target group must pass the same lock checks as the moved layers, so a locked or
            // missing target is reported as layer.locked or layer.id instead of parentId.
            if (!id || layer_for_changing(host_, session_id_, *id).kind() != LayerKind::group) {
                invalid("parentId");
            }
            for (const std::uint64_t moved : ids) {
                if (layer_is_artboard(*document.find_layer(moved))) {
                    invalid("layers.artboard");
                }
            }
            for (const std::uint64_t moved : ids) {
                // A target that is a moved layer, or lies inside one, would leave the copy
                // together with the block, and the lookup of the target below would find nothing.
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
        // Looked up after the removals, because taking a layer out of a list shifts the records
        // behind it and could leave an earlier reference on the wrong layer. A bad index is
        // refused on the next line, still ahead of the undo step.
        std::vector<Layer>& target = parent_id ? find_layer_in_tree(copy.layers(), *parent_id)->children() : copy.layers();
        const std::size_t index = destination_index(destination, target.size());
        target.insert(target.begin() + static_cast<std::ptrdiff_t>(index), std::make_move_iterator(block.begin()),
                      std::make_move_iterator(block.end()));
        // A move that changes nothing ends without an undo step or a change notice. Moving B of
        // [A, B, C] to index 1 takes it out and puts it back in the same place.
        if (layer_tree_signature(copy.layers(), 0) == layer_tree_signature(document.layers(), 0)) {
            return;
        }

        document_for_writing(host_, session_id_) = std::move(copy);
        host_.note_vector_changed(session_id_, QRect(), true);
    });
}

}  // namespace velmor::ui
