/*
 * Pins down how a single document path tracks its changes and how a document manages its list of
 * paths. The first tests apply one setter at a time to a path that looks freshly read, and check
 * the dirty flag, the revision count and the link to the source resource. The later ones add, find
 * and remove paths and allocate ids, including the order in which invalid paths are refused. Small
 * factories build the paths, and an error helper checks both exception type and full message.
 */
#include "core/model/document.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor {
namespace {

// The tests wrap names in this pair and expect the stored name to come back without it.
const std::string kRli = "\xE2\x81\xA7";
const std::string kPdi = "\xE2\x81\xA9";

// The geometry is empty, so a test that needs a real outline has to set one.
DocumentPath saved(std::uint64_t id, std::string name = "Path") {
    return DocumentPath(id, std::move(name), DocumentPathKind::saved, VectorPath{});
}

DocumentPath work(std::uint64_t id) {
    return DocumentPath(id, "Work Path", DocumentPathKind::work, VectorPath{});
}

// One subpath with one anchor is the smallest geometry here that differs from the empty path the
// factories use.
VectorPath one_anchor_path() {
    VectorPath path;
    path.subpaths.emplace_back();
    path.subpaths.back().anchors.emplace_back();
    return path;
}

// A path as a reader leaves it: from resource 2000, with its payload.
DocumentPath read_path() {
    DocumentPath path = saved(1, "Read");
    // The content of the payload plays no part in the checks; they only ask whether the path still
    // holds the pointer.
    path.set_resource_source(2000, std::make_shared<const std::vector<std::uint8_t>>(26, 0));
    return path;
}

// Each row applies one change and lists its whole effect. Dirty and revision are separate:
// mark_changed raises the revision to 1 and leaves the path clean, while mark_dirty does both.
TEST(DocumentPath, ChangesMarkDirtyAndCountRevisions) {
    struct Case {
        const char* what;
        std::function<void(DocumentPath&)> change;
        bool dirty;
        std::uint64_t revision;
        // Whether the resource id and the raw payload both survive the change. They are kept or
        // dropped together.
        bool keeps_source;
    };
    // Name, kind and clipping flag count as changed only when the stored value differs, and the
    // name is compared after stripping. Geometry is not compared, so setting an equal path still
    // gives dirty and revision 1. Live shapes touch neither. Changing the kind is the one row that
    // loses the source resource.
    const Case cases[] = {
        {"new name", [](DocumentPath& p) { p.set_name("Other"); }, true, 1, true},
        {"same name once stripped", [](DocumentPath& p) { p.set_name(kRli + "Read" + kPdi); }, false, 0, true},
        {"other kind", [](DocumentPath& p) { p.set_kind(DocumentPathKind::work); }, true, 1, false},
        {"same kind", [](DocumentPath& p) { p.set_kind(DocumentPathKind::saved); }, false, 0, true},
        {"geometry", [](DocumentPath& p) { p.set_path(one_anchor_path()); }, true, 1, true},
        {"same geometry", [](DocumentPath& p) { p.set_path(VectorPath{}); }, true, 1, true},
        {"clipping on", [](DocumentPath& p) { p.set_clipping_path(true); }, true, 1, true},
        {"clipping unchanged", [](DocumentPath& p) { p.set_clipping_path(false); }, false, 0, true},
        {"live shapes", [](DocumentPath& p) { p.set_live_shapes({LiveShapeParams{}}); }, false, 0, true},
        {"mark dirty", [](DocumentPath& p) { p.mark_dirty(); }, true, 1, true},
        {"mark changed", [](DocumentPath& p) { p.mark_changed(); }, false, 1, true},
    };
    for (const Case& c : cases) {
        // A new path per row keeps the expected revisions absolute: each starts at 0 and clean.
        DocumentPath path = read_path();
        c.change(path);
        EXPECT_EQ(path.dirty(), c.dirty) << c.what;
        EXPECT_EQ(path.content_revision(), c.revision) << c.what;
        EXPECT_EQ(path.resource_id().has_value(), c.keeps_source) << c.what;
        EXPECT_EQ(path.raw_payload() != nullptr, c.keeps_source) << c.what;
    }
}

TEST(DocumentPath, SettersStoreTheirValues) {
    DocumentPath path = saved(1);
    const auto payload = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2});
    path.set_resource_source(2001, payload);
    EXPECT_EQ(path.resource_id(), 2001);
    EXPECT_EQ(path.raw_payload(), payload);  // shared, not copied
    // A copied path holds the same payload pointer as the original.
    EXPECT_EQ(DocumentPath(path).raw_payload(), payload);

    path.set_name(kRli + "Outline" + kPdi);
    EXPECT_EQ(path.name(), "Outline");
    path.set_path(one_anchor_path());
    EXPECT_EQ(path.path().subpaths.size(), 1u);
    path.set_clipping_path(true);
    EXPECT_TRUE(path.is_clipping_path());
    LiveShapeParams shape;
    shape.kind = LiveShapeKind::ellipse;
    path.set_live_shapes({shape});
    ASSERT_EQ(path.live_shapes().size(), 1u);
    EXPECT_EQ(path.live_shapes()[0].kind, LiveShapeKind::ellipse);
    // Name, geometry and clipping flag each added one, giving 3. Setting the live shapes added
    // nothing.
    EXPECT_EQ(path.content_revision(), 3u);

    EXPECT_TRUE(path.dirty());
    // Clearing the flag leaves the revision at 3, so anything that compares revisions does not see
    // a step back.
    path.reset_dirty();
    EXPECT_FALSE(path.dirty());
    EXPECT_EQ(path.content_revision(), 3u);
}

// Fails in three distinct ways: no exception, the right type with another message, or another type
// altogether. The catch-all keeps a wrong type from leaving the helper, so the caller goes on with
// its remaining checks.
template <typename Error>
void expect_error(const std::function<void()>& call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), message);
    } catch (...) {
        ADD_FAILURE() << "another error type, expected: " << message;
    }
}

// A path can break several rules at once, and the message shows which check ran first: reserved
// id, then duplicate id, then second work path. For example work(1) repeats id 1 and is also a
// second work path, yet the duplicate id is reported.
TEST(DocumentPaths, AddPathChecksInOrder) {
    struct Case {
        DocumentPath path;
        std::string message;
    };
    const Case cases[] = {
        {work(0), "Document path id 0 is reserved"},
        {saved(0), "Document path id 0 is reserved"},
        {work(1), "Document path ids must be unique"},  // the id is tested before the kind
        {saved(2), "Document path ids must be unique"},
        {work(3), "A document holds at most one work path"},
    };
    for (const Case& c : cases) {
        Document document;
        document.add_path(saved(1));
        document.add_path(work(2));
        expect_error<std::invalid_argument>([&] { document.add_path(c.path); }, c.message);
        // A refused path must leave the list as it was, with just the two paths added above.
        EXPECT_EQ(document.paths().size(), 2u);
    }
    Document document;
    DocumentPath* stored = document.add_path(work(4));
    // The returned pointer refers to the element inside the list. It is used only before the next
    // add, because growth may move the elements; afterwards the test looks the path up again.
    EXPECT_EQ(stored, &document.paths().back());
    EXPECT_EQ(document.work_path(), stored);
    document.add_path(saved(5));
    EXPECT_EQ(std::as_const(document).work_path(), &document.paths()[0]);
}

TEST(DocumentPaths, FindWorkPathAndRemove) {
    Document document;
    EXPECT_EQ(document.work_path(), nullptr);
    document.add_path(saved(1, "one"));
    document.add_path(saved(2, "two"));
    document.add_path(saved(3, "three"));
    EXPECT_EQ(document.work_path(), nullptr);
    ASSERT_NE(document.find_path(2), nullptr);
    EXPECT_EQ(document.find_path(2)->name(), "two");
    EXPECT_EQ(std::as_const(document).find_path(3), &document.paths()[2]);
    EXPECT_EQ(document.find_path(9), nullptr);

    EXPECT_TRUE(document.remove_path(2));
    // The second call finds nothing to remove and reports that by its result rather than by an
    // exception.
    EXPECT_FALSE(document.remove_path(2));
    ASSERT_EQ(document.paths().size(), 2u);
    EXPECT_EQ(document.paths()[0].name(), "one");
    EXPECT_EQ(document.paths()[1].name(), "three");

    // The first work path counts, also when the list was filled directly.
    document.paths().push_back(work(7));
    // Pushing into the list bypasses the check in add_path, so two work paths can stand side by
    // side. The lookup then goes by list order and gives 7.
    document.paths().push_back(work(8));
    EXPECT_EQ(document.work_path()->id(), 7u);
}

// The allocator keeps its own counter and steps over ids found in the list. After 4 the next
// candidate 5 is taken, so 6 is returned. With 7 and 8 added, the following call passes both and
// returns 9.
TEST(DocumentPaths, AllocatePathIdSkipsUsedIds) {
    Document document;
    EXPECT_EQ(document.allocate_path_id(), 1u);
    document.add_path(saved(5));  // adding does not move the counter
    EXPECT_EQ(document.allocate_path_id(), 2u);
    EXPECT_EQ(document.allocate_path_id(), 3u);
    EXPECT_EQ(document.allocate_path_id(), 4u);
    EXPECT_EQ(document.allocate_path_id(), 6u);  // 5 is skipped
    document.add_path(saved(7));
    document.add_path(saved(8));
    EXPECT_EQ(document.allocate_path_id(), 9u);
    EXPECT_EQ(document.allocate_path_id(), 10u);
}

}  // namespace
}  // namespace velmor
