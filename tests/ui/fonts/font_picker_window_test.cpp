/*
 * Drives a font picker combo box with simulated keys and clicks in a shown window, then checks its
 * popup list, its text field and the settings it writes. The fixture gives each test its own
 * temporary data directory before the window exists. A typical test opens the popup, acts on child
 * widgets looked up by object name, and closes it again. Closing destroys the popup, so the
 * widgets have to be looked up anew after it reopens. The last test needs no picker and calls the
 * list models and helper functions directly.
 */
#include "ui/fonts/font_picker.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolButton>

#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/window_harness.h"
#include "ui/fonts/font_family_filters.h"
#include "ui/fonts/font_picker_p.h"
#include "ui/fonts/named_font_fixture.h"

namespace velmor::ui {
namespace {

// A picker in the real main window, its popup found by object name.
class FontPickerWindow : public ::testing::Test {
protected:
    // Members initialise in declaration order, so the temporary directory exists before its path
    // goes into the environment, and the environment is set before the window and picker are
    // built. The picker gets the window as its parent, which is why the fixture does not delete
    // it.
    FontPickerWindow()
        : data_env_("XDG_DATA_HOME", data_.path().toUtf8().constData()),
          picker_(new FontPickerCombo(&harness_.window())) {
        // A popup closed with the pointer over the picker refuses to reopen at once.
        QCursor::setPos(-1000, -1000);
        picker_->setGeometry(20, 20, 220, 26);
        // A known starting family: later checks on the current row and on row_family() expect
        // DejaVu Sans until a test picks something else.
        picker_->setCurrentFont(QFont("DejaVu Sans"));
        picker_->show();
        (void)QTest::qWaitForWindowExposed(picker_->window());
    }

    // Returns the popup once it is exposed, or null after a recorded failure. ASSERT cannot be
    // used here because the function returns a value, so callers that need the frame check it
    // themselves.
    QFrame* open() {
        picker_->showPopup();
        QFrame* frame = picker_->popup();
        EXPECT_NE(frame, nullptr);
        if (frame != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
        }
        return frame;
    }
    // Searches the current popup on each call and gives null when none is open. A pointer from
    // here must not be kept across a close, as the widget goes with its popup.
    template <typename T>
    T* part(const char* name) {
        QFrame* frame = picker_->popup();
        return frame == nullptr ? nullptr : frame->findChild<T*>(QLatin1String(name));
    }
    QListView* list() { return part<QListView>("textFontPickerList"); }
    QLineEdit* search() { return part<QLineEdit>("textFontPickerSearchEdit"); }
    QComboBox* style() { return part<QComboBox>("textFontPickerStyleCombo"); }
    QComboBox* language() { return part<QComboBox>("textFontPickerLanguageCombo"); }

    // Each row as "kind:text".
    QStringList rows() {
        QStringList shown;
        // Needs an open popup, because list() is null without one.
        QAbstractItemModel* model = list()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            // The kinds the tests rely on are 0 for a family, 1 for the Recent header, 2 for All
            // Fonts, 3 for Favorites, 4 for a message and 5 for an extra section's title. A recent
            // list may thus read "1:Recent", "0:DejaVu Sans Mono", "2:All Fonts".
            shown.append(QString::number(index.data(KindRole).toInt()) + ':' + index.data().toString());
        }
        return shown;
    }
    // Keeps the rows of kind 0 and cuts the two-character prefix, so "0:DejaVu Sans" becomes
    // "DejaVu Sans". A family listed both under a section and in the main list appears twice, and
    // positions here equal model rows only when no header precedes them.
    QStringList family_rows() {
        QStringList families;
        for (const QString& row : rows()) {
            if (row.startsWith("0:")) {
                families.append(row.mid(2));
            }
        }
        return families;
    }
    void close_popup() {
        // The frame outlives hidePopup() for a while, so a guarded pointer is watched until it
        // clears. A following open() then gets a new popup rather than the dying one.
        QPointer<QFrame> frame = picker_->popup();
        picker_->hidePopup();
        QTRY_VERIFY(frame.isNull());
    }

    QTemporaryDir data_;
    test::ScopedEnv data_env_;
    test::WindowHarness harness_;
    FontPickerCombo* picker_;
};

TEST_F(FontPickerWindow, ThePopupListsEveryFamilyAndSearchNarrowsIt) {
    QFrame* frame = open();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->objectName(), "textFontPickerPopup");
    // No size has been stored yet, so this is the default size, well above the floor applied to a
    // stored one.
    EXPECT_GE(frame->width(), 440);
    EXPECT_GE(frame->height(), 520);
    EXPECT_GE(frame->width(), picker_->width());
    EXPECT_TRUE(search()->hasFocus());
    EXPECT_EQ(search()->placeholderText(), "Search fonts...");
    const QStringList families = family_rows();
    EXPECT_TRUE(families.contains("DejaVu Sans"));
    EXPECT_TRUE(families.contains("Liberation Serif"));
    EXPECT_EQ(list()->currentIndex().data().toString(), "DejaVu Sans");
    EXPECT_EQ(style()->currentText(), "All Styles");
    EXPECT_EQ(language()->currentText(), "All Languages");

    // Matching ignores case, and the trailing "m" rules out plain DejaVu Sans. The single
    // remaining row also shows that headers disappear during a search.
    QTest::keyClicks(search(), "dejavu sans m");
    EXPECT_EQ(rows(), QStringList{"0:DejaVu Sans Mono"});
    // The key goes to the search field, yet it picks the family in the list. The popup closes
    // later, through the event loop, hence the wait before the picker's text is read.
    QTest::keyClick(search(), Qt::Key_Return);
    QTRY_VERIFY(picker_->popup() == nullptr);
    EXPECT_EQ(picker_->currentText(), "DejaVu Sans Mono");
    EXPECT_EQ(picker_->currentFont().family(), "DejaVu Sans Mono");
    EXPECT_EQ(stored_recent_font_families().value(0), "DejaVu Sans Mono");

    open();
    const QStringList shown = rows();
    ASSERT_GE(shown.size(), 3);
    // The pick is now listed under Recent and a header separates it from the full list.
    EXPECT_EQ(shown.mid(0, 3), (QStringList{"1:Recent", "0:DejaVu Sans Mono", "2:All Fonts"}));
    // Zone 0 is the Recent section, so the current row is the copy at the top and not the same
    // family further down under All Fonts.
    EXPECT_EQ(row_zone(list()->currentIndex()), 0);
}

TEST_F(FontPickerWindow, AClickOnAFamilyPicksItAndAClickOnThePickerClosesThePopup) {
    open();
    QListView* view = list();
    // With no earlier picks there is no Recent section and no header, so the position among
    // families is also the model row. A header above would shift it by one.
    const int row = static_cast<int>(family_rows().indexOf("Liberation Sans"));
    ASSERT_GE(row, 0);
    const QModelIndex index = view->model()->index(row, 0);
    // A row scrolled out of view has a rectangle outside the viewport, and the click would miss
    // it.
    view->scrollTo(index);
    QSignalSpy activated(picker_, &QComboBox::activated);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    QTRY_VERIFY(picker_->popup() == nullptr);
    EXPECT_EQ(picker_->currentText(), "Liberation Sans");
    EXPECT_EQ(activated.count(), 1);

    // A click on the picker while the popup is open closes it, and the same
    // click does not open it again.
    open();
    QStyleOptionComboBox option;
    option.initFrom(picker_);
    // initFrom() copies general widget state but not the combo box fields. The style needs to know
    // the box is editable to place the arrow where it is really drawn.
    option.editable = true;
    const QPoint arrow =
        picker_->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, picker_).center();
    // The guard against reopening looks at the real pointer, which a simulated click does not
    // promise to move, so it is put over the arrow by hand.
    QCursor::setPos(picker_->mapToGlobal(arrow));
    QTest::mouseClick(picker_, Qt::LeftButton, {}, arrow);
    QTRY_VERIFY(picker_->popup() == nullptr);
    // Leaves time for a late reopening to happen, so that the next check can catch it.
    QTest::qWait(50);
    EXPECT_EQ(picker_->popup(), nullptr);
    // The guard lasts 300 ms.
    QTest::qWait(320);
    QTest::mouseClick(picker_, Qt::LeftButton, {}, arrow);
    QTRY_VERIFY(picker_->popup() != nullptr);
    close_popup();
}

TEST_F(FontPickerWindow, StyleAndLanguageFiltersNarrowTheListAndAreStored) {
    open();
    // Filter entries are found by their data value, the same string that is written to the
    // settings, and not by the label shown.
    style()->setCurrentIndex(style()->findData("monospace"));
    EXPECT_EQ(harness_.setting("ui/textFontPickerStyleFilter").toString(), "monospace");
    const QStringList monospace = family_rows();
    EXPECT_TRUE(monospace.contains("DejaVu Sans Mono"));
    EXPECT_TRUE(monospace.contains("Liberation Mono"));
    EXPECT_FALSE(monospace.contains("DejaVu Sans"));
    // This filter shows its result at once, with no progress label, unlike the serif filter
    // further down.
    EXPECT_TRUE(part<QLabel>("textFontPickerStatusLabel")->isHidden());

    // The search counts the matches the filters hide.
    QTest::keyClicks(search(), "Liberation");
    EXPECT_EQ(family_rows(), QStringList{"Liberation Mono"});
    QToolButton* more = part<QToolButton>("textFontPickerHiddenMatchesButton");
    EXPECT_TRUE(more->isVisibleTo(picker_->popup()));
    EXPECT_TRUE(more->text().startsWith("More matches with All Styles and All Languages: "));
    // The text ends in a count, and ": 0" would mean a button offering nothing. A count such as 10
    // still passes, since its text ends in ": 10".
    EXPECT_FALSE(more->text().endsWith(": 0"));
    // Resets the style and language filters but keeps the search text, so Liberation Serif, hidden
    // until now by the monospace filter, shows up.
    more->click();
    EXPECT_EQ(style()->currentIndex(), 0);
    EXPECT_TRUE(family_rows().contains("Liberation Serif"));
    EXPECT_FALSE(more->isVisibleTo(picker_->popup()));
    search()->clear();

    const int cyrillic = language()->findData("Cyrillic");
    // findData() gives -1 for an absent entry and index 0 is All Languages, so only a positive
    // index is a real language.
    ASSERT_GT(cyrillic, 0);
    language()->setCurrentIndex(cyrillic);
    EXPECT_EQ(harness_.setting("ui/textFontPickerLanguageFilter").toString(), "Cyrillic");
    // The database may append a foundry in brackets to a family name while the list shows names
    // without it, so both sides are brought to the same form.
    const QStringList supporting = font_families_without_foundries(QFontDatabase::families(QFontDatabase::Cyrillic));
    const QStringList listed = family_rows();
    ASSERT_FALSE(listed.isEmpty());
    // Checks one direction only: what is listed must support the script, but a supporting family
    // missing from the list would go unnoticed.
    for (const QString& family : listed) {
        EXPECT_TRUE(supporting.contains(family)) << family.toStdString();
    }

    // A filter that reads the fonts' tables shows its progress, then the
    // families it classified.
    language()->setCurrentIndex(0);
    style()->setCurrentIndex(style()->findData("serif"));
    // Classifying the installed fonts can be slow, so the wait allows two minutes. The rows are
    // read only after the label hides, because before that the list may be incomplete.
    QTRY_VERIFY_WITH_TIMEOUT(part<QLabel>("textFontPickerStatusLabel")->isHidden(), 120000);
    const QStringList serif = family_rows();
    EXPECT_TRUE(serif.contains("Liberation Serif"));
    EXPECT_FALSE(serif.contains("Liberation Sans"));
    EXPECT_FALSE(serif.contains("DejaVu Sans Mono"));
    EXPECT_TRUE(QFile::exists(FontStyleIndex::cache_path()));

    close_popup();
    open();
    EXPECT_EQ(style()->currentData().toString(), "serif");
    EXPECT_EQ(language()->currentIndex(), 0);
    close_popup();
    // Neither value matches an entry: the stored style is "serif" in lower case and the comparison
    // respects case. Unknown values fall back to index 0, which filters nothing.
    app_settings().setValue("ui/textFontPickerStyleFilter", "Serif");
    app_settings().setValue("ui/textFontPickerLanguageFilter", "Klingon");
    open();
    EXPECT_EQ(style()->currentIndex(), 0);
    EXPECT_EQ(language()->currentIndex(), 0);
    close_popup();
}

TEST_F(FontPickerWindow, ReturnInAFilterListPicksThatFilterAndGoesNoFurther) {
    open();
    QComboBox* filter = style();
    filter->showPopup();
    QAbstractItemView* choices = filter->view();
    QTRY_VERIFY(choices->isVisible());
    // Setting the current row in the drop-down view does not choose it yet; the Return key that
    // follows does.
    choices->setCurrentIndex(choices->model()->index(filter->findData("monospace"), 0));
    QTest::keyClick(choices, Qt::Key_Return);
    EXPECT_EQ(filter->currentData().toString(), "monospace");
    QTRY_VERIFY(!choices->isVisible());
    // The key did not reach the search field, which would have picked a family.
    EXPECT_NE(picker_->popup(), nullptr);
    EXPECT_EQ(harness_.setting("ui/textFontPickerStyleFilter").toString(), "monospace");
    EXPECT_FALSE(family_rows().contains("DejaVu Sans"));
    close_popup();
}

TEST_F(FontPickerWindow, FavouritesOnlyShowsTheStarredFamiliesOrSaysWhyNot) {
    open();
    auto* favorites = part<QToolButton>("textFontPickerFavoritesButton");
    favorites->click();
    EXPECT_TRUE(harness_.setting("ui/textFontPickerFavoritesOnly").toBool());
    // The favourites view keeps its header even when empty and explains why in a message row.
    EXPECT_EQ(rows(), (QStringList{"3:Favorites", "4:No favorites yet. Click the star beside a font to add it."}));
    close_popup();

    // Starred in reverse order on purpose of the check below: DejaVu Sans is added second but
    // listed first, so the order comes from the names.
    set_favorite_font_family("Liberation Serif", true);
    set_favorite_font_family("DejaVu Sans", true);
    open();
    EXPECT_TRUE(part<QToolButton>("textFontPickerFavoritesButton")->isChecked());
    EXPECT_EQ(rows(), (QStringList{"3:Favorites", "0:DejaVu Sans", "0:Liberation Serif"}));
    EXPECT_TRUE(list()->model()->index(1, 0).data(FavoriteRole).toBool());
    QTest::keyClicks(search(), "no such family anywhere");
    EXPECT_EQ(rows(), (QStringList{"3:Favorites", "4:No favorite fonts match the search or filters."}));
    // The button is looked up again because the earlier pointer belonged to the closed popup.
    // Outside the favourites view a search without matches gives no rows at all, not even a
    // message.
    part<QToolButton>("textFontPickerFavoritesButton")->click();
    EXPECT_FALSE(harness_.setting("ui/textFontPickerFavoritesOnly").toBool());
    EXPECT_TRUE(rows().isEmpty());
    close_popup();
}

TEST_F(FontPickerWindow, ThePopupSizeIsStoredAndKeptAboveTheMinimum) {
    QFrame* frame = open();
    frame->resize(620, 700);
    close_popup();
    // The size is written when the popup closes, so it is checked after closing and not after the
    // resize.
    EXPECT_EQ(harness_.setting("ui/textFontPickerPopupSize").toSize(), QSize(620, 700));
    frame = open();
    EXPECT_EQ(frame->size(), QSize(620, 700));
    close_popup();
    // A stored size too small to use is raised to at least 240 by 120, and to the width the layout
    // needs if that is larger.
    app_settings().setValue("ui/textFontPickerPopupSize", QSize(10, 10));
    frame = open();
    EXPECT_GE(frame->width(), 240);
    EXPECT_GE(frame->height(), 120);
    EXPECT_GE(frame->size().width(), frame->layout()->minimumSize().width());
    close_popup();
}

TEST_F(FontPickerWindow, NearTheScreensBottomThePopupOpensAbove) {
    const QRect area = picker_->screen()->availableGeometry();
    QWidget* host = picker_->parentWidget();
    // The window has to be moved first, since mapFromGlobal() depends on where the host sits on
    // the screen.
    harness_.window().setGeometry(area);
    // The picker is 26 high and starts 40 above the bottom edge, leaving about 14 pixels below it,
    // too few for the popup. It also starts 100 from the right edge, so a popup aligned with it
    // would run off the screen and has to shift left.
    const QPoint origin = host->mapFromGlobal(QPoint(area.right() - 100, area.bottom() - 40));
    picker_->move(origin);
    QFrame* frame = open();
    const QRect placed = frame->geometry();
    EXPECT_LE(placed.bottom(), picker_->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_LE(placed.left(), area.right() - placed.width());
    close_popup();
}

TEST_F(FontPickerWindow, AMissingFamilyIsMarkedUntilTheUserEditsOrPicks) {
    QLineEdit* field = picker_->lineEdit();
    ASSERT_NE(field, nullptr);
    // The first argument is the family, trimmed for the tooltip; the second is the text the field
    // shows. The picker's own family stays what it was, as row_family() confirms.
    picker_->set_missing_family("  Gone Sans  ", "Gone Sans Bold");
    EXPECT_EQ(field->text(), "Gone Sans Bold");
    EXPECT_TRUE(field->font().italic());
    EXPECT_EQ(field->toolTip(), "Font is missing on this computer: Gone Sans");
    QAction* badge = field->findChild<QAction*>("textFontMissingBadge");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(picker_->row_family(), "DejaVu Sans");
    // Marking the field again must reuse or replace the badge, not stack a second one.
    picker_->set_missing_family("Gone Sans", "Gone Sans Bold");
    EXPECT_EQ(field->findChildren<QAction*>("textFontMissingBadge").size(), 1);

    // An empty family removes the mark and brings back the name of the picker's own font.
    picker_->set_missing_family("", "");
    EXPECT_EQ(field->text(), "DejaVu Sans");
    EXPECT_FALSE(field->font().italic());
    EXPECT_TRUE(field->toolTip().isEmpty());
    EXPECT_EQ(field->findChild<QAction*>("textFontMissingBadge"), nullptr);

    // Without a text to show, the field falls back to the family name.
    picker_->set_missing_family("Gone Sans", "");
    EXPECT_EQ(field->text(), "Gone Sans");
    field->setFocus();
    QTest::keyClick(field, Qt::Key_X);
    EXPECT_FALSE(field->font().italic());
    EXPECT_EQ(field->findChild<QAction*>("textFontMissingBadge"), nullptr);
}

TEST_F(FontPickerWindow, ADisplayNameTypedInTheFieldPicksItsFamily) {
    const QString localised = QString::fromUtf8("Велмор Пикер");
    QFontDatabase::addApplicationFontFromData(test::font_with_names(test::windows_names(localised)));
    // Lifts the writing system limit, so the generated font is listed whatever scripts it reports.
    picker_->setWritingSystem(QFontDatabase::Any);
    ASSERT_GE(picker_->findText(localised), 0);
    set_stored_show_font_names_in_english(true);
    ScopedFontDisplayNameLookup scope(
        [localised](const QString& family) {
            // An empty string means no display name is known, so other families keep their own.
            return family == localised ? QStringLiteral("Velmor Picker English") : QString();
        },
        {});
    QLineEdit* field = picker_->lineEdit();
    field->setFocus();
    field->selectAll();
    QSignalSpy activated(picker_, &QComboBox::activated);
    // The doubled space and lower case still match "Velmor Picker English". The item keeps its
    // localised name, and only the field shows the English one.
    QTest::keyClicks(field, "velmor  picker english");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(picker_->itemText(picker_->currentIndex()), localised);
    EXPECT_EQ(field->text(), "Velmor Picker English");
    EXPECT_EQ(picker_->row_family(), localised);

    // The popup lists it under its display name, sorted by that name.
    open();
    // Uses rows() and not family_rows(), so headers are counted and the position is the model row
    // whatever sections come first.
    const int row = static_cast<int>(rows().indexOf("0:" + localised));
    ASSERT_GE(row, 0);
    EXPECT_EQ(list()->model()->index(row, 0).data(DisplayNameRole).toString(), "Velmor Picker English");
    QTest::keyClicks(search(), "picker eng");
    EXPECT_EQ(family_rows(), QStringList{localised});
    close_popup();
    set_stored_show_font_names_in_english(false);
}

TEST_F(FontPickerWindow, TheFieldFollowsTheEnglishNamesPreferenceUntilTheUserEditsIt) {
    const QString localised = QString::fromUtf8("Велмор Поле");
    QFontDatabase::addApplicationFontFromData(test::font_with_names(test::windows_names(localised)));
    picker_->setWritingSystem(QFontDatabase::Any);
    ScopedFontDisplayNameLookup scope(
        [localised](const QString& family) { return family == localised ? QStringLiteral("Velmor Field") : QString(); },
        {});
    picker_->setCurrentIndex(picker_->findText(localised));
    QLineEdit* field = picker_->lineEdit();
    EXPECT_EQ(field->text(), localised);
    set_stored_show_font_names_in_english(true);
    // Changing the preference rewrites the field at once, with no change of row, while
    // row_family() keeps returning the real family.
    EXPECT_EQ(field->text(), "Velmor Field");
    EXPECT_EQ(picker_->row_family(), localised);
    set_stored_show_font_names_in_english(false);
    EXPECT_EQ(field->text(), localised);

    field->setFocus();
    // Puts the cursor at the end with nothing selected, so the typed text is appended and does not
    // replace the name.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, " typed");
    set_stored_show_font_names_in_english(true);
    EXPECT_EQ(field->text(), localised + " typed");
    // Once edited, the field's text stands for itself: the preference no longer changes it, and
    // row_family() returns it as typed.
    EXPECT_EQ(picker_->row_family(), localised + " typed");
    set_stored_show_font_names_in_english(false);
}

TEST_F(FontPickerWindow, ExtraSectionsShowTheirInstalledRowsAboveTheList) {
    QStringList removed;
    picker_->set_extra_sections({
        {"Suggested",
         {{"Liberation Serif", "Same metrics"}, {"No Such Family", ""}, {"Liberation Serif", "again"}},
         [&removed](const QString& family) { removed.append(family); },
         "Forget"},
        {"Nothing Installed", {{"Missing One", ""}}, {}, {}},
    });
    open();
    const QStringList shown = rows();
    ASSERT_GE(shown.size(), 3);
    // The uninstalled family and the repeated one are left out, and a section with no installed
    // row loses its title too.
    EXPECT_EQ(shown.mid(0, 3), (QStringList{"5:Suggested", "0:Liberation Serif", "2:All Fonts"}));
    EXPECT_FALSE(shown.contains("5:Nothing Installed"));
    const QModelIndex suggested = list()->model()->index(1, 0);
    // An extra section's zone is its position plus one, as 0 is taken by Recent and -1 stands for
    // the main list.
    EXPECT_EQ(row_zone(suggested), 1);
    EXPECT_EQ(suggested.data(DetailRole).toString(), "Same metrics");
    EXPECT_TRUE(suggested.data(RemovableRole).toBool());
    close_popup();

    picker_->remove_extra_section_row(0, "Liberation Serif");
    // There is no section 5, so this call does nothing and the callback has run once.
    picker_->remove_extra_section_row(5, "Liberation Serif");
    EXPECT_EQ(removed, QStringList{"Liberation Serif"});
    // Removal drops both Liberation Serif rows, leaving one of three: the uninstalled family,
    // which is hidden from the list but still stored.
    EXPECT_EQ(picker_->extra_sections()[0].rows.size(), 1u);
}

TEST(FontPickerList, HelpersCountProgressZonesAndFoundryTwins) {
    // The first argument is what remains: with 50 of 200 left, 150 are done, or 75 percent. With 3
    // of 7 left it is 57, and nothing to read counts as finished.
    EXPECT_EQ(style_reading_percent(50, 200), 75);
    EXPECT_EQ(style_reading_percent(3, 7), 57);
    EXPECT_EQ(style_reading_percent(0, 0), 100);

    // Without their foundries the first two names differ only in case. The second stays as a row,
    // so row numbers do not shift, but it is disabled and cannot be selected.
    FoundryFreeFamilyModel model(QStringList{"Alpha [One]", "alpha [Two]", "Beta"});
    EXPECT_EQ(model.index(0, 0).data().toString(), "Alpha");
    EXPECT_EQ(model.index(1, 0).data().toString(), "alpha");
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEnabled);
    EXPECT_FALSE(model.flags(model.index(1, 0)) & Qt::ItemIsEnabled);
    EXPECT_FALSE(model.flags(model.index(1, 0)) & Qt::ItemIsSelectable);
    EXPECT_TRUE(model.flags(model.index(2, 0)) & Qt::ItemIsSelectable);

    FontListModel rows;
    // After the text come the recent flag and the section index, -1 for none. The recent row gets
    // zone 0, the row in section 0 gets zone 1, and the plain row -1.
    rows.replace_rows({{FontListRowKind::RecentHeader, "Recent", true, -1, {}, false},
                       {FontListRowKind::Family, "A", true, -1, {}, false},
                       {FontListRowKind::AllFontsHeader, "All Fonts", false, -1, {}, false},
                       {FontListRowKind::Family, "A", false, -1, {}, false},
                       {FontListRowKind::Family, "B", false, 0, {}, false}});
    EXPECT_EQ(row_zone(rows.index(1, 0)), 0);
    EXPECT_EQ(row_zone(rows.index(3, 0)), -1);
    EXPECT_EQ(row_zone(rows.index(4, 0)), 1);
    EXPECT_EQ(row_zone(QModelIndex()), -1);
    EXPECT_FALSE(rows.flags(rows.index(0, 0)) & Qt::ItemIsEnabled);
    EXPECT_EQ(rows.index(0, 0).data(SectionRole).toInt(), -1);
    EXPECT_FALSE(rows.index(0, 0).data(RemovableRole).toBool());
    EXPECT_TRUE(rows.index(1, 0).data(RemovableRole).toBool());
    EXPECT_FALSE(rows.index(0, 0).data(FavoriteRole).toBool());
    EXPECT_FALSE(rows.index(9, 0).data().isValid());

    QListView view;
    view.setModel(&rows);
    // The search starts beside the given row and skips headers: from -1 it passes row 0 and lands
    // on 1, from 1 it passes row 2 and lands on 3. With no family left in that direction it
    // returns false and the current row stays.
    EXPECT_TRUE(step_to_family_row(view, -1, 1));
    EXPECT_EQ(view.currentIndex().row(), 1);
    EXPECT_TRUE(step_to_family_row(view, 1, 1));
    EXPECT_EQ(view.currentIndex().row(), 3);
    EXPECT_TRUE(step_to_family_row(view, 3, -1));
    EXPECT_EQ(view.currentIndex().row(), 1);
    EXPECT_FALSE(step_to_family_row(view, 1, -1));
    EXPECT_FALSE(step_to_family_row(view, 4, 1));
    EXPECT_EQ(view.currentIndex().row(), 1);
}

}  // namespace
}  // namespace velmor::ui
