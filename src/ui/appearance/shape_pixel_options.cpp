/*
 * Keeps one record of shape options per window, stored in a hidden child object of that window,
 * and converts between settings text, enum values and canvas sizes. The options bar registers its
 * widgets in the record; widget_visible then answers from those lists and the flags beside them.
 * Values enter through load and leave through save, apply_to_canvas or the sync functions, which
 * write into registered widgets with signals blocked so that nothing echoes back. Reading the
 * older pixel-shape keys is separate and returns its own struct without touching the record.
 */
#include "ui/appearance/shape_pixel_options.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QObject>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVariant>

#include <algorithm>
#include <cmath>

#include "ui/canvas/canvas_widget.h"
#include "ui/shell/named_descendant.h"

namespace velmor::ui {

namespace {

using T = CanvasTool;

// The object name is the lookup key: the holder sets it on itself and find_holder searches for it,
// so both must use this constant.
constexpr char kHolderName[] = "velmorShapePixelOptions";

// A child of the window, so that the record lives exactly as long as it.
class ShapePixelOptionsHolder : public QObject {
public:
    explicit ShapePixelOptionsHolder(QObject* parent) : QObject(parent) { setObjectName(QLatin1String(kHolderName)); }
    // Handed out by reference; the holder stays at one heap address, so the reference holds until
    // the holder is destroyed.
    ShapePixelOptions options;
};

// Searches direct children only, so a record attached to a nested object is not mistaken for this
// window's own.
[[nodiscard]] ShapePixelOptionsHolder* find_holder(const QObject& window) {
    return find_named_descendant<ShapePixelOptionsHolder*>(window, QLatin1String(kHolderName), Qt::FindDirectChildrenOnly);
}

// Case and surrounding spaces are ignored, so " TRUE " reads as true. A missing key arrives as an
// empty string and gives no value, as does a word like "yes", which lets callers tell "not set"
// from false.
[[nodiscard]] std::optional<bool> flag_from_setting(const QVariant& value) {
    const QString text = value.toString().trimmed().toLower();
    if (text == u"1" || text == u"true") {
        return true;
    }
    if (text == u"0" || text == u"false") {
        return false;
    }
    return std::nullopt;
}

// An empty or unparsable text gives no colour instead of an invalid QColor.
[[nodiscard]] std::optional<QColor> color_from_setting(const QVariant& value) {
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QColor color = QColor::fromString(text);
    if (!color.isValid()) {
        return std::nullopt;
    }
    // Drops any stored transparency: "#80ff0000" becomes opaque red, as LegacyShapePixelStyle
    // requires.
    color.setAlpha(255);
    return color;
}

// A missing key gives empty bytes, which match no token, so the readers below end in their
// fallback.
[[nodiscard]] QByteArray utf8_value(const QSettings& settings, const char* key) {
    return settings.value(QLatin1String(key)).toString().toUtf8();
}

// Borrows the bytes without copying. Passing a temporary works within one full expression, as in
// legacy_shape_pixel_style, but the view must not be kept longer.
[[nodiscard]] std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// No value means the key is missing or holds another word, which stays distinct from a stored
// "center". Unlike the flags, the match is exact, including case.
[[nodiscard]] std::optional<VectorStrokeAlignment> alignment_from_setting(const QSettings& settings, const char* key) {
    const QByteArray text = utf8_value(settings, key);
    if (text == "inside") {
        return VectorStrokeAlignment::inside;
    }
    if (text == "center") {
        return VectorStrokeAlignment::center;
    }
    if (text == "outside") {
        return VectorStrokeAlignment::outside;
    }
    return std::nullopt;
}

// An absent alignment deletes the key, so the next load reads it as absent again instead of
// finding an older token.
void save_alignment_setting(QSettings& settings, const char* key, std::optional<VectorStrokeAlignment> alignment) {
    if (!alignment) {
        settings.remove(QLatin1String(key));
        return;
    }
    settings.setValue(QLatin1String(key), QLatin1String(stroke_alignment_token(*alignment)));
}

// Compares addresses and never follows the pointers.
[[nodiscard]] bool listed(const std::vector<QWidget*>& list, const QWidget* widget) {
    return std::find(list.begin(), list.end(), widget) != list.end();
}

}  // namespace

bool shape_tool_has_draw_modes(CanvasTool tool) noexcept {
    return tool == T::Rect || tool == T::Ellipse || tool == T::Polygon || tool == T::CustomShape;
}

// widget_visible also uses this to decide whether the fill and stroke lists apply to a tool.
bool shape_tool_has_draw_mode_buttons(CanvasTool tool) noexcept {
    return tool == T::Line || shape_tool_has_draw_modes(tool);
}

// The default branch takes a value outside the enum too, so a token is returned for whatever is
// passed in.
const char* shape_draw_mode_token(ShapeDrawMode mode) noexcept {
    switch (mode) {
    case ShapeDrawMode::fill:
        return "fill";
    case ShapeDrawMode::both:
        return "both";
    default:
        return "stroke";
    }
}

// Reverses shape_draw_mode_token. The fallback lets a caller keep a mode it already found
// elsewhere.
ShapeDrawMode shape_draw_mode_from_token(std::string_view token, ShapeDrawMode fallback) noexcept {
    if (token == "fill") {
        return ShapeDrawMode::fill;
    }
    if (token == "both") {
        return ShapeDrawMode::both;
    }
    if (token == "stroke") {
        return ShapeDrawMode::stroke;
    }
    return fallback;
}

const char* stroke_alignment_token(VectorStrokeAlignment alignment) noexcept {
    switch (alignment) {
    case VectorStrokeAlignment::inside:
        return "inside";
    case VectorStrokeAlignment::outside:
        return "outside";
    default:
        return "center";
    }
}

VectorStrokeAlignment stroke_alignment_from_token(std::string_view token, VectorStrokeAlignment fallback) noexcept {
    if (token == "inside") {
        return VectorStrokeAlignment::inside;
    }
    if (token == "center") {
        return VectorStrokeAlignment::center;
    }
    if (token == "outside") {
        return VectorStrokeAlignment::outside;
    }
    return fallback;
}

// Tests that the key is present, not what it holds. Since save writes it as false, one save is
// enough to make this return false for those settings.
bool shape_settings_predate_shared_style(const QSettings& settings) {
    return !settings.contains(QStringLiteral("tools/vectorFillFollowsForeground"));
}

// The older on/off fill flag is read first and the draw mode token second, with the first result
// as its fallback. A fill flag of "1" with the token "both" gives both; the same flag without a
// usable token gives fill.
LegacyShapePixelStyle legacy_shape_pixel_style(const QSettings& settings) {
    LegacyShapePixelStyle style;
    if (const std::optional<bool> fill = flag_from_setting(settings.value(QStringLiteral("tools/shapeFill")))) {
        style.draw_mode = *fill ? ShapeDrawMode::fill : ShapeDrawMode::stroke;
    }
    style.draw_mode = shape_draw_mode_from_token(view(utf8_value(settings, "tools/shapeDrawMode")), style.draw_mode);
    style.fill_color = color_from_setting(settings.value(QStringLiteral("tools/shapePixelFillColor")));
    style.stroke_color = color_from_setting(settings.value(QStringLiteral("tools/shapePixelStrokeColor")));
    style.dash_preset = stroke_dash_preset_from_token(view(utf8_value(settings, "tools/shapePixelStrokeDashes")));
    const QByteArray align = utf8_value(settings, "tools/shapePixelStrokeAlign");
    // Every word other than "inside" and "outside", and a missing key, ends as center.
    style.alignment = align == "inside"    ? VectorStrokeAlignment::inside
                      : align == "outside" ? VectorStrokeAlignment::outside
                                           : VectorStrokeAlignment::center;
    return style;
}

QSize shape_fixed_size_for_canvas(MarqueeStyle style, int fixed_width, int fixed_height, double ratio_width,
                                  double ratio_height) {
    // The other styles pass the entered size through without scaling or clamping.
    if (style != MarqueeStyle::FixedRatio) {
        return {fixed_width, fixed_height};
    }
    // Scales the ratio as far as 30000 on its longer side, but at most 1000 times. 16:9 gives
    // min(1875, 1000) = 1000, so 16000 x 9000; 100:1 gives 300, so 30000 x 300. The 0.01 keeps the
    // division defined when both parts are 0.
    const double scale = std::min(30000.0 / std::max({0.01, ratio_width, ratio_height}), 1000.0);
    // Rounding a tiny part could give 0, so each side is raised to 1; a ratio of 0:0 ends as 1 x
    // 1.
    const auto side = [scale](double part) { return std::max(1, static_cast<int>(std::lround(part * scale))); };
    return {side(ratio_width), side(ratio_height)};
}

// The lists are tried in a fixed order and the first one holding the widget decides, so a widget
// in both the ratio and the fill list follows the ratio rule.
bool ShapePixelOptions::widget_visible(const QWidget* widget, CanvasTool tool) const {
    if (listed(ratio_widgets, widget)) {
        return shape_style == MarqueeStyle::FixedRatio;
    }
    if (listed(fixed_size_widgets, widget)) {
        // The polygon tool ignores the drag style here: its size fields follow the active shape
        // alone.
        if (tool == T::Polygon) {
            return size_shows_active_shape;
        }
        // With a fixed ratio the size fields stay hidden even when an active shape could fill
        // them, since the ratio fields are shown then.
        return shape_style == MarqueeStyle::FixedSize ||
               (shape_style == MarqueeStyle::Normal && size_shows_active_shape);
    }
    // For tools without draw mode buttons the fill and stroke lists have no effect, and their
    // widgets fall through to visible.
    if (shape_tool_has_draw_mode_buttons(tool)) {
        if (listed(fill_widgets, widget)) {
            return fill_fields_shown;
        }
        if (listed(stroke_widgets, widget)) {
            return stroke_fields_shown;
        }
    }
    return true;
}

QSize ShapePixelOptions::fixed_size_for_canvas() const {
    return shape_fixed_size_for_canvas(shape_style, fixed_width, fixed_height, ratio_width, ratio_height);
}

// For a fixed ratio the canvas receives the scaled whole-number size, not the ratio as typed.
void ShapePixelOptions::apply_to_canvas(CanvasWidget& canvas) const {
    canvas.set_shape_style(shape_style);
    const QSize size = fixed_size_for_canvas();
    canvas.set_shape_fixed_size(size.width(), size.height());
}

// Flags that are missing or unreadable become false and such alignments become absent; the other
// fields keep their values. A stored true flag is honoured here, but the next save replaces it
// with false.
void ShapePixelOptions::load(const QSettings& settings) {
    fill_follows_foreground =
        flag_from_setting(settings.value(QStringLiteral("tools/vectorFillFollowsForeground"))).value_or(false);
    stroke_follows_foreground =
        flag_from_setting(settings.value(QStringLiteral("tools/vectorStrokeFollowsForeground"))).value_or(false);
    stroke_alignment = alignment_from_setting(settings, "tools/vectorStrokeAlign");
    line_stroke_alignment = alignment_from_setting(settings, "tools/vectorLineStrokeAlign");
}

void ShapePixelOptions::save(QSettings& settings) const {
    // Writing this key also marks the settings as past the older format;
    // shape_settings_predate_shared_style looks for it.
    settings.setValue(QStringLiteral("tools/vectorFillFollowsForeground"), false);
    settings.setValue(QStringLiteral("tools/vectorStrokeFollowsForeground"), false);
    save_alignment_setting(settings, "tools/vectorStrokeAlign", stroke_alignment);
    save_alignment_setting(settings, "tools/vectorLineStrokeAlign", line_stroke_alignment);
}

void ShapePixelOptions::sync_draw_controls(bool fill, bool stroke, VectorStrokeAlignment alignment) const {
    if (draw_mode_group != nullptr) {
        const bool blocked = draw_mode_group->blockSignals(true);
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted while the states are set. Without this, "neither fill nor stroke" could not clear
        // the last button.
        draw_mode_group->setExclusive(false);
        // In the order of ShapeDrawMode: stroke, fill, both. Fill and stroke together give {false,
        // false, true}; neither gives three times false.
        const std::array<bool, 3> checked{stroke && !fill, fill && !stroke, fill && stroke};
        for (std::size_t i = 0; i < draw_mode_buttons.size(); ++i) {
            if (QAbstractButton* button = draw_mode_buttons[i]) {
                const QSignalBlocker blocker(button);
                button->setChecked(checked[i]);
            }
        }
        draw_mode_group->setExclusive(true);
        // Restores the blocking state found on entry instead of plainly unblocking, so a caller
        // that had already blocked the group keeps it blocked.
        draw_mode_group->blockSignals(blocked);
    }
    if (alignment_combo != nullptr) {
        const QSignalBlocker blocker(alignment_combo);
        // Items are found by the enum's integer in their user data, not by label. A failed search
        // gives -1, which the next line turns into the first item.
        const int found = alignment_combo->findData(static_cast<int>(alignment), Qt::UserRole, Qt::MatchExactly);
        alignment_combo->setCurrentIndex(std::max(0, found));
    }
}

// A spin box that already shows the canvas value is left alone. The blockers keep setValue from
// reporting the canvas's own value back as a user edit.
void ShapePixelOptions::sync_brush_fields(const CanvasWidget& canvas) const {
    if (opacity_spin != nullptr && opacity_spin->value() != canvas.brush_opacity()) {
        const QSignalBlocker blocker(opacity_spin);
        opacity_spin->setValue(canvas.brush_opacity());
    }
    if (softness_spin != nullptr && softness_spin->value() != canvas.brush_softness()) {
        const QSignalBlocker blocker(softness_spin);
        softness_spin->setValue(canvas.brush_softness());
    }
}

ShapePixelOptions& shape_pixel_options_of(QObject& window) {
    ShapePixelOptionsHolder* holder = find_holder(window);
    if (holder == nullptr) {
        // The window becomes the parent and so the owner; nothing else deletes the holder.
        holder = new ShapePixelOptionsHolder(&window);
    }
    return holder->options;
}

// Looks without creating, so asking about a const window leaves it unchanged.
const ShapePixelOptions* find_shape_pixel_options(const QObject& window) {
    const ShapePixelOptionsHolder* holder = find_holder(window);
    return holder != nullptr ? &holder->options : nullptr;
}

}  // namespace velmor::ui
