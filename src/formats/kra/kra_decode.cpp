// Decoding the tiles of every paint layer on parallel workers. The declared
// tile counts are charged to the read's budget before anything is decoded,
// and each layer's real size on top of its estimate as it is decoded, so the
// pixels of one read never pass the budget whatever the tiles claim.

#include "core/process/worker_threads.h"
#include "formats/kra/kra_document_p.h"
#include "formats/ora/ora_fanout_p.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace velmor::kra::detail {

namespace {

constexpr std::uint64_t kPixelsPerDeclaredTile = 4096;
constexpr int kDeclarationLines = 8;

void collect_paint(std::vector<Node>& nodes, std::vector<Node*>& out) {
    for (Node& node : nodes) {
        if (!node.tile_data.empty()) {
            out.push_back(&node);
        }
        collect_paint(node.children, out);
    }
}

// The tile count of the first "DATA " line among the first eight lines.
std::uint64_t declared_tiles(const std::vector<std::uint8_t>& data) {
    std::size_t pos = 0;
    for (int line = 0; line < kDeclarationLines && pos < data.size(); ++line) {
        const auto* start = data.data() + pos;
        const void* found = std::memchr(start, '\n', data.size() - pos);
        const std::size_t length =
            found == nullptr ? data.size() - pos : static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - start);
        const std::string_view text(reinterpret_cast<const char*>(start), length);
        if (text.size() >= 5 && text.starts_with("DATA ")) {
            const auto value = parse_number(text.substr(5));
            if (!value || *value <= 0.0) {
                return 0;
            }
            return static_cast<std::uint64_t>(std::min(*value, 4294967296.0));
        }
        pos += length + 1;
    }
    return 0;
}

struct Work {
    Node* node = nullptr;
    std::vector<std::uint8_t> default_pixel;
    std::uint64_t estimate = 0;
    std::string error;
};

// Takes what the decoded size needs beyond the layer's estimate.
bool charge_shared(std::atomic<std::uint64_t>& remaining, std::uint64_t estimate, std::uint64_t pixels) {
    const std::uint64_t extra = pixels > estimate ? pixels - estimate : 0;
    std::uint64_t available = remaining.load();
    do {
        if (extra > available) {
            return false;
        }
    } while (!remaining.compare_exchange_weak(available, available - extra));
    return true;
}

void decode_one(Work& item, std::atomic<std::uint64_t>& remaining) {
    Node& node = *item.node;
    const ColorSpace& space = node.sample_source.color_space;
    const std::uint64_t estimate = item.estimate;
    const PixelCharge charge = [&remaining, estimate](std::uint64_t pixels) {
        return charge_shared(remaining, estimate, pixels);
    };
    node.raw = read_tiles(node.tile_data, space.channels() * space.sample_bytes(), item.default_pixel, node.x, node.y,
                          TileReadLimits{}, charge, item.error);
    std::vector<std::uint8_t>().swap(node.tile_data);
}

}  // namespace

void decode_paint_layers(std::vector<Node>& nodes, ReadState& state) {
    std::vector<Node*> layers;
    collect_paint(nodes, layers);
    std::vector<Work> work;
    for (Node* node : layers) {
        const ColorModel model = node->sample_source.color_space.model;
        if (model == ColorModel::alpha || model == ColorModel::other) {
            add_unique(state.list(NoticeList::unreadable_color_spaces),
                       node->name + " (" + node->sample_source.color_space.id + ")");
            if (model == ColorModel::other) {
                std::vector<std::uint8_t>().swap(node->tile_data);
                continue;
            }
        }
        Work item;
        item.node = node;
        if (auto stored = state.archive->extract(state.layers_folder() + node->data_file + ".defaultpixel",
                                                 kSmallEntryCap)) {
            item.default_pixel = std::move(*stored);
        }
        work.push_back(std::move(item));
    }
    for (Work& item : work) {
        item.estimate = declared_tiles(item.node->tile_data) * kPixelsPerDeclaredTile;
        if (state.pixel_budget < item.estimate) {
            throw read_error(kTooLarge);
        }
        state.pixel_budget -= item.estimate;
    }
    if (work.empty()) {
        return;
    }
    std::atomic<std::uint64_t> remaining{state.pixel_budget};
    const int workers = max_blocking_fanout_workers(
        static_cast<int>(std::min<std::size_t>(work.size(), static_cast<std::size_t>(hardware_worker_threads()))));
    ora::detail::fan_out(work.size(), workers, [&](std::size_t index) { decode_one(work[index], remaining); });
    state.pixel_budget = remaining.load();
    for (const Work& item : work) {
        if (!item.node->raw) {
            add_unique(state.list(NoticeList::unreadable_pixels), item.node->name + " (" + item.error + ")");
        }
    }
}

}  // namespace velmor::kra::detail
