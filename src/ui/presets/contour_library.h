#pragma once

// The user's contour presets: one SHC file holding one contour per entry,
// named by the entry's id, in the folder "contours" beside the preferences
// file. The curve kept in memory is the curve its file gives back. Built-in
// contours are not entries. Every change writes its file first and changes
// the entries only after the write succeeded; failures are reported by the
// result. GUI thread only.

#include <QList>
#include <QString>
#include <QStringList>

#include "core/color/style_contour.h"
#include "ui/presets/preset_library.h"

namespace velmor::ui {

struct ContourLibraryEntry {
    QString id;  // base name of the entry's file
    QString name;
    StyleContour contour;  // its name is `name` in UTF-8
};

struct ContourLibraryTraits {
    using Entry = ContourLibraryEntry;
    static constexpr bool has_folders = false;
    static const QString& id(const Entry& e) noexcept { return e.id; }
    static const QString& name(const Entry& e) noexcept { return e.name; }
};

class ContourLibrary : public PresetLibraryT<ContourLibraryTraits> {
    Q_OBJECT

public:
    // Loads the folder at once; an empty folder text means the default one.
    explicit ContourLibrary(const QString& storage_dir = QString(), QObject* parent = nullptr);
    ~ContourLibrary() override;

    // Rebuilds the entries from the folder; emits nothing.
    void reload();
    [[nodiscard]] QString shc_path(const QString& id) const { return storage_path(id, ".shc"); }
    [[nodiscard]] bool write_entry(const ContourLibraryEntry& entry) const;
    // The first entry of the same shape; names are not compared.
    [[nodiscard]] const ContourLibraryEntry* find_matching(const StyleContour& contour) const;

    // The new id, or an empty text when the write fails.
    QString add_contour(const QString& name, const StyleContour& contour);
    bool rename_contour(const QString& id, const QString& name);
    bool set_contour_curve(const QString& id, const StyleContour& contour);
    bool remove_contour(const QString& id);

    // One id per imported contour in file order (an existing entry's id for
    // a duplicate), up to the contour whose write failed; the reason in
    // `error`, the reader's notes appended to `warnings`.
    QList<QString> import_shc(const QString& path, QString& error, QStringList& warnings);
    bool export_shc(const QList<QString>& ids, const QString& path, QString& error) const;

private:
    [[nodiscard]] StyleContour stored_form(const QString& name, const StyleContour& contour) const;
    [[nodiscard]] QString generated_name() const;
};

}  // namespace velmor::ui
