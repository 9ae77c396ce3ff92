// The document object's saving, exporting and session members.

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QSize>
#include <QJSValueIterator>
#include <QJSEngine>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "scripting/objects/script_document_object.h"
#include "scripting/objects/script_save_options.h"
#include "scripting/objects/script_values.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/script_engine_host.h"
#include "ui/export/image_save_options.h"
#include "ui/export/web_export_decode.h"
#include "ui/export/web_export_preview_engine.h"
#include "ui/export/web_export_settings.h"

namespace velmor::ui {

namespace {

using script_objects::ApiCall;
using script_objects::host_text;



// The choices of an animated export.
struct AnimationChoices {
    // The defaults apply to whatever the script leaves out, except loop_count, which
    // export_animation first sets from the document's stored metadata.
    int quality = 75;
    bool lossless = false;
    int frame_delay_ms = 100;
    int loop_count = 0;
    bool keep_earlier_frames = false;
};

// The loop count stored with the document under the key: 0 when absent or
// not a 32-bit whole number, else clamped to 0..65535.
int stored_loop_count(const Document& document, const std::string& key) {
    const auto& entries = document.metadata().text_entries;
    const auto found = entries.find(key);
    if (found == entries.end()) {
        return 0;
    }
    const std::string& text = found->second;
    std::int32_t value = 0;
    // from_chars skips no leading spaces and takes no plus sign, and the test of end refuses
    // trailing characters. So "12x" and a number too large for 32 bits both give 0, while "-3"
    // parses and is clamped to 0, and "70000" becomes 65535.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc() || end != text.data() + text.size()) {
        return 0;
    }
    return std::clamp(value, 0, 65535);
}

// Accepts 0 to max inclusive, and only real script numbers: the string "5", 2.5, NaN and infinity
// are refused. The callers rely on this check to make the later toInt exact, so max has to fit an
// int.
bool whole_in(const QJSValue& value, double max) {
    if (!value.isNumber()) {
        return false;
    }
    const double number = value.toNumber();
    return std::isfinite(number) && number >= 0 && number <= max && number == std::floor(number);
}

// Quality and lossless are copied for PNG too, where they still hold their defaults because
// export_animation refuses those keys. The loop count goes to one format's field only, and the
// other keeps its value.
void store_animation_choices(const AnimationChoices& choices, bool webp, ImageSaveOptions& options) {
    options.webp_quality = choices.quality;
    options.webp_lossless = choices.lossless;
    options.animation_frame_delay_ms = choices.frame_delay_ms;
    options.animation_keep_earlier_frames = choices.keep_earlier_frames;
    if (webp) {
        options.webp_loop_count = choices.loop_count;
    } else {
        options.png_loop_count = choices.loop_count;
    }
}

}  // namespace

// Checks the path, collects the choices from defaults, stored metadata and script options in that
// order, then hands one record to the host. It only reads the document, so no undo step is taken.
bool ScriptDocumentObject::export_animation(bool webp, const QString& path, const QJSValue& options) {
    // The bracket has to be open before read_document, which raises its error inside it.
    ApiCall call(host_);
    const Document* document = read_document();
    if (document == nullptr) {
        return false;
    }
    // suffix() is the part after the last dot, so "a.b.WEBP" gives "webp" once lowered and is
    // accepted.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool suffix_fits =
        webp ? suffix == QLatin1String("webp") : suffix == QLatin1String("png") || suffix == QLatin1String("apng");
    if (path.trimmed().isEmpty() || !suffix_fits || script_objects::path_holds_nul(path)) {
        host_.throw_js_error(webp ? host_text("exportAnimatedWebp needs a .webp output path.")
                                  : host_text("exportAnimatedPng needs a .png or .apng output path."));
        return false;
    }
    AnimationChoices choices;
    // Read before the options, so that a loopCount from the script overrides the value stored with
    // the document.
    choices.loop_count = stored_loop_count(*document, webp ? "webp.loop_count" : "apng.loop_count");
    if (!options.isUndefined()) {
        // A script array also counts as an object, so it needs its own test. Null is refused as
        // well; only undefined means no options.
        if (!options.isObject() || options.isArray() || options.isNull()) {
            host_.throw_js_error(webp ? host_text("exportAnimatedWebp options must be an object.")
                                      : host_text("exportAnimatedPng options must be an object."));
            return false;
        }
        QJSValueIterator it(options);
        while (it.hasNext()) {
            it.next();
            const QString key = it.name();
            const QJSValue value = it.value();
            bool accepted = false;
            // A known key with an unfit value falls through to the same refusal as an unknown key.
            // For example, quality 101 is refused for WebP, and any quality at all for PNG.
            if (webp && key == QLatin1String("quality") && whole_in(value, 100)) {
                choices.quality = value.toInt();
                accepted = true;
            } else if (webp && key == QLatin1String("lossless") && value.isBool()) {
                choices.lossless = value.toBool();
                accepted = true;
            } else if (key == QLatin1String("frameDelayMs") && whole_in(value, 16777215)) {
                choices.frame_delay_ms = value.toInt();
                accepted = true;
            } else if (key == QLatin1String("loopCount") && whole_in(value, 65535)) {
                choices.loop_count = value.toInt();
                accepted = true;
            } else if (key == QLatin1String("keepEarlierFrames") && value.isBool()) {
                choices.keep_earlier_frames = value.toBool();
                accepted = true;
            }
            // The first refused key ends the call. The export comes after the loop, so nothing has
            // been written by then.
            if (!accepted) {
                host_.throw_js_error(webp ? host_text("exportAnimatedWebp: invalid option %1.").arg(key)
                                          : host_text("exportAnimatedPng: invalid option %1.").arg(key));
                return false;
            }
        }
    }
    // Starts from a fresh record rather than the session's save options, so fields not set by
    // store_animation_choices keep the defaults of ImageSaveOptions.
    ImageSaveOptions record;
    store_animation_choices(choices, webp, record);
    QString error;
    const bool written = webp ? host_.export_session_animated_webp(session_id_, path, record, &error)
                              : host_.export_session_animated_png(session_id_, path, record, &error);
    if (!written) {
        host_.throw_js_error(error);
    }
    return written;
}

bool ScriptDocumentObject::exportAnimatedWebp(const QString& path, const QJSValue& options) {
    return export_animation(true, path, options);
}

bool ScriptDocumentObject::exportAnimatedPng(const QString& path, const QJSValue& options) {
    return export_animation(false, path, options);
}

// Shared by saveAs and exportAs; method is the script name used in error texts, and export_copy
// tells the host which of the two was asked for.
bool ScriptDocumentObject::save_to_path(const QString& method, const QString& path, const QJSValue& options,
                                        bool export_copy) {
    ApiCall call(host_);
    if (read_document() == nullptr) {
        return false;
    }
    if (path.trimmed().isEmpty() || script_objects::path_holds_nul(path)) {
        host_.throw_js_error(host_text("%1 needs an output path.").arg(method));
        return false;
    }
    // Stays empty when the script passes no options, which the host can tell apart from a filled
    // record.
    std::optional<ImageSaveOptions> record;
    if (!options.isUndefined()) {
        // The script's options are laid over the session's own, so the record starts from those
        // and not from defaults.
        record = host_.save_options_for_session(session_id_);
        if (!record) {
            return false;
        }
        // An empty message means the options were accepted; any other text is raised as the error
        // before anything is saved.
        const QString message = apply_script_image_save_options(method, QFileInfo(path).suffix(), options, *record);
        if (!message.isEmpty()) {
            host_.throw_js_error(message);
            return false;
        }
    }
    return host_.save_session_to_path(session_id_, path, std::move(record), export_copy);
}

bool ScriptDocumentObject::saveAs(const QString& path, const QJSValue& options) {
    return save_to_path(QStringLiteral("saveAs"), path, options, false);
}

bool ScriptDocumentObject::exportAs(const QString& path, const QJSValue& options) {
    return save_to_path(QStringLiteral("exportAs"), path, options, true);
}

QJSValue ScriptDocumentObject::encodeForWeb(const QString& format, const QJSValue& options) {
    ApiCall call(host_);
    const Document* document = read_document();
    QJSEngine* engine = host_.engine();
    if (document == nullptr || engine == nullptr) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    const std::optional<WebExportFormat> chosen = web_export_format_from_key(format);
    if (!chosen.has_value()) {
        QStringList keys;
        // The list in the message is built from the offered formats, so it follows that list when
        // it changes.
        for (const WebExportFormat offered : web_export_formats()) {
            keys << QLatin1Char('"') + web_export_format_key(offered) + QLatin1Char('"');
        }
        host_.throw_js_error(host_text("encodeForWeb: format must be one of %1.").arg(keys.join(QStringLiteral(", "))));
        return QJSValue(QJSValue::UndefinedValue);
    }
    std::optional<ImageSaveOptions> record = host_.save_options_for_session(session_id_);
    if (!record) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    // There is no output path here, so the chosen format's extension stands in for the file suffix
    // when the options are checked.
    const QString extension = web_export_extension(*chosen);
    if (!options.isUndefined()) {
        const QString message =
            apply_script_image_save_options(QStringLiteral("encodeForWeb"), extension, options, *record);
        if (!message.isEmpty()) {
            host_.throw_js_error(message);
            return QJSValue(QJSValue::UndefinedValue);
        }
    }
    // Saving the options may have switched the active document; look again.
    document = read_document();
    // The pointer read at the start may no longer be valid, so only this second one may be used
    // below. read_document has already raised the error when it is null.
    if (document == nullptr) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    QByteArray bytes;
    QSize decoded;
    try {
        WebExportJob job;
        job.format = *chosen;
        job.options = *record;
        job.convert_to_srgb = false;
        std::vector<std::string> warnings;
        const std::vector<std::uint8_t> encoded =
            WebExportPreviewEngine::encode_still(*document, job, nullptr, warnings);
        // This QByteArray constructor copies the data, so the bytes outlive the encoded vector,
        // which ends with the try block.
        bytes = QByteArray(reinterpret_cast<const char*>(encoded.data()), static_cast<qsizetype>(encoded.size()));
        decoded = web_export_picture_size(job.format, encoded);
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so this handler must stay first or the next one
        // would turn it into an encoding error.
        throw;  // the member barrier names the member
    } catch (const std::exception& error) {
        host_.throw_js_error(host_text("encodeForWeb could not encode: %1")
                                 .arg(QCoreApplication::translate("velmor::ui::ScriptEngineHost", error.what())));
        return QJSValue(QJSValue::UndefinedValue);
    }
    QJSValue result = engine->newObject();
    result.setProperty(QStringLiteral("bytes"), engine->toScriptValue(bytes));
    // The size read back from the encoded picture is preferred. QSize counts as empty when either
    // side is zero or less, and then both values come from the document.
    result.setProperty(QStringLiteral("width"), decoded.isEmpty() ? document->width() : decoded.width());
    result.setProperty(QStringLiteral("height"), decoded.isEmpty() ? document->height() : decoded.height());
    return result;
}

QJSValue ScriptDocumentObject::createTemporaryCopy() {
    ApiCall call(host_);
    if (read_document() == nullptr) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    const std::int64_t copy = host_.create_temporary_copy(session_id_);
    // Zero means that no session was made, so there is no id to wrap in a document object.
    if (copy == 0) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    return make_document_value(host_, copy);
}

void ScriptDocumentObject::close() {
    ApiCall call(host_);
    // When the session is already gone, read_document raises the error and the host is not called.
    if (read_document() != nullptr) {
        host_.close_session(session_id_);
    }
}

void ScriptDocumentObject::activate() {
    ApiCall call(host_);
    if (read_document() != nullptr) {
        host_.activate_session(session_id_);
    }
}

}  // namespace velmor::ui
