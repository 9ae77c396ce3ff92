// The right-hand panel column: its nine panels in the default arrangement,
// the column's wiring to the window and its place beside the canvas area.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalBlocker>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <utility>
#include <vector>

#include "core/retouch/builtin_palettes.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/color_panel/color_dock_panel.h"
#include "ui/color_panel/hdr_color_controls.h"
#include "ui/color_panel/palette_panel.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/color_picker.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/panels/assets_panel.h"
#include "ui/panels/panel_column.h"
#include "ui/presets/asset_library.h"
#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"
#include "ui/tools/color_well.h"
#include "ui/window/channels/main_window_channels.h"
#include "ui/window/history_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar_vector_paint_menu.h"
#include "ui/window/paths/main_window_paths.h"

namespace velmor::ui {

namespace {

// Ties a panel id to its source title. The ids must match those given to panel_definition, because
// create_docks passes over an id the column does not have and its title would then not follow the
// language.
struct PanelTitle {
    const char* id;
    const char* title;
};

// The untranslated titles, bound once so that every title follows the language.
constexpr std::array<PanelTitle, 9> kPanelTitles{{
    {"layersDock", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Layers")},
    {"channelsDock", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Channels")},
    {"pathsDock", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Paths")},
    {"historyDock", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "History")},
    {"propertiesDock", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Properties")},
    {"infoDock", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Info")},
    {"colorDock", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Color")},
    {"paletteDock", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Palette")},
    {"assetsDock", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Assets")},
}};

// Converts to RGB before setting the alpha, so a colour picked as HSV, for instance, comes out as
// a plain RGB colour with full opacity.
[[nodiscard]] QColor opaque(QColor color) {
    color = color.toRgb();
    color.setAlpha(255);
    return color;
}

// Stands in for tr() in the free functions here and uses the same context, so both find the same
// translations.
[[nodiscard]] QString window_text(const char* source) {
    return QCoreApplication::translate("velmor::ui::MainWindow", source);
}

// A colour picked in the Color panel or taken from a palette swatch becomes
// the foreground or background colour; the floating colour window of that
// target follows without echoing it back.
void apply_color_panel_pick(MainWindow& window, const QColor& picked, bool background) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr) {
        return;
    }
    const QColor color = opaque(picked);
    if (background) {
        canvas->set_secondary_color(color);
    } else {
        ColorDockPanel* panel = window.color_dock_panel();
        // isVisibleTo asks whether the controls would show if the panel did, so the HDR intensity
        // still counts while the panel itself is hidden, for instance behind another tab. Controls
        // hidden within the panel count as 0 stops.
        const double stops =
            panel != nullptr && panel->hdr_controls()->isVisibleTo(panel) ? panel->hdr_controls()->intensity() : 0.0;
        window.apply_foreground_color(color);
        canvas->set_primary_color_intensity(stops);
    }
    if (QDialog* open = window.color_window()) {
        // The open window carries the name of the colour it edits. One that edits another target,
        // such as the text colour, is left as it is.
        const QString target = open->property("velmor.colorTarget").toString();
        if (target == (background ? QLatin1String("background") : QLatin1String("foreground"))) {
            if (auto* picker = open->findChild<VelmorColorPicker*>(QStringLiteral("velmorAdvancedColorPicker"))) {
                const QSignalBlocker quiet(picker);
                // Reads the colour back from the canvas instead of using the picked one, so the
                // window shows what the canvas now holds.
                picker->setCurrentColor(background ? canvas->secondary_color() : canvas->primary_color());
            }
        }
    }
    window.refresh_color_buttons();
    window.statusBar()->showMessage(background ? window_text("Background color changed")
                                               : window_text("Foreground color changed"));
    window.return_keyboard_to_text_editor();
}

// Fills in what the panels built here have in common. The id is the key for later calls on the
// column and for kPanelTitles. The preferred_height callback is not set here; create_color_dock
// adds its own afterwards.
PanelDefinition panel_definition(const char* id, const char* stem, QString title, QWidget* content, int minimum_height,
                                 int maximum_height, int default_preferred_height, QWidget* header = nullptr) {
    PanelDefinition definition;
    definition.id = QString::fromLatin1(id);
    definition.object_name_stem = QString::fromLatin1(stem);
    definition.title = std::move(title);
    definition.content = content;
    definition.minimum_height = minimum_height;
    definition.maximum_height = maximum_height;
    definition.default_preferred_height = default_preferred_height;
    definition.header_widget = header;
    return definition;
}

}  // namespace

void MainWindow::create_docks() {
    // A second call does nothing, so the panels, the column and their connections are made once.
    if (panel_column_ != nullptr) {
        return;
    }
    // Panels in the first list share one tab group. Those in the second are added one by one, each
    // on its own, until the palette is merged further down.
    std::vector<PanelDefinition> group;
    std::vector<PanelDefinition> singles;

    create_layers_dock(group);
    group.push_back(panel_definition("channelsDock", "channels", tr("Channels"), create_channel_panel(*this), 190,
                                     kPanelNoMaximumHeight, 0));
    group.push_back(panel_definition("pathsDock", "paths", tr("Paths"), create_paths_panel(*this), 190,
                                     kPanelNoMaximumHeight, 0));

    // Has to run before history_panel(), whose result is used at once without a null check.
    create_history_panel();
    QWidget* history = history_panel();
    // A widget that was hidden explicitly stays hidden when its parent is shown, so it is marked
    // as shown before it goes into the column.
    history->show();
    singles.push_back(
        panel_definition("historyDock", "history", tr("History"), history, 90, kPanelNoMaximumHeight, 190));

    create_properties_dock(singles);
    singles.push_back(
        panel_definition("infoDock", "info", tr("Info"), create_info_panel(), 0, kPanelNoMaximumHeight, 0));
    create_color_dock(singles);
    create_palette_dock(singles);
    create_assets_dock(singles);

    auto* column = new PanelColumn(workspace_splitter_);
    panel_column_ = column;
    column->setMinimumWidth(120);
    column->add_tab_group(QStringLiteral("panelTabGroup"), group, true);
    for (const PanelDefinition& definition : singles) {
        column->add_panel(definition, definition.id == QLatin1String("colorDock"));
    }
    // The palette was added as a panel of its own and now moves in with the Color panel, so both
    // must be in the column already. The next call puts Color in front of the two.
    column->merge_panel(QStringLiteral("paletteDock"), QStringLiteral("colorDock"), -1);
    column->bring_to_front(QStringLiteral("colorDock"));
    // Names one panel for each section: layersDock stands for the whole tab group, and colorDock
    // also for the palette merged into it. The Assets panel is not listed and is hidden next.
    column->set_section_order({QStringLiteral("colorDock"), QStringLiteral("layersDock"),
                               QStringLiteral("propertiesDock"), QStringLiteral("infoDock"),
                               QStringLiteral("historyDock")});
    // Hidden, not left out: the panel stays in the column and can be shown later by its id.
    if (column->has_panel(QStringLiteral("assetsDock"))) {
        column->set_panel_visible(QStringLiteral("assetsDock"), false);
    }
    for (const PanelTitle& entry : kPanelTitles) {
        const QString id = QString::fromLatin1(entry.id);
        if (column->has_panel(id)) {
            bind_widget_text(column->title_label(id), entry.title);
        }
    }
    // The tab captions are separate from the title labels bound above, so they are refreshed here
    // and again with each change of language.
    column->refresh_tab_titles();
    // This callback is not a connection that ends with the column. It therefore holds a guarded
    // pointer and does nothing once the column is gone.
    register_retranslation([column = QPointer<PanelColumn>(column)] {
        if (column) {
            column->refresh_tab_titles();
        }
    });

    connect(column, &PanelColumn::header_context_menu_requested, this, &MainWindow::show_panel_header_menu);
    // Expanding, hiding and regrouping panels all change how much height the column needs, so the
    // three signals lead to the same adjustment. They are connected after the default arrangement
    // is built, so building it does not set them off.
    connect(column, &PanelColumn::panel_expanded_changed, this, [this] { fit_right_dock_floors_to_screen(); });
    connect(column, &PanelColumn::panel_visibility_changed, this, [this] { fit_right_dock_floors_to_screen(); });
    connect(column, &PanelColumn::tab_groups_changed, this, [this] { fit_right_dock_floors_to_screen(); });
    column->installEventFilter(this);

    // The splitter is already the column's parent; this call moves the column to the end, after
    // the canvas area. It must come before the index lookups, which depend on the final order.
    workspace_splitter_->addWidget(column);
    const int canvas_index = workspace_splitter_->indexOf(document_tabs_);
    const int column_index = workspace_splitter_->indexOf(column);
    // With stretch factors of 1 and 0, extra window width goes to the canvas area while the column
    // keeps its own. Neither side can be dragged down to nothing.
    workspace_splitter_->setStretchFactor(canvas_index, 1);
    workspace_splitter_->setStretchFactor(column_index, 0);
    workspace_splitter_->setCollapsible(canvas_index, false);
    workspace_splitter_->setCollapsible(column_index, false);
    // QSplitter counts a handle by the widget that follows it, so the column's index gives the bar
    // on the column's canvas side.
    workspace_splitter_->handle(column_index)->setObjectName(QStringLiteral("rightDockResizeHandle"));
    connect(workspace_splitter_, &QSplitter::splitterMoved, this, [this] { handle_right_column_moved(); });
    update_right_dock_minimum_width();
    // Repeated once the event loop runs, because size hints taken before the first layout may
    // still change.
    QTimer::singleShot(0, this, [this] { update_right_dock_minimum_width(); });
}

void MainWindow::create_color_dock(std::vector<PanelDefinition>& definitions) {
    // Both actions are looked up by name, so they have to exist before this runs; otherwise the
    // panel is handed null pointers.
    auto* panel = new ColorDockPanel(findChild<QAction*>(QStringLiteral("colorSwapAction")),
                                     findChild<QAction*>(QStringLiteral("colorDefaultAction")), this);
    color_panel_ = panel;
    connect(panel, &ColorDockPanel::color_picked, this,
            [this](const QColor& color, bool background) { apply_color_panel_pick(*this, color, background); });
    // Changes the strength of the foreground colour and leaves the colour itself alone. A later
    // pick reads the same control in apply_color_panel_pick, so the intensity carries over to the
    // new colour.
    connect(panel->hdr_controls(), &HdrColorControls::intensity_changed, this, [this](double stops) {
        if (active_canvas_ == nullptr) {
            return;
        }
        active_canvas_->set_primary_color_intensity(stops);
        refresh_color_buttons();
        statusBar()->showMessage(tr("Foreground color changed"));
    });
    connect(panel->foreground_well(), &QPushButton::clicked, this, [this] { choose_primary_color(); });
    connect(panel->background_well(), &QPushButton::clicked, this, [this] { choose_secondary_color(); });
    register_document_widget(panel);
    panel->set_colors(active_foreground_, active_background_);
    // A missing or unknown token gives no view, and the panel then keeps the one it started with.
    if (const std::optional<ColorDockPanel::View> view =
            ColorDockPanel::view_from_token(app_settings().value(QStringLiteral("colorPanel/view")).toString())) {
        panel->set_view(*view);
    }
    // Connected after the stored view is applied, so restoring it does not write the setting back.
    connect(panel, &ColorDockPanel::view_changed, this, [this](ColorDockPanel::View view) {
        QSettings settings = app_settings();
        settings.setValue(QStringLiteral("colorPanel/view"), ColorDockPanel::view_token(view));
        // The panel is built before the column, so the pointer can still be null. Once there is a
        // column, the section is refitted because the views can differ in height.
        if (panel_column_ != nullptr) {
            panel_column_->refit_panel_height(QStringLiteral("colorDock"));
        }
    });
    PanelDefinition definition =
        panel_definition("colorDock", "color", tr("Color"), panel, 0, 280, 170, panel->settings_button());
    // A callback and not a number, because the fitted height depends on the view at the time of
    // asking. The definition may outlive the panel, so the pointer is guarded and the height is 0
    // once the panel is gone.
    definition.preferred_height = [panel = QPointer<ColorDockPanel>(panel)] {
        return panel != nullptr ? panel->fitted_height() : 0;
    };
    definitions.push_back(std::move(definition));
}

void MainWindow::create_palette_dock(std::vector<PanelDefinition>& definitions) {
    auto* panel = new PalettePanel(this);
    palette_panel_ = panel;
    connect(panel, &PalettePanel::entry_clicked, this, [this](int index) {
        // The colours are fetched anew for each click and the index is checked against them,
        // because the palette may have become shorter since the panel was last filled. With 16
        // colours, 15 passes and 16 is ignored.
        const std::vector<RgbColor> colors = displayed_palette_colors();
        if (active_canvas_ == nullptr || index < 0 || index >= static_cast<int>(colors.size())) {
            return;
        }
        const RgbColor entry = colors[static_cast<std::size_t>(index)];
        const QColor color(entry.r, entry.g, entry.b);
        // A foreground swatch does not go through apply_color_panel_pick, because it reaches
        // further: besides the canvas it also goes to the shape paint, an active text editor and
        // an open colour picker.
        active_canvas_->set_primary_color(color);
        apply_swatch_color_to_shape_paint(*this, color);
        apply_primary_color_to_active_text_editor(color);
        // True when an open colour picker accepted the swatch. The selected text layers are then
        // left alone below.
        const bool taken = apply_color_to_open_color_picker(color);
        bool text_target = false;
        if (QDialog* open = color_window()) {
            const QString target = open->property("velmor.colorTarget").toString();
            // A window for the text colour follows the swatch just as one for the foreground does.
            // A window for the background colour keeps its own.
            text_target = target == QLatin1String("text");
            if (text_target || target == QLatin1String("foreground")) {
                if (auto* picker = open->findChild<VelmorColorPicker*>(QStringLiteral("velmorAdvancedColorPicker"))) {
                    // Keeps the picker from reporting this as a change by the user, which would
                    // apply the colour a second time.
                    const QSignalBlocker quiet(picker);
                    picker->setCurrentColor(color);
                }
            }
        }
        // A swatch taken while the text colour is edited, or with the Type tool, colours the selected text layers.
        if (!taken && (text_target || current_tool() == CanvasTool::Type) &&
            active_canvas_->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor")) == nullptr) {
            // Not reached while an inline text editor is open on the canvas: the swatch has
            // already been offered to that editor above, and this call would colour whole layers
            // as well.
            apply_text_color_to_selected_layers_debounced(color);
        }
        refresh_color_buttons();
        refresh_palette_panel();
        statusBar()->showMessage(tr("Foreground: palette index %1 (%2)").arg(index).arg(color.name(QColor::HexRgb)));
        return_keyboard_to_text_editor();
    });
    connect(panel, &PalettePanel::entry_background_requested, this, [this](int index) {
        const std::vector<RgbColor> colors = displayed_palette_colors();
        if (active_canvas_ == nullptr || index < 0 || index >= static_cast<int>(colors.size())) {
            return;
        }
        const RgbColor entry = colors[static_cast<std::size_t>(index)];
        // With the background flag set, the shared route changes the secondary colour and leaves
        // shape paint and text alone.
        apply_color_panel_pick(*this, QColor(entry.r, entry.g, entry.b), true);
    });
    connect(panel, &PalettePanel::entry_edit_requested, this, [this](int index) { edit_palette_entry(index); });
    connect(panel, &PalettePanel::entry_name_requested, this, [this](int index) { rename_palette_entry(index); });
    connect(panel, &PalettePanel::entry_swap_requested, this, [this](int a, int b) { swap_palette_entries(a, b); });
    connect(panel, &PalettePanel::add_from_foreground_requested, this, [this] { add_palette_entry_from_foreground(); });
    connect(panel, &PalettePanel::remove_entry_requested, this, [this](int index) { remove_palette_entry(index); });
    connect(panel, &PalettePanel::copy_color_requested, this, [this](int index) {
        // Unlike the two swatch handlers above, this one needs no active canvas, since it only
        // reads the palette and fills the clipboard.
        const std::vector<RgbColor> colors = displayed_palette_colors();
        if (index < 0 || index >= static_cast<int>(colors.size())) {
            return;
        }
        const RgbColor entry = colors[static_cast<std::size_t>(index)];
        // HexRgb leaves out the alpha: an entry of 255, 128, 0 is copied as #ff8000.
        const QString copied = QColor(entry.r, entry.g, entry.b).name(QColor::HexRgb);
        QApplication::clipboard()->setText(copied);
        statusBar()->showMessage(tr("Copied palette color %1").arg(copied));
    });
    connect(panel, &PalettePanel::preset_requested, this, [this](const QString& id) {
        if (!has_active_document()) {
            return;
        }
        // Held in a variable because the string_view below only points into these bytes; a
        // temporary would be gone before a later use of the view.
        const QByteArray utf8 = id.toUtf8();
        const BuiltinPalettePreset* preset =
            find_builtin_palette_preset(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
        // An unknown id stops here, before the settings are written, so the last choice stored is
        // one that was found.
        if (preset == nullptr) {
            return;
        }
        QSettings settings = app_settings();
        settings.setValue(QStringLiteral("palettes/lastPaletteChoice"), id);
        set_document_palette(std::vector<RgbColor>(preset->colors.begin(), preset->colors.end()), tr("Set palette"),
                             tr("Palette set to %1").arg(translate_data_text(preset->name)), {});
    });
    connect(panel, &PalettePanel::load_from_file_requested, this, [this] { load_palette_from_file(); });
    connect(panel, &PalettePanel::save_to_file_requested, this, [this] { save_palette_to_file(); });
    connect(panel, &PalettePanel::extract_from_image_requested, this, [this] { extract_palette_from_image(); });
    // The panel's button and the menu entry are one command.
    connect(panel, &PalettePanel::convert_requested, this, [this] {
        // Looked up at the moment of the click, so the action may be registered after this panel
        // is built. If there is none, the button does nothing.
        if (QAction* convert = registered_action(QStringLiteral("image.mode_indexed"))) {
            convert->trigger();
        }
    });
    // Lets the colour picker write into the document's palette. The callback captures the window,
    // so it must be cleared before the window is gone, which the destroyed handler below takes
    // care of.
    set_color_picker_document_palette_editor([this](int index, const QColor& color) {
        const QColor rgb = color.toRgb();
        apply_palette_entry_color(index,
                                  RgbColor{static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
                                           static_cast<std::uint8_t>(rgb.blue())},
                                  true, tr("Edit palette entry"));
        statusBar()->showMessage(tr("Palette index %1 set to %2").arg(index).arg(rgb.name(QColor::HexRgb)));
    });
    set_color_picker_document_palette_name_editor(
        [this](int index, const QString& name) { apply_palette_entry_name(index, name); });
    // The hooks are process-wide: they go with the window, and so does the palette they edit.
    connect(panel, &QObject::destroyed, [] {
        // The connection names no receiver and the lambda captures nothing, so it can still run
        // while the window is being torn down and its members are already gone. Without these
        // calls the hooks set above would keep a dangling pointer to the window.
        set_color_picker_document_palette({}, false, {});
        set_color_picker_document_palette_editor({});
        set_color_picker_document_palette_name_editor({});
    });
    definitions.push_back(
        panel_definition("paletteDock", "palette", tr("Palette"), panel, 0, kPanelNoMaximumHeight, 320));
}

void MainWindow::create_assets_dock(std::vector<PanelDefinition>& definitions) {
    // Comes before the panel, which is built on it. The window is the parent of the library, so it
    // outlives a single use of the panel.
    asset_library_ = new AssetLibrary(asset_library_directory(), this);
    asset_library_->set_recovered_name_provider(asset_file_layer_name);
    assets_panel_ = new AssetsPanel(asset_library_, this);
    // A batch can succeed in part. With three assets added and one failure, both messages are
    // given, the error last, so that the count does not cover it.
    connect(asset_library_, &AssetLibrary::background_adds_finished, this, [this](int added, const QString& failure) {
        if (added > 0) {
            // The count goes in as the third argument so that %n can choose the plural form of the
            // current language.
            statusBar()->showMessage(tr("Added %n asset(s)", nullptr, added));
        }
        if (!failure.isEmpty()) {
            show_status_error(failure);
        }
    });

    add_to_assets_action_ = new QAction(this);
    add_to_assets_action_->setObjectName(QStringLiteral("layerAddToAssetsAction"));
    // Keeps macOS from moving the entry into the application menu because of its wording.
    add_to_assets_action_->setMenuRole(QAction::NoRole);
    bind_action_text(add_to_assets_action_, "Add to Assets");
    // Registered with an empty key sequence, so the command has no shortcut of its own to begin
    // with.
    register_hotkey(add_to_assets_action_, QStringLiteral("layer.add_to_assets"), QKeySequence(), QString());
    connect(add_to_assets_action_, &QAction::triggered, this, [this] { add_selected_layers_to_assets(); });
    // Attaching the action to the window lets an assigned shortcut work even when the action is in
    // no menu.
    addAction(add_to_assets_action_);
    register_document_action(add_to_assets_action_);
    // The panel's button leads to the same command as the action, so it is registered next to it.
    // It is found by name and skipped if the panel has none.
    if (auto* add_button = assets_panel_->findChild<QToolButton*>(QStringLiteral("assetsAddButton"))) {
        register_document_widget(add_button);
    }

    connect(assets_panel_, &AssetsPanel::add_selected_requested, this, [this] { add_selected_layers_to_assets(); });
    connect(assets_panel_, &AssetsPanel::place_requested, this,
            [this](const QStringList& ids) { place_assets_in_active_document(ids); });
    connect(assets_panel_, &AssetsPanel::layers_dropped, this,
            [this](const std::vector<std::uint64_t>& layer_ids, qint64 session_id) {
                // The drag finishes before the layers are read.
                QTimer::singleShot(0, this, [this, layer_ids, session_id] {
                    // The timer may fire after the window has begun to close, when its sessions
                    // should no longer be touched.
                    if (tearing_down_) {
                        return;
                    }
                    // The drop carries a session id and not a pointer, so a document closed before
                    // the timer fires is simply not found and nothing is added.
                    if (DocumentSession* session = session_with_id(session_id)) {
                        (void)add_layers_to_assets(*session, layer_ids);
                    }
                });
            });
    connect(assets_panel_, &AssetsPanel::status_message, this,
            [this](const QString& text) { statusBar()->showMessage(text); });
    connect(assets_panel_, &AssetsPanel::error_message, this, [this](const QString& text) { show_status_error(text); });

    definitions.push_back(
        panel_definition("assetsDock", "assets", tr("Assets"), assets_panel_, 0, kPanelNoMaximumHeight, 260));
}

}  // namespace velmor::ui
