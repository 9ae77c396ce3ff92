#pragma once

// The saved-brush library that scripts, the connector and the brush tools
// share: brush descriptions (JSON objects of 21 keys) resolved against the
// six built-in presets and the user's saved presets into complete brushes and
// described back; saved presets as one JSON file each in "brush-presets"
// beside the brush tip folder, written under the lock file "write.lock"
// (tried once, never waited for) so that several processes can share the
// folders; tips pinned for the session; and a cheap poll that notices what
// other processes changed.
//
// Every failure throws std::invalid_argument whose message is the offending
// key ("size") or a short sentence translated in this class's context. GUI
// thread only.

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

#include "core/edit/brush_tip.h"
#include "ui/canvas/script_stroke.h"
#include "ui/tools/brush_presets.h"

namespace velmor::ui {

class BrushTipLibrary;

// The input rules of brush descriptions and of the script calls that take them.
namespace brush_input {

[[noreturn]] void invalid(const QString& message);
// Throws invalid with the first key (alphabetical order) not in the list.
void keys(const QJsonObject& object, const QStringList& allowed);
// The default when absent; else a finite JSON number in range, whole when asked.
[[nodiscard]] double number(const QJsonObject& object, const QString& key, double fallback, double minimum,
                            double maximum, bool whole);
[[nodiscard]] bool boolean(const QJsonObject& object, const QString& key, bool fallback);
// An empty object when absent.
[[nodiscard]] QJsonObject object(const QJsonObject& object, const QString& key);

}  // namespace brush_input

class BrushAutomationLibrary : public QObject {
    Q_OBJECT
public:
    // An empty folder is "brush-presets" beside the tip library's folder.
    // Reads both folders once.
    BrushAutomationLibrary(BrushTipLibrary& tips, QObject* parent = nullptr, const QString& folder = QString());

    // "tool", "color", "backgroundColor", "size", "opacity", "flow",
    // "softness", "seed", "sizeJitter", "scatter", "tipId", "presetId",
    // "spacing", "angle", "roundness", "dynamics", "mixer", "pen",
    // "smoothing", "airbrush", "mode".
    [[nodiscard]] static const QStringList& setting_keys();
    // A complete brush without points; throws on the first violation.
    [[nodiscard]] ScriptStroke resolve(const QJsonObject& description) const;
    // The description of the stroke's brush.
    [[nodiscard]] static QJsonObject settings(const ScriptStroke& stroke);
    [[nodiscard]] static QJsonObject builtin_preset(const BrushPreset& preset);

    // Reloads when the folders' content signature changed; emits `changed` then.
    void refresh();
    // Reloads only when the listing of either folder changed.
    void refresh_if_files_changed();
    [[nodiscard]] const QString& revision() const noexcept { return revision_; }
    [[nodiscard]] const QString& folder() const noexcept { return folder_; }
    // The six built-in presets, then the saved ones in file-name order, without their tip pictures.
    [[nodiscard]] QJsonArray presets() const;
    // The built-in or saved preset, its tip picture included; throws "presetId".
    [[nodiscard]] QJsonObject preset(const QString& id) const;
    [[nodiscard]] QJsonArray tips() const;
    // Throws "tipId" for an id that is neither built in, pinned nor in the library.
    [[nodiscard]] QJsonObject tip_info(const QString& tip_id) const;
    // A description that reproduces the brush exactly: its tip pixels are
    // pinned under a "snapshot:" id valid in this process.
    [[nodiscard]] QJsonObject capture(const ScriptStroke& stroke);
    // Writes a user preset (a new one for an empty id) and returns its id.
    QString save(const QString& name, const ScriptStroke& stroke, bool include_colors, const QString& id,
                 const QString& folder_label);
    void remove(const QString& id);

    [[nodiscard]] BrushTipLibrary& tip_library() const noexcept { return tips_; }

signals:
    void changed();

private:
    [[nodiscard]] std::shared_ptr<const BrushTip> preset_tip(const QString& preset_id, const QJsonObject& preset) const;
    [[nodiscard]] QString tip_folder() const;

    BrushTipLibrary& tips_;
    QString folder_;
    QString storage_signature_;
    // The folders' signatures storage_signature_ was hashed from.
    QByteArray storage_bytes_;
    QString tip_signature_;
    QString revision_;
    QByteArray listing_stamp_;
    QJsonArray presets_;
    mutable std::map<QString, std::shared_ptr<const BrushTip>> preset_tips_;
    std::map<QString, std::shared_ptr<const BrushTip>> session_tips_;
};

}  // namespace velmor::ui
