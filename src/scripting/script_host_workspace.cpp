// The workspace state the agent connector returns and hashes, and the
// readiness queries it asks before acting.

#include <QApplication>
#include <QByteArray>
#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <openssl/evp.h>

#include "core/model/document.h"
#include "core/model/document_channel.h"
#include "core/model/document_palette.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/vector/vector_content.h"
#include "scripting/json_member_runs.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "scripting/script_host_workspace_p.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace workspace_access {

// Writes the state of the open documents and the brush as compact JSON and condenses it into a
// SHA-256 fingerprint for noticing changes. automation_state_text is the one builder:
// automation_state parses its text, and the fingerprint hashes it together with a binary record of
// further state. Serialized layers are cached between calls and reused while their render revision
// and visibility stay the same. Each call replaces the cache with the layers it met, so removed
// layers and closed documents drop out.
QJsonObject rect_json(const QRect& rect) {
    // The right and bottom of a QRect are the last pixels inside it, hence the added 1: left 10
    // and width 5 give right 14, and 14 - 10 + 1 = 5.
    return QJsonObject{{QStringLiteral("height"), rect.bottom() - rect.top() + 1},
                       {QStringLiteral("width"), rect.right() - rect.left() + 1},
                       {QStringLiteral("x"), rect.left()},
                       {QStringLiteral("y"), rect.top()}};
}

}  // namespace workspace_access

namespace {

using workspace_access::rect_json;

// Ids and revisions are written as decimal text, which keeps all 64 bits for readers that hold
// numbers as doubles.
[[nodiscard]] QString id_text(std::uint64_t id) { return QString::number(id); }

// Maps 0 to 255 onto 0 to 100 without rounding, so 128 gives about 50.2.
[[nodiscard]] double density_percent(std::uint8_t density) { return static_cast<double>(density) * 100.0 / 255.0; }

// A layer without a mask gives null instead of an object. The rectangle joins the stored origin
// with the size of the mask's pixel buffer, not with the size in its bounds.
[[nodiscard]] QJsonValue layer_mask_json(const Layer& layer) {
    if (!layer.mask()) {
        return QJsonValue(QJsonValue::Null);
    }
    const LayerMask& mask = *layer.mask();
    return QJsonObject{
        {QStringLiteral("bounds"),
         rect_json(QRect(mask.bounds.x, mask.bounds.y, mask.pixels.width(), mask.pixels.height()))},
        {QStringLiteral("defaultColor"), static_cast<int>(mask.default_color)},
        {QStringLiteral("density"), density_percent(mask.density)},
        {QStringLiteral("enabled"), !mask.disabled},
        {QStringLiteral("feather"), mask.feather},
    };
}

[[nodiscard]] QJsonValue vector_mask_json(const Layer& layer) {
    const LayerVectorMask* mask = layer.vector_mask();
    if (mask == nullptr) {
        return QJsonValue(QJsonValue::Null);
    }
    // The model stores the exceptions, disabled and unlinked, so both are negated for the reader.
    return QJsonObject{
        {QStringLiteral("density"), density_percent(mask->density)},
        {QStringLiteral("enabled"), !mask->disabled},
        {QStringLiteral("feather"), mask->feather},
        {QStringLiteral("inverted"), mask->inverted},
        {QStringLiteral("linked"), !mask->unlinked},
    };
}

// Vector content can be edited unless a vector lock, the layer's own locks or
// an enclosing group's pixel or position lock forbids it.
[[nodiscard]] bool vector_editable(const Layer& layer, const std::vector<Layer>& top_level) {
    if (layer.vector_shape() == nullptr && layer.vector_mask() == nullptr) {
        return false;
    }
    if (!vector_lock_reason(layer).empty()) {
        return false;
    }
    // Only the three lowest lock bits count: flags of 4 forbid editing, while 8 & 7 is 0 and
    // passes. The "locked" member below uses the same test.
    if ((layer.lock_flags() & 7u) != 0) {
        return false;
    }
    // These queries start from the document's top level because a layer's own flags do not show
    // what its enclosing groups lock.
    if (layer_effectively_locks_image_pixels(top_level, layer.id())) {
        return false;
    }
    return !layer_effectively_locks_position(top_level, layer.id());
}

// The members of a layer's state that follow its render revision and visibility.
[[nodiscard]] QJsonObject own_layer_state(const Layer& layer) {
    // The result is reused until the render revision or the visibility changes, so a value that
    // can change without either would go stale here. What depends on other layers, such as the
    // children and the vector-editable flag, is therefore added outside this object.
    const auto& artboard = layer.artboard();
    return QJsonObject{
        {QStringLiteral("artboard"), artboard ? QJsonValue(rect_json(artboard->bounds)) : QJsonValue::Null},
        {QStringLiteral("blendMode"), script_blend_mode_id(layer.blend_mode())},
        {QStringLiteral("bounds"), rect_json(layer.bounds())},
        {QStringLiteral("hasLayerMask"), layer.mask().has_value()},
        {QStringLiteral("hasVectorMask"), layer.vector_mask() != nullptr},
        {QStringLiteral("id"), id_text(layer.id())},
        {QStringLiteral("isArtboard"), artboard.has_value()},
        {QStringLiteral("isGroup"), layer.kind() == LayerKind::group},
        {QStringLiteral("isShape"), layer_has_vector_shape_marker(layer)},
        {QStringLiteral("isText"), layer_is_text(layer)},
        {QStringLiteral("layerMask"), layer_mask_json(layer)},
        {QStringLiteral("locked"), (layer.lock_flags() & 7u) != 0},
        {QStringLiteral("name"), QString::fromStdString(layer.name())},
        // Whole percent, as the layer's opacity property reads it.
        {QStringLiteral("opacity"), script_opacity_percent(layer.opacity())},
        {QStringLiteral("renderRevision"), id_text(layer.render_revision())},
        {QStringLiteral("vectorLockReason"), QString::fromStdString(vector_lock_reason(layer))},
        {QStringLiteral("vectorMask"), vector_mask_json(layer)},
        {QStringLiteral("visible"), layer.visible()},
    };
}

using LayerStates = std::unordered_map<std::uint64_t, ScriptEngineHost::LayerStateEntry>;

// Where a layer's children and vector-editable flag go among its own members.
constexpr QLatin1StringView kChildren("children");
constexpr QLatin1StringView kVectorEditable("vectorEditable");

// Appends the layers' array; `cached` holds the runs of the last call, `seen`
// collects this call's.
void append_layer_state(QByteArray& out, const std::vector<Layer>& layers, const std::vector<Layer>& top_level,
                        const LayerStates& cached, LayerStates& seen) {
    out += '[';
    bool first = true;
    for (const Layer& layer : layers) {
        ScriptEngineHost::LayerStateEntry entry;
        const auto found = cached.find(layer.id());
        // Both values must match, as the cached text contains both. The entry is copied because
        // the old cache stays readable for the rest of the walk.
        if (found != cached.end() && found->second.render_revision == layer.render_revision() &&
            found->second.visible == layer.visible()) {
            entry = found->second;
        } else {
            // The serialized members are kept as separate runs, split where the two named keys
            // belong, so fresh values can be put in without building the object again.
            entry = {layer.render_revision(), layer.visible(),
                     compact_member_runs(own_layer_state(layer), {kChildren, kVectorEditable})};
        }
        if (!first) {
            out += ',';
        }
        first = false;
        // Children are walked even when this layer came from the cache, so a change deep inside a
        // group shows up without relying on the group's own revision.
        QByteArray children;
        append_layer_state(children, layer.children(), top_level, cached, seen);
        // The values must come in the order of the keys. The flag is worked out in each call
        // because locking an enclosing group changes it without touching this layer.
        append_joined_member_runs(out, entry.runs, {kChildren, kVectorEditable},
                                  {QByteArrayView(children),
                                   vector_editable(layer, top_level) ? QByteArrayView("true")
                                                                     : QByteArrayView("false")});
        // The entry is moved away here, so its runs have to be written first. Since only layers
        // met in this call are stored, the next cache holds no deleted ones.
        seen.insert_or_assign(layer.id(), std::move(entry));
    }
    out += ']';
}

// Lower-case hexadecimal SHA-256 of the parts in one byte sequence.
[[nodiscard]] QString sha256_hex(std::initializer_list<QByteArrayView> parts) {
    // The deleter frees the context on both ways out; a context that could not be created is
    // caught by the test below.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Fetched once: the implicit fetch of EVP_sha256() looks the algorithm up
    // again in every call, and every reply hashes the state.
    static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    // The first failure keeps ok false, and the short circuit then skips the remaining calls, so a
    // null context is never used and the digest is read only after every step has succeeded.
    bool ok = context != nullptr && algorithm != nullptr &&
              EVP_DigestInit_ex(context.get(), algorithm, nullptr) == 1;
    for (const QByteArrayView part : parts) {
        ok = ok && EVP_DigestUpdate(context.get(), part.data(), static_cast<std::size_t>(part.size())) == 1;
    }
    ok = ok && EVP_DigestFinal_ex(context.get(), digest, &length) == 1;
    if (!ok) {
        // Only an exhausted allocator fails here; the framework's digest gives the same value.
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // The second hash starts from the first part again, so nothing of the failed attempt
        // enters the value.
        for (const QByteArrayView part : parts) {
            hash.addData(part);
        }
        return QString::fromLatin1(hash.result().toHex());
    }
    // fromRawData only refers to the local array; toHex makes its own copy before the array goes
    // out of scope.
    return QString::fromLatin1(
        QByteArray::fromRawData(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex());
}

[[nodiscard]] QString brush_tool_name(CanvasTool tool) {
    switch (tool) {
        case CanvasTool::MixerBrush:
            return QStringLiteral("mixer");
        case CanvasTool::Eraser:
            return QStringLiteral("eraser");
        // Every other tool is reported as the brush, including those that do not paint.
        default:
            return QStringLiteral("brush");
    }
}

}  // namespace

QJsonObject ScriptEngineHost::automation_state(bool refresh_brush_library) const {
    // Parsing the text instead of building a second object keeps the two forms identical, at the
    // cost of a parse.
    return QJsonDocument::fromJson(automation_state_text(refresh_brush_library)).object();
}

QByteArray ScriptEngineHost::automation_state_text(bool refresh_brush_library) const {
    // The neighbours' queries are not all const; none of them changes anything.
    auto& host = const_cast<ScriptEngineHost&>(*this);
    const QString library_revision = workspace_access::brush_library_revision(window_, refresh_brush_library);

    QByteArray documents = "[";
    // This call's states are collected beside the old cache, which is still being read, and take
    // its place once all documents are written.
    LayerStateCache layer_states;
    for (const std::int64_t id : host.session_ids()) {
        const DocumentSession* session = window_.session_with_id(id);
        if (session == nullptr) {
            continue;
        }
        const Document& document = session->document;

        QJsonArray paths;
        std::optional<std::uint64_t> work_path_id;
        std::optional<std::uint64_t> clipping_path_id;
        // The work path and the clipping path are picked up on the way, so the document's two id
        // members need no second walk.
        for (const DocumentPath& path : document.paths()) {
            const bool work = path.kind() == DocumentPathKind::work;
            if (work) {
                work_path_id = path.id();
            }
            if (path.is_clipping_path()) {
                clipping_path_id = path.id();
            }
            paths.append(QJsonObject{
                {QStringLiteral("id"), id_text(path.id())},
                {QStringLiteral("isClippingPath"), path.is_clipping_path()},
                {QStringLiteral("kind"), work ? QStringLiteral("work") : QStringLiteral("saved")},
                {QStringLiteral("name"), QString::fromStdString(path.name())},
                {QStringLiteral("revision"), id_text(path.content_revision())},
            });
        }

        QJsonObject selection;
        // The bounds are present only together with a selection; a reader has to look at "exists"
        // first.
        const bool selected = host.has_selection(id);
        selection.insert(QStringLiteral("exists"), selected);
        if (selected) {
            selection.insert(QStringLiteral("bounds"),
                             rect_json(host.selection_region(id).boundingRect()));
        }

        const auto optional_id = [](const std::optional<std::uint64_t>& value) {
            return value ? QJsonValue(id_text(*value)) : QJsonValue(QJsonValue::Null);
        };
        // The text starts with the opening bracket, so a size above 1 means that a document is
        // already there. Going by the text and not by the loop keeps a skipped session from
        // leaving a stray comma.
        if (documents.size() > 1) {
            documents += ',';
        }
        QByteArray layers;
        // A document seen for the first time gets an empty cache here, which just means that each
        // layer is serialized. The layers are passed twice: as the level to write and as the top
        // level for the lock queries.
        append_layer_state(layers, document.layers(), document.layers(), layer_state_cache_[id], layer_states[id]);
        // QJsonObject keeps its keys sorted, so the order of these lines does not affect the text
        // or the fingerprint made from it.
        const QJsonObject members{
            {QStringLiteral("activeLayerId"), optional_id(document.active_layer_id())},
            {QStringLiteral("canRedo"), !session->history.redo_states.empty()},
            {QStringLiteral("canUndo"), !session->history.undo_states.empty()},
            {QStringLiteral("clippingPathId"), optional_id(clipping_path_id)},
            {QStringLiteral("height"), document.height()},
            {QStringLiteral("historyStateId"), QString::number(session->history.current_id)},
            {QStringLiteral("id"), QString::number(id)},
            {QStringLiteral("modified"), window_.session_is_modified(*session)},
            {QStringLiteral("name"), host.session_title(id)},
            {QStringLiteral("path"), host.session_file_path(id)},
            {QStringLiteral("paths"), paths},
            {QStringLiteral("revision"), QString::number(session->revision)},
            {QStringLiteral("selection"), selection},
            {QStringLiteral("vectorTarget"), host.vector_target(id)},
            {QStringLiteral("width"), document.width()},
            {QStringLiteral("workPathId"), optional_id(work_path_id)},
        };
        const QLatin1StringView key("layers");
        // The layers are spliced in as finished text; passing them through a QJsonArray would mean
        // building the cached ones again.
        append_joined_member_runs(documents, compact_member_runs(members, {key}), {key}, {QByteArrayView(layers)});
    }
    documents += ']';

    layer_state_cache_ = std::move(layer_states);

    const std::int64_t active_id = active_session_id();
    // Stays null when no canvas is active, so readers must expect null as well as an object.
    QJsonValue current_brush(QJsonValue::Null);
    if (CanvasWidget* canvas = window_.active_canvas()) {
        current_brush = QJsonObject{
            {QStringLiteral("presetId"), workspace_access::last_brush_preset_id(window_)},
            {QStringLiteral("tipId"), workspace_access::current_brush_tip_id(*canvas)},
            {QStringLiteral("tool"), brush_tool_name(canvas->tool())},
        };
    }
    // An active session id of 0 means that there is none and is written as null, not as "0".
    const QJsonObject members{
        {QStringLiteral("activeDocumentId"),
         active_id != 0 ? QJsonValue(QString::number(active_id)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("brushLibraryRevision"), library_revision},
        {QStringLiteral("currentBrush"), current_brush},
        {QStringLiteral("paused"), paused()},
        {QStringLiteral("slowMode"), slow_mode()},
        {QStringLiteral("slowModeAvailable"), slow_mode_available()},
    };
    return compact_with_member(members, QLatin1StringView("documents"), documents);
}

QString ScriptEngineHost::automation_fingerprint(bool refresh_brush_library) const {
    return automation_fingerprint_of(automation_state_text(refresh_brush_library));
}

// Takes a text the caller already has, so a reply and its fingerprint can share one build. The
// rest is read from the workspace now, so the two belong together only if nothing has changed in
// between.
QString ScriptEngineHost::automation_fingerprint_of(QByteArrayView state_text) const {
    auto& host = const_cast<ScriptEngineHost&>(*this);
    QByteArray bytes;
    if (CanvasWidget* canvas = window_.active_canvas()) {
        bytes = QJsonDocument(workspace_access::current_brush_settings(*canvas)).toJson(QJsonDocument::Compact);
    }
    {
        // Append makes the stream continue after the brush settings; without it writing would
        // begin at the start of the array and overwrite them. The block ends the stream before the
        // bytes are hashed.
        QDataStream stream(&bytes, QIODevice::WriteOnly | QIODevice::Append);
        // A fixed stream version and byte order pin the encoding, so a Qt release with a newer
        // default format does not change the fingerprint of the same state.
        stream.setVersion(QDataStream::Qt_6_0);
        stream.setByteOrder(QDataStream::BigEndian);
        for (const std::int64_t id : host.session_ids()) {
            const DocumentSession* session = window_.session_with_id(id);
            if (session == nullptr) {
                continue;
            }
            const Document& document = session->document;
            // The JSON holds just the bounding rectangle of a selection. The full region goes in
            // here, so two selections of different shape with equal bounds are told apart.
            stream << host.selection_region(id);
            const auto& palette = document.palette_editing();
            // A document without palette editing writes 0, so the field takes its place in the
            // record either way.
            stream << static_cast<qint64>(palette ? palette->revision : 0);
            for (const DocumentChannel& channel : document.channels()) {
                // The content revision stands for the channel's pixels, which need not be read for
                // the hash.
                stream << static_cast<qint64>(channel.id()) << static_cast<qint64>(channel.content_revision());
            }
            for (const DocumentPath& path : document.paths()) {
                stream << static_cast<qint64>(path.id()) << static_cast<qint64>(path.content_revision());
            }
            // This is editing state held by the canvas rather than the document. A session without
            // a canvas adds nothing for it.
            if (CanvasWidget* canvas = session->canvas) {
                stream << static_cast<qint32>(canvas->layer_edit_target())
                       << static_cast<qint8>(canvas->quick_mask_active() ? 1 : 0)
                       << static_cast<qint64>(workspace_access::quick_mask_revision(*canvas))
                       << static_cast<qint64>(canvas->smart_filter_mask_revision());
            }
        }
    }
    return sha256_hex({state_text, QByteArrayView(bytes)});
}

// Ready means that no script is running, no modal dialog is open and no edit by hand is under way.
// The answer holds for this moment only, and it does not cover document processing, which has its
// own query below.
bool ScriptEngineHost::automation_ready() const {
    return run_ == nullptr && QApplication::activeModalWidget() == nullptr && !manual_edit_in_progress();
}

bool ScriptEngineHost::manual_edit_in_progress() const {
    // An open preview that locks editing counts as a manual edit, and so does an interaction on
    // any canvas, not just the active one.
    return window_.preview_dialog_edit_locked() || window_.any_canvas_interaction_active();
}

bool ScriptEngineHost::document_processing_wait_active() const { return window_.document_processing_wait_active(); }

}  // namespace velmor::ui
