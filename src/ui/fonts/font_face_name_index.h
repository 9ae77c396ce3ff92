#pragma once

// Font names as the font files state them: the compact key by which family
// names compare, family lists without foundry suffixes and language copies,
// the records and chosen face names of OpenType "name" tables, tables of font
// files and collections, PostScript names of variable-font instances, and the
// face-name index that finds the installed face whose name table carries a
// full, PostScript or family name.
//
// Font data is bounds-tested before every read (offsets and lengths summed
// in 64 bits); malformed data gives empty answers, never an error. The pure
// functions may run anywhere; the index may be asked from any thread.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace velmor::ui {

struct OpenTypeNameRecord {
    std::uint16_t platform_id = 0;
    std::uint16_t encoding_id = 0;
    std::uint16_t language_id = 0;
    std::uint16_t name_id = 0;
    QString value;  // decoded and trimmed
};

// The names of one face chosen by platform and language; each may be empty.
struct OpenTypeFaceNames {
    QString family;                 // name ID 1
    QString subfamily;              // 2
    QString full_name;              // 4
    QString postscript_name;        // 6
    QString typographic_family;     // 16
    QString typographic_subfamily;  // 17
};

// An installed face: the family as the font database lists it (without
// foundry) and one of its style names (possibly empty).
struct FontFaceNameMatch {
    QString family;
    QString style;
};

// The position of a table record in a font file and the table it names.
struct LocatedFontTable {
    std::uint64_t record = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// Case-folded ASCII letters and digits and the letters and numbers from
// U+0080 up; two names denote one family when their keys are equal and not
// empty.
[[nodiscard]] QString compact_text_family_key(const QString& name);

// "Arial [Monotype]" gives "Arial"; a bracket group that nothing but spaces
// precedes, or a name without one, stays unchanged.
[[nodiscard]] QString font_family_without_foundry(const QString& family);
// Every list of the program shows families like this: foundries removed,
// empty names and language copies dropped, case-folded duplicates kept once
// (the first spelling wins).
[[nodiscard]] QStringList font_families_without_foundries(const QStringList& families);

// The records of a "name" table whose strings lie inside it; Unicode and
// Windows strings decoded as UTF-16 big-endian, the others as Latin-1.
[[nodiscard]] QList<OpenTypeNameRecord> opentype_name_records(const QByteArray& name_table);
// Windows English (US) names first, then other Windows, Unicode, Macintosh
// English and other Macintosh names; none unless the family, full or
// PostScript name is known.
[[nodiscard]] std::optional<OpenTypeFaceNames> parse_opentype_face_names(const QByteArray& name_table);

// The PostScript name of the named instance whose subfamily matches
// `instance` by compact key: its own PostScript name, or the variations
// prefix (typographic family, family) and the subfamily, each reduced to
// ASCII letters and digits, joined by a hyphen.
[[nodiscard]] std::optional<QString> variable_instance_postscript_name(const QByteArray& fvar,
                                                                       const QByteArray& name_table,
                                                                       const QString& instance);

// The first table record with the tag in the face at `face_offset`, when the
// table lies inside the file.
[[nodiscard]] std::optional<LocatedFontTable> locate_table(const QByteArray& file, const QByteArray& tag,
                                                           std::int64_t face_offset);
// The bytes of that table of a single font (face offset 0), or empty bytes.
[[nodiscard]] QByteArray opentype_table(const QByteArray& file, const QByteArray& tag);
// One entry per face of a font file or collection; empty when any face has
// no readable names.
[[nodiscard]] QList<OpenTypeFaceNames> font_file_face_names(const QByteArray& file);

// The installed family and style whose name table carries the name as a
// PostScript, full or family name (the plainest face of a family). Answers,
// misses included, are cached until the font database changes; nothing
// before an application object exists.
[[nodiscard]] std::optional<FontFaceNameMatch> font_face_for_name_table_name(const QString& name);

// The OpenType checksum of a byte range: big-endian 32-bit words summed
// modulo 2^32, the last one padded with zeros; 0 for a range of 0 or less.
[[nodiscard]] std::uint32_t sfnt_checksum(const QByteArray& bytes, std::int64_t start, std::int64_t length);
// A copy of a single font whose Windows and Macintosh family names differ,
// with the Macintosh name records removed, so that the font database knows
// it by its Windows names; nothing when the font needs or allows no rewrite.
[[nodiscard]] std::optional<QByteArray> windows_named_font_data(const QByteArray& file);
// Registers the font file with the application's font database under its
// Windows names where they differ, else from its path; answers the
// application-font id, negative on failure.
int add_application_font_by_windows_names(const QString& path);

}  // namespace velmor::ui
