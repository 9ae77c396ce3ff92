/*
 * Builds the fixed tables of downloadable files for three model families and answers from them how
 * large a download is, where it comes from and whether it is on disk, or deletes it again. Each
 * table is made on first use and handed out by reference, so the sums, source texts, presence
 * checks and deletion read the same list. The families share one folder: the loader's directory if
 * it has one, else a default that an environment variable can override. Configuration passes that
 * default and the stored model choice to the loader. One replaceable function for running the text
 * recognition download is kept here too.
 */
#include "ui/shell/model_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <optional>
#include <utility>

#include "ai/inference.h"
#include "core/process/environment.h"
#include "ui/shell/path_conversion.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

// Where the releases are published; configuration of the build.
constexpr const char* kGitHubDomain = "github.com";
// Owner and repository in one string: the slash makes two path segments of the release address,
// and release_asset_of counts on both.
constexpr const char* kReleaseRepository = "velmor/velmor";
constexpr const char* kModelHubDomain = "huggingface.co";
constexpr const char* kWatermarkServiceDomain = "cc-assets.netlify.app";
constexpr const char* kRawGitHubDomain = "raw.githubusercontent.com";

constexpr const char* kObjectSelectModelKey = "tools/objectSelectModel";
// Besides naming the default folder, this variable protects it: delete_family does not remove the
// folder it names, even when that is left empty.
constexpr const char* kModelsFolderVariable = "VELMOR_DOWNLOADED_MODELS_DIR";

// The path is owner, repository, "releases", "download", tag, name. release_asset_of takes it
// apart by position, so the two must change together.
QUrl release_asset(const char* tag, const QString& name) {
    // One arg call with all values fills the markers in a single pass, so a percent sign within a
    // value is not taken for another marker.
    return QUrl(QStringLiteral("https://%1/%2/releases/download/%3/%4")
                    .arg(QLatin1String(kGitHubDomain), QLatin1String(kReleaseRepository), QLatin1String(tag), name));
}

// Addressing the text by commit instead of by branch keeps its content, and with it the size
// listed in the table, from changing.
QUrl raw_licence(const char* repository, const char* commit) {
    return QUrl(QStringLiteral("https://%1/%2/%3/LICENSE")
                    .arg(QLatin1String(kRawGitHubDomain), QLatin1String(repository), QLatin1String(commit)));
}

// The digests belong to the model release the product publishes; until it
// is pinned they stay empty, and the download refuses such a file.
DownloadableModelFile file(const char* tag, const char* name, qint64 size, std::vector<QUrl> fallbacks = {}) {
    // The same name serves for the release asset and for the file in the models folder; a fallback
    // address may end in a different one.
    const QString file_name = QString::fromLatin1(name);
    return {file_name, release_asset(tag, file_name), size, QByteArray(), std::move(fallbacks)};
}

qint64 total_bytes(const std::vector<DownloadableModelFile>& files) {
    qint64 bytes = 0;
    for (const DownloadableModelFile& f : files) {
        bytes += f.size;
    }
    return bytes;
}

// The three path segments of a release address that source texts and the release page need; the
// file name is dropped.
struct ReleaseAsset {
    QString owner;
    QString repository;
    QString tag;
};

// Looks at the first file only, so a table should keep its files in one release for the answer to
// hold for the whole family.
std::optional<ReleaseAsset> release_asset_of(const std::vector<DownloadableModelFile>& files) {
    if (files.empty()) {
        return std::nullopt;
    }
    const QUrl& url = files.front().url;
    if (url.host() != QLatin1String(kGitHubDomain)) {
        return std::nullopt;
    }
    // Skipping empty parts drops the piece before the leading slash, which puts the owner at index
    // 0.
    const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The size test comes first because it guards the indexing up to 4.
    // "/velmor/velmor/releases/download/ai-models-3/trustmark_decoder_Q.onnx" has six parts and
    // yields "velmor", "velmor" and "ai-models-3".
    if (parts.size() <= 4 || parts[2] != QLatin1String("releases") || parts[3] != QLatin1String("download")) {
        return std::nullopt;
    }
    return ReleaseAsset{parts[0], parts[1], parts[4]};
}

// A symbolic link to a file counts, a directory of the same name does not, so delete_family never
// tries to remove such a directory as a file.
bool regular_file(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

// One missing file makes the whole family absent. The file named by skipped is not required; a
// null pointer requires all of them.
bool family_present(const QString& folder, const std::vector<DownloadableModelFile>& files, const char* skipped) {
    for (const DownloadableModelFile& f : files) {
        if (skipped != nullptr && f.name == QLatin1String(skipped)) {
            continue;
        }
        if (!regular_file(QDir(folder).filePath(f.name))) {
            return false;
        }
    }
    return true;
}

// Gives paths one spelling so that delete_family can compare them as strings: relative ones are
// resolved against the working directory, and "." and ".." are folded. Symbolic links are not
// resolved.
QString clean_absolute(const QString& path) { return QDir::cleanPath(QDir(path).absolutePath()); }

std::optional<QString> folder_named_by_environment() {
    const std::optional<std::string> value = environment_variable(kModelsFolderVariable);
    // A variable that is set but empty counts as unset; otherwise the empty path would resolve to
    // the working directory.
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return clean_absolute(QString::fromStdString(*value));
}

// Carries on after a failed removal, so that as much as possible is deleted and the message can
// name each file that stayed. The error pointer may be null.
bool delete_family(const QString& folder, const std::vector<DownloadableModelFile>& files, QString* error) {
    // QDir takes an empty path for the working directory, so without this check files of these
    // names would be deleted there.
    if (folder.isEmpty()) {
        if (error != nullptr) {
            *error = QStringLiteral("the models folder is not set");
        }
        return false;
    }
    QStringList failed;
    const QDir dir(folder);
    for (const DownloadableModelFile& f : files) {
        const QString path = dir.filePath(f.name);
        // A missing file is passed over and not counted as failed, so deleting a family twice
        // succeeds both times.
        if (regular_file(path) && !QFile::remove(path)) {
            failed.append(f.name);
        }
    }
    // Other families may still have files here, so the folder goes only when nothing is listed in
    // it; "." and ".." must be filtered out or it would never look empty. With no variable set the
    // left side of the comparison is an empty optional, which differs from any string, and the
    // folder may go. A failing rmdir does not change the result.
    if (failed.isEmpty() && dir.exists() && dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot) &&
        folder_named_by_environment() != clean_absolute(folder)) {
        (void)QDir().rmdir(folder);
    }
    if (!failed.isEmpty()) {
        if (error != nullptr) {
            *error = QStringLiteral("could not delete %1").arg(failed.join(QStringLiteral(", ")));
        }
        return false;
    }
    return true;
}

// Used both as the fallback of downloaded_models_folder and as the directory handed to the loader
// at configuration, so the two agree before and after that step.
QString default_models_folder() {
    if (const std::optional<QString> named = folder_named_by_environment()) {
        return *named;
    }
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/ai-models");
}

}  // namespace

const std::vector<DownloadableModelFile>& high_quality_model_files() {
    // No fallbacks are given, so the release is the only source of these two files.
    static const std::vector<DownloadableModelFile> files{
        file("ai-models-2", "efficientvit_sam_xl0_encoder_fp16.onnx", 226052787),
        file("ai-models-2", "efficientvit_sam_xl0_decoder_multi_fp16.onnx", 8368857),
    };
    return files;
}

const std::vector<DownloadableModelFile>& ocr_model_download_files() {
    // The lambda runs once, when the static is initialised, which lets the table use a local
    // helper for its repeated fallback address.
    static const std::vector<DownloadableModelFile> files = [] {
        // The hub keeps its files under generic names in separate repositories, so
        // "inference.onnx" there becomes, for example, "ppocr_v6_small_det.onnx" here. The
        // revision in the address pins the content to the listed size.
        const auto model = [](const char* name, qint64 size, const char* hub_repository, const char* revision,
                              const char* hub_file) {
            return file("ai-models-4", name, size,
                        {QUrl(QStringLiteral("https://%1/PaddlePaddle/%2/resolve/%3/%4")
                                  .arg(QLatin1String(kModelHubDomain), QLatin1String(hub_repository),
                                       QLatin1String(revision), QLatin1String(hub_file)))});
        };
        // Each .yml entry uses the repository and revision of the .onnx before it, so a pair taken
        // from the fallback belongs together; update both at once. The first entry also decides
        // the source text shown to the user.
        return std::vector<DownloadableModelFile>{
            model("ppocr_v6_small_det.onnx", 9880512, "PP-OCRv6_small_det_onnx",
                  "28fe5895c24fd108c19eb3e8479f4ab385fbfc62", "inference.onnx"),
            model("ppocr_v6_small_rec.onnx", 21159378, "PP-OCRv6_small_rec_onnx",
                  "b8f84f0b80c529de40b4fbb3544b84fa7233a513", "inference.onnx"),
            model("ppocr_v6_small_rec.yml", 150579, "PP-OCRv6_small_rec_onnx",
                  "b8f84f0b80c529de40b4fbb3544b84fa7233a513", "inference.yml"),
            model("ppocr_korean_rec.onnx", 13418787, "korean_PP-OCRv5_mobile_rec_onnx",
                  "5c6f574b8e2230adf4287b33e736d71b9fabd28e", "inference.onnx"),
            model("ppocr_korean_rec.yml", 96039, "korean_PP-OCRv5_mobile_rec_onnx",
                  "5c6f574b8e2230adf4287b33e736d71b9fabd28e", "inference.yml"),
            model("ppocr_cyrillic_rec.onnx", 8048799, "cyrillic_PP-OCRv5_mobile_rec_onnx",
                  "2cef88145434beb8afa9dd82d77d799eb1ad7b29", "inference.onnx"),
            model("ppocr_cyrillic_rec.yml", 6991, "cyrillic_PP-OCRv5_mobile_rec_onnx",
                  "2cef88145434beb8afa9dd82d77d799eb1ad7b29", "inference.yml"),
            model("ppocr_eslav_rec.onnx", 7887627, "eslav_PP-OCRv5_mobile_rec_onnx",
                  "9a32171fc5718746875e1a261818884517975013", "inference.onnx"),
            model("ppocr_eslav_rec.yml", 4538, "eslav_PP-OCRv5_mobile_rec_onnx",
                  "9a32171fc5718746875e1a261818884517975013", "inference.yml"),
            model("ppocr_el_rec.onnx", 7808735, "el_PP-OCRv5_mobile_rec_onnx",
                  "8152b89d2ee0e1d4c92decab75fe75e5e3d836b6", "inference.onnx"),
            model("ppocr_el_rec.yml", 3317, "el_PP-OCRv5_mobile_rec_onnx", "8152b89d2ee0e1d4c92decab75fe75e5e3d836b6",
                  "inference.yml"),
            model("ppocr_th_rec.onnx", 7891015, "th_PP-OCRv5_mobile_rec_onnx",
                  "1d4adbbafb1034a2fd6618498575b81ea7b69f69", "inference.onnx"),
            model("ppocr_th_rec.yml", 4667, "th_PP-OCRv5_mobile_rec_onnx", "1d4adbbafb1034a2fd6618498575b81ea7b69f69",
                  "inference.yml"),
            model("ppocr_devanagari_rec.onnx", 7912311, "devanagari_PP-OCRv5_mobile_rec_onnx",
                  "251aec19e36739540d35e2cc943f6aa7503b98e5", "inference.onnx"),
            model("ppocr_devanagari_rec.yml", 5027, "devanagari_PP-OCRv5_mobile_rec_onnx",
                  "251aec19e36739540d35e2cc943f6aa7503b98e5", "inference.yml"),
            model("ppocr_ta_rec.onnx", 7885691, "ta_PP-OCRv5_mobile_rec_onnx",
                  "0db89798af0d5218fad9ea7ace0557526e9077f1", "inference.onnx"),
            model("ppocr_ta_rec.yml", 4579, "ta_PP-OCRv5_mobile_rec_onnx", "0db89798af0d5218fad9ea7ace0557526e9077f1",
                  "inference.yml"),
            model("ppocr_te_rec.onnx", 7898759, "te_PP-OCRv5_mobile_rec_onnx",
                  "f1197c83430241c58c64b0952b3a80366d04eeba", "inference.onnx"),
            model("ppocr_te_rec.yml", 4795, "te_PP-OCRv5_mobile_rec_onnx", "f1197c83430241c58c64b0952b3a80366d04eeba",
                  "inference.yml"),
            file("ai-models-4", "ppocr_LICENSE.txt", 11376,
                 {raw_licence("PaddlePaddle/PaddleOCR", "b9da97bea9db53ea5cbb1c32bf5c53b9d09be7b1")}),
        };
    }();
    return files;
}

const std::vector<DownloadableModelFile>& watermark_model_files() {
    static const std::vector<DownloadableModelFile> files = [] {
        // The fallback service uses shorter names: "trustmark_decoder_Q.onnx" is "decoder_Q.onnx"
        // there.
        const auto model = [](const char* name, qint64 size, const char* service_file) {
            return file("ai-models-3", name, size,
                        {QUrl(QStringLiteral("https://%1/watermarking/trustmark-models/%2")
                                  .arg(QLatin1String(kWatermarkServiceDomain), QLatin1String(service_file)))});
        };
        // The licence text is found by name in the presence check, so renaming it here means
        // renaming it there; otherwise it would become a required file.
        return std::vector<DownloadableModelFile>{
            model("trustmark_decoder_Q.onnx", 47401222, "decoder_Q.onnx"),
            model("trustmark_decoder_P.onnx", 47400467, "decoder_P.onnx"),
            model("trustmark_decoder_C.onnx", 22457887, "decoder_C.onnx"),
            model("trustmark_encoder_Q.onnx", 17312208, "encoder_Q.onnx"),
            file("ai-models-3", "trustmark_LICENSE.txt", 1218,
                 {raw_licence("adobe/trustmark", "6df5a0a29b51cbec832695fdf02051a1937e37bd")}),
        };
    }();
    return files;
}

// The sums include the licence texts and count each file once, however many fallback addresses it
// has.
qint64 high_quality_model_download_bytes() { return total_bytes(high_quality_model_files()); }
qint64 ocr_model_download_bytes() { return total_bytes(ocr_model_download_files()); }
qint64 watermark_model_download_bytes() { return total_bytes(watermark_model_files()); }

// Adding half a megabyte before the truncating division rounds to the nearest: the watermark files
// sum to 134573002 bytes, which becomes 135073002 / 1000000 = 135. The formula is meant for sizes
// of zero and up.
int model_download_megabytes(qint64 bytes) { return static_cast<int>((bytes + 500000) / 1000000); }
int ocr_model_download_megabytes() { return model_download_megabytes(ocr_model_download_bytes()); }
int watermark_model_download_megabytes() { return model_download_megabytes(watermark_model_download_bytes()); }

QString ocr_model_download_summary() {
    // The source text is inserted last, so nothing in it can be mistaken for a marker still to be
    // filled.
    return QCoreApplication::translate("QObject", "%1 MB from %2")
        .arg(ocr_model_download_megabytes())
        .arg(model_download_source_text(ocr_model_download_files()));
}

QString ocr_model_download_summary_link() {
    // The translated template is escaped before the values go in. Escaping the finished string
    // would turn the link's own markup into visible text; the markers contain nothing that
    // escaping alters.
    return QCoreApplication::translate("QObject", "%1 MB from %2")
        .toHtmlEscaped()
        .arg(ocr_model_download_megabytes())
        .arg(model_download_source_link(ocr_model_download_files()));
}

QString model_download_source_text(const std::vector<DownloadableModelFile>& files) {
    if (files.empty()) {
        return {};
    }
    if (const std::optional<ReleaseAsset> asset = release_asset_of(files)) {
        return QCoreApplication::translate("ModelDownload", "%1 (release %2)")
            .arg(QStringLiteral("%1/%2/%3").arg(QLatin1String(kGitHubDomain), asset->owner, asset->repository),
                 asset->tag);
    }
    // For any other address only the host of the first file is shown; its fallbacks are not
    // considered.
    return files.front().url.host(QUrl::FullyDecoded);
}

QUrl model_download_source_page(const std::vector<DownloadableModelFile>& files) {
    const std::optional<ReleaseAsset> asset = release_asset_of(files);
    if (!asset) {
        return {};
    }
    // Setting the parts one by one leaves the encoding of unusual characters in the tag to QUrl.
    // "releases/tag" leads to the page of the whole release, where "releases/download" would
    // address a single file.
    QUrl page;
    page.setScheme(QStringLiteral("https"));
    page.setHost(QLatin1String(kGitHubDomain));
    page.setPath(QStringLiteral("/%1/%2/releases/tag/%3").arg(asset->owner, asset->repository, asset->tag));
    return page;
}

QString model_download_source_link(const std::vector<DownloadableModelFile>& files) {
    const QString text = model_download_source_text(files).toHtmlEscaped();
    const QUrl page = model_download_source_page(files);
    // Without a release page the result is still escaped, so callers can treat it as rich text in
    // both cases.
    if (page.isEmpty()) {
        return text;
    }
    // The address is percent-encoded and then HTML-escaped, so that an ampersand or a quote in it
    // cannot break the href attribute.
    return QStringLiteral("<a style=\"color:@link_text\" href=\"%1\">%2</a>")
        .arg(QString::fromLatin1(page.toEncoded(QUrl::FullyEncoded)).toHtmlEscaped(), text);
}

bool downloaded_high_quality_model_present(const QString& folder) {
    // This family lists no licence text, so no file is exempt.
    return family_present(folder, high_quality_model_files(), nullptr);
}

bool downloaded_ocr_models_present(const QString& folder) {
    // The models work without the licence text, so its absence alone does not make the family
    // count as missing.
    return family_present(folder, ocr_model_download_files(), "ppocr_LICENSE.txt");
}

bool downloaded_watermark_models_present(const QString& folder) {
    return family_present(folder, watermark_model_files(), "trustmark_LICENSE.txt");
}

bool delete_downloaded_high_quality_model(const QString& folder, QString* error) {
    return delete_family(folder, high_quality_model_files(), error);
}

// Unlike the presence check, deletion covers the licence text as well; left behind, it would keep
// the folder from becoming empty.
bool delete_downloaded_ocr_models(const QString& folder, QString* error) {
    return delete_family(folder, ocr_model_download_files(), error);
}

bool delete_downloaded_watermark_models(const QString& folder, QString* error) {
    return delete_family(folder, watermark_model_files(), error);
}

QString downloaded_models_folder() {
    const std::filesystem::path loader = ai::downloaded_model_directory();
    if (!loader.empty()) {
        return QString::fromStdString(loader.string());
    }
    return default_models_folder();
}

QString shipped_models_folder() {
    // Candidates are resolved against the executable's folder, not the working directory. From
    // "/opt/velmor/bin" the third one becomes "/opt/velmor/share/velmor/ai-models".
    const QDir executable(QCoreApplication::applicationDirPath());
    for (const char* candidate : {"ai-models", "../Resources/ai-models", "../share/velmor/ai-models"}) {
        const QString path = QDir::cleanPath(executable.filePath(QLatin1String(candidate)));
        if (QFileInfo(path).isDir()) {
            return path;
        }
    }
    return {};
}

bool object_selection_high_quality_setting() {
    // With nothing stored the default applies, so a fresh installation reports true.
    return app_settings().value(QLatin1String(kObjectSelectModelKey), QStringLiteral("highQuality")).toString() !=
           QLatin1String("standard");
}

void set_object_selection_high_quality_setting(bool on) {
    app_settings().setValue(QLatin1String(kObjectSelectModelKey),
                            on ? QStringLiteral("highQuality") : QStringLiteral("standard"));
    // The loader is told at once, so it follows the stored choice without waiting for the next
    // configuration.
    ai::set_high_quality_model_enabled(on);
}

void configure_downloaded_object_selection_model() {
    // A directory the loader already has is left alone, so a repeated call only passes the stored
    // switch on again.
    if (ai::downloaded_model_directory().empty()) {
        ai::set_downloaded_model_directory(to_filesystem_path(default_models_folder()));
    }
    ai::set_high_quality_model_enabled(object_selection_high_quality_setting());
}

namespace {

OcrModelDownloader& downloader_holder() {
    // Built on first use, so installing a downloader does not depend on the order in which static
    // objects are initialised.
    static OcrModelDownloader downloader;
    return downloader;
}

}  // namespace

void set_ocr_model_downloader(OcrModelDownloader downloader) { downloader_holder() = std::move(downloader); }

// The reference is to the live holder, so a later set_ocr_model_downloader changes what it sees.
// Test it before calling: an empty std::function throws.
const OcrModelDownloader& ocr_model_downloader() { return downloader_holder(); }

}  // namespace velmor::ui
