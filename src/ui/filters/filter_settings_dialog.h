#pragma once

// The one settings dialog of every filter with parameters: the controls of
// its description, a Preview check box (remembered under
// "filters/dialogPreview"), optional smart-filter blending, an optional notice
// and credit, and with a preview source the preview pane. Non-modal: it
// waits in its own event loop while the caller keeps the window viewable,
// and sends the caller throttled canvas previews (at most one per 33 ms, the
// newest; the Preview box, Reset, a selection change and the first show
// deliver at once). GUI thread only.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "filters/filter_types.h"
#include "ui/canvas/filter_selection.h"
#include "ui/filters/filter_dialog_description.h"
#include "ui/filters/filter_dialog_preview_pane.h"

namespace velmor::ui {

// The dialog sets `on_selection_changed` while it runs and empties it before
// it returns; the caller calls it whenever the canvas selection changes.
struct FilterDialogSelectionLink {
    std::function<void(const FilterSelection&)> on_selection_changed;
};

inline constexpr char kFilterDialogPreviewKey[] = "filters/dialogPreview";

// The chosen invocation on OK; nothing on Cancel, on close, or at once when
// the window runs unattended. `blending` (may be null) gets the chosen mode
// and opacity on OK only. The preview callback never hears of a closing
// dialog: the caller puts its canvas back itself.
[[nodiscard]] std::optional<FilterInvocation> request_filter_settings(
    QWidget* parent, const FilterDialogDescription& description,
    const std::function<void(const FilterPreviewSettings&)>& preview, FilterInvocation initial,
    const FilterDialogPreviewSource* preview_source, SmartFilterBlendingSettings* blending,
    const std::function<QString(const FilterInvocation&)>& notice, FilterDialogSelectionLink* selection_link);

}  // namespace velmor::ui
