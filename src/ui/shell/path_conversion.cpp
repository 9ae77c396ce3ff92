/*
 * Turns a QString into a std::filesystem::path through its UTF-8 bytes, with their explicit
 * length.
 */
#include "ui/shell/path_conversion.h"

namespace velmor::ui {

std::filesystem::path to_filesystem_path(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::filesystem::path(std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace velmor::ui
