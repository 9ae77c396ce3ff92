/*
 * Turns layers, pixel formats and rectangles into short translated texts, along with the bounds
 * and point sizes that go with them. Everything is read only and no state is kept, so each call
 * reflects the layer as it is at that moment. The summaries for adjustment, text and shape layers
 * first check that the layer is of their kind and otherwise return a fixed text or an empty
 * string. Text sizes pass through readout_text_points and then format_text_points. The texts come
 * from two translation contexts, one reached through generic and the other through window_text.
 */
#include "ui/window/layer_readout_text_p.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <limits>

#include "core/adjust/adjustment_metadata.h"
#include "core/adjust/adjustment_settings.h"
#include "core/adjust/levels_curves.h"
#include "core/adjust/photo_filter.h"
#include "core/color/gradient.h"
#include "core/model/layer_locks.h"
#include "core/vector/vector_content.h"
#include "ui/dialogs/text_size_units.h"

namespace velmor::ui {

namespace {

// Looks the text up in the "QObject" context. Moving a text between this helper and window_text
// changes its context, and an existing translation would no longer be found.
[[nodiscard]] QString generic(const char* text) { return QCoreApplication::translate("QObject", text); }
[[nodiscard]] QString window_text(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// Uses the decimal sign of the default locale, so 1.5 with two decimals reads "1.50" in English
// and "1,50" in German. plain_fixed always writes a point.
[[nodiscard]] QString fixed(double value, int decimals) { return QLocale().toString(value, 'f', decimals); }

// QString::number adds no group separators, so 1920 stays "1920" in every locale.
[[nodiscard]] QString number(std::int64_t value) { return QString::number(value); }

// Fixed-point without the user's locale: the shape figures are pixel sizes.
[[nodiscard]] QString plain_fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

[[nodiscard]] QString paint_text(const VectorFill& paint) {
    switch (paint.kind) {
    case VectorFillKind::none: return window_text("none");
    case VectorFillKind::gradient: return window_text("gradient");
    case VectorFillKind::pattern: return window_text("pattern");
    case VectorFillKind::solid: break;
    }
    // Solid paint leaves the switch and ends up here. Each component is padded to two hexadecimal
    // digits, so red 255, green 128, blue 0 gives "#ff8000"; without the padding the zero would
    // shrink to one digit.
    return QStringLiteral("#%1%2%3")
        .arg(paint.color.r, 2, 16, QLatin1Char('0'))
        .arg(paint.color.g, 2, 16, QLatin1Char('0'))
        .arg(paint.color.b, 2, 16, QLatin1Char('0'))
        .toLower();
}

// The fallback covers a missing key only. A key that is present with an empty value yields an
// empty string.
[[nodiscard]] QString metadata_value(const Layer& layer, const char* key, const QString& fallback) {
    const auto found = layer.metadata().find(key);
    return found == layer.metadata().end() ? fallback : QString::fromStdString(found->second);
}

}  // namespace

// For 8-bit RGB with three channels this gives "8-bit RGB, 3 channels". The channel count is
// printed as stored and not derived from the colour model, so extra channels show up in it.
QString pixel_format_name(PixelFormat format) {
    QString depth;
    switch (format.depth) {
    case BitDepth::u8: depth = generic("8-bit"); break;
    case BitDepth::u16: depth = generic("16-bit"); break;
    case BitDepth::f32: depth = generic("32-bit float"); break;
    }
    QString model;
    switch (format.color_model) {
    case ColorMode::gray: model = generic("Grayscale"); break;
    case ColorMode::rgb: model = generic("RGB"); break;
    case ColorMode::cmyk: model = generic("CMYK"); break;
    case ColorMode::lab: model = generic("Lab"); break;
    }
    return generic("%1 %2, %3 channels").arg(depth, model, QString::number(format.channel_count));
}

QString layer_kind_name(LayerKind kind) {
    // Works on the numeric values of LayerKind, so these numbers have to follow the enum.
    // Reordering its members would give layers wrong names without a compile error, and a value
    // beyond 5 reads simply "Layer".
    switch (static_cast<int>(kind)) {
    case 0: return generic("Pixel Layer");
    case 1: return generic("Folder");
    case 2: return generic("Adjustment Layer");
    case 3: return generic("Text Layer");
    case 4: return generic("Vector Layer");
    case 5: return generic("Smart Object");
    default: return generic("Layer");
    }
}

QString rect_summary(Rect rect) {
    // Tested first so that an empty rectangle is not shown with a size and a position that mean
    // nothing. Otherwise the result looks like "640 x 480 at 10, -20".
    if (rect.empty()) {
        return window_text("empty");
    }
    return window_text("%1 x %2 at %3, %4").arg(number(rect.width), number(rect.height), number(rect.x), number(rect.y));
}

// An artboard reports its own frame, a plain layer its own bounds, and a group the union of its
// children, worked out recursively.
Rect properties_layer_bounds(const Layer& layer) {
    // This has to come before the group test: an artboard that is also a group would otherwise
    // report the extent of its content instead of its frame. The same holds for artboards met
    // deeper in the recursion.
    if (layer.artboard().has_value()) {
        return layer.artboard()->bounds;
    }
    if (layer.kind() != LayerKind::group) {
        return layer.bounds();
    }
    // A group without children returns this default rectangle. The loop does not ask whether a
    // child is visible, so hidden layers count towards the bounds.
    Rect united{};
    for (const Layer& child : layer.children()) {
        united = unite_rect(united, properties_layer_bounds(child));
    }
    return united;
}

QString layer_effects_summary(const Layer& layer) {
    const LayerStyle& style = layer.layer_style();
    QStringList names;
    // The order of the rows is the order of the names in the result. Only whether a list has
    // entries is tested, so two drop shadows still give a single "Drop Shadow".
    const std::pair<bool, const char*> kinds[] = {
        {!style.drop_shadows.empty(), QT_TRANSLATE_NOOP("QObject", "Drop Shadow")},
        {!style.inner_shadows.empty(), QT_TRANSLATE_NOOP("QObject", "Inner Shadow")},
        {!style.outer_glows.empty(), QT_TRANSLATE_NOOP("QObject", "Outer Glow")},
        {!style.inner_glows.empty(), QT_TRANSLATE_NOOP("QObject", "Inner Glow")},
        {!style.satins.empty(), QT_TRANSLATE_NOOP("QObject", "Satin")},
        {!style.color_overlays.empty(), QT_TRANSLATE_NOOP("QObject", "Color Overlay")},
        {!style.gradient_fills.empty(), QT_TRANSLATE_NOOP("QObject", "Gradient Fill")},
        {!style.pattern_overlays.empty(), QT_TRANSLATE_NOOP("QObject", "Pattern Overlay")},
        {!style.strokes.empty(), QT_TRANSLATE_NOOP("QObject", "Stroke")},
        {!style.bevels.empty(), QT_TRANSLATE_NOOP("QObject", "Bevel")},
    };
    for (const auto& [present, name] : kinds) {
        if (present) {
            // The table holds untranslated texts that were only marked for extraction; the
            // translation happens here, at each call, so a change of language takes effect.
            names << generic(name);
        }
    }
    return names.isEmpty() ? generic("none") : names.join(generic(", "));
}

QString format_text_points(double points) {
    QString text = QString::number(points, 'f', 2);
    // Zeros are removed from the end until another character is met. For "10.00" the loop stops at
    // "10.", because the point is not a zero, and so the zero of the whole number survives; the
    // point itself is removed below.
    while (text.contains(QLatin1Char('.')) && text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text;
}

// Converts a pixel size to points, preferring a whole number if it leads back to the same pixel
// size. Pixel sizes are rounded, so the exact quotient would often show an odd fraction for a size
// that stands for a whole number of points.
double readout_text_points(int pixels, const Document& document) {
    // Sizes below one pixel are raised to 1, which keeps the result above zero.
    const int size = std::max(pixels, 1);
    const double ppi = text_size_ppi(document);
    const double points = static_cast<double>(size) * 72.0 / ppi;
    const double whole = std::round(points);
    // At 300 ppi, 46 pixels are 11.04 points; 11 points are 45.83 pixels, which round to 46, so 11
    // is returned. 48 pixels are 11.52 points; 12 points would be 50 pixels, so 11.52 stays. The
    // lower limit of 1 keeps tiny sizes from being shown as 0 points.
    if (whole >= 1.0 && std::lround(whole * ppi / 72.0) == size) {
        return whole;
    }
    return points;
}

// One line per kind of adjustment, cut down to its main figures. Several kinds have more settings
// than the line shows, so two layers with the same summary are not necessarily set alike.
QString adjustment_layer_summary(const Layer& layer) {
    const std::optional<AdjustmentSettings> read = adjustment_settings_from_layer(layer);
    if (!read.has_value()) {
        return generic("No editable adjustment settings");
    }
    const AdjustmentSettings& s = *read;
    switch (s.kind) {
    case AdjustmentKind::levels: {
        // Only the master record is reported; adjustments made to single channels do not appear.
        // The percent sign after %3 is literal, so a gamma_percent of 100 reads "gamma 100%".
        const LevelsRecord& m = s.levels.master;
        return generic("Levels: black %1, white %2, gamma %3%, output %4-%5")
            .arg(number(m.black_input), number(m.white_input), number(m.gamma_percent), number(m.black_output),
                 number(m.white_output));
    }
    // Gives the number of points on each curve, not their positions, so moving a point leaves the
    // text unchanged.
    case AdjustmentKind::curves:
        return generic("Curves: RGB %1, Red %2, Green %3, Blue %4 points")
            .arg(number(static_cast<std::int64_t>(curve_points_for_channel(s.curves, CurvesChannel::composite).size())),
                 number(static_cast<std::int64_t>(curve_points_for_channel(s.curves, CurvesChannel::red).size())),
                 number(static_cast<std::int64_t>(curve_points_for_channel(s.curves, CurvesChannel::green).size())),
                 number(static_cast<std::int64_t>(curve_points_for_channel(s.curves, CurvesChannel::blue).size())));
    case AdjustmentKind::hue_saturation: {
        const HueSaturationAdjustment& h = s.hue_saturation;
        // Colorize has its own three fields. Showing the shift fields in that mode would report
        // values other than the ones belonging to it.
        if (h.colorize) {
            return generic("Colorize: hue %1, saturation %2, lightness %3")
                .arg(number(h.colorize_hue), number(h.colorize_saturation), number(h.colorize_lightness));
        }
        return generic("Hue/Saturation: hue %1, saturation %2, lightness %3")
            .arg(number(h.hue_shift), number(h.saturation_delta), number(h.lightness_delta));
    }
    case AdjustmentKind::color_balance: {
        // Only the midtones are shown; changes to the other tones do not alter the text.
        const ColorBalanceTone& t = s.color_balance.midtones;
        return generic("Color Balance: C/R %1, M/G %2, Y/B %3")
            .arg(number(t.cyan_red), number(t.magenta_green), number(t.yellow_blue));
    }
    case AdjustmentKind::invert: return generic("Invert");
    case AdjustmentKind::posterize: return generic("Posterize: %1 levels").arg(number(s.posterize.levels));
    case AdjustmentKind::threshold: return generic("Threshold: level %1").arg(number(s.threshold.level));
    case AdjustmentKind::brightness_contrast:
        return generic("Brightness/Contrast: brightness %1, contrast %2")
            .arg(number(s.brightness_contrast.brightness), number(s.brightness_contrast.contrast));
    // The settings are stored scaled up and are divided back here: a value of 150 reads 1.50, an
    // offset of 25 reads 0.0025, and a gamma of 100 reads 1.00. The offset gets four decimals
    // because its steps would vanish with two.
    case AdjustmentKind::exposure:
        return generic("Exposure: %1, offset %2, gamma %3")
            .arg(fixed(s.exposure.value / 100.0, 2), fixed(s.exposure.offset / 10000.0, 4),
                 fixed(s.exposure.gamma / 100.0, 2));
    case AdjustmentKind::channel_mixer: {
        // A monochrome mixer has a single row that fits on the line. Otherwise just the name is
        // given.
        if (!s.channel_mixer.monochrome) {
            return generic("Channel Mixer");
        }
        const ChannelMixerRow& g = s.channel_mixer.gray;
        return generic("Channel Mixer: monochrome %1 / %2 / %3, constant %4")
            .arg(number(g.from_red), number(g.from_green), number(g.from_blue), number(g.constant));
    }
    case AdjustmentKind::photo_filter:
        // The density is clamped before it is shown, so a stored value outside the range does not
        // reach the text.
        return generic("Photo Filter: density %1%").arg(number(clamp_photo_filter(s.photo_filter).density));
    case AdjustmentKind::gradient_map: {
        QString name = QString::fromStdString(s.gradient_map.gradient.definition.name);
        // Some names carry a lookup key in front of the readable part. "$$$/Set/Warm=Warm Sun" is
        // cut after the first equals sign and reads "Warm Sun"; a name with the prefix but no
        // equals sign is shown whole.
        if (name.startsWith(QLatin1String("$$$/")) && name.contains(QLatin1Char('='))) {
            name = name.mid(name.indexOf(QLatin1Char('=')) + 1);
        }
        return generic("Gradient Map: %1").arg(name);
    }
    case AdjustmentKind::black_white: {
        const auto& w = s.black_white.weights;
        return generic("Black & White: %1 / %2 / %3 / %4 / %5 / %6")
            .arg(number(w[0]), number(w[1]), number(w[2]), number(w[3]), number(w[4]), number(w[5]));
    }
    case AdjustmentKind::color_lookup:
        return generic("Color Lookup: %1").arg(QString::fromStdString(s.color_lookup.name));
    case AdjustmentKind::selective_color:
        return s.selective_color.absolute ? generic("Selective Color: absolute") : generic("Selective Color: relative");
    case AdjustmentKind::vibrance: {
        const VibranceAdjustment& v = s.vibrance;
        // Temperature and tint are named only if at least one of them is not zero, and then both
        // are shown.
        if (v.temperature != 0 || v.tint != 0) {
            return generic("Vibrance: vibrance %1, saturation %2, temperature %3, tint %4")
                .arg(number(v.vibrance), number(v.saturation), number(v.temperature), number(v.tint));
        }
        return generic("Vibrance: vibrance %1, saturation %2").arg(number(v.vibrance), number(v.saturation));
    }
    }
    return generic("Adjustment");
}

// Reads the text settings from the layer's metadata, where they are kept as strings, and fills
// each missing one with a default. Just the first 80 UTF-16 units of the content are shown, which
// keeps a long text from swamping the readout.
QString text_layer_summary(const Layer& layer, const Document& document) {
    if (!layer_is_text(layer)) {
        return generic("No editable text metadata");
    }
    const QString content = metadata_value(layer, "velmor.text", generic("Text"));
    const QString font = metadata_value(layer, "velmor.text.font", generic("Default"));
    const QString size_value = metadata_value(layer, "velmor.text.size", QString());
    const QString color = metadata_value(layer, "velmor.text.color", QStringLiteral("#000000"));
    const QString flow = metadata_value(layer, "velmor.text.flow", QStringLiteral("point"));
    const QString source_block = metadata_value(layer, "velmor.text.source_block", QString());
    const QString raster_status = metadata_value(layer, "velmor.text.raster_status", QStringLiteral("velmor_raster"));
    const QString bold = metadata_value(layer, "velmor.text.bold", QString());
    const QString italic = metadata_value(layer, "velmor.text.italic", QString());

    // Stays "?" unless the stored size is a whole number from its first character to its last.
    QString size_text = QStringLiteral("?");
    // The bytes are kept in a local variable because from_chars works on raw pointers into them,
    // and the end test below compares against the same buffer.
    const QByteArray size_bytes = size_value.toUtf8();
    int pixels = 0;
    const auto [end, error] = std::from_chars(size_bytes.constData(), size_bytes.constData() + size_bytes.size(), pixels);
    // Comparing end with the end of the buffer rejects trailing characters: for "12px" or "12.5"
    // parsing stops after 12, and the size is shown as "?". A number too large for int is caught
    // by the error code.
    if (!size_bytes.isEmpty() && error == std::errc() && end == size_bytes.constData() + size_bytes.size()) {
        size_text = format_text_points(readout_text_points(pixels, document));
    }
    // Every value other than "box", in upper or lower case, counts as point text, including one
    // that is not known.
    const QString flow_word =
        flow.compare(QLatin1String("box"), Qt::CaseInsensitive) == 0 ? generic("Box") : generic("Point");
    QStringList styles;
    if (bold == QLatin1String("true")) {
        styles << generic("bold");
    }
    if (italic == QLatin1String("true")) {
        styles << generic("italic");
    }
    // The suffix brings its own leading comma, so the pattern can place %4 right after "pt": "12
    // pt, bold, italic" with both styles and "12 pt" with none.
    const QString style_suffix = styles.isEmpty() ? QString() : generic(", %1").arg(styles.join(generic(", ")));
    QString source = source_block.isEmpty() ? generic("Source: Velmor text") : generic("Source: PSD %1").arg(source_block);
    // Only these two states are worth a remark. Any other value, including the default used when
    // the key is missing, adds nothing.
    if (raster_status == QLatin1String("psd_raster_preview")) {
        source += generic(" raster preview");
    } else if (raster_status == QLatin1String("placeholder")) {
        source += generic(" placeholder preview");
    }
    // One pass: a percent sign inside a value is never read as a placeholder.
    return generic("%1\nFont: %2, %3 pt%4\nColor: %5\nFlow: %6\n%7")
        .arg(content.left(80), font, size_text, style_suffix, color, flow_word, source);
}

// Gives an empty string for a layer that is no vector shape, so a caller can tell that there is
// nothing to show.
QString shape_layer_summary(const Layer& layer) {
    const VectorShapeContent* shape = layer.vector_shape();
    if (!layer_is_vector_shape(layer) || shape == nullptr) {
        return {};
    }
    // A fill layer passes the shape test as well, so it is sorted out here and reduced to its
    // paint; stroke, feather and density are left out.
    if (layer_is_fill_layer(layer)) {
        return window_text("Fill layer: %1").arg(paint_text(shape->fill));
    }
    // The width is read only when the stroke is enabled, so a width left over from a disabled
    // stroke does not show. An enabled one reads like "3.0 px #000000".
    const QString stroke = shape->stroke.enabled
                               ? window_text("%1 px %2").arg(plain_fixed(shape->stroke.width, 1), paint_text(shape->stroke.paint))
                               : window_text("off");
    // Density is stored from 0 to 255 and shown in percent: 255 gives 100, and 128 gives 50.2,
    // which rounds to 50.
    const long density = std::lround(static_cast<double>(shape->density) * 100.0 / 255.0);
    return window_text("Shape: Fill %1 | Stroke %2 | Feather %3 px | Density %4%")
        .arg(paint_text(shape->fill), stroke, plain_fixed(shape->feather, 1), QString::number(density));
}

}  // namespace velmor::ui
