#pragma once

// How a multi-file export names its files: a running number after a prefix,
// or the names it is given made safe and unique. The image sequence, folder
// and layer exports share it. Pure functions; GUI thread for the translated
// fallback names.

#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QWidget;

namespace velmor::ui {

struct ImageSequenceNaming {
    bool use_names = false;  // false numbers the files
    QString prefix;          // before the number
    std::int32_t start = 1;  // the first file's number
    std::int32_t digits = 3;  // the number's least width, padded with zeros
};

// The naming that continues the number at the end of the base name: walk_007
// gives {walk_, 7, 3}; without trailing digits {<base>_, 1, 3}; digits that
// do not fit an int (or are not ASCII) start at 1 with their count as width.
[[nodiscard]] ImageSequenceNaming naming_from_save_base_name(const QString& base_name);

// One file name per name, in order. Numbered: prefix, start + i padded to the
// digit count (a longer number is written whole) and ".<extension>" (no dot
// for an empty extension); only the count of names matters. Names: each
// sanitized, an empty one "Frame <i + 1>", a repeat (case ignored) given
// " 2", " 3" ... until it is unique in the run.
[[nodiscard]] QStringList image_sequence_file_names(const QStringList& names, const ImageSequenceNaming& naming,
                                                    const QString& extension);

// The accepted Export Image Sequence dialog.
struct ImageSequenceExportChoice {
    ImageSequenceNaming naming;
    bool visible_only = true;
};

// The "imageSequenceExportDialog": which layers and numbered or named files,
// with a live count and preview of the names; nothing when cancelled (and in
// an unattended window). The prefix and digits stay as proposed.
[[nodiscard]] std::optional<ImageSequenceExportChoice> prompt_image_sequence_export_options(
    QWidget* parent, const QStringList& visible_names, const QStringList& all_names,
    const ImageSequenceNaming& proposed, const QString& extension);

// The "imageSequenceImportDialog": the files in import order and the canvas
// they make (an invalid size leaves the size out); true when accepted.
[[nodiscard]] bool prompt_image_sequence_import_options(QWidget* parent, const QStringList& paths,
                                                        QSize canvas_size);

}  // namespace velmor::ui
