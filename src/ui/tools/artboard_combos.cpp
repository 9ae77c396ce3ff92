// The artboard background and size choices shared by the options bar and
// the new-artboard dialog.

#include "ui/tools/artboard_combos.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QSize>

#include "ui/dialogs/document_size_presets.h"

namespace velmor::ui {

namespace {

struct BackgroundItem {
    const char* text;
    const char* key;
    ArtboardBackground kind;
};
// One table serves the combo rows and the lookups in both directions, so a new background needs
// just one row here. The texts stay untranslated in it and are translated at each fill, which lets
// a language change take effect.
constexpr BackgroundItem kBackgroundItems[] = {
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "White"), "white", ArtboardBackground::white},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Black"), "black", ArtboardBackground::black},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Transparent"), "transparent", ArtboardBackground::transparent},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Other..."), "other", ArtboardBackground::other},
};

// The context has to match the one in the table's QT_TRANSLATE_NOOP marks, or the lookup falls
// back to the English source text.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

}  // namespace

void populate_artboard_background_combo(QComboBox* combo) {
    combo->clear();
    for (const BackgroundItem& item : kBackgroundItems) {
        combo->addItem(translated(item.text), QLatin1String(item.key));
    }
}

void retranslate_artboard_background_combo(QComboBox* combo) {
    const QSignalBlocker blocker(combo);
    const int index = combo->currentIndex();
    populate_artboard_background_combo(combo);
    // The table order is constant, so the old index still means the same background. An index of
    // -1 also comes back, undoing the selection of row 0 that filling an empty combo makes.
    combo->setCurrentIndex(index);
}

ArtboardBackground artboard_background_of_key(const QString& key) noexcept {
    for (const BackgroundItem& item : kBackgroundItems) {
        // The match is exact and case-sensitive: "Black" is not found and ends up as white.
        if (key == QLatin1String(item.key)) {
            return item.kind;
        }
    }
    return ArtboardBackground::white;
}

QString artboard_background_key(ArtboardBackground background) {
    for (const BackgroundItem& item : kBackgroundItems) {
        if (item.kind == background) {
            return QLatin1String(item.key);
        }
    }
    return QStringLiteral("white");
}

void populate_artboard_size_presets(QComboBox* combo) {
    combo->clear();
    combo->addItem(translated("Custom"), QSize(-1, -1));
    QString group;
    bool first = true;
    for (const ArtboardSizePreset& preset : artboard_size_presets()) {
        // Presets of one group have to be adjacent, since a group that came back later would get a
        // second separator. The flag gives the first preset its separator even when its group name
        // is empty and so equals the initial value.
        if (first || preset.group != group) {
            combo->insertSeparator(combo->count());
            group = preset.group;
            first = false;
        }
        combo->addItem(translated("%1 (%2 x %3)").arg(preset.name).arg(preset.size.width()).arg(preset.size.height()),
                       preset.size);
    }
}

}  // namespace velmor::ui
