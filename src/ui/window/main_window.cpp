#include "ui/window/main_window.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>

#include "core/process/environment.h"
#include "core/process/startup_trace.h"
#include "filters/builtin/builtin_filter_registration.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/blend_mode_combo.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/export/ico_png_codec.h"
#include "ui/export/vntex_jpeg_codec.h"
#include "ui/filters/gegl_filters.h"
#include "ui/session/document_session.h"
#include "ui/shell/color_preferences.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/theme_manager.h"
#include "ui/window/library_preloads.h"
#include "ui/window/main_window_gegl.h"
#include "ui/window/start/start_panel.h"
#include "ui/window/main_window_style_sheet.h"
#include "ui/window/open/dropped_files.h"
#include "ui/window/script_folders.h"
#include "ui/window/script_run_control.h"
#include "ui/window/session/document_context_menu.h"
#include "ui/window/status_bar_widgets.h"
#include "ui/window/window_layout_p.h"

namespace velmor::ui {

namespace {

// Start-up phases follow one another: beginning one ends the one before.
class ConstructionPhases {
public:
    ConstructionPhases() = default;
    ConstructionPhases(const ConstructionPhases&) = delete;
    ConstructionPhases& operator=(const ConstructionPhases&) = delete;
    ~ConstructionPhases() { end(); }

    void begin(const char* name) {
        end();
        scope_.emplace(name);
    }
    void end() noexcept {
        if (scope_.has_value()) {
            scope_->end();
            scope_.reset();
        }
    }

private:
    std::optional<startup_trace::Scope> scope_;
};

// Only a whole number equal to 0 turns stroke patches off.
[[nodiscard]] bool stroke_patch_history_from_environment() {
    const std::optional<std::string> value = environment_variable("VELMOR_STROKE_PATCH_HISTORY");
    if (!value.has_value()) {
        return true;
    }
    long long number = 0;
    const char* first = value->data();
    const char* last = first + value->size();
    const auto [end, error] = std::from_chars(first, last, number);
    return !(error == std::errc() && end == last && number == 0);
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), session_store_(std::make_unique<DocumentSessionStore>()) {
    ConstructionPhases phases;
    start_library_preloads(*this);

    phases.begin("mw.recovery_start");
    zoom_status_bar_ = new ZoomStatusBar(this);
    setStatusBar(zoom_status_bar_);
    start_document_recovery();

    phases.begin("mw.filters_codecs");
    register_builtin_filters(filter_registry_);
    install_ico_png_codec();
    install_vntex_jpeg_codec();

    phases.begin("mw.tabs_start_panel");
    create_tabs_and_timers();

    phases.begin("mw.input_color_settings");
    install_stored_cmyk_working_space();
    load_color_settings();

    phases.begin("mw.actions");
    // Every dialog's button row stays even, drag moves are thinned, and a
    // click on a menu separator never closes the menu.
    ensure_dialog_button_rows_stay_even();
    ensure_slider_drag_coalescing();
    install_menu_separator_click_guard();
    toolbar_icon_factor_ = toolbar_icon_size_factor(stored_toolbar_icon_size());
    create_actions();
    restore_startup_tool_selection();

    phases.begin("mw.view_recent");
    // Whether the window runs unattended is known only after construction:
    // the home screen waits for the first event-loop turn.
    QTimer::singleShot(0, this, [this] {
        setProperty(kStartPanelAllowedProperty, true);
        update_start_panel_visibility();
    });
    update_start_panel_visibility();
    phases.end();

    install_xcf_effect_runner();
    // The hidden connector workspace runs on "offscreen": it scans GEGL only when a script asks.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        gegl_scan_deferred_ = true;
        QTimer::singleShot(0, this, [this] { gegl_scan_deferred_ = false; });
        schedule_first_gegl_filter_scan(*this);
    }

    phases.begin("mw.docks");
    create_docks();
    capture_default_panel_arrangement(*this);

    phases.begin("mw.panel_entries_hotkeys");
    install_window_panel_entries(*this);
    set_active_tool_modifier_style(load_active_tool_modifier_style());
    hotkeys_.apply_to_actions();
    // The input and view members start at their defaults; a key that is
    // absent keeps them.
    load_pen_input_settings();
    load_view_settings();

    phases.begin("mw.scripts");
    (void)rescan_scripts();

    phases.begin("mw.initial_refresh");
    update_document_action_state();
    update_undo_redo_actions();
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
    }

    phases.begin("mw.geometry_layout");
    refresh_document_window_title();
    if (!restore_window_geometry(*this)) {
        resize(1280, 860);
        clamp_window_to_available_screen(*this);
    }
    restore_panel_layout(*this);

    phases.begin("mw.stylesheet");
    setStyleSheet(main_window_style_sheet(toolbar_icon_factor_));
    connect(&ThemeManager::instance(), &ThemeManager::color_scheme_changed, this, [this] { apply_color_scheme(); });
    install_theme_extras();

    phases.begin("mw.status_bar");
    create_status_bar();
    connect(zoom_status_bar_, &ZoomStatusBar::resized, this, [this] { refresh_status_document_info(); });
    refresh_document_info();
}

MainWindow::~MainWindow() {
    // Closing the window keeps the tool settings and colours that are still pending.
    flush_pending_tool_settings();
    // The footer's wells report their end to the window while it still exists.
    delete tool_palette_footer_.data();
    tearing_down_ = true;
    clear_window_resize_cursor(*this);
    // Copies edited in other applications go with the window.
    while (!external_edits_.empty()) {
        stop_external_smart_object_edits_for_session(external_edits_.front().session_id);
    }
    // The blend list's popup closes when its widget goes, after the window has.
    if (layer_blend_combo_ != nullptr) {
        layer_blend_combo_->on_show_popup = nullptr;
        layer_blend_combo_->on_hide_popup = nullptr;
    }
    // The script host tears its run down while the sessions still exist.
    delete script_host_.data();
    // No canvas may report a document change while the window goes.
    for (CanvasWidget* canvas : open_canvases()) {
        canvas->set_document(nullptr);
    }
    if (recovery_coordinator_ != nullptr) {
        recovery_coordinator_->discard_folder_on_release();
        // Gone before the host it holds by reference.
        delete recovery_coordinator_;
        recovery_coordinator_ = nullptr;
    }
    // The children are destroyed after the window's own part is gone: none of
    // their signals may reach it then (a field that loses its focus would
    // finish an edit on a half-destroyed window).
    for (QObject* child : findChildren<QObject*>()) {
        QObject::disconnect(child, nullptr, this, nullptr);
    }
}

void MainWindow::create_tabs_and_timers() {
    stroke_patch_history_ = stroke_patch_history_from_environment();

    document_tabs_ = new QTabWidget(this);
    document_tabs_->setObjectName(QStringLiteral("documentTabs"));
    document_tabs_->setDocumentMode(true);
    document_tabs_->setTabsClosable(true);
    document_tabs_->setMovable(true);
    install_window_file_drops(*this);
    document_tabs_->setAcceptDrops(true);
    document_tabs_->installEventFilter(this);

    if (QTabBar* tab_bar = document_tabs_->findChild<QTabBar*>()) {
        tab_bar->setObjectName(QStringLiteral("documentTabBar"));
        tab_bar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tab_bar, &QTabBar::tabBarClicked, this, [this](int index) {
            if (index < 0 || document_tabs_ == nullptr || index != document_tabs_->currentIndex()) {
                return;
            }
            // A click on the current tab brings its canvas back after a floating document was active.
            auto* canvas = qobject_cast<CanvasWidget*>(document_tabs_->widget(index));
            if (canvas != nullptr && canvas != active_canvas_) {
                activate_document_canvas(canvas, {});
            }
        });
        tab_bar->installEventFilter(this);
        tab_bar->setAcceptDrops(true);
    }
    install_document_tab_context_menu(*this);

    workspace_splitter_ = new QSplitter(Qt::Horizontal, this);
    workspace_splitter_->setObjectName(QStringLiteral("workspaceSplitter"));
    workspace_splitter_->setHandleWidth(7);
    workspace_splitter_->addWidget(document_tabs_);
    setCentralWidget(workspace_splitter_);
    connect(document_tabs_, &QTabWidget::currentChanged, this, [this](int index) { activate_document_tab(index); });
    connect(document_tabs_, &QTabWidget::tabCloseRequested, this, [this](int index) { close_document_tab(index); });

    // The layer-panel and tool-settings owners connect and restart these.
    constexpr std::array<int, 7> kLayerEditIntervals = {33, 250, 1000, 33, 250, 1000, 33};
    for (std::size_t i = 0; i < layer_edit_timers_.size(); ++i) {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(kLayerEditIntervals[i]);
        layer_edit_timers_[i] = timer;
    }
    tool_settings_timer_ = new QTimer(this);
    tool_settings_timer_->setSingleShot(true);
    tool_settings_timer_->setInterval(250);
    connect(tool_settings_timer_, &QTimer::timeout, this, [this] { save_tool_settings(); });
}

void MainWindow::show_status_error(const QString& text) {
    if (zoom_status_bar_ != nullptr) {
        zoom_status_bar_->show_error_message(text);
    }
}

std::vector<CanvasWidget*> MainWindow::open_canvases() const {
    std::vector<CanvasWidget*> canvases;
    if (!session_store_) {
        return canvases;
    }
    for (const std::int64_t id : session_store_->ids()) {
        const DocumentSession* session = session_store_->find_by_id(id);
        if (session != nullptr && session->canvas != nullptr) {
            canvases.push_back(session->canvas);
        }
    }
    return canvases;
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate_ui();
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow() && active_canvas_ != nullptr &&
               QApplication::activeModalWidget() == nullptr) {
        // A cursor changed while another window was active shows again.
        active_canvas_->refresh_tool_cursor();
    } else if (event->type() == QEvent::WindowStateChange) {
        clear_window_resize_cursor(*this);
    }
}

}  // namespace velmor::ui
