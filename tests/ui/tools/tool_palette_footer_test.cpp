/*
 * Checks the palette footer on its own, without the main window: its lengths at five scale
 * factors, the places of its controls, its rows, and how a click on Quick Mask differs from a
 * double click. Tests push state in through the scale, the shown rows, the screen mode button or
 * the centre, then read the resulting geometry straight away. The lengths are written out in
 * tables as whole pixels, so a change in rounding shows up as an exact difference.
 */
#include "ui/tools/tool_palette_footer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <limits>

#include "support/qt_print.h"
#include "ui/tools/color_well.h"

namespace velmor::ui {
namespace {

TEST(ToolPaletteSizing, EveryFactorGivesItsLengths) {
    // The collapsed widths in the table fit 11 + 32 × factor, for example 11 + 40 = 51 at 1.25, so
    // they don't grow in proportion to the icons.
    struct Case {
        double factor;
        int collapsed, icon, colors_row, glyph, well, height_with_screen_mode, height_without;
    };
    const Case cases[] = {
        {0.75, 35, 15, 37, 11, 18, 79, 61},   {0.875, 39, 18, 41, 13, 20, 88, 68},
        {1.0, 43, 20, 45, 14, 22, 97, 75},    {1.25, 51, 25, 53, 17, 26, 115, 89},
        {1.5, 59, 30, 62, 19, 30, 133, 103},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tool_palette_collapsed_width(c.factor), c.collapsed) << c.factor;
        EXPECT_EQ(tool_palette_length(20, c.factor), c.icon) << c.factor;
        // The footer scales with the palette's width and not with the icon factor: at 1.5 it uses
        // 59 / 43, about 1.37, which turns the well of 22 into 30.
        EXPECT_DOUBLE_EQ(tool_palette_footer_factor(c.factor), c.collapsed / 43.0) << c.factor;

        ToolPaletteFooter footer(nullptr, nullptr, nullptr);
        footer.set_scale(c.factor);
        EXPECT_EQ(footer.column_width(), c.collapsed) << c.factor;
        EXPECT_EQ(footer.colors_row_height(), c.colors_row) << c.factor;
        EXPECT_EQ(footer.glyph_side(), c.glyph) << c.factor;
        EXPECT_EQ(footer.foreground_swatch()->size(), QSize(c.well, c.well)) << c.factor;
        EXPECT_EQ(footer.swap_button()->size(), QSize(c.glyph, c.glyph)) << c.factor;
        EXPECT_EQ(footer.height(), c.height_without) << c.factor;
        EXPECT_EQ(footer.sizeHint(), QSize(c.collapsed, c.height_without)) << c.factor;
        // Created without a parent: the footer becomes its parent, as checked below, and so
        // deletes it.
        auto* screen_mode = new QToolButton;
        footer.set_screen_mode_button(screen_mode);
        EXPECT_EQ(footer.height(), c.height_with_screen_mode) << c.factor;
        // The same rule for the icon: 17 × 59 / 43 is 23.3, so 23 pixels at factor 1.5.
        const int icon = static_cast<int>(std::lround(17.0 * c.collapsed / 43.0));
        EXPECT_EQ(screen_mode->iconSize(), QSize(icon, icon)) << c.factor;
        EXPECT_EQ(screen_mode->parentWidget(), &footer);
    }
}

TEST(ToolPaletteFooterLayout, ControlsSitAtTheirDesignPositions) {
    ToolPaletteFooter footer(nullptr, nullptr, nullptr);
    footer.resize(43, footer.height());
    EXPECT_EQ(footer.objectName(), QStringLiteral("toolPaletteFooter"));
    EXPECT_EQ(footer.height(), 75);
    EXPECT_EQ(footer.background_swatch()->pos(), QPoint(17, 19));
    EXPECT_EQ(footer.foreground_swatch()->pos(), QPoint(4, 7));
    EXPECT_EQ(footer.findChild<QWidget*>(QStringLiteral("colorDefaultButton"))->pos(), QPoint(1, 30));
    EXPECT_EQ(footer.findChild<QWidget*>(QStringLiteral("colorSwapButton"))->pos(), QPoint(26, 5));
    EXPECT_EQ(footer.foreground_swatch()->objectName(), QStringLiteral("foregroundColorButton"));
    EXPECT_EQ(footer.background_swatch()->objectName(), QStringLiteral("backgroundColorButton"));
    EXPECT_EQ(footer.quick_mask_button()->objectName(), QStringLiteral("quickMaskButton"));
    // The foreground well is drawn over the background one.
    const QObjectList& children = footer.children();
    // Qt paints later siblings on top, so the order of the children decides which well covers the
    // other.
    EXPECT_GT(children.indexOf(footer.foreground_swatch()), children.indexOf(footer.background_swatch()));

    footer.set_shown_rows(false, true, true);
    // The colours row of 45 is gone from 75.
    EXPECT_EQ(footer.height(), 30);
    EXPECT_FALSE(footer.foreground_swatch()->isVisibleTo(&footer));
    EXPECT_LT(footer.quick_mask_button()->y(), 30);
    footer.set_shown_rows(true, true, true);
    EXPECT_EQ(footer.height(), 75);

    struct CenterCase {
        double center_x;
        int x0;
    };
    // Wider than the 43 pixel column, so the centre has room to matter.
    footer.resize(200, footer.height());
    // The left edge is the centre minus 21.5, rounded and kept between 0 and 200 - 43 = 157. So
    // 100 gives 78.5 and then 79, and 190 stops at 157. NaN falls back to 0.
    const CenterCase centers[] = {{10.0, 0}, {190.0, 157}, {100.0, 79}, {-1.0, 0},
                                  {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const CenterCase& c : centers) {
        footer.set_center_x(c.center_x);
        EXPECT_EQ(footer.default_button()->x(), c.x0 + 1) << c.center_x;
        EXPECT_EQ(footer.foreground_swatch()->x(), c.x0 + 4) << c.center_x;
    }
}

TEST(ToolPaletteFooterQuickMask, OneClickWaitsAndADoubleClickNeverToggles) {
    QAction quick_mask(QStringLiteral("Quick Mask"));
    quick_mask.setCheckable(true);
    ToolPaletteFooter footer(nullptr, nullptr, &quick_mask);
    footer.resize(43, footer.height());
    footer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&footer));
    QSignalSpy double_clicks(&footer, &ToolPaletteFooter::quick_mask_double_clicked);
    QToolButton* button = footer.quick_mask_button();
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();

    QTest::mouseClick(button, Qt::LeftButton);
    // Still off right after the click: the footer waits to see whether a second click follows.
    EXPECT_FALSE(quick_mask.isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(quick_mask.isChecked(), interval + 1000);

    QTest::mouseDClick(button, Qt::LeftButton);
    // Waits past the interval, so a delayed toggle left over from the first click would have
    // switched the mode off by now.
    QTest::qWait(interval + 100);
    EXPECT_TRUE(quick_mask.isChecked());
    EXPECT_EQ(double_clicks.count(), 1);
}

}  // namespace
}  // namespace velmor::ui
