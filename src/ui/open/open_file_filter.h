#pragma once

// What the opening side derives from the format table: the Open dialog's
// filter, the flat list of openable extensions, whether a path can be opened
// at all, and the remembered filter and folder of the Open dialog.

#include <QList>
#include <QString>

namespace velmor::ui {

// "Supported Files (*.psd *.png *.jpg and more) (<every pattern>)", the
// formats sorted by their translated names, then "All Files (*.*) (*.*)",
// joined by ";;". GUI thread (translations).
[[nodiscard]] QString open_file_filter();

// Every row's open extensions in table order.
[[nodiscard]] QList<QString> openable_file_extensions();

// False for a Photoshop extension; otherwise whether some row opens it (exact).
[[nodiscard]] bool is_supported_image_extension(const QString& extension);

// Whether the path is a regular file the open path takes: by its extension,
// a compressed GIMP name, PDF and Illustrator names, its first 1024 bytes,
// and last the framework's readers. Any thread.
[[nodiscard]] bool is_supported_open_path(const QString& path);

[[nodiscard]] QString remembered_open_filter();
// An empty filter is ignored.
void remember_open_filter(const QString& filter);
// The folder holding the file becomes the last open folder.
void remember_open_directory_for_path(const QString& file_path);

}  // namespace velmor::ui
