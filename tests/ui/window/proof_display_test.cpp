// CMYK Proof sessions and the view proof on the real window's canvases.

#include <gtest/gtest.h>

#include <QStatusBar>

#include "core/color/cmyk_working_space.h"
#include "core/model/document.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// Both tests drive a real window from test::WindowHarness and read back which proof transform each
// canvas holds. Transforms are compared by pointer, so a match means the same object rather than
// an equal one. The first test turns proofing on for one of two documents, refreshes the view
// proof and turns proofing off again. The second covers the refusal of an indexed document and the
// status bar messages of the menu command.
TEST(ProofDisplay, CmykProofSessionKeepsItsOwnTransformWhileTheViewRefreshes) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    ASSERT_TRUE(working_cmyk_space()->has_profile()) << "the bundled CMYK profile is missing";
    DocumentSession& proofed = harness.add_blank_document(8, 8, QStringLiteral("Proofed"));
    DocumentSession& plain = harness.add_blank_document(8, 8, QStringLiteral("Plain"));
    ASSERT_NE(proofed.canvas, nullptr);
    ASSERT_NE(plain.canvas, nullptr);

    // Set by hand so that the check below can tell that switching the proof on clears it. The
    // returned string is the refusal reason, so an empty one means the switch was made.
    proofed.cmyk_rgb_save_confirmed = true;
    EXPECT_EQ(window.set_session_cmyk_proof(proofed, true), QString());
    EXPECT_TRUE(proofed.cmyk_proof);
    EXPECT_FALSE(proofed.cmyk_rgb_save_confirmed);
    // Holding a shared_ptr keeps this transform alive, so a later transform cannot reuse its
    // address and the pointer comparisons after the refresh stay meaningful.
    const std::shared_ptr<const CmykProofTransform> shown = proofed.canvas->proof_display_transform();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->simulates_colors());
    EXPECT_FALSE(shown->marks_out_of_gamut());
    EXPECT_EQ(plain.canvas->proof_display_transform(), nullptr);

    // What a View > Proof toggle runs: the session keeps its transform, the rest show the view's.
    window.refresh_proof_display(true);
    EXPECT_EQ(proofed.canvas->proof_display_transform(), shown);
    EXPECT_EQ(plain.canvas->proof_display_transform(), window.view_proof_transform());
    EXPECT_EQ(window.proof_transform_for(proofed.canvas), shown);

    // Turning the proof on cleared the flag, so it is set again to show that turning it off clears
    // it too.
    proofed.cmyk_rgb_save_confirmed = true;
    EXPECT_EQ(window.set_session_cmyk_proof(proofed, false), QString());
    EXPECT_FALSE(proofed.cmyk_proof);
    EXPECT_FALSE(proofed.cmyk_rgb_save_confirmed);
    EXPECT_EQ(proofed.canvas->proof_display_transform(), nullptr);
}

TEST(ProofDisplay, IndexedDocumentsAreRefusedAndTheMenuCommandReports) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& indexed = harness.add_blank_document();
    // A default palette editing state is enough to make the document count as indexed here; no
    // pixels are converted.
    indexed.document.palette_editing() = DocumentPaletteEditing{};
    EXPECT_EQ(window.set_session_cmyk_proof(indexed, true),
              QStringLiteral("Convert the document to RGB Color before turning on CMYK Proof."));
    EXPECT_FALSE(indexed.cmyk_proof);

    // The menu command takes no session argument, so the test relies on the newly added document
    // being the active one.
    DocumentSession& active = harness.add_blank_document();
    window.set_document_cmyk_proof(true);
    EXPECT_TRUE(active.cmyk_proof);
    const QString profile = QString::fromStdString(working_cmyk_space()->profile_description());
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("CMYK Proof: the canvas shows the CMYK profile %1. Saving as JPEG, TIFF or PDF writes CMYK.")
                  .arg(profile));
    // Without this the message of the first call would still stand, and the empty text expected
    // below could not show that repeating the same state reports nothing.
    window.statusBar()->clearMessage();
    window.set_document_cmyk_proof(true);
    EXPECT_EQ(window.statusBar()->currentMessage(), QString());
    window.set_document_cmyk_proof(false);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("RGB Color: saves are written in RGB again."));
    EXPECT_FALSE(active.cmyk_proof);
}

}  // namespace
}  // namespace velmor::ui
