// Custom shape icons, folder labels and tool tips, combos filled by shape id,
// and the picker combo's popup (size rule, reopening, search keys, folders,
// view mode, picking and the manager button) in the offscreen harness.

#include "ui/presets/custom_shape_picker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSizeGrip>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/presets/custom_shape_combo.h"
#include "ui/presets/custom_shape_library.h"
#include "ui/presets/preset_browser_view.h"
#include "ui/shell/localization.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {
namespace {

// Checks the shape icons, labels, tool tips and popup size rule by calling their functions
// directly, and the picker combo through real widgets. The PickerPopup fixture fills a library
// first and the combo from it. Its tests open the popup through the combo, find it among the
// top-level windows by object name, and drive it with key events and clicks. Results are read back
// from the combo's data, the harness settings and the manager call counter. A closed popup blocks
// reopening for a moment, so tests that need a second one go through reopen().
[[nodiscard]] VectorPath square() {
    VectorPath path;
    PathSubpath subpath;
    // The corners run once around the unit square and the first is not repeated at the end. The
    // first element names std::pair, which fixes the type for the bare braces after it.
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}}) {
        subpath.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    path.subpaths.push_back(subpath);
    return path;
}

// The licence is not set here, so the tool tip test can vary the author alone and see which
// licence text comes out.
[[nodiscard]] CustomShapeLibraryEntry pack_entry(const QString& author) {
    CustomShapeLibraryEntry entry;
    entry.id = entry.shape_id = QStringLiteral("shape.iconpack.x.y");
    entry.name = QStringLiteral("Fox");
    entry.path = square();
    entry.author = author;
    entry.from_pack = true;
    return entry;
}

TEST(CustomShapeIcons, PackIconsDrawEachSizeOncePerTheme) {
    const QIcon icon = custom_shape_icon(pack_entry(QStringLiteral("Velmor Developers")));
    const QPixmap small = icon.pixmap(QSize(16, 16));
    EXPECT_EQ(small.size(), QSize(16, 16));
    const QPixmap large = icon.pixmap(QSize(32, 32));
    EXPECT_EQ(large.size(), QSize(32, 32));
    // Copies of a QPixmap share one cache key, so different keys mean separate pixmaps and equal
    // keys below mean that the first one was handed out again.
    EXPECT_NE(small.cacheKey(), large.cacheKey());
    EXPECT_EQ(icon.pixmap(QSize(16, 16)).cacheKey(), small.cacheKey());
    // The disabled mode has no greyed version of its own; it shares the pixmap of the normal mode.
    EXPECT_EQ(icon.pixmap(QSize(16, 16), QIcon::Disabled).cacheKey(), small.cacheKey());
    // The icon stays square and takes the shorter side: a request for 40 x 24 gives 24 x 24.
    EXPECT_EQ(icon.pixmap(QSize(40, 24)).size(), QSize(24, 24));
    EXPECT_EQ(icon.pixmap(QSize(1, 1)).size(), QSize(1, 1));
    const ColorScheme scheme = active_color_scheme();
    // Switches to whichever scheme is not active, so the check works from either starting theme.
    // The same QIcon must then draw anew and not return the pixmap of the old theme.
    set_active_color_scheme(scheme == ColorScheme::Dark ? ColorScheme::Light : ColorScheme::Dark);
    EXPECT_NE(icon.pixmap(QSize(16, 16)).cacheKey(), small.cacheKey());
    // The scheme is shared beyond this test and has to be put back. The checks above are EXPECTs,
    // which do not return early, so a failed one still reaches this line.
    set_active_color_scheme(scheme);
    // A stored entry shows its thumbnail.
    CustomShapeLibraryEntry stored;
    stored.thumbnail = custom_shape_thumbnail(square(), 40);
    // The images are compared by content here, since equal pixels are what matters and not a
    // shared pixmap.
    EXPECT_EQ(custom_shape_icon(stored).pixmap(QSize(40, 40)).toImage(), stored.thumbnail.toImage());
}

TEST(CustomShapeIcons, FolderNamesAndToolTips) {
    const struct {
        const char* folder;
        bool known;
    } folders[] = {{"Symbols", true}, {"Games", true}, {"Arrows", true}, {"symbols", false}, {"Mine", false}};
    for (const auto& c : folders) {
        const QString folder = QString::fromLatin1(c.folder);
        // Known folder names match by exact case: "Symbols" goes through the translation, while
        // "symbols" comes back unchanged like a user's own folder.
        EXPECT_EQ(custom_shape_folder_display_name(folder), c.known ? translate_data_text(c.folder) : folder)
            << c.folder;
    }
    const struct {
        const char* author;
        const char* licence;
    } authors[] = {{"Velmor Developers", "CC0"}, {"Velmor Studio", "CC0"}, {"Someone Else", "CC BY 3.0"}};
    for (const auto& c : authors) {
        const QStringList lines = custom_shape_tool_tip(pack_entry(QString::fromLatin1(c.author))).split('\n');
        // Must stop the test on failure, because both lines are indexed below.
        ASSERT_EQ(lines.size(), 2) << c.author;
        EXPECT_EQ(lines[0], "Fox");
        EXPECT_TRUE(lines[1].contains(QLatin1String(c.author))) << lines[1].toStdString();
        // The entries differ only in their author, yet the line ends in "(CC0)" for the first two
        // and in "(CC BY 3.0)" for the third.
        EXPECT_TRUE(lines[1].endsWith(QStringLiteral("(%1)").arg(QLatin1String(c.licence)))) << lines[1].toStdString();
    }
    CustomShapeLibraryEntry mine;
    mine.name = QStringLiteral("Mine");
    // An entry with no author that is not from the pack gets its name alone, without a second
    // line.
    EXPECT_EQ(custom_shape_tool_tip(mine), "Mine");
}

// A default QSize is -1 x -1 and stands for nothing remembered or no known screen space. Without a
// usable remembered size the result is 300 x 440. 150 x 120 is raised to the minimum of 220 x 200,
// and 500 x 600 on an 800 x 400 area loses only height. One negative side discards the whole
// remembered size, and an available area with a zero side sets no limit.
TEST(CustomShapeSizes, TheSizeRule) {
    const struct {
        QSize remembered, available, expected;
    } cases[] = {
        {{}, {}, {300, 440}},
        {{150, 120}, {}, {220, 200}},
        {{500, 600}, {800, 400}, {500, 400}},
        {{-5, 300}, {800, 600}, {300, 440}},
        {{640, 480}, {0, 600}, {640, 480}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(custom_shape_picker_popup_size(c.remembered, c.available), c.expected)
            << c.remembered.width() << "x" << c.remembered.height();
    }
}

// Members are destroyed in reverse order, so the host goes first and takes the combo with it while
// the library that the combo's callback points to still exists. Keep the library declared before
// the host.
struct PickerPopup : testing::Test {
    test::WindowHarness harness;
    CustomShapeLibrary library;
    QWidget host;
    // Owned by the host through Qt's parent link, so it is not deleted here.
    CustomShapePickerCombo* combo = nullptr;
    int manager_calls = 0;
    // The ids returned by add_shape, which the popup's view reports as its current id. The combo's
    // data is compared with the "shape.user" ids instead.
    QString heart, fox, wolf;

    PickerPopup() {
        // One shape lies outside any folder, one in a folder named like a pack folder and one in a
        // user folder, which gives the folder test both starting states.
        heart = library.add_shape("Heart", square(), {}, {}, "shape.user.heart");
        fox = library.add_shape("Fox", square(), "Animals", {}, "shape.user.fox");
        wolf = library.add_shape("Wolf", square(), "Pets", {}, "shape.user.wolf");
        combo = new CustomShapePickerCombo([this] { return &library; }, [this] { ++manager_calls; }, &host);
        combo->setFixedWidth(180);
        // Runs once for the three shapes above; the test with the late shape relies on the combo
        // not having it.
        populate_custom_shape_combo(*combo, library);
        host.resize(400, 100);
        host.show();
    }
    // Visibility is part of the test, so a popup that is closed but not yet deleted counts as
    // gone.
    [[nodiscard]] static QWidget* popup() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->objectName() == "customShapeComboPopup") {
                return widget;
            }
        }
        return nullptr;
    }
    // Needs an open popup, as does filter(): both dereference the result of popup() without a
    // check.
    [[nodiscard]] static PresetBrowserView& view() { return *popup()->findChild<PresetBrowserView*>(); }
    [[nodiscard]] static QLineEdit& filter() {
        return *popup()->findChild<QLineEdit*>(QStringLiteral("customShapeComboFilter"));
    }
    // Opens a popup once the guard against reopening has passed.
    void reopen() {
        // Calls showPopup again and again until the guard lets one through. The condition must end
        // the wait as soon as a popup is visible, since a further call would close it. A failed
        // ASSERT leaves only this helper and not the calling test.
        ASSERT_TRUE(test::wait_until([this] {
            combo->showPopup();
            return popup() != nullptr;
        }));
    }
};

TEST_F(PickerPopup, OpensUnderTheComboAtTheRememberedSize) {
    combo->showPopup();
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(popup()->size(), QSize(300, 440));
    EXPECT_GE(popup()->geometry().top(), combo->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_TRUE(filter().hasFocus());
    ASSERT_NE(popup()->findChild<QSizeGrip*>(QStringLiteral("customShapeComboSizeGrip")), nullptr);
    // A second call closes it; one straight after a close opens nothing.
    combo->showPopup();
    // Lets pending events run before the popup is looked for.
    QTest::qWait(0);
    EXPECT_EQ(popup(), nullptr);
    combo->showPopup();
    EXPECT_EQ(popup(), nullptr);
    reopen();
    // This size lies above the 220 x 200 minimum, so the size rule should hand it back unchanged
    // at the next opening.
    popup()->resize(260, 330);
    popup()->close();
    QTest::qWait(0);
    EXPECT_EQ(harness.setting("tools/customShapePickerSize").toSize(), QSize(260, 330));
    reopen();
    EXPECT_EQ(popup()->size(), QSize(260, 330));
}

TEST_F(PickerPopup, ReturnPicksTheFirstSearchHitAndDownOnlyMovesFocus) {
    QSignalSpy changed(combo, &QComboBox::currentIndexChanged);
    combo->showPopup();
    ASSERT_NE(popup(), nullptr);
    QTest::keyClicks(&filter(), "wol");
    // Down leaves the search field but picks nothing: the popup stays open and the index has not
    // changed.
    QTest::keyClick(&filter(), Qt::Key_Down);
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(filter().hasFocus());
    filter().setFocus();
    QTest::keyClick(&filter(), Qt::Key_Return);
    QTest::qWait(0);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(combo->currentData().toString(), "shape.user.wolf");
    // The whole sequence of typing, Down and Return counts as one change, so searching does not
    // pass through other shapes on the way.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(PickerPopup, FolderTogglesAreRememberedOnlyWithoutASearch) {
    combo->showPopup();
    ASSERT_NE(popup(), nullptr);
    // The folder rows checked below are items of the tree, so the view is switched away from the
    // grid.
    view().set_grid_view(false);
    // The tree of the popup open now: a reopened popup has a new one.
    const auto folder_row = [](const QString& name) -> QTreeWidgetItem* {
        PresetTreeWidget& tree = view().tree();
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = tree.topLevelItem(i);
            // The plain folder name is read from the user role, because the visible text also
            // holds the count, as in "Animals (1)".
            if (PresetTreeWidget::is_folder_item(item) && item->data(0, Qt::UserRole).toString() == name) {
                return item;
            }
        }
        return nullptr;
    };
    ASSERT_NE(folder_row("Animals"), nullptr);
    EXPECT_EQ(folder_row("Animals")->text(0), QStringLiteral("%1 (1)").arg(translate_data_text("Animals")));
    // The pack's folders start collapsed, others open.
    EXPECT_FALSE(folder_row("Animals")->isExpanded());
    EXPECT_TRUE(folder_row("Pets")->isExpanded());
    folder_row("Animals")->setExpanded(true);
    EXPECT_FALSE(harness.setting("tools/customShapePickerCollapsedFolders").toStringList().contains("Animals"));
    // Both "Fox" and "Wolf" contain an "o", so both folders keep a row during the search and
    // "Pets" can be collapsed.
    QTest::keyClicks(&filter(), "o");
    folder_row("Pets")->setExpanded(false);
    EXPECT_FALSE(harness.setting("tools/customShapePickerCollapsedFolders").toStringList().contains("Pets"));
    popup()->close();
    QTest::qWait(0);
    reopen();
    view().set_grid_view(false);
    EXPECT_TRUE(folder_row("Animals")->isExpanded());
    // Collapsed only while the search was active, so the new popup shows it open again.
    EXPECT_TRUE(folder_row("Pets")->isExpanded());
}

TEST_F(PickerPopup, ViewModeIsStoredAndTheManagerRunsAfterClosing) {
    combo->showPopup();
    ASSERT_NE(popup(), nullptr);
    EXPECT_TRUE(view().grid_view());
    auto* list = popup()->findChild<QToolButton*>(QStringLiteral("customShapeComboListViewButton"));
    list->click();
    EXPECT_FALSE(harness.setting("tools/customShapePickerGridView").toBool());
    popup()->findChild<QPushButton*>(QStringLiteral("customShapeComboManageButton"))->click();
    // The click must not run the callback directly; it comes later from the event loop, when the
    // popup has already closed.
    EXPECT_EQ(manager_calls, 0);
    ASSERT_TRUE(test::wait_until([this] { return manager_calls == 1; }));
    EXPECT_EQ(popup(), nullptr);
}

TEST_F(PickerPopup, AShapeTheComboLacksLeavesItAndAnUnknownIdIsIgnored) {
    combo->setCurrentIndex(combo->findData("shape.user.fox"));
    // Added after the combo was filled, so the library holds a shape for which the combo has no
    // item.
    library.add_shape("Late", square(), {}, {}, "shape.user.late");
    combo->showPopup();
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(view().current_id(), fox);
    QTest::keyClicks(&filter(), "Late");
    QTest::keyClick(&filter(), Qt::Key_Return);
    QTest::qWait(0);
    EXPECT_EQ(popup(), nullptr);
    // Picking the late shape closes the popup but leaves the combo on Fox, since there is no item
    // to select.
    EXPECT_EQ(combo->currentData().toString(), "shape.user.fox");
}

TEST(PickerWithoutLibrary, FallsBackToThePlainList) {
    test::WindowHarness harness;
    QWidget host;
    // The callback yields a null library, so the combo cannot fill its own popup and must open the
    // ordinary list.
    auto* combo = new CustomShapePickerCombo([] { return nullptr; }, {}, &host);
    combo->addItem("One", "shape.user.one");
    host.show();
    combo->showPopup();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(widget->isVisible() && widget->objectName() == "customShapeComboPopup");
    }
    // Closes the plain list so that it is not still open when the host is destroyed.
    combo->hidePopup();
}

}  // namespace
}  // namespace velmor::ui
