#pragma once

// The curves editing panel: channel tabs, the curves graph, Input and Output
// fields for the selected point, Auto and Reset, in a column the owner may add
// buttons to. It holds the edited value, keeps the editing rules (at most 19
// points, ordered inputs, end points kept) and reports every change through
// one callback whose flag tells a live step from a finished edit. GUI thread only.

#include <QWidget>

#include <functional>
#include <optional>

#include "core/adjust/adjustment_settings.h"
#include "ui/adjustments/curves_histograms.h"

class QPushButton;
class QSpinBox;
class QTabBar;
class QVBoxLayout;

namespace velmor::ui {

class CurvesGraphWidget;

class CurvesEditorWidget : public QWidget {
public:
    explicit CurvesEditorWidget(QWidget* parent = nullptr);
    ~CurvesEditorWidget() override;

    [[nodiscard]] QSize sizeHint() const override;

    std::function<void(const CurvesAdjustment&, bool final)> on_adjustment_changed;
    std::function<void(CurvesChannel)> on_channel_changed;

    // Stores the normalised value; nothing is reported.
    void set_adjustment(const CurvesAdjustment& curves);
    [[nodiscard]] const CurvesAdjustment& adjustment() const noexcept { return adjustment_; }
    [[nodiscard]] CurvesChannel active_channel() const noexcept { return active_channel_; }
    [[nodiscard]] int selected_point() const noexcept { return selected_point_; }

    void set_histograms(CurvesHistograms histograms);
    [[nodiscard]] const std::array<std::uint32_t, 256>& active_histogram() const noexcept;
    // Keeps the point nearest the old selection's input; nothing is reported.
    void set_active_channel(CurvesChannel channel);
    void set_selected_point(int index);
    void select_point(int index);
    // Takes the button and puts it at the end of the button column.
    void add_column_button(QPushButton* button);

    // Each reports the value when it changes something.
    int add_point(int input, int output);
    void change_point(int index, int input, int output, bool final);
    void delete_point(int index);
    void cycle_point(int direction);
    void reset_curves();
    void auto_curve();
    void propose_adjustment(CurvesAdjustment curves, bool final);
    // Ends a tonal sample without taking it back, then proposes the value.
    void apply_external_adjustment(const CurvesAdjustment& curves, bool final);

    // The on-image tool: a press picks a level, a vertical drag bends the curve there.
    bool begin_tonal_sample(int level);
    void update_tonal_sample(int delta, bool final);
    void cancel_tonal_sample();

    [[nodiscard]] CurvesGraphWidget& graph() const noexcept { return *graph_; }

private:
    void store(const CurvesAdjustment& curves);
    void clamp_selection();
    void synchronise();
    void sync_fields();
    void report(bool final);
    void switch_channel(CurvesChannel channel);
    void even_column_widths();
    void end_tonal_sample();

    CurvesAdjustment adjustment_;
    CurvesHistograms histograms_;
    CurvesChannel active_channel_ = CurvesChannel::composite;
    int selected_point_ = 0;
    bool syncing_ = false;
    std::optional<CurvesAdjustment> tonal_sample_snapshot_;
    int tonal_sample_point_ = -1;
    int tonal_sample_level_ = 0;
    int tonal_sample_output_ = 0;

    QTabBar* tabs_ = nullptr;
    CurvesGraphWidget* graph_ = nullptr;
    QSpinBox* input_spin_ = nullptr;
    QSpinBox* output_spin_ = nullptr;
    QPushButton* reset_button_ = nullptr;
    QPushButton* auto_button_ = nullptr;
    QVBoxLayout* column_ = nullptr;
};

}  // namespace velmor::ui
