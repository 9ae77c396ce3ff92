/*
 * Gives scripts a view of one open document: its properties, layers, undo history, palette,
 * previews and imports. The object is built from a host and a session id, and methods that need
 * the document look it up anew by that id, so a closed document is noticed on the next such call.
 * Simple reads go through read_document, while addLayer edits through write_document; most other
 * changes are checked here and then handed to the host by session id. Argument and file errors are
 * raised as JavaScript errors through the host, after which the method returns a neutral value.
 * Helpers at the top read ICC profile names, pick the palette in force and search the layer tree.
 */
#include "scripting/objects/script_document_object.h"

#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QJSEngine>
#include <QJSValueIterator>
#include <QJsonObject>
#include <QVariantMap>

#include "core/model/bit_depth.h"
#include "core/model/document.h"
#include "core/model/document_palette.h"
#include "core/model/layer.h"
#include "formats/palette/palette_file_reader.h"
#include "formats/palette/palette_file_writer.h"
#include "scripting/objects/script_layer_object.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_selection_object.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "scripting/script_member_barrier.h"
#include "ui/shell/file_output.h"
#include "ui/shell/localization.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {

namespace {

using script_objects::ApiCall;
using script_objects::host_text;

// Upper limit on the color count that setPalette accepts. Palettes read by loadPalette meet the
// same limit, because they are applied through setPalette.
constexpr int kMaxPaletteColors = 256;
// Counted in UTF-8 bytes, not characters: 2048 copies of a two-byte letter just fit, and one more
// makes 4098 bytes and is refused.
constexpr qsizetype kMaxPaletteNameBytes = 4096;

// Reads four bytes, most significant first, so 00 00 01 02 gives 258. There is no bounds check:
// the caller must have proved that at + 3 lies inside the vector. The casts come before the shifts
// because a plain byte would be promoted to signed int, where shifting a value of 128 or more by
// 24 does not fit.
std::uint32_t read_be32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 | static_cast<std::uint32_t>(bytes[at + 3]);
}

// The description tag of an ICC profile ("desc" text or multi-language
// text, English preferred); empty when the profile has none or is malformed.
QString icc_profile_description(const std::vector<std::uint8_t>& profile) {
    const std::size_t size = profile.size();
    // An ICC profile starts with a 128-byte header followed by a 4-byte tag count, so anything
    // shorter than 132 bytes cannot hold even the count.
    if (size < 132) {
        return QString();
    }
    const std::uint32_t tag_count = read_be32(profile, 128);
    // Each tag entry takes 12 bytes. Dividing the space left avoids a multiplication that a huge
    // count could overflow: a 156-byte profile has room for (156 - 132) / 12 = 2 entries, so a
    // count of 3 is refused. Once this holds, the entry reads in the loop stay in bounds.
    if (tag_count > (size - 132) / 12) {
        return QString();
    }
    for (std::uint32_t i = 0; i < tag_count; ++i) {
        const std::size_t entry = 132 + static_cast<std::size_t>(i) * 12;
        // An entry holds signature, offset and length, four bytes each. The first description
        // entry decides the result: if its data is malformed or of an unhandled type, the function
        // returns empty and does not look for another.
        if (read_be32(profile, entry) != 0x64657363U) {  // 'desc'
            continue;
        }
        const std::size_t offset = read_be32(profile, entry + 4);
        const std::size_t length = read_be32(profile, entry + 8);
        // The length is compared with size - offset rather than adding the two, and the offset
        // test must come first because the unsigned subtraction would wrap if offset were larger.
        // The minimum of 12 bytes covers the type word at offset and the count at offset + 8,
        // which both branches below read.
        if (offset > size || length > size - offset || length < 12) {
            return QString();
        }
        const std::uint32_t type = read_be32(profile, offset);
        if (type == 0x64657363U) {  // textDescriptionType: ASCII count and text
            const std::size_t count = read_be32(profile, offset + 8);
            // The text starts 12 bytes into the tag, so a 40-byte tag can hold at most 28 bytes of
            // it. This bound is what keeps strnlen and the conversion inside the profile.
            if (count > length - 12) {
                return QString();
            }
            const char* text = reinterpret_cast<const char*>(profile.data() + offset + 12);
            // The stored count may include a terminating zero or padding. Stopping at the first
            // zero byte keeps these out of the result, and the count still limits the scan if no
            // zero is found.
            const std::size_t used = count > 0 ? strnlen(text, count) : 0;
            return QString::fromLatin1(text, static_cast<qsizetype>(used)).trimmed();
        }
        // This layout has a record count at offset + 8 and a record size at offset + 12, hence the
        // need for 16 bytes before either is used.
        if (type == 0x6D6C7563U && length >= 16) {  // multiLocalizedUnicodeType
            const std::size_t records = read_be32(profile, offset + 8);
            const std::size_t record_size = read_be32(profile, offset + 12);
            // Records must hold at least language and country, text length and text offset, 12
            // bytes together. Larger records are accepted and stepped over by their stated size.
            // With a 40-byte tag and 12-byte records, (40 - 16) / 12 allows two; the size test
            // comes first and also rules out a division by zero.
            if (record_size < 12 || records > (length - 16) / record_size) {
                return QString();
            }
            QString first;
            for (std::size_t r = 0; r < records; ++r) {
                const std::size_t at = offset + 16 + r * record_size;
                const std::size_t text_length = read_be32(profile, at + 4);
                const std::size_t text_offset = read_be32(profile, at + 8);
                // Text offsets count from the start of the tag, not from the record. A record
                // pointing outside the tag is skipped, so a later English one can still be found.
                if (text_offset > length || text_length > length - text_offset) {
                    continue;
                }
                QString text;
                // The text is big-endian UTF-16, so two bytes make one unit: 00 41 becomes the
                // letter A. Testing k + 1 drops an odd last byte instead of reading past the text.
                // Characters outside the basic plane arrive as two units, which QString stores in
                // the same way.
                for (std::size_t k = 0; k + 1 < text_length; k += 2) {
                    const std::size_t c = offset + text_offset + k;
                    text.append(QChar(static_cast<char16_t>(profile[c] << 8 | profile[c + 1])));
                }
                // The record begins with its two-letter language code. The first English record
                // with valid bounds ends the search whatever its country is.
                if (profile[at] == 'e' && profile[at + 1] == 'n') {
                    return text.trimmed();
                }
                // The text of record 0 is kept as the fallback for a profile without English text.
                // Later records in other languages do not replace it.
                if (r == 0) {
                    first = text.trimmed();
                }
            }
            return first;
        }
        return QString();
    }
    return QString();
}

// Turns the profile state into a display name with two distinct fallbacks: a document without an
// embedded profile is reported as sRGB, while one whose profile yields no description is called
// unnamed.
QString profile_name(const Document& document) {
    const auto& icc = document.color_state().icc_profile;
    if (icc.empty()) {
        return QStringLiteral("sRGB IEC61966-2.1");
    }
    const QString description = icc_profile_description(icc);
    return description.isEmpty() ? QStringLiteral("Unnamed profile") : description;
}

// The palette as the document holds it, editable first.
struct PaletteView {
    // Both pointers borrow from the document and own nothing. Use them before anything can change
    // or close the document, and copy what has to live longer.
    const std::vector<RgbColor>* colors = nullptr;
    const std::vector<std::string>* names = nullptr;
};

// Chooses which palette the script functions mean. The palette being edited wins over the indexed
// one when both exist, and nullopt means the document has neither. getPalette and savePalette both
// go through here, so they agree on the choice.
std::optional<PaletteView> document_palette(const Document& document) {
    if (document.palette_editing()) {
        return PaletteView{&document.palette_editing()->colors, &document.palette_editing()->names};
    }
    if (document.indexed_palette()) {
        return PaletteView{&document.indexed_palette()->colors, &document.indexed_palette()->names};
    }
    return std::nullopt;
}

// Depth-first search that tests a layer before its children and its children before the next
// sibling. With duplicate names the first in that order wins: for a group A holding B, followed by
// a top-level B, the B inside A is found. The id is written only on a match.
bool find_layer_by_name(const std::vector<Layer>& layers, const std::string& name, std::uint64_t& id) {
    for (const Layer& layer : layers) {
        if (layer.name() == name) {
            id = layer.id();
            return true;
        }
        if (find_layer_by_name(layer.children(), name, id)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// No QObject parent is set. Qt gives the JavaScript engine ownership of a parentless object that
// is wrapped with newQObject, so its lifetime then follows garbage collection and not the
// document's.
ScriptDocumentObject::ScriptDocumentObject(ScriptEngineHost& host, std::int64_t session_id)
    : QObject(nullptr), host_(host), session_id_(session_id) {}

// Lookup for reading. On a closed document it raises the script error itself and returns null, so
// callers just return a neutral value and must not throw a second error.
const Document* ScriptDocumentObject::read_document() const {
    const Document* document = script_objects::session_document_const(host_, session_id_);
    if (document == nullptr) {
        host_.throw_js_error(host_text("The document is no longer open."));
    }
    return document;
}

// Lookup for editing. Besides checking that the document is open, it asks the host to prepare for
// the change, and callers must not touch the document if this returns null. When the host
// declines, null is returned without an error being raised here.
Document* ScriptDocumentObject::write_document() {
    Document* document = script_objects::session_document(host_, session_id_);
    if (document == nullptr) {
        host_.throw_js_error(host_text("The document is no longer open."));
        return nullptr;
    }
    if (!host_.prepare_mutation(session_id_)) {
        return nullptr;
    }
    // The document is looked up again because the host has run in between; the pointer from before
    // that call is not relied on.
    return script_objects::session_document(host_, session_id_);
}

QString ScriptDocumentObject::id() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QString {
        // The session id is handed out as decimal text. A JavaScript number is exact only up to
        // 2^53, so a large 64-bit id could change its value on the way.
        return read_document() != nullptr ? QString::number(session_id_) : QString();
    });
}

bool ScriptDocumentObject::modified() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> bool {
        if (read_document() == nullptr) {
            return false;
        }
        return host_.session_modified(session_id_);
    });
}

bool ScriptDocumentObject::can_undo() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> bool {
        if (read_document() == nullptr) {
            return false;
        }
        // The last argument picks the direction: false asks about undo, true about redo. undo and
        // redo pass the same flag to restore_session_history.
        return host_.session_can_undo(session_id_, false);
    });
}

bool ScriptDocumentObject::can_redo() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> bool {
        if (read_document() == nullptr) {
            return false;
        }
        return host_.session_can_undo(session_id_, true);
    });
}

int ScriptDocumentObject::width() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> int {
        const Document* document = read_document();
        return document != nullptr ? document->width() : 0;
    });
}

int ScriptDocumentObject::height() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> int {
        const Document* document = read_document();
        return document != nullptr ? document->height() : 0;
    });
}

QString ScriptDocumentObject::name() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QString {
        // Answered by the host from the session id alone. Unlike width or height, this method does
        // not itself raise the closed-document error; path and import_notes work the same way.
        return host_.session_title(session_id_);
    });
}

QString ScriptDocumentObject::path() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QString {
        return host_.session_file_path(session_id_);
    });
}

QStringList ScriptDocumentObject::import_notes() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QStringList {
        return host_.session_import_notes(session_id_);
    });
}

bool ScriptDocumentObject::cmyk_proof() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> bool {
        if (read_document() == nullptr) {
            return false;
        }
        return host_.session_cmyk_proof(session_id_);
    });
}

void ScriptDocumentObject::set_cmyk_proof(bool on) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        if (read_document() == nullptr) {
            return;
        }
        // The host reports the outcome as text: an empty string means the change went through,
        // anything else becomes the message of the script error.
        const QString error = host_.set_session_cmyk_proof(session_id_, on);
        if (!error.isEmpty()) {
            host_.throw_js_error(error);
        }
    });
}

QString ScriptDocumentObject::color_profile() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QString {
        const Document* document = read_document();
        return document != nullptr ? profile_name(*document) : QString();
    });
}

int ScriptDocumentObject::bit_depth() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> int {
        const Document* document = read_document();
        if (document == nullptr) {
            return 0;
        }
        // The 8-bit case leaves the switch and shares the final return, so a depth value not
        // listed here also reads as 8. The 0 above is returned only together with the
        // closed-document error.
        switch (document->color_state().depth) {
        case BitDepth::f32: return 32;
        case BitDepth::u16: return 16;
        case BitDepth::u8: break;
        }
        return 8;
    });
}

double ScriptDocumentObject::resolution() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> double {
        const Document* document = read_document();
        // Only the horizontal value is exposed, so a document with different horizontal and
        // vertical resolutions shows just the first.
        return document != nullptr ? document->print_settings().horizontal_resolution : 0.0;
    });
}

QJSValue ScriptDocumentObject::layers() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const Document* document = read_document();
        QJSEngine* engine = host_.engine();
        if (document == nullptr || engine == nullptr) {
            return QJSValue();
        }
        // The ids are collected first, so that creating script objects, which runs engine code,
        // does not happen while iterating over the document's own layer list. Only top-level
        // layers are listed; children of groups are not flattened into the array.
        std::vector<std::uint64_t> ids;
        ids.reserve(document->layers().size());
        for (const Layer& layer : document->layers()) {
            ids.push_back(layer.id());
        }
        QJSValue array = engine->newArray(static_cast<uint>(ids.size()));
        for (std::size_t i = 0; i < ids.size(); ++i) {
            array.setProperty(static_cast<quint32>(i), make_layer_value(host_, session_id_, ids[i]));
        }
        return array;
    });
}

QJSValue ScriptDocumentObject::active_layer() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const Document* document = read_document();
        // Undefined is returned both when no layer is active and when the stored id no longer
        // matches a layer, so a script does not receive an object for a missing layer.
        if (document == nullptr || !document->active_layer_id() || document->find_layer(*document->active_layer_id()) == nullptr) {
            return QJSValue();
        }
        return make_layer_value(host_, session_id_, *document->active_layer_id());
    });
}

void ScriptDocumentObject::set_active_layer(const QJSValue& value) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        // Changing the active layer goes directly to the document and does not call
        // prepare_mutation, unlike addLayer, which edits through write_document.
        Document* document = script_objects::session_document(host_, session_id_);
        if (document == nullptr) {
            host_.throw_js_error(host_text("The document is no longer open."));
            return;
        }
        const auto* layer = qobject_cast<ScriptLayerObject*>(value.toQObject());
        // The cast yields null for anything that is not a script layer object. The session must be
        // compared as well as the id, because an id alone does not say which document it came
        // from. The last test catches a layer that was removed while the script still held its
        // object.
        if (layer == nullptr || layer->session_id() != session_id_ ||
            std::as_const(*document).find_layer(layer->layer_id()) == nullptr) {
            host_.throw_js_error(host_text("activeLayer needs a layer of this document."));
            return;
        }
        const std::uint64_t layer_id = layer->layer_id();
        document->set_active_layer(layer_id);
        script_objects::reveal_layer_row(host_, session_id_, layer_id);
        host_.note_structure_changed(session_id_);
    });
}

QJSValue ScriptDocumentObject::selection() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        QJSEngine* engine = host_.engine();
        if (engine == nullptr) {
            return QJSValue();
        }
        // The selection object receives the session id rather than a document pointer, and no
        // check for an open document is made at this point.
        return engine->newQObject(new_script_object<ScriptSelectionObject>(host_, session_id_));
    });
}

bool ScriptDocumentObject::undo() {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> bool {
        if (read_document() == nullptr) {
            return false;
        }
        return host_.restore_session_history(session_id_, false);
    });
}

bool ScriptDocumentObject::redo() {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> bool {
        if (read_document() == nullptr) {
            return false;
        }
        return host_.restore_session_history(session_id_, true);
    });
}

QJSValue ScriptDocumentObject::getLayer(const QString& id) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const Document* document = read_document();
        if (document == nullptr) {
            return QJSValue();
        }
        const std::optional<std::uint64_t> value = script_id_from_text(id);
        // Text that is not a valid id and an id that matches no layer give the same error.
        // findLayer differs: a name without a match returns undefined and raises nothing.
        if (!value || document->find_layer(*value) == nullptr) {
            host_.throw_js_error(host_text("Unknown layer ID: %1").arg(id));
            return QJSValue();
        }
        return make_layer_value(host_, session_id_, *value);
    });
}

QJSValue ScriptDocumentObject::renderPreview(const QString& path, const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        if (path.isEmpty() || script_objects::path_holds_nul(path)) {
            host_.throw_js_error(host_text("A preview output path is required."));
            return QJSValue();
        }
        // Only undefined counts as omitted options. Null, arrays and plain values are refused
        // here, before any rendering starts.
        if (!options.isUndefined() && (!options.isObject() || options.isArray())) {
            host_.throw_js_error(host_text("Preview options must be an object."));
            return QJSValue();
        }
        QJSEngine* engine = host_.engine();
        if (engine == nullptr) {
            return QJSValue();
        }
        try {
            QJsonObject settings;
            try {
                settings = options.isUndefined() ? QJsonObject() : script_value_to_json(options).toObject();
            } catch (const ScriptValueError& error) {
                // The option that cannot be read stands as null, which the
                // preview refuses with that option's own message.
                settings = QJsonObject{{error.key(), QJsonValue()}};
            }
            QJsonObject description;
            // The host renders the image and fills description as an output argument. The path is
            // added only after the file has been written, so a returned object names a file that
            // was saved.
            const QImage image = host_.render_preview(session_id_, settings, description);
            try {
                write_qimage_file(image, path, "PNG");
            } catch (const std::exception& error) {
                host_.throw_js_error(
                    host_text("Could not save the preview: %1 (%2)").arg(path, file_failure_reason(error)));
                return QJSValue();
            }
            description.insert(QStringLiteral("path"), path);
            return engine->toScriptValue(description.toVariantMap());
        } catch (const std::bad_alloc&) {
            // This handler has to stand before the one for std::exception, from which bad_alloc
            // derives; otherwise running out of memory here would be reported as an ordinary
            // script error.
            throw;  // the member barrier names the member
        } catch (const std::exception& error) {
            host_.throw_js_error(QString::fromUtf8(error.what()));
            return QJSValue();
        }
    });
}

QJSValue ScriptDocumentObject::getPalette() {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const Document* document = read_document();
        QJSEngine* engine = host_.engine();
        if (document == nullptr || engine == nullptr) {
            // Having no palette is a normal answer, given as null rather than undefined and
            // without an error. The same value is returned when the document is closed, but then
            // read_document has already raised its error.
            return QJSValue(QJSValue::NullValue);
        }
        const std::optional<PaletteView> palette = document_palette(*document);
        if (!palette) {
            return QJSValue(QJSValue::NullValue);
        }
        const std::size_t count = palette->colors->size();
        QJSValue colors = engine->newArray(static_cast<uint>(count));
        QJSValue names = engine->newArray(static_cast<uint>(count));
        for (std::size_t i = 0; i < count; ++i) {
            const RgbColor c = (*palette->colors)[i];
            colors.setProperty(static_cast<quint32>(i), color_to_script_text(c.r, c.g, c.b));
            // The name list may be shorter than the color list. Missing names become empty
            // strings, so colors and names have the same length and can be walked with one index.
            const QString name = i < palette->names->size() ? QString::fromStdString((*palette->names)[i]) : QString();
            names.setProperty(static_cast<quint32>(i), name);
        }
        QJSValue object = engine->newObject();
        object.setProperty(QStringLiteral("colors"), colors);
        object.setProperty(QStringLiteral("names"), names);
        // The remaining fields describe the two palette sources separately. While editing is on,
        // the colors come from the edited palette, yet sourceBitDepth still reports the indexed
        // palette if there is one, or 0 if not. alphaThreshold is null when there is no edited
        // palette.
        object.setProperty(QStringLiteral("enabled"), document->palette_editing().has_value());
        object.setProperty(QStringLiteral("alphaThreshold"),
                           document->palette_editing() ? QJSValue(document->palette_editing()->alpha_threshold)
                                                       : QJSValue(QJSValue::NullValue));
        object.setProperty(QStringLiteral("sourceBitDepth"),
                           document->indexed_palette() ? static_cast<int>(document->indexed_palette()->index_bits) : 0);
        return object;
    });
}

// Checks all arguments first and calls the host once at the end, so a refused color, name or
// option leaves the document's palette as it was.
void ScriptDocumentObject::setPalette(const QJSValue& colors, const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        if (read_document() == nullptr) {
            return;
        }
        const QString colors_message = host_text("A palette needs 1 to 256 opaque colors.");
        // A value that is not an array counts as length 0, so it fails the same range test and
        // gets the same message as an empty array. The test also comes before reserve, which keeps
        // a huge array length from causing a huge allocation.
        const quint32 count = colors.isArray() ? colors.property(QStringLiteral("length")).toUInt() : 0;
        if (count < 1 || count > kMaxPaletteColors) {
            host_.throw_js_error(colors_message);
            return;
        }
        std::vector<RgbColor> palette;
        palette.reserve(count);
        for (quint32 i = 0; i < count; ++i) {
            const QJSValue element = colors.property(i);
            QColor color;
            // Palette entries store no alpha, so a color that is not fully opaque is refused
            // instead of silently losing its transparency.
            if (!element.isString() || !parse_color_text(element.toString(), color) || color.alpha() != 255) {
                host_.throw_js_error(colors_message);
                return;
            }
            palette.push_back(RgbColor{static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                                       static_cast<std::uint8_t>(color.blue())});
        }
        // Values used for options the caller leaves out. The names list stays empty in that case,
        // which is different from a given list, where the length must match the colors.
        bool enabled = true;
        std::uint8_t alpha_threshold = 128;
        std::vector<std::string> names;
        if (!options.isUndefined()) {
            if (!options.isObject() || options.isArray() || options.isNull()) {
                host_.throw_js_error(host_text("Palette options must be an object."));
                return;
            }
            QJSValueIterator keys(options);
            while (keys.hasNext()) {
                keys.next();
                const QString key = keys.name();
                const QJSValue value = keys.value();
                const QString invalid = host_text("Unknown or invalid palette option: %1").arg(key);
                if (key == QLatin1String("names")) {
                    // The number of names must equal the number of colors exactly: 16 colors with
                    // 15 names are refused. Use an empty string for a color without a name.
                    if (!value.isArray() || value.property(QStringLiteral("length")).toUInt() != count) {
                        host_.throw_js_error(invalid);
                        return;
                    }
                    names.clear();
                    names.reserve(count);
                    for (quint32 i = 0; i < count; ++i) {
                        const QJSValue name = value.property(i);
                        // Converted once so that the size limit applies to the bytes that are
                        // stored. The type is tested again below because a non-string gives an
                        // empty array here, which would otherwise pass as an empty name.
                        const QByteArray bytes = name.isString() ? name.toString().toUtf8() : QByteArray();
                        if (!name.isString() || bytes.size() > kMaxPaletteNameBytes || bytes.contains('\n') ||
                            bytes.contains('\r') || bytes.contains('\0')) {
                            host_.throw_js_error(host_text("Palette names must be single lines of at most 4096 UTF-8 bytes."));
                            return;
                        }
                        names.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
                    }
                } else if (key == QLatin1String("enabled")) {
                    if (!value.isBool()) {
                        host_.throw_js_error(invalid);
                        return;
                    }
                    enabled = value.toBool();
                } else if (key == QLatin1String("alphaThreshold")) {
                    if (!value.isNumber()) {
                        host_.throw_js_error(invalid);
                        return;
                    }
                    const double number = value.toNumber();
                    // The range must be proved before the cast, since converting an out-of-range
                    // double to an 8-bit integer is undefined in C++. For 127.5 the floor is 127,
                    // so it is refused; 0 and 255 pass, and 256, NaN and infinity do not.
                    if (!std::isfinite(number) || number != std::floor(number) || number < 0.0 || number > 255.0) {
                        host_.throw_js_error(host_text("Palette alphaThreshold must be an integer from 0 to 255."));
                        return;
                    }
                    alpha_threshold = static_cast<std::uint8_t>(number);
                } else {
                    host_.throw_js_error(invalid);
                    return;
                }
            }
        }
        (void)host_.set_session_palette(session_id_, std::move(palette), enabled, alpha_threshold, std::move(names));
    });
}

// Reads the file, turns its contents into script values and passes them to setPalette, then
// returns what getPalette reports. The file is read completely before the document is touched, so
// a read error changes nothing. A file with 300 colors is refused by setPalette's limit.
QJSValue ScriptDocumentObject::loadPalette(const QString& path, const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        if (read_document() == nullptr) {
            return QJSValue();
        }
        QJSEngine* engine = host_.engine();
        if (engine == nullptr) {
            return QJSValue();
        }
        if (script_objects::path_holds_nul(path)) {
            host_.throw_js_error(host_text("Could not load palette: %1").arg(script_objects::nul_path_reason()));
            return QJSValue();
        }
        palette_io::PaletteFileData file;
        try {
            file = palette_io::read_palette_file(to_filesystem_path(path));
        } catch (const std::bad_alloc&) {
            throw;  // the member barrier names the member
        } catch (const std::exception& error) {
            host_.throw_js_error(host_text("Could not load palette: %1").arg(host_text(error.what())));
            return QJSValue();
        }
        const std::size_t count = file.colors.size();
        QJSValue colors = engine->newArray(static_cast<uint>(count));
        for (std::size_t i = 0; i < count; ++i) {
            const RgbColor c = file.colors[i];
            colors.setProperty(static_cast<quint32>(i), color_to_script_text(c.r, c.g, c.b));
        }
        // The file's names fill in unless the caller gave names of its own;
        // anything that is not an object goes on as it is, for setPalette to refuse.
        QJSValue palette_options = options.isUndefined() ? engine->newObject() : options;
        if (palette_options.isObject() && !palette_options.isArray() &&
            !palette_options.hasProperty(QStringLiteral("names"))) {
            // The names are added to a copy, so the options object that belongs to the caller does
            // not gain a property it can see afterwards.
            QJSValue copy = engine->newObject();
            QJSValueIterator keys(palette_options);
            while (keys.hasNext()) {
                keys.next();
                copy.setProperty(keys.name(), keys.value());
            }
            QJSValue names = engine->newArray(static_cast<uint>(count));
            // The list is made exactly as long as the colors, as setPalette demands. A file with
            // three colors and two names yields those two and an empty string; surplus names are
            // dropped.
            for (std::size_t i = 0; i < count; ++i) {
                names.setProperty(static_cast<quint32>(i),
                                  i < file.names.size() ? QString::fromStdString(file.names[i]) : QString());
            }
            copy.setProperty(QStringLiteral("names"), names);
            palette_options = copy;
        }
        setPalette(colors, palette_options);
        // setPalette returns nothing, so a refusal shows only as the error pending in the engine.
        // Without this test the method would go on to read back a palette that was not replaced.
        if (engine->hasError()) {
            return QJSValue();
        }
        return getPalette();
    });
}

bool ScriptDocumentObject::savePalette(const QString& path, const QString& name) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> bool {
        const Document* document = read_document();
        if (document == nullptr) {
            return false;
        }
        if (!document_palette(*document)) {
            host_.throw_js_error(host_text("The document has no palette."));
            return false;
        }
        if (script_objects::path_holds_nul(path)) {
            host_.throw_js_error(
                host_text("Could not save palette: %1").arg(host_text("A palette file path is required")));
            return false;
        }
        // Cuts at both kinds of slash so that a dot in a folder name is not taken for the
        // extension. From C:\art.v2\warm.GPL the file name is warm.GPL and the suffix gpl;
        // art.v2/warm has no dot in its last part and gives an empty suffix.
        const QString file_name = path.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
        const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
        const QByteArray suffix = dot >= 0 ? file_name.mid(dot + 1).toLower().toUtf8() : QByteArray();
        const std::optional<palette_io::PaletteFileFormat> format =
            palette_io::palette_format_for_extension(std::string_view(suffix.constData(), suffix.size()));
        if (!format) {
            host_.throw_js_error(host_text("Use .pal, .gpl, .hex, .act, or .aco to save a palette."));
            return false;
        }
        // Dereferencing without a test relies on the palette check near the top of this method.
        // The view points into the document, and it is used for the write below straight away.
        const PaletteView palette = *document_palette(*document);
        // Kept in a local variable because the string_view passed to the writer only points at
        // these bytes and needs them alive during the call.
        const QByteArray palette_name = name.toUtf8();
        try {
            palette_io::write_palette_file(to_filesystem_path(path), *palette.colors, *format,
                                           std::string_view(palette_name.constData(), palette_name.size()),
                                           *palette.names);
        } catch (const std::bad_alloc&) {
            throw;  // the member barrier names the member
        } catch (const std::exception& error) {
            host_.throw_js_error(host_text("Could not save palette: %1").arg(host_text(error.what())));
            return false;
        }
        return true;
    });
}

QJSValue ScriptDocumentObject::addLayer(const QString& name) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        Document* document = write_document();
        if (document == nullptr) {
            return QJSValue();
        }
        const std::uint64_t id = document->allocate_layer_id();
        // An empty name is replaced by the localized word for a layer. The direction isolates are
        // removed because the text is stored as the layer's name and is not just shown on screen.
        const QString text = name.isEmpty() ? without_direction_isolates(host_text("Layer")) : name;
        try {
            // The layer starts with a default-constructed pixel buffer. It has to be in the
            // document before it is made active, and the host is told about the new structure only
            // once both steps have succeeded.
            document->add_layer(Layer(id, text.toStdString(), PixelBuffer()));
            document->set_active_layer(id);
        } catch (const std::bad_alloc&) {
            throw;  // the member barrier names the member
        } catch (const std::exception& error) {
            host_.throw_js_error(QString::fromUtf8(error.what()));
            return QJSValue();
        }
        host_.note_structure_changed(session_id_);
        return make_layer_value(host_, session_id_, id);
    });
}

QJSValue ScriptDocumentObject::importFilesAsLayers(const QJSValue& paths) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        if (read_document() == nullptr) {
            return QJSValue();
        }
        QStringList list;
        if (paths.isString()) {
            list.append(paths.toString());
        } else if (paths.isArray()) {
            const quint32 count = paths.property(QStringLiteral("length")).toUInt();
            for (quint32 i = 0; i < count; ++i) {
                const QJSValue element = paths.property(i);
                // One element that is not a string, or is empty, discards the whole list. The call
                // then fails with the usage error below before any file is imported, instead of
                // importing the valid part.
                if (!element.isString() || element.toString().isEmpty()) {
                    list.clear();
                    break;
                }
                list.append(element.toString());
            }
        }
        if (list.isEmpty()) {
            host_.throw_js_error(host_text("importFilesAsLayers needs a file path or a non-empty array of paths."));
            return QJSValue();
        }
        QString message;
        const std::vector<std::uint64_t> ids = host_.import_files_as_layers(session_id_, list, &message);
        QJSEngine* engine = host_.engine();
        if (ids.empty() || engine == nullptr) {
            host_.throw_js_error(message.isEmpty() ? host_text("No layers were added.") : message);
            return QJSValue();
        }
        QJSValue array = engine->newArray(static_cast<uint>(ids.size()));
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // The ids are returned in reverse of the order in which the host gives them: 7, 8, 9
            // becomes 9, 8, 7.
            array.setProperty(static_cast<quint32>(i), make_layer_value(host_, session_id_, ids[ids.size() - 1 - i]));
        }
        return array;
    });
}

QJSValue ScriptDocumentObject::addSmartObject(const QString& path, const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        if (read_document() == nullptr) {
            return QJSValue();
        }
        if (path.isEmpty() || script_objects::path_holds_nul(path)) {
            host_.throw_js_error(host_text("addSmartObject needs a file path."));
            return QJSValue();
        }
        ScriptEngineHost::SmartObjectParams params;
        // Null counts as omitted here, as undefined does, which is more lenient than renderPreview
        // and setPalette.
        if (!options.isUndefined() && !options.isNull()) {
            if (!options.isObject()) {
                host_.throw_js_error(
                    host_text("%1: unknown option %2.").arg(QStringLiteral("addSmartObject"), options.toString()));
                return QJSValue();
            }
            QJSValueIterator keys(options);
            while (keys.hasNext()) {
                keys.next();
                const QString key = keys.name();
                const QJSValue value = keys.value();
                // Maps a numeric option name to its field so that the five of them share one check
                // and one assignment. An option not given leaves its optional empty, so the host
                // can tell it apart from an explicit 0. A null pointer means that the key is not
                // numeric and goes on to the tests below.
                std::optional<double>* number = key == QLatin1String("x")        ? &params.x
                                                : key == QLatin1String("y")      ? &params.y
                                                : key == QLatin1String("width")  ? &params.width
                                                : key == QLatin1String("height") ? &params.height
                                                : key == QLatin1String("scale")  ? &params.scale
                                                                                 : nullptr;
                if (number != nullptr) {
                    if (!value.isNumber() || !std::isfinite(value.toNumber())) {
                        host_.throw_js_error(host_text("addSmartObject: %1 must be a finite number.").arg(key));
                        return QJSValue();
                    }
                    *number = value.toNumber();
                } else if (key == QLatin1String("name")) {
                    // The name and linked options are converted by JavaScript rules rather than
                    // checked by type, so a name of 12 becomes the text 12.
                    params.name = value.toString();
                } else if (key == QLatin1String("linked")) {
                    params.linked = value.toBool();
                } else {
                    host_.throw_js_error(
                        host_text("%1: unknown option %2.").arg(QStringLiteral("addSmartObject"), key));
                    return QJSValue();
                }
            }
        }
        QString message;
        const std::optional<std::uint64_t> id = host_.add_smart_object(session_id_, path, params, &message);
        // Failure with a message raises a script error; failure with an empty message returns
        // undefined and raises nothing here, so a caller should check the result.
        if (!id) {
            if (!message.isEmpty()) {
                host_.throw_js_error(message);
            }
            return QJSValue();
        }
        return make_layer_value(host_, session_id_, *id);
    });
}

QJSValue ScriptDocumentObject::findLayer(const QString& name) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const Document* document = read_document();
        if (document == nullptr) {
            return QJSValue();
        }
        std::uint64_t id = 0;
        // The name must match exactly, including case. find_layer_by_name covers nested layers
        // too, and id is used only when it reports a match, so the starting 0 does not reach the
        // script.
        if (!find_layer_by_name(document->layers(), name.toStdString(), id)) {
            return QJSValue();
        }
        return make_layer_value(host_, session_id_, id);
    });
}

}  // namespace velmor::ui
