#pragma once

// Font files for the font store and name tests: the glyph tables of one of
// Debian's fonts under a `name` table of the test's own records.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <map>
#include <vector>

#include "support/sfnt_fixture.h"
#include "ui/fonts/font_face_name_index.h"
#include "ui/fonts/text_language_font_p.h"

namespace velmor::test {

inline const QString kDejaVuSansFile = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

inline QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray bytes_of(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Windows (US English) family, style, full and PostScript names.
inline std::vector<NameRecordFixture> windows_names(const QString& family) {
    const QString postscript = QString(family).remove(u' ') + QStringLiteral("-Regular");
    std::vector<NameRecordFixture> records;
    for (const auto& [id, text] : std::vector<std::pair<std::uint16_t, QString>>{
             {1, family}, {2, QStringLiteral("Regular")}, {4, family + QStringLiteral(" Regular")}, {6, postscript}}) {
        records.push_back({3, 1, 0x0409, id, text.toStdU16String()});
    }
    return records;
}

inline std::vector<NameRecordFixture> macintosh_names(const QString& family) {
    std::vector<NameRecordFixture> records;
    for (const auto& [id, text] : std::vector<std::pair<std::uint16_t, QString>>{
             {1, family}, {2, QStringLiteral("Regular")}, {4, family + QStringLiteral(" Regular")}}) {
        records.push_back({1, 0, 0, id, text.toStdU16String()});
    }
    return records;
}

// DejaVu Sans's glyphs under the records; without a `head` table when asked.
inline QByteArray font_with_names(const std::vector<NameRecordFixture>& records, bool with_head = true) {
    const QByteArray source = file_bytes(kDejaVuSansFile);
    std::map<QByteArray, QByteArray> tables;
    for (const char* tag : {"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "post", "OS/2"}) {
        if (with_head || QByteArray(tag) != "head") {
            tables[tag] = ui::opentype_table(source, tag);
        }
    }
    tables["name"] = bytes_of(name_table(records));
    return ui::assemble_sfnt_font(tables);
}

}  // namespace velmor::test
