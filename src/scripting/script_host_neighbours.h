#pragma once

// Small neighbours of the script host: drawing windows that scripts open
// (script_canvas_window.h), path helpers and the Stop icon. Tones and WAV
// playback are the interface's (ui/shell/wav_buffers.h,
// ui/shell/sound_playback.h).
//
// GUI thread only.

#include <QByteArray>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "scripting/script_canvas_window.h"

namespace velmor::ui {

// The path relative to the folder; empty when either is empty, the path is
// the folder itself or it lies outside the folder.
[[nodiscard]] QString relative_path_under(const QString& folder, const QString& path);

// The icon of the running-script panel's Stop button.
[[nodiscard]] QIcon script_stop_icon();

}  // namespace velmor::ui
