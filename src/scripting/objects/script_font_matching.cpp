/*
 * Finds the font faces that best redraw the text shown in a layer's or a whole document's pixels,
 * and gives them to a script as a plain object. Both script members end in
 * find_matching_fonts_call, which checks the options, narrows the faces, runs the match and builds
 * the result. The match itself sits in script_find_matching_fonts, which reports failure as text
 * and leaves raising it to its caller. The document is named by its session id and looked up anew
 * after the match, because host callbacks run while the match works.
 */
#include "scripting/objects/script_font_matching.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "scripting/objects/script_document_object.h"
#include "scripting/objects/script_layer_object.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/script_engine_host.h"
#include "scripting/vector/script_vector_values.h"
#include "ui/dialogs/text_size_units.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/ocr/recognition_worker.h"

namespace velmor::ui {
namespace {

using script_objects::ApiCall;
using script_objects::host_text;

// The options after checking. Absent families keep the full list of faces, while a present but
// empty list leaves none, so the two cases must stay distinct.
struct ParsedOptions {
    std::optional<QRect> area;
    int count = 20;
    std::optional<QStringList> families;
};

// The caller catches std::invalid_argument around this call and turns its text into a script
// error, so a bad option reported that way ends the call before the faces are listed.
ParsedOptions parse_options(const QJSValue& options) {
    const QJsonObject object = script_vector::object(options, true);
    script_vector::keys(object, {QLatin1String("rect"), QLatin1String("count"), QLatin1String("families")});
    ParsedOptions parsed;
    if (object.contains(QLatin1String("rect"))) {
        parsed.area = script_vector::area_rect(object, QLatin1String("rect"));
    }
    // The 20 repeats the initial value in ParsedOptions, so a new default has to be set in both
    // places.
    parsed.count = script_vector::integer(object, QLatin1String("count"), 20, 1, 200);
    if (object.contains(QLatin1String("families"))) {
        const QJsonValue value = object.value(QLatin1String("families"));
        if (!value.isArray()) {
            script_vector::invalid("families (an array of family names)");
        }
        QStringList names;
        for (const QJsonValue& name : value.toArray()) {
            if (!name.isString()) {
                script_vector::invalid("families (an array of family names)");
            }
            names << name.toString();
        }
        parsed.families = names;
    }
    return parsed;
}

// Rounds to four decimals: 0.123456 becomes 1234.56, then 1235, then 0.1235.
double rounded_difference(double difference) { return std::round(difference * 10000.0) / 10000.0; }

}  // namespace

QString script_find_matching_fonts(ScriptEngineHost& host, std::int64_t session_id,
                                   std::optional<std::uint64_t> layer_id, std::optional<QRect> area,
                                   FontMatchRequest request, FontMatchOutcome& outcome) {
    const Document* document = script_objects::session_document_const(host, session_id);
    if (document == nullptr) {
        return host_text("The document is no longer open.");
    }
    QString error;
    std::optional<OcrSourceImage> source = ocr_source_image(*document, layer_id, area, &error);
    if (!source) {
        return error;
    }
    // The image is moved out of the source before the match begins, and the document pointer is
    // not used after this point.
    request.image = std::move(source->image);
    std::atomic<bool> cancel{false};
    // The callback runs during the match. It lets the host keep the interface alive and passes a
    // pending script stop on through the cancel flag, which lives on this frame for as long as the
    // match runs.
    outcome = run_font_match(request, cancel, {}, [&host, &cancel] {
        host.keep_alive_for_ui();
        if (host.run_stop_pending()) {
            cancel.store(true);
        }
    });
    // Tested before the error text, so a stopped script hears of the interruption and not of
    // whatever else the outcome holds.
    if (outcome.cancelled) {
        return host_text("The script was interrupted.");
    }
    return outcome.error;
}

QJSValue find_matching_fonts_call(ScriptEngineHost& host, std::int64_t session_id,
                                  std::optional<std::uint64_t> layer_id, const QString& text,
                                  const QJSValue& options) {
    ParsedOptions parsed;
    try {
        parsed = parse_options(options);
    } catch (const std::invalid_argument& failure) {
        host.throw_js_error(host_text("Invalid findMatchingFonts option: %1.").arg(QString::fromUtf8(failure.what())));
        return QJSValue();
    }
    FontMatchRequest request;
    request.text = text;
    request.max_candidates = parsed.count;
    request.faces = font_match_faces();
    if (parsed.families) {
        QSet<QString> wanted;
        for (const QString& name : *parsed.families) {
            // Requested names are trimmed and case-folded, while face names below are only
            // case-folded: " my serif " finds a face of the family "My Serif".
            wanted.insert(name.trimmed().toCaseFolded());
        }
        std::erase_if(request.faces,
                      [&wanted](const FontMatchFace& face) { return !wanted.contains(face.family.toCaseFolded()); });
    }
    FontMatchOutcome outcome;
    const QString error = script_find_matching_fonts(host, session_id, layer_id, parsed.area, request, outcome);
    if (!error.isEmpty()) {
        host.throw_js_error(error);
        return QJSValue();
    }
    QJSEngine* engine = host.engine();
    // Looked up again by id because the match ran host callbacks. The document is needed below to
    // turn pixels into points.
    const Document* document = script_objects::session_document_const(host, session_id);
    if (engine == nullptr || document == nullptr) {
        return QJSValue();
    }
    QJSValue matches = engine->newArray(static_cast<uint>(outcome.candidates.size()));
    for (std::size_t i = 0; i < outcome.candidates.size(); ++i) {
        const FontMatchCandidate& candidate = outcome.candidates[i];
        // The size is rounded to whole pixels, at least 1, and the points are computed from the
        // rounded value so that both reported sizes agree: 23.6 gives 24, and 0.3 gives 1 instead
        // of 0.
        const int pixels = std::max(1, static_cast<int>(std::lround(candidate.pixel_size)));
        QJSValue match = engine->newObject();
        match.setProperty(QStringLiteral("family"), candidate.family);
        match.setProperty(QStringLiteral("style"), candidate.style);
        match.setProperty(QStringLiteral("difference"), rounded_difference(candidate.difference));
        match.setProperty(QStringLiteral("pixelSize"), pixels);
        match.setProperty(QStringLiteral("size"), text_pixels_to_points(pixels, *document));
        match.setProperty(QStringLiteral("tracking"), candidate.tracking);
        matches.setProperty(static_cast<quint32>(i), match);
    }
    QJSValue result = engine->newObject();
    result.setProperty(QStringLiteral("matches"), matches);
    result.setProperty(QStringLiteral("fontsTried"), outcome.fonts_tried);
    result.setProperty(QStringLiteral("fontsSkipped"), outcome.fonts_skipped);
    return result;
}

QJSValue ScriptLayerObject::findMatchingFonts(const QString& text, const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        // read_layer has already raised the error for a missing layer, so returning is enough.
        if (read_layer() == nullptr) {
            return QJSValue();
        }
        return find_matching_fonts_call(host_, session_id_, layer_id_, text, options);
    });
}

QJSValue ScriptDocumentObject::findMatchingFonts(const QString& text, const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        // Without a layer id there is no layer to check first. A closed document is reported by
        // script_find_matching_fonts.
        return find_matching_fonts_call(host_, session_id_, std::nullopt, text, options);
    });
}

}  // namespace velmor::ui
