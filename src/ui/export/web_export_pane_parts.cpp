/*
 * Supplies the widgets and helpers of the export preview panes. The main part is the scaled
 * picture cache: a draw that finds no copy records a request and paints the full picture, a worker
 * scales it, and the result is queued back to the application's thread, where it is stored and a
 * repaint is asked for. One job runs at a time, and the newest waiting request follows it. The
 * rest are small widgets and a one-time Show filter that work on their own.
 */
#include "ui/export/web_export_pane_parts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMetaObject>
#include <QPainter>

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "ui/shell/background_workers.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

// Held by shared pointer so that a finishing job can still clear the running flag after the cache
// is gone. The requested key and size remember the last request, which keeps repeated paints from
// asking again; the size of -1 by -1 matches no real target.
struct ScaledImageCache::State {
    bool running = false;
    qint64 requested_key = 0;
    QSize requested_size{-1, -1};
    std::optional<std::pair<QImage, QSize>> pending;
};

ScaledImageCache::ScaledImageCache(QWidget* owner) : owner_(owner), state_(std::make_shared<State>()) {}

bool ScaledImageCache::scaling() const { return state_->running; }

void ScaledImageCache::draw(QPainter& painter, const QRectF& clip, const QRectF& displayed, QSize target,
                            bool smooth) {
    if (source_.isNull() || clip.width() <= 0.0 || clip.height() <= 0.0) {
        return;
    }
    const QImage* chosen = &source_;
    // Only pictures wider than the target get a smooth copy; enlarging is left to the painter.
    if (target.width() > 0 && target.height() > 0 && source_.width() > target.width()) {
        // Copies are kept for one target size only, so a zoom or resize empties the cache.
        if (target != scaled_size_) {
            scaled_.clear();
            order_.clear();
            scaled_size_ = target;
        }
        const qint64 key = source_.cacheKey();
        const auto found = scaled_.find(key);
        if (found != scaled_.end()) {
            chosen = &found->second;
        } else if (state_->requested_key != key || state_->requested_size != target) {
            state_->requested_key = key;
            state_->requested_size = target;
            // Replaces a request that is still waiting, so outdated sizes are never scaled.
            state_->pending.emplace(source_, target);
            if (!state_->running) {
                start();
            }
        }
    }
    painter.save();
    painter.setClipRect(clip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.drawImage(displayed, *chosen, QRectF(QPointF(0, 0), QSizeF(chosen->size())));
    painter.restore();
}

void ScaledImageCache::start() {
    if (!state_->pending.has_value()) {
        return;
    }
    QImage image = std::move(state_->pending->first);
    const QSize size = state_->pending->second;
    state_->pending.reset();
    state_->running = true;
    const std::shared_ptr<State> state = state_;
    const QPointer<QWidget> owner(owner_);
    // The bare pointer is used only after the owner check below, which is enough because the cache
    // lives inside its owner.
    ScaledImageCache* cache = this;
    const QPointer<QCoreApplication> application(QCoreApplication::instance());
    const auto hand_back = [state, owner, cache](qint64 key, QImage scaled) {
        state->running = false;
        if (owner.isNull()) {
            return;
        }
        // A copy made for a target that has since changed is dropped here.
        if (scaled.size() == cache->scaled_size_ && !cache->scaled_.contains(key)) {
            cache->scaled_.emplace(key, std::move(scaled));
            cache->order_.push_back(key);
            // Drops the copies stored longest ago, however recently they were drawn.
            while (cache->order_.size() > kMaxCopies) {
                cache->scaled_.erase(cache->order_.front());
                cache->order_.pop_front();
            }
            owner->update();
        }
        cache->start();
    };
    try {
        run_tracked_background_worker([image = std::move(image), size, application, hand_back] {
            // Image copies share their data and cache key, so this is the key that draw looks up.
            const qint64 key = image.cacheKey();
            QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (application.isNull()) {
                return;
            }
            QMetaObject::invokeMethod(
                application.data(), [hand_back, key, scaled = std::move(scaled)] { hand_back(key, scaled); },
                Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread: the picture stays painter-scaled, and a later draw asks again.
        state_->running = false;
        // Forgetting the size makes the next draw see a new request instead of one already made.
        state_->requested_size = QSize(-1, -1);
    }
}

PaletteSwatches::PaletteSwatches(QWidget* parent) : QWidget(parent) { set_colors({}); }

void PaletteSwatches::set_colors(std::vector<std::uint32_t> colors) {
    colors_ = std::move(colors);
    setProperty("webExportPaletteCount", static_cast<int>(colors_.size()));
    // Rounds up to whole rows: 33 colours give 64 / 32 = 2 rows and a height of 21, and an empty
    // palette keeps one row.
    const int rows = std::max(1, static_cast<int>((colors_.size() + 31) / 32));
    setFixedHeight(rows * 9 + 3);
    update();
}

// 32 columns of 9 pixels, plus 2 on the left and 1 for the right border, make 291.
QSize PaletteSwatches::sizeHint() const { return {291, height()}; }

void PaletteSwatches::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ThemePalette& palette = theme();
    painter.fillRect(rect(), palette.field_bg);
    painter.setPen(palette.group_box_border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, width() - 1, height() - 1);
    for (std::size_t index = 0; index < colors_.size(); ++index) {
        const int column = static_cast<int>(index % 32);
        const int row = static_cast<int>(index / 32);
        painter.fillRect(2 + 9 * column, 2 + 9 * row, 8, 8, QColor::fromRgb(colors_[index] | 0xFF000000U));
    }
}

WidePushButton::WidePushButton(const QString& text, QString alternate_text, QWidget* parent)
    : QPushButton(text, parent), alternate_text_(std::move(alternate_text)) {}

QSize WidePushButton::sizeHint() const { return widened(QPushButton::sizeHint()); }

QSize WidePushButton::minimumSizeHint() const {
    // The base's minimum may already be built on the widened sizeHint; widen once only.
    QSize hint = widened(QPushButton::minimumSizeHint());
    hint.setWidth(std::min(hint.width(), sizeHint().width()));
    return hint;
}

// Adds only the difference between the two labels: with texts 30 and 42 pixels wide the hint grows
// by 12, and with the longer one showing it stays as it is.
QSize WidePushButton::widened(QSize hint) const {
    const QFontMetrics metrics(font());
    const int alternate = metrics.horizontalAdvance(alternate_text_);
    const int current = metrics.horizontalAdvance(text());
    if (alternate > current) {
        hint.setWidth(hint.width() + alternate - current);
    }
    return hint;
}

OnFirstShow::OnFirstShow(std::function<void()> callback, QObject* parent)
    : QObject(parent), callback_(std::move(callback)) {}

bool OnFirstShow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && callback_) {
        const std::function<void()> callback = std::move(callback_);
        // Cleared before the call, so a Show caused by the callback itself cannot run it twice.
        callback_ = nullptr;
        watched->removeEventFilter(this);
        callback();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace velmor::ui
