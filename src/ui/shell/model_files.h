#pragma once

// The model files that are downloaded on request (the High Quality object
// selection model, the text recognition models, the watermark models), their
// totals and source texts, the one folder they share, whether a family is
// there, deleting a family, and the stored object selection model choice.
// GUI thread only.

#include <QString>

#include <functional>
#include <vector>

#include "ui/shell/model_download.h"

class QWidget;

namespace velmor::ui {

[[nodiscard]] const std::vector<DownloadableModelFile>& high_quality_model_files();
[[nodiscard]] const std::vector<DownloadableModelFile>& ocr_model_download_files();
[[nodiscard]] const std::vector<DownloadableModelFile>& watermark_model_files();

[[nodiscard]] qint64 high_quality_model_download_bytes();
[[nodiscard]] qint64 ocr_model_download_bytes();
[[nodiscard]] qint64 watermark_model_download_bytes();
// Whole megabytes of 1 000 000 bytes, halves up.
[[nodiscard]] int model_download_megabytes(qint64 bytes);
[[nodiscard]] int ocr_model_download_megabytes();
[[nodiscard]] int watermark_model_download_megabytes();
// "%1 MB from %2", plain and with the source linked.
[[nodiscard]] QString ocr_model_download_summary();
[[nodiscard]] QString ocr_model_download_summary_link();

// From the first file's primary address: "github.com/<owner>/<repository>
// (release <tag>)" for a release asset, else its host.
[[nodiscard]] QString model_download_source_text(const std::vector<DownloadableModelFile>& files);
// The release page of a release asset; empty otherwise.
[[nodiscard]] QUrl model_download_source_page(const std::vector<DownloadableModelFile>& files);
// The source text, escaped, linked to the release page when there is one;
// shown through set_themed_label_text, which fills in the link colour.
[[nodiscard]] QString model_download_source_link(const std::vector<DownloadableModelFile>& files);

// Every file of the family is a regular file in the folder (the licence texts
// aside); contents are not examined.
[[nodiscard]] bool downloaded_high_quality_model_present(const QString& folder);
[[nodiscard]] bool downloaded_ocr_models_present(const QString& folder);
[[nodiscard]] bool downloaded_watermark_models_present(const QString& folder);
// Removes the family's files, and the folder when it is left empty, unless
// "VELMOR_DOWNLOADED_MODELS_DIR" names it. Missing files are no error.
bool delete_downloaded_high_quality_model(const QString& folder, QString* error);
bool delete_downloaded_ocr_models(const QString& folder, QString* error);
bool delete_downloaded_watermark_models(const QString& folder, QString* error);

// The loader's downloaded-model folder once set, else "VELMOR_DOWNLOADED_MODELS_DIR"
// made absolute, else "ai-models" in the application-local data folder.
[[nodiscard]] QString downloaded_models_folder();
// The first existing of "ai-models", "../Resources/ai-models" and
// "../share/velmor/ai-models" beside the executable, cleaned; empty when none.
[[nodiscard]] QString shipped_models_folder();

// "tools/objectSelectModel": anything but exactly "standard" is High Quality.
[[nodiscard]] bool object_selection_high_quality_setting();
void set_object_selection_high_quality_setting(bool on);
// Gives the loader the default downloaded-model folder once, and the stored switch.
void configure_downloaded_object_selection_model();

// What runs the text recognition model download for a parent window and
// answers whether it succeeded; empty until the menus install it.
using OcrModelDownloader = std::function<bool(QWidget*)>;
void set_ocr_model_downloader(OcrModelDownloader downloader);
[[nodiscard]] const OcrModelDownloader& ocr_model_downloader();

}  // namespace velmor::ui
