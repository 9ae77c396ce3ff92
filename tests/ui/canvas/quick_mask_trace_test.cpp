/*
 * Runs the quick mask trace with its switch on and matches the text that reaches standard error.
 * One test calls the trace function directly. The other puts a canvas into quick mask through the
 * access struct, swaps its document, and expects a closing line and the mode to be off.
 */
#include "ui/canvas/quick_mask_trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

// Sets the canvas's private state directly, with no user action. A document must already be set,
// because its size is read for the mask.
struct CanvasWidgetTestAccess {
    static void begin_quick_mask(CanvasWidget& canvas) {
        canvas.quick_mask_.active = true;
        canvas.quick_mask_.pixels = PixelBuffer(canvas.document_->width(), canvas.document_->height(),
                                                PixelFormat::gray8());
    }
};

namespace {

// The switch is read once per process, so it is set before any test runs.
const bool trace_switched_on = [] {
    // The last argument makes setenv replace a value already in the environment.
    setenv("VELMOR_QUICK_MASK_TRACE", "1", 1);
    return true;
}();

TEST(QuickMaskTrace, WritesTimedLinesToStandardError) {
    ASSERT_TRUE(trace_switched_on);
    testing::internal::CaptureStderr();
    quick_mask_trace(QStringLiteral("Quick Mask on"));
    quick_mask_trace(QString::fromUtf8("Maske \xC3\xBC"));
    const std::string written = testing::internal::GetCapturedStderr();
    const std::regex expected(
        R"(\[quick-mask +\d+ ms\] Quick Mask on\n\[quick-mask +\d+ ms\] Maske \xC3\xBC\n)");
    EXPECT_TRUE(std::regex_match(written, expected)) << written;
    // The milliseconds take at least seven places.
    EXPECT_EQ(written.rfind("[quick-mask       ", 0), 0u) << written;
}

TEST(QuickMaskTrace, ReplacingTheDocumentEndsQuickMaskWithALine) {
    // Both documents are declared before the canvas that is given their addresses, so they are
    // destroyed after it.
    Document before(4, 4, PixelFormat::rgba8());
    Document after(5, 4, PixelFormat::rgba8());
    CanvasWidget canvas;
    canvas.set_document(&before);
    CanvasWidgetTestAccess::begin_quick_mask(canvas);
    testing::internal::CaptureStderr();
    canvas.set_document_for_history_restore(&after, false);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("] Quick Mask off: the canvas's document was replaced\n"), std::string::npos) << written;
    EXPECT_FALSE(canvas.quick_mask_active());
}

}  // namespace
}  // namespace velmor::ui
