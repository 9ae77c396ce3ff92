#pragma once

// The files a document points at that cannot be found: linked smart objects
// and timeline audio clips, and the dialog that relinks them or allows the
// network servers they lie on. GUI thread only.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "formats/psd/thumbnail_resources.h"

class QWidget;

namespace velmor::ui {

struct MissingLinkEntry {
    std::string source_uuid;  // empty for a timeline audio entry
    QString name;
    QString path;
    QStringList layer_names;
    QString server;  // lower case; set only when the file lies on a server not allowed
    std::optional<psd::TimelineAudioLink> timeline_audio;
};

struct MissingLinksDialogResult {
    int relinked = 0;
    bool show_on_open = true;
    QStringList allowed_servers;
};

[[nodiscard]] bool timeline_audio_file_found(const psd::TimelineAudioLink& link, const QString& document_folder,
                                             QString* blocked_server);
[[nodiscard]] std::vector<MissingLinkEntry> missing_timeline_audio_files(const Document& document,
                                                                         const QString& document_folder);
// The linked ("external") smart object layers of the source, a group before
// its children, each level from the top of the stack down.
void collect_layers_linked_to_source(const std::vector<Layer>& layers, const std::string& source_id,
                                     std::vector<const Layer*>& out);

// The "Relink to File" file dialog from `start`: the chosen path, or empty.
[[nodiscard]] QString request_relink_file(QWidget* parent, const QString& start);

using MissingLinkRelink = std::function<std::optional<QString>(const MissingLinkEntry&)>;
using MissingLinkAllowServer = std::function<void(const QString&)>;
using MissingLinkRecheck = std::function<bool(const MissingLinkEntry&)>;

MissingLinksDialogResult run_missing_links_dialog(QWidget* parent, const std::vector<MissingLinkEntry>& entries,
                                                  bool show_on_open, const MissingLinkRelink& relink,
                                                  const MissingLinkAllowServer& allow_server,
                                                  const MissingLinkRecheck& recheck);

}  // namespace velmor::ui
