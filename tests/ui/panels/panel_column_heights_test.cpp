/*
 * Checks how a panel column shares its height: at the first show, when sections expand, collapse
 * or hide, when floors are lowered and when saved heights come back. A typical test adds a "fill"
 * panel first, which absorbs what the others leave, then shows the window and compares splitter
 * sizes before and after one change. Expected values are built from the measured title row and
 * handle, as these depend on style and font. Settings that must act on the first division, such as
 * restored heights, are made before show().
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollArea>
#include <QSplitter>

#include "panel_column_fixture.h"
#include "ui/panels/panel_column.h"

namespace velmor::ui {
namespace {

using test_support::test_panel;
using test_support::TestColumn;
using test_support::TestPanel;

// The height the first division gives a panel below the fill panel.
TEST(PanelColumnHeights, TheFirstShowGivesEachSectionItsPreferredHeight) {
    // One panel below the fill panel, and the height it should get. The expectation is a function
    // because the title row can only be measured once the fixture exists.
    struct Case {
        const char* name;
        TestPanel panel;
        bool expanded;
        // The expected height from the title row height.
        std::function<int(int header)> expected;
    };
    // A preferred_height answer counts the content only, so the title row is added: 60 becomes
    // header + 60. The default preferred height already covers the whole section, so 150 stays
    // 150. The minimum and maximum bound the whole section too.
    const std::vector<Case> cases = {
        {"default preferred height", {"p", 0, kPanelNoMaximumHeight, 150}, true, [](int) { return 150; }},
        {"function answer plus header",
         {"p", 0, kPanelNoMaximumHeight, 150, 0, [] { return 60; }},
         true,
         [](int header) { return header + 60; }},
        {"no answer falls back to the default",
         {"p", 0, kPanelNoMaximumHeight, 150, 0, [] { return 0; }},
         true,
         [](int) { return 150; }},
        {"no default: the content's minimum",
         {"p", 0, kPanelNoMaximumHeight, 0, 40},
         true,
         [](int header) { return header + 40; }},
        {"the floor above the default", {"p", 200, kPanelNoMaximumHeight, 120}, true, [](int) { return 200; }},
        {"the colour cap", {"p", 0, 280, 400}, true, [](int) { return 280; }},
        {"the colour cap on an answer", {"p", 0, 280, 170, 0, [] { return 500; }}, true, [](int) { return 280; }},
        {"the floor wins over the maximum", {"p", 150, 100, 80}, true, [](int) { return 150; }},
        {"content above the minimum", {"p", 50, kPanelNoMaximumHeight, 0, 120}, true,
         [](int header) { return header + 120; }},
        {"collapsed: the title row", {"p", 100, kPanelNoMaximumHeight, 150}, false, [](int header) { return header; }},
    };
    for (const Case& c : cases) {
        // A new column for each case, since only a first show is under test.
        TestColumn fixture;
        fixture.column().add_panel(test_panel({"fill", 100}), true);
        fixture.column().add_panel(test_panel(c.panel), c.expanded);
        // Adding panels only marks the heights as pending, and the show below settles them.
        EXPECT_TRUE(fixture.column().heights_pending());
        fixture.show();
        EXPECT_FALSE(fixture.column().heights_pending()) << c.name;
        const int header = fixture.title_height("p");
        const int expected = c.expected(header);
        EXPECT_EQ(fixture.size_of("p"), expected) << c.name;
        // Two sections share one handle, and the fill panel gets all that is left.
        EXPECT_EQ(fixture.size_of("fill"), fixture.splitter_height() - fixture.handle() - expected) << c.name;
    }
}

// Expanding a section takes room from the largest expanded sections first,
// never below a donor's minimum.
TEST(PanelColumnHeights, ExpandingTakesFromTheLargestDonorsFirst) {
    struct Case {
        const char* name;
        int donor_minimum;
        int donor_preferred;
        // -1 stands for the whole need, which is only known after the title row is measured.
        int donor_gives;  // of the 150 - header the expanded section takes
        // True when the fill panel gives anything, also when it gives the whole amount.
        bool fill_gives_rest;
    };
    // In an 800 high splitter with two 5 high handles, a donor of 500 leaves the fill 290 -
    // header, so the donor is larger and gives first. With a floor of 470 it can give just 30. A
    // donor of 200 leaves the fill 590 - header, so the fill is larger and gives all.
    const Case cases[] = {
        {"the larger donor gives all", 0, 500, -1, false},
        {"the larger donor down to its floor, the fill gives the rest", 470, 500, 30, true},
        {"the fill is larger and gives all", 0, 200, 0, true},
    };
    for (const Case& c : cases) {
        TestColumn fixture;
        PanelColumn& column = fixture.column();
        column.add_panel(test_panel({"fill", 100}), true);
        column.add_panel(test_panel({"donor", c.donor_minimum, kPanelNoMaximumHeight, c.donor_preferred}), true);
        column.add_panel(test_panel({"grown", 0, kPanelNoMaximumHeight, 150}), false);
        fixture.show();
        const int fill_before = fixture.size_of("fill");
        const int donor_before = fixture.size_of("donor");
        // The collapsed section already has its title row, so growing to 150 takes only the
        // difference from the donors.
        const int need = 150 - fixture.title_height("grown");

        column.set_panel_expanded("grown", true);
        EXPECT_EQ(fixture.size_of("grown"), 150) << c.name;
        const int donor_gave = donor_before - fixture.size_of("donor");
        const int fill_gave = fill_before - fixture.size_of("fill");
        // The other two sections lose exactly what the third gains, so no height is lost or made
        // up.
        EXPECT_EQ(donor_gave + fill_gave, need) << c.name;
        EXPECT_EQ(donor_gave, c.donor_gives < 0 ? need : c.donor_gives) << c.name;
        EXPECT_EQ(fill_gave > 0, c.fill_gives_rest) << c.name;
        EXPECT_GE(fixture.size_of("donor"), c.donor_minimum) << c.name;
    }
}

// Room a hidden section leaves goes to the nearest expanded sections first,
// the one above before the one below, each up to its maximum.
TEST(PanelColumnHeights, SettlingGivesRoomToTheNearestSectionsFirst) {
    TestColumn fixture;
    PanelColumn& column = fixture.column();
    column.add_panel(test_panel({"fill", 100}), true);
    // A maximum just 10 over the preferred height, so this section fills up quickly and the rest
    // has to move on.
    column.add_panel(test_panel({"above", 0, 260, 250}), true);
    column.add_panel(test_panel({"hidden", 0, kPanelNoMaximumHeight, 200}), true);
    column.add_panel(test_panel({"below", 0, kPanelNoMaximumHeight, 100}), true);
    column.add_panel(test_panel({"collapsed", 0, kPanelNoMaximumHeight, 100}), false);
    fixture.show();
    const int fill = fixture.size_of("fill");
    const int collapsed = fixture.size_of("collapsed");
    ASSERT_EQ(fixture.size_of("above"), 250);

    column.set_panel_visible("hidden", false);
    EXPECT_FALSE(column.section_widget("hidden")->isVisible());
    EXPECT_EQ(fixture.size_of("above"), 260);
    // Hiding frees the section's 200 and its handle. The section above takes 10 to reach its
    // maximum of 260, and this one takes the remainder: with a handle of 5, 100 + 205 - 10 = 295.
    EXPECT_EQ(fixture.size_of("below"), 100 + 200 + fixture.handle() - 10);
    // The fill panel is farther away and gets nothing, as the nearer sections could take it all.
    EXPECT_EQ(fixture.size_of("fill"), fill);
    EXPECT_EQ(fixture.size_of("collapsed"), collapsed);

    // Showing it again grants its preferred height back.
    column.set_panel_visible("hidden", true);
    EXPECT_EQ(fixture.size_of("hidden"), 200);
}

TEST(PanelColumnHeights, FloorsAreLoweredBottomUpWithTheFillLastAndRestored) {
    TestColumn fixture;
    PanelColumn& column = fixture.column();
    column.add_panel(test_panel({"fill", 300}), true);
    column.add_panel(test_panel({"middle", 190}), true);
    // No minimum height here, so lowering passes over this section on its way up.
    column.add_panel(test_panel({"free", 0}), true);
    column.add_panel(test_panel({"shut", 150}), false);
    fixture.show();
    QWidget* fill = column.section_widget("fill");
    QWidget* middle = column.section_widget("middle");
    const int header = fixture.title_height("middle");
    // The starting floors are the panels' minimum heights, which the restore at the end must bring
    // back.
    ASSERT_EQ(middle->minimumHeight(), 190);
    ASSERT_EQ(fill->minimumHeight(), 300);

    // A small amount comes from the lowest section that has a floor.
    EXPECT_EQ(column.lower_floors(20, 48, false), 20);
    // 190 - 20 = 170. The fill panel is asked last, so a request that a lower section can meet
    // leaves it alone.
    EXPECT_EQ(middle->minimumHeight(), 170);
    EXPECT_EQ(fill->minimumHeight(), 300);
    // A collapsed section has the title row as its floor instead of its 150 minimum, so it has
    // nothing to give.
    EXPECT_EQ(column.section_widget("shut")->minimumHeight(), header);

    // More than all can give: each down to header + keep, the sum answered.
    const int middle_room = 170 - (header + 48);
    const int fill_room = 300 - (header + 48);
    EXPECT_EQ(column.lower_floors(10000, 48, false), middle_room + fill_room);
    EXPECT_EQ(middle->minimumHeight(), header + 48);
    EXPECT_EQ(fill->minimumHeight(), header + 48);
    // With both floors at their lowest, a further request gains 0.
    EXPECT_EQ(column.lower_floors(10, 48, false), 0);

    // One restore undoes both lowerings, back to 190 and not to the 170 in between.
    column.restore_floors();
    EXPECT_EQ(middle->minimumHeight(), 190);
    EXPECT_EQ(fill->minimumHeight(), 300);
}

TEST(PanelColumnHeights, SavedHeightsAreKeptAndBadOnesLeaveThemPending) {
    QByteArray saved;
    int saved_size = 0;
    {
        TestColumn fixture;
        fixture.column().add_panel(test_panel({"fill", 100}), true);
        fixture.column().add_panel(test_panel({"p", 0, kPanelNoMaximumHeight, 150}), true);
        fixture.show();
        QList<int> sizes = fixture.sizes();
        // Moves 60 from the fill to the panel, which makes 150 into 210. A saved height that
        // differs from the preferred one shows later whether the state was really used.
        sizes[0] -= 60;
        sizes[1] += 60;
        fixture.column().splitter()->setSizes(sizes);
        saved_size = fixture.size_of("p");
        ASSERT_EQ(saved_size, 210);
        saved = fixture.column().save_heights();
    }
    for (const QByteArray& bad : {QByteArray(), QByteArray("not a splitter state")}) {
        TestColumn fixture;
        fixture.column().add_panel(test_panel({"fill", 100}), true);
        fixture.column().add_panel(test_panel({"p", 0, kPanelNoMaximumHeight, 150}), true);
        // A refused state must leave the heights pending. Otherwise the show would skip the
        // division and the panel would not get its 150.
        EXPECT_FALSE(fixture.column().restore_heights(bad));
        EXPECT_TRUE(fixture.column().heights_pending());
        fixture.show();
        EXPECT_EQ(fixture.size_of("p"), 150);
    }
    TestColumn fixture;
    fixture.column().add_panel(test_panel({"fill", 100}), true);
    fixture.column().add_panel(test_panel({"p", 0, kPanelNoMaximumHeight, 150}), true);
    EXPECT_TRUE(fixture.column().restore_heights(saved));
    // A restored state counts as settled, so the first show does not put the preferred 150 over
    // the saved 210.
    EXPECT_FALSE(fixture.column().heights_pending());
    fixture.show();
    EXPECT_EQ(fixture.size_of("p"), saved_size);
}

TEST(PanelColumnHeights, AHiddenColumnOnlyMarksHeightsPending) {
    TestColumn fixture;
    fixture.column().add_panel(test_panel({"fill", 100}), true);
    fixture.column().add_panel(test_panel({"p", 0, kPanelNoMaximumHeight, 150}), true);
    // Without a shown window there is no real height to divide, so the request waits for the show.
    fixture.column().apply_preferred_heights();
    EXPECT_TRUE(fixture.column().heights_pending());
    fixture.show();
    EXPECT_FALSE(fixture.column().heights_pending());
    EXPECT_EQ(fixture.size_of("p"), 150);
}

// The preferred height follows a content change when refitted, up and down.
TEST(PanelColumnHeights, RefittingFollowsThePreferredHeight) {
    // Captured by reference in the panel's height function, so it is declared before the fixture
    // and outlives it.
    int wanted = 100;
    TestColumn fixture;
    fixture.column().add_panel(test_panel({"fill", 100}), true);
    fixture.column().add_panel(test_panel({"p", 0, 280, 170, 0, [&wanted] { return wanted; }}), true);
    fixture.show();
    const int header = fixture.title_height("p");
    EXPECT_EQ(fixture.size_of("p"), header + 100);
    // From header + 100 this goes down to header + 60, up to header + 200, and for 400 stops at
    // the maximum of 280. The default of 170 plays no part while the function gives an answer.
    for (const int next : {60, 200, 400}) {
        wanted = next;
        fixture.column().refit_panel_height("p");
        EXPECT_EQ(fixture.size_of("p"), std::min(280, header + next)) << next;
    }
}

// Overflow bars appear only when a section is made smaller than its content.
TEST(PanelColumnHeights, OverflowBarsOnlyWhenASectionIsTooSmall) {
    TestColumn fixture(QSize(240, 900));
    PanelColumn& column = fixture.column();
    column.add_panel(test_panel({"fill", 100}), true);
    // The content needs 300 while the panel's own minimum is only 100, which leaves room to
    // squeeze the section below its content.
    column.add_panel(test_panel({"p", 100, kPanelNoMaximumHeight, 0, 300}), true);
    fixture.show();
    auto* area = column.panel_page("p")->findChild<QScrollArea*>("rightDockOverflowScroll");
    ASSERT_NE(area, nullptr);
    // Reads the scroll bar policy, which the column switches, rather than whether a bar is
    // painted.
    const auto vertical = [area] { return area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn; };
    const auto horizontal = [area] { return area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn; };
    // The vertical bar is updated from the event loop, so pending updates run before the bars are
    // found to be off.
    QCoreApplication::processEvents();
    EXPECT_FALSE(vertical());
    EXPECT_FALSE(horizontal());

    // A window too short: the floor is lowered and the section squeezed.
    column.lower_floors(1000, 48, false);
    QList<int> sizes = fixture.sizes();
    const int squeezed = fixture.title_height("p") + 100;
    // The fill gets what the panel loses. The sum has to stay the same, or QSplitter would spread
    // the difference over the sections and miss the exact size.
    sizes[0] += sizes[1] - squeezed;
    sizes[1] = squeezed;
    column.splitter()->setSizes(sizes);
    ASSERT_EQ(fixture.size_of("p"), squeezed);
    // Not yet on: the resize only queues the update, and the next turn of the event loop applies
    // it.
    EXPECT_FALSE(vertical());
    QCoreApplication::processEvents();
    EXPECT_TRUE(vertical());

    // Content wider than the column: the horizontal bar at once.
    column.panel_page("p")->findChild<QWidget*>("pContent")->setMinimumWidth(400);
    // Delivers just the layout requests that the new minimum width posted. The horizontal bar has
    // to follow from these alone, without a full turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_TRUE(horizontal());
    // The wide content scrolls inside its page and does not push the column wider.
    EXPECT_LT(column.width(), 400);
}

}  // namespace
}  // namespace velmor::ui
