/*
 * Converts a Qt path, hands it to the size-limited reader in formats, and gives the outcome back
 * in Qt types, with a translated sentence for a failure. Empty bytes alone do not tell a failed
 * read from an empty file, so callers must test the failure field.
 */
#include "ui/shell/regular_file_read.h"

#include <QCoreApplication>

#include <utility>

#include "ui/shell/path_conversion.h"

namespace velmor::ui {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::ImageFileReader", text); }

}  // namespace

RegularFileRead read_regular_file_bytes(const QString& path, std::uint64_t max_bytes) {
    formats::FileRead read = formats::read_regular_file(to_filesystem_path(path), max_bytes);
    RegularFileRead result;
    result.failure = read.failure;
    if (!read.failure) {
        result.bytes = QByteArray(reinterpret_cast<const char*>(read.bytes.data()),
                                  static_cast<qsizetype>(read.bytes.size()));
    }
    return result;
}

QString regular_file_failure_text(formats::FileReadFailure failure, std::uint64_t max_bytes) {
    switch (failure) {
    case formats::FileReadFailure::not_a_file: return tr("It is not a regular file.");
    case formats::FileReadFailure::too_large:
        return tr("It is larger than %1.").arg(QString::fromStdString(formats::byte_limit_text(max_bytes)));
    case formats::FileReadFailure::read_error: return tr("The file could not be read.");
    // Leaves the switch for the sentence below, which also serves a value outside the enumeration.
    case formats::FileReadFailure::cannot_open: break;
    }
    return tr("The file could not be opened.");
}

}  // namespace velmor::ui
