#pragma once

// Hands the framework's PNG decoder and encoder to the icon codec, whose
// PNG entries need them. Installing again installs the same pair.

namespace velmor::ui {

void install_ico_png_codec();

}  // namespace velmor::ui
