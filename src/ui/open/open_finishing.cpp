/*
 * Completes a freshly opened document: it gathers notes on what the import changed or could not
 * show, records the file's metadata, and converts RGB profile pixels to sRGB. Metadata capture
 * must precede the conversion, because it can place the file's profile in the colour state that
 * the conversion reads, and because it replaces the whole file info, including the note and chunk
 * changes the conversion makes. Notes collect in one caller-owned list, which the popup finally
 * shows as bullets.
 */
#include "ui/open/open_finishing.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <string>

#include "core/color/blend_if.h"
#include "core/color/icc_transform.h"
#include "core/color/rgb_profile.h"
#include "formats/metadata/file_info_extraction.h"
#include "formats/metadata/orientation_baking.h"
#include "formats/psd/document_reader.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/open/smart_object_sources.h"
#include "ui/shell/open_records.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

constexpr const char* kConvertedForReference = QT_TRANSLATE_NOOP(
    "QObject",
    "Velmor converted the pixels to sRGB when it opened the file, so this profile is shown for reference only and is "
    "not written to saves.");

// Null means the key is absent, which callers treat differently from a stored value. The pointer
// leads into the document's own metadata, so it must not outlive that entry.
[[nodiscard]] const std::string* metadata_value(const Document& document, const char* key) {
    const auto& entries = document.metadata().text_entries;
    const auto found = entries.find(key);
    return found == entries.end() ? nullptr : &found->second;
}

// Each linked smart-object file is resolved as the smart object commands
// resolve it: relative path, name beside the document, absolute path, URL.
[[nodiscard]] QList<QString> linked_file_notes(const Document& document, const QFileInfo& file) {
    QList<QString> notes;
    const QString base = file.absolutePath();
    for (const SmartObjectLinkBlock& block : document.metadata().smart_object_store.blocks) {
        for (const SmartObjectSource& source : block.sources) {
            // Sources of any other kind are passed over without a disk lookup or a note.
            if (source.kind != 1) {
                continue;
            }
            const QString name = QString::fromStdString(source.name);
            const std::optional<QString> found = resolve_smart_object_external_path(source, base);
            // A source gives at most one note: the comparison with the disk needs a resolved path,
            // so it runs only after the lookup succeeds.
            if (!found) {
                notes.append(tr("Linked file %1 was not found").arg(name));
            } else if (smart_object_link_changed_on_disk(source, QFileInfo(*found))) {
                notes.append(tr("Linked file %1 has changed on disk; use Update Smart Object Content").arg(name));
            }
        }
    }
    return notes;
}

// Four type letters as FileInfoChunk stores them, the first in the lowest byte.
[[nodiscard]] constexpr std::uint32_t chunk_type(const char (&letters)[5]) {
    // "sRGB" has the bytes 0x73, 0x52, 0x47, 0x42 and becomes 0x42475273. The cast to an unsigned
    // byte keeps a negative char from spreading its sign into the higher letters.
    return std::uint32_t(std::uint8_t(letters[0])) | std::uint32_t(std::uint8_t(letters[1])) << 8 |
           std::uint32_t(std::uint8_t(letters[2])) << 16 | std::uint32_t(std::uint8_t(letters[3])) << 24;
}

}  // namespace

// Walks the layer tree depth first and adds to the counts it is given, so the caller passes a
// zeroed record to get totals for one document.
void count_unsupported_blend_if(const std::vector<Layer>& layers, UnsupportedBlendIfCounts& counts) {
    for (const Layer& layer : layers) {
        // An empty payload is never counted, whatever its status says.
        if (!layer.raw_psd_blending_ranges().empty() &&
            layer.blend_if_payload_status() == BlendIfPayloadStatus::unsupported) {
            ++counts.layer_payloads;
        }
        // This test is independent of the one above, so one layer can raise both counters.
        if (blend_if_payload_has_non_identity_or_unsupported(layer.raw_psd_group_boundary_blending_ranges())) {
            ++counts.group_boundary_records;
        }
        count_unsupported_blend_if(layer.children(), counts);
    }
}

void finish_photoshop_layers_import(const Document& document, const QFileInfo& file, QList<QString>& notes,
                                    bool& photoshop_import_flag, bool& source_was_cmyk) {
    const std::string* depth = metadata_value(document, "psd.depth");
    const std::string* mode = metadata_value(document, "psd.color_mode");
    // The flag is raised when a file of another depth now lies in an 8-bit document, for example
    // "16" with u8, when the colour mode is outside the three named ones, or when ink adjustments
    // are recorded. Absent depth or mode entries raise nothing, and the flag is never cleared
    // here.
    if ((depth != nullptr && *depth != "8" && document.color_state().depth == BitDepth::u8) ||
        (mode != nullptr && *mode != "RGB" && *mode != "CMYK" && *mode != "Grayscale") ||
        metadata_value(document, "psd.ink_adjustments") != nullptr) {
        photoshop_import_flag = true;
    }
    if (mode != nullptr && *mode == "CMYK") {
        source_was_cmyk = true;
        const std::vector<std::uint8_t> source = psd::DocumentIo::source_icc_profile(document);
        const auto transform = CmykToRgbTransform::from_icc_profile(source);
        const auto working = working_cmyk_space();
        // The profiles are compared by their description text, and the note appears only when the
        // source profile gives a usable transform and the working space has a profile of its own.
        if (transform && working->has_profile() && transform->profile_description() != working->profile_description()) {
            notes.append(cmyk_profile_differs_note(QString::fromStdString(transform->profile_description()),
                                                   QString::fromStdString(working->profile_description()), true));
        }
    }
    UnsupportedBlendIfCounts counts;
    count_unsupported_blend_if(document.layers(), counts);
    // At most one of the three messages is added: layer payloads alone, both kinds together with
    // both counts, or group records alone.
    if (counts.layer_payloads != 0 && counts.group_boundary_records == 0) {
        notes.append(tr("Velmor preserved unsupported Photoshop Blend If payloads but does not render or edit them "
                        "(%1 layer(s)).")
                         .arg(counts.layer_payloads));
    } else if (counts.layer_payloads != 0) {
        notes.append(tr("Velmor preserved unsupported Photoshop Blend If data without rendering it (%1 layer "
                        "payload(s), %2 group-boundary record(s)).")
                         .arg(counts.layer_payloads)
                         .arg(counts.group_boundary_records));
    } else if (counts.group_boundary_records != 0) {
        notes.append(tr("Velmor preserved Blend If data on Photoshop group-boundary records but does not render or "
                        "edit it (%1 group(s)).")
                         .arg(counts.group_boundary_records));
    }
    // Linked-file notes go ahead of everything already in the list, including notes the caller put
    // there before this call.
    notes = linked_file_notes(document, file) + notes;
}

void capture_file_info(Document& document, const QString& path, std::span<const std::uint8_t> bytes,
                       bool profile_kept, bool orientation_applied) {
    DocumentFileInfo& info = document.file_info();
    // For these formats the info already in the document is kept and only the size is filled in;
    // extraction below would replace it.
    if (info.format == "PSD" || info.format == "PSB" || info.format == "XCF") {
        info.file_size = bytes.size();
        return;
    }
    // This overwrites the whole record, so everything added to it has to come afterwards.
    info = metadata::extract_file_info(bytes);
    if (info.format.empty()) {
        info.format = QFileInfo(path).suffix().toUpper().toStdString();
    }
    // The pixels are already turned, so the stored orientation is baked in to match them. The
    // former value is kept as an observed entry, and an empty one adds none.
    if (orientation_applied) {
        const std::string former = metadata::bake_orientation(info);
        if (!former.empty()) {
            FileInfoObserved item;
            item.source = "EXIF";
            item.name = "Orientation applied when the file was opened";
            item.value = former;
            info.observed.push_back(std::move(item));
        }
    }
    if (info.icc_profile && !info.icc_profile->empty()) {
        const bool rgb = metadata::icc_profile_is_rgb(*info.icc_profile);
        if (profile_kept && rgb) {
            // A profile the document already has wins over the one found in the bytes.
            if (document.color_state().icc_profile.empty()) {
                document.color_state().icc_profile = *info.icc_profile;
            }
        } else {
            // Two cases land here: an RGB profile whose pixels were already converted, and a
            // profile that is not RGB, even if the reader kept it. Neither reaches the colour
            // state, and the note tells which applies.
            info.icc_note = rgb ? kConvertedForReference
                                : "This profile does not describe RGB data, so Velmor shows it for reference only and "
                                  "does not write it to saves.";
        }
    }
}

bool opened_rgb_profile_converts(const Document& document, bool skip) {
    // Palette documents are left alone, as are those with no profile or with one that needs no
    // conversion.
    if (skip || document.color_state().icc_profile.empty() || document.palette_editing().has_value() ||
        !rgb_profile_needs_conversion(document.color_state().icc_profile)) {
        return false;
    }
    // A document without a recorded mode counts as RGB; a recorded "CMYK" or "Grayscale" rules the
    // conversion out.
    const std::string* mode = metadata_value(document, "psd.color_mode");
    return mode == nullptr || *mode == "RGB";
}

void convert_opened_rgb_profile(Document& document, QList<QString>& notes, bool skip, RenderingIntent intent,
                                bool black_point_compensation, bool with_notes) {
    if (!opened_rgb_profile_converts(document, skip)) {
        return;
    }
    // The profile is copied before the conversion works on the document, so the original bytes
    // remain at hand for the name and the file info.
    auto kept = std::make_shared<const std::vector<std::uint8_t>>(document.color_state().icc_profile);
    const QString name = QString::fromStdString(document_rgb_profile_name(*kept));
    const auto outcome =
        convert_document_rgb_profile(document, {}, intent, black_point_compensation, TextRasters::keep_text_pixels);
    // The failure note is added even when with_notes is false, since the file then keeps its own
    // colours; the file info stays as it was.
    if (!outcome) {
        notes.append(tr("The color profile %1 could not be converted to sRGB, so the file keeps its colors and profile")
                         .arg(name));
        return;
    }
    DocumentFileInfo& info = document.file_info();
    // A profile taken from the file earlier is not replaced; the copy only fills a gap.
    if (!info.icc_profile) {
        info.icc_profile = kept;
    }
    info.icc_note = kConvertedForReference;
    // These PNG chunks describe the colour space of the pixels as stored, which no longer holds
    // once they are sRGB. Other chunks stay.
    std::erase_if(info.chunks, [](const FileInfoChunk& chunk) {
        return chunk.type == chunk_type("sRGB") || chunk.type == chunk_type("gAMA") ||
               chunk.type == chunk_type("cHRM") || chunk.type == chunk_type("cICP");
    });
    // Only the success notes depend on this switch.
    if (with_notes) {
        notes.append(tr("Converted from the color profile %1 to sRGB").arg(name));
        if (outcome->kept_stored_colors) {
            notes.append(tr("Colors stored in text, shape, fill and adjustment layers and in layer styles keep their "
                            "values from the file; only pixels were converted to sRGB"));
        }
    }
}

bool show_import_notices_popup(QWidget* parent, const QString& file_name, const QList<QString>& notes,
                               bool warning) {
    // Warnings are shown whatever the setting says; plain information needs the setting, which is
    // off by default. An empty list shows nothing in either case, and the result tells whether a
    // box appeared.
    if (notes.isEmpty() ||
        (!app_settings().value(QStringLiteral("imports/showPsdWarningsAndInfo"), false).toBool() && !warning)) {
        return false;
    }
    QStringList lines;
    for (const QString& note : notes) {
        lines.append(QStringLiteral("• ") + note);
    }
    // Both values go in through one arg call, so a "%2" inside a file name is not taken for the
    // place of the notes.
    const QString text = tr("'%1' opened with notes:\n\n%2").arg(file_name, lines.join(QLatin1Char('\n')));
    const QString title = tr("Import Notes");
    const QString object_name = QStringLiteral("importNoticesMessageBox");
    if (warning) {
        show_warning_message(parent, title, text, QMessageBox::Ok, QMessageBox::Ok, object_name);
    } else {
        show_information_message(parent, title, text, object_name);
    }
    return true;
}

}  // namespace velmor::ui
