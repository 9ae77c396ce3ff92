// Mask Properties on the real window: the raster and vector mask dialogs
// from the Layer menu commands, their live preview, Cancel restoring the layer
// exactly, one step on OK, the untouched value kept byte for byte, and the
// refusals and action states.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

#include <cstdint>
#include <functional>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/vector/vector_content.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/layer_thumbnail_menus.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Drives the mask properties dialog through a real MainWindow and checks what reaches the
// document, the undo history and the status bar. masked_document builds a 12 by 10 document whose
// layer carries the masks a test asks for, and the harness opens it in the window. A test queues a
// handler with the answerer before it opens the dialog, because that handler edits the spin boxes
// and closes the dialog. Values are read back through layer(), which looks the layer up in the
// window's current document on each call, so previews, accepted values and undone ones are read
// the same way.
constexpr std::uint64_t kLayer = 1;

// Pixels are 255 inside an 8 by 6 rectangle at (2, 2), and default_color gives 0 outside it.
// Density is stored as a byte, with 255 shown as 100 percent, while feather keeps its fraction.
[[nodiscard]] LayerMask raster_mask(std::uint8_t density, double feather) {
    LayerMask mask;
    mask.bounds = Rect{2, 2, 8, 6};
    mask.pixels = PixelBuffer(8, 6, PixelFormat::gray8());
    mask.pixels.clear(255);
    mask.default_color = 0;
    mask.density = density;
    mask.feather = feather;
    return mask;
}

// Outlines the same area as raster_mask: the corners run from (2, 2) to (2 + 8, 2 + 6) = (10, 8).
// feather stays at its default, which the dialog shows as 0.
[[nodiscard]] LayerVectorMask vector_mask(std::uint8_t density) {
    LayerVectorMask mask;
    PathSubpath square;
    square.closed = true;
    for (const auto& [x, y] : {std::pair{2.0, 2.0}, {10.0, 2.0}, {10.0, 8.0}, {2.0, 8.0}}) {
        // The three coordinate pairs of an anchor are the same point, so the outline has straight
        // edges.
        square.anchors.push_back(PathAnchor{x, y, x, y, x, y});
    }
    mask.path.subpaths.push_back(square);
    mask.density = density;
    return mask;
}

// The callback gets the layer before it is moved into the document, so the masks are part of the
// opening state and add no undo step of their own.
[[nodiscard]] Document masked_document(const std::function<void(Layer&)>& masks) {
    Document document(12, 10, PixelFormat::rgba8());
    PixelBuffer pixels(12, 10, PixelFormat::rgba8());
    pixels.clear(200);
    Layer layer(kLayer, "Masked", std::move(pixels));
    masks(layer);
    document.add_layer(std::move(layer));
    document.set_active_layer(kLayer);
    return document;
}

struct MaskPropertiesWindow : testing::Test {
    [[nodiscard]] MainWindow& window() { return harness.window(); }
    [[nodiscard]] const Layer& layer() { return *window().document().find_layer(kLayer); }
    // Tests compare this with an earlier reading, so what matters is the change and not the
    // absolute count.
    [[nodiscard]] std::size_t steps() { return window().session().history.undo_states.size(); }
    [[nodiscard]] QString status() { return window().statusBar()->currentMessage(); }
    [[nodiscard]] static QSpinBox& spin(QWidget& dialog, const char* name) {
        auto* found = dialog.findChild<QSpinBox*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    [[nodiscard]] QAction& action(const char* name) { return *window().findChild<QAction*>(QString::fromLatin1(name)); }

    // Declared before answers and so destroyed after it: the answerer is gone by the time the
    // window goes away.
    test::WindowHarness harness;
    test::DialogAnswerer answers;
};

TEST_F(MaskPropertiesWindow, HalfDensityPreviewsLiveAndOkStoresItAsOneStep) {
    harness.add_document(masked_document([](Layer&) {}));
    // Without a mask there is nothing to edit, so the action is off. The next document becomes the
    // current one and has a raster mask only, which must turn on the raster action and leave the
    // vector one off.
    EXPECT_FALSE(action("layerMaskPropertiesAction").isEnabled());
    harness.add_document(masked_document([](Layer& l) { l.set_mask(raster_mask(255, 0.0)); }));
    EXPECT_TRUE(action("layerMaskPropertiesAction").isEnabled());
    EXPECT_FALSE(action("layerVectorMaskPropertiesAction").isEnabled());
    const std::size_t before = steps();
    // Queued before the trigger. all_answered is asserted straight after it, with no waiting, so
    // the dialog has to open and close within the trigger call.
    answers.expect(QStringLiteral("maskPropertiesDialog"), [&](QWidget& dialog) {
        EXPECT_EQ(spin(dialog, "maskPropertiesDensitySpin").value(), 100);
        EXPECT_EQ(spin(dialog, "maskPropertiesFeatherSpin").value(), 0);
        // 50 percent of 255 is 127.5, which is stored as 128.
        spin(dialog, "maskPropertiesDensitySpin").setValue(50);
        EXPECT_EQ(layer().mask()->density, 128);  // previewed in the document
        // The preview writes to the layer itself, yet the history must not grow before OK.
        EXPECT_EQ(steps(), before);
        static_cast<QDialog&>(dialog).accept();
    });
    harness.trigger(QStringLiteral("layer.mask_properties"));
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(layer().mask()->density, 128);
    EXPECT_EQ(layer().mask()->feather, 0.0);
    ASSERT_EQ(steps(), before + 1);
    EXPECT_EQ(window().session().history.current_label, QStringLiteral("Layer mask properties"));
    EXPECT_EQ(status(), QStringLiteral("Changed the layer mask's density and feather"));
    window().undo();
    // Undo has to return to the value from before the dialog opened, not to a previewed one.
    EXPECT_EQ(layer().mask()->density, 255);
}

TEST_F(MaskPropertiesWindow, OnlyTheChangedValueIsWritten) {
    struct Case {
        bool vector;
        int open_density;
        int open_feather;
        const char* changed;
        int value;
    };
    // The vector case edits feather and expects density to stay 200. The raster case edits
    // density, where 40 percent of 255 is 102, and expects feather to stay 2.6.
    for (const Case c :
         {Case{true, 78, 0, "maskPropertiesFeatherSpin", 4}, Case{false, 78, 3, "maskPropertiesDensitySpin", 40}}) {
        harness.add_document(masked_document([&](Layer& l) {
            if (c.vector) {
                l.set_vector_mask(vector_mask(200));
            } else {
                l.set_mask(raster_mask(200, 2.6));
            }
        }));
        answers.expect(QStringLiteral("maskPropertiesDialog"), [&](QWidget& dialog) {
            EXPECT_EQ(spin(dialog, "maskPropertiesDensitySpin").value(), c.open_density);
            EXPECT_EQ(spin(dialog, "maskPropertiesFeatherSpin").value(), c.open_feather);
            spin(dialog, c.changed).setValue(c.value);
            static_cast<QDialog&>(dialog).accept();
        });
        harness.trigger(c.vector ? QStringLiteral("layer.vector_mask_properties")
                                 : QStringLiteral("layer.mask_properties"));
        ASSERT_TRUE(answers.all_answered());
        if (c.vector) {
            EXPECT_EQ(layer().vector_mask()->density, 200);
            EXPECT_EQ(layer().vector_mask()->feather, 4.0);
            EXPECT_EQ(window().session().history.current_label, QStringLiteral("Vector mask properties"));
            EXPECT_EQ(status(), QStringLiteral("Changed the vector mask's density and feather"));
        } else {
            EXPECT_EQ(layer().mask()->density, 102);
            EXPECT_EQ(layer().mask()->feather, 2.6);
        }
    }
}

// Covers two ways to leave without a step: Cancel after previewed edits, and OK after a value was
// changed and set back.
TEST_F(MaskPropertiesWindow, CancelAndUnchangedValuesRestoreTheLayerWithoutAStep) {
    harness.add_document(masked_document([](Layer& l) {
        l.set_mask(raster_mask(255, 1.5));
        l.set_vector_mask(vector_mask(255));
    }));
    const std::size_t before = steps();
    // A copy, because the preview changes the live mask and the checks below need the values from
    // before.
    const LayerMask mask = *layer().mask();
    // Both handlers wait for the same dialog name, so they must be queued in the order of the
    // triggers below: raster first, vector second.
    answers.expect(QStringLiteral("maskPropertiesDialog"), [&](QWidget& dialog) {
        spin(dialog, "maskPropertiesDensitySpin").setValue(10);
        spin(dialog, "maskPropertiesFeatherSpin").setValue(30);
        EXPECT_EQ(layer().mask()->feather, 30.0);
        static_cast<QDialog&>(dialog).reject();
    });
    answers.expect(QStringLiteral("maskPropertiesDialog"), [&](QWidget& dialog) {
        spin(dialog, "maskPropertiesFeatherSpin").setValue(9);
        EXPECT_EQ(layer().vector_mask()->feather, 9.0);
        // The preview has already put 9 into the layer. Going back to 0 makes the accepted value
        // equal the opening one, so OK has no change to record.
        spin(dialog, "maskPropertiesFeatherSpin").setValue(0);
        static_cast<QDialog&>(dialog).accept();
    });
    harness.trigger(QStringLiteral("layer.mask_properties"));
    harness.trigger(QStringLiteral("layer.vector_mask_properties"));
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(layer().mask()->density, mask.density);
    EXPECT_EQ(layer().mask()->feather, mask.feather);
    // Feather and density are parameters beside the mask pixels, so previewing them must leave the
    // pixel bytes as they were.
    EXPECT_EQ(layer().mask()->pixels.const_bytes(), mask.pixels.const_bytes());
    EXPECT_EQ(layer().vector_mask()->feather, 0.0);
    EXPECT_EQ(steps(), before);
    // Checked after both exits, as a lock left on by Cancel or by an unchanged OK would show here.
    EXPECT_FALSE(window().preview_dialog_edit_locked());
}

// Layer 2 is active and has no masks. The edit can reach layer 1 only if the menu passes on the
// layer of the clicked row instead of the active one.
TEST_F(MaskPropertiesWindow, TheVectorMaskThumbnailMenuOpensTheVectorMasksDialogForItsLayer) {
    Document document = masked_document([](Layer& l) {
        l.set_mask(raster_mask(255, 0.0));
        l.set_vector_mask(vector_mask(255));
    });
    document.add_layer(Layer(2, "Other", PixelBuffer(4, 4, PixelFormat::rgba8())));
    document.set_active_layer(2);
    harness.add_document(std::move(document));
    window().refresh_layer_list();
    LayerListWidget& list = *window().layer_list();
    QWidget* thumbnail =
        list.itemWidget(layer_row_item(&list, kLayer))->findChild<QWidget*>(QStringLiteral("layerVectorMaskThumbnail"));
    ASSERT_NE(thumbnail, nullptr);
    QString title;
    // Two handlers form a chain: the menu handler triggers the properties action and closes the
    // menu, then the dialog handler edits the feather and accepts.
    answers.expect(QStringLiteral("layerVectorMaskThumbnailMenu"), [](QWidget& menu) {
        menu.findChild<QAction*>(QStringLiteral("layerMaskThumbnailPropertiesAction"))->trigger();
        static_cast<QMenu&>(menu).close();
    });
    answers.expect(QStringLiteral("maskPropertiesDialog"), [&](QWidget& dialog) {
        title = dialog.windowTitle();
        spin(dialog, "maskPropertiesFeatherSpin").setValue(6);
        static_cast<QDialog&>(dialog).accept();
    });
    ASSERT_TRUE(show_layer_thumbnail_context_menu(window(), layer_row_item(&list, kLayer),
                                                  thumbnail->mapTo(list.viewport(), thumbnail->rect().center())));
    // Polls instead of checking once, so the dialog may also open after the menu call has
    // returned.
    ASSERT_TRUE(test::wait_until([&] { return answers.all_answered(); }));
    EXPECT_EQ(title, QStringLiteral("Vector Mask Properties"));
    EXPECT_EQ(layer().vector_mask()->feather, 6.0);
    // The layer has both masks, so an untouched raster feather shows that the edit went to the
    // vector mask alone.
    EXPECT_EQ(layer().mask()->feather, 0.0);
}

// Starts with layer 2 active, so the double click must both make layer 1 active and open the
// dialog for the mask that was hit.
TEST_F(MaskPropertiesWindow, ADoubleClickOnAMaskThumbnailOpensThatMasksDialog) {
    Document document = masked_document([](Layer& l) {
        l.set_mask(raster_mask(255, 0.0));
        l.set_vector_mask(vector_mask(255));
    });
    document.add_layer(Layer(2, "Other", PixelBuffer(4, 4, PixelFormat::rgba8())));
    document.set_active_layer(2);
    harness.add_document(std::move(document));
    // The click point is taken from widget geometry, which Qt lays out when the window is shown.
    window().show();
    window().refresh_layer_list();
    LayerListWidget& list = *window().layer_list();
    for (const char* part : {"layerMaskThumbnail", "layerVectorMaskThumbnail"}) {
        // Looked up again on each pass, so the test does not hold a row widget across a dialog
        // that may have led to the list being rebuilt.
        QWidget* thumbnail = list.itemWidget(layer_row_item(&list, kLayer))->findChild<QWidget*>(QLatin1String(part));
        ASSERT_NE(thumbnail, nullptr) << part;
        QString title;
        answers.expect(QStringLiteral("maskPropertiesDialog"), [&](QWidget& dialog) {
            title = dialog.windowTitle();
            // Rejecting keeps the masks unchanged for the second pass.
            static_cast<QDialog&>(dialog).reject();
        });
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {},
                           thumbnail->mapTo(list.viewport(), thumbnail->rect().center()));
        ASSERT_TRUE(test::wait_until([&] { return answers.all_answered(); })) << part;
        // QByteArray compares the text; comparing the bare pointers would compare addresses.
        EXPECT_EQ(title, QByteArray(part) == "layerMaskThumbnail" ? QStringLiteral("Layer Mask Properties")
                                                                  : QStringLiteral("Vector Mask Properties"));
        // Only the first pass shows the switch from layer 2, since layer 1 is already active in
        // the second.
        EXPECT_EQ(window().document().active_layer_id(), std::optional<std::uint64_t>(kLayer));
    }
}

TEST_F(MaskPropertiesWindow, LockedLayersAreRefusedAndTheActionsFollowTheLayer) {
    harness.add_document(masked_document([](Layer& l) {
        l.set_mask(raster_mask(255, 0.0));
        l.set_vector_mask(vector_mask(255));
        l.metadata()["velmor.vector.lock"] = "preserved";
    }));
    // The metadata is edited directly on the model, so the action states have to be refreshed by
    // hand here and after each change below.
    window().refresh_layer_controls();
    EXPECT_TRUE(action("layerMaskPropertiesAction").isEnabled());
    EXPECT_FALSE(action("layerVectorMaskPropertiesAction").isEnabled());
    window().document().find_layer(kLayer)->metadata().erase("velmor.vector.lock");
    window().refresh_layer_controls();
    EXPECT_TRUE(action("layerVectorMaskPropertiesAction").isEnabled());
    // Quick mask mode turns off both actions even though the layer still has both masks and no
    // lock.
    window().active_canvas()->set_quick_mask_active(true);
    window().refresh_layer_controls();
    EXPECT_FALSE(action("layerMaskPropertiesAction").isEnabled());
    EXPECT_FALSE(action("layerVectorMaskPropertiesAction").isEnabled());
    window().active_canvas()->set_quick_mask_active(false);
    window().refresh_layer_controls();
    EXPECT_TRUE(action("layerMaskPropertiesAction").isEnabled());

    const std::size_t before = steps();
    // No refresh follows the lock, so the refusal has to come from running the command and not
    // from a disabled action.
    window().document().find_layer(kLayer)->metadata()["velmor.vector.lock"] = "preserved";
    harness.trigger(QStringLiteral("layer.vector_mask_properties"));
    EXPECT_EQ(status(), QStringLiteral("This layer's vector data is preserved but can't be edited."));
    set_layer_lock_flag(*window().document().find_layer(kLayer), 2, true);
    harness.trigger(QStringLiteral("layer.mask_properties"));
    EXPECT_EQ(status(), QStringLiteral("Layer pixels are locked."));
    EXPECT_EQ(steps(), before);
    EXPECT_FALSE(answers.all_answered() && !answers.answered().empty());
}

}  // namespace
}  // namespace velmor::ui
