#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "ui/export/image_save_options.h"
#include "ui/open/open_records.h"

namespace velmor::ui {

struct DocumentSession {
    struct SmartObjectLink {
        std::int64_t parent_session_id = 0;
        std::string source_id;
        bool linked_file = false;
        std::vector<std::string> earlier_source_ids;
    };

    Document document;
    QString title;
    QString file_path;
    std::optional<FileStamp> file_stamp;
    QString save_as_extension;
    QString untitled_save_extension;
    bool path_is_source_only = false;
    std::optional<ImageSaveOptions> last_save_options;
    QString last_save_path;
    QString last_save_extension;
    std::int64_t id = 0;
    std::optional<SmartObjectLink> smart_object_link;
    std::set<std::uint64_t> collapsed_groups;
    std::set<std::uint64_t> expanded_fx_layers;
    std::set<std::uint64_t> collapsed_filter_layers;
    std::int64_t revision = 0;
    std::int64_t saved_revision = 0;
};

}  // namespace velmor::ui
