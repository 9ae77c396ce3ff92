// recognizeText of layers and documents: the options read into a request for
// the window's one recognition run, which the script can stop, and the
// recognised lines handed back. The run's undo step is taken only when the
// group of text layers is about to go in.

#include "scripting/objects/script_text_recognition.h"

#include <QJSEngine>
#include <QJsonObject>

#include <stdexcept>
#include <string>

#include "scripting/objects/script_document_object.h"
#include "scripting/objects/script_layer_object.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "scripting/vector/script_vector_values.h"
#include "ui/dialogs/ocr_layer_choices.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using script_objects::ApiCall;
using script_objects::host_text;

// The length is passed explicitly, so the text is not cut short at an embedded null character.
QString utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Fills the request from the options and throws std::invalid_argument on the first bad one, which
// recognize_text_call turns into a script error. The request may be half filled by then and must
// not be used.
void read_options(const QJSValue& options, OcrRecognitionRequest& request) {
    const QJsonObject object = script_vector::object(options, true);
    script_vector::keys(object, {QLatin1String("engine"), QLatin1String("language"), QLatin1String("rect"),
                                 QLatin1String("layers"), QLatin1String("grouping"), QLatin1String("font"),
                                 QLatin1String("matchStyle"), QLatin1String("color")});
    request.engine_id = script_vector::string(object, QLatin1String("engine"), {});
    request.language_tag = script_vector::string(object, QLatin1String("language"), {});
    if (object.contains(QLatin1String("rect"))) {
        request.region = script_vector::area_rect(object, QLatin1String("rect"));
    }
    if (object.contains(QLatin1String("layers"))) {
        // A value that is not a string is handed to the token parser as an empty one, so wrong
        // types need no check of their own.
        const std::optional<OcrLayerMode> mode = ocr_layer_mode_from_token(
            object.value(QLatin1String("layers")).isString() ? object.value(QLatin1String("layers")).toString()
                                                             : QString());
        if (!mode) {
            script_vector::invalid("layers (none, visible, hidden or replace)");
        }
        // The mode holds a value here because invalid() leaves by an exception.
        request.layer_options.mode = *mode;
    } else {
        // Without the key, text layers are not asked for, whatever default the request brings. A
        // missing grouping, by contrast, keeps the request's own default.
        request.layer_options.mode = OcrLayerMode::none;
    }
    if (object.contains(QLatin1String("grouping"))) {
        const std::optional<OcrGrouping> grouping = ocr_grouping_from_token(
            object.value(QLatin1String("grouping")).isString()
                ? object.value(QLatin1String("grouping")).toString()
                : QString());
        if (!grouping) {
            script_vector::invalid("grouping (blocks or lines)");
        }
        request.layer_options.grouping = *grouping;
    }
    // Trimming makes a name of nothing but spaces count as not given, so script_recognize_text
    // then fills in the window's font.
    request.layer_options.style.font_family = script_vector::string(object, QLatin1String("font"), {}).trimmed();
    request.layer_options.style.match_style = script_vector::boolean(object, QLatin1String("matchStyle"), true);
    if (object.contains(QLatin1String("color"))) {
        const QJsonValue value = object.value(QLatin1String("color"));
        const QString text = value.isString() ? value.toString() : QString();
        // "sample" leaves fixed_color unset, the same as giving no colour at all.
        if (text != QLatin1String("sample")) {
            QColor color;
            // The leading # is demanded before parsing, so a colour name such as "red" is refused
            // even if the parser could read it. A value that is not a string is empty by now and
            // fails here too.
            if (!text.startsWith(QLatin1Char('#')) || !parse_color_text(text, color)) {
                script_vector::invalid("color (\"sample\" or \"#rrggbb\")");
            }
            request.layer_options.style.fixed_color = color;
        }
    }
}

// Starts the object for a line or a word; result_object then adds the text and other fields to the
// same object.
QJSValue box_object(QJSEngine& engine, const ocr::Box& box) {
    QJSValue value = engine.newObject();
    value.setProperty(QStringLiteral("x"), box.x);
    value.setProperty(QStringLiteral("y"), box.y);
    value.setProperty(QStringLiteral("width"), box.width);
    value.setProperty(QStringLiteral("height"), box.height);
    return value;
}

// Builds the script's result from a finished run. Lines and words keep the order of the
// recognition result, and each carries its own box and text.
QJSValue result_object(ScriptEngineHost& host, QJSEngine& engine, std::int64_t session_id,
                       const OcrRecognitionOutcome& outcome) {
    QJSValue result = engine.newObject();
    result.setProperty(QStringLiteral("engine"), outcome.engine_id);
    result.setProperty(QStringLiteral("language"), outcome.language_tag);
    QString text;
    for (std::size_t i = 0; i < outcome.result.lines.size(); ++i) {
        // The break goes before each line except the first, so "ab" and "cd" give "ab\ncd" with no
        // break at the end.
        if (i > 0) {
            text += QLatin1Char('\n');
        }
        text += utf8(outcome.result.lines[i].text);
    }
    result.setProperty(QStringLiteral("text"), text);
    // A result without an overall angle is reported as 0, so scripts find a number here in either
    // case.
    result.setProperty(QStringLiteral("angle"), outcome.result.angle.value_or(0.0));
    QJSValue lines = engine.newArray(static_cast<uint>(outcome.result.lines.size()));
    for (std::size_t i = 0; i < outcome.result.lines.size(); ++i) {
        const ocr::Line& line = outcome.result.lines[i];
        QJSValue entry = box_object(engine, line.box);
        entry.setProperty(QStringLiteral("text"), utf8(line.text));
        entry.setProperty(QStringLiteral("angle"), line.angle);
        entry.setProperty(QStringLiteral("vertical"), line.vertical);
        QJSValue words = engine.newArray(static_cast<uint>(line.words.size()));
        for (std::size_t j = 0; j < line.words.size(); ++j) {
            QJSValue word = box_object(engine, line.words[j].box);
            word.setProperty(QStringLiteral("text"), utf8(line.words[j].text));
            words.setProperty(static_cast<quint32>(j), word);
        }
        entry.setProperty(QStringLiteral("words"), words);
        lines.setProperty(static_cast<quint32>(i), entry);
    }
    result.setProperty(QStringLiteral("lines"), lines);
    // The group is null when the run added no text layers, so a script can test it directly.
    result.setProperty(QStringLiteral("group"), outcome.group_layer_id
                                                    ? make_layer_value(host, session_id, *outcome.group_layer_id)
                                                    : QJSValue(QJSValue::NullValue));
    return result;
}

}  // namespace

// The request is taken by value because the missing style fields are filled in here, leaving the
// caller's copy as it was. An empty return means the run finished; a stopped run returns the
// interruption text.
QString script_recognize_text(ScriptEngineHost& host, std::int64_t session_id, OcrRecognitionRequest request,
                              OcrRecognitionOutcome& outcome) {
    DocumentSession* session = script_objects::session_of(host, session_id);
    if (session == nullptr) {
        return host_text("The document is no longer open.");
    }
    const OcrLayerStyle window_style = default_ocr_layer_style(host.window());
    OcrLayerStyle& style = request.layer_options.style;
    // The font is the only one of these fields a script can set, so it is replaced only when
    // empty. Smoothing, size and colour come from the window each time; a fixed colour from the
    // options sits in its own field and is kept.
    if (style.font_family.isEmpty()) {
        style.font_family = window_style.font_family;
    }
    style.smoothing = window_style.smoothing;
    style.font_size = window_style.font_size;
    style.color = window_style.color;
    const QString interrupted = host_text("The script was interrupted.");
    const QString error = run_text_recognition(
        host.window(), *session, request, outcome,
        [&host](ocr::Cancel& cancel) {
            // While recognition runs, this callback is how a stopped script reaches it. It only
            // raises the cancel flag; the recognition has to notice the flag and end by itself.
            host.keep_alive_for_ui();
            if (host.run_stop_pending()) {
                cancel.requested.store(true);
            }
        },
        [&host, session_id, &interrupted]() -> QString {
            // The stop is tested before prepare_mutation, so that a stopped script takes no undo
            // step, and again after it, in case the stop came in meanwhile. A text returned from
            // here reports the refusal.
            if (host.run_stop_pending() || !host.prepare_mutation(session_id) || host.run_stop_pending()) {
                return interrupted;
            }
            return {};
        });
    if (!error.isEmpty()) {
        return error;
    }
    // A cancelled run may come back without an error text, so it is turned into one here;
    // otherwise the caller would take it for a finished run.
    if (outcome.cancelled) {
        return interrupted;
    }
    // The layer structure changed only if a group was added; plain reading of text needs no
    // notice.
    if (outcome.group_layer_id) {
        host.note_structure_changed(session_id);
    }
    return {};
}

// Without a layer id the request covers the document rather than one layer. Failures are raised as
// script errors here, so callers only pass the return value on.
QJSValue recognize_text_call(ScriptEngineHost& host, std::int64_t session_id, std::optional<std::uint64_t> layer_id,
                             const QJSValue& options) {
    OcrRecognitionRequest request;
    request.layer_id = layer_id;
    try {
        read_options(options, request);
    } catch (const std::invalid_argument& failure) {
        host.throw_js_error(host_text("Invalid recognizeText option: %1.").arg(QString::fromUtf8(failure.what())));
        return QJSValue();
    }
    OcrRecognitionOutcome outcome;
    const QString error = script_recognize_text(host, session_id, request, outcome);
    if (!error.isEmpty()) {
        host.throw_js_error(error);
        return QJSValue();
    }
    QJSEngine* engine = host.engine();
    // The engine is fetched after the run, which can take long and keeps the interface alive, so a
    // null is handled instead of assumed away.
    if (engine == nullptr) {
        return QJSValue();
    }
    return result_object(host, *engine, session_id, outcome);
}

QJSValue ScriptLayerObject::recognizeText(const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        // The layer is looked up before the options are read, so a missing layer ends the call
        // first.
        if (read_layer() == nullptr) {
            return QJSValue();
        }
        return recognize_text_call(host_, session_id_, layer_id_, options);
    });
}

QJSValue ScriptDocumentObject::recognizeText(const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        if (script_objects::session_of(host_, session_id_) == nullptr) {
            host_.throw_js_error(host_text("The document is no longer open."));
            return QJSValue();
        }
        // The empty layer id is the only difference from the layer's call; options and result have
        // the same form.
        return recognize_text_call(host_, session_id_, std::nullopt, options);
    });
}

}  // namespace velmor::ui
