#pragma once

// Blend-mode combo boxes: the grouped mode list, the modes offered by layer
// kind, bit depth and use, stepping through the stops, and a combo that
// reports its list opening and closing. GUI thread only.

#include <QComboBox>

#include <functional>
#include <vector>

#include "core/color/blend_mode.h"
#include "core/model/pixel_format.h"

namespace velmor::ui {

// Which list a combo carries.
enum class BlendModeMenu { layer };

// A combo box that calls `popup_shown` just before its list opens and
// `popup_hidden` right after it told the list to close, and again when the
// list's window is hidden by other means.
class PopupAwareComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit PopupAwareComboBox(QWidget* parent = nullptr);

    void set_popup_shown_callback(std::function<void()> callback) { popup_shown_ = std::move(callback); }
    void set_popup_hidden_callback(std::function<void()> callback) { popup_hidden_ = std::move(callback); }
    [[nodiscard]] bool popup_visible() const;

    void showPopup() override;
    void hidePopup() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> popup_shown_;
    std::function<void()> popup_hidden_;
    bool filter_installed_ = false;
};

// Fills the combo with the modes in groups divided by separators; each
// item's data (Qt::UserRole) is the mode value. The modes only this program
// has are not listed: `set_non_photoshop_blend_modes_offered` adds them.
void add_blend_mode_items(QComboBox* combo, BlendModeMenu menu);
[[nodiscard]] bool blend_mode_item_is_separator(const QComboBox* combo, int index);
// Inserts "Pass Through" (data 0) at index 0 when offered and missing,
// removes it when not offered; signals blocked.
void set_blend_mode_pass_through_offered(QComboBox* combo, bool offered);
// Enables only the modes the depth renders; separators stay as they are.
void enable_blend_mode_items_for_depth(QComboBox* combo, BitDepth depth);
// With signals blocked: the modes only this program has are listed, after a
// separator at the end, exactly when they are in `in_use`.
void set_non_photoshop_blend_modes_offered(QComboBox* combo, const std::vector<BlendMode>& in_use);
// The combo is being moved by a step or shortcut (property "velmor.blendModeStepping").
[[nodiscard]] bool blend_mode_combo_stepping(const QComboBox* combo);
// Sets the index with the stepping mark on, emitting the index change.
void step_blend_mode_combo_to(QComboBox* combo, int index);
// The next index in the step's direction that is no separator, disabled item
// or mode only this program has, wrapping at either end; the current index
// when there is no other stop.
[[nodiscard]] int blend_mode_step_index(const QComboBox* combo, int step);
// The index whose data equals the value; -1 when none.
[[nodiscard]] int blend_mode_item_index(const QComboBox* combo, int value);

}  // namespace velmor::ui
