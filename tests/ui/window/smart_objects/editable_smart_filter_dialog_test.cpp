// The editable smart filter dialog on the real window: adding a filter to a
// smart object of a PSD written by another program, its whole-stack preview
// on the canvas while the dialog is open, and OK and Cancel on an entry
// opened from the Layers panel (Cancel restores stack and pixels).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"
#include "support/dialog_child.h"
#include "support/window_harness.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/smart_objects/editable_smart_filter_dialog.h"
#include "ui/window/smart_objects/smart_filter_stack_edits.h"

namespace velmor::ui {
namespace {

using test::dialog_child;
using test::DialogAnswerer;

// Every test starts with a fresh window on the same PSD and drives the dialog through a
// DialogAnswerer registered under this object name. The dialog is opened either by calling
// editable_smart_filter_dialog, which returns after the answer, or by clicking the edit button in
// the layer's row, where the test waits for the answer. Handlers change the radius and accept or
// reject, and the tests then compare the layer's stack, pixels, bounds and status text with copies
// taken earlier.
const QString kDialog = QStringLiteral("velmorFilterDialog");

// Opens the PSD and remembers the id of its layer named "quadrants". The id stays 0 if no such
// layer is found, so the tests assert that it is not 0 before they use it.
struct Window {
    test::WindowHarness harness;
    std::uint64_t layer_id = 0;

    Window() {
        const std::filesystem::path path = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "smart-object.psd";
        window().open_document_path(QString::fromStdString(path.string()), MainWindow::OpenExisting::Activate,
                                    MainWindow::PdfOpen::AllowViewer, MainWindow::TemplateOpen::AsUntitled);
        for (const Layer& layer : window().document().layers()) {
            if (layer.name() == "quadrants") {
                layer_id = layer.id();
            }
        }
    }
    MainWindow& window() { return harness.window(); }
    // Looks the layer up again on each call, so no reference is held across an undo or a commit;
    // as_const keeps the access on the const overloads.
    const Layer& layer() { return *std::as_const(window().document()).find_layer(layer_id); }
    // Returns a copy, which stays unchanged while the layer's own buffer is rewritten by previews
    // and commits.
    std::vector<std::uint8_t> pixels() {
        const auto bytes = layer().pixels().data();
        return {bytes.begin(), bytes.end()};
    }
    QString status() { return window().statusBar()->currentMessage(); }
};

TEST(EditableSmartFilterDialog, AddingPreviewsTheWholeStackAndCommitsOneUndoStep) {
    Window w;
    ASSERT_NE(w.layer_id, 0u);
    const std::vector<std::uint8_t> original = w.pixels();
    const Rect original_bounds = w.layer().bounds();
    DialogAnswerer answers;
    answers.expect(kDialog, [&](QWidget& dialog) {
        // The canvas shows the filtered layer while the dialog is open.
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.pixels() != original; }, 10000));
        dialog_child<QDoubleSpinBox>(dialog, "filterRadiusSpin").setValue(6.0);
        static_cast<QDialog&>(dialog).accept();
    });
    // With nullopt in place of an entry index the dialog adds a new filter; the handler above runs
    // while this call is still going on.
    editable_smart_filter_dialog(w.window(), w.layer_id, SmartFilterKind::gaussian_blur, std::nullopt);
    ASSERT_TRUE(answers.all_answered());
    const SmartFilterStack* stack = w.layer().smart_filter_stack();
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->entries.size(), 1u);
    const auto* blur = std::get_if<GaussianBlurSmartFilter>(&stack->entries[0].settings);
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->radius, 6.0);
    EXPECT_EQ(w.status(), QStringLiteral("Added Gaussian Blur as a Smart Filter"));
    EXPECT_NE(w.pixels(), original);

    // Undo takes back the whole add.
    w.harness.trigger(QStringLiteral("edit.undo"));
    // Undo must remove the stack itself and not leave an empty one behind. The bounds are compared
    // as well, since equal pixels would not reveal a layer left in another place.
    EXPECT_EQ(w.layer().smart_filter_stack(), nullptr);
    EXPECT_EQ(w.pixels(), original);
    EXPECT_EQ(w.layer().bounds(), original_bounds);
}

TEST(EditableSmartFilterDialog, AnEntryOpenedFromTheLayersPanelCancelsAndAccepts) {
    Window w;
    ASSERT_NE(w.layer_id, 0u);
    DialogAnswerer first;
    // Accepts the starting radius unchanged; the later check for 2.0 after Cancel rests on this
    // value.
    first.expect(kDialog, [](QWidget& dialog) { static_cast<QDialog&>(dialog).accept(); });
    editable_smart_filter_dialog(w.window(), w.layer_id, SmartFilterKind::gaussian_blur, std::nullopt);
    ASSERT_TRUE(first.all_answered());
    ASSERT_NE(w.layer().smart_filter_stack(), nullptr);
    const std::vector<std::uint8_t> committed = w.pixels();
    const Rect committed_bounds = w.layer().bounds();
    // Lets pending events run, so that the Layers panel can show the new entry before its button
    // is looked up.
    QApplication::processEvents();

    // Finds the button afresh each time, because the panel may replace its row widgets after an
    // edit and a kept pointer would then dangle. A missing row gives null, which the callers
    // assert against before clicking.
    const auto edit_button = [&]() -> QToolButton* {
        LayerListWidget* list = w.window().layer_list();
        QWidget* row = list->itemWidget(layer_row_item(list, w.layer_id));
        return row != nullptr ? row->findChild<QToolButton*>(QStringLiteral("layerSmartFilterEditButton")) : nullptr;
    };
    ASSERT_NE(edit_button(), nullptr);

    // Cancel: the preview showed a change, and stack and pixels are back.
    DialogAnswerer cancel;
    cancel.expect(kDialog, [&](QWidget& dialog) {
        dialog_child<QDoubleSpinBox>(dialog, "filterRadiusSpin").setValue(12.0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.pixels() != committed; }, 10000));
        static_cast<QDialog&>(dialog).reject();
    });
    edit_button()->click();
    // The dialog need not have opened by the time click returns, so the event loop is run until
    // the answer has been given.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancel.all_answered(); }, 10000));
    QApplication::processEvents();
    EXPECT_EQ(w.pixels(), committed);
    EXPECT_EQ(w.layer().bounds(), committed_bounds);
    // The entry still holds the 2.0 from the first dialog; the 12.0 tried in the cancelled one was
    // used for the preview alone.
    EXPECT_EQ(std::get<GaussianBlurSmartFilter>(w.layer().smart_filter_stack()->entries[0].settings).radius, 2.0);
    EXPECT_EQ(w.status(), QStringLiteral("Cancelled Gaussian Blur"));

    // OK: the entry takes the new radius.
    DialogAnswerer accept;
    accept.expect(kDialog, [&](QWidget& dialog) {
        dialog_child<QDoubleSpinBox>(dialog, "filterRadiusSpin").setValue(9.5);
        static_cast<QDialog&>(dialog).accept();
    });
    ASSERT_NE(edit_button(), nullptr);
    edit_button()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return accept.all_answered(); }, 10000));
    QApplication::processEvents();
    EXPECT_EQ(std::get<GaussianBlurSmartFilter>(w.layer().smart_filter_stack()->entries[0].settings).radius, 9.5);
    EXPECT_EQ(w.status(), QStringLiteral("Updated Gaussian Blur Smart Filter"));
    EXPECT_NE(w.pixels(), committed);
}

TEST(EditableSmartFilterDialog, ConvertForSmartFiltersAnswersWhatItCannotDoYet) {
    Window w;
    ASSERT_NE(w.layer_id, 0u);
    // The PSD's layer is a smart object already, so the command finds no normal pixel layer to
    // convert and answers with a message.
    w.window().document().set_active_layer(w.layer_id);
    convert_for_smart_filters(w.window());
    EXPECT_EQ(w.status(), QStringLiteral("Select a normal pixel layer to convert for Smart Filters"));
    test::WindowHarness plain;
    Document document(16, 16, PixelFormat::rgba8());
    // The counterpart case: an ordinary pixel layer is converted in place and keeps its id, so the
    // check below can still find it as layer 1.
    Layer paint(1, "Paint", PixelBuffer(16, 16, PixelFormat::rgba8()));
    paint.set_bounds({0, 0, 16, 16});
    document.layers().push_back(std::move(paint));
    document.set_active_layer(1);
    plain.add_document(std::move(document));
    plain.trigger(QStringLiteral("filter.convert_for_smart_filters"));
    EXPECT_EQ(plain.window().statusBar()->currentMessage(),
              QStringLiteral("Converted to a smart object; click its badge to edit its contents"));
    EXPECT_TRUE(layer_is_smart_object(*std::as_const(plain.window().document()).find_layer(1)));
}

}  // namespace
}  // namespace velmor::ui
