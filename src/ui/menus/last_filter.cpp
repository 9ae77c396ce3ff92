/*
 * Keeps one record per window in a child object found by name. Reading falls back to a shared
 * empty record when there is no holder; storing makes the holder on first use, replaces its record
 * whole and then updates the window's action.
 */
#include "ui/menus/last_filter.h"

#include <QObject>

#include <utility>

#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Lives as a child of its window, so the record ends with it.
class LastFilterHolder final : public QObject {
public:
    explicit LastFilterHolder(QObject* parent) : QObject(parent) { setObjectName(kName); }
    static constexpr const char* kName = "velmorLastFilterRecord";
    LastFilter record;
};

LastFilterHolder* holder(const MainWindow& window) {
    // Without Q_OBJECT the class has no meta-object of its own, so the name does the search and
    // the cast confirms the type.
    return dynamic_cast<LastFilterHolder*>(
        window.findChild<QObject*>(QLatin1String(LastFilterHolder::kName), Qt::FindDirectChildrenOnly));
}

}  // namespace

const LastFilter& last_filter_record(const MainWindow& window) {
    static const LastFilter kNone;
    const LastFilterHolder* found = holder(window);
    return found != nullptr ? found->record : kNone;
}

void store_last_filter(MainWindow& window, LastFilter record) {
    LastFilterHolder* found = holder(window);
    if (found == nullptr) {
        found = new LastFilterHolder(&window);
    }
    found->record = std::move(record);
    window.update_last_filter_action();
}

}  // namespace velmor::ui
