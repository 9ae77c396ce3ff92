#pragma once

// A picture of a widget written to a file in the format of the path's suffix,
// whole or not at all. GUI thread only.

#include <QString>

class QWidget;

namespace velmor::ui {

// Throws std::runtime_error "The picture format of %1 cannot be written." for
// a path without a suffix the image writer knows, "The window could not be
// captured." when grabbing fails, and the write failures of
// replace_file_through_device (ui/shell/file_output.h).
void write_widget_picture(QWidget& widget, const QString& path);

}  // namespace velmor::ui
