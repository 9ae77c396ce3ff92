#pragma once

// What the New Document dialog hands to the creation commands, and the stored
// form of its recent settings and the user's own presets in the preference
// store. Reading stored text never fails: unusable entries are skipped and
// numbers clamped. GUI thread only (the preference store and the clipboard).

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

#include "ui/dialogs/measurement_unit.h"

namespace velmor::ui {

struct NewDocumentSettings {
    QSize size{1024, 768};
    double ppi = 72.0;
    QColor background{255, 255, 255};  // alpha 0: a transparent background
    int bits = 8;
    bool from_clipboard = false;
    QImage clipboard_image;  // taken on accept; null unless from_clipboard
    bool artboards = false;
    bool cmyk_proof = false;
    bool add_empty_layer = true;
    QString name;  // cleaned; empty: the next untitled name
};

struct RecentDocumentSettings {
    QSize size;
    double ppi = 72.0;
    MeasurementUnit unit = MeasurementUnit::Pixels;
    int resolution_unit = 0;  // 0 pixels per inch, 1 pixels per centimetre
    QColor background{255, 255, 255};
    int bits = 8;
    bool artboards = false;
    bool cmyk_proof = false;
};

struct UserPreset {
    QString id;  // "user-..."
    QString name;
    RecentDocumentSettings settings;
};

// The preference keys of the stored lists.
inline constexpr const char* kNewDocumentUserPresetsKey = "newDocument/userPresets";
inline constexpr const char* kNewDocumentRecentKey = "newDocument/recent";
inline constexpr int kNewDocumentRecentLimit = 8;
// The largest side a stored or typed size keeps.
inline constexpr int kNewDocumentMaximumSide = 30000;

[[nodiscard]] QJsonObject document_settings_to_json(const RecentDocumentSettings& settings);
// None when "w" or "h" is missing, not a whole number or not positive.
[[nodiscard]] std::optional<RecentDocumentSettings> document_settings_from_json(const QJsonObject& object);
// Same size, resolution within 1e-6, ARGB, bits, artboards, colour mode and units.
[[nodiscard]] bool same_document_settings(const RecentDocumentSettings& a, const RecentDocumentSettings& b);

[[nodiscard]] QList<UserPreset> load_user_presets();
void store_user_presets(const QList<UserPreset>& presets);

// The stored recent settings, newest first: distinct, readable, at most 8.
[[nodiscard]] QList<RecentDocumentSettings> load_recent_document_settings();
// Puts the settings first, drops entries equal to them and keeps 8.
void remember_recent_document_settings(const RecentDocumentSettings& settings);

// Without the characters below U+0020 and \ / : * ? " < > |.
[[nodiscard]] QString without_illegal_file_name_characters(const QString& text);
// Also trimmed, without trailing dots and spaces; may be empty.
[[nodiscard]] QString sanitized_new_document_name(const QString& name);

// True when the system clipboard may be read and holds an image.
[[nodiscard]] bool clipboard_offers_image();

}  // namespace velmor::ui
