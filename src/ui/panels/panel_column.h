#pragma once

// The column of panels at the right of the main window. Every panel is a page:
// a title row above the panel's content. Pages sit in sections stacked from
// top to bottom in one vertical splitter; a section is a single page or a tab
// group of several pages behind a tab bar, one of them in front. A section is
// expanded or collapsed to its header as a whole; every page can be hidden.
// Panels are named by their id, which is also the object name of the page.
//
// Heights: each section wants a preferred height above its floor; showing or
// expanding one takes room from the others, and the division is saved and
// restored as the splitter's own state. Until the first division (at the
// first show with a positive height, or a restored state) heights are pending
// and the height operations do nothing.
//
// Regrouping moves sections, merges panels into tab groups and separates
// them; page widgets are never destroyed by it. A tab group is always kept
// at two pages or more: one left with a single page becomes a single section.
//
// Ids the column does not hold make queries answer false, empty or null and
// changes do nothing. Changes are reported only through the signals.
//
// GUI thread only.

#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QEvent;
class QLabel;
class QPaintEvent;
class QResizeEvent;
class QShowEvent;
class QSplitter;
class QTabBar;
class QToolButton;

namespace velmor::ui {

// The half-transparent picture of a dragged header that follows the pointer.
class PanelDragGhost : public QWidget {
public:
    explicit PanelDragGhost(QWidget* parent);
    void set_picture(const QPixmap& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

// The toolkit's largest widget size: no maximum height.
inline constexpr int kPanelNoMaximumHeight = 16777215;

// The description of one panel; the column copies what it keeps.
struct PanelDefinition {
    QString id;  // unique within the column; the page's object name
    QString object_name_stem;  // names the title-row widgets, such as "layers"
    QString title;
    QWidget* content = nullptr;  // reparented into the page; owned by the widget tree
    int minimum_height = 0;  // the section's, header included; below 1: none
    int maximum_height = kPanelNoMaximumHeight;
    int default_preferred_height = 0;  // used when the function gives no answer; 0: none
    std::function<int()> preferred_height;  // content only, header excluded; below 1: no answer
    QWidget* header_widget = nullptr;  // at the right end of the title row, may be null
};

class PanelColumn : public QWidget {
    Q_OBJECT

public:
    // "panelColumn" with its splitter "panelColumnSplitter"; no sections.
    explicit PanelColumn(QWidget* parent = nullptr);
    ~PanelColumn() override;

    PanelColumn(const PanelColumn&) = delete;
    PanelColumn& operator=(const PanelColumn&) = delete;

    // ---- Sections and pages. Ids must be unique (asserted in debug builds).
    // A new single-page section at the bottom.
    void add_panel(const PanelDefinition& definition, bool expanded);
    // One tab group at the bottom holding every definition; nothing for an empty
    // list, a single section for one definition. `name` names this and every later
    // tab group's widgets.
    void add_tab_group(const QString& name, const std::vector<PanelDefinition>& definitions, bool expanded);

    // Section by section from the top, each section's pages in tab order.
    [[nodiscard]] QStringList panel_ids() const;
    [[nodiscard]] bool has_panel(const QString& id) const;
    [[nodiscard]] bool panel_visible(const QString& id) const;
    void set_panel_visible(const QString& id, bool visible);
    [[nodiscard]] bool panel_expanded(const QString& id) const;
    // The whole section expands or collapses; collapsing one tab collapses its group.
    void set_panel_expanded(const QString& id, bool expanded);
    [[nodiscard]] bool panel_in_front(const QString& id) const;
    void bring_to_front(const QString& id);
    [[nodiscard]] QStringList section_panel_ids(const QString& id) const;
    [[nodiscard]] bool in_tab_group(const QString& id) const;
    [[nodiscard]] QWidget* panel_page(const QString& id) const;
    [[nodiscard]] QLabel* title_label(const QString& id) const;
    [[nodiscard]] QToolButton* collapse_button(const QString& id) const;
    [[nodiscard]] QWidget* section_widget(const QString& id) const;
    [[nodiscard]] QTabBar* tab_bar(const QString& id) const;
    [[nodiscard]] QSplitter* splitter() const noexcept { return splitter_; }
    [[nodiscard]] bool titles_visible() const noexcept { return titles_visible_; }
    void set_titles_visible(bool visible);
    [[nodiscard]] bool title_row_shown(const QString& id) const;
    // Every tab's text becomes its page's current title label text.
    void refresh_tab_titles();

    // ---- Heights.
    // Fits the panel's section to its preferred height when the panel is the
    // expanded, visible front page.
    void refit_panel_height(const QString& id);
    // Every section at its preferred height, the fill section (the one with
    // the first panel ever added) taking the rest; on a hidden column or one
    // without height, only marks heights pending.
    void apply_preferred_heights();
    // Lowers section minimum heights by up to `amount` pixels in all, never
    // below header + `keep`; answers what was taken.
    int lower_floors(int amount, int keep, bool respect_layout_minimum);
    void restore_floors();
    void refresh_floors();
    [[nodiscard]] QByteArray save_heights() const;
    // False for empty or unreadable bytes, which leave heights pending.
    bool restore_heights(const QByteArray& state);
    [[nodiscard]] bool heights_pending() const noexcept { return heights_pending_; }

    // ---- Regrouping. A slot is a gap between sections (slot k above section
    // k); a tab position works the same within a group; a negative insert
    // index, or one past the tabs, appends.
    // Each section named by its first page in tab order.
    [[nodiscard]] QStringList section_order() const;
    // The sections holding these ids first, in list order; the rest keep their order.
    void set_section_order(const QStringList& ids);
    void move_section(const QString& id, int slot);
    [[nodiscard]] QList<QStringList> tab_groups() const;
    // Exactly the given groups afterwards; unknown ids are dropped, an id
    // named twice belongs to its first group, a list left with one id forms none.
    void set_tab_groups(const QList<QStringList>& groups);
    // Orders the tabs of the first group that one of the ids belongs to.
    void set_tab_order(const QStringList& ids);
    void move_tab(const QString& id, int position);
    void merge_panel(const QString& id, const QString& target_id, int index);
    void merge_section(const QString& id, const QString& target_id, int index);
    void separate_panel(const QString& id, int slot);

    // ---- Header mouse handling. A click on a collapsed section's title row
    // expands it, a double click on an expanded one collapses it; pressing a
    // title row or tab bar and moving past the start-drag distance drags the
    // section or the tab, and the release regroups. Escape or another press
    // cancels. True while a drag runs.
    [[nodiscard]] bool header_drag_running() const noexcept { return dragging_; }

signals:
    void header_context_menu_requested(const QString& id, const QPoint& global_position, bool from_tab_bar);
    void panel_visibility_changed(const QString& id, bool visible);
    void panel_expanded_changed(const QString& id, bool expanded);
    void section_order_changed();
    void tab_groups_changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Page;
    struct Section;

    // Where a drag would land: kind 0 none, 1 a slot, 2 a merge into the
    // target, 3 a tab position within the dragged tab's own group.
    struct Drop {
        int kind = 0;
        int index = -1;
        Section* target = nullptr;
        int tab_position = -1;
    };

    // Sections and pages.
    Page& build_page(Section& section, const PanelDefinition& definition);
    void build_group_widgets(Section& section);
    void update_fill_section();
    void apply_section_state(Section& section);
    void update_section_visibility(Section& section);
    void place_header_widgets(Section& section);
    static void return_header_widget(Page& page);
    [[nodiscard]] bool shows_title_row(const Section& section) const;
    [[nodiscard]] int header_height(const Section& section) const;
    [[nodiscard]] static int collapsed_height(const Section& section);
    [[nodiscard]] int section_floor(const Section& section) const;
    [[nodiscard]] static Page& current_page(const Section& section);
    [[nodiscard]] Page* page(const QString& id) const;
    [[nodiscard]] Section* section_of(const QString& id) const;
    [[nodiscard]] Section* section_with_tab_bar(const QTabBar* bar) const;
    [[nodiscard]] int section_index(const Section* section) const;
    [[nodiscard]] static int page_index(const Section& section, const QString& id);

    // Heights.
    [[nodiscard]] int section_preferred(const Section& section) const;
    void grant_preferred_height(const Section& section);
    void settle_sizes(const Section* section);
    void fit_section_to_preferred(Section& section);

    // Regrouping.
    void reorder_sections(std::vector<std::unique_ptr<Section>> order);
    void move_section_index(int from, int slot);
    bool move_tab_index(Section& section, int from, int to);
    bool order_tabs(Section& section, const QStringList& ids);
    [[nodiscard]] std::unique_ptr<Page> detach_page(const QString& id);
    void insert_page(Section& section, std::unique_ptr<Page> page, int index);
    Section& insert_section(std::unique_ptr<Page> page, int slot, bool expanded);
    void make_group(Section& section);
    void dissolve_group(Section& section);
    void finish_regroup(Section* section);

    // Header mouse handling (panel_column_drag.cpp).
    bool filter_header_event(QObject* watched, QEvent* event);
    [[nodiscard]] Section* section_for_drag_handle(const QObject* object) const;
    [[nodiscard]] Page* page_for_header(const QObject* object) const;
    [[nodiscard]] bool section_alive(const Section* section) const;
    [[nodiscard]] Drop drop_at(const QPoint& point) const;
    [[nodiscard]] int tab_drop_slot_at(const Section& section, const QPoint& point) const;
    void show_drop(const Drop& drop);
    void show_slot_line(int slot);
    void show_tab_line(const Section& section, int position);
    void start_drag_ghost();
    void move_drag_ghost(const QPoint& global);
    void end_section_drag(bool apply);
    void apply_drop(Section& section, int tab, const Drop& drop);
    void stop_application_filter();

    QSplitter* splitter_ = nullptr;
    std::vector<std::unique_ptr<Section>> sections_;
    bool heights_pending_ = true;
    QString fill_panel_id_;
    QString group_name_ = QStringLiteral("panelTabGroup");
    bool titles_visible_ = true;

    // Drag state.
    Section* drag_section_ = nullptr;
    QPointer<QWidget> drag_handle_;
    QPoint press_position_;
    bool dragging_ = false;
    int pressed_tab_ = -1;
    int dragged_tab_ = -1;
    Drop current_drop_;
    QPointer<PanelDragGhost> drag_ghost_;
    QPoint hot_spot_;
    Page* pressed_page_ = nullptr;
    Section* click_expanded_section_ = nullptr;
    quint64 click_expanded_time_ = 0;
    QWidget* drop_indicator_ = nullptr;
    QWidget* merge_indicator_ = nullptr;
    // The application whose events the column filters while a drag runs.
    QPointer<QObject> filtered_application_;
    bool override_cursor_set_ = false;
};

}  // namespace velmor::ui
