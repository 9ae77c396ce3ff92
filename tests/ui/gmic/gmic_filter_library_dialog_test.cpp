/*
 * Drives the filter library dialog through its child widgets, found by object name, and through
 * its public calls. The fixture builds the dialog over a catalog of five filters and records what
 * it sends to its host: preview requests and lists of canvas points. A test acts by click, key or
 * call, then reads those records, the current choice or the widgets. Both records are emptied once
 * the window is up, so their sizes count what the test itself caused. A last test runs the dialog
 * over the loaded library instead.
 */
#include "ui/gmic/gmic_filter_library_dialog.h"

#include "ui/gmic/gmic_library.h"

#include "support/wait_until.h"
#include "support/window_harness.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>

#include <string>
#include <vector>

namespace velmor::ui {
namespace {

using Values = std::vector<std::string>;

// Five filters over three folder levels, from a synthetic "#@gui" text; the
// folders are set here so the tree's shape is plain to read.
gmic::Catalog test_catalog() {
    // The mark after a filter's second colon decides the input mode it starts with: fx_blur_dof
    // with * starts at '*', while fx_blur_gaussian with no mark and fx_sharpen with x both start
    // at '.'. A note carries no value, so Gaussian Blur has two values, Amount and Boost, and the
    // expected lists below rely on that.
    gmic::Catalog catalog = gmic::parse_catalog(
        "#@gui Gaussian Blur : fx_blur_gaussian\n"
        "#@gui : Amount = float(1,0,10)\n"
        "#@gui : Note = note(\"A blur\")\n"
        "#@gui : Boost = _choice(\"No\",\"Yes\")\n"
        "#@gui Depth of Field : fx_blur_dof : *\n"
        "#@gui : Focus = point(50,50)\n"
        "#@gui Sharpen Edges : fx_sharpen : x\n"
        "#@gui : Strength = int(5,0,20)\n"
        "#@gui Points : fx_points\n"
        "#@gui : A = point(25,75)\n"
        "#@gui : B = point(10,10)_0\n"
        "#@gui Blend Pair : fx_blend_pair : +\n"
        "#@gui : Opacity = int(50,0,100)\n");
    EXPECT_EQ(catalog.filters.size(), 5U);
    EXPECT_TRUE(catalog.errors.empty());
    // Matched to the filters by position, so a filter added to the text needs its entry at the
    // same place here. The empty list leaves Points at the top level of the tree.
    const std::vector<std::vector<std::string>> folders = {
        {"Blur"}, {"Blur"}, {"Details", "Sharpening"}, {}, {"Layers", "Blend"}};
    // The sizes above are checked with EXPECT, which carries on after a failure, so the loop is
    // bounded by both lists.
    for (std::size_t i = 0; i < catalog.filters.size() && i < folders.size(); ++i) {
        catalog.filters[i].folders = folders[i];
    }
    return catalog;
}

class GmicFilterLibraryDialogTest : public ::testing::Test {
protected:
    // The callbacks go in before show() so that nothing the dialog sends is missed. The records
    // are cleared after the window is exposed, which keeps reports from opening out of the counts
    // in the tests.
    void SetUp() override {
        dialog.set_preview_callback([this](const GmicPreviewRequest& request) { requests.push_back(request); });
        dialog.set_points_callback([this](const std::vector<QPointF>& points) { reported_points.push_back(points); });
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        requests.clear();
        reported_points.clear();
    }

    template <typename T>
    T& child(const char* name) {
        T* found = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    QTreeWidget& tree() { return child<QTreeWidget>("gmicFilterTree"); }

    // Searches all levels for the exact text, so "Blur" finds the folder and not "Gaussian Blur".
    // Folder and filter names in the test catalog must therefore stay unique across the whole
    // tree.
    QTreeWidgetItem* item_named(const QString& text) {
        const QList<QTreeWidgetItem*> found = tree().findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1) << text.toStdString();
        return found.isEmpty() ? nullptr : found.front();
    }

    void click(QTreeWidgetItem* item, bool twice = false) {
        // Scrolling to an item also opens its collapsed parents, so a nested filter can be clicked
        // without expanding its folders first. The rectangle must be read after that, and it is in
        // viewport coordinates, which is why the events go to the viewport and not to the tree.
        tree().scrollToItem(item);
        const QPoint at = tree().visualItemRect(item).center();
        if (twice) {
            QTest::mouseDClick(tree().viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, at);
        }
    }

    // Members are built in the order they are declared, so the catalog has to stand before the
    // dialog that is constructed from it.
    const gmic::Catalog catalog = test_catalog();
    GmicFilterLibraryDialog dialog{catalog, QStringLiteral("4.0.5")};
    std::vector<GmicPreviewRequest> requests;
    std::vector<std::vector<QPointF>> reported_points;
};

TEST_F(GmicFilterLibraryDialogTest, OpensWithNoFilter) {
    EXPECT_EQ(dialog.objectName(), "gmicFilterLibraryDialog");
    EXPECT_EQ(child<QLabel>("gmicFilterTitle").text(), "Select a filter");
    EXPECT_FALSE(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_FALSE(child<QPushButton>("gmicFilterResetButton").isEnabled());
    EXPECT_FALSE(child<QComboBox>("gmicInputLayersCombo").isEnabled());
    EXPECT_TRUE(child<QLineEdit>("gmicFilterSearchEdit").text().isEmpty());
    EXPECT_TRUE(child<QCheckBox>("gmicPreviewCheck").isChecked());
    EXPECT_EQ(child<QLabel>("gmicCreditLabel").text(), "Filters from G'MIC 4.0.5 (gmic.eu)");
    for (QTreeWidgetItemIterator it(&tree()); *it != nullptr; ++it) {
        EXPECT_FALSE((*it)->isExpanded()) << (*it)->text(0).toStdString();
    }
    EXPECT_FALSE(dialog.choice().has_value());
    // A preview can be asked for with no filter selected; the request still arrives, but with an
    // empty choice.
    dialog.request_preview(true);
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_FALSE(requests[0].choice.has_value());
    // The count is about the search and not about what is on screen: all folders are still
    // collapsed here, yet it gives 5.
    EXPECT_EQ(dialog.visible_filter_count(), 5);
}

TEST_F(GmicFilterLibraryDialogTest, TreeKeepsCatalogOrderUnderSharedFolders) {
    // Five filters make four top items: the two Blur filters share one folder, and Points, which
    // has no folder, sits between Details and Layers because the catalog lists it there.
    ASSERT_EQ(tree().topLevelItemCount(), 4);
    const QStringList tops = {tree().topLevelItem(0)->text(0), tree().topLevelItem(1)->text(0),
                              tree().topLevelItem(2)->text(0), tree().topLevelItem(3)->text(0)};
    EXPECT_EQ(tops, (QStringList{"Blur", "Details", "Points", "Layers"}));
    QTreeWidgetItem* blur = tree().topLevelItem(0);
    // Enabled but not selectable, so a folder can be opened yet never becomes the selected filter.
    // Role UserRole + 1 holds the filter's id and is unset on folders, which is how code walking
    // the tree can tell the two apart.
    EXPECT_EQ(blur->flags(), Qt::ItemIsEnabled);
    EXPECT_FALSE(blur->data(0, Qt::UserRole + 1).isValid());
    ASSERT_EQ(blur->childCount(), 2);
    EXPECT_EQ(blur->child(1)->data(0, Qt::UserRole + 1).toByteArray(), "fx_blur_dof");
    EXPECT_EQ(blur->child(1)->data(0, Qt::UserRole + 2).toString(), "Depth of Field");
    QTreeWidgetItem* details = tree().topLevelItem(1);
    ASSERT_EQ(details->childCount(), 1);
    EXPECT_EQ(details->child(0)->text(0), "Sharpening");
    EXPECT_EQ(details->child(0)->child(0)->text(0), "Sharpen Edges");
}

TEST_F(GmicFilterLibraryDialogTest, ClickingFoldersAndFilters) {
    click(item_named("Blur"));
    EXPECT_EQ(child<QLabel>("gmicFilterTitle").text(), "Select a filter");
    EXPECT_TRUE(requests.empty());
    click(item_named("Blur"), true);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(item_named("Blur")->isExpanded());

    // A note is set beforehand to show that choosing another filter drops the notes of the
    // previous run.
    dialog.set_result_notes({"old note"});
    click(item_named("Gaussian Blur"));
    EXPECT_EQ(child<QLabel>("gmicFilterTitle").text(), "Gaussian Blur");
    EXPECT_EQ(child<QLabel>("gmicFilterFolder").text(), "Blur");
    EXPECT_TRUE(dialog.result_notes().isEmpty());
    EXPECT_TRUE(child<QLabel>("gmicResultNotes").isHidden());
    ASSERT_EQ(requests.size(), 1U);
    ASSERT_TRUE(requests[0].choice.has_value());
    EXPECT_EQ(requests[0].choice->filter_id, "fx_blur_gaussian");
    // Defaults of Amount and Boost: 1, and index 0 for "No".
    EXPECT_EQ(requests[0].choice->values, (Values{"1", "0"}));
    EXPECT_EQ(requests[0].choice->input_mode, '.');
    EXPECT_TRUE(child<QComboBox>("gmicInputLayersCombo").isEnabled());

    click(item_named("Sharpening"), true);
    click(item_named("Sharpen Edges"));
    EXPECT_EQ(child<QLabel>("gmicFilterFolder").text(), "Details / Sharpening");
    EXPECT_EQ(child<QComboBox>("gmicInputLayersCombo").currentText(), "Active layer");
    EXPECT_EQ(requests.size(), 2U);

    // A double click on a filter accepts the dialog, while the same gesture on a folder above just
    // expanded it.
    click(item_named("Sharpen Edges"), true);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(GmicFilterLibraryDialogTest, SearchMatchesNamesAndFoldersInAnyCase) {
    struct Case {
        const char* text;
        int visible;
    };
    // The text is split at blanks and each word must occur in the filter's name or its folders, in
    // any order. "BLUR" gives 2 because Depth of Field matches through its folder; "blur zzz"
    // gives 0 because one word fails; blanks alone count as no search and show all 5.
    for (const Case& c : {Case{"blur GAUSS", 1}, Case{"BLUR", 2}, Case{"sharpening edges", 1},
                          Case{"details  sharpen", 1}, Case{"blend layers", 1}, Case{"zzz", 0},
                          Case{"blur zzz", 0}, Case{"  ", 5}}) {
        dialog.set_search_text(QString::fromLatin1(c.text));
        EXPECT_EQ(dialog.visible_filter_count(), c.visible) << c.text;
    }
    // A match opens its folder, and a folder with no match left is hidden together with its
    // subfolders. Clearing the text undoes both, so Blur ends collapsed as it was before the
    // search.
    dialog.set_search_text("gauss");
    EXPECT_FALSE(item_named("Blur")->isHidden());
    EXPECT_TRUE(item_named("Blur")->isExpanded());
    EXPECT_TRUE(item_named("Details")->isHidden());
    EXPECT_TRUE(item_named("Sharpening")->isHidden());
    EXPECT_TRUE(item_named("Points")->isHidden());
    dialog.set_search_text(QString());
    EXPECT_EQ(dialog.visible_filter_count(), 5);
    EXPECT_FALSE(item_named("Details")->isHidden());
    EXPECT_FALSE(item_named("Blur")->isExpanded());
}

TEST_F(GmicFilterLibraryDialogTest, ReturnInTheSearchSelectsTheFirstVisibleFilter) {
    QLineEdit& search = child<QLineEdit>("gmicFilterSearchEdit");
    search.setFocus();
    QTest::keyClicks(&search, "xyz");
    // With no match, Return must neither choose a filter nor close the dialog.
    QTest::keyClick(&search, Qt::Key_Return);
    EXPECT_FALSE(dialog.choice().has_value());
    EXPECT_TRUE(dialog.isVisible());
    search.clear();
    QTest::keyClicks(&search, "edges");
    QTest::keyClick(&search, Qt::Key_Return);
    ASSERT_TRUE(dialog.choice().has_value());
    EXPECT_EQ(dialog.choice()->filter_id, "fx_sharpen");
    EXPECT_TRUE(dialog.isVisible());
    // Return has selected a filter but not accepted the dialog, so the result is still the initial
    // 0.
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(GmicFilterLibraryDialogTest, SelectFilterWithValuesAndMode) {
    EXPECT_FALSE(dialog.select_filter("fx_unknown", {"1"}, '+'));
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(dialog.select_filter("fx_sharpen", {"12"}, '+'));
    // A newly shown filter first sends its defaults, 5 with mode '.', and then a second request
    // with the given value and mode, 12 with '+'.
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].choice->values, Values{"5"});
    EXPECT_EQ(requests[0].choice->input_mode, '.');
    EXPECT_EQ(requests[1].choice->values, Values{"12"});
    EXPECT_EQ(requests[1].choice->input_mode, '+');
    EXPECT_EQ(child<QComboBox>("gmicInputLayersCombo").currentText(), "Active layer and the one below");

    requests.clear();
    // Mode 0 means the filter's own mode, here '*'. With no values and no differing mode there is
    // nothing to apply after the defaults, so one request is enough.
    EXPECT_TRUE(dialog.select_filter("fx_blur_dof", {}, 0));
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].choice->input_mode, '*');
    EXPECT_EQ(child<QComboBox>("gmicInputLayersCombo").currentText(), "All layers");
    requests.clear();
    // Selecting the filter that is already shown sends a request only when something differs: '*'
    // is its current mode and stays silent, 'v' is a change and sends one.
    EXPECT_TRUE(dialog.select_filter("fx_blur_dof", {}, '*'));
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(dialog.select_filter("fx_blur_dof", {}, 'v'));
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].choice->input_mode, 'v');
}

TEST_F(GmicFilterLibraryDialogTest, PointsGoToTheCanvasExceptForTwoFilters) {
    ASSERT_TRUE(dialog.select_filter("fx_points", {}, 0));
    ASSERT_FALSE(reported_points.empty());
    // B is declared with _0, which hides it, so the canvas gets A alone. B still has a value, and
    // the choice below lists both points.
    EXPECT_EQ(reported_points.back(), std::vector<QPointF>{QPointF(25, 75)});
    reported_points.clear();
    dialog.move_point(0, QPointF(40, 60));
    ASSERT_FALSE(reported_points.empty());
    EXPECT_EQ(reported_points.back(), std::vector<QPointF>{QPointF(40, 60)});
    EXPECT_EQ(dialog.choice()->values, (Values{"40,60", "10,10"}));
    ASSERT_TRUE(dialog.select_filter("fx_blur_dof", {}, 0));
    // Depth of Field has a point parameter, Focus, yet the canvas gets an empty list for it. The
    // empty report matters, since it clears the points left by fx_points.
    EXPECT_TRUE(reported_points.back().empty());
    reported_points.clear();
    // A change of input layers reports the points once more, and the exception for this filter has
    // to hold there too.
    child<QComboBox>("gmicInputLayersCombo").setCurrentIndex(4);
    ASSERT_EQ(reported_points.size(), 1U);
    EXPECT_TRUE(reported_points.back().empty());
}

TEST_F(GmicFilterLibraryDialogTest, NotesAndMessages) {
    dialog.set_result_notes({});
    EXPECT_TRUE(child<QLabel>("gmicResultNotes").isHidden());
    dialog.set_result_notes({"one", "two"});
    EXPECT_FALSE(child<QLabel>("gmicResultNotes").isHidden());
    EXPECT_EQ(dialog.result_notes(), (QList<QString>{"one", "two"}));
    // Empty notes are dropped and a note with a line break becomes two, so three entries come back
    // as a, b and c.
    dialog.set_result_notes({"a", "", "b\nc"});
    EXPECT_EQ(dialog.result_notes(), (QList<QString>{"a", "b", "c"}));
    dialog.set_preview_message("Too large");
    EXPECT_FALSE(child<QLabel>("gmicPreviewMessage").isHidden());
    dialog.set_preview_message(QString());
    EXPECT_TRUE(child<QLabel>("gmicPreviewMessage").isHidden());
}

TEST_F(GmicFilterLibraryDialogTest, ContinuousEditsAreThrottledAndDiscreteOnesImmediate) {
    ASSERT_TRUE(dialog.select_filter("fx_blur_gaussian", {}, 0));
    requests.clear();
    auto& slider = child<QSlider>("gmicParameter0Slider");
    // Amount runs from 0 to 10 over 1000 slider steps, so position 450 is 4.5. The four moves send
    // nothing at once; after the wait a single request carries the last value.
    for (const int position : {100, 200, 300, 450}) {
        slider.setValue(position);
    }
    EXPECT_TRUE(requests.empty());
    ASSERT_TRUE(test::wait_until([this] { return !requests.empty(); }));
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].choice->values, (Values{"4.5", "0"}));

    requests.clear();
    // Rows are numbered by parameter, and the note takes number 1, so Boost is gmicParameter2. Its
    // leading underscore keeps the change from asking for a preview, though the choice already
    // holds it.
    dialog.findChild<QComboBox*>("gmicParameter2")->setCurrentIndex(1);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(dialog.choice()->values, (Values{"4.5", "1"}));

    child<QCheckBox>("gmicPreviewCheck").click();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_FALSE(requests[0].preview_enabled);
    EXPECT_FALSE(dialog.preview_enabled());

    // Reset sends its request at once, with the preview switched off too, and puts back both
    // Amount and Boost.
    child<QPushButton>("gmicFilterResetButton").click();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[1].choice->values, (Values{"1", "0"}));
}

TEST_F(GmicFilterLibraryDialogTest, StatusAndButtonsReachOnlyTheShownFilter) {
    ASSERT_TRUE(dialog.select_filter("fx_sharpen", {}, 0));
    // A status names the filter it came from. One for a filter that is not shown is ignored, so a
    // late result cannot overwrite the values of the current one.
    dialog.apply_status("fx_points", "{9}");
    EXPECT_EQ(dialog.choice()->values, Values{"5"});
    dialog.apply_status("fx_sharpen", "{9}");
    EXPECT_EQ(dialog.choice()->values, Values{"9"});
}

TEST_F(GmicFilterLibraryDialogTest, AboutGmic) {
    test::DialogAnswerer answers;
    // The answer is registered before the click because the dialog must already have been answered
    // when the click returns, where all_answered is checked.
    answers.expect(QStringLiteral("gmicAboutDialog"), [](QWidget& about) {
        EXPECT_EQ(about.windowTitle(), "About G'MIC");
        EXPECT_EQ(about.findChild<QLabel*>("gmicAboutHeading")->text(), "G'MIC 4.0.5");
        const QString text = about.findChild<QLabel*>("gmicAboutText")->text();
        EXPECT_TRUE(text.contains("5 of the filters")) << text.toStdString();
        EXPECT_TRUE(text.contains("&quot;gimmick&quot;")) << text.toStdString();
        EXPECT_TRUE(about.findChild<QLabel*>("gmicAboutLink")->text().contains("https://gmic.eu"));
        static_cast<QDialog&>(about).accept();
    });
    child<QPushButton>("gmicAboutButton").click();
    EXPECT_TRUE(answers.all_answered());
    // The about box must not linger as a child of the dialog after it closes.
    EXPECT_EQ(dialog.findChild<QDialog*>("gmicAboutDialog"), nullptr);
    EXPECT_TRUE(dialog.isVisible());
}

// Over the editor's own library the tree offers exactly the loaded catalog:
// nothing the allow-list or the path rule left out, and every filter builds
// its panel with one binding per value.
TEST(GmicFilterLibraryDialogLibrary, TheTreeHoldsTheLoadedCatalogOnly) {
    const gmic::Catalog& catalog = gmic_library().catalog;
    ASSERT_FALSE(catalog.filters.empty());
    GmicFilterLibraryDialog dialog(catalog, QStringLiteral("4.0.5"));
    EXPECT_EQ(dialog.visible_filter_count(), static_cast<int>(catalog.filters.size()));
    auto* tree = dialog.findChild<QTreeWidget*>("gmicFilterTree");
    int filters = 0;
    // Folders have no id and are skipped. Together with the count after the loop, this shows that
    // each tree entry leads to a catalog filter and that the totals agree.
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        const QVariant id = (*it)->data(0, Qt::UserRole + 1);
        if (!id.isValid()) {
            continue;
        }
        ++filters;
        const gmic::Filter* filter = catalog.find(id.toByteArray().toStdString());
        ASSERT_NE(filter, nullptr) << id.toByteArray().toStdString();
        EXPECT_FALSE(gmic::filter_touches_paths(*filter)) << filter->id;
    }
    EXPECT_EQ(filters, static_cast<int>(catalog.filters.size()));
    for (const gmic::Filter& filter : catalog.filters) {
        ASSERT_TRUE(dialog.select_filter(filter.id, {}, 0)) << filter.id;
        const std::optional<GmicFilterChoice> choice = dialog.choice();
        ASSERT_TRUE(choice.has_value());
        EXPECT_EQ(choice->values.size(), filter.value_count()) << filter.id;
    }
}

}  // namespace
}  // namespace velmor::ui
