// The artboard members of the layer and document objects: reading and
// changing a layer's artboard record, making artboards from a rectangle or
// around layers, fitting the canvas to them and exporting each to a file.
// Every change is built on a copy of the document, so that the canvas limit
// and the other refusals leave the document and its undo history alone.

#include <QDir>
#include <QJSEngine>
#include <QJsonObject>

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "scripting/objects/script_document_object.h"
#include "scripting/objects/script_layer_object.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "ui/layers/layer_content.h"
#include "scripting/vector/script_vector_values.h"

namespace velmor::ui {

namespace {

using script_vector::invalid;

// Bounds x and y on both sides and caps width and height. Each is checked alone, so x 30000 with
// width 30000 passes here; the canvas that results is judged in commit_artboard_change.
constexpr int kCoordinateLimit = 30000;
// Caps the arrays of layers a script passes in. A script can set an array's length freely, so it
// is tested before the loops run: 10000 passes, 10001 is refused.
constexpr quint32 kMaxArtboardLayers = 10000;

// Runs a member's body inside an ApiCall and turns a thrown exception into one script error. The
// bodies rely on this: invalid() leaves them by throwing, so the lines after a failed check, such
// as the use of a layer pointer, are not reached.
template <typename Body>
auto artboard_call(ScriptEngineHost& host, Body&& body) -> decltype(body()) {
    script_objects::ApiCall call(host);
    try {
        return body();
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so this handler has to come first or the general
        // one would take it.
        throw;  // the member barrier names the member
    } catch (const std::exception& error) {
        host.throw_js_error(script_objects::host_text("Invalid artboard option or target: %1.")
                                .arg(QString::fromUtf8(error.what())));
        // After an error the member still has to return something: false for bool, undefined for
        // QJSValue. A void body has no value to build, so the branch is dropped at compile time.
        if constexpr (!std::is_void_v<decltype(body())>) {
            return decltype(body()){};
        }
    }
}

// The position in this table matters: apply_artboard_options uses the index of the chosen word to
// pick an entry, so its word list has to keep this order.
constexpr std::array<std::pair<ArtboardBackground, const char*>, 4> kBackgrounds{{
    {ArtboardBackground::white, "white"},
    {ArtboardBackground::black, "black"},
    {ArtboardBackground::transparent, "transparent"},
    {ArtboardBackground::other, "color"},
}};

QString background_token(ArtboardBackground background) {
    for (const auto& [value, token] : kBackgrounds) {
        if (value == background) {
            return QString::fromLatin1(token);
        }
    }
    return QStringLiteral("white");
}

constexpr RgbColor kWhite{255, 255, 255};

QJsonObject artboard_json(const LayerArtboard& record) {
    // A stored colour counts only for the "color" background. For the other backgrounds white is
    // reported, whatever the record holds.
    const bool coloured = record.background == ArtboardBackground::other;
    const RgbColor color = coloured ? record.background_color : kWhite;
    return QJsonObject{
        {QStringLiteral("background"), background_token(record.background)},
        {QStringLiteral("color"), color_to_script_text(color.r, color.g, color.b)},
        {QStringLiteral("height"), record.bounds.height},
        {QStringLiteral("width"), record.bounds.width},
        {QStringLiteral("x"), record.bounds.x},
        {QStringLiteral("y"), record.bounds.y},
    };
}

LayerArtboard new_record(Rect bounds) {
    LayerArtboard record;
    record.bounds = bounds;
    record.background = ArtboardBackground::white;
    record.background_color = kWhite;
    return record;
}

// Edits the record in place, key by key, and a refusal may leave it half changed. Callers
// therefore pass a local record and commit it only after this returns.
void apply_artboard_options(const QJsonObject& options, LayerArtboard& record) {
    script_vector::keys(options, {QLatin1String("background"), QLatin1String("color"), QLatin1String("height"),
                                  QLatin1String("width"), QLatin1String("x"), QLatin1String("y")});
    Rect& r = record.bounds;
    // The present value is the default, so a missing key changes nothing: {x: 10} moves the board
    // and keeps its y and size.
    r.x = script_vector::integer(options, QLatin1String("x"), r.x, -kCoordinateLimit, kCoordinateLimit);
    r.y = script_vector::integer(options, QLatin1String("y"), r.y, -kCoordinateLimit, kCoordinateLimit);
    r.width = script_vector::integer(options, QLatin1String("width"), r.width, 1, kCoordinateLimit);
    r.height = script_vector::integer(options, QLatin1String("height"), r.height, 1, kCoordinateLimit);
    if (options.contains(QLatin1String("color"))) {
        const QJsonValue value = options.value(QLatin1String("color"));
        if (!value.isString()) {
            invalid("color");
        }
        // Giving a colour also selects the "color" background, so {color: "#ff0000"} is enough to
        // paint the board red.
        record.background_color = script_vector::color(value.toString());
        record.background = ArtboardBackground::other;
    }
    // Read after the colour, so that a named background wins: {color: "#ff0000", background:
    // "black"} ends as black. {background: "color"} alone keeps the colour the record already has.
    if (options.contains(QLatin1String("background"))) {
        const int chosen = script_vector::choice(
            options, QLatin1String("background"),
            {QLatin1String("white"), QLatin1String("black"), QLatin1String("transparent"), QLatin1String("color")},
            0);
        record.background = kBackgrounds[static_cast<std::size_t>(chosen)].first;
    }
    // Keeps the rule that a background other than "color" carries white, so a later {background:
    // "color"} starts from white and not from a leftover colour.
    if (record.background != ArtboardBackground::other) {
        record.background_color = kWhite;
    }
}

// Last step for a new or changed artboard. The copy arrives with its boards edited and its canvas
// still at the old size; it is checked, given its settings and its larger canvas, and only then
// put in place of the live document. A refusal throws before that point and just drops the copy.
void commit_artboard_change(ScriptEngineHost& host, std::int64_t session_id, Document copy) {
    if (!artboard_canvas_within_limit(copy)) {
        invalid(QStringLiteral("the canvas would pass %1 px").arg(kArtboardCanvasLimit));
    }
    // Smart Filters and unparsed smart objects block growth only, so a board that fits the present
    // canvas is still accepted in such a document.
    if (artboard_canvas_would_grow(copy) &&
        (document_contains_smart_filters(copy) || document_contains_unparsed_smart_objects(copy))) {
        invalid("the canvas cannot grow while the document has Smart Filters");
    }
    // Default settings are added only when there are artboards and no settings yet; existing ones
    // are kept.
    if (document_has_artboards(copy) && !copy.metadata().artboard_settings) {
        copy.metadata().artboard_settings = DocumentArtboardSettings{};
    }
    static_cast<void>(grow_canvas_to_artboards(copy));
    // The writable document is asked for only here, after the last refusal. The assignment
    // replaces the live layers, so a Layer reference a caller took earlier must not be used
    // afterwards; ids remain usable.
    script_vector::writable(host, session_id) = std::move(copy);
    host.note_structure_changed(session_id);
}

// Looks at the document's direct layers only, so a layer inside a group gives false even though it
// exists.
bool is_top_level(const Document& document, std::uint64_t layer_id) {
    for (const Layer& layer : document.layers()) {
        if (layer.id() == layer_id) {
            return true;
        }
    }
    return false;
}

// The pointer leads into the document's own layer list and holds only until that list changes or
// the document is replaced.
Layer* top_level_layer(Document& document, std::uint64_t layer_id) {
    for (Layer& layer : document.layers()) {
        if (layer.id() == layer_id) {
            return &layer;
        }
    }
    return nullptr;
}

// A layer object of the session, or null.
const ScriptLayerObject* layer_object(const QJSValue& value, std::int64_t session_id) {
    // The cast gives null for plain values and for other kinds of object. The session test matters
    // because a layer id has meaning only within its own document, and the same number could name
    // another layer here.
    const auto* layer = qobject_cast<ScriptLayerObject*>(value.toQObject());
    return layer != nullptr && layer->session_id() == session_id ? layer : nullptr;
}

}  // namespace

// ---- layer members ----

bool ScriptLayerObject::is_artboard() const {
    return artboard_call(host_, [&]() -> bool {
        return layer_is_artboard(script_vector::layer(host_, session_id_, layer_id_, false));
    });
}

QJSValue ScriptLayerObject::artboard() const {
    return artboard_call(host_, [&]() -> QJSValue {
        const Layer& layer = script_vector::layer(host_, session_id_, layer_id_, false);
        // Null stands for "no artboard", the same value setArtboard takes to remove one.
        if (!layer.artboard()) {
            return QJSValue(QJSValue::NullValue);
        }
        return script_vector::to_js(host_, artboard_json(*layer.artboard()));
    });
}

// Null removes the artboard; an object changes the existing record or starts a new one. The new
// record is built apart from the document, compared with the old one, and committed on a copy only
// if it differs.
void ScriptLayerObject::setArtboard(const QJSValue& options) {
    artboard_call(host_, [&]() {
        const Layer& layer = script_vector::layer(host_, session_id_, layer_id_, true);
        const Document& document = script_vector::document(host_, session_id_);
        const bool top_level = is_top_level(document, layer_id_);
        if (options.isNull()) {
            // Nothing to remove: returns before asking for the writable document, so no change is
            // noted.
            if (!layer.artboard()) {
                return;
            }
            Layer* target = top_level_layer(script_vector::writable(host_, session_id_), layer_id_);
            if (target == nullptr) {
                invalid("layer.topLevel");
            }
            // Removal does not pass through commit_artboard_change, so the canvas is neither
            // checked nor grown.
            target->clear_artboard();
            host_.note_structure_changed(session_id_);
            return;
        }
        const QJsonObject given = script_vector::object(options, false);
        LayerArtboard record;
        if (layer.artboard()) {
            record = *layer.artboard();
        } else {
            // Only a top-level group without a record can become an artboard. The loop below also
            // refuses a group that directly holds one; it does not look deeper.
            if (!top_level || layer.kind() != LayerKind::group) {
                invalid("layer.group");
            }
            for (const Layer& child : layer.children()) {
                if (layer_is_artboard(child)) {
                    invalid("layer.group");
                }
            }
            // A new board takes the area its content covers. A group that renders nothing gets the
            // whole canvas: in an 800 by 600 document that is {0, 0, 800, 600}, and {width: 400}
            // then makes it 400 by 600.
            const Rect rendered = layer_render_bounds(layer);
            record = new_record(rendered.empty() ? Rect{0, 0, document.width(), document.height()} : rendered);
        }
        apply_artboard_options(given, record);
        // Setting the values a board already has ends here, before the copy, so it leaves no
        // change behind.
        if (layer.artboard() && *layer.artboard() == record) {
            return;
        }
        // A layer without a record was already checked above, so this stops a nested layer that
        // has one. It also ensures that the lookup in the copy finds the layer, as the pointer is
        // used untested.
        if (!top_level) {
            invalid("layer.topLevel");
        }
        Document copy = document;
        Layer* target = top_level_layer(copy, layer_id_);
        // Applies only when the group first becomes an artboard; a later change of its record
        // leaves the blend mode alone.
        if (!layer.artboard() && target->blend_mode() == BlendMode::pass_through) {
            target->set_blend_mode(BlendMode::normal);
        }
        target->set_artboard(std::move(record));
        commit_artboard_change(host_, session_id_, std::move(copy));
    });
}

// ---- document members ----

QJSValue ScriptDocumentObject::artboards() const {
    return artboard_call(host_, [&]() -> QJSValue {
        const Document& document = script_vector::document(host_, session_id_);
        const std::vector<const Layer*> boards = document_artboards(document);
        QJSValue list = host_.engine() != nullptr ? host_.engine()->newArray(static_cast<quint32>(boards.size()))
                                                  : QJSValue();
        for (quint32 i = 0; i < boards.size(); ++i) {
            // Layer objects carry the session and layer ids, not pointers, so the list stays
            // usable after the document's layers are replaced.
            list.setProperty(i, make_layer_value(host_, session_id_, boards[i]->id()));
        }
        return list;
    });
}

QJSValue ScriptDocumentObject::addArtboard(const QString& name, const QJSValue& rect, const QJSValue& options) {
    return artboard_call(host_, [&]() -> QJSValue {
        const Document& document = script_vector::document(host_, session_id_);
        const QJsonObject given = script_vector::object(rect, false);
        script_vector::keys(given, {QLatin1String("height"), QLatin1String("width"), QLatin1String("x"),
                                    QLatin1String("y")});
        // The integer reader falls back to a default for a missing key, so without this loop {x:
        // 0, y: 0} would quietly make a board of 1 by 1.
        for (const char* key : {"x", "y", "width", "height"}) {
            if (!given.contains(QLatin1String(key))) {
                invalid(QStringLiteral("rect.%1").arg(QLatin1String(key)));
            }
        }
        LayerArtboard record = new_record(Rect{
            script_vector::integer(given, QLatin1String("x"), 0, -kCoordinateLimit, kCoordinateLimit),
            script_vector::integer(given, QLatin1String("y"), 0, -kCoordinateLimit, kCoordinateLimit),
            script_vector::integer(given, QLatin1String("width"), 1, 1, kCoordinateLimit),
            script_vector::integer(given, QLatin1String("height"), 1, 1, kCoordinateLimit)});
        if (!options.isUndefined() && !options.isNull()) {
            const QJsonObject paint = script_vector::object(options, false);
            // Narrower than the key list in apply_artboard_options: x, y, width and height are
            // refused here, so the bounds come from rect alone.
            script_vector::keys(paint, {QLatin1String("background"), QLatin1String("color")});
            apply_artboard_options(paint, record);
        }
        const QString trimmed = name.trimmed();
        // A blank name is replaced by the next free-standing default for this document, and other
        // names lose their outer spaces.
        std::string board_name = trimmed.isEmpty() ? next_artboard_name(document) : trimmed.toStdString();
        Document copy = document;
        // The id is taken from the copy, so a refused commit uses up no id in the live document.
        const std::uint64_t id = copy.allocate_layer_id();
        Layer board = make_artboard_group(id, std::move(board_name), record.bounds, record.background,
                                          record.background_color);
        std::vector<Layer>& layers = copy.layers();
        layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(new_artboard_insert_index(copy)),
                      std::move(board));
        copy.set_active_layer(id);
        commit_artboard_change(host_, session_id_, std::move(copy));
        return make_layer_value(host_, session_id_, id);
    });
}

QJSValue ScriptDocumentObject::artboardFromLayers(const QJSValue& layers, const QString& name) {
    return artboard_call(host_, [&]() -> QJSValue {
        if (!layers.isArray() || layers.property(QStringLiteral("length")).toUInt() > kMaxArtboardLayers) {
            invalid("layers");
        }
        const quint32 length = layers.property(QStringLiteral("length")).toUInt();
        std::vector<std::uint64_t> ids;
        for (quint32 i = 0; i < length; ++i) {
            const ScriptLayerObject* layer = layer_object(layers.property(i), session_id_);
            if (layer == nullptr) {
                invalid("layers");
            }
            // Called for its checks alone: a layer the lookup refuses throws here, before the
            // document is copied.
            static_cast<void>(script_vector::layer(host_, session_id_, layer->layer_id(), true));
            ids.push_back(layer->layer_id());
        }
        Document copy = script_vector::document(host_, session_id_);
        // Works on the copy, so a refusal leaves the live layers where they were. A blank name is
        // passed on as an empty text, not replaced here as addArtboard does.
        const std::optional<std::uint64_t> board = put_layers_on_new_artboard(copy, ids, name.trimmed().toStdString());
        if (!board) {
            invalid("layers");
        }
        copy.set_active_layer(*board);
        commit_artboard_change(host_, session_id_, std::move(copy));
        return make_layer_value(host_, session_id_, *board);
    });
}

QJSValue ScriptDocumentObject::fitCanvasToArtboards() {
    return artboard_call(host_, [&]() -> QJSValue {
        const Document& document = script_vector::document(host_, session_id_);
        QJsonObject offset{{QStringLiteral("x"), 0}, {QStringLiteral("y"), 0}};
        const std::optional<Rect> extent = artboard_document_extent(document);
        // With no extent, or one that equals the canvas, the answer is {x: 0, y: 0} and the
        // document is not touched. In an 800 by 600 document an extent of {0, 0, 800, 600} ends
        // here.
        if (!extent || *extent == Rect{0, 0, document.width(), document.height()}) {
            return script_vector::to_js(host_, offset);
        }
        if (const std::optional<ArtboardCanvasOffset> moved =
                fit_canvas_to_artboards(script_vector::writable(host_, session_id_))) {
            offset = QJsonObject{{QStringLiteral("x"), moved->dx}, {QStringLiteral("y"), moved->dy}};
        }
        host_.note_structure_changed(session_id_);
        return script_vector::to_js(host_, offset);
    });
}

QJSValue ScriptDocumentObject::exportArtboards(const QString& folder, const QJSValue& options) {
    return artboard_call(host_, [&]() -> QJSValue {
        const Document& document = script_vector::document(host_, session_id_);
        // Trimming serves the test only; the folder goes to the export with its spaces as given.
        if (folder.trimmed().isEmpty() || script_objects::path_holds_nul(folder)) {
            invalid("folder");
        }
        const bool has_options = !options.isUndefined() && !options.isNull();
        if (has_options && (!options.isObject() || options.isArray())) {
            invalid("options");
        }
        QJsonObject settings;
        if (has_options) {
            // The artboards option holds layer objects, which do not fit the JSON conversion. The
            // other keys are therefore copied to a plain object and converted, while artboards is
            // read straight from the options. Unknown keys are copied too, so that the key check
            // below can refuse them.
            QJSEngine* engine = host_.engine();
            QJSValue rest = engine != nullptr ? engine->newObject() : QJSValue();
            const QJSValue keys = engine != nullptr ? engine->globalObject()
                                                          .property(QStringLiteral("Object"))
                                                          .property(QStringLiteral("keys"))
                                                          .call({options})
                                                    : QJSValue();
            const quint32 count = keys.property(QStringLiteral("length")).toUInt();
            for (quint32 i = 0; i < count; ++i) {
                const QString key = keys.property(i).toString();
                if (key != QLatin1String("artboards")) {
                    rest.setProperty(key, options.property(key));
                }
            }
            settings = script_vector::object(rest, false);
            script_vector::keys(settings,
                                {QLatin1String("format"), QLatin1String("overwrite"), QLatin1String("prefix")});
        }
        // Lower-cased, so "PNG" and "png" mean the same; whether the format is supported is not
        // decided here.
        const QString format =
            script_vector::string(settings, QLatin1String("format"), QStringLiteral("png")).toLower();
        std::vector<std::uint64_t> ids;
        const QJSValue chosen = has_options ? options.property(QStringLiteral("artboards")) : QJSValue();
        // Leaving the option out means every artboard of the document. Null is not that: it is no
        // array and is refused.
        if (!chosen.isUndefined()) {
            if (!chosen.isArray() || chosen.property(QStringLiteral("length")).toUInt() > kMaxArtboardLayers) {
                invalid("artboards");
            }
            const quint32 length = chosen.property(QStringLiteral("length")).toUInt();
            for (quint32 i = 0; i < length; ++i) {
                const ScriptLayerObject* layer = layer_object(chosen.property(i), session_id_);
                const Layer* found = layer != nullptr ? document.find_layer(layer->layer_id()) : nullptr;
                // One layer that is missing, from another session or no artboard refuses the whole
                // call before a file is written.
                if (found == nullptr || !layer_is_artboard(*found)) {
                    invalid("artboards");
                }
                ids.push_back(found->id());
            }
        } else {
            for (const Layer* board : document_artboards(document)) {
                ids.push_back(board->id());
            }
        }
        // Catches both an empty list from the script and a document without artboards.
        if (ids.empty()) {
            invalid("artboards.length");
        }
        // Stays empty when no prefix is given, so the export can tell that from a prefix of "".
        std::optional<QString> prefix;
        if (settings.contains(QLatin1String("prefix"))) {
            prefix = script_vector::string(settings, QLatin1String("prefix"), QString());
        }
        const bool overwrite = script_vector::boolean(settings, QLatin1String("overwrite"), false);
        QString error;
        const std::optional<QStringList> written = host_.export_artboards(
            session_id_, ids, QDir::fromNativeSeparators(folder), format, prefix, overwrite, &error);
        // This failure comes back as an empty optional, not as an exception, so the error is
        // raised by hand and undefined returned. The general text stands in when the export gave
        // no reason.
        if (!written) {
            host_.throw_js_error(error.isEmpty() ? script_objects::host_text("The artboards could not be exported.")
                                                 : error);
            return {};
        }
        QJSValue list = host_.engine() != nullptr
                            ? host_.engine()->newArray(static_cast<quint32>(written->size()))
                            : QJSValue();
        // Keeps the order of the list the export returned and gives the paths with forward
        // slashes, as the folder was passed.
        for (qsizetype i = 0; i < written->size(); ++i) {
            list.setProperty(static_cast<quint32>(i), QDir::fromNativeSeparators(written->at(i)));
        }
        return list;
    });
}

}  // namespace velmor::ui
