#pragma once

// Application fonts made for the font tests: the glyph tables of an installed
// face under a family and style of the test's choosing, with the weight and
// italic bits set, registered with the font database.

#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>

#include "support/sfnt_fixture.h"
#include "ui/fonts/text_language_font_p.h"

namespace velmor::test {

struct FixtureFace {
    FixtureFace(QString family_name, QString style_name = QStringLiteral("Regular"), QString postscript_name = {},
                int weight_class = 400, bool is_italic = false)
        : family(std::move(family_name)),
          style(std::move(style_name)),
          postscript(std::move(postscript_name)),
          weight(weight_class),
          italic(is_italic) {}

    QString family;
    QString style;
    QString postscript;  // family and style without spaces when empty
    int weight;
    bool italic;
    QByteArray vendor;  // four bytes; the source face's vendor when empty
};

inline QByteArray fixture_font_file(const FixtureFace& face) {
    // A face added to an installed family takes that family's glyphs and
    // vendor, so that it neither widens the family's coverage nor makes the
    // database split the family by foundry.
    // Only a TrueType-outline face can lend its tables (a CFF face has no glyf).
    QRawFont source = QRawFont::fromFont(QFont(face.family));
    if (source.familyName() != face.family || source.fontTable("glyf").isEmpty() ||
        source.fontTable("OS/2").size() < 64 || source.fontTable("head").size() < 54) {
        source = QRawFont::fromFont(QFont(QStringLiteral("DejaVu Sans")));
    }
    std::map<QByteArray, QByteArray> tables;
    for (const char* tag : {"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "post", "OS/2"}) {
        tables[tag] = source.fontTable(tag);
    }
    const bool bold = face.weight >= 700;
    QByteArray& os2 = tables["OS/2"];
    os2[4] = static_cast<char>(face.weight >> 8);
    os2[5] = static_cast<char>(face.weight);
    os2[63] = static_cast<char>((face.italic ? 0x01 : 0) | (bold ? 0x20 : 0) | (!face.italic && !bold ? 0x40 : 0));
    os2[62] = 0;
    if (face.vendor.size() == 4) {
        os2.replace(58, 4, face.vendor);
    }
    QByteArray& head = tables["head"];
    head[45] = static_cast<char>((bold ? 0x01 : 0) | (face.italic ? 0x02 : 0));
    QString postscript = face.postscript;
    if (postscript.isEmpty()) {
        postscript = QString(face.family).remove(u' ') + u'-' + QString(face.style).remove(u' ');
    }
    const QString full = face.family + u' ' + face.style;
    std::vector<NameRecordFixture> records;
    for (const auto& [id, text] : std::vector<std::pair<std::uint16_t, QString>>{
             {1, face.family}, {2, face.style}, {4, full}, {6, postscript}}) {
        records.push_back({3, 1, 0x0409, id, text.toStdU16String()});
    }
    const Bytes name = name_table(records);
    tables["name"] = QByteArray(reinterpret_cast<const char*>(name.data()), static_cast<qsizetype>(name.size()));
    return ui::assemble_sfnt_font(tables);
}

// The families the database reports for the registered face; empty on failure.
inline QStringList register_fixture_face(const FixtureFace& face) {
    const int id = QFontDatabase::addApplicationFontFromData(fixture_font_file(face));
    return id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
}

// A fixture face registered while it lives, for a face added to an installed
// family that later tests of the program would otherwise find there.
class ScopedFixtureFace {
public:
    explicit ScopedFixtureFace(const FixtureFace& face)
        : id_(QFontDatabase::addApplicationFontFromData(fixture_font_file(face))) {}
    ~ScopedFixtureFace() {
        if (id_ >= 0) {
            QFontDatabase::removeApplicationFont(id_);
        }
    }
    ScopedFixtureFace(const ScopedFixtureFace&) = delete;
    ScopedFixtureFace& operator=(const ScopedFixtureFace&) = delete;

    // The families the database reports for the face; empty on failure.
    [[nodiscard]] QStringList families() const {
        return id_ < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id_);
    }

private:
    int id_;
};

}  // namespace velmor::test
