// Moving sections, merging panels into tab groups and separating them again.
// A page taken out of one section is always put into another within the same
// operation, so its widget lives on.

#include <QApplication>
#include <QLabel>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>

#include <algorithm>
#include <utility>
#include <vector>

#include "ui/panels/panel_column.h"
#include "ui/panels/panel_column_p.h"

namespace velmor::ui {

namespace {

// Changes which pages share a section and where the sections stand, keeping sections_ in step with
// the splitter, and each group's pages in step with its stack and tab bar. A non-null tab_bar
// marks a tab group. Merging and separating detach a page, insert it elsewhere and end in
// finish_regroup, which reapplies states, settles heights and emits the signals. Sections are held
// by unique_ptr, so a pointer to one survives changes to the vector, though not that section's own
// removal. Sorting the ids lets set_tab_groups compare groups regardless of tab order.
[[nodiscard]] QStringList sorted(QStringList ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

// A section is named by its first page's id, whichever tab is current.
QStringList PanelColumn::section_order() const {
    QStringList ids;
    for (const auto& section : sections_) {
        ids.push_back(section->pages.front()->definition.id);
    }
    return ids;
}

QList<QStringList> PanelColumn::tab_groups() const {
    QList<QStringList> groups;
    for (const auto& section : sections_) {
        if (section->tab_bar == nullptr) {
            continue;
        }
        QStringList ids;
        for (const auto& each : section->pages) {
            ids.push_back(each->definition.id);
        }
        groups.push_back(ids);
    }
    return groups;
}

// Expects the complete set of sections, which callers move out of sections_ first; one left out
// would be destroyed. Heights are remembered by widget because the indexes change.
void PanelColumn::reorder_sections(std::vector<std::unique_ptr<Section>> order) {
    const QList<int> sizes = splitter_->sizes();
    std::vector<std::pair<QWidget*, int>> remembered;
    for (int i = 0; i < splitter_->count(); ++i) {
        remembered.emplace_back(splitter_->widget(i), i < sizes.size() ? sizes[i] : 0);
    }
    sections_ = std::move(order);
    bool moved = false;
    QList<int> new_sizes;
    for (std::size_t j = 0; j < sections_.size(); ++j) {
        QWidget* widget = sections_[j]->widget;
        if (splitter_->widget(static_cast<int>(j)) != widget) {
            // insertWidget moves a widget that the splitter already holds. Going up from index 0
            // leaves the positions before j final.
            splitter_->insertWidget(static_cast<int>(j), widget);
            moved = true;
        }
        const auto found = std::find_if(remembered.begin(), remembered.end(),
                                        [widget](const auto& entry) { return entry.first == widget; });
        new_sizes.push_back(found != remembered.end() ? found->second : 0);
    }
    if (moved) {
        splitter_->setSizes(new_sizes);
        emit section_order_changed();
    }
}

// An id stands for the whole section that holds it, and unnamed sections follow in their old
// order. Sections A, [B, C], D with ids C, A, B become [B, C], A, D; B finds nothing, as its
// section has already left rest.
void PanelColumn::set_section_order(const QStringList& ids) {
    std::vector<std::unique_ptr<Section>> rest = std::move(sections_);
    sections_.clear();
    std::vector<std::unique_ptr<Section>> order;
    for (const QString& id : ids) {
        const auto found = std::find_if(rest.begin(), rest.end(),
                                        [&id](const auto& section) { return page_index(*section, id) >= 0; });
        if (found != rest.end()) {
            order.push_back(std::move(*found));
            rest.erase(found);
        }
    }
    for (auto& section : rest) {
        order.push_back(std::move(section));
    }
    reorder_sections(std::move(order));
}

void PanelColumn::move_section(const QString& id, int slot) {
    if (const Section* section = section_of(id)) {
        move_section_index(section_index(section), slot);
    }
}

// A slot is a gap between sections, counted before the move, so the gaps on either side of the
// section change nothing. Moving index 1 of A, B, C, D to slot 3 inserts at 2 once B is out and
// gives A, C, B, D.
void PanelColumn::move_section_index(int from, int slot) {
    const int count = static_cast<int>(sections_.size());
    if (from < 0 || from >= count) {
        return;
    }
    slot = std::clamp(slot, 0, count);
    if (slot == from || slot == from + 1) {
        return;
    }
    std::vector<std::unique_ptr<Section>> order = std::move(sections_);
    sections_.clear();
    std::unique_ptr<Section> moving = std::move(order[static_cast<std::size_t>(from)]);
    order.erase(order.begin() + from);
    order.insert(order.begin() + (from < slot ? slot - 1 : slot), std::move(moving));
    reorder_sections(std::move(order));
}

// Counts gaps as move_section_index does and returns whether the tab moved. Pages, stack and tab
// bar share one index, so all three have to change together.
bool PanelColumn::move_tab_index(Section& section, int from, int to) {
    const int count = static_cast<int>(section.pages.size());
    if (from < 0 || section.tab_bar == nullptr || from >= count) {
        return false;
    }
    to = std::clamp(to, 0, count);
    if (to == from || to == from + 1) {
        return false;
    }
    const int target = from < to ? to - 1 : to;
    std::unique_ptr<Page> moving = std::move(section.pages[static_cast<std::size_t>(from)]);
    section.pages.erase(section.pages.begin() + from);
    section.pages.insert(section.pages.begin() + target, std::move(moving));

    // Taking the current page out makes the stack switch to another one and can move the focus, so
    // both are noted here and put back afterwards.
    QWidget* current = section.stack->currentWidget();
    QWidget* focus = QApplication::focusWidget();
    const bool focus_inside = focus != nullptr && section.stack->isAncestorOf(focus);
    QWidget* widget = section.stack->widget(from);
    section.stack->removeWidget(widget);
    section.stack->insertWidget(target, widget);
    section.stack->setCurrentWidget(current);
    // moveTab expects the final index, hence target and not the gap.
    section.tab_bar->moveTab(from, target);
    if (focus_inside && focus->isVisible()) {
        focus->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

// Brings the named tabs to the front in the order of ids; the others follow in their old order.
// Tabs a, b, c, d with ids d, b become d, a, b, c and then d, b, a, c. Unknown ids are skipped,
// and so are repeated ones, because the search starts after the tabs already placed.
bool PanelColumn::order_tabs(Section& section, const QStringList& ids) {
    bool moved = false;
    int next = 0;
    for (const QString& id : ids) {
        for (int k = next; k < static_cast<int>(section.pages.size()); ++k) {
            if (section.pages[static_cast<std::size_t>(k)]->definition.id == id) {
                // The call stands left of the || so that it still runs once an earlier tab has
                // moved.
                moved = move_tab_index(section, k, next) || moved;
                ++next;
                break;
            }
        }
    }
    return moved;
}

// The first id found in a tab group picks the group; no other group is touched.
void PanelColumn::set_tab_order(const QStringList& ids) {
    for (const QString& id : ids) {
        Section* section = section_of(id);
        if (section != nullptr && section->tab_bar != nullptr) {
            if (order_tabs(*section, ids)) {
                emit tab_groups_changed();
            }
            return;
        }
    }
}

void PanelColumn::move_tab(const QString& id, int position) {
    Section* section = section_of(id);
    if (section != nullptr && section->tab_bar != nullptr &&
        move_tab_index(*section, page_index(*section, id), position)) {
        emit tab_groups_changed();
    }
}

// Gives the page to the caller with its widget hidden and without a parent, so it must be inserted
// again. Taking a single section's page removes the section, and pointers to it dangle from then
// on. An unknown id yields null.
std::unique_ptr<PanelColumn::Page> PanelColumn::detach_page(const QString& id) {
    Section* section = section_of(id);
    if (section == nullptr) {
        return nullptr;
    }
    const int index = page_index(*section, id);
    std::unique_ptr<Page> taken = std::move(section->pages[static_cast<std::size_t>(index)]);
    section->pages.erase(section->pages.begin() + index);
    if (section->tab_bar != nullptr) {
        return_header_widget(*taken);
        section->stack->removeWidget(taken->widget);
        section->tab_bar->removeTab(index);
        taken->widget->hide();
        taken->widget->setParent(nullptr);
        // A group is not left with one page: the last one becomes a plain section again.
        if (section->pages.size() == 1) {
            dissolve_group(*section);
        } else {
            update_section_visibility(*section);
        }
        return taken;
    }
    sections_.erase(sections_.begin() + section_index(section));
    taken->widget->hide();
    taken->widget->setParent(nullptr);
    // This widget was the section's own and may carry its height limits, which must not follow it
    // to its next place.
    taken->widget->setMinimumHeight(0);
    taken->widget->setMaximumHeight(kPanelNoMaximumHeight);
    return taken;
}

// An index outside the existing tabs, such as -1, appends the page. A null page returns before
// make_group, so the target isn't turned into a group for nothing.
void PanelColumn::insert_page(Section& section, std::unique_ptr<Page> page, int index) {
    if (!page) {
        return;
    }
    make_group(section);
    const int count = static_cast<int>(section.pages.size());
    const int at = index >= 0 && index < count ? index : count;
    Page& inserted = *page;
    section.pages.insert(section.pages.begin() + at, std::move(page));
    section.stack->insertWidget(at, inserted.widget);
    section.tab_bar->insertTab(at, inserted.title_label->text());
    section.tab_bar->setTabVisible(at, inserted.visible);
    if (inserted.visible) {
        section.tab_bar->setCurrentIndex(at);
    }
    // The tab bar decides which page is current, and the stack follows it. A page that isn't
    // visible leaves the current tab's choice to the bar.
    section.stack->setCurrentIndex(section.tab_bar->currentIndex());
    update_section_visibility(section);
}

// Leaves the section's state and fill flag to the caller. The returned reference stays valid while
// sections_ grows, because the vector moves just the pointer.
PanelColumn::Section& PanelColumn::insert_section(std::unique_ptr<Page> page, int slot, bool expanded) {
    auto section = std::make_unique<Section>();
    section->expanded = expanded;
    section->widget = page->widget;
    const bool visible = page->visible;
    section->pages.push_back(std::move(page));
    slot = std::clamp(slot, 0, static_cast<int>(sections_.size()));
    splitter_->insertWidget(slot, section->widget);
    section->widget->setVisible(visible);
    Section& inserted = *section;
    sections_.insert(sections_.begin() + slot, std::move(section));
    return inserted;
}

void PanelColumn::make_group(Section& section) {
    if (section.tab_bar != nullptr) {
        return;
    }
    QWidget* widget = section.widget;
    // The position has to be read now, as section.widget is the new container after the build.
    const int index = splitter_->indexOf(widget);
    build_group_widgets(section);
    splitter_->replaceWidget(index, section.widget);
    widget->setMinimumHeight(0);
    widget->setMaximumHeight(kPanelNoMaximumHeight);
    section.stack->addWidget(widget);
    section.tab_bar->addTab(section.pages.front()->title_label->text());
    // replaceWidget leaves the old widget without a parent and hidden, so it is shown again, and
    // not before the stack has taken it in.
    widget->show();
}

// Undoes make_group for a group down to one page. The page widget moves to the splitter before the
// container is deleted; as a child of the container it would be deleted too.
void PanelColumn::dissolve_group(Section& section) {
    if (section.tab_bar == nullptr || section.pages.size() != 1) {
        return;
    }
    Page& remaining = *section.pages.front();
    return_header_widget(remaining);
    section.stack->removeWidget(remaining.widget);
    QWidget* container = section.widget;
    QTabBar* bar = section.tab_bar;
    section.widget = remaining.widget;
    section.tab_bar = nullptr;
    section.stack = nullptr;
    section.corner = nullptr;
    splitter_->replaceWidget(splitter_->indexOf(container), remaining.widget);
    // deleteLater keeps the bar alive until the event loop runs again, so its signals and events
    // are cut off from the column now.
    bar->disconnect(this);
    bar->removeEventFilter(this);
    container->hide();
    container->deleteLater();
    // replaceWidget passes on the container's visibility, so the page's own flag is applied last.
    remaining.widget->setVisible(remaining.visible);
}

void PanelColumn::finish_regroup(Section* section) {
    // The pointer could refer to a section that the regrouping has removed.
    click_expanded_section_ = nullptr;
    update_fill_section();
    for (const auto& each : sections_) {
        apply_section_state(*each);
        update_section_visibility(*each);
    }
    // Heights are settled after the states are applied, because settling reads the widgets' limits
    // and hidden state.
    settle_sizes(section);
    emit tab_groups_changed();
    emit section_order_changed();
}

void PanelColumn::merge_panel(const QString& id, const QString& target_id, int index) {
    const Section* from = section_of(id);
    Section* to = section_of(target_id);
    if (from == nullptr || to == nullptr || from == to) {
        return;
    }
    // Detaching may remove the source section, so from must not be used after this. The target is
    // another section and stays valid.
    insert_page(*to, detach_page(id), index);
    finish_regroup(to);
}

void PanelColumn::merge_section(const QString& id, const QString& target_id, int index) {
    const Section* from = section_of(id);
    Section* to = section_of(target_id);
    if (from == nullptr || to == nullptr || from == to) {
        return;
    }
    // The current page and the ids are copied first, because the source section disappears with
    // its last page.
    const QString front = current_page(*from).definition.id;
    const QStringList ids = section_panel_ids(id);
    for (const QString& each : ids) {
        insert_page(*to, detach_page(each), index);
        // Counting up keeps the order: x and y merged at index 1 of a, b give a, x, b and then a,
        // x, y, b. A negative index appends each time.
        if (index >= 0) {
            ++index;
        }
    }
    // Each visible page became current on insertion, so the tab that was in front before the merge
    // is chosen again.
    bring_to_front(front);
    finish_regroup(to);
}

// A panel that already has its own section is just moved. Otherwise the group keeps at least one
// page and its place, so slot needs no correction after the detach.
void PanelColumn::separate_panel(const QString& id, int slot) {
    Section* section = section_of(id);
    if (section == nullptr) {
        return;
    }
    if (section->tab_bar == nullptr) {
        move_section_index(section_index(section), slot);
        return;
    }
    const bool expanded = section->expanded;
    Section& separated = insert_section(detach_page(id), slot, expanded);
    apply_section_state(separated);
    // The new section gets its preferred height from its neighbours before finish_regroup evens
    // out the rest.
    if (expanded && separated.widget->isVisibleTo(this)) {
        grant_preferred_height(separated);
    }
    finish_regroup(&separated);
}

void PanelColumn::set_tab_groups(const QList<QStringList>& groups) {
    // The wanted groups: held ids, each in its first group only, two or more.
    std::vector<QStringList> wanted;
    if (!sections_.empty()) {
        QSet<QString> kept;
        for (const QStringList& group : groups) {
            QStringList ids;
            for (const QString& id : group) {
                if (has_panel(id) && !kept.contains(id)) {
                    // An id counts as used even if its group is then dropped as too small: groups
                    // [a] and [a, b] leave b alone, and neither is kept.
                    kept.insert(id);
                    ids.push_back(id);
                }
            }
            if (ids.size() >= 2) {
                wanted.push_back(ids);
            }
        }
    }
    std::vector<bool> matched(wanted.size(), false);
    bool changed = false;

    // Existing groups are kept (their tabs ordered) or split into single sections.
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        Section& section = *sections_[i];
        if (section.tab_bar == nullptr) {
            continue;
        }
        QStringList ids;
        for (const auto& each : section.pages) {
            ids.push_back(each->definition.id);
        }
        ids = sorted(ids);
        std::size_t match = 0;
        // Each wanted group can match one existing group, and tab order is ignored here because
        // order_tabs sets it afterwards.
        while (match < wanted.size() && (matched[match] || sorted(wanted[match]) != ids)) {
            ++match;
        }
        if (match < wanted.size()) {
            matched[match] = true;
            changed = order_tabs(section, wanted[match]) || changed;
            continue;
        }
        changed = true;
        const int slot = static_cast<int>(i) + 1;
        // Pages leave from the back into the same slot, so a, b, c stay in order: c goes in after
        // the group, then b before c. Detaching b dissolves the group, which ends the loop with a
        // in the old place.
        while (section.tab_bar != nullptr) {
            (void)insert_section(detach_page(section.pages.back()->definition.id), slot, section.expanded);
        }
    }

    // New groups sit where their first panel's section was.
    for (std::size_t j = 0; j < wanted.size(); ++j) {
        if (matched[j]) {
            continue;
        }
        const QStringList& ids = wanted[j];
        // The groups that didn't match are split by now, so each of these ids sits in a section of
        // its own. Appending one by one gives the tabs the wanted order.
        for (qsizetype k = 1; k < ids.size(); ++k) {
            std::unique_ptr<Page> taken = detach_page(ids[k]);
            insert_page(*section_of(ids.front()), std::move(taken), -1);
        }
        bring_to_front(ids.front());
        changed = true;
    }
    if (changed) {
        finish_regroup(sections_.empty() ? nullptr : sections_.front().get());
    }
}

}  // namespace velmor::ui
