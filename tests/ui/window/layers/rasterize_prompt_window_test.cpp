// The question a pixel-editing command asks before it changes a text layer,
// on the real window: Rasterize turns the layer into plain pixels in one undo
// step, Cancel leaves everything as it was, and layers that need no question
// or cannot be edited get none.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QStatusBar>

#include <cstdint>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/vector/vector_content.h"
#include "support/status_messages.h"
#include "support/text_layer_fixture.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/rasterize_prompt.h"

namespace velmor::ui {
namespace {

// Opens a window with a plain pixel layer and an active text layer, then calls
// prompt_rasterize_procedural_layer() directly and checks its answer: true lets the calling
// command go on, false stops it. click() builds the handler that checks the message box and
// presses one button, and it must be registered before the call that opens the box. The fixture
// keeps layer ids, not pointers, because the document is moved into the harness. The undo count is
// stored last, once the document is in the window, as the baseline for each test.
struct PromptWindow {
    PromptWindow() {
        Document document(48, 32, PixelFormat::rgba8());
        paper = document.add_pixel_layer("Paper", PixelBuffer(48, 32, PixelFormat::rgba8()))->id();
        text = test::add_text_layer(document, "text: Title", 2, 2)->id();
        document.set_active_layer(text);
        harness.add_document(std::move(document));
        steps = undo_steps();
    }
    [[nodiscard]] std::size_t undo_steps() { return harness.window().session().history.undo_states.size(); }
    // The id must name a layer in the document, since the result is dereferenced at once.
    [[nodiscard]] const Layer& layer(std::uint64_t id) { return *harness.window().document().find_layer(id); }

    test::WindowHarness harness;
    std::uint64_t paper = 0;
    std::uint64_t text = 0;
    std::size_t steps = 0;
};

// Clicks the box's button of that text, after checking what it says.
test::DialogAnswerer::Answer click(const QString& button) {
    // The text is captured by value because the handler runs after click() has returned.
    return [button](QWidget& widget) {
        auto& box = static_cast<QMessageBox&>(widget);
        EXPECT_EQ(box.windowTitle(), "Rasterize Layer?");
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
        EXPECT_EQ(box.text(), "\"text: Title\" is a text layer: its pixels are re-created from the text, so changes "
                              "made by Gaussian Blur would be lost on the next text edit.");
        EXPECT_EQ(box.informativeText(),
                  "Rasterize the layer into plain pixels to use Gaussian Blur. Rasterized text can't be edited again.");
        ASSERT_EQ(box.buttons().size(), 2);
        // With Cancel as the default button, pressing Enter by reflex keeps the text editable.
        EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::Cancel));
        // Cancel is a standard button and is looked up as such, whatever its caption; the other
        // button can only be told by its exact text.
        if (button == QStringLiteral("Cancel")) {
            box.button(QMessageBox::Cancel)->click();
            return;
        }
        for (QAbstractButton* candidate : box.buttons()) {
            if (candidate->text() == button) {
                candidate->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << button.toStdString();
        // Closing the box lets the waiting call return, so a missing button ends in a failure and
        // not in a hang.
        box.reject();
    };
}

TEST(RasterizePromptWindow, RasterizeMakesTheTextPlainPixelsInOneStep) {
    PromptWindow probe;
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("rasterizeOrConvertMessageBox"), click(QStringLiteral("Rasterize")));
    EXPECT_TRUE(prompt_rasterize_procedural_layer(probe.harness.window(), probe.text, QStringLiteral("Gaussian Blur")));
    EXPECT_TRUE(answers.all_answered());
    // The layer is looked up after the prompt, because rasterizing changes it and may put another
    // object in its place.
    const Layer& layer = probe.layer(probe.text);
    EXPECT_EQ(layer.kind(), LayerKind::pixel);
    EXPECT_FALSE(layer_is_text(layer));
    EXPECT_FALSE(layer_pixels_are_procedural(layer));
    EXPECT_EQ(probe.undo_steps(), probe.steps + 1);
}

TEST(RasterizePromptWindow, CancelLeavesTheLayerAndTheHistory) {
    PromptWindow probe;
    MainWindow& window = probe.harness.window();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("rasterizeOrConvertMessageBox"), click(QStringLiteral("Cancel")));
    // False tells the command to stop, which is also why the status bar names the cancelled
    // command.
    EXPECT_FALSE(prompt_rasterize_procedural_layer(window, probe.text, QStringLiteral("Gaussian Blur")));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_TRUE(layer_is_text(probe.layer(probe.text)));
    EXPECT_EQ(probe.undo_steps(), probe.steps);
    EXPECT_EQ(window.statusBar()->currentMessage(), "Cancelled Gaussian Blur");
}

TEST(RasterizePromptWindow, NoQuestionForPixelLayersLockedOrUnattendedText) {
    PromptWindow probe;
    MainWindow& window = probe.harness.window();
    // The status bar shows just its latest message, so a recorder is set up before the first call
    // to catch those that come and go.
    test::StatusMessages messages(window.statusBar());
    // No answerer: a box would wait forever, so none may open.
    set_layer_locks_image_pixels(*window.document().find_layer(probe.paper), true);
    // The pixel lock does not matter here: a layer that is already plain pixels gets true without
    // a question, locked or not.
    EXPECT_TRUE(prompt_rasterize_procedural_layer(window, probe.paper, QStringLiteral("Gaussian Blur")));
    // An id that no layer has is refused quietly, with no box.
    EXPECT_FALSE(prompt_rasterize_procedural_layer(window, 9999, QStringLiteral("Gaussian Blur")));

    set_layer_locks_image_pixels(*window.document().find_layer(probe.text), true);
    // For a text layer the lock is checked before the question, so the user is not asked about a
    // layer that could not be changed anyway.
    EXPECT_FALSE(prompt_rasterize_procedural_layer(window, probe.text, QStringLiteral("Gaussian Blur")));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Layer pixels are locked.")));

    // The lock has to come off first, or its refusal would hide the one for unattended runs.
    set_layer_locks_image_pixels(*window.document().find_layer(probe.text), false);
    window.set_unattended_automation(true);
    EXPECT_FALSE(prompt_rasterize_procedural_layer(window, probe.text, QStringLiteral("Gaussian Blur")));
    window.set_unattended_automation(false);
    EXPECT_TRUE(messages.taken().contains(
        QStringLiteral("Rasterize Text, Smart Object, and Shape layers before editing their pixels")));
    EXPECT_TRUE(layer_is_text(probe.layer(probe.text)));
    // The locks were set on the model directly, so they add no undo step and the count must equal
    // the baseline.
    EXPECT_EQ(probe.undo_steps(), probe.steps);
}

}  // namespace
}  // namespace velmor::ui
