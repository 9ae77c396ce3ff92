/*
 * Lays out rows of controls that break onto further lines when the width runs short. The base
 * class owns the items and stores the line count of the last geometry pass it accepted; the two
 * subclasses decide where lines break. In each of them `setGeometry` and `heightForWidth` share
 * one breaking routine, so the height promised for a width matches the lines that get placed.
 * `minimumSize` is given no width and relies on the stored count instead, which is why a changed
 * count has to invalidate the layout.
 */
#include "ui/panels/wrapping_row_layouts.h"

#include <QSpinBox>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {

// ---- The shared base.

WrappingPanelRowLayout::WrappingPanelRowLayout() { setContentsMargins(0, 0, 0, 0); }

WrappingPanelRowLayout::~WrappingPanelRowLayout() {
    // The layout owns its items, nested layouts included. The loop ends when `takeAt(0)` returns
    // null on an empty list.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void WrappingPanelRowLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

// `addChildLayout` sets the nested layout's parent, and `addItem` makes it take part in the row;
// both are needed.
void WrappingPanelRowLayout::add_layout(QLayout* layout) {
    addChildLayout(layout);
    addItem(layout);
}

Qt::Orientations WrappingPanelRowLayout::expandingDirections() const { return {}; }

// Qt walks a layout by raising the index until it gets null, so an index out of range has to be
// answered and not asserted.
QLayoutItem* WrappingPanelRowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

// Ownership passes to the caller, and later items move down by one index.
QLayoutItem* WrappingPanelRowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int WrappingPanelRowLayout::count() const { return static_cast<int>(items_.size()); }

// Qt's layouts ask for `heightForWidth` only when this is true; without it a wrapped row would
// keep its one-line height.
bool WrappingPanelRowLayout::hasHeightForWidth() const { return true; }

void WrappingPanelRowLayout::note_line_count(int lines) {
    // A hidden panel is laid out at whatever width it was made with; its
    // lines would raise the column's floors before it is first shown.
    const QWidget* parent = parentWidget();
    // An unchanged count returns early, which also keeps the queued invalidation from starting an
    // endless chain of layout passes.
    if (lines == line_count_ || (parent != nullptr && !parent->isVisible())) {
        return;
    }
    line_count_ = lines;
    // After the pass: the parent then asks for the height of the new line count.
    QTimer::singleShot(0, this, [this] { invalidate(); });
}

// Returns indexes into `items_`, not positions in the result. With item 1 of three hidden it gives
// {0, 2}, so position 1 stands for item 2; the code below keeps the two kinds of number apart.
QList<int> WrappingPanelRowLayout::visible_indexes() const {
    QList<int> visible;
    for (int i = 0; i < items_.size(); ++i) {
        if (!items_[i]->isEmpty()) {
            visible.push_back(i);
        }
    }
    return visible;
}

// ---- Control rows.

WrappingControlRowLayout::WrappingControlRowLayout() { setSpacing(6); }

WrappingControlRowLayout::~WrappingControlRowLayout() = default;

// The null test matters because a nested layout's item also has a null `widget()` and would
// otherwise match an unset pointer.
bool WrappingControlRowLayout::holds(int index, const QWidget* widget) const {
    return widget != nullptr && items_[index]->widget() == widget;
}

bool WrappingControlRowLayout::is_prefixed(int index) const {
    const QWidget* widget = items_[index]->widget();
    return widget != nullptr && prefixed_spin_boxes.contains(const_cast<QWidget*>(widget));
}

// The width an item asks for before stretching or shrinking, with the cases tried in order: the
// elastic group, a prefixed spin box, the elastic widget, then the plain size hint. A widget that
// is both prefixed and elastic is therefore measured as prefixed.
int WrappingControlRowLayout::item_width(int index, Prefixes prefixes) const {
    QLayoutItem* item = items_[index];
    // `layout()` is null for widget items, so without the null test an unset group would match
    // them all.
    if (elastic_group != nullptr && item->layout() == elastic_group) {
        int sum = 0;
        int counted = 0;
        for (int i = 0; i < elastic_group->count(); ++i) {
            QLayoutItem* member = elastic_group->itemAt(i);
            if (member == nullptr || member->isEmpty()) {
                continue;
            }
            ++counted;
            if (elastic_widget != nullptr && member->widget() == elastic_widget) {
                sum += std::max(member->minimumSize().width(), elastic_minimum_width);
            } else {
                sum += member->sizeHint().width();
            }
        }
        // Only members that are not empty count. A member of 80 beside an elastic one with a
        // minimum of 40 and `elastic_minimum_width` 60, at spacing 6, gives 80 + 60 + 6 = 146.
        return sum + elastic_group->spacing() * std::max(counted - 1, 0);
    }
    if (is_prefixed(index)) {
        if (const auto* box = qobject_cast<const QSpinBox*>(item->widget())) {
            return toolbar_spinbox_width_with_prefix(box, prefixes == Prefixes::shown);
        }
        return item->minimumSize().width();
    }
    if (holds(index, elastic_widget)) {
        return std::max(item->minimumSize().width(), elastic_minimum_width);
    }
    return item->sizeHint().width();
}

int WrappingControlRowLayout::row_width(const QList<int>& visible, Prefixes prefixes) const {
    int sum = 0;
    for (const int index : visible) {
        sum += item_width(index, prefixes);
    }
    return sum + spacing() * std::max(static_cast<int>(visible.size()) - 1, 0);
}

// How far the lead widget can shrink below its asked width: a hint of 120 and a minimum of 80 give
// 40. It is 0 when the lead is unset or hidden.
int WrappingControlRowLayout::lead_slack() const {
    for (const int index : visible_indexes()) {
        if (holds(index, lead_widget)) {
            return std::max(0, item_width(index, Prefixes::shown) - items_[index]->minimumSize().width());
        }
    }
    return 0;
}

WrappingControlRowLayout::Prefixes WrappingControlRowLayout::prefixes_at(int width) const {
    const QList<int> visible = visible_indexes();
    if (visible.isEmpty()) {
        return Prefixes::shown;
    }
    const int slack = lead_slack();
    // With a width of 300 and a slack of 40 the limit is 340. A row of 360 with prefixes and 330
    // without them drops them; at 350 without them the row wraps anyway and keeps them.
    if (row_width(visible, Prefixes::shown) <= width + slack) {
        return Prefixes::shown;
    }
    // Dropped only when that alone keeps the row on one line.
    return row_width(visible, Prefixes::dropped) <= width + slack ? Prefixes::dropped : Prefixes::shown;
}

QList<int> WrappingControlRowLayout::line_starts(int width) const {
    const QList<int> visible = visible_indexes();
    if (visible.isEmpty()) {
        return {};
    }
    // The prefix choice has to be the one `setGeometry` makes, or the lines counted here would not
    // match the widths placed there.
    if (visible.size() == 1 || row_width(visible, prefixes_at(width)) - lead_slack() <= width) {
        return {0};
    }
    QList<int> starts{0, 1};
    int running = item_width(visible[1], Prefixes::shown);
    for (int position = 2; position < visible.size(); ++position) {
        const int each = item_width(visible[position], Prefixes::shown);
        // At width 200 and spacing 6, followers of 90, 80 and 70 give 90 + 6 + 80 = 176, which
        // fits, then 252, which does not: the starts are {0, 1, 3}. An item wider than the whole
        // width still gets a line, so no line is empty.
        if (running + spacing() + each <= width) {
            running += spacing() + each;
        } else {
            starts.push_back(position);
            running = each;
        }
    }
    return starts;
}

void WrappingControlRowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int width = area.width();
    const QWidget* parent = parentWidget();
    // The width of a hidden parent is not yet meaningful, so the prefixes stay shown until a pass
    // at a real width.
    const Prefixes prefixes = parent == nullptr || parent->isVisible() ? prefixes_at(width) : Prefixes::shown;
    for (QWidget* widget : std::as_const(prefixed_spin_boxes)) {
        if (auto* box = qobject_cast<QSpinBox*>(widget)) {
            set_toolbar_spinbox_prefix_dropped(box, prefixes == Prefixes::dropped);
        }
    }
    const QList<int> visible = visible_indexes();
    const QList<int> starts = line_starts(width);
    // Only a one-line row shrinks its lead. A row of 330 in a width of 300 with a slack of 40
    // takes 30 from it; the clamp keeps the lead from growing or going below its minimum.
    const int shrink = starts.size() == 1 ? std::clamp(row_width(visible, prefixes) - width, 0, lead_slack()) : 0;
    const int right = area.left() + width;
    int top = area.top();
    for (qsizetype line = 0; line < starts.size(); ++line) {
        const int first = starts[line];
        const int last = line + 1 < starts.size() ? starts[line + 1] : static_cast<int>(visible.size());
        int line_height = 0;
        int used = spacing() * (last - first - 1);
        bool elastic = false;
        int prefixed = 0;
        for (int position = first; position < last; ++position) {
            const int index = visible[position];
            line_height = std::max(line_height, items_[index]->sizeHint().height());
            used += item_width(index, prefixes) - (holds(index, lead_widget) ? shrink : 0);
            elastic = elastic || holds(index, elastic_widget) ||
                      (elastic_group != nullptr && items_[index]->layout() == elastic_group);
            prefixed += is_prefixed(index) ? 1 : 0;
        }
        // Spare width goes to the prefixed boxes only when no elastic item on the line would take
        // it.
        const int spare = elastic || prefixed == 0 ? 0 : std::max(0, width - used);
        int x = area.left();
        int prefixed_seen = 0;
        for (int position = first; position < last; ++position) {
            const int index = visible[position];
            QLayoutItem* item = items_[index];
            int item_w = item_width(index, prefixes) - (holds(index, lead_widget) ? shrink : 0);
            if (is_prefixed(index) && prefixed > 0) {
                ++prefixed_seen;
                // The last box also gets the remainder, so the line ends flush: 11 spare pixels
                // over 3 boxes give 3, 3 and 5.
                item_w += spare / prefixed + (prefixed_seen == prefixed ? spare % prefixed : 0);
            }
            const bool takes_rest =
                holds(index, elastic_widget) || (elastic_group != nullptr && item->layout() == elastic_group);
            // An elastic item runs to the right edge, so it has to be the last on its line:
            // whatever follows would start past the edge and get no width.
            item_w = takes_rest ? right - x : std::min(item_w, right - x);
            const int item_h = item->sizeHint().height();
            // Items keep their own height and are centered on the line: 22 in a line of 28 starts
            // 3 lower.
            item->setGeometry(QRect(x, top + (line_height - item_h) / 2, std::max(item_w, 0), item_h));
            x += item_w + spacing();
        }
        top += line_height + spacing();
    }
    // Reported after the items are placed. An empty row still counts as one line, which keeps the
    // arithmetic in `minimumSize` valid.
    note_line_count(std::max(1, static_cast<int>(starts.size())));
}

// Describes the row on one line with its prefixes, whatever the current number of lines.
QSize WrappingControlRowLayout::sizeHint() const {
    const QList<int> visible = visible_indexes();
    int height = 0;
    for (const int index : visible) {
        height = std::max(height, items_[index]->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {row_width(visible, Prefixes::shown) + margins.left() + margins.right(),
            height + margins.top() + margins.bottom()};
}

QSize WrappingControlRowLayout::minimumSize() const {
    const QList<int> visible = visible_indexes();
    int width = 0;
    int height = 0;
    int others = 0;
    for (const int index : visible) {
        width = std::max(width, item_width(index, Prefixes::shown));
        const int each = items_[index]->sizeHint().height();
        height = std::max(height, each);
        if (index != visible.front()) {
            others = std::max(others, each);
        }
    }
    if (line_count() > 1 && !visible.isEmpty()) {
        // Each line after the first is given the height of the tallest follower. With a first item
        // of 28, followers of 24, spacing 6 and 3 lines: 28 + 2 * (24 + 6) = 88.
        height = items_[visible.front()]->sizeHint().height() + (line_count() - 1) * (others + spacing());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

// Repeats the line heights and gaps of `setGeometry` without placing anything. A change to the
// vertical steps of one has to be made in both.
int WrappingControlRowLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const QList<int> visible = visible_indexes();
    const QList<int> starts = line_starts(width - margins.left() - margins.right());
    int height = 0;
    for (qsizetype line = 0; line < starts.size(); ++line) {
        const int last = line + 1 < starts.size() ? starts[line + 1] : static_cast<int>(visible.size());
        int line_height = 0;
        for (int position = starts[line]; position < last; ++position) {
            line_height = std::max(line_height, items_[visible[position]]->sizeHint().height());
        }
        height += line_height;
    }
    height += spacing() * std::max(static_cast<int>(starts.size()) - 1, 0);
    return height + margins.top() + margins.bottom();
}

int WrappingControlRowLayout::comfortable_width() const {
    const QMargins margins = contentsMargins();
    const QList<int> visible = visible_indexes();
    if (visible.isEmpty()) {
        return margins.left() + margins.right();
    }
    const int first = item_width(visible.front(), Prefixes::shown);
    int rest = 0;
    for (qsizetype position = 1; position < visible.size(); ++position) {
        rest += item_width(visible[position], Prefixes::shown);
    }
    // The followers have one gap fewer than the whole row: 90 and 80 at spacing 6 need 176, and a
    // first item of 120 leaves that as the result.
    rest += spacing() * std::max(static_cast<int>(visible.size()) - 2, 0);
    return std::max(first, rest) + margins.left() + margins.right();
}

// ---- Button rows.

WrappingButtonRowLayout::WrappingButtonRowLayout() { setSpacing(5); }

WrappingButtonRowLayout::~WrappingButtonRowLayout() = default;

// The widest minimum among the buttons, so that one cell width suits them all.
int WrappingButtonRowLayout::compact_width() const {
    int width = 0;
    for (const int index : visible_indexes()) {
        width = std::max(width, items_[index]->minimumSize().width());
    }
    return width;
}

// The smallest maximum keeps each button within its own limit, but the result never drops below
// the compact width. Maxima of 120 and 90 give 90, or 100 when the compact width is 100. `arrange`
// relies on that order for its clamp.
int WrappingButtonRowLayout::natural_width() const {
    const QList<int> visible = visible_indexes();
    if (visible.isEmpty()) {
        return compact_width();
    }
    int width = items_[visible.front()]->maximumSize().width();
    for (const int index : visible) {
        width = std::min(width, items_[index]->maximumSize().width());
    }
    return std::max(width, compact_width());
}

int WrappingButtonRowLayout::button_height() const {
    int height = 0;
    for (const int index : visible_indexes()) {
        height = std::max(height, items_[index]->sizeHint().height());
    }
    return height;
}

// Tries one row of natural cells, then several rows of compact cells, then one row squeezed
// between the two. The result has at least one column even for an empty row, because `setGeometry`
// divides by it.
ButtonArrangement WrappingButtonRowLayout::arrange(int width) const {
    const auto n = static_cast<long long>(visible_indexes().size());
    if (n == 0) {
        return {1, 0, 0, 0};
    }
    const int natural = natural_width();
    const int compact = compact_width();
    // `n` is a long long, so large natural widths do not overflow the product. Three buttons of 90
    // with gaps of 5 need 280.
    if (n * natural + (n - 1) * gap <= width) {
        return {static_cast<int>(n), 1, natural, gap};
    }
    // Each column costs a cell and a gap except the last, hence the gap added to the width. Cells
    // of 70 with gaps of 3 in 200 give 203 / 73 = 2 columns, so three buttons take 2 rows.
    const long long fitting = (static_cast<long long>(width) + tight_gap) / std::max(compact + tight_gap, 1);
    const int columns = static_cast<int>(std::clamp(fitting, 1LL, n));
    if (columns < n) {
        return {columns, static_cast<int>((n + columns - 1) / columns), compact, tight_gap};
    }
    // At width 250 three columns fit, and the cell is (250 - 6) / 3 = 81. A single button in less
    // than its compact width also comes here and is clamped back up to it.
    const long long cell = (width - (n - 1) * tight_gap) / n;
    return {static_cast<int>(n), 1, static_cast<int>(std::clamp<long long>(cell, compact, natural)), tight_gap};
}

void WrappingButtonRowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const ButtonArrangement arrangement = arrange(area.width());
    const int height = button_height();
    const QList<int> visible = visible_indexes();
    for (qsizetype i = 0; i < visible.size(); ++i) {
        const int column = static_cast<int>(i) % arrangement.columns;
        const int row = static_cast<int>(i) / arrangement.columns;
        // Columns use the gap of the arrangement, which may be the tight one, but rows use `gap`,
        // as do the height calculations below.
        items_[visible[i]]->setGeometry(QRect(area.left() + column * (arrangement.cell_width + arrangement.gap),
                                              area.top() + row * (gap + height), arrangement.cell_width, height));
    }
    note_line_count(std::max(1, arrangement.rows));
}

// Measured for a single row of natural cells, so it is also the width of the size hint.
int WrappingButtonRowLayout::comfortable_width() const {
    const QMargins margins = contentsMargins();
    const auto n = static_cast<int>(visible_indexes().size());
    const int buttons = n == 0 ? 0 : n * natural_width() + (n - 1) * gap;
    return buttons + margins.left() + margins.right();
}

QSize WrappingButtonRowLayout::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {comfortable_width(), button_height() + margins.top() + margins.bottom()};
}

QSize WrappingButtonRowLayout::minimumSize() const {
    const QMargins margins = contentsMargins();
    const int lines = line_count();
    // The line count is at least 1, so the gap term cannot go negative.
    return {compact_width() + margins.left() + margins.right(),
            lines * button_height() + (lines - 1) * gap + margins.top() + margins.bottom()};
}

int WrappingButtonRowLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const ButtonArrangement arrangement = arrange(width - margins.left() - margins.right());
    const int rows = arrangement.rows;
    // An empty row reports 0 rows; the `max` keeps its gap term at 0, so only the margins remain.
    return rows * button_height() + (std::max(rows, 1) - 1) * gap + margins.top() + margins.bottom();
}

}  // namespace velmor::ui
