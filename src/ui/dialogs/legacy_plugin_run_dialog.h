#pragma once

// The small window that accompanies a classic plug-in while it runs in its own
// window: what it is doing, progress, a button that brings its window back to
// the front and a stop button. Driven through its setters by a plug-in host;
// this build has none, so nothing here creates it.

#include <QDialog>
#include <QRect>
#include <QString>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace velmor::ui {

// Set by the driver; values other than these behave like `starting`.
enum class LegacyPluginPhase : std::int32_t {
    starting = 0,
    loading = 1,
    preparing = 2,  // from here on, without a plug-in window, the face is Applying
    filtering = 3,
    applying = 4,  // with a plug-in window too
    finishing = 5,
};

class LegacyPluginRunDialog : public QDialog {
    Q_OBJECT

public:
    LegacyPluginRunDialog(const QString& plugin_name, QWidget* parent);
    ~LegacyPluginRunDialog() override;

    void set_phase(LegacyPluginPhase phase);
    // The plug-in's own window in screen coordinates; the first valid one
    // places the dialog and shows it.
    void set_plugin_window(const QRect& window);
    void place_below_plugin_window();
    void reveal();
    // Ignored unless `total` is positive.
    void set_progress(int done, int total);
    // True once after each click of the show-window button.
    [[nodiscard]] bool take_show_window_request();
    void done(int result) override;
    void update_state();

private:
    QString plugin_name_;
    QLabel* message_label_ = nullptr;
    QLabel* hint_label_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    QPushButton* show_window_button_ = nullptr;
    QPushButton* stop_button_ = nullptr;
    LegacyPluginPhase phase_ = LegacyPluginPhase::starting;
    QRect plugin_window_;
    bool progress_known_ = false;
    bool closed_ = false;
    bool show_window_requested_ = false;
    bool placed_ = false;
};

}  // namespace velmor::ui
