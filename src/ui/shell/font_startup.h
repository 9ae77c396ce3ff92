#pragma once

// Font hooks of the start-up sequence. The fonts subsystem gives them their
// work; until it exists they do nothing.
namespace velmor::ui {

namespace user_fonts {
// Carries out pending font removals, then registers the user font folder's fonts.
void restore_user_fonts_at_startup();
}  // namespace user_fonts

// Lets the PSD text code map font names to installed families.
void install_font_database_psd_font_resolver();
// Empty in this build.
void ensure_headless_system_fonts_loaded();

}  // namespace velmor::ui
