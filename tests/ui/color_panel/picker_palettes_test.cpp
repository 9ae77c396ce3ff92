// The picker's swatch column: the palette choice and its stored settings, a
// palette file loaded through the combo, the document palette, the swatch
// grid's geometry, the sixteen custom slots and the clipboard.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

#include "support/window_harness.h"
#include "ui/dialogs/color_picker.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

// Tests the picker's swatch column through its real widgets, with the settings kept in a temporary
// directory per picker. The fixture seeds those settings, opens the picker and looks up the combo,
// the grid and the slot buttons by object name. Tests then click, drop or paste, and read the
// result from the picker's current colour, the grid's properties or the stored settings. The order
// inside the fixture matters: the settings root is set before the picker is built and put back
// after the picker is gone.
struct Picker {
    explicit Picker(const std::function<void(QSettings&)>& seed = {}) {
        set_app_settings_root(settings.path());
        if (seed) {
            // The settings object ends with this block, which writes the seeded values out before
            // the picker reads its starting choice.
            QSettings stored = app_settings();
            seed(stored);
        }
        // This starting colour is relied on later: one test names it through the document palette,
        // and another checks that a drop on a slot leaves it alone.
        picker = std::make_unique<VelmorColorPicker>(QColor(10, 20, 30));
        picker->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(picker.get()));
        combo = picker->findChild<QComboBox*>(QStringLiteral("velmorColorPaletteCombo"));
        grid = picker->findChild<QWidget*>(QStringLiteral("velmorColorPaletteGrid"));
        slot_buttons = picker->findChildren<QPushButton*>(QStringLiteral("velmorCustomColorSwatch"));
        add = picker->findChild<QPushButton*>(QStringLiteral("velmorSetCustomColorButton"));
    }
    ~Picker() {
        // The picker goes first, while the settings still point to the temporary directory. The
        // document palette and its editor are set through free functions and outlive a picker, so
        // they are cleared here to keep one test from reaching the next.
        picker.reset();
        set_color_picker_document_palette({}, false, {});
        set_color_picker_document_palette_editor({});
        set_app_settings_root(QString());
    }
    // Keyboard focus needs the active window.
    void focus(QWidget* widget) const {
        picker->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(picker.get()));
        widget->setFocus();
        EXPECT_TRUE(widget->hasFocus());
    }
    [[nodiscard]] QStringList stored_custom() const {
        // Reads the settings anew, so it tells what was stored and not what the picker holds in
        // memory.
        return app_settings().value("colorPanel/customColors").toStringList();
    }
    [[nodiscard]] bool current_row_enabled() const {
        // Row 1 stands for the document's palette, between the basic colours in row 0 and the
        // palettes that follow.
        return qobject_cast<QStandardItemModel*>(combo->model())->item(1)->isEnabled();
    }
    // The centre of swatch i.
    [[nodiscard]] QPoint swatch(int i) const {
        // The sizes are read from the grid on each call, because they change with the number of
        // colours. With a cell of 16 and a gap of 3 the pitch is 19, so the centre of swatch 1 is
        // at x = 19 + 8 = 27.
        const int pitch = grid->property("paletteCellSize").toInt() + grid->property("paletteCellGap").toInt();
        const int columns = grid->property("paletteColumns").toInt();
        const int cell = grid->property("paletteCellSize").toInt();
        return {pitch * (i % columns) + cell / 2, pitch * (i / columns) + cell / 2};
    }
    void load_through_combo(const QString& folder, const QString& name) {
        // The answer is registered before the combo changes, since choosing the "load" row is what
        // opens the file dialog.
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("paletteLoadFileDialog"), [folder, name](QWidget& widget) {
            static_cast<QFileDialog&>(widget).setDirectory(folder);
            auto* edit = widget.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            edit->setText(name);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        combo->setCurrentIndex(combo->findData(QStringLiteral("load")));
        // The dialog is answered from the event loop, so both results are waited for. These macros
        // leave the function on failure, which is why it returns void.
        QTRY_VERIFY(answers.all_answered());
        QTRY_COMPARE(combo->currentData().toString(), QStringLiteral("file"));
    }

    QTemporaryDir settings;
    std::unique_ptr<VelmorColorPicker> picker;
    QComboBox* combo = nullptr;
    QWidget* grid = nullptr;
    QList<QPushButton*> slot_buttons;
    QPushButton* add = nullptr;
};

// The state of a first start: 48 basic colours in cells of 24 pixels, sixteen custom slots, and a
// disabled row for the document palette because no document has supplied one.
TEST(PickerPalettes, WithoutSettingsTheBasicColoursShow) {
    Picker p;
    ASSERT_NE(p.combo, nullptr);
    EXPECT_EQ(p.combo->currentText(), QStringLiteral("Basic colors"));
    EXPECT_EQ(p.grid->property("paletteColorCount").toInt(), 48);
    EXPECT_EQ(p.grid->property("paletteCellSize").toInt(), 24);
    EXPECT_FALSE(p.current_row_enabled());
    ASSERT_EQ(p.slot_buttons.size(), 16);
    QTest::mouseClick(p.grid, Qt::LeftButton, {}, p.swatch(9));
    EXPECT_EQ(p.picker->currentColor(), QColor(0xFF, 0x80, 0x00));
    EXPECT_EQ(p.grid->property("paletteSelectedIndex").toInt(), 9);
    // A press in the gap beside swatch 0 selects nothing.
    QTest::mouseClick(p.grid, Qt::LeftButton, {}, QPoint(26, 10));
    EXPECT_EQ(p.picker->currentColor(), QColor(0xFF, 0x80, 0x00));
    EXPECT_EQ(p.grid->property("paletteSelectedIndex").toInt(), 9);
}

// A missing file must not get in the way at startup. The picker falls back to the basic colours,
// adds no file row and opens no message box, hence the check for a modal widget.
TEST(PickerPalettes, AStoredFileThatIsGoneStartsOnBasicColours) {
    Picker p([](QSettings& s) {
        s.setValue("palettes/lastPaletteChoice", "file");
        s.setValue("palettes/lastPaletteFile", "/nonexistent/velmor/gone.gpl");
    });
    EXPECT_EQ(p.combo->currentData().toString(), QStringLiteral("basic"));
    EXPECT_EQ(p.combo->findData(QStringLiteral("file")), -1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(PickerPalettes, AFileLoadedThroughTheComboIsRememberedAndNamesItsColours) {
    QTemporaryDir files;
    const QString path = QDir(files.path()).filePath(QStringLiteral("warm.gpl"));
    {
        // The inner block closes the file, so its content is on disk before the picker loads it.
        // The second colour has no name on purpose.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("GIMP Palette\nName: Warm\n#\n255 128 0 Orange\n10 20 30\n0 0 255 Deep\n");
    }
    {
        Picker p;
        p.load_through_combo(files.path(), QStringLiteral("warm.gpl"));
        // The file row is inserted right behind the two fixed rows, ahead of the built-in
        // palettes.
        EXPECT_EQ(p.combo->findData(QStringLiteral("file")), 2);
        EXPECT_EQ(p.combo->currentText(), QStringLiteral("File: warm.gpl"));
        EXPECT_EQ(p.grid->property("paletteColorCount").toInt(), 3);
        // Three values are remembered: that a file was chosen, which file it was, and the folder
        // it came from.
        EXPECT_EQ(app_settings().value("palettes/lastPaletteChoice").toString(), QStringLiteral("file"));
        EXPECT_EQ(app_settings().value("palettes/lastPaletteFile").toString(), path);
        EXPECT_EQ(app_settings().value("palettes/lastDirectory").toString(), QFileInfo(files.path()).absoluteFilePath());
        QTest::mouseClick(p.grid, Qt::LeftButton, {}, p.swatch(0));
        EXPECT_EQ(p.picker->currentColor(), QColor(255, 128, 0));
        auto* name = p.picker->findChild<QLabel*>(QStringLiteral("velmorColorNameLabel"));
        EXPECT_EQ(name->text(), QStringLiteral("Orange"));
        EXPECT_TRUE(name->isVisible());

        // Pasting into the focused, editable file palette rewrites the selected entry.
        QTest::mouseClick(p.grid, Qt::LeftButton, {}, p.swatch(2));
        p.focus(p.grid);
        QApplication::clipboard()->setText(QStringLiteral("#00ff00"));
        EXPECT_EQ(p.picker->paste_color_from_clipboard(), std::optional(QColor(0, 255, 0)));
        EXPECT_EQ(p.picker->currentColor(), QColor(0, 255, 0));
        // The click reads the colour back from the entry. It shows that the paste changed the
        // palette and not just the picker's current colour.
        QTest::mouseClick(p.grid, Qt::LeftButton, {}, p.swatch(2));
        EXPECT_EQ(p.picker->currentColor(), QColor(0, 255, 0));
        // A second load reuses the row.
        p.load_through_combo(files.path(), QStringLiteral("warm.gpl"));
        int file_rows = 0;
        for (int i = 0; i < p.combo->count(); ++i) {
            file_rows += p.combo->itemData(i).toString() == QStringLiteral("file") ? 1 : 0;
        }
        EXPECT_EQ(file_rows, 1);
    }
    // The next picker reopens the file quietly.
    Picker again([&path](QSettings& s) {
        s.setValue("palettes/lastPaletteChoice", "file");
        s.setValue("palettes/lastPaletteFile", path);
    });
    EXPECT_EQ(again.combo->currentText(), QStringLiteral("File: warm.gpl"));
    EXPECT_EQ(again.grid->property("paletteColorCount").toInt(), 3);
}

TEST(PickerPalettes, TheBuiltInPalettesFollowCurrentPaletteAndAreReadOnly) {
    {
        Picker p;
        // The order of the ids is part of the check. The thirteen palettes fill rows 2 to 14, the
        // separator is row 15 and "load" is row 16.
        const QStringList ids{"nes",         "c64", "gameboy",     "pico8",        "cga",          "ega64", "vga256",
                              "zx_spectrum", "msx", "amstrad_cpc", "emberlight16", "emberlight32", "tobble"};
        for (int i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(p.combo->itemData(2 + i).toString(), ids[i]);
        }
        EXPECT_EQ(p.combo->itemText(3), QStringLiteral("Commodore 64"));
        EXPECT_TRUE(p.combo->itemData(2 + ids.size()).toString().isEmpty());  // the separator
        EXPECT_EQ(p.combo->itemData(3 + ids.size()).toString(), QStringLiteral("load"));

        p.combo->setCurrentIndex(p.combo->findData(QStringLiteral("gameboy")));
        EXPECT_EQ(p.combo->currentText(), QStringLiteral("Game Boy"));
        EXPECT_EQ(p.grid->property("paletteColorCount").toInt(), 4);
        EXPECT_EQ(app_settings().value("palettes/lastPaletteChoice").toString(), QStringLiteral("gameboy"));
        QTest::mouseClick(p.grid, Qt::LeftButton, {}, p.swatch(3));
        EXPECT_EQ(p.picker->currentColor(), QColor(0x9B, 0xBC, 0x0F));
        // A paste into the focused preset only changes the picker.
        p.focus(p.grid);
        QApplication::clipboard()->setText(QStringLiteral("#00ff00"));
        EXPECT_EQ(p.picker->paste_color_from_clipboard(), std::optional(QColor(0, 255, 0)));
        // Clicking the entry again brings back its old colour, which shows that the preset was not
        // rewritten.
        QTest::mouseClick(p.grid, Qt::LeftButton, {}, p.swatch(3));
        EXPECT_EQ(p.picker->currentColor(), QColor(0x9B, 0xBC, 0x0F));
    }
    // Here the id comes from the settings alone, without a choice in the combo. Its 246 colours
    // are shown in the small cells of 16 pixels.
    Picker vga([](QSettings& s) { s.setValue("palettes/lastPaletteChoice", "vga256"); });
    EXPECT_EQ(vga.combo->currentText(), QStringLiteral("DOS / VGA 256"));
    EXPECT_EQ(vga.grid->property("paletteColorCount").toInt(), 246);
    EXPECT_EQ(vga.grid->property("paletteCellSize").toInt(), 16);
}

TEST(PickerPalettes, AStoredIdOfNoPaletteStartsOnBasicColours) {
    // The ids are compared with their case, so "NES" does not match "nes" and counts as unknown.
    Picker p([](QSettings& s) { s.setValue("palettes/lastPaletteChoice", "NES"); });
    EXPECT_EQ(p.combo->currentData().toString(), QStringLiteral("basic"));
    EXPECT_EQ(p.grid->property("paletteColorCount").toInt(), 48);
}

TEST(PickerPalettes, BasicColoursAreReadOnlyForPaste) {
    Picker p;
    QTest::mouseClick(p.grid, Qt::LeftButton, {}, p.swatch(2));
    p.focus(p.grid);
    QApplication::clipboard()->setText(QStringLiteral("#00ff00"));
    // The paste succeeds for the picker even though the palette is read-only. The click that
    // follows finds entry 2 still grey.
    EXPECT_EQ(p.picker->paste_color_from_clipboard(), std::optional(QColor(0, 255, 0)));
    QTest::mouseClick(p.grid, Qt::LeftButton, {}, p.swatch(2));
    EXPECT_EQ(p.picker->currentColor(), QColor(0x60, 0x60, 0x60));
    // Text that is not a colour gives an empty optional, so a caller can tell it from a pasted
    // colour.
    QApplication::clipboard()->setText(QStringLiteral("no colour"));
    EXPECT_EQ(p.picker->paste_color_from_clipboard(), std::nullopt);
}

TEST(PickerPalettes, EnteringPaletteEditingSwitchesOpenPickersOnce) {
    Picker p;
    // The second argument tells whether the document is in palette editing. With false, the
    // document palette becomes available in row 1, but the combo stays where it is.
    set_color_picker_document_palette({QColor(1, 2, 3), QColor(10, 20, 30)}, false, {"", "Ink"});
    EXPECT_TRUE(p.current_row_enabled());
    EXPECT_EQ(p.combo->currentData().toString(), QStringLiteral("basic"));
    // The picker's colour is named by the document palette.
    EXPECT_EQ(p.picker->findChild<QLabel*>(QStringLiteral("velmorColorNameLabel"))->text(), QStringLiteral("Ink"));
    // Going from false to true is what moves the open picker to the document palette.
    set_color_picker_document_palette({QColor(1, 2, 3), QColor(10, 20, 30)}, true, {});
    EXPECT_EQ(p.combo->currentData().toString(), QStringLiteral("current"));
    EXPECT_EQ(p.grid->property("paletteColorCount").toInt(), 2);
    // The user goes back to the basic colours while editing stays on. The next update again says
    // true, and since nothing was switched on, it must leave that choice alone.
    p.combo->setCurrentIndex(0);
    set_color_picker_document_palette({QColor(1, 2, 3)}, true, {});
    EXPECT_EQ(p.combo->currentData().toString(), QStringLiteral("basic"));

    // The cell size changes between 64 and 65 colours: 64 still get 24 pixels, one more brings 16
    // pixels with a gap of 3.
    std::vector<QColor> many(64, QColor(5, 5, 5));
    set_color_picker_document_palette(many, false, {});
    p.combo->setCurrentIndex(1);
    EXPECT_EQ(p.grid->property("paletteCellSize").toInt(), 24);
    many.push_back(QColor(6, 6, 6));
    set_color_picker_document_palette(many, false, {});
    EXPECT_EQ(p.grid->property("paletteCellSize").toInt(), 16);
    EXPECT_EQ(p.grid->property("paletteCellGap").toInt(), 3);
}

TEST(PickerPalettes, CustomSlotsPushAlongOrReplaceTheSelectedOne) {
    // Names such as "navy" are read as colours, while a text that is no colour gives a white slot.
    // Slots without a stored value are white as well.
    Picker p([](QSettings& s) { s.setValue("colorPanel/customColors", QStringList{"#ff0000", "bogus", "navy"}); });
    EXPECT_EQ(p.slot_buttons[0]->toolTip(), QStringLiteral("#FF0000"));
    EXPECT_EQ(p.slot_buttons[1]->toolTip(), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(p.slot_buttons[2]->toolTip(), QStringLiteral("#000080"));
    p.picker->setCurrentColor(QColor(0x12, 0x34, 0x56));
    // The sixteenth slot is dropped.
    for (int i = 0; i < 16; ++i) {
        p.picker->setCurrentColor(QColor(i, i, i));
        // Just the first pass stores a colour, black. The later passes change the current colour
        // and must leave the slots untouched.
        if (i == 0) {
            QTest::mouseClick(p.add, Qt::LeftButton);
        }
    }
    QStringList stored = p.stored_custom();
    ASSERT_EQ(stored.size(), 16);
    EXPECT_EQ(stored[0], QStringLiteral("#000000"));
    // No slot is selected yet, so black was pushed in front: red moved from slot 0 to 1 and navy
    // from 2 to 3.
    EXPECT_EQ(stored[1], QStringLiteral("#FF0000"));
    EXPECT_EQ(stored[3], QStringLiteral("#000080"));

    // A click on a slot both takes its colour and selects it. The next add therefore replaces slot
    // 5 in place, and its neighbours do not move.
    QTest::mouseClick(p.slot_buttons[5], Qt::LeftButton);
    EXPECT_EQ(p.picker->currentColor(), QColor(Qt::white));
    p.picker->setCurrentColor(QColor(0xAB, 0xCD, 0xEF));
    QTest::mouseClick(p.add, Qt::LeftButton);
    stored = p.stored_custom();
    EXPECT_EQ(stored[5], QStringLiteral("#ABCDEF"));
    EXPECT_EQ(stored[0], QStringLiteral("#000000"));
    EXPECT_EQ(stored[6], QStringLiteral("#FFFFFF"));
}

TEST(PickerPalettes, NoSlotSelectedPushesTheOthersAndDropsTheLast) {
    QStringList seeded;
    for (int i = 0; i < 16; ++i) {
        // Sixteen different reds, from 0 to 150 in steps of 10, make a shift by one place visible
        // in each slot.
        seeded.append(QColor(i * 10, 0, 0).name());
    }
    Picker p([&seeded](QSettings& s) { s.setValue("colorPanel/customColors", seeded); });
    p.picker->setCurrentColor(QColor(0, 0, 255));
    QTest::mouseClick(p.add, Qt::LeftButton);
    const QStringList stored = p.stored_custom();
    ASSERT_EQ(stored.size(), 16);
    EXPECT_EQ(stored[0], QStringLiteral("#0000FF"));
    // Slot i now holds what slot i - 1 held, and the old last one, with red 150, is gone. Colours
    // are stored in upper case while name() gives lower case, hence toUpper.
    for (int i = 1; i < 16; ++i) {
        EXPECT_EQ(stored[i], QColor((i - 1) * 10, 0, 0).name().toUpper()) << i;
    }
}

TEST(PickerPalettes, CutTakesTheSelectedSlotAndPasteFillsTheFocusedOne) {
    Picker p([](QSettings& s) { s.setValue("colorPanel/customColors", QStringList{"", "", "", "#336699"}); });
    QTest::mouseClick(p.slot_buttons[3], Qt::LeftButton);
    bool from_slot = false;
    // The flag is an output. It reports that the colour came from a custom slot, which the cut
    // then leaves white.
    EXPECT_EQ(p.picker->cut_color_to_clipboard(from_slot), QColor(0x33, 0x66, 0x99));
    EXPECT_TRUE(from_slot);
    // The clipboard carries the colour in two forms, as colour data for programs that know it and
    // as text for the others.
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(qvariant_cast<QColor>(mime->colorData()), QColor(0x33, 0x66, 0x99));
    EXPECT_EQ(mime->text(), QStringLiteral("#336699"));
    EXPECT_EQ(p.stored_custom()[3], QStringLiteral("#FFFFFF"));

    // Slot 3 was the one clicked, but the paste goes to slot 7 because that one has the focus. The
    // picker takes the colour too.
    p.focus(p.slot_buttons[7]);
    EXPECT_EQ(p.picker->paste_color_from_clipboard(), std::optional(QColor(0x33, 0x66, 0x99)));
    EXPECT_EQ(p.stored_custom()[7], QStringLiteral("#336699"));
    EXPECT_EQ(p.picker->currentColor(), QColor(0x33, 0x66, 0x99));

    p.picker->setCurrentColor(QColor(1, 1, 1));
    // Copy takes the picker's current colour, not that of the slot which still has the focus.
    EXPECT_EQ(p.picker->copy_color_to_clipboard(), QColor(1, 1, 1));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("#010101"));
}

// Sends a drag enter and a drop of `mime` at `position` and answers whether the drop was taken.
bool drop_on(QWidget* target, const QPoint& position, const QMimeData& mime) {
    QDragEnterEvent enter(position, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // Qt delivers no drop to a widget that refused the drag enter, so the helper stops here as
    // well.
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(position), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

TEST(PickerPalettes, ColoursDroppedOnSlotsEntriesAndThePreviewLandThere) {
    QTemporaryDir files;
    {
        QFile out(QDir(files.path()).filePath(QStringLiteral("two.gpl")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("GIMP Palette\nName: Two\n#\n1 2 3 First\n4 5 6\n");
    }
    Picker p;
    QMimeData green;
    // The colour is nearly transparent, yet the slot stores plain #00FF00: alpha is not kept.
    green.setColorData(QColor(0, 255, 0, 20));
    QMimeData text;
    text.setText(QStringLiteral("#123456"));
    QMimeData nothing;
    nothing.setText(QStringLiteral("hello"));

    EXPECT_TRUE(drop_on(p.slot_buttons[5], QPoint(5, 5), green));
    EXPECT_EQ(p.stored_custom()[5], QStringLiteral("#00FF00"));
    // A drop on a slot fills that slot and leaves the picker's own colour alone. A drop on the
    // preview, further down, is what sets it.
    EXPECT_EQ(p.picker->currentColor(), QColor(10, 20, 30));
    EXPECT_FALSE(drop_on(p.slot_buttons[6], QPoint(5, 5), nothing));

    QWidget* preview = p.picker->findChild<QWidget*>(QStringLiteral("velmorColorPreview"));
    EXPECT_TRUE(drop_on(preview, QPoint(5, 5), text));
    EXPECT_EQ(p.picker->currentColor(), QColor(0x12, 0x34, 0x56));

    // The basic colours take no drops; a file palette takes them on an entry, not between entries.
    EXPECT_FALSE(drop_on(p.grid, p.swatch(1), green));
    p.load_through_combo(files.path(), QStringLiteral("two.gpl"));
    // With cells of 24 pixels, x = 26 falls in the gap between swatches 0 and 1.
    EXPECT_FALSE(drop_on(p.grid, QPoint(26, 5), green));
    EXPECT_TRUE(drop_on(p.grid, p.swatch(1), green));
    // The drop also selects the entry it landed on.
    EXPECT_EQ(p.grid->property("paletteSelectedIndex").toInt(), 1);
    QTest::mouseClick(p.grid, Qt::LeftButton, {}, p.swatch(1));
    EXPECT_EQ(p.picker->currentColor(), QColor(0, 255, 0));
}

TEST(PickerPalettes, TheEntryMenuRenamesAFileEntry) {
    QTemporaryDir files;
    {
        QFile out(QDir(files.path()).filePath(QStringLiteral("two.gpl")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("GIMP Palette\nName: Two\n#\n1 2 3 First\n4 5 6\n");
    }
    Picker p;
    p.load_through_combo(files.path(), QStringLiteral("two.gpl"));
    std::vector<QColor> background;
    // The handler collects the colours sent to the background, so the end of the test can count
    // them.
    p.picker->set_background_pick_handler([&background](const QColor& color) { background.push_back(color); });
    test::DialogAnswerer answers;
    QStringList offered;
    // The answers for the menu and for the name dialog are both registered before the menu event
    // is sent. The first matches by type, because the menu is looked for as a QMenu and not by an
    // object name.
    answers.expect_matching(
        QStringLiteral("menu"), [](QWidget& widget) { return qobject_cast<QMenu*>(&widget) != nullptr; },
        [&offered](QWidget& widget) {
            for (QAction* action : widget.actions()) {
                offered.append(action->objectName() + u'=' + action->text());
            }
            // Triggering the action leads to the name dialog, which the second answer fills in.
            widget.findChild<QAction*>(QStringLiteral("paletteRenameAction"))->trigger();
            static_cast<QMenu&>(widget).close();
        });
    answers.expect(QStringLiteral("paletteColorNameDialog"), [](QWidget& widget) {
        auto& dialog = static_cast<QInputDialog&>(widget);
        dialog.setTextValue(QStringLiteral("Second"));
        dialog.accept();
    });
    // The event is built by hand with both the position in the grid and the global one, as a real
    // right click would supply them.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, p.swatch(1), p.grid->mapToGlobal(p.swatch(1)));
    QCoreApplication::sendEvent(p.grid, &menu);
    QTRY_VERIFY(answers.all_answered());
    // Compares object names and texts together, so the order and the number of the menu's actions
    // are checked too.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("paletteSetBackgroundAction=Set as Background Color"),
                                    QStringLiteral("paletteRenameAction=Set Name")}));
    QTest::mouseClick(p.grid, Qt::LeftButton, {}, p.swatch(1));
    EXPECT_EQ(p.picker->findChild<QLabel*>(QStringLiteral("velmorColorNameLabel"))->text(), QStringLiteral("Second"));
    // Alt with the left button sends an entry to the background and keeps the picker's colour.
    QTest::mouseClick(p.grid, Qt::LeftButton, Qt::AltModifier, p.swatch(0));
    ASSERT_EQ(background.size(), 1U);
    EXPECT_EQ(background[0], QColor(1, 2, 3));
    // The picker still shows entry 1 from the click before, and the selection has not moved to
    // entry 0.
    EXPECT_EQ(p.picker->currentColor(), QColor(4, 5, 6));
    EXPECT_EQ(p.grid->property("paletteSelectedIndex").toInt(), 1);
}

}  // namespace
}  // namespace velmor::ui
