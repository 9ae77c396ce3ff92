/*
 * Finds installed font faces by the names stored inside the font files, and reads or rewrites
 * those names in raw font bytes. A lookup reduces the wanted name to a compact key, reads the name
 * tables of likely families, then of all families if needed, and keeps the results in one shared
 * index. The index is guarded by a mutex that is released while the font database is asked, and a
 * generation counter discards it when the fonts change. The byte functions check ranges before
 * reading and report malformed tables as empty results.
 */
#include "ui/fonts/font_face_name_index.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QRawFont>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "ui/fonts/font_database_watch.h"
#include "ui/fonts/sfnt_bytes_p.h"
#include "ui/fonts/text_language_font.h"

namespace velmor::ui {

namespace {

using sfnt::fits;
using sfnt::read_u16;
using sfnt::read_u32;
using sfnt::write_u16;
using sfnt::write_u32;

// Lower is better; negative: not used.
int name_preference(std::uint16_t platform, std::uint16_t language) {
    // Windows records (3) come first, with US English (0x0409) ahead of other languages, then
    // Unicode records (0), then Macintosh ones (1), with English (0) ahead of the rest.
    switch (platform) {
        case 3:
            return language == 0x0409 ? 0 : 1;
        case 0:
            return 2;
        case 1:
            return language == 0 ? 3 : 4;
        default:
            return -1;
    }
}

// Per name ID the non-empty value of the best platform and language, the
// first among equals.
QHash<std::uint16_t, QString> best_names(const QList<OpenTypeNameRecord>& records) {
    QHash<std::uint16_t, QString> names;
    QHash<std::uint16_t, int> scores;
    for (const OpenTypeNameRecord& record : records) {
        const int score = name_preference(record.platform_id, record.language_id);
        if (score < 0 || record.value.isEmpty()) {
            continue;
        }
        const auto found = scores.constFind(record.name_id);
        if (found == scores.constEnd() || score < *found) {
            scores.insert(record.name_id, score);
            names.insert(record.name_id, record.value);
        }
    }
    return names;
}

// Unlike compact_text_family_key this keeps the case, as the result becomes part of a PostScript
// name: "Semi Bold" gives "SemiBold".
QString ascii_letters_and_digits(const QString& text) {
    QString kept;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
            kept.append(c);
        }
    }
    return kept;
}

bool accepted_sfnt_version(std::uint32_t version) {
    // The collection tag "ttcf" is not accepted: a collection has no table directory at its start,
    // so callers have to pass the offset of one of its faces.
    return version == 0x00010000u || version == 0x74727565u /* true */ || version == 0x4F54544Fu /* OTTO */;
}

// --- The face-name index ----------------------------------------------------

struct IndexedFace {
    // Family and style are spelled as the font database knows them and form the answer of a
    // lookup; the names from the file serve only for searching.
    QString family;
    QString style;
    OpenTypeFaceNames names;
};

// Used only under face_name_index_mutex. The maps hold positions in `faces`, so faces are appended
// and never removed one by one; a change of fonts drops the whole index.
struct FaceNameIndex {
    QSet<QString> indexed_families;
    std::vector<IndexedFace> faces;
    QHash<QString, std::size_t> by_postscript_name;
    QHash<QString, std::size_t> by_full_name;
    QHash<QString, std::vector<std::size_t>> by_family_name;
    // Holds misses as well, as an empty optional, so that an unknown name is not searched for
    // again.
    QHash<QString, std::optional<FontFaceNameMatch>> answers;
    // Set once the full list of families has been indexed; from then on a miss needs no further
    // reading.
    bool complete = false;
    std::uint64_t generation = 0;
};

// Raised by the signal handler without taking the mutex. The index notices the new number at its
// next use, so the handler does no work while the database may hold its lock.
std::atomic<std::uint64_t> face_name_index_generation{0};
std::atomic<bool> invalidation_connected{false};
std::mutex face_name_index_mutex;

FaceNameIndex& face_name_index() {
    static FaceNameIndex index;
    return index;
}

// Under the index mutex: a change of the font database empties the index.
void follow_generation(FaceNameIndex& index) {
    const std::uint64_t current = face_name_index_generation.load(std::memory_order_acquire);
    if (index.generation != current) {
        index = FaceNameIndex{};
        // The fresh index starts at generation 0, so without this stamp the next call would empty
        // it again.
        index.generation = current;
    }
}

// The faces of one installed family, read from the font database. Runs
// without the index mutex: the database may emit its change signal while it
// holds its own lock.
std::vector<IndexedFace> read_family_faces(const QString& family) {
    std::vector<IndexedFace> faces;
    QStringList styles = QFontDatabase::styles(family);
    // A family that lists no styles still gets one attempt, with no style named.
    if (styles.isEmpty()) {
        styles.append(QString());
    }
    for (const QString& style : styles) {
        const QRawFont raw = QRawFont::fromFont(QFontDatabase::font(family, style, 12));
        // The font database may answer with a substitute font. Without this comparison the
        // substitute's names would be filed under the wrong family.
        if (!raw.isValid() || raw.familyName().compare(family, Qt::CaseInsensitive) != 0) {
            continue;
        }
        std::optional<OpenTypeFaceNames> names = parse_opentype_face_names(raw.fontTable("name"));
        if (!names) {
            continue;
        }
        faces.push_back({family, style, std::move(*names)});
    }
    return faces;
}

void add_family_name_key(FaceNameIndex& index, const QString& name, std::size_t position) {
    const QString key = compact_text_family_key(name);
    if (key.isEmpty()) {
        return;
    }
    std::vector<std::size_t>& positions = index.by_family_name[key];
    // The family and the typographic family are often the same, which would otherwise enter one
    // face twice under one key.
    if (std::find(positions.begin(), positions.end(), position) == positions.end()) {
        positions.push_back(position);
    }
}

void index_family(FaceNameIndex& index, const QString& family, std::vector<IndexedFace> faces) {
    // Two threads may have read the same family while the mutex was free; the second result is
    // dropped here.
    if (family.isEmpty() || index.indexed_families.contains(family)) {
        return;
    }
    // Recorded even when no face could be read, so that such a family is not read again on each
    // lookup.
    index.indexed_families.insert(family);
    for (IndexedFace& face : faces) {
        // The place the face will take at the end of the loop body. Its names have to be used
        // before it is moved into the vector.
        const std::size_t position = index.faces.size();
        const QString postscript = compact_text_family_key(face.names.postscript_name);
        // The first face with a given PostScript name keeps it; later duplicates are still
        // reachable through their other names.
        if (!postscript.isEmpty() && !index.by_postscript_name.contains(postscript)) {
            index.by_postscript_name.insert(postscript, position);
        }
        const QString full = compact_text_family_key(face.names.full_name);
        if (!full.isEmpty() && !index.by_full_name.contains(full)) {
            index.by_full_name.insert(full, position);
        }
        add_family_name_key(index, face.names.family, position);
        add_family_name_key(index, face.names.typographic_family, position);
        index.faces.push_back(std::move(face));
    }
}

// Ranks the faces that share a family name, lower being plainer. "Regular" gives 0, a missing
// subfamily 1, "Bold" 2 and "Semi Bold Italic" 4, so an upright regular face wins over its
// variants where there is one.
int subfamily_plainness(const OpenTypeFaceNames& names) {
    const QString subfamily = names.subfamily.isEmpty() ? names.typographic_subfamily : names.subfamily;
    static const QStringList plain = {"book", "medium", "normal", "plain", "regular", "roman"};
    if (plain.contains(compact_text_family_key(subfamily))) {
        return 0;
    }
    return static_cast<int>(subfamily.simplified().split(u' ', Qt::SkipEmptyParts).size()) + 1;
}

// Goes from the most specific name to the least: PostScript name, full name, then family name.
// Only the last can stand for several faces, and there the plainest is taken, the first indexed on
// a tie.
std::optional<FontFaceNameMatch> find_in_index(const FaceNameIndex& index, const QString& key) {
    const auto answer = [&](std::size_t position) {
        const IndexedFace& face = index.faces[position];
        return FontFaceNameMatch{face.family, face.style};
    };
    if (const auto found = index.by_postscript_name.constFind(key); found != index.by_postscript_name.constEnd()) {
        return answer(*found);
    }
    if (const auto found = index.by_full_name.constFind(key); found != index.by_full_name.constEnd()) {
        return answer(*found);
    }
    if (const auto found = index.by_family_name.constFind(key); found != index.by_family_name.constEnd()) {
        std::optional<std::size_t> best;
        int best_plainness = 0;
        for (std::size_t position : *found) {
            const int plainness = subfamily_plainness(index.faces[position].names);
            if (!best || plainness < best_plainness) {
                best = position;
                best_plainness = plainness;
            }
        }
        if (best) {
            return answer(*best);
        }
    }
    return std::nullopt;
}

// The faces of the families not yet indexed, read outside the mutex.
using FamilyFaces = std::vector<std::pair<QString, std::vector<IndexedFace>>>;

FamilyFaces read_unindexed(const QStringList& families) {
    QSet<QString> indexed;
    {
        // The set is copied under the mutex and the mutex released before any font is read. If the
        // copy is outdated by then, index_family ignores the duplicates and the caller checks the
        // generation.
        const std::lock_guard lock(face_name_index_mutex);
        indexed = face_name_index().indexed_families;
    }
    FamilyFaces read;
    for (const QString& family : families) {
        if (!family.isEmpty() && !indexed.contains(family)) {
            read.emplace_back(family, read_family_faces(family));
        }
    }
    return read;
}

}  // namespace

// Makes differently written names comparable by folding case and dropping spaces and punctuation:
// "Demo Sans-Bold" and "demosans bold" both give "demosansbold". A name made only of punctuation
// gives an empty key, which callers must not look up.
QString compact_text_family_key(const QString& name) {
    QString key;
    // Goes through whole code points, so that letters stored as surrogate pairs are tested and
    // kept as one.
    for (const char32_t c : name.toCaseFolded().toUcs4()) {
        const bool ascii = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (ascii || (c >= 0x80 && QChar::isLetterOrNumber(c))) {
            key.append(QString::fromUcs4(&c, 1));
        }
    }
    return key;
}

// Removes a foundry given in brackets at the end: in "Demo Sans [abc]" the bracket part starts at
// position 9, which leaves "Demo Sans". Trailing spaces after the bracket do not prevent this.
QString font_family_without_foundry(const QString& family) {
    qsizetype end = family.size();
    while (end > 0 && family.at(end - 1) == u' ') {
        --end;
    }
    if (end == 0 || family.at(end - 1) != u']') {
        return family;
    }
    const qsizetype open = family.lastIndexOf(QStringLiteral(" ["), end - 1);
    // No opening bracket, or nothing in front of it: the name is returned whole, so it never
    // becomes empty here.
    if (open <= 0) {
        return family;
    }
    qsizetype keep = open;
    while (keep > 0 && family.at(keep - 1) == u' ') {
        --keep;
    }
    return keep == 0 ? family : family.left(keep);
}

QStringList font_families_without_foundries(const QStringList& families) {
    QStringList names;
    QSet<QString> seen;
    for (const QString& family : families) {
        const QString name = font_family_without_foundry(family);
        if (name.isEmpty() || is_text_language_font_family(name)) {
            continue;
        }
        const QString folded = name.toCaseFolded();
        // Names that differ only in case count as one, and the first spelling is kept in its
        // original place.
        if (!seen.contains(folded)) {
            seen.insert(folded);
            names.append(name);
        }
    }
    return names;
}

QList<OpenTypeNameRecord> opentype_name_records(const QByteArray& table) {
    QList<OpenTypeNameRecord> records;
    if (table.size() < 6) {
        return records;
    }
    const std::uint64_t count = read_u16(table, 2);
    const std::uint64_t storage = read_u16(table, 4);
    // The complete directory must fit, or no record is read: 10 records need 6 + 120 = 126 bytes.
    // A bad string range further down costs only its own record.
    if (count == 0 || !fits(table, 6, 12 * count)) {
        return records;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = 6 + 12 * i;
        OpenTypeNameRecord record;
        record.platform_id = read_u16(table, at);
        record.encoding_id = read_u16(table, at + 2);
        record.language_id = read_u16(table, at + 4);
        record.name_id = read_u16(table, at + 6);
        const std::uint64_t length = read_u16(table, at + 8);
        // String offsets count from the storage area and not from the start of the table.
        const std::uint64_t start = storage + read_u16(table, at + 10);
        if (length == 0 || !fits(table, start, length)) {
            continue;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(table.constData()) + start;
        if (record.platform_id == 0 || record.platform_id == 3) {
            QString text;
            text.reserve(static_cast<qsizetype>(length / 2));
            // Unicode and Windows strings are big-endian UTF-16. An odd last byte is left out: 5
            // bytes give 2 code units.
            for (std::uint64_t k = 0; k + 1 < length; k += 2) {
                text.append(QChar(static_cast<char16_t>((bytes[k] << 8) | bytes[k + 1])));
            }
            record.value = text.trimmed();
        } else {
            record.value = QString::fromLatin1(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length))
                               .trimmed();
        }
        records.append(std::move(record));
    }
    return records;
}

std::optional<OpenTypeFaceNames> parse_opentype_face_names(const QByteArray& table) {
    const QHash<std::uint16_t, QString> names = best_names(opentype_name_records(table));
    OpenTypeFaceNames face;
    face.family = names.value(1);
    face.subfamily = names.value(2);
    face.full_name = names.value(4);
    face.postscript_name = names.value(6);
    face.typographic_family = names.value(16);
    face.typographic_subfamily = names.value(17);
    // A face needs at least one of these three names to count as readable; a subfamily or
    // typographic name alone is not enough.
    if (face.family.isEmpty() && face.full_name.isEmpty() && face.postscript_name.isEmpty()) {
        return std::nullopt;
    }
    return face;
}

// Finds the named instance whose subfamily matches `instance` and returns its PostScript name,
// either the one stored for it or one built from the family prefix and the style.
std::optional<QString> variable_instance_postscript_name(const QByteArray& fvar, const QByteArray& name_table,
                                                         const QString& instance) {
    const QString wanted = compact_text_family_key(instance);
    if (wanted.isEmpty() || fvar.size() < 16) {
        return std::nullopt;
    }
    const std::uint64_t axes = read_u16(fvar, 4);
    const std::uint64_t axis_count = read_u16(fvar, 8);
    const std::uint64_t axis_size = read_u16(fvar, 10);
    const std::uint64_t instance_count = read_u16(fvar, 12);
    const std::uint64_t instance_size = read_u16(fvar, 14);
    // An instance record holds two 16-bit fields and 4 bytes per axis, so 2 axes need at least 12
    // bytes. With 14 there is also room for a PostScript name ID, which has_postscript_id tests.
    if (axes < 16 || axis_size < 20 || instance_size < 4 * axis_count + 4 || instance_count == 0) {
        return std::nullopt;
    }
    const QHash<std::uint16_t, QString> names = best_names(opentype_name_records(name_table));
    const bool has_postscript_id = instance_size >= 4 * axis_count + 6;
    // The instances follow the axes directly: axes at 16 with two records of 20 bytes put the
    // first instance at 56.
    const std::uint64_t first = axes + axis_count * axis_size;
    for (std::uint64_t i = 0; i < instance_count; ++i) {
        const std::uint64_t record = first + i * instance_size;
        if (!fits(fvar, record, instance_size)) {
            return std::nullopt;
        }
        const QString subfamily = names.value(read_u16(fvar, record));
        if (compact_text_family_key(subfamily) != wanted) {
            continue;
        }
        if (has_postscript_id) {
            const std::uint16_t id = read_u16(fvar, record + 4 + 4 * axis_count);
            // 0xFFFF means that the instance has no name ID. That case and an ID without text both
            // fall through to the built name.
            if (id != 0xFFFF && !names.value(id).isEmpty()) {
                return names.value(id);
            }
        }
        // The prefix comes from name 25, made for variable fonts, then from the typographic
        // family, then from the plain family. "Demo Sans" with the instance "Semi Bold" gives
        // "DemoSans-SemiBold".
        QString prefix = names.value(25);
        if (prefix.isEmpty()) {
            prefix = names.value(16);
        }
        if (prefix.isEmpty()) {
            prefix = names.value(1);
        }
        prefix = ascii_letters_and_digits(prefix);
        const QString style = ascii_letters_and_digits(subfamily);
        if (prefix.isEmpty() || style.isEmpty()) {
            return std::nullopt;
        }
        return prefix + u'-' + style;
    }
    return std::nullopt;
}

std::optional<LocatedFontTable> locate_table(const QByteArray& file, const QByteArray& tag, std::int64_t face_offset) {
    const auto size = static_cast<std::uint64_t>(file.size());
    // The size is tested before 12 is subtracted, as the unsigned result would wrap for a shorter
    // file. The tag must have 4 bytes because memcmp reads that many.
    if (face_offset < 0 || size < 12 || static_cast<std::uint64_t>(face_offset) > size - 12 || tag.size() != 4) {
        return std::nullopt;
    }
    const auto face = static_cast<std::uint64_t>(face_offset);
    if (!accepted_sfnt_version(read_u32(file, face))) {
        return std::nullopt;
    }
    const std::uint64_t count = read_u16(file, face + 4);
    if (count == 0 || !fits(file, face + 12, 16 * count)) {
        return std::nullopt;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t record = face + 12 + 16 * i;
        if (std::memcmp(file.constData() + record, tag.constData(), 4) != 0) {
            continue;
        }
        const std::uint32_t offset = read_u32(file, record + 8);
        const std::uint32_t length = read_u32(file, record + 12);
        // The offset is checked first so that size - offset cannot wrap.
        if (offset > size || length > size - offset) {
            return std::nullopt;
        }
        // The offset counts from the start of the file even for a face in a collection. The
        // position of the directory record is returned too, so windows_named_font_data can update
        // the entry.
        return LocatedFontTable{record, offset, length};
    }
    return std::nullopt;
}

QByteArray opentype_table(const QByteArray& file, const QByteArray& tag) {
    // Reads the directory at the start of the file, so a collection yields an empty array, just as
    // a missing table does.
    const std::optional<LocatedFontTable> table = locate_table(file, tag, 0);
    return table ? file.mid(table->offset, table->length) : QByteArray();
}

QList<OpenTypeFaceNames> font_file_face_names(const QByteArray& file) {
    std::vector<std::int64_t> offsets;
    const auto size = static_cast<std::uint64_t>(file.size());
    if (size >= 12 && file.startsWith("ttcf")) {
        const std::uint64_t count = read_u32(file, 8);
        // Dividing the remaining bytes avoids an overflow in the multiplication and bounds the
        // loop: a file of 28 bytes has room for at most 4 offsets.
        if (count == 0 || count > (size - 12) / 4) {
            return {};
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint32_t offset = read_u32(file, 12 + 4 * i);
            if (offset > size) {
                return {};
            }
            offsets.push_back(offset);
        }
    } else {
        offsets.push_back(0);
    }
    QList<OpenTypeFaceNames> faces;
    for (const std::int64_t offset : offsets) {
        const std::optional<LocatedFontTable> table = locate_table(file, "name", offset);
        if (!table) {
            // One unreadable face empties the whole result, so a list that is returned has one
            // entry per face, in file order.
            return {};
        }
        std::optional<OpenTypeFaceNames> names = parse_opentype_face_names(file.mid(table->offset, table->length));
        if (!names) {
            return {};
        }
        faces.append(std::move(*names));
    }
    return faces;
}

std::optional<FontFaceNameMatch> font_face_for_name_table_name(const QString& name) {
    const QString key = compact_text_family_key(name);
    if (key.isEmpty() || !font_database_ready()) {
        return std::nullopt;
    }
    // Connected before the generation is read, so a font change from here on shows up as a
    // different number.
    connect_to_font_database_changes(invalidation_connected, [] {
        face_name_index_generation.fetch_add(1, std::memory_order_acq_rel);
    });
    std::uint64_t generation = 0;
    {
        const std::lock_guard lock(face_name_index_mutex);
        FaceNameIndex& index = face_name_index();
        follow_generation(index);
        // Remembered to detect a font change during the reads made without the mutex. Results from
        // an older generation must not enter the new index.
        generation = index.generation;
        if (const auto found = index.answers.constFind(key); found != index.answers.constEnd()) {
            return *found;
        }
    }
    const QStringList families = font_families_without_foundries(QFontDatabase::families());
    QStringList likely;
    for (const QString& family : families) {
        const QString family_key = compact_text_family_key(family);
        // Picks families whose key begins the wanted name, as "demosans" does for "demosansbold",
        // or begins with it. The second way needs 4 characters: "demo" finds "demosans" but "dem"
        // does not, as short keys would select too many families.
        if (!family_key.isEmpty() && (key.startsWith(family_key) || (key.size() >= 4 && family_key.startsWith(key)))) {
            likely.append(family);
        }
    }
    FamilyFaces read = read_unindexed(likely);
    std::optional<FontFaceNameMatch> answer;
    bool complete = false;
    {
        const std::lock_guard lock(face_name_index_mutex);
        FaceNameIndex& index = face_name_index();
        follow_generation(index);
        if (index.generation != generation) {
            return std::nullopt;  // the fonts changed meanwhile; the next lookup starts afresh
        }
        for (auto& [family, faces] : read) {
            index_family(index, family, std::move(faces));
        }
        answer = find_in_index(index, key);
        complete = index.complete;
    }
    // Reading each family is slow, so it happens only when the likely ones gave no answer and the
    // index is not yet complete.
    if (!answer && !complete) {
        read = read_unindexed(families);
    }
    const std::lock_guard lock(face_name_index_mutex);
    FaceNameIndex& index = face_name_index();
    follow_generation(index);
    if (index.generation != generation) {
        // The fonts changed after the answer was found, so it is returned but not stored.
        return answer;
    }
    if (!answer && !index.complete) {
        for (auto& [family, faces] : read) {
            index_family(index, family, std::move(faces));
        }
        index.complete = true;
        answer = find_in_index(index, key);
    }
    index.answers.insert(key, answer);
    return answer;
}

// Adds the bytes as big-endian 32-bit words, wrapping on overflow and filling a short last word
// with zeros: 01 02 03 04 05 gives 0x01020304 + 0x05000000 = 0x06020304. An empty or invalid range
// gives 0.
std::uint32_t sfnt_checksum(const QByteArray& bytes, std::int64_t start, std::int64_t length) {
    if (length <= 0 || start < 0 ||
        !fits(bytes, static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(length))) {
        return 0;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData()) + start;
    std::uint32_t sum = 0;
    for (std::int64_t i = 0; i < length; i += 4) {
        std::uint32_t word = 0;
        for (std::int64_t k = 0; k < 4; ++k) {
            word = (word << 8) | (i + k < length ? data[i + k] : 0u);
        }
        sum += word;
    }
    return sum;
}

// Drops the Macintosh name records from a font whose Windows and Macintosh family names differ,
// leaving the file size and the other tables' positions as they were. No value means that the file
// should be used unchanged.
std::optional<QByteArray> windows_named_font_data(const QByteArray& file) {
    const std::optional<LocatedFontTable> located = locate_table(file, QByteArrayLiteral("name"), 0);
    if (!located || located->length < 6) {
        return std::nullopt;
    }
    const QByteArray table = file.mid(located->offset, located->length);
    const std::uint64_t count = read_u16(table, 2);
    const std::uint64_t storage = read_u16(table, 4);
    if (!fits(table, 6, 12 * count) || storage > static_cast<std::uint64_t>(table.size())) {
        return std::nullopt;
    }

    bool has_windows = false;
    // Worse than any score given below, so the first usable record is always taken.
    int windows_score = 99;
    int mac_score = 99;
    QString windows_family;
    QString mac_family;
    for (const OpenTypeNameRecord& record : opentype_name_records(table)) {
        has_windows = has_windows || record.platform_id == 3;
        if (record.name_id != 1 || record.value.isEmpty()) {
            continue;
        }
        if (record.platform_id == 3) {
            const int score = record.language_id == 0x0409 ? 0 : 1;
            if (score < windows_score) {
                windows_score = score;
                windows_family = record.value;
            }
        } else if (record.platform_id == 1) {
            const int score = record.language_id == 0 ? 3 : 4;
            if (score < mac_score) {
                mac_score = score;
                mac_family = record.value;
            }
        }
    }
    if (!has_windows || windows_family.isEmpty() || mac_family.isEmpty() ||
        compact_text_family_key(windows_family) == compact_text_family_key(mac_family)) {
        return std::nullopt;
    }

    QByteArray kept_records;
    std::uint64_t kept = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = 6 + 12 * i;
        if (read_u16(table, at) != 1) {
            // Records are copied unchanged. Their string offsets stay right because they are
            // relative to the storage area, which is copied whole.
            kept_records.append(table.constData() + at, 12);
            ++kept;
        }
    }
    if (kept == count) {
        return std::nullopt;
    }
    QByteArray rewritten(6, '\0');
    write_u16(rewritten, 0, read_u16(table, 0));
    write_u16(rewritten, 2, static_cast<std::uint16_t>(kept));
    // The storage now follows the shorter directory: 3 kept records put it at 6 + 36 = 42.
    write_u16(rewritten, 4, static_cast<std::uint16_t>(6 + 12 * kept));
    rewritten.append(kept_records);
    rewritten.append(table.mid(static_cast<qsizetype>(storage)));
    // The new table has to fit into the space of the old one, because the offsets of the other
    // tables are not changed.
    if (rewritten.size() > table.size()) {
        return std::nullopt;
    }

    QByteArray out = file;
    QByteArray padded = rewritten;
    // Zeros fill the space up to the old length, so nothing behind the table moves.
    padded.append(QByteArray(table.size() - rewritten.size(), '\0'));
    out.replace(static_cast<qsizetype>(located->offset), padded.size(), padded);
    // The directory entry gets the checksum and length of the table without the padding, in the
    // fields at 4 and 12 of its record.
    write_u32(out, located->record + 4, sfnt_checksum(rewritten, 0, rewritten.size()));
    write_u32(out, located->record + 12, static_cast<std::uint32_t>(rewritten.size()));
    if (const std::optional<LocatedFontTable> head = locate_table(out, QByteArrayLiteral("head"), 0);
        head && head->length >= 12) {
        // The file-wide adjustment in "head" must be zero while the sum is taken. Storing the
        // constant minus that sum makes the whole file add up to the constant. This comes last
        // because it covers all the changes above.
        write_u32(out, head->offset + 8, 0);
        write_u32(out, head->offset + 8, 0xB1B0AFBAu - sfnt_checksum(out, 0, out.size()));
    }
    return out;
}

// Falls back to loading the path itself when the file cannot be opened, needs no rewriting, or is
// rejected in rewritten form. The result is still negative if that load fails too.
int add_application_font_by_windows_names(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        if (const std::optional<QByteArray> rewritten = windows_named_font_data(file.readAll())) {
            const int id = QFontDatabase::addApplicationFontFromData(*rewritten);
            if (id >= 0) {
                return id;
            }
        }
    }
    return QFontDatabase::addApplicationFont(path);
}

}  // namespace velmor::ui
