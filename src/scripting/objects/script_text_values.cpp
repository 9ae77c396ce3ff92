/*
 * Turns script values for text calls into the structures the host and the path code work with.
 * Runs are read one array element at a time, with small helpers for the switches and named tokens,
 * and an optional field that is left out stays unset rather than getting a default. Errors leave
 * in different ways: the run and paragraph readers raise a script error and return false, the path
 * range reader throws std::invalid_argument, and the text area test only answers yes or no.
 */
#include "scripting/objects/script_text_values.h"

#include <QColor>

#include <cmath>
#include <optional>
#include <stdexcept>

#include "core/vector/text_area.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_values.h"
#include "ui/text/text_layer_metadata.h"

namespace velmor::ui {

namespace {

using script_objects::host_text;

// Arrays and functions also count as objects for QJSValue, so both are excluded by name.
[[nodiscard]] bool plain_object(const QJSValue& value) {
    return value.isObject() && !value.isArray() && !value.isCallable();
}

// Only a real boolean is taken; 1 or "true" is passed over without an error. Leaving the value
// unset keeps "not given" distinct from false.
void read_switch(const QJSValue& run, const char* key, std::optional<bool>& out) {
    const QJSValue value = run.property(QLatin1String(key));
    if (value.isBool()) {
        out = value.toBool();
    }
}

// "none", then the two named tokens as 1 and 2; undefined and null leave it unset.
bool read_token(ScriptEngineHost& host, const QJSValue& run, const QString& caller, quint32 index, const char* key,
                const char* first, const char* second, std::optional<int>& out) {
    const QJSValue value = run.property(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return true;
    }
    // A value of another type, such as 5, matches no branch and ends in the error. For caps,
    // "none" gives 0, "small" 1 and "all" 2.
    const QString text = value.isString() ? value.toString() : QString();
    if (value.isString() && text == QLatin1String("none")) {
        out = 0;
    } else if (value.isString() && text == QLatin1String(first)) {
        out = 1;
    } else if (value.isString() && text == QLatin1String(second)) {
        out = 2;
    } else {
        host.throw_js_error(host_text("%1: run %2 %3 must be '%4', '%5' or 'none'.")
                                .arg(caller)
                                .arg(index)
                                .arg(QLatin1String(key), QLatin1String(first), QLatin1String(second)));
        return false;
    }
    return true;
}

// A bare string is short for a run with text and no styling. In an object the text is required. A
// font, size or colour of the wrong type is ignored, but a number out of range, an unreadable
// colour text or an unknown token refuses the run. Run numbers in the messages count from 0.
bool read_run(ScriptEngineHost& host, const QJSValue& element, const QString& caller, quint32 index,
              ScriptEngineHost::TextRunParams& run) {
    if (element.isString()) {
        run.text = element.toString();
        return true;
    }
    if (!plain_object(element)) {
        host.throw_js_error(host_text("%1: run %2 must be a string or an object.").arg(caller).arg(index));
        return false;
    }
    const QJSValue text = element.property(QStringLiteral("text"));
    if (!text.isString()) {
        host.throw_js_error(host_text("%1: run %2 needs a text string.").arg(caller).arg(index));
        return false;
    }
    run.text = text.toString();
    const QJSValue font = element.property(QStringLiteral("font"));
    if (font.isString()) {
        run.font = font.toString();
    }
    const QJSValue size = element.property(QStringLiteral("size"));
    if (size.isNumber()) {
        const double points = size.toNumber();
        // The finite test catches NaN, which would pass the comparison with 0 and the upper limit
        // alike.
        if (!std::isfinite(points) || points <= 0) {
            host.throw_js_error(host_text("%1: run %2 has a non-positive size.").arg(caller).arg(index));
            return false;
        }
        if (points > kMaximumTextPixelSize) {
            host.throw_js_error(host_text("%1: run %2 size must be at most %3 document pixels; got %4.")
                                    .arg(caller)
                                    .arg(index)
                                    .arg(kMaximumTextPixelSize)
                                    .arg(script_number_text(points)));
            return false;
        }
        run.size = points;
    }
    read_switch(element, "bold", run.bold);
    read_switch(element, "italic", run.italic);
    const QJSValue color = element.property(QStringLiteral("color"));
    // No error is raised in this branch because parse_color is given the host to report with.
    if (color.isString() && !parse_color(host, color.toString(), run.color)) {
        return false;
    }
    // The second token is read only if the first was accepted, so at most one error is raised.
    if (!read_token(host, element, caller, index, "caps", "small", "all", run.caps) ||
        !read_token(host, element, caller, index, "script", "superscript", "subscript", run.script)) {
        return false;
    }
    read_switch(element, "underline", run.underline);
    read_switch(element, "strikethrough", run.strikethrough);
    read_switch(element, "ordinals", run.ordinals);
    read_switch(element, "fractions", run.fractions);
    read_switch(element, "ligatures", run.ligatures);
    read_switch(element, "contextualAlternates", run.contextual_alternates);
    read_switch(element, "discretionaryLigatures", run.discretionary_ligatures);
    read_switch(element, "swash", run.swash);
    read_switch(element, "stylisticAlternates", run.stylistic_alternates);
    read_switch(element, "titlingAlternates", run.titling_alternates);
    return true;
}

}  // namespace

// On success the list holds at least one run, and on failure it is empty, so a caller never sees
// part of a list.
bool parse_text_runs(ScriptEngineHost& host, const QJSValue& value, const QString& caller,
                     std::vector<ScriptEngineHost::TextRunParams>& out) {
    out.clear();
    if (!value.isArray()) {
        host.throw_js_error(host_text("%1: runs must be an array of {text, font, size, bold, italic, color} objects.")
                                .arg(caller));
        return false;
    }
    const double length = value.property(QStringLiteral("length")).toNumber();
    for (quint32 i = 0; static_cast<double>(i) < length; ++i) {
        ScriptEngineHost::TextRunParams run;
        // A hole in the array reads as undefined and is refused: in ["a", , "b"] the error names
        // run 1.
        if (!read_run(host, value.property(i), caller, i, run)) {
            out.clear();
            return false;
        }
        out.push_back(std::move(run));
    }
    if (out.empty()) {
        host.throw_js_error(host_text("%1: runs must not be empty.").arg(caller));
        return false;
    }
    return true;
}

// On failure, fields read before the bad one stay set, unlike in parse_text_runs, so the caller
// must discard the result when this returns false.
bool parse_paragraph_metrics(ScriptEngineHost& host, const QJSValue& value, const QString& caller,
                             TextParagraphMetrics& out) {
    if (!plain_object(value)) {
        host.throw_js_error(host_text("%1: paragraph must be an object with firstLineIndent, startIndent, endIndent, "
                                      "spaceBefore and spaceAfter numbers (document pixels).")
                                .arg(caller));
        return false;
    }
    // Pairs each script key with the member it fills, so the loop below treats all of them alike.
    // A new field needs a row here and its name in the message above.
    const struct {
        const char* key;
        std::optional<double> TextParagraphMetrics::*member;
    } fields[] = {
        {"firstLineIndent", &TextParagraphMetrics::first_line_indent},
        {"startIndent", &TextParagraphMetrics::start_indent},
        {"endIndent", &TextParagraphMetrics::end_indent},
        {"spaceBefore", &TextParagraphMetrics::space_before},
        {"spaceAfter", &TextParagraphMetrics::space_after},
    };
    for (const auto& field : fields) {
        const QJSValue entry = value.property(QLatin1String(field.key));
        // A missing or null entry leaves the member with whatever value it came in with.
        if (entry.isUndefined() || entry.isNull()) {
            continue;
        }
        if (!entry.isNumber() || !std::isfinite(entry.toNumber())) {
            host.throw_js_error(host_text("%1: paragraph.%2 must be a number (document pixels).")
                                    .arg(caller, QLatin1String(field.key)));
            return false;
        }
        out.*field.member = entry.toNumber();
    }
    return true;
}

// Positions count path segments, so 1.5 lies within the second one. Errors are thrown as the key
// plus a suffix, for example "range.startEnd" for the key "range", and the caller has to catch
// them.
TextPathRange script_text_path_range(const QJSValue& value, const VectorPath& path, const QString& key) {
    const QJSValue start_value = value.property(QStringLiteral("start"));
    const QJSValue end_value = value.property(QStringLiteral("end"));
    const double start = start_value.toNumber();
    const double end = end_value.toNumber();
    // Written as !(start < end), so an empty range with equal ends is refused along with a
    // reversed one.
    if (!value.isObject() || !start_value.isNumber() || !end_value.isNumber() || !std::isfinite(start) ||
        !std::isfinite(end) || !(start < end)) {
        throw std::invalid_argument((key + QStringLiteral(".startEnd")).toStdString());
    }
    const int segments = text_path_segment_count(path);
    // Only the first subpath decides whether the range may run on past the end.
    const bool closed = !path.subpaths.empty() && path.subpaths.front().closed;
    // On an open path both ends must lie on it. On a closed one the end may pass the starting
    // point, but by no more than one full round. With 4 segments, 3 to 5 is accepted only if the
    // path is closed, and 1 to 6 is refused either way because it spans 5.
    if (start < 0 || start > segments || (!closed && end > segments) || (closed && end - start > segments)) {
        throw std::invalid_argument((key + QStringLiteral(".outsidePath")).toStdString());
    }
    return normalized_text_path_range(path, TextPathRange{start, end});
}

// A path that fails valid_text_area is refused before its bounds are asked for, and a path without
// bounds is refused too.
bool script_text_area_acceptable(const VectorPath& path) noexcept {
    if (!valid_text_area(path)) {
        return false;
    }
    const std::optional<VectorPathBounds> bounds = path.bounds();
    // Each side is measured from the whole pixel at or below its minimum and rounded up, so partly
    // covered pixels count. From 0.5 to 10.2 makes 11 pixels, although the plain difference is
    // 9.7.
    return bounds && std::ceil(bounds->max_x - std::floor(bounds->min_x)) <= kScriptTextBoxMaxSide &&
           std::ceil(bounds->max_y - std::floor(bounds->min_y)) <= kScriptTextBoxMaxSide;
}

}  // namespace velmor::ui
