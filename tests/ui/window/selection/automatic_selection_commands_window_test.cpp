// Select Subject, Select Background and Remove Background in the real
// window: the answer of this build, and with a scripted subject model the
// selection, the mask, cancelling and a document closed while it runs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "ai/inference.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/selection/automatic_selection_commands.h"

namespace velmor::ui {
namespace {

// Runs the automatic selection commands in a real window on small one-layer documents, with
// scripted functions in place of the AI model. A scripted function returns a fixed matte, the
// command turns it into a selection or a layer mask, and the tests read the result from the status
// bar, canvas, layer and undo history. The installed services are state shared outside the window,
// so the guard objects put the previous one back when they end and are declared before the harness
// to outlast it. The held model keeps a run open while a test cancels it or closes its document.
Document pixel_document(int width = 40, int height = 30) {
    Document document(width, height, PixelFormat::rgba8());
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    std::ranges::fill(pixels.data(), std::uint8_t{200});
    Layer layer(1, "Layer 1", std::move(pixels));
    layer.set_bounds(Rect{0, 0, width, height});
    document.add_layer(std::move(layer));
    document.set_active_layer(1);
    return document;
}

// A full subject matte over the rectangle.
ai::AiMask matte_over(Rect bounds, std::uint8_t coverage = 255) {
    ai::AiMask matte;
    // The bounds place the matte in the document, and its pixels cover just that area: with bounds
    // at (5, 6), pixel (0, 0) of the buffer belongs to document point (5, 6).
    matte.bounds = bounds;
    matte.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
    std::ranges::fill(matte.pixels.data(), coverage);
    return matte;
}

// Installs the scripted subject model for the test's lifetime.
class SubjectModel {
public:
    // Installing returns the service that was there before, which is kept so that the destructor
    // can put it back.
    explicit SubjectModel(ai::SubjectMatteService service)
        : previous_(ai::install_subject_matte_service_for_testing(std::move(service))) {}
    // Runs even when an ASSERT ends the test early, so a scripted model does not leak into the
    // next test.
    ~SubjectModel() { (void)ai::install_subject_matte_service_for_testing(std::move(previous_)); }
    // A copy would restore the previous service a second time, possibly over a newer one.
    SubjectModel(const SubjectModel&) = delete;
    SubjectModel& operator=(const SubjectModel&) = delete;

private:
    ai::SubjectMatteService previous_;
};

TEST(AutomaticSelectionCommands, WithoutASegmentationRuntimeEachSaysItIsNotInThisBuild) {
    // The test needs a state without a model; one left installed by another test would make its
    // checks meaningless.
    ASSERT_FALSE(ai::subject_selection_available());
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(pixel_document());
    const auto steps = window.session().history.undo_states.size();
    const std::pair<const char*, const char*> cases[] = {
        {"select.subject", "Select Subject is not available in this build"},
        {"select.background", "Select Background is not available in this build"},
        {"layer.remove_background", "Remove Background is not available in this build"},
    };
    for (const auto& [id, message] : cases) {
        SCOPED_TRACE(id);
        QAction* action = window.registered_action(QString::fromUtf8(id));
        ASSERT_NE(action, nullptr);
        // The action is hidden but stays registered, and triggering it must still explain itself
        // in the status bar.
        EXPECT_FALSE(action->isVisible());
        action->trigger();
        EXPECT_EQ(window.statusBar()->currentMessage(), QString::fromUtf8(message));
        EXPECT_FALSE(window.active_canvas()->has_selection());
        EXPECT_FALSE(std::as_const(window).document().layers().front().mask().has_value());
    }
    // Three refused commands must leave no undo step behind.
    EXPECT_EQ(window.session().history.undo_states.size(), steps);
}

TEST(AutomaticSelectionCommands, TheSubjectBecomesTheSelectionAndTheRunTimeIsAveraged) {
    const SubjectModel model([](const PixelBuffer& rgba, ai::InferenceCancel*) {
        // The model is handed an image of the full document width, not just a part of it.
        EXPECT_EQ(rgba.width(), 40);
        return matte_over(Rect{5, 6, 10, 8});
    });
    // Seeds the stored run time, so that the test covers averaging with an earlier value and not a
    // first run.
    test::WindowHarness harness([](QSettings& settings) {
        settings.setValue(QStringLiteral("automaticSelection/subjectRunMs"), 100);
    });
    MainWindow& window = harness.window();
    harness.add_document(pixel_document());
    harness.trigger(QStringLiteral("select.subject"));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Selected the subject"));
    ASSERT_TRUE(window.active_canvas()->has_selection());
    EXPECT_EQ(window.active_canvas()->selected_document_region().boundingRect(), QRect(5, 6, 10, 8));
    // The expected 100 ms is raised to 500; a quick run stores about half of it.
    const qlonglong stored = harness.setting(QStringLiteral("automaticSelection/subjectRunMs")).toLongLong();
    // With 500 as the old value, a run of 20 ms would store (500 + 20) / 2 = 260. Even an instant
    // run gives 250, and the upper limit leaves room for a run of nearly 3.5 seconds.
    EXPECT_GE(stored, 250);
    EXPECT_LT(stored, 2000);

    harness.trigger(QStringLiteral("select.background"));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Selected the background"));
    const QRegion background = window.active_canvas()->selected_document_region();
    // The point (8, 9) lies inside the subject, which spans columns 5 to 14 and rows 6 to 13. The
    // two points after it lie outside, the last being the bottom right pixel of the document.
    EXPECT_FALSE(background.contains(QPoint(8, 9)));
    EXPECT_TRUE(background.contains(QPoint(1, 1)));
    EXPECT_TRUE(background.contains(QPoint(39, 29)));
}

TEST(AutomaticSelectionCommands, RemoveBackgroundKeepsWhatTheOldMaskHidAndHidesOutsideTheSubject) {
    const SubjectModel model([](const PixelBuffer&, ai::InferenceCancel*) { return matte_over(Rect{0, 0, 20, 10}); });
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    Document document = pixel_document();
    LayerMask left_hidden;
    left_hidden.bounds = Rect{0, 0, 40, 30};
    left_hidden.pixels = PixelBuffer(40, 30, PixelFormat::gray8());
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            // The old mask hides the ten leftmost columns, which overlap the left half of the 20
            // by 10 subject.
            left_hidden.pixels.row(y)[static_cast<std::size_t>(x)] = x < 10 ? 0 : 255;
        }
    }
    // An unusual density, so that the check below can tell a value carried over from a default.
    left_hidden.density = 200;
    document.find_layer(1)->set_mask(left_hidden);
    harness.add_document(std::move(document));
    // Counted after the document is added, so that only the command's own step is measured.
    const auto steps = window.session().history.undo_states.size();
    harness.trigger(QStringLiteral("layer.remove_background"));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Removed the background with a layer mask"));
    const std::optional<LayerMask>& mask = std::as_const(window).document().find_layer(1)->mask();
    ASSERT_TRUE(mask.has_value());
    // The new mask shrinks to the subject's bounds; the default colour 0 then hides everything
    // beyond them.
    EXPECT_EQ(mask->bounds, (Rect{0, 0, 20, 10}));
    EXPECT_EQ(mask->default_color, 0);
    EXPECT_EQ(mask->density, 200);
    // Column 3 is inside the subject but was hidden by the old mask, so it stays 0. Column 15 was
    // visible in both and stays 255.
    EXPECT_EQ(mask->pixels.row(5)[3], 0);
    EXPECT_EQ(mask->pixels.row(5)[15], 255);
    EXPECT_EQ(window.session().history.undo_states.size(), steps + 1);

    // A text layer is refused before the model runs.
    window.document().add_layer(Layer(2, "Text", LayerKind::text));
    window.document().set_active_layer(2);
    harness.trigger(QStringLiteral("layer.remove_background"));
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Select a pixel, adjustment, or group layer before adding a mask"));
}

// A model that runs until the test lets it end, or until it is cancelled.
struct HeldModel {
    // Atomic because the model may wait on one thread while the test sets the flag on another.
    std::atomic<bool> release{false};
    ai::SubjectMatteService service() {
        // The service captures this object by pointer, so the HeldModel must outlive each run; the
        // tests declare it before the guard that installs the service.
        return [this](const PixelBuffer&, ai::InferenceCancel* cancel) {
            while (!release.load()) {
                // Cancelling is cooperative: the loop asks on every round and leaves by throwing
                // InferenceCancelled. The token may be null, in which case only the release flag
                // ends the wait.
                if (cancel != nullptr && cancel->requested()) {
                    throw ai::InferenceCancelled();
                }
                std::this_thread::yield();
            }
            // A real matte comes back after the release, so a selection would appear if the result
            // were applied by mistake.
            return matte_over(Rect{1, 1, 4, 4});
        };
    }
};

TEST(AutomaticSelectionCommands, CancelInTheProgressDialogChangesNothingAndStoresNoRunTime) {
    HeldModel held;
    const SubjectModel model(held.service());
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(pixel_document());
    test::DialogAnswerer answerer;
    // The release flag is never set in this test, so clicking the dialog's button is the only way
    // for the run to end.
    answerer.expect(QStringLiteral("selectSubjectProgressDialog"),
                    [](QWidget& dialog) { dialog.findChild<QPushButton*>()->click(); });
    harness.trigger(QStringLiteral("select.subject"));
    EXPECT_TRUE(answerer.all_answered());
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Select Subject cancelled"));
    EXPECT_FALSE(window.active_canvas()->has_selection());
    // This harness seeds no run time, so an invalid value shows that the cancelled run stored
    // nothing.
    EXPECT_FALSE(harness.setting(QStringLiteral("automaticSelection/subjectRunMs")).isValid());
}

TEST(AutomaticSelectionCommands, ADocumentClosedWhileTheSubjectIsFoundIsLeftAloneAndTheRunReportsCancelled) {
    HeldModel held;
    const SubjectModel model(held.service());
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(pixel_document(), QStringLiteral("First"));
    harness.add_document(pixel_document(), QStringLiteral("Second"));
    // The document added last is the active one, so this is the id of "Second". The id is kept
    // rather than a pointer, because the session is gone after closing.
    const std::int64_t closing = window.session().id;
    test::DialogAnswerer answerer;
    answerer.expect(QStringLiteral("selectSubjectProgressDialog"), [&](QWidget&) {
        DocumentSession* session = window.session_with_id(closing);
        ASSERT_NE(session, nullptr);
        // The confirmed flag closes the session without asking, so no further dialog has to be
        // answered.
        EXPECT_TRUE(window.close_document_session(*session, MainWindow::CloseConfirmation::confirmed));
        // Released only after the close, so the matte arrives when its document no longer exists.
        held.release = true;
    });
    harness.trigger(QStringLiteral("select.subject"));
    EXPECT_TRUE(answerer.all_answered());
    EXPECT_EQ(window.session_with_id(closing), nullptr);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Select Subject cancelled"));
    ASSERT_TRUE(window.has_active_document());
    // "First" is now active and must not receive the matte that was computed for the closed
    // document.
    EXPECT_FALSE(window.active_canvas()->has_selection());
}

}  // namespace
}  // namespace velmor::ui

namespace velmor::ui {
namespace {

// A segmentation runtime that is there, so that the Object Selection tool is.
class PresentSegmentation : public ai::SegmentationService {
public:
    // Returns an empty embedding; the tests only need a runtime to be present and do not look at
    // what it computes.
    std::shared_ptr<ai::SamEmbedding> encode_frame(const PixelBuffer&, ai::InferenceCancel*) override {
        return std::make_shared<ai::SamEmbedding>();
    }
    ai::AiMask decode_prompt(const ai::SamEmbedding&, const ai::SamDecoderPrompt&) override { return {}; }
};

// Installs it for the test's lifetime.
class SegmentationRuntime {
public:
    SegmentationRuntime()
        : previous_(ai::install_segmentation_service_for_testing(std::make_shared<PresentSegmentation>())) {}
    ~SegmentationRuntime() { (void)ai::install_segmentation_service_for_testing(std::move(previous_)); }
    SegmentationRuntime(const SegmentationRuntime&) = delete;
    SegmentationRuntime& operator=(const SegmentationRuntime&) = delete;

private:
    std::shared_ptr<ai::SegmentationService> previous_;
};

// The options bar's Select Subject (Quick Select and Object Selection) and
// Remove Background (Object Selection): an intersecting mode adds the
// subject, and without a subject model neither ever shows.
TEST(AutomaticSelectionCommands, TheOptionsBarButtonsAddTheSubjectAndMaskTheLayer) {
    const SubjectModel model([](const PixelBuffer&, ai::InferenceCancel*) { return matte_over(Rect{20, 10, 10, 10}); });
    // Both services must be in place before the window is made and used: the subject model for the
    // two buttons, the runtime for the Object Selection tool.
    const SegmentationRuntime runtime;
    test::WindowHarness harness([](QSettings& settings) {
        settings.setValue(QStringLiteral("automaticSelection/subjectRunMs"), 100);
    });
    MainWindow& window = harness.window();
    harness.add_document(pixel_document());
    auto* select_subject = window.findChild<QPushButton*>(QStringLiteral("selectSubjectButton"));
    auto* remove_background = window.findChild<QPushButton*>(QStringLiteral("removeBackgroundButton"));
    ASSERT_NE(select_subject, nullptr);
    ASSERT_NE(remove_background, nullptr);

    window.activate_tool(CanvasTool::QuickSelect);
    // isVisibleTo asks whether the button would show if the window did, so the check does not
    // depend on the window being on screen.
    EXPECT_TRUE(select_subject->isVisibleTo(&window));
    EXPECT_FALSE(remove_background->isVisibleTo(&window));
    CanvasWidget* canvas = window.active_canvas();
    // This earlier selection does not touch the subject at (20, 10), so a true intersection of the
    // two would be empty. Finding points of both afterwards proves that the subject was added.
    canvas->select_region(QRegion(0, 0, 10, 10));
    canvas->set_selection_mode(SelectionMode::Intersect);
    select_subject->click();
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Selected the subject"));
    const QRegion selected = canvas->selected_document_region();
    EXPECT_TRUE(selected.contains(QPoint(2, 2))) << "the earlier selection is kept";
    EXPECT_TRUE(selected.contains(QPoint(25, 15))) << "the subject is added";
    // A point that lies in neither area, which rules out that everything was selected.
    EXPECT_FALSE(selected.contains(QPoint(15, 15)));

    window.activate_tool(CanvasTool::ObjectSelection);
    EXPECT_TRUE(select_subject->isVisibleTo(&window));
    ASSERT_TRUE(remove_background->isVisibleTo(&window));
    remove_background->click();
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Removed the background with a layer mask"));
    const Layer& layer = std::as_const(window).document().layers().front();
    ASSERT_TRUE(layer.mask().has_value());
    // The mask follows the model's matte, not the current selection, which also covers the top
    // left corner.
    EXPECT_EQ(layer.mask()->bounds, (Rect{20, 10, 10, 10}));
}

TEST(AutomaticSelectionCommands, WithoutASubjectModelTheOptionsBarButtonsNeverShow) {
    ASSERT_FALSE(ai::subject_selection_available());
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(pixel_document());
    // Both tools are tried because each can show these buttons once a model is there.
    for (const CanvasTool tool : {CanvasTool::QuickSelect, CanvasTool::ObjectSelection}) {
        window.activate_tool(tool);
        for (const char* name : {"selectSubjectButton", "removeBackgroundButton"}) {
            SCOPED_TRACE(name);
            const auto* button = window.findChild<QPushButton*>(QString::fromUtf8(name));
            // The buttons exist even without a model; only their visibility changes, so a missing
            // button is a failure of its own.
            ASSERT_NE(button, nullptr);
            EXPECT_FALSE(button->isVisibleTo(&window));
        }
    }
}

}  // namespace
}  // namespace velmor::ui
