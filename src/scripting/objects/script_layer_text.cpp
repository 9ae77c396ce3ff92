// The layer object's text members: what a text layer's stored text says,
// read through the host's text queries, and its changes, checked here and
// carried out by the host in the Type tool's inline editor.

#include "scripting/objects/script_layer_object.h"

#include <QFontInfo>
#include <QJSEngine>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/vector/text_area.h"
#include "core/vector/text_path.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_text_values.h"
#include "scripting/script_engine_host.h"
#include "ui/fonts/font_face_name_index.h"
#include "scripting/vector/script_vector_call_p.h"
#include "scripting/vector/script_vector_path.h"
#include "scripting/vector/script_vector_values.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/text/text_character_styles.h"

namespace velmor::ui {
namespace {

using script_objects::ApiCall;
using script_objects::host_text;

// Only 1 and 2 have names of their own. Every other number, 0 and unexpected values included,
// reads as "none", so scripts always get one of three words.
QString caps_name(int caps) {
    return caps == 2 ? QStringLiteral("all") : caps == 1 ? QStringLiteral("small") : QStringLiteral("none");
}

// As with caps, a position other than 1 or 2 falls through to "none".
QString script_position_name(int position) {
    return position == 1 ? QStringLiteral("superscript")
                         : position == 2 ? QStringLiteral("subscript") : QStringLiteral("none");
}

// The character styles are laid out on the same level as the font fields, not in a nested object.
// Caps and script become words, while the other styles keep the values they are stored with.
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

// The ids go straight to the host without a layer check here, so the answer for a missing or
// non-text layer is the host's. Orientation, direction and alignment are read the same way.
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

// Unlike the text, orientation, direction and alignment getters, this one looks for the layer
// first and gives a null string when it is gone.
QString ScriptLayerObject::text_font() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QString {
        return read_layer() != nullptr ? host_.text_layer_font(session_id_, layer_id_) : QString();
    });
}

// Gives undefined when the layer or the engine is gone, since that is what a default QJSValue
// holds. A layer for which the host returns no runs gives an empty array instead.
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

// Undefined means the layer or engine is gone, null means the layer is there but the host reports
// no box, and an object carries the box's width and height.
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

// A layer that isn't a text layer reads as null here, without an error, and so does a missing
// engine.
QJSValue ScriptLayerObject::text_paragraph() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        QJSEngine* engine = host_.engine();
        if (engine == nullptr || !host_.layer_is_text_layer(session_id_, layer_id_)) {
            return QJSValue(QJSValue::NullValue);
        }
        const TextParagraphMetrics metrics = host_.text_layer_paragraph(session_id_, layer_id_);
        QJSValue out = engine->newObject();
        // Each metric is optional in the stored text. An unset one reads as 0, so a script sees
        // the same number whether the value was left out or set to 0.
        out.setProperty(QStringLiteral("firstLineIndent"), metrics.first_line_indent.value_or(0.0));
        out.setProperty(QStringLiteral("startIndent"), metrics.start_indent.value_or(0.0));
        out.setProperty(QStringLiteral("endIndent"), metrics.end_indent.value_or(0.0));
        out.setProperty(QStringLiteral("spaceBefore"), metrics.space_before.value_or(0.0));
        out.setProperty(QStringLiteral("spaceAfter"), metrics.space_after.value_or(0.0));
        return out;
    });
}

// Builds for each run the font the renderer would ask for, then asks Qt which installed font it
// matched. The entries come in the same order as the runs, so entry 2 describes run 2. Unlike the
// textParagraph getter, it raises an error when the layer isn't a text layer.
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
            // The finite test has to come first: std::clamp passes NaN through, and converting NaN
            // to int is undefined. A size of 12.5 gives 13, 0.3 rounds to 0 and is raised to 1,
            // 20000 is cut to 8192, and NaN or infinity gives 1.
            const double rounded = std::isfinite(run.size) ? std::round(run.size) : 1.0;
            const int pixel_size = static_cast<int>(std::clamp(rounded, 1.0, 8192.0));
            const QFont font =
                render_text_font_for_display_family(run.font, pixel_size, run.bold, run.italic, 3, run.style);
            // QFontInfo describes the font that was actually matched, whereas QFont would only
            // repeat what was requested.
            const QFontInfo matched(font);
            QJSValue entry = engine->newObject();
            entry.setProperty(QStringLiteral("text"), run.text);
            // The requested name is kept beside the matched family, so a script can compare the
            // two to notice a substitution.
            entry.setProperty(QStringLiteral("font"), run.font);
            // Named as listFonts names families, without the foundry Qt adds
            // to tell same-named families apart.
            entry.setProperty(QStringLiteral("family"), font_family_without_foundry(matched.family()));
            entry.setProperty(QStringLiteral("style"), matched.styleName());
            out.setProperty(static_cast<quint32>(i), entry);
        }
        return out;
    });
}

namespace {

using script_vector::vector_call;

// The presence of this key alone protects a layer; its value isn't looked at.
constexpr char kGeometryProtectedKey[] = "velmor.text.geometry_protected";

// A text layer whose flow geometry scripts may change.
[[nodiscard]] bool geometry_editable(const Layer& layer) {
    // The setters for area, path and range and flipTextPath ask this before they change anything.
    // The matching getters don't, so a protected layer's geometry can still be read.
    return layer_is_text(layer) && !layer.metadata().contains(kGeometryProtectedKey);
}

// A missing path becomes null, which is also what the area and path setters accept for "none", so
// a value that was read can be assigned back in either case.
[[nodiscard]] QJSValue path_value(ScriptEngineHost& host, const std::optional<VectorPath>& path) {
    if (!path) {
        return QJSValue(QJSValue::NullValue);
    }
    return script_vector::to_js(host, script_vector::path_json(*path));
}

// There is no return value for failure, so callers use the path unchecked and rely on a bad value
// leaving through the surrounding vector_call.
[[nodiscard]] VectorPath read_path(const QJSValue& value) {
    return script_vector::parse_path(script_vector::object(value, false), false);
}

// The text-layer test every plain setter starts with.
bool require_text_layer(ScriptEngineHost& host, std::int64_t session_id, std::uint64_t layer_id) {
    // Raising the script error doesn't end the C++ function, so callers must return at once when
    // this gives false; otherwise they would go on to edit the layer.
    if (!host.layer_is_text_layer(session_id, layer_id)) {
        host.throw_js_error(host_text("This layer is not a text layer."));
        return false;
    }
    return true;
}

// The host reports only success or failure here, so every failed edit raises the same general
// message.
void edited(ScriptEngineHost& host, bool ok) {
    if (!ok) {
        host.throw_js_error(host_text("Could not edit the text layer."));
    }
}

}  // namespace

// The string isn't checked here: whatever the script assigns, an empty string included, goes to
// the host once the layer has passed the test.
void ScriptLayerObject::set_text(const QString& value) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&] {
        if (require_text_layer(host_, session_id_, layer_id_)) {
            edited(host_, host_.set_text_layer_text(session_id_, layer_id_, value));
        }
    });
}

void ScriptLayerObject::set_text_orientation(const QString& value) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&] {
        if (!require_text_layer(host_, session_id_, layer_id_)) {
            return;
        }
        // The comparison is exact and case-sensitive, so "Vertical" is refused. The layer test ran
        // first, so on a layer without text the script hears about the layer and not about the
        // word.
        if (value != QLatin1String("horizontal") && value != QLatin1String("vertical")) {
            host_.throw_js_error(host_text("textOrientation must be 'horizontal' or 'vertical'."));
            return;
        }
        edited(host_, host_.set_text_layer_orientation(session_id_, layer_id_, value));
    });
}

void ScriptLayerObject::set_text_direction(const QString& value) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&] {
        if (!require_text_layer(host_, session_id_, layer_id_)) {
            return;
        }
        // Exact match again. Here "auto" is an accepted value in its own right and is handed to
        // the host as it stands.
        if (value != QLatin1String("auto") && value != QLatin1String("ltr") && value != QLatin1String("rtl")) {
            host_.throw_js_error(host_text("textDirection must be 'auto', 'ltr' or 'rtl'."));
            return;
        }
        edited(host_, host_.set_text_layer_direction(session_id_, layer_id_, value));
    });
}

void ScriptLayerObject::set_text_align(const QString& value) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&] {
        if (!require_text_layer(host_, session_id_, layer_id_)) {
            return;
        }
        // Only a name that is already in its canonical form passes; one that
        // canonical_paragraph_alignment_name would change is refused, not converted. The separate
        // empty test refuses an empty string whatever that function makes of it.
        if (value.isEmpty() || canonical_paragraph_alignment_name(value) != value) {
            host_.throw_js_error(host_text("textAlign must be 'left', 'center', 'right', 'justify', 'justifyCenter', "
                                           "'justifyRight' or 'justifyAll'."));
            return;
        }
        edited(host_, host_.set_text_layer_align(session_id_, layer_id_, value));
    });
}

void ScriptLayerObject::set_text_paragraph(const QJSValue& value) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&] {
        if (!require_text_layer(host_, session_id_, layer_id_)) {
            return;
        }
        // Starts from default metrics and not from the layer's current ones, so nothing is carried
        // over here for entries the script leaves out.
        TextParagraphMetrics metrics;
        if (parse_paragraph_metrics(host_, value, QStringLiteral("textParagraph"), metrics)) {
            edited(host_, host_.set_text_layer_paragraph(session_id_, layer_id_, metrics));
        }
    });
}

void ScriptLayerObject::setTextRuns(const QJSValue& runs) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&] {
        if (!require_text_layer(host_, session_id_, layer_id_)) {
            return;
        }
        std::vector<ScriptEngineHost::TextRunParams> parsed;
        // The whole list is parsed before the host is called, so a bad run at the end of the list
        // leaves the earlier ones unapplied too.
        if (parse_text_runs(host_, runs, QStringLiteral("setTextRuns"), parsed)) {
            edited(host_, host_.set_text_layer_runs(session_id_, layer_id_, parsed, "layer.setTextRuns"));
        }
    });
}

// Takes no value, so the only refusals raised here are a layer without text and a host call that
// reports failure.
void ScriptLayerObject::rerenderText() {
    ApiCall call(host_);
    script_objects::guarded(host_, [&] {
        if (require_text_layer(host_, session_id_, layer_id_)) {
            edited(host_, host_.rerender_text_layer(session_id_, layer_id_));
        }
    });
}

QJSValue ScriptLayerObject::text_area() const {
    return vector_call(host_, [&]() -> QJSValue {
        // The last argument is false in the getters and true in the members that change the layer.
        // Keep to that when adding a member.
        const Layer& layer = script_vector::layer(host_, session_id_, layer_id_, false);
        std::optional<VectorPath> area = text_area_for_layer(layer);
        if (area) {
            // The transform is applied to the local copy of the outline, so the script gets the
            // placed area while the layer keeps its own.
            transform_vector_path(*area, text_area_transform(layer));
        }
        return path_value(host_, area);
    });
}

void ScriptLayerObject::set_text_area(const QJSValue& value) {
    vector_call(host_, [&] {
        // Stays empty when the script assigns null, and the host is then called with no area. The
        // value is checked before the layer is looked up, so a bad outline is reported ahead of an
        // unsuitable layer.
        std::optional<VectorPath> area;
        // Only null counts as "no area". Undefined isn't null to QJSValue, so it goes on to
        // read_path like any other value.
        if (!value.isNull()) {
            area = read_path(value);
            if (!script_text_area_acceptable(*area)) {
                script_vector::invalid("textArea.closedContour");
            }
        }
        const Layer& layer = script_vector::layer(host_, session_id_, layer_id_, true);
        if (!geometry_editable(layer)) {
            script_vector::invalid("textArea.layer");
        }
        // The host's own refusal carries the plain member name, which sets it apart from the more
        // specific contour and layer refusals above.
        if (!host_.set_text_layer_area(session_id_, layer_id_, area)) {
            script_vector::invalid("textArea");
        }
    });
}

QJSValue ScriptLayerObject::text_path() const {
    return vector_call(host_, [&]() -> QJSValue {
        const Layer& layer = script_vector::layer(host_, session_id_, layer_id_, false);
        // The path comes back already placed in the document, so no transform follows here as it
        // does for the area.
        return path_value(host_, text_path_in_document(layer));
    });
}

void ScriptLayerObject::set_text_path(const QJSValue& value) {
    vector_call(host_, [&] {
        const Layer& layer = script_vector::layer(host_, session_id_, layer_id_, true);
        // Here the layer is tested before the value is read, the opposite of the area setter,
        // because the layer's current path is needed further down.
        if (!geometry_editable(layer)) {
            script_vector::invalid("textPath.layer");
        }
        std::optional<TextPathFrame> frame;
        if (!value.isNull()) {
            VectorPath path = read_path(value);
            // This check must stay ahead of the range code, which reads the front subpath of the
            // new path and needs one to be there.
            if (!valid_text_path(path)) {
                script_vector::invalid("textPath.oneContour");
            }
            // The full range is the starting point and holds for a first path or one of another
            // shape. Replacing an open path of 4 segments with another open one of 4 keeps the
            // current range; with 5 segments, or a closed path, the text gets the whole new path.
            TextPathRange range = full_text_path_range(path);
            // A path of the same shape keeps the stretch in use.
            if (const std::optional<VectorPath> current = text_path_for_layer(layer)) {
                // The current path is in the layer's space and the new one in the document's. That
                // does no harm here, because only the segment count and the closed flag are
                // compared, and placing a path changes neither.
                if (text_path_segment_count(*current) == text_path_segment_count(path) &&
                    current->subpaths.front().closed == path.subpaths.front().closed) {
                    range = text_path_range_for_layer(layer, *current);
                }
            }
            // The path is moved only now, after its last use in the comparison. For null the frame
            // is never filled, and the host gets an empty one.
            frame = TextPathFrame{std::move(path), range};
        }
        if (!host_.set_text_layer_path(session_id_, layer_id_, frame)) {
            script_vector::invalid("textPath");
        }
    });
}

// Gives null when the layer has no text path. The range is read against the layer's own path and
// needs no placing, since start and end are positions along the path and not coordinates.
QJSValue ScriptLayerObject::text_path_range() const {
    return vector_call(host_, [&]() -> QJSValue {
        const Layer& layer = script_vector::layer(host_, session_id_, layer_id_, false);
        const std::optional<VectorPath> path = text_path_for_layer(layer);
        QJSEngine* engine = host_.engine();
        if (!path || engine == nullptr) {
            return QJSValue(QJSValue::NullValue);
        }
        const TextPathRange range = text_path_range_for_layer(layer, *path);
        QJSValue out = engine->newObject();
        out.setProperty(QStringLiteral("start"), range.start);
        out.setProperty(QStringLiteral("end"), range.end);
        return out;
    });
}

void ScriptLayerObject::set_text_path_range(const QJSValue& value) {
    vector_call(host_, [&] {
        const Layer& layer = script_vector::layer(host_, session_id_, layer_id_, true);
        // Each step depends on the one before: no local path is read from a layer that can't be
        // edited, and no placed path without a local one. The single test of placed therefore
        // covers a layer without text, a protected one and one without a path.
        const std::optional<VectorPath> local = geometry_editable(layer) ? text_path_for_layer(layer) : std::nullopt;
        std::optional<VectorPath> placed = local ? text_path_in_document(layer) : std::nullopt;
        if (!placed) {
            script_vector::invalid("textPathRange.layer");
        }
        // The script's range is read against the local path, but the host is given the placed one,
        // because set_text_layer_path takes paths in document space, as the textPath setter shows.
        // The dereferences of local and placed rely on invalid() not returning.
        const TextPathRange range = script_text_path_range(value, *local, QStringLiteral("textPathRange"));
        if (!host_.set_text_layer_path(session_id_, layer_id_, TextPathFrame{std::move(*placed), range})) {
            script_vector::invalid("textPathRange");
        }
    });
}

void ScriptLayerObject::flipTextPath() {
    vector_call(host_, [&] {
        const Layer& layer = script_vector::layer(host_, session_id_, layer_id_, true);
        const std::optional<TextPathFrame> frame =
            geometry_editable(layer) ? text_path_frame_for_layer(layer) : std::nullopt;
        // Found only when the layer is editable and has a frame, so testing placed is enough to
        // make the use of frame below valid.
        const std::optional<VectorPath> placed = frame ? text_path_in_document(layer) : std::nullopt;
        if (!placed) {
            script_vector::invalid("flipTextPath.layer");
        }
        // Path and range have to be reversed together; with the path alone turned round, start and
        // end would count from the wrong end. The range is worked out on the frame's local path,
        // the one it belongs to, while the path sent to the host is the placed one.
        TextPathFrame flipped{reversed_text_path(*placed), reversed_text_path_range(frame->path, frame->range)};
        if (!host_.set_text_layer_path(session_id_, layer_id_, flipped)) {
            script_vector::invalid("flipTextPath");
        }
    });
}

}  // namespace velmor::ui
