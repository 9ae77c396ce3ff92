/*
 * Drives the font picker's popup with synthetic keys and clicks and checks its rows, its preview
 * pane and the stored favourites and recent families. The fixture shows a picker in a test window;
 * open() brings up the popup, whose parts are then fetched by object name. Tests that need stored
 * favourites or recents write them before open(). Rows are found through model roles, and buttons
 * through the same geometry function that a separate test checks, so clicks follow the layout.
 * Pixel tests render widgets into images and compare them with theme colours. The DejaVu and
 * Liberation families must be installed, as well as one family with Thai but no Latin.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/window_harness.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/fonts/font_family_filters.h"
#include "ui/fonts/font_picker.h"
#include "ui/fonts/font_picker_p.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {
namespace {

class FontPickerRows : public ::testing::Test {
protected:
    FontPickerRows()
        : data_env_("XDG_DATA_HOME", data_.path().toUtf8().constData()),
          picker_(new FontPickerCombo(&harness_.window())) {
        // The pointer is parked far outside the window, since a row under it would count as
        // hovered.
        QCursor::setPos(-1000, -1000);
        picker_->setGeometry(20, 20, 220, 26);
        picker_->setCurrentFont(QFont("DejaVu Sans"));
        picker_->show();
        (void)QTest::qWaitForWindowExposed(picker_->window());
    }
    ~FontPickerRows() override {
        // A QPointer turns null when its object is deleted, so the wait below runs the event loop
        // until the popup frame is really gone, while the picker and its window still exist. A
        // null popup passes at once.
        QPointer<QFrame> frame = picker_->popup();
        picker_->hidePopup();
        QTRY_VERIFY(frame.isNull());
    }

    // Has to come before list(), search() and preview(), which look inside the popup and give null
    // while there is none. A popup that does not appear is recorded as a failed expectation, and
    // null is returned.
    QFrame* open() {
        picker_->showPopup();
        QFrame* frame = picker_->popup();
        EXPECT_NE(frame, nullptr);
        if (frame != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
        }
        return frame;
    }
    template <typename T>
    T* part(const char* name) {
        QFrame* frame = picker_->popup();
        return frame == nullptr ? nullptr : frame->findChild<T*>(QLatin1String(name));
    }
    QListView* list() { return part<QListView>("textFontPickerList"); }
    QLineEdit* search() { return part<QLineEdit>("textFontPickerSearchEdit"); }
    FontPreviewPane* preview() { return part<FontPreviewPane>("textFontPickerPreview"); }
    // A family can have two rows, one under Recent and one under All Fonts, and the flag picks
    // which. Headers are passed over by their kind. An invalid index means there is no such row,
    // which is what tests wait for after a removal.
    QModelIndex family_index(const QString& family, bool recent = false) {
        QAbstractItemModel* model = list()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(KindRole).toInt() == FontListRowKind::Family && index.data().toString() == family &&
                index.data(RecentRole).toBool() == recent) {
                return index;
            }
        }
        return {};
    }
    QPoint button_centre(const QModelIndex& index, FontPickerRowButton button) {
        // Scrolling comes first because visualRect() gives the row's place at the current scroll
        // position, so the point goes stale once the list scrolls. The removable flag is needed
        // because a cross pushes the star to the left.
        list()->scrollTo(index);
        return font_picker_row_button_rect(list()->visualRect(index), button, index.data(RemovableRole).toBool())
            .center();
    }

    // Members are built in this order and destroyed in reverse: the directory has to exist before
    // its path goes into the environment, and the variable has to be set before the harness makes
    // its window.
    QTemporaryDir data_;
    test::ScopedEnv data_env_;
    test::WindowHarness harness_;
    FontPickerCombo* picker_;
};

// A family that draws no Latin and does draw its first writing system's sample.
QString installed_family_without_latin() {
    // Gives the first family that lists Thai and not Latin, or an empty string, which callers
    // reject with an assertion.
    for (const QString& family : QFontDatabase::families()) {
        const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
        if (!systems.contains(QFontDatabase::Latin) && systems.contains(QFontDatabase::Thai)) {
            return family;
        }
    }
    return {};
}

TEST(FontPickerRowGeometry, ButtonsSitAtTheRowsRightEndSizedByItsHeight) {
    struct Case {
        int height;
        int side;
    };
    // The side is the row height less 4, held between 14 and 22: 16 gives 12 and is raised to 14,
    // 25 gives 21, and 30 gives 26 and is cut to 22.
    for (const Case& c : {Case{16, 14}, Case{17, 14}, Case{18, 14}, Case{20, 16}, Case{25, 21}, Case{26, 22},
                          Case{30, 22}, Case{34, 22}}) {
        SCOPED_TRACE(c.height);
        const QRect row(10, 40, 300, c.height);
        const QRect alone = font_picker_row_button_rect(row, FontPickerRowButton::Favorite, false);
        EXPECT_EQ(alone.size(), QSize(c.side, c.side));
        // QRect's right edge is the last column inside it: a row from 10, 300 wide, ends at 309,
        // so the button ends at 305. At height 25 and side 21 it starts 2 below the row's top, at
        // 42.
        EXPECT_EQ(alone.right(), row.right() - 4);
        EXPECT_EQ(alone.top(), row.top() + (c.height - c.side) / 2);
        EXPECT_TRUE(font_picker_row_button_rect(row, FontPickerRowButton::Remove, false).isEmpty());
        EXPECT_TRUE(font_picker_row_button_rect(row, FontPickerRowButton::None, true).isEmpty());

        const QRect remove = font_picker_row_button_rect(row, FontPickerRowButton::Remove, true);
        const QRect star = font_picker_row_button_rect(row, FontPickerRowButton::Favorite, true);
        // The cross takes the outer place and the star moves inwards. For a side of 14 the cross
        // spans 292 to 305 and the star 276 to 289, leaving columns 290 and 291 as the gap.
        EXPECT_EQ(remove, alone);
        EXPECT_EQ(star.size(), alone.size());
        EXPECT_EQ(remove.left() - star.right() - 1, 2);
    }
}

TEST_F(FontPickerRows, RowHeightFollowsTheInterfaceFont) {
    open();
    auto* delegate = static_cast<QStyledItemDelegate*>(list()->itemDelegate());
    for (const int pixels : {6, 9, 12, 15, 18, 24, 30, 40}) {
        // The window's style sheet sets the interface font, so the picker's size goes there too.
        picker_->setStyleSheet(QStringLiteral("FontPickerCombo, QComboBox { font-size: %1px; }").arg(pixels));
        const QFont font = picker_->font();
        // Without this stop, a style sheet that failed to apply would have each round measure the
        // same font.
        ASSERT_EQ(font.pixelSize(), pixels);
        const int h = QFontMetrics(scaled_font(font, 4.0 / 3.0)).height();
        // The row is the scaled text height plus 6, kept within 22 and 34 with no jump at either
        // limit: 16 gives 22, 27 gives 33 and 28 gives 34.
        const int expected = h < 16 ? 22 : (h < 28 ? h + 6 : 34);
        SCOPED_TRACE(testing::Message() << pixels << " px gives a scaled height of " << h);
        EXPECT_EQ(delegate->sizeHint(QStyleOptionViewItem(), list()->model()->index(0, 0)), QSize(200, expected));
    }
}

TEST_F(FontPickerRows, RenderInfoDrawsLatinFamiliesInTheirOwnFaceAndOthersWithASample) {
    const FontFamilyRenderInfo latin = picker_->family_render_info("DejaVu Sans");
    EXPECT_TRUE(latin.has_latin);
    EXPECT_FALSE(latin.is_symbol);
    EXPECT_EQ(latin.name_font.families().value(0), "DejaVu Sans");
    EXPECT_TRUE(latin.sample.isEmpty());
    ASSERT_FALSE(latin.writing_systems.isEmpty());
    EXPECT_EQ(latin.writing_systems.front(), QFontDatabase::Latin);
    // Cyrillic goes ahead of Greek, the reverse of Qt's own numbering, so the list is not simply
    // sorted by enum value.
    EXPECT_LT(latin.writing_systems.indexOf(QFontDatabase::Cyrillic), latin.writing_systems.indexOf(QFontDatabase::Greek));
    EXPECT_EQ(latin.sample_font.styleStrategy() & QFont::NoFontMerging, QFont::NoFontMerging);
    const QFont base = scaled_font(picker_->font(), 4.0 / 3.0);
    EXPECT_EQ(latin.name_font.pointSizeF(), base.pointSizeF());

    const QString thai = installed_family_without_latin();
    ASSERT_FALSE(thai.isEmpty()) << "no installed family draws Thai without Latin";
    const FontFamilyRenderInfo other = picker_->family_render_info(thai);
    EXPECT_FALSE(other.has_latin);
    // This family lists no Latin, so its name is shown in the picker's font and the sample is what
    // shows the face.
    EXPECT_NE(other.name_font.families().value(0), thai);
    EXPECT_EQ(other.name_font.family(), picker_->font().family());
    // Filtering comes before cutting, so the nine characters kept are ones the face can draw.
    // Trimming comes last and drops a space left at the cut, which can make the sample shorter
    // than nine.
    const QString expected = renderable_subset(other.sample_font, writing_system_sample(other.writing_systems.front()))
                                 .left(9)
                                 .trimmed();
    EXPECT_FALSE(other.sample.isEmpty());
    EXPECT_EQ(other.sample, expected);
    EXPECT_LE(other.sample.size(), 9);

    // A family the database does not know has no writing systems and no sample.
    const FontFamilyRenderInfo unknown = picker_->family_render_info("No Such Family Anywhere");
    EXPECT_FALSE(unknown.has_latin);
    EXPECT_TRUE(unknown.writing_systems.isEmpty());
    EXPECT_TRUE(unknown.sample.isEmpty());
}

TEST(FontPickerSamples, SubsetsKeepWhitespaceAndWhatTheFontDraws) {
    QFont latin;
    latin.setFamilies({"DejaVu Sans"});
    latin.setStyleStrategy(QFont::NoFontMerging);
    EXPECT_EQ(renderable_subset(latin, "Ab 9\t"), "Ab 9\t");
    // A lone surrogate half never stays; a Latin face has no Thai.
    EXPECT_EQ(renderable_subset(latin, QString(QChar(u'a')) + QChar(0xD83D) + QChar(u'b')), "ab");
    EXPECT_EQ(renderable_subset(latin, QStringLiteral(u"xไทยy")), "xy");
    EXPECT_EQ(visible_count(QStringLiteral(u" a\u00A0b\u2003")), 2);
    EXPECT_EQ(symbol_font_sample(latin), "ABCDEFGH abcdefgh 123");
    EXPECT_EQ(writing_system_sample(QFontDatabase::Vietnamese).size(), 10);
    EXPECT_EQ(writing_system_sample(QFontDatabase::Japanese), QStringLiteral(u"日本語 かなカナ漢字のサンプル"));
    EXPECT_EQ(writing_system_sample(QFontDatabase::Ogham), QFontDatabase::writingSystemSample(QFontDatabase::Ogham));
}

TEST_F(FontPickerRows, ThePreviewShowsTheHighlightedFamilyWithAFooter) {
    open();
    FontPreviewPane* pane = preview();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->height(), 136);
    EXPECT_EQ(pane->family(), "DejaVu Sans");
    const QStringList texts = pane->line_texts();
    // A title, the pangram, and at most three lines of other scripts.
    ASSERT_GE(texts.size(), 2);
    EXPECT_LE(texts.size(), 5);
    EXPECT_EQ(texts[0], "DejaVu Sans");
    EXPECT_TRUE(pane->lines()[0].label.isEmpty());
    EXPECT_EQ(texts[1], "The quick brown fox jumps over the lazy dog. 0123456789");
    EXPECT_EQ(pane->lines()[1].label, QFontDatabase::writingSystemName(QFontDatabase::Latin));
    // DejaVu Sans draws both scripts, yet neither gets a line of its own: they are named in the
    // footer.
    for (const FontPreviewPane::PreviewLine& line : pane->lines()) {
        EXPECT_NE(line.label, QFontDatabase::writingSystemName(QFontDatabase::Greek));
        EXPECT_NE(line.label, QFontDatabase::writingSystemName(QFontDatabase::Cyrillic));
    }
    const QString footer = pane->also_supports();
    EXPECT_TRUE(footer.startsWith("Also supports: "));
    EXPECT_LT(footer.indexOf(QFontDatabase::writingSystemName(QFontDatabase::Cyrillic)),
              footer.indexOf(QFontDatabase::writingSystemName(QFontDatabase::Greek)));

    // Moving the current row with the keys follows in the pane.
    QTest::keyClick(search(), Qt::Key_Down);
    const QString next = list()->currentIndex().data().toString();
    EXPECT_EQ(pane->family(), next);

    const QString thai = installed_family_without_latin();
    ASSERT_FALSE(thai.isEmpty());
    pane->set_family(thai);
    ASSERT_FALSE(pane->lines().empty());
    EXPECT_NE(pane->lines().front().label, QString());  // no title line without Latin
    EXPECT_EQ(pane->lines().front().label, QFontDatabase::writingSystemName(QFontDatabase::Thai));

    // An unknown family still shows its name as a single line without a label, while an empty name
    // clears the lines and the footer.
    pane->set_family("No Such Family Anywhere");
    ASSERT_EQ(pane->lines().size(), 1u);
    EXPECT_EQ(pane->lines().front().text, "No Such Family Anywhere");
    EXPECT_TRUE(pane->lines().front().label.isEmpty());
    pane->set_family({});
    EXPECT_TRUE(pane->lines().empty());
    EXPECT_TRUE(pane->also_supports().isEmpty());
}

TEST_F(FontPickerRows, ThePreviewPaintsItsFooterAndLinesWithinThePane) {
    open();
    FontPreviewPane* pane = preview();
    ASSERT_NE(pane, nullptr);
    pane->set_family("DejaVu Sans");
    QImage image(pane->size(), QImage::Format_ARGB32);
    // Starting from black lets the margin checks show that the pane paints its own background,
    // provided the theme's colour is not black itself.
    image.fill(Qt::black);
    pane->render(&image);
    const QColor background = theme().preview_pane_bg;
    EXPECT_EQ(image.pixelColor(2, pane->height() / 2).rgb(), background.rgb());
    EXPECT_EQ(image.pixelColor(pane->width() - 2, 4).rgb(), background.rgb());
    // Something is drawn in the title band and in the footer band.
    const auto has_ink = [&](int top, int bottom) {
        // One pixel unlike the background counts as ink. Ten columns are left out at each side,
        // and in a pane 136 high the footer check covers rows 116 to 129.
        for (int y = top; y < bottom; ++y) {
            for (int x = 10; x < pane->width() - 10; ++x) {
                if (image.pixelColor(x, y).rgb() != background.rgb()) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(has_ink(8, 30));
    EXPECT_TRUE(has_ink(pane->height() - 20, pane->height() - 6));
}

TEST_F(FontPickerRows, TheStarTogglesAFavouriteWithoutPickingTheRow) {
    open();
    QListView* view = list();
    const QModelIndex index = family_index("Liberation Sans");
    ASSERT_TRUE(index.isValid());
    const QPoint star = button_centre(index, FontPickerRowButton::Favorite);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, star);
    // Retried while events run, because the change may be stored after the click has returned.
    QTRY_VERIFY(stored_favorite_font_families().contains("Liberation Sans"));
    EXPECT_NE(picker_->popup(), nullptr);
    EXPECT_NE(picker_->currentText(), "Liberation Sans");
    EXPECT_TRUE(family_index("Liberation Sans").data(FavoriteRole).toBool());

    // Pressed on the star, released elsewhere: nothing changes and no row is picked.
    const QPoint elsewhere = view->visualRect(index).center() - QPoint(60, 0);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, star);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, elsewhere);
    // Pending events run first, or a change still queued would go unnoticed by the checks that
    // follow.
    QCoreApplication::processEvents();
    EXPECT_TRUE(stored_favorite_font_families().contains("Liberation Sans"));
    EXPECT_NE(picker_->popup(), nullptr);

    // A double click toggles twice.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, star);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(stored_favorite_font_families().contains("Liberation Sans"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, star);
    QTRY_VERIFY(!stored_favorite_font_families().contains("Liberation Sans"));
}

TEST_F(FontPickerRows, UnstarringWhileFavouritesOnlyDropsTheRowAtOnce) {
    set_favorite_font_family("DejaVu Sans", true);
    set_favorite_font_family("Liberation Serif", true);
    // Set before open() so that the popup starts with the filter on. Two favourites are stored so
    // that one row is left when the other goes.
    app_settings().setValue("ui/textFontPickerFavoritesOnly", true);
    open();
    const QModelIndex index = family_index("Liberation Serif");
    ASSERT_TRUE(index.isValid());
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, button_centre(index, FontPickerRowButton::Favorite));
    QTRY_VERIFY(!family_index("Liberation Serif").isValid());
    EXPECT_TRUE(family_index("DejaVu Sans").isValid());
    EXPECT_EQ(stored_favorite_font_families(), QStringList{"DejaVu Sans"});
}

TEST_F(FontPickerRows, TheRemoveButtonOfARecentRowForgetsTheFamily) {
    record_recent_font_family("Liberation Mono");
    record_recent_font_family("DejaVu Serif");
    open();
    QListView* view = list();
    const QModelIndex index = family_index("Liberation Mono", true);
    ASSERT_TRUE(index.isValid());
    EXPECT_TRUE(index.data(RemovableRole).toBool());
    const QPoint cross = button_centre(index, FontPickerRowButton::Remove);
    QTest::mouseMove(view->viewport(), cross);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cross);
    QTRY_VERIFY(!family_index("Liberation Mono", true).isValid());
    EXPECT_EQ(stored_recent_font_families(), QStringList{"DejaVu Serif"});
    // Forgetting touches the recent list alone: this lookup leaves the recent flag off and still
    // finds the family under All Fonts.
    EXPECT_TRUE(family_index("Liberation Mono").isValid());
    EXPECT_NE(picker_->popup(), nullptr);
}

TEST_F(FontPickerRows, TheSearchFieldsArrowsWalkFamilyRowsSkippingHeaders) {
    record_recent_font_family("Liberation Mono");
    open();
    QListView* view = list();
    // Opening makes the current font's row current, so it is cleared to try the keys from no row:
    // Down enters at the first family, Up at the last. The rows are the Recent header, Liberation
    // Mono, the All Fonts header, then the full list.
    view->setCurrentIndex(QModelIndex());
    QTest::keyClick(search(), Qt::Key_Down);
    EXPECT_EQ(view->currentIndex().row(), 1);  // row 0 is the Recent header
    QTest::keyClick(search(), Qt::Key_Down);
    EXPECT_EQ(view->currentIndex().data(KindRole).toInt(), FontListRowKind::Family);
    EXPECT_EQ(view->currentIndex().row(), 3);  // over the All Fonts header
    QTest::keyClick(search(), Qt::Key_Up);
    EXPECT_EQ(view->currentIndex().row(), 1);
    view->setCurrentIndex(QModelIndex());
    QTest::keyClick(search(), Qt::Key_Up);
    EXPECT_EQ(view->currentIndex().row(), view->model()->rowCount() - 1);
    EXPECT_TRUE(search()->hasFocus());
    QTest::keyClick(search(), Qt::Key_PageDown);
    EXPECT_EQ(view->currentIndex().data(KindRole).toInt(), FontListRowKind::Family);
    // Repeated so that paging runs up against the top, where row 0 is a header and may not become
    // current.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(search(), Qt::Key_PageUp);
        ASSERT_EQ(view->currentIndex().data(KindRole).toInt(), FontListRowKind::Family) << i;
    }
    EXPECT_TRUE(search()->hasFocus());
}

TEST_F(FontPickerRows, RowsPaintNamesStarsAndSelection) {
    set_favorite_font_family("Liberation Serif", true);
    open();
    QListView* view = list();
    const QModelIndex index = family_index("Liberation Serif");
    ASSERT_TRUE(index.isValid());
    view->scrollTo(index);
    view->setCurrentIndex(index);
    QCoreApplication::processEvents();
    const QRect row = view->visualRect(index);
    QImage image(view->viewport()->size(), QImage::Format_ARGB32);
    // Renders the viewport and not the whole view, so that positions from visualRect() are also
    // pixel positions in the image.
    view->viewport()->render(&image);
    const ThemePalette& colours = theme();
    // The selected row's fill, away from its text and border.
    EXPECT_EQ(image.pixelColor(row.left() + 3, row.center().y()).rgb(), colours.list_selection_bg.rgb());
    // The favourite's star is filled in the star colour at its centre.
    const QPoint star = font_picker_row_button_rect(row, FontPickerRowButton::Favorite, false).center();
    EXPECT_EQ(image.pixelColor(star).rgb(), colours.font_favorite_star.rgb());

    // A row that is neither favourite nor hovered shows no star.
    const QModelIndex plain = family_index("Liberation Sans");
    // The current row is set to the other family, leaving this one with neither selection nor
    // star. Its rectangle is read after both calls, as either may scroll the list.
    view->scrollTo(plain);
    view->setCurrentIndex(family_index("Liberation Serif"));
    QCoreApplication::processEvents();
    view->viewport()->render(&image);
    const QRect plain_row = view->visualRect(plain);
    const QRect square = font_picker_row_button_rect(plain_row, FontPickerRowButton::Favorite, false);
    // A pixel of the row itself serves as the reference, so the check holds for whatever fill the
    // row has; a star's outline would leave pixels that differ.
    const QColor fill = image.pixelColor(square.center());
    for (int y = square.top(); y <= square.bottom(); ++y) {
        for (int x = square.left(); x <= square.right(); ++x) {
            ASSERT_EQ(image.pixelColor(x, y).rgb(), fill.rgb()) << x << ',' << y;
        }
    }
}

}  // namespace
}  // namespace velmor::ui
