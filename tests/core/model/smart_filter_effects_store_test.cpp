/*
 * Exercises a store of keyed records grouped into blocks: adding, looking up, cloning, adopting,
 * authoring and removing records. Small builder functions make valid records and blocks, and the
 * tests then damage or combine them to reach one rule at a time. Records are found by key, and a
 * key must be non-empty and occur once across the store before it can be looked up or edited. Two
 * traces show what an edit touched: the order of keys in a block, and the block's own byte buffer,
 * which is expected to become null when its records change and to survive a refused call.
 */
#include "core/model/smart_filter_effects_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {
namespace {

// The position expected of a default block and of blocks the store creates itself. The fixture
// blocks use 5, so the two origins can be told apart.
constexpr std::uint64_t last_position = std::numeric_limits<std::uint64_t>::max();

// Each call allocates a separate buffer with the same fill value, so comparing the shared pointers
// tests whether a buffer is shared, which comparing contents could not show.
std::shared_ptr<const std::vector<std::uint8_t>> payload(std::size_t size) {
    return std::make_shared<const std::vector<std::uint8_t>>(size, std::uint8_t{7});
}

// Builds a record whose body ends exactly at the end of its buffer: offset 4 plus length 12 is 16.
// One more byte of length therefore makes it invalid. The unique flag is not set here, because
// add_block is expected to work it out.
SmartFilterEffectsRecord record(const std::string& key, const std::string& tag = "FEid",
                                std::uint32_t block_version = 3) {
    SmartFilterEffectsRecord r;
    r.tag = tag;
    r.block_version = block_version;
    r.key = key;
    r.stored_key = key;
    r.bytes = payload(16);
    r.offset = 4;
    r.length = 12;
    return r;
}

// Builds a block with a non-null buffer, so a later null shows that the store changed the block.
// The tag and version are not copied into the records; a test that needs them to agree must pass
// them to record() as well.
SmartFilterEffectsBlock block(std::vector<SmartFilterEffectsRecord> records, const std::string& tag = "FEid",
                              std::uint32_t version = 3) {
    SmartFilterEffectsBlock b;
    b.tag = tag;
    b.version = version;
    b.position = 5;
    b.depth = 8;
    b.bytes = payload(40);
    b.records = std::move(records);
    return b;
}

// Keeps the record order, so comparing the result checks where a record was inserted as well as
// which keys exist.
std::vector<std::string> keys_of(const SmartFilterEffectsBlock& b) {
    std::vector<std::string> keys;
    for (const auto& r : b.records) {
        keys.push_back(r.key);
    }
    return keys;
}

TEST(SmartFilterEffectsStore, DefaultsAreThoseOfCreatedBlocks) {
    const SmartFilterEffectsBlock b;
    EXPECT_EQ(b.tag, "FEid");
    EXPECT_FALSE(b.long_length);
    EXPECT_EQ(b.position, last_position);
    EXPECT_EQ(b.version, 3u);
    EXPECT_TRUE(b.records.empty());
    EXPECT_EQ(b.bytes, nullptr);
    EXPECT_FALSE(b.opaque);
    EXPECT_EQ(b.depth, 0u);
    EXPECT_EQ(SmartFilterEffectsRecord{}.version, 1u);
    EXPECT_TRUE(SmartFilterEffectsStore{}.empty());
}

TEST(SmartFilterEffectsStore, AddBlockMarksUniqueKeys) {
    SmartFilterEffectsStore store;
    store.add_block(block({record("a"), record("b"), record("")}));
    EXPECT_FALSE(store.empty());
    const auto& records = store.blocks[0].records;
    EXPECT_TRUE(records[0].unique);
    EXPECT_TRUE(records[1].unique);
    EXPECT_FALSE(records[2].unique);  // an empty key is never unique
    ASSERT_NE(store.find_unique("b"), nullptr);
    // The lookup returns the address of the record inside the block, not of a copy, so the pointer
    // must not be kept across edits that can move the records.
    EXPECT_EQ(store.find_unique("b"), &records[1]);
    EXPECT_EQ(store.find_unique("c"), nullptr);
    // The view holds two characters, the letter and a zero byte. A comparison that stopped at the
    // zero byte would wrongly match the unique record "a".
    EXPECT_EQ(store.find_unique(std::string_view("a\0", 2)), nullptr);  // whole-length comparison
}

// Uniqueness spans the whole store: the second case repeats "k" in a block with another tag and
// version, and both copies must still lose the flag. Edits by that key are refused because it does
// not single out one record.
TEST(SmartFilterEffectsStore, RepeatedKeyIsRefusedEverywhere) {
    struct Case {
        const char* name;
        std::vector<SmartFilterEffectsBlock> blocks;
    };
    const std::vector<Case> cases = {
        {"one block", {block({record("k"), record("x"), record("k")})}},
        {"two blocks", {block({record("k"), record("x")}), block({record("k")}, "FXid", 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartFilterEffectsStore store;
        for (const auto& b : c.blocks) {
            store.add_block(b);
        }
        EXPECT_EQ(store.find_unique("k"), nullptr);
        for (const auto& b : store.blocks) {
            for (const auto& r : b.records) {
                // The flag must be true for "x" and false for each copy of "k", the first one
                // included.
                EXPECT_EQ(r.unique, r.key == "x") << r.key;
            }
        }
        // Snapshot to compare with after the three refused edits, which must leave block count,
        // key order and block buffers as they were.
        const SmartFilterEffectsStore before = store;
        EXPECT_FALSE(store.remove("k"));
        EXPECT_FALSE(store.upsert_authored(record("k")));
        EXPECT_FALSE(store.clone_rekey("k", "new"));
        EXPECT_EQ(store.blocks.size(), before.blocks.size());
        for (std::size_t i = 0; i < store.blocks.size(); ++i) {
            EXPECT_EQ(keys_of(store.blocks[i]), keys_of(before.blocks[i]));
            EXPECT_NE(store.blocks[i].bytes, nullptr);
        }
    }
}

TEST(SmartFilterEffectsStore, CloneRekeyInsertsCopyAfterSource) {
    SmartFilterEffectsStore store;
    store.add_block(block({record("a"), record("b")}));
    ASSERT_TRUE(store.clone_rekey("a", "a2"));
    const auto& b = store.blocks[0];
    EXPECT_EQ(keys_of(b), (std::vector<std::string>{"a", "a2", "b"}));
    // The block's own buffer is dropped because its record list has changed.
    EXPECT_EQ(b.bytes, nullptr);
    // A clone gets the new key but keeps the stored key of its source, so the two fields differ
    // from here on.
    EXPECT_EQ(b.records[1].stored_key, "a");
    EXPECT_EQ(b.records[1].bytes, b.records[0].bytes);  // shared, not copied
    for (const auto& r : b.records) {
        EXPECT_TRUE(r.unique) << r.key;
    }
    EXPECT_NE(store.find_unique("a"), nullptr);
    EXPECT_NE(store.find_unique("a2"), nullptr);

    EXPECT_FALSE(store.clone_rekey("b", "a2"));  // new key taken
    EXPECT_FALSE(store.clone_rekey("missing", "c"));
    EXPECT_FALSE(store.clone_rekey("a", ""));
    // Still the three records left by the successful clone, so none of the refused calls inserted
    // anything.
    EXPECT_EQ(store.blocks[0].records.size(), 3u);
}

// Both ways of copying a record under a new key must apply the same validity check, so each
// damaged record goes through clone_rekey and adopt.
TEST(SmartFilterEffectsStore, CloneRekeyAndAdoptRefuseBrokenRecords) {
    struct Case {
        const char* name;
        std::function<void(SmartFilterEffectsRecord&)> damage;
        bool accepted;
    };
    // The buffer holds 16 bytes. Offset 16 with length 0 ends exactly at 16 and is accepted, while
    // 4 + 13 = 17 is not. Offset 17 fails even with an empty body. With the largest 64-bit length,
    // 4 + length wraps round to 3, so a plain sum compared with 16 would let it through.
    const std::vector<Case> cases = {
        {"intact", [](SmartFilterEffectsRecord&) {}, true},
        {"empty body at the very end", [](SmartFilterEffectsRecord& r) { r.offset = 16; r.length = 0; }, true},
        {"empty stored key", [](SmartFilterEffectsRecord& r) { r.stored_key.clear(); }, false},
        {"body runs past the bytes", [](SmartFilterEffectsRecord& r) { r.length = 13; }, false},
        {"offset beyond the bytes", [](SmartFilterEffectsRecord& r) { r.offset = 17; r.length = 0; }, false},
        {"huge length", [](SmartFilterEffectsRecord& r) { r.length = std::numeric_limits<std::uint64_t>::max(); },
         false},
        {"no bytes", [](SmartFilterEffectsRecord& r) { r.bytes.reset(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartFilterEffectsRecord r = record("a");
        c.damage(r);

        SmartFilterEffectsStore cloning;
        cloning.add_block(block({r}));
        EXPECT_EQ(cloning.clone_rekey("a", "b"), c.accepted);
        EXPECT_EQ(cloning.blocks[0].records.size(), c.accepted ? 2u : 1u);
        // The block buffer is null exactly when the clone succeeded; a refused clone must not drop
        // it.
        EXPECT_EQ(cloning.blocks[0].bytes == nullptr, c.accepted);

        SmartFilterEffectsStore adopting;
        EXPECT_EQ(adopting.adopt(r, "b"), c.accepted);
        // A refused adoption must not leave an empty block behind in a store that had none.
        EXPECT_EQ(adopting.blocks.size(), c.accepted ? 1u : 0u);
    }
}

TEST(SmartFilterEffectsStore, AdoptIntoEmptyStoreCreatesBlockOfRecordsKind) {
    SmartFilterEffectsRecord r = record("old", "FXid", 2);
    // Differs from the default, so the check on the new block shows that the flag is taken from
    // the adopted record.
    r.long_length = true;
    SmartFilterEffectsStore store;
    ASSERT_TRUE(store.adopt(r, "new"));
    ASSERT_EQ(store.blocks.size(), 1u);
    const auto& b = store.blocks[0];
    EXPECT_EQ(b.tag, "FXid");
    EXPECT_EQ(b.version, 2u);
    EXPECT_TRUE(b.long_length);
    EXPECT_EQ(b.position, last_position);
    EXPECT_EQ(b.depth, 0u);
    ASSERT_EQ(b.records.size(), 1u);
    EXPECT_EQ(b.records[0].key, "new");
    // The record is filed under the new key, but its stored key remains the one it arrived with.
    EXPECT_EQ(b.records[0].stored_key, "old");
    EXPECT_TRUE(b.records[0].unique);
    EXPECT_EQ(store.find_unique("new"), &b.records[0]);
}

TEST(SmartFilterEffectsStore, AdoptChoosesTargetBlock) {
    struct Case {
        const char* name;
        SmartFilterEffectsRecord adopted;
        std::size_t block_index;
        std::vector<std::string> keys;
    };
    // Blocks: 0 FEid v3 {x, y}, 1 FXid v3 {old, z}, 2 FXid v3 {w}.
    const std::vector<Case> cases = {
        {"after the record with the old key", record("old", "FXid", 3), 1, {"old", "new", "z"}},
        {"appended to first block of its kind", record("other", "FXid", 3), 1, {"old", "z", "new"}},
        {"old key in a block of another kind", record("x", "FXid", 3), 1, {"old", "z", "new"}},
        {"no block of its kind", record("x", "FEid", 1), 3, {"new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartFilterEffectsStore store;
        store.add_block(block({record("x"), record("y")}));
        store.add_block(block({record("old", "FXid"), record("z", "FXid")}, "FXid"));
        store.add_block(block({record("w", "FXid")}, "FXid"));
        ASSERT_TRUE(store.adopt(c.adopted, "new"));
        // Stops the test before the index below could run past the end if no block was created.
        ASSERT_GT(store.blocks.size(), c.block_index);
        const auto& target = store.blocks[c.block_index];
        EXPECT_EQ(keys_of(target), c.keys);
        EXPECT_EQ(target.bytes, nullptr);
        for (std::size_t i = 0; i < store.blocks.size(); ++i) {
            // Blocks other than the target must keep their buffers, so an edit in one block does
            // not disturb its neighbours.
            if (i != c.block_index) {
                EXPECT_NE(store.blocks[i].bytes, nullptr) << i;
            }
        }
        const SmartFilterEffectsRecord* adopted = store.find_unique("new");
        ASSERT_NE(adopted, nullptr);
        EXPECT_EQ(adopted->tag, target.tag);
        EXPECT_EQ(adopted->block_version, target.version);
    }
}

// One store serves all the cases, which works because each call must be refused and leave it
// unchanged.
TEST(SmartFilterEffectsStore, AdoptRefusals) {
    SmartFilterEffectsStore store;
    store.add_block(block({record("taken"), record("dup"), record("dup")}));
    const SmartFilterEffectsStore before = store;
    struct Case {
        const char* name;
        SmartFilterEffectsRecord adopted;
        std::string new_key;
    };
    // Versions 0 and 4 lie just outside the range; 1, 2 and 3 are adopted in the tests above. The
    // last case is refused although the new key is free, because two records named "dup" leave no
    // single place to insert after.
    const std::vector<Case> cases = {
        {"empty new key", record("a"), ""},
        {"new key present", record("a"), "taken"},
        {"unknown tag", record("a", "FFid", 3), "n"},
        {"version 0", record("a", "FEid", 0), "n"},
        {"version 4", record("a", "FEid", 4), "n"},
        {"old key twice in the target kind", record("dup"), "n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(store.adopt(c.adopted, c.new_key));
        ASSERT_EQ(store.blocks.size(), 1u);
        EXPECT_EQ(keys_of(store.blocks[0]), keys_of(before.blocks[0]));
        EXPECT_NE(store.blocks[0].bytes, nullptr);
    }
}

// A new authored record goes into a block with tag FEid, version 3 and the short length form. The
// first three cases each break one of these conditions and so expect a second block.
TEST(SmartFilterEffectsStore, UpsertAuthoredCreatesCurrentBlockWhenNoneFits) {
    struct Case {
        const char* name;
        std::string tag;
        std::uint32_t version;
        bool long_length;
        bool reuses;
    };
    const std::vector<Case> cases = {
        {"FXid block", "FXid", 3, false, false},
        {"FEid version 2", "FEid", 2, false, false},
        {"FEid with long length", "FEid", 3, true, false},
        {"FEid version 3", "FEid", 3, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartFilterEffectsStore store;
        SmartFilterEffectsBlock existing = block({record("a", c.tag, c.version)}, c.tag, c.version);
        existing.long_length = c.long_length;
        store.add_block(existing);

        // Tag, version, stored key and length flag are all set to values the store must overwrite,
        // so the checks below cannot pass by simple copying.
        SmartFilterEffectsRecord authored = record("n", "FXid", 1);
        authored.stored_key = "something else";
        authored.long_length = true;
        ASSERT_TRUE(store.upsert_authored(authored));
        ASSERT_EQ(store.blocks.size(), c.reuses ? 1u : 2u);
        // The last block is the target either way: the single block when it is reused, or the one
        // appended after it.
        const auto& target = store.blocks.back();
        EXPECT_EQ(target.tag, "FEid");
        EXPECT_EQ(target.version, 3u);
        EXPECT_FALSE(target.long_length);
        EXPECT_EQ(target.bytes, nullptr);
        if (!c.reuses) {
            EXPECT_EQ(target.position, last_position);
            EXPECT_NE(store.blocks[0].bytes, nullptr);
        }
        const SmartFilterEffectsRecord* stored = store.find_unique("n");
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored, &target.records.back());
        EXPECT_EQ(stored->tag, "FEid");
        EXPECT_EQ(stored->block_version, 3u);
        EXPECT_FALSE(stored->long_length);
        EXPECT_EQ(stored->stored_key, "n");
        EXPECT_TRUE(stored->unique);
    }
}

// When the key already exists, its block wins over the preferred kind: the record stays second in
// the FXid version 2 block and takes on that block's tag and version, although it was authored
// with the defaults.
TEST(SmartFilterEffectsStore, UpsertAuthoredReplacesInPlace) {
    SmartFilterEffectsStore store;
    store.add_block(block({record("a")}));
    store.add_block(block({record("x", "FXid", 2), record("k", "FXid", 2), record("y", "FXid", 2)}, "FXid", 2));
    SmartFilterEffectsRecord authored = record("k");
    authored.bytes = payload(12);
    // The length is still 12 from the builder, so with offset 0 the body fills the new 12-byte
    // buffer exactly.
    authored.offset = 0;
    ASSERT_TRUE(store.upsert_authored(authored));
    ASSERT_EQ(store.blocks.size(), 2u);
    EXPECT_EQ(keys_of(store.blocks[1]), (std::vector<std::string>{"x", "k", "y"}));
    const auto& replaced = store.blocks[1].records[1];
    EXPECT_EQ(replaced.bytes, authored.bytes);
    EXPECT_EQ(replaced.tag, "FXid");
    EXPECT_EQ(replaced.block_version, 2u);
    EXPECT_EQ(store.blocks[1].bytes, nullptr);
    EXPECT_NE(store.blocks[0].bytes, nullptr);

    SmartFilterEffectsRecord broken = record("k");
    // 4 + 99 is far past the 16-byte buffer. The refusal must come before the existing record is
    // overwritten, so the earlier replacement is still there.
    broken.length = 99;
    EXPECT_FALSE(store.upsert_authored(broken));
    EXPECT_EQ(store.blocks[1].records[1].bytes, authored.bytes);
}

TEST(SmartFilterEffectsStore, RemoveErasesRecordAndEmptiedBlock) {
    SmartFilterEffectsStore store;
    store.add_block(block({record("a"), record("b"), record("c")}));
    store.add_block(block({record("only")}, "FXid"));
    store.add_block(block({record("z")}));

    ASSERT_TRUE(store.remove("b"));
    EXPECT_EQ(keys_of(store.blocks[0]), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(store.blocks[0].bytes, nullptr);

    ASSERT_TRUE(store.remove("only"));
    // Removing the last record of a block removes the block too, so the block holding "z" moves
    // from index 2 to index 1 with its buffer intact.
    ASSERT_EQ(store.blocks.size(), 2u);
    EXPECT_EQ(keys_of(store.blocks[1]), (std::vector<std::string>{"z"}));
    EXPECT_NE(store.blocks[1].bytes, nullptr);

    EXPECT_FALSE(store.remove("only"));
    EXPECT_FALSE(store.remove(""));
}

TEST(SmartFilterEffectsStore, OpaqueBlockLocksTheStore) {
    SmartFilterEffectsStore store;
    store.add_block(block({record("a"), record("b")}));
    ASSERT_TRUE(store.blocks[0].records[0].unique);
    SmartFilterEffectsBlock opaque = block({});
    opaque.opaque = true;
    // Adding an opaque block has to update the marks of blocks already present: "a" was unique a
    // moment ago and must not be now.
    store.add_block(opaque);

    for (const auto& r : store.blocks[0].records) {
        EXPECT_FALSE(r.unique);
    }
    EXPECT_EQ(store.find_unique("a"), nullptr);
    EXPECT_FALSE(store.clone_rekey("a", "c"));
    EXPECT_FALSE(store.adopt(record("x"), "c"));
    // Even a key that appears nowhere in the store is refused, so the lock covers new records as
    // well as changes to existing ones.
    EXPECT_FALSE(store.upsert_authored(record("c")));
    EXPECT_FALSE(store.upsert_authored(record("a")));
    EXPECT_FALSE(store.remove("a"));
    ASSERT_EQ(store.blocks.size(), 2u);
    EXPECT_EQ(keys_of(store.blocks[0]), (std::vector<std::string>{"a", "b"}));
    EXPECT_NE(store.blocks[0].bytes, nullptr);
    EXPECT_NE(store.blocks[1].bytes, nullptr);
}

TEST(SmartFilterEffectsStore, EmptyKeyAlwaysFails) {
    SmartFilterEffectsStore store;
    // A record with an empty key is really present, so the refusals below come from the key being
    // empty and not from a failed search.
    store.add_block(block({record(""), record("a")}));
    EXPECT_EQ(store.find_unique(""), nullptr);
    EXPECT_FALSE(store.clone_rekey("", "b"));
    EXPECT_FALSE(store.adopt(record("a"), ""));
    EXPECT_FALSE(store.upsert_authored(record("")));
    EXPECT_FALSE(store.remove(""));
    EXPECT_EQ(store.blocks[0].records.size(), 2u);
}

// These calls need an existing record to act on. Adopting is different: it can start from an empty
// store and create the first block.
TEST(SmartFilterEffectsStore, EmptyStoreRefusesLookupsAndRemoval) {
    SmartFilterEffectsStore store;
    EXPECT_EQ(store.find_unique("a"), nullptr);
    EXPECT_FALSE(store.clone_rekey("a", "b"));
    EXPECT_FALSE(store.remove("a"));
    EXPECT_TRUE(store.empty());
}

// Copying a store must be shallow for its buffers: record bytes, colour space, mask bytes, mask
// pixels and block bytes are compared by address, so a deep copy would fail even with equal
// contents.
TEST(SmartFilterEffectsStore, CopiesShareRecordBuffers) {
    SmartFilterEffectsStore store;
    SmartFilterEffectsRecord r = record("a");
    r.native_color_space = std::make_shared<const PsdNativeColorSpace>();
    r.mask = SmartFilterEffectsMask{Rect{1, 2, 3, 4}, payload(3), PixelBuffer(3, 4, PixelFormat::gray8())};
    store.add_block(block({r}));
    const SmartFilterEffectsStore copy = store;
    const auto& original = store.blocks[0].records[0];
    const auto& copied = copy.blocks[0].records[0];
    EXPECT_EQ(copied.bytes, original.bytes);
    EXPECT_EQ(copied.native_color_space, original.native_color_space);
    // Must hold before the mask is dereferenced in the next checks.
    ASSERT_TRUE(copied.mask.has_value());
    EXPECT_EQ(copied.mask->bytes, original.mask->bytes);
    EXPECT_EQ(copied.mask->pixels.data().data(), original.mask->pixels.data().data());
    EXPECT_EQ(copy.blocks[0].bytes, store.blocks[0].bytes);
}

}  // namespace
}  // namespace velmor
