#pragma once

#include <QByteArray>
#include <QString>

namespace velmor::ui {

// Writes the bytes as the whole file through a temporary file beside it that
// replaces the target only once everything was written and flushed: the
// target is then either the complete new file or left as it was. Folders are
// not created. False on failure, with the failed step and the system's reason
// in `error` when one is given. GUI or worker thread; one writer per target.
bool save_text_file_atomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

}  // namespace velmor::ui
