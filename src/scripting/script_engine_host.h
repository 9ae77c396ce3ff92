#pragma once

// The script engine host: runs one JavaScript program at a time against the
// documents of one editor window. Every run gets an engine with the script
// objects and the bootstrap installed, as it was made: the engine of the last
// run with every change that run made to it undone, or a new one;
// documents, the console buffer and a few host settings outlive the run. Every script API call is bracketed
// by the host, turned into undo steps and batched refreshes here.
//
// The host is a child of the window it serves, which creates it on first use
// through the factory registered by register_script_engine_host_factory (or
// MainWindow::script_engine_host). GUI thread only, except
// interrupt_from_any_thread, clear_external_interrupt and the watchdog's
// expiry action.

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/edit/layer_alignment.h"
#include "core/perspective/plane_geometry.h"
#include "core/vector/text_path.h"
#include "core/vector/vector_path.h"
#include "filters/filter_types.h"
#include "scripting/script_memory_limit.h"
#include "scripting/script_timer_queue.h"
#include "ui/canvas/script_stroke.h"
#include "ui/session/undo_snapshot.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_find_replace.h"
#include "ui/text/text_paragraph_metrics.h"
#include "ui/window/perspective/perspective_planes_command.h"
#include "ui/window/script_run_control.h"

class QDialog;
namespace velmor {
class PerspectiveCanvas;
}
class QJSEngine;
class QTextCharFormat;
class QTextEdit;
class QTimer;

namespace velmor {
struct ColorRangeOptions;
}

namespace velmor::ui {

class BrushAutomationLibrary;
class CanvasWidget;
struct BackgroundEraserScriptStroke;
struct ColorReplaceScriptStroke;
struct MagicEraserOptions;
struct ScriptValueBudget;
class CustomShapeLibrary;
class GlyphOutlineCache;
class GradientLibrary;
class MainWindow;
class McpActivity;
class PatternLibrary;
class ScriptCanvasWindow;
class ScriptEngineReset;
class ScriptWatchdog;

// Makes every main window create a ScriptEngineHost as its script host
// (MainWindow::set_script_host_factory); the program calls it at start-up.
void register_script_engine_host_factory();

class ScriptEngineHost : public ScriptRunControl {
    Q_OBJECT

public:
    enum class MessageKind : int { Info = 0, Warning = 1, Error = 2 };

    // What a caller passes to run_source.
    struct RunOptions {
        QString name;  // empty means "Untitled Script"
        QString path;  // empty for source without a file
        QStringList arguments;  // "key=value" or a bare key
        bool unattended = false;  // started by automation rather than a person
    };

    // The run record: exists exactly while a run is active.
    struct ScriptRun {
        QString name;
        QString path;
        // The main script, for the lines its errors name.
        QString source;
        QStringList include_dirs;
        int include_depth = 0;
        std::set<std::int64_t> undo_step_sessions;
        std::set<std::int64_t> snapshotted_sessions;
        std::set<std::int64_t> temporary_sessions;
        std::set<std::int64_t> mutating_sessions;
        std::set<std::int64_t> step_sessions;
        std::map<std::int64_t, unsigned> undo_steps;
        bool undo_enabled = true;
        // The live script timers by id: removed when used up, cleared or torn down.
        ScriptTimerQueue timers;
        int next_timer_id = 1;
        QList<QPointer<ScriptCanvasWindow>> canvas_windows;
        bool evaluating = false;
        bool in_callback = false;
        bool stop_requested = false;
        bool paused = false;
        std::optional<QJsonArray> pause_snapshot;
        bool finishing = false;
        bool failed = false;
        bool unattended = false;
        std::map<QString, QString> arguments;
        QElapsedTimer busy_clock;
        QElapsedTimer run_clock;
        std::int64_t last_status_update_ms = 0;
        std::int64_t last_view_refresh_ms = -50;
        bool busy_indicator_shown = false;
        QPointer<CanvasWidget> busy_canvas;
        bool undo_on_stop = false;
        // The run went past a memory line: its engine is not used again.
        bool out_of_memory = false;
        // The process's resident size as the run began; -1 when unknown.
        std::int64_t resident_at_start = -1;
        // Time since the script's last activity, as the watchdog counts it.
        QElapsedTimer activity_clock;
        // Time since the progress pump last ran.
        QElapsedTimer pump_clock;
    };

    // Refreshes of one document not yet flushed.
    struct PendingRefresh {
        bool palette = false;
        QRegion region;
        bool full = false;
        bool structure = false;
        bool paths = false;
    };

    // Held on the stack while a modal dialog is open in the middle of a run:
    // the watchdog is disarmed meanwhile and re-armed with a whole new timeout.
    class ModalWatchdogPause {
    public:
        explicit ModalWatchdogPause(ScriptEngineHost& host);
        ~ModalWatchdogPause();
        ModalWatchdogPause(const ModalWatchdogPause&) = delete;
        ModalWatchdogPause& operator=(const ModalWatchdogPause&) = delete;
        ModalWatchdogPause(ModalWatchdogPause&&) = delete;
        ModalWatchdogPause& operator=(ModalWatchdogPause&&) = delete;

    private:
        ScriptEngineHost& host_;
        bool active_ = false;
    };

    explicit ScriptEngineHost(MainWindow& window);
    ~ScriptEngineHost() override;

    ScriptEngineHost(const ScriptEngineHost&) = delete;
    ScriptEngineHost& operator=(const ScriptEngineHost&) = delete;

    // ---- Running.
    // False when the file cannot be read ("Could not read script file: %1").
    bool run_file(const QString& path, const QStringList& arguments, bool unattended) override;
    // True when the top-level evaluation completed without error or interrupt;
    // the run may still be alive afterwards (timers, drawing windows).
    bool run_source(const QString& source, const RunOptions& options);
    // Readies the next run's engine while the host is idle, so that a run
    // starting soon need not wait for it: puts back the engine the last run
    // left (ScriptEngineReset), or makes one, bound and bootstrapped, when
    // there is none or it could not be put back. Every run so starts in an
    // engine as new. Does nothing during a run.
    void prepare_engine();
    [[nodiscard]] QString active_run_name() const override;
    [[nodiscard]] QString active_run_path() const;
    [[nodiscard]] bool unattended_run() const override;
    // The active run; null when idle.
    [[nodiscard]] ScriptRun* run() const noexcept { return run_.get(); }
    [[nodiscard]] bool run_active() const noexcept override { return run_ != nullptr; }
    // The engine of the current run; null when idle.
    [[nodiscard]] QJSEngine* engine() const noexcept { return engine_.get(); }
    [[nodiscard]] MainWindow& window() const noexcept { return window_; }

    // ---- Messages and errors.
    void emit_message(MessageKind kind, const QString& text);
    // Throws a JavaScript Error into the engine (isolate marks removed);
    // nothing without an engine. The caller must return promptly.
    void throw_js_error(const QString& message);
    void report_error(const QJSValue& error);
    // The console buffer: the texts of the last 500 messages of all runs.
    [[nodiscard]] const QStringList& messages() const noexcept { return messages_; }

    // ---- Result, read by the connector after a run.
    [[nodiscard]] const QJsonValue& result() const noexcept { return result_; }
    [[nodiscard]] bool last_run_failed() const noexcept { return last_run_failed_; }

    // ---- Connector.
    [[nodiscard]] bool connector_automation() const noexcept { return connector_automation_; }
    void set_connector_automation(bool enabled) noexcept { connector_automation_ = enabled; }
    // The run is a client's attached to the person's own window: what needs
    // the person's consent (preferences, model downloads) is refused.
    [[nodiscard]] bool attached_client_run() const noexcept { return attached_client_run_; }
    void set_attached_client_run(bool attached) noexcept { attached_client_run_ = attached; }
    // Replaces the progress callback (the previous one is destroyed first).
    void set_connector_progress_callback(std::function<void()> callback);
    [[nodiscard]] const std::function<void()>& connector_progress() const noexcept { return connector_progress_; }
    // Any thread: interrupts the current engine and any engine started later
    // until clear_external_interrupt.
    void interrupt_from_any_thread();
    // Any thread: clears the external request (the engine's flag stays).
    void clear_external_interrupt();
    // Any thread: whether an external request to interrupt is pending.
    [[nodiscard]] bool external_interrupt_requested() const;
    // Whether the run was stopped, timed out or cancelled: work inside one
    // member that runs long (laying out and drawing text) asks this between
    // pieces and gives up. Only reads flags, so it is cheap and safe to ask
    // from deep inside the editor's own code.
    [[nodiscard]] bool run_stop_pending() const;
    [[nodiscard]] McpActivity* activity_strip() const noexcept;

    // ---- Completion and finishing.
    void schedule_completion_check();
    void check_run_completion();
    void finish_run();
    void teardown_run_resources();

    // ---- Sessions and windows.
    bool close_session(std::int64_t session_id);
    void activate_session(std::int64_t session_id);
    [[nodiscard]] CanvasWidget* session_canvas(std::int64_t session_id) const;
    [[nodiscard]] std::int64_t active_session_id() const;
    [[nodiscard]] bool has_open_canvas_window() const;

    // ---- Watchdog, pause, stop and progress.
    // "VELMOR_SCRIPT_TIMEOUT_MS" when it is an integer above 0, else 120000.
    [[nodiscard]] static std::int64_t watchdog_timeout();
    [[nodiscard]] ScriptWatchdog* watchdog() const noexcept { return watchdog_.get(); }
    void stop_active_run();
    [[nodiscard]] bool paused() const noexcept override;
    // Pausing needs visible connector or command-line automation; otherwise a
    // script error.
    void set_paused(bool paused) override;
    [[nodiscard]] bool manual_edit_pause() const noexcept override;
    void begin_manual_pause();
    void wait_while_paused();
    // Every host operation a script reaches calls this at least once.
    void pump_progress_indicator();
    // The pump, when it has not run for kPumpIntervalMs: every member of the
    // API a script enters (reads included) and every clock read come here,
    // so that a loop of cheap reads keeps the window, its Stop buttons and
    // the agent's cancel working.
    // Unlike the pump itself, it records no activity for the watchdog.
    void pump_when_due();
    static constexpr std::int64_t kPumpIntervalMs = 50;
    // The member entry hook of a run: pumps when due for the members of the
    // run's own engine (another engine's, a theme script's, is left alone).
    static void enter_script_member(void* host, QObject& object);
    void end_progress_indicator();
    bool refresh_script_view(bool force);
    void confirm_stop_from_panel();
    [[nodiscard]] bool script_callback_ready() const;
    // Calls a script callback under the watchdog; false when refused, failed
    // or interrupted. Schedules a completion check.
    bool call_script_callback(const QJSValue& function, const QJSValueList& arguments);
    [[nodiscard]] static QString elapsed_text(std::int64_t milliseconds);
    // Before a script makes pixels, reads a file or makes an array buffer:
    // empty when `bytes` more keep the process within the memory limit for
    // scripts (script_heap_limit_bytes) and, under an address-space cap,
    // leave the reserve free; else the refusal text, "Out of memory: ...".
    [[nodiscard]] QString script_memory_refusal(std::int64_t bytes) const;
    // The same check; a refusal becomes a script error and answers false.
    bool check_script_memory(std::int64_t bytes);
    // Before an image file is read: the refusal of script_memory_refusal for
    // the file's size, or for the pixels its header declares at
    // `bytes_per_pixel` when its reader announces them; empty when it fits.
    [[nodiscard]] QString image_file_memory_refusal(const QString& path, std::int64_t bytes_per_pixel) const;

    // ---- API-call bracketing, undo steps and refresh batching.
    void begin_api_call();
    void end_api_call();
    [[nodiscard]] int api_depth() const noexcept { return api_depth_; }
    void pause_at_edit_boundary();
    void keep_alive_for_ui() override;
    // Before the first change of a document; false: change nothing.
    bool prepare_mutation(std::int64_t session_id);
    void complete_mutation(std::int64_t session_id);
    [[nodiscard]] bool undo_enabled() const noexcept;
    void set_undo_enabled(bool enabled) noexcept;
    // An empty rectangle repaints the whole document.
    void note_pixels_changed(std::int64_t session_id, const QRect& rect, bool complete);
    void note_structure_changed(std::int64_t session_id);
    // A vector change: repaints `rect` (everything with `structure`) and
    // settles the canvas's path and vector mask targets.
    void note_vector_changed(std::int64_t session_id, const QRect& rect, bool structure);
    // Marks the session's palette for the next flush.
    void note_palette_changed(std::int64_t session_id);
    void schedule_refresh_flush();
    void flush_pending_refresh();
    [[nodiscard]] const std::map<std::int64_t, PendingRefresh>& pending_refreshes() const noexcept {
        return pending_refreshes_;
    }
    [[nodiscard]] bool slow_mode_available() const;
    [[nodiscard]] bool slow_mode() const override;
    void set_slow_mode(bool enabled) override;
    void present_script_view(int milliseconds, bool only_in_slow_mode);
    [[nodiscard]] QJsonArray pause_history_state() const;
    void finish_manual_pause();
    // Once no change is under way any more (outside every API call, after the
    // run or the single call that pushed them): the undo steps taken keep
    // only what differs from their documents.
    void finish_open_undo_steps();

    // ---- Include, timers and sounds.
    [[nodiscard]] QString resolve_include_path(const QString& path) const;
    [[nodiscard]] QString apply_user_script_override(const QString& path) const;
    void play_tone(double frequency_hz, int duration_ms, double volume, const QString& wave);
    void play_sound_file(const QString& path);

    // ---- Modal dialogs: unattended runs answer at once and show nothing.
    void show_alert(const QString& message);
    QString show_prompt(const QString& message, const QString& default_text, bool* accepted = nullptr);
    QString choose_folder(const QString& title);
    QString choose_open_file(const QString& title, const QString& filter);
    QString choose_save_file(const QString& title, const QString& filter);

    // ---- Drawing windows.
    // Makes the host the window's parent and lists it in the run; nothing
    // without a run. The engine never deletes an adopted window.
    void adopt_canvas_window(ScriptCanvasWindow* window);
    // Schedules the completion check: a run may end once its windows are closed.
    void canvas_window_closed(ScriptCanvasWindow* window);
    // A copy of the surface of the run's newest open drawing window; null
    // without a run or an open window.
    [[nodiscard]] QImage active_canvas_window_image() const;

    // ---- Methods the bootstrap calls.
    Q_INVOKABLE QJSValue scriptBrushCall(const QString& method, const QJSValue& args);
    Q_INVOKABLE int scriptSetTimer(const QJSValue& callback, int interval_ms, bool repeat);
    Q_INVOKABLE void scriptClearTimer(int timer_id);
    Q_INVOKABLE void consoleEmit(int kind, const QString& text);
    Q_INVOKABLE void scriptSetResult(const QString& json);
    Q_INVOKABLE void includeScript(const QString& path);
    Q_INVOKABLE bool scriptIsIncluded() const;
    // The refusal text for an array buffer of `bytes` bytes, empty when it
    // may be made: within the limit for the script's own values
    // (script_value_limit_bytes) and script_memory_refusal's.
    Q_INVOKABLE QString scriptMemoryRefusal(double bytes) const;
    // Called by the script's clock reads (Date.now): the pump when due.
    Q_INVOKABLE void scriptClockRead();

    // ---- workspace members (owned by the workspace helper) ----
    // The workspace state: every open document in session order with its
    // layer tree, paths, selection and undo position, the active document,
    // the run flags and the current brush, as one JSON object. With true the
    // saved-brush library re-reads its storage first. Reads live state only,
    // copies no pixels and never fails. GUI thread only.
    [[nodiscard]] QJsonObject automation_state(bool refresh_brush_library) const;
    // The same state as its compact JSON text, byte for byte what Qt's
    // compact writer gives for automation_state; written from cached runs
    // of each layer's members, so an unchanged layer costs a copy.
    [[nodiscard]] QByteArray automation_state_text(bool refresh_brush_library) const;
    // One layer's members without its children and its vector-editable flag,
    // as compact text in the three runs around them, as automation_state
    // last wrote them: every other member follows the layer's render
    // revision or its visibility.
    struct LayerStateEntry {
        std::uint64_t render_revision = 0;
        bool visible = true;
        std::vector<QByteArray> runs;
    };
    using LayerStateCache = std::map<std::int64_t, std::unordered_map<std::uint64_t, LayerStateEntry>>;
    // 64 lower-case hexadecimal digits: SHA-256 of the state's compact JSON
    // text, the current brush's settings as compact JSON and the
    // per-document values the JSON does not show (selection shape, palette
    // editing, channel and path revisions, edit target, quick mask and
    // smart-filter mask). Equal while nothing changes; comparable within one
    // process only.
    [[nodiscard]] QString automation_fingerprint(bool refresh_brush_library) const;
    // The same digest of a state text automation_state_text has just
    // written, so that a caller answering with the state writes it once.
    [[nodiscard]] QString automation_fingerprint_of(QByteArrayView state_text) const;
    // No run, no application-modal widget, no preview-dialog edit lock and
    // no canvas interaction.
    [[nodiscard]] bool automation_ready() const;
    // The preview-dialog edit lock is on or a canvas interaction runs.
    [[nodiscard]] bool manual_edit_in_progress() const;
    [[nodiscard]] bool document_processing_wait_active() const;
    // The session's document, or the options' "rect" of it clipped to the
    // canvas, as an RGBA8888 image (straight alpha) that fits "maxWidth" ×
    // "maxHeight" (1..4096, default 1024); "nearestNeighbor" scales to fill
    // the box. `description` is replaced by "documentId", "height",
    // "offscreen", "rect", "scaleX", "scaleY", "width". Refusals throw
    // std::runtime_error with a translated message; nothing is changed or
    // recorded in the history.
    // The composite of the last previewed document is kept until that
    // document changes (any layer revision or visibility, the session's
    // revision or history state, the canvas or the colour state), and the
    // last image with it, so asking again costs no render.
    [[nodiscard]] QImage render_preview(std::int64_t session_id, const QJsonObject& options,
                                        QJsonObject& description) const;
    // How many composites render_preview has made.
    [[nodiscard]] std::uint64_t preview_composites_made() const noexcept { return preview_composites_made_; }
    // ---- end of workspace members ----

    // ---- operations members (owned by the operations helper) ----
    // Sessions and documents, named by session id. A closed session is an
    // ordinary outcome (an empty result, false, 0 or an error text). Members
    // that take core types are templates over them, instantiated for
    // velmor::PixelBuffer, velmor::RgbColor lists and name lists only.
    [[nodiscard]] std::vector<std::int64_t> session_ids() const;
    [[nodiscard]] QString session_title(std::int64_t session_id) const;
    [[nodiscard]] QString session_file_path(std::int64_t session_id) const;
    [[nodiscard]] QStringList session_import_notes(std::int64_t session_id) const;
    [[nodiscard]] bool session_cmyk_proof(std::int64_t session_id) const;
    // Empty on success, else the refusal text.
    QString set_session_cmyk_proof(std::int64_t session_id, bool on);
    [[nodiscard]] bool session_modified(std::int64_t session_id) const;
    [[nodiscard]] bool session_can_undo(std::int64_t session_id, bool redo) const;
    // One undo (redo) step of the session; a script error inside a run that
    // already changed a document.
    bool restore_session_history(std::int64_t session_id, bool redo);
    // The first new session, or 0.
    std::int64_t open_document_file(const QString& path);
    // Ids of the new sessions; empty with the reason in `error` (may be null).
    std::vector<std::int64_t> open_pdf_images(const QString& path, const std::vector<int>& image_indices,
                                              bool transparency_as_layer_mask, QString* error);
    // 8-bit RGBA with one white "Background" layer; 0 outside 1..30000.
    std::int64_t create_document(int width, int height, const QString& name);
    // A copy closed when the run ends; 0 outside a run.
    std::int64_t create_temporary_copy(std::int64_t session_id);
    // Quiet, without confirmations; none means the format's defaults. An
    // external interrupt cancels the save until the old file is replaced.
    // What went wrong, a cancel, and a save that finished although a cancel
    // came, reach the run's messages as warnings naming the path.
    bool save_session_to_path(std::int64_t session_id, const QString& path,
                              std::optional<struct ImageSaveOptions> options, bool as_copy);
    // For a run the connector answers as cancelled, whenever the cancel came:
    // one line per file its saves replaced, "<member> wrote <path> before the
    // cancel took effect.", in order, since forget_files_written.
    [[nodiscard]] QStringList files_written_notes() const;
    void forget_files_written() noexcept;
    [[nodiscard]] std::optional<struct ImageSaveOptions> save_options_for_session(std::int64_t session_id);
    // `error` must not be null.
    bool export_session_animated_webp(std::int64_t session_id, const QString& path,
                                      const struct ImageSaveOptions& options, QString* error);
    bool export_session_animated_png(std::int64_t session_id, const QString& path,
                                     const struct ImageSaveOptions& options, QString* error);
    // Every document's pages in the given order, in one file; `error` may be null.
    bool export_sessions_to_pdf(const std::vector<std::int64_t>& session_ids, const QString& path,
                                const struct PdfExportOptions& options, QString* error);
    // The written files; none with the reason in `error` (must not be null).
    std::optional<QStringList> export_artboards(std::int64_t session_id, const std::vector<std::uint64_t>& artboard_ids,
                                                const QString& folder, const QString& format,
                                                const std::optional<QString>& prefix, bool overwrite, QString* error);

    // Palette. False for a missing session or a refused mutation.
    template <typename Colors, typename Names>
    bool set_session_palette(std::int64_t session_id, Colors colors, bool editing, std::uint8_t alpha_threshold,
                             Names names);
    // Snaps to the editing palette while the document is in palette editing.
    template <typename Buffer>
    void palette_snap_buffer(std::int64_t session_id, Buffer& buffer) const;
    [[nodiscard]] QColor palette_snap_color(std::int64_t session_id, const QColor& color) const;

    // The selection of the session's canvas; nothing (or the empty value)
    // without the session or its canvas. Not bracketed as mutations.
    void select_all(std::int64_t session_id);
    void deselect(std::int64_t session_id);
    // The region clipped to the canvas becomes the selection.
    void select_region(std::int64_t session_id, const QRegion& region);
    // The ellipse inscribed in the rectangle, anti-aliased as the Elliptical Marquee draws it, or hard.
    void select_ellipse(std::int64_t session_id, const QRect& rect, bool antialias);
    void smooth_selection(std::int64_t session_id, int radius);
    void feather_selection(std::int64_t session_id, double radius);
    [[nodiscard]] QRegion selection_region(std::int64_t session_id) const;
    [[nodiscard]] bool has_selection(std::int64_t session_id) const;
    [[nodiscard]] bool selection_has_soft_coverage(std::int64_t session_id) const;
    // The selection's 8-bit gray coverage over the rectangle (0 outside it);
    // an empty buffer without a canvas or for an empty rectangle.
    template <typename Buffer>
    [[nodiscard]] Buffer selection_coverage(std::int64_t session_id, const QRect& rect) const;
    // The coverage placed at the rectangle becomes the whole selection; an
    // all-zero coverage deselects. Nothing without a canvas.
    template <typename Buffer>
    void set_selection_coverage(std::int64_t session_id, const QRect& rect, const Buffer& coverage);
    // With a selection: an 8-bit RGBA copy whose alpha is scaled by the
    // selection's coverage where `rect` lies; otherwise a shared copy.
    template <typename Buffer>
    [[nodiscard]] Buffer pixels_scaled_by_selection_coverage(std::int64_t session_id, const Buffer& buffer,
                                                             const QRect& rect) const;
    // With a selection: mixes `result` with `unfiltered` by its coverage.
    template <typename Buffer>
    void blend_by_selection_coverage(std::int64_t session_id, Buffer& result, const Buffer& unfiltered,
                                     const QRect& rect) const;

    // Scripted brush strokes on a pixel layer; errors are raised as script
    // errors, the call itself never throws.
    void draw_strokes(std::int64_t session_id, std::uint64_t layer_id, const QJSValue& strokes);
    // The retouching tools on the document's active layer, run by the canvas
    // as the interactive tools would under the run's mutation. Failures are
    // raised as script errors and answer false; out values are written only
    // on success. red_eye answers true when a pixel changed.
    bool red_eye(std::int64_t session_id, std::uint64_t layer_id, QPoint point, std::optional<QRect> box,
                 int pupil_size, int darken_amount, std::uint64_t* pupil_pixels, QRect* changed);
    // The selection removed from the active layer by content-aware fill or a
    // nearest-edge patch; the outs tell what was used (a content-aware fill
    // may fall back to the nearest edge). A stop or the watchdog cancels it.
    struct RemoveObjectOutcome {
        bool content_aware = false;
        int source = 0;
        int source_count = 0;
        std::int64_t patches = 0;
        int attempt = 0;
    };
    bool remove_object_in_selection(std::int64_t session_id, std::uint64_t layer_id, bool content_aware, int attempt,
                                    int tone_match, int feather, RemoveObjectOutcome* outcome);
    bool erase_background(std::int64_t session_id, std::uint64_t layer_id, const BackgroundEraserScriptStroke& stroke,
                          QRect* changed);
    bool magic_erase(std::int64_t session_id, std::uint64_t layer_id, QPoint point, const MagicEraserOptions& options,
                     const QColor& background, QRect* changed);
    bool color_replace(std::int64_t session_id, std::uint64_t layer_id, const ColorReplaceScriptStroke& stroke,
                       QRect* changed);
    // The session's canvas when the document is open, holds the layer and the
    // layer is active; otherwise none, after raising the error naming `call`.
    CanvasWidget* eraser_call_canvas(std::int64_t session_id, std::uint64_t layer_id, const QString& call);
    // The batch after a refresh of the window's saved-brush library; throws
    // std::invalid_argument naming the offending argument. Paints nothing.
    [[nodiscard]] std::vector<ScriptStroke> parse_brush_strokes(const QJSValue& strokes);
    // velmor.brushes.createTip and renderPreview, inside scriptBrushCall.
    [[nodiscard]] QJsonObject create_brush_tip(BrushAutomationLibrary& library, const QJSValue& name,
                                               const QJSValue& source, const QJSValue& options,
                                               ScriptValueBudget& budget);
    [[nodiscard]] QJSValue render_brush_preview(BrushAutomationLibrary& library, const QJSValue& path,
                                                const QJSValue& brush, const QJSValue& options,
                                                ScriptValueBudget& budget);

    // ---- filter members ----
    // The filter's default invocation (black on white) with the script's
    // parameters converted by kind, then normalized: numbers clamp, a choice
    // must match exactly. None after raising "Unknown filter id: %1", "Filter
    // %1 has no parameter named %2" or "Filter %1 rejected those parameters.".
    [[nodiscard]] std::optional<FilterInvocation> script_filter_invocation(const FilterRegistry& registry,
                                                                           const QString& filter_id,
                                                                           const QJSValue& parameters);
    // Runs the filter on a copy of an RGB pixel or text layer's pixels, mixed
    // by the canvas selection's coverage when there is one, and sets the copy
    // only after success, in the run's undo step. True when filtered or when
    // the layer has no pixels; false after a script error (the layer and the
    // undo history untouched) or a refused undo step. A stopped or
    // interrupted run cancels the filter ("Filter cancelled").
    bool apply_filter_to_layer(std::int64_t session_id, std::uint64_t layer_id, const QString& filter_id,
                               const QJSValue& parameters);
    // The offered G'MIC filters as script objects; [] when none are available.
    [[nodiscard]] QJSValue gmic_filter_list();
    // Runs the G'MIC filter with the script's values (an array by position, an
    // object by name) and options ({inputLayers}); answers the number of layers
    // it added, or undefined after raising a script error.
    QJSValue apply_gmic_to_layer(std::int64_t session_id, std::uint64_t layer_id, const QString& filter_id,
                                 const QJSValue& values, const QJSValue& options);
    // Develops an RGB pixel layer of any depth with the camera raw settings
    // ({temperature, tint, exposure, contrast, highlights, shadows,
    // saturation, vibrance}, absent ones 0, clamped), inside the selection.
    // Neutral settings answer true without an undo step.
    bool apply_camera_raw_filter_to_layer(std::int64_t session_id, std::uint64_t layer_id, const QJSValue& settings);
    // Runs a scanned legacy plug-in on a pixel layer; this build's runner
    // always fails ("Plug-in %1 failed: %2") and changes nothing. True for an
    // empty layer, which the runner never sees.
    bool apply_legacy_plugin_to_layer(std::int64_t session_id, std::uint64_t layer_id, const QString& plugin_id,
                                      bool show_dialog, const QString& capture_path);
    // [{id, name, category, path, supported, reason, architecture}] in scan order.
    [[nodiscard]] QJSValue legacy_plugin_list();
    void rescan_legacy_plugins();

    // ---- smart filter members ----
    // A smart object's smart filter stack read and edited by scripts. Every
    // edit builds a whole new stack and commits it through the main window's
    // stack commit, whose before-change hook takes the run's undo step; a
    // refused edit raises its message and changes nothing.
    struct SmartFilterEntryChanges {
        std::optional<bool> visible;
        std::optional<double> opacity;  // 0 to 1
        std::optional<BlendMode> blend_mode;
    };
    [[nodiscard]] QJSValue smart_filters_to_js(std::int64_t session_id, std::uint64_t layer_id);
    [[nodiscard]] bool smart_filters_visible(std::int64_t session_id, std::uint64_t layer_id);
    void set_smart_filters_visible(std::int64_t session_id, std::uint64_t layer_id, bool on);
    // The new entry's index, or -1 after an error.
    int add_smart_filter(std::int64_t session_id, std::uint64_t layer_id, const QString& filter_id,
                         const QJSValue& parameters, const QJSValue& options);
    int add_smart_filter_invocation(std::int64_t session_id, std::uint64_t layer_id, const FilterRegistry& registry,
                                    const FilterInvocation& invocation, const QString& operation,
                                    const SmartFilterEntryChanges& changes);
    void set_smart_filter(std::int64_t session_id, std::uint64_t layer_id, int index, const QJSValue& changes);
    void remove_smart_filter(std::int64_t session_id, std::uint64_t layer_id, int index);
    void move_smart_filter(std::int64_t session_id, std::uint64_t layer_id, int from, int to);
    void clear_smart_filters(std::int64_t session_id, std::uint64_t layer_id);
    // ---- end of smart filter members ----
    // ---- end of operations members ----

    // ---- layers members (owned by the layers helper) ----
    // Geometry and layer-list changes of a document on behalf of a script.
    // Each takes the run's undo step through prepare_mutation just before the
    // first change, so a refused call leaves none. GUI thread only.
    //
    // Transforms a pixel layer as the free transform does: the corners of the
    // layer's box go to `quad` (top-left, top-right, bottom-right, bottom-left)
    // or through `matrix` (x' = a·x + c·y + e, y' = b·x + d·y + f); the quad
    // wins when both are given. `interpolation` is a resample method
    // (0 automatic, 1 nearest, 2 bilinear, 3 bicubic, 4 bicubic smoother,
    // 5 bicubic sharper); none or any other value uses the default. Refusals
    // are raised as script errors and answer false.
    bool transform_layer(std::int64_t session_id, std::uint64_t layer_id,
                         const std::optional<std::array<double, 6>>& matrix,
                         const std::optional<std::array<QPointF, 4>>& quad, std::optional<int> interpolation);
    // Copies the layers (with their subtrees) on top of another document's
    // stack: kept in place when both documents have the same size, else
    // centred; a name the target already uses gets the next free copy name.
    // The new ids, or empty with the reason in `error` (may be null).
    std::vector<std::uint64_t> duplicate_layers_to_session(std::int64_t source_session_id,
                                                           std::vector<std::uint64_t> layer_ids,
                                                           std::int64_t target_session_id, QString* error);
    // Resamples every layer to the new size with the resample method (as for
    // transform_layer); true when the document has that size afterwards.
    // The size itself is not checked here.
    bool resize_session_image(std::int64_t session_id, int width, int height, int method);
    // Adds each image file as a layer centred on the canvas, on top of the
    // stack; one unreadable file adds nothing. The new ids, or empty with the
    // reason in `error` (may be null).
    std::vector<std::uint64_t> import_files_as_layers(std::int64_t session_id, const QStringList& paths,
                                                      QString* error);
    // Smart objects placed, described, updated and re-rendered for a script;
    // each change takes the run's undo step just before the document changes.
    struct SmartObjectParams {
        bool linked = false;
        std::optional<double> x;
        std::optional<double> y;
        std::optional<double> width;
        std::optional<double> height;
        std::optional<double> scale;
        QString name;  // empty: the file's complete base name
    };
    struct SmartObjectInfo {
        bool linked = false;
        QString file_name;
        QString path;
        QString relative_path;
        bool missing = false;
        bool changed = false;
        QString source_id;
        double width = 0.0;
        double height = 0.0;
        double resolution = 72.0;
        std::array<double, 8> quad{};
    };
    // Places the file (read once, within the memory budget) as a smart
    // object; the new layer's id, or none with the reason in `error`.
    std::optional<std::uint64_t> add_smart_object(std::int64_t session_id, const QString& path,
                                                  const SmartObjectParams& params, QString* error);
    // The number of layers rendered again; 0 with the reason in `error`.
    int update_smart_object(std::int64_t session_id, std::uint64_t layer_id, QString* error);
    int rerender_smart_object(std::int64_t session_id, std::uint64_t layer_id, QString* error);
    // None unless the layer is a smart object.
    [[nodiscard]] std::optional<SmartObjectInfo> smart_object_info(std::int64_t session_id,
                                                                   std::uint64_t layer_id) const;
    // Rebuilds a moved smart object's filtered preview; no undo step of its own.
    bool rerender_moved_smart_filters(std::int64_t session_id, std::uint64_t layer_id);
    // ---- end of layers members ----

    // ---- alignment members ----
    // Align or distribute the layers (empty: the selected layers, else the
    // active one) as the Move tool would; `to_canvas` false aligns to the
    // selection. Checks the session, the ids and a pending transform first;
    // the number of layers moved, -1 after a raised error.
    int align_layers(std::int64_t session_id, const std::vector<std::uint64_t>& layer_ids, velmor::AlignEdge edge,
                     bool to_canvas);
    int distribute_layers(std::int64_t session_id, const std::vector<std::uint64_t>& layer_ids,
                          velmor::DistributeMode mode);
    // ---- end of alignment members ----

    // ---- text members ----
    // Read a text layer's stored text metadata for scripts; a missing
    // session or layer, or a layer that is not a text layer, gives the empty
    // or default answer. Nothing is changed, cached or recorded.
    struct TextRunInfo {
        QString text;
        QString font;
        QString style;
        double size = 0.0;
        bool bold = false;
        bool italic = false;
        QString color;  // as stored, not parsed
        TextCharacterStyles styles;
    };
    [[nodiscard]] bool layer_is_text_layer(std::int64_t session_id, std::uint64_t layer_id) const;
    [[nodiscard]] QString text_layer_text(std::int64_t session_id, std::uint64_t layer_id) const;
    [[nodiscard]] QString text_layer_font(std::int64_t session_id, std::uint64_t layer_id) const;
    // "horizontal" or "vertical".
    [[nodiscard]] QString text_layer_orientation(std::int64_t session_id, std::uint64_t layer_id) const;
    // "ltr", "rtl" or "auto".
    [[nodiscard]] QString text_layer_direction(std::int64_t session_id, std::uint64_t layer_id) const;
    // A canonical alignment name, "left" when none is stored.
    [[nodiscard]] QString text_layer_align(std::int64_t session_id, std::uint64_t layer_id) const;
    // All five present; 0 for what is not stored.
    [[nodiscard]] TextParagraphMetrics text_layer_paragraph(std::int64_t session_id, std::uint64_t layer_id) const;
    // Width and height of the paragraph box; nothing for point text.
    [[nodiscard]] std::optional<QSize> text_layer_box(std::int64_t session_id, std::uint64_t layer_id) const;
    // One run per usable run line, else one run of the layer-wide keys.
    [[nodiscard]] std::vector<TextRunInfo> text_layer_runs(std::int64_t session_id, std::uint64_t layer_id) const;
    // Warns the run about families that could not be honoured after a text
    // edit named `label`; `requested` holds the families the script asked
    // for (and, for edits, those the layer had before).
    void report_text_fonts(const QString& label, std::int64_t session_id, std::uint64_t layer_id,
                           const QStringList& requested);
    // ---- end of text members ----

    // ---- text edit members (script_host_text_edit.cpp) ----
    // Every edit goes through the canvas's inline text editor, exactly as if
    // typed: the host opens it on the layer, changes it, commits it. Each
    // answers false (or no layer) on failure and raises nothing; the script
    // objects check the script's values first and word the errors.
    struct TextRunParams {
        QString text;
        QString font;  // empty: the base format's family
        double size = 0.0;  // document pixels; 0 or less: the base format's size
        std::optional<bool> bold;
        std::optional<bool> italic;
        QColor color;  // invalid: the base format's colour
        std::optional<int> caps;  // 0 none, 1 small caps, 2 all caps
        std::optional<int> script;  // 0 none, 1 superscript, 2 subscript
        std::optional<bool> underline;
        std::optional<bool> strikethrough;
        std::optional<bool> ordinals;
        std::optional<bool> fractions;
        std::optional<bool> ligatures;
        std::optional<bool> contextual_alternates;
        std::optional<bool> discretionary_ligatures;
        std::optional<bool> swash;
        std::optional<bool> stylistic_alternates;
        std::optional<bool> titling_alternates;
    };
    struct TextLayerParams {
        QString text;  // used when `runs` is empty
        std::vector<TextRunParams> runs;
        QString font;  // empty: the editor's current family
        double size = 0.0;  // document pixels; 0 or less: the editor's size
        bool bold = false;
        bool italic = false;
        QColor color;  // invalid: the editor's colour
        int x = 0;
        int y = 0;
        QString orientation;  // "horizontal", "vertical", empty keeps
        QString direction;  // "auto", "ltr", "rtl", empty keeps
        int box_width = -1;  // -1 in either: point text
        int box_height = -1;
        std::optional<VectorPath> area;  // document coordinates
        std::optional<TextPathFrame> path;
        QString align;  // empty keeps
        TextParagraphMetrics paragraph;
    };
    // Opens the editor on an existing text layer, hands it to `edit`, commits
    // it; `fonts` are the families the edit asks for (warned about after).
    bool edit_text_layer_session(std::int64_t session_id, std::uint64_t layer_id, const char* label,
                                 const std::function<void(QTextEdit&)>& edit, const QStringList& fonts);
    // The new layer's id and whether one was made.
    std::pair<std::uint64_t, bool> add_text_layer(std::int64_t session_id, const TextLayerParams& params);
    // New text is laid out by an editor kept off the canvas; with true it
    // goes through the editor a person sees, the reference the faster road
    // is checked against.
    void set_new_text_on_canvas(bool on_canvas) { new_text_on_canvas_ = on_canvas; }
    // The text calls of a run work with the Type tool. Outside a run each
    // call gives the person's tool back at its end; within one the tool
    // stays between calls (each switch rebuilds the options bar) and comes
    // back when the run finishes, or before a call that sets the tools.
    void keep_persons_tool_for_run();
    void give_persons_tool_back();
    // Within a run, new text layers made one after another refresh the
    // window's panels once: the batch the first opens closes before any
    // other member call, a pause, a view refresh and the run's end. The
    // member that makes text says so before its call begins.
    void continue_text_panel_batch() noexcept { text_panel_batch_continues_ = true; }
    void close_text_panel_batch();
    // The glyph outlines a run's text calls draw, kept until the run ends.
    [[nodiscard]] GlyphOutlineCache& run_glyph_outlines();
    bool set_text_layer_text(std::int64_t session_id, std::uint64_t layer_id, const QString& text);
    bool set_text_layer_runs(std::int64_t session_id, std::uint64_t layer_id, const std::vector<TextRunParams>& runs,
                             const char* label);
    bool set_text_layer_orientation(std::int64_t session_id, std::uint64_t layer_id, const QString& orientation);
    bool set_text_layer_direction(std::int64_t session_id, std::uint64_t layer_id, const QString& direction);
    bool set_text_layer_align(std::int64_t session_id, std::uint64_t layer_id, const QString& align);
    bool set_text_layer_paragraph(std::int64_t session_id, std::uint64_t layer_id,
                                  const TextParagraphMetrics& metrics);
    bool set_text_layer_area(std::int64_t session_id, std::uint64_t layer_id, const std::optional<VectorPath>& area);
    bool set_text_layer_path(std::int64_t session_id, std::uint64_t layer_id,
                             const std::optional<TextPathFrame>& frame);
    bool rerender_text_layer(std::int64_t session_id, std::uint64_t layer_id);
    // Inserts the runs at the editor's cursor in one edit block, each from a
    // copy of `base`; sizes are document pixels scaled by `zoom`.
    void insert_text_runs(QTextEdit& editor, const std::vector<TextRunParams>& runs, const QTextCharFormat& base,
                          double zoom);
    // A stopped run's editor goes without changing the document.
    void drop_text_editor(QTextEdit* editor);
    // ---- end of text edit members ----

    // ---- text search members (script_host_text_search.cpp) ----
    // A search a script asked for; without `layers` every text layer of the
    // document, with it the listed ones and the text layers inside listed
    // groups.
    struct TextSearchParams {
        QString find;
        TextFindOptions options;
        std::optional<std::vector<std::uint64_t>> layers;
    };
    // Nothing without the session. Changes nothing.
    [[nodiscard]] std::optional<TextSearchCounts> count_text(std::int64_t session_id,
                                                             const TextSearchParams& params);
    // Nothing without the session or its canvas, or when the run's undo step
    // is refused. No match in an editable layer changes nothing and takes no
    // undo step.
    [[nodiscard]] std::optional<TextReplaceCounts> replace_text(std::int64_t session_id,
                                                                const TextSearchParams& params,
                                                                const QString& replacement);
    // ---- end of text search members ----

    // ---- vector members (owned by the paths helper) ----
    // Makes the session the active one and records the path as the one its
    // document targets. Throws std::invalid_argument "document.id" or
    // "path.id" when the session or its path is missing.
    void activate_document_path(std::int64_t session_id, std::uint64_t path_id);
    // The path last targeted in the session, while its document still holds it.
    [[nodiscard]] std::optional<std::uint64_t> targeted_document_path(std::int64_t session_id) const;
    // The libraries whose entries vector paints, gradient forms and custom
    // shape geometry may name by id: the window's gradient and pattern
    // libraries, and a custom shape library that starts empty and lives as
    // long as the host.
    [[nodiscard]] PatternLibrary& vector_pattern_library();
    [[nodiscard]] GradientLibrary& vector_gradient_library();
    [[nodiscard]] CustomShapeLibrary& vector_custom_shape_library();
    // ---- end of vector members ----

    // ---- vector target members ----
    // What the session's canvas edits of vector content: {"kind":
    // "vectorMask", "layerId"} while it edits the active layer's vector mask
    // and the layer has one, else {"kind": "path", "pathId"} for an active
    // document path the document holds, else {"kind": "shape", "layerId"}
    // for an active shape layer, else {"kind": "none"} (also without the
    // session or its canvas). Ids are decimal texts.
    [[nodiscard]] QJsonObject vector_target(std::int64_t session_id) const;
    // ---- end of vector target members ----

    // ---- path selection members ----
    // Replaces or combines ("replace", "add", "subtract", "intersect"; the
    // caller checks the word) the canvas selection with the path's area,
    // feathered by the radius and hard-edged without anti-aliasing, in the
    // run's undo step; without a selection every operation replaces. Throws
    // std::invalid_argument "document.id", "selection.target" (no canvas, or
    // quick mask on) or "document.interrupted", the selection unchanged.
    void select_vector_path(std::int64_t session_id, const VectorPath& path, double feather, bool antialias,
                            const QString& operation);
    // The colour range of the composite (or of the active layer) as the
    // selection, combined with the current one by the operation (0 replace,
    // 1 add, 2 subtract, 3 intersect), in the run's undo step. The error
    // text, empty on success; the selection stays as it was on an error.
    [[nodiscard]] QString select_color_range(std::int64_t session_id, const ColorRangeOptions& options, int operation,
                                             bool sample_all_layers);
    // The selection's outlines fitted within the tolerance: outer outlines
    // unite, holes subtract. Throws "document.id", or "selection.empty"
    // without a selection or when nothing could be fitted.
    [[nodiscard]] VectorPath selection_vector_path(std::int64_t session_id, double tolerance) const;
    // ---- end of path selection members ----

    // ---- automatic selection members (script_host_automatic_selection.cpp) ----
    // kind: 0 subject, 1 background, 2 object in `box`, 3 object at the
    // point; operation: 0 replace, 1 add, 2 subtract, 3 intersect.
    struct AutomaticSelectionRequest {
        std::uint32_t kind = 0;
        QRect box;
        double point_x = 0.0;
        double point_y = 0.0;
        int operation = 0;
        bool sample_all_layers = true;
        double feather = 0.0;
        bool antialias = true;
    };
    // The engine's matte as the selection, in the run's undo step. The error
    // text, empty on success; nothing changes before the engine answered.
    [[nodiscard]] QString automatic_select(std::int64_t session_id, const AutomaticSelectionRequest& request);
    // The subject matte times the layer's mask, in the run's undo step; the
    // error text, empty on success.
    [[nodiscard]] QString remove_background(std::int64_t session_id, std::uint64_t layer_id, bool sample_all_layers);
    // ---- end of automatic selection members ----

    // ---- perspective members (script_host_perspective.cpp) ----
    // One edit of a perspective canvas over a plane: false, with the message
    // filled, refuses it.
    using PerspectiveEdit = std::function<bool(PerspectiveCanvas&, const PlaneGeometry&, QString&)>;
    // A copy of the session's planes; none without the session.
    [[nodiscard]] std::optional<std::vector<PerspectivePlane>> perspective_planes(std::int64_t session_id) const;
    // False without the session.
    bool set_perspective_planes(std::int64_t session_id, std::vector<PerspectivePlane> planes);
    // The layer's editing input; none unless the session is the current
    // canvas's and the layer an editable 8-bit or 16-bit RGB pixel layer.
    [[nodiscard]] std::optional<PerspectiveLayerInput> perspective_source_pixels(std::int64_t session_id,
                                                                                 std::uint64_t layer_id) const;
    // The layer can take a placement in place: an 8-bit RGBA layer of the current canvas's session.
    [[nodiscard]] bool perspective_layer_can_place(std::int64_t session_id, std::uint64_t layer_id) const;
    // The document flattened without the layer and the layers above it, and
    // those layers alone; two empty images off the current canvas.
    [[nodiscard]] std::pair<PixelBuffer, PixelBuffer> perspective_sample_layers(std::int64_t session_id,
                                                                                std::uint64_t layer_id) const;
    // Runs the edit on a canvas of the layer over the plane of `corners` and
    // writes its result into the layer (or a new layer) in the run's undo
    // step: the id of the layer written. Refusals raise their script error
    // and answer none; an edit that changed nothing answers none and leaves
    // the document alone.
    std::optional<std::uint64_t> perspective_edit(std::int64_t session_id, std::uint64_t layer_id,
                                                  const PlaneQuad& corners, bool into_layer,
                                                  const PerspectiveEdit& edit);
    // ---- end of perspective members ----

    // ---- interface members: the window, its panels and view, form dialogs
    // and the tool palette, as scripts drive them. Setters pump the progress
    // indicator first; refusals are raised as script errors and the
    // operation answers its neutral result. GUI thread only.
    //
    // Refuses "edit.undo", "edit.redo", "file.quit" and every "script." id
    // (false, no message) and every command in a connector run; true after
    // an enabled command's action ran.
    bool run_app_command(const QString& command_id);
    // Every registered command id, sorted by character codes.
    [[nodiscard]] QStringList app_command_ids() const;
    // Restored from maximized or full screen first; 320..8192 by 240..8192.
    void set_window_size(int width, int height);
    // 120..2000, then within what the window leaves for the canvas area.
    void set_side_panel_width(int width);
    // Stays in the status bar until replaced.
    void set_status_message(const QString& message);
    // The nine script names of the panel column's panels, in order.
    [[nodiscard]] static QStringList script_panel_names();
    void expand_side_panel(const QString& name);
    void collapse_side_panel(const QString& name);
    void close_side_panel(const QString& name);
    // {open, front, expanded}; undefined after an unknown name.
    [[nodiscard]] QJSValue side_panel_state(const QString& name);
    // The view of the active canvas. The getters answer 0 (or null) without
    // one; the setters raise "No document is open to zoom." or "... to
    // rotate the view of.". Numbers reach them finite, zooms above 0.
    [[nodiscard]] double view_zoom_percent() const;
    void set_view_zoom_percent(double percent);
    [[nodiscard]] double view_rotation_degrees() const;
    void set_view_rotation_degrees(double degrees);
    [[nodiscard]] QJSValue view_center();
    void set_view_center(QPointF document_point);
    void zoom_view_to(QPointF document_point, double percent);
    // No margin: 10 view pixels.
    void zoom_view_to_rect(const QRectF& rect, std::optional<double> margin);
    void fit_view_on_screen();
    // Stops, for a 32-bit active document only.
    [[nodiscard]] double view_preview_exposure() const;
    void set_view_preview_exposure(double stops);
    // The checkable View commands; an absent command reads unchecked and
    // ignores writes.
    enum class ViewToggle : int { proof_colors = 0, gamut_warning = 1, pixel_grid = 2, painted_pixel_outline = 3 };
    [[nodiscard]] bool view_toggle(ViewToggle toggle) const;
    void set_view_toggle(ViewToggle toggle, bool checked);
    // The whole window without the activity strip; false when not written.
    bool capture_window_to_file(const QString& path);
    // Before a script window opens: the activity strip and the busy indicator go.
    void dismiss_busy_indicator();
    // A modal form built from the description: the values by field key,
    // null when cancelled, undefined after a description error. Unattended
    // runs answer the initial values without showing anything; the options
    // form starts from the run's key=value arguments.
    QJSValue show_form_dialog(const QJSValue& description);
    QJSValue show_options_dialog(const QJSValue& description);
    // {hiddenTools, layout, wheelScroll, ungroupTools, showGearButton,
    // hiddenLayerButtons}; writing checks every name first and applies all
    // or nothing ("toolPalette: unknown value \"%1\".").
    [[nodiscard]] QJSValue tool_palette_state() const;
    void set_tool_palette_state(const QJSValue& state);
    // ---- end of interface members ----

    // ---- script library members (script_host_library.cpp) ----
    // Script ids are paths below the script folders ("Mine/export.js"); each
    // failure writes its "velmor.scripts: " message to `error` (required).
    struct ScriptScan rescan_script_library();
    // The shortcut in portable text; empty without a command or a shortcut.
    [[nodiscard]] QString script_hotkey(const QString& script_id) const;
    // One unreserved key combination, or blank for the default binding.
    bool set_script_hotkey(const QString& script_id, const QString& shortcut, QString* error);
    // Written as UTF-8 inside the user scripts folder, then rescanned.
    bool install_script(const QString& relative_path, const QString& source, QString* error);
    // ---- end of script library members ----

signals:
    void message_emitted(int kind, QString text);
    void painting_progress(QString description);

private:
    friend class ModalWatchdogPause;

    // Gives the run's engine its arguments; everything else was bound when
    // the engine was made.
    void install_bindings(const RunOptions& options);
    // Makes the watchdog and its memory limit; throws std::system_error when
    // its thread cannot be started.
    void start_watchdog();
    // Arms it for an evaluation or a callback, from the memory use of now.
    void arm_watchdog(std::int64_t timeout_ms);
    // An engine with its fixed parts and the record that puts it back.
    struct BoundEngine {
        std::unique_ptr<QJSEngine> engine;
        std::unique_ptr<ScriptEngineReset> reset;
        BoundEngine() = default;
        BoundEngine(const BoundEngine&) = delete;
        BoundEngine& operator=(const BoundEngine&) = delete;
        ~BoundEngine();
    };
    // A new engine with the globals, the API objects, the guards and the
    // bootstrap; null when an address-space cap leaves no room to make one.
    [[nodiscard]] std::unique_ptr<BoundEngine> new_bound_engine();
    // The idle engine put back, or a new one (null as new_bound_engine).
    [[nodiscard]] std::unique_ptr<BoundEngine> take_bound_engine();
    // Calls the callbacks of the run's due timers, for a few milliseconds at
    // a time so that the event loop turns between them.
    void serve_timers();
    // Arms the timers' one Qt timer for the earliest due one; nothing while
    // the run is paused or busy, which wake it when they end.
    void wake_timers();
    // After the script was busy from `begin_ns` (on the timers' clock) until now.
    void timers_after_busy(std::int64_t begin_ns);
    void show_busy_panel();
    [[nodiscard]] bool activity_strip_shows_operation() const;
    [[nodiscard]] bool engine_interrupted() const;
    // Makes `coverage` the selection of the session's canvas in the run's undo
    // step; answers the stop, `gone` when the canvas went meanwhile, or nothing.
    [[nodiscard]] QString select_coverage_in_run_step(std::int64_t session_id, const PixelBuffer& coverage,
                                                      const QString& gone);
    // After a top-level evaluation or a callback returned: a pause taken at
    // rest, the busy indicator ended, and the outcome reported (stopped,
    // stuck with `stuck_message`, or the thrown value). False when it failed.
    bool conclude_evaluation(bool threw, const QJSValue& value, const QString& stuck_message);
    [[nodiscard]] QString resident_memory_refusal(std::int64_t bytes) const;
    // After an exception left the engine during an evaluation or a callback:
    // the run failed with the reason, and its engine is not used again.
    void conclude_escaped_evaluation(const std::exception_ptr& escaped);
    // The script did something a person would call activity: an API call, a
    // message or a result. Timer callbacks alone are not.
    void note_script_activity();
    // A run kept alive only by its timers is stopped after a whole watchdog
    // timeout without activity, as a stuck evaluation is.
    void watch_timer_wait();
    void check_timer_wait();
    void clear_engine_interrupt();
    void set_engine_interrupt();

    MainWindow& window_;
    bool connector_automation_ = false;
    bool attached_client_run_ = false;
    QPointer<McpActivity> activity_strip_;
    bool refreshing_view_ = false;
    bool slow_mode_requested_ = false;
    bool waiting_while_paused_ = false;
    // Counts the pause loop's waits, so that a pump can tell a pause went by.
    std::uint64_t pause_waits_ = 0;
    int api_depth_ = 0;
    std::function<void()> connector_progress_;
    // Guards engine_ (creation, replacement, deletion) and external_interrupt_.
    mutable std::mutex engine_mutex_;
    bool external_interrupt_ = false;
    // Set by the watchdog thread when the process passed a memory line, after
    // it stored the line and the figures of that moment in memory_trip_.
    std::atomic<bool> memory_exceeded_{false};
    ScriptMemoryTrip memory_trip_;
    // The process's memory use when the watchdog was last armed; -1 unknown.
    std::atomic<std::int64_t> memory_at_arm_resident_{-1};
    std::atomic<std::int64_t> memory_at_arm_mapped_{-1};
    // Since the figures above were read.
    QElapsedTimer memory_read_clock_;
    // Work of the editor's for the script (the outermost API calls, pause
    // waits): how many began or ended, how many are open. Read by the
    // watchdog thread, so that what that work makes is not the script's.
    void begin_editor_span() noexcept;
    void end_editor_span() noexcept;
    std::atomic<std::uint64_t> editor_spans_{0};
    std::atomic<int> editor_spans_open_{0};
    // The run's own values: sampled by the watchdog thread while armed, the
    // growth published for the GUI thread.
    ScriptValueGrowth value_growth_;
    std::atomic<std::int64_t> values_grown_{0};
    // An exception went through the engine's frames; it is dropped at the finish.
    bool engine_damaged_ = false;
    QTimer* timer_wait_watch_ = nullptr;
    // Serves the run's script timers; made at the first timer.
    QTimer* timer_dispatch_ = nullptr;
    // The run was paused since the last pass of its timers.
    bool timers_held_paused_ = false;
    // When the timers began to wait for document processing; -1 when they do not.
    std::int64_t timers_processing_since_ns_ = -1;
    QJsonValue result_;
    std::unique_ptr<QJSEngine> engine_;
    // The record of engine_, which evaluates the main script and calls
    // callbacks; dropped before the engine.
    std::unique_ptr<ScriptEngineReset> engine_reset_;
    // The engine between runs; dirty until the last run's changes to it are
    // undone (prepare_engine, in idle time, or the next run's start).
    std::unique_ptr<BoundEngine> idle_engine_;
    bool idle_engine_dirty_ = false;
    // Whether putting the idle engine back also collects its garbage: after
    // a run that grew the process, and after a few that did not.
    bool idle_engine_collect_ = true;
    int runs_since_collection_ = 0;
    std::unique_ptr<ScriptRun> run_;
    // The person's tool (a CanvasTool) while a run's text calls keep the Type tool.
    std::optional<int> persons_tool_;
    bool new_text_on_canvas_ = false;
    bool text_panel_batch_open_ = false;
    std::unique_ptr<GlyphOutlineCache> run_glyph_outlines_;
    bool text_panel_batch_continues_ = false;
    std::unique_ptr<ScriptWatchdog> watchdog_;
    QPointer<QDialog> stop_panel_;
    QPointer<QDialog> stop_confirmation_;
    std::map<std::int64_t, PendingRefresh> pending_refreshes_;
    // Per session id: the newest step this host pushed, until it is finished.
    std::map<std::int64_t, PendingHistoryStep> open_undo_steps_;
    QStringList messages_;
    bool last_run_failed_ = false;
    bool refresh_flush_scheduled_ = false;
    // Per document session; the layers the last state did not list are dropped.
    mutable LayerStateCache layer_state_cache_;
    // While a stroke batch paints, flushes leave the Layers panel's pictures
    // alone and note that they are due; the batch's end refreshes them once.
    bool stroke_batch_running_ = false;
    bool thumbnails_due_ = false;
    bool completion_check_scheduled_ = false;
    // The saves that replaced their file: (member, path as shown).
    std::vector<std::pair<QString, QString>> files_written_;

    // ---- workspace private members (owned by the workspace helper) ----
    struct PreviewCache;
    // One document's composite and last preview image at a time.
    mutable std::shared_ptr<PreviewCache> preview_cache_;
    mutable std::uint64_t preview_composites_made_ = 0;
    // ---- end of workspace private members ----

    // ---- operations private members (owned by the operations helper) ----
    // The layer can take strokes: an unlocked pixel layer of at least three
    // channels that is neither text, smart object nor vector shape.
    [[nodiscard]] bool stroke_target_paintable(std::int64_t session_id, std::uint64_t layer_id) const;
    // ---- end of operations private members ----

    // ---- layers private members (owned by the layers helper) ----
    // ---- end of layers private members ----

    // ---- interface private members ----
    QJSValue run_form_dialog(const QJSValue& description, bool use_run_arguments);
    // The panel id of a script panel name the column holds; "" after raising.
    [[nodiscard]] QString side_panel_id(const QString& name);
    // The canvas of the session shown in the window's current canvas.
    [[nodiscard]] CanvasWidget* active_view_canvas() const;
    // Posted events delivered, then pending ones but user input, so that
    // the canvas has its final size.
    void flush_interface_events();
    // ---- end of interface private members ----

    // ---- vector private members (owned by the paths helper) ----
    // Session id to the path id activate_document_path recorded.
    std::map<std::int64_t, std::uint64_t> targeted_paths_;
    // Made on first use; shared pointers, so that the types may stay incomplete here.
    std::shared_ptr<CustomShapeLibrary> custom_shape_library_;
    // ---- end of vector private members ----

    // ---- vector target private members ----
    // After a vector change: drops the canvas's path point selection, an
    // active document path the document lost (and, for the active session,
    // the targeted path), and a vector mask edit target whose mask is gone.
    void settle_vector_targets(std::int64_t session_id);
    // ---- end of vector target private members ----
};

}  // namespace velmor::ui
