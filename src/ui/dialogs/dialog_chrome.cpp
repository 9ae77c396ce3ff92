// The themed frameless dialog frame, and where dialogs are placed: centred
// the first time, then where the user left them, always on a screen.

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressDialog>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"
#include "ui/shell/ui_text_size.h"

namespace velmor::ui {

namespace {

// The memory id replaces the object name as the settings key, the second flag turns memory off,
// and the third records that remember_dialog_position has already run for the dialog.
constexpr char kMemoryIdProperty[] = "velmor.dialogPositionMemoryId";
constexpr char kAlwaysCenteredProperty[] = "velmor.dialogAlwaysCentered";
constexpr char kMemoryInstalledProperty[] = "velmor.dialogPositionMemoryInstalled";

// The title bar's height rules count its 1-px bottom border, so the bar is
// 34 pixels high in all.
const char* const kChromeStyle = R"(QDialog { background: @window_bg; color: @text_primary; border: @@EDGE@@px solid @window_border; }
QWidget#dialogChromeTitleBar { background: @title_bar_bg; border-bottom: 1px solid @title_bar_border; min-height: 33px; max-height: 33px; }
QLabel#dialogChromeVelmorBadge { background: transparent; border: 0; }
QLabel#dialogChromeTitleLabel { background: transparent; color: @text_bright; font-weight: 600; }
QWidget#dialogChromeContent { background: @window_bg; }
QToolButton#dialogChromeCloseButton { background: transparent; border: 0; border-radius: 0; padding: 0; min-width: 46px; max-width: 46px; min-height: 34px; max-height: 34px; }
QToolButton#dialogChromeCloseButton:hover { background: @window_close_hover_bg; border: 0; }
QToolButton#dialogChromeCloseButton:pressed { background: @window_close_pressed_bg; }
QPushButton[compactSymbolButton="true"] { padding: 0; min-width: 22px; max-width: 22px; min-height: 22px; max-height: 22px; })";

// Lets the user drag the frameless dialog by its title bar. The window system is asked to do the
// move; if it declines, the filter moves the dialog itself from the mouse events.
class DialogChromeDragFilter final : public QObject {
public:
    DialogChromeDragFilter(QDialog& dialog, QObject* parent) : QObject(parent), dialog_(&dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (dialog_.isNull()) {
            return QObject::eventFilter(watched, event);
        }
        auto* mouse = dynamic_cast<QMouseEvent*>(event);
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                if (mouse->button() != Qt::LeftButton) {
                    break;
                }
                // The distance from the frame's corner to the grabbed point stays constant during
                // a drag. Pressed at (510, 210) with the frame at (500, 200), it is (10, 10), so a
                // pointer at (530, 215) puts the dialog at (520, 205).
                offset_ = mouse->globalPosition().toPoint() - dialog_->frameGeometry().topLeft();
                dragging_ = true;
                // Once the window system has taken over, manual tracking must stop, or both would
                // move the dialog.
                if (QWindow* handle = dialog_->windowHandle(); handle != nullptr && handle->startSystemMove()) {
                    dragging_ = false;
                }
                event->accept();
                return true;
            case QEvent::MouseMove:
                if (dragging_ && (mouse->buttons() & Qt::LeftButton)) {
                    // A maximized or full-screen dialog stays where it is, yet the event still
                    // counts as handled.
                    if (!(dialog_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
                        dialog_->move(mouse->globalPosition().toPoint() - offset_);
                    }
                    return true;
                }
                break;
            case QEvent::MouseButtonRelease:
                dragging_ = false;
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QDialog> dialog_;
    bool dragging_ = false;
    QPoint offset_;
};

// An id of "export" gives "dialogPositions/export". A dialog with neither id nor object name gives
// an empty string, which the callers take as having no memory.
[[nodiscard]] QString dialog_position_group(const QDialog& dialog) {
    QString id = dialog.property(kMemoryIdProperty).toString();
    if (id.isEmpty()) {
        id = dialog.objectName();
    }
    return id.isEmpty() ? QString() : QStringLiteral("dialogPositions/%1").arg(id);
}

[[nodiscard]] QSize frame_decoration(const QDialog& dialog) {
    return dialog.frameGeometry().size() - dialog.geometry().size();
}

[[nodiscard]] QSize dialog_placement_size(const QDialog& dialog) {
    // WA_Resized is set once a size was given explicitly; until then the size hint is the best
    // forecast of the size when shown. The fallbacks make sure that centring has a non-empty size
    // to work with.
    QSize size = dialog.testAttribute(Qt::WA_Resized) ? dialog.size() : dialog.sizeHint();
    if (size.width() <= 0 || size.height() <= 0) {
        const QSize current = dialog.geometry().size();
        size = current.width() > 0 && current.height() > 0 ? current : QSize(320, 200);
    }
    return size;
}

[[nodiscard]] QSize dialog_placement_frame_size(const QDialog& dialog) {
    if (dialog.isVisible()) {
        return dialog.frameGeometry().size();
    }
    return dialog_placement_size(dialog) + frame_decoration(dialog);
}

// Moves a position so that the dialog's frame lies within one screen's available area. On a 1920
// by 1040 area at the origin, a 600 by 400 dialog can go no further than (1320, 640), so (1700,
// -30) becomes (1320, 0).
[[nodiscard]] QPoint clamped_dialog_position(const QDialog& dialog, QPoint position) {
    const QSize size = dialog_placement_frame_size(dialog);
    // The dialog's centre picks the screen, so one lying across two goes to the screen that holds
    // its middle. If the centre is on none, the parent's screen is used, then the primary one.
    QScreen* screen = QGuiApplication::screenAt(position + QPoint(size.width() / 2, size.height() / 2));
    if (screen == nullptr && dialog.parentWidget() != nullptr) {
        screen = dialog.parentWidget()->screen();
    }
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return position;
    }
    const QRect area = screen->availableGeometry();
    // A dialog larger than the area gets the area's own edge as its limit, which aligns it to the
    // top left and keeps its title bar in reach.
    int max_x = area.x() + area.width() - std::min(area.width(), size.width());
    int max_y = area.y() + area.height() - std::min(area.height(), size.height());
    if (max_x - area.x() < 1) {
        max_x = area.x();
    }
    if (max_y - area.y() < 1) {
        max_y = area.y();
    }
    // std::clamp requires that its upper bound is not below the lower one, which std::max ensures.
    return {std::clamp(position.x(), area.x(), std::max(area.x(), max_x)),
            std::clamp(position.y(), area.y(), std::max(area.y(), max_y))};
}

[[nodiscard]] std::optional<QPoint> remembered_position(const QDialog& dialog) {
    const QString group = dialog_position_group(dialog);
    if (group.isEmpty()) {
        return std::nullopt;
    }
    QSettings settings = app_settings();
    // A stored position counts only together with the "moved" flag that store_or_clear writes
    // beside it.
    if (!settings.value(group + QStringLiteral("/moved"), false).toBool()) {
        return std::nullopt;
    }
    const QVariant value = settings.value(group + QStringLiteral("/pos"));
    if (!value.canConvert<QPoint>()) {
        return std::nullopt;
    }
    return value.toPoint();
}

// Enlarges a dialog for a text size other than 100 percent and does not shrink it. With `initial`
// the size hint counts too; later calls only add the height that wrapped text needs, so a size the
// user chose is not widened back to the hint.
void grow_dialog_for_text_size(QDialog& dialog, bool initial) {
    if (ui_text_size_percent() == 100 || qobject_cast<QMessageBox*>(&dialog) != nullptr ||
        qobject_cast<QProgressDialog*>(&dialog) != nullptr ||
        (dialog.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) || dialog.layout() == nullptr ||
        dialog.layout()->sizeConstraint() == QLayout::SetFixedSize) {
        return;
    }
    QSize limit(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QScreen* screen = dialog.parentWidget() != nullptr ? dialog.parentWidget()->screen() : nullptr;
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        // The screen limit applies to the whole frame, while resize sets the inner size, so the
        // decoration is taken off.
        limit = screen->availableSize() - frame_decoration(dialog);
    }
    const QSize current = dialog.isVisible() ? dialog.geometry().size() : dialog_placement_size(dialog);
    QSize target = current;
    if (initial) {
        target = current.expandedTo(dialog.sizeHint()).boundedTo(dialog.maximumSize());
    }
    if (dialog.layout()->hasHeightForWidth()) {
        target.setHeight(std::max(target.height(), dialog.layout()->totalHeightForWidth(target.width())));
    }
    const QSize final_size = target.boundedTo(limit).boundedTo(dialog.maximumSize());
    if (final_size.width() > current.width() || final_size.height() > current.height()) {
        // Growth in one direction must not shrink the other. With a current size of 900 by 500 and
        // a bounded target of 800 by 560, the result is 900 by 560.
        dialog.resize(current.expandedTo(final_size));
    }
}

void place_dialog(QDialog& dialog, bool use_memory) {
    // Growing comes first, because both centring and clamping depend on the final size.
    grow_dialog_for_text_size(dialog, true);
    const QSize size = dialog_placement_frame_size(dialog);
    if (use_memory) {
        if (const std::optional<QPoint> position = remembered_position(dialog)) {
            bool stale = false;
            if (QWidget* parent = dialog.parentWidget()) {
                if (QScreen* screen = parent->window()->screen()) {
                    // A remembered spot that does not touch the screen of the parent's window is
                    // passed over, so the dialog opens near its window and not on another monitor.
                    // The stored value itself is kept.
                    stale = !QRect(*position, size).intersects(screen->availableGeometry());
                }
            }
            if (!stale) {
                dialog.move(clamped_dialog_position(dialog, *position));
                return;
            }
        }
    }
    // The dialog is centred on the first of these that has a valid frame: the parent's window, the
    // parent, the active window. After them come the primary screen and finally a fixed rectangle.
    QRect anchor;
    QWidget* parent = dialog.parentWidget();
    if (parent != nullptr && parent->window() != &dialog && parent->window()->frameGeometry().isValid()) {
        anchor = parent->window()->frameGeometry();
    } else if (parent != nullptr && parent->frameGeometry().isValid()) {
        anchor = parent->frameGeometry();
    } else if (QWidget* active = QApplication::activeWindow();
               active != nullptr && active != &dialog && active->frameGeometry().isValid()) {
        anchor = active->frameGeometry();
    } else if (QScreen* primary = QGuiApplication::primaryScreen()) {
        anchor = primary->availableGeometry();
    } else {
        anchor = QRect(0, 0, 640, 480);
    }
    // An anchor centred at (960, 540) puts a 600 by 400 dialog at (660, 340). Clamping then pulls
    // it back if the anchor lies near a screen edge.
    dialog.move(clamped_dialog_position(dialog, anchor.center() - QPoint(size.width() / 2, size.height() / 2)));
}

// Follows one dialog from show to hide. Each show schedules a placement, later resizes bring the
// dialog back onto the screen, moves by the user are noted, and hiding stores the position. With
// memory_ false it still places and clamps but stores nothing.
class DialogPositionMemoryFilter final : public QObject {
public:
    DialogPositionMemoryFilter(QDialog& dialog, bool memory)
        : QObject(&dialog), dialog_(&dialog), watched_(&dialog), memory_(memory), last_position_(dialog.pos()) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // While the dialog is destroyed, its children's removal still comes
        // here, when it is a QDialog no more: it is compared as an object only.
        if (watched != watched_ || qobject_cast<QDialog*>(watched) == nullptr || dialog_.isNull()) {
            return QObject::eventFilter(watched, event);
        }
        switch (event->type()) {
            case QEvent::Show:
                shown_ = true;
                if (memory_) {
                    // Read at each show, so store_or_clear can later tell a dialog left at its
                    // remembered place from one without any memory.
                    had_memory_ = remembered_position(*dialog_).has_value();
                }
                moved_by_user_ = false;
                first_placement_pending_ = true;
                last_position_ = dialog_->pos();
                schedule_placement();
                break;
            case QEvent::Resize:
                if (shown_) {
                    // A dialog that grows after being shown may reach past the screen's edge, so
                    // its position is clamped again.
                    schedule_placement();
                }
                break;
            case QEvent::Move:
                // Moves before the first placement and those made by the filter itself are not the
                // user's.
                if (shown_ && !first_placement_pending_ && !moving_) {
                    const QPoint delta = dialog_->pos() - last_position_;
                    // Small shifts are ignored: from (100, 100), a move to (101, 101) adds up to 2
                    // and does not count, while (102, 101) does. last_position_ is not advanced
                    // here, so a slow drag in tiny steps still adds up.
                    if (std::abs(delta.x()) + std::abs(delta.y()) > 2) {
                        moved_by_user_ = true;
                    }
                }
                break;
            case QEvent::Hide:
            case QEvent::Close:
                // Closing usually brings both Close and Hide. Clearing shown_ at the first makes
                // the second do nothing.
                if (shown_) {
                    shown_ = false;
                    store_or_clear();
                }
                break;
            case QEvent::LayoutRequest:
                // Several layout requests in a row lead to one growth, run once the layout has
                // settled. At 100 percent growing does nothing, so no timer is started.
                if (shown_ && ui_text_size_percent() != 100 && !growth_scheduled_) {
                    growth_scheduled_ = true;
                    QTimer::singleShot(0, this, [this] {
                        growth_scheduled_ = false;
                        if (dialog_ && dialog_->isVisible()) {
                            grow_dialog_for_text_size(*dialog_, false);
                        }
                    });
                }
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void store_or_clear() {
        if (!memory_) {
            return;
        }
        const QString group = dialog_position_group(*dialog_);
        if (group.isEmpty()) {
            return;
        }
        // A moved dialog stores its place. One that was not moved keeps an existing memory as it
        // stands, even when clamping showed it elsewhere; without a usable memory, leftover
        // entries are removed.
        if (moved_by_user_) {
            QSettings settings = app_settings();
            settings.setValue(group + QStringLiteral("/pos"), dialog_->pos());
            settings.setValue(group + QStringLiteral("/moved"), true);
        } else if (!had_memory_) {
            clear_dialog_position(*dialog_);
        }
    }

    // Waits for the event loop, so that the events around showing and resizing are over and the
    // size is final. Requests made in the meantime are merged into one placement.
    void schedule_placement() {
        if (placement_scheduled_) {
            return;
        }
        placement_scheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            placement_scheduled_ = false;
            // The dialog may have been hidden or closed between scheduling and this point.
            if (dialog_.isNull() || !shown_ || !dialog_->isVisible()) {
                return;
            }
            // The Move events caused below must not be taken for the user's, or each placement
            // would be stored as a choice.
            moving_ = true;
            if (first_placement_pending_) {
                place_dialog(*dialog_, memory_);
            } else {
                dialog_->move(clamped_dialog_position(*dialog_, dialog_->pos()));
            }
            moving_ = false;
            first_placement_pending_ = false;
            // Later moves are measured from where the placement put the dialog. After a move by
            // the user the old baseline stays, as the flag is already set.
            if (!moved_by_user_) {
                last_position_ = dialog_->pos();
            }
        });
    }

    QPointer<QDialog> dialog_;
    // Serves to compare addresses and is not dereferenced.
    const QObject* watched_;
    bool memory_ = false;
    bool had_memory_ = false;
    bool shown_ = false;
    bool moved_by_user_ = false;
    bool first_placement_pending_ = false;
    bool placement_scheduled_ = false;
    bool growth_scheduled_ = false;
    bool moving_ = false;
    QPoint last_position_;
};

}  // namespace

QIcon dialog_chrome_close_icon() {
    return themed_glyph_icon(QStringLiteral("dialog-close"), 32.0, &ThemePalette::text_bright,
                             [](QPainter& painter, const QColor& colour) {
                                 painter.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
                                 painter.drawLine(QPointF(10, 10), QPointF(22, 22));
                                 painter.drawLine(QPointF(22, 10), QPointF(10, 22));
                             });
}

// Adds the title bar and a content area and returns the content's layout, where the caller puts
// its own widgets. A given outer_layout must already belong to the dialog, as it is not installed
// here; with null a new one is created on the dialog.
QVBoxLayout* install_dark_dialog_chrome(QDialog& dialog, QVBoxLayout* outer_layout, const QString& title,
                                        DialogChromeCloseMode mode) {
    dialog.setWindowTitle(title);
    // Changing a window flag hides a visible window in Qt, so the chrome should be installed
    // before the dialog is shown.
    dialog.setWindowFlag(Qt::FramelessWindowHint, true);
    // The edge width is a number and not a theme colour, so its placeholder is filled in before
    // the style is handed on.
    append_themed_style(dialog, QString::fromLatin1(kChromeStyle)
                                    .replace(QStringLiteral("@@EDGE@@"),
                                             QString::number(frameless_window_edge_width())));
    if (outer_layout == nullptr) {
        outer_layout = new QVBoxLayout(&dialog);
    }
    outer_layout->setContentsMargins(1, 1, 1, 1);
    outer_layout->setSpacing(0);

    auto* title_bar = new QWidget(&dialog);
    title_bar->setObjectName(QStringLiteral("dialogChromeTitleBar"));
    title_bar->setFixedHeight(34);
    // The filter sits on the bar alone. Plain-text labels ignore mouse presses and Qt passes those
    // up to the bar, so the title and badge drag too, while the close button keeps its own clicks.
    title_bar->installEventFilter(new DialogChromeDragFilter(dialog, title_bar));
    auto* bar_layout = new QHBoxLayout(title_bar);
    bar_layout->setContentsMargins(9, 0, 0, 0);
    bar_layout->setSpacing(8);

    auto* badge = new QLabel(title_bar);
    badge->setObjectName(QStringLiteral("dialogChromeVelmorBadge"));
    badge->setFixedSize(18, 18);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(velmor_app_icon().pixmap(18, 18));
    auto* title_label = new QLabel(title, title_bar);
    title_label->setObjectName(QStringLiteral("dialogChromeTitleLabel"));
    // Later calls of setWindowTitle reach the drawn title through this connection.
    QObject::connect(&dialog, &QWidget::windowTitleChanged, title_label, &QLabel::setText);
    auto* close = new QToolButton(title_bar);
    close->setObjectName(QStringLiteral("dialogChromeCloseButton"));
    close->setFixedSize(46, 34);
    close->setAutoRaise(false);
    // Keeps the button out of the tab order, so the keyboard focus goes to the dialog's own
    // fields.
    close->setFocusPolicy(Qt::NoFocus);
    close->setIcon(dialog_chrome_close_icon());
    close->setIconSize(QSize(16, 16));
    // The mode decides the dialog's result: the same button accepts, so the caller applies the
    // changes, or rejects as a cancel would.
    if (mode == DialogChromeCloseMode::ApplyAndClose) {
        close->setToolTip(QApplication::translate("velmor::ui::MainWindow", "Apply and Close"));
        QObject::connect(close, &QToolButton::clicked, &dialog, &QDialog::accept);
    } else {
        close->setToolTip(QApplication::translate("velmor::ui::MainWindow", "Close"));
        QObject::connect(close, &QToolButton::clicked, &dialog, &QDialog::reject);
    }
    bar_layout->addWidget(badge, 0);
    bar_layout->addWidget(title_label, 1);
    bar_layout->addWidget(close, 0);

    auto* content = new QWidget(&dialog);
    content->setObjectName(QStringLiteral("dialogChromeContent"));
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(12, 12, 12, 12);
    content_layout->setSpacing(8);
    outer_layout->addWidget(title_bar, 0);
    outer_layout->addWidget(content, 1);
    return content_layout;
}

// The id is read at every lookup, so it has to be set before remember_dialog_position, which looks
// up the position at once.
void set_dialog_position_memory_id(QDialog& dialog, const QString& id) { dialog.setProperty(kMemoryIdProperty, id); }

// Read only when remember_dialog_position runs; setting it afterwards has no effect.
void mark_dialog_always_centered(QDialog& dialog) { dialog.setProperty(kAlwaysCenteredProperty, true); }

QPoint keep_dialog_position_on_screen(const QDialog& dialog, QPoint position) {
    return clamped_dialog_position(dialog, position);
}

bool has_remembered_dialog_position(const QDialog& dialog) { return remembered_position(dialog).has_value(); }

void clear_dialog_position(const QDialog& dialog) {
    const QString group = dialog_position_group(dialog);
    if (!group.isEmpty()) {
        QSettings settings = app_settings();
        // Removing the group takes both the position and its "moved" flag.
        settings.remove(group);
    }
}

void remember_dialog_position(QDialog& dialog) {
    // A second filter would place and store the same dialog twice, so later calls return here.
    if (dialog.property(kMemoryInstalledProperty).toBool()) {
        return;
    }
    bool memory = true;
    // These dialogs are centred at each show, and a position saved under their name earlier is
    // forgotten. They still get the filter below, which centres them and keeps them on the screen.
    if (qobject_cast<QProgressDialog*>(&dialog) != nullptr || qobject_cast<QMessageBox*>(&dialog) != nullptr ||
        dialog.property(kAlwaysCenteredProperty).toBool()) {
        clear_dialog_position(dialog);
        memory = false;
    }
    // Placed before it is shown, so the dialog does not first appear elsewhere. The filter places
    // it again after Show, when its real size is known.
    place_dialog(dialog, memory);
    dialog.installEventFilter(new DialogPositionMemoryFilter(dialog, memory));
    dialog.setProperty(kMemoryInstalledProperty, true);
}

}  // namespace velmor::ui
