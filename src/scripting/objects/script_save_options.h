#pragma once

// Reads the per-format options object that scripts pass to saveAs, exportAs
// and encodeForWeb into a save-options record.

#include <QJSValue>
#include <QString>

#include "ui/export/image_save_options.h"

namespace velmor::ui {

// Applies the script's options for the target format (an extension with or
// without its dot, any case) to `record`, changing only the fields a key
// names. Answers "" on success, else the first problem as a translated
// sentence that begins with `context` (the script method's name); after a
// problem the record may hold what earlier keys wrote and must be discarded.
// An undefined `options` leaves the record untouched and answers "".
[[nodiscard]] QString apply_script_image_save_options(const QString& context, const QString& format,
                                                      const QJSValue& options, ImageSaveOptions& record);

}  // namespace velmor::ui
