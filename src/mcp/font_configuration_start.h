#pragma once

// Fontconfig sets up its fonts (reads its caches, or writes them in a fresh
// home) on a worker while the program starts, instead of on the GUI thread
// when the window's first text asks for a font.

namespace velmor {

// Starts the set-up once; later calls do nothing.
void start_font_configuration();
// Returns once the set-up has ended (at once when it never started).
void wait_for_font_configuration();

}  // namespace velmor
