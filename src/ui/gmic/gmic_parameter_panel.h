#pragma once

#include "filters/gmic/gmic_catalog.h"

#include <QPointF>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDoubleSpinBox;
class QFormLayout;

// The parameters of one G'MIC filter as a form, one row per parameter with the
// control its type calls for; the one place where the filter's current values
// live. Values go in and out as G'MIC value lists (one UTF-8 text per
// value-carrying parameter, in command-line form). Changes made through a
// control are reported through the change callback; values the panel writes
// itself (set_filter, set_values, reset_to_defaults, apply_status,
// release_buttons) are never reported. GUI thread only.
namespace velmor::ui {

class GmicParameterPanel : public QWidget {
    Q_OBJECT

public:
    struct Binding {
        std::string default_value;
        std::function<std::string()> read;
        // Never reports a change by itself.
        std::function<void(const std::string&)> write;
        // The row widget, not owned; null for a Value parameter, which has no row.
        QWidget* widget = nullptr;
        bool is_button = false;
    };

    // The X and Y fields of a point row, in percent of the image; not owned.
    struct PointControl {
        QDoubleSpinBox* x = nullptr;
        QDoubleSpinBox* y = nullptr;
    };

    explicit GmicParameterPanel(QWidget* parent = nullptr);
    ~GmicParameterPanel() override;

    // Called once per change made through a control or set_point, with the
    // parameter's updates_preview. An empty function removes it.
    void set_changed_callback(std::function<void(bool)> callback);
    // Called after every point change and at the end of set_filter, set_values,
    // reset_to_defaults and an applied status, whether or not a point moved.
    void set_points_changed_callback(std::function<void()> callback);

    // Replaces every row by the filter's, writes the defaults, then the given
    // values into the first bindings. Reports no change.
    void set_filter(const gmic::Filter& filter, const std::vector<std::string>& values);
    // Removes every row, binding and point control; the row widgets go later,
    // as this may run inside one of their own signals.
    void clear();

    [[nodiscard]] std::vector<std::string> values() const;
    // Value k into binding k for every k below both sizes.
    void set_values(const std::vector<std::string>& values);
    void reset_to_defaults();

    // One point per visible point parameter, in percent.
    [[nodiscard]] std::vector<QPointF> points() const;
    // Reports once when the point moves after the fields' clamping and rounding;
    // ignores a bad index.
    void set_point(int index, const QPointF& point);

    // Applies the "{value}_v{value}..." status a filter run leaves: whole, or not
    // at all when malformed or when its group count differs from the bindings.
    bool apply_status(const std::string& status);
    // Every Button binding back to "0", without reports.
    void release_buttons();

    [[nodiscard]] const std::vector<Binding>& parameter_bindings() const noexcept { return bindings; }
    [[nodiscard]] const std::vector<PointControl>& parameter_point_controls() const noexcept { return point_controls; }

private:
    struct BuiltControl {
        QWidget* widget = nullptr;
        bool spans = false;
    };

    // Defined with the controls of each type; sets the binding's read, write
    // and is_button. Inner widgets are named after row_name.
    BuiltControl build_control(const gmic::Filter& filter, const gmic::Parameter& parameter, const QString& label,
                               const QString& row_name, Binding& binding);
    void changed(bool updates_preview);
    void points_changed();
    void write_all(const std::vector<std::string>& values);
    void set_row_state(QWidget* widget, int visibility);

    QFormLayout* form = nullptr;
    std::vector<Binding> bindings;
    std::function<void(bool)> changed_callback;
    std::vector<PointControl> point_controls;
    std::function<void()> points_changed_callback;
    bool updating = false;
    // Shared with the handlers of the rows built since the last clear; false
    // once those rows are taken out, so a late signal of theirs does nothing.
    std::shared_ptr<bool> rows_alive = std::make_shared<bool>(true);
};

}  // namespace velmor::ui
