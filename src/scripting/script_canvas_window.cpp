/*
 * Gives a script a window of its own: a non-modal dialog showing an off-screen image that the
 * script draws on and whose input it hears through callbacks. Drawing calls change only the image;
 * it reaches the screen when the script presents it, after a frame callback succeeds, or when the
 * widget is painted for another reason. An event filter on the dialog and its surface widget
 * passes mouse and key events to the script straight away, while moves, resizes and wheel turns
 * are gathered and delivered by a timer. Frames come from a second timer, which is started again
 * only after the callback has returned. Once the script state is released, callbacks are dropped
 * and events pass through untouched.
 */
#include "scripting/script_canvas_window.h"

#include <QDialog>
#include <QGuiApplication>
#include <QJSEngine>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/model/document.h"
#include "scripting/objects/script_app_object.h"
#include "scripting/objects/script_layer_object.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/script_engine_host.h"
#include "scripting/script_member_barrier.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Used by both timers: the least wait before the next frame, and the time over which moves,
// resizes and wheel turns are gathered into one delivery.
constexpr int kFrameIntervalMs = 16;
// The side limits, in pixels, hold for resizable windows, both as widget limits and when the
// surface is made to follow the widget.
constexpr int kSmallestSide = 64;
constexpr int kLargestSide = 4096;
// Keeps coordinates from a script well inside the range of int before they are converted.
constexpr double kFarthestMove = 1000000.0;

// Shows the window's surface unscaled at its top-left corner.
class SurfaceWidget : public QWidget {
public:
    SurfaceWidget(const ScriptCanvasWindow& window, QWidget* parent) : QWidget(parent), window_(window) {}

    // The layout takes the dialog's first size from this, so the surface has to exist before the
    // widget is laid out.
    [[nodiscard]] QSize sizeHint() const override { return window_.surface().size(); }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), window_.surface());
    }

private:
    const ScriptCanvasWindow& window_;
};

// A new QImage has undefined contents, so it is filled with opaque black. The format has four
// bytes per pixel, which the row copies in follow_surface_widget_size rely on.
QImage black_surface(QSize size) {
    QImage surface(size, QImage::Format_RGBA8888);
    surface.fill(QColor(0, 0, 0, 255));
    return surface;
}

}  // namespace

// ---- Graphics.

ScriptCanvasGraphics::ScriptCanvasGraphics(ScriptCanvasWindow& window) : QObject(&window), window_(window) {}

// Replaces each pixel, alpha included, where fillRect blends: a fully transparent colour empties
// the surface here but changes nothing there.
void ScriptCanvasGraphics::clear(const QString& color) { window_.surface().fill(QColor(color)); }

// Like the other drawing methods, it opens a painter that ends on return, so none is still active
// on the surface when a resize replaces the image.
void ScriptCanvasGraphics::fillRect(double x, double y, double width, double height, const QString& color) {
    QPainter painter(&window_.surface());
    painter.fillRect(QRectF(x, y, width, height), QColor(color));
}

// The pen is centred on the rectangle's edge, so half of lineWidth falls outside it: with x = 10
// and lineWidth = 4 the left side covers about 8 to 12.
void ScriptCanvasGraphics::strokeRect(double x, double y, double width, double height, const QString& color,
                                      double lineWidth) {
    QPainter painter(&window_.surface());
    painter.setPen(QPen(QColor(color), lineWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(x, y, width, height));
}

void ScriptCanvasGraphics::line(double x1, double y1, double x2, double y2, const QString& color, double lineWidth) {
    QPainter painter(&window_.surface());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(color), lineWidth, Qt::SolidLine));
    painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

// A filled circle has no outline and ignores lineWidth; an unfilled one reaches half of lineWidth
// beyond the radius.
void ScriptCanvasGraphics::circle(double centerX, double centerY, double radius, const QString& color, bool filled,
                                  double lineWidth) {
    QPainter painter(&window_.surface());
    painter.setRenderHint(QPainter::Antialiasing);
    if (filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(color));
    } else {
        painter.setPen(QPen(QColor(color), lineWidth, Qt::SolidLine));
        painter.setBrush(Qt::NoBrush);
    }
    // The ellipse is given by its bounding square: centre (50, 40) with radius 10 becomes a 20 by
    // 20 square at (40, 30).
    painter.drawEllipse(QRectF(centerX - radius, centerY - radius, 2.0 * radius, 2.0 * radius));
}

// The point is the left end of the text's baseline, not its top-left corner, so text drawn at y =
// 0 lies mostly above the surface.
void ScriptCanvasGraphics::text(double x, double y, const QString& value, const QString& color, double sizePt) {
    QPainter painter(&window_.surface());
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter.font();
    // Qt accepts only point sizes above zero, so a size of 0 or less is drawn at 1.
    font.setPointSizeF(std::max(sizePt, 1.0));
    painter.setFont(font);
    painter.setPen(QColor(color));
    painter.drawText(QPointF(x, y), value);
}

// Takes either a layer object or a plain object with width, height and data, copies the pixels
// into an image and blends that onto the surface. A layer that is gone raises a script error;
// input of an unfitting shape or format draws nothing.
void ScriptCanvasGraphics::drawImage(const QJSValue& source, double x, double y) {
    QImage image;
    if (auto* layer_object = qobject_cast<ScriptLayerObject*>(source.toQObject())) {
        ScriptEngineHost& host = window_.host();
        // The layer object carries ids, so document and layer are looked up on every call and a
        // layer deleted in the meantime is noticed here.
        const Document* document = script_objects::session_document_const(host, layer_object->session_id());
        const Layer* layer = document != nullptr ? document->find_layer(layer_object->layer_id()) : nullptr;
        if (layer == nullptr) {
            host.throw_js_error(QStringLiteral("The layer no longer exists."));
            return;
        }
        const PixelBuffer& pixels = layer->pixels();
        // The rows are copied as they are into an RGBA image, so only layers with four 8-bit
        // channels can be drawn.
        if (pixels.empty() || pixels.format().channel_count != 4 || pixels.format().depth != BitDepth::u8) {
            return;
        }
        image = QImage(pixels.width(), pixels.height(), QImage::Format_RGBA8888);
        for (int row = 0; row < pixels.height(); ++row) {
            std::memcpy(image.scanLine(row), pixels.row(row).data(), pixels.stride_bytes());
        }
    } else if (source.isObject()) {
        const int width = source.property(QStringLiteral("width")).toInt();
        const int height = source.property(QStringLiteral("height")).toInt();
        const QByteArray bytes = qjsvalue_cast<QByteArray>(source.property(QStringLiteral("data")));
        // The byte count must match exactly, as the copy below reads height rows of width * 4
        // bytes: a 2 by 3 image needs 24. The product is taken in 64 bits because 40000 * 40000 *
        // 4 does not fit in an int.
        if (width <= 0 || height <= 0 ||
            static_cast<qint64>(bytes.size()) != static_cast<qint64>(width) * height * 4) {
            return;
        }
        image = QImage(width, height, QImage::Format_RGBA8888);
        const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
        for (int row = 0; row < height; ++row) {
            std::memcpy(image.scanLine(row), bytes.constData() + static_cast<qsizetype>(row_bytes) * row, row_bytes);
        }
    } else {
        return;
    }
    QPainter painter(&window_.surface());
    painter.drawImage(QPointF(x, y), image);
}

// ---- The window.

ScriptCanvasWindow::ScriptCanvasWindow(ScriptEngineHost& host, const ScriptCanvasOptions& options)
    : host_(host), options_(options) {
    // Comes before the widget is made, since the widget's size hint and fixed size are read from
    // the surface.
    surface_ = black_surface(QSize(options_.width, options_.height));
    last_notified_size_ = surface_.size();
    graphics_ = new_script_object<ScriptCanvasGraphics>(*this);
    // The window is the parent of the graphics object; C++ ownership keeps the engine's garbage
    // collector from deleting it once a script drops its reference.
    QJSEngine::setObjectOwnership(graphics_, QJSEngine::CppOwnership);

    auto* dialog = new QDialog(&host_.window());
    dialog_ = dialog;
    dialog->setObjectName(QStringLiteral("scriptCanvasWindowDialog"));
    dialog->setWindowTitle(options_.title);
    // Closing only hides the dialog, so the pointer stays usable in handle_closed; the destructor
    // disposes of it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // A fixed window is held at the layout's size hint, which comes from the surface widget's
    // fixed size.
    layout->setSizeConstraint(options_.resizable ? QLayout::SetDefaultConstraint : QLayout::SetFixedSize);

    surface_widget_ = new SurfaceWidget(*this, dialog);
    surface_widget_->setObjectName(QStringLiteral("scriptCanvasSurface"));
    surface_widget_->setFocusPolicy(Qt::StrongFocus);
    surface_widget_->setMouseTracking(true);
    if (options_.resizable) {
        surface_widget_->setMinimumSize(kSmallestSide, kSmallestSide);
        surface_widget_->setMaximumSize(kLargestSide, kLargestSide);
        surface_widget_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
        surface_widget_->setFixedSize(surface_.size());
    }
    layout->addWidget(surface_widget_);
    if (options_.resizable) {
        dialog->resize(dialog->sizeHint());
    }

    // Both are watched, as keys may arrive at either one, while moves are taken from the dialog
    // and mouse, wheel and resize events from the surface.
    dialog->installEventFilter(this);
    surface_widget_->installEventFilter(this);
    connect(dialog, &QDialog::finished, this, [this] { handle_closed(); });

    notification_timer_.setSingleShot(true);
    notification_timer_.setInterval(kFrameIntervalMs);
    connect(&notification_timer_, &QTimer::timeout, this, [this] { deliver_notifications(); });
    frame_timer_.setSingleShot(true);
    frame_timer_.setInterval(kFrameIntervalMs);
    connect(&frame_timer_, &QTimer::timeout, this, [this] { fire_frame(); });

    keep_dialog_above_parent_window(*dialog);
    dialog->setModal(false);
    place_initial_position();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    surface_widget_->setFocus();

    // Runs once control is back in the event loop, after the dialog has been shown. Until then
    // position_settled_ is false, so moves made while opening are neither reported to the script
    // nor saved.
    QTimer::singleShot(0, this, [this] {
        if (dialog_ == nullptr || !dialog_->isVisible()) {
            return;
        }
        // Set only when the dialog was placed explicitly; a position chosen by the system is left
        // alone.
        if (dialog_->testAttribute(Qt::WA_Moved)) {
            dialog_->move(on_screen_position(dialog_->pos()));
        }
        // Makes the opening position the starting point for comparison, so that it is not itself
        // delivered as a move.
        last_notified_position_ = dialog_->pos();
        position_settled_ = true;
    });
}

ScriptCanvasWindow::~ScriptCanvasWindow() {
    if (dialog_ != nullptr) {
        // deleteLater leaves the dialog alive until the event loop runs again, so the filters come
        // off first and no event reaches a window being destroyed. The main window is the dialog's
        // parent and may have deleted it already, hence the null checks.
        dialog_->removeEventFilter(this);
        if (surface_widget_ != nullptr) {
            surface_widget_->removeEventFilter(this);
        }
        dialog_->deleteLater();
    }
}

// Rejecting the dialog emits finished, which leads to handle_closed; a second call finds it hidden
// and does nothing.
void ScriptCanvasWindow::close() {
    if (dialog_ != nullptr && dialog_->isVisible()) {
        dialog_->reject();
    }
}

// NaN and infinities are ignored. Others are clamped before the conversion, since turning a double
// outside int's range into an int is undefined: 1e12 becomes 1000000 and is then brought on
// screen.
void ScriptCanvasWindow::moveTo(double x, double y) {
    if (dialog_ == nullptr || !std::isfinite(x) || !std::isfinite(y)) {
        return;
    }
    const QPoint point(static_cast<int>(std::round(std::clamp(x, -kFarthestMove, kFarthestMove))),
                       static_cast<int>(std::round(std::clamp(y, -kFarthestMove, kFarthestMove))));
    dialog_->move(on_screen_position(point));
}

void ScriptCanvasWindow::present() { repaint_surface(); }

// Names are stored in lower case, so "a" and "A" ask about the same key.
bool ScriptCanvasWindow::isKeyDown(const QString& key) const { return pressed_keys_.contains(key.toLower()); }

bool ScriptCanvasWindow::is_open() const { return dialog_ != nullptr && dialog_->isVisible(); }

int ScriptCanvasWindow::window_x() const { return dialog_ != nullptr ? dialog_->pos().x() : 0; }

int ScriptCanvasWindow::window_y() const { return dialog_ != nullptr ? dialog_->pos().y() : 0; }

QString ScriptCanvasWindow::screen_name() const {
    return dialog_ != nullptr && dialog_->screen() != nullptr ? dialog_->screen()->name() : QString();
}

QJSValue ScriptCanvasWindow::graphics() const {
    QJSEngine* engine = host_.engine();
    return engine != nullptr ? engine->newQObject(graphics_) : QJSValue();
}

QPoint ScriptCanvasWindow::on_screen_position(QPoint point) const {
    return dialog_ != nullptr ? keep_dialog_position_on_screen(*dialog_, point) : point;
}

// repaint() paints at once, where update() would wait for the event loop, so a script that draws
// in a long loop can still show its progress.
void ScriptCanvasWindow::repaint_surface() {
    if (surface_widget_ != nullptr && dialog_ != nullptr) {
        surface_widget_->repaint();
    }
}

bool ScriptCanvasWindow::call(Callback which, const QJSValueList& arguments) {
    // Copied: the callback may replace itself while it runs.
    const QJSValue function = callbacks_[which];
    return host_.call_script_callback(function, arguments);
}

// Setting last_frame_ms_ to 0 marks the next frame as a first one, so a new callback is given 16
// ms rather than the time since an earlier callback last ran. A value that is not callable stops
// the frames.
void ScriptCanvasWindow::set_on_frame(const QJSValue& value) {
    callbacks_[kFrame] = value;
    if (value.isCallable() && is_open()) {
        last_frame_ms_ = 0;
        frame_timer_.start();
    } else {
        frame_timer_.stop();
    }
}

void ScriptCanvasWindow::fire_frame() {
    if (!is_open() || !callable(kFrame)) {
        frame_timer_.stop();
        return;
    }
    if (!frame_clock_.isValid()) {
        frame_clock_.start();
    }
    // A clock that has just started may read 0; the first frame after it still gets its 16 ms.
    const qint64 now = std::max<qint64>(frame_clock_.elapsed(), 1);
    // Zero stands for "no frame yet", which is why now is kept at 1 or more. If the first frame
    // reads 0, now is 1 and dt is 16; a second one at 18 gets 17.
    const qint64 dt = last_frame_ms_ == 0 ? kFrameIntervalMs : now - last_frame_ms_;
    // Stored before the call, so that a callback which sets a new frame function keeps the reset
    // to 0 made there.
    last_frame_ms_ = now;
    if (call(kFrame, {QJSValue(static_cast<double>(dt))})) {
        repaint_surface();
    }
    // Asked again because the callback may have closed the window or removed itself. Starting the
    // single-shot timer only now means slow callbacks do not pile up: one that takes 30 ms is
    // followed by the next about 46 ms after it began.
    if (is_open() && callable(kFrame)) {
        frame_timer_.start();
    }
}

// Portable text does not depend on the user's language, so scripts see the same names everywhere.
// Modifiers held with the key are not part of the name.
QString ScriptCanvasWindow::key_name(int key) {
    if (key == 0 || key == Qt::Key_unknown) {
        return {};
    }
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

bool ScriptCanvasWindow::eventFilter(QObject* watched, QEvent* event) {
    if (released_) {
        return QObject::eventFilter(watched, event);
    }
    const bool on_surface = watched == surface_widget_;
    const bool on_dialog = watched == dialog_.data();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        if (!on_surface) {
            break;
        }
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Callback which = event->type() == QEvent::MouseButtonPress     ? kMouseDown
                               : event->type() == QEvent::MouseButtonRelease ? kMouseUp
                                                                             : kMouseMove;
        if (callable(which)) {
            // A move reports all buttons held as a bit mask, so left and right together give 3; a
            // press or release reports just the button that changed.
            const int buttons = which == kMouseMove ? static_cast<int>(mouse->buttons().toInt())
                                                    : static_cast<int>(mouse->button());
            call(which, {QJSValue(mouse->position().x()), QJSValue(mouse->position().y()), QJSValue(buttons)});
        }
        break;
    }
    case QEvent::ShortcutOverride:
        // The editor's shortcuts are application-wide; while the window has
        // the keyboard its keys go to the script instead.
        if (on_surface || on_dialog) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (!on_surface && !on_dialog) {
            break;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        const QString name = key_name(key->key());
        // Auto-repeat is swallowed, so holding a key gives one key-down and one key-up.
        if (key->isAutoRepeat() || name.isEmpty()) {
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            // The set is changed before the callback in both branches, so isKeyDown called from
            // inside it already gives the new state.
            pressed_keys_.insert(name.toLower());
            if (callable(kKeyDown)) {
                call(kKeyDown, {QJSValue(name)});
            }
        } else {
            pressed_keys_.remove(name.toLower());
            if (callable(kKeyUp)) {
                call(kKeyUp, {QJSValue(name)});
            }
        }
        // Consumed even without a callback, which also keeps Escape from reaching QDialog and
        // closing the window.
        return true;
    }
    case QEvent::Move:
        if (on_dialog && position_settled_) {
            // The signal goes out for each move event, while the script's move callback waits for
            // the timer and gets only the latest position.
            emit windowMoved();
            schedule_notifications();
        }
        break;
    case QEvent::Resize:
        if (on_surface && options_.resizable) {
            follow_surface_widget_size(static_cast<QResizeEvent*>(event)->size());
        }
        break;
    case QEvent::Wheel: {
        if (!on_surface) {
            break;
        }
        auto* wheel = static_cast<QWheelEvent*>(event);
        wheel->accept();
        double dx = 0.0;
        double dy = 0.0;
        // Qt counts 120 units of angle to one wheel notch, so an angle delta of -240 gives dy =
        // -2. Devices that report only pixels get one step per 50, so 25 pixels make 0.5.
        if (!wheel->angleDelta().isNull()) {
            dx = wheel->angleDelta().x() / 120.0;
            dy = wheel->angleDelta().y() / 120.0;
        } else {
            dx = wheel->pixelDelta().x() / 50.0;
            dy = wheel->pixelDelta().y() / 50.0;
        }
        if (dx != 0.0 || dy != 0.0) {
            // Steps add up until delivery, but the pointer position is that of the last event.
            wheel_x_ = wheel->position().x();
            wheel_y_ = wheel->position().y();
            wheel_dx_ += dx;
            wheel_dy_ += dy;
            wheel_pending_ = true;
            schedule_notifications();
        }
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Replaces the surface by one of the widget's size, keeping the old pixels at the top left and
// leaving new area black. Going from 300 by 200 to 400 by 150 copies 150 rows of 1200 bytes. The
// surface changes at once; the script's resize callback follows with the timer.
void ScriptCanvasWindow::follow_surface_widget_size(QSize size) {
    const QSize limited(std::clamp(size.width(), kSmallestSide, kLargestSide),
                        std::clamp(size.height(), kSmallestSide, kLargestSide));
    if (limited == surface_.size()) {
        return;
    }
    QImage grown = black_surface(limited);
    const int rows = std::min(grown.height(), surface_.height());
    const std::size_t row_bytes = static_cast<std::size_t>(std::min(grown.width(), surface_.width())) * 4;
    for (int row = 0; row < rows; ++row) {
        std::memcpy(grown.scanLine(row), surface_.constScanLine(row), row_bytes);
    }
    surface_ = std::move(grown);
    emit surfaceSizeChanged();
    if (!released_ && !notification_timer_.isActive()) {
        notification_timer_.start();
    }
}

void ScriptCanvasWindow::schedule_notifications() {
    // A running timer is not started again: that would restart its interval, and a steady stream
    // of events could put off delivery without end.
    if (!released_ && !notification_timer_.isActive()) {
        notification_timer_.start();
    }
}

// Delivers a resize, then a move, then wheel steps, each at most once per run. Window state is
// tested again before each, because the callback before it may have closed or released the window;
// a call that fails ends the run.
void ScriptCanvasWindow::deliver_notifications() {
    if (released_ || !is_open()) {
        return;
    }
    // Nothing is lost by waiting, since what is pending stays in the members until the host can
    // take a callback.
    if (!host_.script_callback_ready()) {
        notification_timer_.start();
        return;
    }
    // Compared with the size last reported, so a window that grows and shrinks back between two
    // runs causes no callback.
    if (surface_.size() != last_notified_size_) {
        last_notified_size_ = surface_.size();
        if (callable(kResize) && !call(kResize, {QJSValue(surface_.width()), QJSValue(surface_.height())})) {
            return;
        }
        repaint_surface();
    }
    if (!released_ && is_open() && position_settled_ && dialog_->pos() != last_notified_position_) {
        last_notified_position_ = dialog_->pos();
        if (callable(kMove) &&
            !call(kMove, {QJSValue(last_notified_position_.x()), QJSValue(last_notified_position_.y())})) {
            return;
        }
    }
    if (!released_ && is_open() && wheel_pending_) {
        // The sums are taken and cleared before the call, so steps that arrive while the callback
        // runs start a new sum instead of being wiped.
        wheel_pending_ = false;
        const double dx = wheel_dx_;
        const double dy = wheel_dy_;
        wheel_dx_ = 0.0;
        wheel_dy_ = 0.0;
        if (callable(kWheel)) {
            call(kWheel, {QJSValue(wheel_x_), QJSValue(wheel_y_), QJSValue(dx), QJSValue(dy)});
        }
    }
}

// A remembered position that still touches a screen wins, then the position in the options; with
// neither, placement is left to the system.
void ScriptCanvasWindow::place_initial_position() {
    if (dialog_ == nullptr) {
        return;
    }
    if (options_.remember_position) {
        const QVariant stored = app_settings().value(script_window_position_key(options_.position_key, options_.title));
        if (stored.isValid() && stored.canConvert<QPoint>()) {
            const QPoint point = stored.toPoint();
            const QSize hint = dialog_->sizeHint();
            // The dialog has not been shown yet, so its frame may not have its final size; the
            // larger of frame and size hint is used for the test.
            const QRect area(point, QSize(std::max(dialog_->frameGeometry().width(), hint.width()),
                                          std::max(dialog_->frameGeometry().height(), hint.height())));
            for (const QScreen* screen : QGuiApplication::screens()) {
                if (screen->availableGeometry().intersects(area)) {
                    dialog_->move(on_screen_position(point));
                    return;
                }
            }
        }
    }
    if (!options_.x && !options_.y) {
        return;
    }
    const QRect main = host_.window().frameGeometry();
    const QSize hint = dialog_->sizeHint();
    // A coordinate left out centres the dialog on the main window along that axis: edges at 100
    // and 1099 with a hint of 400 give 599 - 200 = 399.
    const int x = options_.x ? *options_.x : (main.left() + main.right()) / 2 - hint.width() / 2;
    const int y = options_.y ? *options_.y : (main.top() + main.bottom()) / 2 - hint.height() / 2;
    dialog_->move(on_screen_position(QPoint(x, y)));
}

void ScriptCanvasWindow::save_remembered_position() {
    // Until the position has settled there is nothing worth saving. The key is built from the same
    // options as in place_initial_position, so the two must change together.
    if (!options_.remember_position || dialog_ == nullptr || !position_settled_) {
        return;
    }
    QSettings settings = app_settings();
    settings.setValue(script_window_position_key(options_.position_key, options_.title), dialog_->pos());
}

// Reached through QDialog::finished, however the dialog was closed. The host is told last, when
// timers, wheel and key state are already cleared, and not at all if the script state was
// released.
void ScriptCanvasWindow::handle_closed() {
    if (!released_) {
        save_remembered_position();
    }
    frame_timer_.stop();
    notification_timer_.stop();
    wheel_pending_ = false;
    pressed_keys_.clear();
    if (!released_) {
        host_.canvas_window_closed(this);
    }
}

void ScriptCanvasWindow::release_script_state() {
    // Has to come before released_ is set, because handle_closed no longer saves after that.
    if (is_open()) {
        save_remembered_position();
    }
    released_ = true;
    frame_timer_.stop();
    notification_timer_.stop();
    // Lets go of the script functions, so the window no longer holds values of the engine.
    for (QJSValue& callback : callbacks_) {
        callback = QJSValue();
    }
    // Closing comes last: handle_closed then sees released_ and does not call back into the host.
    if (is_open()) {
        dialog_->reject();
    }
}

}  // namespace velmor::ui
