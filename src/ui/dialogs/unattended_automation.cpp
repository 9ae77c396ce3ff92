/*
 * Climbs the QObject parent chain, testing each object with dynamic_cast because the interface is
 * a plain C++ class without Qt meta-data.
 */
#include "ui/dialogs/unattended_automation.h"

#include <QObject>

namespace velmor::ui {

const UnattendedAutomation* unattended_automation_of(const QObject* object) {
    for (; object != nullptr; object = object->parent()) {
        if (const auto* automation = dynamic_cast<const UnattendedAutomation*>(object)) {
            return automation;
        }
    }
    return nullptr;
}

}  // namespace velmor::ui
