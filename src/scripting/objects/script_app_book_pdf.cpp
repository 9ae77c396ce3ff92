// app.buildBookPdf: a book scan folder written as a PDF through the book PDF
// writer, with the options applied to this call's copy of the project only.

#include <QDir>
#include <QJSValue>

#include <algorithm>
#include <optional>

#include "scripting/objects/script_app_object.h"
#include "scripting/objects/script_objects_p.h"
#include "ui/book/book_pdf_writer.h"
#include "ui/book/book_project_file.h"
#include "ui/book/ocr_choice.h"
#include "ui/pdf/pdf_export_options.h"

namespace velmor::ui {

using script_objects::ApiCall;
using script_objects::host_text;

// Returns the page count the writer reports, or 0 after raising a script error. Raising the error
// doesn't leave this function, so each failure has to return by itself. The writer runs last, once
// the project is loaded, the options are accepted and any recognition engine is resolved, so a
// rejected option never gets as far as writing output.
int ScriptAppObject::buildBookPdf(const QString& folder_text, const QString& path_text, const QJSValue& options) {
    ApiCall call(host_);
    // Trimmed before the check, so a text of blanks counts as missing.
    const QString folder = folder_text.trimmed();
    const QString path = path_text.trimmed();
    if (folder.isEmpty() || path.isEmpty()) {
        host_.throw_js_error(host_text("buildBookPdf needs a book scan folder and an output path."));
        return 0;
    }
    QString load_error;
    std::optional<BookProject> loaded = load_book_project(folder, &load_error);
    if (!loaded) {
        host_.throw_js_error(
            host_text("buildBookPdf could not open %1: %2").arg(QDir::toNativeSeparators(folder), load_error));
        return 0;
    }
    BookProject project = std::move(*loaded);
    // Gives nothing for an absent or non-string property, so a number passed as "title" is
    // ignored, neither converted nor rejected.
    const auto text_of = [&options](const char* key) -> std::optional<QString> {
        const QJSValue value = options.property(QLatin1String(key));
        return value.isString() ? std::optional(value.toString()) : std::nullopt;
    };
    // When options is not an object, the settings loaded with the project stay in force.
    if (options.isObject()) {
        if (const std::optional<QString> mode = text_of("mode")) {
            // The comparison is case-sensitive: "Gray" ends in the error below, while a mode that
            // isn't a string keeps the project's own.
            if (*mode == "color" || *mode == "gray" || *mode == "bw") {
                const BookOutputMode chosen = *mode == "bw"     ? BookOutputMode::black_and_white
                                              : *mode == "gray" ? BookOutputMode::gray
                                                                : BookOutputMode::color;
                project.output.mode = static_cast<std::uint8_t>(chosen);
            } else {
                host_.throw_js_error(host_text("buildBookPdf mode must be \"color\", \"gray\" or \"bw\"."));
                return 0;
            }
        }
        if (const QJSValue threshold = options.property(QStringLiteral("threshold")); threshold.isNumber()) {
            // Out-of-range numbers are pulled in, not refused: 0 becomes 1 and 300 becomes 255.
            project.output.threshold = std::clamp(threshold.toInt(), 1, 255);
        }
        if (const QJSValue dpi = options.property(QStringLiteral("dpi")); dpi.isNumber()) {
            const int value = dpi.toInt();
            // Values below 1 all collapse to 0 and large ones are capped: -5 gives 0, 300 stays
            // 300, 3000 gives 2400.
            project.output_dpi = value < 1 ? 0 : std::min(value, 2400);
        }
        if (const std::optional<QString> quality = text_of("imageQuality")) {
            // Serves only to test the word. The settings applied to it are dropped, and the
            // project keeps the word itself.
            PdfExportOptions probe;
            if (!apply_pdf_image_quality(*quality, probe)) {
                host_.throw_js_error(
                    host_text("buildBookPdf imageQuality must be \"lossless\", \"high\", \"medium\", or \"low\"."));
                return 0;
            }
            project.quality = quality->toStdString();
        }
        // Stricter than the other options, which skip a value of the wrong type: anything except
        // undefined must be understood here, so null or a plain number raises the error.
        if (const QJSValue size = options.property(QStringLiteral("pageSize")); !size.isUndefined()) {
            bool taken = false;
            if (size.isString()) {
                const QString word = size.toString();
                if (word == "median" || word == "largest") {
                    project.size_policy = word == "median" ? BookPageSizePolicy::median : BookPageSizePolicy::largest;
                    taken = true;
                } else if (word == "cover" && project.cover) {
                    // Reached only if the project has a cover; without one, "cover" leaves taken
                    // false and is refused like an unknown word.
                    project.size_policy = BookPageSizePolicy::cover;
                    taken = true;
                }
            } else if (size.isArray() && size.property(QStringLiteral("length")).toInt() == 2) {
                const QJSValue width = size.property(0);
                const QJSValue height = size.property(1);
                // The > 0 tests also turn away NaN. [8.5, 11] becomes a custom size, while [8.5,
                // 0] or ["8.5", 11] is refused.
                if (width.isNumber() && height.isNumber() && width.toNumber() > 0 && height.toNumber() > 0) {
                    project.size_policy = BookPageSizePolicy::custom;
                    project.custom_size = BookPageSize{width.toNumber(), height.toNumber()};
                    taken = true;
                }
            }
            if (!taken) {
                host_.throw_js_error(host_text(
                    "buildBookPdf pageSize must be \"median\", \"largest\", \"cover\" or [width, height] in inches."));
                return 0;
            }
        }
        if (const std::optional<QString> title = text_of("title")) {
            // An empty string is still a string, so it replaces the stored title; leaving the
            // option out keeps it.
            project.title = title->toStdString();
        }
        if (const std::optional<QString> author = text_of("author")) {
            project.author = author->toStdString();
        }
        // Only a real boolean counts; 1 or "true" leaves the project's setting alone. This must be
        // settled before the recognition step below, which reads it.
        if (const QJSValue searchable = options.property(QStringLiteral("searchable")); searchable.isBool()) {
            project.searchable = searchable.toBool();
        }
    }
    BookPdfRecognition recognition;
    // The recognition options are read only for a searchable PDF, so with searchable false a wrong
    // "ocrEngine" goes unnoticed and recognition stays at its default.
    if (project.searchable) {
        const QString engine_id = options.isObject() ? text_of("ocrEngine").value_or(QString()) : QString();
        const QString language = options.isObject() ? text_of("ocrLanguage").value_or(QString()) : QString();
        QString error;
        const OcrChoice choice = resolve_ocr_choice(engine_id, language, &error);
        // Without an engine the call fails instead of quietly writing a PDF that can't be
        // searched.
        if (!choice.engine) {
            host_.throw_js_error(host_text("buildBookPdf cannot make the PDF searchable: %1").arg(error));
            return 0;
        }
        recognition = BookPdfRecognition{choice.engine, choice.language};
    }
    const BookPdfResult result = write_book_pdf(project, path, {}, recognition);
    if (!result.ok) {
        host_.throw_js_error(host_text("Could not export %1: %2").arg(QDir::toNativeSeparators(path), result.message));
        return 0;
    }
    return result.pages;
}

}  // namespace velmor::ui
