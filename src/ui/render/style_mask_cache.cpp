/*
 * Keeps computed style masks in one process-wide, least-recently-used cache with a byte budget,
 * shared by the rendering threads. A renderer calls fetch; on a cold miss that thread claims the
 * key, computes the mask and hands it to store, while other threads wanting the same key wait.
 * Keys rest on a revision derived from the layer's content, and positions are kept relative to an
 * anchor, so an edit leads to a new key while moving rectangle and anchor together does not. The
 * two functions near the end make existing masks available under a new revision when the caller
 * knows they still hold. One mutex guards the list, index, claims and totals.
 */
#include "ui/render/style_mask_cache.h"

#include <algorithm>
#include <condition_variable>
#include <iostream>
#include <list>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/model/layer.h"
#include "core/process/environment.h"
#include "ui/render/render_profile.h"
#include "ui/render/style_mask_cache_p.h"
#include "ui/shell/memory_budgets.h"

namespace velmor::ui {

namespace {

using render_detail::StyleMaskEntry;
using render_detail::StyleMaskKind;

// The rectangle a mask covers, with its origin relative to the anchor: a rect at (110, 45) with
// anchor (100, 50) is stored as (10, -5). It is not part of the key, so fetch must compare it
// before using the entry.
struct StyleMaskCacheValue {
    int rel_x = 0;
    int rel_y = 0;
    int width = 0;
    int height = 0;
    std::shared_ptr<const StyleMaskEntry> entry;
};

[[nodiscard]] StyleMaskCacheValue relative_value(Rect rect, Rect anchor) noexcept {
    return {rect.x - anchor.x, rect.y - anchor.y, rect.width, rect.height, nullptr};
}

[[nodiscard]] bool same_relative_rect(const StyleMaskCacheValue& a, const StyleMaskCacheValue& b) noexcept {
    return a.rel_x == b.rel_x && a.rel_y == b.rel_y && a.width == b.width && a.height == b.height;
}

struct StyleMaskLruCache {
    struct Node {
        StyleMaskCacheKey key;
        StyleMaskCacheValue value;
        std::uint64_t cost = 0;
    };

    std::mutex mutex;
    // Shared by the waiters of all keys, so wake-ups use notify_all; waking a single thread could
    // pick one that waits for another key.
    std::condition_variable changed;
    std::list<Node> lru;  // most recently used first
    // List iterators stay valid while nodes are spliced or other nodes are erased, which is what
    // lets the index hold them.
    std::unordered_map<StyleMaskCacheKey, std::list<Node>::iterator, StyleMaskCacheKeyHash> index;
    // Keys claimed by a fetch and not yet released by store. A key is not in here and in index at
    // the same time.
    std::unordered_set<StyleMaskCacheKey, StyleMaskCacheKeyHash> in_flight;
    // The sum of the cost fields of all nodes in lru; each node keeps its cost so that removal
    // subtracts exactly what was added.
    std::uint64_t bytes = 0;
    // Counts cold misses only; a hit whose rectangle differs is not included.
    std::uint64_t misses = 0;

    // Both need the mutex held.
    void remove(std::list<Node>::iterator it) {
        // The key lives inside the node, so the index entry has to go before the node is erased.
        bytes -= it->cost;
        index.erase(it->key);
        lru.erase(it);
    }
    // Makes room before an insertion, dropping the least recently used nodes first. With a budget
    // of 100, 90 bytes held and a cost of 30, nodes go until at most 70 remain. A cost above the
    // budget would empty the whole list, so callers rule that out beforehand.
    void evict_for(std::uint64_t cost, std::uint64_t budget) {
        while (budget < cost + bytes && !lru.empty()) {
            remove(std::prev(lru.end()));
        }
    }
    // The key must not be in the index yet; otherwise the older node would stay in the list, still
    // charged but no longer reachable by lookup.
    void insert_front(StyleMaskCacheKey key, StyleMaskCacheValue value, std::uint64_t cost) {
        lru.push_front(Node{key, std::move(value), cost});
        index[key] = lru.begin();
        bytes += cost;
    }
};

StyleMaskLruCache& style_mask_cache() {
    // Leaked on purpose: tracked workers may still render during exit.
    static StyleMaskLruCache* const cache = new StyleMaskLruCache();
    return *cache;
}

std::atomic<std::uint64_t> g_group_silhouette_patches{0};

[[nodiscard]] StyleMaskCacheKey make_key(const Layer& layer, StyleMaskKind kind, unsigned effect_index, Rect anchor,
                                         const std::optional<Rect>& window) {
    StyleMaskCacheKey key;
    key.revision = style_mask_cache_revision(layer);
    key.effect_index = effect_index;
    key.kind = kind;
    // Only the window's offset from the anchor enters the key, not its size.
    if (window) {
        key.window_dx = window->x - anchor.x;
        key.window_dy = window->y - anchor.y;
    }
    return key;
}

[[nodiscard]] bool contains_id(const std::vector<std::uint64_t>& ids, std::uint64_t id) noexcept {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

[[nodiscard]] bool rect_inside(Rect inner, Rect outer) noexcept {
    // Sums are made in long long so that an edge near the int limit cannot overflow. Shared edges
    // count as inside.
    return static_cast<long long>(inner.x) >= outer.x && static_cast<long long>(inner.y) >= outer.y &&
           static_cast<long long>(inner.x) + inner.width <= static_cast<long long>(outer.x) + outer.width &&
           static_cast<long long>(inner.y) + inner.height <= static_cast<long long>(outer.y) + outer.height;
}

// Mixes in the descendants' revisions depth first, each parent before its children. Every step
// depends on the value so far, so reordering layers normally changes the result as well. The
// unsigned arithmetic wraps by definition.
void fold_descendant_revisions(const Layer& layer, std::uint64_t& h) {
    for (const Layer& child : layer.children()) {
        h ^= h / 4 + child.render_revision() + h * 64 + 0x9e3779b97f4a7c15ULL;
        fold_descendant_revisions(child, h);
    }
}

}  // namespace

std::size_t StyleMaskCacheKeyHash::operator()(const StyleMaskCacheKey& key) const noexcept {
    std::uint64_t h = key.revision;
    const std::uint32_t values[] = {key.effect_index, static_cast<std::uint32_t>(key.kind),
                                    static_cast<std::uint32_t>(key.window_dx),
                                    static_cast<std::uint32_t>(key.window_dy)};
    for (const std::uint32_t v : values) {
        h ^= static_cast<std::uint64_t>(v) + 0x9e3779b9ULL + (h << 6) + (h >> 2);
    }
    return static_cast<std::size_t>(h);
}

std::uint64_t style_mask_entry_cost(const StyleMaskEntry* entry) noexcept {
    if (entry == nullptr) {
        return 0;
    }
    // Planes are charged four bytes per element, and pixel data its own byte size. Small
    // bookkeeping such as list nodes and keys is not charged.
    std::uint64_t cost = 4 * (static_cast<std::uint64_t>(entry->plane.size()) + entry->second_plane.size());
    if (entry->pixels) {
        cost += entry->pixels->byte_size();
    }
    return cost;
}

// For a group the result is a hash over its subtree, not a counter, so revisions may be compared
// for equality only. The layer itself contributes its content revision, its descendants their
// render revisions.
std::uint64_t style_mask_cache_revision(const Layer& layer) {
    std::uint64_t h = layer.content_revision();
    if (layer.kind() == LayerKind::group) {
        fold_descendant_revisions(layer, h);
    }
    return h;
}

bool DocumentStyleMaskProvider::enabled() {
    static const bool on = !environment_variable_is_set("VELMOR_STYLE_MASK_CACHE_OFF");
    return on;
}

bool DocumentStyleMaskProvider::full_domain_allowed(const Layer& layer, Rect rect) const {
    // A full mask is refused for a layer under the brush and for a rectangle reaching beyond the
    // document. The refusal is also recorded in strip_fallback, which is set here but not cleared.
    if (contains_id(windows.layer_ids, layer.id()) || !rect_inside(rect, document_bounds)) {
        strip_fallback.store(true);
        return false;
    }
    return true;
}

bool DocumentStyleMaskProvider::group_masks_windowed(const Layer& group) const {
    if (contains_id(windows.layer_ids, group.id())) {
        strip_fallback.store(true);
        return true;
    }
    return false;
}

// Returns the cached mask, or null when the caller has to compute it. After a cold miss the caller
// holds the claim on the key and must call store with the same layer state, kind, effect index,
// anchor and window, even if it has no result; otherwise threads waiting for that key are not
// released.
std::shared_ptr<const StyleMaskEntry> DocumentStyleMaskProvider::fetch(const Layer& layer, StyleMaskKind kind,
                                                                       unsigned effect_index, Rect rect, Rect anchor,
                                                                       std::optional<Rect> window) {
    const StyleMaskCacheKey key = make_key(layer, kind, effect_index, anchor, window);
    const StyleMaskCacheValue wanted = relative_value(rect, anchor);
    StyleMaskLruCache& cache = style_mask_cache();
    std::unique_lock lock(cache.mutex);
    for (;;) {
        const auto found = cache.index.find(key);
        if (found != cache.index.end()) {
            cache.lru.splice(cache.lru.begin(), cache.lru, found->second);
            // Copied while the lock is held: once it is released another thread may remove the
            // node, and the copy's shared pointer keeps the mask alive.
            const StyleMaskCacheValue value = found->second->value;
            if (same_relative_rect(value, wanted)) {
                return value.entry;
            }
            // The key matches but the extent does not. The caller computes without a claim, so
            // several threads may do so at once, and the last store replaces the entry.
            cache.in_flight.erase(key);
            lock.unlock();
            cache.changed.notify_all();
            if (render_profile_enabled()) {
                std::cerr << "VELMOR_STYLE_MASK_MISS kind=" << static_cast<int>(kind) << " rev=" << key.revision
                          << " cached_rel=" << value.rel_x << ',' << value.rel_y << ',' << value.width << ','
                          << value.height << " want_rel=" << wanted.rel_x << ',' << wanted.rel_y << ','
                          << wanted.width << ',' << wanted.height << " layer=\"" << layer.name() << "\"\n";
            }
            return nullptr;
        }
        if (cache.in_flight.count(key) != 0) {
            // Waiting releases the mutex. Afterwards the lookup starts over, because the wake-up
            // may concern another key, or the result may have been dropped, in which case this
            // thread takes over the claim.
            cache.changed.wait(lock);
            continue;
        }
        cache.in_flight.insert(key);
        ++cache.misses;
        break;
    }
    // The lock is released before the diagnostic output so that writing to standard error does not
    // hold up other renderers.
    lock.unlock();
    if (render_profile_enabled()) {
        std::cerr << "VELMOR_STYLE_MASK_COLD kind=" << static_cast<int>(kind) << " rev=" << key.revision
                  << " layer=\"" << layer.name() << "\"\n";
    }
    return nullptr;
}

void DocumentStyleMaskProvider::store(const Layer& layer, StyleMaskKind kind, unsigned effect_index, Rect rect,
                                      Rect anchor, std::optional<Rect> window,
                                      std::shared_ptr<const StyleMaskEntry> entry) {
    // The key is derived again from the layer, so a revision changed since fetch would give
    // another key and leave the original claim in place.
    const StyleMaskCacheKey key = make_key(layer, kind, effect_index, anchor, window);
    const std::uint64_t cost = style_mask_entry_cost(entry.get());
    const std::uint64_t budget = style_mask_cache_budget_bytes();
    StyleMaskLruCache& cache = style_mask_cache();
    // Nothing is kept, but the claim still has to be released; a woken waiter then finds neither
    // entry nor claim and computes the mask itself.
    if (!entry || cost > budget) {
        {
            const std::lock_guard lock(cache.mutex);
            cache.in_flight.erase(key);
        }
        cache.changed.notify_all();
        return;
    }
    StyleMaskCacheValue value = relative_value(rect, anchor);
    value.entry = std::move(entry);
    {
        const std::lock_guard lock(cache.mutex);
        cache.in_flight.erase(key);
        const auto found = cache.index.find(key);
        // An entry with another extent may still occupy the key. Removing it first keeps
        // insert_front's precondition and frees its bytes before evict_for counts them.
        if (found != cache.index.end()) {
            cache.remove(found->second);
        }
        // Eviction precedes insertion, so the new mask cannot be chosen as a victim itself.
        cache.evict_for(cost, budget);
        cache.insert_front(key, std::move(value), cost);
    }
    cache.changed.notify_all();
}

std::optional<render_detail::StyleMaskProvider::GroupSilhouetteBase> DocumentStyleMaskProvider::group_silhouette_base(
    const Layer& group, Rect rect) {
    const auto record = std::find_if(windows.group_bases.begin(), windows.group_bases.end(),
                                     [&](const StrokePatchWindows::GroupBase& b) { return b.layer_id == group.id(); });
    if (record == windows.group_bases.end()) {
        return std::nullopt;
    }
    // Looks up the silhouette under the revision from the start of the stroke, since the strokes
    // made since then have changed the group's current one. The remaining key fields keep their
    // defaults.
    StyleMaskCacheKey key;
    key.revision = record->revision;
    key.kind = StyleMaskKind::group_silhouette;
    StyleMaskCacheValue value;
    StyleMaskLruCache& cache = style_mask_cache();
    {
        const std::lock_guard lock(cache.mutex);
        const auto found = cache.index.find(key);
        if (found == cache.index.end()) {
            return std::nullopt;
        }
        value = found->second->value;
        // Removal comes before the checks below, so a consumed base leaves the cache even if it
        // turns out not to fit. The local copy of the shared pointer keeps its pixels alive.
        if (record->consume != 0) {
            cache.remove(found->second);
        }
    }
    // The base must have been stored with its own origin as anchor and have the requested size.
    // The position of rect is not compared, as the cached value holds only relative coordinates.
    if (!value.entry || !value.entry->pixels || value.rel_x != 0 || value.rel_y != 0 || value.width != rect.width ||
        value.height != rect.height) {
        return std::nullopt;
    }
    g_group_silhouette_patches.fetch_add(1);
    return GroupSilhouetteBase{*value.entry->pixels, record->windows};
}

// Moves masks to the layer's present revision; the caller must know that the edit left them valid.
// Nodes are relabelled in place, so their recency, their cost and the byte total stay the same.
void rekey_style_masks(std::uint64_t old_revision, const Layer& layer) {
    const std::uint64_t new_revision = style_mask_cache_revision(layer);
    if (new_revision == old_revision) {
        return;
    }
    StyleMaskLruCache& cache = style_mask_cache();
    const std::lock_guard lock(cache.mutex);
    // The walk goes over the list because the index is changed inside the loop.
    for (auto it = cache.lru.begin(); it != cache.lru.end(); ++it) {
        if (it->key.revision != old_revision) {
            continue;
        }
        StyleMaskCacheKey moved = it->key;
        moved.revision = new_revision;
        // A mask already stored or being computed under the new revision takes precedence; the old
        // node then keeps its old key until it is replaced or evicted.
        if (cache.index.count(moved) != 0 || cache.in_flight.count(moved) != 0) {
            continue;
        }
        // The old index entry must be erased while the node still carries the old key.
        cache.index.erase(it->key);
        it->key = moved;
        cache.index[moved] = it;
    }
}

// Copies masks to the new revision instead of moving them, so the old revision stays usable too.
// Both nodes share one mask through the shared pointer, yet each is charged in full: a mask of 40
// bytes then counts as 80.
void carry_style_masks_across_effect_visibility_edit(std::uint64_t old_revision, const Layer& layer) {
    const auto& bevels = layer.layer_style().bevels;
    // A single stroke-emboss bevel keeps back the bevel masks of every effect index, not just its
    // own.
    const bool keep_bevels_behind = std::any_of(bevels.begin(), bevels.end(), [](const LayerBevelEmboss& b) {
        return b.style == BevelEmbossStyleKind::stroke_emboss;
    });
    const std::uint64_t new_revision = style_mask_cache_revision(layer);
    if (new_revision == old_revision) {
        return;
    }
    const std::uint64_t budget = style_mask_cache_budget_bytes();
    StyleMaskLruCache& cache = style_mask_cache();
    const std::lock_guard lock(cache.mutex);
    // Copies are collected first because inserting and evicting would alter the list during the
    // walk. They also hold their masks alive should eviction remove the originals. Their keys
    // differ from one another, since the originals did and only the shared revision is replaced.
    std::vector<StyleMaskLruCache::Node> copies;
    for (const StyleMaskLruCache::Node& node : cache.lru) {
        if (node.key.revision != old_revision ||
            (keep_bevels_behind && node.key.kind == StyleMaskKind::bevel_emboss)) {
            continue;
        }
        StyleMaskCacheKey carried = node.key;
        carried.revision = new_revision;
        if (cache.index.count(carried) != 0 || cache.in_flight.count(carried) != 0) {
            continue;
        }
        copies.push_back(StyleMaskLruCache::Node{carried, node.value, node.cost});
    }
    for (StyleMaskLruCache::Node& copy : copies) {
        // A copy larger than the whole budget would empty the cache for nothing.
        if (copy.cost > budget) {
            continue;
        }
        // Making room may evict the original nodes, or copies inserted earlier, so not every
        // carried mask is certain to remain.
        cache.evict_for(copy.cost, budget);
        cache.insert_front(copy.key, std::move(copy.value), copy.cost);
    }
}

std::uint64_t style_mask_cache_misses() {
    StyleMaskLruCache& cache = style_mask_cache();
    const std::lock_guard lock(cache.mutex);
    return cache.misses;
}

std::uint64_t group_silhouette_patches() {
    // Counts the bases handed out by group_silhouette_base. The counter is atomic because it is
    // updated outside the cache mutex.
    return g_group_silhouette_patches.load();
}

}  // namespace velmor::ui
