#pragma once

// The Clone Source panel: the four source slots of the Clone Stamp and the
// Healing Brush, the offset from brush to source, the transform of the
// cloned content and the source overlay. A passive view: the window hands
// it a State with set_state, which emits nothing, and every edit leaves as a
// signal for the receivers to apply to the canvas. GUI thread only.

#include <QMetaType>
#include <QPoint>
#include <QSize>
#include <QWidget>

#include <array>

#include "core/retouch/clone_source_transform.h"

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace velmor::ui {

class CloneSourcePanel : public QWidget {
    Q_OBJECT

public:
    struct State {
        bool enabled = false;
        int active_slot = 0;
        std::array<bool, 4> slot_set{};
        std::array<QPoint, 4> slot_point{};
        QPoint offset;
        bool offset_set = false;
        bool aligned = true;
        CloneSourceTransform transform;
        bool transform_enabled = true;
        bool overlay_shown = true;
        int overlay_opacity = 100;
    };

    explicit CloneSourcePanel(QWidget* parent = nullptr);

    // Copies the state and shows it; emits nothing.
    void set_state(const State& state);
    [[nodiscard]] const State& state() const noexcept { return state_; }
    // Null outside 0..3.
    [[nodiscard]] QToolButton* slot_button(int i) const;
    [[nodiscard]] QSize sizeHint() const override;
    // Emits transform_edited with the transform the controls show.
    void emit_transform();

signals:
    void slot_picked(int slot);
    void clear_source_requested(int slot);
    void offset_edited(QPoint offset);
    void transform_edited(velmor::CloneSourceTransform transform);
    void overlay_edited(bool shown, int opacity);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void refresh();
    void relayout_popup();

    State state_;
    QSize last_size_hint_{-1, -1};
    QButtonGroup* slot_group_ = nullptr;
    std::array<QToolButton*, 4> slot_buttons_{};
    QLabel* sources_label_ = nullptr;
    QLabel* point_title_ = nullptr;
    QLabel* point_label_ = nullptr;
    QPushButton* clear_button_ = nullptr;
    QLabel* offset_label_ = nullptr;
    QLabel* x_label_ = nullptr;
    QLabel* y_label_ = nullptr;
    QSpinBox* offset_x_ = nullptr;
    QSpinBox* offset_y_ = nullptr;
    QToolButton* info_button_ = nullptr;
    QLabel* scale_label_ = nullptr;
    QDoubleSpinBox* scale_ = nullptr;
    QLabel* rotation_label_ = nullptr;
    QDoubleSpinBox* rotation_ = nullptr;
    QLabel* flip_label_ = nullptr;
    QToolButton* flip_horizontal_ = nullptr;
    QToolButton* flip_vertical_ = nullptr;
    QPushButton* reset_button_ = nullptr;
    QFrame* transform_divider_ = nullptr;
    QCheckBox* overlay_check_ = nullptr;
    QLabel* opacity_label_ = nullptr;
    QSpinBox* overlay_opacity_ = nullptr;
};

}  // namespace velmor::ui

Q_DECLARE_METATYPE(velmor::CloneSourceTransform)
