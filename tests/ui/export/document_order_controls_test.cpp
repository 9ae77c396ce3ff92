// The order list of the PDF and folder exports: moves, natural sorting and
// reversing keep the selection and the current item, and the buttons are
// enabled only when they would change something.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include <set>
#include <vector>

#include "ui/export/document_order_controls.h"

namespace velmor::ui {
namespace {

// The widgets are built with this parent, so both are kept together and live equally long. A
// QWidget cannot be copied, which is why build() fills a Built in place instead of returning one.
struct Built {
    QWidget parent;
    DocumentOrderControls controls;
};

// Ids are the title's position plus one, so a current id of 3 names the third title, in row 2.
void build(Built& built, const QStringList& titles, std::int64_t current) {
    std::vector<DocumentOrderEntry> entries;
    for (int i = 0; i < titles.size(); ++i) {
        entries.push_back({titles[i], i + 1});
    }
    built.controls = build_document_order_controls(&built.parent, QStringLiteral("test"), entries, current);
}

QStringList titles_of(const QListWidget* list) {
    QStringList titles;
    for (int row = 0; row < list->count(); ++row) {
        titles.push_back(list->item(row)->text());
    }
    return titles;
}

// Sets each row both ways: a row missing from the set is deselected, which also clears whatever
// selection the build left behind.
void select_rows(QListWidget* list, const std::set<int>& rows) {
    for (int row = 0; row < list->count(); ++row) {
        list->item(row)->setSelected(rows.count(row) != 0);
    }
}

TEST(DocumentOrderControls, OrderOperations) {
    struct Case {
        const char* what;
        QStringList titles;
        std::set<int> selected;
        int operation;  // -1 up, 1 down, 2 sort, 3 reverse
        QStringList expected;
        std::set<int> selected_after;
    };
    const QStringList five{"A", "B", "C", "D", "E"};
    // In the first case A and B are already at the top and stay put, while D passes C, so the
    // selected rows become 0, 1 and 2. The second case mirrors it: D and E cannot go lower, and B
    // passes C.
    const Case cases[] = {
        {"up with a block at the top", five, {0, 1, 3}, -1, {"A", "B", "D", "C", "E"}, {0, 1, 2}},
        {"down with a block at the bottom", five, {1, 3, 4}, 1, {"A", "C", "B", "D", "E"}, {2, 3, 4}},
        {"nothing selected", five, {}, -1, five, {}},
        {"natural sort", {"Page 10", "page 2", "Page 1"}, {0}, 2, {"Page 1", "page 2", "Page 10"}, {2}},
        {"names equal but for case keep their order", {"b", "alpha", "Alpha"}, {}, 2, {"alpha", "Alpha", "b"}, {}},
        {"reverse", five, {1}, 3, {"E", "D", "C", "B", "A"}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Built built;
        build(built, c.titles, 3);
        QListWidget* list = built.controls.list;
        // The item is remembered by pointer, not by row, because the operations may give it
        // another row and it must still be the current one.
        QListWidgetItem* current = list->currentItem();
        select_rows(list, c.selected);
        switch (c.operation) {
        case -1:
        case 1:
            move_selected_list_items(list, c.operation);
            break;
        case 2:
            sort_list_items_naturally(list);
            break;
        default:
            reverse_list_items(list);
            break;
        }
        EXPECT_EQ(titles_of(list), c.expected);
        std::set<int> selected;
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->isSelected()) {
                selected.insert(row);
            }
        }
        EXPECT_EQ(selected, c.selected_after);
        EXPECT_EQ(list->currentItem(), current);
    }
    // The variant for plain titles compares digits as numbers and ignores case: 1, 2, 10, where a
    // plain text sort would put page10 before page2.
    EXPECT_EQ(natural_sorted_titles({"page10", "Page2", "page1"}), (QStringList{"page1", "Page2", "page10"}));
}

TEST(DocumentOrderControls, ButtonsAreEnabledOnlyWhenTheyWouldChangeSomething) {
    Built one;
    // A single entry that is already selected leaves nothing to add to the selection and nothing
    // to reorder.
    build(one, {"Only"}, 1);
    const DocumentOrderControls& single = one.controls;
    EXPECT_EQ(single.list->selectedItems().size(), 1);
    for (QPushButton* button : {single.select_all, single.move_up, single.move_down, single.auto_sort, single.reverse}) {
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    }
    EXPECT_EQ(single.list->objectName(), QStringLiteral("testDocumentsList"));

    Built three;
    build(three, {"A", "B", "C"}, 2);
    const DocumentOrderControls& controls = three.controls;
    EXPECT_EQ(controls.list->currentRow(), 1);
    EXPECT_FALSE(controls.select_all->isEnabled());
    // Row 0 alone leaves two rows for select all to add; it can move down but not up.
    select_rows(controls.list, {0});
    EXPECT_TRUE(controls.select_all->isEnabled());
    EXPECT_FALSE(controls.move_up->isEnabled());
    EXPECT_TRUE(controls.move_down->isEnabled());
    controls.move_down->click();
    EXPECT_EQ(titles_of(controls.list), (QStringList{"B", "A", "C"}));
    // The id travels with its item: A still carries 1 although it now sits in row 1.
    EXPECT_EQ(selected_session_ids(controls.list), std::vector<std::int64_t>{1});
    // Passing false disables even reverse, which three entries would otherwise allow.
    sync_document_order_controls(controls, false);
    EXPECT_FALSE(controls.list->isEnabled());
    EXPECT_FALSE(controls.reverse->isEnabled());
}

}  // namespace
}  // namespace velmor::ui
