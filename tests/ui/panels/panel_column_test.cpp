/*
 * Checks the column's structure and its reaction to clicks: object names, title rows, tab groups,
 * and collapsing, hiding and switching pages. Tests add single panels or tab groups, show the
 * window where visibility, sizes or clicks matter, then act through the buttons, the tab bar or
 * the column's methods. Expanding and collapsing act on a whole section, while visibility belongs
 * to one page, and a section stays on screen as long as one of its pages is visible. Signal spies
 * are attached after the setup, so their counts cover only the actions under test.
 */
#include "ui/panels/panel_column.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "panel_column_fixture.h"

namespace velmor::ui {
namespace {

using test_support::test_panel;
using test_support::test_panels;
using test_support::TestColumn;

TEST(PanelColumn, BuildsNamedPagesTitleRowsAndGroups) {
    TestColumn fixture;
    PanelColumn& column = fixture.column();
    EXPECT_EQ(column.objectName(), "panelColumn");
    EXPECT_EQ(column.splitter()->objectName(), "panelColumnSplitter");
    EXPECT_EQ(column.splitter()->handleWidth(), 5);
    EXPECT_EQ(column.splitter()->orientation(), Qt::Vertical);
    EXPECT_FALSE(column.splitter()->childrenCollapsible());

    // Panel "two" has a header widget, whose place in the title row is checked further down.
    column.add_tab_group("group", test_panels({{"one"}, {"two", 0, kPanelNoMaximumHeight, 0, 0, {}, true}}), true);
    auto* scroll = new QScrollArea;
    PanelDefinition scrolled = test_panel({"three"});
    // The definition's own content is deleted before the swap, because no column has taken it over
    // yet.
    delete scrolled.content;
    scrolled.content = scroll;
    column.add_panel(scrolled, false);

    // Panels are listed in the order they were added, across groups and single sections alike.
    EXPECT_EQ(column.panel_ids(), QStringList({"one", "two", "three"}));
    EXPECT_EQ(column.panel_page("two")->objectName(), "two");
    EXPECT_EQ(column.title_label("two")->objectName(), "twoDockTitleLabel");
    EXPECT_EQ(column.title_label("two")->text(), "TWO");
    EXPECT_EQ(column.title_label("two")->parentWidget()->objectName(), "twoDockTitle");
    EXPECT_EQ(column.collapse_button("two")->objectName(), "twoDockCollapseButton");
    EXPECT_EQ(column.collapse_button("two")->size(), QSize(18, 18));
    EXPECT_TRUE(column.collapse_button("two")->property("dockCollapseButton").toBool());
    EXPECT_EQ(column.section_widget("one")->objectName(), "group");
    ASSERT_NE(column.tab_bar("one"), nullptr);
    EXPECT_EQ(column.tab_bar("one")->objectName(), "groupTabBar");
    EXPECT_EQ(column.tab_bar("one")->tabText(1), "TWO");
    // A section without tabs has no tab bar and answers null, so callers must check before using
    // it.
    EXPECT_EQ(column.tab_bar("three"), nullptr);
    EXPECT_TRUE(column.in_tab_group("two"));
    EXPECT_FALSE(column.in_tab_group("three"));
    // The id of one page finds its whole section, and the list comes back in tab order.
    EXPECT_EQ(column.section_panel_ids("two"), QStringList({"one", "two"}));
    EXPECT_EQ(column.panel_page("two")->findChild<QWidget*>("twoHeader")->parentWidget(),
              column.title_label("two")->parentWidget());

    // Content that is a scroll area is its own holder; other content is wrapped.
    EXPECT_EQ(scroll->parentWidget(), column.panel_page("three"));
    EXPECT_EQ(column.panel_page("three")->findChild<QScrollArea*>("rightDockOverflowScroll"), nullptr);
    auto* wrapper = column.panel_page("one")->findChild<QScrollArea*>("rightDockOverflowScroll");
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->widget()->objectName(), "oneContent");

    // Unknown ids answer nothing.
    EXPECT_FALSE(column.has_panel("none"));
    EXPECT_EQ(column.panel_page("none"), nullptr);
    EXPECT_TRUE(column.section_panel_ids("none").isEmpty());
    // Setters must accept an unknown id and do nothing; getting past these two calls is the check.
    column.set_panel_expanded("none", false);
    column.set_panel_visible("none", false);
}

TEST(PanelColumn, AOnePageTabGroupIsASingleSection) {
    TestColumn fixture;
    // A group needs two pages. With one, the panel becomes its own section, and section_order
    // names it "only" instead of the group name "solo".
    fixture.column().add_tab_group("solo", test_panels({{"only"}}), true);
    EXPECT_FALSE(fixture.column().in_tab_group("only"));
    EXPECT_TRUE(fixture.column().tab_groups().isEmpty());
    EXPECT_EQ(fixture.column().section_order(), QStringList({"only"}));
    // Nothing for an empty list.
    fixture.column().add_tab_group("none", {}, true);
    EXPECT_EQ(fixture.column().panel_ids(), QStringList({"only"}));
}

TEST(PanelColumn, TheFillPanelIsTheFirstEverAdded) {
    TestColumn fixture;
    PanelColumn& column = fixture.column();
    // Being first is all that makes this the fill panel, as no panel here asks for a height.
    column.add_panel(test_panel({"first"}), true);
    column.add_tab_group("group", test_panels({{"a"}, {"b"}}), true);
    fixture.show();
    // The first panel's section takes the spare height.
    EXPECT_GT(fixture.size_of("first"), fixture.size_of("a"));
    // Whatever the group and the one handle leave goes to the first panel.
    EXPECT_EQ(fixture.size_of("first"), fixture.splitter_height() - fixture.handle() - fixture.size_of("a"));
}

// Clicks on the collapse buttons and the tab bars, and the heights that follow.
TEST(PanelColumn, CollapseButtonClicksCollapseTheWholeSection) {
    TestColumn fixture;
    PanelColumn& column = fixture.column();
    // Only "a" asks for a height. It is the front page, and its 200 is what the section gets when
    // it is expanded again.
    column.add_tab_group("group", test_panels({{"a", 0, kPanelNoMaximumHeight, 200}, {"b"}, {"c"}}), true);
    column.add_panel(test_panel({"single", 0, kPanelNoMaximumHeight, 120}), true);
    fixture.show();
    QSignalSpy expanded(&column, &PanelColumn::panel_expanded_changed);
    QToolButton* button = column.collapse_button("a");
    EXPECT_EQ(button->text(), "v");
    EXPECT_EQ(button->toolTip(), "Collapse panel");
    EXPECT_TRUE(button->isChecked());

    QTest::mouseClick(button, Qt::LeftButton);
    // The click was on the button of "a", yet "b" reads as collapsed, because the state belongs to
    // the section.
    EXPECT_FALSE(column.panel_expanded("b"));
    // One signal for each page of the group, in tab order, carrying the panel id and the new
    // state.
    ASSERT_EQ(expanded.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(expanded.at(i).at(0).toString(), QStringList({"a", "b", "c"}).at(i));
        EXPECT_FALSE(expanded.at(i).at(1).toBool());
    }
    EXPECT_EQ(button->text(), ">");
    EXPECT_EQ(button->toolTip(), "Expand panel");
    EXPECT_FALSE(button->isChecked());
    // Exactly the title row and the tab bar; the single section took the room.
    const int collapsed = fixture.title_height("a") + column.tab_bar("a")->sizeHint().height();
    EXPECT_EQ(fixture.size_of("a"), collapsed);
    EXPECT_EQ(column.section_widget("a")->height(), collapsed);
    // The group was added first and is the fill panel, but a collapsed section cannot absorb
    // height. The single section therefore grows past its preferred 120.
    EXPECT_EQ(fixture.size_of("single"), fixture.splitter_height() - fixture.handle() - collapsed);

    // The same state again emits nothing.
    column.set_panel_expanded("c", false);
    EXPECT_EQ(expanded.count(), 3);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(column.panel_expanded("c"));
    // Three signals from collapsing and three from expanding.
    EXPECT_EQ(expanded.count(), 6);
    // Expanding grants the preferred height, not the height the section had before it was
    // collapsed as the fill panel.
    EXPECT_EQ(fixture.size_of("a"), 200);
}

TEST(PanelColumn, TabClicksBringPagesToTheFront) {
    TestColumn fixture;
    PanelColumn& column = fixture.column();
    column.add_tab_group("group", test_panels({{"a"}, {"b"}, {"c"}}), true);
    fixture.show();
    QTabBar* bar = column.tab_bar("a");
    EXPECT_TRUE(column.panel_in_front("a"));
    // The tab rectangle is in the bar's own coordinates and depends on its layout, so the window
    // is shown before the click.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_TRUE(column.panel_in_front("c"));
    EXPECT_FALSE(column.panel_in_front("a"));
    // Besides the column's own answer, the widgets must agree: just the front page is visible.
    EXPECT_TRUE(column.panel_page("c")->isVisible());
    EXPECT_FALSE(column.panel_page("a")->isVisible());
    column.bring_to_front("b");
    EXPECT_TRUE(column.panel_in_front("b"));
}

TEST(PanelColumn, HidingAndShowingPages) {
    TestColumn fixture;
    PanelColumn& column = fixture.column();
    column.add_tab_group("group", test_panels({{"a"}, {"b"}, {"c"}}), true);
    column.add_panel(test_panel({"single", 0, kPanelNoMaximumHeight, 100}), true);
    fixture.show();
    QSignalSpy visibility(&column, &PanelColumn::panel_visibility_changed);

    // Hiding the front tab makes the first visible tab current.
    column.set_panel_visible("a", false);
    EXPECT_TRUE(column.panel_in_front("b"));
    // A hidden tab stays in the bar, so tab indices do not shift and 0 is still "a".
    EXPECT_FALSE(column.tab_bar("a")->isTabVisible(0));
    // Hiding a hidden panel again emits nothing, so the count stays at 1.
    column.set_panel_visible("a", false);
    EXPECT_EQ(visibility.count(), 1);

    column.set_panel_visible("b", false);
    column.set_panel_visible("c", false);
    // With its last visible page gone, the whole section disappears.
    EXPECT_FALSE(column.section_widget("a")->isVisible());
    // Showing one page shows the section and brings the page to the front.
    column.set_panel_visible("b", true);
    EXPECT_TRUE(column.section_widget("a")->isVisible());
    EXPECT_TRUE(column.panel_in_front("b"));
    // A shown page comes to the front even when another page of the section is already visible.
    column.set_panel_visible("c", true);
    EXPECT_TRUE(column.panel_in_front("c"));
    // "a", "b" and "c" hidden, then "b" and "c" shown: five real changes, with the repeated hide
    // left out.
    EXPECT_EQ(visibility.count(), 5);
    EXPECT_EQ(visibility.last().at(0).toString(), "c");
    EXPECT_TRUE(visibility.last().at(1).toBool());

    // A single panel is its own section, so hiding the panel hides the section.
    column.set_panel_visible("single", false);
    EXPECT_FALSE(column.section_widget("single")->isVisible());
    EXPECT_FALSE(column.panel_visible("single"));
}

TEST(PanelColumn, HiddenTitlesLeaveTabBarsAndHeaderWidgetsInTheCorner) {
    TestColumn fixture;
    PanelColumn& column = fixture.column();
    column.add_tab_group("group", test_panels({{"a", 0, kPanelNoMaximumHeight, 0, 0, {}, true}, {"b"}}), true);
    column.add_panel(test_panel({"plain"}), true);
    column.add_panel(test_panel({"headed", 0, kPanelNoMaximumHeight, 0, 0, {}, true}), true);
    column.add_panel(test_panel({"shut"}), false);
    fixture.show();
    // Looked up while it is still inside the page. Once it moves to the corner, a search from the
    // page no longer finds it.
    QWidget* header = column.panel_page("a")->findChild<QWidget*>("aHeader");

    column.set_titles_visible(false);
    EXPECT_FALSE(column.titles_visible());
    EXPECT_FALSE(column.title_row_shown("a"));
    EXPECT_FALSE(column.title_row_shown("plain"));
    // Without a tab bar there is no corner to move the header widget to, so this single section
    // keeps its title row.
    EXPECT_TRUE(column.title_row_shown("headed"));
    // A collapsed section keeps its title row, which is all of it that is left on screen.
    EXPECT_TRUE(column.title_row_shown("shut"));
    QWidget* corner = column.section_widget("a")->findChild<QWidget*>("groupCorner");
    ASSERT_NE(corner, nullptr);
    // The header widget is moved and not copied, so the pointer taken earlier still refers to it.
    EXPECT_EQ(header->parentWidget(), corner);
    EXPECT_TRUE(corner->isVisible());
    // The corner holds the front page's header only.
    column.bring_to_front("b");
    // "b" has no header widget, so the corner is empty and hides, and the header of "a" goes back
    // to its own title row.
    EXPECT_FALSE(corner->isVisible());
    EXPECT_EQ(header->parentWidget(), column.title_label("a")->parentWidget());

    column.set_titles_visible(true);
    // Accepts the title row of either page, as the two share one section.
    EXPECT_TRUE(column.title_row_shown("a") || column.title_row_shown("b"));
    EXPECT_TRUE(column.title_row_shown("plain"));
    // With title rows back, header widgets have their usual place and the corner is not needed.
    EXPECT_FALSE(corner->isVisible());
}

}  // namespace
}  // namespace velmor::ui
