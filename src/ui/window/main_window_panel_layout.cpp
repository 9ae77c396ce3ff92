// The panel arrangement kept between runs: written at close, read once at
// construction, and Reset Panels back to the arrangement panel creation made.

#include <QGuiApplication>
#include <QSettings>
#include <QToolBar>

#include <charconv>
#include <optional>
#include <string>

#include "core/process/environment.h"
#include "ui/panels/panel_column.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"
#include "ui/window/start/home_screen.h"
#include "ui/window/window_layout_p.h"

namespace velmor::ui {

namespace {

// Stores the panel column's arrangement, two toolbars and the column width in QSettings and
// applies them again in a set order. capture_default_panel_arrangement records the starting
// arrangement in the window's WindowLayoutState, and reset_panels replays that record, so the
// capture has to come before anything rearranges the column. Saving and restoring go through
// save_panel_layout and restore_panel_layout, which share one test of whether layouts persist at
// all. Collapsed state is applied per section, so tab groups have to be set before it.
constexpr int kPanelLayoutVersion = 5;

[[nodiscard]] QToolBar* named_toolbar(MainWindow& window, const char* name) {
    return window.findChild<QToolBar*>(QString::fromLatin1(name));
}

// The number has to use up the whole text: "1" and "01" pass, while empty text, "1 ", "+1" and
// "true" fail, because from_chars skips no spaces and takes no plus sign.
[[nodiscard]] bool whole_number_one(const std::string& text) {
    long long number = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, error] = std::from_chars(first, last, number);
    return error == std::errc() && end == last && number == 1;
}

}  // namespace

// The variable can only switch persistence on. A value such as "0" falls through to the platform
// test, which turns it off for offscreen alone.
bool panel_layout_persists() {
    const std::optional<std::string> value = environment_variable("VELMOR_PANEL_LAYOUT");
    if (value.has_value() && whole_number_one(*value)) {
        return true;
    }
    return QGuiApplication::platformName().compare(QLatin1String("offscreen"), Qt::CaseInsensitive) != 0;
}

QStringList collapsed_panel_names(const PanelColumn* column) {
    QStringList names;
    if (column == nullptr) {
        return names;
    }
    for (const QString& id : column->panel_ids()) {
        if (!column->panel_expanded(id)) {
            names.push_back(id);
        }
    }
    return names;
}

// The first id of a section decides for the whole section, since its tab mates are then marked
// handled. With A and B tabbed in that order and only B in names, A expands the section and B is
// skipped.
void apply_collapsed_panels(PanelColumn* column, const QStringList& names) {
    if (column == nullptr) {
        return;
    }
    QStringList handled;
    for (const QString& id : column->panel_ids()) {
        if (handled.contains(id)) {
            continue;
        }
        column->set_panel_expanded(id, !names.contains(id));
        handled += column->section_panel_ids(id);
    }
}

void capture_default_panel_arrangement(MainWindow& window) {
    WindowLayoutState& state = window_layout_state(window);
    PanelColumn* column = window.panel_column();
    // A second call keeps the first record, so later changes by the user can't become the
    // defaults.
    if (column == nullptr || state.defaults_captured) {
        return;
    }
    state.defaults_captured = true;
    for (const QString& id : column->panel_ids()) {
        if (!column->panel_visible(id)) {
            state.default_hidden_panels.push_back(id);
        }
    }
    state.default_collapsed_panels = collapsed_panel_names(column);
    state.default_section_order = column->section_order();
    state.default_tab_groups = column->tab_groups();
    column->installEventFilter(&state);
    watch_layers_panel_layout(window);
}

// When the action exists and disagrees, only its check state is changed here, and the column is
// left to whatever the action's toggle drives. When the action already agrees, or there is none,
// the column is compared and set directly.
void set_panel_titles_visible(MainWindow& window, bool visible) {
    PanelColumn* column = window.panel_column();
    if (column == nullptr) {
        return;
    }
    if (QAction* action = window_layout_state(window).show_panel_titles_action.data()) {
        if (action->isChecked() != visible) {
            action->setChecked(visible);
            return;
        }
    }
    if (column->titles_visible() != visible) {
        column->set_titles_visible(visible);
        window.fit_right_dock_floors_to_screen();
    }
}

void write_panel_layout(MainWindow& window) {
    PanelColumn* column = window.panel_column();
    if (column == nullptr) {
        return;
    }
    const WindowLayoutState& state = window_layout_state(window);
    QStringList hidden;
    QStringList front;
    // A hidden panel is never recorded as a front one, and a panel outside any tab group needs no
    // front entry.
    for (const QString& id : column->panel_ids()) {
        if (!column->panel_visible(id)) {
            hidden.push_back(id);
        } else if (column->in_tab_group(id) && column->panel_in_front(id)) {
            front.push_back(id);
        }
    }
    for (const char* name : {"toolPalette", "Options"}) {
        // A bar the home screen hid is still the person's shown bar.
        if (const QToolBar* bar = named_toolbar(window, name);
            bar != nullptr && bar->isHidden() && !home_screen_hid(window, bar)) {
            // The bars share the hidden list with the panels, under their object names. isHidden()
            // is true only for a bar hidden explicitly, so a bar that is merely inside a window
            // not on screen is not counted.
            hidden.push_back(QString::fromLatin1(name));
        }
    }
    QStringList groups;
    for (const QStringList& group : column->tab_groups()) {
        // Each group becomes one string, such as "layersDock,channelsDock", so a panel id must not
        // contain a comma.
        groups.push_back(group.join(QLatin1Char(',')));
    }
    QSettings settings = app_settings();
    settings.setValue(QStringLiteral("window/panelLayoutVersion"), kPanelLayoutVersion);
    settings.setValue(QStringLiteral("window/hiddenPanels"), hidden);
    settings.setValue(QStringLiteral("window/collapsedPanels"), collapsed_panel_names(column));
    // Holds just the first front panel; reading falls back to it when the list under frontPanels
    // is empty.
    settings.setValue(QStringLiteral("window/frontPanel"), front.isEmpty() ? QString() : front.front());
    settings.setValue(QStringLiteral("window/frontPanels"), front);
    settings.setValue(QStringLiteral("window/panelOrder"), column->section_order());
    settings.setValue(QStringLiteral("window/panelGroups"), groups);
    settings.setValue(QStringLiteral("window/panelSplitterState"), column->save_heights());
    settings.setValue(QStringLiteral("window/showPanelTitles"), column->titles_visible());
    // With the key removed, the next read gets width 0 and leaves the column following its
    // default.
    if (state.right_column_follows_default || state.right_column_width < 1) {
        settings.remove(QStringLiteral("window/panelColumnWidth"));
    } else {
        settings.setValue(QStringLiteral("window/panelColumnWidth"), state.right_column_width);
    }
}

void read_panel_layout(MainWindow& window) {
    // A named local, so it lasts through every step and early return below; a temporary would end
    // on this line.
    const HomeScreenChromeLift home_screen(window);
    PanelColumn* column = window.panel_column();
    QSettings settings = app_settings();
    const int version = settings.value(QStringLiteral("window/panelLayoutVersion"), 0).toInt();
    if (column == nullptr) {
        return;
    }
    // Applied ahead of the version check, so the titles setting is honoured even when the rest of
    // the stored layout is not.
    set_panel_titles_visible(window, settings.value(QStringLiteral("window/showPanelTitles"), true).toBool());
    // Versions 2 to 5 are read. A missing version counts as 0 and, like a version above 5, leaves
    // the arrangement as it stands.
    if (version < 2 || version > kPanelLayoutVersion) {
        return;
    }
    // Versions 2 and 3 get this fixed group. From version 4 the stored groups are used, and a
    // missing key leaves the current groups alone.
    if (version <= 3) {
        column->set_tab_groups({{QStringLiteral("layersDock"), QStringLiteral("channelsDock"),
                                 QStringLiteral("pathsDock")}});
    } else if (settings.contains(QStringLiteral("window/panelGroups"))) {
        QList<QStringList> groups;
        for (const QString& entry : settings.value(QStringLiteral("window/panelGroups")).toStringList()) {
            groups.push_back(entry.split(QLatin1Char(','), Qt::SkipEmptyParts));
        }
        column->set_tab_groups(groups);
    }
    // For version 2 the colour panel is collapsed, taken out of the stored order and placed
    // separately once the heights are back.
    const bool migrate_color = version == 2 && column->has_panel(QStringLiteral("colorDock"));

    QStringList collapsed = settings.value(QStringLiteral("window/collapsedPanels")).toStringList();
    if (migrate_color) {
        collapsed.push_back(QStringLiteral("colorDock"));
    }
    apply_collapsed_panels(column, collapsed);

    QStringList hidden = settings.value(QStringLiteral("window/hiddenPanels")).toStringList();
    // Versions 2 to 4 start with this panel hidden whatever they stored. The next save writes
    // version 5, after which the stored choice counts.
    if (version != kPanelLayoutVersion) {
        hidden.push_back(QStringLiteral("assetsDock"));
    }
    for (const QString& id : column->panel_ids()) {
        // A panel the stored list does not name is shown, which includes one added since the
        // layout was written.
        const bool visible = !hidden.contains(id);
        if (column->panel_visible(id) != visible) {
            column->set_panel_visible(id, visible);
        }
    }

    QStringList front = settings.value(QStringLiteral("window/frontPanels")).toStringList();
    if (front.isEmpty()) {
        front = {settings.value(QStringLiteral("window/frontPanel")).toString()};
    }
    for (const QString& id : front) {
        if (column->has_panel(id)) {
            column->bring_to_front(id);
        }
    }

    for (const char* name : {"toolPalette", "Options"}) {
        // Bars are only ever hidden here; one missing from the list keeps its present state.
        if (hidden.contains(QString::fromLatin1(name))) {
            if (QToolBar* bar = named_toolbar(window, name)) {
                bar->hide();
            }
        }
    }

    QStringList order = settings.value(QStringLiteral("window/panelOrder")).toStringList();
    // An empty order in version 4 or 5 means no reordering, while versions 2 and 3 fall back to
    // this list.
    if (version <= 3 && order.isEmpty()) {
        order = {QStringLiteral("layersDock"), QStringLiteral("historyDock"), QStringLiteral("propertiesDock"),
                 QStringLiteral("infoDock"),   QStringLiteral("colorDock"),   QStringLiteral("paletteDock")};
    }
    if (migrate_color) {
        order.removeAll(QStringLiteral("colorDock"));
    }
    if (!order.isEmpty()) {
        column->set_section_order(order);
    }

    column->restore_heights(settings.value(QStringLiteral("window/panelSplitterState")).toByteArray());

    if (migrate_color) {
        const QStringList sections = column->section_order();
        const qsizetype palette = sections.indexOf(QStringLiteral("paletteDock"));
        // The target is the palette section's index, or the section count when there is no
        // palette: index 2 passes 2, and three sections without it pass 3.
        column->move_section(QStringLiteral("colorDock"),
                             palette >= 0 ? static_cast<int>(palette) : static_cast<int>(sections.size()));
    }

    const int width = settings.value(QStringLiteral("window/panelColumnWidth"), 0).toInt();
    if (width > 0) {
        // Cleared because write_panel_layout drops the stored width while this flag is set, which
        // would lose the width on the next save.
        window_layout_state(window).right_column_follows_default = false;
        window.update_right_dock_minimum_width();
        apply_right_column_width(window, clamped_right_column_width(window, width));
    }
}

void save_panel_layout(MainWindow& window) {
    if (panel_layout_persists()) {
        write_panel_layout(window);
    }
}

void restore_panel_layout(MainWindow& window) {
    if (panel_layout_persists()) {
        read_panel_layout(window);
    }
}

// Relies on the captured defaults: with empty lists every panel would be shown and no tab groups
// set. Settings are not written here, so the result is stored at the next save.
void reset_panels(MainWindow& window) {
    PanelColumn* column = window.panel_column();
    if (column == nullptr) {
        return;
    }
    const HomeScreenChromeLift home_screen(window);
    WindowLayoutState& state = window_layout_state(window);
    set_panel_titles_visible(window, true);
    for (const QString& id : column->panel_ids()) {
        column->set_panel_visible(id, !state.default_hidden_panels.contains(id));
    }
    column->set_tab_groups(state.default_tab_groups);
    column->set_section_order(state.default_section_order);
    apply_collapsed_panels(column, state.default_collapsed_panels);
    column->bring_to_front(QStringLiteral("layersDock"));
    const auto dock = [&window](const char* name, Qt::ToolBarArea area) {
        QToolBar* bar = named_toolbar(window, name);
        if (bar == nullptr) {
            return;
        }
        // Only a moved or floating bar is added again, so one already docked in its area keeps its
        // place there.
        if (window.toolBarArea(bar) != area || bar->isFloating()) {
            window.addToolBar(area, bar);
        }
        bar->show();
    };
    dock("toolPalette", Qt::LeftToolBarArea);
    dock("Options", Qt::TopToolBarArea);
    column->apply_preferred_heights();
    // From here the next save removes the stored width instead of writing the old one.
    state.right_column_follows_default = true;
    state.right_column_default_width = 0;
    window.update_right_dock_minimum_width();
    window.fit_right_dock_floors_to_screen();
    sort_window_panel_entries(window);
}

// The panels and the standard chrome come back before saving, so that a temporary hidden state is
// not written as the lasting layout.
void run_window_close_handling(MainWindow& window) {
    window.set_panels_hidden(false);
    restore_standard_screen_chrome(window);
    save_window_geometry(window);
    save_panel_layout(window);
}

}  // namespace velmor::ui
