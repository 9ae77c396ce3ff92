/*
 * Grabs a widget's current look into an image and hands it to the shared file writer, after
 * checking that the path's ending names a writable format.
 */
#include "ui/window/widget_picture.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPixmap>
#include <QWidget>

#include <stdexcept>

#include "ui/shell/file_output.h"

namespace velmor::ui {

void write_widget_picture(QWidget& widget, const QString& path) {
    // Lower case matches the names Qt lists, so "shot.PNG" gives "png".
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (path.trimmed().isEmpty() || format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format)) {
        throw std::runtime_error(QStringLiteral("The picture format of %1 cannot be written.").arg(path).toStdString());
    }
    const QImage picture = widget.grab().toImage();
    if (picture.isNull()) {
        throw std::runtime_error("The window could not be captured.");
    }
    write_qimage_file(picture, path, format.constData());
}

}  // namespace velmor::ui
