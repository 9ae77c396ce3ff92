/*
 * Turns failure information into the sentence a user reads, and shows it. Notices with one
 * variable part are matched against constant pattern tables and rebuilt from translated templates;
 * other text is looked up whole. When a file's bytes are at hand, a diagnosis of them replaces the
 * reader's sentence unless it finds nothing. The message box does not translate the message it is
 * given; it only interprets bracketed markers at its start.
 */
#include "ui/shell/open_failure_messages.h"

#include <QCoreApplication>

#include <string_view>
#include <vector>

#include "formats/content_sniffing.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/open_records.h"

namespace velmor::ui {

namespace {

// Uses the same "QObject" context that the QT_TRANSLATE_NOOP entries below are registered under;
// another context here would leave their templates untranslated.
QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

// Layer notices with the layer's name in the middle.
struct LayerPattern {
    // Starts with the quote that closes the layer name, so a match fixes where the name ends even
    // when the name itself contains quotes.
    std::string_view tail;
    const char* layer_template;
};

constexpr LayerPattern kLayerPatterns[] = {
    {"': invalid Gaussian blur radius; effect skipped",
     QT_TRANSLATE_NOOP("QObject", "Layer '%1': invalid Gaussian blur radius; effect skipped")},
    {"': Gaussian blur could not be applied; original pixels kept",
     QT_TRANSLATE_NOOP("QObject", "Layer '%1': Gaussian blur could not be applied; original pixels kept")},
};

// Notices with a list between a fixed beginning and end.
struct ListPattern {
    // Ends with the opening parenthesis, as the suffix starts with the closing one, so that the
    // bare list lies between them.
    std::string_view prefix;
    std::string_view suffix;
    const char* list_template;
};

constexpr ListPattern kListPatterns[] = {
    {"Some GIMP layer effects Velmor cannot reproduce were left out (",
     "); those layers show their pixels without them.",
     QT_TRANSLATE_NOOP("QObject", "Some GIMP layer effects Velmor cannot reproduce were left out (%1); those layers "
                                  "show their pixels without them.")},
    {"Some PDF text used a font with no Unicode mapping and could not be recovered as text (", ").",
     QT_TRANSLATE_NOOP("QObject",
                       "Some PDF text used a font with no Unicode mapping and could not be recovered as text (%1).")},
};

}  // namespace

QString translated_file_message(const std::string& text) {
    const std::string_view view(text);
    constexpr std::string_view kLayer = "Layer '";
    for (const LayerPattern& pattern : kLayerPatterns) {
        // The size test comes first so that beginning and tail cannot overlap and the length
        // computed below cannot wrap below zero. An empty name still matches, because the sizes
        // may be equal.
        if (view.size() >= kLayer.size() + pattern.tail.size() && view.starts_with(kLayer) &&
            view.ends_with(pattern.tail)) {
            // For "Layer 'Sky': invalid Gaussian blur radius; effect skipped" the 7 characters of
            // the beginning and the tail are cut off and "Sky" remains.
            const std::string_view name = view.substr(kLayer.size(), view.size() - kLayer.size() - pattern.tail.size());
            return tr(pattern.layer_template).arg(QString::fromUtf8(name.data(), qsizetype(name.size())));
        }
    }
    for (const ListPattern& pattern : kListPatterns) {
        // Strictly greater, unlike the layer test: a notice with nothing between the parentheses
        // is not rebuilt and goes to the whole-text lookup.
        if (view.size() > pattern.prefix.size() + pattern.suffix.size() && view.starts_with(pattern.prefix) &&
            view.ends_with(pattern.suffix)) {
            const std::string_view list =
                view.substr(pattern.prefix.size(), view.size() - pattern.prefix.size() - pattern.suffix.size());
            return tr(pattern.list_template).arg(QString::fromUtf8(list.data(), qsizetype(list.size())));
        }
    }
    if (text.empty()) {
        return QString();
    }
    // A sentence without a translation comes back as its source text, so an unknown notice is
    // still shown as the reader wrote it.
    return QCoreApplication::translate("QObject", text.c_str());
}

QString open_failure_reason_for_bytes(const QString& reader_text, std::span<const std::uint8_t> bytes,
                                      const QString& extension) {
    using formats::UndecodableReason;
    const formats::UndecodableImageDiagnosis found =
        formats::diagnose_undecodable_image(bytes, extension.toUtf8().toStdString());
    const QString detail = QString::fromStdString(found.detail);
    // Without a default label a compiler can warn when a new reason is added and has no case here.
    // Only a reason of none, or a value outside the list, leaves the switch and falls to the
    // reader's text.
    switch (found.reason) {
    case UndecodableReason::none: break;
    case UndecodableReason::empty_file: return tr("The file is empty (0 bytes).");
    case UndecodableReason::text_not_image:
        return tr("The file holds text, not image data: a web page or an error message saved under an image name.");
    case UndecodableReason::other_format:
        // With detail "PNG", extension "jpg" and found extension "png" the sentence reads: This is
        // a PNG file, not JPG. Give it the .png extension and open it again.
        if (!found.extension.empty()) {
            return tr("This is a %1 file, not %2. Give it the .%3 extension and open it again.")
                .arg(detail, extension.toUpper(), QString::fromStdString(found.extension));
        }
        // One arg call fills both places of %1 with the detail.
        return tr("This is a %1 file, not %2, and Velmor cannot open %1 files.").arg(detail, extension.toUpper());
    case UndecodableReason::unopenable_format: return tr("Velmor cannot open %1 files.").arg(detail);
    case UndecodableReason::jpeg_truncated:
        return tr("The JPEG data ends early: the file was cut short while it was downloaded or copied.");
    case UndecodableReason::jpeg_no_frame_header:
        return tr("The JPEG header is damaged: no frame description precedes the image data.");
    case UndecodableReason::jpeg_lossless:
        return tr("This JPEG uses lossless coding, which the JPEG decoder does not support.");
    case UndecodableReason::jpeg_hierarchical:
        return tr("This JPEG uses hierarchical coding, which the JPEG decoder does not support.");
    case UndecodableReason::jpeg_not_8_bit: return tr("This JPEG stores 12-bit samples; only 8-bit JPEG can be decoded.");
    case UndecodableReason::tiff_old_style_jpeg:
        return tr("This TIFF is JPEG-compressed, which the TIFF decoder does not support. Save it again with LZW, ZIP "
                  "or no compression.");
    case UndecodableReason::tiff_unsupported_compression:
        return tr("This TIFF uses %1 compression, which the TIFF decoder does not support. Save it again with LZW, "
                  "ZIP or no compression.")
            .arg(detail);
    case UndecodableReason::tiff_bits_per_sample:
        return tr("This TIFF stores %1 bits per sample. The TIFF decoder reads 8 and 16-bit integer, 32-bit "
                  "floating-point, and 1, 2 and 4-bit grayscale samples.")
            .arg(detail);
    case UndecodableReason::tiff_integer_32_bit:
        return tr("This TIFF stores 32-bit integer samples; the TIFF decoder reads 32-bit samples only as floating "
                  "point.");
    case UndecodableReason::tiff_packed_color:
        return tr("This TIFF packs %1-bit color samples; the TIFF decoder reads fewer than 8 bits per sample only for "
                  "grayscale images.")
            .arg(detail);
    case UndecodableReason::tiff_damaged: return tr("The TIFF header or its first directory is damaged.");
    }
    return reader_text;
}

QString open_failure_reason(const QString& reader_text, const QString& path, const QString& extension) {
    // The temporary vector lives until the call has returned, so the span into it stays valid
    // throughout the diagnosis. A failed read throws, and reader_text is then not returned.
    return open_failure_reason_for_bytes(reader_text, read_all_file_bytes(path), extension);
}

void show_open_failed_message_box(QWidget* parent, const QString& message, const QString& path) {
    const QString title = tr("Open failed");
    const QString object_name = QStringLiteral("openFailedMessageBox");
    // Platform readers mark some failures; none of this build's readers do.
    if (message.startsWith(QLatin1String("[pdf-desktop-only]"))) {
        // 18 is the length of the marker "[pdf-desktop-only]"; the rest of the message is shown
        // without the path.
        show_critical_message(parent, title, message.mid(18).trimmed(), object_name);
        return;
    }
    // Here the marker stands for a whole sentence: whatever follows it in the message is dropped,
    // and so is the path.
    if (message.startsWith(QLatin1String("[browser-hevc-unavailable]"))) {
        show_critical_message(parent, title,
                              tr("This browser or device cannot decode this HEIC image because an HEVC decoder is "
                                 "unavailable. Try another current browser or device with HEVC support."),
                              object_name);
        return;
    }
    if (message.startsWith(QLatin1String("[browser-heif-decode-failed]"))) {
        show_critical_message(parent, title,
                              tr("Velmor could not decode this HEIC image. The file may be damaged or use a profile "
                                 "this browser does not support."),
                              object_name);
        return;
    }
    QString body = message;
    // At most one marker is removed, since the loop ends at the first match. Unlike the cases
    // above, the remaining text then takes the normal form with the path above it.
    for (const QLatin1String marker : {QLatin1String("[heif-package-missing]"), QLatin1String("[hevc-package-missing]")}) {
        if (body.startsWith(marker)) {
            body = body.mid(marker.size()).trimmed();
            break;
        }
    }
    // Both values go in through a single arg call, so a path such as "a%2.png" is not mistaken for
    // the second placeholder.
    show_critical_message(parent, title, path.isEmpty() ? body : tr("%1\n\n%2").arg(path, body), object_name);
}

}  // namespace velmor::ui
