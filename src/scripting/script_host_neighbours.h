#pragma once

// Small neighbours of the script host: drawing windows that scripts open,
// path helpers and the Stop icon. Tones and WAV playback are the interface's
// (ui/shell/wav_buffers.h, ui/shell/sound_playback.h).
//
// GUI thread only.

#include <QByteArray>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace velmor::ui {

// A window a script opens with a drawing surface and script callbacks. The
// host keeps guarded pointers to it, so it is gone from the run's list once
// destroyed.
class ScriptCanvasWindow : public QObject {
    Q_OBJECT

public:
    // The widget is owned by this object; null until the window is built.
    explicit ScriptCanvasWindow(QWidget* widget = nullptr, QObject* parent = nullptr);
    ~ScriptCanvasWindow() override;

    // Its top-level widget exists and is visible.
    [[nodiscard]] bool is_open() const;
    // Marks the window released and closes the widget when visible; after
    // this it calls no script callback any more.
    void release_script_state();
    [[nodiscard]] bool released() const noexcept { return released_; }
    [[nodiscard]] QWidget* widget() const { return widget_.data(); }

private:
    QPointer<QWidget> widget_;
    bool released_ = false;
};

// The path relative to the folder; empty when either is empty, the path is
// the folder itself or it lies outside the folder.
[[nodiscard]] QString relative_path_under(const QString& folder, const QString& path);

// The icon of the running-script panel's Stop button.
[[nodiscard]] QIcon script_stop_icon();

}  // namespace velmor::ui
