// Layer > Trace Image to Shapes on the real main window, from the Layer menu
// and from the Layers panel's right-click menu, the trace dialog answered as
// a person answers it: the traced group, its shape layers and their outlines,
// the hidden source, the one undo step, the options in the preferences, the
// refusals, the rasterize question of a text layer and the painted-pixel
// outline of every open canvas.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidgetItem>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/vector/vector_content.h"
#include "support/dialog_child.h"
#include "support/qt_print.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/text/text_layer_render.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::dialog_child;
using test::DialogAnswerer;
using test::WindowHarness;

// Eight stripes, 8 x 24 pixels each, in these colours from the left.
constexpr std::array<RgbColor, 8> kStripes{{{200, 30, 30},
                                            {30, 160, 40},
                                            {20, 40, 210},
                                            {240, 220, 20},
                                            {130, 20, 150},
                                            {20, 200, 210},
                                            {250, 140, 10},
                                            {40, 40, 40}}};
// Width in pixels, which happens to equal the number of stripes. The eight stripes span 64 pixels,
// from x 10 to 74 in the document.
constexpr int kStripeWidth = 8;
constexpr int kLeft = 10;  // where the stripes layer lies in the document
constexpr int kTop = 6;

// Upper case with two digits per channel, the form in which the trace names its shape layers:
// (200, 30, 30) gives "#C81E1E".
[[nodiscard]] QString hex(RgbColor c) {
    return QString::asprintf("#%02X%02X%02X", c.r, c.g, c.b);
}

// The colour depends on the column alone, so each row is the same, and every pixel is opaque.
[[nodiscard]] PixelBuffer filled(int width, int height, const std::function<RgbColor(int)>& colour_at_x) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const RgbColor c = colour_at_x(x);
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = 255;
        }
    }
    return pixels;
}

// A 96 x 40 document: "Stripes" (id 1) at (10, 6), active, under "Top" (id 2).
[[nodiscard]] Document striped_document() {
    Document document(96, 40, PixelFormat::rgba8());
    // Dividing the column by the stripe width gives the stripe, so x 17 lies in stripe 2. The 64
    // columns keep the index within 0 to 7.
    Layer stripes(document.allocate_layer_id(), "Stripes",
                  filled(kStripeWidth * 8, 24, [](int x) { return kStripes[static_cast<std::size_t>(x / 8)]; }));
    // Pixel (0, 0) of the layer lies at (10, 6) in the document. The offset lets the tests see
    // whether the traced outlines are moved along with the layer.
    stripes.set_bounds(Rect{kLeft, kTop, kStripeWidth * 8, 24});
    // The layer is moved into the document, so the id is read from the stored layer that add_layer
    // returns.
    const std::uint64_t stripes_id = document.add_layer(std::move(stripes))->id();
    Layer top(document.allocate_layer_id(), "Top", filled(4, 4, [](int) { return RgbColor{9, 9, 9}; }));
    top.set_bounds(Rect{0, 0, 4, 4});
    document.add_layer(std::move(top));
    // The command works on the active layer, so Stripes is made active although Top was added
    // last.
    document.set_active_layer(stripes_id);
    return document;
}

// The dialog answered: `set` runs once the first preview has arrived, then
// OK or Cancel is clicked.
void answer_trace(DialogAnswerer& answers, bool ok, std::function<void(QWidget&)> set = {}) {
    // Both arguments are copied into the lambda because it runs only when the dialog opens, after
    // this function has returned. Call it before the command that opens the dialog.
    answers.expect(QStringLiteral("imageTraceDialog"), [ok, set](QWidget& dialog) {
        ASSERT_TRUE(test::wait_until([&] {
            return dialog_child<QLabel>(dialog, "imageTracePreviewInfo").text().contains(QStringLiteral("shape"));
        }));
        if (set) {
            set(dialog);
        }
        // There is no wait after `set`: OK may be clicked while the preview is still out of date,
        // and the dialog then finishes the newest trace before it closes.
        dialog_child<QDialogButtonBox>(dialog, "imageTraceButtons")
            .button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
            ->click();
    });
}

// Mode Color with eight colours, as typed by a person.
void colour_mode_with_eight(QWidget& dialog) {
    auto& mode = dialog_child<QComboBox>(dialog, "imageTraceModeCombo");
    // The mode comes first because the colours row is disabled in Black and White mode, and a
    // disabled box takes no typing.
    mode.setCurrentIndex(mode.findText(QStringLiteral("Color")));
    auto& colours = dialog_child<QSpinBox>(dialog, "imageTraceColorsSpin");
    colours.setFocus();
    // Replaces the old number instead of adding a digit to it. Eight is the number of stripe
    // colours, so each stripe can get a layer of its own.
    colours.selectAll();
    QTest::keyClicks(&colours, QStringLiteral("8"));
    QTest::keyClick(&colours, Qt::Key_Tab);
}

// The member order matters: `window` refers into `harness` and must be initialized after it.
// googletest builds a new fixture for each test, so every test starts with its own window.
struct TraceCommand : ::testing::Test {
    WindowHarness harness;
    MainWindow& window = harness.window();
    DialogAnswerer answers;

    // Tests compare this count before and after a command, so what the setup itself puts into the
    // history does not matter.
    [[nodiscard]] std::size_t steps() { return window.session().history.undo_states.size(); }
    [[nodiscard]] QString status() { return window.statusBar()->currentMessage(); }
    // Lists the layers from the bottom up and refers to the live document, so it is called again
    // after each command or undo.
    [[nodiscard]] const std::vector<Layer>& top_level() { return window.document().layers(); }
    [[nodiscard]] QStringList names(const Layer& group) {
        QStringList out;
        for (const Layer& child : group.children()) {
            out << QString::fromStdString(child.name());
        }
        return out;
    }

    // Layer > Rasterize > Trace Image to Shapes..., as the menu offers it.
    void trace_from_layer_menu() {
        auto* menu = window.findChild<QMenu*>(QStringLiteral("layerRasterizeMenu"));
        ASSERT_NE(menu, nullptr);
        // Sent by hand so that whatever prepares the entries before the menu shows runs here too,
        // without the menu popping up.
        Q_EMIT menu->aboutToShow();
        const QList<QAction*> entries = menu->actions();
        const auto entry = std::find_if(entries.begin(), entries.end(), [](QAction* action) {
            return action->objectName() == QLatin1String("layerTraceImageAction");
        });
        ASSERT_NE(entry, entries.end());
        EXPECT_EQ((*entry)->statusTip(),
                  QStringLiteral("Convert the pixel layer into editable shape layers, one per color"));
        // Triggering a disabled action does nothing, so this check makes a disabled entry fail
        // here and not as a dialog that never came.
        ASSERT_TRUE((*entry)->isEnabled());
        (*entry)->trigger();
    }

    // A right-click on the layer's row, then Rasterize > Trace Image to Shapes... by keys;
    // `then` expects what the command opens next.
    void trace_from_layer_context_menu(std::uint64_t layer_id, const std::function<void()>& then) {
        LayerListWidget& list = *window.layer_list();
        QWidget* row = list.itemWidget(layer_row_item(&list, layer_id));
        ASSERT_NE(row, nullptr);
        QWidget* name = row->findChild<QWidget*>(QStringLiteral("layerRowName"));
        ASSERT_NE(name, nullptr);
        // The point is taken in viewport coordinates because the mouse events below are sent to
        // the viewport, not to the row's own widget.
        const QPoint point = name->mapTo(list.viewport(), name->rect().center());
        // The answer is queued before the click that opens the menu. The predicate lets only a
        // QMenu through, which the static_cast in the next lambda relies on.
        answers.expect_matching(
            QStringLiteral("layerContextMenu"), [](QWidget& widget) { return qobject_cast<QMenu*>(&widget) != nullptr; },
            [](QWidget& widget) {
                auto& menu = static_cast<QMenu&>(widget);
                ASSERT_EQ(menu.objectName(), QStringLiteral("layerContextMenu"));
                QAction* rasterize = nullptr;
                for (QAction* action : menu.actions()) {
                    // The Rasterize entry is recognized by the name of the submenu it carries, not
                    // by its text.
                    if (action->menu() != nullptr &&
                        action->menu()->objectName() == QLatin1String("layerContextRasterizeMenu")) {
                        rasterize = action;
                    }
                }
                ASSERT_NE(rasterize, nullptr);
                // Right opens the submenu of the highlighted entry, so the entry has to be made
                // active first. The submenu may show with a delay, hence the wait of up to two
                // seconds.
                menu.setActiveAction(rasterize);
                QTest::keyClick(&menu, Qt::Key_Right);
                QMenu* sub = rasterize->menu();
                ASSERT_TRUE(QTest::qWaitFor([&] { return sub->isVisible(); }, 2000));
                QAction* trace = sub->findChild<QAction*>(QStringLiteral("layerTraceImageAction"));
                // findChild sees only objects owned by the submenu. An action shared with other
                // menus can belong to another parent, so the submenu's own entries are searched
                // next.
                if (trace == nullptr) {
                    for (QAction* action : sub->actions()) {
                        if (action->objectName() == QLatin1String("layerTraceImageAction")) {
                            trace = action;
                        }
                    }
                }
                ASSERT_NE(trace, nullptr);
                ASSERT_TRUE(trace->isEnabled());
                // Return triggers the highlighted entry, so the trace entry must be the active
                // one.
                sub->setActiveAction(trace);
                QTest::keyClick(sub, Qt::Key_Return);
            });
        // Runs after the menu's answer is queued and before the click, which puts the answers in
        // the order in which the windows open.
        then();
        QWidget* port = list.viewport();
        QTest::mouseClick(port, Qt::RightButton, Qt::NoModifier, point);
        // QTest::mouseClick sends only the press and the release, so the event that asks for the
        // context menu is sent separately. sendEvent delivers it directly, with the position in
        // both viewport and screen coordinates.
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, port->mapToGlobal(point));
        QApplication::sendEvent(port, &event);
    }
};

TEST_F(TraceCommand, TheLayerMenuTracesEightColoursIntoAGroupAboveTheHiddenSource) {
    harness.add_document(striped_document());
    // Taken after the document is added, so only the trace counts.
    const std::size_t before = steps();
    answer_trace(answers, true, [](QWidget& dialog) {
        // No selection: neither the note nor the palette choice shows.
        EXPECT_FALSE(dialog_child<QLabel>(dialog, "imageTraceSelectionNoteLabel").isVisible());
        EXPECT_FALSE(dialog_child<QCheckBox>(dialog, "imageTracePaletteFromLayerCheck").isVisible());
        colour_mode_with_eight(dialog);
    });
    trace_from_layer_menu();
    ASSERT_TRUE(answers.all_answered());

    // Adding the group with its shapes and hiding the source make a single step, which is why the
    // one undo below brings everything back.
    ASSERT_EQ(steps(), before + 1);
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Trace image to shapes"));
    EXPECT_EQ(status(), QStringLiteral("Traced the layer into 8 shape layer(s)."));
    // From the bottom: the hidden source, the group directly above it, then Top, which keeps its
    // place over both.
    ASSERT_EQ(top_level().size(), 3U);
    EXPECT_EQ(top_level()[0].name(), "Stripes");
    EXPECT_FALSE(top_level()[0].visible());
    EXPECT_EQ(top_level()[2].name(), "Top");
    const Layer& group = top_level()[1];
    EXPECT_EQ(group.kind(), LayerKind::group);
    EXPECT_EQ(group.name(), "Traced Stripes");
    EXPECT_EQ(group.blend_mode(), BlendMode::pass_through);
    ASSERT_EQ(group.children().size(), 8U);
    // The topmost shape in the group becomes the active layer.
    EXPECT_EQ(window.document().active_layer_id(), group.children().back().id());
    // The Layers panel shows the new shape's row, its folder opened, as the only selected one.
    EXPECT_EQ(window.selected_layer_ids(), std::vector<std::uint64_t>{group.children().back().id()});
    LayerListWidget& list = *window.layer_list();
    QListWidgetItem* row = layer_row_item(&list, group.children().back().id());
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isHidden());
    // Each colour's shape lies on its stripe, moved by the layer's place.
    for (const Layer& child : group.children()) {
        ASSERT_TRUE(layer_is_vector_shape(child)) << child.name();
        // The order of the shapes is not assumed: each one is matched to its stripe by the colour
        // in its name.
        const auto at = std::find_if(kStripes.begin(), kStripes.end(), [&](RgbColor c) {
            return hex(c).toStdString() == child.name();
        });
        ASSERT_NE(at, kStripes.end()) << child.name();
        const int stripe = static_cast<int>(at - kStripes.begin());
        EXPECT_EQ(child.vector_shape()->fill.color, *at);
        const std::optional<VectorPathBounds> box = child.vector_shape()->path.bounds();
        ASSERT_TRUE(box.has_value());
        // For stripe 2 the box must run from x 26 to 34 and from y 6 to 30, in document
        // coordinates. The tolerance lets an edge lie about half a pixel off.
        EXPECT_NEAR(box->min_x, kLeft + stripe * kStripeWidth, 0.51) << child.name();
        EXPECT_NEAR(box->max_x, kLeft + (stripe + 1) * kStripeWidth, 0.51) << child.name();
        EXPECT_NEAR(box->min_y, kTop, 0.51) << child.name();
        EXPECT_NEAR(box->max_y, kTop + 24, 0.51) << child.name();
    }
    // The options as left in the dialog; without a selection no palette choice.
    EXPECT_EQ(harness.setting(QStringLiteral("imageTrace/mode")).toInt(), 0);
    EXPECT_EQ(harness.setting(QStringLiteral("imageTrace/colors")).toInt(), 8);
    // Options not touched in the dialog are stored as well, here paths and method.
    EXPECT_EQ(harness.setting(QStringLiteral("imageTrace/paths")).toInt(), 50);
    EXPECT_EQ(harness.setting(QStringLiteral("imageTrace/method")).toInt(), 0);
    EXPECT_FALSE(harness.setting(QStringLiteral("imageTrace/ignoreWhite")).toBool());
    EXPECT_FALSE(ui::app_settings().contains(QStringLiteral("imageTrace/paletteFromLayer")));

    // The undo changes the layer list, so the checks after it read the list anew and no longer use
    // `group`.
    window.undo();
    EXPECT_EQ(steps(), before);
    ASSERT_EQ(top_level().size(), 2U);
    EXPECT_TRUE(top_level()[0].visible());
    EXPECT_EQ(top_level()[1].name(), "Top");
}

TEST_F(TraceCommand, TheContextMenuTracesOnlyTheSelectedStripesAndKeepsThePaletteChoice) {
    harness.add_document(striped_document());
    // Stripes 2, 3 and 4, a little inside their outer edges.
    window.active_canvas()->select_region(QRegion(QRect(kLeft + 2 * kStripeWidth, 0, 3 * kStripeWidth, 40)));
    // Counted after the selection is made, so the selection cannot pass for a step of the trace.
    const std::size_t before = steps();
    // Id 1 is Stripes, the first id allocated in striped_document. The lambda queues the trace
    // dialog's answer behind the menu's.
    trace_from_layer_context_menu(1, [this] {
        answer_trace(answers, true, [](QWidget& dialog) {
            EXPECT_TRUE(dialog_child<QLabel>(dialog, "imageTraceSelectionNoteLabel").isVisible());
            auto& palette = dialog_child<QCheckBox>(dialog, "imageTracePaletteFromLayerCheck");
            EXPECT_TRUE(palette.isVisible());
            // With a selection and no stored choice, the palette option starts checked. The click
            // turns it off so that the stored value differs from this start.
            EXPECT_TRUE(palette.isChecked());
            QTest::mouseClick(&palette, Qt::LeftButton, Qt::NoModifier, QPoint(6, palette.height() / 2));
            EXPECT_FALSE(palette.isChecked());
            colour_mode_with_eight(dialog);
        });
    });
    ASSERT_TRUE(answers.all_answered());
    ASSERT_EQ(steps(), before + 1);
    ASSERT_EQ(top_level().size(), 3U);
    const Layer& group = top_level()[1];
    QStringList traced = names(group);
    // Both lists are sorted because only the set of colours matters here, not the order of the
    // shapes.
    traced.sort();
    // Eight colours are allowed, but the selection spans x 26 to 50 and holds just three, so three
    // shapes come out.
    QStringList expected{hex(kStripes[2]), hex(kStripes[3]), hex(kStripes[4])};
    expected.sort();
    EXPECT_EQ(traced, expected);
    for (const Layer& child : group.children()) {
        const std::optional<VectorPathBounds> box = child.vector_shape()->path.bounds();
        ASSERT_TRUE(box.has_value());
        // With the tolerance the outlines may reach from 25.49 to 50.51, so no shape extends into
        // the stripes beside the selection.
        EXPECT_GE(box->min_x, kLeft + 2 * kStripeWidth - 0.51) << child.name();
        EXPECT_LE(box->max_x, kLeft + 5 * kStripeWidth + 0.51) << child.name();
    }
    EXPECT_EQ(status(), QStringLiteral("Traced the layer into 3 shape layer(s)."));
    // The key must be looked for separately: a missing value also reads as false and would pass
    // the next check.
    ASSERT_TRUE(ui::app_settings().contains(QStringLiteral("imageTrace/paletteFromLayer")));
    EXPECT_FALSE(harness.setting(QStringLiteral("imageTrace/paletteFromLayer")).toBool());
}

TEST_F(TraceCommand, CancelSavesNothingAndTheStoredOptionsReadWithTheirRules) {
    {
        // The inner block ends the life of this QSettings object, which writes the values out
        // before the window comes to read them.
        QSettings seeded = ui::app_settings();
        seeded.setValue(QStringLiteral("imageTrace/mode"), 7);
        seeded.setValue(QStringLiteral("imageTrace/method"), 5);
        seeded.setValue(QStringLiteral("imageTrace/threshold"), 90);
        seeded.setValue(QStringLiteral("imageTrace/ignoreWhite"), true);
        seeded.setValue(QStringLiteral("imageTrace/paletteFromLayer"), false);
    }
    harness.add_document(striped_document(), QStringLiteral("Other"));
    // Each added document becomes the active one, so its canvas is picked up right after it is
    // added.
    CanvasWidget* other = window.active_canvas();
    harness.add_document(striped_document());
    CanvasWidget* traced = window.active_canvas();
    ASSERT_NE(other, traced);
    for (CanvasWidget* canvas : {other, traced}) {
        // The outlines are switched on first, so that their absence during the dialog and their
        // return afterwards can be told apart from never having been there.
        canvas->set_painted_pixel_outline_visible(true);
        ASSERT_NE(canvas->painted_pixel_outline_layer(), nullptr);
    }
    // The selection brings up the palette check box, whose stored choice is checked below.
    window.active_canvas()->select_region(QRegion(QRect(0, 0, 40, 40)));
    const std::size_t before = steps();
    answer_trace(answers, false, [&](QWidget& dialog) {
        // Mode 7 reads as the last mode, a method above 0 as overlapping.
        EXPECT_EQ(dialog_child<QComboBox>(dialog, "imageTraceModeCombo").currentData().toInt(), 2);
        EXPECT_EQ(dialog_child<QComboBox>(dialog, "imageTraceMethodCombo").currentData().toInt(), 1);
        EXPECT_EQ(dialog_child<QSpinBox>(dialog, "imageTraceThresholdSpin").value(), 90);
        EXPECT_TRUE(dialog_child<QCheckBox>(dialog, "imageTraceIgnoreWhiteCheck").isChecked());
        EXPECT_FALSE(dialog_child<QCheckBox>(dialog, "imageTracePaletteFromLayerCheck").isChecked());
        // Every open canvas hides its painted-pixel outline while the dialog is up.
        EXPECT_EQ(other->painted_pixel_outline_layer(), nullptr);
        EXPECT_EQ(traced->painted_pixel_outline_layer(), nullptr);
        // Both controls are moved away from their stored values, so Cancel has changes to drop:
        // the threshold must still read 90 and the palette choice false.
        dialog_child<QSpinBox>(dialog, "imageTraceThresholdSpin").setValue(200);
        dialog_child<QCheckBox>(dialog, "imageTracePaletteFromLayerCheck").setChecked(true);
    });
    harness.trigger(QStringLiteral("layer.trace_image_to_shapes"));
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(top_level().size(), 2U);
    EXPECT_TRUE(top_level()[0].visible());
    // The 7 is still stored: values out of range are corrected when read, and the correction is
    // not written back.
    EXPECT_EQ(harness.setting(QStringLiteral("imageTrace/mode")).toInt(), 7);
    EXPECT_EQ(harness.setting(QStringLiteral("imageTrace/threshold")).toInt(), 90);
    EXPECT_FALSE(harness.setting(QStringLiteral("imageTrace/paletteFromLayer")).toBool());
    // This key was not among the seeded ones, so its absence shows that Cancel did not write the
    // options at all.
    EXPECT_FALSE(ui::app_settings().contains(QStringLiteral("imageTrace/colors")));
    // The outline must come back on both canvases, not only on the traced one.
    for (CanvasWidget* canvas : {other, traced}) {
        EXPECT_NE(canvas->painted_pixel_outline_layer(), nullptr);
    }
}

// Does not use the fixture, because each case needs a fresh window of its own.
TEST(TraceImageCommand, RefusalsNameTheirReasonBeforeAnyDialog) {
    struct Case {
        const char* what;
        std::function<void(MainWindow&)> prepare;
        const char* message;
        bool entry_disabled = false;  // the entry is off; the command itself refuses too
    };
    const Case cases[] = {
        {"quick mask", [](MainWindow& w) { w.toggle_quick_mask_mode(); }, "Tracing is unavailable in Quick Mask mode",
         true},
        {"a folder",
         [](MainWindow& w) {
             // The panel's rows are rebuilt before the selection, since the row for the new id has
             // to exist before it can be selected.
             Layer folder(w.document().allocate_layer_id(), "Folder", LayerKind::group);
             const std::uint64_t id = w.document().add_layer(std::move(folder))->id();
             w.refresh_layer_list();
             w.select_layers_in_layer_list({id}, id, false);
         },
         "Select a pixel layer to trace"},
        {"an empty layer",
         [](MainWindow& w) {
             // This is a pixel layer with an empty buffer, so it passes the check that refuses the
             // folder and gets a message of its own.
             Layer empty(w.document().allocate_layer_id(), "Empty", PixelBuffer());
             const std::uint64_t id = w.document().add_layer(std::move(empty))->id();
             w.refresh_layer_list();
             w.select_layers_in_layer_list({id}, id, false);
         },
         "The layer has no pixels to trace"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A window for each case keeps the Quick Mask mode, the added layers and the status
        // message from reaching the next one.
        WindowHarness own;
        DialogAnswerer dialogs;
        own.add_document(striped_document());
        MainWindow& w = own.window();
        c.prepare(w);
        // Taken after `prepare`, which may itself add a layer.
        const std::size_t before = w.session().history.undo_states.size();
        const std::size_t layers = w.document().layers().size();
        bool opened = false;
        // This answer should stay unused. If the dialog does open, it is noted and closed, so the
        // test fails on the flag instead of waiting in an open dialog.
        dialogs.expect(QStringLiteral("imageTraceDialog"), [&opened](QWidget& dialog) {
            opened = true;
            static_cast<QDialog&>(dialog).reject();
        });
        QAction* entry = w.registered_action(QStringLiteral("layer.trace_image_to_shapes"));
        ASSERT_NE(entry, nullptr);
        // Only Quick Mask switches the entry off. For a folder or an empty layer it stays on, and
        // the command refuses when it runs.
        EXPECT_EQ(entry->isEnabled(), !c.entry_disabled);
        // A disabled action ignores trigger(), so the command is called directly to show that it
        // also refuses by itself.
        if (c.entry_disabled) {
            w.trace_image_to_shapes();
        } else {
            entry->trigger();
        }
        // Lets pending events run, so that a dialog opened by a queued call would be noticed
        // before the checks.
        QCoreApplication::processEvents();
        EXPECT_FALSE(opened);
        EXPECT_EQ(w.statusBar()->currentMessage(), QLatin1String(c.message));
        EXPECT_EQ(w.session().history.undo_states.size(), before);
        EXPECT_EQ(w.document().layers().size(), layers);
        // A refused command must not store options either.
        EXPECT_FALSE(ui::app_settings().contains(QStringLiteral("imageTrace/mode")));
    }
}

TEST_F(TraceCommand, NothingLeftToTraceSaysSoAfterSavingTheOptions) {
    // The only layer is plain white, so ignoring white leaves no colour to make a shape from.
    Document document(32, 20, PixelFormat::rgba8());
    const std::uint64_t id =
        document.add_layer(Layer(document.allocate_layer_id(), "Paper",
                                 filled(32, 20, [](int) { return RgbColor{255, 255, 255}; })))
            ->id();
    document.set_active_layer(id);
    harness.add_document(std::move(document));
    const std::size_t before = steps();
    answer_trace(answers, true, [](QWidget& dialog) {
        dialog_child<QCheckBox>(dialog, "imageTraceIgnoreWhiteCheck").setChecked(true);
    });
    harness.trigger(QStringLiteral("layer.trace_image_to_shapes"));
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(status(), QStringLiteral("Nothing to trace with these settings"));
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(top_level().size(), 1U);
    // OK stores the options even when the trace gives no shapes; the document and its history stay
    // as they were.
    EXPECT_TRUE(harness.setting(QStringLiteral("imageTrace/ignoreWhite")).toBool());
}

// A text layer as the Type tool makes it: a pixel layer whose pixels are drawn from its text.
TEST_F(TraceCommand, ATextLayerIsTracedOnlyOnceItIsRasterized) {
    Document document(120, 60, PixelFormat::rgba8());
    Layer words(document.allocate_layer_id(), "Words", PixelBuffer());
    // These entries are what makes the layer a text layer, and the renderer reads them, so they
    // are set before the pixels are drawn.
    words.metadata()["velmor.text"] = "Hi";
    words.metadata()["velmor.text.font"] = "Liberation Sans";
    words.metadata()["velmor.text.size"] = "30";
    std::optional<RenderedTextPixels> rendered = render_text_layer_from_metadata(words);
    ASSERT_TRUE(rendered && !rendered->pixels.empty());
    // The size is read before the buffer is moved into the layer, since the moved-from buffer can
    // no longer be relied on for it.
    const int w = rendered->pixels.width();
    const int h = rendered->pixels.height();
    words.set_pixels(std::move(rendered->pixels));
    words.set_bounds(Rect{10, 10, w, h});
    const std::uint64_t id = document.add_layer(std::move(words))->id();
    document.set_active_layer(id);
    harness.add_document(std::move(document));
    // The layer must be of the pixel kind and a text layer at once; otherwise the command would
    // not reach the question tested here.
    ASSERT_EQ(window.document().find_layer(id)->kind(), LayerKind::pixel);
    ASSERT_TRUE(layer_is_text(*window.document().find_layer(id)));
    const std::size_t before = steps();

    // Finds the button by its role, so the test does not depend on its caption. A box without such
    // a button is reported as a failure.
    const auto answer_question = [this](QMessageBox::ButtonRole role) {
        answers.expect(QStringLiteral("rasterizeOrConvertMessageBox"), [role](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            for (QAbstractButton* button : box.buttons()) {
                if (box.buttonRole(button) == role) {
                    button->click();
                    return;
                }
            }
            ADD_FAILURE() << "no button of role " << role;
        });
    };
    // Declined: no dialog, the text stays text.
    answer_question(QMessageBox::RejectRole);
    // No answer for the trace dialog is queued here: declining has to end the command before that
    // dialog opens.
    harness.trigger(QStringLiteral("layer.trace_image_to_shapes"));
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(steps(), before);
    EXPECT_TRUE(layer_is_text(*window.document().find_layer(id)));
    EXPECT_EQ(top_level().size(), 1U);

    // Two windows follow each other, so their answers are queued in that order: the question, with
    // the button that rasterizes, then the trace dialog.
    answer_question(QMessageBox::DestructiveRole);
    answer_trace(answers, true);
    harness.trigger(QStringLiteral("layer.trace_image_to_shapes"));
    ASSERT_TRUE(answers.all_answered());
    // Looked up again by id, because the command has changed the layer and the list around it.
    const Layer* source = window.document().find_layer(id);
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(layer_is_text(*source));
    EXPECT_FALSE(source->visible());
    ASSERT_EQ(top_level().size(), 2U);
    EXPECT_EQ(top_level()[1].name(), "Traced Words");
    EXPECT_FALSE(top_level()[1].children().empty());
    // The rasterizing and the trace are a step each.
    EXPECT_EQ(steps(), before + 2);
    // One undo takes back only the trace: the group is gone, but the layer stays rasterized until
    // the step before is undone too.
    window.undo();
    EXPECT_EQ(top_level().size(), 1U);
    EXPECT_FALSE(layer_is_text(*window.document().find_layer(id)));
}

}  // namespace
}  // namespace velmor::ui
