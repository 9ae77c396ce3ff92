#pragma once

// A small floating tool window that keeps one brush panel open beside the
// canvas while the person paints: themed chrome, an optional "unavailable"
// line above the body, a visible size grip, its size and open state stored
// under a settings key of its own, and keys typed into it handed on to the
// canvas so painting shortcuts keep working. GUI thread only.

#include <functional>
#include <optional>

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QString>

class QKeyEvent;
class QLabel;
class QSizeGrip;
class QVBoxLayout;

namespace velmor::ui {

class BrushToolWindow : public QDialog {
public:
    // Hidden until `open_window`; keys "<settings key>Size" and "<settings key>Open".
    BrushToolWindow(const QString& object_name, const QString& title, const QString& settings_key,
                    QWidget* parent);
    ~BrushToolWindow() override;

    void set_body(QWidget* body);
    void replace_body(QWidget* body);
    [[nodiscard]] QWidget* body() const { return body_; }
    // Shows the reason and disables the body; empty hides it and enables the body.
    void set_unavailable_reason(const QString& reason);
    [[nodiscard]] const QString& unavailable_reason() const noexcept { return unavailable_reason_; }
    void open_window(std::optional<QPoint> global_position, bool activate);
    void record_open(bool open) const;
    [[nodiscard]] static bool remembered_open(const QString& settings_key);
    // Hides without storing the window as closed.
    void hide_for_shutdown();
    void place_corner_grip();
    void done(int result) override;
    bool forward_key(QKeyEvent* event);

    // The widget that receives forwarded keys (the active canvas); may be empty.
    std::function<QWidget*()> key_target;
    // The grip floats in the bottom-right corner; set before `set_body`.
    bool corner_grip = false;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void prepare_body(QWidget& body) const;

    QString settings_key_;
    QVBoxLayout* body_layout_ = nullptr;
    QLabel* unavailable_label_ = nullptr;
    QPointer<QWidget> body_;
    QString unavailable_reason_;
    bool opened_once_ = false;
    bool hiding_for_shutdown_ = false;
    QPointer<QSizeGrip> corner_grip_;
};

// Buttons, sliders, combo boxes and item views inside the root (same window)
// take no keyboard focus, so clicks there leave the keys for the canvas.
void leave_keys_to_canvas(QWidget* root);

}  // namespace velmor::ui
