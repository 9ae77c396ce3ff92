#pragma once

// What the native CMYK renders share: the cached transform pairs of a
// document's colour space and the test of the layers they support.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/color/icc_transform.h"
#include "core/model/document.h"
#include "core/model/layer.h"

namespace velmor::render_detail {

struct InkTransforms {
    std::optional<CmykToRgbTransform> to_rgb;  // absent when the profile cannot be used
    std::optional<RgbToCmykTransform> to_cmyk;
};

// The pair of the colour space, built from `profile` on first use; the eight
// most recently used pairs are kept.
[[nodiscard]] std::shared_ptr<const InkTransforms> ink_transforms(
    const std::shared_ptr<const PsdNativeColorSpace>& space, std::span<const std::uint8_t> profile);

// What a native render builds from one layer for one colour space and canvas
// size, kept by recent use up to an entry count and a byte total. Values are
// built outside the lock, so renders on other threads never wait for one; a
// second render that built the same value meanwhile finds it kept, and a
// value over the byte total is handed back without being kept (the entries
// kept stay).
template <class Value>
class NativeLayerCache {
public:
    struct Key {
        std::uint64_t render_revision;
        const PsdNativeColorSpace* space;
        int width;
        int height;
        friend bool operator==(const Key&, const Key&) = default;
    };

    NativeLayerCache(std::size_t max_entries, std::size_t max_bytes) : max_entries_(max_entries), max_bytes_(max_bytes) {}

    // Gives the previous limit; entries over the new one are dropped at the next insertion.
    std::size_t set_max_bytes(std::size_t max_bytes) {
        const std::lock_guard lock(mutex_);
        return std::exchange(max_bytes_, max_bytes);
    }

    // `space` keeps the key's address valid while the entry lives; `size_of`
    // gives a value's bytes.
    template <class Build, class SizeOf>
    Value find_or_build(const Key& key, std::shared_ptr<const PsdNativeColorSpace> space, const Build& build,
                        const SizeOf& size_of) {
        {
            const std::lock_guard lock(mutex_);
            if (std::optional<Value> hit = find_locked(key)) {
                return std::move(*hit);
            }
        }
        Value built = build();
        const std::size_t size = size_of(built);
        const std::lock_guard lock(mutex_);
        if (std::optional<Value> hit = find_locked(key)) {
            return std::move(*hit);
        }
        if (size > max_bytes_) {
            return built;
        }
        while (!entries_.empty() && (entries_.size() > max_entries_ - 1 || bytes_ + size > max_bytes_)) {
            bytes_ -= entries_.back().size;
            entries_.pop_back();
        }
        entries_.push_front({key, std::move(space), built, size});
        bytes_ += size;
        return built;
    }

private:
    struct Entry {
        Key key;
        std::shared_ptr<const PsdNativeColorSpace> space;
        Value value;
        std::size_t size;
    };

    std::optional<Value> find_locked(const Key& key) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->key == key) {
                entries_.splice(entries_.begin(), entries_, it);
                return entries_.front().value;
            }
        }
        return std::nullopt;
    }

    const std::size_t max_entries_;
    std::size_t max_bytes_;
    std::mutex mutex_;
    std::list<Entry> entries_;
    std::size_t bytes_ = 0;
};

// The byte limit of the ink render's separated layers; gives the previous one.
std::size_t set_separated_layer_cache_limit_for_testing(std::size_t max_bytes);

// Every layer, through the children, is one the ink render composites.
[[nodiscard]] bool supported_native_layers(const std::vector<Layer>& layers);

}  // namespace velmor::render_detail
