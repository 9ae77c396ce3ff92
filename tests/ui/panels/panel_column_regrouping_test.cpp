#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>

#include <vector>

#include "panel_column_fixture.h"
#include "ui/panels/panel_column.h"

namespace velmor::ui {
namespace {

using test_support::test_panel;
using test_support::test_panels;
using test_support::TestColumn;

// Two groups and two single sections: [a b c] [d e] f g.
struct Regrouping : testing::Test {
    Regrouping() {
        PanelColumn& column = fixture.column();
        column.add_tab_group("group", test_panels({{"a"}, {"b"}, {"c"}}), true);
        column.add_tab_group("group", test_panels({{"d"}, {"e"}}), false);
        column.add_panel(test_panel({"f", 0, kPanelNoMaximumHeight, 120}), true);
        column.add_panel(test_panel({"g", 0, kPanelNoMaximumHeight, 90}), true);
        fixture.show();
        QObject::connect(&column, &PanelColumn::section_order_changed, [this] { emitted.push_back("order"); });
        QObject::connect(&column, &PanelColumn::tab_groups_changed, [this] { emitted.push_back("groups"); });
    }

    [[nodiscard]] PanelColumn& column() { return fixture.column(); }

    TestColumn fixture;
    std::vector<QString> emitted;
};

using Signals = std::vector<QString>;

TEST_F(Regrouping, ListsNameSectionsByTheirFirstTab) {
    column().bring_to_front("b");
    EXPECT_EQ(column().section_order(), QStringList({"a", "d", "f", "g"}));
    EXPECT_EQ(column().tab_groups(), QList<QStringList>({{"a", "b", "c"}, {"d", "e"}}));
    // Any id of a section finds it.
    column().set_section_order({"g", "e"});
    EXPECT_EQ(column().section_order(), QStringList({"g", "d", "a", "f"}));
    EXPECT_EQ(emitted, Signals({"order"}));
}

TEST_F(Regrouping, OrdersThatChangeNothingEmitNothing) {
    column().set_section_order({});
    column().set_section_order({"none", "other"});
    column().set_section_order({"a", "d"});
    column().move_section("a", 1);
    column().move_section("a", 0);
    column().move_section("none", 3);
    column().set_tab_groups({{"c", "a", "b"}, {"e", "d"}});
    emitted.clear();
    column().set_tab_groups({{"c", "a", "b"}, {"e", "d"}});
    column().set_tab_order({"f", "g"});
    column().move_tab("a", 2);
    EXPECT_EQ(column().section_order(), QStringList({"c", "e", "f", "g"}));
    EXPECT_TRUE(emitted.empty());
}

TEST_F(Regrouping, MovingASectionKeepsEveryHeight) {
    const int f = fixture.size_of("f");
    const int g = fixture.size_of("g");
    const int a = fixture.size_of("a");
    column().move_section("f", 0);
    EXPECT_EQ(column().section_order(), QStringList({"f", "a", "d", "g"}));
    // Section 0 to slot 2: below section 1.
    column().move_section("f", 2);
    EXPECT_EQ(column().section_order(), QStringList({"a", "f", "d", "g"}));
    column().move_section("a", 99);
    EXPECT_EQ(column().section_order(), QStringList({"f", "d", "g", "a"}));
    EXPECT_EQ(fixture.size_of("f"), f);
    EXPECT_EQ(fixture.size_of("g"), g);
    EXPECT_EQ(fixture.size_of("a"), a);
    EXPECT_EQ(emitted, Signals({"order", "order", "order"}));
}

TEST_F(Regrouping, AThreeTabGroupMergedAtIndexOne) {
    column().bring_to_front("b");
    column().merge_section("b", "e", 1);
    EXPECT_EQ(column().tab_groups(), QList<QStringList>({{"d", "a", "b", "c", "e"}}));
    EXPECT_TRUE(column().panel_in_front("b"));
    EXPECT_EQ(column().section_order(), QStringList({"d", "f", "g"}));
    // The target's collapsed state holds for the merged panels.
    EXPECT_FALSE(column().panel_expanded("a"));
    EXPECT_EQ(emitted, Signals({"groups", "order"}));
    EXPECT_EQ(column().tab_bar("a")->count(), 5);
    EXPECT_EQ(column().tab_bar("a")->tabText(1), "A");
}

TEST_F(Regrouping, MergingOnePanelAndSeparatingItAgain) {
    column().merge_panel("f", "a", -1);
    EXPECT_EQ(column().tab_groups(), QList<QStringList>({{"a", "b", "c", "f"}, {"d", "e"}}));
    EXPECT_TRUE(column().panel_in_front("f"));
    EXPECT_EQ(emitted, Signals({"groups", "order"}));
    // A panel onto a single section makes a new group there.
    column().merge_panel("b", "g", 0);
    EXPECT_EQ(column().tab_groups(), QList<QStringList>({{"a", "c", "f"}, {"d", "e"}, {"b", "g"}}));
    EXPECT_EQ(column().section_order(), QStringList({"a", "d", "b"}));
    // Both in one section already: nothing.
    emitted.clear();
    column().merge_panel("a", "c", 0);
    EXPECT_TRUE(emitted.empty());

    // Separating one page of a two-page group dissolves it.
    column().separate_panel("e", 0);
    EXPECT_EQ(column().section_order(), QStringList({"e", "a", "d", "b"}));
    EXPECT_EQ(column().tab_groups(), QList<QStringList>({{"a", "c", "f"}, {"b", "g"}}));
    EXPECT_FALSE(column().in_tab_group("d"));
    EXPECT_FALSE(column().panel_expanded("d"));
    EXPECT_FALSE(column().panel_expanded("e"));
    EXPECT_EQ(column().section_widget("d"), column().panel_page("d"));
    EXPECT_TRUE(column().panel_page("d")->isVisible());
    EXPECT_EQ(fixture.size_of("d"), fixture.title_height("d"));
    EXPECT_EQ(emitted, Signals({"groups", "order"}));

    // A single page separated moves its section.
    column().separate_panel("e", 4);
    EXPECT_EQ(column().section_order(), QStringList({"a", "d", "b", "e"}));
    // The splitter holds exactly the sections, in order.
    ASSERT_EQ(column().splitter()->count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(column().splitter()->widget(i), column().section_widget(column().section_order().at(i)));
    }
}

TEST_F(Regrouping, SettingTabGroups) {
    // No groups: every group split into single sections in tab order.
    column().set_tab_groups({});
    EXPECT_TRUE(column().tab_groups().isEmpty());
    EXPECT_EQ(column().section_order(), QStringList({"a", "b", "c", "d", "e", "f", "g"}));
    EXPECT_EQ(emitted, Signals({"groups", "order"}));
    EXPECT_FALSE(column().panel_expanded("e"));
    EXPECT_TRUE(column().panel_expanded("b"));

    // Unknown ids are dropped, a list left with one id forms no group, an id
    // named twice belongs to its first group; a new group sits where its first
    // panel was and shows it in front.
    emitted.clear();
    column().set_tab_groups({{"g", "none"}, {"f", "b"}, {"b", "c"}, {"e", "d", "a"}});
    EXPECT_EQ(column().tab_groups(), QList<QStringList>({{"e", "d", "a"}, {"f", "b"}}));
    EXPECT_EQ(column().section_order(), QStringList({"c", "e", "f", "g"}));
    EXPECT_TRUE(column().panel_in_front("e"));
    EXPECT_TRUE(column().panel_in_front("f"));
    EXPECT_EQ(emitted, Signals({"groups", "order"}));

    // The same group in another order only reorders its tabs.
    emitted.clear();
    column().bring_to_front("d");
    column().set_tab_groups({{"a", "d", "e"}, {"f", "b"}});
    EXPECT_EQ(column().tab_groups(), QList<QStringList>({{"a", "d", "e"}, {"f", "b"}}));
    EXPECT_TRUE(column().panel_in_front("d"));
    EXPECT_EQ(column().section_order(), QStringList({"c", "a", "f", "g"}));
    EXPECT_EQ(emitted, Signals({"groups", "order"}));
}

TEST_F(Regrouping, MovingATabKeepsTheFrontPageAndTheFocus) {
    auto* field = new QLineEdit;
    column().merge_panel("g", "a", 1);
    // A field in page h, which is in front and has the focus.
    PanelDefinition definition = test_panel({"h"});
    delete definition.content;
    definition.content = field;
    column().add_panel(definition, true);
    column().merge_panel("h", "a", -1);
    fixture.host().activateWindow();
    field->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(field->hasFocus());
    emitted.clear();

    column().move_tab("h", 0);
    EXPECT_EQ(column().tab_groups().front(), QStringList({"h", "a", "g", "b", "c"}));
    EXPECT_TRUE(column().panel_in_front("h"));
    EXPECT_TRUE(field->hasFocus());
    column().move_tab("a", 5);
    EXPECT_EQ(column().tab_groups().front(), QStringList({"h", "g", "b", "c", "a"}));
    EXPECT_TRUE(column().panel_in_front("h"));
    EXPECT_EQ(column().tab_bar("a")->tabText(4), "A");
    EXPECT_EQ(emitted, Signals({"groups", "groups"}));

    // Only the first group named is ordered.
    column().set_tab_order({"f", "c", "b", "e", "d"});
    EXPECT_EQ(column().tab_groups(), QList<QStringList>({{"c", "b", "h", "g", "a"}, {"d", "e"}}));
}

}  // namespace
}  // namespace velmor::ui
