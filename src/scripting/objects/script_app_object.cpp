/*
 * Turns script calls on the application into work for the host, the font, colour, PDF and screen
 * helpers, and the results back into script values. Documents travel as 64-bit session ids: the
 * host gives or takes an id, and make_document_value wraps it for the script. No document state is
 * kept here, so each call reads the host or the process-wide settings as they stand. Arguments are
 * checked before the host acts on them. A refusal is recorded with throw_js_error, which does not
 * leave the C++ function, so an explicit return of undefined or false has to follow it.
 */
#include "scripting/objects/script_app_object.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QJSEngine>
#include <QUrl>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/color/cmyk_working_space.h"
#include "scripting/objects/script_document_object.h"
#include "scripting/objects/script_values.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/script_engine_host.h"
#include "ui/dialogs/new_document_settings.h"
#include "ui/fonts/font_face_name_index.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/pdf/pdf_export_options.h"
#include "ui/pdf/pdf_image_import.h"
#include "ui/shell/color_preferences.h"
#include "ui/shell/display_hdr_info.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

using script_objects::ApiCall;
using script_objects::host_text;


// Longest side newDocument accepts, in pixels and inclusive: 30000 passes and 30001 is refused.
// The number is also written out in that method's error text, so the two have to change together.
constexpr int kMaxDocumentSide = 30000;


// A linear search through the ids the host reports at this moment. getDocument relies on it to
// refuse a well-formed number whose document has been closed or never existed.
bool session_is_open(ScriptEngineHost& host, std::int64_t id) {
    for (const std::int64_t open : host.session_ids()) {
        if (open == id) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Only a reference to the host is stored, so the host has to outlive this object.
ScriptAppObject::ScriptAppObject(ScriptEngineHost& host, QObject* parent) : QObject(parent), host_(host) {}

QString ScriptAppObject::version() const {
    ApiCall call(host_);
    return QCoreApplication::applicationVersion();
}

// Builds a new array on each read from one snapshot of the ids. A script that keeps the array will
// not see documents opened or closed later; it has to read the property again.
QJSValue ScriptAppObject::documents() const {
    ApiCall call(host_);
    QJSEngine* engine = host_.engine();
    if (engine == nullptr) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    const std::vector<std::int64_t> ids = host_.session_ids();
    QJSValue list = engine->newArray(static_cast<uint>(ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        list.setProperty(static_cast<quint32>(i), make_document_value(host_, ids[i]));
    }
    return list;
}

// Session id 0 stands for no document, here as in open and newDocument, so it must never be
// wrapped as a value.
QJSValue ScriptAppObject::active_document() const {
    ApiCall call(host_);
    const std::int64_t id = host_.active_session_id();
    if (id == 0) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    return make_document_value(host_, id);
}

bool ScriptAppObject::undo_enabled() const {
    ApiCall call(host_);
    return host_.undo_enabled();
}

// Only switching off is refused in a connector session. Switching on goes through to the host in
// either case, and a refused call leaves the setting as it was.
void ScriptAppObject::set_undo_enabled(bool enabled) {
    ApiCall call(host_);
    if (!enabled && host_.connector_automation()) {
        host_.throw_js_error(host_text("Undo history cannot be disabled in a connector session."));
        return;
    }
    host_.set_undo_enabled(enabled);
}

// The id arrives as text, which keeps every 64-bit value exact; a script number loses whole-number
// precision above 2^53. A closed document and malformed text raise the same error.
QJSValue ScriptAppObject::getDocument(const QString& id) {
    ApiCall call(host_);
    const QByteArray text = id.toLatin1();
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), value, 10);
    // The whole text has to be one decimal number: "12" passes, while "12a" stops the parser
    // before the end, and "+12" or " 12" fails at the first character. An overflowing number sets
    // the error code. The session lookup stands last so that it only sees a fully parsed value.
    if (id.isEmpty() || error != std::errc() || end != text.constData() + text.size() ||
        !session_is_open(host_, value)) {
        host_.throw_js_error(host_text("Unknown document ID: %1").arg(id));
        return QJSValue(QJSValue::UndefinedValue);
    }
    return make_document_value(host_, value);
}

// Refusals come in a fixed order: a NUL in the path, then the memory estimate, then the attempt to
// open. The first two stop before the host is asked to open anything.
QJSValue ScriptAppObject::open(const QString& path) {
    ApiCall call(host_);
    if (script_objects::path_holds_nul(path)) {
        host_.throw_js_error(host_text("Could not open %1").arg(script_objects::shown_path(path)) +
                             QStringLiteral(": ") + script_objects::nul_path_reason());
        return QJSValue(QJSValue::UndefinedValue);
    }
    // The window decodes the whole file at once: its pixels, at least RGBA
    // with 8 bits, are checked before.
    if (const QString refusal = host_.image_file_memory_refusal(path, 4); !refusal.isEmpty()) {
        host_.throw_js_error(refusal);
        return QJSValue(QJSValue::UndefinedValue);
    }
    const std::int64_t id = host_.open_document_file(path);
    if (id == 0) {
        // The reason is read from the window straight after the failed attempt, since it describes
        // the last failure. It may be empty, and then the message ends after the path with no
        // dangling colon.
        const QString reason = host_.window().last_open_failure();
        const QString refusal = host_text("Could not open %1").arg(QDir::toNativeSeparators(path));
        host_.throw_js_error(reason.isEmpty() ? refusal : refusal + QStringLiteral(": ") + reason);
        return QJSValue(QJSValue::UndefinedValue);
    }
    return make_document_value(host_, id);
}

// Lists the images without opening any document. A file that cannot be read raises an error, while
// a readable one with no images gives an empty array.
QJSValue ScriptAppObject::pdfImages(const QString& path) {
    ApiCall call(host_);
    if (script_objects::path_holds_nul(path)) {
        host_.throw_js_error(host_text("Could not open %1").arg(script_objects::shown_path(path)) +
                             QStringLiteral(": ") + script_objects::nul_path_reason());
        return QJSValue(QJSValue::UndefinedValue);
    }
    QString error;
    const std::optional<std::vector<PdfImageSummary>> images = list_pdf_images(path, {}, &error);
    if (!images) {
        const QString refusal = host_text("Could not open %1").arg(QDir::toNativeSeparators(path));
        host_.throw_js_error(error.isEmpty() ? refusal : refusal + QStringLiteral(": ") + error);
        return QJSValue(QJSValue::UndefinedValue);
    }
    QJSEngine* engine = host_.engine();
    if (engine == nullptr) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    QJSValue list = engine->newArray(static_cast<uint>(images->size()));
    for (std::size_t i = 0; i < images->size(); ++i) {
        const PdfImageSummary& image = (*images)[i];
        QJSValue entry = engine->newObject();
        // The number is the position in this list counted from 1, and openPdfImages takes the same
        // numbering: the third entry has i = 2 and is reported as 3. The page is stored from zero
        // and shifted in the same way.
        entry.setProperty(QStringLiteral("number"), static_cast<double>(i + 1));
        entry.setProperty(QStringLiteral("page"), static_cast<double>(image.page) + 1);
        entry.setProperty(QStringLiteral("width"), static_cast<double>(image.width));
        entry.setProperty(QStringLiteral("height"), static_cast<double>(image.height));
        entry.setProperty(QStringLiteral("type"), image.jpeg ? QStringLiteral("jpeg") : QStringLiteral("png"));
        entry.setProperty(QStringLiteral("hasMask"), image.has_mask);
        list.setProperty(static_cast<quint32>(i), entry);
    }
    return list;
}

// The numbers are checked in full before the path is looked at, so one bad element means nothing
// is opened. The result holds document values in the order the host returned their ids.
QJSValue ScriptAppObject::openPdfImages(const QString& path, const QJSValue& numbers, const QJSValue& options) {
    ApiCall call(host_);
    QJSEngine* engine = host_.engine();
    if (engine == nullptr) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    // The option follows script truthiness, so 1 or a non-empty string switches it on too. This
    // differs from the flags of exportPdf, which take real booleans only.
    const bool layer_masks = options.isObject() && options.property(QStringLiteral("transparencyAsLayerMask")).toBool();
    // Left empty when numbers is undefined or null, which the host takes as a request for all
    // images. An empty vector must therefore not reach it for any other reason.
    std::vector<int> indices;
    if (!numbers.isUndefined() && !numbers.isNull()) {
        const QString refused = host_text("openPdfImages numbers must be whole numbers from 1.");
        if (!numbers.isArray()) {
            host_.throw_js_error(refused);
            return QJSValue(QJSValue::UndefinedValue);
        }
        const quint32 length = numbers.property(QStringLiteral("length")).toUInt();
        for (quint32 i = 0; i < length; ++i) {
            const QJSValue element = numbers.property(i);
            const std::optional<int> number = element.isNumber() ? script_int(element.toNumber()) : std::nullopt;
            // Comparing the converted int with the original number refuses fractions: 2.5 can
            // equal no int. It also refuses NaN, which is unequal to everything. Zero and negative
            // numbers fail the last test, so the subtraction below cannot go under 0.
            if (!number || *number != element.toNumber() || *number < 1) {
                host_.throw_js_error(refused);
                return QJSValue(QJSValue::UndefinedValue);
            }
            // From one-based to zero-based, keeping the caller's order and duplicates: [3, 1, 1]
            // becomes 2, 0, 0.
            indices.push_back(*number - 1);
        }
        // An explicit empty array asks for no images. Without this return it would look like an
        // omitted argument and open all of them.
        if (indices.empty()) {
            return engine->newArray(0);
        }
    }
    if (script_objects::path_holds_nul(path)) {
        host_.throw_js_error(host_text("Could not open %1").arg(script_objects::shown_path(path)) +
                             QStringLiteral(": ") + script_objects::nul_path_reason());
        return QJSValue(QJSValue::UndefinedValue);
    }
    QString error;
    const std::vector<std::int64_t> ids = host_.open_pdf_images(path, indices, layer_masks, &error);
    // No ids together with an error text is a failure and throws. No ids without a text is an
    // ordinary empty result and gives an empty array.
    if (ids.empty()) {
        if (!error.isEmpty()) {
            host_.throw_js_error(host_text("Could not open %1").arg(QDir::toNativeSeparators(path)) +
                                 QStringLiteral(": ") + error);
            return QJSValue(QJSValue::UndefinedValue);
        }
        return engine->newArray(0);
    }
    QJSValue list = engine->newArray(static_cast<uint>(ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        list.setProperty(static_cast<quint32>(i), make_document_value(host_, ids[i]));
    }
    return list;
}

// Resolves the documents, then the path, then the options, and calls the host only when all of
// them hold. Every refusal raises a script error and returns false, so true means the host
// reported success.
bool ScriptAppObject::exportPdf(const QJSValue& documents, const QString& path, const QJSValue& options) {
    ApiCall call(host_);
    // Gives nullopt for plain values and for objects of another class, because the cast yields
    // null for both. The callers need no type test of their own.
    const auto session_of = [](const QJSValue& value) -> std::optional<std::int64_t> {
        const auto* document = qobject_cast<ScriptDocumentObject*>(value.toQObject());
        return document != nullptr ? std::optional(document->session_id()) : std::nullopt;
    };
    std::vector<std::int64_t> ids;
    bool refused = false;
    // The loop ends at the first element that is not a document, and the whole call is then
    // refused instead of exporting the rest. Order and duplicates are kept, so the same document
    // listed twice is passed twice.
    if (documents.isArray()) {
        const quint32 length = documents.property(QStringLiteral("length")).toUInt();
        for (quint32 i = 0; i < length && !refused; ++i) {
            const std::optional<std::int64_t> id = session_of(documents.property(i));
            refused = !id.has_value();
            if (id) {
                ids.push_back(*id);
            }
        }
    } else if (const std::optional<std::int64_t> id = session_of(documents)) {
        ids.push_back(*id);
    }
    // An empty ids list covers both an empty array and a single argument that is not a document;
    // refused covers a bad element after good ones, when ids is not empty.
    if (refused || ids.empty()) {
        host_.throw_js_error(host_text("exportPdf needs one open document or an array of them."));
        return false;
    }
    // Trimming serves this test only. The path goes to the host exactly as given, including spaces
    // at its ends.
    if (path.trimmed().isEmpty()) {
        host_.throw_js_error(host_text("exportPdf needs an output path."));
        return false;
    }
    // Starts from the struct's defaults, and an option the script leaves out keeps its default.
    PdfExportOptions pdf;
    if (options.isObject()) {
        // Reads one boolean option and applies it only if it is a real boolean. A 1 or the string
        // "false" is passed over without an error, so it cannot flip a setting through truthiness.
        const auto flag = [&](const char* key, auto apply) {
            const QJSValue value = options.property(QLatin1String(key));
            if (value.isBool()) {
                apply(value.toBool());
            }
        };
        // The same for strings: a value of another type counts as not given. A string that is
        // present but unknown is refused by the callers below.
        const auto text = [&](const char* key) {
            const QJSValue value = options.property(QLatin1String(key));
            return value.isString() ? std::optional(value.toString()) : std::nullopt;
        };
        flag("lossless", [&](bool on) { pdf.lossless = on; });
        flag("editableLayers", [&](bool on) { pdf.editable_layers = on; });
        flag("missingFontsAsImages", [&](bool on) { pdf.missing_fonts_as_images = on; });
        // Has to stay ahead of the pages option, which writes the same field and wins when both
        // are given: {artboardPages: true, pages: "canvas"} ends as canvas.
        flag("artboardPages", [&](bool on) { pdf.page_source = on ? PdfPageSource::artboards : PdfPageSource::canvas; });
        if (const std::optional<QString> pages = text("pages")) {
            const std::optional<PdfPageSource> source = pdf_page_source_from_token(*pages);
            if (!source) {
                host_.throw_js_error(host_text("exportPdf pages must be \"artboards\", \"groups\" or \"canvas\"."));
                return false;
            }
            pdf.page_source = *source;
        }
        flag("keepOriginalImageData", [&](bool on) { pdf.keep_original_images = on; });
        flag("searchableText", [&](bool on) { pdf.searchable_text = on; });
        if (const std::optional<QString> quality = text("imageQuality")) {
            // Works on the options already filled in above, after the lossless flag, so the order
            // matters where both concern image compression.
            if (!apply_pdf_image_quality(*quality, pdf)) {
                host_.throw_js_error(
                    host_text("exportPdf imageQuality must be \"lossless\", \"high\", \"medium\", or \"low\"."));
                return false;
            }
        }
    }
    QString error;
    if (!host_.export_sessions_to_pdf(ids, path, pdf, &error)) {
        host_.throw_js_error(host_text("Could not export %1: %2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    return true;
}

// Name and colour mode are checked before the document is created, so a wrong option leaves no new
// document behind.
QJSValue ScriptAppObject::newDocument(double width_value, double height_value, const QJSValue& options) {
    ApiCall call(host_);
    QString name;
    bool cmyk_proof = false;
    if (options.isObject()) {
        const QJSValue given_name = options.property(QStringLiteral("name"));
        // Undefined and null both mean no name was given, and an empty name goes to the host. A
        // name that is given but has nothing left after sanitizing is refused, and so is a value
        // that yields no text.
        if (!given_name.isUndefined() && !given_name.isNull()) {
            name = sanitized_new_document_name(script_text(given_name).value_or(QString()));
            if (name.isEmpty()) {
                host_.throw_js_error(host_text("newDocument name must hold a character a file name can use."));
                return QJSValue(QJSValue::UndefinedValue);
            }
        }
        const QJSValue mode = options.property(QStringLiteral("colorMode"));
        if (!mode.isUndefined() && !mode.isNull()) {
            const QString token = script_text(mode).value_or(QString());
            if (token == QLatin1String("cmykProof")) {
                const auto space = working_cmyk_space();
                // A proof needs a real profile, so this is settled before creation. The proof
                // itself is set further down, because it needs the id of the new session.
                if (!space || !space->has_profile()) {
                    host_.throw_js_error(host_text("CMYK Proof needs a CMYK profile. Choose one in Preferences."));
                    return QJSValue(QJSValue::UndefinedValue);
                }
                cmyk_proof = true;
            } else if (token != QLatin1String("rgb")) {
                host_.throw_js_error(host_text("newDocument colorMode must be \"rgb\" or \"cmykProof\"."));
                return QJSValue(QJSValue::UndefinedValue);
            }
        }
    }
    // A size that does not convert to an int becomes 0, which the range test below refuses.
    // Nothing wraps round into a plausible size.
    const int width = script_int(width_value).value_or(0);
    const int height = script_int(height_value).value_or(0);
    const bool sized = width >= 1 && width <= kMaxDocumentSide && height >= 1 && height <= kMaxDocumentSide;
    // Four bytes for each pixel. The product is formed in 64 bits because the largest size, 30000
    // x 30000 x 4 = 3,600,000,000, exceeds a 32-bit int. The range test comes first, so only sizes
    // within the limits are multiplied.
    if (sized && !host_.check_script_memory(std::int64_t{width} * height * 4)) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    // A size out of range skips the host and takes the value 0, the same one that marks a failed
    // creation, so both end in the error below.
    const std::int64_t id = sized ? host_.create_document(width, height, name) : 0;
    if (id == 0) {
        host_.throw_js_error(host_text("newDocument needs a size between 1 and 30000."));
        return QJSValue(QJSValue::UndefinedValue);
    }
    if (cmyk_proof) {
        const QString error = host_.set_session_cmyk_proof(id, true);
        if (!error.isEmpty()) {
            host_.throw_js_error(error);
            return QJSValue(QJSValue::UndefinedValue);
        }
    }
    return make_document_value(host_, id);
}

void ScriptAppObject::alert(const QString& text) {
    ApiCall call(host_);
    host_.show_alert(text);
}

// Cancelling gives null and accepting an empty field gives an empty string, so a script can tell
// the two apart. The accepted flag decides this, not the text.
QJSValue ScriptAppObject::prompt(const QString& text, const QString& defaultValue) {
    ApiCall call(host_);
    bool accepted = false;
    const QString answer = host_.show_prompt(text, defaultValue, &accepted);
    if (!accepted) {
        return QJSValue(QJSValue::NullValue);
    }
    return QJSValue(answer);
}

QString ScriptAppObject::chooseFolder(const QString& title) {
    ApiCall call(host_);
    return host_.choose_folder(title);
}

QString ScriptAppObject::chooseOpenFile(const QString& title, const QString& filter) {
    ApiCall call(host_);
    return host_.choose_open_file(title, filter);
}

QString ScriptAppObject::chooseSaveFile(const QString& title, const QString& filter) {
    ApiCall call(host_);
    return host_.choose_save_file(title, filter);
}

bool ScriptAppObject::runCommand(const QString& commandId) {
    ApiCall call(host_);
    return host_.run_app_command(commandId);
}

QStringList ScriptAppObject::commandIds() {
    ApiCall call(host_);
    return host_.app_command_ids();
}

QJSValue ScriptAppObject::listFonts() {
    ApiCall call(host_);
    QJSEngine* engine = host_.engine();
    if (engine == nullptr) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    // Has to run before the font database is queried, or the list could lack the families this
    // call loads.
    ensure_headless_system_fonts_loaded();
    const QStringList families = font_families_without_foundries(QFontDatabase::families());
    QJSValue list = engine->newArray();
    // Counts the entries written, not the families visited. Private families are skipped, and
    // using the loop position instead would leave holes in the script array.
    quint32 index = 0;
    for (const QString& family : families) {
        if (QFontDatabase::isPrivateFamily(family)) {
            continue;
        }
        QJSValue entry = engine->newObject();
        entry.setProperty(QStringLiteral("family"), family);
        entry.setProperty(QStringLiteral("styles"), engine->toScriptValue(QFontDatabase::styles(family)));
        QStringList systems;
        for (const QFontDatabase::WritingSystem system : QFontDatabase::writingSystems(family)) {
            systems.append(QFontDatabase::writingSystemName(system));
        }
        entry.setProperty(QStringLiteral("writingSystems"), engine->toScriptValue(systems));
        list.setProperty(index++, entry);
    }
    return list;
}

// Both parts are percent-encoded, so a "/" or "|" inside them cannot be mistaken for the
// separators: script key "a/b" with title "X|Y" gives "scriptWindowPositions/a%2Fb|X%7CY". The
// encoded bytes are plain ASCII, so reading them as Latin-1 loses nothing, whatever the title's
// language.
QString script_window_position_key(const QString& script_key, const QString& window_title) {
    return QStringLiteral("scriptWindowPositions/") + QString::fromLatin1(QUrl::toPercentEncoding(script_key)) +
           QLatin1Char('|') + QString::fromLatin1(QUrl::toPercentEncoding(window_title));
}

// The returned object is a copy of the settings at this moment. Writing to it does not change the
// working space, and a later change of profile shows only on the next read.
QJSValue ScriptAppObject::cmyk_profile() const {
    ApiCall call(host_);
    QJSEngine* engine = host_.engine();
    if (engine == nullptr) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    const std::shared_ptr<const CmykWorkingSpace> space = working_cmyk_space();
    QJSValue profile = engine->newObject();
    profile.setProperty(QStringLiteral("name"), QString::fromStdString(space->profile_description()));
    profile.setProperty(QStringLiteral("hasProfile"), space->has_profile());
    // A string_view need not end in a NUL, so its length is passed along with the data.
    const std::string_view intent = rendering_intent_token(space->intent());
    profile.setProperty(QStringLiteral("intent"),
                        QString::fromLatin1(intent.data(), static_cast<qsizetype>(intent.size())));
    profile.setProperty(QStringLiteral("blackPointCompensation"), space->black_point_compensation());
    return profile;
}

// The engine is tested before the colour is parsed. The result depends on the current working
// space, so the same colour can give other percentages after a profile change. Any alpha in the
// parsed colour plays no part.
QJSValue ScriptAppObject::colorToCmyk(const QString& color) {
    ApiCall call(host_);
    QJSEngine* engine = host_.engine();
    QColor parsed;
    if (engine == nullptr || !parse_color(host_, color, parsed)) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    const RgbColor rgb{static_cast<std::uint8_t>(parsed.red()), static_cast<std::uint8_t>(parsed.green()),
                       static_cast<std::uint8_t>(parsed.blue())};
    const CmykPercent cmyk = working_cmyk_space()->cmyk_from_rgb(rgb);
    QJSValue result = engine->newObject();
    result.setProperty(QStringLiteral("c"), cmyk.cyan);
    result.setProperty(QStringLiteral("m"), cmyk.magenta);
    result.setProperty(QStringLiteral("y"), cmyk.yellow);
    result.setProperty(QStringLiteral("k"), cmyk.black);
    return result;
}

// False has two meanings here: the colour lies outside the gamut, or it could not be parsed.
bool ScriptAppObject::colorInCmykGamut(const QString& color) {
    ApiCall call(host_);
    QColor parsed;
    if (!parse_color(host_, color, parsed)) {
        return false;
    }
    // Null means there is no transform to test against, and the colour then counts as printable.
    const std::shared_ptr<const CmykProofTransform> check = cmyk_gamut_check();
    if (check == nullptr) {
        return true;
    }
    return !check->out_of_gamut(RgbColor{static_cast<std::uint8_t>(parsed.red()),
                                         static_cast<std::uint8_t>(parsed.green()),
                                         static_cast<std::uint8_t>(parsed.blue())});
}

// Takes raw script values so that an omitted argument or a string such as "50" is refused instead
// of being converted to a number.
QJSValue ScriptAppObject::cmykToColor(const QJSValue& cyan, const QJSValue& magenta, const QJSValue& yellow,
                                      const QJSValue& black) {
    ApiCall call(host_);
    std::array<double, 4> values{};
    // This order has to match the fields of CmykPercent, which is filled by position below.
    const std::array<const QJSValue*, 4> inputs{&cyan, &magenta, &yellow, &black};
    for (std::size_t index = 0; index < inputs.size(); ++index) {
        const QJSValue& input = *inputs[index];
        const double value = input.isNumber() ? input.toNumber() : std::nan("");
        // Written as a negated range test because NaN fails every comparison: non-numbers, turned
        // into NaN above, and real NaN values are caught together with -1 or 100.5. Testing for
        // below 0 or above 100 would let NaN through.
        if (!(value >= 0.0 && value <= 100.0)) {
            host_.throw_js_error(host_text("CMYK values are percentages from 0 to 100"));
            return QJSValue(QJSValue::UndefinedValue);
        }
        values[index] = value;
    }
    const RgbColor rgb = working_cmyk_space()->rgb_from_cmyk(CmykPercent{values[0], values[1], values[2], values[3]});
    return QJSValue(QColor(rgb.r, rgb.g, rgb.b).name(QColor::HexRgb));
}

// Queries the screens on each call and keeps the order the query returns. The entries are plain
// copies, so a script has to call again after a display change.
QJSValue ScriptAppObject::displayInfo() {
    ApiCall call(host_);
    QJSEngine* engine = host_.engine();
    if (engine == nullptr) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    // An unknown brightness becomes null, so a script can tell it from a measured 0.
    const auto optional_nits = [](const std::optional<double>& nits) {
        return nits.has_value() ? QJSValue(*nits) : QJSValue(QJSValue::NullValue);
    };
    const std::vector<ScreenHdrInfo> screens = query_display_hdr_info();
    QJSValue list = engine->newArray(static_cast<uint>(screens.size()));
    quint32 index = 0;
    for (const ScreenHdrInfo& info : screens) {
        QJSValue screen = engine->newObject();
        screen.setProperty(QStringLiteral("name"), info.name);
        screen.setProperty(QStringLiteral("x"), info.geometry.x());
        screen.setProperty(QStringLiteral("y"), info.geometry.y());
        screen.setProperty(QStringLiteral("width"), info.geometry.width());
        screen.setProperty(QStringLiteral("height"), info.geometry.height());
        screen.setProperty(QStringLiteral("devicePixelRatio"), info.device_pixel_ratio);
        screen.setProperty(QStringLiteral("primary"), info.primary);
        screen.setProperty(QStringLiteral("hdrQueried"), info.hdr.queried);
        screen.setProperty(QStringLiteral("hdrEnabled"), info.hdr.hdr_enabled);
        screen.setProperty(QStringLiteral("headroom"), info.hdr.headroom);
        screen.setProperty(QStringLiteral("potentialHeadroom"), info.hdr.potential_headroom);
        screen.setProperty(QStringLiteral("sdrWhiteNits"), optional_nits(info.hdr.sdr_white_nits));
        screen.setProperty(QStringLiteral("peakNits"), optional_nits(info.hdr.peak_nits));
        screen.setProperty(QStringLiteral("fullFrameNits"), optional_nits(info.hdr.full_frame_nits));
        screen.setProperty(QStringLiteral("minNits"), optional_nits(info.hdr.min_nits));
        screen.setProperty(QStringLiteral("remoteSession"), info.hdr.remote_session);
        list.setProperty(index++, screen);
    }
    return list;
}

}  // namespace velmor::ui
