#pragma once

// Small neighbours of the script host: drawing windows that scripts open
// (script_canvas_window.h); the path helpers and the Stop icon are the script
// folders' (ui/window/script_folders.h). Tones and WAV playback are the
// interface's (ui/shell/wav_buffers.h, ui/shell/sound_playback.h).
//
// GUI thread only.

#include "scripting/script_canvas_window.h"
#include "ui/window/script_folders.h"
