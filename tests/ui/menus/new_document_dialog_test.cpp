// File > New through the New Document dialog of the real window: templates,
// search, recent settings, saved presets, the clipboard card, units, swap,
// the background colour, artboards, bits and CMYK Proof, checked on the
// widgets by object name, on the new document, the status bar and the
// preference store.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/color/cmyk_working_space.h"
#include "core/model/bit_depth.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "support/window_harness.h"
#include "ui/dialogs/color_picker.h"
#include "ui/dialogs/new_document_settings.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::WindowHarness;

// Object name by which run_new tells the answerer which dialog its answer is for.
const QString kDialog = QStringLiteral("velmorNewDocumentDialog");
// Item role under which the cards carry their ids. It has to be the role the dialog writes: with
// another one data() gives an invalid value, toString() turns that into an empty string, and
// choose_card finds no card.
constexpr int kPresetIdRole = Qt::UserRole + 1;

// Looks a widget up by both type and object name, so a widget that keeps its name but changes its
// class counts as missing too. EXPECT_NE is used because ASSERT_NE needs a function returning
// void; the failure prints the name, and the null pointer still goes back to the caller.
template <typename T>
T* child(QWidget& dialog, const char* name) {
    T* found = dialog.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The label holds lines parted by newlines: the card's title, then the pixel size with ratio and
// memory estimate, then the printed size with the resolution. Tests compare the whole text or the
// start of it.
[[nodiscard]] QString summary(QWidget& dialog) {
    return child<QLabel>(dialog, "newDocumentSummaryLabel")->text();
}

// Picks the pixel size line. value(1) gives an empty string when the label has a single line, so a
// missing line shows up as a failed comparison and not as an index error.
[[nodiscard]] QString second_summary_line(QWidget& dialog) {
    return summary(dialog).split(QLatin1Char('\n')).value(1);
}

// Ids in row order, so comparing the result with a list checks the order and the number of cards
// as well as their presence.
[[nodiscard]] QStringList card_ids(QWidget& dialog, const char* list_name) {
    QStringList ids;
    const QListWidget* list = child<QListWidget>(dialog, list_name);
    for (int i = 0; i < list->count(); ++i) {
        ids.append(list->item(i)->data(kPresetIdRole).toString());
    }
    return ids;
}

// Id of the current card, or an empty string when the list has no current item. Tests use the
// empty result to show that the settings no longer belong to a card.
[[nodiscard]] QString current_card(QWidget& dialog, const char* list_name) {
    const QListWidgetItem* item = child<QListWidget>(dialog, list_name)->currentItem();
    return item != nullptr ? item->data(kPresetIdRole).toString() : QString();
}

// Makes the first card with this id current, as keyboard navigation would, without a mouse click.
// Qt sends no change signal when that card is current already. An unknown id fails the test but
// lets the answer run on.
void choose_card(QWidget& dialog, const char* list_name, const QString& id) {
    QListWidget* list = child<QListWidget>(dialog, list_name);
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(kPresetIdRole).toString() == id) {
            list->setCurrentItem(list->item(i));
            return;
        }
    }
    ADD_FAILURE() << "no card " << id.toStdString();
}

// Presses Create through the button. click() does nothing on a disabled button, so this also
// relies on the dialog accepting the present settings.
void create(QWidget& dialog) {
    child<QPushButton>(dialog, "newDocumentCreateButton")->click();
}

// The message now in the status bar, empty when none is shown.
[[nodiscard]] QString status(const MainWindow& window) { return window.statusBar()->currentMessage(); }

// Runs File > New with the answer and waits until it was given.
void run_new(WindowHarness& harness, const std::function<void(QWidget&)>& answer) {
    // The answer has to be registered before the trigger: the dialog is answered while the trigger
    // runs, and all_answered() is asked as soon as it returns.
    DialogAnswerer answerer;
    answerer.expect(kDialog, answer);
    harness.trigger(QStringLiteral("file.new"));
    EXPECT_TRUE(answerer.all_answered());
}

// The clipboard is shared by the whole process, and an image on it adds a card to the recent list.
// Clearing it before and after each test keeps that card out of tests which expect an empty list
// or one with "last-used" alone.
class NewDocumentDialogTest : public ::testing::Test {
protected:
    void SetUp() override { QGuiApplication::clipboard()->clear(); }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }
};

// Runs the dialog twice in one window. The first run takes the defaults untouched and checks the
// document and the stored settings; the second shows what the dialog reads back from them.
TEST_F(NewDocumentDialogTest, FirstUseCreatesTheDefaultTemplateAndRemembersIt) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    run_new(harness, [](QWidget& dialog) {
        // 1024 x 768 shares the divisor 256, which gives 4:3. The estimate counts four bytes a
        // pixel: 1024 * 768 * 4 = 3145728 bytes, or 3.0M. At 72 ppi the width is 1024 / 72 =
        // 14.222 inches and the height 768 / 72 = 10.667.
        EXPECT_EQ(summary(dialog),
                  QStringLiteral("Default\n1024 x 768 px  \u2022  4:3  \u2022  3.0M\n14.222 x 10.667 in at 72 ppi"));
        EXPECT_TRUE(child<QToolButton>(dialog, "newDocumentScreenChip")->isChecked());
        // isVisibleTo() asks whether the chip would show inside the dialog, whatever the state of
        // the dialog itself. With no user preset stored there is no Saved category to offer.
        EXPECT_FALSE(child<QToolButton>(dialog, "newDocumentSavedChip")->isVisibleTo(&dialog));
        EXPECT_EQ(current_card(dialog, "newDocumentPresetList"), QStringLiteral("screen-1024x768"));
        EXPECT_TRUE(card_ids(dialog, "newDocumentRecentList").isEmpty());
        EXPECT_EQ(child<QLineEdit>(dialog, "newDocumentNameEdit")->text(), QStringLiteral("Untitled-1"));
        EXPECT_EQ(child<QLabel>(dialog, "newDocumentColorProfileLabel")->text(), QStringLiteral("sRGB IEC61966-2.1"));
        // The untouched settings equal the chosen template, so there is nothing new to save.
        EXPECT_FALSE(child<QPushButton>(dialog, "newDocumentSavePresetButton")->isEnabled());
        create(dialog);
    });
    ASSERT_TRUE(window.has_active_document());
    const Document& document = std::as_const(window.document());
    // The layers run from bottom to top: a three channel Background with position and transparency
    // locked, then the Paint Layer, which is the active one.
    ASSERT_EQ(document.layers().size(), 2U);
    const Layer& background = document.layers().front();
    EXPECT_EQ(background.name(), "Background");
    EXPECT_EQ(background.pixels().format().channel_count, 3);
    EXPECT_TRUE(layer_locks_position(background));
    EXPECT_TRUE(layer_locks_transparent_pixels(background));
    EXPECT_EQ(document.layers().back().name(), "Paint Layer");
    EXPECT_EQ(document.active_layer_id(), document.layers().back().id());
    EXPECT_EQ(document.print_settings().horizontal_resolution, 72.0);
    EXPECT_EQ(status(window), QStringLiteral("Created 1024 x 768 document"));
    // The comparison is on the exact text, so it depends on the keys being in alphabetical order
    // and on the colour being written with alpha first: "#ffffffff" is opaque white.
    EXPECT_EQ(app_settings().value(QStringLiteral("newDocument/recent")).toString(),
              QStringLiteral(R"([{"artboards":false,"background":"#ffffffff","bits":8,"colorMode":"rgb","h":768,)"
                             R"("ppi":72,"resolutionUnit":0,"unit":"px","w":1024}])"));
    EXPECT_EQ(app_settings().value(QStringLiteral("newDocument/lastPresetId")).toString(),
              QStringLiteral("screen-1024x768"));
    EXPECT_EQ(app_settings().value(QStringLiteral("newDocument/lastCategory")).toString(), QStringLiteral("screen"));

    // The second time the last settings come first, chosen.
    run_new(harness, [](QWidget& dialog) {
        // The exact list shows that the last settings make one card and that no clipboard card
        // stands beside it.
        EXPECT_EQ(card_ids(dialog, "newDocumentRecentList"), QStringList({QStringLiteral("last-used")}));
        EXPECT_EQ(current_card(dialog, "newDocumentRecentList"), QStringLiteral("last-used"));
        EXPECT_TRUE(summary(dialog).startsWith(QStringLiteral("Last Used\n1024 x 768 px")));
        EXPECT_EQ(child<QLineEdit>(dialog, "newDocumentNameEdit")->text(), QStringLiteral("Untitled-2"));
        static_cast<QDialog&>(dialog).reject();
    });
    // The rejected second dialog must not add a session, so the count stays at the one document
    // made before.
    EXPECT_EQ(window.session_store().size(), 1U);
}

// One dialog is taken through a chain of changes, and each step starts from the values the step
// before left. Moving or removing a step changes the numbers expected further down.
TEST_F(NewDocumentDialogTest, SizesUnitsSwapRatiosAndTheSaveButton) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    run_new(harness, [](QWidget& dialog) {
        auto* width = child<QDoubleSpinBox>(dialog, "newDocumentWidthSpin");
        auto* height = child<QDoubleSpinBox>(dialog, "newDocumentHeightSpin");
        auto* save = child<QPushButton>(dialog, "newDocumentSavePresetButton");
        // 40000 lies above the largest side the settings take. The settings are held at 30000
        // while the field keeps 40000, so the summary and the field differ here on purpose.
        width->setValue(40000);
        EXPECT_TRUE(summary(dialog).startsWith(QStringLiteral("Custom\n30000 x 768 px")));
        EXPECT_EQ(width->value(), 40000.0) << "the field keeps what was typed";
        EXPECT_TRUE(save->isEnabled());

        choose_card(dialog, "newDocumentPresetList", QStringLiteral("screen-1080p"));
        // 1920 and 1080 share the divisor 120, which gives 16:9, and 1920 * 1080 * 4 = 8294400
        // bytes is 7.9M.
        EXPECT_EQ(second_summary_line(dialog), QStringLiteral("1920 x 1080 px  \u2022  16:9  \u2022  7.9M"));
        EXPECT_FALSE(save->isEnabled()) << "settings equal to a template";
        auto* unit = child<QComboBox>(dialog, "newDocumentUnitCombo");
        // The combo's data holds the enum value as an int, so looking the index up with findData()
        // does not depend on the order of the entries.
        unit->setCurrentIndex(unit->findData(static_cast<int>(MeasurementUnit::Inches)));
        EXPECT_FALSE(save->isEnabled()) << "units take no part";
        // 1920 / 72 is 26.6666..., and the field rounds it to three decimals. The tight tolerance
        // is therefore measured against the rounded 26.667, not the exact quotient.
        EXPECT_NEAR(width->value(), 26.667, 1e-9);
        // Back to pixels, so that the widths read and set below are pixel counts.
        unit->setCurrentIndex(unit->findData(static_cast<int>(MeasurementUnit::Pixels)));
        auto* background = child<QComboBox>(dialog, "newDocumentBackgroundCombo");
        // The background counts when settings are compared for saving, so Save comes on, but it
        // does not count for the choice of card, whose title stays in the summary.
        background->setCurrentIndex(background->findText(QStringLiteral("Black")));
        EXPECT_TRUE(save->isEnabled());
        EXPECT_TRUE(summary(dialog).startsWith(QStringLiteral("1080p\n"))) << "the background keeps the card";

        // 1080 x 1920 is no longer the size of the chosen template, so swapping also clears the
        // current card and turns the title to Custom.
        child<QToolButton>(dialog, "newDocumentSwapDimensionsButton")->click();
        EXPECT_TRUE(summary(dialog).startsWith(QStringLiteral("Custom\n1080 x 1920 px  \u2022  9:16")));
        EXPECT_EQ(width->value(), 1080.0);
        EXPECT_TRUE(current_card(dialog, "newDocumentPresetList").isEmpty());

        width->setValue(1000);
        height->setValue(999);
        // 1000 and 999 have no common divisor, and a ratio of 1000:999 is left out of the line.
        // The estimate is 1000 * 999 * 4 = 3996000 bytes, which is 3.8M.
        EXPECT_EQ(second_summary_line(dialog), QStringLiteral("1000 x 999 px  \u2022  3.8M"));
        width->setValue(20);
        height->setValue(1);
        // These two sizes mark the limit for showing a ratio: 20:1 still appears, while 21:1 below
        // is dropped.
        EXPECT_TRUE(second_summary_line(dialog).startsWith(QStringLiteral("20 x 1 px  \u2022  20:1  \u2022  ")));
        width->setValue(21);
        // 21 * 1 * 4 = 84 bytes is 0.082K and shows as 0.1K, so a tiny document does not read as
        // zero.
        EXPECT_EQ(second_summary_line(dialog), QStringLiteral("21 x 1 px  \u2022  0.1K"));

        // With inches, a new resolution keeps the printed size.
        width->setValue(720);
        height->setValue(360);
        auto* resolution = child<QDoubleSpinBox>(dialog, "newDocumentResolutionSpin");
        resolution->setValue(72);
        // 720 pixels at 72 ppi become 10 inches, the printed width that the next step has to keep.
        unit->setCurrentIndex(unit->findData(static_cast<int>(MeasurementUnit::Inches)));
        EXPECT_EQ(width->value(), 10.0);
        resolution->setValue(144);
        // 10 inches at 144 ppi are 1440 pixels, and the height of 360 / 72 = 5 inches becomes 720.
        EXPECT_TRUE(second_summary_line(dialog).startsWith(QStringLiteral("1440 x 720 px")));
        // 16 bits doubles the estimate; 30000 x 30000 at 32 bits passes 2^32 bytes.
        auto* bits = child<QComboBox>(dialog, "newDocumentBitDepthCombo");
        bits->setCurrentIndex(bits->findData(16));
        // 1440 * 720 * 4 * 2 = 8294400 bytes, the same 7.9M as the 1080p template at 8 bits.
        EXPECT_TRUE(second_summary_line(dialog).endsWith(QStringLiteral("7.9M")));
        // The unit goes back to pixels first; in inches, 30000 would mean a size far beyond the
        // limit.
        unit->setCurrentIndex(unit->findData(static_cast<int>(MeasurementUnit::Pixels)));
        width->setValue(30000);
        height->setValue(30000);
        bits->setCurrentIndex(bits->findData(32));
        // 30000 * 30000 * 4 * 4 = 14400000000 bytes, or 13732.9M. Arithmetic in 32 bits would wrap
        // around and show 1444.9M.
        EXPECT_TRUE(second_summary_line(dialog).endsWith(QStringLiteral("13732.9M")));
        static_cast<QDialog&>(dialog).reject();
    });
    EXPECT_FALSE(window.has_active_document());
    EXPECT_FALSE(app_settings().contains(QStringLiteral("newDocument/recent"))) << "Cancel stores nothing";
}

// Follows one template from a search to the created document. The query is a size with its unit,
// not a name, and the single hit is applied without choosing its card.
TEST_F(NewDocumentDialogTest, SearchFindsAndAppliesTemplates) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    run_new(harness, [](QWidget& dialog) {
        auto* search = child<QLineEdit>(dialog, "newDocumentSearchEdit");
        search->setText(QStringLiteral("210x297mm"));
        EXPECT_EQ(card_ids(dialog, "newDocumentPresetList"), QStringList({QStringLiteral("print-a4")}));
        EXPECT_EQ(child<QLabel>(dialog, "newDocumentGroupLabel")->text(), QStringLiteral("Search results"));
        // 210 mm / 25.4 * 300 = 2480.3 rounds to 2480, and 297 mm gives 3507.9, which rounds to
        // 3508. The lowest terms are 620:877, too large to show, so the line has no ratio. 2480 *
        // 3508 * 4 bytes are 33.2M.
        EXPECT_EQ(summary(dialog), QStringLiteral("A4\n2480 x 3508 px  \u2022  33.2M\n210 x 297 mm at 300 ppi"));
        // The unit follows the template, so the fields are now in millimetres.
        EXPECT_EQ(child<QComboBox>(dialog, "newDocumentUnitCombo")->currentData().toInt(),
                  static_cast<int>(MeasurementUnit::Millimeters));
        // While a search is on, the list is headed "Search results" and the Screen category is no
        // longer marked.
        EXPECT_EQ(child<QToolButton>(dialog, "newDocumentScreenChip")->isChecked(), false);

        // A unit without a size matches nothing. An empty result must leave the settings alone, or
        // typing on in the search would lose the template found before.
        search->setText(QStringLiteral("mm"));
        EXPECT_TRUE(card_ids(dialog, "newDocumentPresetList").isEmpty());
        EXPECT_TRUE(child<QLabel>(dialog, "newDocumentNoMatchesLabel")->isVisibleTo(&dialog));
        EXPECT_TRUE(summary(dialog).startsWith(QStringLiteral("A4\n"))) << "the settings stay";

        // Escape in a QDialog normally rejects it. Here the search takes the key while it has
        // text, empties itself and brings back the Screen category that was shown before the
        // search.
        QTest::keyClick(search, Qt::Key_Escape);
        EXPECT_TRUE(search->text().isEmpty());
        EXPECT_TRUE(dialog.isVisible()) << "the first Escape only empties the search";
        EXPECT_TRUE(child<QToolButton>(dialog, "newDocumentScreenChip")->isChecked());
        EXPECT_FALSE(child<QLabel>(dialog, "newDocumentNoMatchesLabel")->isVisibleTo(&dialog));

        child<QToolButton>(dialog, "newDocumentPrintChip")->click();
        EXPECT_EQ(current_card(dialog, "newDocumentPresetList"), QStringLiteral("print-a4"));
        create(dialog);
    });
    ASSERT_TRUE(window.has_active_document());
    // The document is measured in pixels even though the dialog worked in millimetres.
    EXPECT_EQ(window.document().width(), 2480);
    EXPECT_EQ(window.document().print_settings().horizontal_resolution, 300.0);
    EXPECT_EQ(app_settings().value(QStringLiteral("newDocument/lastCategory")).toString(), QStringLiteral("print"));
    // The unit is stored as the text "mm", not as the int the combo's data holds.
    EXPECT_EQ(app_settings().value(QStringLiteral("newDocument/lastUnit")).toString(), QStringLiteral("mm"));
}

// Saves a preset in one dialog and deletes it in the next. Both dialogs are rejected, which shows
// that presets and the chosen category are stored without Create.
TEST_F(NewDocumentDialogTest, SavedPresetsAreStoredChosenAndDeleted) {
    WindowHarness harness;
    run_new(harness, [](QWidget& dialog) {
        auto* background = child<QComboBox>(dialog, "newDocumentBackgroundCombo");
        // A black background makes the settings differ from the template, and that enables Save.
        // Without it the click below would do nothing and the name prompt would not be answered.
        background->setCurrentIndex(background->findText(QStringLiteral("Black")));
        // The prompt opens while the outer answer is still running, so it needs an answerer of its
        // own, registered before the click.
        DialogAnswerer inner;
        inner.expect(QStringLiteral("newDocumentSavePresetDialog"), [](QWidget& prompt) {
            auto* field = prompt.findChild<QLineEdit*>();
            // An ASSERT inside a lambda leaves that lambda and not the test, so the code after the
            // prompt still runs.
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->text(), QStringLiteral("1024 x 768 px"));
            // Spaces at both ends are removed and runs inside are reduced to one: "  My   poster "
            // is stored as "My poster".
            field->setText(QStringLiteral("  My   poster "));
            static_cast<QDialog&>(prompt).accept();
        });
        child<QPushButton>(dialog, "newDocumentSavePresetButton")->click();
        EXPECT_TRUE(inner.all_answered());
        // Saving the first preset brings up the Saved chip, moves to that category and makes the
        // new card current.
        EXPECT_TRUE(child<QToolButton>(dialog, "newDocumentSavedChip")->isVisibleTo(&dialog));
        EXPECT_TRUE(child<QToolButton>(dialog, "newDocumentSavedChip")->isChecked());
        EXPECT_EQ(current_card(dialog, "newDocumentPresetList"), QStringLiteral("user-1"));
        EXPECT_TRUE(summary(dialog).startsWith(QStringLiteral("My poster\n")));
        EXPECT_FALSE(child<QPushButton>(dialog, "newDocumentSavePresetButton")->isEnabled())
            << "settings equal to a user preset";
        static_cast<QDialog&>(dialog).reject();
    });
    const QList<UserPreset> presets = load_user_presets();
    ASSERT_EQ(presets.size(), 1);
    EXPECT_EQ(presets.front().id, QStringLiteral("user-1"));
    EXPECT_EQ(presets.front().name, QStringLiteral("My poster"));
    // The value is alpha first, so 0xff000000 is opaque black.
    EXPECT_EQ(presets.front().settings.background.rgba(), 0xff000000u);

    run_new(harness, [](QWidget& dialog) {
        EXPECT_TRUE(child<QToolButton>(dialog, "newDocumentSavedChip")->isChecked()) << "the category is remembered";
        choose_card(dialog, "newDocumentPresetList", QStringLiteral("user-1"));
        EXPECT_EQ(child<QComboBox>(dialog, "newDocumentBackgroundCombo")->currentText(), QStringLiteral("Black"));
        auto* list = child<QListWidget>(dialog, "newDocumentPresetList");
        // The delete command is an action below the list and works on the current card, so the
        // card has to be chosen before it is triggered.
        QAction* remove = list->findChild<QAction*>(QStringLiteral("newDocumentDeleteCurrentPresetAction"));
        ASSERT_NE(remove, nullptr);
        remove->trigger();
        // With the last preset gone the Saved category has nothing to show: its chip disappears,
        // Screen takes over, and the summary falls back to Custom.
        EXPECT_FALSE(child<QToolButton>(dialog, "newDocumentSavedChip")->isVisibleTo(&dialog));
        EXPECT_TRUE(child<QToolButton>(dialog, "newDocumentScreenChip")->isChecked());
        EXPECT_TRUE(summary(dialog).startsWith(QStringLiteral("Custom\n")));
        static_cast<QDialog&>(dialog).reject();
    });
    EXPECT_TRUE(load_user_presets().isEmpty());
    EXPECT_EQ(app_settings().value(QStringLiteral("newDocument/lastCategory")).toString(), QStringLiteral("screen"));
}

// Covers both ends of the clipboard card: a document made from the image, and the image going away
// while its card is chosen.
TEST_F(NewDocumentDialogTest, TheClipboardCardMakesAClipboardDocument) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    QImage picture(7, 5, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30));
    // The image has to be on the clipboard before the dialog opens, as the first check finds its
    // card at the head of the recent list.
    QGuiApplication::clipboard()->setImage(picture);
    run_new(harness, [](QWidget& dialog) {
        // value(0) gives an empty string for an empty list, so a missing card fails this check
        // instead of reading past the end.
        ASSERT_EQ(card_ids(dialog, "newDocumentRecentList").value(0), QStringLiteral("clipboard"));
        choose_card(dialog, "newDocumentRecentList", QStringLiteral("clipboard"));
        // The image decides the size and the content, so the fields for them are locked, and there
        // are no settings to save as a preset.
        EXPECT_FALSE(child<QDoubleSpinBox>(dialog, "newDocumentWidthSpin")->isEnabled());
        EXPECT_FALSE(child<QComboBox>(dialog, "newDocumentBackgroundCombo")->isEnabled());
        EXPECT_FALSE(child<QPushButton>(dialog, "newDocumentSavePresetButton")->isEnabled());
        EXPECT_FALSE(child<QCheckBox>(dialog, "newDocumentEmptyLayerCheck")->isEnabled());
        EXPECT_TRUE(summary(dialog).startsWith(QStringLiteral("Clipboard\n7 x 5 px")));
        create(dialog);
    });
    ASSERT_TRUE(window.has_active_document());
    // The image is the one layer; neither a Background nor a Paint Layer is added.
    ASSERT_EQ(window.document().layers().size(), 1U);
    EXPECT_EQ(window.document().layers().front().name(), "Clipboard Image");
    EXPECT_EQ(window.document().width(), 7);
    // The document counts as changed from the start, unlike one that matches a saved file.
    EXPECT_TRUE(session_is_modified(window.session()));
    // The card depends on what the clipboard holds at the time, so "custom" is stored in place of
    // its id, and no background is remembered.
    EXPECT_EQ(app_settings().value(QStringLiteral("newDocument/lastPresetId")).toString(), QStringLiteral("custom"));
    EXPECT_FALSE(app_settings().contains(QStringLiteral("newDocument/lastBackground")));

    // Emptying the clipboard while its card is chosen makes the choice Custom.
    run_new(harness, [](QWidget& dialog) {
        choose_card(dialog, "newDocumentRecentList", QStringLiteral("clipboard"));
        // No events are processed between the clear and the checks, so the dialog has to react to
        // the clipboard's change signal directly. It drops the card and unlocks the fields.
        QGuiApplication::clipboard()->clear();
        EXPECT_FALSE(card_ids(dialog, "newDocumentRecentList").contains(QStringLiteral("clipboard")));
        EXPECT_TRUE(summary(dialog).startsWith(QStringLiteral("Custom\n")));
        EXPECT_TRUE(child<QDoubleSpinBox>(dialog, "newDocumentWidthSpin")->isEnabled());
        static_cast<QDialog&>(dialog).reject();
    });
}

// Each block opens its own window, and SCOPED_TRACE names the block in a failure.
TEST_F(NewDocumentDialogTest, OptionsReachTheNewDocument) {
    {
        SCOPED_TRACE("artboards, 16 bits and a transparent background");
        WindowHarness harness;
        MainWindow& window = harness.window();
        run_new(harness, [](QWidget& dialog) {
            // An artboard comes with its own first layer, so the box for an extra empty layer has
            // no effect and is disabled.
            child<QCheckBox>(dialog, "newDocumentArtboardsCheck")->setChecked(true);
            EXPECT_FALSE(child<QCheckBox>(dialog, "newDocumentEmptyLayerCheck")->isEnabled());
            auto* bits = child<QComboBox>(dialog, "newDocumentBitDepthCombo");
            bits->setCurrentIndex(bits->findData(16));
            auto* background = child<QComboBox>(dialog, "newDocumentBackgroundCombo");
            background->setCurrentIndex(background->findText(QStringLiteral("Transparent")));
            child<QDoubleSpinBox>(dialog, "newDocumentWidthSpin")->setValue(64);
            child<QDoubleSpinBox>(dialog, "newDocumentHeightSpin")->setValue(48);
            create(dialog);
        });
        ASSERT_TRUE(window.has_active_document());
        const Document& document = std::as_const(window.document());
        // The top level holds the artboard alone. The drawing layer is its child, and that child
        // is active, not the board.
        ASSERT_EQ(document.layers().size(), 1U);
        const Layer& board = document.layers().front();
        EXPECT_TRUE(layer_is_artboard(board));
        EXPECT_EQ(board.name(), "Artboard 1");
        EXPECT_EQ(board.artboard()->background, ArtboardBackground::transparent);
        // The board covers the whole 64 x 48 canvas from the origin.
        EXPECT_EQ(board.artboard()->bounds, (Rect{0, 0, 64, 48}));
        ASSERT_EQ(board.children().size(), 1U);
        EXPECT_EQ(board.children().front().name(), "Layer 1");
        EXPECT_EQ(document.active_layer_id(), board.children().front().id());
        EXPECT_EQ(document_bit_depth(document), BitDepth::u16);
        EXPECT_TRUE(document.metadata().artboard_settings.has_value());
        EXPECT_EQ(status(window), QStringLiteral("Created 64 x 48 document"));
        const QString recent = app_settings().value(QStringLiteral("newDocument/recent")).toString();
        // "#00000000" is alpha first, fully transparent. The match spans three neighbouring keys
        // and so relies on their alphabetical order.
        EXPECT_TRUE(recent.contains(QStringLiteral(R"("artboards":true,"background":"#00000000","bits":16)")))
            << recent.toStdString();
    }
    {
        SCOPED_TRACE("a colour from the colour dialog and CMYK Proof");
        WindowHarness harness;
        MainWindow& window = harness.window();
        // Whether a CMYK profile is available depends on the machine. The test works it out here
        // and checks the matching behaviour either way, instead of skipping.
        const std::shared_ptr<const CmykWorkingSpace> space = working_cmyk_space();
        const bool cmyk_available = space != nullptr && space->has_profile();
        run_new(harness, [cmyk_available](QWidget& dialog) {
            auto* mode = child<QComboBox>(dialog, "newDocumentColorModeCombo");
            const auto* model = qobject_cast<QStandardItemModel*>(mode->model());
            ASSERT_NE(model, nullptr);
            EXPECT_EQ(model->item(1)->isEnabled(), cmyk_available);
            EXPECT_EQ(model->item(1)->toolTip(),
                      cmyk_available ? QStringLiteral("The canvas shows the CMYK profile set in Preferences. Saving as "
                                                      "JPEG, TIFF or PDF writes CMYK.")
                                     : QStringLiteral("CMYK Proof needs a CMYK profile. Choose one in Preferences."));
            // setCurrentIndex() can choose an entry the user could not click. Without a profile
            // this drives the dialog into a mode it has to ignore, which the checks on the session
            // and the stored settings confirm.
            mode->setCurrentIndex(1);
            if (cmyk_available) {
                EXPECT_TRUE(child<QLabel>(dialog, "newDocumentColorProfileLabel")
                                ->text()
                                .endsWith(QStringLiteral(", from Preferences")));
            }
            // The colour dialog opens from inside this answer, so it gets its own answerer before
            // the swatch is clicked.
            DialogAnswerer colour;
            colour.expect(QStringLiteral("velmorColorDialog"), [](QWidget& picker) {
                picker.findChild<VelmorColorPicker*>(QStringLiteral("velmorAdvancedColorPicker"))
                    ->setCurrentColor(QColor(10, 20, 30));
                static_cast<QDialog&>(picker).accept();
            });
            child<QPushButton>(dialog, "newDocumentBackgroundSwatch")->click();
            EXPECT_TRUE(colour.all_answered());
            EXPECT_EQ(child<QComboBox>(dialog, "newDocumentBackgroundCombo")->currentIndex(), 0) << "Other...";
            child<QDoubleSpinBox>(dialog, "newDocumentWidthSpin")->setValue(8);
            child<QDoubleSpinBox>(dialog, "newDocumentHeightSpin")->setValue(4);
            create(dialog);
        });
        ASSERT_TRUE(window.has_active_document());
        const Layer& background = std::as_const(window.document()).layers().front();
        // Column 3, row 2 lies inside the 8 x 4 canvas, away from its edges at the top left. The
        // Background has three channels, read here as red, green and blue.
        const std::uint8_t* pixel = background.pixels().pixel(3, 2);
        EXPECT_EQ(pixel[0], 10);
        EXPECT_EQ(pixel[1], 20);
        EXPECT_EQ(pixel[2], 30);
        // Alpha comes first, then 10, 20 and 30 in hexadecimal: 0a, 14 and 1e.
        EXPECT_EQ(app_settings().value(QStringLiteral("newDocument/lastBackground")).toString(),
                  QStringLiteral("#ff0a141e"));
        EXPECT_EQ(window.session().cmyk_proof, cmyk_available);
        const QString recent = app_settings().value(QStringLiteral("newDocument/recent")).toString();
        EXPECT_EQ(recent.contains(QStringLiteral(R"("colorMode":"cmykProof")")), cmyk_available);
    }
}

TEST_F(NewDocumentDialogTest, NamesAreCleanedWhileTyping) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    run_new(harness, [](QWidget& dialog) {
        auto* name = child<QLineEdit>(dialog, "newDocumentNameEdit");
        name->clear();
        // keyClicks() sends one key at a time, so the name is cleaned after each character, as
        // with real typing. setText() would clean the finished text once.
        QTest::keyClicks(name, QStringLiteral("ab/c:d"));
        EXPECT_EQ(name->text(), QStringLiteral("abcd"));
        // Four characters are left and the cursor stands behind the last. Replacing the text must
        // not move the cursor, or the next letter would land in the wrong place.
        EXPECT_EQ(name->cursorPosition(), 4);
        name->clear();
        create(dialog);
    });
    ASSERT_TRUE(window.has_active_document());
    EXPECT_EQ(window.session().title, QStringLiteral("Untitled-1")) << "an empty name takes the starting one";
}

// No answerer is set up here, so a dialog that did open would find nobody to close it. Both flags
// have to be set before the first trigger.
TEST_F(NewDocumentDialogTest, AnUnattendedRunOpensNothing) {
    WindowHarness harness(true, true);
    harness.run_control()->active = true;
    harness.run_control()->unattended = true;
    harness.trigger(QStringLiteral("file.new"));
    EXPECT_FALSE(harness.window().has_active_document());
    EXPECT_EQ(harness.window().session_store().size(), 0U);
    // File Info needs a document to describe. With one open, an unchanged status bar shows that
    // the command was held back by the unattended run and not by an empty window.
    harness.add_blank_document(8, 8);
    const QString before = status(harness.window());
    harness.trigger(QStringLiteral("file.file_info"));
    EXPECT_EQ(status(harness.window()), before) << "File Info shows no dialog and changes nothing";
}

}  // namespace
}  // namespace velmor::ui
