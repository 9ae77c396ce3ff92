// Object Selection on the real main window's canvas. Without a segmentation
// runtime a press inside the canvas reports that the tool is unavailable and
// a click outside deselects; with a scripted service installed the whole
// flow runs: the embedding encoded at the press and kept while the image is
// unchanged, point and box prompts, the masks applied with the selection
// options, and the messages of failed reads and failed prompts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QStatusBar>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ai/inference.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 90;
// Covers pixels 20 to 59 on both axes. The document's picture and the scripted answers are both
// derived from it, so moving it moves both, but the literal points in the tests have to stay
// inside or outside as they are now.
const QRect kObject(20, 20, 40, 40);

// Builds an opaque grey picture with a red square on a single layer that fills the document. That
// layer is made active because one test reads from the active layer alone.
[[nodiscard]] Document square_document() {
    Document document(kWidth, kHeight, PixelFormat::rgba8());
    PixelBuffer pixels(kWidth, kHeight, PixelFormat::rgba8());
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* p = pixels.row(y).data();
        for (int x = 0; x < kWidth; ++x, p += 4) {
            const bool inside = kObject.contains(x, y);
            p[0] = inside ? 220 : 128;
            p[1] = inside ? 30 : 128;
            p[2] = inside ? 30 : 128;
            p[3] = 255;
        }
    }
    document.layers().push_back(test::placed_layer(document.allocate_layer_id(), std::move(pixels)));
    document.set_active_layer(document.layers().front().id());
    return document;
}

// A prompt as the decoder got it, in model input coordinates, and its frame.
struct Prompt {
    ai::SamDecoderPrompt prompt;
    ai::SamTransform transform;
};

// Compares exactly, with no tolerance, because the expected prompt comes from the ai helpers fed
// with the same numbers. The frame is left out and checked separately where it matters.
[[nodiscard]] bool same_prompt(const ai::SamDecoderPrompt& a, const ai::SamDecoderPrompt& b) {
    return a.points == b.points && a.labels == b.labels && a.point_prompt == b.point_prompt;
}

// Answers every point with the square (soft at its rim) and every box with
// the whole frame, which the box then clips.
class ScriptedSegmentation : public ai::SegmentationService {
public:
    std::shared_ptr<ai::SamEmbedding> encode_frame(const PixelBuffer& /*rgba*/,
                                                   ai::InferenceCancel* /*cancel*/) override {
        // Counted before the possible throw, so a refused encode still shows up in the total.
        ++encodes;
        if (fail_encode) {
            throw std::runtime_error("the scripted model refused");
        }
        // The embedding is returned with its default transform. The caller has to fill in the
        // frame before decoding, since decode_prompt takes the size and origin from it.
        return std::make_shared<ai::SamEmbedding>();
    }
    ai::AiMask decode_prompt(const ai::SamEmbedding& embedding, const ai::SamDecoderPrompt& prompt) override {
        // Recorded before an answer is chosen, so point and box prompts both end up in the list.
        record({prompt, embedding.transform});
        const ai::SamTransform& frame = embedding.transform;
        ai::AiMask mask;
        if (!prompt.point_prompt) {
            mask.bounds = Rect{0, 0, frame.width, frame.height};
            mask.pixels = PixelBuffer(frame.width, frame.height, PixelFormat::gray8());
            mask.pixels.clear(255);
            return mask;
        }
        // Bounds are relative to the encoded frame, hence the subtracted origin. The mask is one
        // pixel larger than the square on each side: with origin 0 it starts at (19, 19) and
        // measures 42 × 42, which puts the rim just outside kObject.
        mask.bounds = Rect{kObject.x() - 1 - frame.origin_x, kObject.y() - 1 - frame.origin_y, kObject.width() + 2,
                           kObject.height() + 2};
        mask.pixels = PixelBuffer(mask.bounds.width, mask.bounds.height, PixelFormat::gray8());
        for (int row = 0; row < mask.bounds.height; ++row) {
            std::uint8_t* line = mask.pixels.row(row).data();
            for (int col = 0; col < mask.bounds.width; ++col) {
                const bool rim =
                    row == 0 || col == 0 || row == mask.bounds.height - 1 || col == mask.bounds.width - 1;
                // The two values lie on either side of the middle: when the mask is hardened, 200
                // becomes 255 and 100 becomes 0, leaving exactly the square.
                line[col] = rim ? 100 : 200;
            }
        }
        return mask;
    }
    // Hands over the prompts and empties the list under the lock, so each call returns only what
    // arrived since the previous one.
    std::vector<Prompt> taken() {
        const std::lock_guard lock(mutex);
        return std::exchange(prompts, {});
    }

    // Atomic because encoding may run on a worker thread while the test reads the counter or flips
    // the flag.
    std::atomic<int> encodes{0};
    std::atomic<bool> fail_encode{false};

private:
    // Takes the same lock as taken(), so decoding may happen on a thread other than the test's.
    void record(Prompt p) {
        const std::lock_guard lock(mutex);
        prompts.push_back(p);
    }
    std::mutex mutex;
    std::vector<Prompt> prompts;
};

// Opens the real window with the square document at zoom 2, where one document pixel is two widget
// pixels. No service is installed at first, so a test can check the state without a runtime before
// calling install().
struct ObjectSelectionWindow : testing::Test {
    ObjectSelectionWindow() : session(harness.add_document(square_document())), canvas(*session.canvas) {
        canvas.set_zoom(2.0);
        canvas.center_document_in_view();
        canvas.set_tool(CanvasTool::ObjectSelection);
        canvas.setFocus();
    }
    // The service is global, so it is removed here or the next test would start with segmentation
    // available. The wait follows in the destructor's body, while the window and the scripted
    // service still exist for workers that are finishing.
    ~ObjectSelectionWindow() override {
        (void)ai::install_segmentation_service_for_testing(nullptr);
        (void)wait_for_tracked_background_workers(std::chrono::milliseconds(10000));
    }

    void install() { ai::install_segmentation_service_for_testing(service); }
    // One widget pixel in from the corner is the middle of a document pixel at zoom 2, which keeps
    // rounding from picking a neighbour.
    [[nodiscard]] QPoint at(QPoint p) const { return canvas.widget_position(p) + QPoint(1, 1); }
    void send(QEvent::Type type, QPoint widget, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Follows Qt's convention: button is the one that caused the event and is NoButton for a
        // move, while buttons is the state afterwards, so a release no longer lists the left
        // button. sendEvent runs the handler before it returns.
        QMouseEvent event(type, QPointF(widget), canvas.mapToGlobal(QPointF(widget)), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    // Press at a document point, move by the widget offset and release there.
    void gesture(QPoint document_point, QPoint widget_offset, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPoint start = at(document_point);
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton, modifiers);
        // A null offset sends no move at all, giving a bare press and release.
        if (!widget_offset.isNull()) {
            send(QEvent::MouseMove, start + widget_offset, Qt::NoButton, Qt::LeftButton, modifiers);
        }
        send(QEvent::MouseButtonRelease, start + widget_offset, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    // The number of undo steps, used to check that a gesture adds exactly one.
    [[nodiscard]] std::size_t steps() const { return session.history.undo_states.size(); }

    // Members are initialised in declaration order. The harness must stay first because the
    // session, the canvas and the message recorder are all obtained from it.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
    test::StatusMessages messages{harness.window().statusBar()};
    std::shared_ptr<ScriptedSegmentation> service = std::make_shared<ScriptedSegmentation>();
};

TEST_F(ObjectSelectionWindow, WithoutARuntimeAPressInsideReportsAndAClickOutsideDeselects) {
    // The test only makes sense in a build without a runtime, so it stops here if one is present.
    ASSERT_FALSE(ai::segmentation_available());
    gesture(QPoint(30, 30), QPoint());
    EXPECT_FALSE(canvas.object_select_active());
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Object Selection is not available in this build")));
    EXPECT_EQ(canvas.object_select_encodes_started(), 0);

    canvas.select_region(QRegion(10, 10, 20, 20));
    // Read after select_region, so that only the step added by the deselecting click is measured.
    const std::size_t before = steps();
    gesture(QPoint(-10, 40), QPoint());
    EXPECT_FALSE(canvas.has_selection());
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Deselect"));

    // Adding with Shift keeps the selection.
    canvas.select_region(QRegion(10, 10, 20, 20));
    gesture(QPoint(-10, 40), QPoint(), Qt::ShiftModifier);
    EXPECT_TRUE(canvas.has_selection());
    // A selection exists here, so the command gets as far as looking for a runtime and reports the
    // same message as the tool.
    EXPECT_FALSE(canvas.select_object_in_selection());
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Object Selection is not available in this build")));
}

TEST_F(ObjectSelectionWindow, AClickIsAPointPromptAndTheEmbeddingIsKeptWhileTheImageIsUnchanged) {
    install();
    const std::size_t before = steps();
    gesture(QPoint(30, 40), QPoint(2, 2));  // 4 widget pixels: still a click
    // Nothing waits between the gesture and this line: the prompt has to be answered by the time
    // the release event returns.
    const std::vector<Prompt> prompts = service->taken();
    ASSERT_EQ(prompts.size(), 1u);
    // The pixel's centre, mapped into the whole image's model space.
    const ai::SamTransform whole = ai::sam_transform(kWidth, kHeight);
    EXPECT_TRUE(prompts[0].prompt.point_prompt);
    // The release was two widget pixels away, one document pixel at zoom 2, yet the prompt stays
    // on the pressed pixel: 30 + 0.5 and 40 + 0.5.
    EXPECT_TRUE(same_prompt(prompts[0].prompt, ai::sam_point_prompt(whole, 30.5, 40.5)));
    EXPECT_EQ(prompts[0].transform.scale, whole.scale);
    // Coverage 200 inside, 100 on the rim: soft, with the outline at the square.
    EXPECT_TRUE(canvas.selection_has_partial_alpha());
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(30, 30)), 200);
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(19, 19)), 100);
    EXPECT_TRUE(canvas.selection_outline_region().xored(QRegion(kObject)).isEmpty());
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Object Selection"));
    EXPECT_EQ(canvas.object_select_encodes_started(), 1);

    // Another prompt on the same image, and an edit that leaves the pixels as they were, reuse it.
    gesture(QPoint(70, 70), QPoint(), Qt::ShiftModifier);
    // A change notice alone must not discard the embedding. What decides is whether the pixels
    // differ.
    canvas.document_changed();
    gesture(QPoint(35, 35), QPoint(), Qt::ShiftModifier);
    EXPECT_EQ(canvas.object_select_encodes_started(), 1);
    EXPECT_EQ(service->encodes.load(), 1);

    // Changed pixels are encoded again.
    session.document.layers().front().pixels().row(0).data()[0] = 1;
    // One byte was altered, the red value of the corner pixel, far from the object. The notice is
    // still needed for the canvas to look again.
    canvas.document_changed();
    gesture(QPoint(35, 35), QPoint(), Qt::ShiftModifier);
    EXPECT_EQ(canvas.object_select_encodes_started(), 2);
    // The canvas counts an encode when it starts, the service when its own function runs. Waiting
    // for the workers makes the second number final before it is read.
    ASSERT_TRUE(wait_for_tracked_background_workers(std::chrono::milliseconds(10000)));
    EXPECT_EQ(service->encodes.load(), 2);
}

TEST_F(ObjectSelectionWindow, ADragIsABoxPromptAndAntiAliasOffHardensTheMask) {
    install();
    gesture(QPoint(30, 30), QPoint(5, 0));  // 5 widget pixels at zoom 2: a box
    std::vector<Prompt> prompts = service->taken();
    ASSERT_EQ(prompts.size(), 1u);
    // The release lies 1 + 5 = 6 widget pixels from the pixel's corner, right on a boundary at
    // zoom 2, so the canvas itself is asked which pixel that is.
    const QPoint end = canvas.document_position(at(QPoint(30, 30)) + QPoint(5, 0));
    // Both end pixels belong to the box: if the drag ends on 33, the width is 33 - 30 + 1 = 4. The
    // drag is horizontal, so the height is 1.
    const Rect dragged{30, 30, end.x() - 30 + 1, 1};
    EXPECT_TRUE(same_prompt(prompts[0].prompt, ai::sam_box_prompt(ai::sam_transform(kWidth, kHeight), dragged)));
    // The frame-wide answer is cut to the box.
    EXPECT_TRUE(canvas.selected_document_region().xored(QRegion(30, 30, dragged.width, 1)).isEmpty());

    canvas.set_selection_antialias(false);
    gesture(QPoint(30, 40), QPoint());
    prompts = service->taken();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_FALSE(canvas.selection_has_partial_alpha());
    EXPECT_TRUE(canvas.selected_document_region().xored(QRegion(kObject)).isEmpty());
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(30, 30)), 255);
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(19, 19)), 0);
}

TEST_F(ObjectSelectionWindow, FailedReadsAndFailedPromptsReportAndDropTheEmbedding) {
    install();
    // With this option off the active layer is the source, and hiding it leaves nothing to read.
    // The press then fails before encoding, which is why the count stays at 0.
    canvas.set_object_select_sample_all_layers(false);
    session.document.layers().front().set_visible(false);
    canvas.document_changed();
    gesture(QPoint(30, 30), QPoint());
    EXPECT_TRUE(messages.taken().contains(
        QStringLiteral("Select a layer with visible content, or turn on Sample All Layers")));
    EXPECT_EQ(canvas.object_select_encodes_started(), 0);
    EXPECT_FALSE(canvas.has_selection());

    session.document.layers().front().set_visible(true);
    canvas.document_changed();
    // The read works now and the failure comes from the model. The text of the exception has to
    // appear in the status message.
    service->fail_encode = true;
    gesture(QPoint(30, 30), QPoint());
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Object Selection failed: the scripted model refused")));
    EXPECT_FALSE(canvas.has_selection());
    // The failed embedding is dropped: the next press encodes again.
    service->fail_encode = false;
    gesture(QPoint(30, 30), QPoint());
    // One encode for the refused attempt and one for the retry, although the pixels were the same
    // both times.
    EXPECT_EQ(canvas.object_select_encodes_started(), 2);
    EXPECT_TRUE(canvas.has_selection());
    // Toggling the source option drops it too; the same value keeps it.
    canvas.set_object_select_sample_all_layers(false);
    gesture(QPoint(30, 30), QPoint());
    EXPECT_EQ(canvas.object_select_encodes_started(), 2);
    // The only layer fills the document, so both sources show the same picture. The third encode
    // therefore comes from the option changing, not from different pixels.
    canvas.set_object_select_sample_all_layers(true);
    gesture(QPoint(30, 30), QPoint());
    EXPECT_EQ(canvas.object_select_encodes_started(), 3);
}

TEST_F(ObjectSelectionWindow, SelectObjectPromptsTheSelectionsBoxAndReplacesTheSelection) {
    // Neither a selection nor a service exists yet, and the message is about the selection, so
    // that check comes before the one for a runtime.
    harness.trigger(QStringLiteral("select.object_in_selection"));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Select Object needs a selection around the object")));
    install();
    canvas.select_region(QRegion(10, 12, 60, 50));
    harness.trigger(QStringLiteral("select.object_in_selection"));
    const std::vector<Prompt> prompts = service->taken();
    ASSERT_EQ(prompts.size(), 1u);
    // The selection is a plain rectangle, so its bounding box is the same rectangle, and it is
    // encoded in the whole image's frame.
    EXPECT_TRUE(same_prompt(prompts[0].prompt,
                            ai::sam_box_prompt(ai::sam_transform(kWidth, kHeight), Rect{10, 12, 60, 50})));
    // The command labels its undo step differently from the canvas tool, which uses "Object
    // Selection".
    EXPECT_EQ(session.history.current_label, QStringLiteral("Select Object"));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Selected the object")));
}

TEST(SegmentationService, WithoutARuntimeEveryEncodeThrowsAndSmallBoxesGetACrop) {
    ASSERT_FALSE(ai::segmentation_available());
    const PixelBuffer pixels(8, 8, PixelFormat::rgba8());
    try {
        (void)ai::sam_encode(pixels, nullptr);
        // Reached only if sam_encode returns normally. FAIL then ends the test at once.
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "this build of Velmor does not include automatic selection");
    }
    // The box lies wholly outside the 8 × 8 image. It gives invalid_argument and not the
    // runtime_error above, so the box is checked before the runtime is looked for.
    EXPECT_THROW((void)ai::sam_encode_region(pixels, Rect{20, 20, 4, 4}, nullptr), std::invalid_argument);
    // Progress in permille runs from 0 to 1000, so -1 cannot be mistaken for a download that has
    // just begun.
    EXPECT_EQ(ai::model_download_permille(), -1);
    // A 100-pixel box in a 4000-pixel image: margin 64, widened to 384 about its centre.
    EXPECT_EQ(ai::sam_box_region(Rect{1000, 1000, 100, 100}, 4000, 4000), (Rect{858, 858, 384, 384}));
    // Neither the 384-pixel crop nor the box with its margins, 100 + 2 × 64 = 228, fits into 200
    // pixels, so no crop is offered. An empty box gets none either.
    EXPECT_FALSE(ai::sam_box_region(Rect{0, 0, 100, 100}, 200, 200).has_value());
    EXPECT_FALSE(ai::sam_box_region(Rect{}, 200, 200).has_value());
    ai::InferenceCancel cancel;
    bool called = false;
    // The callback is attached before the request and must have run by the time request() returns,
    // as the flag is read straight afterwards without waiting.
    cancel.attach([&called] { called = true; });
    cancel.request();
    EXPECT_TRUE(cancel.requested());
    EXPECT_TRUE(called);
}

}  // namespace
}  // namespace velmor::ui
