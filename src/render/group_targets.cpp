#include "render/group_targets.h"

namespace velmor::render_detail {

// The two colour types the render tree uses.
template struct IsolatedClipGroupTargetT<RgbColor>;
template struct IsolatedClipGroupTargetT<DeepRgb>;
template struct CompositeSnapshotT<RgbColor>;
template struct CompositeSnapshotT<DeepRgb>;

}  // namespace velmor::render_detail
