// How many elements the file draws once every <use> is expanded, counted
// over the parsed tree with each subtree's total remembered, so the count
// itself stays linear in the file however much the references multiply.

#include "formats/svg/svg_importer_p.h"
#include "formats/svg/svg_reader.h"

#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace velmor::svg {

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// References nest within elements nesting, so the walk's depth is capped on
// its own; a file that reaches the cap counts as endless.
constexpr int kMaxWalkDepth = 4096;

struct Counter {
    std::unordered_map<std::string, const XmlNode*> ids;
    int depth = 0;
    std::unordered_map<const XmlNode*, std::uint64_t> totals;
    std::unordered_set<const XmlNode*> in_progress;

    void index(const XmlNode& element) {
        if (const std::string* id = element.attribute("id")) {
            ids.emplace(*id, &element);
        }
        for (const XmlNode& child : element.children) {
            if (!child.name.empty()) {
                index(child);
            }
        }
    }

    std::uint64_t total(const XmlNode& element) {
        if (const auto known = totals.find(&element); known != totals.end()) {
            return known->second;
        }
        if (depth >= kMaxWalkDepth) {
            return std::numeric_limits<std::uint64_t>::max();
        }
        if (!in_progress.insert(&element).second) {
            return 0;
        }
        ++depth;
        std::uint64_t count = 1;
        for (const XmlNode& child : element.children) {
            if (!child.name.empty()) {
                count = saturating_add(count, total(child));
            }
        }
        if (element.name == "use") {
            const std::string* href = element.attribute("href");
            if (href != nullptr && !href->empty() && (*href)[0] == '#') {
                if (const auto target = ids.find(href->substr(1)); target != ids.end()) {
                    count = saturating_add(count, total(*target->second));
                }
            }
        }
        --depth;
        in_progress.erase(&element);
        totals.emplace(&element, count);
        return count;
    }
};

}  // namespace

std::uint64_t expanded_element_count(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> inflated;
    if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
        inflated = detail::inflate_svgz(bytes);
        bytes = inflated;
    }
    const XmlNode root = parse_xml(bytes);
    Counter counter;
    counter.index(root);
    return counter.total(root);
}

}  // namespace velmor::svg
