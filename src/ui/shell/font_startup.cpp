#include "ui/shell/font_startup.h"

namespace velmor::ui {

namespace user_fonts {
void restore_user_fonts_at_startup() {}
}  // namespace user_fonts

}  // namespace velmor::ui
