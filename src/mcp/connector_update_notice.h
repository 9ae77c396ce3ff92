#pragma once

// The notices that tell an agent its connector was replaced on disk or that a
// newer release is offered.

#include "ui/shell/appimage_paths.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace velmor::ui {

// A snapshot of one file, to tell later whether it was replaced.
class ReplacedFileWatch {
public:
    explicit ReplacedFileWatch(QString path);
    // Examines the file afresh: a file that was not there never counts as replaced.
    [[nodiscard]] bool replaced() const;

private:
    QString path_;
    bool was_file_ = false;
    std::int64_t size_ = 0;
    QDateTime modified_;
};

// Takes the snapshot of the program file once per process; later calls change nothing.
void watch_running_executable();
// The update notice when the program file was replaced, else empty.
[[nodiscard]] QString connector_update_notice();
// When a notice is due, adds "updateNotice" to the structured result and a
// text item to `notices`, and returns true.
[[nodiscard]] bool add_connector_update_notice(QJsonObject& structured, QJsonArray& notices);

[[nodiscard]] QString connector_update_available_message(const QString& offered_version);
void set_connector_update_available(const QString& text);
[[nodiscard]] QString connector_update_available();

}  // namespace velmor::ui
