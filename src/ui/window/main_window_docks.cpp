// The right-hand panel column: its nine panels in the default arrangement,
// the column's wiring to the window and its place beside the canvas area.

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <utility>
#include <vector>

#include "ui/channels/main_window_channels.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/panels/panel_column.h"
#include "ui/paths/main_window_paths.h"
#include "ui/window/history_panel.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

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

// A panel whose own content is not built yet: an empty widget of its name.
QWidget* placeholder_panel(QWidget* parent, const char* object_name) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(object_name));
    return panel;
}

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
    if (panel_column_ != nullptr) {
        return;
    }
    std::vector<PanelDefinition> group;
    std::vector<PanelDefinition> singles;

    create_layers_dock(group);
    group.push_back(panel_definition("channelsDock", "channels", tr("Channels"), create_channel_panel(*this), 190,
                                     kPanelNoMaximumHeight, 0));
    group.push_back(panel_definition("pathsDock", "paths", tr("Paths"), create_paths_panel(*this), 190,
                                     kPanelNoMaximumHeight, 0));

    create_history_panel();
    QWidget* history = history_panel();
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
    column->merge_panel(QStringLiteral("paletteDock"), QStringLiteral("colorDock"), -1);
    column->bring_to_front(QStringLiteral("colorDock"));
    column->set_section_order({QStringLiteral("colorDock"), QStringLiteral("layersDock"),
                               QStringLiteral("propertiesDock"), QStringLiteral("infoDock"),
                               QStringLiteral("historyDock")});
    if (column->has_panel(QStringLiteral("assetsDock"))) {
        column->set_panel_visible(QStringLiteral("assetsDock"), false);
    }
    for (const PanelTitle& entry : kPanelTitles) {
        const QString id = QString::fromLatin1(entry.id);
        if (column->has_panel(id)) {
            bind_widget_text(column->title_label(id), entry.title);
        }
    }
    column->refresh_tab_titles();
    register_retranslation([column = QPointer<PanelColumn>(column)] {
        if (column) {
            column->refresh_tab_titles();
        }
    });

    connect(column, &PanelColumn::header_context_menu_requested, this, &MainWindow::show_panel_header_menu);
    connect(column, &PanelColumn::panel_expanded_changed, this, [this] { fit_right_dock_floors_to_screen(); });
    connect(column, &PanelColumn::panel_visibility_changed, this, [this] { fit_right_dock_floors_to_screen(); });
    connect(column, &PanelColumn::tab_groups_changed, this, [this] { fit_right_dock_floors_to_screen(); });
    column->installEventFilter(this);

    workspace_splitter_->addWidget(column);
    const int canvas_index = workspace_splitter_->indexOf(document_tabs_);
    const int column_index = workspace_splitter_->indexOf(column);
    workspace_splitter_->setStretchFactor(canvas_index, 1);
    workspace_splitter_->setStretchFactor(column_index, 0);
    workspace_splitter_->setCollapsible(canvas_index, false);
    workspace_splitter_->setCollapsible(column_index, false);
    workspace_splitter_->handle(column_index)->setObjectName(QStringLiteral("rightDockResizeHandle"));
    connect(workspace_splitter_, &QSplitter::splitterMoved, this, [this] { handle_right_column_moved(); });
    update_right_dock_minimum_width();
    QTimer::singleShot(0, this, [this] { update_right_dock_minimum_width(); });
}

void MainWindow::create_color_dock(std::vector<PanelDefinition>& definitions) {
    definitions.push_back(
        panel_definition("colorDock", "color", tr("Color"), placeholder_panel(this, "colorPanel"), 0, 280, 170));
}

void MainWindow::create_palette_dock(std::vector<PanelDefinition>& definitions) {
    definitions.push_back(panel_definition("paletteDock", "palette", tr("Palette"),
                                           placeholder_panel(this, "palettePanel"), 0, kPanelNoMaximumHeight, 320));
}

void MainWindow::create_assets_dock(std::vector<PanelDefinition>& definitions) {
    definitions.push_back(panel_definition("assetsDock", "assets", tr("Assets"), placeholder_panel(this, "assetsPanel"),
                                           0, kPanelNoMaximumHeight, 260));
}

}  // namespace velmor::ui
