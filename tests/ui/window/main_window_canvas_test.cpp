#include "ui/window/main_window.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QStatusBar>

#include <optional>

#include "support/qt_print.h"
#include "ui/window/canvas_hooks_p.h"
#include "ui/window/main_window_test_access.h"
#include "ui/window/status_bar_widgets.h"

namespace velmor::ui {
namespace {

using Access = MainWindowTestAccess;

// The call sits in a requires expression that depends on the template parameter, so a canvas
// without this setter gives false instead of a compile error.
template <typename Canvas>
constexpr bool canvas_keeps_pixel_shapes = requires(Canvas& canvas) { canvas.set_pixel_shapes_stay_pending(true); };
template <typename Canvas>
constexpr bool canvas_takes_primary_color = requires(Canvas& canvas) { canvas.set_primary_color(QColor()); };

// A canvas that offers every hook the window installs, so that the tests can
// raise them as the canvas would.
class HookedCanvas : public CanvasWidget {
public:
    using CanvasWidget::CanvasWidget;

    // The setters just keep the callback in a public member. A test then calls that member, which
    // throws std::bad_function_call if nothing was installed.
    void set_before_edit_callback(std::function<void(QString)> callback) { before_edit = std::move(callback); }
    void set_edit_run_before_edit_callback(std::function<void(QString, std::uint64_t)> callback) {
        edit_run_before_edit = std::move(callback);
    }
    void set_selection_history_callback(std::function<void(QString, SelectionSnapshot, bool)> callback) {
        selection_history = std::move(callback);
    }
    void set_document_changed_callback(std::function<void(int)> callback) { document_changed = std::move(callback); }
    void set_status_callback(std::function<void(QString)> callback) { status = std::move(callback); }
    void set_error_status_callback(std::function<void(QString)> callback) { error_status = std::move(callback); }
    void set_vector_preview_status_callback(std::function<void(QString, bool)> callback) {
        vector_preview_status = std::move(callback);
    }
    void set_transform_controls_changed_callback(std::function<void()> callback) {
        transform_controls_changed = std::move(callback);
    }
    void set_color_picked_callback(std::function<void(QColor)> callback) { color_picked = std::move(callback); }
    // Options are appended in the order the setters are called, with the flag stored as 1 or 0, so
    // one vector comparison checks the values, their order and that neither was set twice.
    void set_artboard_auto_nest(bool value) { options.push_back(value ? 1 : 0); }
    void set_polygon_sides(int value) { options.push_back(value); }
    void set_pixel_shapes_stay_pending(bool value) { shapes_pending = value; }

    std::function<void(QString)> before_edit;
    std::function<void(QString, std::uint64_t)> edit_run_before_edit;
    std::function<void(QString, SelectionSnapshot, bool)> selection_history;
    std::function<void(int)> document_changed;
    std::function<void(QString)> status;
    std::function<void(QString)> error_status;
    std::function<void(QString, bool)> vector_preview_status;
    std::function<void()> transform_controls_changed;
    std::function<void(QColor)> color_picked;
    // This one has no setter here: the hook is assigned to the member itself, so the member's name
    // is part of what the installer relies on.
    std::function<void(QColor)> background_color_picked_callback;
    std::vector<int> options;
    // Starts as false, so a true value after installation shows that the setter was called.
    bool shapes_pending = false;
};

// GoogleTest builds a new fixture for each test, so sessions, status messages and pending flags do
// not carry over from one test to the next.
class MainWindowCanvas : public ::testing::Test {
protected:
    // Declared before the window on purpose: members are built in this order and destroyed in
    // reverse, so the environment is in place for the window's whole life.
    ScopedWindowEnvironment environment;
    MainWindow window;
};

TEST_F(MainWindowCanvas, ConfigureNamesTheCanvasAndKeepsPixelShapesPending) {
    DocumentSession& session = Access::add_session(window, make_test_document(8, 8), true);
    EXPECT_EQ(session.canvas->objectName(), QStringLiteral("canvas"));
    // A plain if, not if constexpr: the body is compiled even when the condition is false, so the
    // getter has to exist on CanvasWidget in both cases.
    if (canvas_keeps_pixel_shapes<CanvasWidget>) {
        EXPECT_TRUE(session.canvas->pixel_shapes_stay_pending());
    }
    window.configure_canvas(nullptr);  // harmless
}

class MainWindowCanvasHooks : public MainWindowCanvas {
protected:
    // Adds a session around a new hooked canvas and installs the hooks on it. The session is added
    // unconfigured because the installer is called here by hand, with the canvas typed as
    // HookedCanvas so that the setters of that class are the ones found.
    HookedCanvas& add_hooked(bool activate) {
        // The window is the Qt parent and deletes the canvas, so the returned reference is good
        // for as long as the window lives.
        auto* canvas = new HookedCanvas(&window);
        DocumentSession& session =
            Access::add_unconfigured_session(window, make_test_document(8, 8), canvas, activate);
        canvas->set_document(&session.document);
        CanvasHookInstaller::install(window, *canvas);
        return *canvas;
    }
};

// A std::function converts to true when it holds a target, so these checks prove installation
// without calling anything.
TEST_F(MainWindowCanvasHooks, EveryHookTheCanvasOffersIsInstalled) {
    HookedCanvas& canvas = add_hooked(true);
    EXPECT_TRUE(canvas.before_edit);
    EXPECT_TRUE(canvas.edit_run_before_edit);
    EXPECT_TRUE(canvas.selection_history);
    EXPECT_TRUE(canvas.document_changed);
    EXPECT_TRUE(canvas.status);
    EXPECT_TRUE(canvas.error_status);
    EXPECT_TRUE(canvas.vector_preview_status);
    EXPECT_TRUE(canvas.transform_controls_changed);
    EXPECT_TRUE(canvas.color_picked);
    EXPECT_TRUE(canvas.background_color_picked_callback);
    EXPECT_TRUE(canvas.shapes_pending);
    // The window's option values are copied in: artboard auto-nest on, five polygon sides.
    EXPECT_EQ(canvas.options, (std::vector<int>{1, 5}));
}

TEST_F(MainWindowCanvasHooks, EditsBecomeUndoStepsInTheCanvasesOwnSession) {
    HookedCanvas& active = add_hooked(true);
    HookedCanvas& floating = add_hooked(false);
    DocumentSession& active_session = *window.session_for_canvas(&active);
    DocumentSession& floating_session = *window.session_for_canvas(&floating);

    // A stroke on a canvas that is not the active one records in its own session.
    floating.before_edit(QStringLiteral("Brush Tool"));
    EXPECT_EQ(floating_session.history.undo_states.size(), 1u);
    EXPECT_EQ(floating_session.history.current_label, QStringLiteral("Brush Tool"));
    EXPECT_TRUE(window.session_is_modified(floating_session));
    EXPECT_TRUE(active_session.history.undo_states.empty());
    EXPECT_FALSE(window.session_is_modified(active_session));

    // Two edits of one run share one step; run 0 never merges.
    active.edit_run_before_edit(QStringLiteral("Nudge"), 5);
    active.edit_run_before_edit(QStringLiteral("Nudge"), 5);
    EXPECT_EQ(active_session.history.undo_states.size(), 1u);
    active.edit_run_before_edit(QStringLiteral("Erase"), 0);
    // Run 5 gave one step for two edits, and the two edits of run 0 add one each, hence 1 + 2 = 3.
    active.edit_run_before_edit(QStringLiteral("Erase"), 0);
    EXPECT_EQ(active_session.history.undo_states.size(), 3u);

    // While Stroke Path replays a tool the canvas's own requests record nothing.
    Access::set_path_stroke_active(window, true);
    active.before_edit(QStringLiteral("Brush Tool"));
    // Run 9 has not been used before, so it could not have merged into an earlier step. An
    // unchanged count therefore means that the request was dropped.
    active.edit_run_before_edit(QStringLiteral("Brush Tool"), 9);
    EXPECT_EQ(active_session.history.undo_states.size(), 3u);
    // Reset before the stray canvas is tried, so that its silence is not merely due to this flag.
    Access::set_path_stroke_active(window, false);

    // A canvas that no session owns records nothing.
    HookedCanvas stray;
    CanvasHookInstaller::install(window, stray);
    // There is no session to inspect, so the test is that both calls return without one.
    stray.before_edit(QStringLiteral("Brush Tool"));
    stray.selection_history(QStringLiteral("Marquee"), SelectionSnapshot(), false);
}

// The canvas is not the active one, which shows that the session is looked up from the canvas for
// selection steps too.
TEST_F(MainWindowCanvasHooks, SelectionChangesAreRecordedInTheirSession) {
    HookedCanvas& floating = add_hooked(false);
    DocumentSession& session = *window.session_for_canvas(&floating);
    floating.selection_history(QStringLiteral("Rectangular Marquee"), SelectionSnapshot(QRegion(0, 0, 2, 2)), false);
    EXPECT_EQ(session.history.undo_states.size(), 1u);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Rectangular Marquee"));
}

// Status, error and foreground colour reports are shown from either canvas. Document changes,
// vector preview notices and background colours have an effect from the active canvas alone.
TEST_F(MainWindowCanvasHooks, ReportsReachTheWindow) {
    HookedCanvas& active = add_hooked(true);
    HookedCanvas& other = add_hooked(false);

    other.status(QStringLiteral("Drag to draw"));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Drag to draw"));
    other.error_status(QStringLiteral("Could not sample"));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Could not sample"));
    EXPECT_TRUE(window.zoom_status_bar()->error_message_active());

    // Document changes count for the active canvas only.
    other.document_changed(1);
    EXPECT_FALSE(Access::layer_thumbnails_pending(window));
    active.document_changed(1);
    EXPECT_TRUE(Access::layer_thumbnails_pending(window));
    // The value 1 marks the layer thumbnails as pending and 2 settles them, so this call undoes
    // the mark set just before.
    active.document_changed(2);
    EXPECT_FALSE(Access::layer_thumbnails_pending(window));

    // Vector preview notices of other canvases are not shown.
    window.statusBar()->clearMessage();
    other.vector_preview_status(QStringLiteral("Simplified preview"), true);
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
    // Same text as the ignored notice above. A notice is shown once per text, so its appearance
    // here also proves that the inactive canvas's report was not recorded as shown.
    active.vector_preview_status(QStringLiteral("Simplified preview"), true);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Simplified preview"));

    other.color_picked(QColor(255, 128, 0));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Picked color 255, 128, 0 (#FF8000)"));
    // Cleared first, so that the empty message checked next can only mean that the inactive
    // canvas's background pick was ignored.
    window.statusBar()->clearMessage();
    other.background_color_picked_callback(QColor(0, 0, 0));
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
    active.background_color_picked_callback(QColor(0, 0, 0));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Picked background color 0, 0, 0 (#000000)"));
}

// Walks through the change values: 1 arrives during a gesture and may repeat, 2 ends it, and 0 is
// a change outside one, after which nothing is left pending.
TEST_F(MainWindowCanvas, ThumbnailsFollowAGestureOnceWhenItEnds) {
    DocumentSession& active = Access::add_session(window, make_test_document(8, 8), true);
    DocumentSession& other = Access::add_session(window, make_test_document(8, 8), false);

    Access::document_changed(window, active.canvas, 1);
    EXPECT_TRUE(Access::layer_thumbnails_pending(window));
    Access::document_changed(window, active.canvas, 1);
    EXPECT_TRUE(Access::layer_thumbnails_pending(window));
    // A canvas that is not the active one changes nothing in the window.
    Access::document_changed(window, other.canvas, 2);
    EXPECT_TRUE(Access::layer_thumbnails_pending(window));

    // While the layers panel previews a blend mode the thumbnails stay pending.
    Access::set_layer_blend_preview_active(window, true);
    Access::document_changed(window, active.canvas, 2);
    EXPECT_TRUE(Access::layer_thumbnails_pending(window));
    Access::set_layer_blend_preview_active(window, false);

    // The end value is sent again because the one sent during the blend preview left the
    // thumbnails pending. With the preview off it settles them.
    Access::document_changed(window, active.canvas, 2);
    EXPECT_FALSE(Access::layer_thumbnails_pending(window));
    Access::document_changed(window, active.canvas, 0);
    EXPECT_FALSE(Access::layer_thumbnails_pending(window));
    EXPECT_FALSE(Access::channel_thumbnails_pending(window));
}

TEST_F(MainWindowCanvas, VectorPreviewNoticeIsShownOnceAndNeverOverAnotherMessage) {
    QStatusBar* bar = window.statusBar();
    bar->clearMessage();
    Access::vector_preview_status(window, QStringLiteral("Preview is simplified"), true);
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Preview is simplified"));

    // The bar is emptied first, so the repeated notice is held back because it was already shown,
    // not because another message is in the way.
    bar->clearMessage();
    Access::vector_preview_status(window, QStringLiteral("Preview is simplified"), true);
    EXPECT_TRUE(bar->currentMessage().isEmpty());

    // Recorded while another message shows, so never shown later either.
    bar->showMessage(QStringLiteral("Busy"));
    Access::vector_preview_status(window, QStringLiteral("Second notice"), true);
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Busy"));
    bar->clearMessage();
    Access::vector_preview_status(window, QStringLiteral("Second notice"), true);
    EXPECT_TRUE(bar->currentMessage().isEmpty());

    // Not to be shown, or empty: not recorded.
    Access::vector_preview_status(window, QStringLiteral("Third notice"), false);
    Access::vector_preview_status(window, QString(), true);
    Access::vector_preview_status(window, QStringLiteral("Third notice"), true);
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Third notice"));
}

TEST_F(MainWindowCanvas, PickMessagesNameTheColour) {
    DocumentSession& active = Access::add_session(window, make_test_document(8, 8), true);
    DocumentSession& other = Access::add_session(window, make_test_document(8, 8), false);
    QStatusBar* bar = window.statusBar();

    Access::foreground_picked(window, other.canvas, QColor(255, 128, 0));
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Picked color 255, 128, 0 (#FF8000)"));
    if (canvas_takes_primary_color<CanvasWidget>) {
        // The colour goes to the canvas that picked it, although that canvas is not the active
        // one.
        EXPECT_EQ(other.canvas->primary_color(), QColor(255, 128, 0));
    }

    bar->clearMessage();
    Access::background_picked(window, other.canvas, QColor(1, 2, 3));
    EXPECT_TRUE(bar->currentMessage().isEmpty());
    // The value 10 becomes 0A in the message, which checks that each hex pair keeps its leading
    // zero.
    Access::background_picked(window, active.canvas, QColor(10, 171, 255));
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Picked background color 10, 171, 255 (#0AABFF)"));
}

TEST_F(MainWindowCanvas, AutomaticTextSize) {
    // Without a document the size is 48. A limit of 100 does not change that, as half of it, 50,
    // is still larger.
    EXPECT_EQ(window.automatic_text_size_px(std::nullopt), 48);
    EXPECT_EQ(window.automatic_text_size_px(100), 48);

    struct Case {
        int width;
        int height;
        std::optional<int> limit;
        int expected;
    };
    // The results fit a sixteenth of the shorter side, rounded and kept within 8 to 1024: 3000 /
    // 16 = 187.5 gives 188, and 100 / 16 = 6.25 is raised to 8. A limit caps the size at half its
    // value, rounded down: 100 gives 50, and 17 gives 8, not 9. The minimum of 8 wins over the
    // cap, as the limit of 15 shows.
    const Case cases[] = {
        {4000, 3000, std::nullopt, 188},
        {4000, 3000, 100, 50},
        {4000, 3000, 1000, 188},
        {100, 100, std::nullopt, 8},
        {144, 144, std::nullopt, 9},
        {136, 200, std::nullopt, 9},  // 8.5 rounds away from zero
        {100000, 100000, std::nullopt, 1024},
        {4000, 3000, 15, 8},
        {100000, 100000, 16, 8},
        {100000, 100000, 17, 8},
    };
    for (const Case& c : cases) {
        // Each case gets its own window, so that its document is the only one open there and
        // earlier cases have no influence.
        MainWindow case_window;
        Access::add_session(case_window, Document(c.width, c.height, PixelFormat::rgb8()), true, QString(),
                            false);
        // In a failure message a limit of -1 stands for no limit.
        EXPECT_EQ(case_window.automatic_text_size_px(c.limit), c.expected)
            << c.width << "x" << c.height << " limit " << c.limit.value_or(-1);
    }
}

}  // namespace
}  // namespace velmor::ui
