#pragma once

// The built-in document size templates by category, the flat list the
// artboard and crop pickers take, the search rule every template list
// shares, and the size text under a template card. GUI thread only (the
// translated names, and Saved reads the preference store).

#include <QList>
#include <QSize>
#include <QString>

#include <array>

#include "ui/dialogs/measurement_unit.h"

class QListWidgetItem;

namespace velmor::ui {

enum class PresetCategory : int {
    Screen = 0,
    Mobile = 1,
    Social = 2,
    Web = 3,
    Print = 4,
    Photo = 5,
    IconsAndGames = 6,
    Saved = 7,
};

inline constexpr std::array<PresetCategory, 8> kPresetCategories{
    PresetCategory::Screen, PresetCategory::Mobile, PresetCategory::Social,        PresetCategory::Web,
    PresetCategory::Print,  PresetCategory::Photo,  PresetCategory::IconsAndGames, PresetCategory::Saved};

struct NewDocumentPreset {
    QString id;
    QString name;
    QSize size;
    double ppi = 72.0;
    MeasurementUnit unit = MeasurementUnit::Pixels;
    bool tablet = false;
};

struct ArtboardSizePreset {
    QString id;
    QString name;
    QSize size;
    QString group;
};

// The item data roles of a template card.
inline constexpr int PresetSizeRole = 0x0100 + 2;
inline constexpr int PresetPpiRole = 0x0100 + 3;
inline constexpr int CardThumbnailRole = 0x0100 + 5;
inline constexpr int SizeTextRole = 0x0100 + 7;
inline constexpr int PresetUnitRole = 0x0100 + 8;

// Translated; empty outside the enumeration.
[[nodiscard]] QString preset_category_name(PresetCategory category);
// The rows of the category in order; Saved reads the user presets afresh.
[[nodiscard]] QList<NewDocumentPreset> presets_for_category(PresetCategory category);
// Every built-in template (Saved left out), grouped by category; Mobile
// splits into "Phone" and "Tablet".
[[nodiscard]] QList<ArtboardSizePreset> artboard_size_presets();
// Every white-space separated token is in the name and group, or holds a
// digit and is in the size ("1920 x 1080 1920x1080" and the size text with
// and without spaces). No token: false.
[[nodiscard]] bool size_preset_matches_search(const QString& name, const QString& group, QSize size,
                                              const QString& search, const QString& size_text);
// "1920 x 1080 px", "210 x 297 mm"; "No image" for an empty or invalid size.
[[nodiscard]] QString preset_size_text(QSize size, double ppi, MeasurementUnit unit);
// One side in the unit at the unit's decimals, trailing zeros removed.
[[nodiscard]] QString trimmed_unit_number(double pixels, MeasurementUnit unit, double ppi);
void set_card_size_data(QListWidgetItem& item, QSize size, double ppi, MeasurementUnit unit);

}  // namespace velmor::ui
