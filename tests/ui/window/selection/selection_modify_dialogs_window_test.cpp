// Select > Modify's dialogs on the real window: each asks for its amount in
// its range, changes the selection as one selection-history entry under its
// title, refuses without a selection, remembers the smooth and feather radii
// and steps ten times with Shift+Up.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

#include <functional>

#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

// Five selection commands run through the same checks, driven by a table that ties each command to
// its dialog, spin box, history title and refusal text. The fixture owns a window with one blank
// document, and its run method queues an answer, triggers the command and lets the answer decide
// between accepting and rejecting. The tests then look at the selection, the history, the status
// bar or the stored radii.
struct Modify {
    const char* command;
    const char* dialog;
    const char* spin;
    const char* title;
    const char* refusal;
};

// Tests also pick rows by position, so the order matters: 0 to 2 are the whole-number dialogs, 3
// is smooth and 4 is feather. The first three share one spin box name, which is why run searches
// inside the dialog and not the whole window.
const Modify kModifies[] = {
    {"select.expand", "velmorExpandSelectionDialog", "integerInputSpin", "Expand Selection",
     "Make a selection before expanding"},
    {"select.contract", "velmorContractSelectionDialog", "integerInputSpin", "Contract Selection",
     "Make a selection before contracting"},
    {"select.border", "velmorBorderSelectionDialog", "integerInputSpin", "Border Selection",
     "Make a selection before selecting a border"},
    {"select.smooth", "velmorSmoothSelectionDialog", "smoothSelectionRadiusSpin", "Smooth Selection",
     "Make a selection before smoothing"},
    {"select.feather", "velmorFeatherSelectionDialog", "featherSelectionRadiusSpin", "Feather Selection",
     "Make a selection before feathering"},
};

class SelectionModifyDialogs : public ::testing::Test {
protected:
    // The document has to exist before a test begins, because canvas dereferences the active
    // canvas without a check.
    SelectionModifyDialogs() { harness_.add_blank_document(64, 48); }
    CanvasWidget& canvas() { return *harness_.window().active_canvas(); }
    // Runs the command; the answer sees the dialog's spin box and says whether to accept.
    void run(const Modify& modify, const std::function<bool(QAbstractSpinBox&)>& answer) {
        test::DialogAnswerer answerer;
        answerer.expect(QString::fromLatin1(modify.dialog), [&](QWidget& widget) {
            auto& dialog = static_cast<QDialog&>(widget);
            auto* spin = dialog.findChild<QAbstractSpinBox*>(QString::fromLatin1(modify.spin));
            // If the spin box is not found the answer is not called and the dialog is rejected, so
            // the answer never has to deal with null.
            const bool accept = spin != nullptr && answer(*spin);
            accept ? dialog.accept() : dialog.reject();
        });
        harness_.trigger(QString::fromLatin1(modify.command));
        // Lets events that are still queued after the command run before anything is checked.
        QApplication::processEvents();
        EXPECT_TRUE(answerer.all_answered()) << modify.command;
    }

    test::WindowHarness harness_;
};

TEST_F(SelectionModifyDialogs, EachCommandIsOneSelectionStepUnderItsTitle) {
    for (const Modify& modify : kModifies) {
        SCOPED_TRACE(modify.command);
        canvas().select_region(QRegion(20, 16, 20, 16));
        const QRect before = canvas().selected_document_region().boundingRect();
        // Counted after the selection was made, so only the step of the command itself can add to
        // it.
        const std::size_t steps = harness_.window().session().history.undo_states.size();
        run(modify, [](QAbstractSpinBox&) { return true; });
        EXPECT_EQ(harness_.window().session().history.undo_states.size(), steps + 1);
        EXPECT_EQ(harness_.window().session().history.current_label, QString::fromLatin1(modify.title));
        // This holds for contracting too: 4 pixels off each side of 20 by 16 still leave 12 by 8.
        EXPECT_TRUE(canvas().has_selection());
        if (QLatin1String(modify.command) == QLatin1String("select.expand")) {
            // The dialog is accepted at its starting value of 4, so 20 by 16 at (20, 16) grows to
            // 28 by 24 at (16, 12). That still fits inside 64 by 48, so the edge of the document
            // clips nothing.
            EXPECT_EQ(canvas().selected_document_region().boundingRect(), before.adjusted(-4, -4, 4, 4));
        }
        harness_.window().undo();
        EXPECT_EQ(canvas().selected_document_region().boundingRect(), before);
    }
}

TEST_F(SelectionModifyDialogs, WithoutASelectionEachRefuses) {
    test::StatusMessages messages(harness_.window().statusBar());
    for (const Modify& modify : kModifies) {
        SCOPED_TRACE(modify.command);
        harness_.trigger(QString::fromLatin1(modify.command));
        QApplication::processEvents();
        // The refusal texts differ from row to row, so a message left by an earlier command cannot
        // pass for this one.
        EXPECT_TRUE(messages.taken().contains(QString::fromLatin1(modify.refusal)));
    }
}

TEST_F(SelectionModifyDialogs, RangesStartsAndShiftSteps) {
    canvas().select_region(QRegion(20, 16, 20, 16));
    struct Range {
        // A reference is enough, as the table lives as long as the program.
        const Modify& modify;
        int start;
        int maximum;
    };
    for (const Range& r : {Range{kModifies[0], 4, 500}, Range{kModifies[1], 4, 500}, Range{kModifies[2], 4, 250}}) {
        SCOPED_TRACE(r.modify.command);
        run(r.modify, [&](QAbstractSpinBox& box) {
            auto& spin = static_cast<QSpinBox&>(box);
            EXPECT_EQ(spin.value(), r.start);
            EXPECT_EQ(spin.maximum(), r.maximum);
            // Rejecting leaves the selection as it was for the next dialog.
            return false;
        });
    }
    run(kModifies[3], [](QAbstractSpinBox& box) {
        auto& spin = static_cast<QSpinBox&>(box);
        EXPECT_EQ(spin.value(), 1);
        QTest::keyClick(&spin, Qt::Key_Up, Qt::ShiftModifier);
        // Ten steps of 1 lead from 1 to 11.
        EXPECT_EQ(spin.value(), 11);
        return true;
    });
    EXPECT_EQ(app_settings().value(QStringLiteral("tools/selectionSmoothRadius")).toInt(), 11);
    run(kModifies[4], [](QAbstractSpinBox& box) {
        auto& spin = static_cast<QDoubleSpinBox&>(box);
        EXPECT_DOUBLE_EQ(spin.value(), 5.0);
        QTest::keyClick(&spin, Qt::Key_Down, Qt::ShiftModifier);
        // Ten steps of 0.1 lead from 5.0 down to 4.0. The comparison allows a small error because
        // 0.1 has no exact binary form.
        EXPECT_NEAR(spin.value(), 4.0, 1e-9);
        return true;
    });
    EXPECT_NEAR(app_settings().value(QStringLiteral("tools/selectionFeatherRadius")).toDouble(), 4.0, 1e-9);
}

TEST_F(SelectionModifyDialogs, StoredRadiiAreClampedIntoTheirRanges) {
    struct Stored {
        double smooth;
        double feather;
        int smooth_shown;
        double feather_shown;
    };
    // The first row lies below both minimums and the second above both maximums: 0 shows as 1,
    // 0.05 as 0.1, 800 as 500 and 5000 as 1000.
    for (const Stored& s : {Stored{0, 0.05, 1, 0.1}, Stored{800, 5000, 500, 1000}}) {
        SCOPED_TRACE(s.smooth);
        app_settings().setValue(QStringLiteral("tools/selectionSmoothRadius"), static_cast<int>(s.smooth));
        app_settings().setValue(QStringLiteral("tools/selectionFeatherRadius"), s.feather);
        canvas().select_region(QRegion(20, 16, 20, 16));
        run(kModifies[3], [&](QAbstractSpinBox& box) {
            EXPECT_EQ(static_cast<QSpinBox&>(box).value(), s.smooth_shown);
            // Only the value shown on opening matters, so the dialog is rejected and not accepted.
            return false;
        });
        run(kModifies[4], [&](QAbstractSpinBox& box) {
            EXPECT_DOUBLE_EQ(static_cast<QDoubleSpinBox&>(box).value(), s.feather_shown);
            return false;
        });
    }
}

}  // namespace
}  // namespace velmor::ui
