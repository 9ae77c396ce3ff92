#pragma once

// The cursor guard of a canvas context menu that holds brush rows: while the
// pointer leaves the menu for the canvas, the brush footprint is shown as an
// application override cursor, and it is taken down exactly once.
//
// GUI thread only.

#include <QCursor>
#include <QObject>

namespace velmor::ui {

class BrushMenuCursorGuard : public QObject {
public:
    // A child of `menu`, named "velmorBrushMenuCursorGuard".
    explicit BrushMenuCursorGuard(QObject* menu);
    ~BrushMenuCursorGuard() override;

    // The menu's guard, or null.
    [[nodiscard]] static BrushMenuCursorGuard* of(const QObject& menu);
    // The first call puts up the override cursor; later calls change it.
    void show(const QCursor& cursor);
    // Takes the override cursor down when it is up.
    void restore();
    [[nodiscard]] bool shown() const noexcept { return shown_; }

private:
    bool shown_ = false;
};

}  // namespace velmor::ui
