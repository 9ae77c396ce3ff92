/*
 * Adapts the throwing atomic file writer to a bool result with an optional reason, so that a
 * std::exception from the write reaches the caller as false.
 */
#include "ui/shell/text_file_save.h"

#include <QCoreApplication>

#include <cstddef>
#include <span>
#include <string>

#include "core/process/atomic_file.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {

namespace {

QString text(const char* source) { return QCoreApplication::translate("velmor::ui::ScriptEngineHost", source); }

}  // namespace

bool save_text_file_atomically(const QString& path, const QByteArray& bytes, QString* error) {
    const auto fail = [&](const QString& reason) {
        if (error != nullptr) {
            *error = reason;
        }
        return false;
    };
    // The system would cut the name at the NUL and write another file.
    if (path.isEmpty() || path.contains(QChar(u'\0'))) {
        return fail(text("the path names no file"));
    }
    try {
        write_file_bytes_atomically(to_filesystem_path(path),
                                    std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size()))),
                                    "could not create a temporary file beside it", "could not write the file");
    } catch (const FileReplacementError& failure) {
        // The message is looked up as a translation source text; one without an entry is shown
        // unchanged.
        QString reason = text(failure.what());
        // A failure without a system reason gets no bracketed suffix.
        if (failure.reason()) {
            reason += QStringLiteral(" (") + QString::fromStdString(failure.reason().message()) + QLatin1Char(')');
        }
        return fail(reason);
    } catch (const std::exception& failure) {
        // Other standard exceptions pass their text on untranslated, read as UTF-8.
        return fail(QString::fromUtf8(failure.what()));
    }
    return true;
}

}  // namespace velmor::ui
