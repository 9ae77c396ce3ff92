/*
 * Turns a document into one image file by a chain of early returns in write_flat_image_file, so
 * the order of the tests is part of the logic. Requests that cannot be met are refused and layered
 * TIFFs are written first. Next come the steps that change the document (8-bit copy, export
 * transforms, sRGB copy); each calls the function again with its result and must remove its own
 * condition, or the recursion would not end. What remains goes to the codec of its format or,
 * last, through a QImage. encode_flat_image_bytes runs the same chain into a temporary folder and
 * reads the file back.
 */
#include "ui/export/flat_image_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/model/bit_depth.h"
#include "formats/avif/avif_codec.h"
#include "formats/bmp/bmp_codec.h"
#include "formats/dds/dds_writer.h"
#include "formats/exr/exr_codec.h"
#include "formats/file_extension.h"
#include "formats/flatten.h"
#include "formats/gif/gif_encoder.h"
#include "formats/hdr/hdr_codec.h"
#include "formats/ico/ico_codec.h"
#include "formats/iff/ilbm_codec.h"
#include "formats/jp2/jp2_codec.h"
#include "formats/jxr.h"
#include "formats/metadata/metadata_injection.h"
#include "formats/pcx/pcx_codec.h"
#include "formats/psd/layered_tiff_writer.h"
#include "formats/tga/tga_codec.h"
#include "formats/vntex/vntex_codec.h"
#include "ui/export/animated_export.h"
#include "ui/export/export_images.h"
#include "ui/export/export_metadata.h"
#include "ui/export/export_transforms.h"
#include "ui/export/ico_png_codec.h"
#include "ui/export/plain_jpeg_export.h"
#include "ui/export/plain_webp_export.h"
#include "ui/export/srgb_file_colors.h"
#include "ui/export/vntex_jpeg_codec.h"
#include "ui/pdf/pdf_export.h"
#include "ui/session/save_progress.h"
#include "ui/shell/file_output.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {

namespace {

// The comparison is exact, so the lists hold lower-case names without a dot and `extension` must
// already be normalized.
[[nodiscard]] bool one_of(const std::string& extension, std::initializer_list<const char*> list) {
    return std::any_of(list.begin(), list.end(), [&](const char* item) { return extension == item; });
}

// Palette editing can be present with an empty colour list; such a document counts as not indexed.
[[nodiscard]] bool is_document_indexed(const Document& document) {
    return document.palette_editing().has_value() && !document.palette_editing()->colors.empty();
}

// Names the formats and options whose path starts from an 8-bit document. PNG is listed only with
// animation or a reduced palette, so a plain 16-bit PNG keeps its depth, and formats left out,
// such as EXR, receive the document as it is. A new writer that can read only 8-bit pixels needs
// an entry here.
[[nodiscard]] bool needs_8bit_copy(const std::string& extension, const QString& format,
                                   const ImageSaveOptions& options) {
    return export_transforms_active(options) || options.export_cmyk || extension == "gif" ||
           (extension == "webp" && options.webp_animate) || (is_jxl_extension(format) && options.jxl_animate) ||
           (one_of(extension, {"png", "apng"}) && (options.png_animate || options.png_palette)) ||
           one_of(extension, {"tga", "pcx", "lbm", "iff", "bbm", "ico", "cur"}) || is_jxr_extension(format) ||
           is_vntex_extension(format) || is_dds_extension(format) || is_bmp_extension(format);
}

// The suffixes of a bare JPEG 2000 codestream, which has no file format around it.
[[nodiscard]] bool is_jpeg2000_codestream_extension(const std::string& extension) {
    return one_of(extension, {"j2k", "j2c", "jpc"});
}

// The caller must make sure that four bytes exist from `at` on. Each byte is widened to 32 bits
// before its shift, because a plain byte would be promoted to a signed int and 0x80 << 24 does not
// fit there. The bytes 00 00 01 02 give 258.
[[nodiscard]] std::uint32_t big_endian_32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

// The payload of the contiguous codestream box ("jp2c") of a JP2 file.
[[nodiscard]] std::vector<std::uint8_t> jp2_codestream(std::span<const std::uint8_t> file) {
    // Walks the top-level boxes: four bytes of length, four of type, then the payload, with the
    // length counting the header too. If boxes of 12, 20 and 45 bytes come first, "jp2c" starts at
    // offset 77 and its payload at 85, after the 8-byte header.
    std::size_t at = 0;
    // `at` never passes the end, because a box longer than the remaining bytes stops the walk
    // below; the unsigned subtraction therefore cannot wrap.
    while (file.size() - at >= 8) {
        std::uint64_t length = big_endian_32(file, at);
        std::size_t header = 8;
        // A length of 1 means that the real length follows as 64 bits, which makes the header 16
        // bytes long. A length of 0 means that the box runs to the end of the file.
        if (length == 1) {
            if (file.size() - at < 16) {
                break;
            }
            length = (std::uint64_t{big_endian_32(file, at + 8)} << 32) | big_endian_32(file, at + 12);
            header = 16;
        } else if (length == 0) {
            length = file.size() - at;
        }
        // A length smaller than its own header would give a payload range that ends before it
        // starts, or a step too short to reach the next box. Either bad length ends in the
        // exception after the loop.
        if (length < header || length > file.size() - at) {
            break;
        }
        if (std::equal(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                       file.begin() + static_cast<std::ptrdiff_t>(at + 8), "jp2c")) {
            return {file.begin() + static_cast<std::ptrdiff_t>(at + header),
                    file.begin() + static_cast<std::ptrdiff_t>(at + length)};
        }
        at += static_cast<std::size_t>(length);
    }
    throw std::runtime_error("The JPEG 2000 encoder gave no codestream to write.");
}

// The files that cannot name a colour profile, as notes name them; null for the others.
[[nodiscard]] const char* untagged_file_kind(const std::string& extension, const QString& format) {
    if (extension == "tga") {
        return "Targa files";
    }
    if (extension == "pcx") {
        return "PCX files";
    }
    if (one_of(extension, {"lbm", "iff", "bbm"})) {
        return "IFF files";
    }
    if (extension == "ico" || extension == "cur") {
        return extension == "ico" ? "ICO files" : "CUR files";
    }
    if (extension == "gif") {
        return "GIF files";
    }
    if (is_dds_extension(format)) {
        return "DDS files";
    }
    if (hdr::is_hdr_extension(extension)) {
        return "Radiance HDR files";
    }
    if (is_vntex_extension(format)) {
        return "Vantor texture files";
    }
    if (is_jxr_extension(format)) {
        return "JPEG XR files";
    }
    // Only the bare codestream suffixes count here; a .jp2 name reaches the null below and is not
    // converted to sRGB.
    if (is_jpeg2000_codestream_extension(extension)) {
        return "JPEG 2000 codestreams";
    }
    return nullptr;
}

// The text becomes part of a file name in encode_flat_image_bytes, so separators and further dots
// must not get through. ".png" passes as "png", while "..png" and "../x" are refused. The ranges
// are spelled out because QChar's own letter test also accepts letters outside ASCII.
[[nodiscard]] bool is_plain_format_text(const QString& format) {
    const QString text = format.startsWith(QLatin1Char('.')) ? format.mid(1) : format;
    if (text.isEmpty() || text.size() > 10) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    });
}

[[nodiscard]] PdfExportOptions pdf_export_options_of(const ImageSaveOptions& options) {
    PdfExportOptions pdf;
    pdf.lossless = options.pdf_lossless;
    pdf.jpeg_quality = std::clamp(options.pdf_image_quality, 1, 100);
    pdf.jpeg2000 = options.pdf_jpeg2000;
    pdf.downsample_ppi = std::max(options.pdf_downsample_ppi, 0);
    pdf.keep_layers_for_reopening = options.pdf_keep_layers_for_reopening;
    pdf.password = options.pdf_password;
    pdf.keep_original_images = options.pdf_keep_original_images;
    pdf.searchable_text = options.pdf_searchable_text;
    // A stored token that is not allowed reads as artboards.
    pdf.page_source = pdf_page_source_from_token(options.pdf_pages).value_or(PdfPageSource::artboards);
    pdf.ungrouped_on_every_page = options.multi_page_pdf_ungrouped_layers;
    pdf.include_hidden_groups = options.multi_page_pdf_hidden_groups;
    pdf.editable_layers = options.pdf_editable_layers;
    pdf.missing_fonts_as_images = options.pdf_missing_fonts_as_images;
    // The CMYK fields keep their defaults unless CMYK was asked for. write_flat_image_file has by
    // then refused CMYK together with editable layers, so the two do not meet in one PDF.
    if (options.export_cmyk) {
        pdf.cmyk_space = cmyk_export_space();
        pdf.separation.black_ink_only = options.export_black_ink_only;
    }
    return pdf;
}

}  // namespace

void write_flat_image_file(const Document& document, const QString& path, const QString& format,
                           const ImageSaveOptions& options, std::vector<std::string>* warnings) {
    // Both spellings are kept: `extension` for exact comparisons by name, `format` as it came for
    // the helpers that take a QString.
    const std::string raw = format.toStdString();
    const std::string extension = normalized_extension(raw, false);
    const bool tiff = one_of(extension, {"tif", "tiff"});
    const bool jpeg = is_jpeg_extension(format);

    // Checked before any output, so a refused request touches no file. It also narrows what the
    // later CMYK branch has to handle.
    if (options.export_cmyk && !jpeg && !tiff && !(extension == "pdf" && !options.pdf_editable_layers)) {
        throw std::runtime_error("CMYK export is available for JPEG, TIFF and flattened PDF files only.");
    }
    // An unset option means a flat TIFF. This branch returns before the 8-bit copy and the export
    // transforms, so neither is applied to a layered TIFF.
    if (tiff && options.tiff_keep_layers.value_or(false)) {
        if (options.export_cmyk) {
            throw std::runtime_error("A TIFF with layers is saved in RGB. Turn layers off to save a CMYK TIFF.");
        }
        psd::LayeredTiffWriteOptions write;
        write.progress = [](int done, int total, std::string_view stage) {
            report_save_progress(done, total, SaveProgress::Kind::layers,
                                 QString::fromUtf8(stage.data(), static_cast<qsizetype>(stage.size())));
        };
        std::vector<std::uint8_t> bytes = psd::write_layered_tiff(document, write);
        // Metadata is added to the finished bytes in memory, so the target is still written only
        // once. When save_metadata_for returns nothing, the encoder's bytes are written unchanged.
        if (const auto prepared =
                save_metadata_for(document, options, extension, document.width(), document.height())) {
            bytes = metadata::inject_metadata(std::move(bytes), extension, *prepared);
        }
        write_bytes_with_save_file(path, bytes);
        return;
    }
    // The caller's document is const, so the conversion works on a copy. The nested call sees
    // depth u8, fails this test and carries on below. Standing ahead of the animation and
    // transform branches, this step makes sure that they get 8-bit input.
    if (document.color_state().depth != BitDepth::u8 && needs_8bit_copy(extension, format, options)) {
        Document copy = document;
        convert_document_depth(copy, BitDepth::u8);
        write_flat_image_file(copy, path, format, options, warnings);
        return;
    }
    // The animation branches stand before the transforms and the sRGB step, because those replace
    // the document, in most cases by a flattened picture. The animation writer receives the
    // document with its layers and the full options instead.
    if (extension == "webp" && options.webp_animate) {
        write_animated_layers(document, path, options, warnings, AnimatedFormat::webp);
        return;
    }
    if (is_jxl_extension(format) && options.jxl_animate) {
        write_animated_layers(document, path, options, warnings, AnimatedFormat::jxl);
        return;
    }
    if (one_of(extension, {"png", "apng"}) && options.png_animate) {
        write_animated_layers(document, path, options, warnings, AnimatedFormat::png);
        return;
    }
    if (extension == "gif" && options.gif_animate) {
        write_animated_layers(document, path, options, warnings, AnimatedFormat::gif);
        return;
    }
    // The nested call gets options with the transforms taken out, which makes this test false
    // there. Passing `options` on unchanged would apply the transforms again and never return.
    if (export_transforms_active(options)) {
        const Document stand_in = export_stand_in_document(document, options, warnings);
        write_flat_image_file(stand_in, path, format, without_export_transforms(options), warnings);
        return;
    }
    if (const char* files = untagged_file_kind(extension, format)) {
        // An icon made of its size layers keeps them; every other such writer stores the flattened picture.
        const bool icon_layers = one_of(extension, {"ico", "cur"}) && !ico::icon_size_layers(document).empty();
        // An empty result means that there is nothing to convert, and the document goes on to its
        // writer below. A converted copy starts the function over, so both helpers must return
        // nothing for a document they have already converted. An icon with layers for 16 and 32
        // pixels has to keep them apart, hence the variant that does not flatten.
        if (const std::optional<Document> srgb = icon_layers ? layers_in_srgb(document, files, warnings)
                                                             : flattened_in_srgb(document, files, warnings)) {
            write_flat_image_file(*srgb, path, format, options, warnings);
            return;
        }
    }
    if (one_of(extension, {"heic", "heif", "hif"})) {
        throw std::runtime_error("HEIC/HEIF images are read-only in Velmor; save as PNG or PSD instead.");
    }
    if (is_avif_extension(format)) {
        if (extension == "avifs") {
            throw std::runtime_error(
                "An .avifs file holds an image sequence, which Velmor does not write; save the image as .avif.");
        }
        avif::WriteOptions write;
        // Option values are brought into the encoder's range rather than refused: a quality of 130
        // is written as 100 and a speed of -2 as 0.
        write.quality = std::clamp(options.avif_quality, 0, 100);
        write.lossless = options.avif_lossless;
        write.speed = std::clamp(options.avif_speed, 0, 10);
        // Here the metadata goes into the encoder's options, unlike TIFF and GIF, where it is
        // injected into the finished bytes.
        if (const auto prepared = save_metadata_for(document, options, "avif", document.width(), document.height())) {
            write.exif = prepared->exif;
            write.xmp.assign(prepared->xmp.begin(), prepared->xmp.end());
        }
        write_bytes_with_save_file(path, avif::write_avif(document, write));
        return;
    }
    if (extension == "tga") {
        // This codec takes the path and does its own file output, as do the other calls that pass
        // to_filesystem_path(path). Codecs that return bytes go through
        // write_bytes_with_save_file.
        tga::DocumentIo::write_file(document, to_filesystem_path(path));
        return;
    }
    if (is_jxr_extension(format)) {
        jxr::WriteOptions write;
        write.quality = std::clamp(options.jxr_quality, 1, 100);
        write.lossless = options.jxr_lossless;
        jxr::write_jxr_file(document, to_filesystem_path(path), write);
        return;
    }
    if (is_jxl_extension(format)) {
        write_jxl_with_metadata(document, path, options);
        return;
    }
    if (is_vntex_extension(format)) {
        // The JPEG hook is set before the writer runs, and again on each export, so this path
        // depends on no earlier setup call.
        install_vntex_jpeg_codec();
        vntex::WriteOptions write;
        write.encoding = options.vntex_encoding;
        write.jpeg_quality = std::clamp(options.vntex_jpeg_quality, 1, 100);
        write.power_of_two = options.vntex_power_of_two;
        write.force_square = options.vntex_force_square;
        write.force_alpha = options.vntex_force_alpha;
        write.compress = options.vntex_compress;
        vntex::write_vntex_file(document, to_filesystem_path(path), write, warnings);
        return;
    }
    if (is_dds_extension(format)) {
        dds::WriteOptions write;
        // Compression and mipmaps are settled from the user's option together with the source
        // shape, which image_save_defaults_for reads from the document's text entries.
        write.compression = dds::resolve_compression(options.dds_compression, options.dds_source_shape);
        write.mipmaps = dds::resolve_mipmaps(options.dds_mipmap_mode, options.dds_source_shape);
        dds::write_dds_file(document, to_filesystem_path(path), write, warnings);
        return;
    }
    if (hdr::is_hdr_extension(extension)) {
        write_bytes_with_save_file(path, hdr::write_hdr(document));
        return;
    }
    if (exr::is_exr_extension(extension)) {
        write_bytes_with_save_file(path, exr::write_exr(document, warnings));
        return;
    }
    if (is_jp2_extension(format)) {
        jp2::WriteOptions write;
        write.lossless = options.jp2_lossless;
        write.quality = options.jp2_quality;
        std::vector<std::uint8_t> bytes = jp2::write_jp2(document, write);
        // The encoder's result is a whole JP2 file. The names j2k, j2c and jpc get only the
        // codestream cut out of it, while the other JPEG 2000 names keep the file as encoded.
        if (is_jpeg2000_codestream_extension(extension)) {
            bytes = jp2_codestream(bytes);
        }
        write_bytes_with_save_file(path, bytes);
        return;
    }
    if (extension == "gif") {
        // Only still GIFs arrive here, since animated ones returned above. The quantizing options
        // choose how the colours are reduced to a palette.
        std::vector<std::uint8_t> bytes = gif::write(document, quantize_options_of(options));
        if (const auto prepared = save_metadata_for(document, options, "gif", document.width(), document.height())) {
            bytes = metadata::inject_metadata(std::move(bytes), "gif", *prepared);
        }
        write_bytes_with_save_file(path, bytes);
        return;
    }
    if (extension == "pcx") {
        pcx::DocumentIo::write_file(document, to_filesystem_path(path));
        return;
    }
    if (one_of(extension, {"lbm", "iff", "bbm"})) {
        ilbm::DocumentIo::write_file(document, to_filesystem_path(path));
        return;
    }
    if (one_of(extension, {"ico", "cur"})) {
        install_ico_png_codec();
        ico::WriteOptions write;
        write.sizes = options.ico_sizes;
        const int larger_side = std::max(document.width(), document.height());
        // Nearest-neighbour scaling adds no blended colours. Automatic mode picks it for indexed
        // documents and for small pictures: 64 x 48 qualifies, while 65 x 48 does so only with a
        // palette.
        write.nearest = options.ico_resample == IcoResample::nearest ||
                        (options.ico_resample == IcoResample::automatic &&
                         (is_document_indexed(document) || larger_side <= 64));
        write.cursor = extension == "cur";
        write.hotspot_x = options.cur_hotspot_x;
        write.hotspot_y = options.cur_hotspot_y;
        write.layer_hotspots = options.cur_hotspot_from_layers;
        ico::DocumentIo::write_file(document, to_filesystem_path(path), write);
        return;
    }
    if (extension == "pdf") {
        write_pdf_document_file(document, path, pdf_export_options_of(options), warnings);
        return;
    }
    // PDF has already returned with its own CMYK settings, and the check at the top refused the
    // other formats, so only JPEG and flat TIFF get here.
    if (options.export_cmyk) {
        write_cmyk_export(document, options, path, extension);
        return;
    }
    if (is_bmp_extension(format)) {
        bmp::WriteOptions write;
        write.encoding = options.bmp_encoding;
        write.palette_mode = options.bmp_palette_mode;
        write.use_document_palette = true;
        write.palette_path = to_filesystem_path(options.bmp_palette_path);
        bmp::DocumentIo::write_file(document, to_filesystem_path(path), write);
        return;
    }
    const bool plain_png = format.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
    // The document's own palette comes first: png_palette has an effect only when the document is
    // not indexed, because this branch returns before that option is read.
    if (plain_png && is_document_indexed(document)) {
        write_flat_qimage(document, options, indexed_png8_image(document), path, extension, -1);
        return;
    }
    if (plain_png && options.png_palette) {
        write_flat_qimage(document, options, quantized_png8_image(document, options), path, extension, -1);
        return;
    }
    const bool alpha = image_format_preserves_alpha(format);
    const BitDepth depth = document.color_state().depth;
    if (tiff) {
        // TIFF keeps the document's depth: f32 as float samples, u16 through the deep image, and 8
        // bits otherwise.
        const QImage image = depth == BitDepth::f32   ? float_export_qimage(document, alpha)
                             : depth == BitDepth::u16 ? deep_export_qimage(document, alpha)
                                                      : flat_export_qimage(document, alpha);
        write_flat_tiff_qimage(document, options, image, path, extension);
        return;
    }
    // PNG has no floating-point samples, so u16 and f32 documents share the deep image.
    if (extension == "png" && depth != BitDepth::u8) {
        write_flat_qimage(document, options, deep_export_qimage(document, alpha), path, extension, -1);
        return;
    }
    // Stays at -1 for formats without a quality setting of their own here; only JPEG and WebP
    // replace it.
    int quality = -1;
    if (jpeg) {
        quality = std::clamp(options.jpeg_quality, 0, 100);
        // False means that the banded writer did not take the job. The general writer at the end
        // then does it with the same quality.
        if (write_banded_plain_jpeg(document, options, path, extension, quality)) {
            return;
        }
    } else if (extension == "webp") {
        // Lossless is expressed as quality 100, so a lossy setting of 100 reaches the general
        // writer as the same number.
        quality = options.webp_lossless ? 100 : std::clamp(options.webp_quality, 0, 100);
        if (const std::optional<std::vector<std::uint8_t>> bytes = banded_plain_webp_bytes(document, options, path)) {
            write_bytes_with_save_file(path, *bytes);
            return;
        }
    }
    write_flat_qimage(document, options, flat_export_qimage(document, alpha), path, extension, quality);
}

std::vector<std::uint8_t> encode_flat_image_bytes(const Document& document, const QString& format,
                                                  const ImageSaveOptions& options,
                                                  std::vector<std::string>* warnings) {
    if (!is_plain_format_text(format)) {
        throw std::runtime_error("The image format must be 1 to 10 letters or digits.");
    }
    // One leading dot is dropped for the file name, so ".png" gives "encoded.png" and not
    // "encoded..png".
    const QString bare = format.startsWith(QLatin1Char('.')) ? format.mid(1) : format;
    // A plain WebP is made in memory, as the file write would make it.
    if (normalized_extension(bare.toStdString(), false) == "webp") {
        if (std::optional<std::vector<std::uint8_t>> bytes =
                banded_plain_webp_bytes(document, options, QStringLiteral("encoded.") + bare)) {
            return std::move(*bytes);
        }
    }
    // Qt replaces the XXXXXX with a unique text, so parallel calls do not share a folder. `folder`
    // is declared before `file` and is therefore destroyed after it: the file is closed by the
    // time the folder is removed, which matters where open files cannot be deleted.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/velmor-encode-XXXXXX"));
    if (!folder.isValid()) {
        throw std::runtime_error(folder.errorString().toStdString());
    }
    const QString path = folder.filePath(QStringLiteral("encoded.") + bare);
    write_flat_image_file(document, path, format, options, warnings);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(file.errorString().toStdString());
    }
    const QByteArray bytes = file.readAll();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace velmor::ui
