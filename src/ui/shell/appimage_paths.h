#pragma once

// Where the running program lives as the person sees it: the AppImage file
// it was started from, when it runs from one.

#include <QString>

namespace velmor {
// The argument that makes the AppImage file run the connector instead of the editor.
inline constexpr const char* kAppImageConnectorArgument = "velmor-mcp";
}  // namespace velmor

namespace velmor::ui {

// "APPIMAGE" when it names a regular file, else empty.
[[nodiscard]] QString appimage_file_path();
// The AppImage file when running from one, else the executable's path.
[[nodiscard]] QString user_visible_executable_path();

}  // namespace velmor::ui
