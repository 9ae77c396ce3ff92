#pragma once

// Hands the framework's JPEG encoder to the Vantor texture codec, whose
// JPEG encoding needs it. Installing again installs the same function.

namespace velmor::ui {

void install_vntex_jpeg_codec();

}  // namespace velmor::ui
