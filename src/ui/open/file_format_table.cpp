/*
 * Supplies the editor's list of known file formats and turns its rows into the filter strings of
 * file dialogs. The rows are put together on the first request, from fixed extension lists, from
 * the lists the codecs publish, and from what Qt's image plugins and the optional codecs report at
 * that moment. After that the same list is handed out by reference, so a codec that becomes
 * available later does not change it. Names stay in English in the rows and are translated when a
 * filter string is made, so the list does not depend on the language in use.
 */
#include "ui/open/file_format_table.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QStringList>

#include <string>
#include <vector>

#include "formats/avif/avif_codec.h"
#include "formats/dds/dds_header.h"
#include "formats/exr/exr_codec.h"
#include "formats/hdr/hdr_codec.h"
#include "formats/heif/heif_reader.h"
#include "formats/jp2/jp2_codec.h"
#include "formats/jxl/jxl_codec.h"
#include "formats/jxr.h"
#include "formats/raw/camera_raw.h"
#include "formats/vntex/vntex_codec.h"

namespace velmor::ui {

namespace {

// The codecs own their extension lists, so a codec and the table cannot disagree.
[[nodiscard]] QList<QString> from_codec(const std::vector<std::string>& extensions) {
    // Lower-cases each entry and drops one leading dot, so ".JXL" and "jxl" both end up as "jxl",
    // the form the table promises. Order is kept, which matters where the first entry is taken as
    // the preferred one.
    QList<QString> list;
    for (const std::string& extension : extensions) {
        QString text = QString::fromUtf8(extension).toLower();
        if (text.startsWith(QLatin1Char('.'))) {
            text.remove(0, 1);
        }
        list.append(text);
    }
    return list;
}

// The literals are plain ASCII and already lower case without a dot; nothing is normalised here,
// so new ones must be written that way.
[[nodiscard]] QList<QString> list(std::initializer_list<const char*> extensions) {
    QList<QString> result;
    for (const char* extension : extensions) {
        result.append(QString::fromLatin1(extension));
    }
    return result;
}

// Rows appear in the order of the calls below. The names are wrapped in QT_TRANSLATE_NOOP, which
// only marks them for translation and leaves the pointer to the literal in the row.
[[nodiscard]] QList<FileFormatEntry> build_table() {
    QList<FileFormatEntry> table;
    // Always offered for saving; only the export flag varies. The open list may be empty, which
    // gives a row that can be saved but not opened.
    const auto both = [&](const char* name, QList<QString> open, QList<QString> save, bool export_offered) {
        table.append(FileFormatEntry{name, std::move(open), std::move(save), true, export_offered});
    };
    // An empty open list still adds the row, with nothing to open or save, so code that walks the
    // table has to accept rows without extensions.
    const auto open_only = [&](const char* name, QList<QString> open) {
        table.append(FileFormatEntry{name, std::move(open), {}, false, false});
    };
    both(QT_TRANSLATE_NOOP("QObject", "Photoshop Document"), list({"psd", "psb", "psdt"}), list({"psd", "psb"}),
         false);
    // The open list is empty because the row above already opens "psdt"; listing it here too would
    // give one extension two rows for opening.
    both(QT_TRANSLATE_NOOP("QObject", "Photoshop Template"), {}, list({"psdt"}), false);
    both(QT_TRANSLATE_NOOP("QObject", "PNG Image"), list({"png", "apng"}), list({"png"}), true);
    both(QT_TRANSLATE_NOOP("QObject", "JPEG Image"), list({"jpg", "jpeg"}), list({"jpg", "jpeg"}), true);
    both(QT_TRANSLATE_NOOP("QObject", "Bitmap Image"), list({"bmp"}), list({"bmp"}), true);
    both(QT_TRANSLATE_NOOP("QObject", "TIFF Image"), list({"tif", "tiff"}), list({"tif", "tiff"}), true);
    both(QT_TRANSLATE_NOOP("QObject", "WebP Image"), list({"webp"}), list({"webp"}), true);
    both(QT_TRANSLATE_NOOP("QObject", "GIF Image"), list({"gif"}), list({"gif"}), true);
    both(QT_TRANSLATE_NOOP("QObject", "Aseprite Image"), list({"aseprite", "ase"}), list({"aseprite"}), false);
    both(QT_TRANSLATE_NOOP("QObject", "OpenRaster Image"), list({"ora"}), list({"ora"}), false);
    both(QT_TRANSLATE_NOOP("QObject", "Targa Image"), list({"tga"}), list({"tga"}), true);
    both(QT_TRANSLATE_NOOP("QObject", "Windows Icon"), list({"ico"}), list({"ico"}), true);
    both(QT_TRANSLATE_NOOP("QObject", "Windows Cursor"), list({"cur"}), list({"cur"}), true);
    both(QT_TRANSLATE_NOOP("QObject", "PCX Image"), list({"pcx"}), list({"pcx"}), true);
    both(QT_TRANSLATE_NOOP("QObject", "Amiga IFF Image"), list({"lbm", "iff", "bbm"}), list({"lbm", "iff"}), true);
    // The image library writes the three binary forms; "pnm" names none of them.
    both(QT_TRANSLATE_NOOP("QObject", "Portable Anymap Image"), list({"pbm", "pgm", "ppm", "pnm"}),
         list({"ppm", "pgm", "pbm"}), true);
    both(QT_TRANSLATE_NOOP("QObject", "SVG Image"), list({"svg", "svgz"}), list({"svg"}), true);
    // PDF files do not open as documents in this build, and without that
    // there is no Illustrator row.
    both(QT_TRANSLATE_NOOP("QObject", "PDF Document"), {}, list({"pdf"}), true);
    open_only(QT_TRANSLATE_NOOP("QObject", "Camera Raw Image"), from_codec(raw::camera_raw_extensions()));
    open_only(QT_TRANSLATE_NOOP("QObject", "Affinity Document"), list({"af", "afphoto", "afdesign", "afpub"}));
    open_only(QT_TRANSLATE_NOOP("QObject", "Paint.NET Image"), list({"pdn"}));
    open_only(QT_TRANSLATE_NOOP("QObject", "GIMP Image"),
              list({"xcf", "xcf.gz", "xcf.bz2", "xcf.xz", "xcfgz", "xcfbz2", "xcfxz"}));
    open_only(QT_TRANSLATE_NOOP("QObject", "Krita Document"), list({"kra", "krz"}));
    // HEIF opens only if a Qt plugin reads it, so the plugins are asked under both names. The
    // codec's own extension list is used once either name is found.
    const QList<QByteArray> platform_formats = QImageReader::supportedImageFormats();
    const bool heif_opens = platform_formats.contains("heic") || platform_formats.contains("heif");
    open_only(QT_TRANSLATE_NOOP("QObject", "HEIF Image"),
              heif_opens ? from_codec(heif::heif_extensions()) : QList<QString>());
    // Saving offers just the codec's first extension while opening takes them all. front() needs a
    // list that is not empty, here and in the Radiance HDR and JPEG 2000 rows.
    if (avif::is_available()) {
        const QList<QString> extensions = from_codec(avif::avif_extensions());
        both(QT_TRANSLATE_NOOP("QObject", "AVIF Image"), extensions, {extensions.front()}, true);
    } else {
        open_only(QT_TRANSLATE_NOOP("QObject", "AVIF Image"), {});
    }
    if (jxr::is_available()) {
        const QList<QString> extensions = from_codec(jxr::jxr_extensions());
        both(QT_TRANSLATE_NOOP("QObject", "JPEG XR Image"), extensions, extensions, true);
    } else {
        open_only(QT_TRANSLATE_NOOP("QObject", "JPEG XR Image"), {});
    }
    const QList<QString> jxl = from_codec(jxl::jxl_extensions());
    both(QT_TRANSLATE_NOOP("QObject", "JPEG XL Image"), jxl, jxl, true);
    const QList<QString> vntex = from_codec(vntex::vntex_extensions());
    both(QT_TRANSLATE_NOOP("QObject", "Vantor Texture"), vntex, vntex, true);
    const QList<QString> dds = from_codec(dds::dds_extensions());
    both(QT_TRANSLATE_NOOP("QObject", "DirectDraw Surface"), dds, dds, true);
    const QList<QString> hdr = from_codec(hdr::hdr_extensions());
    both(QT_TRANSLATE_NOOP("QObject", "Radiance HDR Image"), hdr, {hdr.front()}, true);
    const QList<QString> exr = from_codec(exr::exr_extensions());
    both(QT_TRANSLATE_NOOP("QObject", "OpenEXR Image"), exr, exr, true);
    const QList<QString> jp2 = from_codec(jp2::jp2_extensions());
    both(QT_TRANSLATE_NOOP("QObject", "JPEG 2000 Image"), jp2, {jp2.front()}, true);
    return table;
}

}  // namespace

const QList<FileFormatEntry>& file_format_entries() {
    static const QList<FileFormatEntry> table = build_table();
    return table;
}

// {"jpg", "jpeg"} gives "*.jpg *.jpeg"; an empty list gives an empty string.
QString extension_patterns(const QList<QString>& extensions) {
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns.append(QStringLiteral("*.") + extension);
    }
    return patterns.join(QLatin1Char(' '));
}

// The caller passes the extensions separately, so one row can serve an open filter or a save
// filter, for example "TIFF Image (*.tif *.tiff)". Both values go in through a single arg() call,
// so a percent sign in a translated name is not taken for a placeholder.
QString format_filter_entry(const FileFormatEntry& entry, const QList<QString>& extensions) {
    return QStringLiteral("%1 (%2)").arg(QCoreApplication::translate("QObject", entry.display_name),
                                         extension_patterns(extensions));
}

}  // namespace velmor::ui
