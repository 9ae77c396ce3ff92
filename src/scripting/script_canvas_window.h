#pragma once

// A window a script opens with a drawing surface: it draws through the
// window's `graphics` object and reacts to frames, keys, mouse buttons, the
// wheel, resizing and moving through callbacks. The script host keeps a
// guarded pointer to each window of its run, ends the run when the last one
// closes and releases them when the run ends; after release no callback runs.
// GUI thread only.

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QJSValue>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTimer>

#include <array>
#include <optional>



namespace velmor::ui {

class ScriptEngineHost;
class ScriptCanvasWindow;

// The window's options, as the scripting interface reads them.
struct ScriptCanvasOptions {
    int width = 640;   // 64..4096
    int height = 480;  // 64..4096
    QString title = QStringLiteral("Script Window");
    bool resizable = false;
    std::optional<int> x;  // requested top-left corner in global coordinates
    std::optional<int> y;
    bool remember_position = false;
    QString position_key;  // the script's identity for the stored position
};

// Drawing into a window's surface; every call paints at once and repaints
// nothing on screen. Colours are the framework's colour names and #rgb,
// #rrggbb, #aarrggbb.
class ScriptCanvasGraphics : public QObject {
    Q_OBJECT

public:
    explicit ScriptCanvasGraphics(ScriptCanvasWindow& window);

    Q_INVOKABLE void clear(const QString& color);
    Q_INVOKABLE void fillRect(double x, double y, double width, double height, const QString& color);
    Q_INVOKABLE void strokeRect(double x, double y, double width, double height, const QString& color,
                                double lineWidth = 1.0);
    Q_INVOKABLE void line(double x1, double y1, double x2, double y2, const QString& color, double lineWidth = 1.0);
    Q_INVOKABLE void circle(double centerX, double centerY, double radius, const QString& color, bool filled = true,
                            double lineWidth = 1.0);
    Q_INVOKABLE void text(double x, double y, const QString& value, const QString& color, double sizePt = 14.0);
    // A layer object (its own pixels) or {width, height, data} of RGBA bytes.
    Q_INVOKABLE void drawImage(const QJSValue& source, double x, double y);

private:
    ScriptCanvasWindow& window_;
};

class ScriptCanvasWindow : public QObject {
    Q_OBJECT
    Q_PROPERTY(int width READ surface_width NOTIFY surfaceSizeChanged)
    Q_PROPERTY(int height READ surface_height NOTIFY surfaceSizeChanged)
    Q_PROPERTY(int x READ window_x NOTIFY windowMoved)
    Q_PROPERTY(int y READ window_y NOTIFY windowMoved)
    Q_PROPERTY(QString screen READ screen_name NOTIFY windowMoved)
    Q_PROPERTY(bool resizable READ resizable CONSTANT)
    Q_PROPERTY(QJSValue graphics READ graphics CONSTANT)
    Q_PROPERTY(QJSValue onFrame READ on_frame WRITE set_on_frame)
    Q_PROPERTY(QJSValue onKeyDown READ on_key_down WRITE set_on_key_down)
    Q_PROPERTY(QJSValue onKeyUp READ on_key_up WRITE set_on_key_up)
    Q_PROPERTY(QJSValue onMouseDown READ on_mouse_down WRITE set_on_mouse_down)
    Q_PROPERTY(QJSValue onMouseMove READ on_mouse_move WRITE set_on_mouse_move)
    Q_PROPERTY(QJSValue onMouseUp READ on_mouse_up WRITE set_on_mouse_up)
    Q_PROPERTY(QJSValue onWheel READ on_wheel WRITE set_on_wheel)
    Q_PROPERTY(QJSValue onResize READ on_resize WRITE set_on_resize)
    Q_PROPERTY(QJSValue onMove READ on_move WRITE set_on_move)

public:
    // Builds, places and shows the window as a child window of the host's
    // main window.
    ScriptCanvasWindow(ScriptEngineHost& host, const ScriptCanvasOptions& options);
    ~ScriptCanvasWindow() override;

    Q_INVOKABLE void close();
    // Limited to ±1,000,000, rounded, then kept on screen; non-finite values are ignored.
    Q_INVOKABLE void moveTo(double x, double y);
    Q_INVOKABLE void present();
    Q_INVOKABLE bool isKeyDown(const QString& key) const;

    // The dialog exists and is visible.
    [[nodiscard]] bool is_open() const;
    // The host tears the run down: the position is stored, callbacks are
    // dropped and the window closes without calling the host back.
    void release_script_state();
    [[nodiscard]] bool released() const noexcept { return released_; }
    void handle_closed();
    void save_remembered_position();
    void place_initial_position();
    [[nodiscard]] QPoint on_screen_position(QPoint point) const;

    [[nodiscard]] int surface_width() const noexcept { return surface_.width(); }
    [[nodiscard]] int surface_height() const noexcept { return surface_.height(); }
    [[nodiscard]] int window_x() const;
    [[nodiscard]] int window_y() const;
    [[nodiscard]] QString screen_name() const;
    [[nodiscard]] bool resizable() const noexcept { return options_.resizable; }
    [[nodiscard]] QJSValue graphics() const;
    [[nodiscard]] QDialog* dialog() const { return dialog_.data(); }
    // 8-bit RGBA, not premultiplied; what graphics calls paint into.
    [[nodiscard]] QImage& surface() noexcept { return surface_; }
    [[nodiscard]] const QImage& surface() const noexcept { return surface_; }
    [[nodiscard]] ScriptEngineHost& host() const noexcept { return host_; }

    // The surface follows the widget, each side limited to 64..4096; the
    // drawing stays in the top-left corner.
    void follow_surface_widget_size(QSize size);
    void schedule_notifications();
    void deliver_notifications();
    void fire_frame();
    // The portable text of the key alone: "A", "Left", "Space", "Esc".
    [[nodiscard]] static QString key_name(int key);

    [[nodiscard]] QJSValue on_frame() const { return callbacks_[kFrame]; }
    void set_on_frame(const QJSValue& value);
    [[nodiscard]] QJSValue on_key_down() const { return callbacks_[kKeyDown]; }
    void set_on_key_down(const QJSValue& value) { callbacks_[kKeyDown] = value; }
    [[nodiscard]] QJSValue on_key_up() const { return callbacks_[kKeyUp]; }
    void set_on_key_up(const QJSValue& value) { callbacks_[kKeyUp] = value; }
    [[nodiscard]] QJSValue on_mouse_down() const { return callbacks_[kMouseDown]; }
    void set_on_mouse_down(const QJSValue& value) { callbacks_[kMouseDown] = value; }
    [[nodiscard]] QJSValue on_mouse_move() const { return callbacks_[kMouseMove]; }
    void set_on_mouse_move(const QJSValue& value) { callbacks_[kMouseMove] = value; }
    [[nodiscard]] QJSValue on_mouse_up() const { return callbacks_[kMouseUp]; }
    void set_on_mouse_up(const QJSValue& value) { callbacks_[kMouseUp] = value; }
    [[nodiscard]] QJSValue on_wheel() const { return callbacks_[kWheel]; }
    void set_on_wheel(const QJSValue& value) { callbacks_[kWheel] = value; }
    [[nodiscard]] QJSValue on_resize() const { return callbacks_[kResize]; }
    void set_on_resize(const QJSValue& value) { callbacks_[kResize] = value; }
    [[nodiscard]] QJSValue on_move() const { return callbacks_[kMove]; }
    void set_on_move(const QJSValue& value) { callbacks_[kMove] = value; }

signals:
    void surfaceSizeChanged();
    void windowMoved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum Callback { kFrame, kKeyDown, kKeyUp, kMouseDown, kMouseMove, kMouseUp, kWheel, kResize, kMove, kCallbackCount };

    [[nodiscard]] bool callable(Callback which) const { return !released_ && callbacks_[which].isCallable(); }
    bool call(Callback which, const QJSValueList& arguments);
    void repaint_surface();

    ScriptEngineHost& host_;
    ScriptCanvasOptions options_;
    QPointer<QDialog> dialog_;
    QWidget* surface_widget_ = nullptr;
    QImage surface_;
    ScriptCanvasGraphics* graphics_ = nullptr;
    QTimer frame_timer_;
    QElapsedTimer frame_clock_;
    qint64 last_frame_ms_ = 0;
    QSet<QString> pressed_keys_;
    std::array<QJSValue, kCallbackCount> callbacks_;
    QTimer notification_timer_;
    double wheel_x_ = 0.0;
    double wheel_y_ = 0.0;
    double wheel_dx_ = 0.0;
    double wheel_dy_ = 0.0;
    bool wheel_pending_ = false;
    QSize last_notified_size_;
    QPoint last_notified_position_;
    bool position_settled_ = false;
    bool moved_explicitly_ = false;
    bool released_ = false;
};

}  // namespace velmor::ui
