#pragma once

// The off-screen platform warns on standard error every time a window's size
// hints change, which the hidden workspace does on every tool call. The
// filter drops exactly that warning and hands every other message to the
// handler that was installed before it.

#include <QString>

namespace velmor {

// The one warning the filter drops.
inline constexpr const char* kSizeHintsWarning = "This plugin does not support propagateSizeHints()";

// Installs the filter in front of the current message handler. Call once,
// before the application object exists; later calls do nothing.
void install_offscreen_message_filter();

}  // namespace velmor
