/*
 * Drives a tool button that edits one brush tip's dynamics, base angle and base roundness, in a
 * transient popup or in a tool window that stays open. The button's members hold the current
 * values: set_active_entry and set_round_session fill them from outside, load_panel copies them
 * into a panel, and a panel's edited signal copies them back. Edits are reported late, through a
 * single-shot timer and a snapshot in pending_, so the setters check edit_pending before they
 * overwrite or adjust values. The checked state follows whether the popup or the window is
 * showing.
 */
#include "ui/brushes/brush_dynamics_button.h"

#include <algorithm>

#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/brushes/brush_dynamics_json.h"
#include "ui/brushes/brush_dynamics_panel.h"
#include "ui/brushes/brush_stroke_preview.h"
#include "ui/brushes/brush_tip_images.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/brushes/brush_tool_window.h"
#include "ui/shell/preferences.h"
#include "ui/shell/simple_icons.h"

namespace velmor::ui {

namespace {

// Restarted by each edit, so a burst becomes one signal: edits at 0, 150 and 300 ms emit once, at
// 500 ms.
constexpr int kEmitDelayMs = 200;
// A click this soon after the popup closed over the button is the closing click.
constexpr std::int64_t kReopenGuardMs = 299;
// keep_open looks up the saved size under this key with "Size" appended, so the two strings must
// change together.
constexpr const char* kWindowKey = "brushes/settingsWindow";
constexpr const char* kActiveProperty = "dynamicsActive";

// Doubles are compared exactly and the dynamics through their JSON form, so a field that
// brush_dynamics_to_json leaves out would not count as a difference.
[[nodiscard]] bool same_values(const BrushDynamics& a, double a_angle, double a_roundness, const BrushDynamics& b,
                               double b_angle, double b_roundness) {
    return a_angle == b_angle && a_roundness == b_roundness && brush_dynamics_to_json(a) == brush_dynamics_to_json(b);
}

}  // namespace

// The height comes out between 200 and 600: 1040 available gives 616 - 16 = 600, 500 gives 484,
// and 100 gives 216 - 16 = 200. The width is at least 520 unless the screen is narrower. Without a
// screen the height is a plain 600.
QSize brush_dynamics_popup_size(int panel_hint_width, int frame_width, const std::optional<QRect>& available) {
    int width = std::max(520, panel_hint_width + 2 * frame_width);
    if (!available) {
        return {width, 600};
    }
    width = std::min(width, available->width());
    return {width, std::clamp(available->height(), 216, 616) - 16};
}

BrushDynamicsButton::BrushDynamicsButton(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("brushDynamicsButton"));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIcon(simple_icon(QStringLiteral("brush-dynamics")));
    setIconSize(QSize(16, 16));
    setCheckable(true);
    setProperty(kActiveProperty, false);
    // Connected to clicked, not toggled: setChecked emits only toggled, so sync_checked can
    // correct the state without opening the popup again.
    connect(this, &QToolButton::clicked, this, &BrushDynamicsButton::show_popup);
    clock_.start();
    retranslate();
    set_active_entry(nullptr);
}

// The connections are cut first so that the popup's destroyed handler cannot run on a
// half-destroyed button. The popup is deleted here, but the tool window, created with the
// top-level window as its last argument, is only detached.
BrushDynamicsButton::~BrushDynamicsButton() {
    if (popup_ != nullptr) {
        popup_->disconnect(this);
        delete popup_.data();
    }
    if (window_ != nullptr) {
        window_->disconnect(this);
        if (window_panel_ != nullptr) {
            window_panel_->disconnect(this);
        }
    }
}

QFrame* BrushDynamicsButton::popup() const { return popup_; }
BrushDynamicsPanel* BrushDynamicsButton::popup_panel() const { return popup_panel_; }
BrushToolWindow* BrushDynamicsButton::settings_window() const { return window_; }
BrushDynamicsPanel* BrushDynamicsButton::window_panel() const { return window_panel_; }

std::int64_t BrushDynamicsButton::clock_now() const { return clock_override_ ? clock_override_() : clock_.elapsed(); }

// True from schedule_emit until the timer fires. During that time the members are newer than what
// listeners of dynamics_edited have been told.
bool BrushDynamicsButton::edit_pending() const { return emit_timer_ != nullptr && emit_timer_->isActive(); }

// The tooltip depends on builtin_ and tip_id_, so callers set both before calling this.
void BrushDynamicsButton::retranslate() {
    setText(tr("Dynamics"));
    setAccessibleName(tr("Dynamics"));
    if (builtin_ && tip_id_ == builtin_square_brush_tip_id()) {
        setToolTip(
            tr("Brush dynamics and effects for the Square brush (this session only; resets on the next "
               "launch)"));
    } else if (builtin_) {
        setToolTip(
            tr("Brush dynamics and effects for the Round brush (this session only; resets on the next "
               "launch)"));
    } else {
        setToolTip(tr("Brush dynamics and effects for the active brush tip"));
    }
}

// A click on a checkable button has already flipped its state, so the state is worked out again
// from what is open.
void BrushDynamicsButton::sync_checked() {
    setChecked(popup_ != nullptr || (window_ != nullptr && window_->isVisible()));
}

void BrushDynamicsButton::show_popup() {
    if (tip_id_.isEmpty()) {
        sync_checked();
        return;
    }
    // Runs sync_checked on each later return, including the last one, where popup_ is already set
    // and the button ends up checked.
    struct SyncChecked {
        BrushDynamicsButton* button;
        bool dismissed = false;
        ~SyncChecked() {
            if (!dismissed) {
                button->sync_checked();
            }
        }
    } guard{this};
    if (window_ != nullptr && window_->isVisible()) {
        window_->raise();
        window_->activateWindow();
        return;
    }
    if (popup_ != nullptr) {
        // With WA_DeleteOnClose, close() only schedules the deletion, so popup_ is still set here
        // and sync_checked would leave the button checked.
        guard.dismissed = true;
        popup_->close();
        setChecked(false);
        return;
    }
    // Pressing the button while the popup is open closes the popup, and the click that follows
    // would reopen it. With a close noted at 1000 ms, a click at 1299 is swallowed and one at 1300
    // opens. The stamp is used up once; a negative value means no close is noted.
    if (popup_closed_at_ >= 0 && clock_now() - popup_closed_at_ <= kReopenGuardMs) {
        popup_closed_at_ = -1;
        return;
    }
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setObjectName(QStringLiteral("brushDynamicsPopup"));
    popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 6, 8, 0);
    auto* title = new QLabel(tr("Brush Dynamics and Effects"), popup);
    title->setObjectName(QStringLiteral("brushDynamicsPopupTitle"));
    header->addWidget(title);
    header->addStretch(1);
    auto* keep = new QPushButton(tr("Keep Open"), popup);
    keep->setObjectName(QStringLiteral("brushDynamicsKeepOpenButton"));
    keep->setAutoDefault(false);
    keep->setToolTip(tr("Open the brush dynamics and effects in a window that stays open while you paint"));
    header->addWidget(keep);
    layout->addLayout(header);
    auto* panel = new BrushDynamicsPanel(popup);
    layout->addWidget(panel, 1);
    popup_ = popup;
    popup_panel_ = panel;
    // Values go in before the edited signal is connected, so this first fill cannot schedule an
    // emit.
    load_panel(*panel);
    connect_panel(panel);
    connect(keep, &QPushButton::clicked, this, [this] { keep_open(); });
    connect(popup, &QObject::destroyed, this, [this] { note_popup_closed(); });
    // Needs popup_panel_ to be set, because the popup's width comes from the panel's size hint.
    place_popup(*popup);
    popup->show();
}

// Unlike a click, this leaves an open popup alone and clears the stamp so the reopen guard cannot
// swallow the request. A visible tool window is still raised instead.
void BrushDynamicsButton::open_popup() {
    if (popup_ != nullptr) {
        return;
    }
    popup_closed_at_ = -1;
    show_popup();
}

// Called from the popup's destroyed signal, so it consults only the window. The time is noted only
// with the cursor over the button, since a close made elsewhere must not block the next click.
void BrushDynamicsButton::note_popup_closed() {
    if (rect().contains(mapFromGlobal(QCursor::pos()))) {
        popup_closed_at_ = clock_now();
    }
    setChecked(window_ != nullptr && window_->isVisible());
}

void BrushDynamicsButton::place_popup(QFrame& popup) {
    const QScreen* screen = this->screen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
    const QSize size =
        brush_dynamics_popup_size(popup_panel_ != nullptr ? popup_panel_->sizeHint().width() : 0, popup.frameWidth(),
                                  screen != nullptr ? std::optional<QRect>(area) : std::nullopt);
    popup.setFixedSize(size);
    const int width = size.width();
    const int height = size.height();
    // The anchor is the point just under the button's lower left corner, or a spot inside the
    // top-level window while the button is hidden.
    const QPoint anchor =
        isVisible() ? mapToGlobal(rect().bottomLeft() + QPoint(0, 1)) : this->window()->mapToGlobal(QPoint(12, 12));
    if (screen == nullptr) {
        popup.move(anchor);
        return;
    }
    int x = anchor.x();
    int y = anchor.y();
    // QRect::bottom() is the last row inside, hence the + 1. On an area of rows 0 to 1039, a
    // 600-high popup anchored at 700 would reach 1300, so it flips above: with the button's top at
    // 676 it starts at 76.
    if (y + height > area.bottom() + 1) {
        y = std::max(mapToGlobal(QPoint(0, 0)).y() - height, area.top());
    }
    // The inner max keeps the upper bound from falling below the lower one when the popup is
    // larger than the area, which std::clamp does not allow.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() - width + 1));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() - height + 1));
    popup.move(x, y);
}

void BrushDynamicsButton::keep_open() {
    if (popup_ == nullptr) {
        return;
    }
    // Position, size, section and whether a window existed are read before the popup closes and
    // open_window creates or reuses the window.
    const QPoint corner = popup_->mapToGlobal(QPoint(0, 0));
    const QSize popup_size = popup_->size();
    const BrushDynamicsPanel::Section section =
        popup_panel_ != nullptr ? popup_panel_->current_section() : BrushDynamicsPanel::Section::TipShape;
    const bool existed = window_ != nullptr;
    popup_->close();
    open_window(corner, true);
    if (window_panel_ != nullptr) {
        window_panel_->select_section(section);
    }
    const QSize stored = app_settings().value(QStringLiteral("brushes/settingsWindowSize")).toSize();
    // Only a newly created window with no valid stored size takes over the popup's size; otherwise
    // its size is left alone.
    if (!existed && window_ != nullptr && (!stored.isValid() || stored.width() < 0 || stored.height() < 0)) {
        window_->resize(popup_size.expandedTo(window_->minimumSizeHint()));
    }
}

// The window is built on first use and then reused. Its panel is reloaded on each call, because
// edits made in the popup reach the members but not the window's panel.
void BrushDynamicsButton::open_window(std::optional<QPoint> global_position, bool activate) {
    if (popup_ != nullptr) {
        popup_->close();
    }
    if (window_ == nullptr) {
        auto* window = new BrushToolWindow(QStringLiteral("brushSettingsWindow"), tr("Brush Dynamics and Effects"),
                                           QLatin1String(kWindowKey), this->window());
        auto* panel = new BrushDynamicsPanel(window);
        window->set_body(panel);
        window->key_target = window_key_target_;
        window_ = window;
        window_panel_ = panel;
        connect_panel(panel);
        connect(window, &QDialog::finished, this, [this] { sync_checked(); });
    }
    if (window_panel_ != nullptr) {
        load_panel(*window_panel_);
    }
    refresh_window_availability();
    window_->open_window(global_position, activate);
    sync_checked();
}

void BrushDynamicsButton::hide_window_for_shutdown() {
    if (window_ != nullptr) {
        window_->hide_for_shutdown();
    }
}

void BrushDynamicsButton::connect_panel(BrushDynamicsPanel* panel) {
    connect(panel, &BrushDynamicsPanel::edited, this, [this, guarded = QPointer<BrushDynamicsPanel>(panel)] {
        if (guarded == nullptr) {
            return;
        }
        dynamics_ = guarded->dynamics();
        base_angle_ = guarded->base_angle_degrees();
        base_roundness_ = guarded->base_roundness();
        schedule_emit();
    });
}

// The snapshot keeps the tip's id with its values, so switching tips before the timer fires still
// reports the edit under the tip it was made on.
void BrushDynamicsButton::schedule_emit() {
    refresh_active_indicator();
    pending_ = {tip_id_, dynamics_, base_angle_, base_roundness_};
    if (emit_timer_ == nullptr) {
        emit_timer_ = new QTimer(this);
        emit_timer_->setSingleShot(true);
        emit_timer_->setInterval(kEmitDelayMs);
        connect(emit_timer_, &QTimer::timeout, this, [this] {
            if (!pending_.tip_id.isEmpty()) {
                emit dynamics_edited(pending_.tip_id, pending_.dynamics, pending_.base_angle, pending_.base_roundness);
            }
        });
    }
    emit_timer_->start();
}

void BrushDynamicsButton::load_panel(BrushDynamicsPanel& panel) {
    panel.set_values(dynamics_, base_angle_, base_roundness_);
    std::shared_ptr<const BrushTip> tip;
    if (tip_id_.isEmpty()) {
        tip = nullptr;
    } else if (builtin_) {
        tip = procedural_brush_preview_tip(tip_id_ == builtin_square_brush_tip_id());
    } else if (preview_tip_provider_) {
        // A library tip's picture comes from the provider. Without one, the function returns after
        // setting the values and leaves the panel's preview tip as it was.
        tip = preview_tip_provider_(tip_id_);
    } else {
        return;
    }
    panel.set_preview_tip(std::move(tip), preview_spacing_);
}

void BrushDynamicsButton::reload_open_panels() {
    if (popup_panel_ != nullptr) {
        load_panel(*popup_panel_);
    }
    if (window_panel_ != nullptr) {
        load_panel(*window_panel_);
    }
    refresh_window_availability();
}

void BrushDynamicsButton::refresh_active_indicator() {
    const bool active =
        !tip_id_.isEmpty() && (!brush_dynamics_is_default(dynamics_) || base_angle_ != 0.0 || base_roundness_ != 100.0);
    // Style sheet rules that select on a dynamic property are not re-evaluated when it changes, so
    // the style is unpolished and polished again, but only on a real change.
    if (property(kActiveProperty).toBool() != active) {
        setProperty(kActiveProperty, active);
        style()->unpolish(this);
        style()->polish(this);
    }
}

void BrushDynamicsButton::refresh_window_availability() {
    if (window_ == nullptr) {
        return;
    }
    QString reason;
    // An unsupported tool takes precedence over a missing tip; when neither applies, the reason
    // stays empty.
    if (!tool_supported_) {
        reason = unsupported_reason_;
    } else if (tip_id_.isEmpty()) {
        reason = tr("No brush tip is active.");
    }
    window_->set_unavailable_reason(reason);
}

// A null entry resets the values to defaults, disables the button and closes the popup. The tool
// window stays open and is given the reason that no tip is active.
void BrushDynamicsButton::set_active_entry(const BrushTipEntry* entry) {
    if (entry == nullptr) {
        if (popup_ != nullptr) {
            popup_->close();
        }
        tip_id_.clear();
        builtin_ = false;
        dynamics_ = BrushDynamics{};
        base_angle_ = 0.0;
        base_roundness_ = 100.0;
        setEnabled(false);
        retranslate();
        refresh_active_indicator();
        reload_open_panels();
        return;
    }
    // Applies only when the same library tip is set again. Coming from a built-in session, the
    // entry is loaded in full even if the ids match.
    if (entry->id == tip_id_ && !builtin_) {
        // The entry may still hold older values than the panel.
        if (edit_pending() || same_values(entry->dynamics, entry->base_angle, entry->base_roundness, dynamics_,
                                          base_angle_, base_roundness_)) {
            return;
        }
    }
    tip_id_ = entry->id;
    preview_spacing_ = entry->spacing;
    dynamics_ = entry->dynamics;
    base_angle_ = entry->base_angle;
    base_roundness_ = entry->base_roundness;
    builtin_ = false;
    setEnabled(true);
    retranslate();
    refresh_active_indicator();
    reload_open_panels();
}

// Serves both built-in brushes, as the square one is told apart by its id. A repeated call for the
// same id is ignored while an edit is pending, so older session values cannot overwrite the panel.
void BrushDynamicsButton::set_round_session(const QString& tip_id, const BrushDynamics& dynamics, double base_angle,
                                            double base_roundness) {
    if (tip_id == tip_id_ && builtin_ &&
        (edit_pending() ||
         same_values(dynamics, base_angle, base_roundness, dynamics_, base_angle_, base_roundness_))) {
        return;
    }
    tip_id_ = tip_id;
    preview_spacing_ = 0.25;
    builtin_ = true;
    dynamics_ = dynamics;
    base_angle_ = base_angle;
    base_roundness_ = base_roundness;
    setEnabled(true);
    retranslate();
    refresh_active_indicator();
    reload_open_panels();
}

void BrushDynamicsButton::set_base_angle(double base_angle) {
    if (tip_id_.isEmpty() || base_angle == base_angle_) {
        return;
    }
    base_angle_ = base_angle;
    // Emits nothing itself, but a waiting signal must carry the new angle, or it would report the
    // one from before this call.
    if (edit_pending()) {
        pending_.base_angle = base_angle;
    }
    refresh_active_indicator();
    reload_open_panels();
}

void BrushDynamicsButton::set_base_shape(double base_angle, double base_roundness, bool emit_edit) {
    if (tip_id_.isEmpty() || (base_angle == base_angle_ && base_roundness == base_roundness_)) {
        return;
    }
    base_angle_ = base_angle;
    base_roundness_ = base_roundness;
    reload_open_panels();
    // schedule_emit refreshes the indicator and rebuilds pending_ from the members, so the steps
    // below are needed only when no edit is to be reported.
    if (emit_edit) {
        schedule_emit();
        return;
    }
    if (edit_pending()) {
        pending_.base_angle = base_angle;
        pending_.base_roundness = base_roundness;
    }
    refresh_active_indicator();
}

// Open panels are not reloaded here; the provider is first asked at the next load_panel.
void BrushDynamicsButton::set_preview_tip_provider(PreviewTipProvider provider) {
    preview_tip_provider_ = std::move(provider);
}

// Kept in a member as well, because the window may not exist yet; open_window hands it over on
// creation.
void BrushDynamicsButton::set_window_key_target(std::function<QWidget*()> target) {
    window_key_target_ = std::move(target);
    if (window_ != nullptr) {
        window_->key_target = window_key_target_;
    }
}

// Affects the tool window's availability only; the button's enabled state depends on the active
// tip.
void BrushDynamicsButton::set_tool_supported(bool supported, const QString& reason) {
    tool_supported_ = supported;
    unsupported_reason_ = supported ? QString() : reason;
    refresh_window_availability();
}

}  // namespace velmor::ui
