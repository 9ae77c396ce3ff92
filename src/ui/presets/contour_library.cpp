/*
 * Keeps each contour both as a file and as an item of entries_, and keeps the two in step. A new
 * curve first goes through stored_form, which encodes and decodes it once; write_entry then saves
 * it, and a successful save is followed by the update of entries_ and the changed signal. Lookups
 * read entries_ alone. Adding, sorting or reloading moves the items, so a pointer from
 * find_matching holds only until the next change, while an id stays good.
 */
#include "ui/presets/contour_library.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "formats/presets/shc_file.h"
#include "ui/presets/preset_helpers.h"
#include "ui/shell/localization.h"
#include "ui/shell/regular_file_read.h"

namespace velmor::ui {

namespace {

// A file of exactly 65536 bytes is still loaded, since reload skips only larger ones.
constexpr qint64 kMaxEntryFileBytes = 65536;
constexpr std::uint64_t kMaxImportFileBytes = 8388608;

// The isolates go first, so spaces that stood just inside them are at the ends when the trim runs.
// Callers must expect an empty result.
QString clean_name(const QString& name) { return without_direction_isolates(name).trimmed(); }

// The span owns nothing: the byte array must outlive it and stay unmodified while it is in use.
std::span<const std::uint8_t> as_span(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

// Copies the bytes, so the result may outlive a temporary vector such as the one write_shc
// returns.
QByteArray as_bytes(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

ContourLibrary::ContourLibrary(const QString& storage_dir, QObject* parent)
    : PresetLibraryT<ContourLibraryTraits>(storage_dir, "contours", parent) {
    reload();
}

ContourLibrary::~ContourLibrary() = default;

// The old entries are dropped before the folder is checked, so a missing folder gives an empty
// library. A file that is too large, cannot be opened, cannot be parsed or holds no contour is
// skipped and left on disk; the others still load.
void ContourLibrary::reload() {
    entries_.clear();
    const QDir dir(storage_dir());
    if (!dir.exists()) {
        return;
    }
    QDir listing(dir);
    listing.setNameFilters(QStringList{QStringLiteral("*.shc")});
    listing.setFilter(QDir::Files);
    listing.setSorting(QDir::Name);
    for (const QFileInfo& file : listing.entryInfoList()) {
        if (file.size() > kMaxEntryFileBytes) {
            continue;
        }
        QFile handle(file.filePath());
        if (!handle.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray bytes = handle.readAll();
        std::string error;
        const std::optional<psd::ShcReadResult> read = psd::read_shc(as_span(bytes), error);
        if (!read || read->contours.empty()) {
            continue;
        }
        ContourLibraryEntry entry;
        // Only the last suffix is cut: "a.b.shc" gets the id "a.b", so adding ".shc" names the
        // same file again.
        entry.id = file.completeBaseName();
        entry.contour = read->contours.front();
        entry.name = presets::qstring_from_utf8(entry.contour.name);
        entries_.push_back(std::move(entry));
    }
    sort_entries();
}

// Changes no entry, so it can be tried on an edited copy first. The folder is created here, on the
// first write that needs it.
bool ContourLibrary::write_entry(const ContourLibraryEntry& entry) const {
    const QString path = shc_path(entry.id);
    if (path.isEmpty() || !QDir().mkpath(storage_dir())) {
        return false;
    }
    const std::vector<std::uint8_t> bytes = psd::write_shc(std::span<const StyleContour>(&entry.contour, 1));
    return presets::save_bytes(as_bytes(bytes), path);
}

const ContourLibraryEntry* ContourLibrary::find_matching(const StyleContour& contour) const {
    for (const ContourLibraryEntry& entry : entries_) {
        if (style_contours_same_shape(entry.contour, contour)) {
            return &entry;
        }
    }
    return nullptr;
}

// Any rounding or reshaping by the file format happens here, before the entry is shown, and not at
// the next start. If the bytes cannot be read back, the editable form of the curve is used.
StyleContour ContourLibrary::stored_form(const QString& name, const StyleContour& contour) const {
    StyleContour copy = contour;
    copy.name = presets::utf8_from_qstring(name);
    const std::vector<std::uint8_t> bytes = psd::write_shc(std::span<const StyleContour>(&copy, 1));
    std::string error;
    if (std::optional<psd::ShcReadResult> read = psd::read_shc(bytes, error); read && !read->contours.empty()) {
        StyleContour stored = std::move(read->contours.front());
        // The given name is put back, so the contour's name matches the entry's name whatever the
        // round trip made of it.
        stored.name = copy.name;
        return stored;
    }
    StyleContour normal = editable_style_contour(copy);
    normal.name = copy.name;
    return normal;
}

// Numbers by count, so during an import with 3 entries present, two nameless contours become
// "Contour 4" and "Contour 5". Names are not checked for duplicates; the id identifies an entry.
QString ContourLibrary::generated_name() const {
    return without_direction_isolates(tr("Contour %1").arg(static_cast<qsizetype>(entries_.size()) + 1));
}

QString ContourLibrary::add_contour(const QString& name, const StyleContour& contour) {
    ContourLibraryEntry entry;
    entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entry.name = clean_name(name);
    if (entry.name.isEmpty()) {
        entry.name = generated_name();
    }
    entry.contour = stored_form(entry.name, contour);
    if (!write_entry(entry)) {
        return {};
    }
    // The id is copied out because the entry is moved into the list on the next line.
    const QString id = entry.id;
    entries_.push_back(std::move(entry));
    sort_entries();
    emit changed();
    return id;
}

bool ContourLibrary::rename_contour(const QString& id, const QString& name) {
    ContourLibraryEntry* entry = mutable_entry(id);
    const QString clean = clean_name(name);
    if (entry == nullptr || clean.isEmpty()) {
        return false;
    }
    // An unchanged name counts as success, with no write and no signal.
    if (clean == entry->name) {
        return true;
    }
    // Both names must change together: the file stores only the contour's name, and reload takes
    // the entry's name from it.
    if (!store_entry_change(
            *entry,
            [&](ContourLibraryEntry& copy) {
                copy.name = clean;
                copy.contour.name = presets::utf8_from_qstring(clean);
            },
            [&](const ContourLibraryEntry& copy) { return write_entry(copy); })) {
        return false;
    }
    sort_entries();
    emit changed();
    return true;
}

bool ContourLibrary::set_contour_curve(const QString& id, const StyleContour& contour) {
    ContourLibraryEntry* entry = mutable_entry(id);
    if (entry == nullptr) {
        return false;
    }
    // The entry keeps its name, whatever name the given contour carries, so no new sort follows.
    const StyleContour stored = stored_form(entry->name, contour);
    if (!store_entry_change(
            *entry, [&](ContourLibraryEntry& copy) { copy.contour = stored; },
            [&](const ContourLibraryEntry& copy) { return write_entry(copy); })) {
        return false;
    }
    emit changed();
    return true;
}

bool ContourLibrary::remove_contour(const QString& id) {
    if (find_entry(id) == nullptr) {
        return false;
    }
    const QString path = shc_path(id);
    // A file that is already gone counts as removed. If deletion fails the entry stays, since
    // reload would bring it back anyway.
    if (!path.isEmpty() && QFileInfo::exists(path) && !QFile::remove(path)) {
        return false;
    }
    std::erase_if(entries_, [&](const ContourLibraryEntry& e) { return e.id == id; });
    emit changed();
    return true;
}

QList<QString> ContourLibrary::import_shc(const QString& path, QString& error, QStringList& warnings) {
    error.clear();
    QList<QString> result;
    // Only a regular file is read, without blocking (a FIFO or a device never ends).
    const RegularFileRead file = read_regular_file_bytes(path, kMaxImportFileBytes);
    if (file.failure == formats::FileReadFailure::too_large) {
        error = tr("The contour file is too large.");
        return result;
    }
    if (file.failure) {
        error = tr("Could not read the contour file.");
        if (*file.failure == formats::FileReadFailure::not_a_file) {
            error += QLatin1Char(' ') + regular_file_failure_text(*file.failure, kMaxImportFileBytes);
        }
        return result;
    }
    const QByteArray& bytes = file.bytes;
    std::string read_error;
    const std::optional<psd::ShcReadResult> read = psd::read_shc(as_span(bytes), read_error);
    if (!read) {
        error = translate_data_text(read_error);
        return result;
    }
    for (const std::string& note : read->notes) {
        warnings.append(translate_data_text(note));
    }
    bool added = false;
    for (const StyleContour& contour : read->contours) {
        const QString name = clean_name(presets::qstring_from_utf8(contour.name));
        // A duplicate needs the same cleaned name and the same shape; nameless contours never
        // match. Contours added earlier in this loop are compared too, so one id can appear twice
        // in the result.
        const auto existing = std::find_if(entries_.begin(), entries_.end(), [&](const ContourLibraryEntry& e) {
            return !name.isEmpty() && e.name == name && style_contours_same_shape(e.contour, contour);
        });
        if (existing != entries_.end()) {
            result.append(existing->id);
            continue;
        }
        ContourLibraryEntry entry;
        entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        entry.name = name.isEmpty() ? generated_name() : name;
        entry.contour = stored_form(entry.name, contour);
        if (!write_entry(entry)) {
            error = tr("Could not save the contour \"%1\".").arg(entry.name);
            // Leaves the loop but not the function: contours saved before the failure still need
            // the sort and the signal below.
            break;
        }
        result.append(entry.id);
        entries_.push_back(std::move(entry));
        added = true;
    }
    // One signal covers the whole import, and a file of nothing but duplicates sends none.
    if (added) {
        sort_entries();
        emit changed();
    }
    return result;
}

bool ContourLibrary::export_shc(const QList<QString>& ids, const QString& path, QString& error) const {
    std::vector<StyleContour> contours;
    // Walking the entries gives the file the library's order, not the order of the ids; unknown
    // ids are ignored.
    for (const ContourLibraryEntry& entry : entries_) {
        if (ids.contains(entry.id)) {
            contours.push_back(entry.contour);
        }
    }
    if (contours.empty()) {
        error = tr("Choose at least one contour to save.");
        return false;
    }
    if (!presets::save_bytes(as_bytes(psd::write_shc(contours)), path)) {
        error = tr("Could not write the contour file.");
        return false;
    }
    error.clear();
    return true;
}

}  // namespace velmor::ui
