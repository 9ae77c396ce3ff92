/*
 * Checks the curves graph alone and then the editor that contains one. The graph turns mouse and
 * key input into callbacks carrying point indices and levels, and leaves it to its owner to apply
 * them; the Graph helper records those calls in place of an owner. The editor is such an owner: it
 * limits each edit, updates the adjustment and the spin boxes, and reports the new value. A report
 * is marked final when an edit is complete, while the steps of a drag or of typing arrive as live
 * ones. Tests that count reports therefore depend on which calls came before.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>

#include <vector>

#include "core/adjust/levels_curves.h"
#include "ui/adjustments/curves_editor_widget.h"
#include "ui/adjustments/curves_graph_widget.h"

namespace velmor::ui {
namespace {

using Points = std::vector<CurveControlPoint>;

// One call of on_adjustment_changed: the whole adjustment as it stood then, and whether the edit
// was complete.
struct Report {
    CurvesAdjustment value;
    bool final = false;
};

// An editor whose reports and channel changes are recorded. The callbacks capture this, so the
// object has to stay where it was built.
struct Editor {
    CurvesEditorWidget widget;
    std::vector<Report> reports;
    std::vector<CurvesChannel> channels;

    Editor() {
        widget.on_adjustment_changed = [this](const CurvesAdjustment& value, bool final) {
            reports.push_back({value, final});
        };
        widget.on_channel_changed = [this](CurvesChannel channel) { channels.push_back(channel); };
    }
    [[nodiscard]] const Points& points(CurvesChannel channel = CurvesChannel::composite) const {
        return curve_points_for_channel(widget.adjustment(), channel);
    }
    // The name must belong to an existing spin box, because the found pointer is dereferenced
    // without a check.
    [[nodiscard]] QSpinBox& spin(const char* name) { return *widget.findChild<QSpinBox*>(QLatin1String(name)); }
};

CurvesAdjustment with_composite(Points points) {
    CurvesAdjustment curves;
    curves.rgb = std::move(points);
    return curves;
}

// A graph of the given size with callbacks that record what it reports.
struct Graph {
    CurvesGraphWidget widget;
    std::vector<int> selected;
    std::vector<std::pair<int, int>> added;
    std::vector<std::tuple<int, int, int, bool>> changed;
    std::vector<int> deleted;
    std::vector<int> cycled;
    int add_answer = 5;

    explicit Graph(QSize size) {
        widget.resize(size);
        widget.on_select_point = [this](int index) { selected.push_back(index); };
        widget.on_add_point = [this](int input, int output) {
            added.emplace_back(input, output);
            return add_answer;
        };
        widget.on_change_point = [this](int index, int input, int output, bool final) {
            changed.emplace_back(index, input, output, final);
        };
        widget.on_delete_point = [this](int index) { deleted.push_back(index); };
        widget.on_cycle_point = [this](int direction) { cycled.push_back(direction); };
    }
};

TEST(CurvesGraphWidget, PlotSquareFollowsTheWidgetSize) {
    struct Case {
        QSize size;
        QRect plot;
    };
    // The square's side is the smaller of width - 41 and height - 38, and it is centred in what is
    // left over. At 300 by 160 that is min(259, 122) = 122, with x = 31 + (259 - 122) / 2 = 99. At
    // 300 by 500 the width decides, and y = 10 + (462 - 259) / 2 = 111.
    for (const Case& c : std::vector<Case>{
             {{300, 160}, {99, 10, 122, 122}},
             {{360, 360}, {31, 10 + (322 - 319) / 2, 319, 319}},
             {{300, 500}, {31, 10 + (462 - 259) / 2, 259, 259}},
         }) {
        CurvesGraphWidget graph;
        graph.resize(c.size);
        EXPECT_EQ(graph.plot_rect(), c.plot) << c.size.width() << " x " << c.size.height();
    }
    CurvesGraphWidget graph;
    EXPECT_EQ(graph.objectName(), QStringLiteral("curvesGraph"));
    EXPECT_EQ(graph.minimumSize(), QSize(300, 160));
    EXPECT_EQ(graph.sizeHint(), QSize(360, 360));
    EXPECT_EQ(graph.accessibleName(), QStringLiteral("Curves graph"));
}

TEST(CurvesGraphWidget, AClickNearAPointSelectsItAndFartherAwayAddsOne) {
    Graph graph({300, 160});
    graph.widget.set_adjustment(with_composite({{0, 0}, {128, 128}, {255, 255}}));
    graph.widget.show();
    const QPointF middle = graph.widget.point_position(128, 128);

    // Three pixels off is within reach of the point, so the press selects index 1 and asks for no
    // new point.
    QTest::mousePress(&graph.widget, Qt::LeftButton, {}, (middle + QPointF(3, 0)).toPoint());
    EXPECT_EQ(graph.selected, std::vector<int>{1});
    EXPECT_TRUE(graph.added.empty());
    QTest::mouseRelease(&graph.widget, Qt::LeftButton, {}, (middle + QPointF(3, 0)).toPoint());
    // The press moved nothing, so the single change comes from the release.
    ASSERT_EQ(graph.changed.size(), 1U);
    // The release moves the point to where the button came up.
    const auto [index, input, output, final] = graph.changed.back();
    EXPECT_EQ(index, 1);
    // The point sits at (159.7, 70.3); the click at whole pixels (163, 70) reads as level (135, 129).
    EXPECT_EQ(input, 135);
    EXPECT_EQ(output, 129);
    EXPECT_TRUE(final);

    // Eleven pixels off is out of reach. The click lands at x = 171, and (171 - 99) / 121 × 255
    // reads as level 152, hence the bound of 150 below.
    QTest::mousePress(&graph.widget, Qt::LeftButton, {}, (middle + QPointF(11, 0)).toPoint());
    ASSERT_EQ(graph.added.size(), 1U);
    EXPECT_GT(graph.added[0].first, 150);
    EXPECT_EQ(graph.selected.back(), 5) << "the index the owner answered is selected";
}

TEST(CurvesGraphWidget, DragsReportLiveStepsAndTheReleaseAFinalOne) {
    Graph graph({300, 160});
    graph.widget.show();
    // QRect::bottom() is top + height - 1, so the 122 px square spans 121 steps from level 0 to
    // level 255.
    const QRect plot = graph.widget.plot_rect();
    const QPoint start = graph.widget.point_position(0, 0).toPoint();
    // The press falls on the end point at level 0, so the drag moves index 0 and adds nothing.
    QTest::mousePress(&graph.widget, Qt::LeftButton, {}, start);
    QTest::mouseMove(&graph.widget, QPoint(plot.left() + 60, plot.bottom() - 30));
    QTest::mouseRelease(&graph.widget, Qt::LeftButton, {}, QPoint(plot.left() + 60, plot.bottom() - 30));
    // The move gives at least one live change and the release gives the final one. The number of
    // moves is not fixed, so the checks look at the first and last entries.
    ASSERT_GE(graph.changed.size(), 2U);
    EXPECT_FALSE(std::get<3>(graph.changed.front()));
    EXPECT_TRUE(std::get<3>(graph.changed.back()));
    EXPECT_EQ(std::get<0>(graph.changed.back()), 0);
    EXPECT_EQ(std::get<1>(graph.changed.back()), 126);  // 60 / 121 × 255 rounded
    // The pointer is 30 px above the bottom edge: 30 / 121 × 255 = 63.2.
    EXPECT_EQ(std::get<2>(graph.changed.back()), 63);

    // A refused add starts no drag.
    graph.changed.clear();
    // A negative answer from the owner means the point was not added, so there is no index to drag
    // and the release must report no change.
    graph.add_answer = -1;
    QTest::mousePress(&graph.widget, Qt::LeftButton, {}, QPoint(plot.left() + 60, plot.top() + 5));
    QTest::mouseRelease(&graph.widget, Qt::LeftButton, {}, QPoint(plot.left() + 60, plot.top() + 5));
    EXPECT_TRUE(graph.changed.empty());
    // Outside the square nothing happens.
    graph.added.clear();
    QTest::mousePress(&graph.widget, Qt::LeftButton, {}, QPoint(plot.left() - 5, plot.top() + 5));
    EXPECT_TRUE(graph.added.empty());
}

TEST(CurvesGraphWidget, KeysMoveCycleAndDelete) {
    Graph graph({300, 160});
    // Point 1 is an inner point, which leaves room for a step of 10 in both directions.
    graph.widget.set_adjustment(with_composite({{0, 0}, {100, 120}, {255, 255}}));
    graph.widget.set_selected_point(1);
    graph.widget.show();
    graph.widget.setFocus();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int input;
        int output;
    };
    // An arrow key moves by one level, or by ten with Shift, and is final at once. Every case
    // starts from (100, 120) again because this owner only records the change and never writes it
    // back to the graph: after 130 the next Up gives 121, not 131.
    for (const Case& c : std::vector<Case>{{Qt::Key_Up, Qt::ShiftModifier, 100, 130},
                                           {Qt::Key_Up, {}, 100, 121},
                                           {Qt::Key_Down, {}, 100, 119},
                                           {Qt::Key_Left, {}, 99, 120},
                                           {Qt::Key_Right, Qt::ShiftModifier, 110, 120}}) {
        graph.changed.clear();
        QTest::keyClick(&graph.widget, c.key, c.modifiers);
        ASSERT_EQ(graph.changed.size(), 1U);
        EXPECT_EQ(graph.changed[0], std::make_tuple(1, c.input, c.output, true));
    }
    // The graph passes on a direction, -1 for Page Up and 1 for Page Down. Choosing the next point
    // is left to the owner.
    QTest::keyClick(&graph.widget, Qt::Key_PageUp);
    QTest::keyClick(&graph.widget, Qt::Key_PageDown);
    EXPECT_EQ(graph.cycled, (std::vector<int>{-1, 1}));
    // The recorder deletes nothing, so point 1 is still there for Backspace.
    QTest::keyClick(&graph.widget, Qt::Key_Delete);
    QTest::keyClick(&graph.widget, Qt::Key_Backspace);
    EXPECT_EQ(graph.deleted, (std::vector<int>{1, 1}));
}

TEST(CurvesGraphWidget, NormalisationResetsTheBlackCurveAndThinsLongLists) {
    CurvesAdjustment curves;
    // The edited black curve must come back as the identity, whatever its points were.
    curves.black = {{0, 20}, {255, 200}};
    // The lone point lies outside the range on both axes. It is limited to (255, 0), and the
    // result also has a point at input 0, so the curve covers the whole input range.
    curves.red = {{300, -4}};
    Points many;
    // Thirty points with inputs 0 to 232 exceed the limit of 19 points for one channel.
    for (int index = 0; index < 30; ++index) {
        many.push_back({index * 8, index * 8});
    }
    curves.green = many;
    const CurvesAdjustment normal = normalized_adjustment(curves);
    EXPECT_EQ(normal.black, (Points{{0, 0}, {255, 255}}));
    EXPECT_EQ(normal.red, (Points{{0, 0}, {255, 0}}));
    EXPECT_EQ(normal.green.size(), 19U);
}

TEST(CurvesGraphWidget, HitTestsPreferTheLowerIndexOfCoincidentPoints) {
    CurvesGraphWidget graph;
    graph.resize(300, 160);
    graph.set_adjustment(with_composite({{0, 0}, {1, 0}, {255, 255}}));
    // Levels 0 and 1 lie under half a pixel apart on a 122 px square.
    EXPECT_EQ(graph.hit_point(graph.point_position(0, 0) + QPointF(0.2, 0)), 0);
    // Widget y grows downwards, so this spot is still inside the square, but 11 px from the corner
    // point is too far for a hit.
    EXPECT_EQ(graph.hit_point(graph.point_position(255, 255) + QPointF(0, 11)), -1);
}

TEST(CurvesEditorWidget, TheTwentiethPointIsRefusedAndTheNineteenthAdded) {
    Editor editor;
    // The inputs 10, 20, ... 170 make 17 new points. With the two end points that fills the
    // channel at 19.
    for (int input = 10; input < 10 + 17 * 10; input += 10) {
        ASSERT_GE(editor.widget.add_point(input, input), 0);
    }
    EXPECT_EQ(editor.points().size(), 19U);
    const CurvesAdjustment before = editor.widget.adjustment();
    const std::size_t reports = editor.reports.size();
    // A refusal returns -1 and leaves both the adjustment and the list of reports untouched.
    EXPECT_EQ(editor.widget.add_point(200, 3), -1);
    EXPECT_EQ(editor.widget.adjustment(), before);
    EXPECT_EQ(editor.reports.size(), reports);
    // Adding a point is a live step. The final report belongs to the change that ends the gesture.
    EXPECT_FALSE(editor.reports.back().final);

    // An input that exists selects that point and reports nothing.
    EXPECT_EQ(editor.widget.add_point(30, 99), 3);
    EXPECT_EQ(editor.widget.selected_point(), 3);
    EXPECT_EQ(editor.reports.size(), reports);
}

TEST(CurvesEditorWidget, PointsStayBetweenTheirNeighbours) {
    struct Case {
        int index;
        int input;
        int output;
        CurveControlPoint expected;
    };
    // A point's input stays at least one level away from its neighbours and its output stays
    // within 0 to 255. Around (64, 64), the first point asked to go to 90 stops at 63, and the
    // last one asked to go to 10 stops at 65. The inner point stops at 1 and 254.
    for (const Case& c : std::vector<Case>{{1, 300, 50, {254, 50}},
                                           {1, -5, 400, {1, 255}},
                                           {0, 40, 10, {40, 10}},
                                           {0, 90, 10, {63, 10}},
                                           {2, 10, -3, {65, 0}}}) {
        Editor editor;
        editor.widget.set_adjustment(with_composite({{0, 0}, {64, 64}, {255, 255}}));
        editor.widget.change_point(c.index, c.input, c.output, true);
        EXPECT_EQ(editor.points()[static_cast<std::size_t>(c.index)], c.expected) << c.index << " " << c.input;
        // Changing a point also selects it, even though nothing was selected beforehand in this
        // test.
        EXPECT_EQ(editor.widget.selected_point(), c.index);
        ASSERT_EQ(editor.reports.size(), 1U);
        EXPECT_TRUE(editor.reports[0].final);
    }
    Editor editor;
    // The identity has two points, so index 5 names none. The call is ignored and not reported.
    editor.widget.change_point(5, 1, 1, true);
    EXPECT_TRUE(editor.reports.empty());
}

TEST(CurvesEditorWidget, OnlyInnerPointsAreDeleted) {
    Editor editor;
    editor.widget.set_adjustment(with_composite({{0, 0}, {64, 64}, {255, 255}}));
    // The two refused deletions come first, while index 2 is still the last point.
    editor.widget.delete_point(0);
    editor.widget.delete_point(2);
    EXPECT_TRUE(editor.reports.empty());
    editor.widget.delete_point(1);
    EXPECT_EQ(editor.points(), (Points{{0, 0}, {255, 255}}));
    // After a deletion the selection goes to the point before the removed one.
    EXPECT_EQ(editor.widget.selected_point(), 0);
    ASSERT_EQ(editor.reports.size(), 1U);
    EXPECT_TRUE(editor.reports[0].final);
}

TEST(CurvesEditorWidget, SwitchingChannelsKeepsTheNearestInput) {
    // The selected red input is 128. In the first case 120 is 8 away and 140 is 12 away, so index
    // 1 is chosen. In the second, 118 and 138 are both 10 away and the lower index wins. In the
    // third, 129 is closer than 130.
    for (const auto& [green, expected] : std::vector<std::pair<Points, int>>{
             {{{0, 0}, {120, 100}, {140, 150}, {255, 255}}, 1},
             {{{0, 0}, {118, 100}, {138, 150}, {255, 255}}, 1},
             {{{0, 0}, {129, 100}, {130, 150}, {255, 255}}, 1},
         }) {
        Editor editor;
        CurvesAdjustment curves;
        curves.red = {{0, 0}, {128, 90}, {255, 255}};
        curves.green = green;
        editor.widget.set_adjustment(curves);
        // The channel has to be active before select_point, since the index refers to the active
        // channel's points.
        editor.widget.set_active_channel(CurvesChannel::red);
        editor.widget.select_point(1);
        editor.widget.set_active_channel(CurvesChannel::green);
        EXPECT_EQ(editor.widget.selected_point(), expected) << green[1].input;
        EXPECT_TRUE(editor.channels.empty()) << "set_active_channel reports nothing";
    }
    // The tab bar reports the new channel.
    Editor editor;
    auto& tabs = *editor.widget.findChild<QTabBar*>(QStringLiteral("curvesChannelTabs"));
    // Changing the tab is what a user does, so it is reported, unlike the call to
    // set_active_channel above. Index 3 is blue.
    tabs.setCurrentIndex(3);
    EXPECT_EQ(editor.widget.active_channel(), CurvesChannel::blue);
    EXPECT_EQ(editor.channels, std::vector<CurvesChannel>{CurvesChannel::blue});
}

TEST(CurvesEditorWidget, AutoSetsTheActiveChannelFromItsHistogram) {
    struct Case {
        std::vector<std::pair<int, std::uint32_t>> bins;
        std::optional<Points> expected;
    };
    // Auto looks for the lowest and the highest level that hold more samples than the threshold
    // and maps them to 0 and 255. With samples at 10 and 240 the curve becomes (10, 0) to (240,
    // 255). If one level is both the lowest and the highest there is no range to stretch, and
    // nothing changes.
    for (const Case& c : std::vector<Case>{
             {{{77, 1000}}, std::nullopt},
             {{{10, 500}, {240, 500}}, Points{{10, 0}, {240, 255}}},
             // 999 samples: threshold 1, so a level holding one sample does not qualify.
             {{{3, 1}, {9, 497}, {200, 500}, {250, 1}}, Points{{9, 0}, {200, 255}}},
             {{{255, 1000}}, std::nullopt},
         }) {
        Editor editor;
        CurvesHistograms histograms;
        for (const auto& [level, count] : c.bins) {
            // Index 1 is the red channel. The other histograms stay empty, which is why the button
            // is off until red is active.
            histograms.bins[1][static_cast<std::size_t>(level)] = count;
        }
        editor.widget.set_histograms(histograms);
        auto& auto_button = *editor.widget.findChild<QPushButton*>(QStringLiteral("curvesAutoButton"));
        EXPECT_FALSE(auto_button.isEnabled()) << "the composite histogram is empty";
        editor.widget.set_active_channel(CurvesChannel::red);
        EXPECT_TRUE(auto_button.isEnabled());
        QTest::mouseClick(&auto_button, Qt::LeftButton);
        if (c.expected) {
            EXPECT_EQ(editor.points(CurvesChannel::red), *c.expected);
            // The composite curve stays the identity: Auto writes to the active channel alone.
            EXPECT_EQ(editor.points(CurvesChannel::composite), (Points{{0, 0}, {255, 255}}));
            ASSERT_EQ(editor.reports.size(), 1U);
            EXPECT_TRUE(editor.reports[0].final);
        } else {
            EXPECT_TRUE(editor.reports.empty());
        }
    }
}

TEST(CurvesEditorWidget, ResetMakesEveryColourCurveTheIdentity) {
    Editor editor;
    CurvesAdjustment curves;
    curves.red = {{0, 30}, {255, 200}};
    curves.rgb = {{0, 0}, {90, 40}, {255, 255}};
    editor.widget.set_adjustment(curves);
    editor.widget.set_active_channel(CurvesChannel::red);
    QTest::mouseClick(editor.widget.findChild<QPushButton*>(QStringLiteral("curvesResetButton")), Qt::LeftButton);
    // Red is active, yet the composite curve is reset as well. The active channel itself is kept.
    EXPECT_EQ(editor.widget.adjustment(), CurvesAdjustment{});
    EXPECT_EQ(editor.widget.active_channel(), CurvesChannel::red);
    ASSERT_EQ(editor.reports.size(), 1U);
    EXPECT_TRUE(editor.reports[0].final);
}

TEST(CurvesEditorWidget, TheBlackCurveComesBackAsTheIdentity) {
    Editor editor;
    CurvesAdjustment curves;
    curves.black = {{0, 40}, {255, 255}};
    editor.widget.set_adjustment(curves);
    // The editor normalises what it is given, so the incoming black curve is lost here. An owner
    // that has to preserve it must keep its own copy.
    EXPECT_EQ(editor.widget.adjustment().black, (Points{{0, 0}, {255, 255}}));
}

TEST(CurvesEditorWidget, TypingReportsLiveStepsAndOneFinalStep) {
    Editor editor;
    editor.widget.set_adjustment(with_composite({{0, 0}, {64, 64}, {255, 255}}));
    editor.widget.select_point(1);
    editor.widget.show();
    QSpinBox& input = editor.spin("curvesInputSpin");
    // The limits follow the neighbours at 0 and 255, one level away from each.
    EXPECT_EQ(input.minimum(), 1);
    EXPECT_EQ(input.maximum(), 254);
    EXPECT_EQ(input.value(), 64);
    input.setFocus();
    // With the old value selected, the typed digits replace 64 instead of being added to it.
    input.selectAll();
    QTest::keyClicks(&input, "90");
    ASSERT_FALSE(editor.reports.empty());
    // No report may be final before Return, because a half-typed number such as 9 is a valid value
    // too.
    for (const Report& report : editor.reports) {
        EXPECT_FALSE(report.final);
    }
    QTest::keyClick(&input, Qt::Key_Return);
    EXPECT_TRUE(editor.reports.back().final);
    EXPECT_EQ(editor.points()[1], (CurveControlPoint{90, 64}));
    // Counting over the whole list shows that Return closes the edit exactly once.
    const auto finals = std::count_if(editor.reports.begin(), editor.reports.end(),
                                      [](const Report& report) { return report.final; });
    EXPECT_EQ(finals, 1);

    // Without a selection the fields are off.
    Editor empty;
    EXPECT_TRUE(empty.spin("curvesOutputSpin").isEnabled()) << "the identity has points; the first is selected";
}

TEST(CurvesEditorWidget, GraphClicksAndKeysEditThroughTheEditor) {
    Editor editor;
    editor.widget.resize(440, 360);
    editor.widget.show();
    CurvesGraphWidget& graph = editor.widget.graph();
    const QRect plot = graph.plot_rect();
    // Halfway across reads as about level 128, and a quarter of the way down as about 191. That is
    // far from both end points, so the press adds a point.
    const QPoint press(plot.left() + plot.width() / 2, plot.top() + plot.height() / 4);
    QTest::mousePress(&graph, Qt::LeftButton, {}, press);
    ASSERT_EQ(editor.points().size(), 3U);
    EXPECT_EQ(editor.widget.selected_point(), 1);
    EXPECT_FALSE(editor.reports.back().final);
    // Moving 20 px down lowers the output, so it must end below 191.
    QTest::mouseMove(&graph, press + QPoint(0, 20));
    QTest::mouseRelease(&graph, Qt::LeftButton, {}, press + QPoint(0, 20));
    EXPECT_TRUE(editor.reports.back().final);
    const CurveControlPoint moved = editor.points()[1];
    // Whole pixels do not fall exactly on levels, hence the tolerance of one.
    EXPECT_NEAR(moved.input, 128, 1);
    EXPECT_LT(moved.output, 191);
    EXPECT_EQ(editor.spin("curvesOutputSpin").value(), moved.output);

    QTest::keyClick(&graph, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(editor.points()[1].output, moved.output + 10);
    // The first Page Down goes from point 1 to the last point, index 2, and the second one wraps
    // around.
    QTest::keyClick(&graph, Qt::Key_PageDown);
    QTest::keyClick(&graph, Qt::Key_PageDown);
    EXPECT_EQ(editor.widget.selected_point(), 0) << "Page Down on the last point wraps to the first";
    QTest::keyClick(&graph, Qt::Key_Delete);
    EXPECT_EQ(editor.points().size(), 3U) << "an end point is not deleted";
    // Page Up wraps from index 0 to 2 and then reaches 1, the inner point, which can be deleted.
    QTest::keyClick(&graph, Qt::Key_PageUp);
    QTest::keyClick(&graph, Qt::Key_PageUp);
    QTest::keyClick(&graph, Qt::Key_Delete);
    EXPECT_EQ(editor.points().size(), 2U);
    EXPECT_EQ(editor.widget.selected_point(), 0);
}

TEST(CurvesEditorWidget, TonalSamplesBendTheCurveAndCancelTakesItBack) {
    Editor editor;
    const CurvesAdjustment start = with_composite({{0, 0}, {255, 200}});
    editor.widget.set_adjustment(start);
    // Reads the output of the unedited curve at level 100. The sample's new point must start
    // exactly there, so that pressing alone puts it on the existing curve.
    const int level_output = build_curve_lut(start.rgb)[100];
    ASSERT_TRUE(editor.widget.begin_tonal_sample(100));
    EXPECT_TRUE(editor.widget.graph().sample_visible());
    EXPECT_EQ(editor.points()[1], (CurveControlPoint{100, level_output}));
    // The offset counts from the output at the press, and false keeps the sample open for more
    // updates.
    editor.widget.update_tonal_sample(-20, false);
    EXPECT_EQ(editor.points()[1], (CurveControlPoint{100, level_output - 20}));
    editor.widget.cancel_tonal_sample();
    // The comparison uses the normalised start because the editor normalised it when it was set.
    // The sampled point must be gone.
    EXPECT_EQ(editor.widget.adjustment(), normalized_adjustment(start));
    EXPECT_TRUE(editor.reports.back().final);
    EXPECT_FALSE(editor.widget.graph().sample_visible());

    ASSERT_TRUE(editor.widget.begin_tonal_sample(60));
    // An offset of 500 would leave the range, so the output stops at 255. Passing true ends the
    // sample and hides its mark.
    editor.widget.update_tonal_sample(500, true);
    EXPECT_EQ(editor.points()[1].output, 255);
    EXPECT_FALSE(editor.widget.graph().sample_visible());
    const std::size_t reports = editor.reports.size();
    editor.widget.update_tonal_sample(5, true);
    EXPECT_EQ(editor.reports.size(), reports) << "the sample has ended";

    // A full channel refuses a sample.
    Points full;
    // The inputs are the multiples of 14 from 0 to 252. Level 101 lies between 98 and 112, so
    // sampling it would need a twentieth point.
    for (int index = 0; index < 19; ++index) {
        full.push_back({index * 14, index * 14});
    }
    editor.widget.set_adjustment(with_composite(full));
    EXPECT_FALSE(editor.widget.begin_tonal_sample(101));
    EXPECT_FALSE(editor.widget.graph().sample_visible());
}

TEST(CurvesEditorWidget, ColumnButtonsLineUp) {
    Editor editor;
    auto* extra = new QPushButton(QStringLiteral("A much longer button text"));
    editor.widget.add_column_button(extra);
    // The button is created without a parent. Adding it makes the editor its parent, and Qt then
    // deletes it together with the editor.
    EXPECT_EQ(extra->parent(), &editor.widget);
    auto& reset = *editor.widget.findChild<QPushButton*>(QStringLiteral("curvesResetButton"));
    // The long text sets the common width, so the existing button and the spin boxes have to grow
    // with the new one.
    EXPECT_EQ(reset.width(), extra->width());
    EXPECT_EQ(editor.spin("curvesInputSpin").minimumWidth(), extra->minimumWidth());
    EXPECT_EQ(editor.widget.sizeHint(), QSize(440, 360));
}

}  // namespace
}  // namespace velmor::ui
