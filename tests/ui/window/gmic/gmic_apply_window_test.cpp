// The window's G'MIC command on the active layer: the progress dialog of a
// long run, Cancel, and a tab switched or closed while the filter runs.

#include "support/status_messages.h"
#include "support/window_harness.h"

#include "core/model/document.h"
#include "core/model/layer.h"
#include "filters/gmic/gmic_catalog.h"
#include "filters/gmic/gmic_parameters.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/gmic/gmic_library.h"
#include "ui/session/document_session.h"
#include "ui/window/gmic/gmic_apply.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::StatusMessages;
using test::WindowHarness;

// A noisy layer the anisotropic smoothing takes a while over.
Document noisy_document(int size) {
    Document document(size, size, PixelFormat::rgba8());
    PixelBuffer pixels(size, size, PixelFormat::rgba8());
    // The fixed seed gives the same bytes on each call with the same size, so a failure can be
    // repeated. Each byte is taken from the top of the state because the low bits of this kind of
    // generator, modulo 2^32, repeat after short periods.
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : pixels.mutable_bytes()) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    // The noise above also landed in the alpha bytes, so they are set to 255 afterwards. In the
    // other order the noise would overwrite them and leave partly transparent pixels.
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            pixels.pixel(x, y)[3] = 255;
        }
    }
    document.add_layer(Layer(document.allocate_layer_id(), "Noise", pixels));
    return document;
}

// The slow filter's values: more iterations make the run last past the dialog's delay.
std::vector<std::string> slow_values(int iterations) {
    const gmic::Filter* filter = gmic_library().catalog.find("fx_smooth_anisotropic");
    std::vector<std::string> values = gmic::default_values(*filter);
    // Values are text in the order of the filter's parameters, so this index is a position in the
    // catalog entry and must follow it if the entry changes. The other values keep their defaults.
    values[10] = std::to_string(iterations);
    return values;
}

// Returns a copy of the top layer's bytes, so a snapshot taken before a run stays as it was while
// the document changes. The document needs at least one layer.
std::vector<std::uint8_t> layer_bytes(const Document& document) {
    return document.layers().back().pixels().const_bytes();
}

TEST(GmicApplyWindow, CancelInTheProgressDialogLeavesTheDocumentAndHistory) {
    WindowHarness harness;
    DocumentSession& session = harness.add_document(noisy_document(1024));
    const std::int64_t id = session.id;
    const auto before = layer_bytes(session.document);
    // The undo state is sampled before the run and compared with the state after it, so the test
    // does not depend on whether adding a document leaves something to undo.
    const bool could_undo = harness.window().registered_action(QStringLiteral("edit.undo")) != nullptr &&
                            harness.window().registered_action(QStringLiteral("edit.undo"))->isEnabled();
    StatusMessages messages(harness.window().statusBar());
    DialogAnswerer answers;
    // The answer is called while apply_gmic_filter is still waiting for the filter, so it acts in
    // the middle of the run. A failed ASSERT inside leaves only the lambda, and the test goes on
    // after the call.
    answers.expect(QStringLiteral("gmicProgressDialog"), [](QWidget& dialog) {
        auto* progress = qobject_cast<QProgressDialog*>(&dialog);
        ASSERT_NE(progress, nullptr);
        EXPECT_TRUE(progress->labelText().startsWith(QStringLiteral("Applying ")));
        progress->cancel();
    });
    EXPECT_FALSE(apply_gmic_filter(harness.window(), "fx_smooth_anisotropic", slow_values(10), 0));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Cancelled Smooth [Anisotropic]")));
    // The session is looked up again by its id, which also proves that cancelling left the tab
    // open before its bytes are compared.
    DocumentSession* after = harness.window().session_with_id(id);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(layer_bytes(after->document), before);
    EXPECT_EQ(harness.window().registered_action(QStringLiteral("edit.undo"))->isEnabled(), could_undo);
    EXPECT_FALSE(harness.window().preview_dialog_edit_locked());
}

TEST(GmicApplyWindow, ATabSwitchDuringTheRunWritesOnlyTheFilteredDocument) {
    WindowHarness harness;
    const std::int64_t filtered = harness.add_document(noisy_document(1024), "Filtered").id;
    const std::int64_t other = harness.add_document(noisy_document(64), "Other").id;
    // "Other" was added last, so the filter's target is brought to the front explicitly before the
    // run starts.
    harness.window().activate_document_session(*harness.window().session_with_id(filtered));
    const auto before = layer_bytes(harness.window().session_with_id(filtered)->document);
    const auto other_before = layer_bytes(harness.window().session_with_id(other)->document);
    DialogAnswerer answers;
    answers.expect(QStringLiteral("gmicProgressDialog"), [&](QWidget&) {
        // From here on the active document is no longer the one the filter was started on. A
        // commit that asked for the active document at the end would write into "Other" and fail
        // both byte checks below.
        harness.window().activate_document_session(*harness.window().session_with_id(other));
    });
    EXPECT_TRUE(apply_gmic_filter(harness.window(), "fx_smooth_anisotropic", slow_values(6), 0));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_NE(layer_bytes(harness.window().session_with_id(filtered)->document), before);
    EXPECT_EQ(layer_bytes(harness.window().session_with_id(other)->document), other_before);
}

// Edits stay locked while the filter runs: the tab does not close under it, and
// the result goes only into the document the filter was started for.
TEST(GmicApplyWindow, ClosingTheTabDuringTheRunIsRefusedAndNothingElseIsWritten) {
    WindowHarness harness;
    const std::int64_t other = harness.add_document(noisy_document(64), "Other").id;
    // This document is added last and not activated by hand: the run below relies on the newest
    // document being the active one.
    const std::int64_t filtered = harness.add_document(noisy_document(1024), "Filtered").id;
    const auto other_before = layer_bytes(harness.window().session_with_id(other)->document);
    const auto before = layer_bytes(harness.window().session_with_id(filtered)->document);
    // Starts as true so that the check for false passes only if the answer really ran and the
    // close was refused.
    bool closed = true;
    DialogAnswerer answers;
    answers.expect(QStringLiteral("gmicProgressDialog"), [&](QWidget&) {
        closed = harness.window().close_document_session(*harness.window().session_with_id(filtered),
                                                         MainWindow::CloseConfirmation::confirmed);
    });
    EXPECT_TRUE(apply_gmic_filter(harness.window(), "fx_smooth_anisotropic", slow_values(6), 0));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_FALSE(closed);
    ASSERT_NE(harness.window().session_with_id(filtered), nullptr);
    EXPECT_NE(layer_bytes(harness.window().session_with_id(filtered)->document), before);
    EXPECT_EQ(layer_bytes(harness.window().session_with_id(other)->document), other_before);
    // The same call with the same arguments succeeds once the run is over, so the refusal above
    // came from the run and not from the way the close was asked for.
    EXPECT_TRUE(harness.window().close_document_session(*harness.window().session_with_id(filtered),
                                                        MainWindow::CloseConfirmation::confirmed));
}

// A result for a document that has gone meanwhile is dropped.
TEST(GmicApplyWindow, AResultForAClosedDocumentIsDropped) {
    WindowHarness harness;
    DocumentSession& session = harness.add_document(noisy_document(16));
    const std::int64_t id = session.id;
    const std::uint64_t layer = session.document.layers().back().id();
    const auto before = layer_bytes(session.document);
    // The result is built by hand as a successful one with a real layer id and a matching size,
    // which leaves the unknown session id as the only reason to drop it.
    GmicRenderResult result;
    result.ok = true;
    GmicLayerResult changed;
    changed.layer_id = layer;
    changed.pixels = PixelBuffer(16, 16, PixelFormat::rgba8());
    changed.bounds = {0, 0, 16, 16};
    changed.previous_bounds = changed.bounds;
    result.layers.push_back(changed);
    // The harness holds one session, so id + 1000 names none. The layer id does exist in the open
    // document, so a commit that went by the layer alone would change its pixels and fail the next
    // check.
    EXPECT_FALSE(commit_gmic_render(harness.window(), id + 1000, layer, QStringLiteral("Sepia"), result));
    EXPECT_EQ(layer_bytes(harness.window().session_with_id(id)->document), before);
}

TEST(GmicApplyWindow, RefusalsAndResultsGoToTheStatusBar) {
    // One row of the table: change prepares the document and canvas before the run, answer is the
    // expected return value, and message must be among the status messages shown.
    struct Case {
        const char* name;
        std::function<void(Document&, CanvasWidget&)> change;
        const char* filter;
        bool answer;
        const char* message;
    };
    // The first row sets both a pixel lock and Quick Mask and expects the Quick Mask message,
    // which fixes the order of the two checks. The second row has the lock alone and gets the
    // lock's message.
    const std::vector<Case> cases = {
        {"quick mask before the lock", [](Document& d, CanvasWidget& c) {
             d.layers().back().set_lock_flags(kLayerLockImagePixels);
             c.set_quick_mask_active(true);
         }, "fx_sepia", false, "Sepia is unavailable in Quick Mask mode"},
        {"locked pixels", [](Document& d, CanvasWidget&) { d.layers().back().set_lock_flags(kLayerLockImagePixels); },
         "fx_sepia", false, "Layer pixels are locked."},
        {"a gray layer", [](Document& d, CanvasWidget&) {
             d.layers().back().set_pixels(PixelBuffer(16, 16, PixelFormat::gray8()));
         }, "fx_sepia", false, "Select an editable RGB pixel layer"},
        {"an unknown filter", [](Document&, CanvasWidget&) {}, "fx_no_such_filter", false,
         "This G'MIC filter is not available"},
        {"a changing run", [](Document&, CanvasWidget&) {}, "fx_sepia", true, "Applied Sepia"},
        {"a flat layer smoothed", [](Document& d, CanvasWidget&) {
             // All bytes have the same value, so smoothing has nothing to even out. The run still
             // answers true: a result without changes counts as a completed run, and only the
             // message differs.
             PixelBuffer flat(16, 16, PixelFormat::rgba8());
             flat.clear(128);
             d.layers().back().set_pixels(flat);
         }, "fx_smooth_anisotropic", true, "Smooth [Anisotropic] made no changes"},
    };
    // Each row gets its own window, so a lock or Quick Mask set by one row cannot decide the
    // outcome of the next.
    for (const Case& c : cases) {
        WindowHarness harness;
        DocumentSession& session = harness.add_document(noisy_document(16));
        session.document.set_active_layer(session.document.layers().back().id());
        c.change(session.document, *session.canvas);
        StatusMessages messages(harness.window().statusBar());
        EXPECT_EQ(apply_gmic_filter(harness.window(), c.filter, {}, 0), c.answer) << c.name;
        const QStringList shown = messages.taken();
        EXPECT_TRUE(shown.contains(QString::fromLatin1(c.message))) << c.name << ": " << shown.join('|').toStdString();
    }
    // Hidden layers only, and every layer is visible.
    WindowHarness harness;
    DocumentSession& session = harness.add_document(noisy_document(16));
    session.document.set_active_layer(session.document.layers().back().id());
    StatusMessages messages(harness.window().statusBar());
    // The last argument picks the input layers. With 'i' the only layer is left out, so the call
    // is refused with a message instead of running on nothing.
    EXPECT_FALSE(apply_gmic_filter(harness.window(), "fx_sepia", {}, 'i'));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("No layer matches the chosen input layers.")));
}

}  // namespace
}  // namespace velmor::ui
