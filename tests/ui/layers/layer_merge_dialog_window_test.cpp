// The Merge Layers dialog through Layer > Merge Down on the real window: the
// options and what they enable, the summary, the single vector preview that
// OK waits for, the newest options winning over quick toggles, Cancel, and
// copy mode's texts.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "support/dialog_child.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/filters/zoomable_image_preview.h"
#include "ui/layers/layer_merge_dialog.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// Drives the merge dialog on a real window and checks how its controls depend on each other and
// what reaches the document. The fixtures build square vector shapes around one unselected pixel
// layer. A test first registers its checks with a DialogAnswerer and then triggers the merge, so
// the checks run while the dialog is open and all_answered can be tested right after. The last two
// tests call show_layer_merge_dialog directly and look at the options it returns.
Layer shape(std::uint64_t id, const char* name, double left, double top, double side) {
    VectorShapeContent content;
    const double right = left + side;
    const double bottom = top + side;
    // The three coordinate pairs of an anchor are the same point, so the edges are straight. With
    // left 1, top 1 and side 10 the corners are (1,1), (11,1), (11,11) and (1,11); the final true
    // closes the path.
    content.path.subpaths.push_back(PathSubpath{{PathAnchor{left, top, left, top, left, top},
                                                 PathAnchor{right, top, right, top, right, top},
                                                 PathAnchor{right, bottom, right, bottom, right, bottom},
                                                 PathAnchor{left, bottom, left, bottom, left, bottom}},
                                                true});
    // The pixel buffer is empty, as the artwork comes from the vector shape set next.
    Layer layer(id, name, PixelBuffer());
    layer.set_vector_shape(std::move(content));
    layer.metadata()["velmor.vector.shape"] = "1";
    return layer;
}

Layer pixels(std::uint64_t id, const char* name, int side) {
    Layer layer(id, name, PixelBuffer(side, side, PixelFormat::rgba8()));
    // The bounds match the buffer, so the layer covers a square canvas of the same side from its
    // top left corner.
    layer.set_bounds({0, 0, side, side});
    return layer;
}

// Shapes 1 and 2 below a pixel layer 3, shape 4 above it; 1, 2 and 4 selected.
Document apart_shapes(int side) {
    // The squares do not touch. With side 40 each is 10 wide: Low spans 1 to 11 across, Middle 20
    // to 30, and High sits below them from 20 to 30 down.
    Document document(side, side, PixelFormat::rgba8());
    document.add_layer(shape(1, "Low", 1, 1, side / 4.0));
    document.add_layer(shape(2, "Middle", side / 2.0, 1, side / 4.0));
    // This layer lies between the selected shapes, so merging them into one layer has to change
    // what is above or below it.
    document.add_layer(pixels(3, "Between", side));
    Layer top = shape(4, "High", 1, side / 2.0, side / 4.0);
    // High is the one shape with an effect, which makes it the layer that the details and the
    // effect options are about.
    LayerDropShadow drop;
    drop.enabled = true;
    drop.distance = 2.0f;
    drop.size = 1.0f;
    top.layer_style().drop_shadows.push_back(drop);
    document.add_layer(std::move(top));
    document.set_active_layer(4);
    return document;
}

template <typename T>
T* child(QWidget& dialog, const char* name) {
    // Takes the address of a reference, so the result needs no null check. Where a control may be
    // absent, the tests use findChild instead.
    return &test::dialog_child<T>(dialog, name);
}

QPushButton* ok_button(QWidget& dialog) {
    return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

QString summary(QWidget& dialog) { return child<QLabel>(dialog, "mergeLayersSummaryLabel")->text(); }

// ASSERT_NE needs a function returning void, and a failure leaves this helper alone: the calling
// test goes on, and its all_answered check then fails too.
void merge_down(MainWindow& window) {
    QAction* action = window.findChild<QAction*>(QStringLiteral("layerMergeDownAction"));
    ASSERT_NE(action, nullptr);
    action->trigger();
}

TEST(LayerMergeDialogWindow, OptionsEnableEachOtherAndCancelChangesNothing) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(apart_shapes(40));
    // Layer 3 is left out on purpose of the selection, and 4 is made the current layer.
    window.select_layers_in_layer_list({1, 2, 4}, 4, false);
    const std::size_t steps = window.session().history.undo_states.size();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("mergeLayersDialog"), [](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Merge Layers"));
        auto* keep = child<QCheckBox>(dialog, "mergeKeepVectorsCheck");
        auto* single = child<QCheckBox>(dialog, "mergeSingleVectorCheck");
        auto* within = child<QCheckBox>(dialog, "mergeWithinGroupsCheck");
        auto* separate = child<QCheckBox>(dialog, "mergeSeparateVectorTypesCheck");
        auto* effects = child<QComboBox>(dialog, "mergeVectorEffectsCombo");
        auto* source = child<QComboBox>(dialog, "mergeEffectsSourceCombo");
        // Hiding the originals is offered in copy mode, so a plain merge must not have the box at
        // all.
        EXPECT_EQ(dialog.findChild<QCheckBox*>(QStringLiteral("mergeHideOriginalsCheck")), nullptr);
        EXPECT_TRUE(keep->isChecked());
        EXPECT_FALSE(single->isChecked());
        EXPECT_TRUE(separate->isChecked());
        EXPECT_FALSE(effects->isVisible());
        EXPECT_FALSE(child<ZoomableImagePreview>(dialog, "mergeVectorPreview")->isVisible());
        // The shapes inside the selection, the active one current.
        ASSERT_EQ(source->count(), 3);
        EXPECT_EQ(source->currentText(), QStringLiteral("High"));
        EXPECT_TRUE(summary(dialog).startsWith(QStringLiteral("Result: ")));
        // High keeps its effects apart, and the details say so.
        auto* details = child<QPlainTextEdit>(dialog, "mergeLayersEffectsDetails");
        EXPECT_TRUE(details->isVisible());
        EXPECT_TRUE(details->toPlainText().endsWith(QStringLiteral("\n\nHigh"))) << details->toPlainText().toStdString();

        // A single vector result overrides the other choices: keep, within groups and separate
        // types are disabled, while the effects list and the preview appear.
        single->setChecked(true);
        EXPECT_FALSE(keep->isEnabled());
        EXPECT_FALSE(within->isEnabled());
        EXPECT_FALSE(separate->isEnabled());
        EXPECT_TRUE(effects->isVisible());
        EXPECT_TRUE(child<ZoomableImagePreview>(dialog, "mergeVectorPreview")->isVisible());
        EXPECT_FALSE(source->isEnabled()) << "removing effects names no source";
        EXPECT_FALSE(ok_button(dialog)->isEnabled()) << "until the preview arrives";
        // Low is the lowest of the three selected shapes, and the result takes its place. The
        // stacking warning is due to layer 3, which is not selected.
        EXPECT_EQ(summary(dialog), QStringLiteral("Result: 1 editable vector layer, replacing Low in the layer stack.\n"
                                                  "Stacking relative to unselected layers will change. Review the "
                                                  "preview before merging."));
        // Single is cleared first because it disables keep. With keep off the dependency runs the
        // other way, and single and separate types are disabled.
        single->setChecked(false);
        keep->setChecked(false);
        EXPECT_FALSE(single->isEnabled());
        EXPECT_FALSE(separate->isEnabled());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    merge_down(window);
    EXPECT_TRUE(answers.all_answered());
    // Escape counts as Cancel: the four layers are still there, no undo step was added, and the
    // lock on editing during the preview is released.
    EXPECT_EQ(window.document().layers().size(), 4u);
    EXPECT_EQ(window.session().history.undo_states.size(), steps);
    EXPECT_FALSE(window.preview_dialog_edit_locked());
}

TEST(LayerMergeDialogWindow, ASingleVectorMergeWaitsForItsPreviewAndTheNewestOptionsWin) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    // This canvas has 900 times the pixels of the 40-pixel one used elsewhere, which gives the
    // first preview more work while the options change.
    harness.add_document(apart_shapes(1200));
    window.select_layers_in_layer_list({1, 2, 4}, 4, false);
    const std::size_t steps = window.session().history.undo_states.size();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("mergeLayersDialog"), [](QWidget& dialog) {
        auto* single = child<QCheckBox>(dialog, "mergeSingleVectorCheck");
        auto* effects = child<QComboBox>(dialog, "mergeVectorEffectsCombo");
        auto* source = child<QComboBox>(dialog, "mergeEffectsSourceCombo");
        auto* status = child<QLabel>(dialog, "mergePreviewStatusLabel");
        single->setChecked(true);
        EXPECT_EQ(status->text(), QStringLiteral("Updating preview..."));
        // Quick changes while the first preview renders: only the last counts.
        for (int i = 0; i < 5; ++i) {
            // The index goes 1, 0, 1, 0, 1, so each pass after the first is a real change and the
            // last choice is 1. OK has to stay disabled after every one of them.
            effects->setCurrentIndex(i % 2 == 0 ? 1 : 0);
            EXPECT_FALSE(ok_button(dialog)->isEnabled());
        }
        EXPECT_EQ(effects->currentIndex(), 1);
        EXPECT_TRUE(source->isEnabled());
        // Runs the event loop until the preview for the newest options enables OK, and gives up
        // after 20 seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ok_button(dialog)->isEnabled(); }, 20000));
        EXPECT_EQ(status->text(), QStringLiteral("Merged artwork"));
        EXPECT_FALSE(child<ZoomableImagePreview>(dialog, "mergeVectorPreview")->image().isNull());
        // Switching to the original artwork changes what is shown and not what is merged; OK still
        // works afterwards.
        child<QCheckBox>(dialog, "mergePreviewCheck")->setChecked(false);
        EXPECT_EQ(status->text(), QStringLiteral("Original artwork"));
        ok_button(dialog)->click();
    });
    merge_down(window);
    EXPECT_TRUE(answers.all_answered());
    const Document& after = window.document();
    // The three shapes became one, with High's effects applied once.
    ASSERT_EQ(after.layers().size(), 2u) << window.statusBar()->currentMessage().toStdString();
    // Two layers remain, the merged shape and the pixel layer; the search does not depend on their
    // order.
    const Layer* merged = nullptr;
    for (const Layer& layer : after.layers()) {
        if (layer_is_vector_shape(layer)) {
            merged = &layer;
        }
    }
    ASSERT_NE(merged, nullptr);
    // One subpath from each shape: the paths are gathered in one layer and stay editable.
    EXPECT_EQ(merged->vector_shape()->path.subpaths.size(), 3u);
    EXPECT_EQ(merged->layer_style().drop_shadows.size(), 1u);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Merged layers"));
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Merge down"));
    // The whole merge is one undo step, however often the options changed in the dialog.
    EXPECT_EQ(window.session().history.undo_states.size(), steps + 1);
}

TEST(LayerMergeDialogWindow, ABlockedSingleVectorMergeKeepsOkDisabledAndShowsWhy) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    Document document = apart_shapes(40);
    // A blend mode on Middle that differs from its neighbours prevents one combined vector layer,
    // and the details must name Middle as the reason.
    document.find_layer(2)->set_blend_mode(BlendMode::screen);
    harness.add_document(std::move(document));
    window.select_layers_in_layer_list({1, 2, 4}, 4, false);
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("mergeLayersDialog"), [](QWidget& dialog) {
        child<QCheckBox>(dialog, "mergeSingleVectorCheck")->setChecked(true);
        EXPECT_EQ(summary(dialog), QStringLiteral("These layers need to stay separate with the selected options."));
        auto* details = child<QPlainTextEdit>(dialog, "mergeLayersEffectsDetails");
        EXPECT_TRUE(details->isVisible());
        EXPECT_TRUE(details->toPlainText().startsWith(QStringLiteral("Middle: "))) << details->toPlainText().toStdString();
        EXPECT_EQ(details->accessibleName(), QStringLiteral("These layers need to stay separate with the selected options."));
        EXPECT_TRUE(child<QLabel>(dialog, "mergePreviewStatusLabel")->text().isEmpty());
        // Gives a preview that was wrongly started time to arrive; OK must still be disabled after
        // the events have run.
        QTest::qWait(50);
        EXPECT_FALSE(ok_button(dialog)->isEnabled());
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    merge_down(window);
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(window.document().layers().size(), 4u);
}

TEST(LayerMergeDialogWindow, CopyModeKeepsTheOriginalsAndReturnsHideOriginals) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    // This document is passed straight to the dialog and is not added to the window, so the test
    // checks the returned options and not a merge.
    const Document document = apart_shapes(40);
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("mergeLayersDialog"), [](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Merge Visible to New Layer (Copy)"));
        EXPECT_TRUE(summary(dialog).endsWith(
            QStringLiteral("\nThe original layers are kept. Multiple outputs are placed in a new group.")))
            << summary(dialog).toStdString();
        EXPECT_EQ(ok_button(dialog)->text(), QStringLiteral("Create Copy"));
        EXPECT_TRUE(ok_button(dialog)->isEnabled());
        auto* hide = child<QCheckBox>(dialog, "mergeHideOriginalsCheck");
        // The box affects the returned options, not the text: the summary must read the same after
        // it is cleared.
        const QString before = summary(dialog);
        hide->setChecked(false);
        EXPECT_EQ(summary(dialog), before);
        ok_button(dialog)->click();
    });
    // Starts with a value so that the reset can be seen; an empty optional would pass the last
    // check even if the dialog ignored it.
    std::optional<Document> merged = Document(1, 1, PixelFormat::rgba8());
    const std::optional<LayerMergeOptions> options =
        show_layer_merge_dialog(&window, document, {1, 2, 3, 4}, true, &merged);
    ASSERT_TRUE(options.has_value());
    EXPECT_FALSE(options->hide_originals);
    EXPECT_FALSE(merged.has_value()) << "reset, and nothing previewed outside a single vector merge";
}

TEST(LayerMergeDialogWindow, UnattendedItReturnsNothing) {
    test::WindowHarness harness(true, true);
    MainWindow& window = harness.window();
    // The run is marked active and unattended before the call, and no answerer is registered, so
    // the call has to return without waiting for anyone.
    harness.run_control()->active = true;
    harness.run_control()->unattended = true;
    const std::optional<LayerMergeOptions> options =
        show_layer_merge_dialog(&window, apart_shapes(40), {1, 2, 4}, false, nullptr);
    EXPECT_FALSE(options.has_value());
}

}  // namespace
}  // namespace velmor::ui
