#pragma once

// What every preset library shares: its storage folder (by default a folder
// of the kind's name beside the preferences file), the paths of a preset's
// files, named after its id, the entries in sorted order with lookup by id
// and the folder list, and the one `changed` signal that the derived
// libraries emit after each stored change (never on loading). Library
// objects belong to the GUI thread; `resolve_storage_dir` is reentrant.

#include <algorithm>
#include <utility>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace velmor::ui {

class PresetLibraryBase : public QObject {
    Q_OBJECT

public:
    // Resolves the folder; neither creates it nor reads it.
    PresetLibraryBase(const QString& storage_dir, const char* kind_name, QObject* parent);
    ~PresetLibraryBase() override;
    PresetLibraryBase(const PresetLibraryBase&) = delete;
    PresetLibraryBase& operator=(const PresetLibraryBase&) = delete;

    // A non-empty folder unchanged; otherwise the preferences file's folder,
    // "/" and the kind name.
    [[nodiscard]] static QString resolve_storage_dir(const QString& requested, const char* kind_name);
    // An id that may name files in the folder: not empty, no "/", "\\" or
    // "..", no leading ".".
    [[nodiscard]] static bool is_safe_preset_id(const QString& id);

    [[nodiscard]] const QString& storage_dir() const noexcept { return storage_dir_; }
    // The folder, "/", the id and the extension (with its dot); an empty
    // text for an id that is not safe, so that nothing is read or written.
    [[nodiscard]] QString storage_path(const QString& id, const char* extension) const;
    [[nodiscard]] QString json_path(const QString& id) const { return storage_path(id, ".json"); }

signals:
    void changed();

private:
    QString storage_dir_;
};

// Entries of one kind, held by value in sort order: top level first, then
// folders compared case-insensitively, then names likewise, then ids by
// UTF-16 code units. Traits give `Entry` and `id`, `name` and (when
// `has_folders`) `folder` accessors.
template <typename Traits>
class PresetLibraryT : public PresetLibraryBase {
public:
    using Entry = typename Traits::Entry;

    PresetLibraryT(const QString& storage_dir, const char* kind_name, QObject* parent)
        : PresetLibraryBase(storage_dir, kind_name, parent) {}
    ~PresetLibraryT() override = default;

    [[nodiscard]] const std::vector<Entry>& entries() const noexcept { return entries_; }

    // The entry whose id equals `id` exactly, or null; valid until the entries change.
    [[nodiscard]] const Entry* find_entry(const QString& id) const noexcept {
        for (const Entry& entry : entries_) {
            if (Traits::id(entry) == id) {
                return &entry;
            }
        }
        return nullptr;
    }

    // The distinct non-empty folders in order of first appearance (their
    // case-insensitive order); names differing in case are both listed.
    [[nodiscard]] QStringList folders() const {
        QStringList list;
        if constexpr (Traits::has_folders) {
            for (const Entry& entry : entries_) {
                const QString& folder = Traits::folder(entry);
                if (!folder.isEmpty() && !list.contains(folder, Qt::CaseSensitive)) {
                    list.append(folder);
                }
            }
        }
        return list;
    }

    void sort_entries() {
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            if constexpr (Traits::has_folders) {
                const QString& fa = Traits::folder(a);
                const QString& fb = Traits::folder(b);
                if (fa.isEmpty() != fb.isEmpty()) {
                    return fa.isEmpty();
                }
                if (const int c = QString::compare(fa, fb, Qt::CaseInsensitive); c != 0) {
                    return c < 0;
                }
            }
            if (const int c = QString::compare(Traits::name(a), Traits::name(b), Qt::CaseInsensitive); c != 0) {
                return c < 0;
            }
            return QString::compare(Traits::id(a), Traits::id(b), Qt::CaseSensitive) < 0;
        });
    }

protected:
    // The entry with this id, to change in place; null when none has it.
    [[nodiscard]] Entry* mutable_entry(const QString& id) noexcept {
        for (Entry& entry : entries_) {
            if (Traits::id(entry) == id) {
                return &entry;
            }
        }
        return nullptr;
    }

    // Changes a copy of the entry, lets `write` store the copy's files and
    // takes the copy into the list only when that succeeded, so that the
    // list never shows what the disk does not hold.
    template <typename Change, typename Write>
    bool store_entry_change(Entry& entry, Change change, Write write) {
        Entry copy = entry;
        change(copy);
        if (!write(copy)) {
            return false;
        }
        entry = std::move(copy);
        return true;
    }

    // A GUI instance keeps the thumbnail as the entry's pixmap; an instance
    // working off the GUI thread may not make pixmaps and keeps the image
    // under the entry's id until the GUI thread adopts its content.
    void store_thumbnail(Entry& entry, QImage image) {
        if (!off_gui_thread_) {
            entry.thumbnail = QPixmap::fromImage(image);
            return;
        }
        for (auto& [id, pending] : pending_thumbnails_) {
            if (id == Traits::id(entry)) {
                pending = std::move(image);
                return;
            }
        }
        pending_thumbnails_.emplace_back(Traits::id(entry), std::move(image));
    }

    // The image kept for the id off the GUI thread, or a null one.
    [[nodiscard]] QImage pending_thumbnail(const QString& id) const {
        for (const auto& [pending_id, image] : pending_thumbnails_) {
            if (pending_id == id) {
                return image;
            }
        }
        return {};
    }

    std::vector<Entry> entries_;
    bool off_gui_thread_ = false;
    std::vector<std::pair<QString, QImage>> pending_thumbnails_;
};

}  // namespace velmor::ui
