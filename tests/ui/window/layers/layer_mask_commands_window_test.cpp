// The Layer menu's layer mask commands on the real window: Add (reveal,
// hide, from a hard or soft selection), Invert, Disable, Link, Apply and
// Delete, each one undo step, and their refusals without one.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QToolButton>
#include <QStatusBar>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_mask.h"
#include "core/model/sample_access.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/layer_mask_commands.h"

namespace velmor::ui {
namespace {

// Runs the layer mask commands, by action id or by direct call, on a document with one "Paint"
// layer and checks the mask samples, the edit target, the undo count and the status text. This
// builder fills the layer with the flat colour 200, 40, 90 at alpha 255; samples pass through
// floats on a 0 to 255 scale, so the same numbers serve 8-bit and 16-bit formats. In a mask 255
// shows and 0 hides. Later tests also grab the painted canvas and watch two buttons that have to
// follow the state of the mask.
Document document_with_layer(PixelFormat format, int width = 8, int height = 6) {
    Document document(width, height, format);
    PixelBuffer pixels(width, height, format);
    std::vector<float> row(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            row[4 * x + 0] = 200.0f;
            row[4 * x + 1] = 40.0f;
            row[4 * x + 2] = 90.0f;
            row[4 * x + 3] = 255.0f;
        }
        if (format.channel_count >= 3) {
            store_rgba_row(pixels, y, 0, width, deep_domain_for(format.depth), row);
        }
    }
    Layer layer(1, "Paint", pixels);
    document.add_layer(std::move(layer));
    document.set_active_layer(1);
    return document;
}

// Layer 1 has to exist. It is looked up at each call because undo and the commands can replace the
// stored layer, which would leave a kept reference stale.
const Layer& paint_layer(MainWindow& window) { return *window.document().find_layer(1); }
// For changing the model directly, without a command: the window is not told, so a test has to
// refresh controls itself where it depends on them.
Layer& mutable_paint_layer(MainWindow& window) { return *window.document().find_layer(1); }

std::size_t undo_steps(MainWindow& window) { return window.session().history.undo_states.size(); }

QString status(MainWindow& window) { return window.statusBar()->currentMessage(); }

// The name must match the action's object name exactly; a missing action is reported together with
// that name.
QAction* action(MainWindow& window, const char* name) {
    QAction* found = window.findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(LayerMaskCommandsWindow, AddRevealsOrHidesAllAndSwitchesTheEditTarget) {
    test::WindowHarness harness;
    harness.add_document(document_with_layer(PixelFormat::rgba8()));
    MainWindow& window = harness.window();
    const std::size_t before = undo_steps(window);
    harness.trigger(QStringLiteral("layer.add_mask"));
    const Layer& layer = paint_layer(window);
    ASSERT_TRUE(layer.mask());
    // Without a selection the mask covers the whole 8 by 6 canvas, and the default colour, which
    // applies outside the bounds, is 255 as well, so nothing gets hidden.
    EXPECT_EQ(layer.mask()->bounds, (Rect{0, 0, 8, 6}));
    EXPECT_EQ(layer.mask()->default_color, 255);
    EXPECT_EQ(layer.mask()->pixels.pixel(3, 3)[0], 255);
    EXPECT_EQ(undo_steps(window), before + 1);
    EXPECT_EQ(status(window), "Added layer mask. Paint with black to hide and white to reveal.");
    // Adding a mask also makes it the edit target, so the next brush stroke paints on the mask, as
    // the status text promises.
    EXPECT_EQ(window.active_canvas()->layer_edit_target(), LayerEditTarget::LayerMask);

    // Without a selection a second mask is refused, with no step.
    harness.trigger(QStringLiteral("layer.add_mask"));
    EXPECT_EQ(status(window), "Layer already has a mask");
    EXPECT_EQ(undo_steps(window), before + 1);

    // The mask is cleared directly so that the hiding variant can start from a layer without one;
    // the refusal above would otherwise apply again.
    mutable_paint_layer(window).clear_mask();
    add_layer_mask(window, true);
    EXPECT_EQ(paint_layer(window).mask()->pixels.pixel(0, 0)[0], 0);
    EXPECT_EQ(paint_layer(window).mask()->default_color, 0);
    EXPECT_EQ(status(window), "Added layer mask hiding the layer. Paint with white to reveal.");
}

TEST(LayerMaskCommandsWindow, AddFromASelectionRevealingOrHidingIt) {
    test::WindowHarness harness;
    harness.add_document(document_with_layer(PixelFormat::rgba8()));
    MainWindow& window = harness.window();
    window.active_canvas()->set_selection_from_region(QRegion(QRect(2, 1, 3, 2)));
    add_layer_mask(window, true);
    const LayerMask& hidden = *paint_layer(window).mask();
    // The mask is just as large as the selection, 3 by 2 at (2, 1). Its samples are 0 and the
    // default is 255, so the selected area is hidden and the rest of the layer shows.
    EXPECT_EQ(hidden.bounds, (Rect{2, 1, 3, 2}));
    EXPECT_EQ(hidden.default_color, 255);
    // Mask samples are addressed from the corner of the bounds: (0, 0) here is canvas point (2,
    // 1).
    EXPECT_EQ(hidden.pixels.pixel(0, 0)[0], 0);
    EXPECT_EQ(status(window), "Added layer mask hiding the selection");

    // With a selection an existing mask is replaced.
    add_layer_mask(window, false);
    // Fetched again because the command put a new mask in place of the one that the earlier
    // reference named. The values are now the other way round: 0 outside the selection, 255
    // inside.
    const LayerMask& shown = *paint_layer(window).mask();
    EXPECT_EQ(shown.default_color, 0);
    EXPECT_EQ(shown.pixels.pixel(1, 1)[0], 255);
    EXPECT_EQ(status(window), "Added layer mask from selection");
}

TEST(LayerMaskCommandsWindow, RefusalsNameTheirReasonAndLeaveNoStep) {
    test::WindowHarness harness;
    Document document = document_with_layer(PixelFormat::rgba8());
    // A text layer can neither take a mask from the command nor have one applied, so it reaches
    // several refusals in turn.
    Layer text(2, "Words", LayerKind::text);
    document.add_layer(std::move(text));
    document.set_active_layer(2);
    harness.add_document(std::move(document));
    MainWindow& window = harness.window();
    const std::size_t before = undo_steps(window);
    add_layer_mask(window, false);
    EXPECT_EQ(status(window), "Select a pixel, adjustment, or group layer before adding a mask");
    invert_active_layer_mask(window, MaskCommandScope::SelectedLayers);
    EXPECT_EQ(status(window), "Active layer has no mask");
    apply_active_layer_mask(window, MaskCommandScope::SelectedLayers);
    EXPECT_EQ(status(window), "Active layer has no mask");

    // The mask is set directly, since the command refuses this layer. With a mask present, apply
    // gets past "Active layer has no mask" and reaches its next check.
    window.document().find_layer(2)->set_mask(LayerMask{{0, 0, 4, 4}, PixelBuffer(4, 4, PixelFormat::gray8())});
    apply_active_layer_mask(window, MaskCommandScope::SelectedLayers);
    EXPECT_EQ(status(window), "Apply mask supports editable 8-bit pixel layers");
    // The same layer now gets a different answer, so the check for smart objects comes ahead of
    // the one for editable pixel layers.
    window.document().find_layer(2)->metadata()["velmor.smart_object"] = "source";
    apply_active_layer_mask(window, MaskCommandScope::SelectedLayers);
    EXPECT_EQ(status(window), "Rasterize Text, Smart Object, and Shape layers before editing their pixels");

    window.document().set_active_layer(1);
    add_layer_mask(window, false);
    // Locked only after the mask has been added, because a layer with locked pixels would not
    // accept one.
    window.document().find_layer(1)->set_lock_flags(kLayerLockImagePixels);
    const std::size_t masked = undo_steps(window);
    invert_active_layer_mask(window, MaskCommandScope::ActiveLayer);
    EXPECT_EQ(status(window), "Layer pixels are locked.");
    delete_active_layer_mask(window, MaskCommandScope::ActiveLayer);
    EXPECT_EQ(status(window), "Layer pixels are locked.");
    EXPECT_EQ(undo_steps(window), masked);
    // Adding the mask to layer 1 is the one step in the whole test; the refusals before it and
    // after it left none.
    EXPECT_EQ(masked, before + 1);
}

TEST(LayerMaskCommandsWindow, InvertTwiceRestoresTheMaskAndTogglesChangeOnlyWhenNeeded) {
    test::WindowHarness harness;
    harness.add_document(document_with_layer(PixelFormat::rgba8()));
    MainWindow& window = harness.window();
    // A partial selection gives a mask with 255 inside and a default of 0, so a wrong inversion of
    // either part can be noticed.
    window.active_canvas()->set_selection_from_region(QRegion(QRect(1, 1, 4, 3)));
    add_layer_mask(window, false);
    // A copy and not a reference, because the two inversions below change the layer's own mask.
    const LayerMask original = *paint_layer(window).mask();
    harness.trigger(QStringLiteral("layer.invert_mask"));
    // Inverting covers the area outside the bounds too: the default goes from 0 to 255. A second
    // inversion has to restore every sample and the default, as 255 - (255 - v) = v.
    EXPECT_EQ(paint_layer(window).mask()->default_color, 255);
    EXPECT_EQ(status(window), "Inverted layer mask");
    harness.trigger(QStringLiteral("layer.invert_mask"));
    EXPECT_EQ(paint_layer(window).mask()->pixels.const_bytes(), original.pixels.const_bytes());
    EXPECT_EQ(paint_layer(window).mask()->default_color, original.default_color);

    const std::size_t steps = undo_steps(window);
    set_active_layer_mask_linked(window, true, MaskCommandScope::SelectedLayers);  // already linked
    set_active_layer_mask_disabled(window, false, MaskCommandScope::SelectedLayers);  // already enabled
    // Asking for a state that the mask already has must not add an undo step that would change
    // nothing.
    EXPECT_EQ(undo_steps(window), steps);

    // Lets queued updates run, so that the enabled and checked states read next describe the layer
    // with its new mask.
    QApplication::processEvents();
    QAction* link = action(window, "layerLinkMaskAction");
    ASSERT_TRUE(link->isEnabled());
    ASSERT_TRUE(link->isChecked());
    // The action is checked because the mask is linked; triggering it unchecks it, which unlinks
    // the mask.
    link->trigger();
    EXPECT_FALSE(layer_mask_linked(paint_layer(window)));
    // The unlinked state is kept in the layer's metadata as the text "false", beside the mask and
    // not in it.
    EXPECT_EQ(paint_layer(window).metadata().at("velmor.mask_linked"), "false");
    EXPECT_EQ(status(window), "Layer and mask unlinked");
    QAction* disable = action(window, "layerDisableMaskAction");
    disable->trigger();
    EXPECT_TRUE(paint_layer(window).mask()->disabled);
    EXPECT_EQ(status(window), "Layer mask disabled");
    // One step for unlinking and one for disabling, so a single undo takes back the disabling
    // alone.
    EXPECT_EQ(undo_steps(window), steps + 2);
    window.undo();
    EXPECT_FALSE(paint_layer(window).mask()->disabled);

    harness.trigger(QStringLiteral("layer.delete_mask"));
    EXPECT_FALSE(paint_layer(window).mask());
    // Deleting the mask also removes the metadata entry, so that no unlinked state is left over
    // for a mask added later.
    EXPECT_EQ(paint_layer(window).metadata().count("velmor.mask_linked"), 0u);
    EXPECT_EQ(status(window), "Deleted layer mask");
    // With no mask left to paint on, the edit target has to fall back to the layer's pixels.
    EXPECT_EQ(window.active_canvas()->layer_edit_target(), LayerEditTarget::Content);
}

TEST(LayerMaskCommandsWindow, EditTargetsAndMaskViews) {
    test::WindowHarness harness;
    harness.add_document(document_with_layer(PixelFormat::rgba8()));
    MainWindow& window = harness.window();
    CanvasWidget& canvas = *window.active_canvas();
    // The mask target on a layer without a mask edits its pixels.
    set_layer_edit_target_ui(window, LayerEditTarget::LayerMask, true);
    EXPECT_EQ(canvas.layer_edit_target(), LayerEditTarget::Content);
    EXPECT_EQ(status(window), "Editing layer pixels");
    set_layer_mask_view_shown(window, true);  // the menu entry is disabled here
    EXPECT_EQ(status(window), "Active layer has no mask");
    EXPECT_EQ(canvas.mask_display_mode(), MaskDisplayMode::MaskHidden);

    add_layer_mask(window, false);
    // Adding the mask made it the edit target. Going back to the content first lets the menu
    // action below show that it makes the switch.
    set_layer_edit_target_ui(window, LayerEditTarget::Content, false);
    QApplication::processEvents();
    QAction* edit = action(window, "layerEditMaskAction");
    ASSERT_TRUE(edit->isEnabled());
    edit->trigger();
    EXPECT_EQ(canvas.layer_edit_target(), LayerEditTarget::LayerMask);
    EXPECT_EQ(status(window), "Editing layer mask");

    set_layer_edit_target_ui(window, LayerEditTarget::Content, false);
    // Showing the overlay moves the target from the content to the mask, so that painting changes
    // what the overlay displays. Hiding it afterwards does not move the target back.
    set_mask_overlay_shown(window, true);
    EXPECT_EQ(canvas.layer_edit_target(), LayerEditTarget::LayerMask);
    EXPECT_EQ(canvas.mask_display_mode(), MaskDisplayMode::MaskOverlay);
    EXPECT_EQ(status(window), "Mask overlay shown. Red marks the areas the mask hides.");
    set_mask_overlay_shown(window, false);
    EXPECT_EQ(canvas.layer_edit_target(), LayerEditTarget::LayerMask) << "turning the overlay off keeps the target";
    EXPECT_EQ(canvas.mask_display_mode(), MaskDisplayMode::MaskHidden);

    set_layer_mask_view_shown(window, true);
    EXPECT_EQ(canvas.mask_display_mode(), MaskDisplayMode::MaskGrayscale);
    EXPECT_TRUE(status(window).startsWith("Showing the layer mask. "));
    // The message text contains a placeholder for a key name, which has to be filled in before it
    // reaches the status bar.
    EXPECT_FALSE(status(window).contains("%ALT%"));
    // Choosing the content leaves the mask-alone view.
    set_layer_edit_target_ui(window, LayerEditTarget::Content, false);
    EXPECT_EQ(canvas.mask_display_mode(), MaskDisplayMode::MaskHidden);
}

TEST(LayerMaskCommandsWindow, ApplyMultipliesAlphaAndAddsItToRgbLayers) {
    struct Case {
        const char* name;
        PixelFormat format;
    };
    // rgb8 has no alpha channel, so applying the mask must add one; the other two already have
    // alpha at different depths, and the depth must stay as it was.
    const Case cases[] = {
        {"rgb8", PixelFormat::rgb8()},
        {"rgba8", PixelFormat::rgba8()},
        {"rgba16", PixelFormat{ColorMode::rgb, BitDepth::u16, 4}},
    };
    for (const Case& c : cases) {
        test::WindowHarness harness;
        harness.add_document(document_with_layer(c.format));
        MainWindow& window = harness.window();
        add_layer_mask(window, false);
        LayerMask& mask = *mutable_paint_layer(window).mask();
        // Row 0 of the mask gets half coverage and row 1 none, while row 2 keeps the 255 that the
        // command wrote. Each covers one outcome: half, empty and unchanged alpha.
        std::vector<float> half(8, 127.5f);
        std::vector<float> none(8, 0.0f);
        store_coverage_row(mask.pixels, 0, 0, 8, half);
        store_coverage_row(mask.pixels, 1, 0, 8, none);
        const std::size_t steps = undo_steps(window);
        harness.trigger(QStringLiteral("layer.apply_mask"));
        const Layer& layer = paint_layer(window);
        EXPECT_FALSE(layer.mask()) << c.name;
        EXPECT_EQ(status(window), "Applied layer mask") << c.name;
        EXPECT_EQ(undo_steps(window), steps + 1) << c.name;
        ASSERT_EQ(layer.pixels().format().channel_count, 4) << c.name;
        EXPECT_EQ(layer.pixels().format().depth, c.format.depth) << c.name;
        std::vector<float> row(8 * 4);
        const DeepDomain domain = deep_domain_for(c.format.depth);
        load_rgba_row(layer.pixels(), 0, 0, 8, domain, row);
        // 255 × 127.5 / 255 = 127.5. An 8-bit sample can only hold 127 or 128, which is 0.5 away,
        // so the tolerance is 0.6.
        EXPECT_NEAR(row[3], 127.5f, 0.6f) << c.name;
        // The colour stays at 200 and is not scaled to 100 along with the alpha: the coverage goes
        // into the alpha channel alone.
        EXPECT_NEAR(row[0], 200.0f, 0.6f) << c.name;
        load_rgba_row(layer.pixels(), 1, 0, 8, domain, row);
        EXPECT_EQ(row[3], 0.0f) << c.name;
        load_rgba_row(layer.pixels(), 2, 0, 8, domain, row);
        EXPECT_EQ(row[3], 255.0f) << c.name;
    }
}

TEST(LayerMaskCommandsWindow, TheAddMaskButtonFollowsWhetherAMaskCanBeAdded) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    // The Layers panel's button, looked up by its name.
    auto* button = new QPushButton(&window);
    button->setObjectName(QStringLiteral("layerAddMaskButton"));
    harness.add_document(document_with_layer(PixelFormat::rgba8()));
    window.refresh_layer_controls();
    EXPECT_TRUE(button->isEnabled());
    harness.trigger(QStringLiteral("layer.add_mask"));
    // No refresh is called here: the command has to update the button on its own.
    EXPECT_FALSE(button->isEnabled()) << "the layer has a mask now";
    window.undo();
    window.refresh_layer_controls();
    EXPECT_TRUE(button->isEnabled());
    // The lock is set directly in the model, so the window learns of it through the refresh that
    // follows.
    set_layer_lock_flags(mutable_paint_layer(window), kLayerLockImagePixels);
    window.refresh_layer_controls();
    EXPECT_FALSE(button->isEnabled()) << "locked pixels";
    set_layer_lock_flags(mutable_paint_layer(window), 0);
    {
        // The lock lasts as long as this object, until the closing brace. Taking and releasing it
        // must update the button at once, as no refresh is called in between.
        const MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
        EXPECT_FALSE(can_add_layer_mask(window));
        EXPECT_FALSE(button->isEnabled());
    }
    EXPECT_TRUE(can_add_layer_mask(window));
    EXPECT_TRUE(button->isEnabled());
}


// Pixels of the window's canvas, as painted, that are clearly red.
int reddish_pixels(CanvasWidget& canvas) {
    // RGB32 gives plain colour values from pixel(), whatever format the grab came in.
    const QImage painted = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) {
            const QRgb c = painted.pixel(x, y);
            // Red has to exceed both green and blue by more than 60, so white and the grays count
            // as 0 while a half red such as (255, 128, 128) counts: 255 is greater than 188.
            count += qRed(c) > qGreen(c) + 60 && qRed(c) > qBlue(c) + 60 ? 1 : 0;
        }
    }
    return count;
}

TEST(LayerMaskCommandsWindow, TheMenuTogglesPaintTheOverlayAndTheMaskAlone) {
    test::WindowHarness harness;
    Document document = document_with_layer(PixelFormat::rgba8());
    // White paint, so that only the overlay paints red.
    PixelBuffer& pixels = document.find_layer(1)->pixels();
    // Fills all four channels with 255, so the layer is opaque as well as white.
    std::fill(pixels.data().begin(), pixels.data().end(), 255);
    LayerMask mask;
    mask.bounds = {0, 0, 8, 6};
    mask.pixels = PixelBuffer(8, 6, PixelFormat::gray8());
    for (int y = 0; y < 6; ++y) {
        for (int x = 4; x < 8; ++x) {
            mask.pixels.pixel(x, y)[0] = 255;  // the right half shows, the left half is hidden
        }
    }
    mask.default_color = 255;
    document.find_layer(1)->set_mask(std::move(mask));
    harness.add_document(std::move(document));
    MainWindow& window = harness.window();
    CanvasWidget& canvas = *window.active_canvas();
    canvas.resize(320, 240);
    // The layer and its mask were prepared outside the commands, so the actions' states are
    // refreshed before they are used.
    window.refresh_layer_controls();
    QApplication::processEvents();
    // The baseline: without an overlay nothing on the canvas passes as red, so any red found later
    // comes from the overlay.
    EXPECT_EQ(reddish_pixels(canvas), 0);

    QAction* overlay = action(window, "layerMaskOverlayAction");
    ASSERT_TRUE(overlay->isEnabled());
    overlay->trigger();
    EXPECT_TRUE(overlay->isChecked());
    EXPECT_EQ(canvas.layer_edit_target(), LayerEditTarget::LayerMask);
    const QImage* shown = canvas.mask_display_overlay_image();
    ASSERT_NE(shown, nullptr);
    // The overlay image is indexed in document pixels: x 1 lies in the hidden left half, x 6 in
    // the showing right half.
    EXPECT_GT(qRed(shown->pixel(1, 1)), 100) << "red where the mask hides";
    EXPECT_GT(qAlpha(shown->pixel(1, 1)), 100);
    EXPECT_EQ(qAlpha(shown->pixel(6, 1)), 0) << "nothing where it shows";
    EXPECT_GT(reddish_pixels(canvas), 0) << "the overlay reaches the painted canvas";

    QAction* alone = action(window, "layerViewMaskAction");
    alone->trigger();
    EXPECT_TRUE(alone->isChecked());
    // The two views exclude each other: showing the mask alone unchecks the overlay action.
    EXPECT_FALSE(overlay->isChecked());
    EXPECT_EQ(canvas.mask_display_mode(), MaskDisplayMode::MaskGrayscale);
    // Asked for again, because the change of view can replace the image behind the earlier
    // pointer.
    shown = canvas.mask_display_overlay_image();
    ASSERT_NE(shown, nullptr);
    // In this view the mask samples themselves are drawn as opaque gray, so 0 appears black and
    // 255 white.
    EXPECT_EQ(shown->pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(shown->pixel(6, 1), qRgb(255, 255, 255));
    EXPECT_EQ(reddish_pixels(canvas), 0) << "the mask alone is gray";

    // A second trigger turns the view off. The mask remains the edit target, and there is no
    // display image any more.
    alone->trigger();
    EXPECT_EQ(canvas.mask_display_mode(), MaskDisplayMode::MaskHidden);
    EXPECT_EQ(canvas.layer_edit_target(), LayerEditTarget::LayerMask);
    EXPECT_EQ(status(window), "Editing layer mask");
    EXPECT_EQ(canvas.mask_display_overlay_image(), nullptr);
}


TEST(LayerMaskCommandsWindow, TheRowsLinkButtonUnlinksAndLinksTheLayerMask) {
    test::WindowHarness harness;
    harness.add_document(document_with_layer(PixelFormat::rgba8()));
    MainWindow& window = harness.window();
    add_layer_mask(window, false);
    // Rebuilds the rows, so that the layer's row contains the link button for its new mask.
    window.refresh_layer_list();
    const std::size_t before = undo_steps(window);
    // Looked up anew for each use, because a change to the layer can rebuild its row and delete
    // the old button. A missing list, row or button gives null, which the assertions report.
    const auto button = [&window]() -> QToolButton* {
        LayerListWidget* list = window.layer_list();
        QListWidgetItem* item = list != nullptr ? layer_row_item(list, 1) : nullptr;
        QWidget* row = item != nullptr ? list->itemWidget(item) : nullptr;
        return row != nullptr ? row->findChild<QToolButton*>(QStringLiteral("layerMaskLinkButton")) : nullptr;
    };
    ASSERT_NE(button(), nullptr);
    EXPECT_TRUE(button()->isChecked());
    button()->click();
    // Lets queued row updates finish before the button is searched for again.
    QApplication::processEvents();
    EXPECT_FALSE(layer_mask_linked(paint_layer(window)));
    EXPECT_EQ(status(window), "Layer and mask unlinked");
    EXPECT_EQ(undo_steps(window), before + 1);
    ASSERT_NE(button(), nullptr);
    EXPECT_FALSE(button()->isChecked());
    button()->click();
    QApplication::processEvents();
    EXPECT_TRUE(layer_mask_linked(paint_layer(window)));
    EXPECT_EQ(status(window), "Layer and mask linked");
    // Each click is a step of its own: one for unlinking, one for linking again.
    EXPECT_EQ(undo_steps(window), before + 2);
}

}  // namespace
}  // namespace velmor::ui
