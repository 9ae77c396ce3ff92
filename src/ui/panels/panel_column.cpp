/*
 * Stacks panels in a vertical splitter as sections, where a section is either one page or a tab
 * group of several pages. Callers name a panel by its id, which is looked up afresh on each call
 * and each signal. Adding a section builds its widgets, puts it in the splitter and in sections_
 * at the same position, and then derives its look from the stored flags. Later changes set a flag
 * first, let apply_section_state or update_section_visibility bring the widgets in line, and
 * settle the splitter heights before they emit their signals.
 */
#include "ui/panels/panel_column.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>
#include <utility>

#include "ui/dialogs/translation_binding.h"
#include "ui/panels/panel_column_p.h"
#include "ui/panels/right_dock_overflow_area_p.h"

namespace velmor::ui {

// The splitter has the only stretch factor above zero, so the spacer behind it gets height only
// when the splitter can grow no further, for example when the sections are collapsed to fixed
// heights.
PanelColumn::PanelColumn(QWidget* parent) : QWidget(parent), splitter_(new QSplitter(Qt::Vertical, this)) {
    setObjectName(QStringLiteral("panelColumn"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    splitter_->setObjectName(QStringLiteral("panelColumnSplitter"));
    // Dragging a handle cannot squeeze a section to nothing; a section folds only through its
    // expanded flag.
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(5);
    layout->addWidget(splitter_, 1);
    layout->addStretch(0);
}

// ---- Lookups.

PanelColumn::Page& PanelColumn::current_page(const Section& section) {
    // Without a stack the section has exactly one page to offer. A section must own at least one
    // page here, in both branches.
    if (section.stack == nullptr) {
        return *section.pages.front();
    }
    const int count = static_cast<int>(section.pages.size());
    // An empty stack reports -1, which the clamp turns into the first page: with three pages, -1
    // gives 0 and 2 stays 2.
    const int index = std::clamp(section.stack->currentIndex(), 0, count - 1);
    return *section.pages[static_cast<std::size_t>(index)];
}

// Returns null for an unknown id. Pages and sections live behind unique_ptr, so a returned pointer
// survives growth of the vectors that hold them.
PanelColumn::Page* PanelColumn::page(const QString& id) const {
    for (const auto& section : sections_) {
        for (const auto& candidate : section->pages) {
            if (candidate->definition.id == id) {
                return candidate.get();
            }
        }
    }
    return nullptr;
}

PanelColumn::Section* PanelColumn::section_of(const QString& id) const {
    for (const auto& section : sections_) {
        for (const auto& candidate : section->pages) {
            if (candidate->definition.id == id) {
                return section.get();
            }
        }
    }
    return nullptr;
}

// A bar whose section is not yet in sections_ gives null. The signal handlers made in
// build_group_widgets rely on that while a group is still being filled.
PanelColumn::Section* PanelColumn::section_with_tab_bar(const QTabBar* bar) const {
    for (const auto& section : sections_) {
        if (section->tab_bar == bar) {
            return section.get();
        }
    }
    return nullptr;
}

int PanelColumn::section_index(const Section* section) const {
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        if (sections_[i].get() == section) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int PanelColumn::page_index(const Section& section, const QString& id) {
    for (std::size_t i = 0; i < section.pages.size(); ++i) {
        if (section.pages[i]->definition.id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// ---- Building.

PanelColumn::Page& PanelColumn::build_page(Section& section, const PanelDefinition& definition) {
    // The page is allocated on its own, so the reference stays valid when the pointer is moved
    // into section.pages at the end.
    auto built = std::make_unique<Page>();
    Page& page = *built;
    page.definition = definition;

    // Created without a parent; add_panel hands it to the splitter and add_tab_group to the stack,
    // which take it over.
    page.widget = new QWidget;
    page.widget->setObjectName(definition.id);
    auto* page_layout = new QVBoxLayout(page.widget);
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->setSpacing(0);

    page.title_row = new QWidget(page.widget);
    page.title_row->setObjectName(definition.object_name_stem + QStringLiteral("DockTitle"));
    page.title_row->setAttribute(Qt::WA_StyledBackground, true);
    page.title_row->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* row_layout = new QHBoxLayout(page.title_row);
    row_layout->setContentsMargins(7, 3, 7, 3);
    row_layout->setSpacing(6);
    page.collapse_button = new QToolButton(page.title_row);
    page.collapse_button->setObjectName(definition.object_name_stem + QStringLiteral("DockCollapseButton"));
    page.collapse_button->setProperty("dockCollapseButton", true);
    page.collapse_button->setAutoRaise(false);
    page.collapse_button->setCheckable(true);
    page.collapse_button->setFixedSize(18, 18);
    page.title_label = new QLabel(definition.title, page.title_row);
    page.title_label->setObjectName(definition.object_name_stem + QStringLiteral("DockTitleLabel"));
    // The label's text width is ignored, so a long title cannot widen the column; the label just
    // gets the width the other widgets leave.
    page.title_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row_layout->addWidget(page.collapse_button, 0);
    row_layout->addWidget(page.title_label, 1);
    if (definition.header_widget != nullptr) {
        row_layout->addWidget(definition.header_widget, 0);
    }
    page_layout->addWidget(page.title_row, 0);
    page.title_row->installEventFilter(this);

    // A missing content still gets a page, so that the panel can be named.
    QWidget* content = definition.content != nullptr ? definition.content : new QWidget;
    // Stored back so that the definition names the content really in use, including the
    // placeholder made for a null one.
    page.definition.content = content;
    // Content that is already a scroll area serves as the holder itself, which avoids one scroll
    // area inside another. Other content is wrapped.
    if (auto* scroll_area = qobject_cast<QScrollArea*>(content)) {
        page.holder = scroll_area;
    } else {
        auto* area = new RightDockOverflowArea(page.widget);
        area->setObjectName(QStringLiteral("rightDockOverflowScroll"));
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(false);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setWidget(content);
        page.holder = area;
    }
    page.holder->setParent(page.widget);
    page_layout->addWidget(page.holder, 1);

    // The handlers keep a copy of the id, not a pointer to the page or section, so they find the
    // right section even after the column was regrouped.
    const QString id = definition.id;
    connect(page.collapse_button, &QToolButton::toggled, this,
            [this, id](bool expanded) { set_panel_expanded(id, expanded); });
    QWidget* row = page.title_row;
    connect(row, &QWidget::customContextMenuRequested, this, [this, id, row](const QPoint& position) {
        // The last argument tells the receiver where the click came from: false for a title row,
        // true for a tab bar.
        emit header_context_menu_requested(id, row->mapToGlobal(position), false);
    });

    section.pages.push_back(std::move(built));
    return page;
}

// Fills in the section's widget, tab bar, stack and corner but adds no pages. The object names
// derive from group_name_, which therefore has to be set before the call. Header and stack share
// one container, and that container is what the splitter receives.
void PanelColumn::build_group_widgets(Section& section) {
    auto* container = new QWidget;
    container->setObjectName(group_name_);
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    auto* bar = new QTabBar(container);
    bar->setObjectName(group_name_ + QStringLiteral("TabBar"));
    bar->setDrawBase(false);
    bar->setExpanding(false);
    // The bar takes the spare width, which keeps the corner at the right edge.
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    bar->installEventFilter(this);
    auto* corner = new QWidget(container);
    corner->setObjectName(group_name_ + QStringLiteral("Corner"));
    auto* corner_layout = new QHBoxLayout(corner);
    corner_layout->setContentsMargins(6, 0, 7, 0);
    corner_layout->setSpacing(0);
    // Stays hidden until place_header_widgets has something to put in it.
    corner->hide();
    header->addWidget(bar, 1);
    header->addWidget(corner, 0);
    auto* stack = new QStackedWidget(container);
    layout->addLayout(header, 0);
    layout->addWidget(stack, 1);

    section.widget = container;
    section.tab_bar = bar;
    section.stack = stack;
    section.corner = corner;

    connect(bar, &QTabBar::currentChanged, this, [this, bar](int index) {
        Section* owner = section_with_tab_bar(bar);
        // Adding the first tab already emits this signal, at a time when the section is not in
        // sections_; the null check then skips it. The range check covers a tab that has no page
        // in the stack yet.
        if (owner != nullptr && index >= 0 && index < owner->stack->count()) {
            owner->stack->setCurrentIndex(index);
            place_header_widgets(*owner);
        }
    });
    connect(bar, &QWidget::customContextMenuRequested, this, [this, bar](const QPoint& position) {
        Section* owner = section_with_tab_bar(bar);
        if (owner == nullptr) {
            return;
        }
        // A click beside the tabs hits none of them and counts for the current tab: with the
        // second tab in front, the menu opens for the second panel.
        int index = bar->tabAt(position);
        if (index < 0) {
            index = bar->currentIndex();
        }
        if (index < 0 || index >= static_cast<int>(owner->pages.size())) {
            return;
        }
        emit header_context_menu_requested(owner->pages[static_cast<std::size_t>(index)]->definition.id,
                                           bar->mapToGlobal(position), true);
    });
}

// The first panel added to an empty column becomes the fill panel, the one whose section takes
// spare height. The section must be in both the splitter and sections_ before update_fill_section
// runs, because that method pairs the two by index.
void PanelColumn::add_panel(const PanelDefinition& definition, bool expanded) {
    Q_ASSERT_X(!has_panel(definition.id), "PanelColumn::add_panel", "panel ids must be unique");
    if (fill_panel_id_.isEmpty()) {
        fill_panel_id_ = definition.id;
    }
    auto section = std::make_unique<Section>();
    section->expanded = expanded;
    // A lone panel needs no container: its page is the section's widget, and tab_bar, stack and
    // corner are not set up.
    section->widget = build_page(*section, definition).widget;
    splitter_->addWidget(section->widget);
    // The reference is taken before the move and stays good after it, since only the owning
    // pointer moves and not the section.
    Section& added = *section;
    sections_.push_back(std::move(section));
    update_fill_section();
    apply_section_state(added);
}

// An empty list adds nothing and leaves group_name_ alone. Pages are built into the section before
// it joins sections_, so handlers fired by the tab bar in the meantime find no owner.
void PanelColumn::add_tab_group(const QString& name, const std::vector<PanelDefinition>& definitions, bool expanded) {
    if (definitions.empty()) {
        return;
    }
    group_name_ = name;
    // A group of one page would fall outside the regrouping rules.
    if (definitions.size() == 1) {
        add_panel(definitions.front(), expanded);
        return;
    }
    if (fill_panel_id_.isEmpty()) {
        fill_panel_id_ = definitions.front().id;
    }
    auto section = std::make_unique<Section>();
    section->expanded = expanded;
    build_group_widgets(*section);
    for (const PanelDefinition& definition : definitions) {
        // has_panel sees only finished sections, so page_index also checks the pages already built
        // for this group.
        Q_ASSERT_X(!has_panel(definition.id) && page_index(*section, definition.id) < 0, "PanelColumn::add_tab_group",
                   "panel ids must be unique");
        const Page& page = build_page(*section, definition);
        // Page, stack entry and tab are appended together, so one index means the same panel in
        // all three. The tab handlers and current_page depend on this.
        section->stack->addWidget(page.widget);
        section->tab_bar->addTab(definition.title);
    }
    splitter_->addWidget(section->widget);
    Section& added = *section;
    sections_.push_back(std::move(section));
    update_fill_section();
    apply_section_state(added);
}

// ---- Section state.

void PanelColumn::update_fill_section() {
    // Index i of sections_ is also index i of the splitter. Only the section that holds the fill
    // panel gets stretch 1, and the others keep their heights when the column grows.
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        Section& section = *sections_[i];
        section.fill = page_index(section, fill_panel_id_) >= 0;
        splitter_->setStretchFactor(static_cast<int>(i), section.fill ? 1 : 0);
    }
}

bool PanelColumn::shows_title_row(const Section& section) const {
    // A collapsed section shows the title row even with titles switched off, because the button
    // that expands it sits there. A lone panel with a header widget shows it too, having no tab
    // bar corner to put the widget in.
    return titles_visible_ || !section.expanded ||
           (section.tab_bar == nullptr && section.pages.front()->definition.header_widget != nullptr);
}

// Counts only what is shown now. With a title row of 24 and a tab bar of 26, a group takes 50 with
// titles on, and 26 when expanded with titles off.
int PanelColumn::header_height(const Section& section) const {
    int height = shows_title_row(section) ? current_page(section).title_row->sizeHint().height() : 0;
    if (section.tab_bar != nullptr) {
        height += section.tab_bar->sizeHint().height();
    }
    return height;
}

// The title row counts without a check, since shows_title_row is true for every collapsed section.
int PanelColumn::collapsed_height(const Section& section) {
    int height = current_page(section).title_row->sizeHint().height();
    if (section.tab_bar != nullptr) {
        height += section.tab_bar->sizeHint().height();
    }
    return height;
}

// The least height an expanded section may have; 0 means that the front panel sets no limit. With
// a minimum of 120, a header of 40 and no reduction, content that needs 100 gives max(120, 140) =
// 140. With a reduction of 30 the result is max(90, 40) = 90, and the content is not asked.
int PanelColumn::section_floor(const Section& section) const {
    const Page& current = current_page(section);
    if (current.definition.minimum_height < 1) {
        return 0;
    }
    const int header = header_height(section);
    const int floor = std::max(current.definition.minimum_height - section.floor_reduction, header);
    if (section.floor_reduction != 0) {
        return floor;
    }
    int content = 0;
    // All pages are measured, not just the front one, so the content's share does not change with
    // the selected tab.
    for (const auto& each : section.pages) {
        content = std::max(content, each->holder->minimumSizeHint().height());
    }
    return std::max(floor, content + header);
}

// Derives buttons, rows, holders and height limits from section.expanded and titles_visible_. It
// can be repeated at will and does not move the splitter handles itself; callers that change a
// flag settle the sizes afterwards.
void PanelColumn::apply_section_state(Section& section) {
    const bool title_row = shows_title_row(section);
    for (const auto& each : section.pages) {
        {
            // Without the blocker, setChecked would emit toggled and re-enter this method through
            // set_panel_expanded.
            const QSignalBlocker blocker(each->collapse_button);
            each->collapse_button->setChecked(section.expanded);
        }
        each->collapse_button->setText(section.expanded ? QStringLiteral("v") : QStringLiteral(">"));
        bind_translated_tooltip(each->collapse_button, section.expanded ? "Collapse panel" : "Expand panel",
                                "QObject");
        apply_bound_translation(each->collapse_button);
        each->holder->setVisible(section.expanded);
        each->title_row->setVisible(title_row);
    }
    // Done before the heights are measured, because the size hint of a title row depends on the
    // widgets in it.
    place_header_widgets(section);
    if (section.expanded) {
        section.widget->setMinimumHeight(section_floor(section));
        section.widget->setMaximumHeight(current_page(section).definition.maximum_height);
    } else {
        const int height = collapsed_height(section);
        // Equal limits pin the collapsed section, so neither the splitter nor a dragged handle can
        // stretch it.
        section.widget->setMinimumHeight(height);
        section.widget->setMaximumHeight(height);
    }
    section.widget->updateGeometry();
    splitter_->updateGeometry();
    updateGeometry();
}

// Does nothing when the widget is already in its title row. Otherwise adding it to the layout
// changes its parent, which hides a widget in Qt, hence the show.
void PanelColumn::return_header_widget(Page& page) {
    QWidget* header = page.definition.header_widget;
    if (header != nullptr && header->parentWidget() != page.title_row) {
        page.title_row->layout()->addWidget(header);
        header->show();
    }
}

// A header widget has two possible homes. In an expanded group with titles off, the front page's
// widget moves to the corner beside the tabs and the other pages' widgets wait in their hidden
// title rows. In every other case each widget goes back to its own title row.
void PanelColumn::place_header_widgets(Section& section) {
    if (section.tab_bar != nullptr && !titles_visible_ && section.expanded) {
        const Page& current = current_page(section);
        for (const auto& each : section.pages) {
            QWidget* header = each->definition.header_widget;
            if (header == nullptr) {
                continue;
            }
            QWidget* target = each.get() == &current && each->visible ? section.corner : each->title_row;
            if (header->parentWidget() != target) {
                target->layout()->addWidget(header);
                header->show();
            }
        }
        // The corner would otherwise take up its margins beside the tabs for a front page without
        // a header widget.
        section.corner->setVisible(current.visible && current.definition.header_widget != nullptr);
        return;
    }
    for (const auto& each : section.pages) {
        return_header_widget(*each);
    }
    if (section.corner != nullptr) {
        section.corner->hide();
    }
}

// Carries the visible flags of the pages over to the tabs and the section. A hidden page keeps its
// tab index, so the indexes still match section.pages.
void PanelColumn::update_section_visibility(Section& section) {
    if (section.tab_bar != nullptr) {
        for (std::size_t i = 0; i < section.pages.size(); ++i) {
            section.tab_bar->setTabVisible(static_cast<int>(i), section.pages[i]->visible);
        }
        // A hidden page must not stay in front while another can be shown, so the first visible
        // one is selected. If pages 0 and 1 are hidden, page 2 comes forward; if all are hidden,
        // the selection stays and the section disappears below.
        if (!current_page(section).visible) {
            for (std::size_t i = 0; i < section.pages.size(); ++i) {
                if (section.pages[i]->visible) {
                    section.tab_bar->setCurrentIndex(static_cast<int>(i));
                    break;
                }
            }
        }
    }
    const bool any_visible =
        std::any_of(section.pages.begin(), section.pages.end(), [](const auto& each) { return each->visible; });
    section.widget->setVisible(any_visible);
}

// ---- Queries and changes by id.

QStringList PanelColumn::panel_ids() const {
    // Column order: sections from top to bottom, and within a group the order of the tabs.
    QStringList ids;
    for (const auto& section : sections_) {
        for (const auto& each : section->pages) {
            ids.push_back(each->definition.id);
        }
    }
    return ids;
}

bool PanelColumn::has_panel(const QString& id) const { return page(id) != nullptr; }

// Reads the stored flag, so a panel behind another tab still counts as visible.
bool PanelColumn::panel_visible(const QString& id) const {
    const Page* found = page(id);
    return found != nullptr && found->visible;
}

// An unknown id or an unchanged flag ends the call without a signal. A panel that is shown also
// comes to the front of its group.
void PanelColumn::set_panel_visible(const QString& id, bool visible) {
    Page* found = page(id);
    if (found == nullptr || found->visible == visible) {
        return;
    }
    Section& section = *section_of(id);
    // Has to be read before the flag changes. Only a section that was wholly hidden gets its
    // preferred height; one more tab in a visible group leaves the height to settle_sizes.
    const bool any_was_visible =
        std::any_of(section.pages.begin(), section.pages.end(), [](const auto& each) { return each->visible; });
    found->visible = visible;
    update_section_visibility(section);
    if (visible) {
        if (section.tab_bar != nullptr) {
            bring_to_front(id);
        }
        if (!any_was_visible && section.expanded) {
            grant_preferred_height(section);
        }
    }
    settle_sizes(&section);
    emit panel_visibility_changed(id, visible);
}

bool PanelColumn::panel_expanded(const QString& id) const {
    const Section* section = section_of(id);
    return section != nullptr && section->expanded;
}

// Expansion belongs to the section, so one call folds or unfolds all tabs of a group, and the
// signal follows once for each page: three times for a group of three.
void PanelColumn::set_panel_expanded(const QString& id, bool expanded) {
    Section* section = section_of(id);
    if (section == nullptr) {
        return;
    }
    if (section->expanded == expanded) {
        // The flag already fits, but the buttons and limits are brought in line with it again. No
        // signal follows.
        apply_section_state(*section);
        return;
    }
    section->expanded = expanded;
    // Must come before the height is granted, because a collapsed section still has its maximum
    // pinned to the header.
    apply_section_state(*section);
    if (expanded) {
        grant_preferred_height(*section);
    }
    settle_sizes(section);
    // Read the ids first: a receiver may regroup the column.
    QStringList ids;
    for (const auto& each : section->pages) {
        ids.push_back(each->definition.id);
    }
    for (const QString& each : ids) {
        emit panel_expanded_changed(each, expanded);
    }
}

// A lone panel is in front of its section whether visible or not; an unknown id gives false.
bool PanelColumn::panel_in_front(const QString& id) const {
    const Section* section = section_of(id);
    return section != nullptr && current_page(*section).definition.id == id;
}

// Selects the tab only; the stack and header widgets follow through the currentChanged handler. A
// lone panel needs nothing.
void PanelColumn::bring_to_front(const QString& id) {
    const Section* section = section_of(id);
    if (section != nullptr && section->tab_bar != nullptr) {
        section->tab_bar->setCurrentIndex(page_index(*section, id));
    }
}

// The list includes the given id itself and is empty for an unknown one.
QStringList PanelColumn::section_panel_ids(const QString& id) const {
    QStringList ids;
    if (const Section* section = section_of(id)) {
        for (const auto& each : section->pages) {
            ids.push_back(each->definition.id);
        }
    }
    return ids;
}

bool PanelColumn::in_tab_group(const QString& id) const {
    const Section* section = section_of(id);
    return section != nullptr && section->tab_bar != nullptr;
}

// This and the accessors below return null for an unknown id; tab_bar does so for a lone panel as
// well.
QWidget* PanelColumn::panel_page(const QString& id) const {
    const Page* found = page(id);
    return found != nullptr ? found->widget : nullptr;
}

QLabel* PanelColumn::title_label(const QString& id) const {
    const Page* found = page(id);
    return found != nullptr ? found->title_label : nullptr;
}

QToolButton* PanelColumn::collapse_button(const QString& id) const {
    const Page* found = page(id);
    return found != nullptr ? found->collapse_button : nullptr;
}

QWidget* PanelColumn::section_widget(const QString& id) const {
    const Section* section = section_of(id);
    return section != nullptr ? section->widget : nullptr;
}

QTabBar* PanelColumn::tab_bar(const QString& id) const {
    const Section* section = section_of(id);
    return section != nullptr ? section->tab_bar : nullptr;
}

bool PanelColumn::title_row_shown(const QString& id) const {
    const Page* found = page(id);
    // Asked relative to the column, so the answer holds even while the column itself is hidden. A
    // page behind another tab reports false, since the stack hides it.
    return found != nullptr && found->title_row->isVisibleTo(this);
}

void PanelColumn::set_titles_visible(bool visible) {
    if (titles_visible_ == visible) {
        return;
    }
    // Sections that sat at their preferred height follow the header's change.
    std::vector<Section*> at_preferred;
    if (isVisible() && !heights_pending_) {
        const QList<int> sizes = splitter_->sizes();
        // The heights are compared while titles_visible_ still has its old value, as the measured
        // sizes belong to the old headers. The loop stops at the shorter of the two lists.
        for (std::size_t i = 0; i < sections_.size() && static_cast<int>(i) < sizes.size(); ++i) {
            Section& section = *sections_[i];
            const Page& current = current_page(section);
            // preferred_height is a callable that may be empty, so it is tested before the call; a
            // result below 1 counts as no preference.
            if (section.expanded && section.widget->isVisibleTo(this) && current.definition.preferred_height &&
                current.definition.preferred_height() >= 1 &&
                sizes[static_cast<int>(i)] == section_preferred(section)) {
                at_preferred.push_back(&section);
            }
        }
    }
    titles_visible_ = visible;
    for (const auto& section : sections_) {
        apply_section_state(*section);
    }
    if (!sections_.empty()) {
        settle_sizes(sections_.front().get());
    }
    // Runs after the general settling so that these sections end at the preferred height for the
    // new header. A section at some other height, such as one dragged by hand, is not refitted.
    for (Section* section : at_preferred) {
        fit_section_to_preferred(*section);
    }
}

void PanelColumn::refresh_tab_titles() {
    for (const auto& section : sections_) {
        if (section->tab_bar == nullptr) {
            continue;
        }
        for (std::size_t i = 0; i < section->pages.size(); ++i) {
            // The text comes from the title labels, so they must hold their new titles before this
            // is called.
            section->tab_bar->setTabText(static_cast<int>(i), section->pages[i]->title_label->text());
        }
    }
}

void PanelColumn::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new style or font changes the size hints behind the height limits, which are stored as
    // fixed numbers and would go stale.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        for (const auto& section : sections_) {
            apply_section_state(*section);
        }
    }
}

}  // namespace velmor::ui
