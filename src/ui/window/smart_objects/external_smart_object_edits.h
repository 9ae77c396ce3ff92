#pragma once
// Names and opening of the copies that smart object contents are edited
// through in another application. GUI thread.
#include <QString>
#include <cstdint>
#include <vector>

namespace velmor::ui {

// The stored name's last component with forbidden characters replaced and
// leading dots removed; "contents" when nothing is left.
[[nodiscard]] QString external_edit_file_name(const QString& stored_name);
// The same name, but with the suffix of the image type found in the bytes,
// so that a crafted stored suffix never chooses the opening application.
[[nodiscard]] QString external_edit_copy_name(const QString& stored_name, const std::vector<std::uint8_t>& bytes);
// Only image and Photoshop document suffixes are handed to the system.
[[nodiscard]] bool external_edit_may_open(const QString& path);
// The platform's default application, else `xdg-open` (never through a shell).
bool open_with_default_application(const QString& path);

}  // namespace velmor::ui
