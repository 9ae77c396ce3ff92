// The menu command table: every command a menu registers is named in it, the
// built commands are reached with their fixed arguments, and the others
// report that they are not available yet.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

#include <functional>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/layer.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Runs menu commands by key against a window from WindowHarness and reads the result from the
// status bar, the canvases, the session or the stored settings. Commands go through the run
// helper, which checks that the key is known before calling run_menu_command; tests that need
// something to act on call add_document first. Within a test the steps share one window, so later
// checks build on the state earlier commands left. The help test also replaces a URL opener that
// lives outside the window and has to be put back before the test ends.
[[nodiscard]] QString status(const MainWindow& window) { return window.statusBar()->currentMessage(); }

// A failed ASSERT returns from this helper only, not from the test that called it. An unknown key
// is therefore reported and never dispatched, while the caller carries on with its next checks.
void run(MainWindow& window, std::string_view key, bool on = false, QAction* entry = nullptr) {
    ASSERT_TRUE(menu_command_known(key)) << key;
    run_menu_command(window, key, on, entry);
}

// Builds a document with one active layer of noise. The layer id comes from the document's own
// allocator, and the active layer is set before the move, because the local document must not be
// used after it.
void add_document(WindowHarness& harness, int width = 40, int height = 30) {
    Document document(width, height, PixelFormat::rgba8());
    document.layers().push_back(test::placed_layer(document.allocate_layer_id(), test::noise_rgba8(width, height, 3)));
    document.set_active_layer(document.layers().back().id());
    harness.add_document(std::move(document));
}

TEST(MenuCommandTable, KeysAreUniqueSortedAndCoverEveryRegisteredMenuCommand) {
    const std::vector<std::string_view> keys = menu_command_keys();
    // An empty table would let the loop below pass without comparing anything.
    ASSERT_FALSE(keys.empty());
    for (std::size_t i = 1; i < keys.size(); ++i) {
        // Strictly less between neighbours proves order and uniqueness in one pass: "a", "a" fails
        // as a duplicate and "b", "a" as unsorted.
        EXPECT_LT(keys[i - 1], keys[i]) << "duplicate or unsorted: " << keys[i];
    }
    WindowHarness harness(false);
    int file_commands = 0;
    for (const auto& [id, action] : harness.window().registered_command_actions()) {
        // Quit closes the window directly; the palette's commands are not the menus'.
        if ((!id.startsWith(QLatin1String("file.")) && id != QLatin1String("edit.keyboard_shortcuts")) ||
            id == QLatin1String("file.quit")) {
            continue;
        }
        ++file_commands;
        EXPECT_TRUE(menu_command_known(id.toStdString())) << id.toStdString();
    }
    // Keeps the loop from passing on too few commands. The number counts what got through the
    // filter, so edit.keyboard_shortcuts belongs to it and file.quit does not; registering another
    // file command means raising it.
    EXPECT_EQ(file_commands, 37);
    EXPECT_TRUE(menu_command_known("filterAction_velmor_filters_gaussian_blur"));
    // Without a key that is refused, the checks above would also pass if every string counted as
    // known.
    EXPECT_FALSE(menu_command_known("file.nothing"));
}

TEST(MenuCommandTable, CommandsNotBuiltYetSaySoWithTheEntrysText) {
    WindowHarness harness(false);
    MainWindow& window = harness.window();
    QMenu menu;
    struct Case {
        const char* key;
        const char* text;
        const char* message;
    };
    // The message drops the mnemonic ampersand and the trailing dots, so "Export &As..." becomes
    // "Export As". An entry with no text is named by its key instead.
    const Case cases[] = {
        {"layer.quick_export_png", "Quick Export as &PNG", "Quick Export as PNG is not available yet."},
        {"layer.export_as", "Export &As...", "Export As is not available yet."},
        {"layer.align_to_selection", "", "layer.align_to_selection is not available yet."},
    };
    for (const Case& c : cases) {
        // An unbuilt command is known but has no handler: the lookup gives null here, while run
        // still requires menu_command_known to accept the same key.
        EXPECT_EQ(find_menu_command(c.key), nullptr) << c.key;
        QAction* entry = menu.addAction(QString::fromLatin1(c.text));
        run(window, c.key, false, entry);
        EXPECT_EQ(status(window), QString::fromLatin1(c.message)) << c.key;
    }
}

TEST(MenuCommandTable, BuiltCommandsAreReachedWithTheirArguments) {
    WindowHarness harness;
    MainWindow& window = harness.window();

    // Without a canvas the canvas entries do nothing, and nothing breaks.
    for (const char* key : {"view.zoom_in", "view.zoom_out", "view.fit_on_screen", "view.actual_pixels",
                            "view.rotate_left", "view.scroll_page_down", "view.show_tiling", "window.force_refresh",
                            "select.all", "view.selection_edges"}) {
        run(window, key, true);
    }
    EXPECT_FALSE(window.has_active_document());

    add_document(harness);
    // This pointer serves the checks up to file.close, which ends the document; nothing below that
    // may use it.
    CanvasWidget* canvas = window.active_canvas();
    ASSERT_NE(canvas, nullptr);

    struct Rotation {
        const char* key;
        double from;
        double to;
    };
    // One step is 15 degrees and the result stays above -180 and up to 180. From -165 a left turn
    // reaches -180, which is given as 180; from 170 a right turn reaches 185, which wraps to -175.
    for (const Rotation& r : {Rotation{"view.rotate_left", -165.0, 180.0}, Rotation{"view.rotate_left", 0.0, -15.0},
                              Rotation{"view.rotate_right", 170.0, -175.0}, Rotation{"view.rotate_reset", 95.0, 0.0}}) {
        canvas->set_view_rotation(r.from);
        run(window, r.key);
        EXPECT_DOUBLE_EQ(canvas->view_rotation(), r.to) << r.key << " from " << r.from;
    }
    canvas->set_view_rotation(0.0);

    run(window, "view.actual_pixels");
    EXPECT_DOUBLE_EQ(canvas->view_zoom(), 1.0);
    run(window, "view.zoom_200");
    EXPECT_DOUBLE_EQ(canvas->view_zoom(), 2.0);
    // The single steps are checked by direction only, so the zoom factor between steps can change
    // without touching this test, unlike the exact 1.0 and 2.0 above.
    run(window, "view.zoom_in");
    EXPECT_GT(canvas->view_zoom(), 2.0);
    const double zoomed = canvas->view_zoom();
    run(window, "view.zoom_out");
    EXPECT_LT(canvas->view_zoom(), zoomed);

    // A selection command is one undo step of the canvas's own wrapper.
    EXPECT_FALSE(canvas->has_selection());
    run(window, "select.all");
    EXPECT_TRUE(canvas->has_selection());
    run(window, "select.deselect");
    EXPECT_FALSE(canvas->has_selection());
    // One undo has to bring back the selection that Deselect removed. The first undo calls the
    // window directly and the next two steps go through the table, so both routes must work on the
    // same history.
    window.undo();
    EXPECT_TRUE(canvas->has_selection());
    run(window, "edit.redo");
    EXPECT_FALSE(canvas->has_selection());
    run(window, "edit.undo");
    EXPECT_TRUE(canvas->has_selection());

    // The Extras entry always shows the canvas's state after the toggle.
    QAction extras;
    extras.setCheckable(true);
    const bool before = canvas->extras_visible();
    // The expected state comes from the value read before, not from the false passed as the
    // argument: the command flips the canvas and then writes the canvas's new state into the
    // entry.
    run(window, "view.selection_edges", false, &extras);
    EXPECT_EQ(canvas->extras_visible(), !before);
    EXPECT_EQ(extras.isChecked(), !before);

    // A new layer through layer.new, then Close through file.close.
    const std::size_t layers = window.document().layers().size();
    run(window, "layer.new");
    EXPECT_EQ(window.document().layers().size(), layers + 1);
    // The commands above changed the document, so it is marked as saved to let Close run without
    // unsaved changes in the way.
    window.set_session_saved(window.session());
    run(window, "file.close");
    EXPECT_FALSE(window.has_active_document());

    QAction extras_without_document;
    extras_without_document.setCheckable(true);
    // The entry starts unchecked and the argument is false, so the check mark can only have been
    // set by the command itself.
    run(window, "view.selection_edges", false, &extras_without_document);
    EXPECT_TRUE(extras_without_document.isChecked()) << "stays checked without a document";
}

// A command that throws ends in the status bar's error; the steps it took
// are stepped back, so the document is as it was before the command.
TEST(MenuCommandTable, AnExceptionBecomesTheStatusErrorAndTheDocumentStays) {
    struct Case {
        std::function<void()> fail;
        const char* message;
    };
    WindowHarness harness;
    add_document(harness);
    MainWindow& window = harness.window();
    const Document before = window.document();
    // Taken once for both cases, so the second case also relies on the first having been stepped
    // back completely.
    const std::size_t steps = window.session().history.undo_states.size();
    // Running out of memory has a fixed message, while another standard exception adds its own
    // text after "failed:". Both use the title without its ampersand and dots.
    const Case cases[] = {
        {[] { throw std::bad_alloc(); }, "Not enough memory for Fill."},
        {[] { throw std::runtime_error("no room"); }, "Fill failed: no room"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The snapshot and the opacity change come before the throw, so there is both an undo step
        // and an altered layer to take back. Throwing first would leave nothing to prove.
        run_guarded(window, QStringLiteral("&Fill..."), [&] {
            window.push_undo_snapshot(QStringLiteral("Fill"));
            window.document().layers().front().set_opacity(0.25F);
            c.fail();
        });
        EXPECT_EQ(status(window), QString::fromLatin1(c.message));
        ASSERT_TRUE(window.has_active_document());
        EXPECT_EQ(window.session().history.undo_states.size(), steps);
        EXPECT_EQ(window.document().layers().front().opacity(), before.layers().front().opacity());
    }
}

TEST(MenuCommandTable, CanvasAidsReachEveryOpenCanvasAndTheStoredSettings) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    add_document(harness);
    CanvasWidget* first = window.active_canvas();
    add_document(harness);
    CanvasWidget* second = window.active_canvas();
    // Two separate canvases are needed here: the second is the active one, so the first shows
    // whether a command also reaches canvases in the background.
    ASSERT_NE(first, second);

    run(window, "view.grid", true);
    EXPECT_TRUE(window.view_settings().grid_visible);
    EXPECT_TRUE(first->grid_visible());
    EXPECT_TRUE(second->grid_visible());
    EXPECT_EQ(harness.setting(QStringLiteral("view/gridVisible")).toBool(), true);

    run(window, "viewSnapToGridAction", false);
    EXPECT_FALSE(window.view_settings().snap_to_grid);

    // Selection edges change the running window only.
    run(window, "view.show_selection_edges", false);
    EXPECT_FALSE(window.view_settings().selection_edges_visible);
    EXPECT_FALSE(first->show_selection_edges());
    // The raw settings are searched for the name, so it would be found under whatever group it had
    // been written.
    EXPECT_FALSE(harness.settings_bytes().contains("selectionEdges"));
}

TEST(MenuCommandTable, ScreenSizePresetsAskForTheirExactSize) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    for (const auto& [key, size] : {std::pair{"windowSetScreenSize1366x768Action", QSize(1366, 768)},
                                    std::pair{"windowSetScreenSize1280x720Action", QSize(1280, 720)}}) {
        run(window, key);
        // The preset is in device pixels while size() is in logical ones, hence the factor: at a
        // ratio of 2, 1366 x 768 is a window of 683 x 384. The wait allows for a resize that takes
        // effect only once events are processed.
        EXPECT_TRUE(QTest::qWaitFor([&window, size] { return window.size() * window.devicePixelRatio() == size; }))
            << key << ": " << window.width() << " x " << window.height();
    }
}

TEST(MenuCommandTable, HelpOpensTheEntrysAddressThroughTheOpener) {
    WindowHarness harness(false);
    std::vector<QUrl> opened;
    // The opener holds a reference to the local vector, so it must be removed before the vector
    // goes out of scope.
    set_help_url_opener_for_testing([&opened](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    QAction help;
    help.setProperty(kHelpUrlProperty, QUrl(QStringLiteral("https://example.org/velmor/help")));
    run(harness.window(), "help.velmor_help", false, &help);
    // An entry without the address property still reaches the opener, with an empty URL.
    QAction bare;
    run(harness.window(), "help.velmor_help", false, &bare);
    // Reset before the ASSERT below, which leaves the test when it fails and would otherwise keep
    // an opener that refers to a destroyed vector.
    set_help_url_opener_for_testing({});
    ASSERT_EQ(opened.size(), 2U);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/velmor/help")));
    EXPECT_TRUE(opened[1].isEmpty());
    // In this offscreen run without an opener nothing is started.
    run(harness.window(), "help.velmor_help", false, &help);
}

}  // namespace
}  // namespace velmor::ui
