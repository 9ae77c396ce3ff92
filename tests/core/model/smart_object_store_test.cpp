/*
 * Checks how a store of link blocks places, finds, removes and adopts smart object sources, and
 * how the sources a layer tree refers to are collected from it. Sources sit in blocks picked by
 * tag, and a block's stored bytes are dropped once its list of sources changes, so a null pointer
 * there is the sign of an edit. Helpers build blocks that start with non-null bytes, which lets
 * the tests tell touched blocks from untouched ones. Byte buffers are shared pointers compared by
 * identity, so many checks ask whether the same buffer survived rather than whether its content
 * matches.
 */
#include "core/model/smart_object_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/model/layer.h"

namespace velmor {
namespace {

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Each call allocates a new buffer, so two calls with equal values still give unequal pointers.
// The identity checks below depend on this.
Bytes bytes_of(std::vector<std::uint8_t> values) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(values));
}

// Builds a block with non-null bytes and an ordinary position, in contrast to blocks the store
// creates itself. Without those bytes, a later null check could not show that an edit had cleared
// them.
SmartObjectLinkBlock read_block(const std::string& tag, std::vector<std::string> uuids, bool opaque = false) {
    SmartObjectLinkBlock block;
    block.tag = tag;
    block.position = 3;
    block.bytes = bytes_of({1, 2, 3});
    block.opaque = opaque;
    for (std::string& uuid : uuids) {
        SmartObjectSource source;
        source.uuid = std::move(uuid);
        source.record_bytes = bytes_of({9});
        block.sources.push_back(std::move(source));
    }
    return block;
}

std::vector<std::string> uuids_of(const SmartObjectLinkBlock& block) {
    std::vector<std::string> uuids;
    for (const SmartObjectSource& source : block.sources) {
        uuids.push_back(source.uuid);
    }
    return uuids;
}

TEST(SmartObjectStore, AddEmbeddedFillsTheNewSource) {
    SmartObjectStore store;
    EXPECT_TRUE(store.empty());
    const Bytes file = bytes_of({0x89, 'P', 'N', 'G'});
    // The returned reference is the stored element itself, so the caller can go on editing it in
    // place. It is checked here before the next add, which could move stored elements.
    SmartObjectSource& added = store.add_embedded("u-1", "photo.png", "png ", file);
    EXPECT_FALSE(store.empty());
    ASSERT_EQ(store.blocks.size(), 1u);
    const SmartObjectLinkBlock& block = store.blocks[0];
    EXPECT_EQ(block.tag, "lnk2");
    EXPECT_FALSE(block.long_length);
    // A block created by the store has the largest 64-bit position and no bytes, which sets it
    // apart from one built by read_block.
    EXPECT_EQ(block.position, std::numeric_limits<std::uint64_t>::max());
    EXPECT_FALSE(block.opaque);
    EXPECT_EQ(block.bytes, nullptr);
    ASSERT_EQ(block.sources.size(), 1u);
    EXPECT_EQ(&added, &block.sources[0]);

    // Fields not set here keep their defaults, so the whole-source comparison also catches
    // add_embedded changing something it should not. Because buffers compare by identity, it must
    // keep the caller's buffer and not a copy.
    SmartObjectSource expected;
    expected.kind = 0;
    expected.uuid = "u-1";
    expected.name = "photo.png";
    expected.file_type = "png ";
    expected.creator = "8BIM";
    expected.bytes = file;
    expected.descriptor_version = 2;
    expected.modified = true;
    EXPECT_TRUE(added == expected);

    // A null file is accepted, and the second source joins the existing block in order of
    // insertion instead of opening another.
    store.add_embedded("u-2", "b", "8BPS", nullptr);
    ASSERT_EQ(store.blocks.size(), 1u);
    EXPECT_EQ(uuids_of(store.blocks[0]), (std::vector<std::string>{"u-1", "u-2"}));
}

// Runs one table over three ways of adding. Embedded sources and adopted ones of kind 2 go to
// "lnk2"; external ones and adopted ones of kind 1 go to "lnkE". The first block with the right
// tag that is not opaque wins, and a new one is appended when there is none.
TEST(SmartObjectStore, NewSourcesGoToTheFirstUsableBlockOfTheirTag) {
    using Add = std::function<void(SmartObjectStore&)>;
    const Add embedded = [](SmartObjectStore& s) { s.add_embedded("new", "n", "t", nullptr); };
    const Add external = [](SmartObjectStore& s) { s.add_external(SmartObjectSource{}); };
    const Add adopt_linked = [](SmartObjectStore& s) {
        SmartObjectSource source;
        source.uuid = "new";
        source.kind = 1;
        s.adopt(source);
    };
    const Add adopt_alias = [](SmartObjectStore& s) {
        SmartObjectSource source;
        source.uuid = "new";
        source.kind = 2;
        s.adopt(source);
    };
    struct Case {
        const char* name;
        std::vector<SmartObjectLinkBlock> blocks;
        Add add;
        std::size_t target;  // blocks.size() means a block was appended
        const char* created_tag;
    };
    // An opaque block is never a target: with an opaque "lnk2" at index 0 and a usable one at 1,
    // the source lands at 1. If the opaque block stands alone, a second "lnk2" is appended, also
    // at index 1. With two usable ones, as in the first case, the earlier is taken.
    const std::vector<Case> cases = {
        {"embedded into first lnk2", {read_block("lnkE", {"a"}), read_block("lnk2", {"b"}), read_block("lnk2", {})},
         embedded, 1, nullptr},
        {"embedded past an opaque lnk2", {read_block("lnk2", {"a"}, true), read_block("lnk2", {"b"})}, embedded, 1,
         nullptr},
        {"embedded when only lnk2 is opaque", {read_block("lnk2", {"a"}, true)}, embedded, 1, "lnk2"},
        {"external beside lnk2", {read_block("lnk2", {"a"})}, external, 1, "lnkE"},
        {"external into lnkE", {read_block("lnk2", {"a"}), read_block("lnkE", {"b"})}, external, 1, nullptr},
        {"adopted linked into lnkE", {read_block("lnk2", {"a"}), read_block("lnkE", {})}, adopt_linked, 1, nullptr},
        {"adopted alias into lnk2", {read_block("lnkE", {"a"}), read_block("lnk2", {})}, adopt_alias, 1, nullptr},
        {"adopted alias creates lnk2", {read_block("lnkE", {"a"})}, adopt_alias, 1, "lnk2"},
        {"empty store", {}, external, 0, "lnkE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartObjectStore store;
        store.blocks = c.blocks;
        c.add(store);
        const bool created = c.created_tag != nullptr;
        ASSERT_EQ(store.blocks.size(), c.blocks.size() + (created ? 1 : 0));
        const SmartObjectLinkBlock& target = store.blocks[c.target];
        if (created) {
            EXPECT_EQ(target.tag, c.created_tag);
            EXPECT_EQ(target.position, std::numeric_limits<std::uint64_t>::max());
            EXPECT_EQ(target.sources.size(), 1u);
        } else {
            EXPECT_EQ(target.sources.size(), c.blocks[c.target].sources.size() + 1);
        }
        // Holds for both outcomes: a reused block loses the bytes it was read with, and a created
        // one never had them.
        EXPECT_EQ(target.bytes, nullptr);
        // Other blocks must keep the very same buffer and their source count. The loop covers the
        // original blocks, so when a block was appended its index lies past the end and each
        // original is checked.
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            if (i != c.target) {
                EXPECT_EQ(store.blocks[i].bytes, c.blocks[i].bytes) << i;
                EXPECT_EQ(store.blocks[i].sources.size(), c.blocks[i].sources.size()) << i;
            }
        }
    }
}

TEST(SmartObjectStore, AddExternalMakesALinkedSource) {
    SmartObjectStore store;
    store.blocks.push_back(read_block("lnk2", {"a"}));
    SmartObjectSource source;
    // Starts as kind 0 with both buffers filled, so the checks below show add_external overriding
    // them: kind becomes 1, both buffers are dropped and modified is set, while path and size pass
    // through.
    source.kind = 0;
    source.uuid = "linked";
    source.full_path = "/images/photo.psd";
    source.file_size = 1234;
    source.bytes = bytes_of({1, 2});
    source.record_bytes = bytes_of({3});
    SmartObjectSource& stored = store.add_external(source);
    ASSERT_EQ(store.blocks.size(), 2u);
    EXPECT_EQ(store.blocks[1].tag, "lnkE");
    EXPECT_EQ(&stored, &store.blocks[1].sources[0]);
    EXPECT_EQ(stored.kind, 1u);
    EXPECT_EQ(stored.bytes, nullptr);
    EXPECT_EQ(stored.record_bytes, nullptr);
    EXPECT_TRUE(stored.modified);
    EXPECT_EQ(stored.full_path, "/images/photo.psd");
    EXPECT_EQ(stored.file_size, 1234u);
    EXPECT_EQ(store.find("linked"), &stored);
}

// The id "b" is in both blocks, and the copy in the earlier block must be returned. Results are
// pointers to the stored elements, null when nothing matches, and "ab" shows that ids are compared
// whole.
TEST(SmartObjectStore, FindTakesTheFirstMatchInBlockOrder) {
    SmartObjectStore store;
    store.blocks.push_back(read_block("lnk2", {"a", "b"}));
    store.blocks.push_back(read_block("lnkE", {"b", "c"}));
    EXPECT_EQ(store.find("b"), &store.blocks[0].sources[1]);
    EXPECT_EQ(store.find("c"), &store.blocks[1].sources[1]);
    EXPECT_EQ(store.find("d"), nullptr);
    EXPECT_EQ(store.find(""), nullptr);
    EXPECT_EQ(store.find("ab"), nullptr);
    const SmartObjectStore& read_only = store;
    EXPECT_EQ(read_only.find("a"), &store.blocks[0].sources[0]);
}

TEST(SmartObjectStore, RemoveErasesTheFirstMatchAndKeepsTheBlock) {
    SmartObjectStore store;
    store.blocks.push_back(read_block("lnk2", {"only"}));
    store.blocks.push_back(read_block("lnkE", {"x", "y", "x"}));

    // A miss returns false and must leave the bytes of both blocks in place; clearing them would
    // mark an edit that never happened.
    EXPECT_FALSE(store.remove("unknown"));
    EXPECT_NE(store.blocks[0].bytes, nullptr);
    EXPECT_NE(store.blocks[1].bytes, nullptr);

    EXPECT_TRUE(store.remove("only"));
    ASSERT_EQ(store.blocks.size(), 2u);
    // Removing the last source leaves its block behind with no sources and no bytes, so indexes of
    // later blocks stay valid. The store does not count as empty while such a block remains.
    EXPECT_TRUE(store.blocks[0].sources.empty());
    EXPECT_EQ(store.blocks[0].bytes, nullptr);
    EXPECT_NE(store.blocks[1].bytes, nullptr);
    EXPECT_FALSE(store.empty());

    // One call removes one match: {"x", "y", "x"} becomes {"y", "x"}, with the later duplicate
    // kept.
    EXPECT_TRUE(store.remove("x"));
    EXPECT_EQ(uuids_of(store.blocks[1]), (std::vector<std::string>{"y", "x"}));
    EXPECT_EQ(store.blocks[1].bytes, nullptr);
}

TEST(SmartObjectStore, AdoptKeepsTheSourceAsItWas) {
    SmartObjectStore store;
    store.blocks.push_back(read_block("lnk2", {"present"}));
    // The copy shares its buffers with the store, so the comparisons below would notice even a
    // rewrite with equal content.
    const SmartObjectStore before = store;

    // Same id but another name: adopting an id already present must be ignored, neither replacing
    // the source nor clearing the block's bytes.
    SmartObjectSource duplicate;
    duplicate.uuid = "present";
    duplicate.name = "other";
    store.adopt(duplicate);
    ASSERT_EQ(store.blocks.size(), 1u);
    EXPECT_EQ(store.blocks[0].sources, before.blocks[0].sources);
    EXPECT_EQ(store.blocks[0].bytes, before.blocks[0].bytes);

    SmartObjectSource foreign;
    foreign.kind = 0;
    foreign.uuid = "foreign";
    foreign.bytes = bytes_of({5});
    foreign.record_bytes = bytes_of({6});
    foreign.modified = false;
    // Unlike the two add methods, adopting keeps the kind, both buffers and the modified flag as
    // given. The block's own bytes are still cleared, since its list of sources has grown.
    store.adopt(foreign);
    ASSERT_EQ(store.blocks[0].sources.size(), 2u);
    EXPECT_TRUE(store.blocks[0].sources[1] == foreign);
    EXPECT_EQ(store.blocks[0].bytes, nullptr);
}

TEST(SmartObjectStore, SourceEqualityComparesBuffersByIdentity) {
    SmartObjectSource a;
    a.uuid = "u";
    a.seconds = 1.5;
    a.bytes = bytes_of({1, 2, 3});
    a.record_bytes = bytes_of({4});
    const SmartObjectSource copy = a;
    EXPECT_TRUE(copy == a);
    EXPECT_EQ(copy.bytes, a.bytes);

    // Each case changes one field of a fresh copy, so a mismatch points to that field. Equal
    // content in a new buffer counts as different, while -0.0 equals the default asset time
    // because doubles are compared by value, not by bits.
    struct Case {
        const char* name;
        std::function<void(SmartObjectSource&)> change;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"bytes in an equal new buffer", [](SmartObjectSource& s) { s.bytes = bytes_of({1, 2, 3}); }, false},
        {"record bytes in an equal new buffer", [](SmartObjectSource& s) { s.record_bytes = bytes_of({4}); }, false},
        {"seconds", [](SmartObjectSource& s) { s.seconds = 1.25; }, false},
        {"asset lock", [](SmartObjectSource& s) { s.asset_locked = 1; }, false},
        {"modified", [](SmartObjectSource& s) { s.modified = true; }, false},
        {"negative zero asset time", [](SmartObjectSource& s) { s.asset_mod_time = -0.0; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartObjectSource changed = a;
        c.change(changed);
        EXPECT_EQ(changed == a, c.equal);
    }
}

TEST(SmartObjectStore, CopiesShareByteBuffers) {
    SmartObjectStore store;
    store.add_embedded("u", "n", "t", bytes_of({1, 2, 3}));
    // Copying a store copies its pointers, not the bytes behind them, so a copy stays cheap
    // however large the embedded files are.
    const SmartObjectStore copy = store;
    EXPECT_EQ(copy.blocks[0].sources[0].bytes, store.blocks[0].sources[0].bytes);
}

// The id stored under "velmor.smart_object" is what ties the layer to a source in the store.
Layer smart_object_layer(std::uint64_t id, const std::string& uuid) {
    Layer layer(id, "smart", LayerKind::smart_object);
    layer.metadata()["velmor.smart_object"] = uuid;
    return layer;
}

TEST(SmartObjectStore, CollectReferencedSourcesVisitsTheTreeOnce) {
    SmartObjectStore store;
    store.add_embedded("shared", "a", "t", nullptr);
    store.add_embedded("second", "b", "t", nullptr);
    store.add_embedded("unused", "c", "t", nullptr);

    // A pixel layer with a child checks that the walk goes into children of layers that are not
    // groups. The child must be added before the layer is moved into the group further down.
    Layer inner(4, "inner", LayerKind::pixel);
    inner.add_child(smart_object_layer(5, "second"));
    Layer group(1, "group", LayerKind::group);
    group.add_child(smart_object_layer(2, "shared"));
    group.add_child(smart_object_layer(3, "missing"));
    group.add_child(std::move(inner));
    group.add_child(smart_object_layer(6, "shared"));

    std::vector<SmartObjectSource> out;
    // Following the tree, 2 adds "shared", 3 has no source in the store and is skipped, 5 adds
    // "second" from inside the pixel layer, and 6 repeats "shared" and adds nothing. No layer
    // refers to "unused", so it stays out and two sources remain.
    collect_referenced_smart_object_sources(group, store, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].uuid, "shared");
    EXPECT_EQ(out[1].uuid, "second");

    // What `out` already holds is not appended again.
    collect_referenced_smart_object_sources(smart_object_layer(7, "second"), store, out);
    EXPECT_EQ(out.size(), 2u);

    // A reference without a matching source adds nothing, not even a blank entry.
    std::vector<SmartObjectSource> none;
    collect_referenced_smart_object_sources(smart_object_layer(8, "missing"), store, none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace velmor
