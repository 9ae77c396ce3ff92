#pragma once

// The develop settings of a camera raw photo, kept beside it in
// "<photo>.rawprefs" (indented JSON). Loading never fails: an unusable
// sidecar gives the defaults and a notice. Saving refuses to overwrite a
// sidecar changed by someone else since the photo was opened. GUI thread.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include "formats/raw/raw_develop_params.h"

namespace velmor::ui {

struct RawDevelopSettings {
    raw::DevelopParams params;  // the defaults unless loaded
    QJsonObject stored_object;  // the whole top-level object as read; kept by a rewrite
    QByteArray stored_bytes;    // as read; empty when absent or not read
    QString notice;             // set when a sidecar exists but was not loaded
    bool file_exists = false;
    bool loaded = false;
    // The file's size and modification time, which tell a change of a sidecar
    // too large to be read; -1 and null without a file.
    qint64 stored_size = -1;
    QDateTime stored_modified;
};

[[nodiscard]] QString raw_develop_settings_path(const QString& photo_path);
[[nodiscard]] RawDevelopSettings load_raw_develop_settings(const QString& photo_path);
// A null string on success, else the message to show; the sidecar on disk
// stays as it was after any failure. Settings at the defaults remove the
// sidecar unless it holds keys of others, which are kept.
[[nodiscard]] QString save_raw_develop_settings(const QString& photo_path, const raw::DevelopParams& params,
                                                const RawDevelopSettings& opened, bool replace_unreadable);

}  // namespace velmor::ui
