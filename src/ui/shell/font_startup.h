#pragma once

// Font hooks of the start-up sequence.
#include "ui/fonts/psd_font_resolver.h"       // install_font_database_psd_font_resolver
#include "ui/fonts/text_font_substitutes.h"  // ensure_headless_system_fonts_loaded
#include "ui/fonts/user_font_store.h"        // user_fonts::restore_user_fonts_at_startup
