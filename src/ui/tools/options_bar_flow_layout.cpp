/*
 * Places the options bar's controls from left to right, wraps them onto further lines and works
 * out how tall the bar must be. One pass, do_layout(), serves both measuring and placing.
 * measure_rows() runs it over each registered row, hidden widgets included, to find the tallest
 * row and the rows that must collapse, and caches the answer for one width. The container builds
 * its size hints on do_layout() and calls its collapse handler when the wanted state differs from
 * the one last recorded by set_collapse_applied(). Between set_updating(true) and
 * set_updating(false) cached measurements are kept and the container does not react to layout
 * requests.
 */
#include "ui/tools/options_bar_flow_layout.h"

#include <QEvent>
#include <QResizeEvent>
#include <QVariant>

#include <algorithm>
#include <atomic>

namespace velmor::ui {

namespace {

// Counts the real measurements in measure_rows(), not the answers from its cache.
std::atomic<long long> g_rows_measured{0};

// A hidden widget measured the way a visible widget item would report it.
[[nodiscard]] QSize hidden_widget_size(QWidget& widget) {
    // Style sheet padding and fonts affect the hints, and a widget that was never shown may not
    // have been polished yet.
    widget.ensurePolished();
    const QSize hint = widget.sizeHint();
    const QSize minimum_hint = widget.minimumSizeHint();
    const QSize maximum = widget.maximumSize();
    const QSize minimum = widget.minimumSize();
    const QSizePolicy policy = widget.sizePolicy();
    // The hint is raised to the minimum hint, capped by the maximum and last raised to the minimum
    // size: hint 80, minimum hint 90, maximum 70 and minimum 40 give 70.
    int width = std::max(std::min(std::max(hint.width(), minimum_hint.width()), maximum.width()), minimum.width());
    int height =
        std::max(std::min(std::max(hint.height(), minimum_hint.height()), maximum.height()), minimum.height());
    if (policy.horizontalPolicy() == QSizePolicy::Ignored) {
        width = 0;
    }
    if (policy.verticalPolicy() == QSizePolicy::Ignored) {
        height = 0;
    }
    return {width, height};
}

[[nodiscard]] bool collapsible(const QWidget* widget) {
    return widget != nullptr && widget->property(kOptionsBarCollapsibleProperty).toBool();
}

}  // namespace

FlowLayout::FlowLayout(QWidget* parent, int horizontal_spacing, int vertical_spacing)
    : QLayout(parent), horizontal_spacing_(horizontal_spacing), vertical_spacing_(vertical_spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, so each is taken out and deleted; deleting an item leaves its widget
// alone.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

// Showing and hiding controls invalidates the layout over and over. While the measurement is held,
// only the base class state is reset and the row cache survives.
void FlowLayout::invalidate() {
    if (!measure_held_) {
        measured_width_ = -1;
    }
    QLayout::invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

// Lines can wrap down to a single item, so the widest visible item sets the minimum width. With no
// visible item both sizes start from −1 before the margins are added.
QSize FlowLayout::minimumSize() const {
    int width = -1;
    int height = -1;
    for (QLayoutItem* item : items_) {
        const QWidget* widget = item->widget();
        if (widget != nullptr && widget->isHidden()) {
            continue;
        }
        const QSize size = item->minimumSize();
        width = std::max(width, size.width());
        height = std::max(height, size.height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

QSize FlowLayout::sizeHint() const { return minimumSize(); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::count() const { return static_cast<int>(items_.size()); }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return do_layout(QRect(0, 0, width, 0), true).first; }

void FlowLayout::set_measure_held(bool held) {
    if (held == measure_held_) {
        return;
    }
    measure_held_ = held;
    // Invalidations during the hold left the cache in place, so it is dropped on release and the
    // next query measures again.
    if (!held) {
        measured_width_ = -1;
    }
}

// Equal rows keep the cache and the generation. New rows drop the cache even during a hold, and
// the raised generation tells the container that a row index may now mean another row.
void FlowLayout::set_rows(std::vector<QSet<QWidget*>> rows) {
    if (rows == rows_) {
        return;
    }
    rows_ = std::move(rows);
    ++rows_generation_;
    measured_width_ = -1;
}

bool FlowLayout::active_row_collapses(int width) const {
    if (active_row_ < 0 || active_row_ >= static_cast<int>(rows_.size())) {
        return false;
    }
    // The collapse list is built in the order of rows_, so the active row's index fits both.
    return measure_rows(width).collapse[static_cast<std::size_t>(active_row_)];
}

long long FlowLayout::rows_measured_for_testing() { return g_rows_measured.load(); }

// Returns the height used and the number of lines. Without a filter hidden widgets are skipped;
// with one the filter alone decides, so a row can be measured while it is hidden. Items without a
// widget are counted in both cases.
std::pair<int, int> FlowLayout::do_layout(const QRect& rect, bool measure_only, const Filter& filter) const {
    const QMargins margins = contentsMargins();
    const int first_column = rect.x() + margins.left();
    // QRect::right() is the last column inside, so adding 1 gives the first column past the end: x
    // 0, width 200 and no margins give 200.
    const int limit = rect.right() - margins.right() + 1;
    int x = first_column;
    int y = rect.y() + margins.top();
    int line_height = 0;
    int wraps = 0;
    std::vector<Placed> line;
    for (QLayoutItem* item : items_) {
        QWidget* widget = item->widget();
        if (filter) {
            if (widget != nullptr && !filter(widget)) {
                continue;
            }
        } else if (widget != nullptr && widget->isHidden()) {
            continue;
        }
        const QSize size = widget != nullptr && widget->isHidden() ? hidden_widget_size(*widget) : item->sizeHint();
        // With spacing 6 and limit 100, a 60 wide item puts the next at 66; if that is 50 wide it
        // would end at 116, so it wraps. The line height test keeps an item wider than the bar
        // from leaving an empty line before it.
        if (x + size.width() > limit && line_height > 0) {
            if (!measure_only) {
                close_line(line, line_height);
            }
            y += line_height + vertical_spacing_;
            x = first_column;
            line_height = 0;
            ++wraps;
        }
        if (!measure_only) {
            line.push_back({item, x, y, size.width(), size.height()});
        }
        x += size.width() + horizontal_spacing_;
        line_height = std::max(line_height, size.height());
    }
    if (!measure_only) {
        close_line(line, line_height);
    }
    const int height = (y - rect.y()) + line_height + margins.bottom();
    // Each wrap closes one line, and the line still open counts only if something with a height is
    // on it: one wrap and a last item give 2, no items give 0.
    return {height, line_height > 0 ? wraps + 1 : wraps};
}

// Placing waits until the line is complete, since centring needs the height of its tallest item.
void FlowLayout::close_line(std::vector<Placed>& line, int line_height) const {
    for (const Placed& placed : line) {
        const int offset = center_rows_ ? (line_height - placed.height) / 2 : 0;
        placed.item->setGeometry(QRect(placed.x, placed.y + offset, placed.width, placed.height));
    }
    if (line.size() >= 3) {
        // Moves each separator to the middle of the gap between its neighbours, whose geometry the
        // loop above has already set. With ink insets the gap is taken between the drawn edges:
        // from 100 to 120, a 2 wide separator goes to 109. Separators at a line's end or beside
        // another one stay where they are.
        for (std::size_t index = 1; index + 1 < line.size(); ++index) {
            auto* separator = qobject_cast<OptionsBarSeparator*>(line[index].item->widget());
            QWidget* left = line[index - 1].item->widget();
            QWidget* right = line[index + 1].item->widget();
            if (separator == nullptr || left == nullptr || right == nullptr ||
                qobject_cast<OptionsBarSeparator*>(left) != nullptr ||
                qobject_cast<OptionsBarSeparator*>(right) != nullptr) {
                continue;
            }
            const int ink_right = ink_insets_ ? ink_insets_(*left).right() : 0;
            const int ink_left = ink_insets_ ? ink_insets_(*right).left() : 0;
            const int gap_start = line[index - 1].item->geometry().right() - ink_right + 1;
            const int gap_end = line[index + 1].item->geometry().left() + ink_left;
            if (gap_end > gap_start) {
                const QRect current = line[index].item->geometry();
                const int x = gap_start + (gap_end - gap_start) / 2 - current.width() / 2;
                line[index].item->setGeometry(QRect(x, current.y(), current.width(), current.height()));
            }
        }
    }
    // do_layout() goes on filling the same vector for the next line.
    line.clear();
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    if (!center_rows_) {
        do_layout(rect, false);
        return;
    }
    // The tallest measured row counts as well as the visible controls, so a lower row is not
    // centred by its own height alone. A rectangle 50 high with 34 needed starts 8 lower; one that
    // is too low gets no offset.
    int needed = do_layout(QRect(rect.x(), rect.y(), rect.width(), 0), true).first;
    if (!rows_.empty()) {
        needed = std::max(needed, measure_rows(rect.width()).height);
    }
    const int offset = std::max(0, (rect.height() - needed) / 2);
    do_layout(rect.translated(0, offset), false);
}

// The cache holds one width, and −1 marks it empty. Changes to the rows or controls must reset it,
// or an old collapse state is returned for the same width.
FlowLayout::RowMeasurement FlowLayout::measure_rows(int width) const {
    if (width == measured_width_) {
        return {cached_collapse_, cached_row_height_};
    }
    g_rows_measured.fetch_add(1);
    const QRect rect(0, 0, width, 0);
    RowMeasurement result;
    for (const QSet<QWidget*>& row : rows_) {
        bool collapse = false;
        const bool has_collapsible =
            std::any_of(row.cbegin(), row.cend(), [](const QWidget* widget) { return collapsible(widget); });
        if (has_collapsible) {
            // The first pass includes the collapsible widgets and asks whether the row takes two
            // lines or more. The second takes the height, without those widgets if the row
            // collapses, so the result fits what will be shown.
            const auto [height, lines] =
                do_layout(rect, true, [&row](const QWidget* widget) { return row.contains(const_cast<QWidget*>(widget)); });
            static_cast<void>(height);
            collapse = lines >= 2;
        }
        result.collapse.push_back(collapse);
        const int height = do_layout(rect, true, [&row, collapse](const QWidget* widget) {
                               return row.contains(const_cast<QWidget*>(widget)) && !(collapse && collapsible(widget));
                           }).first;
        result.height = std::max(result.height, height);
    }
    measured_width_ = width;
    cached_collapse_ = result.collapse;
    cached_row_height_ = result.height;
    return result;
}

// ---- Container.

OptionsFlowContainer::OptionsFlowContainer(QWidget* parent) : QWidget(parent) {}

OptionsFlowContainer::~OptionsFlowContainer() = default;

void OptionsFlowContainer::set_updating(bool updating) {
    updating_ = updating;
    if (auto* flow = dynamic_cast<FlowLayout*>(layout())) {
        flow->set_measure_held(updating);
    }
}

bool OptionsFlowContainer::laid_out() const { return isVisible() && width() > 0; }

// At an unchanged width the height only grows, so the bar does not jump when a lower row follows a
// taller one: 34, then 68, then 34 again still gives 68. A new width starts afresh. During an
// update the cache is read but not written, so half-switched controls leave no trace in it.
int OptionsFlowContainer::height_for(int width) const {
    auto* flow = dynamic_cast<FlowLayout*>(layout());
    if (flow == nullptr) {
        return layout() != nullptr ? layout()->heightForWidth(width) : 0;
    }
    int height = std::max(34, flow->do_layout(QRect(0, 0, width, 0), true).first);
    if (updating_) {
        return width == height_cache_width_ ? std::max(height, height_cache_height_) : height;
    }
    if (width == height_cache_width_) {
        height = std::max(height, height_cache_height_);
    } else {
        height_cache_width_ = width;
    }
    height_cache_height_ = height;
    return height;
}

QSize OptionsFlowContainer::sizeHint() const {
    if (!laid_out()) {
        // A placeholder until the container is visible and has a width, as the height depends on
        // the width.
        return {1200, 34};
    }
    return {width(), height_for(width())};
}

QSize OptionsFlowContainer::minimumSizeHint() const {
    const int minimum_width = layout() != nullptr ? layout()->minimumSize().width() : 0;
    return {minimum_width, laid_out() ? height_for(width()) : 34};
}

bool OptionsFlowContainer::wants_collapse() const {
    auto* flow = dynamic_cast<FlowLayout*>(layout());
    if (flow == nullptr || flow->rows().empty() || width() <= 0) {
        // With nothing to measure, the applied state is returned, so callers see no difference and
        // do not call the handler.
        return collapse_applied_;
    }
    return flow->active_row_collapses(width());
}

// Stores the row and generation along with the state. If either differs from last time, the change
// came from a row switch and the cached height is kept.
void OptionsFlowContainer::set_collapse_applied(bool applied) {
    auto* flow = dynamic_cast<FlowLayout*>(layout());
    const int active_row = flow != nullptr ? flow->active_row() : -1;
    const int generation = flow != nullptr ? flow->rows_generation() : -1;
    if (applied != collapse_applied_ && active_row == recorded_active_row_ &&
        generation == recorded_rows_generation_) {
        // The same row flipped: the bar may shrink.
        height_cache_width_ = -1;
    }
    collapse_applied_ = applied;
    recorded_active_row_ = active_row;
    recorded_rows_generation_ = generation;
}

bool OptionsFlowContainer::event(QEvent* event) {
    // The base class handles the event first. The updating check keeps the handler from running on
    // a half-switched set of controls, and the comparison stops further calls once the new state
    // is recorded.
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest && !updating_ && collapse_handler_ &&
        wants_collapse() != collapse_applied_) {
        collapse_handler_();
    }
    return result;
}

void OptionsFlowContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (collapse_handler_ && wants_collapse() != collapse_applied_) {
        collapse_handler_();
    }
    // The hints depend on the current width, so the parent layout must ask for them again after a
    // resize.
    updateGeometry();
}

// ---- Separator.

OptionsBarSeparator::OptionsBarSeparator(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("optionSeparator"));
    setFrameShape(QFrame::VLine);
    setFrameShadow(QFrame::Plain);
    // The fixed height also bounds the size the layout sees, so the rule stays 24 high in a taller
    // line.
    setFixedHeight(24);
}

OptionsBarSeparator::~OptionsBarSeparator() = default;

}  // namespace velmor::ui
