#pragma once

// Edit > Remove Object: a small non-modal dialog that fills the selection of
// the active pixel layer from its surroundings on background threads, shows
// each finished variation on the layer at once, rerolls, tunes tone match and
// edge feather, copies a variation onto a hidden layer, and ends in one undo
// step or leaves the layer as it was. GUI thread.

#include <QRegion>

#include <cstdint>

namespace velmor::ui {

class MainWindow;

// FNV-1a over the left, top, width and height of each rectangle of the
// region, whole 32-bit values at a time; the empty region gives the basis.
[[nodiscard]] std::uint64_t remove_object_selection_hash(const QRegion& region) noexcept;

// Also what the canvas's Return with the Patch tool asks for.
void remove_object_dialog(MainWindow& window);

}  // namespace velmor::ui
