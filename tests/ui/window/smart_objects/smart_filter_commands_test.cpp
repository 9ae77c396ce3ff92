// The smart-filter commands on the real window, on a smart object of a PSD
// written by another program: show and hide, duplicate, reorder and delete,
// each one undo step with its label, the refusals that leave no step, the
// Layers panel's sub-row buttons, and adjustment entries edited in their
// adjustment dialog with the whole stack previewed on the canvas.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/smart_filter_stack.h"
#include "formats/psd/placed_layer_info.h"
#include "support/dialog_child.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/smart_objects/smart_filter_commands.h"
#include "ui/window/smart_objects/smart_filter_stack_edits.h"

namespace velmor::ui {
namespace {

using test::dialog_child;
using test::DialogAnswerer;

// Commands are called with a layer id and an entry index, and their effect is read from the undo
// count, the current label, the status text, the stack and the layer's pixels. Stacks reach the
// layer in two ways: install commits one through the edit path and adds an undo step, while
// set_smart_filter_stack on the layer itself adds none. Step counts are therefore taken after the
// setup and compared as differences. Where an adjustment dialog opens, its handler is registered
// before edit_smart_filter is called, since the dialog is answered during that call.
SmartFilterEntry entry_of(SmartFilterKind kind, SmartFilterSettings settings) {
    SmartFilterEntry entry;
    entry.kind = kind;
    entry.settings = std::move(settings);
    return entry;
}

// The kind is stored twice, on the filter and inside its settings, and both are set to the same
// value here. The level count is the value the dialog tests later change.
SmartFilterEntry posterize_entry(int levels) {
    AdjustmentSmartFilter adjustment;
    adjustment.kind = AdjustmentKind::posterize;
    adjustment.settings.kind = AdjustmentKind::posterize;
    adjustment.settings.posterize.levels = levels;
    return entry_of(SmartFilterKind::adjustment, adjustment);
}

// Carries a kind but no values, which makes it the case of an adjustment without anything to edit.
SmartFilterEntry invert_adjustment_entry() {
    AdjustmentSmartFilter adjustment;
    adjustment.kind = AdjustmentKind::invert;
    adjustment.settings.kind = AdjustmentKind::invert;
    return entry_of(SmartFilterKind::adjustment, adjustment);
}

struct Window {
    test::WindowHarness harness;
    // Stays 0 when the PSD has no layer named "quadrants".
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
    const Layer& layer() { return *std::as_const(window().document()).find_layer(layer_id); }
    // Points into the layer and is null when there is no stack. Tests call it again after a
    // command instead of keeping the pointer, since an edit or an undo may replace the stack.
    const SmartFilterStack* stack() { return layer().smart_filter_stack(); }
    std::vector<std::uint8_t> pixels() {
        const auto bytes = layer().pixels().data();
        return {bytes.begin(), bytes.end()};
    }
    QString status() { return window().statusBar()->currentMessage(); }
    // Depth of the active session's undo history. An edit raises it by one and undo lowers it
    // again, so tests compare it with a count taken just before.
    std::size_t steps() { return window().session().history.undo_states.size(); }
    QString label() { return window().session().history.current_label; }
    // A first stack of these entries, committed as the program would.
    void install(std::vector<SmartFilterEntry> entries) {
        SmartFilterStack stack;
        stack.enabled = true;
        stack.valid_at_position = true;
        stack.editable = 1;
        stack.support = 0;
        // The mask is made for this document and canvas, so the stack is complete before it is
        // committed.
        stack.mask = new_smart_filter_stack_mask(window().document(), window().active_canvas());
        stack.entries = std::move(entries);
        // One slot per entry, left empty because the entries are new and come from no earlier
        // stack. The vector has to be sized here, before the stack is moved into the call below.
        std::vector<std::optional<std::uint64_t>> sources(stack.entries.size());
        ASSERT_TRUE(commit_smart_filter_stack_edit(window(), layer_id, std::move(stack), std::move(sources),
                                                   QStringLiteral("Install"), QString(), SmartFilterCacheEdit::keep));
    }
};

// A missing stack gives an empty list, so deleting all filters can be compared with an empty
// expectation like the other cases.
std::vector<SmartFilterKind> kinds(const SmartFilterStack* stack) {
    std::vector<SmartFilterKind> out;
    if (stack != nullptr) {
        for (const SmartFilterEntry& entry : stack->entries) {
            out.push_back(entry.kind);
        }
    }
    return out;
}

TEST(SmartFilterCommands, EachEditIsOneUndoStepWithItsLabelAndUndoRestoresIt) {
    Window w;
    ASSERT_NE(w.layer_id, 0u);
    const std::vector<std::uint8_t> unfiltered = w.pixels();
    w.install({entry_of(SmartFilterKind::invert, std::monostate{}), entry_of(SmartFilterKind::blur, std::monostate{})});
    const std::vector<std::uint8_t> filtered = w.pixels();
    // The filters have to change the pixels visibly, otherwise the later comparisons with filtered
    // would prove nothing.
    ASSERT_NE(filtered, unfiltered);
    using K = SmartFilterKind;
    const std::uint64_t id = w.layer_id;
    // One row of the table: the command to run, the label and status text it must leave, and the
    // order of the filter kinds afterwards.
    struct Case {
        const char* label;
        const char* status;
        std::function<void(MainWindow&)> run;
        std::vector<K> kinds_after;
    };
    // Every case starts from invert at index 0 and blur at index 1. A direction of -1 moves an
    // entry to the next higher index and +1 to the next lower one, so moving entry 0 by -1 and
    // entry 1 by +1 both give blur, invert. The two hiding cases leave the kinds as they are and
    // are recognised by step, label and status.
    const std::vector<Case> cases{
        {"Hide Smart Filters", "Smart Filters hidden",
         [id](MainWindow& m) { set_smart_filter_stack_enabled(m, id, false); }, {K::invert, K::blur}},
        {"Hide Smart Filter", "Smart Filter hidden", [id](MainWindow& m) { set_smart_filter_enabled(m, id, 1, false); },
         {K::invert, K::blur}},
        {"Duplicate Smart Filter", "Duplicated Smart Filter", [id](MainWindow& m) { duplicate_smart_filter(m, id, 0); },
         {K::invert, K::invert, K::blur}},
        {"Reorder Smart Filters", "Reordered Smart Filters", [id](MainWindow& m) { move_smart_filter(m, id, 0, -1); },
         {K::blur, K::invert}},
        {"Reorder Smart Filters", "Reordered Smart Filters", [id](MainWindow& m) { move_smart_filter(m, id, 1, 1); },
         {K::blur, K::invert}},
        {"Delete Smart Filter", "Deleted Smart Filter", [id](MainWindow& m) { delete_smart_filter(m, id, 0); },
         {K::blur}},
        {"Delete All Smart Filters", "Deleted all Smart Filters",
         [id](MainWindow& m) { delete_smart_filter_stack(m, id); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::size_t before = w.steps();
        c.run(w.window());
        EXPECT_EQ(w.steps(), before + 1);
        EXPECT_EQ(w.label(), QString::fromLatin1(c.label));
        EXPECT_EQ(w.status(), QString::fromLatin1(c.status));
        EXPECT_EQ(kinds(w.stack()), c.kinds_after);
        // Undo puts the stack back for the next case, so the rows do not depend on each other. The
        // pixels are compared too, because restoring the entries without the rendered result would
        // leave the canvas wrong.
        w.window().undo();
        EXPECT_EQ(kinds(w.stack()), (std::vector<K>{K::invert, K::blur}));
        EXPECT_EQ(w.pixels(), filtered);
    }
    // Hiding the whole stack, or deleting it, shows the layer without its filters.
    set_smart_filter_stack_enabled(w.window(), id, false);
    const std::vector<std::uint8_t> hidden = w.pixels();
    EXPECT_NE(hidden, filtered);
    // Shows the filters again before the deletion, so that the deletion starts from filtered
    // pixels and its own effect is what the last comparison sees.
    w.window().undo();
    delete_smart_filter_stack(w.window(), id);
    EXPECT_EQ(w.stack(), nullptr);
    EXPECT_NE(w.pixels(), filtered);
}

// With two entries the valid indices are 0 and 1, so 2 and 9 lie past the end. Requests for a
// state that already holds, a move by 0 and a move beyond either end must also pass without a
// step.
TEST(SmartFilterCommands, RequestsThatChangeNothingOrAreRefusedLeaveNoStep) {
    Window w;
    w.install({entry_of(SmartFilterKind::invert, std::monostate{}), entry_of(SmartFilterKind::blur, std::monostate{})});
    const std::uint64_t id = w.layer_id;
    const std::size_t steps = w.steps();
    set_smart_filter_stack_enabled(w.window(), id, true);  // already shown
    set_smart_filter_enabled(w.window(), id, 0, true);
    set_smart_filter_enabled(w.window(), id, 9, false);
    move_smart_filter(w.window(), id, 0, 0);
    move_smart_filter(w.window(), id, 0, 1);   // the first entry has none before it
    move_smart_filter(w.window(), id, 1, -1);  // the last has none after it
    duplicate_smart_filter(w.window(), id, 2);
    delete_smart_filter(w.window(), id, 2);
    set_smart_filter_mask_enabled(w.window(), id, true);
    EXPECT_EQ(w.steps(), steps);

    // A wrong-sized mask is refused without a message.
    EXPECT_FALSE(commit_smart_filter_mask_edit(w.window(), w.window().active_canvas(), id, QStringLiteral("Brush"),
                                               PixelBuffer(3, 3, PixelFormat::gray8())));
    EXPECT_EQ(w.steps(), steps);

    // Locked pixels: the visibility and delete commands say so.
    w.window().document().find_layer(id)->set_lock_flags(2);
    // Hiding filters changes the layer's rendered pixels, so a pixel lock has to stop it just as
    // it stops a deletion.
    set_smart_filter_stack_enabled(w.window(), id, false);
    EXPECT_EQ(w.status(), QStringLiteral("Layer pixels are locked."));
    delete_smart_filter(w.window(), id, 0);
    EXPECT_EQ(w.status(), QStringLiteral("Layer pixels are locked."));
    EXPECT_EQ(w.steps(), steps);
}

// Three setups lead to the same rule: no command may leave a running stack with an entry that
// cannot be rendered. Showing the hidden stack would start the unknown entry, showing that entry
// in a running stack would too, and hiding or deleting the invert entry would leave it running
// without its neighbour. None of these may add a step.
TEST(SmartFilterCommands, AnUnmodeledEntryKeepsItsStackFromRunningHalfRendered) {
    Window w;
    const std::uint64_t id = w.layer_id;
    // A stack as a file brings it: an entry the program cannot render, the stack hidden.
    SmartFilterStack stack;
    stack.enabled = false;
    stack.editable = 1;
    stack.support = 0;
    stack.mask.linked = false;
    stack.entries = {entry_of(SmartFilterKind::invert, std::monostate{}),
                     entry_of(SmartFilterKind::unknown, std::monostate{})};
    // The layer gets its stack from this local variable, which keeps its contents; the next two
    // setups change single flags in it and set it again.
    w.window().document().find_layer(id)->set_smart_filter_stack(stack);
    const std::size_t steps = w.steps();
    const QString show_message = QStringLiteral(
        "Velmor can't render every Smart Filter that would then run. Photoshop renders them when the file is opened "
        "there.");
    set_smart_filter_stack_enabled(w.window(), id, true);
    EXPECT_EQ(w.status(), show_message);
    EXPECT_FALSE(w.stack()->enabled);

    stack.enabled = true;
    // The stack now runs with its unknown entry hidden, so the refusal has to come from the
    // command for a single entry and not from the one for the whole stack.
    stack.entries[1].enabled = false;
    w.window().document().find_layer(id)->set_smart_filter_stack(stack);
    set_smart_filter_enabled(w.window(), id, 1, true);
    EXPECT_EQ(w.status(), show_message);

    // Both entries run, as a file may bring them. Taking the invert entry away would need a new
    // rendering of the rest, which holds the unknown entry, and so both hiding and deleting it are
    // refused with their own messages.
    stack.entries[1].enabled = true;
    w.window().document().find_layer(id)->set_smart_filter_stack(stack);
    set_smart_filter_enabled(w.window(), id, 0, false);
    EXPECT_EQ(w.status(), QStringLiteral("Hiding this filter would leave Smart Filters running that Velmor can't "
                                         "render. Hide or delete those first, or hide all Smart Filters."));
    delete_smart_filter(w.window(), id, 0);
    EXPECT_EQ(w.status(), QStringLiteral("Deleting this filter would leave Smart Filters running that Velmor can't "
                                         "render. Hide or delete those first, or delete all Smart Filters."));
    EXPECT_EQ(w.steps(), steps);
    EXPECT_EQ(w.stack()->entries.size(), 2u);
}

TEST(SmartFilterCommands, PanelSubRowButtonsRunTheCommands) {
    Window w;
    w.install({entry_of(SmartFilterKind::invert, std::monostate{}), entry_of(SmartFilterKind::blur, std::monostate{})});
    // Rebuilds the panel's rows from the current stack, so that rows for both entries exist.
    w.window().refresh_layer_list(false);
    // Rows of earlier lists go at the next deferred delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QWidget*> rows = w.window().findChildren<QWidget*>(QStringLiteral("layerSmartFilterEntryRow"));
    // The exact count relies on the deferred deletes above; rows still waiting for deletion would
    // be found as well.
    ASSERT_EQ(rows.size(), 2);
    // The row is chosen by the execution index stored on it and not by its place in the list, so
    // the test does not depend on the order in which the panel creates its rows. Index 1 is the
    // blur entry.
    QWidget* blur_row = rows[0]->property("smartFilterExecutionIndex").toULongLong() == 1 ? rows[0] : rows[1];
    auto* eye = blur_row->findChild<QToolButton*>(QStringLiteral("layerSmartFilterVisibilityButton"));
    ASSERT_NE(eye, nullptr);
    ASSERT_TRUE(eye->isEnabled());
    const std::size_t steps = w.steps();
    QTest::mouseClick(eye, Qt::LeftButton, Qt::NoModifier, eye->rect().center());
    // The row hands the click on once the event that made it is done.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.steps(), steps + 1) << w.status().toStdString();
    EXPECT_EQ(w.label(), QStringLiteral("Hide Smart Filter"));
    // Both entries are checked, so a click that reached the wrong index or hid the whole stack
    // would not pass.
    EXPECT_FALSE(w.stack()->entries[1].enabled);
    EXPECT_TRUE(w.stack()->entries[0].enabled);
}

TEST(SmartFilterCommands, AdjustmentEntriesEditInTheirDialogWithTheStackPreviewed) {
    Window w;
    const std::uint64_t id = w.layer_id;
    // Adjustment smart filters come from files; the program authors none.
    SmartFilterStack stack;
    stack.enabled = true;
    stack.editable = 1;
    stack.support = 0;
    stack.mask.linked = false;
    // Posterize with 4 levels is entry 0 and invert is entry 1; the edit calls below use these
    // indices.
    stack.entries = {posterize_entry(4), invert_adjustment_entry()};
    w.window().document().find_layer(id)->set_smart_filter_stack(stack);
    // Taken after the stack is set, so this is the state to which a cancelled or refused edit has
    // to return.
    const std::vector<std::uint8_t> committed = w.pixels();
    const std::size_t steps = w.steps();

    // Invert has nothing to edit.
    edit_smart_filter(w.window(), id, 1);
    EXPECT_EQ(w.status(), QStringLiteral("Invert has no settings to edit"));

    // OK without a change: nothing is committed.
    {
        DialogAnswerer answers;
        answers.expect(QStringLiteral("velmorPosterizeDialog"),
                       [](QWidget& dialog) { static_cast<QDialog&>(dialog).accept(); });
        edit_smart_filter(w.window(), id, 0);
        ASSERT_TRUE(answers.all_answered());
    }
    // The settings that come back equal those of the entry, and this is reported with a message of
    // its own instead of being committed as an empty step.
    EXPECT_EQ(w.status(), QStringLiteral("Posterize made no changes"));
    EXPECT_EQ(w.steps(), steps);

    // Cancel after a preview: the layer as it was.
    {
        DialogAnswerer answers;
        answers.expect(QStringLiteral("velmorPosterizeDialog"), [&](QWidget& dialog) {
            // Other edits are locked out while the dialog is open; the end of the test checks that
            // the lock is gone again.
            EXPECT_TRUE(w.window().preview_dialog_edit_locked());
            dialog_child<QSpinBox>(dialog, "posterizeLevelsSpin").setValue(2);
            // Waits until the change from 4 to 2 levels has reached the layer. Without this, the
            // dialog could be rejected before there was a preview to take back, and the pixel
            // comparison below would prove nothing.
            EXPECT_TRUE(QTest::qWaitFor([&] { return w.pixels() != committed; }, 10000));
            static_cast<QDialog&>(dialog).reject();
        });
        edit_smart_filter(w.window(), id, 0);
        ASSERT_TRUE(answers.all_answered());
    }
    EXPECT_EQ(w.status(), QStringLiteral("Cancelled Posterize"));
    EXPECT_EQ(w.pixels(), committed);
    EXPECT_EQ(w.steps(), steps);

    // OK with a change on a layer whose stack is not in its file: nothing
    // to write it back into, so the commit refuses and the layer is as before.
    {
        DialogAnswerer answers;
        answers.expect(QStringLiteral("velmorPosterizeDialog"), [&](QWidget& dialog) {
            dialog_child<QSpinBox>(dialog, "posterizeLevelsSpin").setValue(2);
            EXPECT_TRUE(QTest::qWaitFor([&] { return w.pixels() != committed; }, 10000));
            // Accepted with the preview on the canvas, so the refused commit has to take the
            // previewed pixels back as well as leave the stack alone.
            static_cast<QDialog&>(dialog).accept();
        });
        edit_smart_filter(w.window(), id, 0);
        ASSERT_TRUE(answers.all_answered());
    }
    EXPECT_EQ(w.status(), QStringLiteral("This Smart Filter descriptor cannot be edited safely"));
    EXPECT_EQ(w.steps(), steps);
    EXPECT_EQ(w.pixels(), committed);
    // The lock must be released on the refusal path too, or the window would stay closed to edits
    // after this dialog.
    EXPECT_FALSE(w.window().preview_dialog_edit_locked());
}

TEST(SmartFilterCommands, AnEditedAdjustmentEntryIsWrittenBackIntoItsDescriptor) {
    Window w;
    // Goes through the commit path, so unlike in the previous test the layer's placed-layer data
    // holds the stack and there is a descriptor to update. The steps are counted afterwards, as
    // install adds one of its own.
    w.install({posterize_entry(4)});
    ASSERT_NE(w.stack(), nullptr);
    const std::size_t steps = w.steps();
    {
        DialogAnswerer answers;
        answers.expect(QStringLiteral("velmorPosterizeDialog"), [&](QWidget& dialog) {
            // The dialog is accepted without waiting for a preview, so the committed value must
            // not depend on a preview having finished.
            dialog_child<QSpinBox>(dialog, "posterizeLevelsSpin").setValue(2);
            static_cast<QDialog&>(dialog).accept();
        });
        edit_smart_filter(w.window(), w.layer_id, 0);
        ASSERT_TRUE(answers.all_answered());
    }
    EXPECT_EQ(w.status(), QStringLiteral("Updated Posterize Smart Filter"));
    EXPECT_EQ(w.steps(), steps + 1);
    ASSERT_NE(w.stack(), nullptr);
    // The variant must still hold an adjustment filter after the edit; std::get throws if it holds
    // another kind.
    const auto& edited = std::get<AdjustmentSmartFilter>(w.stack()->entries.at(0).settings);
    EXPECT_EQ(edited.settings.posterize.levels, 2);
    // The placed-layer block now says so: read back, the entry has 2 levels.
    bool read_back = false;
    for (const UnknownPsdBlock& block : w.layer().unknown_psd_blocks()) {
        if (block.key != "SoLd") {
            continue;
        }
        // Parses the block's raw payload again instead of reading the stack in memory, so a commit
        // that updated the model but not the stored bytes would fail here.
        const std::optional<psd::PlacedLayerInfo> info = psd::parse_placed_layer_block(block.key, block.payload);
        ASSERT_TRUE(info && info->smart_filters);
        // A single entry shows that the edit replaced the old descriptor and did not append a
        // second one.
        ASSERT_EQ(info->smart_filters->entries.size(), 1u);
        const auto& stored = std::get<AdjustmentSmartFilter>(info->smart_filters->entries[0].settings);
        EXPECT_EQ(stored.kind, AdjustmentKind::posterize);
        EXPECT_EQ(stored.settings.posterize.levels, 2);
        read_back = true;
    }
    // Without a "SoLd" block the loop would run no assertion at all; the flag turns that case into
    // a failure.
    EXPECT_TRUE(read_back);
}

}  // namespace
}  // namespace velmor::ui
