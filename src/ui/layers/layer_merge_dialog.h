#pragma once

// The Merge Layers dialog: the person chooses how layers that include vector
// layers merge. Every option change plans the merge again and says what it
// would produce and why layers stay separate; a single vector merge shows a
// live preview rendered on a background worker, at most one job at a time,
// and OK waits for it. GUI thread.

#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/document.h"
#include "ui/layers/layer_merge_plan.h"

namespace velmor::ui {

// Runs the dialog non-modally above `parent` on a copy of `document`. Empty
// when cancelled (also at once when the window runs unattended), and for a
// single vector merge whose preview is not ready. `merged`, when given, is
// reset at the start and receives the previewed result of an accepted single
// vector merge, so the caller need not render it again. `copy_mode`: Merge
// Visible to New Layer (Copy), which keeps the originals.
[[nodiscard]] std::optional<LayerMergeOptions> show_layer_merge_dialog(QWidget* parent, const Document& document,
                                                                       const std::vector<std::uint64_t>& ids,
                                                                       bool copy_mode,
                                                                       std::optional<Document>* merged);

}  // namespace velmor::ui
