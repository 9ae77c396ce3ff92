// The Layer Style dialog's contour pickers, opened through the real window's
// Layer menu: how a curve is shown (preset, saved contour or Custom), the
// curve editor with live preview and its Cancel, the library commands with
// the window's contour library, SHC files written here byte by byte, and one
// picker edited over several selected layers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/color/style_contour.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/presets/shc_file.h"
#include "layer_style_dialog_driving.h"
#include "support/dialog_child.h"
#include "support/file_dialog_answers.h"
#include "support/layer_fixtures.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/appearance/layer_style_dialog.h"
#include "ui/presets/contour_dialogs.h"
#include "ui/presets/contour_graph_widget.h"
#include "ui/presets/contour_library.h"
#include "ui/presets/contour_picker.h"
#include "ui/window/main_window.h"
#include "ui/window/style_contour_libraries.h"

namespace velmor::ui {
namespace {

using style_dialog_test::part;
using style_dialog_test::press;
using style_dialog_test::trigger_entry;
using test::DialogAnswerer;

// Drives the contour pickers as a user would, while the tests watch the picker, the contour
// library and the open document together. A test puts contours into layer styles, then hands run()
// a callback that works inside the open Layer Style dialog and must close it. Dialogs opened from
// there, such as the curve editor, the name prompt and file choosers, are answered by a
// DialogAnswerer, whose answers have to be registered before the click or command that opens them.
// Results are read from the live document through style(), during the dialog for the preview and
// after run() for what was kept.
QComboBox& combo(QWidget& dialog, const char* name) { return part<QComboBox>(dialog, QString::fromLatin1(name)); }

// The lookup result is dereferenced at once, so the id must be one of the built-in presets.
StyleContour preset(const char* id) { return find_builtin_contour_preset(std::string_view(id))->contour; }
// Points read as input, output, corner: the curve climbs from 0 to 255 at input 128, turns there
// in a corner, and falls back to 0. The name can be varied to show that matching goes by shape.
StyleContour ridge(const char* name = "Ridge") {
    return StyleContour{name, {{0, 0, false}, {128, 255, true}, {255, 0, false}}};
}
// Tests use this shape where a picker should find no match and fall back to Custom, so it must
// stay different from the built-in presets.
StyleContour bump() { return StyleContour{"Bump", {{0, 0, false}, {64, 200, false}, {255, 40, false}}}; }

// Names play no part in the comparison: the rename test ends with a contour called "Crest" that
// must still equal ridge(), which is called "Ridge".
bool same_curve(const StyleContour& a, const StyleContour& b) { return style_contours_same_shape(a, b); }

std::vector<QString> item_data(const QComboBox& box) {
    std::vector<QString> data;
    for (int i = 0; i < box.count(); ++i) {
        data.push_back(box.itemData(i).toString());
    }
    return data;
}

bool has_separator(const QComboBox& box) {
    for (int i = 0; i < box.count(); ++i) {
        // QComboBox marks an inserted separator by storing the text "separator" under this role,
        // so it can be told from an ordinary item without relying on its label or data.
        if (box.itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator")) {
            return true;
        }
    }
    return false;
}

// Instances of one kind are numbered from 0, so drop_shadow with index 1 is the second drop
// shadow. When nothing matches, the failure is recorded but the caller carries on with the row
// that was already current.
void select_row(QWidget& dialog, LayerStyleEffectKind kind, int index = 0) {
    auto& list = part<QListWidget>(dialog, QStringLiteral("layerStyleCategoryList"));
    for (int row = 0; row < list.count(); ++row) {
        QListWidgetItem* item = list.item(row);
        if (item->data(effect_kind_role).toInt() == static_cast<int>(kind) &&
            item->data(instance_index_role).toInt() == index) {
            list.setCurrentItem(item);
            return;
        }
    }
    ADD_FAILURE() << "no row of kind " << static_cast<int>(kind);
}

// Triggers one command of the picker's Library menu, as its entry does.
void library_command(QWidget& dialog, const char* combo_name, const char* action) {
    // The menu is found by the picker's own object name plus a suffix:
    // "layerStyleSatinContourCombo" leads to "layerStyleSatinContourComboLibraryMenu".
    auto& menu = part<QMenu>(dialog, QString::fromLatin1(combo_name) + QStringLiteral("LibraryMenu"));
    // The menu is never popped up here, so the signal is sent by hand. It must come before the
    // lookup, because code that refreshes the entries and their enabled state listens for it.
    emit menu.aboutToShow();
    auto* found = menu.findChild<QAction*>(QString::fromLatin1(action));
    ASSERT_NE(found, nullptr) << action;
    // Triggering a disabled action does nothing, so without this check a test would go on as if
    // the command had run. A failed assertion leaves only this helper, not the calling test.
    ASSERT_TRUE(found->isEnabled()) << action;
    found->trigger();
}

void press_ok(QWidget& dialog) { dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); }

// Types a percent into the editor's input field for the selected point.
void type_input(QWidget& editor, int percent) {
    auto& input = test::dialog_child<QSpinBox>(editor, "contourEditorInputSpin");
    input.setFocus();
    // Selecting the old text makes the typed digits replace it; otherwise they would be inserted
    // next to the value already there.
    input.selectAll();
    QTest::keyClicks(&input, QString::number(percent));
    // Tab moves the focus away, which makes the spin box finish the edit and take the typed value.
    QTest::keyClick(&input, Qt::Key_Tab);
}

// SHC bytes laid out by hand: big-endian, "8BFS", version 1, the count, then
// per contour its UTF-16 name, u16 2, the points (output, input) and their
// smooth flags, and 8 zero bytes.
QByteArray shc_bytes(const std::vector<StyleContour>& contours) {
    // Built from a C string, the array holds just the four letters; the terminating zero is not
    // part of it.
    QByteArray out("8BFS");
    // Writes the high byte first and drops anything above 16 bits: 0x0102 becomes the bytes 01 02.
    const auto u16 = [&out](unsigned v) {
        out.append(static_cast<char>((v >> 8) & 0xFF));
        out.append(static_cast<char>(v & 0xFF));
    };
    const auto u32 = [&](std::uint32_t v) {
        u16(v >> 16);
        u16(v & 0xFFFF);
    };
    u16(1);
    // This ends a 10-byte header: 4 for the signature, 2 for the version and 4 for the count.
    // "Peak" and "Bump", with three points each, add 45 bytes apiece, so two.shc comes to 100
    // bytes.
    u32(static_cast<std::uint32_t>(contours.size()));
    for (const StyleContour& c : contours) {
        const QString name = QString::fromStdString(c.name);
        u32(2);
        // The length includes the zero unit written after the name, so "Peak" is stored as 5.
        // Changing one without the other would shift all that follows.
        u32(static_cast<std::uint32_t>(name.size() + 1));
        for (const QChar unit : name) {
            u16(unit.unicode());
        }
        u16(0);
        u16(2);
        u16(static_cast<unsigned>(c.points.size()));
        for (const StyleContourPoint& p : c.points) {
            // Output goes before input, the reverse of the order in StyleContourPoint. The casts
            // cut off fractions, so only contours with whole coordinates, like ridge() and bump(),
            // come back unchanged.
            u16(static_cast<unsigned>(p.y));
            u16(static_cast<unsigned>(p.x));
        }
        for (const StyleContourPoint& p : c.points) {
            // The file flags smooth points while the model flags corners, hence the inversion:
            // ridge() gives 0, 1, 0 in the model and 1, 0, 1 here.
            out.append(p.corner ? '\0' : '\1');
        }
        out.append(QByteArray(8, '\0'));
    }
    return out;
}

// Holds one window with a two-layer document. The members initialise in the order they are
// declared: window needs harness, and library needs window, so this order must be kept.
struct ContourPickersWindow : testing::Test {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    ContourLibrary& library = window_contour_library(window);

    ContourPickersWindow() {
        Document document(16, 16, PixelFormat::rgba8());
        // Ids 3 and 4 are what the tests pass to style(), give_drop_shadows() and run(); 3 is the
        // default and the active layer.
        for (const std::uint64_t id : {3U, 4U}) {
            Layer layer = test::placed_layer(id, test::solid_rgba8(8, 8, 200, 10, 10), 4, 4);
            layer.set_name(id == 3 ? "Layer 1" : "Layer 2");
            document.layers().push_back(std::move(layer));
        }
        document.set_active_layer(3);
        harness.add_document(std::move(document));
    }
    // Looks the layer up in the window's document on each call and returns a live reference, so a
    // test can see preview changes while the dialog is still open. The id must exist, as the
    // result is not checked for null.
    LayerStyle& style(std::uint64_t id = 3) { return window.document().find_layer(id)->layer_style(); }
    // Replaces the layer's drop shadows. The position in the list becomes the instance index that
    // select_row() looks for, so the second contour given belongs to index 1. The list is taken by
    // value so that its contours can be moved out.
    void give_drop_shadows(std::uint64_t id, std::vector<StyleContour> contours) {
        style(id).drop_shadows.clear();
        for (StyleContour& c : contours) {
            LayerDropShadow shadow;
            shadow.enabled = true;
            shadow.contour = std::move(c);
            style(id).drop_shadows.push_back(shadow);
        }
    }

    // Selects the layers, opens the dialog through the named menu entry and returns once drive has
    // run and the dialog has gone. The layer list must not be empty, since its front is used.
    // drive has to press Ok or Cancel itself; if it leaves the dialog open, the second wait fails
    // after 5 seconds.
    void run(const std::vector<std::uint64_t>& layers, const char* entry, const std::function<void(QDialog&)>& drive,
             DialogAnswerer* outer = nullptr) {
        window.select_layers_in_layer_list(layers, layers.front(), false);
        DialogAnswerer own;
        DialogAnswerer& answers = outer != nullptr ? *outer : own;
        bool driven = false;
        // Registered before the menu entry is triggered, so that the answer is ready when the
        // dialog appears. The callback refers to locals of this function, which the waits below
        // keep alive until it has run.
        answers.expect(QStringLiteral("velmorLayerStyleDialog"), [&](QWidget& dialog) {
            drive(static_cast<QDialog&>(dialog));
            // An ASSERT that fails inside drive returns only from drive, so this flag is still set
            // and the first wait ends. The second wait then reports the dialog that was left open.
            driven = true;
        });
        trigger_entry(window, entry);
        ASSERT_TRUE(QTest::qWaitFor([&] { return driven; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return DialogAnswerer::find_visible(QStringLiteral("velmorLayerStyleDialog")) == nullptr; }, 5000));
        // Lets events still queued from closing the dialog run before the caller inspects the
        // document.
        QApplication::processEvents();
    }
};

TEST_F(ContourPickersWindow, ACurveShowsAsItsPresetItsSavedContourOrCustom) {
    // Two entries with the same shape create a tie, and the separate ids show which one the picker
    // chose. An empty id would mean that nothing was added.
    const QString first = library.add_contour("Saved ridge", ridge());
    const QString second = library.add_contour("Same again", ridge());
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    // Moving each input by 0.00005 and changing the name must still give the cone preset, so
    // recognition goes by shape, with a small tolerance, and not by name or exact numbers.
    StyleContour near_cone = preset("contour.cone");
    for (StyleContourPoint& p : near_cone.points) {
        p.x += 0.00005F;
    }
    near_cone.name = "Whatever";
    // A contour without points counts as the straight line, so its picker is expected to show
    // contour.linear rather than Custom.
    const StyleContour line{"Line", {}};
    // Equal curves: the first in library order is the one shown.
    const QString shown = library.entries().front().id;
    // Taken from the library's own order instead of using `second`, so the test does not assume
    // that entries are kept in the order they were added.
    const QString last = library.entries().back().id;
    give_drop_shadows(3, {near_cone});
    LayerInnerShadow inner;
    inner.enabled = true;
    inner.contour = ridge("Named otherwise");
    style().inner_shadows = {inner};
    LayerSatin satin;
    satin.enabled = true;
    satin.contour = bump();
    style().satins = {satin};
    LayerOuterGlow glow;
    glow.enabled = true;
    glow.contour = line;
    style().outer_glows = {glow};
    run({3}, "layerMenuStyleDropShadowAction", [&](QDialog& dialog) {
        struct Case {
            const char* combo;
            QString selected;
            bool custom_first;
        };
        const Case cases[] = {
            {"layerStyleDropShadowContourCombo", "contour.cone", false},
            {"layerStyleInnerShadowContourCombo", "user:" + shown, false},
            {"layerStyleSatinContourCombo", "custom", true},
            {"layerStyleOuterGlowContourCombo", "contour.linear", false},
        };
        for (const Case& c : cases) {
            QComboBox& box = combo(dialog, c.combo);
            EXPECT_EQ(box.currentData().toString(), c.selected) << c.combo;
            // Custom is a temporary first item: it may exist only while the effect's curve matches
            // neither a preset nor a saved contour. Here that is true of the satin alone, which
            // uses bump().
            EXPECT_EQ(box.itemData(0).toString() == "custom", c.custom_first) << c.combo;
            EXPECT_EQ(box.findData("custom") >= 0, c.custom_first) << c.combo;
            EXPECT_TRUE(has_separator(box)) << c.combo;
            // Saved contours come after the presets, so the last library entry must also be the
            // last item of each list.
            EXPECT_EQ(box.itemData(box.count() - 1).toString(), "user:" + last) << c.combo;
        }
        EXPECT_EQ(combo(dialog, "layerStyleSatinContourCombo").itemText(0), "Custom");
        EXPECT_EQ(item_data(combo(dialog, "layerStyleDropShadowContourCombo"))[0], "contour.linear");
        press(dialog, QDialogButtonBox::Ok);
    });
    // Pressing Ok without touching a picker must not alter a curve, whether it was shown as
    // Custom, as a saved contour or as a preset.
    EXPECT_TRUE(same_curve(style().satins[0].contour, bump()));
    EXPECT_TRUE(same_curve(style().inner_shadows[0].contour, ridge()));
    EXPECT_TRUE(same_curve(style().drop_shadows[0].contour, preset("contour.cone")));
}

TEST_F(ContourPickersWindow, AnEmptyLibraryListsNoSeparatorAndEveryPickerHasItsButtons) {
    give_drop_shadows(3, {preset("contour.gaussian")});
    run({3}, "layerMenuStyleDropShadowAction", [&](QDialog& dialog) {
        for (const char* name :
             {"layerStyleBevelGlossContourCombo", "layerStyleBevelContourCombo", "layerStyleDropShadowContourCombo",
              "layerStyleInnerShadowContourCombo", "layerStyleInnerGlowContourCombo", "layerStyleOuterGlowContourCombo",
              "layerStyleSatinContourCombo"}) {
            QComboBox& box = combo(dialog, name);
            EXPECT_FALSE(has_separator(box)) << name;
            // Only the drop shadow was given a contour, yet all seven pickers must have the same
            // length, so none may have gained a Custom item or a saved contour.
            EXPECT_EQ(box.count(), 12) << name;
            EXPECT_EQ(box.iconSize(), QSize(32, 24)) << name;
            const QString base = QString::fromLatin1(name);
            auto& edit = part<QPushButton>(dialog, base + "EditButton");
            auto& lib = part<QPushButton>(dialog, base + "LibraryButton");
            EXPECT_EQ(edit.parentWidget(), box.parentWidget()) << name;
            EXPECT_TRUE(lib.isEnabled()) << name;
            auto& menu = part<QMenu>(dialog, base + "LibraryMenu");
            emit menu.aboutToShow();
            // Rename, Delete and Save need a saved contour to work on and are disabled while the
            // library is empty. New stays enabled because it needs none.
            EXPECT_FALSE(menu.findChild<QAction*>("contourLibraryRenameAction")->isEnabled()) << name;
            EXPECT_FALSE(menu.findChild<QAction*>("contourLibraryDeleteAction")->isEnabled()) << name;
            EXPECT_FALSE(menu.findChild<QAction*>("contourLibrarySaveAction")->isEnabled()) << name;
            EXPECT_TRUE(menu.findChild<QAction*>("contourLibraryNewAction")->isEnabled()) << name;
        }
        EXPECT_EQ(combo(dialog, "layerStyleDropShadowContourCombo").currentData().toString(), "contour.gaussian");
        press(dialog, QDialogButtonBox::Cancel);
    });
}

TEST_F(ContourPickersWindow, APressOnTheCurveOpensTheEditorAndFurtherRightTheList) {
    give_drop_shadows(3, {preset("contour.cone")});
    run({3}, "layerMenuStyleDropShadowAction", [&](QDialog& dialog) {
        // The cast is there to reach popup(), which tells whether the drop-down list is showing.
        auto& box = static_cast<ContourPickerCombo&>(combo(dialog, "layerStyleDropShadowContourCombo"));
        // The presses below go to x = 41 and x = 60, so the box must be wide enough for both to
        // land well inside it.
        ASSERT_GT(box.width(), 80);
        const int middle = box.height() / 2;
        DialogAnswerer editor;
        int opened = 0;
        editor.expect("contourEditorDialog", [&](QWidget& d) {
            ++opened;
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        // Only a press is sent, since the press and not the full click should open the editor. x =
        // 41 still belongs to the curve, while x = 60 further down must already open the list.
        QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier, QPoint(41, middle));
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened == 1; }, 5000));
        QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier, QPoint(41, middle));
        // The popup may not have been created at all yet, so null counts as closed.
        EXPECT_TRUE(box.popup() == nullptr || !box.popup()->isVisible());
        // A right press never edits; a disabled picker ignores presses.
        QTest::mousePress(&box, Qt::RightButton, Qt::NoModifier, QPoint(5, middle));
        QTest::mouseRelease(&box, Qt::RightButton, Qt::NoModifier, QPoint(5, middle));
        box.setEnabled(false);
        QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(5, middle));
        box.setEnabled(true);
        // An editor opened with a delay would appear only once events are processed; without this
        // the count could still read 1 by being checked too early.
        QApplication::processEvents();
        EXPECT_EQ(opened, 1);
        QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(60, middle));
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.popup() != nullptr && box.popup()->isVisible(); }, 5000));
        box.hidePopup();
        EXPECT_EQ(opened, 1);
        press(dialog, QDialogButtonBox::Cancel);
    });
}

TEST_F(ContourPickersWindow, CancelInTheEditorPutsBackTheSelectionAndThePreview) {
    give_drop_shadows(3, {preset("contour.cone")});
    run({3}, "layerMenuStyleDropShadowAction", [&](QDialog& dialog) {
        QComboBox& box = combo(dialog, "layerStyleDropShadowContourCombo");
        // Editing adds a Custom item for a while, so an equal count after Cancel shows that it was
        // taken out again.
        const int items = box.count();
        DialogAnswerer editor;
        bool answered = false;
        editor.expect("contourEditorDialog", [&](QWidget& d) {
            // Two edits in a row mean that Cancel has to return to the curve from before the
            // editor opened, not merely undo the latest step.
            type_input(d, 20);
            type_input(d, 30);
            EXPECT_EQ(box.currentData().toString(), "custom");
            // The picker is checked at once but the document is polled, which allows the preview
            // to arrive a little later.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return !same_curve(style().drop_shadows[0].contour, preset("contour.cone")); }, 5000));
            QTest::keyClick(&d, Qt::Key_Escape);
            answered = true;
        });
        part<QPushButton>(dialog, "layerStyleDropShadowContourComboEditButton").click();
        // The flag is read straight after click(), so this test relies on the click not returning
        // before the editor has been answered.
        ASSERT_TRUE(answered);
        EXPECT_EQ(box.currentData().toString(), "contour.cone");
        EXPECT_EQ(box.count(), items);
        // Checked while the style dialog is still open: the editor's Cancel alone must undo the
        // preview. The Ok that follows must then not bring the dropped curve back.
        EXPECT_TRUE(same_curve(style().drop_shadows[0].contour, preset("contour.cone")));
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(same_curve(style().drop_shadows[0].contour, preset("contour.cone")));
}

TEST_F(ContourPickersWindow, OkInTheEditorKeepsTheEditedCurve) {
    give_drop_shadows(3, {preset("contour.linear")});
    StyleContour edited;
    run({3}, "layerMenuStyleDropShadowAction", [&](QDialog& dialog) {
        DialogAnswerer editor;
        editor.expect("contourEditorDialog", [&](QWidget& d) {
            type_input(d, 25);
            // Copied before Ok is pressed, while the editor and its graph widget are still there
            // to be read.
            edited = test::dialog_child<ContourGraphWidget>(d, "contourEditorGraph").contour();
            press_ok(d);
        });
        part<QPushButton>(dialog, "layerStyleDropShadowContourComboEditButton").click();
        EXPECT_TRUE(editor.all_answered());
        EXPECT_EQ(combo(dialog, "layerStyleDropShadowContourCombo").currentData().toString(), "custom");
        press(dialog, QDialogButtonBox::Ok);
    });
    // The straight line has two points, so still having two shows that typing moved the selected
    // point and did not add another.
    ASSERT_EQ(edited.points.size(), 2u);
    EXPECT_TRUE(same_curve(style().drop_shadows[0].contour, edited));
    // Guards the check above: had the typing changed nothing, the edited curve would equal the
    // preset and the comparison would prove little.
    EXPECT_FALSE(same_curve(edited, preset("contour.linear")));
}

// Answers the name prompt with `typed` (empty: Cancel); `proposed` receives the
// offered name.
void answer_name(DialogAnswerer& answers, const QString& typed, QString* proposed = nullptr) {
    // The callback runs after this function has returned, so the text is captured by copy. The
    // string behind `proposed` belongs to the caller and must live until the prompt is answered.
    answers.expect("layerStyleContourNameDialog", [typed, proposed](QWidget& dialog) {
        auto& edit = test::dialog_child<QLineEdit>(dialog, "contourNameEdit");
        if (proposed != nullptr) {
            *proposed = edit.text();
        }
        if (typed.isEmpty()) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
            return;
        }
        edit.setText(typed);
        press_ok(dialog);
    });
}

// Returns the first entry with that name, or null. The pointer leads into the library's own
// entries, so fetch it again after the library changes instead of keeping it.
const ContourLibraryEntry* entry_named(const ContourLibrary& library, const QString& name) {
    for (const ContourLibraryEntry& entry : library.entries()) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

TEST_F(ContourPickersWindow, NewContourProposesTheNextNumberStartsStraightAndIsListedEverywhere) {
    for (int i = 0; i < 4; ++i) {
        ASSERT_FALSE(
            library
                .add_contour(QStringLiteral("Kept %1").arg(i),
                             StyleContour{"", {{0, 0, false}, {255, 40.0F + 30.0F * static_cast<float>(i), false}}})
                .isEmpty());
    }
    give_drop_shadows(3, {preset("contour.cone")});
    StyleContour drawn;
    run({3}, "layerMenuStyleDropShadowAction", [&](QDialog& dialog) {
        QComboBox& box = combo(dialog, "layerStyleDropShadowContourCombo");
        // The name prompt cancelled: nothing happens.
        {
            // The block ends this answerer's life before the next one is set up, so answers for
            // the same prompt cannot mix between steps.
            DialogAnswerer answers;
            QString proposed;
            answer_name(answers, QString(), &proposed);
            library_command(dialog, "layerStyleDropShadowContourCombo", "contourLibraryNewAction");
            EXPECT_TRUE(answers.all_answered());
            // The entries are called Kept 0 to Kept 3, so the 5 follows from there being four of
            // them, not from a number in their names.
            EXPECT_EQ(proposed, "Contour 5");
            EXPECT_EQ(library.entries().size(), 4u);
            EXPECT_EQ(box.currentData().toString(), "contour.cone");
        }
        // The editor cancelled: the library and the picker stay as they were.
        {
            DialogAnswerer answers;
            answer_name(answers, "Dropped");
            // The name is asked for before the editor opens, so accepting the prompt must not yet
            // create an entry; only Ok in the editor may do that.
            answers.expect("contourEditorDialog", [&](QWidget& editor) {
                type_input(editor, 40);
                QTest::keyClick(&editor, Qt::Key_Escape);
            });
            library_command(dialog, "layerStyleDropShadowContourCombo", "contourLibraryNewAction");
            EXPECT_TRUE(answers.all_answered());
            EXPECT_EQ(library.entries().size(), 4u);
            EXPECT_EQ(box.currentData().toString(), "contour.cone");
            EXPECT_NE(box.itemData(0).toString(), "custom");
        }
        DialogAnswerer answers;
        answer_name(answers, "Ridge");
        answers.expect("contourEditorDialog", [&](QWidget& editor) {
            EXPECT_EQ(editor.windowTitle(), "New Contour: Ridge");
            EXPECT_EQ(editor.findChild<QPushButton*>("contourEditorSaveAsNewButton"), nullptr);
            const StyleContour start = test::dialog_child<ContourGraphWidget>(editor, "contourEditorGraph").contour();
            // The new contour starts from the straight line even though the effect currently has
            // the cone, so the effect's own curve is not the starting point.
            EXPECT_TRUE(same_curve(start, straight_line_contour()));
            type_input(editor, 30);
            drawn = test::dialog_child<ContourGraphWidget>(editor, "contourEditorGraph").contour();
            press_ok(editor);
        });
        library_command(dialog, "layerStyleDropShadowContourCombo", "contourLibraryNewAction");
        EXPECT_TRUE(answers.all_answered());
        ASSERT_EQ(library.entries().size(), 5u);
        const ContourLibraryEntry* made = entry_named(library, "Ridge");
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(box.currentData().toString(), "user:" + made->id);
        EXPECT_NE(box.itemData(0).toString(), "custom");
        // The new entry must also turn up in pickers whose effects were not touched, because they
        // list the same library.
        EXPECT_GE(combo(dialog, "layerStyleSatinContourCombo").findData("user:" + made->id), 0);
        EXPECT_GE(combo(dialog, "layerStyleBevelGlossContourCombo").findData("user:" + made->id), 0);
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(same_curve(style().drop_shadows[0].contour, drawn));
    // The effect takes over the new entry's name along with its curve.
    EXPECT_EQ(style().drop_shadows[0].contour.name, "Ridge");
}

TEST_F(ContourPickersWindow, RenameAndDeleteKeepEveryEffectsCurve) {
    const QString id = library.add_contour("Saved ridge", ridge());
    ASSERT_FALSE(id.isEmpty());
    give_drop_shadows(3, {ridge("Saved ridge")});
    LayerSatin satin;
    satin.enabled = true;
    // Both effects use the saved shape, so a command given through one picker can be checked in
    // the other.
    satin.contour = ridge("Saved ridge");
    style().satins = {satin};
    run({3}, "layerMenuStyleDropShadowAction", [&](QDialog& dialog) {
        QComboBox& shadow = combo(dialog, "layerStyleDropShadowContourCombo");
        QComboBox& satin_box = combo(dialog, "layerStyleSatinContourCombo");
        ASSERT_EQ(shadow.currentData().toString(), "user:" + id);
        DialogAnswerer answers;
        QString proposed;
        answer_name(answers, "Crest", &proposed);
        library_command(dialog, "layerStyleDropShadowContourCombo", "contourLibraryRenameAction");
        EXPECT_TRUE(answers.all_answered());
        EXPECT_EQ(proposed, "Saved ridge");
        EXPECT_EQ(shadow.currentText(), "Crest");
        EXPECT_EQ(satin_box.currentText(), "Crest");
        // Renaming changes the label but keeps the id, so a picker's selection survives it.
        EXPECT_EQ(satin_box.currentData().toString(), "user:" + id);
        // Deleting turns the satin's entry into Custom with the same curve.
        library_command(dialog, "layerStyleSatinContourCombo", "contourLibraryDeleteAction");
        EXPECT_TRUE(library.entries().empty());
        for (QComboBox* box : {&shadow, &satin_box}) {
            EXPECT_EQ(box->currentData().toString(), "custom");
            EXPECT_EQ(box->currentIndex(), 0);
            // That was the only saved contour, so the separator has to go along with it.
            EXPECT_FALSE(has_separator(*box));
        }
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(same_curve(style().drop_shadows[0].contour, ridge()));
    EXPECT_TRUE(same_curve(style().satins[0].contour, ridge()));
    // The new name reached the effect's contour too, and it stays there after the library entry
    // has been deleted.
    EXPECT_EQ(style().drop_shadows[0].contour.name, "Crest");
}

TEST_F(ContourPickersWindow, ContoursAreLoadedFromAndSavedToShcFiles) {
    test::ScratchFolder scratch;
    const QString folder = QString::fromStdString(scratch.path().string());
    {
        QFile file(folder + "/two.shc");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(shc_bytes({ridge("Peak"), bump()}));
    }
    give_drop_shadows(3, {bump()});
    run({3}, "layerMenuStyleDropShadowAction", [&](QDialog& dialog) {
        QComboBox& box = combo(dialog, "layerStyleDropShadowContourCombo");
        ASSERT_EQ(box.currentData().toString(), "custom");
        {
            DialogAnswerer answers;
            answers.expect("layerStyleLoadContoursFileDialog", test::open_files_answer(folder, {"two.shc"}));
            library_command(dialog, "layerStyleDropShadowContourCombo", "contourLibraryLoadAction");
            EXPECT_TRUE(answers.all_answered());
        }
        ASSERT_EQ(library.entries().size(), 2u);
        const ContourLibraryEntry* loaded = entry_named(library, "Bump");
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(same_curve(loaded->contour, bump()));
        // Nobody picked this entry: the effect's curve was Custom until loading gave the library
        // an equal one, and the picker must then switch to it by itself.
        EXPECT_EQ(box.currentData().toString(), "user:" + loaded->id);
        EXPECT_NE(box.itemData(0).toString(), "custom");
        DialogAnswerer answers;
        // The chooser is accepted as it opens, and both contours are expected in the file, so it
        // has to start with both chosen. The file dialog comes after it, hence the order of the
        // answers.
        answers.expect("saveContoursDialog", [](QWidget& choose) { press_ok(choose); });
        answers.expect("layerStyleSaveContoursFileDialog", test::save_dialog_answer(folder + "/back.shc"));
        library_command(dialog, "layerStyleDropShadowContourCombo", "contourLibrarySaveAction");
        EXPECT_TRUE(answers.all_answered());
        press(dialog, QDialogButtonBox::Cancel);
    });
    QFile file(folder + "/back.shc");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Read by hand: the signature, version 1 and two contours.
    ASSERT_GE(bytes.size(), 10);
    EXPECT_EQ(bytes.left(4), QByteArray("8BFS"));
    // The length is given explicitly because the literal contains zero bytes, and a plain C string
    // would end at the first one. The bytes are version 00 01 and count 00 00 00 02.
    EXPECT_EQ(bytes.mid(4, 6), QByteArray("\0\1\0\0\0\2", 6));
    std::string error;
    const auto read = psd::read_shc(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())),
        error);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(read->contours.size(), 2u);
    std::vector<std::string> names{read->contours[0].name, read->contours[1].name};
    // Sorted first, so the test does not depend on the order in which the library writes its
    // contours.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Bump", "Peak"}));
}

TEST_F(ContourPickersWindow, OverSeveralLayersAContourEditTouchesOnlyThatInstance) {
    // The four starting contours all differ, so an edit that lands on the wrong layer or the wrong
    // instance shows up in the checks below.
    give_drop_shadows(3, {preset("contour.cone"), preset("contour.gaussian")});
    give_drop_shadows(4, {preset("contour.ring"), bump()});
    StyleContour edited;
    run({3, 4}, "layerMenuStyleDropShadowAction", [&](QDialog& dialog) {
        select_row(dialog, LayerStyleEffectKind::drop_shadow, 1);
        DialogAnswerer answers;
        answers.expect("contourEditorDialog", [&](QWidget& editor) {
            type_input(editor, 35);
            edited = test::dialog_child<ContourGraphWidget>(editor, "contourEditorGraph").contour();
            press_ok(editor);
        });
        part<QPushButton>(dialog, "layerStyleDropShadowContourComboEditButton").click();
        EXPECT_TRUE(answers.all_answered());
        press(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_EQ(style(3).drop_shadows.size(), 2u);
    ASSERT_EQ(style(4).drop_shadows.size(), 2u);
    // One edit gives both layers the same curve at index 1, although they started from different
    // ones, while index 0 keeps each layer's own.
    EXPECT_TRUE(same_curve(style(3).drop_shadows[1].contour, edited));
    EXPECT_TRUE(same_curve(style(4).drop_shadows[1].contour, edited));
    EXPECT_TRUE(same_curve(style(3).drop_shadows[0].contour, preset("contour.cone")));
    EXPECT_TRUE(same_curve(style(4).drop_shadows[0].contour, preset("contour.ring")));
}

TEST_F(ContourPickersWindow, OverSeveralLayersACancelledEditRecordsNothing) {
    give_drop_shadows(3, {preset("contour.cone"), preset("contour.gaussian")});
    give_drop_shadows(4, {preset("contour.ring"), bump()});
    run({3, 4}, "layerMenuStyleDropShadowAction", [&](QDialog& dialog) {
        select_row(dialog, LayerStyleEffectKind::drop_shadow, 1);
        DialogAnswerer answers;
        answers.expect("contourEditorDialog", [&](QWidget& editor) {
            // The preview can affect both layers, whose second shadows begin as gaussian and bump.
            // Cancel must give each its own curve back; writing the first layer's curve to both
            // would fail the bump check at the end.
            type_input(editor, 35);
            type_input(editor, 45);
            QTest::keyClick(&editor, Qt::Key_Escape);
        });
        part<QPushButton>(dialog, "layerStyleDropShadowContourComboEditButton").click();
        EXPECT_TRUE(answers.all_answered());
        // With differing values the picker shows the curve of layer 3, the first of the selected
        // layers.
        EXPECT_EQ(combo(dialog, "layerStyleDropShadowContourCombo").currentData().toString(), "contour.gaussian");
        // Ok rather than Cancel, so that an edit left over from the cancelled editor would be
        // applied and noticed.
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(same_curve(style(3).drop_shadows[1].contour, preset("contour.gaussian")));
    EXPECT_TRUE(same_curve(style(4).drop_shadows[1].contour, bump()));
    EXPECT_TRUE(same_curve(style(4).drop_shadows[0].contour, preset("contour.ring")));
}

}  // namespace
}  // namespace velmor::ui
