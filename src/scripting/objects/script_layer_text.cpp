// The layer object's text members: what a text layer's stored text says,
// read through the host's text queries.

#include "scripting/objects/script_layer_object.h"

#include <QFontInfo>
#include <QJSEngine>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "scripting/objects/script_objects_p.h"
#include "scripting/script_engine_host.h"
#include "ui/fonts/text_font_substitutes.h"

namespace velmor::ui {
namespace {

using script_objects::ApiCall;
using script_objects::host_text;

QString caps_name(int caps) {
    return caps == 2 ? QStringLiteral("all") : caps == 1 ? QStringLiteral("small") : QStringLiteral("none");
}

QString script_position_name(int position) {
    return position == 1 ? QStringLiteral("superscript")
                         : position == 2 ? QStringLiteral("subscript") : QStringLiteral("none");
}

QJSValue run_to_js(QJSEngine& engine, const ScriptEngineHost::TextRunInfo& run) {
    QJSValue out = engine.newObject();
    out.setProperty(QStringLiteral("text"), run.text);
    out.setProperty(QStringLiteral("font"), run.font);
    out.setProperty(QStringLiteral("style"), run.style);
    out.setProperty(QStringLiteral("size"), run.size);
    out.setProperty(QStringLiteral("bold"), run.bold);
    out.setProperty(QStringLiteral("italic"), run.italic);
    out.setProperty(QStringLiteral("color"), run.color);
    const TextCharacterStyles& s = run.styles;
    out.setProperty(QStringLiteral("caps"), caps_name(s.caps));
    out.setProperty(QStringLiteral("script"), script_position_name(s.position));
    out.setProperty(QStringLiteral("underline"), s.underline);
    out.setProperty(QStringLiteral("strikethrough"), s.strikethrough);
    out.setProperty(QStringLiteral("ordinals"), s.ordinals);
    out.setProperty(QStringLiteral("fractions"), s.fractions);
    out.setProperty(QStringLiteral("ligatures"), s.ligatures);
    out.setProperty(QStringLiteral("contextualAlternates"), s.contextual_alternates);
    out.setProperty(QStringLiteral("discretionaryLigatures"), s.discretionary_ligatures);
    out.setProperty(QStringLiteral("swash"), s.swash);
    out.setProperty(QStringLiteral("stylisticAlternates"), s.stylistic_alternates);
    out.setProperty(QStringLiteral("titlingAlternates"), s.titling_alternates);
    return out;
}

}  // namespace

QString ScriptLayerObject::text() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QString { return host_.text_layer_text(session_id_, layer_id_); });
}

QString ScriptLayerObject::text_orientation() const {
    ApiCall call(host_);
    return script_objects::guarded(host_,
                                   [&]() -> QString { return host_.text_layer_orientation(session_id_, layer_id_); });
}

QString ScriptLayerObject::text_direction() const {
    ApiCall call(host_);
    return script_objects::guarded(host_,
                                   [&]() -> QString { return host_.text_layer_direction(session_id_, layer_id_); });
}

QString ScriptLayerObject::text_align() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QString { return host_.text_layer_align(session_id_, layer_id_); });
}

QString ScriptLayerObject::text_font() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QString {
        return read_layer() != nullptr ? host_.text_layer_font(session_id_, layer_id_) : QString();
    });
}

QJSValue ScriptLayerObject::text_runs() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        QJSEngine* engine = host_.engine();
        if (read_layer() == nullptr || engine == nullptr) {
            return QJSValue();
        }
        const std::vector<ScriptEngineHost::TextRunInfo> runs = host_.text_layer_runs(session_id_, layer_id_);
        QJSValue out = engine->newArray(static_cast<quint32>(runs.size()));
        for (std::size_t i = 0; i < runs.size(); ++i) {
            out.setProperty(static_cast<quint32>(i), run_to_js(*engine, runs[i]));
        }
        return out;
    });
}

QJSValue ScriptLayerObject::text_box() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        QJSEngine* engine = host_.engine();
        if (read_layer() == nullptr || engine == nullptr) {
            return QJSValue();
        }
        const std::optional<QSize> box = host_.text_layer_box(session_id_, layer_id_);
        if (!box) {
            return QJSValue(QJSValue::NullValue);
        }
        QJSValue out = engine->newObject();
        out.setProperty(QStringLiteral("width"), box->width());
        out.setProperty(QStringLiteral("height"), box->height());
        return out;
    });
}

QJSValue ScriptLayerObject::text_paragraph() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        QJSEngine* engine = host_.engine();
        if (engine == nullptr || !host_.layer_is_text_layer(session_id_, layer_id_)) {
            return QJSValue(QJSValue::NullValue);
        }
        const TextParagraphMetrics metrics = host_.text_layer_paragraph(session_id_, layer_id_);
        QJSValue out = engine->newObject();
        out.setProperty(QStringLiteral("firstLineIndent"), metrics.first_line_indent.value_or(0.0));
        out.setProperty(QStringLiteral("startIndent"), metrics.start_indent.value_or(0.0));
        out.setProperty(QStringLiteral("endIndent"), metrics.end_indent.value_or(0.0));
        out.setProperty(QStringLiteral("spaceBefore"), metrics.space_before.value_or(0.0));
        out.setProperty(QStringLiteral("spaceAfter"), metrics.space_after.value_or(0.0));
        return out;
    });
}

QJSValue ScriptLayerObject::resolvedTextFonts() {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        QJSEngine* engine = host_.engine();
        if (engine == nullptr) {
            return QJSValue();
        }
        if (!host_.layer_is_text_layer(session_id_, layer_id_)) {
            host_.throw_js_error(host_text("This layer is not a text layer."));
            return QJSValue();
        }
        const std::vector<ScriptEngineHost::TextRunInfo> runs = host_.text_layer_runs(session_id_, layer_id_);
        QJSValue out = engine->newArray(static_cast<quint32>(runs.size()));
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const ScriptEngineHost::TextRunInfo& run = runs[i];
            const double rounded = std::isfinite(run.size) ? std::round(run.size) : 1.0;
            const int pixel_size = static_cast<int>(std::clamp(rounded, 1.0, 8192.0));
            const QFont font =
                render_text_font_for_display_family(run.font, pixel_size, run.bold, run.italic, 3, run.style);
            const QFontInfo matched(font);
            QJSValue entry = engine->newObject();
            entry.setProperty(QStringLiteral("text"), run.text);
            entry.setProperty(QStringLiteral("font"), run.font);
            entry.setProperty(QStringLiteral("family"), matched.family());
            entry.setProperty(QStringLiteral("style"), matched.styleName());
            out.setProperty(static_cast<quint32>(i), entry);
        }
        return out;
    });
}

namespace {

template <typename Host>
void refuse_text_editing(Host& host) {
    host.throw_js_error(host_text("Editing text layers is not available yet."));
}

}  // namespace

void ScriptLayerObject::set_text(const QString&) {
    ApiCall call(host_);
    refuse_text_editing(host_);
}

void ScriptLayerObject::set_text_orientation(const QString&) {
    ApiCall call(host_);
    refuse_text_editing(host_);
}

void ScriptLayerObject::set_text_direction(const QString&) {
    ApiCall call(host_);
    refuse_text_editing(host_);
}

void ScriptLayerObject::set_text_align(const QString&) {
    ApiCall call(host_);
    refuse_text_editing(host_);
}

void ScriptLayerObject::set_text_paragraph(const QJSValue&) {
    ApiCall call(host_);
    refuse_text_editing(host_);
}

QJSValue ScriptLayerObject::text_area() const {
    ApiCall call(host_);
    refuse_text_editing(host_);
    return QJSValue();
}

void ScriptLayerObject::set_text_area(const QJSValue&) {
    ApiCall call(host_);
    refuse_text_editing(host_);
}

QJSValue ScriptLayerObject::text_path() const {
    ApiCall call(host_);
    refuse_text_editing(host_);
    return QJSValue();
}

void ScriptLayerObject::set_text_path(const QJSValue&) {
    ApiCall call(host_);
    refuse_text_editing(host_);
}

QJSValue ScriptLayerObject::text_path_range() const {
    ApiCall call(host_);
    refuse_text_editing(host_);
    return QJSValue();
}

void ScriptLayerObject::set_text_path_range(const QJSValue&) {
    ApiCall call(host_);
    refuse_text_editing(host_);
}

void ScriptLayerObject::setTextRuns(const QJSValue&) {
    ApiCall call(host_);
    refuse_text_editing(host_);
}

void ScriptLayerObject::rerenderText() {
    ApiCall call(host_);
    refuse_text_editing(host_);
}

void ScriptLayerObject::flipTextPath() {
    ApiCall call(host_);
    refuse_text_editing(host_);
}

}  // namespace velmor::ui
