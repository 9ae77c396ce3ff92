#pragma once

// What a save records in the file information of the document it writes.

#include "formats/metadata/file_info_stamp.h"

namespace velmor::ui {

// The stamp of this moment: local time with the local offset in whole
// minutes, the creator tool and a new UUID. Any thread.
[[nodiscard]] metadata::SaveStamp save_stamp_now();

}  // namespace velmor::ui
