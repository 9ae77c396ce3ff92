#include "ui/shell/font_startup.h"

namespace velmor::ui {

namespace user_fonts {
void restore_user_fonts_at_startup() {}
}  // namespace user_fonts

void install_font_database_psd_font_resolver() {}

}  // namespace velmor::ui
