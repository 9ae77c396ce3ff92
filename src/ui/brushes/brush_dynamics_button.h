#pragma once

// The options bar's "Dynamics" button: it opens the Brush Dynamics and
// Effects panel for the active tip in a popup under the button or, after
// "Keep Open", in a floating tool window ("brushes/settingsWindow") that stays
// open while the person paints. The button holds its own copy of the active
// tip's dynamics, base angle and roundness, loads it into whichever panels
// are open, takes their edits back and reports them through
// `dynamics_edited` once per 200 ms pause. A stored tip is a library entry
// whose dynamics the owner saves; a built-in tip keeps them for the session.
// GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QPointer>
#include <QString>
#include <QToolButton>

#include "core/edit/brush_dynamics.h"
#include "core/edit/brush_tip.h"

class QFrame;
class QTimer;

namespace velmor::ui {

struct BrushTipEntry;
class BrushDynamicsPanel;
class BrushToolWindow;

class BrushDynamicsButton : public QToolButton {
    Q_OBJECT

public:
    using PreviewTipProvider = std::function<std::shared_ptr<const BrushTip>(const QString& id)>;

    explicit BrushDynamicsButton(QWidget* parent = nullptr);
    ~BrushDynamicsButton() override;

    // Null: no tip (the button is disabled).
    void set_active_entry(const BrushTipEntry* entry);
    // A built-in tip with its session-only values.
    void set_round_session(const QString& tip_id, const BrushDynamics& dynamics, double base_angle,
                           double base_roundness);
    void set_base_angle(double base_angle);
    // `emit_edit` reports the new shape through `dynamics_edited`.
    void set_base_shape(double base_angle, double base_roundness, bool emit_edit);
    void set_preview_tip_provider(PreviewTipProvider provider);
    void set_window_key_target(std::function<QWidget*()> target);
    void set_tool_supported(bool supported, const QString& reason);

    void open_window(std::optional<QPoint> global_position, bool activate);
    // The click: raises the window, closes the popup, or opens it.
    void show_popup();
    void open_popup();
    void sync_checked();
    void reload_open_panels();
    void retranslate();
    void hide_window_for_shutdown();
    [[nodiscard]] bool edit_pending() const;

    [[nodiscard]] const QString& active_tip_id() const noexcept { return tip_id_; }
    [[nodiscard]] const BrushDynamics& current_dynamics() const noexcept { return dynamics_; }
    [[nodiscard]] double base_angle() const noexcept { return base_angle_; }
    [[nodiscard]] double base_roundness() const noexcept { return base_roundness_; }
    [[nodiscard]] QFrame* popup() const;
    [[nodiscard]] BrushDynamicsPanel* popup_panel() const;
    [[nodiscard]] BrushToolWindow* settings_window() const;
    [[nodiscard]] BrushDynamicsPanel* window_panel() const;
    // Milliseconds on the button's monotonic clock; replaceable for tests.
    void set_clock(std::function<std::int64_t()> clock) { clock_override_ = std::move(clock); }

signals:
    void dynamics_edited(const QString& tip_id, const BrushDynamics& dynamics, double base_angle_degrees,
                         double base_roundness);

private:
    struct PendingEmission {
        QString tip_id;
        BrushDynamics dynamics;
        double base_angle = 0.0;
        double base_roundness = 100.0;
    };

    [[nodiscard]] std::int64_t clock_now() const;
    void keep_open();
    void load_panel(BrushDynamicsPanel& panel);
    void connect_panel(BrushDynamicsPanel* panel);
    void schedule_emit();
    void refresh_active_indicator();
    void refresh_window_availability();
    void place_popup(QFrame& popup);
    void note_popup_closed();

    QString tip_id_;
    double preview_spacing_ = 0.25;
    bool builtin_ = false;
    BrushDynamics dynamics_;
    double base_angle_ = 0.0;
    double base_roundness_ = 100.0;
    PreviewTipProvider preview_tip_provider_;
    QPointer<QFrame> popup_;
    QPointer<BrushDynamicsPanel> popup_panel_;
    QPointer<BrushToolWindow> window_;
    QPointer<BrushDynamicsPanel> window_panel_;
    std::function<QWidget*()> window_key_target_;
    bool tool_supported_ = true;
    QString unsupported_reason_;
    QTimer* emit_timer_ = nullptr;
    PendingEmission pending_;
    QElapsedTimer clock_;
    std::function<std::int64_t()> clock_override_;
    std::int64_t popup_closed_at_ = -1;
};

// The popup's fixed size: at least 520 wide (the panel's hint plus the
// frames), within the screen's available width; the available height held
// to 216..616, less 16. 600 high without a screen.
[[nodiscard]] QSize brush_dynamics_popup_size(int panel_hint_width, int frame_width,
                                              const std::optional<QRect>& available);

}  // namespace velmor::ui
