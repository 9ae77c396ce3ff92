/*
 * Builds copies of installed faces that draw one language's glyph forms by default, and answers
 * which family list draws a font in that language. A request turns the language number into
 * OpenType tags, loads the face of each installed family, rewrites its layout tables, renames it,
 * assembles a new font file in memory and registers it. One cache keeps the copies by face and
 * tags for the life of the process; the other keeps finished answers by font and language until
 * the font database changes. Each has its own mutex, and neither is held while a copy is built or
 * registered.
 */
#include "ui/fonts/text_language_font.h"

#include <QFontDatabase>
#include <QHash>
#include <QRawFont>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <string_view>
#include <vector>

#include "ui/fonts/font_database_watch.h"
#include "ui/fonts/sfnt_bytes_p.h"
#include "ui/fonts/text_language_font_p.h"

namespace velmor::ui {

namespace {

// The trailing blank belongs to the prefix. Besides naming copies, it lets
// text_language_font_families skip families that are copies already.
constexpr QLatin1String kLanguageFamilyPrefix("VelmorLang ");

// Tables are fetched from the face by tag, so one that is not listed here is lost in the copy.
// "DSIG" is not listed, and a signature would not match the changed bytes anyway.
constexpr std::array<const char*, 61> kFaceTables = {
    "BASE", "CBDT", "CBLC", "CFF ", "CFF2", "cmap", "COLR", "CPAL", "cvar", "cvt ", "EBDT", "EBLC", "EBSC",
    "fpgm", "gasp", "GDEF", "glyf", "GPOS", "GSUB", "hdmx", "head", "hhea", "hmtx", "HVAR", "JSTF", "kern",
    "loca", "LTSH", "MATH", "maxp", "MERG", "meta", "MVAR", "name", "OS/2", "PCLT", "post", "prep", "sbix",
    "STAT", "SVG ", "VDMX", "vhea", "vmtx", "VORG", "VVAR", "morx", "mort", "kerx", "feat", "trak", "ankr",
    "just", "opbd", "prop", "bsln", "Silf", "Glat", "Gloc", "Feat", "Sill"};

constexpr std::uint64_t kDefaultCopyByteBudget = 256ull * 1024 * 1024;

// The second tag is null when there is only one; it is tried only in scripts that have no record
// for the first.
struct LanguageTags {
    int language;
    const char* first;
    const char* second;
};

// Several numbers can share a tag: 5, 42 and 44 all give "DEU ". Copies are keyed by tags and not
// by number, so these three share one copy per face.
constexpr LanguageTags kLanguageTags[] = {
    {1, "FIN ", nullptr},  {2, "FRA ", nullptr},  {3, "FRA ", nullptr},  {5, "DEU ", nullptr},
    {42, "DEU ", nullptr}, {44, "DEU ", nullptr}, {7, "ITA ", nullptr},  {8, "NOR ", nullptr},
    {9, "NYN ", "NOR "},   {10, "PTG ", nullptr}, {11, "PTG ", nullptr}, {12, "ESP ", nullptr},
    {13, "SVE ", nullptr}, {16, "DAN ", nullptr}, {17, "CAT ", nullptr}, {18, "RUS ", nullptr},
    {20, "BGR ", nullptr}, {21, "SRB ", nullptr}, {22, "CSY ", nullptr}, {23, "PLK ", nullptr},
    {24, "ROM ", "MOL "},  {25, "ELL ", nullptr}, {26, "TRK ", nullptr}, {27, "ISL ", nullptr},
    {28, "HUN ", nullptr}, {30, "JAN ", nullptr}, {31, "HRV ", nullptr}, {32, "IWR ", nullptr},
    {33, "SLV ", nullptr}, {36, "LTH ", nullptr}, {37, "LVI ", nullptr}, {38, "SKY ", nullptr},
    {39, "ARA ", nullptr}, {40, "ETI ", nullptr}, {41, "FAR ", nullptr}, {43, "NLD ", nullptr},
    {46, "THA ", nullptr}, {47, "VIT ", nullptr}, {49, "HIN ", nullptr}, {51, "BEN ", nullptr},
    {62, "IND ", nullptr}, {63, "KOR ", nullptr},
};

using sfnt::fits;
using sfnt::read_u16;
using sfnt::write_u16;
using sfnt::write_u32;

// Font files are big-endian, so the high byte goes first.
void append_u16(QByteArray& bytes, std::uint16_t value) {
    bytes.append(static_cast<char>(value >> 8));
    bytes.append(static_cast<char>(value));
}

void append_u32(QByteArray& bytes, std::uint32_t value) {
    append_u16(bytes, static_cast<std::uint16_t>(value >> 16));
    append_u16(bytes, static_cast<std::uint16_t>(value));
}

// The sum modulo 2^32 of big-endian words over `length` bytes from `offset`,
// a last partial word filled with zero bytes.
std::uint32_t sfnt_checksum(const QByteArray& bytes, qsizetype offset, qsizetype length) {
    // Read as unsigned: a plain char above 0x7F could be sign-extended and spoil the upper bytes
    // of the word.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData()) + offset;
    std::uint32_t sum = 0;
    for (qsizetype i = 0; i < length; i += 4) {
        std::uint32_t word = 0;
        for (qsizetype k = 0; k < 4; ++k) {
            // With two bytes 01 02 left at the end, the word becomes 0x01020000.
            word = (word << 8) | (i + k < length ? data[i + k] : 0u);
        }
        sum += word;
    }
    return sum;
}

// A style name without any such character gives an empty string, for which build_language_copy
// puts "Regular".
QString printable_ascii(const QString& text) {
    QString kept;
    for (QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() <= 0x7E) {
            kept.append(c);
        }
    }
    return kept.simplified();
}

// Everything but the mutex is read and written under the mutex.
struct LanguageCopyCache {
    std::mutex mutex;
    QHash<QString, QString> copies;  // copy key → family; empty: no copy
    // Taken by every build, failed ones included, so family names stay distinct but their numbers
    // can have gaps.
    std::uint32_t serial = 1;
    // Includes files whose registration is still under way.
    std::uint64_t registered_bytes = 0;
    std::uint64_t byte_budget = kDefaultCopyByteBudget;
};

LanguageCopyCache& language_copy_cache() {
    static LanguageCopyCache cache;
    return cache;
}

// The "head" table carries the font's checksum and dates, so two versions of a font with equal
// names and weights still get separate copies.
QString copy_key(const QRawFont& face, const QList<QByteArray>& tags, const QByteArray& head) {
    QStringList tag_texts;
    for (const QByteArray& tag : tags) {
        tag_texts.append(QString::fromLatin1(tag));
    }
    return face.familyName() + u'|' + face.styleName() + u'|' + QString::number(face.weight()) + u'|' +
           QString::number(static_cast<int>(face.style())) + u'|' + tag_texts.join(u',') + u'|' +
           QString::fromLatin1(head.toHex());
}

// Registers the copy unless it would pass the byte budget; the family or empty.
QString register_copy(const QByteArray& file) {
    LanguageCopyCache& cache = language_copy_cache();
    const auto size = static_cast<std::uint64_t>(file.size());
    {
        const std::lock_guard lock(cache.mutex);
        // The first test protects the unsigned subtraction. With a budget lowered to 100 after 150
        // bytes were registered, 100 - 150 would wrap to a huge allowance.
        if (cache.registered_bytes > cache.byte_budget || size > cache.byte_budget - cache.registered_bytes) {
            return {};
        }
        // Reserved before registering, so that two callers at once cannot pass the budget
        // together; a failed registration gives the bytes back.
        cache.registered_bytes += size;
    }
    // Outside every cache lock: registering emits the database-changed signal
    // while the framework holds its own lock.
    const int id = QFontDatabase::addApplicationFontFromData(file);
    if (id < 0) {
        const std::lock_guard lock(cache.mutex);
        cache.registered_bytes -= size;
        return {};
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.front();
}

// An empty result means no copy, and the caller remembers it like a real one, so a face that
// failed is not tried again.
QString build_language_copy(const QRawFont& face, const QList<QByteArray>& tags, std::uint32_t serial) {
    // Variable faces are refused: "fvar" is not among the copied tables, so a copy would lose its
    // axes and draw the default outlines whatever instance was asked for.
    if (!face.fontTable("fvar").isEmpty()) {
        return {};
    }
    std::map<QByteArray, QByteArray> tables;
    for (const char* tag : kFaceTables) {
        QByteArray bytes = face.fontTable(tag);
        if (!bytes.isEmpty()) {
            tables.emplace(QByteArray(tag), std::move(bytes));
        }
    }
    bool changed = false;
    for (const char* tag : {"GSUB", "GPOS"}) {
        const auto found = tables.find(QByteArray(tag));
        if (found == tables.end()) {
            continue;
        }
        // No value means the table is unsuitable or needs no change; the original bytes then stay
        // in the copy. A change in one of the two tables is enough.
        if (std::optional<QByteArray> rewritten = layout_table_for_language(found->second, tags)) {
            found->second = std::move(*rewritten);
            changed = true;
        }
    }
    // Without a change the copy would draw just like the installed font, and without "cmap" and
    // "maxp" it could not map characters or tell its glyph count.
    if (!changed || !tables.contains("cmap") || !tables.contains("maxp")) {
        return {};
    }
    // Tag "DEU " and serial 7 give "VelmorLang DEU 7".
    const QString family = QString(kLanguageFamilyPrefix) + QString::fromLatin1(tags.front()).trimmed() + u' ' +
                           QString::number(serial);
    QString style = printable_ascii(face.styleName());
    if (style.isEmpty()) {
        style = QStringLiteral("Regular");
    }
    // Replaces the name table of the face, which would otherwise register the copy under the
    // installed family's own name.
    tables["name"] = language_copy_name_table(family, style);
    return register_copy(assemble_sfnt_font(std::move(tables)));
}

// The registered copy's family for one face, or empty; built once per copy key.
QString language_copy_family(const QRawFont& face, const QList<QByteArray>& tags) {
    if (!face.isValid()) {
        return {};
    }
    const QByteArray head = face.fontTable("head");
    // A "head" table has 54 bytes. assemble_sfnt_font later writes the four bytes from offset 8,
    // so a shorter table must not get that far.
    if (head.size() < 54) {
        return {};
    }
    const QString key = copy_key(face, tags, head);
    LanguageCopyCache& cache = language_copy_cache();
    std::uint32_t serial = 0;
    {
        const std::lock_guard lock(cache.mutex);
        if (const auto found = cache.copies.constFind(key); found != cache.copies.constEnd()) {
            return *found;
        }
        // Taken under the lock, so two callers building the same face at once still use different
        // family names.
        serial = cache.serial++;
    }
    // Built without the lock, because registering can call back into code that listens for
    // database changes.
    const QString built = build_language_copy(face, tags, serial);
    const std::lock_guard lock(cache.mutex);
    // The first stored name wins; a copy built meanwhile by another caller stays unused.
    auto stored = cache.copies.find(key);
    if (stored == cache.copies.end()) {
        stored = cache.copies.insert(key, built);
    }
    return *stored;
}

// Guards the map returned by answers().
std::mutex answers_mutex;
std::atomic<bool> answers_invalidation_connected{false};

QHash<QString, QStringList>& answers() {
    static QHash<QString, QStringList> map;
    return map;
}

// Holds what selects a face. The size is left out because the tables of a face do not depend on
// it.
QString answer_key(const QFont& font, int language) {
    return font.families().join(u',') + u'|' + font.family() + u'|' + font.styleName() + u'|' +
           QString::number(font.weight()) + u'|' + QString::number(static_cast<int>(font.style())) + u'|' +
           QString::number(font.stretch()) + u'|' + QString::number(language);
}

}  // namespace

// A number without a row, such as 4, gives an empty list, and text_language_font_families then
// stops at once.
QList<QByteArray> opentype_language_tags_for_photoshop_language(int language) {
    for (const LanguageTags& row : kLanguageTags) {
        if (row.language == language) {
            QList<QByteArray> tags{QByteArray(row.first)};
            if (row.second != nullptr) {
                tags.append(QByteArray(row.second));
            }
            return tags;
        }
    }
    return {};
}

// These are the numbers of the "ARA " and "FAR " rows in kLanguageTags and must stay in step with
// them.
bool text_language_keeps_contextual_alternates(int language) noexcept { return language == 39 || language == 41; }

bool is_text_language_font_family(const QString& family) {
    return family.startsWith(kLanguageFamilyPrefix, Qt::CaseSensitive);
}

// Reads come from the untouched table and writes go to a copy of equal size, so every offset stays
// valid and a malformed Script found late discards all earlier edits.
std::optional<QByteArray> layout_table_for_language(const QByteArray& table, const QList<QByteArray>& tags) {
    if (table.size() < 10 || tags.isEmpty()) {
        return std::nullopt;
    }
    const std::uint64_t script_list = read_u16(table, 4);
    if (script_list == 0 || !fits(table, script_list, 2)) {
        return std::nullopt;
    }
    const std::uint64_t script_count = read_u16(table, script_list);
    if (!fits(table, script_list + 2, 6 * script_count)) {
        return std::nullopt;
    }
    if (script_count == 0) {
        return std::nullopt;
    }
    QByteArray copy = table;
    std::vector<std::uint64_t> visited;
    bool changed = false;
    for (std::uint64_t i = 0; i < script_count; ++i) {
        // A script record has six bytes: a four-byte tag, then the Script's offset counted from
        // the script list.
        const std::uint64_t script = script_list + read_u16(table, script_list + 2 + 6 * i + 4);
        // Several records may point to one Script table, which needs handling only once.
        if (std::find(visited.begin(), visited.end(), script) != visited.end()) {
            continue;
        }
        visited.push_back(script);
        if (!fits(table, script, 4)) {
            return std::nullopt;
        }
        const std::uint64_t lang_sys_count = read_u16(table, script + 2);
        if (!fits(table, script + 4, 6 * lang_sys_count)) {
            return std::nullopt;
        }
        bool found = false;
        // Tags are tried in order of preference: for language 24, a Script with "ROM " uses it,
        // and "MOL " is looked for only where "ROM " has no record.
        for (const QByteArray& tag : tags) {
            if (tag.size() != 4) {
                continue;
            }
            for (std::uint64_t k = 0; k < lang_sys_count; ++k) {
                const std::uint64_t record = script + 4 + 6 * k;
                if (table.mid(static_cast<qsizetype>(record), 4) != tag) {
                    continue;
                }
                // Set even if the record's offset is null: the search ends there and this Script
                // keeps its old default.
                found = true;
                const std::uint16_t lang_sys = read_u16(table, record + 4);
                if (lang_sys != 0) {
                    // Both offsets count from the start of the Script, so the value moves over as
                    // it is: a record pointing to 0x0040 makes 0x0040 the default.
                    write_u16(copy, script, lang_sys);
                    changed = true;
                }
                break;
            }
            if (found) {
                break;
            }
        }
        // Done for Scripts without a matching tag too. With no language records left, a shaper
        // asking for any language gets the default. The record bytes stay in place, so nothing
        // shifts.
        write_u16(copy, script + 2, 0);
    }
    if (!changed) {
        return std::nullopt;
    }
    return copy;
}

// For family "VelmorLang DEU 7" and style "Bold Italic", the full name is "VelmorLang DEU 7 Bold
// Italic" and the PostScript name, which may hold no blanks, "VelmorLangDEU7-BoldItalic".
QByteArray language_copy_name_table(const QString& family, const QString& style) {
    QString postscript = family;
    postscript.remove(u' ');
    QString postscript_style = style;
    postscript_style.remove(u' ');
    const std::array<std::pair<std::uint16_t, QString>, 4> names = {{{1, family},
                                                                     {2, style},
                                                                     {4, family + u' ' + style},
                                                                     {6, postscript + u'-' + postscript_style}}};
    struct Record {
        std::uint16_t platform, encoding, language, name_id;
        QByteArray text;
    };
    std::vector<Record> records;
    // Name records must be sorted by platform, encoding, language and name number. Running the
    // Macintosh loop first over ascending numbers gives that order without a sort.
    for (const auto& [id, text] : names) {
        records.push_back({1, 0, 0, id, text.toLatin1()});
    }
    for (const auto& [id, text] : names) {
        QByteArray utf16;
        for (QChar c : text) {
            append_u16(utf16, c.unicode());
        }
        records.push_back({3, 1, 0x0409, id, utf16});
    }
    QByteArray table;
    append_u16(table, 0);
    append_u16(table, static_cast<std::uint16_t>(records.size()));
    // Where the texts start: after the 6-byte header and 12 bytes per record, which is 102 for the
    // eight records.
    append_u16(table, static_cast<std::uint16_t>(6 + 12 * records.size()));
    QByteArray storage;
    for (const Record& record : records) {
        append_u16(table, record.platform);
        append_u16(table, record.encoding);
        append_u16(table, record.language);
        append_u16(table, record.name_id);
        append_u16(table, static_cast<std::uint16_t>(record.text.size()));
        // Offsets count from the start of the texts, so this is the storage size before the text
        // is appended.
        append_u16(table, static_cast<std::uint16_t>(storage.size()));
        storage.append(record.text);
    }
    table.append(storage);
    return table;
}

// Takes the map by value because it edits "head". The map's sorted keys give the ascending tag
// order that directory lookups rely on.
QByteArray assemble_sfnt_font(std::map<QByteArray, QByteArray> tables) {
    // The directory loop below reads exactly four bytes of each tag.
    std::erase_if(tables, [](const auto& table) { return table.first.size() != 4; });
    const bool cff = tables.contains("CFF ") || tables.contains("CFF2");
    const auto count = static_cast<std::uint16_t>(tables.size());
    std::uint16_t selector = 0;
    // Finds the largest power of two not above the count. For 20 tables the selector is 4, the
    // search range 16 * 16 = 256 and the remainder 320 - 256 = 64.
    while (count > 0 && (2u << selector) <= count) {
        ++selector;
    }
    const auto search_range = static_cast<std::uint16_t>(count > 0 ? 16u << selector : 0u);
    QByteArray file;
    append_u32(file, cff ? 0x4F54544Fu : 0x00010000u);
    append_u16(file, count);
    append_u16(file, search_range);
    append_u16(file, selector);
    append_u16(file, static_cast<std::uint16_t>(16u * count - search_range));
    // Reserves the directory, 16 bytes per table, so table offsets are final from the start; the
    // loop fills in the entries.
    file.append(QByteArray(16 * count, '\0'));
    qsizetype directory = 12;
    qsizetype head_offset = -1;
    for (auto& [tag, bytes] : tables) {
        if (tag == "head") {
            // The adjustment must be zero while both the table's checksum and the file's are
            // summed.
            write_u32(bytes, 8, 0);
        }
        const qsizetype offset = file.size();
        file.append(bytes);
        // Keeps each table on a four-byte boundary; the directory still records the length without
        // padding.
        while (file.size() % 4 != 0) {
            file.append('\0');
        }
        if (tag == "head") {
            head_offset = offset;
        }
        for (qsizetype k = 0; k < 4; ++k) {
            file[directory + k] = tag.at(k);
        }
        write_u32(file, directory + 4, sfnt_checksum(file, offset, bytes.size()));
        write_u32(file, directory + 8, static_cast<std::uint32_t>(offset));
        write_u32(file, directory + 12, static_cast<std::uint32_t>(bytes.size()));
        directory += 16;
    }
    if (head_offset >= 0) {
        // The field is still zero and aligned to a word, so storing the difference adds exactly
        // that amount and brings the file's sum to the constant, modulo 2^32.
        write_u32(file, static_cast<std::uint64_t>(head_offset) + 8, 0xB1B0AFBAu - sfnt_checksum(file, 0, file.size()));
    }
    return file;
}

// Lowering the budget unregisters nothing, and raising it does not retry a face already refused,
// since its empty answer stays in the copy cache.
void set_language_copy_byte_budget(std::uint64_t bytes) {
    LanguageCopyCache& cache = language_copy_cache();
    const std::lock_guard lock(cache.mutex);
    cache.byte_budget = bytes;
}

QStringList text_language_font_families(const QFont& font, int language) {
    const QList<QByteArray> tags = opentype_language_tags_for_photoshop_language(language);
    if (tags.isEmpty() || !font_database_ready()) {
        return {};
    }
    // Connected before an answer is looked up or stored. The handler takes answers_mutex, so that
    // lock must not be held while a copy is registered, which itself changes the database.
    connect_to_font_database_changes(answers_invalidation_connected, [] {
        const std::lock_guard lock(answers_mutex);
        answers().clear();
    });
    const QString key = answer_key(font, language);
    {
        const std::lock_guard lock(answers_mutex);
        if (const auto found = answers().constFind(key); found != answers().constEnd()) {
            return *found;
        }
    }
    QStringList families = font.families();
    if (families.isEmpty()) {
        families = QStringList{font.family()};
    }
    bool replaced = false;
    for (QString& family : families) {
        // For a family that is not installed the framework would pick some other font, and the
        // copy would be made from that.
        if (family.isEmpty() || is_text_language_font_family(family) || !QFontDatabase::hasFamily(family)) {
            continue;
        }
        // Narrowed to one family so the raw font comes from this entry and not from an earlier one
        // in the list; weight and style carry over.
        QFont single = font;
        single.setFamilies({family});
        const QString copy = language_copy_family(QRawFont::fromFont(single), tags);
        if (!copy.isEmpty()) {
            family = copy;
            replaced = true;
        }
    }
    // Nothing replaced becomes an empty answer, which is stored as well. If only the second of two
    // families has a copy, the list keeps the first and names the copy second.
    if (!replaced) {
        families.clear();
    }
    const std::lock_guard lock(answers_mutex);
    answers()[key] = families;
    return families;
}

}  // namespace velmor::ui
