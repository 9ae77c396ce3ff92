#pragma once

// Blend-mode and paint-mode combo boxes: the grouped mode list of each use,
// Pass Through and the modes PSD files cannot hold on demand, the modes a bit
// depth renders, keyboard and wheel stepping through the selectable PSD modes,
// and a combo that reports its list opening and closing and may be narrower
// than its longest entry. GUI thread only.

#include <QComboBox>
#include <QPointer>

#include <functional>
#include <vector>

#include "core/color/blend_mode.h"
#include "core/edit/edit_target.h"
#include "core/model/pixel_format.h"
#include "ui/dialogs/blend_mode_names.h"

namespace velmor::ui {

// Which list a combo carries: the layers panel and New Layer use Layer, the
// smart-filter blending options SmartFilter (no Dissolve), a group's style
// GroupLayer (Pass Through first), the effect pages LayerEffect.
enum class BlendModeMenu { Layer = 0, SmartFilter = 1, GroupLayer = 2, LayerEffect = 3 };

// A combo box that calls `on_show_popup` just before its list opens and
// `on_hide_popup` right after it told the list to close, when the list's
// window moves and when it is hidden by other means. With shrink widths set it
// may be narrower than its longest entry: the text is then elided and the
// tool tip shows it whole.
class PopupAwareComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit PopupAwareComboBox(QWidget* parent = nullptr);
    ~PopupAwareComboBox() override;

    std::function<void()> on_show_popup;
    std::function<void()> on_hide_popup;

    // Preferred below 1 means not shrunk; minimum is kept within 0..preferred.
    void set_shrink_widths(int preferred, int minimum);
    // The width that fits the longest entry.
    [[nodiscard]] int longest_entry_box_width() const;
    // The current text, elided at the right when shrunk and too wide.
    [[nodiscard]] QString displayed_text() const;
    // The tool tip, plus the whole current text on a line of its own when elided.
    [[nodiscard]] QString hover_text() const;
    [[nodiscard]] bool popup_visible() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    void showPopup() override;
    void hidePopup() override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> popup_window;
    int shrink_width = 0;
    int minimum_shrink_width = 0;
};

// Appends the menu's modes in groups divided by separators, each item's data
// (Qt::UserRole) the mode value, and installs stepping, the separator
// delegate and a scrolling list popup. The modes PSD files cannot hold are
// not listed: `set_non_photoshop_blend_modes_offered` adds them.
void add_blend_mode_items(QComboBox* combo, BlendModeMenu menu);
// With signals blocked: exactly the offered modes among those PSD files
// cannot hold are listed, after a separator at the end.
void set_non_photoshop_blend_modes_offered(QComboBox* combo, const std::vector<BlendMode>& offered);
// Inserts "Pass Through" (data 0) at index 0 when offered and missing,
// removes it when not offered; signals blocked.
void set_blend_mode_pass_through_offered(QComboBox* combo, bool offered);
// Enables exactly the modes the depth renders; Behind and Clear always.
void enable_blend_mode_items_for_depth(QComboBox* combo, BitDepth depth);
[[nodiscard]] bool is_blend_mode_separator(const QComboBox* combo, int index);
// Sets the index with the property "velmor.blendModeStepping" present, so that
// index-change handlers can tell a step (`blend_mode_combo_stepping`).
void step_blend_mode_combo_to(QComboBox* combo, int index);
[[nodiscard]] bool blend_mode_combo_stepping(const QComboBox* combo);
// The next stop in the direction's sign (no separator, disabled item or mode
// PSD files cannot hold), wrapping once; the current index when there is none.
[[nodiscard]] int blend_mode_step_index(const QComboBox* combo, int direction);
// The index whose data equals the value; -1 when none.
[[nodiscard]] int blend_mode_item_index(const QComboBox* combo, int value);
// Texts from the item data again.
void retranslate_blend_mode_items(QComboBox* combo);

// Paint modes: the blend list with Behind (data 1000) and Clear (1001) after
// Dissolve, with stepping.
void add_paint_mode_items(QComboBox* combo);
[[nodiscard]] QString paint_mode_name(PaintMode mode);
// Behind 1000, Clear 1001, every blend mode its value.
[[nodiscard]] int paint_mode_item_data(PaintMode mode);
// 1..27 that blend mode, 1000 Behind, 1001 Clear, anything else Normal.
[[nodiscard]] PaintMode paint_mode_from_item_data(int data);
void retranslate_paint_mode_items(QComboBox* combo);

}  // namespace velmor::ui
