/*
 * Checks single document channels and the list of them that a Document keeps. A channel guards its
 * pixel format and display opacity and takes a new content revision on each change tried here,
 * from a counter shared by all channels and threads. The document adds rules of its own on ids,
 * dimensions and the number of channels, and it hands out ids from a counter that successful adds
 * push forward. Code that writes to the mutable pixels or the mutable list gets round the setters
 * and add_channel, and several tests do so on purpose to reach the later checks.
 */
#include "core/model/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmor {
namespace {

// Passes when the call throws Error with exactly this message. The error types used here are
// siblings under std::logic_error, so a mix-up between them falls through to the last handler and
// is reported as another type. Error can't be deduced from the arguments and has to be written at
// the call.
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

PixelBuffer gray(int width, int height, BitDepth depth = BitDepth::u8) {
    return PixelBuffer(width, height, with_bit_depth(PixelFormat::gray8(), depth));
}

// The default size of 2 by 2 matches most documents in these tests, so a case gives a size only
// when the size is what it tests.
DocumentChannel alpha(std::uint64_t id, std::string name = "a", int width = 2, int height = 2) {
    return DocumentChannel(id, std::move(name), DocumentChannelKind::alpha, gray(width, height));
}

// Keeps the list order, so one comparison covers both which channels exist and where they stand.
std::vector<std::uint64_t> ids_of(const Document& document) {
    std::vector<std::uint64_t> ids;
    for (const DocumentChannel& channel : document.channels()) {
        ids.push_back(channel.id());
    }
    return ids;
}

// Tests wrap a name in these two byte sequences to show that the name setters remove them.
const std::string kRli = "\xE2\x81\xA7";
const std::string kPdi = "\xE2\x81\xA9";

TEST(DocumentChannel, PixelRuleAcceptsOneGrayChannelAtAnyDepth) {
    struct Case {
        PixelFormat format;
        bool accepted;
    };
    // The last two rows break one condition each: gray with two channels, then one channel that is
    // not gray. Both colour mode and channel count are therefore tested. Depth plays no part,
    // whatever the message says, as the u16 and f32 rows pass.
    const Case cases[] = {
        {PixelFormat::gray8(), true},
        {with_bit_depth(PixelFormat::gray8(), BitDepth::u16), true},
        {with_bit_depth(PixelFormat::gray8(), BitDepth::f32), true},
        {PixelFormat::rgb8(), false},
        {{ColorMode::gray, BitDepth::u8, 2}, false},
        {{ColorMode::rgb, BitDepth::u8, 1}, false},
    };
    for (const Case& c : cases) {
        const PixelBuffer pixels(1, 1, c.format);
        DocumentChannel channel = alpha(1);
        const std::uint64_t before = channel.content_revision();
        if (c.accepted) {
            EXPECT_NO_THROW(DocumentChannel(1, "a", DocumentChannelKind::alpha, pixels));
            channel.set_pixels(pixels);
            EXPECT_EQ(channel.pixels().format(), c.format);
            EXPECT_GT(channel.content_revision(), before);
        } else {
            // The constructor and set_pixels apply the same rule with the same message. The setter
            // must refuse before it stores anything, so the old pixels and the revision stay.
            expect_error<std::invalid_argument>([&] { DocumentChannel(1, "a", DocumentChannelKind::alpha, pixels); },
                                                "Document channels must use 8-bit grayscale pixels");
            expect_error<std::invalid_argument>([&] { channel.set_pixels(pixels); },
                                                "Document channels must use 8-bit grayscale pixels");
            EXPECT_EQ(channel.content_revision(), before);
            // std::as_const selects the read-only overload. The mutable one counts as a change and
            // would take a new revision just by being called.
            EXPECT_EQ(std::as_const(channel).pixels().format(), PixelFormat::gray8());
        }
    }
}

TEST(DocumentChannel, EveryChangeTakesAFreshRevision) {
    DocumentChannel channel = alpha(1);
    // A call counts as a change even if the value stays the same, as with the name set to itself.
    // Mutable access to the pixels counts as well, because the channel can't see what the caller
    // writes through the reference.
    const std::vector<std::pair<const char*, std::function<void(DocumentChannel&)>>> changes = {
        {"pixels", [](DocumentChannel& c) { (void)c.pixels(); }},
        {"mark_changed", [](DocumentChannel& c) { c.mark_changed(); }},
        {"same name", [](DocumentChannel& c) { c.set_name(c.name()); }},
        {"pixels of another size", [](DocumentChannel& c) { c.set_pixels(gray(5, 1)); }},
        {"identifier", [](DocumentChannel& c) { c.set_photoshop_identifier(7u); }},
        {"no identifier", [](DocumentChannel& c) { c.set_photoshop_identifier(std::nullopt); }},
        {"display info", [](DocumentChannel& c) { c.set_display_info({}); }},
        {"raw display info", [](DocumentChannel& c) { c.set_raw_photoshop_display_info({1, 2}); }},
    };
    for (const auto& [what, change] : changes) {
        const std::uint64_t before = channel.content_revision();
        // Takes a revision between the old and the new one. If the channel is at 5 and this one
        // gets 6, the change has to give at least 7; a counter kept per channel would give 6 again
        // and fail.
        const DocumentChannel other = alpha(2);  // revisions are unique across channels
        change(channel);
        EXPECT_GT(channel.content_revision(), other.content_revision()) << what;
        EXPECT_GT(channel.content_revision(), before) << what;
    }
    // Read-only access and copies keep the revision.
    const std::uint64_t revision = channel.content_revision();
    (void)std::as_const(channel).pixels();
    EXPECT_EQ(DocumentChannel(channel).content_revision(), revision);
    EXPECT_EQ(channel.content_revision(), revision);
}

TEST(DocumentChannel, RevisionsStayUniqueAcrossThreads) {
    constexpr int kThreads = 4;
    constexpr int kChanges = 2000;
    // Sized before the threads start, so the outer vector does not move while they run. A thread
    // appends to its own inner vector alone, and no lock is needed.
    std::vector<std::vector<std::uint64_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, since the loop changes it while earlier threads may still be
        // running.
        threads.emplace_back([&, t] {
            DocumentChannel channel = alpha(1);
            for (int i = 0; i < kChanges; ++i) {
                channel.mark_changed();
                seen[t].push_back(channel.content_revision());
            }
        });
    }
    // The joins have to come before seen is read, or the merge below would race with the writers.
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<std::uint64_t> all;
    for (const auto& values : seen) {
        all.insert(all.end(), values.begin(), values.end());
    }
    // Sorting puts equal values side by side, so one pass over neighbours finds a duplicate among
    // the 4 * 2000 = 8000 revisions.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST(DocumentChannel, SettersStoreTheirValues) {
    DocumentChannel channel = alpha(1);
    channel.set_name(kRli + "Mask" + kPdi);
    EXPECT_EQ(channel.name(), "Mask");
    channel.set_photoshop_identifier(9u);
    EXPECT_EQ(channel.photoshop_identifier(), 9u);

    // A channel on its own has no fixed size: this one goes from 2 by 2 to 3 by 1. The dimensions
    // are compared when a document takes the channel in.
    const PixelBuffer pixels = gray(3, 1, BitDepth::u16);
    channel.set_pixels(pixels);
    EXPECT_EQ(std::as_const(channel).pixels().data().data(), pixels.data().data());  // storage is shared

    // The raw bytes are set first so that the later set_display_info has something to empty. In
    // the reverse order the last check would prove nothing.
    channel.set_raw_photoshop_display_info({0, 1, 2});
    EXPECT_EQ(channel.raw_photoshop_display_info(), (std::vector<std::uint8_t>{0, 1, 2}));
    // New display values empty the raw record, so the next PSD write encodes them.
    channel.set_display_info({RgbColor{0, 128, 255}, 0.25f, 1});
    EXPECT_EQ(channel.display_info().color, (RgbColor{0, 128, 255}));
    EXPECT_EQ(channel.display_info().opacity, 0.25f);
    EXPECT_EQ(channel.display_info().indicates, 1);
    EXPECT_TRUE(channel.raw_photoshop_display_info().empty());
}

TEST(DocumentChannel, DisplayOpacityMustLieInTheUnitRange) {
    struct Case {
        float opacity;
        bool accepted;
    };
    // Both ends of the range are valid. NaN needs its own row because each ordered comparison with
    // it is false, so a test for below 0 or above 1 would let it pass.
    const Case cases[] = {
        {0.0f, true},
        {1.0f, true},
        {0.5f, true},
        {1.0001f, false},
        {-0.1f, false},
        {std::numeric_limits<float>::quiet_NaN(), false},
        {std::numeric_limits<float>::infinity(), false},
    };
    for (const Case& c : cases) {
        DocumentChannel channel = alpha(1);
        // Fills the raw record in advance, so that a refused call can be seen to leave it alone.
        channel.set_raw_photoshop_display_info({4});
        const std::uint64_t before = channel.content_revision();
        DocumentChannelDisplayInfo info{RgbColor{1, 2, 3}, c.opacity, 1};
        if (c.accepted) {
            channel.set_display_info(info);
            EXPECT_EQ(channel.display_info().opacity, c.opacity);
        } else {
            expect_error<std::out_of_range>(
                [&] { channel.set_display_info(info); },
                "Document channel display opacity must be in the inclusive range [0, 1]");
            // These are the values of a fresh channel, opacity 0.5 and red. The opacity is thus
            // tested before any field is stored, and a refused call changes neither the colour,
            // the raw record nor the revision.
            EXPECT_EQ(channel.display_info().opacity, 0.5f) << c.opacity;
            EXPECT_EQ(channel.display_info().color, (RgbColor{255, 0, 0}));
            EXPECT_EQ(channel.raw_photoshop_display_info(), std::vector<std::uint8_t>{4});
            EXPECT_EQ(channel.content_revision(), before);
        }
    }
}

// A channel made gray-less through its mutable pixels.
DocumentChannel with_rgb_pixels(std::uint64_t id) {
    DocumentChannel channel = alpha(id);
    // Assigning through the reference skips the format check that the constructor and set_pixels
    // make. It gives add_channel an RGB channel to refuse.
    channel.pixels() = PixelBuffer(2, 2, PixelFormat::rgb8());
    return channel;
}

TEST(DocumentChannels, AddChannelChecksInOrder) {
    struct Case {
        const char* what;
        std::function<DocumentChannel()> make;
        std::string message;
    };
    // The first two rows break two rules at once, and the message shows that the id is tested
    // before size and format. The other rows use a free id and break a single rule.
    const Case cases[] = {
        {"used id, other size", [] { return alpha(1, "b", 3, 3); }, "Document channel ids must be unique"},
        {"used id, rgb", [] { return with_rgb_pixels(1); }, "Document channel ids must be unique"},
        {"rgb", [] { return with_rgb_pixels(2); }, "Document channels must use 8-bit grayscale pixels"},
        {"smaller", [] { return alpha(2, "b", 2, 1); }, "Document channels must match document dimensions"},
        {"wider", [] { return alpha(2, "b", 3, 2); }, "Document channels must match document dimensions"},
    };
    for (const Case& c : cases) {
        Document document(2, 2, PixelFormat::rgb8());
        document.add_channel(alpha(1));
        expect_error<std::invalid_argument>([&] { document.add_channel(c.make()); }, c.message);
        EXPECT_EQ(ids_of(document), std::vector<std::uint64_t>{1}) << c.what;
        // A refused channel does not move the counter. Several cases try id 2, and 2 is still the
        // next id afterwards.
        EXPECT_EQ(document.allocate_channel_id(), 2u) << c.what;
    }
    // Deep channels pass: they follow the document depth.
    Document document(2, 2, PixelFormat::rgb8());
    EXPECT_NO_THROW(document.add_channel(DocumentChannel(1, "deep", DocumentChannelKind::spot, gray(2, 2, BitDepth::u16))));
}

TEST(DocumentChannels, LimitDependsOnTheColourModel) {
    struct Case {
        PixelFormat format;
        std::size_t limit;
    };
    // The limit is 56 less the colour channels of the mode: 1 for gray leaves 55, 3 for RGB or Lab
    // leaves 53, and 4 for CMYK leaves 52. The alpha in rgba8 does not lower it, and neither does
    // a greater depth.
    const Case cases[] = {
        {PixelFormat::gray8(), 55},
        {PixelFormat::rgb8(), 53},
        {PixelFormat::rgba8(), 53},
        {{ColorMode::cmyk, BitDepth::u8, 4}, 52},
        {{ColorMode::lab, BitDepth::u8, 3}, 53},
        {with_bit_depth(PixelFormat::gray8(), BitDepth::f32), 55},
    };
    for (const Case& c : cases) {
        Document document(1, 1, c.format);
        EXPECT_EQ(document.maximum_saved_channel_count(false), c.limit);
        // The flag costs one more place, so RGB drops from 53 to 52.
        EXPECT_EQ(document.maximum_saved_channel_count(true), c.limit - 1);
        for (std::size_t i = 0; i < c.limit; ++i) {
            document.add_channel(alpha(document.allocate_channel_id(), "a", 1, 1));
        }
        // A fresh id and a matching size leave the count as the one reason to refuse this channel.
        const std::uint64_t next = document.allocate_channel_id();
        expect_error<std::length_error>([&] { document.add_channel(alpha(next, "a", 1, 1)); },
                                        "Document has reached Photoshop's 56-channel limit");
        EXPECT_EQ(document.channels().size(), c.limit);
    }
}

TEST(DocumentChannels, AddedIdsMoveTheCounter) {
    Document document(2, 2, PixelFormat::rgb8());
    DocumentChannel* stored = document.add_channel(alpha(9, "nine"));
    // The returned pointer is the stored element itself, not the argument or a copy, so a caller
    // can go on editing the channel through it.
    EXPECT_EQ(stored, &document.channels().back());
    EXPECT_EQ(stored->name(), "nine");
    // Adding 9 moves the counter to 10. This call hands out 10 and moves on, although no channel
    // takes that id, which is why 11 follows below.
    EXPECT_EQ(document.allocate_channel_id(), 10u);
    // A lower id does not move the counter back.
    document.add_channel(alpha(3));
    EXPECT_EQ(document.allocate_channel_id(), 11u);

    Document taken(2, 2, PixelFormat::rgb8());
    taken.add_channel(alpha(9));
    // 10 is taken before allocation: with 11 and 12 free, 11 comes first.
    taken.channels().push_back(alpha(10));
    EXPECT_EQ(taken.allocate_channel_id(), 11u);
    EXPECT_EQ(taken.allocate_channel_id(), 12u);

    // Allocation skips ids of channels put into the list directly.
    Document direct(2, 2, PixelFormat::rgb8());
    direct.channels().push_back(alpha(1));
    direct.channels().push_back(alpha(2));
    EXPECT_EQ(direct.allocate_channel_id(), 3u);
    EXPECT_EQ(direct.allocate_channel_id(), 4u);
}

TEST(DocumentChannels, CounterWrapsPastTheLargestId) {
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
    Document document(2, 2, PixelFormat::rgb8());
    // One past this id wraps to 0 in unsigned arithmetic. With 1 added as well, the next id must
    // be 2, so neither 0 nor an id in use is handed out.
    document.add_channel(alpha(kLargest));
    document.add_channel(alpha(1));
    EXPECT_EQ(document.allocate_channel_id(), 2u);
}

TEST(DocumentChannels, FindRemoveRename) {
    Document document(2, 2, PixelFormat::rgb8());
    for (std::uint64_t id : {1, 2, 3}) {
        document.add_channel(alpha(id, "c" + std::to_string(id)));
    }
    ASSERT_NE(document.find_channel(2), nullptr);
    EXPECT_EQ(document.find_channel(2)->name(), "c2");
    // The const and the mutable lookup have to reach the same stored element, hence the comparison
    // of addresses.
    EXPECT_EQ(std::as_const(document).find_channel(3), &document.channels()[2]);
    EXPECT_EQ(document.find_channel(4), nullptr);

    const std::uint64_t before = document.find_channel(3)->content_revision();
    // Renaming through the document cleans the name and takes a new revision, just as set_name
    // does on the channel. An unknown id returns false and does not throw.
    EXPECT_TRUE(document.rename_channel(3, kRli + "Three" + kPdi));
    EXPECT_EQ(document.find_channel(3)->name(), "Three");
    EXPECT_GT(document.find_channel(3)->content_revision(), before);
    EXPECT_FALSE(document.rename_channel(4, "x"));

    EXPECT_TRUE(document.remove_channel(2));
    EXPECT_EQ(ids_of(document), (std::vector<std::uint64_t>{1, 3}));
    EXPECT_FALSE(document.remove_channel(2));
    // Removal does not free the id for the counter.
    EXPECT_EQ(document.allocate_channel_id(), 4u);
}

TEST(DocumentChannels, Reorder) {
    struct Case {
        std::uint64_t id;
        std::size_t index;
        std::vector<std::uint64_t> expected;
    };
    // The index is the channel's final place, counted after it has been taken out. For {2, 2},
    // removing 2 leaves 1, 3, 4, and inserting at 2 gives 1, 3, 2, 4. Counted before the removal,
    // the same index would leave the list as it was.
    const Case cases[] = {
        {1, 0, {1, 2, 3, 4}}, {1, 3, {2, 3, 4, 1}}, {4, 0, {4, 1, 2, 3}},
        {2, 2, {1, 3, 2, 4}}, {3, 1, {1, 3, 2, 4}}, {2, 3, {1, 3, 4, 2}},
    };
    for (const Case& c : cases) {
        Document document(2, 2, PixelFormat::rgb8());
        std::vector<std::uint64_t> revisions;
        for (std::uint64_t id : {1, 2, 3, 4}) {
            revisions.push_back(document.add_channel(alpha(id))->content_revision());
        }
        EXPECT_TRUE(document.reorder_channel(c.id, c.index));
        EXPECT_EQ(ids_of(document), c.expected) << c.id << " to " << c.index;
        for (const DocumentChannel& channel : document.channels()) {
            // Moving a channel is no change to its content, so the revision travels with it. The
            // ids run from 1 to 4, so id - 1 finds the value saved when the channel was added.
            EXPECT_EQ(channel.content_revision(), revisions[channel.id() - 1]);
        }
    }
    Document document(2, 2, PixelFormat::rgb8());
    document.add_channel(alpha(1));
    document.add_channel(alpha(2));
    // An unknown id with a valid index is an ordinary miss and returns false; a bad index is an
    // error.
    EXPECT_FALSE(document.reorder_channel(7, 1));
    // The index is tested before the id.
    for (std::uint64_t id : {1, 7}) {
        expect_error<std::out_of_range>([&] { (void)document.reorder_channel(id, 2); },
                                        "Document channel reorder index is out of range");
    }
    // The index must be below the channel count, so in an empty document even 0 is out of range.
    Document empty(2, 2, PixelFormat::rgb8());
    expect_error<std::out_of_range>([&] { (void)empty.reorder_channel(1, 0); },
                                    "Document channel reorder index is out of range");
}

TEST(DocumentChannels, NextAlphaChannelName) {
    struct Case {
        std::vector<std::string> names;
        std::string expected;
    };
    // The result is the lowest number whose exact name is free. Another case, a trailing or
    // doubled space, or a leading zero makes a different name and blocks nothing. In the last row
    // 1, 2 and 3 are taken in mixed order, so 4 is next, and the 10 has no effect.
    const Case cases[] = {
        {{}, "Alpha 1"},
        {{"Alpha 1", "Alpha 2"}, "Alpha 3"},
        {{"Alpha 2"}, "Alpha 1"},
        {{"alpha 1"}, "Alpha 1"},
        {{"Alpha 1 ", "Alpha01", "Alpha  1"}, "Alpha 1"},
        {{"Alpha 1", "Alpha 3", "Alpha 2", "Alpha 10"}, "Alpha 4"},
    };
    for (const Case& c : cases) {
        Document document(2, 2, PixelFormat::rgb8());
        for (const std::string& name : c.names) {
            document.add_channel(alpha(document.allocate_channel_id(), name));
        }
        EXPECT_EQ(document.next_alpha_channel_name(), c.expected);
    }
}

}  // namespace
}  // namespace velmor
