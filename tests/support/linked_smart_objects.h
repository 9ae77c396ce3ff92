#pragma once

// Linked smart-object sources for tests that carry links between folders.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <string>

#include "core/model/smart_object_store.h"

namespace velmor::test {

// A source linked to `file`, stored the way a document in `folder` keeps it.
inline SmartObjectSource linked_smart_object_source(const std::string& uuid, const QString& file,
                                                    const QString& folder) {
    SmartObjectSource source;
    source.kind = 1;
    source.uuid = uuid;
    source.name = QFileInfo(file).fileName().toStdString();
    source.full_path = ("file://" + file).toStdString();
    source.original_path = file.toStdString();
    source.relative_path = QDir(folder).relativeFilePath(file).toStdString();
    return source;
}

// A one-byte file at the path; false when it cannot be written.
inline bool write_one_byte_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x", 1) == 1;
}

// Two sibling folders "a" and "b" in a fresh temporary folder, with
// "a/pic.png" and "b/other.png" written; `ready` is false when that failed.
struct LinkFolders {
    QTemporaryDir root;
    QString a = root.filePath("a");
    QString b = root.filePath("b");
    bool ready = root.isValid() && QDir().mkpath(a) && QDir().mkpath(b) && write_one_byte_file(a + "/pic.png") &&
                 write_one_byte_file(b + "/other.png");
};

}  // namespace velmor::test
