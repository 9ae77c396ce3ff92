#pragma once

// What the Artboard tool asks of the window: the canvas never changes an
// artboard itself, it sends one of these to the artboard edit callback.

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <optional>

namespace velmor::ui {

enum class ArtboardEditKind : std::int32_t {
    Select = 0,
    Create = 1,
    Move = 2,
    Resize = 3,
    AddAdjacent = 4,
    Rename = 5
};

// The side of an artboard a "+" button adds on.
enum class ArtboardSide : int { Right = 0, Bottom = 1, Left = 2, Top = 3 };

struct ArtboardEditRequest {
    ArtboardEditKind kind = ArtboardEditKind::Select;
    // Absent only for Create, and for AddAdjacent without a selected artboard.
    std::optional<std::uint64_t> artboard_id;
    // The new document rectangle of Create, Move and Resize; null otherwise.
    QRect rect;
    // Document pixels, for Move.
    QPoint offset;
    int side = 0;
    bool duplicate = false;
    bool nudge = false;
};

}  // namespace velmor::ui
