#pragma once

// Files added to a document as layers: each file is read as a document of its
// own and arrives as one layer, or as one group named after the file when it
// holds several. The copies take ids of the target document (PSD ids read
// from the files never collide with the target's), its bits per channel and
// a free name, and are centred when the file's canvas has another size. GUI
// thread only: the readers run on the calling thread.

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/model/document.h"

namespace velmor::ui {

// One file read for adding: its layers under one top-level layer.
struct FileLayerRead {
    QString path;
    Document document;  // exactly one top-level layer
};

struct FilesAsLayersReading {
    std::vector<FileLayerRead> read;  // in file order
    QList<QString> failed_paths;      // native separators, in order
    QList<QString> failure_messages;  // "%1: %2": file name, reason
    bool cancelled = false;
};

// Reads the paths (native separators; empty ones and exact repeats dropped):
// first TIFF page, RGB profiles by the stored preference, the background
// layer released from its locks. `progress` (may be empty) takes the
// one-based index and the count before each file and answers false to stop.
// `report` (may be empty) hears each failure as (reason, path).
[[nodiscard]] FilesAsLayersReading read_files_as_layers(
    const QList<QString>& paths, const std::function<bool(int, int)>& progress,
    const std::function<void(const QString&, const QString&)>& report);

// Copies each read file's layer into `into` just above its active layer (the
// copies stack in file order, the last one active) and answers their ids.
// Throws std::runtime_error with a sentence when a copy cannot take ids.
std::vector<std::uint64_t> add_read_files_as_layers(Document& into, const std::vector<FileLayerRead>& read);

}  // namespace velmor::ui
