#include "ui/save/save_stamp.h"

#include <QDateTime>

#include "core/process/random_uuid.h"

namespace velmor::ui {

metadata::SaveStamp save_stamp_now() {
    const QDateTime now = QDateTime::currentDateTime();
    // Integer division truncates toward zero, as the offset in whole minutes wants.
    const int offset_minutes = now.offsetFromUtc() / 60;
    return metadata::SaveStamp{metadata::xmp_date(now.toSecsSinceEpoch(), offset_minutes), "Velmor 1.55",
                               generate_random_uuid(RandomUuidShape::variant_marked)};
}

}  // namespace velmor::ui
