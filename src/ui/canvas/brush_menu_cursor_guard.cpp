/*
 * Pairs one push on Qt's override cursor stack with one pop, tracked by a flag. The guard is a
 * child of the menu, so deleting the menu runs the destructor, which pops a cursor that is still
 * up.
 */
#include "ui/canvas/brush_menu_cursor_guard.h"

#include <QGuiApplication>

namespace velmor::ui {

namespace {

constexpr auto kGuardName = "velmorBrushMenuCursorGuard";

}  // namespace

BrushMenuCursorGuard::BrushMenuCursorGuard(QObject* menu) : QObject(menu) {
    setObjectName(QLatin1String(kGuardName));
}

BrushMenuCursorGuard::~BrushMenuCursorGuard() { restore(); }

BrushMenuCursorGuard* BrushMenuCursorGuard::of(const QObject& menu) {
    for (QObject* child : menu.children()) {
        if (child->objectName() == QLatin1String(kGuardName)) {
            return dynamic_cast<BrushMenuCursorGuard*>(child);
        }
    }
    return nullptr;
}

void BrushMenuCursorGuard::show(const QCursor& cursor) {
    if (shown_) {
        // Replaces the top of the stack; a second setOverrideCursor would need a second restore.
        QGuiApplication::changeOverrideCursor(cursor);
        return;
    }
    QGuiApplication::setOverrideCursor(cursor);
    shown_ = true;
}

void BrushMenuCursorGuard::restore() {
    if (shown_) {
        shown_ = false;
        QGuiApplication::restoreOverrideCursor();
    }
}

}  // namespace velmor::ui
