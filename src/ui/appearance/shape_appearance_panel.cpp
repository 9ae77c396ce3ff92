/*
 * Drives one tool window whose page is replaced whenever its target no longer matches what the
 * host reports. A change outside the page enters through `sync`, which asks `stale_target` and at
 * most starts the rebuild timer; `rebuild` asks again and hands the target to `build_page`. An
 * edit in the page goes the other way, through `changed` to the host, and `rebase_page` later
 * adopts the new revisions so that the page's own edits do not replace it. `applying_` and the
 * dialog depth hold rebuilds back, and `sync_pending_` remembers a sync that arrived meanwhile.
 */
#include "ui/appearance/shape_appearance_panel.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>

#include <algorithm>

#include "ui/brushes/brush_tool_window.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

const QString kShowHandlesKey = QStringLiteral("shapeAppearance/showGradientHandles");
const QString kHandlesOnStrokeKey = QStringLiteral("shapeAppearance/gradientHandlesOnStroke");
const QString kUserSizedKey = QStringLiteral("shapeAppearance/windowUserSized");
const QString kWindowKey = QStringLiteral("shapeAppearance/window");
constexpr int kIdleMs = 600;
// `rebuild` tries again at this pace as long as something blocks it.
constexpr int kBlockedRetryMs = 100;

[[nodiscard]] QScrollArea* page_scroll(QWidget* page) {
    return page != nullptr ? page->findChild<QScrollArea*>(QStringLiteral("shapeAppearanceScroll")) : nullptr;
}

[[nodiscard]] bool same_double(double a, double b) { return a == b; }  // a NaN never equal

}  // namespace

// The count matters beside the ids: layers {4, 7} with a count of 2 and the same layers with a
// count of 3 are different targets, since a further selected layer cannot be edited.
bool ShapeAppearanceTarget::same_layers_as(const ShapeAppearanceTarget& other) const {
    return session_id == other.session_id && layer_ids == other.layer_ids && selected_count == other.selected_count;
}

bool ShapeAppearanceTarget::same_page_as(const ShapeAppearanceTarget& other) const {
    const DocumentFieldUnits& a = body_options.units;
    const DocumentFieldUnits& b = other.body_options.units;
    return same_layers_as(other) && revisions == other.revisions && a.unit == b.unit && same_double(a.ppi, b.ppi) &&
           same_double(a.width, b.width) && same_double(a.height, b.height) &&
           body_options.foreground == other.body_options.foreground &&
           body_options.background == other.body_options.background;
}

QSize ShapeAppearancePage::sizeHint() const {
    // Both sides start at -1, so a page without a computed size falls back to the layout's hint.
    if (size_hint.width() >= 0 && size_hint.height() >= 0) {
        return size_hint;
    }
    return QWidget::sizeHint();
}

ShapeAppearancePanel::ShapeAppearancePanel(QWidget* parent, ShapeAppearancePanelHost host)
    : QObject(parent), host_(std::move(host)), parent_(parent), rebuild_timer_(this), idle_timer_(this) {
    rebuild_timer_.setSingleShot(true);
    // An interval of zero runs the rebuild on the next pass of the event loop, so several syncs in
    // one pass cost one page.
    rebuild_timer_.setInterval(0);
    connect(&rebuild_timer_, &QTimer::timeout, this, [this] { rebuild(); });
    idle_timer_.setSingleShot(true);
    idle_timer_.setInterval(kIdleMs);
    // A coarse timer may end a run up to 30 ms early.
    idle_timer_.setTimerType(Qt::PreciseTimer);
    // The run itself belongs to the host, so the timeout only asks for its end, and does nothing
    // when no run is left.
    connect(&idle_timer_, &QTimer::timeout, this, [this] {
        if (live_run.has_value() && host_.end_live_run) {
            host_.end_live_run();
        }
    });
    const QSettings settings = app_settings();
    show_gradient_handles_ = settings.value(kShowHandlesKey, true).toBool();
    gradient_handles_on_stroke = settings.value(kHandlesOnStrokeKey, false).toBool();
    remembered_user_sized_ = settings.value(kUserSizedKey, false).toBool();
}

// The window belongs to the parent widget.
ShapeAppearancePanel::~ShapeAppearancePanel() = default;

bool ShapeAppearancePanel::is_open() const { return window_ != nullptr && window_->isVisible(); }

BrushToolWindow* ShapeAppearancePanel::window() const { return window_.data(); }

void ShapeAppearancePanel::open() {
    // The window is made once and then kept through hides. The pointer turns null if the parent
    // deletes it, and the next call makes a new one.
    if (window_ == nullptr) {
        window_ = new BrushToolWindow(QStringLiteral("shapeAppearanceWindow"), tr("Shape Appearance"), kWindowKey,
                                      parent_.data());
        window_->key_target = host_.key_target;
        window_->corner_grip = true;
        window_->installEventFilter(this);
    }
    // While a rebuild is blocked the window still opens, with whatever page it already has, and a
    // pending timer is left to run.
    if (!rebuild_blocked()) {
        rebuild_timer_.stop();
        if (!window_->isVisible()) {
            // A reopened window shows a fresh page even for the same layers.
            page_target_.reset();
        }
        rebuild();
    }
    // The size is fitted after the window opens and after the rebuild, because the hint comes from
    // the page now in the layout.
    window_->open_window(std::nullopt, true);
    size_window_for_page(true);
}

bool ShapeAppearancePanel::rebuild_blocked() const {
    if (applying_ || child_dialog_depth_ > 0 || QApplication::activeModalWidget() != nullptr ||
        QApplication::activePopupWidget() != nullptr) {
        return true;
    }
    // The modal check above misses modeless dialogs, so a visible dialog anywhere below the window
    // blocks as well.
    if (window_ != nullptr) {
        const QList<QDialog*> dialogs = window_->findChildren<QDialog*>();
        return std::any_of(dialogs.begin(), dialogs.end(), [](const QDialog* dialog) { return dialog->isVisible(); });
    }
    return false;
}

// Needs a window, which both callers check. Besides answering, it updates the unavailable notice:
// a reason sets it, and a page that still fits clears it. An empty result means that the present
// page stays, be it for a reason, a missing target, a live run or a match.
std::optional<ShapeAppearanceTarget> ShapeAppearancePanel::stale_target() {
    const QString reason = host_.unavailable_reason ? host_.unavailable_reason() : QString();
    if (!reason.isEmpty()) {
        window_->set_unavailable_reason(reason);
        return std::nullopt;
    }
    std::optional<ShapeAppearanceTarget> target = host_.current_target ? host_.current_target() : std::nullopt;
    if (!target.has_value()) {
        return std::nullopt;
    }
    // A live run on these layers keeps its page.
    if (live_run.has_value() && live_run->session_id == target->session_id &&
        live_run->layer_ids == target->layer_ids) {
        return std::nullopt;
    }
    if (page_ != nullptr && page_target_.has_value() && page_target_->same_page_as(*target)) {
        window_->set_unavailable_reason(QString());
        return std::nullopt;
    }
    return target;
}

void ShapeAppearancePanel::rebuild() {
    if (window_ == nullptr) {
        return;
    }
    if (rebuild_blocked()) {
        // The timer is single shot, so each blocked attempt has to arm the next one.
        rebuild_timer_.start(kBlockedRetryMs);
        return;
    }
    if (std::optional<ShapeAppearanceTarget> target = stale_target()) {
        build_page(std::move(*target));
    }
}

void ShapeAppearancePanel::sync() {
    if (!is_open()) {
        return;
    }
    if (applying_ || child_dialog_depth_ > 0) {
        // The sync is repeated once, by `changed` after the edit or by `end_child_dialog` after
        // the outermost dialog.
        sync_pending_ = true;
        return;
    }
    // The target found here serves only as a test. The rebuild reads it afresh, as the selection
    // may change again before the timer fires.
    if (stale_target().has_value()) {
        schedule_rebuild();
    }
}

void ShapeAppearancePanel::schedule_rebuild() {
    // An active timer is left alone, so a waiting 100 ms retry is not cut short by further syncs.
    if (!rebuild_timer_.isActive()) {
        rebuild_timer_.start(0);
    }
}

// Runs a waiting rebuild at once for a caller that needs the page up to date. If it is blocked,
// the timer stays armed and nothing is lost.
void ShapeAppearancePanel::flush_pending_rebuild() {
    if (rebuild_timer_.isActive() && !rebuild_blocked()) {
        rebuild_timer_.stop();
        rebuild();
    }
}

void ShapeAppearancePanel::build_page(ShapeAppearanceTarget target) {
    // The scroll position must be read before the old page is replaced; it is put back on the new
    // page below.
    QScrollArea* old_scroll = page_scroll(page_);
    const int scroll_value = old_scroll != nullptr ? old_scroll->verticalScrollBar()->value() : 0;
    const bool was_visible = window_->isVisible();
    // Painting stays off until the end of the method, so the half-built page and the size steps
    // are not shown.
    window_->setUpdatesEnabled(false);
    auto* page = new ShapeAppearancePage(window_);
    page->setObjectName(QStringLiteral("shapeAppearanceBody"));

    // The target keeps copies of what `same_page_as` compares.
    ShapeAppearanceBodyOptions options = std::move(target.body_options);
    target.body_options = ShapeAppearanceBodyOptions{};
    target.body_options.foreground = options.foreground;
    target.body_options.background = options.background;
    target.body_options.units = options.units;

    options.mode = 1;
    options.gradient_handles_shown = show_gradient_handles_;
    options.gradient_handles_on_stroke = gradient_handles_on_stroke;
    const QPointer<QWidget> guarded(page);
    // Callables of a replaced page do nothing.
    const auto current = [this, guarded] { return guarded != nullptr && guarded == page_; };
    options.on_change = [this, current](const ShapeAppearanceSettings& settings) {
        if (current()) {
            changed(settings);
        }
    };
    options.on_gradient_handles = [this, current](bool show, bool on_stroke) {
        if (current()) {
            set_gradient_handles(show, on_stroke);
        }
    };
    options.run_child_dialog = [this, current](const std::function<bool()>& job) {
        if (!current()) {
            return;
        }
        // Without a host hook the job runs directly, and nothing here raises the dialog depth for
        // it.
        if (host_.run_child_dialog) {
            host_.run_child_dialog(job);
        } else {
            (void)job();
        }
    };

    // The page's callables test it against the new page; set it first.
    QWidget* const old_page = page_;
    page_ = page;
    page_target_ = std::move(target);
    // The context must point into the stored member: the parameter `target` ends with this call,
    // while the page lives on.
    options.context = &page_target_->context;
    body_ = build_shape_appearance_body(*page, *window_, std::move(options));

    int chrome = 0;
    if (QLayout* layout = window_->layout()) {
        layout->activate();
        // The old page is still in the layout here, so its height is taken off to leave that of
        // everything around it. A window hint of 640 with an old page of 560 gives 80. Without an
        // old page the whole hint counts.
        chrome = layout->sizeHint().height() - (old_page != nullptr ? old_page->sizeHint().height() : 0);
    }
    chrome = std::max(chrome, 0);
    const QScreen* screen = window_->screen() != nullptr ? window_->screen() : QGuiApplication::primaryScreen();
    page->size_hint = body_.preferred_size(screen, chrome);
    page->updateGeometry();
    if (auto* title = window_->findChild<QLabel*>(QStringLiteral("dialogChromeTitleLabel"))) {
        title->setText(window_->windowTitle());
    }
    window_->replace_body(page);
    window_->set_unavailable_reason(QString());
    if (QScrollArea* scroll = page_scroll(page)) {
        // The scroll range exists only once the new page has its geometry.
        window_->layout()->activate();
        page->layout()->activate();
        // The scroll bar limits the value to its range, so a shorter page ends up at its bottom.
        scroll->verticalScrollBar()->setValue(scroll_value);
    }
    // A hidden window is left to `open`, which sizes it once it is shown.
    if (was_visible) {
        size_window_for_page(false);
    }
    window_->setUpdatesEnabled(true);
}

void ShapeAppearancePanel::size_window_for_page(bool fit) {
    if (window_ == nullptr || page_ == nullptr || window_->layout() == nullptr) {
        return;
    }
    window_->layout()->activate();
    const QSize hint = window_->layout()->sizeHint();
    const bool user_sized = window_user_sized();
    // A size the user chose only grows to fit a larger page.
    const QSize size = fit && !user_sized ? hint : window_->size().expandedTo(hint);
    if (size != window_->size()) {
        window_->resize(size);
    }
    if (!user_sized) {
        // The size is read back from the window, which may not have taken the requested one.
        // `window_user_sized` compares against it later.
        window_->setProperty(kShapeAppearanceAutoSizeProperty, window_->size());
    }
}

bool ShapeAppearancePanel::window_user_sized() const {
    if (window_ != nullptr) {
        // An unset property reads as an invalid size of -1 x -1, and then the remembered answer
        // counts. After an automatic 360 x 620, a window found at 400 x 620 was sized by the user.
        const QSize automatic = window_->property(kShapeAppearanceAutoSizeProperty).toSize();
        if (automatic.width() >= 0 && automatic.height() >= 0) {
            return window_->size() != automatic;
        }
    }
    return remembered_user_sized_;
}

void ShapeAppearancePanel::hide_for_shutdown() {
    rebuild_timer_.stop();
    idle_timer_.stop();
    if (window_ != nullptr) {
        window_->hide_for_shutdown();
    }
}

bool ShapeAppearancePanel::page_targets(std::int64_t session_id, const std::vector<std::uint64_t>& layer_ids) const {
    // The ids are compared in order, so the same layers listed differently do not match.
    return page_ != nullptr && page_target_.has_value() && page_target_->session_id == session_id &&
           page_target_->layer_ids == layer_ids;
}

ShapeAppearanceSettings ShapeAppearancePanel::page_settings() const {
    if (page_ != nullptr && body_.current_settings) {
        return body_.current_settings();
    }
    return ShapeAppearanceSettings{};
}

// Starting a running timer restarts it, so each call moves the end of the run to a full 600 ms
// from now.
void ShapeAppearancePanel::restart_idle_timer() { idle_timer_.start(kIdleMs); }

void ShapeAppearancePanel::show_unavailable(const QString& reason) {
    if (window_ != nullptr) {
        window_->set_unavailable_reason(reason);
    }
}

void ShapeAppearancePanel::changed(const ShapeAppearanceSettings& settings) {
    // A preview takes the change alone. During a child dialog without a preview the change is
    // dropped, so it cannot reach the document behind the dialog.
    if (child_preview_) {
        child_preview_(settings);
        return;
    }
    if (child_dialog_depth_ > 0 || !host_.apply_live_edit) {
        return;
    }
    const ShapeAppearanceSettings copy = settings;
    // The flag covers the host call, during which document changes may come back as syncs. They
    // are only noted, and the page being edited is not replaced under its own signal.
    applying_ = true;
    host_.apply_live_edit(copy);
    applying_ = false;
    if (sync_pending_) {
        // Cleared before the call because `sync` may set it again.
        sync_pending_ = false;
        sync();
    }
}

// Makes the layers as they now stand the base of further edits without building a new page. It
// needs a page, its target and a body that can rebase; otherwise nothing happens.
void ShapeAppearancePanel::rebase_page() {
    if (page_ == nullptr || !page_target_.has_value() || !body_.rebase_targets) {
        return;
    }
    std::optional<ShapeAppearanceTarget> target;
    const QString reason = host_.unavailable_reason ? host_.unavailable_reason() : QString();
    if (reason.isEmpty() && host_.current_target) {
        target = host_.current_target();
    }
    if (target.has_value() && target->same_layers_as(*page_target_) &&
        target->context.layer_settings.size() == page_target_->context.layer_settings.size()) {
        body_.rebase_targets(target->context.layer_settings);
        // Only the revisions are taken over, so the next sync finds the page current. Changed
        // units or colours still differ and lead to a rebuild.
        page_target_->revisions = std::move(target->revisions);
        return;
    }
    // A page without a target counts as stale, which makes the rebuild certain to replace it once
    // a target is available.
    page_target_.reset();
    if (is_open() && !rebuild_timer_.isActive()) {
        rebuild_timer_.start(0);
    }
}

void ShapeAppearancePanel::run_finished() {
    idle_timer_.stop();
    rebase_page();
}

bool ShapeAppearancePanel::gradient_handles_wanted() const { return show_gradient_handles_ && is_open(); }

void ShapeAppearancePanel::set_gradient_handles(bool show, bool on_stroke) {
    // Unchanged values stop here, so neither the settings are written nor the host called for
    // nothing.
    if (show == show_gradient_handles_ && on_stroke == gradient_handles_on_stroke) {
        return;
    }
    show_gradient_handles_ = show;
    gradient_handles_on_stroke = on_stroke;
    QSettings settings = app_settings();
    settings.setValue(kShowHandlesKey, show);
    settings.setValue(kHandlesOnStrokeKey, on_stroke);
    if (host_.sync_gradient_handles) {
        host_.sync_gradient_handles();
    }
}

void ShapeAppearancePanel::begin_child_dialog() { ++child_dialog_depth_; }

void ShapeAppearancePanel::set_child_preview(std::function<void(const ShapeAppearanceSettings&)> preview) {
    child_preview_ = std::move(preview);
}

void ShapeAppearancePanel::end_child_dialog() {
    child_preview_ = nullptr;
    const int depth = child_dialog_depth_;
    // Dialogs may nest: an end at depth 2 leaves 1 and does not rebase. An end without a begin
    // stays at 0.
    child_dialog_depth_ = std::max(depth - 1, 0);
    // Only the end of the outermost dialog rebases.
    if (depth <= 1) {
        // Rebasing comes before the held sync, which would otherwise compare old revisions and
        // replace the page.
        rebase_page();
        if (sync_pending_) {
            sync_pending_ = false;
            sync();
        }
    }
}

bool ShapeAppearancePanel::eventFilter(QObject* watched, QEvent* event) {
    // Only the window's own shows and hides, told by its type first: its
    // teardown sends events too, once it no longer is a BrushToolWindow.
    const bool shown_or_hidden = event->type() == QEvent::Show || event->type() == QEvent::Hide;
    auto* window = shown_or_hidden ? dynamic_cast<BrushToolWindow*>(watched) : nullptr;
    if (window != nullptr && window == window_) {
        if (event->type() == QEvent::Hide) {
            // Read at every hide, while the window still has its size, and stored so that the next
            // start knows whether to fit the window.
            remembered_user_sized_ = window_user_sized();
            QSettings settings = app_settings();
            settings.setValue(kUserSizedKey, remembered_user_sized_);
        }
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && host_.sync_gradient_handles) {
            // The host is told after the event has been dealt with. Naming the panel as context
            // drops the call if the panel is destroyed first, and the hook is tested again when it
            // runs.
            QTimer::singleShot(0, this, [this] {
                if (host_.sync_gradient_handles) {
                    host_.sync_gradient_handles();
                }
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace velmor::ui
