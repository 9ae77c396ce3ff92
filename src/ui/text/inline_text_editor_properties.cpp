/*
 * Reads the state of an inline text edit from the dynamic properties of its widget, turning
 * missing, unconvertible or out-of-range values into fallbacks. Raw readers turn a QVariant into a
 * bool, number or string, and the named readers add limits, finiteness checks or path parsing on
 * top. The contour readers feed one settings object, where orientation decides whether a path
 * counts. The last two functions work on the text itself: one picks a representative format, the
 * other builds a copy in document units, leaving the editor's own document unscaled.
 */
#include "ui/text/inline_text_editor_properties.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariant>

#include <algorithm>
#include <cmath>

#include "core/vector/text_area.h"
#include "ui/text/text_document_formatting.h"
#include "ui/text/text_layer_metadata.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QVariant property_of(const QObject& editor, const char* name) { return editor.property(name); }

}  // namespace

// Presence alone decides whether the fallback applies: a stored value goes through toBool() even
// when its type is not bool, so a stored false beats a fallback of true.
bool text_editor_bool(const QObject& editor, const char* name, bool fallback) {
    const QVariant value = property_of(editor, name);
    return value.isValid() ? value.toBool() : fallback;
}

std::optional<int> text_editor_int(const QObject& editor, const char* name) {
    const QVariant value = property_of(editor, name);
    if (!value.isValid()) {
        return std::nullopt;
    }
    // toInt() gives 0 on failure, so the flag is what separates a stored 0 from text that is no
    // number.
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

std::optional<double> text_editor_real(const QObject& editor, const char* name) {
    const QVariant value = property_of(editor, name);
    if (!value.isValid()) {
        return std::nullopt;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

QString text_editor_string(const QObject& editor, const char* name) {
    const QVariant value = property_of(editor, name);
    return value.isValid() ? value.toString() : QString();
}

void clear_text_editor_property(QObject& editor, const char* name) { editor.setProperty(name, QVariant()); }

int text_editor_box_width(const QObject& editor) {
    // The limit also covers stored values, not just absence: a width of 4 or -20 gives 16, while
    // 240 stays 240.
    return std::max(16, text_editor_int(editor, "velmor.documentTextWidth").value_or(16));
}

int text_editor_box_height(const QObject& editor) {
    return std::max(16, text_editor_int(editor, "velmor.documentTextHeight").value_or(16));
}

int text_editor_text_size(const QObject& editor) {
    return std::max(1, text_editor_int(editor, "velmor.documentTextSize").value_or(1));
}

int text_editor_document_x(const QObject& editor) {
    return text_editor_int(editor, "velmor.documentTextX").value_or(0);
}

int text_editor_document_y(const QObject& editor) {
    return text_editor_int(editor, "velmor.documentTextY").value_or(0);
}

bool text_editor_flow_is_box(const QObject& editor) {
    return text_flow_is_box(text_editor_string(editor, "velmor.documentTextFlow"));
}

int text_editor_anti_alias(const QObject& editor) {
    // The default is put in before the clamp: absent gives 3, 40 gives 16 and -1 gives 0.
    return std::clamp(text_editor_int(editor, "velmor.documentTextAntiAlias").value_or(3), 0, 16);
}

std::optional<QColor> text_editor_color(const QObject& editor) {
    const QVariant value = property_of(editor, "velmor.documentTextColor");
    if (!value.isValid()) {
        return std::nullopt;
    }
    // A value of another type that cannot convert yields a default QColor, which is invalid, so
    // the check below rejects it as well.
    const QColor color = value.value<QColor>();
    return color.isValid() ? std::optional<QColor>(color) : std::nullopt;
}

bool text_editor_uses_photoshop_layout(const QObject& editor) {
    return text_editor_string(editor, "velmor.textLayoutMode") == QLatin1String("photoshop");
}

bool text_editor_is_vertical(const QObject& editor) {
    return text_editor_string(editor, "velmor.documentTextOrientation") == QLatin1String("vertical");
}

double text_editor_size_display_scale(const QObject& editor) {
    const double scale = text_editor_real(editor, "velmor.textSizeDisplayScale").value_or(1.0);
    // Infinity would pass the comparison alone, hence the finiteness test. The bound is exclusive,
    // so 0.01 itself gives 1.
    return std::isfinite(scale) && scale > 0.01 ? scale : 1.0;
}

double text_editor_metric_scale(const QObject& editor) {
    const double scale = text_editor_real(editor, "velmor.textMetricScale").value_or(1.0);
    // Finiteness is tested first because std::clamp would hand a NaN straight back. A finite 0.2
    // becomes 0.5, but infinity becomes 1, not 1.5.
    return std::isfinite(scale) ? std::clamp(scale, 0.5, 1.5) : 1.0;
}

std::optional<QRectF> text_editor_render_local_rect(const QObject& editor) {
    const QVariant value = property_of(editor, "velmor.textRenderLocalRect");
    if (!value.isValid() || !value.canConvert<QRectF>()) {
        return std::nullopt;
    }
    // Normalizing comes before the size test, so a rectangle drawn backwards survives: x 20 with
    // width -10 becomes x 10 with width 10. Only a zero extent or a non-finite number is rejected.
    const QRectF rect = value.toRectF().normalized();
    const bool finite = std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
                        std::isfinite(rect.height());
    if (!finite || rect.width() <= 0.0 || rect.height() <= 0.0) {
        return std::nullopt;
    }
    return rect;
}

std::optional<VectorPath> text_editor_area(const QObject& editor) {
    const QString text = text_editor_string(editor, "velmor.documentTextArea");
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // The string view below points into this array, so it has to be a named local that outlives
    // the parse.
    const QByteArray utf8 = text.toUtf8();
    std::optional<VectorPath> area = parse_vector_path(std::string_view(utf8.constData(), utf8.size()));
    if (!area || !valid_text_area(*area)) {
        return std::nullopt;
    }
    return area;
}

std::optional<TextPathFrame> text_editor_path(const QObject& editor) {
    const QString text = text_editor_string(editor, "velmor.documentTextPath");
    if (text.isEmpty() || text_editor_is_vertical(editor)) {
        return std::nullopt;
    }
    const QByteArray utf8 = text.toUtf8();
    std::optional<VectorPath> path = parse_vector_path(std::string_view(utf8.constData(), utf8.size()));
    if (!path || !valid_text_path(*path)) {
        return std::nullopt;
    }
    const QByteArray range_text = text_editor_string(editor, "velmor.documentTextPathRange").toUtf8();
    const std::optional<TextPathRange> range =
        parse_text_path_range(std::string_view(range_text.constData(), range_text.size()));
    // Computed while the path is still intact, since the return statement moves the path out. An
    // unparsable range falls back to the full one, and either goes through the same normalization.
    const TextPathRange used = normalized_text_path_range(*path, range.value_or(full_text_path_range(*path)));
    return TextPathFrame{std::move(*path), used};
}

void apply_text_editor_contour(TextToolSettings& settings, const QObject& editor) {
    // Assigned even when empty, so an area left in the settings from before is dropped. A path and
    // range already there stay when the editor has none, so callers reusing settings must reset
    // those themselves.
    settings.area = text_editor_area(editor);
    if (std::optional<TextPathFrame> frame = text_editor_path(editor)) {
        settings.path = std::move(frame->path);
        settings.path_range = frame->range;
    }
}

QTextCharFormat text_editor_reference_format(const QTextEdit& editor) {
    const QTextCursor cursor = editor.textCursor();
    if (!cursor.hasSelection()) {
        return cursor.charFormat();
    }
    // A cursor's format is that of the character before it: one past the start.
    QTextCursor first(editor.document());
    // selectionStart() is the lower end whichever way the user dragged. For a selection from 3 to
    // 7 the cursor goes to 4 and reports the format of the character at 3.
    first.setPosition(cursor.selectionStart() + 1);
    return first.charFormat();
}

std::unique_ptr<QTextDocument> document_from_editor_in_document_units(const QTextEdit& editor, double zoom) {
    std::unique_ptr<QTextDocument> copy = copy_text_document_formats(*editor.document());
    const QString preedit = text_editor_string(editor, "velmor.preeditText");
    if (!preedit.isEmpty()) {
        QTextCursor cursor(copy.get());
        // characterCount() includes the final paragraph separator, so the last valid position is
        // one less: "abc" counts 4 and allows 0 to 3.
        cursor.setPosition(std::clamp(editor.textCursor().position(), 0, std::max(0, copy->characterCount() - 1)));
        cursor.insertText(preedit, editor.currentCharFormat());
    }
    // Scaling has to follow the insertion: the composition arrives in the editor's zoomed font
    // size and must shrink with the rest. At zoom 2 the factor is 0.5, so size 24 becomes 12. A
    // zero, negative or NaN zoom leaves sizes as they are.
    scale_document_font_sizes(*copy, zoom > 0.0 ? 1.0 / zoom : 1.0);
    return copy;
}

}  // namespace velmor::ui
