// The shape tools' draw-mode and alignment tokens, the older pixel-shape
// keys, the pixel shape options' load and save, the fixed size given to the
// canvas, widget visibility and the draw-mode buttons' sync.

#include "ui/appearance/shape_pixel_options.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>

namespace velmor::ui {
namespace {

using T = CanvasTool;

// The folder must stay declared before the settings. Members are built in order and destroyed in
// reverse, so the folder exists when its path is taken and is removed only after QSettings has
// written its file. Each test gets a new fixture and so starts with no keys.
struct SettingsFile : testing::Test {
    QTemporaryDir folder;
    QSettings settings{folder.filePath("test.ini"), QSettings::IniFormat};
};

// Line is the odd one out: it shows the draw-mode buttons but does not count as having draw modes,
// so the two questions cannot be merged.
TEST(ShapeDrawModes, ToolsAndTokens) {
    for (const T tool : {T::Rect, T::Ellipse, T::Polygon, T::CustomShape}) {
        EXPECT_TRUE(shape_tool_has_draw_modes(tool));
        EXPECT_TRUE(shape_tool_has_draw_mode_buttons(tool));
    }
    EXPECT_FALSE(shape_tool_has_draw_modes(T::Line));
    EXPECT_TRUE(shape_tool_has_draw_mode_buttons(T::Line));
    for (const T tool : {T::Pen, T::Brush, T::Move}) {
        EXPECT_FALSE(shape_tool_has_draw_mode_buttons(tool));
    }
    EXPECT_STREQ(shape_draw_mode_token(ShapeDrawMode::fill), "fill");
    EXPECT_STREQ(shape_draw_mode_token(ShapeDrawMode::both), "both");
    // A mode with no token of its own is written as "stroke", and an alignment likewise as
    // "center", so the functions return a usable string for odd values too.
    EXPECT_STREQ(shape_draw_mode_token(static_cast<ShapeDrawMode>(7)), "stroke");
    EXPECT_STREQ(stroke_alignment_token(VectorStrokeAlignment::inside), "inside");
    EXPECT_STREQ(stroke_alignment_token(VectorStrokeAlignment::outside), "outside");
    EXPECT_STREQ(stroke_alignment_token(static_cast<VectorStrokeAlignment>(9)), "center");
    struct Case {
        const char* token;
        ShapeDrawMode mode;
    };
    // Tokens must match exactly. "Fill" and " fill" are neither case-folded nor trimmed, and they
    // give the caller's fallback, here both, as the empty token does.
    for (const Case c : {Case{"fill", ShapeDrawMode::fill}, Case{"both", ShapeDrawMode::both},
                         Case{"stroke", ShapeDrawMode::stroke}, Case{"Fill", ShapeDrawMode::both},
                         Case{" fill", ShapeDrawMode::both}, Case{"", ShapeDrawMode::both}}) {
        EXPECT_EQ(shape_draw_mode_from_token(c.token, ShapeDrawMode::both), c.mode) << c.token;
    }
    EXPECT_EQ(stroke_alignment_from_token("outside", VectorStrokeAlignment::inside), VectorStrokeAlignment::outside);
    EXPECT_EQ(stroke_alignment_from_token("Center", VectorStrokeAlignment::inside), VectorStrokeAlignment::inside);
}

// With no keys at all the style is a solid, centred stroke without a fill colour. The keys are
// then added one after another and stay set, so later checks depend on the earlier ones.
TEST_F(SettingsFile, OlderKeysGiveTheLegacyStyle) {
    LegacyShapePixelStyle style = legacy_shape_pixel_style(settings);
    EXPECT_EQ(style.draw_mode, ShapeDrawMode::stroke);
    EXPECT_FALSE(style.fill_color.has_value());
    EXPECT_EQ(style.dash_preset, StrokeDashPreset::solid);
    EXPECT_EQ(style.alignment, VectorStrokeAlignment::center);

    // This older flag is read more loosely than the tokens: spaces and case are ignored, so " TRUE
    // " counts as true.
    settings.setValue("tools/shapeFill", " TRUE ");
    EXPECT_EQ(legacy_shape_pixel_style(settings).draw_mode, ShapeDrawMode::fill);
    // A valid draw-mode token wins over the fill flag, which is still set.
    settings.setValue("tools/shapeDrawMode", "both");
    EXPECT_EQ(legacy_shape_pixel_style(settings).draw_mode, ShapeDrawMode::both);
    // The capital makes the token invalid, so the fill flag decides again and the result is fill,
    // not the stroke that an empty file gives.
    settings.setValue("tools/shapeDrawMode", "Both");
    EXPECT_EQ(legacy_shape_pixel_style(settings).draw_mode, ShapeDrawMode::fill);
    // Qt reads eight digits as alpha, red, green, blue. The 80 is dropped and the colour comes
    // back fully opaque.
    settings.setValue("tools/shapePixelFillColor", "#80ff0000");
    // Text that is not a colour leaves the optional empty, so callers can tell it from a real
    // colour.
    settings.setValue("tools/shapePixelStrokeColor", "no colour");
    settings.setValue("tools/shapePixelStrokeDashes", "dash-dot");
    settings.setValue("tools/shapePixelStrokeAlign", "outside");
    style = legacy_shape_pixel_style(settings);
    ASSERT_TRUE(style.fill_color.has_value());
    EXPECT_EQ(*style.fill_color, QColor(255, 0, 0));
    EXPECT_EQ(style.fill_color->alpha(), 255);
    EXPECT_FALSE(style.stroke_color.has_value());
    EXPECT_EQ(style.dash_preset, StrokeDashPreset::dash_dot);
    EXPECT_EQ(style.alignment, VectorStrokeAlignment::outside);
}

// A file that holds these newer keys does not count as predating the shared style. The unknown
// alignment "sideways" leaves the line's own alignment unset instead of turning into a default.
TEST_F(SettingsFile, SavingOnceEndsTheOlderStyle) {
    settings.setValue("tools/vectorFillFollowsForeground", "true");
    settings.setValue("tools/vectorStrokeAlign", "outside");
    settings.setValue("tools/vectorLineStrokeAlign", "sideways");
    EXPECT_FALSE(shape_settings_predate_shared_style(settings));
    ShapePixelOptions options;
    options.load(settings);
    EXPECT_TRUE(options.fill_follows_foreground);
    EXPECT_FALSE(options.stroke_follows_foreground);
    EXPECT_EQ(options.stroke_alignment, VectorStrokeAlignment::outside);
    EXPECT_FALSE(options.line_stroke_alignment.has_value());

    QTemporaryDir other;
    QSettings fresh(other.filePath("fresh.ini"), QSettings::IniFormat);
    EXPECT_TRUE(shape_settings_predate_shared_style(fresh));
    // Planted so that saving has something to remove: the options hold no separate line alignment,
    // and a key left behind would come back as one on the next load.
    fresh.setValue("tools/vectorLineStrokeAlign", "inside");
    options.save(fresh);
    EXPECT_FALSE(shape_settings_predate_shared_style(fresh));
    EXPECT_FALSE(fresh.contains("tools/vectorLineStrokeAlign"));
    EXPECT_EQ(fresh.value("tools/vectorStrokeAlign").toString(), "outside");
    ShapePixelOptions reread;
    reread.load(fresh);
    // The options still had fill_follows_foreground set when they were saved, yet it reads back as
    // false, so following the foreground does not survive a save.
    EXPECT_FALSE(reread.fill_follows_foreground);
    EXPECT_FALSE(reread.stroke_follows_foreground);
}

// A ratio is turned into a large size by multiplying by 1000, so 16:9 gives 16000 by 9000. If a
// side passes 30000, both shrink together: 100:1 would be 100000 by 1000 and becomes 30000 by 300.
// Each side is at least 1, which covers 0:0 and the very thin 30000:0.001.
TEST(ShapePixelOptionsSize, FixedRatioAndFixedSize) {
    struct Case {
        double w, h;
        QSize expected;
    };
    ShapePixelOptions options;
    options.shape_style = MarqueeStyle::FixedRatio;
    for (const Case c : {Case{16, 9, {16000, 9000}}, Case{1, 1, {1000, 1000}}, Case{100, 1, {30000, 300}},
                         Case{0, 0, {1, 1}}, Case{30000, 0.001, {30000, 1}}}) {
        options.ratio_width = c.w;
        options.ratio_height = c.h;
        EXPECT_EQ(options.fixed_size_for_canvas(), c.expected) << c.w << ":" << c.h;
    }
    // A fixed size is passed on as it is, and the ratio left over from the last case has no
    // effect.
    options.shape_style = MarqueeStyle::FixedSize;
    options.fixed_width = 30;
    options.fixed_height = 20;
    EXPECT_EQ(options.fixed_size_for_canvas(), QSize(30, 20));
}

TEST(ShapePixelOptionsWidgets, VisibilityFollowsTheStyleAndTheFields) {
    QWidget parent;
    // Declared after their parent, so they are destroyed first and detach from it; the parent
    // would otherwise try to delete widgets on the stack.
    QLabel ratio(&parent), size(&parent), fill(&parent), stroke(&parent), other(&parent);
    ShapePixelOptions options;
    options.ratio_widgets = {&ratio};
    options.fixed_size_widgets = {&size};
    options.fill_widgets = {&fill};
    options.stroke_widgets = {&stroke};
    EXPECT_FALSE(options.widget_visible(&ratio, T::Rect));
    EXPECT_FALSE(options.widget_visible(&size, T::Rect));
    // The size fields can show without the fixed-size style when they describe the active shape.
    options.size_shows_active_shape = true;
    EXPECT_TRUE(options.widget_visible(&size, T::Rect));
    options.shape_style = MarqueeStyle::FixedRatio;
    EXPECT_TRUE(options.widget_visible(&ratio, T::Rect));
    EXPECT_FALSE(options.widget_visible(&size, T::Rect));
    // The flag is still on and the style is still a fixed ratio, so only the tool differs: Rect
    // hides the size fields and Polygon shows them.
    EXPECT_TRUE(options.widget_visible(&size, T::Polygon));
    options.fill_fields_shown = false;
    EXPECT_FALSE(options.widget_visible(&fill, T::Line));
    // The switch for the fill fields applies to shape tools such as Line; Pen ignores it.
    EXPECT_TRUE(options.widget_visible(&fill, T::Pen));
    options.stroke_fields_shown = false;
    EXPECT_FALSE(options.widget_visible(&stroke, T::CustomShape));
    // A widget in none of the lists is not governed by these rules and stays visible.
    EXPECT_TRUE(options.widget_visible(&other, T::Rect));
}

// The two flags pick the button: both set checks index 2, the first alone checks index 1, and
// neither leaves all three unchecked. Button ids, array slots and combo data share the numbering
// from 0.
TEST(ShapePixelOptionsWidgets, DrawControlsCheckOneButtonOrNone) {
    QWidget parent;
    QButtonGroup group;
    group.setExclusive(true);
    ShapePixelOptions options;
    options.draw_mode_group = &group;
    int emitted = 0;
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton(&parent);
        button->setCheckable(true);
        group.addButton(button, i);
        options.draw_mode_buttons[static_cast<std::size_t>(i)] = button;
        // Qt emits toggled for changes made in code as well, which clicked does not, so the
        // counter catches a sync that forgets to block signals.
        QObject::connect(button, &QToolButton::toggled, [&emitted] { ++emitted; });
    }
    QComboBox align(&parent);
    align.addItem("Inside", 0);
    align.addItem("Center", 1);
    align.addItem("Outside", 2);
    options.alignment_combo = &align;
    options.sync_draw_controls(true, true, VectorStrokeAlignment::outside);
    EXPECT_TRUE(options.draw_mode_buttons[2]->isChecked());
    EXPECT_EQ(align.currentIndex(), 2);
    options.sync_draw_controls(true, false, VectorStrokeAlignment::center);
    EXPECT_TRUE(options.draw_mode_buttons[1]->isChecked());
    EXPECT_FALSE(options.draw_mode_buttons[2]->isChecked());
    // An exclusive group refuses to uncheck its checked button, so clearing all of them means
    // lifting exclusivity for a moment. The last check makes sure it is restored. An alignment
    // missing from the combo selects the first entry, not an empty one.
    options.sync_draw_controls(false, false, static_cast<VectorStrokeAlignment>(9));
    for (QAbstractButton* button : options.draw_mode_buttons) {
        EXPECT_FALSE(button->isChecked());
    }
    EXPECT_EQ(align.currentIndex(), 0);
    EXPECT_EQ(emitted, 0);
    EXPECT_TRUE(group.exclusive());
}

}  // namespace
}  // namespace velmor::ui
