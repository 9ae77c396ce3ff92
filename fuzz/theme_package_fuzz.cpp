// libFuzzer target for themes: byte 0 picks a ".velmortheme" JSON file
// (odd) or a theme package as a ZIP archive (even, read in full and as the
// summary the theme list uses), the rest is the file. Every input ends in a
// theme or an error text, never in an exception; a theme that loads is
// written as JSON and reads back with the same name, base and colours.

#include "ui/shell/theme_file.h"
#include "ui/shell/theme_package.h"
#include "ui/shell/theme_palette.h"

#include "fuzz_gui_application.h"
#include "fuzz_round_trip.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

using velmor::fuzz::require;
using velmor::ui::ThemeLoadResult;

void check_written_back(const ThemeLoadResult& loaded) {
    require(loaded.theme.has_value() == loaded.error.isEmpty());
    if (!loaded.theme) {
        return;
    }
    const velmor::ui::CustomTheme& theme = *loaded.theme;
    const QByteArray json =
        velmor::ui::serialize_theme_to_json(theme.palette, theme.base, theme.name, &theme.options, &theme.info);
    const ThemeLoadResult again = velmor::ui::load_theme_from_json(json);
    require(again.theme.has_value());
    require(again.theme->name == theme.name && again.theme->base == theme.base);
    for (const velmor::ui::ThemePaletteRole& role : velmor::ui::theme_palette_roles()) {
        require(again.theme->palette.*role.member == theme.palette.*role.member);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArray file(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    if ((data[0] & 1) != 0) {
        check_written_back(velmor::ui::load_theme_from_json(file));
        return 0;
    }
    // Small limits, so that a forged size is refused instead of allocated.
    velmor::ui::ThemePackageLimits limits;
    limits.max_archive_bytes = 1 << 20;
    limits.max_file_bytes = 1 << 20;
    limits.max_total_bytes = 4 << 20;
    limits.max_files = 64;
    limits.max_icon_side = 256;
    limits.max_image_side = 1024;
    (void)velmor::ui::is_safe_theme_svg(file);
    check_written_back(velmor::ui::load_theme_package_zip(file, limits));
    check_written_back(velmor::ui::load_theme_package_zip_summary(file, limits));
    return 0;
}
