/*
 * Builds the curves panel and applies edits to the value it holds, adjustment_. Graph gestures
 * arrive through callbacks, typing through the spin boxes. A point edit copies the active
 * channel's list, changes the copy, sets selected_point_, then calls store, synchronise and report
 * in that order, so the selection is clamped against the new list and the widgets are up to date
 * before the owner hears of it. syncing_ and blocked signals keep a refresh from coming back as an
 * edit. A tonal sample adds a snapshot, which cancelling restores.
 */
#include "ui/adjustments/curves_editor_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "core/adjust/levels_curves.h"
#include "ui/adjustments/curves_graph_widget.h"
#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {

namespace {

constexpr int kMaximumCurvePoints = 19;

// The numbers must follow the order of the tabs added in the constructor and of kCurvesChannels,
// through which the tab handler turns an index back into a channel.
int tab_of(CurvesChannel channel) noexcept {
    switch (channel) {
        case CurvesChannel::red:
            return 1;
        case CurvesChannel::green:
            return 2;
        case CurvesChannel::blue:
            return 3;
        default:
            return 0;
    }
}

}  // namespace

CurvesEditorWidget::CurvesEditorWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("curvesEditor"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);

    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("curvesChannelTabs"));
    tabs_->setDrawBase(false);
    tabs_->setExpanding(true);
    for (const QString& name : {tr("RGB"), tr("Red"), tr("Green"), tr("Blue")}) {
        tabs_->addTab(name);
    }
    set_channel_tab_swatches(*tabs_);
    layout->addWidget(tabs_);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    layout->addLayout(row, 1);
    graph_ = new CurvesGraphWidget(this);
    row->addWidget(graph_, 1);
    column_ = new QVBoxLayout;
    column_->setSpacing(4);
    row->addLayout(column_);

    const auto make_spin = [this](const char* name) {
        auto* spin = new QSpinBox(this);
        spin->setObjectName(QLatin1String(name));
        spin->setRange(0, 255);
        configure_dialog_spinbox(spin, 72);
        return spin;
    };
    auto* input_label = new QLabel(tr("Input:"), this);
    input_spin_ = make_spin("curvesInputSpin");
    input_label->setBuddy(input_spin_);
    auto* output_label = new QLabel(tr("Output:"), this);
    output_spin_ = make_spin("curvesOutputSpin");
    output_label->setBuddy(output_spin_);
    auto_button_ = new QPushButton(tr("Auto"), this);
    auto_button_->setObjectName(QStringLiteral("curvesAutoButton"));
    auto_button_->setToolTip(tr("Set the active channel from its histogram"));
    reset_button_ = new QPushButton(tr("Reset"), this);
    reset_button_->setObjectName(QStringLiteral("curvesResetButton"));
    reset_button_->setToolTip(tr("Reset all channels"));
    column_->addWidget(input_label);
    column_->addWidget(input_spin_);
    column_->addSpacing(6);
    column_->addWidget(output_label);
    column_->addWidget(output_spin_);
    column_->addSpacing(18);
    column_->addWidget(auto_button_);
    column_->addWidget(reset_button_);
    column_->addStretch(1);
    even_column_widths();

    // The graph goes on dragging the point whose index on_add_point returns, so add_point must
    // give the index after sorting, or -1 when it refuses.
    graph_->on_select_point = [this](int index) { select_point(index); };
    graph_->on_add_point = [this](int input, int output) { return add_point(input, output); };
    graph_->on_change_point = [this](int index, int input, int output, bool final) {
        change_point(index, input, output, final);
    };
    graph_->on_delete_point = [this](int index) { delete_point(index); };
    graph_->on_cycle_point = [this](int direction) { cycle_point(direction); };

    // Handles tab changes made by the user. Only this path calls on_channel_changed, so an owner
    // that calls set_active_channel gets no echo.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (syncing_) {
            return;
        }
        switch_channel(kCurvesChannels[static_cast<std::size_t>(std::clamp(index, 0, 3))]);
        if (on_channel_changed) {
            on_channel_changed(active_channel_);
        }
    });
    connect(input_spin_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!syncing_) {
            change_point(selected_point_, value, output_spin_->value(), false);
        }
    });
    connect(output_spin_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!syncing_) {
            change_point(selected_point_, input_spin_->value(), value, false);
        }
    });
    // editingFinished comes on Enter or loss of focus, even with an unchanged value; it sends the
    // final report that closes the live ones.
    const auto finish_typing = [this] {
        store(adjustment_);
        synchronise();
        report(true);
    };
    connect(input_spin_, &QSpinBox::editingFinished, this, finish_typing);
    connect(output_spin_, &QSpinBox::editingFinished, this, finish_typing);
    connect(reset_button_, &QPushButton::clicked, this, [this] { reset_curves(); });
    connect(auto_button_, &QPushButton::clicked, this, [this] { auto_curve(); });

    store(CurvesAdjustment{});
    synchronise();
}

CurvesEditorWidget::~CurvesEditorWidget() = default;

QSize CurvesEditorWidget::sizeHint() const { return {440, 360}; }

// Gives the column's fields and buttons the width of the widest size hint: hints of 72, 80 and 64
// make all three 80 wide. Labels and spacers are left out.
void CurvesEditorWidget::even_column_widths() {
    std::vector<QWidget*> widgets;
    int widest = 0;
    for (int index = 0; index < column_->count(); ++index) {
        QWidget* widget = column_->itemAt(index)->widget();
        if (widget == nullptr || qobject_cast<QLabel*>(widget) != nullptr) {
            continue;
        }
        widget->setMinimumWidth(0);
        widget->setMaximumWidth(QWIDGETSIZE_MAX);
        widgets.push_back(widget);
        widest = std::max(widest, widget->sizeHint().width());
    }
    for (QWidget* widget : widgets) {
        widget->setFixedWidth(widest);
    }
}

void CurvesEditorWidget::add_column_button(QPushButton* button) {
    if (button == nullptr) {
        return;
    }
    button->setParent(this);
    // The last item is the constructor's stretch, so the button goes just above it and the column
    // stays packed at the top.
    column_->insertWidget(column_->count() - 1, button);
    even_column_widths();
}

// Neither refreshes nor reports. A caller that moves the selection sets selected_point_ first,
// because it is clamped here against the new list.
void CurvesEditorWidget::store(const CurvesAdjustment& curves) {
    adjustment_ = normalized_adjustment(curves);
    clamp_selection();
}

// An empty list gives -1, meaning no selection; otherwise the index is forced into range, so 7
// with five points becomes 4.
void CurvesEditorWidget::clamp_selection() {
    const int count = static_cast<int>(curve_points_for_channel(adjustment_, active_channel_).size());
    selected_point_ = count == 0 ? -1 : std::clamp(selected_point_, 0, count - 1);
}

void CurvesEditorWidget::synchronise() {
    syncing_ = true;
    {
        const QSignalBlocker blocker(tabs_);
        tabs_->setCurrentIndex(tab_of(active_channel_));
    }
    // Value and channel go before the selection, which the graph clamps to its active list: index
    // 4, set while a two-point channel was active, would become 1.
    graph_->set_adjustment(adjustment_);
    graph_->set_histograms(histograms_);
    graph_->set_active_channel(active_channel_);
    graph_->set_selected_point(selected_point_);
    sync_fields();
    const auto& bins = active_histogram();
    auto_button_->setEnabled(std::any_of(bins.begin(), bins.end(), [](std::uint32_t count) { return count != 0; }));
    syncing_ = false;
}

// select_point also calls this on its own. Restoring the old syncing_ instead of clearing it keeps
// the guard up while synchronise is still running.
void CurvesEditorWidget::sync_fields() {
    const bool was_syncing = syncing_;
    syncing_ = true;
    const QSignalBlocker input_blocker(input_spin_);
    const QSignalBlocker output_blocker(output_spin_);
    const auto& points = curve_points_for_channel(adjustment_, active_channel_);
    const int count = static_cast<int>(points.size());
    if (selected_point_ >= 0 && selected_point_ < count) {
        const auto index = static_cast<std::size_t>(selected_point_);
        input_spin_->setEnabled(true);
        output_spin_->setEnabled(true);
        // Keeps the input strictly between its neighbours: with inputs 0, 100 and 255 the middle
        // one may run from 1 to 254. The range comes before the value, which the spin box clamps
        // to it.
        input_spin_->setRange(index == 0 ? 0 : points[index - 1].input + 1,
                              selected_point_ == count - 1 ? 255 : points[index + 1].input - 1);
        input_spin_->setValue(points[index].input);
        output_spin_->setRange(0, 255);
        output_spin_->setValue(points[index].output);
    } else {
        input_spin_->setEnabled(false);
        output_spin_->setEnabled(false);
        input_spin_->setRange(0, 255);
        input_spin_->setValue(0);
        output_spin_->setValue(0);
    }
    syncing_ = was_syncing;
}

void CurvesEditorWidget::report(bool final) {
    if (on_adjustment_changed) {
        on_adjustment_changed(adjustment_, final);
    }
}

void CurvesEditorWidget::set_adjustment(const CurvesAdjustment& curves) {
    store(curves);
    synchronise();
}

void CurvesEditorWidget::set_histograms(CurvesHistograms histograms) {
    histograms_ = histograms;
    synchronise();
}

const std::array<std::uint32_t, 256>& CurvesEditorWidget::active_histogram() const noexcept {
    return histograms_.of(active_channel_);
}

// Selects the point whose input is nearest the old selection's. From input 100, a list with inputs
// 0, 64, 128 and 255 gives distances 100, 36, 28 and 155, so index 2 wins; a tie keeps the lower
// index.
void CurvesEditorWidget::switch_channel(CurvesChannel channel) {
    const auto& old_points = curve_points_for_channel(adjustment_, active_channel_);
    const int x = selected_point_ >= 0 && selected_point_ < static_cast<int>(old_points.size())
                      ? old_points[static_cast<std::size_t>(selected_point_)].input
                      : 0;
    active_channel_ = channel;
    const auto& points = curve_points_for_channel(adjustment_, active_channel_);
    selected_point_ = -1;
    int nearest = 0;
    for (std::size_t index = 0; index < points.size(); ++index) {
        const int distance = std::abs(points[index].input - x);
        if (selected_point_ < 0 || distance < nearest) {
            selected_point_ = static_cast<int>(index);
            nearest = distance;
        }
    }
    synchronise();
}

void CurvesEditorWidget::set_active_channel(CurvesChannel channel) { switch_channel(channel); }

void CurvesEditorWidget::set_selected_point(int index) { select_point(index); }

void CurvesEditorWidget::select_point(int index) {
    selected_point_ = index;
    clamp_selection();
    graph_->set_selected_point(selected_point_);
    sync_fields();
}

// Returns the index of the point at this input, or -1 when the channel is full. If the level
// already has a point, that one is selected with its output unchanged and nothing is reported.
int CurvesEditorWidget::add_point(int input, int output) {
    input = std::clamp(input, 0, 255);
    std::vector<CurveControlPoint> points = curve_points_for_channel(adjustment_, active_channel_);
    for (std::size_t index = 0; index < points.size(); ++index) {
        if (points[index].input == input) {
            select_point(static_cast<int>(index));
            return selected_point_;
        }
    }
    // Tested after the search, so existing points can still be picked in a full channel.
    if (static_cast<int>(points.size()) >= kMaximumCurvePoints) {
        return -1;
    }
    const auto position =
        std::lower_bound(points.begin(), points.end(), input,
                         [](const CurveControlPoint& point, int level) { return point.input < level; });
    // Taken before the insert, which may invalidate the iterator.
    const auto index = static_cast<int>(position - points.begin());
    points.insert(position, CurveControlPoint{input, std::clamp(output, 0, 255)});
    CurvesAdjustment changed = adjustment_;
    set_curve_points_for_channel(changed, active_channel_, std::move(points));
    selected_point_ = index;
    store(changed);
    synchronise();
    report(false);
    return selected_point_;
}

// Holds the input between the neighbours, so the index stays valid through a drag. With inputs 0,
// 100 and 255, asking index 1 for 300 gives 254 and for -20 gives 1. It reports even when nothing
// moved, so a plain click still ends with a final report.
void CurvesEditorWidget::change_point(int index, int input, int output, bool final) {
    std::vector<CurveControlPoint> points = curve_points_for_channel(adjustment_, active_channel_);
    const int count = static_cast<int>(points.size());
    if (index < 0 || index >= count) {
        return;
    }
    const auto at = static_cast<std::size_t>(index);
    const int lowest = index == 0 ? 0 : points[at - 1].input + 1;
    const int highest = index == count - 1 ? 255 : points[at + 1].input - 1;
    // std::clamp needs ordered bounds; the max ensures them even if the neighbours leave no free
    // level.
    points[at] = CurveControlPoint{std::clamp(input, lowest, std::max(lowest, highest)), std::clamp(output, 0, 255)};
    CurvesAdjustment changed = adjustment_;
    set_curve_points_for_channel(changed, active_channel_, std::move(points));
    selected_point_ = index;
    store(changed);
    synchronise();
    report(final);
}

// The first and last points stay. The selection passes to the left neighbour, which exists because
// index is at least 1.
void CurvesEditorWidget::delete_point(int index) {
    std::vector<CurveControlPoint> points = curve_points_for_channel(adjustment_, active_channel_);
    if (index <= 0 || index >= static_cast<int>(points.size()) - 1) {
        return;
    }
    points.erase(points.begin() + index);
    CurvesAdjustment changed = adjustment_;
    set_curve_points_for_channel(changed, active_channel_, std::move(points));
    selected_point_ = index - 1;
    store(changed);
    synchronise();
    report(true);
}

void CurvesEditorWidget::cycle_point(int direction) {
    const int count = static_cast<int>(curve_points_for_channel(adjustment_, active_channel_).size());
    if (count == 0) {
        return;
    }
    // Adding count keeps the sum from going negative: with five points, a step back from 0 gives
    // (0 + 5 - 1) % 5 = 4, and a step on from 4 gives 0.
    const int step = direction < 0 ? -1 : 1;
    select_point((selected_point_ + count + step) % count);
}

void CurvesEditorWidget::reset_curves() {
    CurvesAdjustment changed = adjustment_;
    for (const CurvesChannel channel : kCurvesChannels) {
        set_curve_points_for_channel(changed, channel, {{0, 0}, {255, 255}});
    }
    selected_point_ = 0;
    store(changed);
    synchronise();
    report(true);
}

// Replaces the active curve with two points at the dark and bright ends of its histogram, skipping
// about a thousandth of the counts at each. With 10000 counts the threshold is 10; bins of 4, 5
// and 3 at levels 0 to 2 sum to 4, 9 and 12, so low is 2.
void CurvesEditorWidget::auto_curve() {
    const auto& bins = active_histogram();
    const std::uint64_t total = std::accumulate(bins.begin(), bins.end(), std::uint64_t{0});
    if (total == 0) {
        return;
    }
    const std::uint64_t threshold = std::max<std::uint64_t>(1, total / 1000);
    int low = -1;
    std::uint64_t sum = 0;
    // Stops at 254 so that a level is left above low for the bright end.
    for (int level = 0; level <= 254; ++level) {
        sum += bins[static_cast<std::size_t>(level)];
        if (sum > threshold) {
            low = level;
            break;
        }
    }
    if (low < 0) {
        return;
    }
    int high = -1;
    sum = 0;
    // Stops above low, so the two inputs differ. If all counts sit on one level, no high is found
    // and the curve stays as it was.
    for (int level = 255; level > low; --level) {
        sum += bins[static_cast<std::size_t>(level)];
        if (sum > threshold) {
            high = level;
            break;
        }
    }
    if (high < 0) {
        return;
    }
    CurvesAdjustment changed = adjustment_;
    set_curve_points_for_channel(changed, active_channel_, {{low, 0}, {high, 255}});
    selected_point_ = 0;
    store(changed);
    synchronise();
    report(true);
}

void CurvesEditorWidget::propose_adjustment(CurvesAdjustment curves, bool final) {
    store(curves);
    synchronise();
    report(final);
}

void CurvesEditorWidget::apply_external_adjustment(const CurvesAdjustment& curves, bool final) {
    // Dropping the snapshot first means a later cancel_tonal_sample cannot put the older curve
    // back over this one.
    end_tonal_sample();
    propose_adjustment(curves, final);
}

void CurvesEditorWidget::end_tonal_sample() {
    tonal_sample_snapshot_.reset();
    tonal_sample_point_ = -1;
    graph_->set_sample_marker(tonal_sample_level_, false);
}

// Returns false, without adding a point, when the channel is full. A sample still running is taken
// back first.
bool CurvesEditorWidget::begin_tonal_sample(int level) {
    cancel_tonal_sample();
    // Saved before add_point, which may insert a point that cancelling must remove again.
    tonal_sample_snapshot_ = adjustment_;
    tonal_sample_level_ = std::clamp(level, 0, 255);
    // Read before the point is added, so that it lies on the curve: if the table holds 140 at
    // level 100, the point goes in at (100, 140).
    tonal_sample_output_ =
        build_curve_lut(curve_points_for_channel(adjustment_, active_channel_))[static_cast<std::size_t>(
            tonal_sample_level_)];
    tonal_sample_point_ = add_point(tonal_sample_level_, tonal_sample_output_);
    if (tonal_sample_point_ < 0) {
        end_tonal_sample();
        return false;
    }
    graph_->set_sample_marker(tonal_sample_level_, true);
    return true;
}

// delta counts from the press, not from the previous call: from output 140, deltas of 30 and then
// 10 give 170 and then 150. change_point limits the result to 0 to 255.
void CurvesEditorWidget::update_tonal_sample(int delta, bool final) {
    if (!tonal_sample_snapshot_ || tonal_sample_point_ < 0) {
        return;
    }
    change_point(tonal_sample_point_, tonal_sample_level_, tonal_sample_output_ + delta, final);
    if (final) {
        end_tonal_sample();
    }
}

// Puts back the value from before the press and reports it as final. With no sample running it
// just hides the marker.
void CurvesEditorWidget::cancel_tonal_sample() {
    if (!tonal_sample_snapshot_) {
        graph_->set_sample_marker(tonal_sample_level_, false);
        return;
    }
    // Copied out first, as end_tonal_sample resets the optional.
    const CurvesAdjustment previous = *tonal_sample_snapshot_;
    end_tonal_sample();
    store(previous);
    synchronise();
    report(true);
}

}  // namespace velmor::ui
