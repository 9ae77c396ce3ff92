/*
 * Shares lookup tables across the process through one map guarded by a mutex. Registering checks
 * the map, strips the source bytes outside the lock if there are any, then locks again to store;
 * finding takes the lock once and hands out shared ownership.
 */
#include "core/adjust/color_lookup_registry.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace velmor {

namespace {

struct Registry {
    std::mutex mutex;
    // The transparent comparison lets `find` take a string_view without building a string.
    std::map<std::string, std::shared_ptr<const ColorLookupTable>, std::less<>> tables;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

void register_color_lookup_table(std::shared_ptr<const ColorLookupTable> table) {
    if (table == nullptr || table->name.empty() || !table->valid()) {
        return;
    }
    Registry& r = registry();
    {
        const std::lock_guard lock(r.mutex);
        const auto found = r.tables.find(table->name);
        // Two threads can both pass this check with the same table. The later insert then replaces
        // the earlier entry, and whoever holds the earlier table keeps it.
        if (found != r.tables.end() && found->second->size == table->size &&
            found->second->samples == table->samples) {
            return;
        }
    }
    // The registry serves readers of layer metadata, which need the samples
    // only; the file a table was read from stays with whoever holds it.
    if (!table->source.empty()) {
        // The table is const and may be held elsewhere, so a reduced copy is made.
        auto kept = std::make_shared<ColorLookupTable>();
        kept->name = table->name;
        kept->size = table->size;
        kept->samples = table->samples;
        kept->format = table->format;
        table = std::move(kept);
    }
    const std::lock_guard lock(r.mutex);
    std::string name = table->name;
    r.tables.insert_or_assign(std::move(name), std::move(table));
}

std::shared_ptr<const ColorLookupTable> find_color_lookup_table(std::string_view name) {
    if (name.empty()) {
        return nullptr;
    }
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto found = r.tables.find(name);
    return found == r.tables.end() ? nullptr : found->second;
}

}  // namespace velmor
