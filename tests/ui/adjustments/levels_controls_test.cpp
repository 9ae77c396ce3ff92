/*
 * Tests the custom controls of the Levels dialog by themselves, with simulated mouse and key
 * events and no document or main window. The input graph and the output range hold integer levels,
 * turn pixel positions into handle moves and report changes through callbacks, which the tests
 * record and compare. The gamma box is an integer spin box in hundredths, so 100 is shown as 1.00.
 * Pixel positions come from the widgets' own level_x() and gray_x(), so the widgets need their
 * size before a test asks for a position.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <clocale>
#include <cmath>
#include <vector>

#include "support/comma_decimal_locale.h"
#include "ui/adjustments/levels_controls_p.h"

namespace velmor::ui {
namespace {

using Clipping = std::optional<CurvesClippingMode>;

// An input graph with recorders for its two callbacks. The callbacks capture this, so a Graph has
// to stay where it was built; the QWidget member already rules out copying.
struct Graph {
    LevelsInputGraph widget;
    std::vector<std::tuple<int, int, int>> levels;
    std::vector<Clipping> clipping;
    Graph() {
        widget.resize(272, 116);
        widget.on_levels_changed = [this](int b, int w, int g) { levels.emplace_back(b, w, g); };
        widget.on_clipping_changed = [this](Clipping mode) { clipping.push_back(mode); };
        widget.show();
    }
    // Rounds to the nearest whole pixel, as level_x() gives fractions. The height of 50 is fixed
    // and lies inside the 116-pixel graph.
    QPoint at(double x) const { return QPoint(static_cast<int>(std::lround(x)), 50); }
};

TEST(LevelsInputGraph, PlaceholderHistogramHasItsSpikes) {
    // Three bell curves on a floor of 50. A bump is 1 at its center and falls to about 0.37 one
    // width away, so bin 128, almost at the center 0.5, comes to about 3000 + 50.
    const auto curve = [](int i) {
        const double x = i / 255.0;
        const auto bump = [x](double centre, double width) { return std::exp(-std::pow((x - centre) / width, 2)); };
        return std::lround(1900 * bump(0.18, 0.09) + 3000 * bump(0.5, 0.14) + 3400 * bump(0.82, 0.05) + 50);
    };
    const auto bins = placeholder_levels_histogram();
    // The two ends and the bins nearest the three centers, for example 0.18 * 255 = 45.9, so 46.
    // None of them carries a spike, so they must match the bare curve.
    for (const int i : {0, 46, 128, 209, 255}) {
        EXPECT_EQ(bins[static_cast<std::size_t>(i)], curve(i)) << i;
    }
    EXPECT_EQ(bins[188], curve(188) + 2400);
    EXPECT_EQ(bins[239], curve(239) + 3800);
    EXPECT_EQ(bins[254], curve(254) + 4200);
    LevelsInputGraph graph;
    // A new graph shows the placeholder until it is given other data.
    EXPECT_EQ(graph.histogram(), bins);
    EXPECT_EQ(graph.sizeHint(), QSize(272, 116));
}

TEST(LevelsInputGraph, HandlesDragWithinTheirLimits) {
    Graph g;
    // Black and white are kept at least one level apart, so at 254 and 255 neither can move toward
    // the other. The handles almost touch here, so the presses go slightly left of black and
    // slightly right of white to pick the intended one.
    g.widget.set_levels(254, 255, 100);
    // Black at 254: dragging right stops there; the white handle cannot go below 255.
    QTest::mousePress(&g.widget, Qt::LeftButton, {}, g.at(g.widget.level_x(254) - 1));
    QTest::mouseMove(&g.widget, g.at(g.widget.level_x(255) + 20));
    QTest::mouseRelease(&g.widget, Qt::LeftButton, {}, g.at(g.widget.level_x(255) + 20));
    EXPECT_EQ(g.widget.black(), 254);
    g.widget.set_levels(254, 255, 100);
    QTest::mousePress(&g.widget, Qt::LeftButton, {}, g.at(g.widget.level_x(255) + 3));
    QTest::mouseMove(&g.widget, g.at(20));
    EXPECT_EQ(g.widget.white(), 255);
    QTest::mouseRelease(&g.widget, Qt::LeftButton, {}, g.at(20));

    // The gray handle: onto black gives 9.97, onto white 0.10; every step reports all three values.
    g.widget.set_levels(20, 200, 100);
    g.levels.clear();
    QTest::mousePress(&g.widget, Qt::LeftButton, {}, g.at(g.widget.gray_x()));
    QTest::mouseMove(&g.widget, g.at(g.widget.level_x(20)));
    // Gamma is in hundredths. Dragging stops at 997, although set_levels also accepts 999, as the
    // last part of this test shows.
    EXPECT_EQ(g.widget.gamma(), 997);
    QTest::mouseMove(&g.widget, g.at(g.widget.level_x(200) + 4));
    EXPECT_EQ(g.widget.gamma(), 10);
    QTest::mouseRelease(&g.widget, Qt::LeftButton, {}, g.at(g.widget.level_x(200) + 4));
    // The exact number of reports is left open; what counts is that the last one carries the
    // unchanged black and white along with the final gamma.
    ASSERT_GE(g.levels.size(), 3U);
    EXPECT_EQ(g.levels.back(), std::make_tuple(20, 200, 10));
    EXPECT_TRUE(g.clipping.empty()) << "the gray handle never asks for clipping";

    // Black and gray on one spot: the black handle wins.
    g.widget.set_levels(100, 101, 999);
    QTest::mousePress(&g.widget, Qt::LeftButton, {}, g.at(g.widget.level_x(100)));
    QTest::mouseMove(&g.widget, g.at(g.widget.level_x(40)));
    EXPECT_EQ(g.widget.black(), 40);
    // With a gamma of 999 the gray handle sits practically on black. Gamma staying at 999 shows
    // that the drag moved black and not gray.
    EXPECT_EQ(g.widget.gamma(), 999);
    QTest::mouseRelease(&g.widget, Qt::LeftButton, {}, g.at(g.widget.level_x(40)));
}

TEST(LevelsInputGraph, AltDuringABlackOrWhiteDragAsksForClipping) {
    Graph g;
    const QPoint white = g.at(g.widget.level_x(255));
    QTest::mousePress(&g.widget, Qt::LeftButton, Qt::AltModifier, white);
    // The log grows by one entry per change: highlights on this press, none on releasing Alt,
    // highlights on pressing it again, none on the second release. That makes the four entries
    // counted below.
    EXPECT_EQ(g.clipping, std::vector<Clipping>{CurvesClippingMode::highlights});
    QTest::keyRelease(&g.widget, Qt::Key_Alt);
    EXPECT_EQ(g.clipping.back(), std::nullopt);
    QTest::keyPress(&g.widget, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(g.clipping.back(), CurvesClippingMode::highlights);
    QTest::keyRelease(&g.widget, Qt::Key_Alt);
    QTest::mouseRelease(&g.widget, Qt::LeftButton, {}, white);
    EXPECT_EQ(g.clipping.size(), 4U) << "the release calls nothing more";

    g.clipping.clear();
    const QPoint black = g.at(g.widget.level_x(0));
    QTest::mousePress(&g.widget, Qt::LeftButton, {}, black);
    QTest::mouseMove(&g.widget, black + QPoint(10, 0), -1);
    // Built by hand because QTest::mouseMove takes no modifiers, and the case needs Alt to appear
    // for the first time in the middle of a drag.
    QMouseEvent alt_move(QEvent::MouseMove, QPointF(black + QPoint(12, 0)), QPointF(black + QPoint(12, 0)),
                         Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    QApplication::sendEvent(&g.widget, &alt_move);
    // Comparing the whole log also shows that the press and the first move, both without Alt,
    // asked for nothing.
    EXPECT_EQ(g.clipping, std::vector<Clipping>{CurvesClippingMode::shadows});
    g.widget.hide();
    EXPECT_EQ(g.clipping.back(), std::nullopt) << "hiding ends the drag";
}

TEST(LevelsGammaSpinBox, ShowsHundredthsWithAPointAndReadsThemBack) {
    // Makes the C library use a decimal comma while this object lives, so text that followed the
    // locale would come out as 1,00.
    const test::CommaDecimalLocale comma(LC_NUMERIC);
    LevelsGammaSpinBox spin;
    spin.setRange(10, 999);
    spin.setValue(100);
    EXPECT_EQ(spin.text(), QStringLiteral("1.00"));
    struct Case {
        QString text;
        QValidator::State state;
        int value;
    };
    // Numbers outside 10 to 999 are Intermediate and are brought to the nearest limit: 0.05 is 5
    // hundredths and becomes 10, 12 is 1200 and becomes 999. Text without a usable number gives
    // 100.
    for (const Case& c : std::vector<Case>{{"1.5", QValidator::Acceptable, 150},
                                           {" 2.25 ", QValidator::Acceptable, 225},
                                           {"0.05", QValidator::Intermediate, 10},
                                           {"12", QValidator::Intermediate, 999},
                                           {"1.", QValidator::Acceptable, 100},
                                           {".", QValidator::Intermediate, 100},
                                           {"", QValidator::Intermediate, 100},
                                           {"1,5", QValidator::Invalid, 100},
                                           {"abc", QValidator::Invalid, 100},
                                           {"-", QValidator::Invalid, 100}}) {
        // validate() takes its text by non-const reference and may change it, so it gets a copy
        // and valueFromText() still sees the original.
        QString text = c.text;
        int position = 0;
        EXPECT_EQ(spin.validate(text, position), c.state) << c.text.toStdString();
        EXPECT_EQ(spin.valueFromText(c.text), c.value) << c.text.toStdString();
    }
    spin.show();
    spin.setFocus();
    spin.selectAll();
    QTest::keyClicks(&spin, "abc");
    EXPECT_EQ(spin.text(), QStringLiteral("1.00")) << "letters cannot be typed";
    spin.selectAll();
    // Typing can go through this because Intermediate text is accepted while editing; Return then
    // commits it at the lower limit.
    QTest::keyClicks(&spin, "0.05");
    QTest::keyClick(&spin, Qt::Key_Return);
    EXPECT_EQ(spin.value(), 10);
}

TEST(LevelsOutputRange, HandlesMayMeetButNotPass) {
    LevelsOutputRange range;
    range.resize(272, 48);
    range.show();
    std::vector<std::pair<int, int>> reports;
    range.on_range_changed = [&](int b, int w) { reports.emplace_back(b, w); };
    // Both handles start on the same level. The press picks black, and since black may not go
    // above white at 0, the drag to 90 changes nothing.
    range.set_range(0, 0);
    const auto at = [&](int level) { return QPoint(static_cast<int>(std::lround(range.level_x(level))), 20); };
    QTest::mousePress(&range, Qt::LeftButton, {}, at(0));
    QTest::mouseMove(&range, at(90));
    QTest::mouseRelease(&range, Qt::LeftButton, {}, at(90));
    EXPECT_EQ(range.black(), 0) << "equal levels give the black handle, which cannot pass white";
    range.set_range(30, 200);
    // 190 is 10 levels from white at 200 and 160 from black at 30, so the press takes the nearer
    // white handle. Dragging it to 10 stops at 30, where both are equal, a state the input graph
    // does not allow.
    QTest::mousePress(&range, Qt::LeftButton, {}, at(190));
    QTest::mouseMove(&range, at(10));
    QTest::mouseRelease(&range, Qt::LeftButton, {}, at(10));
    EXPECT_EQ(range.white(), 30);
    EXPECT_EQ(reports.back(), std::make_pair(30, 30));
    EXPECT_EQ(range.sizeHint(), QSize(272, 48));
}

}  // namespace
}  // namespace velmor::ui
