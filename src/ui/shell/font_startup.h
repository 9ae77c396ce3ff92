#pragma once

// Font hooks of the start-up sequence.
#include "ui/fonts/psd_font_resolver.h"       // install_font_database_psd_font_resolver
#include "ui/fonts/text_font_substitutes.h"  // ensure_headless_system_fonts_loaded

namespace velmor::ui {

namespace user_fonts {
// Carries out pending font removals, then registers the user font folder's
// fonts; the user font store does not exist yet, so it does nothing.
void restore_user_fonts_at_startup();
}  // namespace user_fonts

}  // namespace velmor::ui
