#pragma once

// Reads the per-format options object that scripts pass to saveAs, exportAs
// and encodeForWeb into a save-options record.

#include <QJSValue>
#include <QString>
#include <QStringList>

#include <vector>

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

// One option key, described from the same rules that read scripts' options
// (for the option table of the control kit). Keys come in the rules' order;
// one key may appear once for each group of formats with its own range.
struct ScriptSaveOptionDescription {
    QStringList extensions;  // lower case, no dot
    QString key;
    QString type;           // as TypeScript writes it: boolean, number, string, a union of words
    QString accepted;       // a range or a list of sizes; empty where the type says all
    QString default_value;  // what a fresh record holds
    QString note;           // empty or a short remark
};

[[nodiscard]] std::vector<ScriptSaveOptionDescription> script_save_option_descriptions();

}  // namespace velmor::ui
