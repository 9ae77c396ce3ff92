#pragma once

#include <QString>

#include <filesystem>

namespace velmor::ui {

// The std::filesystem::path of the same text, converted from UTF-16 to UTF-8.
[[nodiscard]] std::filesystem::path to_filesystem_path(const QString& text);

}  // namespace velmor::ui
