/*
 * Saves a document session to a file and brings the session up to date afterwards. A plain save
 * only decides between writing to the known path, asking for a new one and committing an embedded
 * object; the writing itself picks a route by extension. Layered formats go through a table of
 * replaceable writers, while other formats go through the flat image writer. Conversions for a
 * format work on copies, so the open document keeps its layers; only link paths and the save stamp
 * of a real save are written into it. Calls to the host can change the set of sessions, so the
 * session is looked up again before its fields are updated.
 */
#include "ui/save/document_save_coordinator.h"

#include "core/color/rgb_profile.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QImage>

#include <array>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/color/blend_if.h"
#include "core/color/cmyk_working_space.h"
#include "core/color/rgb_profile.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_tree.h"
#include "core/vector/vector_content.h"
#include "formats/aseprite/aseprite_document.h"
#include "formats/blend_baking.h"
#include "formats/builtin_formats.h"
#include "formats/jxr.h"
#include "formats/ora/ora_codec.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/layered_save_plan.h"
#include "formats/psd/write_options.h"
#include "formats/svg/svg_reader.h"
#include "formats/xcf/xcf_file_names.h"
#include "ui/export/export_images.h"
#include "ui/export/flat_image_writer.h"
#include "ui/export/srgb_file_colors.h"
#include "ui/open/smart_object_sources.h"
#include "ui/save/document_save_coordinator_p.h"
#include "ui/shell/open_records.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {

namespace save_detail {

namespace {

// The writers are indexed by LayeredWriterKind, in the same order as kLayeredFormatNames. An entry
// may be empty, which require_layered_writer turns into an error.
struct WriterTable {
    std::array<LayeredWriter, 4> writers;
    SaveStampObserver stamp_observer;
};

// The merged image's thumbnail as JPEG; no bytes when Qt cannot encode it,
// so the file keeps the thumbnail its file information carries.
std::vector<std::uint8_t> encode_jpeg_thumbnail(PixelBuffer pixels) {
    // The image below reads three bytes per pixel, so other formats must not get past this point.
    if (pixels.empty() || pixels.format() != PixelFormat::rgb8()) {
        return {};
    }
    // QImage uses the pixel memory without copying it, so the buffer has to outlive the encoding.
    // The row length is given because QImage would otherwise assume rows padded to four bytes: 5
    // pixels take 15 bytes here, not 16.
    const QImage image(pixels.data().data(), pixels.width(), pixels.height(), pixels.width() * 3,
                       QImage::Format_RGB888);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPG", 75)) {
        return {};
    }
    return std::vector<std::uint8_t>(encoded.begin(), encoded.end());
}

// Built on first use, so it does not depend on the order in which static objects are initialized.
// Later changes through the setters apply to the whole process.
WriterTable& writer_table() {
    static WriterTable table = [] {
        WriterTable initial;
        initial.writers[static_cast<std::size_t>(LayeredWriterKind::photoshop)] = photoshop_layered_writer();
        // Unlike the OpenRaster and SVG writers, this one passes no notes on; remarks about an
        // Aseprite save come from the steps before it.
        initial.writers[static_cast<std::size_t>(LayeredWriterKind::aseprite)] = [](const LayeredWriteJob& job) {
            aseprite::DocumentIo::write_file(job.document, to_filesystem_path(job.path));
        };
        initial.writers[static_cast<std::size_t>(LayeredWriterKind::openraster)] = [](const LayeredWriteJob& job) {
            ora::DocumentIo::write_file(job.document, to_filesystem_path(job.path), &job.notes);
        };
        initial.writers[static_cast<std::size_t>(LayeredWriterKind::svg)] = [](const LayeredWriteJob& job) {
            svg::DocumentIo::write_file(job.document, to_filesystem_path(job.path), &job.notes);
        };
        return initial;
    }();
    return table;
}

}  // namespace

LayeredWriter photoshop_layered_writer() {
    return [](const LayeredWriteJob& job) {
        psd::WriteOptions options;
        options.psb = job.psb;
        // The working space is set only for a CMYK proof. write_prepared makes the same choice
        // when it asks for the color mode, and the two must agree or the stamp would describe
        // another mode than the file has.
        if (job.cmyk_proof) {
            options.cmyk_working_space = working_cmyk_space();
        }
        options.encode_thumbnail = &encode_jpeg_thumbnail;
        // The stage text is a string_view and need not end in a zero byte, so its length is passed
        // along.
        options.progress = [](int done, int total, std::string_view stage) {
            report_save_progress(done, total, SaveProgress::Kind::layers,
                                 QString::fromUtf8(stage.data(), static_cast<qsizetype>(stage.size())));
        };
        options.notices = &job.notes;
        psd::DocumentIo::write_layered_rgb8_file(job.document, to_filesystem_path(job.path), std::move(options));
    };
}

// Replaces the entry for later saves. An empty writer makes saves of that kind fail with the
// message from require_layered_writer.
void set_layered_writer(LayeredWriterKind kind, LayeredWriter writer) {
    writer_table().writers[static_cast<std::size_t>(kind)] = std::move(writer);
}

LayeredWriter layered_writer(LayeredWriterKind kind) { return writer_table().writers[static_cast<std::size_t>(kind)]; }

void set_save_stamp_observer(SaveStampObserver observer) { writer_table().stamp_observer = std::move(observer); }

}  // namespace save_detail

namespace {

using save_detail::LayeredWriteJob;
using save_detail::LayeredWriter;
using save_detail::LayeredWriterKind;

// The name of each kind in the messages, as the format registry shows it.
constexpr std::array<const char*, 4> kLayeredFormatNames = {"Photoshop Document", "Aseprite Image",
                                                             "OpenRaster Image", "SVG Image"};

// Returns a reference into the table, so the entry must not be replaced while a save is using it.
// write_prepared calls this before it copies or stamps the document, so a missing writer leaves
// the file information as it was.
const LayeredWriter& require_layered_writer(LayeredWriterKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    const LayeredWriter& writer = save_detail::writer_table().writers[index];
    if (!writer) {
        throw std::runtime_error(std::string(kLayeredFormatNames[index]) +
                                 " files cannot be saved in this version of Velmor yet.");
    }
    return writer;
}

// Compares exact lower-case text, so the extension has to be lowered first, as save does with the
// suffix.
[[nodiscard]] bool is_jpeg_save_extension(const QString& extension) {
    return extension == QLatin1String("jpg") || extension == QLatin1String("jpe") ||
           extension == QLatin1String("jpeg") || extension == QLatin1String("jfif");
}

[[nodiscard]] bool is_aseprite_extension(const QString& extension) {
    return extension == QLatin1String("ase") || extension == QLatin1String("aseprite");
}

// A maker note the stamp leaves out is said in the save's notes.
void stamp_document_for_save(Document& document, const char* mime_type, int color_mode,
                             std::vector<std::string>& notes) {
    metadata::SaveStampDocument described;
    described.format = mime_type;
    described.color_mode = color_mode;
    described.width = static_cast<std::uint32_t>(document.width());
    described.height = static_cast<std::uint32_t>(document.height());
    described.x_resolution = document.print_settings().horizontal_resolution;
    described.y_resolution = document.print_settings().vertical_resolution;
    const std::vector<std::uint8_t>& profile = document.color_state().icc_profile;
    // Mode 3 is RGB and 4 is CMYK, as the JPEG route passes them. The profile is examined only for
    // RGB; other modes are not marked as sRGB.
    described.is_srgb = color_mode == 3 && document_profile_is_srgb(profile);
    const metadata::SaveStamp stamp = save_stamp_now();
    // Asked before the stamping, which changes the file information this answer depends on.
    if (metadata::stamp_leaves_out_maker_note(document.file_info())) {
        notes.emplace_back(metadata::kMakerNoteLeftOutNotice);
    }
    metadata::stamp_file_info_for_save(document.file_info(), stamp, &described);
    // Runs after the document is stamped and receives the same values.
    if (const auto& observer = save_detail::writer_table().stamp_observer) {
        observer(stamp, described);
    }
}

// The session's layers-panel state goes into the copy that is written.
void apply_disclosure(Document& copy, const DocumentSession& session) {
    apply_layer_group_disclosure(copy.layers(), session.collapsed_groups);
    apply_layer_fx_disclosure(copy.layers(), session.expanded_fx_layers, session.collapsed_filter_layers);
}

// Changes the document only when the look is to be kept; otherwise it just adds a note and leaves
// the change of mode to the writer. Callers pass a copy, because baking replaces layers.
void settle_unsupported_blend_modes(Document& document, LayeredSaveFormat format, bool keep_look,
                                    std::vector<std::string>& notes) {
    const UnsupportedBlendModes found = find_unsupported_blend_modes(document, format);
    if (found.layers.empty()) {
        return;
    }
    if (keep_look) {
        bake_unsupported_blend_modes(document, format);
        notes.emplace_back("Layers in blend modes this format cannot store were rebuilt as Normal layers that keep "
                           "the look.");
    } else if (found.aseprite_cel_rules) {
        notes.emplace_back("This format uses different blend rules for Aseprite layers.");
    } else {
        notes.emplace_back("Layers in blend modes this format cannot store were saved as Normal, so the saved "
                           "image looks different.");
    }
}

// A payload that could not be interpreted counts as soon as raw bytes exist, since its effect
// cannot be compared with the identity.
[[nodiscard]] bool blend_if_counts(const Layer& layer) {
    if (layer.blend_if_payload_status() == BlendIfPayloadStatus::unsupported) {
        return !layer.raw_psd_blending_ranges().empty();
    }
    return !blend_if_is_identity(layer.blend_if());
}

}  // namespace

// Writes nothing itself and returns the result of the chosen host call; an unknown session gives
// false.
bool DocumentSaveCoordinator::save(std::int64_t session_id) {
    const DocumentSession* session = host_.find_session(session_id);
    if (session == nullptr) {
        return false;
    }
    const QString path = session->file_path;
    // An embedded object goes back through the host instead of to a path. A linked one saves to
    // its own file without the checks below for read-only formats and lost layers.
    if (session->smart_object_link.has_value()) {
        if (!session->smart_object_link->linked_file) {
            return host_.commit_embedded(session_id);
        }
        if (!path.isEmpty() && !session->path_is_source_only) {
            return host_.save_to_path(path);
        }
        return host_.save_as();
    }
    if (path.isEmpty() || session->path_is_source_only) {
        return host_.save_as();
    }
    // The suffix holds only the part after the last dot, so a name like image.xcf.gz yields gz.
    // That is why compressed XCF files are recognized by the whole name.
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    // Each of these cases asks for a new path instead of overwriting the source. The layer check
    // comes last because for an SVG it has to inspect the document's content.
    if (is_read_only_source_extension(suffix) ||
        xcf::is_compressed_xcf_file_name(info.fileName().toStdString()) || !session->save_as_extension.isEmpty() ||
        save_discards_layers(session->document, suffix)) {
        return host_.save_as();
    }
    return host_.save_to_path(path);
}

// Explicit options win, then those of the last save, then the defaults. The remembered ones need
// the same path and extension: after saving a.jpg, a save to b.jpg starts from the defaults.
ImageSaveOptions DocumentSaveCoordinator::effective_options(const DocumentSession& session, const QString& path,
                                                            const QString& extension,
                                                            const std::optional<ImageSaveOptions>& explicit_options,
                                                            const ImageSaveOptions& defaults) {
    if (explicit_options.has_value()) {
        return *explicit_options;
    }
    if (image_save_options_apply_to_extension(extension) && session.last_save_options.has_value() &&
        session.last_save_path == path && session.last_save_extension == extension) {
        return *session.last_save_options;
    }
    return defaults;
}

// Returns nothing when the session is gone, before or after the write. Errors from the writers
// pass through, and the session's path, title and saved state change only after the file has been
// written.
std::optional<DocumentSaveResult> DocumentSaveCoordinator::write_prepared(
    std::int64_t session_id, const QString& path, const QString& extension, const ImageSaveOptions& options,
    bool quiet, bool as_copy, bool discards_layers, bool stamp_metadata,
    const std::optional<SaveWatermark>& watermark) {
    DocumentSession* session = host_.find_session(session_id);
    if (session == nullptr) {
        return std::nullopt;
    }
    if (!as_copy) {
        // Links relative to the document must stay right in the folder it moves to.
        refresh_smart_object_link_relative_paths(session->document.metadata().smart_object_store,
                                                 smart_object_base_folder(session->file_path),
                                                 QFileInfo(path).absolutePath());
    }
    std::vector<std::string> notes;
    const bool show_progress = !quiet;

    if (is_photoshop_document_extension(extension)) {
        const LayeredWriter& writer = require_layered_writer(LayeredWriterKind::photoshop);
        // Stays empty when no stamp is wanted, and both stamping steps below test it.
        std::optional<int> color_mode;
        if (stamp_metadata) {
            psd::WriteOptions mode_options;
            if (options.photoshop_cmyk_proof) {
                mode_options.cmyk_working_space = working_cmyk_space();
            }
            color_mode =
                psd::DocumentIo::layered_save_color_mode(session->document, std::move(mode_options)).color_mode;
        }
        constexpr const char* kPhotoshopType = "application/vnd.adobe.photoshop";
        // A real save stamps the open document before it is copied, so that document and file
        // carry the same information.
        if (color_mode && !as_copy) {
            stamp_document_for_save(session->document, kPhotoshopType, *color_mode, notes);
        }
        Document copy = session->document;
        // An export leaves the document's own file information as it was.
        if (color_mode && as_copy) {
            stamp_document_for_save(copy, kPhotoshopType, *color_mode, notes);
        }
        apply_disclosure(copy, *session);
        const bool psb = extension == QLatin1String("psb");
        // The callback uses the local copy and notes by reference, so it must have finished when
        // run_write returns.
        host_.run_write(path, true, show_progress, [&](SaveProgress& progress) {
            const ScopedSaveProgress scope(progress);
            settle_unsupported_blend_modes(copy, LayeredSaveFormat::photoshop, options.bake_unsupported_blend_modes,
                                           notes);
            writer(LayeredWriteJob{copy, path, psb, options.photoshop_cmyk_proof, notes});
        });
    } else if (is_aseprite_extension(extension)) {
        const LayeredWriter& writer = require_layered_writer(LayeredWriterKind::aseprite);
        Document copy = session->document;
        apply_disclosure(copy, *session);
        settle_unsupported_blend_modes(copy, LayeredSaveFormat::aseprite, options.bake_unsupported_blend_modes,
                                       notes);
        // Provides storage for a converted document. It is declared outside the call because the
        // writer may be given a reference to it.
        std::optional<Document> eight_bit;
        writer(LayeredWriteJob{document_for_8bit_writer(copy, eight_bit), path, false, false, notes});
    } else if (extension == QLatin1String("ora")) {
        const LayeredWriter& writer = require_layered_writer(LayeredWriterKind::openraster);
        Document copy = session->document;
        apply_disclosure(copy, *session);
        // The color conversion runs inside the callback, so it is part of the guarded write and
        // its progress.
        host_.run_write(path, true, show_progress, [&](SaveProgress& progress) {
            const ScopedSaveProgress scope(progress);
            // The layers' PNG files say they are sRGB.
            if (std::optional<Document> srgb = layers_in_srgb(copy, "OpenRaster files", &notes)) {
                copy = std::move(*srgb);
            }
            writer(LayeredWriteJob{copy, path, false, false, notes});
        });
    } else if (extension == QLatin1String("svg")) {
        const LayeredWriter& writer = require_layered_writer(LayeredWriterKind::svg);
        std::optional<Document> eight_bit;
        // Works on the session's document without copying it first, which is possible because
        // neither conversion changes its source. Both results must live until the writer returns.
        const Document& written = document_for_8bit_writer(session->document, eight_bit);
        const std::optional<Document> srgb = layers_in_srgb(written, "SVG files", &notes);
        writer(LayeredWriteJob{srgb ? *srgb : written, path, false, false, notes});
    } else {
        // Of the formats in this branch only JPEG is stamped, and only in a real save; an exported
        // copy gets no stamp here.
        if (stamp_metadata && !as_copy && is_jpeg_save_extension(extension)) {
            stamp_document_for_save(session->document, "image/jpeg", options.export_cmyk ? 4 : 3, notes);
        }
        Document copy = session->document;
        // TIFF and PDF can carry layers next to the flat image. Only then do blend modes need
        // settling, and an unset TIFF option counts as no.
        const bool layered_flat =
            (is_tiff_extension(extension) && options.tiff_keep_layers.value_or(false)) ||
            (extension.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0 &&
             options.pdf_keep_layers_for_reopening);
        host_.run_write(path, true, show_progress, [&](SaveProgress& progress) {
            const ScopedSaveProgress scope(progress);
            // Points to the latest stage: the copy, then the settled document, then the
            // watermarked one. The optionals are declared outside their conditions so that the
            // target stays valid until the file is written.
            const Document* target = &copy;
            std::optional<Document> settled;
            if (layered_flat && !find_unsupported_blend_modes(copy, LayeredSaveFormat::photoshop).layers.empty()) {
                settled.emplace(copy);
                settle_unsupported_blend_modes(*settled, LayeredSaveFormat::photoshop,
                                               options.bake_unsupported_blend_modes, notes);
                target = &*settled;
            }
            std::optional<Document> marked;
            // Comes last, so the mark lies over the settled layers. When no marked document is
            // returned, the previous target is written as it is.
            if (watermark) {
                marked = watermarked_save_document(*target, *watermark, image_format_preserves_alpha(extension),
                                                   &notes);
                if (marked) {
                    target = &*marked;
                }
            }
            write_flat_image_file(*target, path, extension, options, &notes);
        });
    }

    // Taken right after the write and before further host calls, so it describes the file just
    // written.
    const std::optional<FileStamp> written_stamp = file_stamp(path);
    host_.offer_download(path);
    session = host_.find_session(session_id);
    if (session == nullptr) {
        return std::nullopt;
    }
    // A save that loses layers is treated like an export, so the document still counts as unsaved
    // with its layers. The source of a linked object is the exception, because that file is what
    // the link refers to.
    const bool flattened_copy =
        discards_layers && !(session->smart_object_link.has_value() && session->smart_object_link->linked_file);
    // Returns early: path, title and last options stay as they were, and mark_saved is not called.
    if (as_copy || flattened_copy) {
        if (!as_copy && same_stored_path(path, session->file_path)) {
            // The change on disk is ours and must not be reported as foreign.
            session->file_stamp = written_stamp;
        }
        // Quiet saves leave the remembered folder and the default options alone, but the file
        // still joins the recent list.
        if (!quiet) {
            host_.remember_directory(path);
            if (image_save_options_apply_to_extension(extension)) {
                host_.persist_defaults(options);
            }
        }
        host_.add_recent(path);
        return DocumentSaveResult{flattened_copy, std::move(notes)};
    }

    // From here on the session belongs to the new file, and clearing these marks lets the next
    // plain save write to it directly.
    session->file_path = path;
    session->file_stamp = written_stamp;
    session->title = QFileInfo(path).fileName();
    session->save_as_extension.clear();
    session->untitled_save_extension.clear();
    session->path_is_source_only = false;
    if (!quiet) {
        host_.remember_directory(path);
    }
    // Looked up again, because remember_directory is a host call and the pointer may no longer
    // hold.
    session = host_.find_session(session_id);
    if (session == nullptr) {
        return std::nullopt;
    }
    // Clearing the three fields together keeps effective_options from reusing options that
    // belonged to an earlier flat save.
    if (is_photoshop_document_extension(extension) || !image_save_options_apply_to_extension(extension)) {
        session->last_save_options.reset();
        session->last_save_path.clear();
        session->last_save_extension.clear();
    } else {
        session->last_save_options = options;
        session->last_save_path = path;
        session->last_save_extension = extension;
        if (!quiet) {
            host_.persist_defaults(options);
        }
    }
    host_.mark_saved(session_id);
    host_.add_recent(path);
    return DocumentSaveResult{false, std::move(notes)};
}

// Only records the current revision as the saved one; no file is touched.
void DocumentSaveCoordinator::mark_saved(DocumentSession& session) noexcept {
    session.saved_revision = session.revision;
}

bool is_photoshop_document_extension(const QString& extension) {
    return extension == QLatin1String("psd") || extension == QLatin1String("psb") ||
           extension == QLatin1String("psdt");
}

bool is_photoshop_template_extension(const QString& extension) { return extension == QLatin1String("psdt"); }

bool is_tiff_extension(const QString& extension) {
    return extension == QLatin1String("tif") || extension == QLatin1String("tiff");
}

// SVG and TIFF are missing here on purpose of the logic in save_discards_layers, which handles
// both by its own rules.
bool save_extension_preserves_layers(const QString& extension) {
    return is_photoshop_document_extension(extension) || is_aseprite_extension(extension) ||
           extension == QLatin1String("ora");
}

// Here read-only means that a plain save must ask for a new path. PDF and AI are included whatever
// the registry says, although write_prepared can export a PDF.
bool is_read_only_source_extension(const QString& extension) {
    if (extension.isEmpty()) {
        return false;
    }
    if (extension.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0 ||
        extension.compare(QLatin1String("ai"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const std::string utf8 = extension.toStdString();
    // The JPEG XR handler has a writer that can only fail here.
    if (jxr::is_jxr_extension(utf8) && !jxr::is_available()) {
        return true;
    }
    // An extension without a handler is not reported as read-only; only a known handler that lacks
    // a writer is.
    const FormatHandler* handler = builtin_format_registry().find_by_extension(utf8);
    return handler != nullptr && !handler->write;
}

// Only a document with no layers or one plain pixel layer passes as flat. Two plain pixel layers
// already count as a loss, as does a single layer with a style, a vector mask or children.
bool flat_save_discards_layers(const Document& document) {
    const std::vector<Layer>& layers = document.layers();
    if (layers.empty()) {
        return false;
    }
    if (layers.size() > 1) {
        return true;
    }
    const Layer& layer = layers.front();
    // A mask that merely stands for the document's alpha is no loss. A procedural layer is one
    // even though it has pixels, since its source would be gone.
    return layer.kind() != LayerKind::pixel || !layer.children().empty() || layer_pixels_are_procedural(layer) ||
           layer.vector_mask() != nullptr || (layer.mask().has_value() && !layer_mask_is_document_alpha(layer)) ||
           blend_if_counts(layer) || !layer.layer_style().empty();
}

// TIFF is never reported as losing layers here, whatever its options say. The cheap checks on
// extension and structure come before the SVG content check.
bool save_discards_layers(const Document& document, const QString& extension) {
    if (save_extension_preserves_layers(extension) || is_tiff_extension(extension)) {
        return false;
    }
    if (!flat_save_discards_layers(document)) {
        return false;
    }
    // An SVG keeps layers as far as its writer can; only the writer can tell
    // which content it bakes into images.
    if (extension == QLatin1String("svg")) {
        return !svg::DocumentIo::baked_content(document).empty();
    }
    return true;
}

}  // namespace velmor::ui
