#pragma once

// The form a filter dialog shows for a filter's parameters, built from its
// dialog description: a check box, a combo box, or a slider with a spin box
// per control, plus an angle dial and a waveform row when the parameters call
// for them. Every user edit is reported as (key, value) pairs through one
// callback; rebuild and sync_control report nothing. GUI thread only.

#include <QMargins>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "filters/filter_types.h"
#include "ui/filters/filter_dialog_description.h"

class QDoubleSpinBox;
class QFormLayout;
class QSlider;
class QSpinBox;

namespace velmor::ui {

class FilterAngleDial;

struct FilterParameterPanelOptions {
    bool plus_minus_buttons = false;
    int integer_spin_width = 78;
    int real_spin_width = 78;
    int row_spacing = -1;
    QMargins form_margins{-1, -1, -1, -1};  // applied when left is not negative
    int horizontal_spacing = -1;
    int vertical_spacing = -1;
    bool companion_rows = true;
    std::size_t two_column_threshold = 12;  // 0 never splits
};

class FilterParameterPanel : public QWidget {
public:
    using Changes = std::vector<std::pair<std::string, FilterParameterValue>>;

    struct ControlBinding {
        FilterControlDescription description;
        std::string key;
        QSpinBox* integer_spin = nullptr;
        QDoubleSpinBox* real_spin = nullptr;
        QSlider* slider = nullptr;
        double slider_origin = 0.0;
        double slider_step = 1.0;
        int slider_steps = 0;
        std::function<FilterParameterValue()> read_value;
        std::function<void()> reset_value;
    };

    explicit FilterParameterPanel(QWidget* parent = nullptr);
    ~FilterParameterPanel() override;

    void set_values_changed_callback(std::function<void(const Changes&)> callback);
    void fire(const Changes& changes) const;
    // Safe inside a signal of the old controls: they are deleted later.
    void rebuild(const FilterDialogDescription& description, const FilterInvocation& invocation,
                 const FilterParameterPanelOptions& options);
    void clear(const QString& message, const FilterParameterPanelOptions& options);
    void read_into(FilterInvocation& invocation) const;
    void reset_to_defaults();
    [[nodiscard]] const FilterControlDescription* control_for(FilterParameterPresentation presentation) const;
    [[nodiscard]] const ControlBinding* binding_for(const FilterControlDescription& description) const;
    [[nodiscard]] double control_numeric_value(const FilterControlDescription& description) const;
    FilterParameterValue sync_control(const FilterControlDescription& description, double value);
    [[nodiscard]] FilterAngleDial* angle_dial() const { return angle_dial_; }

    // "filterBlockSize" gives "block_size"; a non-empty key is used as is.
    [[nodiscard]] static std::string stable_key(const FilterControlDescription& description);
    // Decimals a real spin box shows for a step: 0.25 gives 2, a third 6.
    [[nodiscard]] static int step_decimals(double step);

private:
    QFormLayout* make_form(const FilterParameterPanelOptions& options, bool on_panel);
    void delete_generated_children();
    void build_control(QFormLayout& form, const FilterControlDescription& description,
                       const FilterInvocation& invocation, const FilterParameterPanelOptions& options);
    void build_companion_rows(QFormLayout& form);

    std::vector<ControlBinding> bindings_;
    std::function<void(const Changes&)> values_changed_;
    FilterAngleDial* angle_dial_ = nullptr;
};

}  // namespace velmor::ui
