#pragma once

// The Brush Dynamics and Effects editor: one `BrushDynamics` value with a
// tip's base angle and roundness, as eight sections (a column of tabs beside
// a stack of pages), a sample stroke above them and "Reset All" below. The
// panel is passive: its owner loads values with `set_values` (which never
// signals), reads them back when `edited` arrives and hands it the tip to
// preview. Its only stored trace is the section shown last
// ("brushes/dynamicsSection"). GUI thread only.

#include <array>
#include <cstdint>
#include <memory>

#include <QHash>
#include <QScrollArea>
#include <QWidget>

#include "core/edit/brush_dynamics.h"
#include "core/edit/brush_tip.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;

namespace velmor::ui {

class BrushStrokePreview;

class BrushDynamicsPanel : public QWidget {
    Q_OBJECT

public:
    enum class Section {
        TipShape = 0,
        ShapeDynamics = 1,
        Scattering = 2,
        Transfer = 3,
        Texture = 4,
        DualBrush = 5,
        ColorDynamics = 6,
        BrushEffects = 7,
    };
    static constexpr int kSectionCount = 8;

    explicit BrushDynamicsPanel(QWidget* parent = nullptr);
    ~BrushDynamicsPanel() override;

    // Loads everything without emitting `edited`.
    void set_values(const BrushDynamics& dynamics, double base_angle_degrees, double base_roundness);
    [[nodiscard]] BrushDynamics dynamics() const;
    [[nodiscard]] double base_angle_degrees() const;
    [[nodiscard]] double base_roundness() const;
    // A null tip hides the stroke preview.
    void set_preview_tip(std::shared_ptr<const BrushTip> tip, double spacing);
    [[nodiscard]] BrushStrokePreview& stroke_preview() const noexcept { return *preview_; }

    // Numbers above 7 are ignored; stores the shown section's id.
    void select_section(Section section);
    [[nodiscard]] Section current_section() const;
    [[nodiscard]] bool section_marked_changed(Section section) const;
    // "tipShape", "shapeDynamics", ...; empty outside 0..7.
    [[nodiscard]] static QString section_id(Section section);

    void reset_to_defaults();
    void reset_section(Section section);
    // The refresh after a change (dependent rows, markers, preview), without emitting.
    void after_values_changed();

signals:
    void edited();

private:
    struct SectionWidgets {
        QPushButton* tab = nullptr;
        QCheckBox* enabled = nullptr;
        QWidget* marker = nullptr;
        QWidget* body = nullptr;
        QLabel* title = nullptr;
        QPushButton* reset = nullptr;
    };
    struct RowParts {
        QLabel* label = nullptr;
        QSlider* slider = nullptr;
    };

    void retitle_tabs();
    void handle_edit();
    void refresh_control_dependent_widgets();
    void refresh_section_markers();
    void set_row_enabled(QWidget* widget, bool enabled);
    void push_preview();

    std::array<SectionWidgets, kSectionCount> sections_{};
    QStackedWidget* stack_ = nullptr;
    QButtonGroup* tab_group_ = nullptr;
    BrushStrokePreview* preview_ = nullptr;
    QSpinBox* base_angle_ = nullptr;
    QSpinBox* base_roundness_ = nullptr;
    // The value controls, in the order of the persisted fields they show.
    std::array<QSpinBox*, 20> percent_spins_{};
    std::array<QComboBox*, 7> control_combos_{};
    std::array<QSpinBox*, 7> control_fades_{};
    QComboBox* angle_control_ = nullptr;
    QSpinBox* angle_fade_ = nullptr;
    QCheckBox* flip_x_ = nullptr;
    QCheckBox* flip_y_ = nullptr;
    QCheckBox* both_axes_ = nullptr;
    QSpinBox* count_ = nullptr;
    QComboBox* texture_style_ = nullptr;
    QCheckBox* texture_invert_ = nullptr;
    QSpinBox* purity_ = nullptr;
    QCheckBox* color_per_tip_ = nullptr;
    QCheckBox* wet_edges_ = nullptr;
    QHash<const QWidget*, RowParts> rows_;
    std::uint32_t texture_seed_ = 1511508451u;
    bool loading_ = false;
};

}  // namespace velmor::ui
