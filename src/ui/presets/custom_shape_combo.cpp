/*
 * Turns shape library entries into what lists and combos show: icon, name, tool tip and folder
 * label. An entry with a stored thumbnail uses it directly; the others get an icon engine that
 * draws the outline on demand and caches it by size. The browser rows and the combo box are both
 * built from these same helpers, in library order.
 */
#include "ui/presets/custom_shape_combo.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QIconEngine>
#include <QPainter>

#include <algorithm>
#include <map>

#include "ui/presets/custom_shape_library.h"
#include "ui/shell/localization.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Pack shapes carry no thumbnail: each size a view asks for is drawn once per theme.
class CustomShapeIconEngine : public QIconEngine {
public:
    explicit CustomShapeIconEngine(VectorPath path) : path_(std::move(path)), generation_(theme_generation()) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const QPixmap picture = pixmap(rect.size(), mode, state);
        painter->drawPixmap(rect, picture, picture.rect());
    }

    // The cache key is the shorter side, so 48 x 36 and 36 x 36 share one picture of side 36;
    // sides below 2 count as 1. The theme check comes before the lookup, because a picture from an
    // older theme must not be returned.
    QPixmap pixmap(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
        int side = std::min(size.width(), size.height());
        if (side < 2) {
            side = 1;
        }
        if (generation_ != theme_generation()) {
            cache_.clear();
            generation_ = theme_generation();
        }
        QPixmap& cached = cache_[side];
        if (cached.isNull()) {
            cached = custom_shape_thumbnail(path_, side);
        }
        return cached;
    }

    // The copy takes the cached pictures along; QPixmap shares its data, so this is cheap.
    QIconEngine* clone() const override { return new CustomShapeIconEngine(*this); }

private:
    VectorPath path_;
    std::map<int, QPixmap> cache_;
    int generation_;
};

// The pack's authors whose work its licence statement places under CC0.
constexpr const char* kPublicDomainAuthors[] = {"Velmor Developers", "Velmor Studio"};

}  // namespace

QIcon custom_shape_icon(const CustomShapeLibraryEntry& entry) {
    if (!entry.thumbnail.isNull()) {
        return QIcon(entry.thumbnail);
    }
    // QIcon takes ownership of the engine, which holds its own path and so does not depend on the
    // entry staying alive.
    return QIcon(new CustomShapeIconEngine(entry.path));
}

QString custom_shape_folder_display_name(const QString& folder) {
    // Matching is by exact case, so a folder called "arrows" is not taken for "Arrows".
    if (folder == QLatin1String("Arrows") || folder == QLatin1String("Symbols") ||
        bundled_custom_shape_folders().contains(folder, Qt::CaseSensitive)) {
        return translate_data_text(folder.toStdString());
    }
    return folder;
}

QString custom_shape_tool_tip(const CustomShapeLibraryEntry& entry) {
    const QString name = custom_shape_display_name(entry);
    if (!entry.from_pack) {
        return name;
    }
    // The author must match a listed name exactly; any other pack author is credited under CC BY
    // 3.0.
    const bool public_domain =
        std::any_of(std::begin(kPublicDomainAuthors), std::end(kPublicDomainAuthors),
                    [&entry](const char* author) { return entry.author == QLatin1String(author); });
    const QString credit =
        QCoreApplication::translate("velmor::ui::CustomShapeLibrary", "By %1, from the Velmor shape pack (%2)")
            .arg(entry.author, public_domain ? QStringLiteral("CC0") : QStringLiteral("CC BY 3.0"));
    return name + QLatin1Char('\n') + credit;
}

std::vector<PresetTreeEntry> custom_shape_browser_entries(const CustomShapeLibrary& library) {
    std::vector<PresetTreeEntry> rows;
    rows.reserve(library.entries().size());
    for (const CustomShapeLibraryEntry& entry : library.entries()) {
        rows.push_back({entry.id, custom_shape_display_name(entry), custom_shape_icon(entry),
                        custom_shape_tool_tip(entry), entry.folder});
    }
    return rows;
}

QString custom_shape_folder_label(const QString& folder, int count) {
    return QStringLiteral("%1 (%2)").arg(custom_shape_folder_display_name(folder)).arg(count);
}

void populate_custom_shape_combo(QComboBox& combo, const CustomShapeLibrary& library) {
    // Read before clear(), which would lose it. Signals stay blocked until the return, so a caller
    // must itself check whether the current shape has changed.
    const QString previous = combo.currentData(Qt::UserRole).toString();
    const QSignalBlocker block(&combo);
    combo.setIconSize(QSize(24, 24));
    combo.clear();
    for (const CustomShapeLibraryEntry& entry : library.entries()) {
        combo.addItem(custom_shape_icon(entry), custom_shape_display_name(entry), entry.shape_id);
    }
    const int index = combo.findData(previous, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // When the earlier shape is gone, the combo keeps whatever index it took while being filled.
    if (index >= 0) {
        combo.setCurrentIndex(index);
    }
}

}  // namespace velmor::ui
