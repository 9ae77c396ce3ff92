// The main window's theme extras: the effects overlay over the document area
// and the package backdrop behind it.

#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QStackedWidget>
#include <QTabWidget>

#include "ui/session/document_session.h"
#include "ui/shell/theme_backdrop.h"
#include "ui/shell/theme_effects_overlay.h"
#include "ui/shell/theme_manager.h"
#include "ui/shell/theme_palette.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Paints the backdrop under the document stack, where the pasteboard and the
// start screen stand; the widgets above paint over it.
class DocumentAreaBackdrop final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            if (auto* widget = qobject_cast<QWidget*>(watched); widget != nullptr && theme_backdrop_active()) {
                QPainter painter(widget);
                paint_theme_backdrop(painter, static_cast<QPaintEvent*>(event)->rect(), widget,
                                     theme().canvas_backdrop);
            }
        }
        return false;
    }
};

}  // namespace

ThemeEffectsOverlay* MainWindow::theme_effects_overlay() const {
    return theme_effects_overlay_.data();
}

void MainWindow::install_theme_extras() {
    if (document_tabs_ == nullptr) {
        return;
    }
    if (auto* stack = document_tabs_->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        stack->installEventFilter(new DocumentAreaBackdrop(stack));
    }
    auto* overlay = new ThemeEffectsOverlay(document_tabs_);
    // The start screen shows exactly while no document session exists.
    overlay->set_start_screen_predicate([this] { return session_store_ == nullptr || session_store_->empty(); });
    theme_effects_overlay_ = overlay;
    register_theme_effects_overlay(overlay);
    connect(&ThemeManager::instance(), &ThemeManager::color_scheme_changed, this, [this] {
        if (document_tabs_ != nullptr) {
            document_tabs_->update();
            if (auto* stack = document_tabs_->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                stack->update();
            }
        }
    });
}

}  // namespace velmor::ui
