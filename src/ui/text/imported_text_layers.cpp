/*
 * Draws the text of layers that carry a pending key from an SVG, AF or XCF import, and turns text
 * stored with painted GIMP layers into real text layers. A walk over the tree hands each layer to
 * the routine for its format, which reads its keys, erases them, renders, and then places pixels,
 * bounds and metrics together. Because the keys go first, a layer whose render fails is not tried
 * again and keeps the pixels it had. Stored GIMP text shares the drawing routine of pending XCF
 * text, either replacing the painted layer or adding a hidden copy. PDF text is handed on to its
 * own pass.
 */
#include "ui/text/imported_text_layers.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QSettings>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/model/layer_style.h"
#include "core/model/sample_access.h"
#include "ui/fonts/text_family_match.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/shell/preferences.h"
#include "ui/text/imported_pdf_text.h"
#include "ui/text/imported_text_fields_p.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_layer_render.h"
#include "ui/text/text_warp_render.h"

namespace velmor::ui {

namespace {

using imported_text::has_key;
using imported_text::number_or_zero;
using imported_text::text_of;

using Metadata = std::map<std::string, std::string>;

// Meant for visitors that change layers in place. One that inserts siblings would invalidate the
// loop, which is why make_text_in walks by index instead.
template <typename Visit>
void walk_children_first(std::vector<Layer>& layers, const Visit& visit) {
    for (Layer& layer : layers) {
        if (!layer.children().empty()) {
            walk_children_first(layer.children(), visit);
        }
        visit(layer);
    }
}

// A list that is too short reads as zeros rather than failing, so a truncated frame still yields
// numbers.
[[nodiscard]] double number_at(const QList<QString>& fields, qsizetype index) {
    return index < fields.size() ? number_or_zero(fields[index]) : 0.0;
}

// Empty parts are kept so that a double space does not shift later fields: "1  3" gives "1", ""
// and "3", and the empty one reads as 0.
[[nodiscard]] QList<QString> single_space_fields(const QString& text) {
    return text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
}

// Whole pixels for a bounds origin; nothing beyond what a Rect can hold.
[[nodiscard]] std::optional<int> rounded_coordinate(double value) {
    // The limit of 1e9 lies well inside a 32-bit int, whose maximum is about 2.1e9, and leaves
    // room to add a width or height. Halves round away from zero, so -2.5 becomes -3.
    if (!std::isfinite(value) || std::abs(value) > 1e9) {
        return std::nullopt;
    }
    return static_cast<int>(std::lround(value));
}

// Erasing a key that is absent does nothing, so callers can list optional keys as well.
void erase_keys(Layer& layer, std::initializer_list<const char*> keys) {
    Metadata& metadata = layer.metadata();
    for (const char* key : keys) {
        metadata.erase(key);
    }
}

void place_rendered(Layer& layer, PixelBuffer pixels, int left, int top, const TextLayoutMetrics& metrics) {
    // The size has to be read before the buffer is moved into the layer.
    const int width = pixels.width();
    const int height = pixels.height();
    layer.set_pixels(std::move(pixels));
    layer.set_bounds(Rect{left, top, width, height});
    store_text_layout_metrics(layer, metrics);
    layer.metadata()["velmor.text.raster_status"] = "velmor_raster";
}

void render_svg_text(Layer& layer) {
    if (!has_key(layer, "velmor.svg.pending_text_render")) {
        return;
    }
    const double baseline_x = number_or_zero(text_of(layer, "velmor.svg.text_baseline_x"));
    const double baseline_y = number_or_zero(text_of(layer, "velmor.svg.text_baseline_y"));
    // A missing anchor means "start", which shifts nothing.
    const QString anchor = has_key(layer, "velmor.svg.text_anchor") ? text_of(layer, "velmor.svg.text_anchor")
                                                                    : QStringLiteral("start");
    // The values above are copies, so the metadata can go before they are used.
    erase_keys(layer, {"velmor.svg.pending_text_render", "velmor.svg.text_anchor", "velmor.svg.text_baseline_x",
                       "velmor.svg.text_baseline_y"});
    std::optional<RenderedTextPixels> rendered = render_text_layer_from_metadata(layer);
    if (!rendered || rendered->pixels.empty()) {
        return;
    }
    // Without a position that fits whole pixels the layer is left undrawn, though its pending keys
    // are already gone.
    const std::optional<QPoint> at = svg_text_top_left(baseline_x, baseline_y, anchor, *rendered);
    if (!at) {
        return;
    }
    place_rendered(layer, std::move(rendered->pixels), at->x(), at->y(), rendered->metrics);
}

[[nodiscard]] QFont reference_font(const QString& family, int pixel_size, bool bold, bool italic) {
    // A blank family falls back to the default one, and the size is kept at 1 or more.
    const QString display = family.trimmed().isEmpty() ? default_text_family() : family;
    return render_text_font_for_display_family(display, std::max(1, pixel_size), bold, italic, 1, QString());
}

// The font whose first-line ascent the source laid the frame out by: the
// layer's own, or the tallest style run that starts on the first line.
[[nodiscard]] QFontMetricsF af_reference_metrics(const std::optional<LayerTextRenderInputs>& inputs) {
    // Without render inputs the application font stands in, so the caller still gets an ascent to
    // work with.
    if (!inputs) {
        return QFontMetricsF(QGuiApplication::font());
    }
    const TextToolSettings& settings = inputs->settings;
    // The layer's own font is the starting point; style runs can raise the ascent but not lower
    // it.
    QFontMetricsF reference(
        reference_font(settings.family, std::max(1, settings.size), settings.bold, settings.italic));
    if (inputs->runs.trimmed().isEmpty()) {
        return reference;
    }
    // Without a line feed the whole text is the first line.
    const qsizetype feed = settings.text.indexOf(QLatin1Char('\n'));
    const qsizetype first_line_length = feed >= 0 ? feed : settings.text.size();
    for (const QString& raw_line : inputs->runs.split(QLatin1Char('\n'), Qt::KeepEmptyParts)) {
        const QList<QString> fields = raw_line.trimmed().split(QLatin1Char('\t'), Qt::KeepEmptyParts);
        // The family sits in the seventh field, so shorter rows cannot be read and are skipped.
        if (fields.size() < 7) {
            continue;
        }
        bool start_ok = false;
        bool length_ok = false;
        bool size_ok = false;
        const int start = fields[0].toInt(&start_ok, 10);
        const int length = fields[1].toInt(&length_ok, 10);
        const double size = fields[2].toDouble(&size_ok);
        // Only the start of a run decides whether it counts. In "Big\nsmall" the feed is at 3, so
        // a run starting at 2 counts even if it goes on into the second line, and one starting at
        // 3 does not.
        if (!start_ok || !length_ok || !size_ok || !std::isfinite(size) || length <= 0 || start >= first_line_length) {
            continue;
        }
        bool flag_ok = false;
        const bool bold = fields[3].toInt(&flag_ok, 10) != 0 && flag_ok;
        const bool italic = fields[4].toInt(&flag_ok, 10) != 0 && flag_ok;
        // The family name is percent-encoded, so a tab or line feed inside it cannot split the
        // row.
        const QString family = QString::fromUtf8(QByteArray::fromPercentEncoding(fields[6].toLatin1()));
        // Clamped before rounding, so 0.4 becomes 1 pixel and 12.5 becomes 13.
        const double pixels = std::clamp(size, 1.0, static_cast<double>(kMaximumTextPixelSize));
        const QFontMetricsF candidate(reference_font(family, static_cast<int>(std::lround(pixels)), bold, italic));
        if (candidate.ascent() > reference.ascent()) {
            reference = candidate;
        }
    }
    return reference;
}

void render_af_text(Layer& layer) {
    if (!has_key(layer, "velmor.af.pending_text_render")) {
        return;
    }
    const QList<QString> frame = single_space_fields(text_of(layer, "velmor.af.text_frame"));
    const double frame_left = number_at(frame, 0);
    const double frame_top = number_at(frame, 1);
    const double frame_right = number_at(frame, 2);
    const double ascent = number_or_zero(text_of(layer, "velmor.af.text_ascent"));
    bool align_ok = false;
    int align = text_of(layer, "velmor.af.text_align").toInt(&align_ok, 10);
    if (!align_ok) {
        align = 0;
    }
    const QList<QString> xfrm_fields = single_space_fields(text_of(layer, "velmor.af.text_xfrm"));
    // The matrix needs exactly six fields; with any other number the text is placed by its frame
    // alone.
    const bool has_xfrm = has_key(layer, "velmor.af.text_xfrm") && xfrm_fields.size() == 6;
    erase_keys(layer, {"velmor.af.pending_text_render", "velmor.af.text_frame", "velmor.af.text_ascent",
                       "velmor.af.text_align", "velmor.af.text_xfrm"});

    const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(layer);
    const QFontMetricsF reference = af_reference_metrics(inputs);
    // With a stored ascent, the baseline is kept: frame top 100, ascent 40 and a font ascent of 46
    // give 94, and 94 + 46 is 140 again. Without one, the capitals touch the frame's top: a cap
    // height of 34 gives 100 - 12 = 88, so the baseline is 134 and capitals begin at 100.
    double top = ascent > 0 ? frame_top + ascent - reference.ascent()
                            : frame_top - (reference.ascent() - reference.capHeight());

    if (has_xfrm && inputs && !inputs->settings.box) {
        // The six fields are two rows of three, x' = p0 x + p1 y + p2 and y' = p3 x + p4 y + p5,
        // so they cannot be passed to QTransform in their stored order.
        double p[6];
        for (int i = 0; i < 6; ++i) {
            p[i] = number_at(xfrm_fields, i);
        }
        // QTransform(m11, m12, m21, m22, dx, dy) maps x' = m11 x + m21 y + dx.
        const QTransform map(p[0], p[3], p[1], p[4], p[2], p[5]);
        // Qt applies the left factor first: the text moves to its frame, and the stored matrix
        // then maps the result. Swapping the two would leave the frame offset unscaled and
        // unrotated.
        const QTransform t = QTransform::fromTranslate(frame_left, top) * map;
        // If this render yields nothing, control falls through to the plain placement below, which
        // ignores the matrix.
        if (std::optional<PlacedTextPixels> placed = render_text_layer_pixels_through_transform(layer, t, false)) {
            const Rect bounds = placed->bounds;
            layer.set_pixels(std::move(placed->pixels));
            layer.set_bounds(bounds);
            store_text_layout_metrics(layer, placed->metrics);
            // Records the matrix the pixels were drawn through, frame offset included, so metadata
            // and raster agree.
            layer.metadata()["velmor.text.transform"] =
                serialize_layer_affine_transform({t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()});
            layer.metadata()["velmor.text.raster_status"] = "velmor_raster";
            return;
        }
    }

    std::optional<RenderedTextPixels> rendered = render_text_layer_from_metadata(layer);
    if (!rendered || rendered->pixels.empty()) {
        return;
    }
    // The raster need not begin at the layout's origin, so its local offset is added to reach its
    // real top row.
    top += rendered->local_rect.y();
    double offset = rendered->local_rect.x();
    const double frame_width = frame_right - frame_left;
    // Alignment 1 centres and higher values align right, both by the raster's width in place of
    // its local x offset. A raster 120 wide in a frame 300 wide starts 180 in when right-aligned
    // and 90 in when centred. A frame without positive width keeps the left placement.
    if (align > 0 && frame_width > 0) {
        offset = frame_width - rendered->pixels.width();
        if (align == 1) {
            offset *= 0.5;
        }
    }
    const std::optional<int> left = rounded_coordinate(frame_left + offset);
    const std::optional<int> whole_top = rounded_coordinate(top);
    if (!left || !whole_top) {
        return;
    }
    place_rendered(layer, std::move(rendered->pixels), *left, *whole_top, rendered->metrics);
}

void render_xcf_text(Layer& layer) {
    if (!has_key(layer, "velmor.xcf.pending_outline")) {
        return;
    }
    const QList<QString> words = single_space_fields(text_of(layer, "velmor.xcf.pending_outline"));
    // Erased even when the words turn out too few or the layer is not text, so the request is
    // dropped either way.
    layer.metadata().erase("velmor.xcf.pending_outline");
    if (words.size() >= 5 && layer_is_text(layer)) {
        draw_xcf_text_layer(layer, words);
    }
}

// Unreadable words read as 0 and are then clamped, so a bad stroke size becomes 1 and a bad
// opacity 0.
[[nodiscard]] float clamped_word(const QString& word, double low, double high) {
    return static_cast<float>(std::clamp(number_or_zero(word), low, high));
}

void make_text_in(Document& document, std::vector<Layer>& layers, bool copies, const QString& name_format,
                  int& count) {
    // Goes by index because the copy mode inserts into this vector, which can move its elements;
    // no reference to a layer may be kept across the insert.
    for (std::size_t index = 0; index < layers.size(); ++index) {
        if (!layers[index].children().empty()) {
            make_text_in(document, layers[index].children(), copies, name_format, count);
        }
        if (!layer_has_stored_xcf_text(layers[index])) {
            continue;
        }
        if (copies) {
            const std::uint64_t id = document.allocate_layer_id();
            // The clone has to be taken before the stored text is cleared, as the new layer is
            // made from it. If that fails, the painted layer stays but has lost its stored text.
            std::optional<Layer> text = text_layer_from_stored_gimp_text(layers[index].clone_with_id(id));
            // Without its stored text the painted layer is not asked about again.
            clear_stored_xcf_text(layers[index]);
            if (!text) {
                continue;
            }
            // The format needs a place marker such as %1, which the painted layer's name replaces.
            text->set_name(QString(name_format).arg(QString::fromStdString(layers[index].name())).toStdString());
            // The copy starts hidden so that the painted layer and its text do not both show, and
            // without locks so it can be edited at once.
            text->set_visible(false);
            set_layer_lock_flags(*text, 0);
            layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(*text));
            ++count;
            // Steps over the copy just inserted: for a layer at 2 the copy sits at 3, and the loop
            // goes on at 4.
            ++index;
        } else if (std::optional<Layer> text = text_layer_from_stored_gimp_text(layers[index])) {
            // The conversion works on a copy of the layer, so when it fails the painted layer and
            // its stored text are both untouched.
            layers[index] = std::move(*text);
            ++count;
        }
    }
}

}  // namespace

std::optional<QPoint> svg_text_top_left(double baseline_x, double baseline_y, const QString& anchor,
                                        const RenderedTextPixels& rendered) {
    const double width = rendered.pixels.width();
    // Any anchor other than "middle" or "end" counts as the start. At baseline x 200 and width 80,
    // "middle" begins at 160 and "end" at 120, before the local offset is added.
    const double shift = anchor == QLatin1String("middle") ? width * 0.5 : anchor == QLatin1String("end") ? width : 0.0;
    // Without a measured baseline 0 is used, which puts the layout's top on the given baseline.
    const double first_baseline = rendered.metrics.first_baseline.value_or(0.0);
    const std::optional<int> left = rounded_coordinate(baseline_x - shift + rendered.local_rect.x());
    // A baseline at 100, a first baseline of 24 and a local offset of -2 put the top row at 74.
    const std::optional<int> top = rounded_coordinate(baseline_y - first_baseline + rendered.local_rect.y());
    if (!left || !top) {
        return std::nullopt;
    }
    return QPoint(*left, *top);
}

void render_pending_svg_text_layers(std::vector<Layer>& layers) { walk_children_first(layers, render_svg_text); }
void render_pending_svg_text_layers(Document& document) { render_pending_svg_text_layers(document.layers()); }
void render_pending_af_text_layers(std::vector<Layer>& layers) { walk_children_first(layers, render_af_text); }
void render_pending_af_text_layers(Document& document) { render_pending_af_text_layers(document.layers()); }
void render_pending_xcf_text_layers(std::vector<Layer>& layers) { walk_children_first(layers, render_xcf_text); }
void render_pending_xcf_text_layers(Document& document) { render_pending_xcf_text_layers(document.layers()); }

// The SVG, AF and XCF passes each look for a pending key of their own, so a layer without it
// passes through unchanged.
void render_pending_imported_text_layers(std::vector<Layer>& layers) {
    render_pending_svg_text_layers(layers);
    render_pending_af_text_layers(layers);
    render_pending_xcf_text_layers(layers);
    render_pending_pdf_text_layers(layers);
}

void render_pending_imported_text_layers(Document& document) {
    render_pending_imported_text_layers(document.layers());
}

// Each failure returns before the layer is touched. Fewer than five outline words still draw the
// text, just without a stroke.
bool draw_xcf_text_layer(Layer& layer, const QList<QString>& outline_words) {
    std::optional<RenderedTextPixels> rendered = render_text_layer_from_metadata(layer);
    if (!rendered || rendered->pixels.empty()) {
        return false;
    }
    const std::optional<int> dx = rounded_coordinate(rendered->local_rect.x());
    const std::optional<int> dy = rounded_coordinate(rendered->local_rect.y());
    if (!dx || !dy) {
        return false;
    }
    // Taken before the layer is placed anew, since the old origin is where the layout starts: an
    // old x of 50 and a local offset of -3 give 47.
    const Rect before = layer.bounds();
    // Converted to the layer's present depth, which must be read before its pixels are replaced.
    PixelBuffer pixels = convert_pixel_buffer_depth(rendered->pixels, layer.pixels().format().depth, SampleKind::color);
    place_rendered(layer, std::move(pixels), before.x + *dx, before.y + *dy, rendered->metrics);
    if (outline_words.size() >= 5) {
        LayerStroke stroke;
        stroke.enabled = true;
        stroke.blend_mode = BlendMode::normal;
        stroke.uses_gradient = false;
        // The words are direction, size, colour, opacity and fill mode, in that order; an unknown
        // direction means a centred stroke.
        const QString& direction = outline_words[0];
        stroke.position = direction == QLatin1String("outside")  ? LayerStrokePosition::outside
                          : direction == QLatin1String("inside") ? LayerStrokePosition::inside
                                                                 : LayerStrokePosition::center;
        stroke.size = clamped_word(outline_words[1], 1.0, 250.0);
        // A colour Qt cannot parse becomes black.
        const QColor color = QColor::fromString(outline_words[2]);
        stroke.color = color.isValid() ? RgbColor{static_cast<std::uint8_t>(color.red()),
                                                  static_cast<std::uint8_t>(color.green()),
                                                  static_cast<std::uint8_t>(color.blue())}
                                       : RgbColor{0, 0, 0};
        stroke.opacity = clamped_word(outline_words[3], 0.0, 1.0);
        // Appended to the strokes already there, so drawing twice with the same words would add a
        // second one. Both callers erase the pending outline before they get here.
        layer.layer_style().strokes.push_back(stroke);
        // The fill is hidden through the layer's fill opacity, so the drawn glyph pixels stay in
        // the layer.
        if (outline_words[4] == QLatin1String("nofill")) {
            layer.set_fill_opacity(0.0f);
        }
    }
    return true;
}

// Takes the layer by value and gives it back only once it is drawn, so a failure costs the caller
// nothing but this copy.
std::optional<Layer> text_layer_from_stored_gimp_text(Layer layer) {
    const std::optional<Rect> box = take_stored_xcf_text(layer);
    if (!box) {
        return std::nullopt;
    }
    // Stays empty without a pending outline, which makes the drawing step skip the stroke.
    QList<QString> words;
    if (has_key(layer, "velmor.xcf.pending_outline")) {
        words = single_space_fields(text_of(layer, "velmor.xcf.pending_outline"));
        layer.metadata().erase("velmor.xcf.pending_outline");
    }
    // Must come before the drawing, which places the raster relative to the layer's current
    // bounds.
    layer.set_bounds(*box);
    if (!draw_xcf_text_layer(layer, words)) {
        return std::nullopt;
    }
    return layer;
}

QString painted_gimp_text_policy() {
    const QString value = app_settings().value(QStringLiteral("imports/xcfPaintedTextLayers")).toString();
    // Matching is exact and case-sensitive, so an unset value or one such as "Text" ends up as
    // "ask".
    for (const char* known : {"ask", "pixels", "text", "copies"}) {
        if (value == QLatin1String(known)) {
            return value;
        }
    }
    return QStringLiteral("ask");
}

// Uses the same test as make_text_in, so it counts the candidates at every depth, groups and their
// children alike.
unsigned count_stored_gimp_text_layers(const std::vector<Layer>& layers) {
    unsigned count = 0;
    for (const Layer& layer : layers) {
        count += (layer_has_stored_xcf_text(layer) ? 1U : 0U) + count_stored_gimp_text_layers(layer.children());
    }
    return count;
}

// Returns the number of text layers made, which can be lower than the number of candidates because
// failed ones are not counted.
int make_text_from_stored_gimp_text(Document& document, std::vector<Layer>& layers, bool copies,
                                    const QString& name_format) {
    int count = 0;
    make_text_in(document, layers, copies, name_format, count);
    return count;
}

}  // namespace velmor::ui
