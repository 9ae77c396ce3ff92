#pragma once

// The activity strip in the main window's status bar: it shows that an agent
// (MCP mode) or a script run started from the editor (script mode) works in
// the workspace, offers Stop, Pause and Slow, and, through an event filter on
// the application object, lets browsing through while it refuses edits with
// a message that says why.
//
// Its parent is the window's status bar, so it dies with the window. GUI
// thread only.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QEvent;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTimer;

namespace velmor::ui {

class CanvasWidget;
class MainWindow;

// The dynamic property that keeps an action usable while automation runs.
inline constexpr const char* kViewNavigationActionProperty = "velmor.viewNavigation";

class McpActivity : public QWidget {
    Q_OBJECT

public:
    // The longest agent name and operation label kept, in UTF-16 code units.
    static constexpr int kMaxAgentNameLength = 80;
    static constexpr int kMaxOperationLabelLength = 48;

    // `stop` is required (std::invalid_argument when empty); it runs when Stop
    // is clicked. Adds itself to the window's status bar as a permanent widget
    // and installs itself as an event filter on the application object.
    McpActivity(MainWindow& window, std::function<void()> stop, bool script_mode);
    ~McpActivity() override;

    McpActivity(const McpActivity&) = delete;
    McpActivity& operator=(const McpActivity&) = delete;

    // Stores the name (cut to 80), becomes connected and shows the strip.
    void set_connected(const QString& agent_name);
    // Stores the label (cut to 48) and repaints at once, so the label is on
    // screen before the GUI thread starts the operation.
    void set_operation(const QString& label, bool mutates);
    // Ends any pan this strip started and returns to connected, idle.
    void finish_operation();
    // Clears connected, then does what finish_operation does.
    void set_disconnected();
    // Recomputes every text, state and visibility; in a window nobody sees
    // (window_unseen) only notes that the strip is out of date.
    void refresh();
    // Does what refresh does when the strip is out of date.
    void catch_up();

    // Whether the action stays usable while an operation runs.
    [[nodiscard]] bool action_allowed(const QAction* action) const;
    // The first live, enabled registered action whose shortcut exactly
    // matches the key event; null when none.
    [[nodiscard]] QAction* shortcut_action(const QKeyEvent* event) const;
    // Tells the person why the event was refused; always true (handled).
    bool explain_conflict(QEvent* event, bool closing);

    bool eventFilter(QObject* watched, QEvent* event) override;

    [[nodiscard]] bool connected() const noexcept { return connected_; }
    [[nodiscard]] bool operation_running() const noexcept { return operation_running_; }
    [[nodiscard]] bool operation_mutates() const noexcept { return operation_mutates_; }
    [[nodiscard]] bool script_mode() const noexcept { return script_mode_; }
    [[nodiscard]] const QString& agent_name() const noexcept { return agent_name_; }
    [[nodiscard]] const QString& operation_label() const noexcept { return operation_label_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] bool pause_requested() const;
    [[nodiscard]] bool manual_editing_open() const;
    void end_pan();
    void keep_alive();
    [[nodiscard]] bool filter_during_operation(QObject* watched, QEvent* event);
    [[nodiscard]] bool refuse_in_preferences(QWidget* anchor, QEvent* event);

    MainWindow& window_;
    QLabel* label_ = nullptr;
    QPushButton* stop_button_ = nullptr;
    QPushButton* pause_button_ = nullptr;
    QPushButton* slow_button_ = nullptr;
    std::function<void()> stop_;
    QPointer<CanvasWidget> pan_canvas_;
    int pan_button_ = 0;
    bool space_held_ = false;
    QString agent_name_;
    QString operation_label_;
    bool connected_ = false;
    bool operation_running_ = false;
    bool operation_mutates_ = false;
    bool stale_ = false;
    const bool script_mode_;
    QTimer* keep_alive_timer_ = nullptr;
};

}  // namespace velmor::ui
