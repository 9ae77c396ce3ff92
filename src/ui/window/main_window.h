#pragma once

// The editor window. One exists per editor process; it owns the open
// documents through its session store, the commands, the canvases' hooks and
// the status bar. Its methods are spread over several source files: this
// folder holds construction, the status bar, command enabling with the
// preview-dialog edit lock, the canvas wiring and the recovery host; the
// document-session operations (lookups, adding, activating, closing, undo
// history, titles) are defined by the session code in src/ui/window/session/.
//
// Neighbours that later code builds (menus, docks, panels, the tool palette,
// the options bar, the start panel) start absent: their pointers stay null
// and every operation here skips what is absent. A registered command whose
// action was destroyed counts as absent too.
//
// GUI thread only.

#include <QColor>
#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QKeySequence>
#include <QList>
#include <QMargins>
#include <QMainWindow>
#include <QPageLayout>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/stroke_patch.h"
#include "core/process/recovery_store.h"
#include "core/vector/text_path.h"
#include "core/vector/vector_path.h"
#include "filters/filter_registry.h"
#include "ui/canvas/artboard_edit_request.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_input_settings.h"
#include "ui/canvas/canvas_path_tools.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/canvas/view_options.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/dialogs/unattended_automation.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/panels/layer_row_options.h"
#include "ui/recovery/document_recovery_coordinator.h"
#include "ui/recovery/recovery_instance_folder.h"
#include "ui/session/selection_snapshot.h"
#include "ui/session/session_history.h"
#include "ui/shell/preferences.h"
#include "ui/tools/tool_palette_customization.h"
#include "ui/window/action_build_context.h"
#include "ui/window/hotkey_registry.h"

class QAction;
class QProgressDialog;
class QActionGroup;
class QToolBar;
class QUrl;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QImage;
class QMouseEvent;
class QKeyEvent;
class QWidgetAction;
class QShowEvent;
class QMenu;
class QListWidgetItem;
class QSplitter;
class QTabWidget;
class QTextCharFormat;
class QTextEdit;
class QTextCharFormat;
class QFont;
class QTimer;
class QFileSystemWatcher;
class QToolButton;
class QDialog;
class QFrame;

namespace velmor {
class CmykProofTransform;
struct PaletteLut;
class CmykWorkingSpace;
struct AdjustmentSettings;
struct BrightnessContrastAdjustment;
struct ColorBalanceAdjustment;
struct ExposureAdjustment;
struct PosterizeAdjustment;
struct ThresholdAdjustment;
enum class ResampleMethod : std::int32_t;
struct ImageTraceResult;
}  // namespace velmor

namespace velmor::ui {

class CanvasWidget;
class DocumentFloatWindow;
struct ToolPaletteCatalog;
struct TextFindOptions;
struct TextReplaceCounts;
struct FindReplaceTextState;
class FindReplaceTextDialog;
struct TextLayerEditorOpening;
struct TextToolSettings;
class DocumentSessionStore;
class ScriptEngineHost;
class SaveProgress;
class ScriptRunControl;
struct ScriptScan;
struct ScriptStroke;
class BrushAutomationLibrary;
struct ScriptFolderEntry;
struct DocumentSession;
struct PdfImportedDocument;
struct PdfImportedImage;
struct MultiPagePdfExportChoice;
struct PaintStrokeHistoryEvent;
struct CanvasInfoState;
class PopupAwareComboBox;
struct PreferencesThemesPage;
class DocumentPathLabel;
class ZoomStatusBar;
class ShapeAppearancePanel;
struct ShapeAppearanceTarget;
class ZoomPercentEdit;
class StatusDocumentInfoLabel;
class StatusSelectionInfoLabel;
class GradientLibrary;
class PatternLibrary;
class BrushTipLibrary;
struct TextParagraphMetrics;
class StartPanel;
class RecentFileList;
class ThemeEffectsOverlay;
class PanelColumn;
struct PanelDefinition;
class LayerListWidget;
struct LayerRowInputs;
class PathsPanel;
class ColorDockPanel;
class PalettePanel;
class AssetLibrary;
class AssetsPanel;
struct CrossDocumentLayerPlacement;
namespace openai {
struct GifFrame;
}
// What a folder export does with names already taken (src/ui/export/folder_export.h).
enum class ExportDocumentsExistingFiles : int;
// Whether divided photos continue a folder's numbering (src/ui/export/divide_photos.h).
enum class DividePhotosExistingFiles : int;

// The property that marks a command as usable without an open document.
inline constexpr const char* kWorksWithoutDocumentProperty = "velmor.worksWithoutDocument";

// Whether the command with this id works without a document: by its property,
// its menu role, a fixed list of ids, an id prefix or its object name.
[[nodiscard]] bool command_works_without_document(const QAction& action, const QString& id);

class MainWindow : public QMainWindow, public UnattendedAutomation {
    Q_OBJECT

public:
    // The move-only guard of the preview-dialog edit lock: constructing it
    // begins the lock, destroying it or release() ends it exactly once.
    class PreviewDialogEditLock {
    public:
        PreviewDialogEditLock() noexcept = default;
        explicit PreviewDialogEditLock(MainWindow* window);
        ~PreviewDialogEditLock();
        PreviewDialogEditLock(PreviewDialogEditLock&& other) noexcept;
        PreviewDialogEditLock& operator=(PreviewDialogEditLock&& other) noexcept;
        PreviewDialogEditLock(const PreviewDialogEditLock&) = delete;
        PreviewDialogEditLock& operator=(const PreviewDialogEditLock&) = delete;

        void release();
        [[nodiscard]] bool active() const noexcept { return window_ != nullptr; }

    private:
        QPointer<MainWindow> window_;
    };

    // What a filter command keeps while its settings dialog previews: the
    // selection-sampling hook re-requests the preview with the dialog's
    // current settings.
    struct PreviewSelectionSession {
        std::function<void()> selection_sampling;
    };

    // The window's implementation of the recovery coordinator's host.
    class RecoveryHostAdapter : public RecoveryHost {
    public:
        explicit RecoveryHostAdapter(MainWindow* owner) noexcept : window(owner) {}
        ~RecoveryHostAdapter() override {}

        [[nodiscard]] bool recovery_busy() const override;
        [[nodiscard]] bool recovery_suppressed_for_automation() const override;
        std::vector<RecoveryJob> collect_recovery_jobs(
            const std::unordered_map<long long, RecoveryMark>& written_marks) override;
        std::optional<RecoveryMark> modified_session_mark(long long session_id) override;
        std::optional<recovery::RecoveryEntry> session_recovery_entry(long long session_id) override;
        bool open_recovered_document(const QString& psb_path, const QString& title, const QString& document_path,
                                     long long* new_session_id) override;
        QString recovered_document_title(const std::string& stored_title) override;
        void report_recovery_folder_unavailable(const QString& folder) override;
        void report_recovery_write_error(const QString& message) override;
        void report_recovery_result(int opened, int failed_to_open, int failed_to_move) override;

        // The sidecar entry of a session: title, and the path only when the
        // session's own file may be written back.
        [[nodiscard]] recovery::RecoveryEntry entry_for(const DocumentSession& session) const;

        MainWindow* window;
    };

    // Loads a recovery copy; nothing when it cannot be read (errors may also
    // be thrown). The default reads the layered PSB file.
    using RecoveredDocumentLoader = std::function<std::optional<Document>(const QString& psb_path)>;

    // Builds the whole window in its timed phases; shows nothing.
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // ---- Document sessions (defined by the session code in src/ui/window/session/).

    // How add_document_session treats the new session: activate it, or add it
    // behind the active document (activated all the same when none is active).
    enum class SessionActivation : int { activate = 0, background = 1 };

    // Whether close_document_session may ask: `ask` puts the save question to
    // a modified session and the children question; `confirmed` closes
    // without either (each child is still closed with `ask`).
    enum class CloseConfirmation : int { ask = 0, confirmed = 1 };

    // Starts a close batch for its lifetime when none is running; inside a
    // running batch it does nothing and the outer batch stays in force.
    class CloseBatchScope {
    public:
        CloseBatchScope(MainWindow& window, std::vector<std::int64_t> ids);
        ~CloseBatchScope();
        CloseBatchScope(const CloseBatchScope&) = delete;
        CloseBatchScope& operator=(const CloseBatchScope&) = delete;

    private:
        MainWindow& window_;
        bool owns_batch_ = false;
    };

    // Saves the session for the save question's Save answer; true when the
    // save was written. Installed by the save commands; without one, Save
    // counts as a failed save and the question is asked again.
    using DocumentSaver = std::function<bool(DocumentSession& session)>;

    [[nodiscard]] DocumentSessionStore& session_store() noexcept { return *session_store_; }
    [[nodiscard]] const DocumentSessionStore& session_store() const noexcept { return *session_store_; }
    [[nodiscard]] CanvasWidget* active_canvas() const noexcept { return active_canvas_; }
    [[nodiscard]] DocumentSession* session_with_id(std::int64_t id);
    // The built-in filters, filled once while the window is constructed.
    [[nodiscard]] const FilterRegistry& filter_registry() const noexcept { return filter_registry_; }
    [[nodiscard]] DocumentSession* session_for_canvas(CanvasWidget* canvas);
    [[nodiscard]] const DocumentSession* session_for_canvas(const CanvasWidget* canvas) const;
    [[nodiscard]] bool has_active_document() const;
    // Both throw std::logic_error without an active session.
    [[nodiscard]] DocumentSession& session();
    [[nodiscard]] const DocumentSession& session() const;
    [[nodiscard]] Document& document();
    [[nodiscard]] const Document& document() const;
    [[nodiscard]] bool session_is_modified(const DocumentSession& session) const;
    void mark_session_modified(DocumentSession& session);
    void set_session_saved(DocumentSession& session);
    void refresh_document_tab_titles();
    void refresh_document_window_title();
    void add_document_session(Document document, const QString& title, const QString& file_path,
                              const QString& history_label, SessionActivation activation,
                              const std::function<void(DocumentSession&)>& on_created);
    void apply_opening_view(DocumentSession& session);
    void activate_document_canvas(CanvasWidget* canvas, const std::function<void()>& progress);
    void activate_document_tab(int index);
    void activate_document_session(DocumentSession& session);
    [[nodiscard]] CanvasWidget* fallback_active_canvas();
    void refresh_document_tab_active_state();
    void update_start_panel_visibility();
    void apply_home_screen_minimum_size();
    // Closing. Every close ends in close_document_session: true when the
    // session was closed (it is destroyed then).
    bool close_document_session(DocumentSession& session, CloseConfirmation confirmation);
    bool confirm_close_session(DocumentSession& session);
    bool maybe_save_session(DocumentSession& session);
    bool close_document_tab(int index);
    bool close_active_document();
    void close_other_document_tabs(int index);
    void close_other_document_sessions(std::int64_t keep_id);
    void close_all_document_tabs();
    [[nodiscard]] std::vector<DocumentSession*> open_smart_object_child_sessions(std::int64_t parent_id) const;
    // ---- Floating document windows (main_window_float_windows.cpp). A
    // canvas moves between its tab and a window of its own without being
    // recreated; floating windows go only through docking or closing.
    void float_document_session(DocumentSession& session);
    void float_active_document();
    void float_all_documents();
    void dock_document_session(DocumentSession& session);
    void dock_active_document();
    void consolidate_all_to_tabs();
    // Floats the tab's session under the cursor and hands the drag to the platform.
    void tear_off_document_tab(int index, QPoint global_position);
    void tile_float_windows();
    void cascade_float_windows();
    // The tab area in global coordinates; the screen's available area when
    // the tab area is under 200 x 150 or the window is minimised.
    [[nodiscard]] QRect document_workspace_global() const;
    [[nodiscard]] bool any_document_floated() const;
    // Called by the floating window.
    bool handle_float_window_close_request(DocumentFloatWindow* window);
    void handle_float_window_activated(DocumentFloatWindow* window);
    void handle_float_window_drag_moved(DocumentFloatWindow* window);
    void show_float_window_context_menu(DocumentFloatWindow* window, QPoint global_position);
    // The band around the tab strip where a dragged floating window docks.
    [[nodiscard]] QRect float_dock_zone_global() const;
    void update_float_dock_highlight(QPoint global_position);
    void set_float_dock_highlight_visible(bool visible);
    // Marks a rectangle of the tab widget as a drop target.
    void show_tab_strip_highlight(const QRect& rect);
    void hide_tab_strip_highlight();
    void maybe_dock_float_at(DocumentFloatWindow* window, QPoint global_position);
    // ---- end of floating document windows
    void set_document_saver(DocumentSaver saver) { document_saver_ = std::move(saver); }
    // Undo history.
    void push_undo_snapshot(const QString& label);
    void push_undo_snapshot(DocumentSession& session, const QString& label, std::uint64_t merge_key);
    void record_history_push(DocumentSession& session, SessionHistory::State state, const QString& label);
    void initialize_session_history(DocumentSession& session, const QString& label);
    void undo();
    void redo();
    // Edit > Cut, Copy, Paste and Paste in Place. While the keyboard focus is
    // inside a colour picker they act on its colour, over the Swatches panel
    // on its colour, with path components chosen on those, else on pixels.
    void copy_selection();
    void cut_selection();
    void paste_clipboard(bool in_place);
    void push_selection_history(DocumentSession& session, const QString& label, SelectionSnapshot selection,
                                bool mergeable);
    void handle_paint_stroke_history_event(CanvasWidget* canvas, const PaintStrokeHistoryEvent& event);
    void update_undo_redo_actions();

    // ---- Automation.
    // Whether prompts and confirmations skip themselves: the window's flag or
    // an unattended script run, but not while a run is held in a manual pause.
    [[nodiscard]] bool unattended_automation() const override;
    // The flag the connector sets for the workspace it owns.
    [[nodiscard]] bool unattended_automation_flag() const noexcept { return unattended_automation_; }
    void set_unattended_automation(bool unattended) noexcept { unattended_automation_ = unattended; }
    // Stroke Path replays strokes through the canvas while this is set.
    [[nodiscard]] bool path_stroke_active() const noexcept { return path_stroke_active_; }
    void set_path_stroke_active(bool active) noexcept { path_stroke_active_ = active; }

    // ---- Script host. The scripting library builds it and registers the
    // factory that makes one for a window (process-wide, GUI thread); the
    // window owns what the factory returns and deletes it first when it goes.
    using ScriptHostFactory = std::function<ScriptRunControl*(MainWindow&)>;
    static void set_script_host_factory(ScriptHostFactory factory);
    // Created by the factory on first use; null while no factory is registered.
    [[nodiscard]] ScriptRunControl* script_run_control();
    // The host when one was created; null otherwise.
    [[nodiscard]] ScriptRunControl* existing_script_run_control() const noexcept;
    // The host as the scripting library's type, created on first use; its
    // Error messages go to show_status_error. Defined with the script host
    // in the scripting library, which callers of these two link.
    [[nodiscard]] ScriptEngineHost* script_engine_host();
    [[nodiscard]] ScriptEngineHost* existing_script_engine_host() const noexcept;
    // The application's own read-only scripts: "scripts" next to the program,
    // else share/velmor/scripts beside its folder; empty when neither exists.
    [[nodiscard]] QString bundled_scripts_directory() const;
    // "VELMOR_USER_SCRIPTS_DIR" when set, else the app data folder's
    // "scripts"; created when missing.
    [[nodiscard]] QString user_scripts_directory() const;
    // One command per script of the scan, with its header's hotkey as the
    // default shortcut; commands of scripts that are gone are removed.
    void refresh_script_commands(const ScriptScan& scan);
    // Scans both script folders again and refreshes the script commands.
    ScriptScan rescan_scripts();
    // Runs the file through the window's host, unless a run is active.
    void run_script_from_menu(const QString& path);
    // The script commands of the last refresh, by command id.
    [[nodiscard]] const QHash<QString, QPointer<QAction>>& script_actions() const noexcept { return script_actions_; }
    // The user's gradient and pattern libraries, in the folders "gradients"
    // and "patterns" beside the user's preference file, created on first use
    // with the window as parent; the gradient library is seeded with the
    // built-in gradients not yet stored once ("gradients/defaultGradientsVersion").
    [[nodiscard]] GradientLibrary& gradient_library();
    [[nodiscard]] PatternLibrary& pattern_library();
    // The patterns the document's layers use but its store lacks or holds as
    // placeholders join it from the pattern library, else the built-in set,
    // and the layers using them are drawn again; no undo step. True when any
    // joined. The second does it for every open document, repainting those
    // changed; under the preview-dialog edit lock it waits for the lock's end.
    bool adopt_library_patterns(Document& document);
    void adopt_library_patterns_in_open_documents();
    // ---- Brush tip library: created on first use with the window as parent;
    // while "brushes/defaultTipsVersion" is below the current version the
    // factory tips are cleaned of duplicates and restored first.
    [[nodiscard]] BrushTipLibrary& brush_tip_library();
    // ---- Saved brushes (main_window_saved_brushes.cpp). The one library of
    // the window, made on first use on the brush tip library and watched on
    // disk every second except while a script runs or a pointer gesture is on.
    [[nodiscard]] BrushAutomationLibrary& brush_automation_library();
    [[nodiscard]] BrushAutomationLibrary* brush_automation_library_if_made() const noexcept {
        return brush_automation_library_;
    }
    // The preset id of the brush last made the working brush.
    [[nodiscard]] const QString& automation_brush_preset_id() const noexcept { return automation_brush_preset_id_; }
    void refresh_automation_brush_presets();
    // Makes the resolved brush the working brush; throws std::invalid_argument
    // "active document" without an active canvas.
    void activate_automation_brush(const ScriptStroke& stroke);
    // A saved or built-in preset as the working brush, in the canvas's colours
    // unless the preset stores its own; throws as the library and activation do.
    void activate_saved_brush_preset(const QString& preset_id);
    // Asks for a name and saves the current brush as a new preset.
    void save_current_automation_brush();
    // The Saved Brushes manager; returns when it is closed (at once when unattended).
    void manage_automation_brush_presets(QWidget* parent);
    // ---- end of brush tip library

    // ---- The floating Shape Appearance window (main_window_shape_appearance_panel.cpp),
    // made on first use and kept until the window goes.
    // Opens (or raises) it; false when it could not open. Nothing when unattended.
    bool edit_active_shape_appearance();
    // Empty while the window can edit; else why not.
    [[nodiscard]] QString shape_appearance_panel_unavailable_reason() const;
    [[nodiscard]] std::optional<ShapeAppearanceTarget> shape_appearance_panel_target();
    // The selection, the document or the tools changed.
    void sync_shape_appearance_panel();
    // Every canvas shows the gradient handles the window asks for.
    void sync_shape_appearance_gradient_handles();
    void hide_shape_appearance_panel_for_shutdown();
    // A colour picker or manager the window opens, as one modal appearance edit.
    void run_shape_appearance_panel_child_dialog(const std::function<bool()>& open_dialog);
    [[nodiscard]] ShapeAppearancePanel* shape_appearance_panel() const noexcept;
    // ---- end of the Shape Appearance window

    // ---- Status bar.
    [[nodiscard]] ZoomStatusBar* zoom_status_bar() const noexcept { return zoom_status_bar_; }
    // Shows the text in the status bar's error style, with no time-out.
    void show_status_error(const QString& text);

    // ---- Preferences (main_window_preferences.cpp).
    // Where the dialog opens: the page shown when it last closed, the first
    // page, or the Hotkeys page with the search text in the shortcut editor.
    enum class PreferencesPage { LastUsed = 0, Application = 1, Hotkeys = 2 };
    // Modal; nothing is stored until OK, which applies every page in one sequence.
    void show_preferences(PreferencesPage page, const QString& search_text = QString());

    // ---- Smart objects (ui/window/smart_objects/main_window_smart_objects.cpp).
    // Each command works on a copy of the document and moves it into the
    // session only after every step succeeded; a failure leaves the document
    // and its history untouched.
    struct SmartObjectPlaceOptions {
        bool linked = false;
        std::optional<double> left;
        std::optional<double> top;
        std::optional<QPointF> center;
        std::optional<double> width;
        std::optional<double> height;
        std::optional<double> scale;
        QString layer_name;
    };
    struct SmartObjectBatchPlacement {
        QStringList placed;    // file names, in order
        QStringList problems;  // error texts, in order
    };
    void place_embedded_file();
    void place_linked_file();
    void place_embedded_file_with_path(const QString& path);
    void place_linked_file_with_path(const QString& path);
    void place_picked_files_as_smart_objects(const QStringList& files, bool linked);
    // All files of one call form one undo step under the label.
    SmartObjectBatchPlacement place_files_as_smart_objects(
        std::int64_t session_id, const std::vector<std::pair<QString, const SmartObjectSource*>>& files,
        const SmartObjectPlaceOptions& options, const QString& undo_label);
    // The new layer's id; on failure none and the error text. `commit` runs
    // once, just before the copy replaces the document; false cancels.
    std::optional<std::uint64_t> place_file_as_smart_object(DocumentSession& session, const QString& path,
                                                            const SmartObjectPlaceOptions& options,
                                                            const std::function<bool()>& commit, QString* error,
                                                            const SmartObjectSource* pre_read);
    [[nodiscard]] std::optional<QPointF> selection_place_center(const DocumentSession& session) const;
    // Re-renders every layer of the document that shows the source from the
    // decoded contents; false at the first layer that fails.
    bool refresh_smart_object_layers_for_source(Document& document, const std::string& source_id,
                                                const QImage& contents, double resolution, bool include_linked,
                                                bool new_placed_ids, std::string_view new_source_id,
                                                const SmartObjectSource* vector_source);
    // The number of layers updated; 0 on failure (with the error text).
    int update_linked_smart_object(DocumentSession& session, std::uint64_t layer_id,
                                   const std::function<bool()>& commit, QString* error);
    int rerender_embedded_smart_object(DocumentSession& session, std::uint64_t layer_id,
                                       const std::function<bool()>& commit, QString* error);
    void update_smart_object_content();
    // After a session that edits a parent's linked file was saved.
    void refresh_external_smart_object_after_save(DocumentSession& session);
    // Re-renders every smart object layer of the session; no undo step.
    void rerender_smart_object_previews(DocumentSession& session);
    // Text layers (children first) whose text transform is more than a
    // translation, drawn again from their text; no undo step, no repaint.
    void rerender_text_layers_through_transforms(DocumentSession& session);
    void rerender_text_layers_through_transforms(Document& document);
    [[nodiscard]] QString linked_smart_object_problem_message(const Document& document, const Layer& layer,
                                                              const QString& base_folder) const;
    // True (after showing why) when the active document's smart filters or
    // unreadable smart objects forbid changing its geometry.
    bool refuse_document_geometry_change();

    // ---- The image service's documents (ui/window/openai/main_window_openai_images.cpp).
    // Plugins > OpenAI Image Tools: the window's one non-modal dialog, raised
    // when it is open already; never shown to an unattended run.
    void open_openai_images_dialog();
    // Sources read the active document and answer null or false with the
    // reason in `error`; writers name their target by session id (and layer
    // id and content revision) and refuse, writing nothing, when it has gone
    // or changed. Output pointers may be null and are written on success.
    [[nodiscard]] QSize openai_canvas_size() const;
    [[nodiscard]] long long openai_target_session_id() const;
    [[nodiscard]] QImage openai_reference_from_active_layer(QString* layer_name, QString* error) const;
    [[nodiscard]] QImage openai_reference_from_visible_image(QString* error) const;
    int add_openai_generated_layers(long long session_id, const QList<QImage>& pictures, const QString& prompt,
                                    bool fit, unsigned long long* new_layer_id);
    bool openai_masked_source(long long* session_id, QRect* region, QImage* picture, QImage* coverage,
                              QString* error, bool edit) const;
    int add_openai_masked_layers(long long session_id, const QList<QImage>& pictures, const QRect& rectangle,
                                 const QImage& mask, double feather, const QString& name,
                                 unsigned long long* new_layer_id);
    bool openai_expand_source(long long* session_id, QSize* canvas, QImage* picture, QString* error) const;
    // -1 when the document has gone or its canvas is no longer `canvas`.
    int add_openai_expanded_layers(long long session_id, const QList<QImage>& pictures, QSize canvas,
                                   const QMargins& margins, const QString& name, unsigned long long* new_layer_id);
    [[nodiscard]] std::optional<unsigned long long> openai_layer_revision(long long session_id,
                                                                          unsigned long long layer_id) const;
    bool openai_replace_layer_pixels(long long session_id, unsigned long long layer_id, unsigned long long revision,
                                     const QImage& picture, unsigned long long* new_revision);
    bool openai_set_layer_mask(long long session_id, unsigned long long layer_id, unsigned long long revision,
                               const QRect& rectangle, const QImage& mask, double feather,
                               unsigned long long* new_revision);
    bool openai_active_layer_region(const QRect& rectangle, long long* session_id, unsigned long long* layer_id,
                                    unsigned long long* revision, QImage* picture, QString* error) const;
    bool openai_write_into_layer(long long session_id, unsigned long long layer_id, unsigned long long revision,
                                 const QRect& rectangle, const QImage& picture, bool push_undo,
                                 unsigned long long* new_revision);
    // Animated GIF files, and frame lists, each opened as a document of one layer per frame.
    int add_openai_animation_documents(const QList<QByteArray>& gifs);
    int add_openai_animation_frame_documents(const QList<QList<openai::GifFrame>>& animations);

    // ---- Relinking, replacing and embedding (ui/window/smart_objects/smart_object_relinks.cpp). Each
    // acts on every layer that shows the active layer's source and gives them one new source.
    void relink_smart_object_contents();
    [[nodiscard]] QString relink_dialog_initial_path() const;
    void relink_smart_object_contents_with_path(const QString& path);
    void replace_smart_object_contents();
    void replace_smart_object_contents_with_path(const QString& path);
    void embed_linked_smart_object();
    // The active linked smart object layer for a command, after selecting the
    // only layer when none is active; null, with the refusal shown, when none.
    [[nodiscard]] const Layer* linked_smart_object_layer_for_command();
    // ---- Missing linked files (ui/window/smart_objects/missing_linked_files.cpp).
    void show_missing_linked_files_dialog(bool on_open);
    // The new file's name when the source was relinked.
    std::optional<QString> relink_missing_smart_object_source(const std::string& source_id, const QString& path);

    // ---- Editing smart object contents (ui/window/smart_objects/smart_object_contents_edit.cpp).
    void open_smart_object_contents();
    void export_smart_object_contents();
    void offer_external_smart_object_edit(const std::string& source_id);
    void prompt_paint_on_smart_object(CanvasWidget* canvas, std::uint64_t layer_id);
    // Writes an embedded child back into its smart object; the save's result.
    bool commit_smart_object_child_session(DocumentSession& child);

    // ---- Contents edited in another application (ui/window/smart_objects/external_smart_object_edits.cpp).
    struct ExternalSmartObjectEdit {
        std::int64_t session_id = 0;
        std::vector<std::string> source_ids;  // oldest first; the last is current
        QString file;
        QString folder;
    };
    // The copy's path when it was written.
    std::optional<QString> start_external_smart_object_edit(DocumentSession& session, const std::string& source_id,
                                                            bool open);
    void external_smart_object_edit_file_changed(const QString& path);
    void apply_pending_external_smart_object_edits();
    bool apply_external_smart_object_edit(const QString& path);
    void stop_external_smart_object_edits_for_session(std::int64_t session_id);
    [[nodiscard]] const std::vector<ExternalSmartObjectEdit>& external_smart_object_edits() const noexcept {
        return external_edits_;
    }

    // ---- Inline text editor (main_window_text_editor.cpp). Each takes the
    // canvas's "inlineTextEditor" and works on the active canvas; without a
    // canvas, with a finished editor or during a relayout they do nothing.
    // Hides the visible layer named by "velmor.editingLayerId" and answers its
    // render bounds; a null rectangle otherwise.
    [[nodiscard]] QRect hide_text_editor_source_layer(QTextEdit& editor);
    void remove_text_editor_preview(QTextEdit* editor);
    void remove_text_editor_transform_overlay(QTextEdit* editor);
    void remove_text_editor_handles();
    // Attach (or, with none, detach) a path or an area given in document
    // coordinates; a transform override that cannot be inverted changes nothing.
    void set_text_editor_path(QTextEdit& editor, const std::optional<TextPathFrame>& frame);
    void set_text_editor_area(QTextEdit& editor, const std::optional<VectorPath>& area);
    // Records a change of the text or its style; the first one ends a
    // source-pixels stand-in.
    void mark_text_editor_changed(QTextEdit* editor);
    // Brings the widget's font, wrapping, size and place in line with the
    // properties at the canvas zoom; `grow` lets point text widen to its content.
    void relayout_text_editor(QTextEdit* editor, bool grow);
    void fit_text_editor_box_height_to_text(QTextEdit* editor, int centre_y);
    void refresh_text_editor_hidden_lines(QTextEdit* editor);
    void set_text_editor_hidden_lines(QTextEdit* editor, bool hidden);
    // ---- Live text preview (main_window_text_editor.cpp).
    // Asks for a preview after a change: at once for auto-repeated keys and
    // extended boxes, else once per burst, 33 ms (200 ms for an expensive
    // style) after its first change.
    void schedule_text_editor_preview(QTextEdit* editor);
    // Decides whether the preview is on and renders, places or removes the
    // "Text Preview" layer now; a canvas waiting on processing retries in 33 ms.
    void update_text_editor_preview(QTextEdit* editor);
    // ---- Text box handles (main_window_text_handles.cpp): eight resize
    // handles, four edge bands and, for a box that may turn, four rotate
    // zones outside its corners, all direct children of the canvas.
    void update_text_editor_handles(QTextEdit* editor);
    // The handle whose square grown by 8 pixels holds the canvas point (the
    // nearest centre wins), else the first band holding it, else null.
    [[nodiscard]] QWidget* text_editor_resize_handle_at(QPoint canvas_point) const;
    bool handle_text_editor_resize_event(QWidget* widget, QTextEdit* editor, QEvent* event);
    // Plain box text of an unwarped layer, not vertical and not a type mask.
    [[nodiscard]] bool text_editor_box_rotatable(const QTextEdit& editor) const;
    // The rotate cursor's angle when the canvas point lies in a rotate zone.
    [[nodiscard]] std::optional<double> text_box_rotate_zone_at(const QTextEdit& editor, QPointF canvas_point) const;
    bool handle_text_box_rotate_event(QTextEdit* editor, QEvent* event);
    void apply_text_box_rotate_drag(QPointF global_position, Qt::KeyboardModifiers modifiers);
    // The move cursor over the editor while Control is held, else the I-beam.
    void apply_text_editor_ctrl_cursor(bool pressed);
    // The event filter's share for the handles: the Control key's cursor,
    // rotate drags, and presses, moves and releases of handles and bands.
    bool route_text_box_handle_event(QObject* watched, QEvent* event);
    // ---- Opening, committing and cancelling the inline text editor
    // (main_window_text_commit.cpp).
    // Where a new text's editor is: on the canvas for a person, or kept off
    // it for a script, which needs the same layout and commit but nothing
    // shown, previewed, focused or mirrored in the text controls.
    enum class TextEditorPresentation : int { on_canvas = 0, off_canvas = 1 };
    // Puts an editor for new text on the canvas at the document point; a
    // valid rect of at least 16 x 16 pixels makes box text.
    void add_text_at(QPoint point, QRect rect, bool interactive, std::optional<VectorPath> area = std::nullopt,
                     std::optional<std::uint64_t> layer_id = std::nullopt,
                     std::optional<TextPathFrame> path = std::nullopt,
                     TextEditorPresentation presentation = TextEditorPresentation::on_canvas);
    void commit_text_editor(QTextEdit* editor, QPoint point, std::optional<std::uint64_t> layer_id);
    void cancel_text_editor(QTextEdit* editor, std::optional<std::uint64_t> layer_id);
    // Each answers whether the active canvas had an editor.
    bool commit_active_text_editor();
    bool cancel_active_text_editor();
    // Commits a pending pixel shape and the editor before a command changes the document.
    void finish_active_text_editor();
    // Removes the provisional layer of new text; its id when one was removed.
    std::optional<std::uint64_t> take_provisional_text_layer(QTextEdit* editor);
    // The selection a type mask's text makes, with the operation 0..3
    // (main_window_type_mask.cpp); answers whether one was made.
    bool apply_type_mask_selection(const Layer& layer, int operation);
    // Character edits on the open editor (main_window_text_format.cpp); each
    // answers whether the editor changed. Lengths are given in points.
    bool apply_text_character_edit(const std::function<bool(QTextEdit&)>& edit);
    bool apply_text_character_leading_to_active_editor(bool auto_leading, double leading_points);
    bool apply_text_character_tracking_to_active_editor(int tracking);
    bool apply_text_character_baseline_shift_to_active_editor(double shift_points);
    bool apply_text_character_glyph_scales_to_active_editor(double horizontal_percent, double vertical_percent);
    bool apply_text_character_faux_bold_to_active_editor(bool on);
    bool apply_text_character_faux_italic_to_active_editor(bool on);
    bool apply_text_character_rotate_roman_to_active_editor(bool on);
    bool apply_text_character_style_to_active_editor(int index, bool on);
    // The orientation the next new text takes, remembered by
    // apply_text_orientation, and the smoothing of new text (0..16).
    [[nodiscard]] bool pending_vertical_text_orientation() const noexcept { return pending_vertical_text_orientation_; }
    [[nodiscard]] int text_anti_alias_mode() const noexcept { return text_anti_alias_mode_; }
    void set_text_anti_alias_mode(int mode) noexcept { text_anti_alias_mode_ = mode < 0 ? 0 : mode > 16 ? 16 : mode; }

private:
    void tear_down_text_editor(QTextEdit* editor);
    [[nodiscard]] double text_points_to_active_editor_units(const QTextEdit& editor, double points) const;
    void install_text_requested_callback(CanvasWidget& canvas);
    bool pending_vertical_text_orientation_ = false;
    int text_anti_alias_mode_ = 3;

public:
    // ---- Opening an existing text layer in the inline editor
    // (main_window_text_open.cpp).
    // True when no confirmation was needed or the user chose "Continue".
    bool confirm_psd_raster_preview_font_substitution(QWidget* parent, const QStringList& missing,
                                                      const QStringList& without_glyphs,
                                                      const QStringList& replacement_lines);
    // Gives the edited layer the visibility and repaints it when that changes it.
    void restore_text_editor_source_layer(QTextEdit* editor, bool visible);
    // Rebuilds the row of the layer in place; the whole list without an id.
    void refresh_text_session_layer_row(std::optional<std::uint64_t> layer_id);
    [[nodiscard]] static bool text_editor_has_changes(const QTextEdit* editor);
    // While set, commits of edited layers join the running batch's undo step
    // and skip their own no-op test.
    bool text_commit_joins_batch_undo_ = false;

private:
    enum class TextLayerOpening { new_text, refused, opened };
    // Whether the call opens the active text layer; refusals report their
    // own status. On opening, `opening` holds the layer's values and
    // `editing_id` its id.
    TextLayerOpening open_text_layer_for_editing(QPoint point, std::optional<std::uint64_t> layer_id,
                                                 const TextToolSettings& defaults,
                                                 TextLayerEditorOpening& opening, std::uint64_t& editing_id);
    // The press in document pixels, to the sub-pixel where the canvas has it.
    [[nodiscard]] QPointF text_open_precise_point(QPoint point) const;
    // The editor properties an opened layer sets beside those of new text.
    void write_opened_text_editor_properties(QTextEdit& editor, const TextLayerEditorOpening& opening,
                                             std::uint64_t editing_id, bool interactive);
    // Puts the layer's text and formats into a new editor; answers the typing format.
    QTextCharFormat fill_opened_text_editor(QTextEdit& editor, const TextLayerEditorOpening& opening,
                                            const QFont& font, const QColor& color, double zoom);
    // Metric scale and transform of an opened layer, after its content.
    void place_opened_text_editor(QTextEdit& editor, std::uint64_t editing_id, TextLayerEditorOpening& opening,
                                  QPointF precise);
    void place_opened_text_caret(QTextEdit& editor, const TextLayerEditorOpening& opening, QPointF precise);
    // The commit of an editor opened on the layer, which exists.
    void commit_edited_text_layer(QTextEdit& editor, std::uint64_t layer_id, QPoint point);

public:
    // ---- end of inline text editor

    // ---- find and replace text members (main_window_text_replace.cpp) ----
    // Replaces every match in the listed text layers of the active document;
    // layers that refuse text edits are counted and left alone. With
    // `push_undo` the whole batch is one "Replace Text" step, without it the
    // batch records no step of its own (a script's run step covers it).
    TextReplaceCounts replace_text_in_layers(const QString& find, const QString& replacement,
                                             const TextFindOptions& options,
                                             const std::vector<std::uint64_t>& layer_ids, bool push_undo);
    // Opens each layer in an unseen inline editor, hands it to `edit` and
    // commits it when `edit` answers true (cancels it otherwise); the number
    // committed. The commits fold into one step, as above.
    int commit_text_layers_in_hidden_sessions(const std::vector<std::uint64_t>& layer_ids, const QString& undo_label,
                                              const std::function<bool(QTextEdit&)>& edit, bool push_undo);
    // The layers the dialog searches, in the layers panel's order.
    [[nodiscard]] std::vector<std::uint64_t> find_replace_text_layers(bool selected_layers_only) const;
    // Selects the next (or previous) match in the inline editor, opening it
    // on the layer of the match and wrapping around; the status text.
    QString find_text_step(const FindReplaceTextState& state, bool forward, bool* found);
    // Replaces the selected match when it is exactly one, then finds the next.
    QString replace_found_text(const FindReplaceTextState& state);
    // Edit > Find and Replace Text...: one dialog per window, brought to the
    // front when open.
    void open_find_replace_text_dialog();
    // Cancels an editor a find step opened and nothing changed; otherwise
    // commits the open text edit.
    void end_text_session_for_find();
    QTextEdit* open_text_session_for_find(std::uint64_t layer_id);
    void select_found_text(QTextEdit& editor, int start, int length);
    [[nodiscard]] FindReplaceTextDialog* find_replace_dialog() const;

private:
    QString find_step_in_editor(const FindReplaceTextState& state, QTextEdit& editor, int position, bool forward);
    QString replace_all_status(const FindReplaceTextState& state);
    QPointer<FindReplaceTextDialog> find_replace_dialog_;
    std::shared_ptr<FindReplaceTextState> find_replace_state_;
    QPointer<QTextEdit> find_text_session_editor_;

public:
    // ---- end of find and replace text members ----

    // ---- missing fonts commands (main_window_missing_fonts.cpp) ----
    // The Missing Fonts dialog for the active document; right after opening
    // it shows only when the preference allows and never unattended.
    void show_resolve_missing_fonts_dialog(bool opening_document);
    // Commits every editable text layer that uses a family under one of the
    // replacement keys, with that family, as one "Resolve Missing Fonts"
    // step; layers refusing text edits are counted in `locked_kept`.
    int resolve_missing_fonts(const QHash<QString, QString>& replacements, int* locked_kept);
    void replace_all_missing_fonts();
    // Re-renders every text layer that has no missing fonts from its text.
    int update_all_text_layers();
    // The number of distinct missing families of the active document.
    [[nodiscard]] int active_document_missing_font_count() const;
    // Asks before a transform keeps stale pixels of text with missing fonts;
    // true to go on (always when unattended or switched off).
    bool confirm_missing_font_transform(const Document& document, const std::vector<std::uint64_t>& layer_ids);
    // The layer the visible inline editor edits, if one is open.
    [[nodiscard]] std::optional<std::uint64_t> live_text_session_layer_id() const;
    // While engaged, opened text layers take their families from this map.
    std::optional<QHash<QString, QString>> pending_font_replacements_;
    // ---- end of missing fonts commands ----

    // Type > Rasterize Type Layer over the selected text layers (groups
    // expanded); refused while layers cannot be rasterized from the window.
    void rasterize_text_layers();
    // Type > Convert to Shape: the selected text layers (groups expanded)
    // become shape layers drawn from their glyph outlines, in one step.
    void convert_text_layers_to_shapes();
    // Type > Create Work Path: the outlines of the selected text layers
    // become the document's work path (replacing its geometry when it exists).
    void create_work_path_from_text();
    // Type > Flip Text on Path: the text of the selected path-text layers moves
    // to the other side of its path, in one step.
    void flip_text_on_path();
    // Enables "typeFlipTextOnPathAction", when the window has one, exactly
    // when the active layer is text on a path whose geometry may change.
    void refresh_flip_text_on_path_action_state();
    // The text layers among the selected ones, groups expanded, each once.
    [[nodiscard]] std::vector<std::uint64_t> text_conversion_targets() const;

    // ---- Interface language: a registered callback runs once at once and
    // again whenever the language changes; an empty one is ignored.
    void register_retranslation(std::function<void()> callback);
    // Re-applies every translated text of the window; runs on each language change.
    void retranslate_ui();
    // The bound translation of the window and of every descendant object.
    void retranslate_bound_children();

    // ---- Commands of the window (main_window_actions.cpp).
    // The construction pass of every command; once, from the constructor.
    void create_actions();
    // One command by the action recipe: made in `menu` (the window's own
    // actions when null) with its bound translated text, object name and
    // command id with default keys, `triggered` running `command` on the GUI
    // thread while the window lives, and registered as a document action when
    // the recipe says so. A duplicate id throws std::logic_error.
    QAction* add_recipe_action(QMenu* menu, const ActionRecipe& recipe, std::function<void()> command);
    // Binds the texts of the actions and bars made without binding.
    void bind_action_translations(ActionBuildContext& context);

    // ---- Command enabling and the preview-dialog edit lock.
    void update_document_action_state();
    // Switches the current canvas into or out of Quick Mask mode.
    void toggle_quick_mask_mode();
    // The Quick Mask action's check, the colour buttons and the document actions follow the current canvas.
    void refresh_quick_mask_ui();
    [[nodiscard]] bool preview_dialog_edit_locked() const noexcept { return preview_lock_depth_ > 0; }
    // Shows "Finish the open dialog before editing the document"; answers true.
    bool show_preview_dialog_edit_lock_message();
    [[nodiscard]] PreviewDialogEditLock lock_preview_dialog_edits();

    // ---- New adjustment layers: the menu entries, the commands, and the
    // layer with its temporary preview while the kind's dialog is open.
    void populate_new_adjustment_layer_menu(QMenu* menu, const QString& prefix);
    void new_brightness_contrast_adjustment_layer();
    void new_color_balance_adjustment_layer();
    void new_invert_adjustment_layer();
    void new_posterize_adjustment_layer();
    void new_threshold_adjustment_layer();
    void new_exposure_adjustment_layer();
    void new_channel_mixer_adjustment_layer();
    void new_photo_filter_adjustment_layer();
    void new_color_lookup_adjustment_layer();
    void new_selective_color_adjustment_layer();
    // Adds the layer unless `always` is false and the settings change nothing.
    void apply_color_balance_adjustment(const ColorBalanceAdjustment& settings, bool always);
    void apply_posterize_adjustment(const PosterizeAdjustment& settings, bool always);
    void apply_threshold_adjustment(const ThresholdAdjustment& settings, bool always);
    void apply_exposure_adjustment(const ExposureAdjustment& settings, bool always);
    void apply_brightness_contrast_adjustment(const BrightnessContrastAdjustment& settings, bool always);
    // One undo step "%1 adjustment layer": the layer above the first selected
    // or active layer, made active. Nothing without a canvas.
    void create_adjustment_layer(const QString& label, const AdjustmentSettings& settings);
    // Canvas-sized, masked to the selection's bounding box when there is one.
    [[nodiscard]] Layer build_adjustment_layer(const QString& name, const AdjustmentSettings& settings);
    // Shows, updates or removes the preview layer; never an undo step.
    void update_adjustment_layer_preview(const QString& name, const AdjustmentSettings& settings, bool show,
                                         std::optional<std::uint64_t>& preview_id,
                                         std::optional<std::uint64_t> restore_id);
    void remove_adjustment_layer_preview(std::optional<std::uint64_t>& preview_id,
                                         std::optional<std::uint64_t> restore_id);
    void begin_preview_dialog_edit_lock();
    void end_preview_dialog_edit_lock();
    [[nodiscard]] bool document_action_enabled_during_preview_lock(const QAction* action) const;
    void prepare_preview_selection_sampling();
    // True, with a status message, while the active canvas transforms.
    bool refuse_layer_dialog_during_transform();
    void register_document_action(QAction* action);
    void unregister_document_action(QAction* action);
    void register_tool_action(QAction* action);
    void register_document_widget(QWidget* widget);
    void register_hotkey(QAction* action, const QString& id, const QList<QKeySequence>& shortcuts,
                         const QString& category);
    void register_hotkey(QAction* action, const QString& id, const QKeySequence& shortcut, const QString& category);
    // The registered command's action; null when the id is unknown or its action is gone.
    [[nodiscard]] QAction* registered_action(const QString& id) const;
    [[nodiscard]] HotkeyRegistry& hotkeys() noexcept { return hotkeys_; }
    [[nodiscard]] const HotkeyRegistry& hotkeys() const noexcept { return hotkeys_; }
    void refresh_convert_for_smart_filters_action_state();
    [[nodiscard]] CanvasWidget* preview_lock_canvas() const;
    // Set by a filter command around its preview dialog; null when none.
    void set_preview_selection_session(PreviewSelectionSession* session) noexcept {
        preview_selection_session_ = session;
    }
    [[nodiscard]] PreviewSelectionSession* preview_selection_session() const noexcept {
        return preview_selection_session_;
    }
    // Set by the filter library dialog while it is open: the layers list stays
    // usable for visibility during the lock.
    void set_layer_visibility_allowance(bool allowed) noexcept { layer_visibility_allowance_ = allowed; }

    // ---- Canvas wiring.
    // Names a new canvas, copies the window's tool options into it and
    // installs its hooks; called once per canvas by the session code.
    void configure_canvas(CanvasWidget* canvas);
    // The size of new text whose size is automatic, in pixels.
    [[nodiscard]] int automatic_text_size_px(std::optional<int> limit) const;

    // ---- Text commands (main_window_text_commands.cpp): the placeholder
    // paragraph, appending to every text layer, reopening a layer in the
    // inline editor and the Control-move of a text layer with the Type tool.
    // The fixed Latin paragraph of Type > Paste Lorem Ipsum, 445 characters.
    [[nodiscard]] static const QString& lorem_ipsum_text();
    // Into the open editor at its cursor; else appended to the selected text
    // layers; else as new box text in the middle of the view, committed.
    void paste_lorem_ipsum();
    // Opens every text layer (parents before children, pixel-locked ones
    // skipped) in the editor, types the text at its end and commits it;
    // answers how many layers received it.
    int cli_append_text_to_text_layers(const QString& text);
    // Opens the inline editor on the text layer with all its text selected.
    void edit_text_layer(std::uint64_t layer_id);
    // Reopens the layer with the caret's anchor and position, clamped to its text.
    void resume_text_editing(std::uint64_t layer_id, std::pair<int, int> selection);
    // Gives the keyboard back to an open, unfinished, visible editor.
    void return_keyboard_to_text_editor();
    // Type > Warp Text...: commits an open editor, runs the dialog on the
    // active text layer and reopens the editor with its selection.
    void request_warp_text_dialog();
    // True when the dialog was shown.
    bool run_warp_text_dialog_on_active_layer();
    // The options bar's Tab, arrow, Escape and Return rules; true when the event is consumed.
    bool handle_options_bar_focus_event(QObject* watched, QEvent* event);
    // To the live text editor, else the active canvas; without one the bar's focus is cleared.
    void return_keyboard_from_options_bar();
    // A left press with Control and the Type tool on the canvas or inside
    // it; true when the press was taken.
    bool handle_text_ctrl_move_press(QWidget* widget, const QMouseEvent& event);
    // The active layer, then the selected ones: the text layers whose pixels
    // are not locked, each once.
    [[nodiscard]] std::vector<std::uint64_t> text_character_target_layer_ids() const;
    // Opens each target layer, runs the edit on its editor and commits it,
    // all in one undo step; answers whether any layer took the edit.
    bool apply_text_edit_to_target_layers(const std::function<bool(QTextEdit&)>& edit);
    [[nodiscard]] bool text_character_batch_active() const noexcept { return text_character_batch_active_; }

protected:
    // Presses on the canvas and its children reach the text move first.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool text_character_batch_active_ = false;
    QPointer<QDialog> text_character_dialog_;
    QPointer<QDialog> text_paragraph_dialog_;
    int text_color_debounce_generation_ = 0;
    // What the bar's layer sync and toggles last showed, so an unchanged layer is not shown again.
    QString text_options_layer_sync_key_;
    QString text_toggles_sync_key_;
    QPointer<QTextEdit> text_selection_extension_editor_;
    int text_selection_extension_anchor_ = 0;
    // A rotate drag of the text box, from the press in a zone to the release.
    struct TextBoxRotateDrag {
        QPointer<QTextEdit> editor;
        std::array<double, 6> start{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};  // xx xy yx yy tx ty
        QPointF centre;
        double start_angle = 0.0;
        double base_angle = 0.0;
        bool changed = false;
    };
    std::optional<TextBoxRotateDrag> text_box_rotate_drag_;

public:
    // ---- end of text commands

    // ---- Recovery.
    void start_document_recovery();
    void apply_recovery_preferences();
    [[nodiscard]] bool recovery_busy() const;
    [[nodiscard]] QString recovery_directory() const;
    [[nodiscard]] std::vector<recovery::RecoveryEntry> list_recovery_entries() const;
    [[nodiscard]] std::vector<OrphanedRecoveryFolder> list_orphaned_recovery() const;
    QStringList write_recovery_now(bool wait);
    std::vector<long long> recover_orphaned_documents();
    int discard_orphaned_recovery();
    void discard_recovery_for_session(long long session_id);
    void discard_recovery_folder_for_forced_exit();
    [[nodiscard]] bool any_canvas_interaction_active() const;
    [[nodiscard]] bool document_processing_wait_active() const;
    [[nodiscard]] DocumentRecoveryCoordinator* recovery_coordinator() const noexcept { return recovery_coordinator_; }
    // Opens a recovery copy as a new, modified session. The stored path came
    // from a sidecar and is not trusted: it is kept for display only, so the
    // first Save becomes Save As.
    bool open_recovered_document(const QString& psb_path, const QString& title, const QString& document_path,
                                 long long* new_session_id);
    // An empty loader restores the default.
    void set_recovered_document_loader_for_testing(RecoveredDocumentLoader loader);

    // Counts a document-processing operation (a background save among them).
    void begin_document_processing() noexcept { ++document_processing_count_; }
    void end_document_processing() noexcept {
        if (document_processing_count_ > 0) --document_processing_count_;
    }

    // ---- Construction state read by later code.
    [[nodiscard]] bool stroke_patch_history_enabled() const noexcept { return stroke_patch_history_; }
    [[nodiscard]] bool gegl_scan_deferred() const noexcept { return gegl_scan_deferred_; }
    [[nodiscard]] double toolbar_icon_factor() const noexcept { return toolbar_icon_factor_; }
    [[nodiscard]] QTabWidget* document_tabs() const noexcept { return document_tabs_; }
    // The theme effects overlay over the document area, or null.
    [[nodiscard]] ThemeEffectsOverlay* theme_effects_overlay() const;
    // Whether the window draws its own frameless title bar; this build keeps
    // the desktop's frame.
    [[nodiscard]] static constexpr bool use_custom_window_chrome() noexcept { return false; }
    // ---- Theming (main_window_theme_extras.cpp).
    // Re-styles this window and every other top-level window in six traced phases.
    void apply_color_scheme();
    // The Theme menu from the commands theme scripts added.
    void rebuild_theme_menu();
    // The trust prompt; true only when the person chose Allow.
    [[nodiscard]] static bool confirm_theme_scripts(QWidget* parent, const QString& theme_name);
    // The Colors and Themes page into the Preferences dialog's page layout;
    // the style function dresses each group frame (themes/main_window_preferences_themes.cpp).
    [[nodiscard]] PreferencesThemesPage build_preferences_themes_page(QDialog* dialog, QVBoxLayout* layout,
                                                                      const std::function<void(QFrame*)>& style);
    // Asks once the host waits for a decision, unless unattended or hidden.
    void ask_theme_script_trust();
    void show_theme_splash(const QImage& image, int milliseconds);
    void refresh_theme_cursors();
    [[nodiscard]] bool start_screen_showing() const;

    // ---- operations members (owned by the operations helper) ----
    // How save_document_to_path treats questions and the session.
    struct SaveToPathPolicy {
        // The caller accepted that layers are flattened: no flatten and no
        // PDF layer question.
        bool flatten_confirmed = false;
        // Nothing is asked, as in an unattended window.
        bool no_prompts = false;
        // A copy: the session keeps its path, title and modified state.
        bool as_copy = false;
        // Asked before the write and just before the new file replaces the
        // old one (on the thread that writes): true gives the save up and
        // leaves the old file as it was. Once replaced, the save is complete.
        std::function<bool()> cancelled;
    };
    // Why save_document_to_path wrote nothing.
    struct SaveToPathReport {
        bool cancelled = false;  // given up before the old file was touched
        QString reason;          // the failure's message, with the system's reason where there is one
        std::vector<std::string> notes;  // a written file's notes, UTF-8, as the status bar names them
    };
    // File > Save: the active session goes to its own file, or to Save As
    // when it cannot be written there. "No document" without one.
    bool save_document();
    // File > Save As: the file dialog "saveAsFileDialog", the loss questions
    // of the chosen format, then save_document_to_path. False when cancelled
    // or when the document stopped being the active one under a dialog.
    bool save_document_as();
    // The one road to a named file: asks about each loss of the format in a
    // fixed order (nothing with `no_prompts` or in an unattended window),
    // settles the options (none: remembered or default ones), adds personal
    // metadata and writes through the save coordinator. Success shows
    // "Saved ..." in the status bar; a failed write shows "saveFailedMessageBox",
    // or prints "Save failed: <message> (<path>)" on standard error when
    // nothing may be asked. False when nothing was written.
    bool save_document_to_path(QString path, std::optional<struct ImageSaveOptions> options,
                               SaveToPathPolicy policy, SaveToPathReport* report = nullptr);
    // The title of a duplicate of the session's document: its stem (the
    // title without a Photoshop or image extension) with " copy" or
    // " copy <n>" that no open document uses, then that extension.
    [[nodiscard]] QString duplicate_document_title(const DocumentSession& session) const;
    // "flattenLayersMessageBox": true for Save.
    bool confirm_flatten_layers_for_save(const QString& extension);
    // The stored "saveOptions/pdfLayerPolicy", else (when asking is allowed)
    // "pdfLayersMessageBox": true keeps layers editable, false flattens,
    // nothing cancels. Without a stored choice and without asking: flatten.
    std::optional<bool> resolve_pdf_layer_choice(bool exporting, bool may_ask);
    // "cmykProofSaveDialog" unless switched off; may change the black-ink switch.
    bool confirm_cmyk_proof_save(const QString& extension, struct ImageSaveOptions& options);
    // Offers the stored name, copyright and data-mining choice for the
    // active document's file information before a save to a format that
    // carries metadata; true when the file information changed.
    bool add_personal_metadata_for_save(const QString& extension, bool quiet);
    // ---- Opening files (the open road: command, path, batches, progress).
    enum class OpenExisting : int { Activate = 0, OpenAgain = 1 };
    enum class PdfOpen : int { AllowViewer = 0, ImportOnly = 1 };
    enum class TemplateOpen : int { AsUntitled = 0, AsFile = 1 };

    // The delayed, throttled progress of a longer open step; one lives on
    // the stack of the step it reports for, the innermost one is the
    // window's current progress. GUI thread only.
    class OpenProgress {
    public:
        // A negative delay means open_progress_delay_ms.
        OpenProgress(MainWindow& window, QString title_pattern, QString name, QString object_name, int delay_ms = -1);
        ~OpenProgress();
        OpenProgress(const OpenProgress&) = delete;
        OpenProgress& operator=(const OpenProgress&) = delete;

        void set_step(const QString& text, int index, int count);
        // Synchronises the dialog and processes events for at most 15 ms,
        // user input only while a cancellable dialog is visible.
        void pump();
        // pump, at most once every 32 ms.
        void pump_throttled();
        void set_cancellable(bool cancellable);
        [[nodiscard]] bool cancelled() const noexcept { return cancelled_; }
        [[nodiscard]] bool visible() const;
        void show_now() noexcept { delay_ms_ = 0; }

    private:
        void synchronise_dialog();

        MainWindow& window_;
        QString title_pattern_;
        QString name_;
        QString object_name_;
        QString step_text_;
        int step_index_ = 0;
        int step_count_ = 0;
        int delay_ms_ = 0;
        QElapsedTimer shown_timer_;
        QElapsedTimer pump_timer_;
        QPointer<QProgressDialog> dialog_;
        OpenProgress* previous_ = nullptr;
        bool cancellable_ = false;
        bool cancelled_ = false;
    };
    struct OpenProgressStats {
        QList<QString> dialogs;  // object names of the dialogs that appeared
        std::int64_t first_value = 0;
        std::int64_t second_value = 0;
        QList<QString> steps;
    };
    [[nodiscard]] OpenProgress* current_open_progress() const noexcept { return current_open_progress_; }
    [[nodiscard]] const OpenProgressStats& open_progress_stats() const noexcept { return open_progress_stats_; }
    [[nodiscard]] static int open_progress_delay_ms();
    // A negative value restores the 400 ms default.
    static void set_open_progress_delay_ms(int delay_ms);

    // The File > Open command: the open dialog, then one batch of opens.
    void open_document();
    // Revert, reload, reopen and rename (src/ui/window/main_window_revert.cpp).
    // A session can revert when it has a path of an openable kind and edits
    // no smart object's contents.
    [[nodiscard]] bool session_can_revert(const DocumentSession& session) const;
    [[nodiscard]] bool active_document_can_revert() const;
    void refresh_revert_action();
    // The file's stamp differs from the session's and the file can be read.
    [[nodiscard]] bool session_file_changed_on_disk(const DocumentSession& session) const;
    // The first session of the same file whose stamp matches the file now.
    [[nodiscard]] DocumentSession* session_matching_disk(const DocumentSession& session);
    [[nodiscard]] bool changed_file_prompt_allowed() const;
    // "changedFileMessageBox": Reload replaces the session by a fresh open.
    void ask_to_reload_changed_file(std::int64_t session_id);
    // Opens the file again as a new session in the old tab's place and closes
    // the old one; false (the old one untouched) when the open gave nothing.
    bool replace_session_with_its_file(std::int64_t session_id);
    void revert_active_document();
    // Loads the file into the same session, tab and id, as saved.
    void reopen_document_session(DocumentSession& session);
    void rename_document_file(std::int64_t session_id);
    void adopt_renamed_document_path(const QString& old_path, const QString& new_path);
    // File > Open Folder (src/ui/window/main_window_open_folder.cpp): every
    // supported image of the folder, the first in front; the number added.
    void open_folder();
    int open_folder_path(const QString& folder);
    // The one road from a path to an open session. Never throws: failures
    // end in one message (a box, or a line on standard error unattended).
    void open_document_path(const QString& path, OpenExisting existing, PdfOpen pdf, TemplateOpen templates);
    void begin_open_batch() noexcept { ++open_batch_depth_; }
    void end_open_batch();
    // Runs the prompt after the current event, or holds it while a batch runs.
    void run_or_hold_open_prompts(std::int64_t session_id, std::function<void()> prompt);
    // Always false: there is no separate PDF viewer in this build.
    bool open_pdf_viewer(const QString& path);
    // Affinity image layers (src/ui/window/open/af_image_layers.cpp): whether the
    // open should end with the question; the "afImageLayersMessageBox"
    // question itself (true: convert; never shown unattended); the stored
    // choice applied, asking when it says so; the conversion.
    [[nodiscard]] bool af_image_layers_question_pending(const Document& document) const;
    bool ask_af_image_layers_conversion(std::uint64_t count);
    void maybe_convert_af_image_layers(Document& document);
    void convert_af_image_layers(Document& document);
    // Imported documents beyond the first (src/ui/window/open/imported_page_sessions.cpp):
    // each page a background session "<file> - <page>" behind the
    // "pdfPagesProgressDialog", the session active before made active again;
    // with a depth, each page converted first. Colour mode 2 puts the pages in
    // CMYK Proof, 3 asks for a palette (not available: a note). The images of a
    // PDF: modified pathless sessions, the first active with the notes.
    void finish_imported_pdf_document(Document& document, int color_mode, BitDepth depth, QList<QString>& notes);
    void open_extra_imported_page_sessions(const QString& file_name, std::vector<PdfImportedDocument> pages,
                                           int color_mode, std::optional<BitDepth> depth, QList<QString>& notes);
    void open_imported_pdf_images(const QString& path, std::vector<PdfImportedImage> images,
                                  QList<QString> notes);
    // Why the last open_document_path failed; empty after one that succeeded.
    [[nodiscard]] const QString& last_open_failure() const noexcept { return last_open_failure_; }
    // The format defaults with the active document's per-document overrides.
    [[nodiscard]] struct ImageSaveOptions image_save_defaults_for_document() const;
    // Confirmed options: loop counts into the active document, the rest the new stored defaults.
    void persist_image_save_defaults(const struct ImageSaveOptions& options);
    // Empty on success, else the refusal text.
    QString set_session_cmyk_proof(DocumentSession& session, bool on);
    // The Image > Mode command for the active document; reports in the status bar.
    void set_document_cmyk_proof(bool on);
    // Rebuilds the proof transforms and gives every canvas its own.
    void refresh_proof_display(bool announce);
    // The session's proof when it is in CMYK Proof, else the view proof.
    [[nodiscard]] std::shared_ptr<const CmykProofTransform> proof_transform_for(const CanvasWidget* canvas) const;
    [[nodiscard]] const std::shared_ptr<const CmykProofTransform>& view_proof_transform() const noexcept {
        return view_proof_transform_;
    }
    [[nodiscard]] std::int64_t next_palette_revision() noexcept { return ++palette_revision_; }
    // ---- The document palette and the indicators that follow it
    // (src/ui/window/color_panel/main_window_palette.cpp). Displayed: the palette-
    // editing record's colours and names when present, else the stored
    // palette's; empty without a document.
    [[nodiscard]] std::vector<RgbColor> displayed_palette_colors() const;
    [[nodiscard]] std::vector<std::string> displayed_palette_names() const;
    // Starts the 400 ms compliance timer while palette editing is active, stops it otherwise.
    void schedule_palette_compliance_check();
    // Brings the Palette panel, the pickers, the mode marks, the chip, the wells,
    // the depth actions and the HDR controls in step with the active document.
    void refresh_palette_panel();
    void run_palette_compliance_check();
    void refresh_palette_mode_chip();
    void refresh_hdr_exposure_control();
    // Groups are entered, adjustment layers skipped; every other layer with pixels is tested.
    [[nodiscard]] static bool layers_are_palette_clean(const std::vector<Layer>& layers, const PaletteLut& lut);
    [[nodiscard]] bool palette_compliant() const noexcept { return palette_compliant_; }
    [[nodiscard]] ColorDockPanel* color_dock_panel() const noexcept { return color_panel_; }
    [[nodiscard]] PalettePanel* palette_panel() const noexcept { return palette_panel_; }
    // Assets: layers kept as asset files in the background, placed back into documents.
    [[nodiscard]] AssetLibrary* asset_library() const noexcept { return asset_library_; }
    [[nodiscard]] AssetsPanel* assets_panel() const noexcept { return assets_panel_; }
    // Waits for every background asset write and enters it; part of closing.
    void finish_pending_asset_writes();
    void add_selected_layers_to_assets();
    // How many assets were queued: one per root layer.
    int add_layers_to_assets(DocumentSession& session, const std::vector<std::uint64_t>& layer_ids);
    void place_assets_in_active_document(const QStringList& asset_ids);
    // True when layers were placed, in one undo step.
    bool place_assets(const QStringList& asset_ids, qint64 session_id, const CrossDocumentLayerPlacement& placement);
    // Asset drags over canvases and document tabs; true when the event was taken.
    bool handle_asset_drag_event(QObject* watched, QEvent* event);
    // Palette commands: each change is one undo step and ends in refresh_palette_panel.
    void set_document_palette(std::vector<RgbColor> colors, const QString& undo_label, const QString& message,
                              std::vector<std::string> names);
    void apply_palette_entry_name(int index, const QString& name);
    void rename_palette_entry(int index);
    void apply_palette_entry_color(int index, RgbColor color, bool remap, const QString& undo_label);
    void edit_palette_entry(int index);
    void swap_palette_entries(int a, int b);
    void copy_selected_palette_color();
    void paste_clipboard_color_to_palette();
    void add_palette_entry_from_foreground();
    void remove_palette_entry(int index);
    void extract_palette_from_image();
    void load_palette_from_file();
    void save_palette_to_file();
    // Image > Mode conversions (src/ui/window/color_panel/main_window_image_modes.cpp).
    void convert_document_to_indexed();
    void convert_document_to_rgb();
    void snap_layer_to_palette();
    void snap_image_to_palette();
    void convert_document_bit_depth(BitDepth depth);
    void convert_document_to_profile();
    // ---- Recent files and folders (src/ui/window/main_window_recent.cpp):
    // the lists of the shared recent-history file, hidden of entries the
    // last check found gone. Every change is a locked update of the file.
    void add_recent_file(const QString& path);
    void add_recent_folder(const QString& path);
    // Entries naming the old file (letter case ignored) take the new path in place.
    void replace_recent_file(const QString& old_path, const QString& new_path);
    void remove_recent_path(const QString& path, bool folders, bool rebuild_menu);
    void clear_recent_files();
    void clear_recent_folders();
    void load_recent_files();
    void load_recent_folders();
    void set_recent_files_from_stored(QList<QString> stored);
    void set_recent_folders_from_stored(QList<QString> stored);
    // True when either stored list changed.
    bool reload_recent_history();
    // Rebuilds stale menus, then checks (at once when another process changed the lists).
    void refresh_recent_history();
    // At most one check runs; unforced ones at most every 30 s.
    void schedule_recent_history_check(bool force);
    void open_recent_document(const QString& path);
    void open_recent_folder(const QString& path);
    // Paths of the open sessions that have one, in session order.
    [[nodiscard]] QList<QString> open_file_paths() const;
    void refresh_recent_open_marks();
    [[nodiscard]] const QList<QString>& recent_files() const noexcept { return recent_files_; }
    [[nodiscard]] const QList<QString>& recent_folders() const noexcept { return recent_folders_; }
    [[nodiscard]] const QList<QString>& stored_recent_files() const noexcept { return stored_recent_files_; }
    [[nodiscard]] const QList<QString>& stored_recent_folders() const noexcept { return stored_recent_folders_; }
    [[nodiscard]] bool recent_history_check_running() const noexcept { return recent_check_running_; }
    // ---- Recent menus (src/ui/menus/recent_files_menus.cpp): numbered items
    // with ranged submenus, or a filter field over a list where the menu bar
    // is not native; every entry has a context menu.
    struct RecentListMenu {
        QMenu* menu = nullptr;
        QWidgetAction* filter_action = nullptr;
        QLineEdit* filter_edit = nullptr;
        RecentFileList* list = nullptr;
        bool folders = false;
    };
    void rebuild_recent_files_menu();
    void rebuild_recent_folders_menu();
    bool build_recent_list_menu(RecentListMenu& entry, QMenu* menu);
    [[nodiscard]] const QList<QString>& recent_list_paths(const RecentListMenu& entry) const;
    void apply_recent_list_filter(RecentListMenu& entry, const QString& text, int keep_row);
    bool handle_recent_list_filter_key(RecentListMenu& entry, QKeyEvent& event);
    void open_recent_list_path(const RecentListMenu& entry, const QString& path);
    void configure_recent_files_context_menu(QMenu* menu);
    void show_recent_file_context_menu(QMenu* menu, const QPoint& point);
    void show_recent_path_context_menu(QWidget* anchor, QMenu* owner, const QString& path, bool folders,
                                       const QPoint& global_pos);
    [[nodiscard]] const RecentListMenu& recent_files_list_menu() const noexcept { return recent_files_list_menu_; }
    [[nodiscard]] const RecentListMenu& recent_folders_list_menu() const noexcept {
        return recent_folders_list_menu_;
    }
    // Whether the recent menus count the menu bar as native (plain items);
    // empty asks the menu bar. For tests on platforms without native menus.
    static void set_native_menu_bar_for_testing(std::optional<bool> native);
    // True when the main window's filter took a recent menu's event.
    bool handle_recent_menu_event(QObject* watched, QEvent* event);
    // Runs one write step of a save or export and returns when it finished;
    // what the step throws comes out after the clean-up. With progress shown
    // (and an attended window) the document-processing wait is held for the
    // run, the step runs on a thread of its own when asked, and after
    // "VELMOR_SAVE_PROGRESS_DELAY_MS" (400 ms) a window-modal
    // "saveProgressDialog" follows its reports while the GUI thread processes
    // events other than user input, 15 ms at a time. Otherwise the step runs
    // at once on the calling thread. `path` only names the file shown.
    void run_save_write(const QString& path, bool run_on_worker, bool show_progress,
                        const std::function<void(SaveProgress&)>& write);
    // The ending of every export: the message stays in the status bar, the
    // theme event "export-done" is raised and,
    // when asked, the written file or folder is shown in the file browser.
    void finish_file_export(const QString& message, bool reveal, const QString& path, bool is_file);
    // A file is shown selected in its folder (the desktop's file manager over
    // D-Bus, else its folder is opened); a folder is opened. A missing one is
    // reported in the status bar.
    void reveal_path_in_file_explorer(const QString& path, bool is_file);
    // Replaces the opening of folders through the desktop services; an empty
    // function restores it. For tests, which must start no file browser.
    using FolderOpener = std::function<void(const QUrl&)>;
    static void set_folder_opener_for_testing(FolderOpener opener);
    // ---- end of operations members ----

    // ---- export members (owned by the export helper, src/ui/window/export/) ----
    // The exports write copies: the document's path, modified state and
    // history never change. Each remembers the active session before its
    // first dialog and ends silently when another (or none) is active after
    // one; Cancel ends silently; a failed write shows "exportFailedMessageBox"
    // ("importFailed" boxes for imports: "openFailedMessageBox").
    // File > Export > Flat Image: any flat format, SVG or a one-layer PSD.
    void export_flat_image();
    // Export for Web on the format and mode of `opening` when given.
    void export_for_web(const struct WebExportOpening* opening);
    void export_for_web() { export_for_web(nullptr); }
    // Layers as Animated GIF, WebP and PNG: Export for Web opened on the
    // animated format, or a box when no layer would be a frame.
    void export_animated_gif();
    void export_animated_webp();
    void export_animated_png();
    // Every (or every visible) top-level layer, alone, as a numbered or
    // named file of one folder.
    void export_image_sequence();
    // One PDF whose pages are the canvas, its artboards, its groups or open
    // documents.
    void export_multipage_pdf();
    // The PDF options dialog for the active document (with the open documents
    // in the multi-page form); nothing without a document or when cancelled.
    [[nodiscard]] std::optional<MultiPagePdfExportChoice> prompt_pdf_options(bool multi_page);
    void export_documents_to_folder();
    void export_artboards_to_files();
    // The folder engine: one file per page document, named by `names` when
    // the naming uses names and there is one per document, else numbered;
    // Add never replaces a file, Overwrite asks once. The written paths in
    // order; nothing when cancelled, refused or with nothing to do. With
    // `silent_error` given nothing is asked or shown and the folder is not
    // remembered. Writer errors are thrown; files already written stay.
    std::optional<QStringList> export_page_documents_to_folder(
        const std::vector<const Document*>& documents, const QStringList& names, const QString& folder,
        const QString& extension, const struct ImageSequenceNaming& naming, ExportDocumentsExistingFiles existing_files,
        const QString& title, QString* silent_error);
    // Copies of the still open sessions' documents, in the given order.
    std::optional<QStringList> export_document_sessions_to_folder(const std::vector<std::int64_t>& session_ids,
                                                                  const QString& folder, const QString& extension,
                                                                  const struct ImageSequenceNaming& naming,
                                                                  ExportDocumentsExistingFiles existing_files);
    // The artboards of `document` among the ids, each named prefix + its name.
    std::optional<QStringList> export_artboards_to_folder(const Document& document,
                                                          const std::vector<std::uint64_t>& artboard_ids,
                                                          const QString& folder, const QString& extension,
                                                          const struct ImageSequenceNaming& naming,
                                                          ExportDocumentsExistingFiles existing_files,
                                                          QString* silent_error);
    [[nodiscard]] static bool export_documents_format_supported(const QString& extension);
    // Numbered images (one picked file and its siblings, or the files
    // picked) as the layers of a new document.
    void import_image_sequence();
    // The non-empty cells of a sheet image as the layers of a new document.
    void import_sprite_sheet();
    // The visible top-level layers on a grid, written as one flat image.
    void export_sprite_sheet();
    // The scanner commands: one image from the scanner sheet (or from the
    // file "VELMOR_FAKE_SCANNER_FILE" names, which is never deleted), finished
    // by the command's own step; while a request is out, the others do nothing.
    void import_from_scanner();
    void photocopy_from_scanner();
    void import_and_divide_from_scanner();
    void import_scan_book_pdf();
    // Each deletes the scanned file when asked, on every path.
    void finish_scanner_import(struct ScannerAcquireResult result, bool remove_scanned_file);
    void finish_photocopy_scan(struct ScannerAcquireResult result, bool remove_scanned_file);
    // True when the person asked to scan another batch.
    bool finish_divide_scanner_import(struct ScannerAcquireResult result, bool remove_scanned_file);
    [[nodiscard]] bool scanner_acquire_active() const noexcept { return scanner_acquire_active_; }
    // Divide Scanned Photos: the regions confirmed in the Divide Photos
    // dialog cut out (straightened or rectified, turned upright) and opened,
    // saved as numbered files, or both; true when photos were opened or saved.
    bool run_divide_photos_flow(std::shared_ptr<const PixelBuffer> source, DocumentPrintSettings print_settings);
    // The flow on the active document's whole canvas.
    void divide_current_document_photos();
    // Numbered photo files in the folder (Add skips taken numbers, Overwrite
    // asks once); the written paths, nothing when nothing was written.
    std::optional<QStringList> save_divided_photos_to_folder(const std::vector<PixelBuffer>& photos,
                                                             const DocumentPrintSettings& print_settings,
                                                             const QString& folder, const QString& prefix,
                                                             const QString& extension,
                                                             DividePhotosExistingFiles existing_files);
    // ---- end of export members ----
    // ---- layer adding members (main_window_layer_adding.cpp) ----
    // New layers and folders in the active document, each one undo step
    // ("New layer", "New folder", "Layer from Background"), and the rules
    // that keep the Background layer at the bottom. Every refusal (the
    // preview-dialog edit lock, no document, the targets) comes before the
    // undo step and is shown as a status error.
    //
    // A canvas-size pixel layer at the document's depth from the settings
    // (null: a transparent layer named by default_new_layer_name), above the
    // topmost selected layer, or below the active one with `below`.
    void add_layer(const struct NewLayerSettings* settings, bool below);
    // The New Layer dialog, then add_layer with its settings; nothing when
    // it is cancelled or answers nothing (unattended).
    void add_layer_with_dialog();
    // A folder holding the selected layers, or an empty one on top.
    void create_layer_folder();
    void create_layer_folder_from_layers(std::vector<std::uint64_t> ids);
    [[nodiscard]] bool layer_is_document_background(std::uint64_t id) const;
    [[nodiscard]] const Layer* document_background_layer() const;
    // True, with the error shown, when `proposed` would lift the Background
    // off the bottom; the caller then changes nothing.
    bool refuse_background_stack_change(const std::vector<Layer>& proposed);
    void layer_from_background();
    [[nodiscard]] bool can_edit_layer_styles() const;
    // Allocates the pixels of a new layer; tests replace it to make the
    // allocation fail. An empty function restores the default.
    using LayerPixelsAllocator = std::function<PixelBuffer(int width, int height, PixelFormat format)>;
    static void set_layer_pixels_allocator_for_testing(LayerPixelsAllocator allocator);
    // ---- end of layer adding members ----

    // ---- View settings and canvas aids (main_window_view_settings.cpp). One
    // set for every canvas: each change reaches the canvas of every open
    // document and, for the stored fields, the preference store.
    struct ViewSettings {
        bool vector_preview = false;
        bool rulers_visible = false;
        MeasurementUnit ruler_unit = MeasurementUnit::Pixels;
        bool content_outside_canvas = false;
        bool grid_visible = false;
        bool pixel_grid_visible = true;
        int pixel_grid_min_zoom_percent = 600;
        bool painted_pixel_outline_visible = false;
        PaintedPixelOutlineStyle painted_pixel_outline_style;
        // Stored only when the options dialog is accepted.
        QuickMaskOptions quick_mask_options;
        bool guides_visible = true;
        std::uint32_t extras_covered = kAllViewExtras;
        bool guides_locked = false;
        bool snap_enabled = true;
        bool snap_to_guides = true;
        bool snap_to_grid = true;
        bool snap_to_document = true;
        bool snap_to_layers = true;
        bool snap_to_selection = true;
        int grid_subdivisions = 4;
        int grid_style = 0;  // 0 lines, 1 dots
        QColor grid_color{78, 154, 255, 105};
        QColor guide_color{255, 70, 180, 230};
        std::optional<QColor> backdrop_color_override;
        bool zoom_layer_thumbnails_to_content = true;
        LayerThumbnailSize layer_thumbnail_size = LayerThumbnailSize::Medium;
        LayerRowOptions layer_row_options;
        // Not stored.
        bool target_path_visible = true;
        bool selection_edges_visible = true;
    };
    [[nodiscard]] const ViewSettings& view_settings() const noexcept { return view_; }
    // In registration order; a deleted field leaves an empty entry until pruned.
    [[nodiscard]] const std::vector<QPointer<UnitSpinBox>>& ruler_unit_fields() const noexcept {
        return ruler_unit_fields_;
    }
    // The grid spacing new documents take, in 1/32 pixel.
    [[nodiscard]] int preferred_grid_spacing_32() const noexcept { return preferred_grid_spacing_; }
    // Reads every stored field (clamping, and migrating the old default guide
    // colour once), mirrors the flags in the View actions and applies the
    // result to the active canvas.
    void load_view_settings();
    // Writes every stored field except the outline style, the extras and the
    // row options, which keep their own keys.
    void save_view_settings() const;
    // Hands every view field to the canvas; null is ignored.
    void apply_canvas_aid_settings(CanvasWidget* canvas) const;
    // The unit picked in a canvas's ruler or a registered field; nothing when
    // it is the current one. Otherwise every canvas, the stored preference,
    // every registered field and the document readout follow.
    void set_ruler_unit_preference(MeasurementUnit unit);

    // Unit fields that follow the ruler unit. The window holds them weakly: a
    // field deleted with its dialog is skipped and then pruned. Null is ignored.
    void register_ruler_unit_field(UnitSpinBox* field);
    // Prunes deleted fields, then shows the ruler unit in the others.
    void apply_ruler_unit_to_fields();
    // Decimals and steps again, for the active document's resolution and size.
    void refresh_ruler_unit_field_metrics();
    // The ruler unit and the active document's resolution and size (300 ppi
    // and 0 x 0 without one); the second form passes a picked unit back here.
    [[nodiscard]] DocumentFieldUnits document_field_units() const;
    [[nodiscard]] DocumentFieldUnits dialog_field_units();
    // Percent refers to the width (horizontal) or height of the active document.
    [[nodiscard]] UnitConversionContext document_unit_context(bool horizontal) const;
    // Evaluated at each call, with whatever document is active then.
    [[nodiscard]] UnitContextProvider document_unit_context_provider(bool horizontal) const;
    // View > Show Extras Options: an accepted mask is kept, stored and applied.
    void view_extras_options_dialog();
    // View > Painted Pixel Outline Options: every canvas previews each style
    // tried; cancelling puts the style from before back and stores nothing.
    void painted_pixel_outline_options_dialog();
    // The options on every open canvas, kept for the canvases to come.
    void apply_quick_mask_options(const QuickMaskOptions& options);
    // Select > Quick Mask Options: every canvas previews each value tried;
    // cancelling puts the options from before back and stores nothing.
    void quick_mask_options_dialog(QWidget* parent = nullptr);
    void set_layer_thumbnail_size(LayerThumbnailSize size);
    void set_zoom_layer_thumbnails_to_content(bool zoom);

    // ---- Pen input settings (main_window_pen_input.cpp).
    // Reads the "input/" keys (and the older barrel-button key while the
    // upper button's action is empty) and applies them to the active canvas.
    void load_pen_input_settings();
    void save_pen_input_settings() const;
    // Hands the input settings to the canvas; null is ignored.
    void apply_pen_input_settings(CanvasWidget* canvas) const;
    // Performs the pen button actions 5 to 10; others do nothing here.
    void handle_pen_button_action(PenButtonAction action);
    [[nodiscard]] const PenInputSettings& pen_input_settings() const noexcept { return pen_input_settings_; }
    [[nodiscard]] bool wheel_zooms() const noexcept { return wheel_zooms_; }
    [[nodiscard]] ScrollDevicePreference scroll_device() const noexcept { return scroll_device_; }
    [[nodiscard]] bool shift_keeps_transform_aspect() const noexcept { return shift_keeps_transform_aspect_; }
    [[nodiscard]] bool show_transform_values() const noexcept { return show_transform_values_; }
    [[nodiscard]] bool snap_transforms_to_pixel_grid() const noexcept { return snap_transforms_to_pixel_grid_; }
    [[nodiscard]] bool escape_commits_text() const noexcept { return escape_commits_text_; }

    // ---- Tool state.
    [[nodiscard]] CanvasTool current_tool() const noexcept { return current_tool_; }
    // Makes the tool current for the window and the active canvas and checks its command.
    void activate_tool(CanvasTool tool);
    // Swaps the active canvas's foreground and background colours.
    void swap_colors();

    // ---- tools members (owned by the tools helper, src/ui/window/tools/) ----
    // Foreground and background colours. The active canvas holds them; the
    // window keeps the active colours, which travel to every document and are
    // stored under "tools/foregroundColor" and "tools/backgroundColor". Colours
    // used in quick mask never become the active colours. Every command does
    // nothing without an active canvas.
    void choose_primary_color() { show_color_panel(true); }
    void choose_secondary_color() { show_color_panel(false); }
    // Opens or raises the floating "velmorColorDialog" of that target.
    void show_color_panel(bool foreground);
    void track_color_window_drag(QDialog& dialog);
    // Opaque, into the canvas; the caller refreshes the displays.
    void apply_foreground_color(const QColor& color);
    // Black and white, both intensities 0.
    void default_colors();
    void refresh_color_buttons();
    void stash_active_colors();
    void apply_active_colors_to_canvas();
    void save_color_settings() const;
    // Unparseable names give black and white; alpha is dropped.
    void load_color_settings();
    [[nodiscard]] bool color_drag_in_progress() const;
    [[nodiscard]] QColor active_foreground() const { return active_foreground_; }
    [[nodiscard]] QColor active_background() const { return active_background_; }
    [[nodiscard]] QDialog* color_window() const { return color_window_.data(); }
    // The palette footer with the colour wells, made by the palette; null before.
    [[nodiscard]] class ToolPaletteFooter* tool_palette_footer() const;

    // The tool palette (src/ui/window/tools/main_window_tool_palette.cpp). Built
    // once by create_actions: one checkable action per tool in one exclusive
    // group, 18 flyout groups and the Zoom slot, the cycle commands, the
    // colour commands and the footer. Every way of choosing a tool triggers
    // a tool action, and the group's one handler switches the tool.
    void build_tool_palette(ActionBuildContext& context);
    // The Zoom slot: a tool action with the bar as parent, a plain button and a slot of its own.
    QAction* add_tool_action(QToolBar* toolbar, QActionGroup* group, const QString& text, CanvasTool tool,
                             const QKeySequence& key, int section);
    // Shows the footer rows the customization does not hide.
    void apply_tool_palette_footer_rows();
    [[nodiscard]] QToolBar* tool_palette() const;
    [[nodiscard]] class ToolPaletteLayout* tool_palette_layout() const;
    [[nodiscard]] QActionGroup* tool_action_group() const noexcept { return tool_action_group_; }
    // Stored at once (true removes the key); read at the next letter key.
    void set_use_shift_for_tool_switch(bool value);
    [[nodiscard]] bool use_shift_for_tool_switch() const noexcept { return use_shift_for_tool_switch_; }
    // The Customize Tool Palette dialog on tab 0 (Tools) or 1 (Layers Panel);
    // an open one is raised and switched to the tab. OK applies and stores it.
    void show_tool_palette_customization(int tab, QWidget* parent);
    // The panel menu with Customize Tool Palette... in front.
    void show_tool_palette_context_menu(const QPoint& global_position);
    // What the palette and the Layers panel footer hold, built fresh each call.
    [[nodiscard]] ToolPaletteCatalog tool_palette_catalog() const;
    // Stores what changed, rescales the palette and sets how groups open.
    void apply_tool_palette_preferences(ToolbarIconSize size, ToolFlyoutOpenMode mode);
    // Sizes the palette, its footer and the window style for a factor; an unchanged factor does nothing.
    void apply_tool_palette_factor(double factor);

    // The tool settings under "tools/" (src/ui/window/tools/tool_settings_store.cpp).
    struct StoredBrushSettings {
        int size = 12;
        int opacity = 100;
        int flow = 100;
        int softness = 20;
        bool build_up = false;
    };
    // One save 250 ms after the last of a burst of changes.
    void schedule_save_tool_settings();
    // Nothing without a canvas or before the first load; absorbs a scheduled save.
    void save_tool_settings() const;
    // The shape tools' draw mode (VectorToolMode), copied into every canvas made.
    [[nodiscard]] int vector_tool_mode() const noexcept { return vector_tool_mode_; }
    void set_vector_tool_mode(int mode) noexcept { vector_tool_mode_ = mode == 1 || mode == 2 ? mode : 0; }
    // Only "tools/activeTool".
    void save_active_tool_setting() const;
    // Reads and applies every key once, with the first document.
    void load_tool_settings();
    // The tool's own feather and anti-alias into the options bar and the canvas.
    void apply_selection_edge_settings_for_tool(CanvasTool tool);
    void stash_active_brush_settings();
    [[nodiscard]] StoredBrushSettings& active_stored_brush_settings() noexcept {
        return eraser_brush_settings_active_ ? eraser_brush_settings_ : brush_settings_;
    }
    [[nodiscard]] const StoredBrushSettings& brush_settings() const noexcept { return brush_settings_; }
    [[nodiscard]] const StoredBrushSettings& eraser_brush_settings() const noexcept { return eraser_brush_settings_; }
    // The active brush record into the canvas.
    void apply_active_brush_settings_to_canvas();
    // The Eraser and Background Eraser paint with a record of their own: a
    // switch stashes the canvas into the record that was active, applies the
    // other one and saves at once; nothing when the flag already has the value.
    void set_eraser_brush_settings_active(bool active);
    [[nodiscard]] bool eraser_brush_settings_active() const noexcept { return eraser_brush_settings_active_; }
    // ---- end of tools members ----

    // ---- panels members (owned by the panels helper) ----
    // The History panel: built once (later calls do nothing), hidden until a
    // dock shows it; null before. Its rows follow the active session.
    void create_history_panel();
    [[nodiscard]] class HistoryPanel* history_panel() const;
    void refresh_history_panel();
    // A null row does nothing.
    void handle_history_row_clicked(QListWidgetItem* row);
    // Undoes or redoes until the state with that id is current.
    void jump_to_history_state(std::int64_t id);
    // Position in the history list's coordinates.
    void show_history_context_menu(const QPoint& position);
    // Opens the state's document as a new, modified session.
    void open_history_state_as_new_document(std::int64_t id);
    // The registered commands whose action still lives, in registration
    // order, as (command id, action); read by the activity strip.
    [[nodiscard]] std::vector<std::pair<QString, QAction*>> registered_command_actions() const;
    // ---- end of panels members ----

    // ---- Layers panel: the list, its rebuild, the selection and the batches
    // of panel refreshes (main_window_layer_list.cpp, main_window_layer_selection.cpp).
    // One row as the rebuild computes it. `layer` points into the document's
    // tree and is valid only while the tree is not changed.
    struct LayerListRowDefinition {
        QListWidgetItem* item = nullptr;  // owned by the list once inserted
        const Layer* layer = nullptr;
        int depth = 0;
        bool ancestors_visible = true;
        bool folder_expanded = true;  // true for every layer that is not a folder
        std::uint32_t inherited_lock_flags = 0;  // enclosing folders' bits 1, 2 and 4
        bool clipped = false;  // clipped onto a base; never for a folder
        bool is_background = false;
    };
    // Null before the docks exist.
    [[nodiscard]] LayerListWidget* layer_list() const noexcept { return layer_list_; }
    // Brings every row up to date with the active document, keeping the
    // scroll position; only the active layer's row stays selected. A row
    // whose layer, place and state are as when it was built is kept; the
    // others are built again, so the list looks as a rebuild of every row
    // would make it. Inside a batch it only notes that it is due.
    // `flush_row_deletions` destroys replaced row widgets at once during an
    // unattended script run. The hook must be empty. A hidden window of an
    // unattended workspace makes the items only; their row widgets follow
    // when the window is shown or pictured (ensure_layer_row_widgets).
    void refresh_layer_list(bool flush_row_deletions = false, const std::function<void()>& row_added_hook = {});
    // Builds the row widgets a hidden unattended window left out; for a
    // picture of the window.
    void ensure_layer_row_widgets();
    // Every row is built again at the next refresh: for changes that reach
    // all rows (theme, language, thumbnail settings).
    void invalidate_layer_rows() noexcept { ++layer_rows_generation_; }
    // A new, unparented item: the caller inserts it into the list or deletes it.
    [[nodiscard]] QListWidgetItem* make_layer_list_item(const LayerListRowDefinition& definition,
                                                        std::optional<std::uint64_t> active_layer_id) const;
    // Empty when row tooltips are off.
    [[nodiscard]] QString layer_list_item_tooltip(const LayerListRowDefinition& definition) const;
    // The in-place paths (main_window_layer_rows_in_place.cpp): each checks
    // that the rows around the change still match the document and returns
    // false, changing nothing, when they do not (the caller then rebuilds).
    // Both decline while the list filter is active. `duplicate_ids`, top
    // first, must be one block of siblings, no folder and none clipped, right
    // above a listed layer and under no clipped layer.
    bool insert_duplicated_layer_rows(const std::vector<std::uint64_t>& duplicate_ids);
    // One non-folder layer's row built again; it keeps its place and selection.
    // Declines inside a batch of refreshes.
    bool replace_layer_row_in_place(std::uint64_t layer_id);
    // Batches nest; closing the outermost runs each noted refresh once.
    void begin_deferred_panel_refreshes();
    // Callers close every batch they open, on every way out.
    void end_deferred_panel_refreshes(bool flush_row_deletions, const std::vector<std::uint64_t>* changed_layer_ids);
    [[nodiscard]] int deferred_panel_refresh_depth() const noexcept { return deferred_panel_refresh_depth_; }
    // Inside a bracket the options bar's refresh waits for its end, then runs once.
    void defer_options_bar_refresh() noexcept { pending_options_bar_refresh_ = true; }
    // ---- Paragraph, orientation, direction and family of the open inline
    // text editor (main_window_text_paragraph.cpp). Without a canvas or an
    // unfinished editor they change nothing, except that an orientation to
    // remember becomes the one of the next new text.
    void apply_text_orientation(bool vertical, bool remember_for_new_text);
    void apply_text_direction_to_active_editor(Qt::LayoutDirection direction);
    // Merges the alignment into the blocks of the editor's cursor selection.
    void apply_text_alignment_to_editor(QTextEdit& editor, const QString& name);
    // Metrics in document pixels, merged into the blocks of the selection.
    void apply_text_paragraph_metrics_to_editor(QTextEdit& editor, const TextParagraphMetrics& metrics);
    void apply_text_family_to_format(QTextCharFormat& format, const QString& family) const;
    void apply_text_family_to_editor(QTextEdit& editor, const QString& family);
    // The alignment as the person sees it (left and right mirrored for
    // right-to-left box paragraphs; point and path text never justified),
    // from the canvas's editor, else the first target layer, else "left".
    [[nodiscard]] QString current_text_alignment_name() const;
    // Whether the editor's text, else the first target layer's, is box text; true with neither.
    [[nodiscard]] bool current_text_justify_available() const;
    // A shown name to the open editor, else to every target layer.
    void apply_text_alignment_to_active_editor(const QString& shown_name);
    // Each paragraph of the selection stores the name that shows as `shown_name` for it.
    void apply_shown_text_alignment_to_editor(QTextEdit& editor, const QString& shown_name);
    // ---- end of paragraph, orientation, direction and family
    // ---- Character and Paragraph dialogs (main_window_text_dialogs.cpp):
    // one of each per window; opening again raises it. Each returns when its
    // dialog closes. Their controls edit the open editor, else the target layers.
    void open_text_character_dialog();
    void open_text_paragraph_dialog();
    // The dialogs' values from the open editor's selection or caret, else
    // from the first target text layer; disabled, with a hint, without either.
    void sync_text_character_dialog_from_editor();
    void sync_text_paragraph_dialog_from_editor();
    // Finished edits in the panel's fields, check boxes and combos give the
    // keyboard back to the text editor.
    void return_keyboard_after_text_panel_edits(QWidget& panel);
    // The Vertical and direction controls of the bar and the Paragraph dialog from the text.
    void sync_text_orientation_controls_from_editor();
    // The options bar's alignment buttons, then the dialogs, from the text.
    void sync_text_alignment_buttons_from_editor();
    // ---- Text options (main_window_text_options.cpp).
    // A face style name of the editor's family to every character of its selection (all without one).
    void apply_text_style_to_editor(QTextEdit& editor, const QString& style);
    // The keyboard Bold and Italic of the open editor: the family's real face
    // when it has one, else the faux style; off again when on.
    void toggle_text_bold_face();
    void toggle_text_italic_face();
    // The display family at the editor's selection or caret, else the bar's.
    [[nodiscard]] QString current_text_family_for_editor(const QTextEdit& editor) const;
    // The colour at the open editor's selection or caret, else the primary colour.
    [[nodiscard]] QColor current_text_color() const;
    void apply_text_color_to_editor(QTextEdit& editor, const QColor& color);
    // Only the last of a quick series reaches the target layers, as one step,
    // 200 ms later and only while no editor is open.
    void apply_text_color_to_selected_layers_debounced(const QColor& color);
    // The options bar's colour button: its swatch and tooltip show `current_text_color`.
    void refresh_text_color_button();
    // Opens (or raises) the "Text Color" window; each pick becomes the
    // foreground colour and goes to the open editor, else to the target layers.
    void choose_text_color();
    // The editor's stored text colour (else the foreground) to its selection or caret.
    void apply_text_color_to_active_editor();
    // Only into an open, unfinished editor; the colour is made opaque.
    void apply_primary_color_to_active_text_editor(const QColor& color);
    // The bar's style combo filled with the family's styles, selecting `style`
    // or the real face of the flags; a missing family shows `style` in italics.
    void refresh_text_style_combo(const QString& family, const QString& style, bool bold, bool italic);
    // The style combo's current style name, empty for Regular or without the combo.
    [[nodiscard]] QString current_text_style_name() const;
    // The style combo's items for the family (its regular face first, as
    // "Regular" with no style name), selecting `style` or the real face of the flags.
    void fill_text_style_combo(const QString& family, const QString& style, bool bold, bool italic);
    // Selects the family in the bar's font picker and marks it when this computer lacks it.
    void show_text_family_in_options_bar(const QString& family);
    // The bar's family, size, style and anti-alias mode from the open editor's
    // selection or caret, else from the first target text layer.
    void sync_text_options_from_active_editor();
    // The family and colour of the text at the editor's caret become the
    // editor's own, as the Type options do when they follow the caret; the
    // family is returned.
    QString adopt_text_editor_caret_format(QTextEdit& editor);
    void sync_text_options_from_active_layer();
    // The bar's faux bold, faux italic, underline and right-to-left toggles from the text.
    void sync_text_options_bar_toggles();
    // The bar's family, style and size to the open editor, else to every target layer as one step.
    void apply_text_family_to_active_editor();
    void apply_text_style_to_active_editor();
    void apply_text_size_to_active_editor();
    // Points at the document's resolution (none: the editor's own size) to the selection or caret.
    void apply_text_size_to_editor(QTextEdit& editor, std::optional<double> points);
    // The bar's alignment and Justify buttons: the base alignment justified while Justify is on.
    void apply_text_alignment_base_from_options_bar(const QString& base);
    void apply_text_justify_from_options_bar(bool on);
    // The mode in the controls (clamped to 0-16) without applying it to any text.
    void show_text_anti_alias(int mode);
    // The Type menu's checks and enabled states from the text.
    void refresh_type_menu_states();
    // The anti-alias mode of new text and of the open editor or the target layers.
    void choose_text_anti_alias(int mode);
    void apply_text_smoothing_to_active_editor();
    void apply_text_smoothing_to_editor(QTextEdit& editor, int mode);
    // Widgets whose use goes on with the open text edit instead of ending it.
    [[nodiscard]] bool is_text_option_widget(const QWidget* widget) const;
    // The canvas's Type-tool drag extends the selection of the editor it
    // opened, from the caret it had when the drag began.
    bool extend_text_entry_selection(QPointF canvas_point, bool begin);
    // ---- end of Character and Paragraph dialogs and text options
    // One undo step "Rename layer" for a changed, non-empty trimmed name.
    void apply_layer_rename(std::uint64_t layer_id, const QString& name);
    // Resets the active document's list filter and empties the name field without a rebuild.
    void clear_layer_list_filter_silently();
    // ---- Folders, reveal and zoom (main_window_layer_folders.cpp). Each
    // does nothing on a missing list, canvas, document, layer or folder.
    // `nested` also takes every folder below, to the clicked one's new state.
    void toggle_layer_folder_expanded(std::uint64_t folder_id, bool nested);
    void toggle_all_layer_folders_expanded(std::uint64_t folder_id);
    // Opens the layer's folders, clears a filter that hides it and makes its
    // row the only selected one; the panel's own requests leave a partly
    // visible row unscrolled.
    void reveal_layer_in_layer_list(std::uint64_t layer_id, bool from_panel);
    // A single pixel shows with 16 pixels around it; adjustment layers do nothing.
    void zoom_canvas_to_layer_content(std::uint64_t layer_id);
    // A name text, or any criterion of the active document's filter.
    [[nodiscard]] bool layer_list_filter_active() const;
    // ---- The list filter's menu and buttons (main_window_layer_filter.cpp).
    // Groups: 0 kinds, 1 properties, 2 row colours (bit n for label n).
    void set_layer_list_filter_bit(int group, unsigned bit, bool on);
    // On remembers the selected layers and the active one.
    void set_layer_list_filter_selected_only(bool on);
    // Clears an active filter and rebuilds; otherwise only the controls follow.
    void clear_layer_list_filter();
    // Rebuilds and keeps a multi-selection whose rows are still listed.
    void refresh_layer_list_for_filter();
    void refresh_layer_filter_controls();
    void build_layer_filter_menu();
    void show_layer_filter_menu();
    [[nodiscard]] QMenu* layer_filter_menu() const noexcept { return layer_filter_menu_; }
    // The selected rows' layers, top first; empty without a list.
    [[nodiscard]] std::vector<std::uint64_t> selected_layer_ids() const;
    // The selection, else the active layer alone: the target of every multi-layer command.
    [[nodiscard]] std::vector<std::uint64_t> selected_or_active_layer_ids() const;
    // The one way to select layers from code: exactly these rows, the row of
    // `current_layer_id` current (hence active). Collapsed folders holding
    // them open; a filter hiding one is cleared.
    void select_layers_in_layer_list(const std::vector<std::uint64_t>& layer_ids, std::uint64_t current_layer_id,
                                     bool from_panel);
    void deselect_all_layers();
    void select_all_layers();
    // A positive delta steps up the stack; only the sign counts.
    void step_layer_selection(int delta, bool extend);
    void select_only_layer_if_none_active();
    // False, with "%1: select a layer first" shown, when the command has no layer.
    bool require_target_layer(const QString& command_name);
    void show_select_layer_first(const QString& command_name);
    void report_layer_selection_count(const std::vector<std::uint64_t>& layer_ids);
    void set_active_layer_from_selection();
    [[nodiscard]] bool layer_list_rebuilding() const noexcept { return layer_list_rebuilding_; }
    // ---- Layers panel rows: thumbnails and their cache, and the visibility
    // commands (main_window_layer_thumbnails.cpp, main_window_layer_visibility.cpp).
    // The pictures of one layer, for the document size they were rendered at.
    struct LayerThumbnailCacheEntry {
        std::uint64_t content_revision = 0;  // Layer::render_revision() of content_pixmap
        bool content_shows_font_warning = true;
        int width = 0;
        int height = 0;
        QPixmap content_pixmap;
        std::uint64_t mask_revision = 0;  // Layer::render_revision() of mask_pixmap
        QPixmap mask_pixmap;
        // Another document size drops both pictures; the revisions stay.
        void retire_for_extent(int new_width, int new_height);
    };
    // The document rectangle a thumbnail shows instead of the whole
    // document: the layer's visible pixels while zooming to content is on.
    [[nodiscard]] std::optional<Rect> layer_thumbnail_crop(const Layer& layer) const;
    // Rendered again only when the layer's render revision or the size changed.
    [[nodiscard]] QPixmap cached_layer_content_thumbnail(const Layer& layer, int width, int height);
    // Null, touching no entry, for a layer without a layer mask.
    [[nodiscard]] QPixmap cached_layer_mask_thumbnail(const Layer& layer, int width, int height);
    // Brings the pictures and details lines of the listed rows up to date
    // without rebuilding the list; logs "refresh_layer_thumbnails".
    void refresh_layer_thumbnails();
    // The row of one definition with its providers and callbacks; the row of the
    // text layer under inline editing shows no font-problem mark.
    [[nodiscard]] QWidget* make_layer_list_row_widget(const LayerListRowDefinition& definition,
                                                      std::optional<std::uint64_t> active_layer_id,
                                                      LayerEditTarget edit_target,
                                                      std::optional<std::uint64_t> live_text_layer_id);
    // The effect and smart-filter sub-rows' callbacks (main_window_layer_sub_rows.cpp).
    void wire_layer_sub_row_callbacks(LayerRowInputs& inputs);
    // Open or close a layer's effect or smart-filter entries; no undo step.
    void toggle_layer_effects_expanded(std::uint64_t layer_id);
    void toggle_layer_smart_filters_expanded(std::uint64_t layer_id);
    // Visibility edits are no undo steps; each marks the document modified
    // when it changes something, except the isolation.
    void set_layer_visibility_from_item(QListWidgetItem* item);
    void set_layer_visibility(std::uint64_t layer_id, bool visible);
    // Shows the layer and its folders alone; a second call on the same layer
    // with nothing changed since puts back what was visible before.
    void isolate_layer_visibility(std::uint64_t layer_id);
    void set_all_layers_visible(bool visible);
    void toggle_selected_layers_visibility();
    void refresh_layer_visibility_action_text();
    // Every row's check state, eye and labels from the document.
    void sync_layer_row_visibility_indicators();
    [[nodiscard]] std::size_t layer_thumbnail_cache_size() const noexcept { return layer_thumbnail_cache_.size(); }
    // ---- end of Layers panel rows members ----

    // ---- Layers panel controls and readouts: locks and clipping, the
    // controls refresh, opacity, fill and blend gestures, and the document
    // readouts (main_window_layer_locks.cpp, main_window_layer_controls.cpp,
    // main_window_layer_blend.cpp, main_window_document_info.cpp,
    // main_window_properties_panel.cpp).
    // Lock queries; 0 or false without an active document or for an unknown id.
    [[nodiscard]] unsigned layer_id_effective_lock_flags(std::uint64_t layer_id) const;
    [[nodiscard]] unsigned layer_id_ancestor_lock_flags(std::uint64_t layer_id) const;
    [[nodiscard]] bool layer_id_locks_image_pixels(std::uint64_t layer_id) const;
    [[nodiscard]] bool layer_id_locks_position(std::uint64_t layer_id) const;
    [[nodiscard]] bool layer_id_locks_transparent_pixels(std::uint64_t layer_id) const;
    // In the given order; every id stays without an active document.
    [[nodiscard]] std::vector<std::uint64_t> layer_ids_without_image_pixel_lock(
        std::vector<std::uint64_t> layer_ids) const;
    // "Layer pixels are locked." and true when something was asked and nothing is unlocked.
    bool show_pixel_lock_message_if_all_locked(const std::vector<std::uint64_t>& requested_ids,
                                               const std::vector<std::uint64_t>& unlocked_ids);
    // Lock commands: one undo step "Lock layer" each. Flags 1 transparent
    // pixels, 2 image pixels, 4 position, 8 prevents auto-nesting.
    void set_layer_lock_flag_state(std::uint64_t layer_id, unsigned flag, bool enabled);
    void set_active_layer_lock_flag(unsigned flag, bool enabled);
    void set_active_layer_lock_all(bool locked);
    void show_layer_locks_dialog();
    void refresh_layer_clipping_action_state();
    void toggle_active_layer_clipping();
    // Set while refresh_layer_controls writes into the controls.
    [[nodiscard]] bool updating_layer_controls() const noexcept { return updating_layer_controls_; }
    // The Layer menu's actions whose state the controls refresh sets; the
    // menu builder fills them, and a null one is skipped.
    struct LayerControlActions {
        QPointer<QAction> prevent_auto_nesting;     // "layerPreventAutoNestingAction"
        QPointer<QAction> lock_transparent_pixels;  // "layerLockTransparentPixelsAction"
        QPointer<QAction> blending_options;         // "layerBlendingOptionsAction"
        QPointer<QAction> style_presets;            // "Style Presets..."
        QPointer<QAction> rasterize;                // "layerRasterizeAction"
        QPointer<QAction> rasterize_layer_style;    // "layerRasterizeLayerStyleAction"
        QPointer<QAction> delete_mask;              // "layerDeleteMaskAction"
        QPointer<QAction> link_mask;                // "layerLinkMaskAction"
        QPointer<QAction> disable_mask;             // "layerDisableMaskAction"
        QPointer<QAction> invert_mask;              // "layerInvertMaskAction"
        QPointer<QAction> apply_mask;               // "layerApplyMaskAction"
        QPointer<QAction> clipping_mask;            // "layerClippingMaskAction"
        QPointer<QAction> edit_mask;                // "layerEditMaskAction"
        QPointer<QAction> mask_overlay;             // "layerMaskOverlayAction"
        QPointer<QAction> view_mask;                // "layerViewMaskAction"
    };
    [[nodiscard]] LayerControlActions& layer_control_actions() noexcept { return layer_control_actions_; }
    // Brings the panel's blend, opacity, fill and lock controls and the
    // layer actions in line with the active layer; never edits the document.
    // Inside a batch of panel refreshes it only notes that it is due.
    void refresh_layer_controls();
    // Opacity and fill gestures: the first change pushes "Opacity" or "Fill
    // Opacity" and fixes the targets; values are applied at most every 33 ms;
    // 250 ms without a change, editing finished or a refresh close the step.
    void set_active_layer_opacity(int percent);
    void apply_pending_layer_opacity();
    void finish_pending_layer_opacity_edit();
    void reset_pending_layer_opacity_edit();
    void set_active_layer_fill_opacity(int percent);
    void apply_pending_layer_fill_opacity();
    void finish_pending_layer_fill_opacity_edit();
    void reset_pending_layer_fill_opacity_edit();
    // Digit keys on the canvas: a second digit within the canvas's window
    // amends the same undo step; "Layer opacity: %1%" in every case.
    void set_layer_opacity_from_digit_keys(int percent);
    void show_airbrush_flow_digit_cue();
    // Blend edits: one "Blend mode" step per burst (1000 ms).
    void set_active_layer_blend(int combo_index);
    void finish_pending_layer_blend_edit();
    void step_layer_blend_mode(int step);
    void set_blend_mode_from_shortcut(BlendMode mode);
    [[nodiscard]] QComboBox* blend_mode_shortcut_tool_combo() const;
    // The live preview of the hovered mode while the blend list is open;
    // closing the list restores the modes from before it opened.
    void begin_layer_blend_preview();
    void preview_layer_blend(int combo_index);
    void apply_pending_layer_blend_preview();
    void end_layer_blend_preview();
    void cancel_layer_blend_preview();
    [[nodiscard]] bool layer_blend_preview_matches_active() const;
    [[nodiscard]] bool layer_blend_preview_active() const noexcept { return layer_blend_preview_.active; }
    // What every undo push, undo, redo and history jump does first: the
    // preview cancelled and the open gestures closed.
    void close_open_layer_gestures();
    // The readouts of the document, the active layer and tool: Properties
    // labels, the status bar's document, selection and zoom readouts and
    // the Properties path line. Logs "refresh_document_info".
    void refresh_document_info();
    // The Ruler's readout and buttons in the options bar from the active canvas's line.
    void refresh_ruler_readout();
    void refresh_status_document_info();
    void refresh_status_selection_info();
    void refresh_properties_document_path();
    // The Info panel's pointer readout; the canvas hook drops other canvases.
    void update_canvas_info(CanvasInfoState state);
    // ---- end of Layers panel controls and readouts members ----

    // ---- Docks (main_window_docks.cpp).
    // Builds every panel of the right-hand column once, in the default
    // arrangement, and puts the column beside the canvas area; later calls do
    // nothing.
    void create_docks();
    // Null before create_docks.
    [[nodiscard]] PanelColumn* panel_column() const noexcept { return panel_column_; }
    // Each appends its panel's definition.
    void create_color_dock(std::vector<PanelDefinition>& definitions);
    void create_palette_dock(std::vector<PanelDefinition>& definitions);
    void create_assets_dock(std::vector<PanelDefinition>& definitions);
    // The column's reactions: the header menu, the floors fitted to the
    // screen height, the splitter rule and the default column width.
    void show_panel_header_menu(const QString& id, const QPoint& global_position, bool from_tab_bar);
    void fit_right_dock_floors_to_screen();
    void handle_right_column_moved();
    void update_right_dock_minimum_width();
    // The toolbar area's menu: the Window menu's panel entries, the toolbar
    // toggles and the two layout commands; the caller owns it.
    QMenu* createPopupMenu() override;

    // ---- menu bar members (src/ui/menus/) ----
    // The menu bar with its eleven menus, the whole File menu, the
    // window-level File commands and the Filter menu's category submenus;
    // the Edit to Help menus stand empty until their entries are built.
    // Fills the File slots of the context. Once, from create_actions.
    void build_menu_bar_actions(ActionBuildContext& context);
    // The recipe with `triggered` running the command id's handler from the
    // menu command table.
    QAction* add_menu_entry(QMenu* menu, const ActionRecipe& recipe);
    // Runs the key's handler from the menu command table when triggered.
    void wire_menu_entry(QAction* action, const QString& key);
    // File > New: the "velmorNewDocumentDialog" asks for the document's
    // settings (or the clipboard's image), then the new document opens. The
    // edit-lock message while locked.
    void create_new_document();
    // File > Open from Clipboard: the lock message while locked, else the
    // clipboard's image as a new document.
    void open_clipboard_document();
    // "Clipboard does not contain an image" for a null image; else a
    // one-layer document named `name` (or "Untitled-<n>") with `label` as
    // its first history step, and "Created <w> x <h> document".
    void create_clipboard_document(const QImage& image, const QString& label, const QString& name);
    // File > File Info: the document's metadata in the File Info dialog; an
    // accepted change is one undo step "File Info". Nothing without a document.
    void show_file_info_dialog(bool watermarks_page);
    // File > Strip All Metadata: after "stripMetadataMessageBox", one undo
    // step "Strip metadata" that empties the file information.
    void strip_all_metadata();
    // Leaves maximized or full screen, then resizes to the size in device
    // pixels divided by the device pixel ratio, rounded.
    void set_window_screen_size(QSize size);
    // The Layer Style entries, in menu order.
    void add_layer_style_effect_action(QAction* action);
    [[nodiscard]] const QList<QAction*>& layer_style_effect_actions() const noexcept {
        return layer_style_effect_actions_;
    }
    // Null before build_menu_bar_actions.
    [[nodiscard]] QMenu* recent_files_menu() const noexcept;
    [[nodiscard]] QMenu* recent_folders_menu() const noexcept;
    [[nodiscard]] QMenu* scripts_menu() const noexcept;
    [[nodiscard]] QAction* revert_action() const noexcept { return revert_action_; }
    // ---- end of menu bar members ----
    // ---- Edit, Select and Layer menu members (src/ui/menus/edit_menu.cpp,
    // select_menu.cpp, layer_menu*.cpp) ----
    // Each fills its menu of the bar once, from build_menu_bar_actions; the
    // Select menu closes with the Edit menu's Stroke Selection and Remove
    // Object, so the Edit menu is built first.
    void build_edit_menu(QMenu* edit, QAction* preferences, ActionBuildContext& context);
    void build_select_menu(QMenu* select, ActionBuildContext& context);
    void build_layer_menu(QMenu* layer, ActionBuildContext& context);
    // Layer > Merge Down: the selected layers, or the active one and the
    // layer below it, become one layer as one undo step "Merge Down". Refuses
    // with "No layer below to merge" and, for locked pixels below, "Target
    // layer pixels are locked. Unlock image pixels to merge down."; a failed
    // merge leaves the layers as they were.
    void merge_down();
    // Layer > Trace Image to Shapes (main_window_image_trace.cpp): the active
    // pixel layer, or its selected part, traced in the trace dialog into a
    // group of shape layers, one per colour, above the hidden source; errors
    // go to the status bar, a cancelled dialog changes nothing.
    void trace_image_to_shapes();
    // The traced group of `result` inserted above the source layer, which is
    // hidden, as one "Trace image to shapes" step, its topmost child active;
    // the group's id, or nothing when nothing was inserted.
    std::optional<std::uint64_t> insert_image_trace_layers(std::uint64_t source_layer_id,
                                                           const ImageTraceResult& result);
    // Menus offered in the canvas context menu, never in the bar; they hold
    // the same action objects as Edit > Transform and Layer > Rotate & Flip.
    [[nodiscard]] QMenu* canvas_transform_menu() const noexcept;
    [[nodiscard]] QMenu* canvas_rotate_flip_menu() const noexcept;
    [[nodiscard]] QAction* quick_mask_action() const noexcept;
    // Null until the Layer menu exists; Align To: Selection first, then Canvas.
    [[nodiscard]] std::array<QAction*, 2> align_to_actions() const noexcept { return align_to_actions_; }
    // Layer order, deletion, duplication and labels (src/ui/menus/layer_order_commands.cpp).
    // None of them tests lock bits; each reorder is vetoed when it would lift
    // the Background off the bottom. One undo step each: "Delete layer",
    // "Move layer", "Bring to front", "Send to back", "Reverse layers",
    // "Move layer out of folder", "Duplicate layer", "Layer color".
    void delete_active_layer();
    void delete_layers(std::vector<std::uint64_t> ids);
    // For commands that already pushed their own step: removes the layers and
    // activates the nearest survivor below them (else above, else their folder).
    void remove_layers_in_open_undo_step(std::vector<std::uint64_t> ids);
    // Only the sign of `step` counts: a block of selected siblings passes one neighbour.
    void move_active_layer(int step);
    void arrange_selected_layers_to_end(bool to_front);
    void reverse_selected_layers();
    void move_selected_layers_out_of_folder(bool above);
    void duplicate_active_layer();
    // The copies' ids, topmost first; empty when nothing was copied.
    std::vector<std::uint64_t> duplicate_layers(std::vector<std::uint64_t> ids);
    void rename_active_layer();
    // Labels 0 (none) to 11; one action per label, kept by the Color submenu.
    void set_selected_layers_color(std::uint16_t label);
    void refresh_layer_color_action_states();
    void set_layer_color_action(std::uint16_t label, QAction* action);
    // Link groups of the selected layers ("Link Layers", "Unlink Layers";
    // Select Linked Layers makes no step). The link entry reads "U&nlink
    // Layers" while the selection is one link group.
    [[nodiscard]] bool can_link_selected_layers() const;
    [[nodiscard]] bool selected_layers_have_links() const;
    [[nodiscard]] bool selected_layers_are_one_link_group() const;
    void refresh_layer_link_action_states();
    void set_layer_link_actions(QAction* link, QAction* unlink, QAction* select_linked);
    void link_selected_layers();
    void unlink_selected_layers();
    void toggle_selected_layers_link();
    void select_linked_layers();
    // Layer > Rotate & Flip on the selected layers whose pixels are not
    // locked, about each layer's own centre; smart objects refuse.
    void flip_active_layer_horizontal();
    void flip_active_layer_vertical();
    void rotate_active_layers_clockwise();
    void rotate_active_layers_counterclockwise();
    void rotate_active_layers_180();
    // Show Layer Styles: one undo step "Show Layer Styles" or "Hide Layer Styles".
    void set_layer_effects_visible(std::uint64_t layer_id, bool visible);
    // Locks every target when any is unlocked, else unlocks them all.
    void toggle_selected_layers_transparency_lock();
    // The Hide & Lock and Layer Styles marks and enabling, from the selected layers.
    void refresh_layer_menu_lock_and_style_states();
    struct LayerMenuLockActions {
        QPointer<QAction> lock_image_pixels;
        QPointer<QAction> lock_position;
        QPointer<QAction> lock_all;
        QPointer<QAction> show_layer_styles;
    };
    [[nodiscard]] LayerMenuLockActions& layer_menu_lock_actions() noexcept { return layer_menu_lock_actions_; }
    // ---- end of Edit, Select and Layer menu members ----
    // ---- image, filter, view, window and help menu members (src/ui/menus/) ----
    // Each fills its menu of the menu bar and the build context's slots of
    // its entries; once, from build_menu_bar_actions.
    void build_image_menu(QMenu* image_menu, ActionBuildContext& context);
    // Last Filter to the GEGL submenu; the category submenus follow them.
    void build_filter_menu_head(QMenu* filter_menu);
    void build_plugins_menu(QMenu* plugins_menu);
    void build_view_menu(QMenu* view_menu, ActionBuildContext& context);
    void build_window_menu(QMenu* window_menu, ActionBuildContext& context);
    void build_help_menu(QMenu* help_menu, ActionBuildContext& context);
    // The selection context list and the Remove Object entry.
    void finish_menu_construction(const ActionBuildContext& context);
    // The Window menu's document entries after its separator, one per open
    // document with the active one checked; the separator only with a document.
    void rebuild_window_document_entries(QMenu* window_menu);
    // Image > Rotate & Flip: the whole document as one undo step, with the
    // status message of the turn; nothing without a document.
    void rotate_canvas_clockwise();
    void rotate_canvas_counterclockwise();
    void rotate_canvas_180();
    void flip_canvas_horizontal();
    void flip_canvas_vertical();
    // Image > Rotate & Flip > Rotate Arbitrary: the whole document turned by
    // the dialog's angle on a worker ("Rotate canvas"); nothing without a document.
    void rotate_canvas_arbitrary();
    // Image > Trim: cuts the chosen sides' uniform border away ("Trim").
    void trim_canvas_dialog();
    // Image > Image Size: resamples the active document (undo step "Image
    // size") or only sets its print resolution ("Print resolution").
    void resize_image_dialog();
    // Resizes a copy of the session's document on a thread of its own while
    // the canvas shows its processing state, then swaps it in. False when the
    // continue check stopped it; the task's exception reaches the caller with
    // the document unchanged.
    bool resize_document_image(DocumentSession& session, int width, int height, ResampleMethod method,
                               const std::function<bool()>& keep_going);
    // Image > Canvas Size and Crop to Selection (Advanced).
    void resize_canvas_dialog();
    void crop_to_selection_advanced();
    // One undo step around resize_canvas_without_history, reported in the status bar.
    void apply_canvas_size(const Rect& frame, const QColor& extension, bool crop_layers, bool delete_off_canvas,
                           const QString& undo_label);
    // Moves the active document's canvas to the frame; returns the layers deleted.
    int resize_canvas_without_history(const Rect& frame, const QColor& extension, bool crop_layers,
                                      bool delete_off_canvas);
    // A built-in filter on the active layer, inside the selection, as one
    // undo step named by the filter; a null invocation takes the filter's
    // defaults. Refusals are status errors and change nothing.
    void apply_filter(const QString& id, const FilterInvocation* invocation);
    // Image > Mode's check marks from the active document, signals blocked:
    // Indexed with palette editing, else CMYK Proof when the session shows
    // it, else RGB Color; the bit depth (8 without a document).
    void refresh_image_mode_actions();
    void refresh_bit_depth_actions();
    // Filter > Last Filter: the remembered filter again with its settings.
    void apply_last_filter();
    // "Last Filter" (disabled) before any filter ran, else "Last Filter: <name>",
    // enabled while a document is open and no preview holds the edit lock.
    void update_last_filter_action();
    // The View menu's zoom entries, in menu order (the zoom tool's context actions).
    [[nodiscard]] const QList<QAction*>& zoom_menu_actions() const noexcept { return zoom_menu_actions_; }
    // Twelve entries, null ones between groups; a canvas offers them on a selection.
    [[nodiscard]] const QList<QAction*>& selection_context_actions() const noexcept {
        return selection_context_actions_;
    }
    // Hide Panels and the six view-navigation actions, as long as each lives.
    [[nodiscard]] QList<QAction*> yielding_view_actions() const;
    // View > Hide Panels: hides the panel column and the tool bars that are
    // shown, and shows those again; keeps the entry's check in step.
    void set_panels_hidden(bool hidden);
    [[nodiscard]] bool panels_hidden() const noexcept { return panels_hidden_; }
    // View > Screen Mode (src/ui/menus/screen_modes.cpp): Full Screen also
    // hides the menu bar and the panels (and disables Hide Panels); the
    // standard mode gives back what it hid.
    enum class ScreenMode : int { Standard = 0, FullScreenWithMenus = 1, FullScreen = 2 };
    void build_screen_mode_actions(QMenu& menu);
    void set_screen_mode(ScreenMode mode);
    void cycle_screen_mode();
    [[nodiscard]] ScreenMode screen_mode() const noexcept { return screen_mode_; }
    [[nodiscard]] QAction* last_filter_action() const noexcept { return last_filter_action_; }
    [[nodiscard]] QMenu* gegl_filters_menu() const noexcept;
    [[nodiscard]] QMenu* legacy_plugins_menu() const noexcept;
    // ---- end of image, filter, view, window and help menu members ----
    // ---- What scripts drive of the window (main_window_script_surface.cpp).
    // The panel column's width: at least 120, at most the window width less
    // 260 (at most 120 when the window is narrower than 381); nothing before
    // the column exists.
    void set_right_dock_stack_width(int width);
    // A picture of the whole window in the format of the path's suffix,
    // written whole or not at all; false when it could not be written.
    bool save_debug_screenshot(const QString& path);
    [[nodiscard]] const ToolPaletteCustomization& tool_palette_customization() const noexcept {
        return tool_palette_customization_;
    }
    // Normalizes the record, makes it the window's, stores it in the
    // preferences and rebuilds the palette and its footer rows.
    void apply_tool_palette_customization(const ToolPaletteCustomization& customization);
    // ---- end of what scripts drive of the window.

protected:
    // A language change applies every bound text of the window and its children again.
    void changeEvent(QEvent* event) override;
    // Rows whose widgets a hidden window left out get them.
    void showEvent(QShowEvent* event) override;

private:
    friend struct MainWindowTestAccess;
    friend struct CanvasHookInstaller;
    friend struct PreferencesDialogRun;

    // Between a paint stroke's begin and end notices.
    struct PendingStrokePatch {
        std::int64_t session_id = 0;
        std::int64_t undo_state_id = 0;
        std::int64_t history_current_id = 0;
        StrokePatch::Target target = StrokePatch::Target::layer_pixels;
        std::uint64_t layer_id = 0;
        std::uint64_t channel_id = 0;
    };

    // Construction steps.
    void create_tabs_and_timers();
    void create_status_bar();
    void create_zoom_controls();

    // Status bar reactions.
    void exit_edit_target_from_chip();
    // Shows what the paint tools edit instead of the layer pixels, or hides the chip.
    void refresh_edit_target_chip();
    void apply_hdr_exposure(double value);
    void apply_zoom_percent(double percent);
    void step_zoom(bool up);
    void scrub_zoom(double factor);
    void fit_zoom();
    void check_zoom_preset_for_current_zoom();
    [[nodiscard]] bool zoom_target_available() const;

    // Command enabling.
    void disable_registered(const QString& id);
    void set_registered_enabled(const QString& id, bool enabled);
    [[nodiscard]] bool canvas_in_channel_view(const CanvasWidget& canvas) const;
    [[nodiscard]] bool canvas_channel_paintable(const CanvasWidget& canvas) const;
    [[nodiscard]] std::vector<CanvasWidget*> open_canvases() const;

    // View settings: the canvas aids for the canvas of every open document.
    void apply_canvas_aids_to_open_canvases();
    // Sets the check state of each View action that exists.
    void sync_view_action_checks();

    // Canvas wiring.
    void handle_document_changed(CanvasWidget* canvas, int reason);
    // After a zoom, pan or turn of the active canvas: the zoom field and the
    // readouts, and the inline text editor laid over the view again.
    void handle_canvas_view_changed(CanvasWidget* canvas);
    void handle_foreground_color_picked(CanvasWidget* canvas, const QColor& color);
    void handle_background_color_picked(CanvasWidget* canvas, const QColor& color);
    void handle_vector_preview_status(const QString& text, bool show);
    // A path the pen finished outside vector-mask editing (main_window_vector_paths.cpp).
    void handle_vector_path_committed(CanvasWidget* canvas, VectorPath path, bool closed, VectorPathSource source);
    // A Line, Rect or Ellipse drag in Shape or Path mode; joins the work path as the pen's paths do.
    void handle_vector_shape_drawn(CanvasWidget* canvas, LiveShapeKind kind, QRectF box, QPointF start, QPointF end);
    [[nodiscard]] bool is_active_canvas(const CanvasWidget* canvas) const noexcept {
        return canvas != nullptr && canvas == active_canvas_;
    }

    // ---- Recovery.
    std::shared_ptr<RecoveryHostAdapter> recovery_host_;
    DocumentRecoveryCoordinator* recovery_coordinator_ = nullptr;
    RecoveredDocumentLoader recovered_document_loader_;
    int document_processing_count_ = 0;

    // Present while Close All, Close Others or the window's close runs.
    struct CloseBatch {
        std::vector<std::int64_t> ids;  // the sessions the batch still has to close
        bool discard_all = false;  // No to All was chosen
    };

    // ---- Documents.
    std::optional<CloseBatch> close_batch_;
    DocumentSaver document_saver_;
    // New documents without guides take this grid spacing (preference "view/gridSpacing32", 1/32 pixel).
    int preferred_grid_spacing_ = 576;
    // Set until the first document has been shown.
    bool tool_settings_load_pending_ = true;
    std::unique_ptr<DocumentSessionStore> session_store_;
    std::int64_t next_session_id_ = 1;
    CanvasWidget* active_canvas_ = nullptr;
    QTabWidget* document_tabs_ = nullptr;
    StartPanel* start_panel_ = nullptr;
    QSplitter* workspace_splitter_ = nullptr;
    PanelColumn* panel_column_ = nullptr;
    LayerListWidget* layer_list_ = nullptr;
    PathsPanel* paths_panel_ = nullptr;
    ColorDockPanel* color_panel_ = nullptr;
    PalettePanel* palette_panel_ = nullptr;
    AssetLibrary* asset_library_ = nullptr;
    AssetsPanel* assets_panel_ = nullptr;
    QAction* add_to_assets_action_ = nullptr;
    // False after a check found off-palette pixels.
    bool palette_compliant_ = true;

    // ---- Status bar.
    ZoomStatusBar* zoom_status_bar_ = nullptr;
    QToolButton* edit_target_chip_ = nullptr;
    QToolButton* palette_mode_chip_ = nullptr;
    QLabel* path_point_count_chip_ = nullptr;
    QDoubleSpinBox* hdr_exposure_field_ = nullptr;
    QTimer* palette_compliance_timer_ = nullptr;
    QWidget* zoom_controls_ = nullptr;
    ZoomPercentEdit* zoom_field_ = nullptr;
    StatusDocumentInfoLabel* document_readout_ = nullptr;
    StatusSelectionInfoLabel* selection_readout_ = nullptr;
    QList<QAction*> zoom_preset_actions_;

    // ---- Commands.
    QList<QAction*> document_actions_;
    QList<QAction*> tool_actions_;
    QList<QWidget*> document_widgets_;
    HotkeyRegistry hotkeys_;
    // View > Proof toggles; null until the View menu exists.
    QAction* proof_colors_action_ = nullptr;
    QAction* gamut_warning_action_ = nullptr;
    std::shared_ptr<const CmykProofTransform> view_proof_transform_;
    std::shared_ptr<const CmykProofTransform> session_proof_transform_;
    std::shared_ptr<const CmykWorkingSpace> session_proof_space_;
    bool session_proof_gamut_warning_ = false;
    QWidget* foreground_color_well_ = nullptr;
    GradientLibrary* gradient_library_ = nullptr;  // owned as a child
    PatternLibrary* pattern_library_ = nullptr;    // owned as a child
    // ---- Brush tip library private members.
    BrushTipLibrary* brush_tip_library_ = nullptr;  // owned as a child
    // ---- end of brush tip library private members
    QPointer<ShapeAppearancePanel> shape_appearance_panel_;  // a child of the window
    void make_shape_appearance_panel();
    QWidget* background_color_well_ = nullptr;
    QAction* undo_action_ = nullptr;
    QAction* redo_action_ = nullptr;
    int preview_lock_depth_ = 0;
    QPointer<CanvasWidget> preview_lock_canvas_;
    bool layer_visibility_allowance_ = false;
    PreviewSelectionSession* preview_selection_session_ = nullptr;
    bool pattern_adoption_pending_ = false;

    // ---- View and input settings.
    ViewSettings view_;
    std::vector<QPointer<UnitSpinBox>> ruler_unit_fields_;
    PenInputSettings pen_input_settings_;
    bool wheel_zooms_ = true;
    ScrollDevicePreference scroll_device_ = ScrollDevicePreference::Automatic;
    bool shift_keeps_transform_aspect_ = false;
    bool show_transform_values_ = true;
    bool snap_transforms_to_pixel_grid_ = true;
    bool escape_commits_text_ = true;
    CanvasTool tool_before_eraser_toggle_ = CanvasTool::Brush;

    // ---- Tool state copied into canvases and read by the hooks.
    CanvasTool current_tool_ = CanvasTool::Brush;
    // Raised while a command replays strokes through the canvas (Stroke Path):
    // the canvas's own history requests are ignored meanwhile.
    bool path_stroke_active_ = false;
    std::optional<PendingStrokePatch> pending_stroke_patch_;
    std::set<QString> shown_vector_preview_notices_;
    bool layer_thumbnails_pending_ = false;
    bool channel_thumbnails_pending_ = false;
    bool artboard_auto_nest_ = true;
    // Runs of artboard edits that share one undo step: (session, artboard, revision).
    struct ArtboardEditRun {
        std::int64_t session_id = 0;
        std::uint64_t artboard_id = 0;
        std::int64_t revision = -1;
    };
    ArtboardEditRun artboard_nudge_run_;
    ArtboardEditRun artboard_field_edit_run_;
    // Whose rectangle the canvas previews: 0 none, 1 the Properties boxes,
    // 2 the options bar's size boxes; and the session it began in.
    int artboard_field_preview_source_ = 0;
    std::int64_t artboard_field_preview_session_ = 0;
    [[nodiscard]] bool artboard_run_matches(const ArtboardEditRun& run, std::uint64_t id) const;
    void record_artboard_run(ArtboardEditRun& run, bool filled, std::uint64_t id);
    void push_artboard_step(const QString& label, bool joins, std::uint64_t key);
    int vector_tool_mode_ = 0;
    bool pen_auto_add_delete_ = true;
    int polygon_sides_ = 5;
    int polygon_star_inset_ = 0;
    int polygon_corner_radius_ = 0;
    int polygon_inner_radius_ = 0;
    int polygon_left_curve_ = 0;
    int polygon_right_curve_ = 0;

    // ---- Construction state.
    QPageLayout print_page_layout_;
    bool stroke_patch_history_ = true;
    double toolbar_icon_factor_ = 1.0;
    QStringList hidden_layer_footer_buttons_{"link", "merge_down", "merge_visible", "move_down", "move_up",
                                             "rasterize"};
    ToolbarIconSize layer_footer_icon_size_ = ToolbarIconSize::Normal;
    QList<QString> stored_recent_files_;
    QList<QString> stored_recent_folders_;
    QList<QString> recent_files_;
    QList<QString> recent_folders_;
    QSet<QString> missing_recent_files_;
    QSet<QString> missing_recent_folders_;
    QHash<QString, qint64> recent_file_sizes_;
    QSet<QString> recent_check_touched_paths_;
    QElapsedTimer recent_check_clock_;
    bool recent_check_running_ = false;
    bool recent_check_rerun_ = false;
    bool recent_menus_stale_ = false;
    RecentListMenu recent_files_list_menu_;
    RecentListMenu recent_folders_list_menu_{.folders = true};
    void start_recent_history(QMenu* file_menu);
    void rebuild_recent_menu(bool folders);
    std::array<QTimer*, 7> layer_edit_timers_{};
    QTimer* tool_settings_timer_ = nullptr;
    std::vector<std::function<void()>> retranslation_callbacks_;
    bool gegl_scan_deferred_ = false;
    FilterRegistry filter_registry_;
    bool unattended_automation_ = false;
    QString last_open_failure_;
    // The image service's shared steps (ui/window/openai/main_window_openai_images.cpp).
    [[nodiscard]] bool openai_target_alive(std::int64_t session_id) const;
    void openai_make_current_and_settle(std::int64_t session_id, bool settle);
    [[nodiscard]] std::optional<std::uint64_t> openai_layer_anchor() const;
    void openai_finish_new_layers(const std::vector<std::uint64_t>& added, const QString& status);
    [[nodiscard]] bool openai_layer_unchanged(long long session_id, unsigned long long layer_id,
                                              unsigned long long revision) const;
    void openai_finish_revision(Layer& layer, unsigned long long* new_revision);
    bool tearing_down_ = false;
    QPointer<QDialog> openai_images_dialog_;
    std::vector<ExternalSmartObjectEdit> external_edits_;
    QString last_relink_folder_;  // folder of the last relinked file; this window's lifetime only
    QFileSystemWatcher* external_edit_watcher_ = nullptr;  // made by the first external edit
    QTimer* external_edit_timer_ = nullptr;
    QStringList pending_external_edits_;
    // ---- Floating document windows.
    std::int64_t dragged_float_session_id_ = 0;
    QTimer* float_dock_timer_ = nullptr;            // made by the first floating-window drag
    QPointer<QWidget> float_dock_highlight_;        // made when first shown
    int document_tab_drag_index_ = -1;              // the tab a left press landed on
    QPoint document_tab_drag_press_;
    void handle_float_dock_timer();
    // True when the tab bar event tore a tab off.
    bool handle_document_tab_bar_event(QObject* watched, QEvent* event);
    // ---- open road state
    using HeldOpenPrompts = std::vector<std::pair<std::int64_t, std::function<void()>>>;
    void run_held_open_prompts(HeldOpenPrompts prompts);
    void set_session_import_status_note(DocumentSession& session, const QList<QString>& notes);
    void show_open_batch_import_note();
    void forget_open_batch_import_note(std::int64_t session_id);
    int open_batch_depth_ = 0;
    HeldOpenPrompts held_open_prompts_;
    std::vector<std::int64_t> open_batch_import_notes_;
    OpenProgress* current_open_progress_ = nullptr;
    OpenProgressStats open_progress_stats_;
    QPointer<ScriptRunControl> script_host_;
    QHash<QString, QPointer<QAction>> script_actions_;
    BrushAutomationLibrary* brush_automation_library_ = nullptr;  // a child of the window
    QString automation_brush_preset_id_;
    std::shared_ptr<const ScriptStroke> active_automation_brush_;

    // ---- operations private members (owned by the operations helper) ----
    std::int64_t palette_revision_ = 0;
    // ---- end of operations private members ----

    // ---- tools private members (owned by the tools helper) ----
    // Hands the outgoing canvas's colours and tool settings to the incoming one.
    void hand_tool_state_to_canvas(CanvasWidget* incoming);
    // The pending tool-settings save is written before the last canvas goes.
    void flush_pending_tool_settings();
    // Reads "tools/activeTool" into the current tool.
    void restore_startup_tool_selection();
    // Reports a preferences file that cannot be written or read, once.
    void report_tool_settings_status(QSettings::Status status) const;
    QColor active_foreground_{Qt::black};
    QColor active_background_{Qt::white};
    std::array<double, 2> active_hdr_intensities_{0.0, 0.0};
    QColor last_foreground_;
    QColor last_background_;
    QPointer<QDialog> color_window_;
    bool color_save_pending_ = false;
    bool color_window_drag_active_ = false;
    bool color_refresh_deferred_ = false;
    QPointer<QWidget> tool_palette_footer_;
    // Theme extras (main_window_theme_extras.cpp).
    void install_theme_extras();
    void connect_theme_script_host();
    QPointer<ThemeEffectsOverlay> theme_effects_overlay_;
    QPointer<QMenu> theme_menu_;
    QHash<QString, QAction*> theme_command_actions_;  // by hotkey id
    QTimer* theme_idle_timer_ = nullptr;
    QPointer<QWidget> theme_splash_;
    // The tool change handler: every tool choice ends here.
    void handle_tool_action_triggered(QAction* action);
    QPointer<QToolBar> tool_palette_;
    QActionGroup* tool_action_group_ = nullptr;
    QAction* customize_tool_palette_action_ = nullptr;
    QAction* move_tool_action_ = nullptr;
    QAction* type_tool_action_ = nullptr;
    QToolButton* screen_mode_button_ = nullptr;
    ToolPaletteCustomization tool_palette_customization_;
    ToolFlyoutOpenMode tool_flyout_open_mode_ = ToolFlyoutOpenMode::Hold;
    bool use_shift_for_tool_switch_ = true;
    StoredBrushSettings brush_settings_;
    StoredBrushSettings eraser_brush_settings_;
    bool eraser_brush_settings_active_ = false;
    QString last_brush_preset_id_;
    mutable bool tool_settings_status_reported_ = false;
    // ---- end of tools private members ----

    // ---- export private members (owned by the export helper) ----
    bool scanner_acquire_active_ = false;
    // ---- end of export private members ----

    // ---- Layers panel private members.
    void create_layers_dock(std::vector<PanelDefinition>& definitions);
    bool layer_list_rebuilding_ = false;
    bool document_has_folders_ = false;
    std::optional<std::uint64_t> pending_refresh_active_layer_id_;
    int deferred_panel_refresh_depth_ = 0;
    bool pending_layer_list_refresh_ = false;
    bool pending_flush_row_deletions_ = false;
    QPointer<QWidget> layers_panel_;
    QPointer<QLineEdit> layer_name_filter_edit_;
    QPointer<QToolButton> layer_filter_button_;
    QPointer<QToolButton> layer_filter_clear_button_;
    QMenu* layer_filter_menu_ = nullptr;  // made once, owned by the window
    // What a listed row was built from, one record per row in list order.
    // A row whose record still matches the document is kept by the next refresh.
    struct LayerRowRecord {
        QListWidgetItem* item = nullptr;
        std::uint64_t layer_id = 0;
        std::uint64_t render_revision = 0;  // moves with nearly every change of the layer
        std::size_t descendants = 0;        // folders: the count their tooltip names
        LayerKind kind = LayerKind::pixel;
        std::uint32_t link_group = 0;
        std::uint32_t inherited_lock_flags = 0;
        std::uint16_t color_label = 0;
        int depth = 0;
        LayerEditTarget edit_target = LayerEditTarget::Content;  // of the active row only
        bool visible = true;
        bool ancestors_visible = true;
        bool folder_expanded = true;
        bool clipped = false;
        bool is_background = false;
        bool active = false;
        bool effects_expanded = false;
        bool filters_collapsed = false;
        bool live_text = false;  // under inline text editing
        bool has_widget = false;
        [[nodiscard]] bool same_row_as(const LayerRowRecord& other) const noexcept;
    };
    // The window-wide inputs of every row; another value rebuilds them all.
    struct LayerRowContext {
        std::int64_t session_id = 0;
        std::int64_t width = 0;
        std::int64_t height = 0;
        bool document_has_folders = false;
        bool filtering = false;
        bool zoom_thumbnails_to_content = false;
        LayerThumbnailSize thumbnail_size = LayerThumbnailSize::Medium;
        LayerRowOptions options;
        std::uint64_t generation = 0;
        friend bool operator==(const LayerRowContext&, const LayerRowContext&) = default;
    };
    [[nodiscard]] bool layer_row_widgets_deferred() const;
    // The record of a row built from the definition now (no item, no widget yet).
    [[nodiscard]] LayerRowRecord layer_row_record_of(const LayerListRowDefinition& definition,
                                                     std::optional<std::uint64_t> active_layer_id,
                                                     LayerEditTarget edit_target,
                                                     std::optional<std::uint64_t> live_text_layer_id) const;
    std::vector<LayerRowRecord> layer_row_records_;
    std::optional<LayerRowContext> layer_row_context_;
    std::uint64_t layer_rows_generation_ = 0;
    bool layer_row_widgets_wanted_ = false;
    // Layers panel rows.
    std::unordered_map<std::uint64_t, LayerThumbnailCacheEntry> layer_thumbnail_cache_;
    QSize last_thumbnail_extent_{0, 0};

    // ---- Layers panel controls and readouts private members.
    struct PendingLayerPercentEdit {
        std::vector<std::uint64_t> target_layer_ids;
        int percent = 100;
        bool apply_due = false;
        bool active = false;
    };
    struct PendingLayerBlendEdit {
        std::vector<std::uint64_t> target_layer_ids;
        bool active = false;
    };
    struct LayerBlendPreview {
        bool active = false;
        std::int64_t document_session_id = 0;
        std::vector<std::uint64_t> layer_ids;
        std::vector<std::pair<std::uint64_t, BlendMode>> saved_modes;
        BlendMode pending_mode = BlendMode::normal;
        bool pending = false;
    };
    enum class PercentGesture { opacity, fill };
    void change_percent_edit(PercentGesture gesture, int percent);
    void apply_percent_edit(PercentGesture gesture);
    void finish_percent_edit(PercentGesture gesture);
    void create_layer_control_timers();
    void connect_layer_controls();
    void create_properties_dock(std::vector<PanelDefinition>& definitions);
    QWidget* create_info_panel();
    void refresh_active_tool_info();
    void reset_layer_controls_without_layer();
    void set_readout_label_text(QLabel* label, const QString& text);
    void refresh_layer_rows_after_gesture(const std::vector<std::uint64_t>& layer_ids);
    bool updating_layer_controls_ = false;
    bool pending_layer_controls_refresh_ = false;
    bool pending_options_bar_refresh_ = false;
    LayerControlActions layer_control_actions_;
    PendingLayerPercentEdit pending_layer_opacity_edit_;
    PendingLayerPercentEdit pending_layer_fill_edit_;
    PendingLayerBlendEdit pending_layer_blend_edit_;
    LayerBlendPreview layer_blend_preview_;
    QTimer* layer_opacity_apply_timer_ = nullptr;
    QTimer* layer_opacity_idle_timer_ = nullptr;
    QTimer* layer_opacity_digit_timer_ = nullptr;
    QTimer* layer_fill_apply_timer_ = nullptr;
    QTimer* layer_fill_idle_timer_ = nullptr;
    QTimer* layer_blend_edit_timer_ = nullptr;
    QTimer* layer_blend_preview_timer_ = nullptr;
    QPointer<QSpinBox> layer_opacity_field_;
    QPointer<QSpinBox> layer_fill_field_;
    QPointer<PopupAwareComboBox> layer_blend_combo_;
    std::array<QPointer<QToolButton>, 4> layer_lock_buttons_{};  // transparent, pixels, position, all
    QPointer<QLabel> document_info_label_;
    QPointer<DocumentPathLabel> document_path_label_;
    QPointer<QLabel> active_layer_info_label_;
    QPointer<QLabel> active_layer_geometry_label_;
    QPointer<QLabel> active_layer_mask_label_;
    QPointer<QLabel> active_layer_adjustment_label_;
    QPointer<QLabel> active_layer_text_label_;
    QPointer<QLabel> active_layer_shape_label_;
    QPointer<QWidget> edit_appearance_button_;
    QPointer<QLabel> active_tool_info_label_;
    QPointer<QLabel> canvas_info_label_;
    // ---- end of Layers panel controls and readouts private members ----

    // ---- menu bar private members ----
    // The menu command handlers write the view settings the View toggles own.
    friend struct MenuCommandHandlers;
    QList<QAction*> layer_style_effect_actions_;
    QPointer<QMenu> recent_files_menu_;
    QPointer<QMenu> recent_folders_menu_;
    QPointer<QMenu> scripts_menu_;
    QAction* revert_action_ = nullptr;
    // ---- end of menu bar private members ----
    // ---- image, filter, view, window and help menu private members ----
    void add_view_menu_entries(QMenu* view_menu, ActionBuildContext& context);
    // A whole-canvas turn or mirror of the document, computed on a worker, as
    // one undo step `label` (translated here); the view is centred when asked.
    void transform_whole_canvas(const char* label, const QString& done, void (*transform)(Document&), bool center_view);

public:
    // Whether layers moved onto or off artboards join or leave them; every
    // canvas follows, and a canvas made later takes it (options_bar_artboard.cpp).
    [[nodiscard]] bool artboard_auto_nest() const noexcept { return artboard_auto_nest_; }
    void set_artboard_auto_nest(bool on);
    // ---- Artboard commands (main_window_artboards.cpp): the canvas's
    // requests and the menu commands, each one undo step that ends by
    // growing the canvas to hold every artboard.
    struct NewArtboardChoice {
        std::string name;
        QSize size;
        ArtboardBackground background = ArtboardBackground::white;
        RgbColor color{255, 255, 255};
    };
    void handle_artboard_edit(const ArtboardEditRequest& request);
    std::optional<std::uint64_t> create_artboard(QRect rect, std::string name, ArtboardBackground background,
                                                 RgbColor color, const QString& label);
    void move_artboard(std::uint64_t id, QPoint offset, bool duplicate, bool nudge, bool continues_field_edit);
    void resize_artboard(std::uint64_t id, QRect rect, bool continues_field_edit);
    void add_adjacent_artboard(std::uint64_t id, int side);
    void rename_artboard(std::uint64_t id);
    void new_artboard();
    std::optional<NewArtboardChoice> request_new_artboard(const QString& title, std::optional<QSize> size);
    void artboard_from_group();
    void artboard_from_layers();
    void convert_artboard_to_group();
    void fit_canvas_to_artboards_command();
    // Inside Duplicate Layer's step: copied artboards go beside the others.
    void place_duplicated_artboards(const std::vector<std::uint64_t>& ids);
    void show_artboard_tool_hint_for_move_tool();
    [[nodiscard]] QSize current_artboard_size() const;
    [[nodiscard]] std::pair<ArtboardBackground, RgbColor> current_artboard_background() const;
    void finish_artboard_edit(const QString& status, std::optional<std::uint64_t> id, bool light_refresh);
    // Layers joined or left artboards under the current canvas.
    void refresh_after_artboard_nesting();
    // ---- Artboard fields (main_window_artboard_fields.cpp): the Properties
    // section of the one selected top-level artboard, and the canvas preview
    // of a size or position box while it is scrubbed there or in the options
    // bar, applied once when its editing ends.
    void build_properties_artboard_panel(QWidget* parent, QVBoxLayout* layout);
    void sync_properties_artboard_panel();
    void apply_properties_artboard_rect();
    // False when nothing can be previewed: the caller applies the value at once.
    bool preview_artboard_field_rect(bool from_properties);
    void commit_artboard_field_preview();
    void reset_canvas_after_artboard_canvas_change(std::optional<QPoint> offset);
    bool rerender_moved_artboard_smart_objects(std::uint64_t id);
    // The Crop tool's commit (image_commands.cpp): crops to the inclusive box
    // turned by the angle (degrees) as one "Crop" step and ends the session.
    void commit_crop_rect(QRect rect, double angle);
    // The Ruler's Straighten Image (true: turns and crops the whole document
    // as one "Straighten Image" step) and Straighten Layer (false: the active
    // layer), levelling the ruler line; both clear the line.
    void straighten_with_ruler(bool image);
    // The Perspective Crop tool's commit: maps the corners (the result's top
    // left, top right, bottom right and bottom left) onto an upright document
    // as one "Perspective Crop" step, sized by the options bar or the corners.
    void commit_perspective_crop_quad(std::array<QPointF, 4> corners);
    // How replace_document_with_edit ends: whether the canvas's crop sessions
    // end, the view is centred and the options bar refreshed.
    struct DocumentReplacement {
        bool end_crop_sessions = false;
        bool center_view = false;
        bool refresh_options_bar = false;
    };
    // The edited copy becomes the document under one undo step; the canvas
    // drops the selection and starts again on it with its edit target kept.
    void replace_document_with_edit(Document&& edited, const QString& label, const QString& done,
                                    DocumentReplacement how);
    // A copy of the active session's document changed by `edit` on a thread of
    // its own while the canvas shows its processing state, with preview edits
    // locked; nothing when `edit` answers false, or when the edit or its
    // thread failed, which the status bar then reports.
    [[nodiscard]] std::optional<Document> changed_document_with_processing(const std::function<bool(Document&)>& edit);
    // Image > Crop to Selection: the canvas cut to the selection's bounding
    // rectangle as one "Crop" step, or the open changed crop box committed.
    void crop_to_selection();
    // Refuses (with a status error) while the document has artboards.
    bool refuse_crop_with_artboards();

private:
    QActionGroup* image_mode_group_ = nullptr;
    QActionGroup* bit_depth_group_ = nullptr;
    QAction* image_mode_rgb_action_ = nullptr;
    QAction* image_mode_indexed_action_ = nullptr;
    QAction* image_mode_cmyk_proof_action_ = nullptr;
    QAction* image_mode_8_bit_action_ = nullptr;
    QAction* image_mode_16_bit_action_ = nullptr;
    QAction* image_mode_32_bit_action_ = nullptr;
    QAction* snap_layer_to_palette_action_ = nullptr;
    QAction* snap_image_to_palette_action_ = nullptr;
    QAction* flatten_image_action_ = nullptr;
    QAction* last_filter_action_ = nullptr;
    QAction* convert_for_smart_filters_action_ = nullptr;
    QPointer<QMenu> gegl_filters_menu_;
    QPointer<QMenu> legacy_plugins_menu_;
    QAction* vector_preview_action_ = nullptr;
    QAction* extras_action_ = nullptr;
    QAction* guides_action_ = nullptr;
    QAction* grid_action_ = nullptr;
    QAction* pixel_grid_action_ = nullptr;
    QAction* painted_pixel_outline_action_ = nullptr;
    QAction* content_outside_canvas_action_ = nullptr;
    QAction* rulers_action_ = nullptr;
    QAction* snap_action_ = nullptr;
    QAction* lock_guides_action_ = nullptr;
    std::array<QAction*, 5> snap_to_actions_{};
    QAction* tiling_mode_action_ = nullptr;
    QAction* hide_panels_action_ = nullptr;
    bool panels_hidden_ = false;
    ScreenMode screen_mode_ = ScreenMode::Standard;
    bool screen_mode_hid_panels_ = false;
    bool screen_mode_restores_maximized_ = false;
    std::array<QPointer<QAction>, 3> screen_mode_actions_{};
    QList<QPointer<QWidget>> hidden_panel_widgets_;
    QList<QAction*> zoom_menu_actions_;
    QList<QPointer<QAction>> yielding_view_actions_;
    std::array<QAction*, 6> arrange_actions_{};
    QAction* panel_entries_separator_ = nullptr;
    QAction* document_entries_separator_ = nullptr;
    QAction* appimage_menu_entry_action_ = nullptr;
    QAction* remove_object_action_ = nullptr;
    QList<QAction*> selection_context_actions_;
    // ---- end of image, filter, view, window and help menu private members ----

    // ---- Edit, Select and Layer menu private members ----
    QPointer<QMenu> canvas_transform_menu_;
    QPointer<QMenu> canvas_rotate_flip_menu_;
    QPointer<QAction> quick_mask_action_;
    // Made with the Select menu, shown in Layer > Layer Mask.
    QPointer<QAction> remove_background_action_;
    std::array<QAction*, 2> align_to_actions_{};
    std::array<QPointer<QAction>, 12> layer_color_actions_{};
    LayerMenuLockActions layer_menu_lock_actions_;
    std::array<QPointer<QAction>, 3> layer_link_actions_{};
    void reselect_after_link_change(const std::vector<std::uint64_t>& ids);
    // False after the edit-lock message (and a list refresh), or without a document.
    bool layer_tree_command_ready();
    bool transform_selected_layers(const QString& command_name, const QString& smart_object_message,
                                   const QString& undo_label,
                                   const std::function<Rect(Document&, std::uint64_t)>& change);
    void rotate_active_layers(const QString& done_message, Rect (*rotation)(Document&, std::uint64_t));
    // ---- end of Edit, Select and Layer menu private members ----

    // ---- panels private members (owned by the panels helper) ----
    QPointer<QWidget> history_panel_;
    // ---- end of panels private members ----
};

}  // namespace velmor::ui
