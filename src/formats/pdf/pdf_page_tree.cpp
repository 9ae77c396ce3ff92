/*
 * Flattens the page tree of a PDF into a list of pages, each with its inherited resources, boxes
 * and rotation settled. File::collect_pages starts a TreeWalk at the catalog's Pages entry, and
 * the walk goes depth first through Kids, so pages come out in document order. Only when that
 * yields no page are the file's objects scanned one by one for page dictionaries. Both passes
 * append to the same list and stop at the same page limit.
 */
#include "formats/pdf/pdf_file.h"

#include <algorithm>

namespace velmor::pdf {

namespace {

constexpr int kMaxTreeDepth = 64;
constexpr std::size_t kMaxPages = 20'000;
// Kids examined in one walk: inner nodes shared by many parents would
// otherwise be walked once per path through them, which grows exponentially
// with the depth of the tree.
constexpr std::size_t kMaxNodeVisits = 200'000;

constexpr std::string_view kPageTreeWarning = "The PDF page tree was unreadable; pages were recovered individually.";

using Box = std::array<double, 4>;

// US Letter in points, used when no box with four numbers was found.
constexpr Box kLetterBox{0, 0, 612, 792};

// Passed down by value, so what one kid overrides does not reach its siblings.
struct Inherited {
    Object resources;
    std::vector<double> media_box;
    std::vector<double> crop_box;
    std::int64_t rotate = 0;
    bool rotate_given = false;
};

// Orders the corners, since a box may name any two opposite ones: 612 792 0 0 becomes 0 0 612 792.
Box normalised(const std::vector<double>& numbers) {
    if (numbers.size() < 4) {
        return kLetterBox;
    }
    return {std::min(numbers[0], numbers[2]), std::min(numbers[1], numbers[3]), std::max(numbers[0], numbers[2]),
            std::max(numbers[1], numbers[3])};
}

int quarter_turns(std::int64_t rotate) {
    // The remainder of a negative number is negative, hence the second step: -90 becomes 270.
    // Angles between quarter turns are then rounded down, so 100 gives 90.
    const std::int64_t turned = ((rotate % 360) + 360) % 360;
    return static_cast<int>(turned / 90 * 90);
}

// Restores the resolution depth however the walk ends.
class DepthRestore {
public:
    explicit DepthRestore(int& depth) noexcept : depth_(depth), saved_(depth) {}
    ~DepthRestore() { depth_ = saved_; }
    DepthRestore(const DepthRestore&) = delete;
    DepthRestore& operator=(const DepthRestore&) = delete;

private:
    int& depth_;
    int saved_;
};

struct TreeWalk {
    const File& file;
    std::vector<Page>& pages;
    // References from the root down to the current node. A kid already on it would close a loop
    // and is skipped, while one shared by separate branches is walked in each.
    std::vector<Reference> path;
    std::size_t visits = 0;

    [[nodiscard]] bool full() const noexcept { return pages.size() >= kMaxPages || visits >= kMaxNodeVisits; }

    void walk(const Object& node, int depth, Inherited inherited) {
        if (depth > kMaxTreeDepth || full()) {
            return;
        }
        if (const Object& resources = file.get(node, "Resources"); !resources.is_null()) {
            inherited.resources = resources;
        }
        // A box with fewer than four numbers is ignored and leaves the inherited one in force.
        if (std::vector<double> box = file.numbers(file.get(node, "MediaBox")); box.size() >= 4) {
            inherited.media_box = std::move(box);
        }
        if (std::vector<double> box = file.numbers(file.get(node, "CropBox")); box.size() >= 4) {
            inherited.crop_box = std::move(box);
        }
        if (const Object& rotate = file.get(node, "Rotate"); rotate.is_number()) {
            inherited.rotate = rotate.integer();
            inherited.rotate_given = true;
        }

        // Held by a copy that shares the array, as the kids are walked while
        // further objects are read.
        const Object kids = file.get(node, "Kids");
        // A node with a Kids array is an inner node unless its Type says Page; whatever else
        // arrives here is recorded as a page, even without a Type.
        if (kids.array() != nullptr && file.get(node, "Type").name() != "Page") {
            for (const Object& kid : *kids.array()) {
                if (full()) {
                    break;
                }
                // Counted before the loop check, so skipped kids use up the budget as well.
                ++visits;
                const std::optional<Reference> reference = kid.reference();
                // A kid written in place has no reference to track, so only the depth and visit
                // limits bound it.
                if (!reference) {
                    walk(kid, depth + 1, inherited);
                    continue;
                }
                if (std::find(path.begin(), path.end(), *reference) != path.end()) {
                    continue;
                }
                path.push_back(*reference);
                walk(file.resolve(kid), depth + 1, inherited);
                path.pop_back();
            }
            return;
        }

        Page page;
        page.dictionary = node;
        page.resources = inherited.resources;
        page.media_box = normalised(inherited.media_box);
        page.crop_box = page.media_box;
        if (!inherited.crop_box.empty()) {
            const Box crop = normalised(inherited.crop_box);
            const Box& media = page.media_box;
            const Box clipped{std::max(crop[0], media[0]), std::max(crop[1], media[1]), std::min(crop[2], media[2]),
                              std::min(crop[3], media[3])};
            // The crop box is cut to the media box: -10 to 600 within 0 to 612 leaves 0 to 600. If
            // nothing remains, the media box stands.
            if (clipped[2] > clipped[0] && clipped[3] > clipped[1]) {
                page.crop_box = clipped;
            }
        }
        page.rotate = quarter_turns(inherited.rotate);
        pages.push_back(std::move(page));
    }
};

}  // namespace

void File::collect_pages(std::vector<std::string>* warnings) {
    const DepthRestore restore(resolve_depth);
    pages.clear();
    const Object& entry = catalog().get("Pages");
    const Object root = resolve(entry);
    if (root.kind() == Object::Kind::dictionary) {
        TreeWalk walk{*this, pages, {}, 0};
        // The root is on the path too, so a kid naming it is not walked again.
        if (const std::optional<Reference> reference = entry.reference()) {
            walk.path.push_back(*reference);
        }
        walk.walk(root, 0, Inherited{});
    }
    if (!pages.empty()) {
        return;
    }

    // The page objects themselves, in object-number order; a copy of the
    // numbers, as reading an object may rebuild the locations under the walk.
    for (const std::uint32_t number : object_numbers()) {
        if (pages.size() >= kMaxPages) {
            break;
        }
        const Object candidate = object(Reference{number, 0});
        if (candidate.get("Type").name() != "Page") {
            continue;
        }
        Page page;
        page.dictionary = candidate;
        // No parents were walked on this path, so the entries come from the page object alone, and
        // without a MediaBox it takes the Letter size.
        page.resources = get(candidate, "Resources");
        page.media_box = normalised(numbers(get(candidate, "MediaBox")));
        page.crop_box = page.media_box;
        pages.push_back(std::move(page));
    }
    // Warns only if the scan recovered something; a file with no pages at all leaves the list
    // empty and adds no warning here.
    if (!pages.empty() && warnings != nullptr) {
        warnings->emplace_back(kPageTreeWarning);
    }
}

}  // namespace velmor::pdf
