/*
 * Gives tests a way into a window's internals and the surroundings in which a window can run. A
 * test creates the scoped environment first, then the window, then adds sessions built from small
 * documents. Adding a session moves the document into a heap-allocated session, hands that to the
 * window's store, starts its history and, if asked, makes its canvas the active one. The other
 * static methods read or write window state or forward to a handler, so that tests can drive
 * handlers without user input.
 */
#pragma once

// Reaches the window's private state from the tests of this folder, and
// builds the documents and sessions they add.

#include <QTemporaryDir>

#include <memory>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

struct MainWindowTestAccess {
    // Adds a session with a canvas of its own (owned by the window) and
    // configures the canvas as the session code does; `activate` makes it
    // the active canvas.
    static DocumentSession& add_session(MainWindow& window, Document document, bool activate,
                                        const QString& title = QString(), bool bind_canvas = true) {
        DocumentSession& added =
            add_unconfigured_session(window, std::move(document), new CanvasWidget(&window), activate, title);
        // The canvas gets the address of the document inside the stored session, so binding has to
        // wait until the document has been moved there.
        if (bind_canvas) {
            added.canvas->set_document(&added.document);
        }
        window.configure_canvas(added.canvas);
        return added;
    }

    // A session on a canvas the test made and configures itself.
    static DocumentSession& add_unconfigured_session(MainWindow& window, Document document, CanvasWidget* canvas,
                                                     bool activate, const QString& title = QString()) {
        auto session = std::make_unique<DocumentSession>();
        session->document = std::move(document);
        session->title = title;
        // Taking the id from the window's own counter keeps it distinct from the other ids drawn
        // from that counter.
        session->id = window.next_session_id_++;
        session->canvas = canvas;
        // The move leaves `session` null, so everything after it uses the reference the store
        // returns.
        DocumentSession& added = window.session_store_->add(std::move(session));
        window.initialize_session_history(added, QStringLiteral("Open"));
        if (activate) {
            // Only the pointer changes: no other activation step runs here, so a test that needs
            // one must call it.
            window.active_canvas_ = added.canvas;
        }
        return added;
    }

    static void set_active_canvas(MainWindow& window, CanvasWidget* canvas) { window.active_canvas_ = canvas; }
    static void set_color_wells(MainWindow& window, QWidget* foreground, QWidget* background) {
        window.foreground_color_well_ = foreground;
        window.background_color_well_ = background;
    }
    static void set_path_stroke_active(MainWindow& window, bool active) { window.path_stroke_active_ = active; }
    static void set_layer_blend_preview_active(MainWindow& window, bool active) {
        window.layer_blend_preview_.active = active;
    }
    static bool layer_thumbnails_pending(const MainWindow& window) { return window.layer_thumbnails_pending_; }
    static bool channel_thumbnails_pending(const MainWindow& window) { return window.channel_thumbnails_pending_; }
    static int lock_depth(const MainWindow& window) { return window.preview_lock_depth_; }
    static void set_unattended(MainWindow& window, bool unattended) { window.unattended_automation_ = unattended; }
    static void document_changed(MainWindow& window, CanvasWidget* canvas, int reason) {
        window.handle_document_changed(canvas, reason);
    }
    static void vector_preview_status(MainWindow& window, const QString& text, bool show) {
        window.handle_vector_preview_status(text, show);
    }
    static void foreground_picked(MainWindow& window, CanvasWidget* canvas, const QColor& color) {
        window.handle_foreground_color_picked(canvas, color);
    }
    static void background_picked(MainWindow& window, CanvasWidget* canvas, const QColor& color) {
        window.handle_background_color_picked(canvas, color);
    }
    static void apply_hdr_exposure(MainWindow& window, double value) { window.apply_hdr_exposure(value); }
    static void check_zoom_presets(MainWindow& window) { window.check_zoom_preset_for_current_zoom(); }
    static const QList<QAction*>& zoom_preset_actions(const MainWindow& window) {
        return window.zoom_preset_actions_;
    }
    static std::size_t retranslation_count(const MainWindow& window) {
        return window.retranslation_callbacks_.size();
    }
    static bool escape_commits_text(const MainWindow& window) { return window.escape_commits_text_; }
    // What the Preferences pages change before they store.
    static MainWindow::ViewSettings& view(MainWindow& window) { return window.view_; }
    static void set_preferred_grid_spacing(MainWindow& window, int spacing) { window.preferred_grid_spacing_ = spacing; }
    // Returned by reference, so a test changes the window's settings in place.
    static PenInputSettings& pen(MainWindow& window) { return window.pen_input_settings_; }
    // Overwrites all six settings at once; a test that cares about one must still choose the other
    // five.
    static void set_input_flags(MainWindow& window, bool wheel_zooms, ScrollDevicePreference device,
                                bool shift_keeps_aspect, bool show_values, bool snap_to_pixels, bool escape_commits) {
        window.wheel_zooms_ = wheel_zooms;
        window.scroll_device_ = device;
        window.shift_keeps_transform_aspect_ = shift_keeps_aspect;
        window.show_transform_values_ = show_values;
        window.snap_transforms_to_pixel_grid_ = snap_to_pixels;
        window.escape_commits_text_ = escape_commits;
    }
    // This accessor and the next dereference the same pointer unchecked, so the window must have
    // its recovery host. They differ in type: this one gives the interface, the next one the
    // window's own adapter.
    static RecoveryHost& recovery_host(MainWindow& window) { return *window.recovery_host_; }
    static MainWindow::RecoveryHostAdapter& recovery_adapter(MainWindow& window) { return *window.recovery_host_; }
};

// A small RGB document with one pixel layer, so that it has an active layer.
inline Document make_test_document(int width, int height, BitDepth depth = BitDepth::u8) {
    Document document(width, height, PixelFormat{ColorMode::rgb, depth, 3});
    // The depth is held both in the pixel format and in the color state; setting it here makes the
    // two agree whatever the constructor chose.
    document.color_state().depth = depth;
    return document;
}

// Settings and recovery copies go to folders of their own for each test.
class ScopedWindowEnvironment {
public:
    // The folders are members, so they exist before this body uses their paths. The scope has to
    // be created before the window whose files it redirects.
    ScopedWindowEnvironment() {
        set_app_settings_root(settings_.path());
        qputenv("VELMOR_RECOVERY_DIR", recovery_.path().toUtf8());
    }
    // The body runs before the members are destroyed, so both redirections end before the folders
    // are deleted. The root is emptied and the variable unset, not put back to earlier values, so
    // two scopes must not overlap.
    ~ScopedWindowEnvironment() {
        qunsetenv("VELMOR_RECOVERY_DIR");
        set_app_settings_root(QString());
    }
    ScopedWindowEnvironment(const ScopedWindowEnvironment&) = delete;
    ScopedWindowEnvironment& operator=(const ScopedWindowEnvironment&) = delete;

    [[nodiscard]] QString recovery_root() const { return recovery_.path(); }

private:
    // QTemporaryDir deletes its folder and the contents when destroyed, so nothing stored by one
    // test reaches the next.
    QTemporaryDir settings_;
    QTemporaryDir recovery_;
};

}  // namespace velmor::ui
