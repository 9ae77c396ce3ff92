// The Filter command on the real window: filters from the menus on pixel
// layers (at once, through the dialog, cancelled, with progress), the
// refusals, a smart filter on a smart object, Last Filter after a colour
// change, and the Filter Gallery's apply roads through
// visual_filter_gallery_dialog. Each checked on the document afterwards.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_filter_stack.h"
#include "support/dialog_child.h"
#include "support/layer_fixtures.h"
#include "support/text_layer_fixture.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/menus/filter_gallery_command.h"
#include "ui/menus/last_filter.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/smart_objects/smart_filter_stack_edits.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::WindowHarness;

// Runs filter commands on a live main window and judges them by what they leave behind: layer
// bytes, undo count, step label, status text and the Last Filter entry. A test snapshots those
// values, triggers the command and compares. Dialogs open inside the command call, so their
// answers are set up beforehand, through a DialogAnswerer or a polling QTimer. Fixture serves the
// tests that need a single pixel layer, while the text and smart object tests build on
// WindowHarness directly. Expected pixels are computed at run time from the layer's current
// content, so they have to be taken before the filter runs.
const QString kDialog = QStringLiteral("velmorFilterDialog");

// One window with one document, whose canvas has the size of its only layer. The layer is kept by
// id and looked up on each call, so no test relies on a Layer address surviving an edit or an
// undo.
struct Fixture {
    // The size is read from the pixels before they are moved into the layer, and the document is
    // complete, with its active layer set, before it is moved into the harness. The harness member
    // is already built when this body runs.
    explicit Fixture(PixelBuffer pixels) {
        Document document(pixels.width(), pixels.height(), PixelFormat::rgba8());
        layer_id = document.allocate_layer_id();
        document.add_layer(test::placed_layer(layer_id, std::move(pixels)));
        document.set_active_layer(layer_id);
        harness.add_document(std::move(document));
    }
    // Noise gives a blur something to change, which a flat colour would not. The gray layer
    // refusal case repeats this 64 by 48 size.
    Fixture() : Fixture(test::noise_rgba8(64, 48, 3)) {}
    MainWindow& window() { return harness.window(); }
    // Going through as_const picks the const lookup, so a mere read never takes the mutable path.
    // The result is dereferenced unchecked: the layer must still be in the window's current
    // document.
    const Layer& layer() { return *std::as_const(window().document()).find_layer(layer_id); }
    // Returns a copy, so a snapshot taken before a command stays as it was while the layer
    // changes.
    std::vector<std::uint8_t> pixels() {
        const auto bytes = layer().pixels().data();
        return {bytes.begin(), bytes.end()};
    }
    QString status() { return window().statusBar()->currentMessage(); }
    std::size_t steps() { return window().session().history.undo_states.size(); }
    QString label() { return window().session().history.current_label; }
    QAction* last() { return window().findChild<QAction*>(QStringLiteral("filterLastFilterAction")); }
    // The Filter menu's entry, or for an adjustment the Image menu's.
    void menu(const char* id) {
        // Menu actions are found by object name, with the dots of the id turned into underscores:
        // velmor.filters.invert is looked up as filterAction_velmor_filters_invert.
        QAction* action = window().findChild<QAction*>(
            QStringLiteral("filterAction_") + QString::fromLatin1(id).replace(QLatin1Char('.'), QLatin1Char('_')));
        // With no such action the id goes to the harness unchanged, dots included.
        if (action == nullptr) {
            harness.trigger(QString::fromLatin1(id));
            return;
        }
        action->trigger();
    }
    // What the filter gives over the whole layer, computed apart.
    std::vector<std::uint8_t> expected(const FilterInvocation& invocation) {
        // Reads the layer as it is at the moment of the call, so calling this after the filter has
        // run would give the filter applied twice. The output rectangle is dropped; callers
        // compare bytes only.
        FilterPreviewSettings settings;
        settings.invocation = invocation;
        Rect out;
        const PixelBuffer result = build_filter_preview_pixels(layer().pixels(), FilterSelection{}, layer().bounds(),
                                                               window().filter_registry(), settings, nullptr, &out);
        return {result.data().begin(), result.data().end()};
    }

    WindowHarness harness;
    std::uint64_t layer_id = 0;
};

TEST(FilterCommand, MenuFiltersWithoutDialogApplyAsOneStepAndBecomeTheLastFilter) {
    Fixture f;
    EXPECT_EQ(f.last()->text(), QStringLiteral("Last Filter"));
    // Nothing has run in this window yet, so the entry has no filter name after it and cannot be
    // triggered.
    EXPECT_FALSE(f.last()->isEnabled());
    const FilterInvocation invert = f.window().filter_registry().default_invocation("velmor.filters.invert", {}, {});
    const std::vector<std::uint8_t> inverted = f.expected(invert);
    // Taken after the document was added, so the later check measures only what the command itself
    // pushed.
    const std::size_t steps = f.steps();
    f.menu("velmor.filters.invert");
    EXPECT_EQ(f.status(), QStringLiteral("Applied Invert"));
    EXPECT_EQ(f.label(), QStringLiteral("Filter: Invert"));
    EXPECT_EQ(f.steps(), steps + 1);
    EXPECT_EQ(f.pixels(), inverted);
    EXPECT_EQ(f.last()->text(), QStringLiteral("Last Filter: Invert"));
    EXPECT_TRUE(f.last()->isEnabled());
    f.window().undo();
    EXPECT_NE(f.pixels(), inverted);
}

TEST(FilterCommand, AFilterThatChangesNothingTakesNoStepButIsRemembered) {
    // The average of a flat colour is that same colour: each pixel is 40, 90, 200 before and
    // after, which makes the result identical byte for byte.
    Fixture f(test::solid_rgba8(20, 10, 40, 90, 200));
    const std::vector<std::uint8_t> before = f.pixels();
    const std::size_t steps = f.steps();
    f.menu("velmor.filters.average");
    EXPECT_EQ(f.status(), QStringLiteral("Average made no changes"));
    EXPECT_EQ(f.steps(), steps);
    EXPECT_EQ(f.pixels(), before);
    // The record is set even though no undo step was taken, so being remembered does not depend on
    // the pixels changing.
    EXPECT_EQ(f.last()->text(), QStringLiteral("Last Filter: Average"));
}

TEST(FilterCommand, RefusalsChangeNothing) {
    // One refusal: arrange puts the fixture into the refusing state, and message is the exact
    // status text expected afterwards.
    struct Case {
        const char* name;
        std::function<void(Fixture&)> arrange;
        const char* message;
    };
    const std::vector<Case> cases{
        {"locked pixels", [](Fixture& f) { f.window().document().find_layer(f.layer_id)->set_lock_flags(2); },
         "Layer pixels are locked."},
        {"quick mask", [](Fixture& f) { f.window().active_canvas()->set_quick_mask_active(true); },
         "Filters are unavailable in Quick Mask mode"},
        {"gray layer",
         [](Fixture& f) {
             // Same 64 by 48 size as the layer it replaces, so only the pixel format differs: one
             // byte per pixel instead of four.
             f.window().document().find_layer(f.layer_id)->set_pixels(PixelBuffer(64, 48, PixelFormat::gray8()));
         },
         "Select an editable RGB pixel layer"},
    };
    for (const Case& c : cases) {
        // Adds the case name to any failure below, since all cases share the same lines.
        SCOPED_TRACE(c.name);
        // A new window for each case, so a lock or Quick Mask from one cannot cause the refusal
        // seen in the next.
        Fixture f;
        c.arrange(f);
        // Taken after arrange, because the gray layer case swaps the pixels itself.
        const std::vector<std::uint8_t> before = f.pixels();
        const std::size_t steps = f.steps();
        f.menu("velmor.filters.invert");
        EXPECT_EQ(f.status(), QString::fromLatin1(c.message));
        EXPECT_EQ(f.pixels(), before);
        EXPECT_EQ(f.steps(), steps);
        // A refused filter is not remembered, unlike one that ran and changed nothing.
        EXPECT_EQ(f.last()->text(), QStringLiteral("Last Filter"));
    }
}

TEST(FilterCommand, AnUnknownFilterEndsInTheFailureBox) {
    Fixture f;
    const std::vector<std::uint8_t> before = f.pixels();
    QString text;
    DialogAnswerer answers;
    // Registered before the command, because the box opens inside apply_filter and has to be
    // closed for that call to return. The text is copied out while the box still exists.
    answers.expect(QStringLiteral("filterFailedMessageBox"), [&](QWidget& box) {
        text = static_cast<QMessageBox&>(box).text();
        static_cast<QMessageBox&>(box).accept();
    });
    // Called directly, as the id belongs to no real filter and so has no menu entry to trigger.
    f.window().apply_filter(QStringLiteral("velmor.filters.no_such_filter"), nullptr);
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(text, QStringLiteral("Unknown filter identifier"));
    EXPECT_EQ(f.pixels(), before);
}

TEST(FilterCommand, UnattendedTextLayersAreNotRasterizedBehindTheAgentsBack) {
    WindowHarness harness;
    Document document(80, 40, PixelFormat::rgba8());
    Layer* text = test::add_text_layer(document, "Caption", 2, 2);
    ASSERT_NE(text, nullptr);
    // The id is kept because the document is moved into the harness below; from then on the layer
    // is found by id, not through this pointer.
    const std::uint64_t id = text->id();
    document.set_active_layer(id);
    harness.add_document(std::move(document));
    // Has to be set before the filter runs. The refusal then arrives as a status message, and no
    // dialog answer is arranged here.
    harness.window().set_unattended_automation(true);
    const std::size_t steps = harness.window().session().history.undo_states.size();
    harness.window().apply_filter(QStringLiteral("velmor.filters.invert"), nullptr);
    EXPECT_EQ(harness.window().statusBar()->currentMessage(),
              QStringLiteral("Rasterize Text, Smart Object, and Shape layers before editing their pixels"));
    EXPECT_EQ(harness.window().session().history.undo_states.size(), steps);
    EXPECT_TRUE(layer_is_text(*std::as_const(harness.window().document()).find_layer(id)));
}

TEST(FilterCommand, CancellingTheDialogWithdrawsTheLivePreview) {
    Fixture f(test::noise_rgba8(200, 150, 9));
    const std::vector<std::uint8_t> before = f.pixels();
    const Rect bounds = f.layer().bounds();
    DialogAnswerer answers;
    answers.expect(kDialog, [&](QWidget& dialog) {
        // Waits up to ten seconds for the preview to reach the document's own layer. Rejecting
        // earlier could leave nothing to withdraw, and the checks on restored pixels would then
        // pass without proving anything.
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.pixels() != before; }, 10000));
        EXPECT_FALSE(f.last()->isEnabled()) << "no repeat while a preview dialog is open";
        static_cast<QDialog&>(dialog).reject();
    });
    f.menu("velmor.filters.gaussian_blur");
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(f.status(), QStringLiteral("Cancelled Gaussian Blur"));
    EXPECT_EQ(f.pixels(), before);
    // Bounds are compared as well as bytes, since a preview may also change where the layer lies
    // or how large it is.
    EXPECT_EQ(f.layer().bounds(), bounds);
    // The edit lock has to end with the dialog; if it stayed on, later edits would be refused.
    EXPECT_FALSE(f.window().preview_dialog_edit_locked());
    EXPECT_EQ(f.last()->text(), QStringLiteral("Last Filter"));
}

TEST(FilterCommand, CancelInTheProgressDialogOfASlowFilterLeavesTheLayer) {
    Fixture f(test::noise_rgba8(3000, 2000, 5));
    const std::vector<std::uint8_t> before = f.pixels();
    // Lens Blur reports its rows on this layer, so events run while it computes.
    const FilterInvocation slow = f.window().filter_registry().default_invocation("velmor.filters.lens_blur", {}, {});
    bool locked = false;
    bool cancelled = false;
    // apply_filter does not return until the filter is done or cancelled, so the button is pressed
    // from a timer that fires while the command is processing events.
    QTimer press;
    press.setInterval(20);
    QObject::connect(&press, &QTimer::timeout, [&] {
        auto* progress = f.window().findChild<QProgressDialog*>(QStringLiteral("filterProgressDialog"));
        // The timer fires every 20 ms, so the flag keeps it to a single cancel. Before the
        // progress dialog exists the tick does nothing.
        if (progress != nullptr && !cancelled) {
            // Read before cancelling, while the compute is certainly still under way.
            locked = f.window().preview_dialog_edit_locked();
            progress->cancel();
            cancelled = true;
        }
    });
    press.start();
    const std::size_t steps = f.steps();
    // With a ready invocation the filter starts at once, so there is no settings dialog to answer.
    f.window().apply_filter(QStringLiteral("velmor.filters.lens_blur"), &slow);
    press.stop();
    // Guards the checks below: had the progress dialog never been seen, they would say nothing
    // about cancelling.
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(locked) << "the lock is held through the compute";
    EXPECT_EQ(f.status(), QStringLiteral("Cancelled Lens Blur"));
    EXPECT_EQ(f.pixels(), before);
    EXPECT_EQ(f.steps(), steps);
    EXPECT_FALSE(f.window().preview_dialog_edit_locked());
    EXPECT_EQ(last_filter_record(f.window()).kind, LastFilter::Kind::None);
}

// Closing the document while the filter computes is refused by the edit
// lock, and the result lands as one step in that document.
TEST(FilterCommand, ClosingTheDocumentMidComputeIsRefused) {
    Fixture f(test::noise_rgba8(3000, 2000, 6));
    const std::vector<std::uint8_t> before = f.pixels();
    // The session is looked up by id later, so the test can tell whether it still exists without
    // holding a pointer to it.
    const std::int64_t session = f.window().session().id;
    const FilterInvocation slow = f.window().filter_registry().default_invocation("velmor.filters.lens_blur", {}, {});
    bool tried = false;
    // Starts as true so that only an actual refusal from the close call can make the check below
    // pass.
    bool closed = true;
    QTimer attempt;
    attempt.setInterval(20);
    QObject::connect(&attempt, &QTimer::timeout, [&] {
        if (!tried && f.window().findChild<QProgressDialog*>(QStringLiteral("filterProgressDialog")) != nullptr) {
            // Set before the close call, so a tick that arrives while that call is running does
            // not try again.
            tried = true;
            // Passing confirmed leaves out the question about closing, so a false result comes
            // from the refusal and not from an unanswered prompt.
            closed = f.window().close_document_session(*f.window().session_with_id(session),
                                                       MainWindow::CloseConfirmation::confirmed);
        }
    });
    attempt.start();
    const std::size_t steps = f.steps();
    f.window().apply_filter(QStringLiteral("velmor.filters.lens_blur"), &slow);
    attempt.stop();
    ASSERT_TRUE(tried);
    EXPECT_FALSE(closed);
    ASSERT_NE(f.window().session_with_id(session), nullptr);
    EXPECT_EQ(f.status(), QStringLiteral("Applied Lens Blur"));
    EXPECT_EQ(f.steps(), steps + 1);
    EXPECT_NE(f.pixels(), before);
}

TEST(FilterCommand, LastFilterRepeatsWithTheColoursOfNow) {
    Fixture f;
    FilterInvocation clouds = f.window().filter_registry().default_invocation("velmor.filters.clouds", {}, {});
    f.window().apply_filter(QStringLiteral("velmor.filters.clouds"), &clouds);
    ASSERT_EQ(f.status(), QStringLiteral("Applied Clouds"));
    EXPECT_EQ(last_filter_record(f.window()).kind, LastFilter::Kind::Filter);
    f.window().active_canvas()->set_primary_color(QColor(200, 10, 30));
    // The expected repeat keeps the settings of the first run and takes the new foreground, with
    // the background from the record.
    FilterInvocation now = clouds;
    now.foreground = RgbColor{200, 10, 30};
    now.background = last_filter_record(f.window()).invocation.background;
    // Computed from the layer that already holds the first clouds, because the repeat filters that
    // result and not the original noise.
    const std::vector<std::uint8_t> expected = f.expected(now);
    const std::size_t steps = f.steps();
    // Window shortcuts reach only an active window, which a loaded machine may not have yet.
    f.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window()));
    f.window().active_canvas()->setFocus();
    // On macOS Qt reports Command as ControlModifier and Control as MetaModifier, so holding both
    // names the same pair of keys there.
    QTest::keyClick(f.window().active_canvas(), Qt::Key_F, Qt::ControlModifier | Qt::MetaModifier);
    EXPECT_EQ(f.steps(), steps + 1) << f.status().toStdString();
    EXPECT_EQ(f.pixels(), expected);
    // The repeat also rewrites the record, which now holds the new foreground instead of the one
    // first used.
    EXPECT_EQ(last_filter_record(f.window()).invocation.foreground, (RgbColor{200, 10, 30}));
}

TEST(FilterCommand, OnASmartObjectTheFilterBecomesASmartFilter) {
    WindowHarness harness;
    const std::filesystem::path path = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "smart-object.psd";
    harness.window().open_document_path(QString::fromStdString(path.string()), MainWindow::OpenExisting::Activate,
                                        MainWindow::PdfOpen::AllowViewer, MainWindow::TemplateOpen::AsUntitled);
    // Zero stands for not found; the assertion after the loop stops the test if the file has no
    // layer of that name.
    std::uint64_t id = 0;
    for (const Layer& layer : harness.window().document().layers()) {
        if (layer.name() == "quadrants") {
            id = layer.id();
        }
    }
    ASSERT_NE(id, 0u);
    harness.window().document().set_active_layer(id);
    harness.window().apply_filter(QStringLiteral("velmor.filters.blur"), nullptr);
    // Fetched only after the command, since the stack is what the command is expected to create.
    const SmartFilterStack* stack = std::as_const(harness.window().document()).find_layer(id)->smart_filter_stack();
    ASSERT_NE(stack, nullptr) << harness.window().statusBar()->currentMessage().toStdString();
    ASSERT_EQ(stack->entries.size(), 1u);
    EXPECT_EQ(stack->entries[0].kind, SmartFilterKind::blur);
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), QStringLiteral("Added Blur as a Smart Filter"));
    // The smart filter road leaves the Last Filter record alone.
    EXPECT_EQ(last_filter_record(harness.window()).kind, LastFilter::Kind::None);
}

// Builds a recipe with default settings in the order of the ids. An id may appear more than once,
// and the enabled flag applies to all entries alike.
FilterRecipe recipe_of(const FilterRegistry& registry, std::initializer_list<const char*> ids, bool enabled = true) {
    FilterRecipe recipe;
    for (const char* id : ids) {
        FilterRecipeEntry entry;
        entry.invocation = registry.default_invocation(id, {}, {});
        entry.enabled = enabled;
        recipe.entries.push_back(std::move(entry));
    }
    return recipe;
}

TEST(FilterGalleryCommand, RecipesApplyAsOneStepAndRepeatAsTheLastFilter) {
    Fixture f;
    const FilterRegistry& registry = f.window().filter_registry();
    const std::vector<std::uint8_t> before = f.pixels();
    const std::size_t steps = f.steps();
    // The disabled recipe goes first, while the record is still empty, so the check for None shows
    // that a recipe with nothing enabled is not remembered.
    const FilterRecipe off = recipe_of(registry, {"velmor.filters.invert", "velmor.filters.blur"}, false);
    visual_filter_gallery_dialog(f.window(), &off);
    EXPECT_EQ(f.status(), QStringLiteral("No visual filter applied"));
    EXPECT_EQ(f.steps(), steps);
    EXPECT_EQ(last_filter_record(f.window()).kind, LastFilter::Kind::None);

    const FilterRecipe two = recipe_of(registry, {"velmor.filters.invert", "velmor.filters.blur"});
    visual_filter_gallery_dialog(f.window(), &two);
    EXPECT_EQ(f.status(), QStringLiteral("Applied Filter Stack"));
    EXPECT_EQ(f.label(), QStringLiteral("Filter: Filter Stack"));
    EXPECT_EQ(f.steps(), steps + 1);
    EXPECT_EQ(f.last()->text(), QStringLiteral("Last Filter: Filter Stack"));
    const std::vector<std::uint8_t> once = f.pixels();
    ASSERT_NE(once, before);
    // Undo returns to the starting pixels so that the repeat can be compared with the first run.
    // Without it, invert and blur would be applied on top of their own result.
    f.window().undo();
    EXPECT_EQ(f.pixels(), before);
    f.last()->trigger();
    EXPECT_EQ(f.pixels(), once);
}

TEST(FilterGalleryCommand, SixtyFiveSmartFiltersAreOverTheLimitAndAskToRasterize) {
    WindowHarness harness;
    const std::filesystem::path path = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "smart-object.psd";
    harness.window().open_document_path(QString::fromStdString(path.string()), MainWindow::OpenExisting::Activate,
                                        MainWindow::PdfOpen::AllowViewer, MainWindow::TemplateOpen::AsUntitled);
    std::uint64_t id = 0;
    for (const Layer& layer : harness.window().document().layers()) {
        if (layer.name() == "quadrants") {
            id = layer.id();
        }
    }
    ASSERT_NE(id, 0u);
    MainWindow& window = harness.window();
    window.document().set_active_layer(id);
    // The layer gets sixty blurs directly, so the two gallery calls test the limit from both
    // sides: 60 + 5 = 65 is over it, 60 + 4 = 64 just fits.
    SmartFilterStack stack;
    stack.enabled = true;
    stack.valid_at_position = true;
    stack.editable = 1;
    stack.support = 0;
    stack.mask = new_smart_filter_stack_mask(window.document(), window.active_canvas());
    SmartFilterEntry blur;
    blur.kind = SmartFilterKind::blur;
    stack.entries.assign(60, blur);
    // The vector of empty optionals has one element for each of the sixty entries, so its size has
    // to follow the entry count.
    ASSERT_TRUE(commit_smart_filter_stack_edit(window, id, stack, std::vector<std::optional<std::uint64_t>>(60),
                                               QStringLiteral("Sixty"), QString(), SmartFilterCacheEdit::keep));
    const FilterRegistry& registry = window.filter_registry();
    // Counted after the sixty were committed, so that setup step is not mistaken for one made by
    // the gallery.
    const std::size_t steps = window.session().history.undo_states.size();
    const FilterRecipe five = recipe_of(registry, {"velmor.filters.blur", "velmor.filters.blur", "velmor.filters.blur",
                                                   "velmor.filters.blur", "velmor.filters.blur"});
    DialogAnswerer answers;
    // Cancel has to leave the smart object and its sixty filters alone; the second gallery call
    // below builds on them.
    answers.expect(QStringLiteral("filterGalleryRasterizeMessageBox"),
                   [](QWidget& box) { static_cast<QMessageBox&>(box).button(QMessageBox::Cancel)->click(); });
    visual_filter_gallery_dialog(window, &five);
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Cancelled Filter Gallery"));
    EXPECT_EQ(window.session().history.undo_states.size(), steps);

    // Four more fit: appended after the sixty, one step.
    const FilterRecipe four =
        recipe_of(registry, {"velmor.filters.blur", "velmor.filters.blur", "velmor.filters.blur", "velmor.filters.blur"});
    visual_filter_gallery_dialog(window, &four);
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Add Smart Filter Stack"));
    // 60 + 4 = 64: the cancelled five left nothing behind, and the new entries joined the existing
    // ones instead of replacing them.
    EXPECT_EQ(std::as_const(window.document()).find_layer(id)->smart_filter_stack()->entries.size(), 64u);
}

}  // namespace
}  // namespace velmor::ui
