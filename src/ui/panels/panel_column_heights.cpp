// How the panel column divides its splitter's height among its sections.

#include <QLayout>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSplitter>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "ui/panels/panel_column.h"
#include "ui/panels/panel_column_p.h"

namespace velmor::ui {

// Works out the heights of the column's sections and shifts room between them when one changes.
// Index i in sections_ also serves as index i in the splitter's size list, so both must keep the
// same order. apply_preferred_heights lays out the whole column; while the column is hidden or has
// no height it just sets heights_pending_, which makes the single-section adjustments return early
// and the show and resize events try again. lower_floors and restore_floors change each section's
// floor_reduction instead of the sizes.
int effective_minimum_height(const QWidget& widget) {
    return widget.minimumHeight() > 0 ? widget.minimumHeight() : widget.minimumSizeHint().height();
}

// A callback answer of 1 or more covers the content alone, so the header is added to it; other
// answers leave the default, which is used as it stands. With low 120, preferred 300 and maximum
// 100 the result is max(120, min(100, 300)) = 120.
int PanelColumn::section_preferred(const Section& section) const {
    const Page& current = current_page(section);
    const int low = std::max(section.widget->minimumSizeHint().height(), section_floor(section));
    int preferred = current.definition.default_preferred_height;
    if (current.definition.preferred_height) {
        if (const int answer = current.definition.preferred_height(); answer >= 1) {
            preferred = header_height(section) + answer;
        }
    }
    // The floor wins over the maximum height.
    return std::max(low, std::min(current.definition.maximum_height, std::max(preferred, low)));
}

// Grows the section but never shrinks it. The missing height comes from the other visible expanded
// sections, tallest first, and none is pushed below its effective minimum. With 80 held, 200
// wanted and donors of 300 and 250 whose minimum is 210, the first gives 90 and the second 30. If
// the spare room runs out, the section gets less than it wants.
void PanelColumn::grant_preferred_height(const Section& section) {
    if (!isVisible() || heights_pending_) {
        return;
    }
    QList<int> sizes = splitter_->sizes();
    const int index = section_index(&section);
    if (index < 0 || index >= sizes.size()) {
        return;
    }
    const int want = section_preferred(section);
    if (sizes[index] >= want) {
        return;
    }
    std::vector<int> donors;
    for (int i = 0; i < static_cast<int>(sections_.size()) && i < sizes.size(); ++i) {
        const Section& other = *sections_[static_cast<std::size_t>(i)];
        if (i != index && other.expanded && other.widget->isVisibleTo(this)) {
            donors.push_back(i);
        }
    }
    std::stable_sort(donors.begin(), donors.end(), [&sizes](int a, int b) { return sizes[a] > sizes[b]; });
    int need = want - sizes[index];
    for (const int donor : donors) {
        const QWidget& widget = *sections_[static_cast<std::size_t>(donor)]->widget;
        const int spare = std::max(0, sizes[donor] - effective_minimum_height(widget));
        const int take = std::min(spare, need);
        sizes[donor] -= take;
        sizes[index] += take;
        if (take >= need) {
            break;
        }
        need -= take;
    }
    splitter_->setSizes(sizes);
}

// First brings each shown widget within its limits, then spreads the difference from the
// splitter's height over the other expanded sections. The given section takes no part in the
// spreading.
void PanelColumn::settle_sizes(const Section* section) {
    if (!isVisible() || heights_pending_) {
        return;
    }
    QList<int> sizes = splitter_->sizes();
    int counted = 0;
    int total = 0;
    for (int i = 0; i < sizes.size() && i < splitter_->count(); ++i) {
        const QWidget& widget = *splitter_->widget(i);
        if (widget.isHidden()) {
            sizes[i] = 0;
            continue;
        }
        const int low = effective_minimum_height(widget);
        // std::clamp needs an upper bound no lower than its lower bound, so a minimum above the
        // maximum wins: limits of 120 and 100 give 120.
        sizes[i] = std::clamp(sizes[i], low, std::max(low, widget.maximumHeight()));
        ++counted;
        total += sizes[i];
    }
    // Positive slack is room to hand out, negative slack is height to take back. Three shown
    // widgets with 5-pixel handles in 600 leave 590, so a total of 640 gives -50.
    int slack = splitter_->rect().height() - (counted > 1 ? (counted - 1) * splitter_->handleWidth() : 0) - total;

    const int from = section_index(section);
    std::vector<int> candidates;
    for (int i = 0; i < static_cast<int>(sections_.size()) && i < sizes.size(); ++i) {
        const Section& other = *sections_[static_cast<std::size_t>(i)];
        if (i != from && other.expanded && !other.widget->isHidden()) {
            candidates.push_back(i);
        }
    }
    // Nearest first; at equal distance the one above before the one below.
    const auto key = [from](int i) { return 2 * std::abs(i - from) + (i > from ? 1 : 0); };
    std::stable_sort(candidates.begin(), candidates.end(), [&key](int a, int b) { return key(a) < key(b); });
    for (const int i : candidates) {
        if (slack == 0) {
            break;
        }
        const QWidget& widget = *sections_[static_cast<std::size_t>(i)]->widget;
        // With slack -50, a size of 120 and a minimum of 100, give is max(-50, -20) = -20, which
        // leaves -30 for the next candidate.
        const int give = slack > 0 ? std::min(slack, std::max(0, widget.maximumHeight() - sizes[i]))
                                   : std::max(slack, -std::max(0, sizes[i] - effective_minimum_height(widget)));
        sizes[i] += give;
        slack -= give;
    }
    // A section hidden or shown just now still has its handle in the old
    // state until the splitter's posted relayout; bring it up to date first.
    splitter_->refresh();
    splitter_->setSizes(sizes);
}

void PanelColumn::fit_section_to_preferred(Section& section) {
    if (!isVisible() || heights_pending_) {
        return;
    }
    const QList<int> sizes = splitter_->sizes();
    const int index = section_index(&section);
    if (index < 0 || index >= sizes.size()) {
        return;
    }
    const int preferred = section_preferred(section);
    if (preferred < sizes[index]) {
        // The clamp brings the section down and its neighbours take the room.
        section.widget->setMaximumHeight(preferred);
        // settle_sizes reads the widget's maximum, so the lowered value has to stay until it
        // returns. A section at 260 that prefers 150 frees 110 this way.
        settle_sizes(&section);
        // Without this the user could no longer drag the section above its preferred height.
        section.widget->setMaximumHeight(current_page(section).definition.maximum_height);
        return;
    }
    grant_preferred_height(section);
}

// A panel behind another tab is skipped, because the section's preferred height is that of its
// current page.
void PanelColumn::refit_panel_height(const QString& id) {
    Section* section = section_of(id);
    if (section != nullptr && section->expanded && current_page(*section).definition.id == id &&
        section->widget->isVisibleTo(this)) {
        fit_section_to_preferred(*section);
    }
}

void PanelColumn::apply_preferred_heights() {
    const int height = splitter_->rect().height();
    if (!isVisible() || height <= 0) {
        heights_pending_ = true;
        return;
    }
    heights_pending_ = false;
    const int count = splitter_->count();
    const int available = std::max(0, height - (count > 1 ? (count - 1) * splitter_->handleWidth() : 0));

    // The first visible expanded section flagged as fill takes the remainder; failing that, the
    // first visible expanded one does. The index stays -1 if there is none.
    int fill = -1;
    for (std::size_t i = 0; i < sections_.size() && fill < 0; ++i) {
        const Section& section = *sections_[i];
        if (section.expanded && section.fill && section.widget->isVisibleTo(this)) {
            fill = static_cast<int>(i);
        }
    }
    for (std::size_t i = 0; i < sections_.size() && fill < 0; ++i) {
        const Section& section = *sections_[i];
        if (section.expanded && section.widget->isVisibleTo(this)) {
            fill = static_cast<int>(i);
        }
    }
    QList<int> sizes;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const Section& section = *sections_[i];
        int size = 0;
        // The fill entry is 0 for now, so the sum below counts just the other sections.
        if (!section.widget->isVisibleTo(this) || static_cast<int>(i) == fill) {
            size = 0;
        } else if (section.expanded) {
            size = section_preferred(section);
        } else {
            size = collapsed_height(section);
        }
        sizes.push_back(size);
    }
    if (fill >= 0) {
        const int used = std::accumulate(sizes.begin(), sizes.end(), 0);
        // With 788 available and 228 used, the fill section gets 560. It asks for at least its
        // minimum, so the sum can exceed the available height.
        sizes[fill] =
            std::max(available - used, effective_minimum_height(*sections_[static_cast<std::size_t>(fill)]->widget));
    }
    splitter_->setSizes(sizes);
}

// Returns how much was really lowered, which may be less than amount. Reductions add up over
// repeated calls until restore_floors clears them.
int PanelColumn::lower_floors(int amount, int keep, bool respect_layout_minimum) {
    // The sections without the fill panel from the bottom up, then the fill one.
    std::vector<Section*> order;
    for (auto section = sections_.rbegin(); section != sections_.rend(); ++section) {
        if (!(*section)->fill) {
            order.push_back(section->get());
        }
    }
    for (const auto& section : sections_) {
        if (section->fill) {
            order.push_back(section.get());
        }
    }
    int total = 0;
    for (Section* section : order) {
        if (amount <= 0) {
            break;
        }
        if (!section->expanded || !section->widget->isVisibleTo(this) ||
            current_page(*section).definition.minimum_height <= 0) {
            continue;
        }
        const int layout_minimum = respect_layout_minimum && section->widget->layout() != nullptr
                                       ? section->widget->layout()->minimumSize().height()
                                       : 0;
        // With a minimum of 200, a header of 30, keep 50, no larger layout minimum and 40 already
        // taken, room is 200 - 80 - 40 = 80. An amount of 100 then leaves 20 for the next section.
        const int room = std::max(0, current_page(*section).definition.minimum_height -
                                         std::max(header_height(*section) + keep, layout_minimum) -
                                         section->floor_reduction);
        const int take = std::min(room, amount);
        if (take == 0) {
            continue;
        }
        section->floor_reduction += take;
        apply_section_state(*section);
        amount -= take;
        total += take;
    }
    return total;
}

void PanelColumn::restore_floors() {
    for (const auto& section : sections_) {
        if (section->floor_reduction != 0) {
            section->floor_reduction = 0;
            apply_section_state(*section);
        }
    }
}

// Reapplies the state just where the minimum set on the widget differs from the floor computed
// now.
void PanelColumn::refresh_floors() {
    for (const auto& section : sections_) {
        if (section->expanded && section->widget->minimumHeight() != section_floor(*section)) {
            apply_section_state(*section);
        }
    }
}

QByteArray PanelColumn::save_heights() const { return splitter_->saveState(); }

bool PanelColumn::restore_heights(const QByteArray& state) {
    if (state.isEmpty() || !splitter_->restoreState(state)) {
        return false;
    }
    // Accepted heights must not be overwritten by the preferred ones at the next show or resize.
    // An empty or rejected state leaves the flag as it was.
    heights_pending_ = false;
    return true;
}

void PanelColumn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (heights_pending_ && splitter_->rect().height() > 0) {
        apply_preferred_heights();
    }
}

void PanelColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Covers a column that was shown before its splitter had any height.
    if (heights_pending_ && isVisible() && splitter_->rect().height() > 0) {
        apply_preferred_heights();
    }
}

}  // namespace velmor::ui
