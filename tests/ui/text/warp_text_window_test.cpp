// Warp Text in the shown window: the dialog from Type > Warp Text... and from
// the Type options bar's Warp button, its live preview on the layer, the one
// "Warp Text" step, removing a warp, the refusals, resuming the editor with
// its selection, editing and outlining warped text, and Image Size over
// rotated text. The dialog itself: its initial values, enabling and previews.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/edit/resample.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/vector/text_warp.h"
#include "core/vector/vector_content.h"
#include "support/qt_print.h"
#include "support/type_tool_input.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/session/document_session.h"
#include "ui/text/text_layer_render.h"
#include "ui/text/text_outlines.h"
#include "ui/text/text_warp_render.h"
#include "ui/text/warp_text_dialog.h"

namespace velmor::ui {
namespace {

using Metadata = std::map<std::string, std::string>;

// Gives a missing key the readable value "<absent>", so a test can tell it apart from a key stored
// with empty text, and the lookup adds nothing to the layer's metadata.
[[nodiscard]] std::string meta(const Layer& layer, const char* key) {
    const auto it = layer.metadata().find(key);
    return it == layer.metadata().end() ? std::string("<absent>") : it->second;
}

// A point text layer drawn from its metadata at (x, y).
Layer drawn_text(Document& document, Metadata metadata, int x, int y) {
    // The id comes from the document, but the layer is not added to it here. The caller decides
    // where it goes, at the top level or inside a group.
    Layer text(document.allocate_layer_id(), "Words", LayerKind::text);
    text.metadata() = std::move(metadata);
    std::optional<RenderedTextPixels> rendered = render_text_layer_from_metadata(text);
    EXPECT_TRUE(rendered && !rendered->pixels.empty());
    // The size is read before the buffer is moved into the layer; afterwards the rendered copy can
    // no longer be asked for it.
    const int w = rendered->pixels.width();
    const int h = rendered->pixels.height();
    text.set_pixels(std::move(rendered->pixels));
    text.set_bounds(Rect{x, y, w, h});
    // The stored placement is the identity matrix plus a translation to the bounds' origin, in the
    // order m11, m12, m21, m22, dx, dy. Both must name the same point, or a redraw from metadata
    // would put the text somewhere else.
    text.metadata()["velmor.text.transform"] =
        serialize_layer_affine_transform({1.0, 0.0, 0.0, 1.0, static_cast<double>(x), static_cast<double>(y)});
    return text;
}

// The least metadata these tests draw from: the text, a font and size 40. Later checks rely on
// that size, for example 80 after the image is doubled.
Metadata words(const std::string& text = "Warp these words") {
    return {{"velmor.text", text}, {"velmor.text.font", "Liberation Sans"}, {"velmor.text.size", "40"}};
}

// Looks a control up by type and object name, so both have to match the dialog. The name is
// printed when the lookup fails.
template <typename T>
T& control(QWidget& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return *widget;
}

// Selects by the item's data, not its visible label, so a reworded label does not matter. An
// unknown id gives index -1, which leaves the combo with no selection.
void choose_style(QWidget& dialog, const char* id) {
    auto& combo = control<QComboBox>(dialog, "warpTextStyleCombo");
    combo.setCurrentIndex(combo.findData(QString::fromLatin1(id)));
}

// A click on a disabled button does nothing in Qt, so going through click() also requires the
// button to be usable.
void press(QWidget& dialog, QDialogButtonBox::StandardButton which) {
    dialog.findChild<QDialogButtonBox*>()->button(which)->click();
}

// A shown window holding one 800 by 500 document that the test fills. The accessors ask the window
// again on each call instead of keeping pointers, so they follow the active document through undo,
// dialogs and resizing. Tests hold on to layer ids and look the layer up again after a command.
class Workspace {
public:
    explicit Workspace(const std::function<void(Document&)>& fill) {
        Document document(800, 500, PixelFormat::rgba8());
        // The fill callback runs inside the constructor, before the document moves into the
        // window. Tests therefore capture ids there, which stay valid after the move.
        fill(document);
        harness_.add_document(std::move(document));
        // The editor and key input depend on focus, so the window is activated and waited for. The
        // wait's result is dropped, so a timeout does not fail the test by itself.
        window().activateWindow();
        (void)QTest::qWaitForWindowActive(&window());
        // At zoom 1.0 a document pixel matches a canvas unit, with no view scaling in between.
        canvas().set_zoom(1.0);
    }

    [[nodiscard]] MainWindow& window() { return harness_.window(); }
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    [[nodiscard]] Document& document() { return window().session().document; }
    // The id must belong to a layer in the document. Layers nested in a group are found as well,
    // which the Image Size test relies on.
    [[nodiscard]] Layer& layer(std::uint64_t id) { return *document().find_layer(id); }
    [[nodiscard]] QString status() { return window().statusBar()->currentMessage(); }
    // Tests compare this with a count taken just before the command, so steps recorded earlier do
    // not matter.
    [[nodiscard]] std::size_t undo_steps() { return window().session().history.undo_states.size(); }
    [[nodiscard]] QString undo_label() { return window().session().history.current_label; }
    [[nodiscard]] QTextEdit* editor() { return test::inline_text_editor(canvas()); }

    // Starts Warp Text from the menu entry (or the options bar button) and
    // answers its dialog; false when no dialog came.
    bool warp(const std::function<void(QWidget&)>& answer, bool from_button = false) {
        // The answer is registered before the command fires, because the dialog has to be answered
        // while the command is still running.
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("warpTextDialog"), answer);
        if (from_button) {
            // The Warp button belongs to the Type tool's options, so that tool is made active
            // before the button is looked up and expected to be enabled.
            window().activate_tool(CanvasTool::Type);
            auto* button = window().findChild<QPushButton*>(QStringLiteral("textWarpButton"));
            EXPECT_NE(button, nullptr);
            EXPECT_TRUE(button->isEnabled());
            button->click();
        } else {
            QAction* action = window().registered_action(QStringLiteral("type.warp_text"));
            EXPECT_NE(action, nullptr);
            action->trigger();
        }
        // Lets queued events run first, so the answer and what follows from it are finished before
        // the caller looks at the layer.
        QCoreApplication::processEvents();
        return answers.all_answered();
    }

private:
    test::WindowHarness harness_;
};

TEST(WarpTextCommand, TheTypeMenuBendsTheLayerInOneStepWithALivePreview) {
    std::uint64_t id = 0;
    Workspace w([&](Document& d) { id = d.add_layer(drawn_text(d, words(), 100, 100))->id(); });
    w.document().set_active_layer(id);
    const Rect flat = w.layer(id).bounds();
    const std::size_t steps = w.undo_steps();
    // Bounds read from the document's own layer while the dialog is still open: first after the
    // style is chosen, then after the bend is set to 60.
    std::vector<Rect> previewed;
    ASSERT_TRUE(w.warp([&](QWidget& dialog) {
        choose_style(dialog, "warpArc");
        previewed.push_back(w.layer(id).bounds());
        control<QSpinBox>(dialog, "warpTextBendSpin").setValue(60);
        previewed.push_back(w.layer(id).bounds());
        // The bend was set through the spin box, so the slider showing 60 proves that the two
        // controls are linked.
        EXPECT_EQ(control<QSlider>(dialog, "warpTextBendSlider").value(), 60);
        press(dialog, QDialogButtonBox::Ok);
    }));
    ASSERT_EQ(previewed.size(), 2u);
    // Arc bends the line up: the preview already shows a taller layer.
    EXPECT_GT(previewed[1].height, flat.height + 20);
    const Layer& bent = w.layer(id);
    const std::optional<TextWarp> warp = text_warp_from_layer(bent);
    ASSERT_TRUE(warp);
    EXPECT_EQ(warp->style, "warpArc");
    EXPECT_EQ(warp->orientation, "Hrzn");
    EXPECT_EQ(warp->bend, 60.0);
    // The stored warp also carries the text's left and right edges. Sixteen characters at size 40
    // must span more than 200, so edges left at zero would fail here.
    EXPECT_GT(warp->right - warp->left, 200.0);
    // Accepting must leave the layer as the last preview showed it, and the previews before it
    // must not add undo steps of their own.
    EXPECT_EQ(bent.bounds(), previewed[1]);
    EXPECT_EQ(w.undo_steps(), steps + 1);
    EXPECT_EQ(w.undo_label(), QStringLiteral("Warp Text"));
    EXPECT_EQ(w.status(), QStringLiteral("Warped text layer"));

    // Undo has to return to the state before the dialog opened, not to an intermediate preview:
    // the key is gone and the bounds are the flat ones.
    w.window().undo();
    EXPECT_EQ(meta(w.layer(id), "velmor.text.warp"), "<absent>");
    EXPECT_EQ(w.layer(id).bounds(), flat);
}

TEST(WarpTextCommand, WarpedTextConvertsToABentShape) {
    std::uint64_t id = 0;
    Workspace w([&](Document& d) { id = d.add_layer(drawn_text(d, words(), 100, 100))->id(); });
    w.document().set_active_layer(id);
    ASSERT_TRUE(w.warp([&](QWidget& dialog) {
        choose_style(dialog, "warpArch");
        control<QSpinBox>(dialog, "warpTextBendSpin").setValue(70);
        press(dialog, QDialogButtonBox::Ok);
    }));
    // Copied before the conversion, since the layer with this id is a shape afterwards.
    const Rect bent = w.layer(id).bounds();
    const std::size_t steps = w.undo_steps();
    // The conversion is run as a menu command, so the layer is also selected in the layer list and
    // not merely made active.
    w.window().select_layers_in_layer_list({id}, id, false);
    run_menu_command(w.window(), "type.convert_to_shape", false, nullptr);
    EXPECT_EQ(w.status(), QStringLiteral("Converted the text layer to a shape."));
    EXPECT_EQ(w.undo_steps(), steps + 1);
    const Layer& shape = w.layer(id);
    EXPECT_FALSE(layer_is_text(shape));
    EXPECT_TRUE(layer_has_vector_shape_marker(shape));
    // The shape covers the bent ink, not the flat line.
    const std::optional<Rect> ink = visible_alpha_local_bounds(shape.pixels());
    ASSERT_TRUE(ink);
    // The ink box is measured inside the layer's pixels, so the layer's origin is added before
    // comparing it with the bent text's document position.
    EXPECT_NEAR(shape.bounds().x + ink->x, bent.x, 3);
    EXPECT_NEAR(shape.bounds().y + ink->y, bent.y, 3);
    EXPECT_NEAR(ink->width, bent.width, 4);
    EXPECT_NEAR(ink->height, bent.height, 4);
}

TEST(WarpTextCommand, CancelOrTheSameValuesLeaveNoTrace) {
    std::uint64_t id = 0;
    Workspace w([&](Document& d) {
        Layer text = drawn_text(d, words(), 100, 100);
        id = d.add_layer(std::move(text))->id();
    });
    w.document().set_active_layer(id);
    // A full copy of the metadata: comparing the whole map later also catches a stray key left
    // behind by a preview.
    const Metadata before = w.layer(id).metadata();
    const Rect bounds = w.layer(id).bounds();
    const std::size_t steps = w.undo_steps();
    ASSERT_TRUE(w.warp([&](QWidget& dialog) {
        choose_style(dialog, "warpFlag");
        // The style and a bend of -40 are both previewed before Cancel, so the dialog has real
        // changes to take back.
        control<QSlider>(dialog, "warpTextBendSlider").setValue(-40);
        press(dialog, QDialogButtonBox::Cancel);
    }));
    EXPECT_EQ(w.layer(id).metadata(), before);
    EXPECT_EQ(w.layer(id).bounds(), bounds);
    EXPECT_EQ(w.undo_steps(), steps);
    // A layer without a warp answered with "None" records nothing either.
    ASSERT_TRUE(w.warp([&](QWidget& dialog) { press(dialog, QDialogButtonBox::Ok); }));
    EXPECT_EQ(w.undo_steps(), steps);
    EXPECT_EQ(w.layer(id).metadata(), before);

    ASSERT_TRUE(w.warp([&](QWidget& dialog) {
        choose_style(dialog, "warpWave");
        control<QSpinBox>(dialog, "warpTextBendSpin").setValue(30);
        press(dialog, QDialogButtonBox::Ok);
    }));
    ASSERT_EQ(w.undo_steps(), steps + 1);
    // The first warp left its message in the status bar. Clearing it lets the empty status below
    // prove that accepting unchanged values reports nothing.
    w.window().statusBar()->clearMessage();
    const Metadata warped = w.layer(id).metadata();
    ASSERT_TRUE(w.warp([&](QWidget& dialog) {
        // The dialog must reopen on the values stored in the layer. Accepting them as they are
        // then keeps the count at one step and the metadata identical.
        EXPECT_EQ(control<QComboBox>(dialog, "warpTextStyleCombo").currentData().toString(), "warpWave");
        EXPECT_EQ(control<QSpinBox>(dialog, "warpTextBendSpin").value(), 30);
        press(dialog, QDialogButtonBox::Ok);
    }));
    EXPECT_EQ(w.undo_steps(), steps + 1);
    EXPECT_EQ(w.status(), QString());
    EXPECT_EQ(w.layer(id).metadata(), warped);
}

TEST(WarpTextCommand, NoneRemovesAWarpAsOneStep) {
    std::uint64_t id = 0;
    Workspace w([&](Document& d) { id = d.add_layer(drawn_text(d, words(), 100, 100))->id(); });
    w.document().set_active_layer(id);
    // The ink box is kept instead of the layer bounds, because the redraw after removing the warp
    // is cropped to the ink while the first drawing may have a margin around it.
    const std::optional<Rect> flat = visible_alpha_local_bounds(w.layer(id).pixels());
    ASSERT_TRUE(flat);
    ASSERT_TRUE(w.warp([&](QWidget& dialog) {
        choose_style(dialog, "warpBulge");
        control<QSpinBox>(dialog, "warpTextBendSpin").setValue(80);
        press(dialog, QDialogButtonBox::Ok);
    }));
    ASSERT_NE(meta(w.layer(id), "velmor.text.warp"), "<absent>");
    // Counted again after the warp was added, so the single step expected below is the removal
    // alone.
    const std::size_t steps = w.undo_steps();
    ASSERT_TRUE(w.warp([&](QWidget& dialog) {
        choose_style(dialog, "warpNone");
        EXPECT_FALSE(control<QSpinBox>(dialog, "warpTextBendSpin").isEnabled());
        press(dialog, QDialogButtonBox::Ok);
    }));
    EXPECT_EQ(w.undo_steps(), steps + 1);
    EXPECT_EQ(w.undo_label(), QStringLiteral("Warp Text"));
    EXPECT_EQ(w.status(), QStringLiteral("Removed text warp"));
    EXPECT_EQ(meta(w.layer(id), "velmor.text.warp"), "<absent>");
    // Drawn flat again, cropped to its ink.
    EXPECT_NEAR(w.layer(id).bounds().height, flat->height, 2);
    EXPECT_NEAR(w.layer(id).bounds().width, flat->width, 2);
    // The layer started at x 100 and its ink began flat->x pixels further in, so the cropped layer
    // should start at their sum.
    EXPECT_NEAR(w.layer(id).bounds().x, 100 + flat->x, 2);
}

TEST(WarpTextCommand, RefusalsSayWhyAndShowNoDialog) {
    std::uint64_t pixels = 0;
    std::uint64_t bold = 0;
    Workspace w([&](Document& d) {
        Layer plain(d.allocate_layer_id(), "Pixels", LayerKind::pixel);
        plain.set_pixels(PixelBuffer(10, 10, PixelFormat::rgba8()));
        pixels = d.add_layer(std::move(plain))->id();
        Metadata faux = words("Bold");
        // This run record is what separates the layer from the other text layers in these tests;
        // the refusal expected for it names faux bold.
        faux["velmor.text.runs"] = "v4\n0\t4\t40\t0\t0\t#000000\tLiberation%20Sans\tauto\t0\t1\t1\t1";
        bold = d.add_layer(drawn_text(d, faux, 50, 200))->id();
    });
    const auto refused = [&](std::uint64_t id, const QString& message) {
        w.document().set_active_layer(id);
        test::DialogAnswerer answers;
        bool shown = false;
        // A handler is registered although no dialog should come. If one did, it would be closed
        // and noted, so the test would fail instead of waiting for an answer.
        answers.expect(QStringLiteral("warpTextDialog"), [&](QWidget& dialog) {
            shown = true;
            dialog.close();
        });
        // Called directly instead of through warp(), which reports success only when a dialog was
        // answered.
        w.window().request_warp_text_dialog();
        QCoreApplication::processEvents();
        EXPECT_FALSE(shown);
        EXPECT_EQ(w.status(), message);
    };
    refused(pixels, QStringLiteral("Select a text layer to warp."));
    refused(bold, QStringLiteral("Faux bold text cannot be warped. Turn off faux bold in the Character panel first."));
    EXPECT_EQ(meta(w.layer(bold), "velmor.text.warp"), "<absent>");
}

TEST(WarpTextCommand, TheOptionsBarButtonResumesTheEditorAndWarpedTextStaysWarpedWhenEdited) {
    std::uint64_t id = 0;
    Workspace w([&](Document& d) { id = d.add_layer(drawn_text(d, words("Bend"), 150, 150))->id(); });
    w.window().edit_text_layer(id);
    ASSERT_NE(w.editor(), nullptr);
    QTextCursor cursor(w.editor()->document());
    // Selects "en" in "Bend", with the anchor at 1 and the cursor at 3. Both ends are checked
    // after the dialog, so the direction of the selection has to survive too.
    cursor.setPosition(1);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    w.editor()->setTextCursor(cursor);
    ASSERT_TRUE(w.warp(
        [&](QWidget& dialog) {
            choose_style(dialog, "warpArc");
            control<QSpinBox>(dialog, "warpTextBendSpin").setValue(50);
            press(dialog, QDialogButtonBox::Ok);
        },
        true));
    ASSERT_NE(meta(w.layer(id), "velmor.text.warp"), "<absent>");
    // The editor is fetched again because the warp may have closed the first one; the earlier
    // pointer must not be used from here on.
    QTextEdit* reopened = w.editor();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->textCursor().anchor(), 1);
    EXPECT_EQ(reopened->textCursor().position(), 3);
    const Rect warped = w.layer(id).bounds();

    // Typing replaces the selection; the commit bends the new text again.
    test::type_characters(reopened, QStringLiteral("ENDING"));
    // Ctrl+Return commits the edit. "B", the typed "ENDING" and the remaining "d" give "BENDINGd".
    test::press_key(reopened, Qt::Key_Return, Qt::ControlModifier);
    QCoreApplication::processEvents();
    const Layer& edited = w.layer(id);
    EXPECT_EQ(meta(edited, "velmor.text"), "BENDINGd");
    const std::optional<TextWarp> warp = text_warp_from_layer(edited);
    ASSERT_TRUE(warp);
    EXPECT_EQ(warp->style, "warpArc");
    // The new text has eight characters instead of four, so a layer barely wider than before would
    // mean the old drawing was kept.
    EXPECT_GT(edited.bounds().width, warped.width + 40);
    EXPECT_GT(edited.bounds().height, 60);

    // Its outlines follow the bend: their box matches the warped ink.
    std::string error;
    const std::optional<TextLayerOutlines> outlines = text_layer_outlines(edited, &error);
    ASSERT_TRUE(outlines) << error;
    // Uniting an empty QRectF with a path's box yields that box, so the loop needs no special
    // first case. The outlines are in document coordinates, hence the layer origin added to the
    // ink below.
    QRectF box;
    for (const TextOutlinePaint& paint : outlines->paints) {
        box = box.united(paint.path.boundingRect());
    }
    const std::optional<Rect> ink = visible_alpha_local_bounds(edited.pixels());
    ASSERT_TRUE(ink);
    EXPECT_NEAR(box.left(), edited.bounds().x + ink->x, 3.0);
    EXPECT_NEAR(box.top(), edited.bounds().y + ink->y, 3.0);
    // QRectF's right edge is left plus width, without the one-pixel difference of QRect, so the
    // ink's far edge is computed the same way.
    EXPECT_NEAR(box.right(), edited.bounds().x + ink->x + ink->width, 3.0);
    EXPECT_NEAR(box.bottom(), edited.bounds().y + ink->y + ink->height, 3.0);
}

TEST(TextReRenderVisitor, ImageSizeDrawsRotatedTextInAGroupAgainAndLeavesMovedTextAlone) {
    std::uint64_t turned = 0;
    std::uint64_t moved = 0;
    Workspace w([&](Document& d) {
        Layer group(d.allocate_layer_id(), "Group", LayerKind::group);
        Layer text = drawn_text(d, words("Turned"), 100, 100);
        // Qt applies the later call to the points first: the text turns by 30 degrees about its
        // own origin, which then lands at (200, 150). The matrix is about 0.866, 0.5, -0.5, 0.866.
        const QTransform t = QTransform().translate(200, 150).rotate(30);
        // Replaces the plain translation stored by drawn_text. The pixels and bounds are still the
        // flat ones, so only a redraw from the text can bring them in line with this placement.
        text.metadata()["velmor.text.transform"] =
            serialize_layer_affine_transform({t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()});
        // The id is read before the layer is moved into the group.
        turned = text.id();
        group.add_child(std::move(text));
        d.add_layer(std::move(group));
        moved = d.add_layer(drawn_text(d, words("Moved"), 300, 300))->id();
    });
    const Metadata moved_before = w.layer(moved).metadata();
    const std::size_t steps = w.undo_steps();
    // Both sides double, from 800 by 500 to 1600 by 1000, so a text size of 40 becomes 80.
    ASSERT_TRUE(w.window().resize_document_image(w.window().session(), 1600, 1000, ResampleMethod::bilinear, {}));
    const Layer& text = w.layer(turned);
    // Drawn from its text at twice the size, not resampled glyphs.
    EXPECT_EQ(meta(text, "velmor.text.size"), "80");
    EXPECT_EQ(meta(text, "velmor.text.raster_status"), "velmor_raster");
    // Redraws a copy through its stored placement. If the layer was itself drawn that way, the
    // copy comes out identical; resampled glyphs would differ in their pixels.
    Layer expected = text;
    ASSERT_TRUE(rerender_text_layer_through_stored_transform(expected));
    EXPECT_EQ(expected.bounds(), text.bounds());
    // The sizes are compared first because the three-iterator std::equal below reads as many bytes
    // from the second buffer as the first one holds.
    EXPECT_EQ(expected.pixels().data().size(), text.pixels().data().size());
    EXPECT_TRUE(std::equal(expected.pixels().data().begin(), expected.pixels().data().end(),
                           text.pixels().data().begin()));
    // Image Size scales every placement: the moved text is drawn at its new size too.
    EXPECT_EQ(meta(w.layer(moved), "velmor.text.size"), "80");
    // This direct call to the resize records no undo step.
    EXPECT_EQ(w.undo_steps(), steps);

    // A placement that is only a translation is left as it is.
    Layer& plain = w.layer(moved);
    // Puts back the metadata from before the resize, so it says size 40 while the pixels are drawn
    // at 80. A redraw would then change the bounds, which makes an unwanted one visible.
    plain.metadata() = moved_before;
    const Rect plain_bounds = plain.bounds();
    w.window().rerender_text_layers_through_transforms(w.window().session());
    EXPECT_EQ(w.layer(moved).metadata(), moved_before);
    EXPECT_EQ(w.layer(moved).bounds(), plain_bounds);
}

TEST(TextReRenderVisitor, RotateCanvasDrawsTheTurnedTextAgainInTheSameStep) {
    std::uint64_t id = 0;
    Workspace w([&](Document& d) { id = d.add_layer(drawn_text(d, words("Turned"), 100, 100))->id(); });
    const std::size_t steps = w.undo_steps();
    test::DialogAnswerer answers;
    // The answer turns the canvas by 30 degrees and accepts by clicking the button whose text is
    // "OK".
    answers.expect(QStringLiteral("velmorRotateCanvasDialog"), [](QWidget& dialog) {
        control<QDoubleSpinBox>(dialog, "rotateCanvasAngleSpin").setValue(30.0);
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("OK")) {
                button->click();
            }
        }
    });
    run_menu_command(w.window(), "image.rotate_arbitrary", false, nullptr);
    QCoreApplication::processEvents();
    ASSERT_TRUE(answers.all_answered());
    // One step covers both the rotation and the redraw, so a single undo takes back the two
    // together.
    EXPECT_EQ(w.undo_steps(), steps + 1);
    const Layer& text = w.layer(id);
    EXPECT_EQ(meta(text, "velmor.text.raster_status"), "velmor_raster");
    // The pixels are the text drawn through its turned placement, not resampled glyphs.
    Layer expected = text;
    ASSERT_TRUE(rerender_text_layer_through_stored_transform(expected));
    EXPECT_EQ(expected.bounds(), text.bounds());
    // With both end iterators given, std::equal also compares the lengths, so no separate size
    // check is needed.
    EXPECT_TRUE(std::equal(expected.pixels().data().begin(), expected.pixels().data().end(),
                           text.pixels().data().begin(), text.pixels().data().end()));
}

// ---- the dialog ----

struct DialogRun {
    std::optional<TextWarp> result;
    std::vector<TextWarp> previews;
};

// Runs the dialog without a text layer behind it, so the previews are just recorded and the checks
// concern the dialog alone. An empty answer registers no handler, which suits a run where nobody
// is expected to respond.
DialogRun run_dialog(QWidget* parent, const TextWarp& warp, const std::function<void(QWidget&)>& answer) {
    DialogRun run;
    test::DialogAnswerer answers;
    if (answer) {
        answers.expect(QStringLiteral("warpTextDialog"), answer);
    }
    run.result = request_text_warp(parent, warp, [&](const TextWarp& w) { run.previews.push_back(w); });
    return run;
}

TEST(WarpTextDialog, OpensOnTheWarpsValuesWithinItsLimits) {
    test::WindowHarness harness;
    // A warp to open with and the state the controls should show for it. In these warps the third
    // value is the bend and the fourth the horizontal distortion.
    struct Case {
        const char* name;
        TextWarp warp;
        QString style;
        bool vertical;
        int bend;
        int horizontal;
        bool enabled;
    };
    // Names are matched with their exact case: "WARPARC" falls back to None and "vrtc" to
    // horizontal. Numbers are rounded and limited to 100 either way: 150 becomes 100, -12.5
    // becomes -13, 12.5 becomes 13 and -150 becomes -100. With None the bend of 20 is kept, though
    // the controls are disabled.
    const Case cases[] = {
        {"unknown style", TextWarp{"warpBogus", "Hrzn", 20, 0, 0, 0, 0, 0, 0, 0}, "warpNone", false, 20, 0, false},
        {"style in other case", TextWarp{"WARPARC", "Hrzn", 20, 0, 0, 0, 0, 0, 0, 0}, "warpNone", false, 20, 0, false},
        {"Vrtc in other case", TextWarp{"warpArc", "vrtc", 0, 0, 0, 0, 0, 0, 0, 0}, "warpArc", false, 0, 0, true},
        {"vertical", TextWarp{"warpFish", "Vrtc", 150, -12.5, 0, 0, 0, 0, 0, 0}, "warpFish", true, 100, -13, true},
        {"halves away from zero", TextWarp{"warpTwist", "Hrzn", 12.5, -150, 0, 0, 0, 0, 0, 0}, "warpTwist", false,
         13, -100, true},
    };
    for (const Case& c : cases) {
        const DialogRun run = run_dialog(&harness.window(), c.warp, [&](QWidget& dialog) {
            EXPECT_EQ(control<QComboBox>(dialog, "warpTextStyleCombo").currentData().toString(), c.style) << c.name;
            EXPECT_EQ(control<QRadioButton>(dialog, "warpTextVerticalRadio").isChecked(), c.vertical) << c.name;
            EXPECT_EQ(control<QSpinBox>(dialog, "warpTextBendSpin").value(), c.bend) << c.name;
            EXPECT_EQ(control<QSlider>(dialog, "warpTextBendSlider").value(), c.bend) << c.name;
            EXPECT_EQ(control<QSpinBox>(dialog, "warpTextHorizontalDistortionSpin").value(), c.horizontal) << c.name;
            EXPECT_EQ(control<QSlider>(dialog, "warpTextVerticalDistortionSlider").isEnabled(), c.enabled) << c.name;
            EXPECT_EQ(control<QRadioButton>(dialog, "warpTextHorizontalRadio").isEnabled(), c.enabled) << c.name;
            press(dialog, QDialogButtonBox::Ok);
        });
        ASSERT_TRUE(run.result) << c.name;
        // Accepting untouched controls returns what they show, not the warp passed in, so an
        // unknown style comes back as "warpNone" and a bend of 150 as 100.
        EXPECT_EQ(run.result->style, c.style.toStdString()) << c.name;
        EXPECT_EQ(run.result->bend, c.bend) << c.name;
        EXPECT_EQ(run.result->left, 0.0) << c.name;
        EXPECT_EQ(run.result->right, 0.0) << c.name;
        EXPECT_EQ(run.result->baseline, 0.0) << c.name;
        // The single preview comes from opening the dialog; accepting adds no second one.
        EXPECT_EQ(run.previews.size(), 1u) << c.name;
    }
}

TEST(WarpTextDialog, EachValueIsPreviewedOnceAndCancelReturnsNothing) {
    test::WindowHarness harness;
    const TextWarp start{"warpArc", "Hrzn", 0, 0, 0, 0, 0, 0, 0, 0};
    const DialogRun run = run_dialog(&harness.window(), start, [&](QWidget& dialog) {
        auto& slider = control<QSlider>(dialog, "warpTextBendSlider");
        for (int v : {5, 6, 7}) {
            slider.setValue(v);
        }
        control<QRadioButton>(dialog, "warpTextVerticalRadio").setChecked(true);
        press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(run.result);
    // One preview on opening, three for the slider values 5, 6 and 7, and one for the orientation.
    // The linked spin box and the other radio button also change, but must not cause duplicates,
    // and Cancel adds none.
    ASSERT_EQ(run.previews.size(), 5u);
    EXPECT_EQ(run.previews[1].bend, 5.0);
    EXPECT_EQ(run.previews[3].bend, 7.0);
    EXPECT_EQ(run.previews[3].orientation, "Hrzn");
    EXPECT_EQ(run.previews[4].orientation, "Vrtc");
}

TEST(WarpTextDialog, UnattendedItPreviewsTheWarpOnceAndAnswersNothing) {
    test::WindowHarness harness;
    // Has to be set before the dialog is requested. The call must then return by itself, as the
    // empty answer leaves nobody to press a button.
    harness.window().set_unattended_automation(true);
    const DialogRun run = run_dialog(&harness.window(), TextWarp{"warpRise", "Hrzn", 40, 0, 0, 0, 0, 0, 0, 0}, {});
    // No result even though a usable warp was passed in, so a caller treats the unattended run
    // like a cancelled one, after the one preview of the given values.
    EXPECT_FALSE(run.result);
    ASSERT_EQ(run.previews.size(), 1u);
    EXPECT_EQ(run.previews[0].style, "warpRise");
    EXPECT_EQ(run.previews[0].bend, 40.0);
}

}  // namespace
}  // namespace velmor::ui
