/*
 * Turns a path into an opened document with its notes, flags and suggested extension. The bytes
 * are read or mapped once and shared by all steps; their first bytes are sniffed, and the result
 * is weighed against the file name to choose which format to try, and in which order. One routine
 * then runs a chain of readers, where the first that succeeds ends the chain, and finishes the
 * document: alpha, file info, RGB profile conversion, CMYK profile record, active layer. Failures
 * leave as exceptions, whose text is the message, while partial losses become notes.
 */
#include "ui/open/document_loading.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/color/cmyk_working_space.h"
#include "core/color/icc_transform.h"
#include "core/model/layer_tree.h"
#include "core/process/work_cancel.h"
#include "formats/aseprite/aseprite_document.h"
#include "formats/avif/avif_codec.h"
#include "formats/builtin_formats.h"
#include "formats/content_sniffing.h"
#include "formats/heif/heif_reader.h"
#include "formats/jxl/jxl_codec.h"
#include "formats/af/af_reader.h"
#include "formats/kra/kra_reader.h"
#include "formats/pdf/pdf_photoshop_layers.h"
#include "formats/pdn/pdn_document.h"
#include "formats/ora/ora_codec.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/psd_file_bytes.h"
#include "formats/psd/layered_tiff.h"
#include "formats/psd/tiff_directory.h"
#include "formats/raw/camera_raw.h"
#include "formats/xcf/xcf_file_names.h"
#include "formats/xcf/xcf_reader.h"
#include "ui/open/illustrator_files.h"
#include "ui/open/image_reader_step.h"
#include "ui/open/imported_images.h"
#include "ui/open/network_link_servers.h"
#include "ui/open/open_file_filter.h"
#include "ui/open/open_finishing.h"
#include "ui/open/pdf_import.h"
#include "ui/open/raw_develop_settings.h"
#include "ui/open/svg_pending_images.h"
#include "ui/open/tiff_pages_step.h"
#include "ui/render/image_conversion.h"
#include "ui/save/document_save_coordinator.h"
#include "ui/shell/color_preferences.h"
#include "ui/shell/localization.h"
#include "ui/shell/open_failure_messages.h"
#include "ui/shell/path_conversion.h"
#include "ui/shell/preferences.h"
#include "ui/shell/svg_confinement.h"
#include "ui/shell/svg_flat_fallback.h"

namespace velmor::ui {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

// The registry formats whose files carry no usable resolution.
constexpr std::array<std::string_view, 11> kDensitylessFormats = {
    "velmor.formats.ico", "velmor.formats.tga", "velmor.formats.aseprite", "velmor.formats.pcx",
    "velmor.formats.ilbm", "velmor.formats.vntex", "velmor.formats.dds", "velmor.formats.hdr",
    "velmor.formats.exr", "velmor.formats.jp2", "velmor.formats.avif"};

// Readers that keep their alpha or layer structure as the file has it.
constexpr std::array<std::string_view, 18> kKeepsOwnAlpha = {"svg", "svgz", "ase", "aseprite", "ico", "cur", "ora", "pdn",
                                                             "kra", "krz", "xcf", "xcfgz", "xcfxz", "xcfbz2",
                                                             "af", "afphoto", "afdesign", "afpub"};

// Whose active layer, when the file names one, stays active.
constexpr std::array<std::string_view, 7> kKeepsActiveLayer = {"ora", "kra", "krz", "xcf", "xcfgz", "xcfxz", "xcfbz2"};

// An exact, case-sensitive match, so extensions must arrive in lower case and without the dot, as
// extension_of gives them.
template <std::size_t N>
[[nodiscard]] bool listed(const std::array<std::string_view, N>& list, const QString& value) {
    const std::string text = value.toStdString();
    for (const std::string_view entry : list) {
        if (entry == text) {
            return true;
        }
    }
    return false;
}

// The file's bytes, read once for every step; a file that cannot be read
// keeps its failure, which the first step that needs the bytes throws.
class FileBytes {
public:
    // A Photoshop file is mapped rather than copied: its reader maps it again
    // and hands back the pages of layer data as it decodes them, so the open
    // neither waits for a copy of the whole file nor holds one.
    FileBytes(const QString& path, bool map) {
        if (map) {
            try {
                mapped_.emplace(to_filesystem_path(path));
                return;
            } catch (const std::exception&) {
                // The copy below says why the file cannot be read.
                mapped_.reset();
            }
        }
        // The failure is stored rather than thrown, so that constructing the object and sniffing
        // still work and the error appears at the first get().
        try {
            bytes_ = read_all_file_bytes(path);
        } catch (const std::runtime_error& error) {
            failure_ = error.what();
        }
    }
    // Throws on every call once the read has failed. The span points into this object, so it must
    // not outlive it.
    [[nodiscard]] std::span<const std::uint8_t> get() const {
        if (failure_) {
            throw std::runtime_error(*failure_);
        }
        return mapped_ ? mapped_->bytes() : std::span<const std::uint8_t>(bytes_);
    }
    // Unlike get(), never reports a failed read: it then gives an empty span, the sniffing has
    // nothing to go on, and the loader that follows throws the real reason. A 300-byte file gives
    // 300 bytes, a larger one its first 1024.
    [[nodiscard]] std::span<const std::uint8_t> head() const {
        const std::span<const std::uint8_t> all = mapped_ ? mapped_->bytes() : std::span<const std::uint8_t>(bytes_);
        return all.first(std::min<std::size_t>(all.size(), 1024));
    }

private:
    // When the mapping holds a value, bytes_ stays empty and failure_ unset; otherwise either
    // bytes_ was filled or failure_ says why not.
    std::optional<psd::SourceFileBytes> mapped_;
    std::vector<std::uint8_t> bytes_;
    std::optional<std::string> failure_;
};

void append_warnings(QList<QString>& notes, const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) {
        notes.append(translated_file_message(warning));
    }
}

[[nodiscard]] QString extension_of(const QString& path) {
    const QFileInfo info(path);
    // Tested on the whole file name, because suffix() sees only the last part: for
    // "picture.xcf.gz" it would give "gz" and hide the GIMP format.
    if (xcf::is_compressed_xcf_file_name(info.fileName().toStdString())) {
        return QStringLiteral("xcf");
    }
    return info.suffix().toLower();
}

// The options keep a pointer to the caller's warnings, so that vector must live until the read is
// over. Only the PSD and PSB road asks to keep the composite; the PDF and TIFF roads pass false.
[[nodiscard]] psd::ReadOptions photoshop_read_options(std::vector<std::string>& warnings, bool keep_composite) {
    psd::ReadOptions options;
    options.keep_native_colors = true;
    options.prefer_composite = false;
    options.keep_composite = keep_composite;
    options.notices = &warnings;
    return options;
}

// The registry's handler for the extension, with the framework's image
// reader as the fallback when the handler fails.
void read_through_registry(const FormatHandler& handler, const QString& path, const QString& extension,
                           std::span<const std::uint8_t> bytes, const ImageReadLimits& limits,
                           OpenDocumentResult& result, OpenedPixelFlags& flags) {
    try {
        FormatReadResult read;
        bool frame_groups = false;
        // Aseprite and Paint.NET files bypass the generic handler call so that their decoders can
        // be given an allowance derived from the memory budget. Aseprite also needs a frame namer
        // of its own.
        if (handler.id == "velmor.formats.aseprite") {
            const auto namer = [&frame_groups](int frame, unsigned duration_ms) {
                // The namer doubles as a signal: if the reader calls it, the file was imported as
                // frame groups, and the note with the group count is added below.
                frame_groups = true;
                return imported_frame_name(frame, duration_ms);
            };
            read.document = aseprite::DocumentIo::read(bytes, &read.warnings, &read.multiple_frames, namer,
                                                       aseprite::decode_allowance_for_memory(limits.memory_budget_bytes));
        } else if (handler.id == "velmor.formats.pdn") {
            read.document = pdn::DocumentIo::read(bytes, &read.warnings,
                                                  pdn::decode_allowance_for_memory(limits.memory_budget_bytes));
        } else {
            read = handler.read(bytes);
        }
        result.multi_page = read.multiple_frames;
        append_warnings(result.notes, read.warnings);
        result.document = std::move(read.document);
        if (frame_groups) {
            result.notes.append(tr("Imported Aseprite animation as %1 frame groups")
                                    .arg(static_cast<qsizetype>(result.document.layers().size())));
        }
        // These formats state no usable density, so the document gets 72 instead of whatever the
        // reader left.
        if (listed(kDensitylessFormats, QString::fromStdString(handler.id))) {
            result.document.print_settings().horizontal_resolution = 72.0;
            result.document.print_settings().vertical_resolution = 72.0;
        }
        // Of the formats read here, only BMP reports its pixels as still in the file's own
        // profile, and only the HEIF extensions report the orientation as already applied. Both
        // flags steer capture_file_info later.
        flags.profile_kept = handler.id == "velmor.formats.bmp";
        flags.orientation_applied = heif::is_heif_extension(extension.toStdString());
        if (is_svg_extension(extension)) {
            decode_pending_svg_images(result.document.layers(), result.notes);
        }
        // Caught ahead of the general handler so that a cancelled open ends at once instead of
        // starting a second decode through the fallback.
        return;
    } catch (const OperationCancelled&) {
        throw;
    } catch (const std::exception& first) {
        // Copied because each refusal below throws this first message again: the format's own
        // reader explains the failure better than the fallback would.
        const std::string first_text = first.what();
        // An SVG our importer refuses opens flat, within the flat road's own element budget.
        if (is_svg_extension(extension)) {
            QStringList notes;
            std::optional<Document> flat = read_svg_as_flat_raster(path, QString::fromStdString(first_text), notes);
            if (!flat) {
                throw std::runtime_error(first_text);
            }
            result.document = std::move(*flat);
            result.notes.append(notes);
            return;
        }
        // Tested before the framework's reader sees the bytes, so data refused here never reaches
        // it.
        if (!image_metadata_refusal(bytes).isEmpty()) {
            throw std::runtime_error(first_text);
        }
        QBuffer buffer;
        // fromRawData does not copy, so the caller's bytes must stay alive until the reader is
        // done. They belong to the FileBytes object, which outlives this call.
        buffer.setData(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<qsizetype>(bytes.size())));
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, extension.toLatin1());
        // The framework's SVG renderer would read the files such data names; only the SVG road confines them.
        if (reads_as_svg(reader)) {
            throw std::runtime_error(first_text);
        }
        // Must be set before read(), which then turns the pixels as the file's orientation asks;
        // the flag set after the read tells the finishing step so.
        reader.setAutoTransform(true);
        // The size is checked before read() allocates the pixels. A file that states no valid size
        // skips this check and goes straight to the read.
        const QSize size = declared_or_announced_size(bytes, reader);
        if (size.isValid() && !image_size_refusal(size, reader.imageFormat(), limits).isEmpty()) {
            throw std::runtime_error(first_text);
        }
        QImage image = reader.read();
        if (image.isNull()) {
            throw std::runtime_error(first_text);
        }
        flags.orientation_applied = reader.transformation() != QImageIOHandler::TransformationNone;
        std::string layer_name = plain_utf8(QFileInfo(path).completeBaseName());
        // HEIF pixels in another color space are converted to sRGB here, and the single layer is
        // called "Background" instead of after the file.
        if (heif::is_heif_extension(extension.toStdString())) {
            if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace::SRgb) {
                image.convertToColorSpace(QColorSpace::SRgb);
            }
            layer_name = "Background";
        }
        result.document = document_from_qimage(image, layer_name);
        apply_imported_image_density(result.document, bytes, image);
    }
}

// JPEG XL and AVIF: frames named by the open's rule, the frame count noted.
template <typename Options, typename Reader>
void read_animated_codec(Reader reader, std::span<const std::uint8_t> bytes, const char* animated_note,
                         OpenDocumentResult& result, OpenedPixelFlags& flags) {
    // Both codecs share this shape: their options take a frame namer, and their results carry the
    // same fields, so one template serves them.
    Options options;
    options.frame_name = [](int index, std::uint32_t delay_ms) { return imported_frame_name(index, delay_ms); };
    auto read = reader(bytes, options);
    append_warnings(result.notes, read.warnings);
    if (read.frame_count > 1) {
        // The note arrives as an untranslated literal, marked for translation at the call, and is
        // translated here. A single frame adds no note.
        result.notes.append(tr(animated_note).arg(read.frame_count));
    }
    flags.profile_kept = read.pixels_in_file_space;
    flags.orientation_applied = read.orientation_applied;
    result.document = std::move(read.document);
}

// Keeps the file's own choice only for the listed formats, and only when that layer exists and is
// no group. Otherwise the default non-group layer becomes active, and a document made only of
// groups ends with no active layer.
void set_active_layer(Document& document, const QString& extension) {
    if (listed(kKeepsActiveLayer, extension) && document.active_layer_id()) {
        const Layer* active = document.find_layer(*document.active_layer_id());
        if (active != nullptr && active->kind() != LayerKind::group) {
            return;
        }
    }
    if (const auto id = default_non_group_layer_id(document.layers())) {
        document.set_active_layer(*id);
    } else {
        document.clear_active_layer();
    }
}

// Runs the readers in a fixed order, each guarded by `done`, then the shared finishing steps. A
// reader that declines, or whose failure is caught and noted, leaves `done` false, so the next
// suitable one gets its turn. Other exceptions leave the function. The extension decides the road
// here, not the content, so callers pass the sniffed extension when they trust the bytes more than
// the name.
OpenDocumentResult load_as(const QString& path, const QString& extension, TiffPagesChoice pages, bool ask_rgb,
                           const FileBytes& file, const ImageReadLimits& limits) {
    OpenDocumentResult result;
    OpenedPixelFlags flags;
    const QFileInfo info(path);
    const std::string ext = extension.toStdString();
    bool done = false;

    // Multi-page TIFF, page by page.
    if (pages != TiffPagesChoice::First && is_tiff_extension(extension)) {
        // A false return leaves everything to the TIFF steps further down, as if the first page
        // had been asked for. Pages that came from CMYK have been converted, so their pixels no
        // longer match the file's profile.
        if (read_tiff_pages(file.get(), pages, limits, result)) {
            flags.profile_kept = !result.source_was_cmyk;
            result.tiff_pages_choice = pages;
            result.tiff_pages_applied = true;
            done = true;
        }
    }
    const bool pdf_like = extension == QLatin1String("pdf") || extension == QLatin1String("ai");
    // Photoshop layers inside a PDF are preferred to its rendered page. If they cannot be read, a
    // note says so and the PDF import below still opens the page.
    if (!done && pdf_like && pdf::has_photoshop_layers(file.get())) {
        std::vector<std::string> warnings;
        try {
            result.document = pdf::read_photoshop_layers(file.get(), photoshop_read_options(warnings, false));
            result.document.file_info() = DocumentFileInfo{};
            append_warnings(result.notes, warnings);
            finish_photoshop_layers_import(result.document, info, result.notes, result.photoshop_import_flag,
                                           result.source_was_cmyk);
            flags.profile_kept = true;
            done = true;
        } catch (const std::exception& error) {
            result.notes.append(
                tr("The Photoshop layers in this PDF could not be read, so its page was imported as a picture: %1")
                    .arg(translated_file_message(error.what())));
        }
    }
    if (!done && pdf_like) {
        PdfImportOptions options;
        // The import options' own defaults serve as the fallback, so an unset preference changes
        // nothing.
        options.resolution = app_settings().value(QStringLiteral("imports/pdfResolution"), options.resolution).toInt();
        options.white_background =
            app_settings().value(QStringLiteral("imports/pdfWhiteBackground"), options.white_background).toBool();
        QString error;
        std::optional<PdfLoadResult> loaded = load_pdf_document(path, options, QString(), error);
        // No result means the importer has put its sentence into `error`; it travels on as the
        // exception text.
        if (!loaded) {
            throw std::runtime_error(plain_utf8(error));
        }
        append_warnings(result.notes, loaded->warnings);
        result.document = std::move(loaded->document);
        done = true;
    }
    if (!done && is_photoshop_document_extension(extension)) {
        std::vector<std::string> warnings;
        // A file that cannot be read fails with the open road's own sentence first.
        (void)file.get();
        // Reads by path, not from the bytes held here, so the reader can map the file itself.
        result.document =
            psd::DocumentIo::read_file(to_filesystem_path(path), photoshop_read_options(warnings, true));
        // Filled in only when the reader named no format. Every Photoshop extension other than psb
        // is called PSD.
        if (result.document.file_info().format.empty()) {
            result.document.file_info().format = extension == QLatin1String("psb") ? "PSB" : "PSD";
        }
        append_warnings(result.notes, warnings);
        finish_photoshop_layers_import(result.document, info, result.notes, result.photoshop_import_flag,
                                       result.source_was_cmyk);
        done = true;
    }
    // Layers stored in a TIFF win over its flat picture. On failure the note explains the flat
    // result, and the file goes on to the general readers at the end of the chain.
    if (!done && is_tiff_extension(extension) && psd::tiff_has_photoshop_layers(file.get())) {
        std::vector<std::string> warnings;
        try {
            result.document = psd::read_layered_tiff(file.get(), photoshop_read_options(warnings, false));
            result.document.file_info() = DocumentFileInfo{};
            append_warnings(result.notes, warnings);
            finish_photoshop_layers_import(result.document, info, result.notes, result.photoshop_import_flag,
                                           result.source_was_cmyk);
            // Only the layered document is opened here, so a file with two or more pages is marked
            // for the caller. A one-page file stays unmarked.
            result.multi_page = psd::tiff_page_count(file.get()) >= 2;
            flags.profile_kept = true;
            done = true;
        } catch (const std::exception& error) {
            result.notes.append(
                tr("The Photoshop layers in this TIFF could not be read, so it opened as a flat image: %1")
                    .arg(translated_file_message(error.what())));
        }
    }
    if (!done && ext == "ora") {
        // Decoded layers and unpacked entries are held to the memory budget.
        std::vector<std::string> warnings;
        result.document =
            ora::DocumentIo::read(file.get(), &warnings, ora::read_limits_for_memory(limits.memory_budget_bytes));
        append_warnings(result.notes, warnings);
        done = true;
    }
    if (!done && jxl::is_jxl_extension(ext)) {
        read_animated_codec<jxl::ReadOptions>(jxl::read_jxl_detailed, file.get(),
                                              QT_TRANSLATE_NOOP("QObject", "Animated JPEG XL: imported %1 frames as layers"),
                                              result, flags);
        done = true;
    }
    // When the codec is not available, AVIF files are not refused here but fall through to the
    // registry or the image reader at the end.
    if (!done && avif::is_avif_extension(ext) && avif::is_available()) {
        read_animated_codec<avif::ReadOptions>(avif::read_avif_detailed, file.get(),
                                               QT_TRANSLATE_NOOP("QObject", "Animated AVIF: imported %1 frames as layers"),
                                               result, flags);
        done = true;
    }
    // The developed picture is reported as already upright, so the finishing step is told not to
    // count on the file's orientation.
    if (!done && raw::is_camera_raw_extension(ext)) {
        // The settings kept beside the photo develop it; an unusable sidecar
        // gives the defaults and says so.
        const RawDevelopSettings settings = load_raw_develop_settings(path);
        FormatReadResult read = raw::read_camera_raw(file.get(), settings.params);
        if (!settings.notice.isEmpty()) {
            result.notes.append(settings.notice);
        }
        append_warnings(result.notes, read.warnings);
        result.document = std::move(read.document);
        flags.orientation_applied = true;
        done = true;
    }
    if (!done && (ext == "kra" || ext == "krz")) {
        // File layers look beside the file; decoded pixels are held to the memory budget.
        std::vector<std::string> warnings;
        const QStringList allowed = allowed_network_link_servers();
        // The test is handed to the reader, which asks it by server name; the match is exact,
        // including case. Refused servers come back in `refused` and become both a list for the
        // caller and one note each.
        const std::function<bool(const std::string&)> allow_server = [&allowed](const std::string& server) {
            return allowed.contains(QString::fromStdString(server), Qt::CaseSensitive);
        };
        std::vector<std::string> refused;
        result.document =
            kra::DocumentIo::read(file.get(), &warnings, info.absolutePath().toStdString(), allow_server, &refused,
                                  kra::pixel_budget_for_memory(limits.memory_budget_bytes));
        append_warnings(result.notes, warnings);
        for (const std::string& server : refused) {
            const QString name = QString::fromStdString(server);
            result.blocked_network_servers.append(name);
            result.notes.append(
                tr("Krita file layers on network server %1 opened empty: Velmor has not been allowed to connect to it")
                    .arg(network_link_server_display_name(name)));
        }
        decode_pending_svg_images(result.document.layers(), result.notes);
        done = true;
    }
    // A GIMP file's decoded layers are held to the memory budget.
    std::optional<xcf::ScopedReadLimits> xcf_limits;
    if (!done && ext.starts_with("xcf")) {
        xcf_limits.emplace(xcf::ReadLimits{0, limits.memory_budget_bytes, true});
    }
    // An Affinity file's decoded streams are held to the memory budget.
    std::optional<af::ScopedReadBudget> af_budget;
    if (!done && (ext == "af" || ext == "afphoto" || ext == "afdesign" || ext == "afpub")) {
        af_budget.emplace(af::stream_budget_for_memory(limits.memory_budget_bytes));
    }
    // The general road for whatever no step above has opened. An empty extension, or a handler
    // without a read function, goes to the framework's image reader instead.
    if (!done) {
        const FormatHandler* handler = builtin_format_registry().find_by_extension("." + ext);
        if (handler != nullptr && handler->read && !ext.empty()) {
            read_through_registry(*handler, path, extension, file.get(), limits, result, flags);
        } else {
            read_through_image_reader(path, extension, file.get(), limits, result, flags);
        }
    }

    // Finishing.
    const bool alpha_as_mask = app_settings().value(QStringLiteral("imports/flatAlphaAsLayerMask"), false).toBool();
    // Photoshop data is recognised by this metadata entry rather than by extension, so layered
    // TIFF and PDF files keep their alpha too. Formats with their own layer or alpha structure are
    // exempt by extension; for the rest, the preference chooses whether flat alpha becomes a layer
    // mask.
    const auto& entries = result.document.metadata().text_entries;
    if (!entries.contains("psd.version") && !listed(kKeepsOwnAlpha, extension)) {
        prepare_flat_image_alpha(result.document, alpha_as_mask);
    }
    const std::span<const std::uint8_t> bytes = file.get();
    capture_file_info(result.document, path, bytes, flags.profile_kept, flags.orientation_applied);
    bool converted = false;
    // When the caller wants to ask the user, nothing is converted and only a pending flag is
    // raised, if a conversion would apply at all. Otherwise the stored preference decides, and
    // `converted` carries that decision to the extra documents below.
    if (ask_rgb) {
        result.rgb_profile_conversion_pending = opened_rgb_profile_converts(result.document, result.source_was_cmyk);
    } else if (stored_convert_rgb_profiles_on_open()) {
        convert_opened_rgb_profile(result.document, result.notes, result.source_was_cmyk,
                                   RenderingIntent::relative_colorimetric, true, true);
        converted = true;
    }
    const auto mode = entries.find("psd.color_mode");
    // Fills the CMYK record only for Photoshop data whose source mode was CMYK. The notice and the
    // note filtering both work from it.
    if (result.source_was_cmyk && mode != entries.end() && mode->second == "CMYK") {
        CmykOpenProfile& profile = result.cmyk_open_profile;
        profile.from_photoshop_data = true;
        const std::vector<std::uint8_t> source = psd::DocumentIo::source_icc_profile(result.document);
        // An embedded profile counts as used only if it forms a transform. With none embedded, the
        // default profile's name is recorded. An embedded but unusable one leaves the name empty,
        // and the notice then omits its profile row.
        if (const auto transform = CmykToRgbTransform::from_icc_profile(source)) {
            profile.embedded_profile_used = true;
            profile.profile_name = QString::fromStdString(transform->profile_description());
        } else if (source.empty()) {
            if (const auto fallback = CmykToRgbTransform::from_icc_profile(default_cmyk_profile())) {
                profile.profile_name = QString::fromStdString(fallback->profile_description());
            }
        }
        // Searches from the newest note backwards and copies the whole text, because
        // keep_cmyk_open_notes later removes it by equality.
        for (auto note = result.notes.crbegin(); note != result.notes.crend(); ++note) {
            if (note->startsWith(
                    QLatin1String("Converted CMYK colors to RGB using the document's embedded color profile"))) {
                profile.converted_note = *note;
                break;
            }
        }
        const auto working = working_cmyk_space();
        const QString working_name = QString::fromStdString(working->profile_description());
        // Set only when both sides have a real profile and their descriptions differ. The
        // comparison is by description text, not by profile bytes.
        if (profile.embedded_profile_used && working->has_profile() && working_name != profile.profile_name) {
            profile.differs_note = cmyk_profile_differs_note(profile.profile_name, working_name, true);
        }
    }
    set_active_layer(result.document, extension);
    // The extra documents go through the same finishing with the same flags. Their conversion
    // notes are discarded, so the notes list carries only those of the main document, and one
    // pending flag stands for the whole set.
    for (PdfImportedDocument& extra : result.extra_documents) {
        prepare_flat_image_alpha(extra.document, alpha_as_mask);
        capture_file_info(extra.document, path, bytes, flags.profile_kept, flags.orientation_applied);
        if (converted) {
            QList<QString> dropped;
            convert_opened_rgb_profile(extra.document, dropped, result.source_was_cmyk,
                                       RenderingIntent::relative_colorimetric, true, true);
        } else if (ask_rgb && opened_rgb_profile_converts(extra.document, result.source_was_cmyk)) {
            result.rgb_profile_conversion_pending = true;
        }
        if (const auto id = default_non_group_layer_id(extra.document.layers())) {
            extra.document.set_active_layer(*id);
        }
    }
    result.file_name = info.fileName();
    result.extension = extension;
    // Pages read one by one also count as multi-page, whatever the reader itself reported.
    result.multi_page = result.multi_page || result.tiff_pages_applied;
    return result;
}

// Tells whether the name points at a format this program opens, which decides if the name or the
// content is tried first. PDF and AI are tested apart from the image extensions.
[[nodiscard]] bool is_known_extension(const QString& extension) {
    return is_photoshop_document_extension(extension) || is_supported_image_extension(extension) ||
           extension.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0 ||
           extension.compare(QLatin1String("ai"), Qt::CaseInsensitive) == 0;
}

// Opens by content and tells the user that the name does not fit. The caller's page choice is not
// passed on: a multi-page TIFF under a foreign name opens as its first page.
OpenDocumentResult load_as_sniffed(const QString& path, const QString& extension,
                                   const formats::SniffedImageFormat& sniffed, bool ask_rgb, const FileBytes& file,
                                   const ImageReadLimits& limits) {
    const QString sniffed_extension = QString::fromStdString(sniffed.extension);
    OpenDocumentResult result = load_as(path, sniffed_extension, TiffPagesChoice::First, ask_rgb, file, limits);
    result.suggested_extension = sniffed_extension;
    const QString name = QString::fromStdString(sniffed.name);
    // Put first, ahead of the reader's own notes, so the naming mismatch is the first thing
    // listed.
    result.notes.prepend(extension.isEmpty()
                             ? tr("This is a %1 file with no extension; Save suggests the .%2 extension")
                                   .arg(name, sniffed_extension)
                             : tr("This is a %1 file named .%2; Save suggests the .%3 extension")
                                   .arg(name, extension, sniffed_extension));
    return result;
}

}  // namespace

// Expects a lower-case extension without a dot. When both the name and the content are in this
// list, the content wins without trying the name.
bool is_plain_raster_extension(const QString& extension) {
    static const std::array<QString, 9> kPlain = {"png", "apng", "jpg", "jpeg", "jpe", "jfif", "gif", "webp", "bmp"};
    return std::find(kPlain.begin(), kPlain.end(), extension) != kPlain.end();
}

// Skips sniffing and takes the given extension at its word, so a file whose content differs simply
// fails or falls back inside load_as. Uses the default read limits.
OpenDocumentResult load_document_from_path_as(const QString& path, const QString& extension, TiffPagesChoice pages,
                                              bool ask_rgb_profile_conversion) {
    const FileBytes file(path, is_photoshop_document_extension(extension));
    return load_as(path, extension, pages, ask_rgb_profile_conversion, file, default_image_read_limits());
}

OpenDocumentResult load_document_from_path(const QString& path, TiffPagesChoice pages,
                                           bool ask_rgb_profile_conversion) {
    return load_document_from_path(path, pages, ask_rgb_profile_conversion, default_image_read_limits());
}

// Content and name are compared here. If they agree, or the content is not recognised, the name
// decides; otherwise the order of attempts depends on how much the name can be believed. A PNG
// named photo.jpg opens as PNG and suggests .png, while a PNG named photo.tif is first tried as
// TIFF.
OpenDocumentResult load_document_from_path(const QString& path, TiffPagesChoice pages, bool ask_rgb_profile_conversion,
                                           const ImageReadLimits& limits) {
    const QString extension = extension_of(path);
    if (extension == QLatin1String("ai")) {
        // Checked before the bytes are read, so an Illustrator file that cannot be opened gets its
        // own explanation.
        if (const QString reason = unreadable_illustrator_file_reason(path); !reason.isEmpty()) {
            throw std::runtime_error(plain_utf8(reason));
        }
    }
    const FileBytes file(path, is_photoshop_document_extension(extension));
    const std::optional<formats::SniffedImageFormat> sniffed = formats::sniff_openable_image_format(file.head());
    // A ".ai" name on neither PDF nor PostScript is opened by what it holds.
    if (extension == QLatin1String("ai") && illustrator_name_on_other_content(path)) {
        if (!sniffed) {
            throw std::runtime_error(
                plain_utf8(tr("This file is named .ai but holds neither PDF nor PostScript content, nor an image "
                              "Velmor can read.")));
        }
        return load_as_sniffed(path, extension, *sniffed, ask_rgb_profile_conversion, file, limits);
    }
    // The only road besides the retries below that honours the page choice, since here the
    // extension is believed.
    if (!sniffed || formats::extensions_share_format(sniffed->extension, extension.toStdString())) {
        return load_as(path, extension, pages, ask_rgb_profile_conversion, file, limits);
    }
    const QString sniffed_extension = QString::fromStdString(sniffed->extension);
    // An extension this program does not know says little, so the content is tried first and the
    // name second. If both fail, the bare throw passes on the first error, the one from the
    // recognised content.
    if (!is_known_extension(extension)) {
        try {
            return load_as_sniffed(path, extension, *sniffed, ask_rgb_profile_conversion, file, limits);
        } catch (const std::exception&) {
            try {
                return load_as(path, extension, pages, ask_rgb_profile_conversion, file, limits);
            } catch (const std::exception&) {
            }
            throw;
        }
    }
    // Two common picture formats swapped by name: the sniffed one is used alone, and its failure
    // goes straight to the caller.
    if (is_plain_raster_extension(extension) && is_plain_raster_extension(sniffed_extension)) {
        return load_as_sniffed(path, extension, *sniffed, ask_rgb_profile_conversion, file, limits);
    }
    // A known extension gets the first try, because the start of a file can resemble another
    // format. If it fails, the content decides, and a second failure is the one the caller sees.
    try {
        return load_as(path, extension, pages, ask_rgb_profile_conversion, file, limits);
    } catch (const std::exception&) {
        return load_as_sniffed(path, extension, *sniffed, ask_rgb_profile_conversion, file, limits);
    }
}

}  // namespace velmor::ui
