/*
 * Drives the style mask cache through DocumentStyleMaskProvider. A fetch that returns null makes
 * its caller the builder of that key, and further fetches of the key wait until a store arrives,
 * with a mask or with null. That is why an expected miss is followed by a store of null where no
 * mask is to be built. The masks are shared between providers and the counters run on from test to
 * test, so tests compare counters with earlier readings. ScopedEnv sets the memory budget through
 * an environment variable.
 */
#include "ui/render/style_mask_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/render/style_mask_cache_p.h"

namespace velmor::ui {
namespace {

using render_detail::StyleMaskEntry;
using render_detail::StyleMaskKind;

// Sets an environment variable, or removes it for a null value, and puts the former state back
// when it goes out of scope. Scopes may be nested: a budget set inside a test gives way to the
// fixture's value again.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied into a string, because the setenv below may overwrite the text that getenv
            // pointed to.
            old_ = old;
            had_ = true;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // The flag tells a variable that was unset from one that was set to an empty text.
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, at the wrong moment.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name has to outlive the object; string literals do.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// Each element is a float of 4 bytes, which is what the budget tests count with. Tests compare the
// returned pointers, so a hit means the very same entry and not just equal numbers.
std::shared_ptr<const StyleMaskEntry> plane_entry(std::size_t elements, float value) {
    auto entry = std::make_shared<StyleMaskEntry>();
    entry->plane.assign(elements, value);
    return entry;
}

class StyleMaskCacheTest : public ::testing::Test {
protected:
    // A budget that every entry here fits, whatever the machine's memory.
    ScopedEnv budget_{"VELMOR_STYLE_MASK_BUDGET_TEST_MB", "64"};
    // Declared after the budget, so it is built once the variable is set and destroyed before the
    // variable is restored.
    DocumentStyleMaskProvider provider_{Rect::from_size(100, 100), kNoStrokePatchWindows};
};

TEST_F(StyleMaskCacheTest, MissesThenHitsRelativeToTheAnchor) {
    const Layer layer(1, "shadowed", LayerKind::pixel);
    // The rectangle lies at (-2, -4) from the anchor. The moved pair further down, (20, 15)
    // against (22, 19), has the same offset and therefore finds the same mask.
    const Rect rect{10, 10, 30, 20};
    const Rect anchor{12, 14, 20, 10};
    const std::uint64_t misses = style_mask_cache_misses();
    EXPECT_EQ(provider_.fetch(layer, StyleMaskKind::drop_shadow, 0, rect, anchor, std::nullopt), nullptr);
    EXPECT_EQ(style_mask_cache_misses(), misses + 1);
    // One value for each pixel of the 30 × 20 rectangle.
    const auto entry = plane_entry(600, 0.5f);
    provider_.store(layer, StyleMaskKind::drop_shadow, 0, rect, anchor, std::nullopt, entry);

    // Rectangle and anchor moved together: the same mask.
    EXPECT_EQ(provider_.fetch(layer, StyleMaskKind::drop_shadow, 0, {20, 15, 30, 20}, {22, 19, 20, 10}, std::nullopt),
              entry);
    // Another effect index or kind is another key.
    EXPECT_EQ(provider_.fetch(layer, StyleMaskKind::drop_shadow, 1, rect, anchor, std::nullopt), nullptr);
    // The fetch above missed and claimed the key for index 1; this store without a mask releases
    // it.
    provider_.store(layer, StyleMaskKind::drop_shadow, 1, rect, anchor, std::nullopt, nullptr);
    // A different size is a miss; the replacement stored takes its place.
    EXPECT_EQ(provider_.fetch(layer, StyleMaskKind::drop_shadow, 0, {10, 10, 31, 20}, anchor, std::nullopt), nullptr);
    // 31 × 20 values for the wider rectangle.
    const auto wider = plane_entry(620, 0.25f);
    provider_.store(layer, StyleMaskKind::drop_shadow, 0, {10, 10, 31, 20}, anchor, std::nullopt, wider);
    EXPECT_EQ(provider_.fetch(layer, StyleMaskKind::drop_shadow, 0, {10, 10, 31, 20}, anchor, std::nullopt), wider);
    EXPECT_EQ(style_mask_cache_misses(), misses + 2);
}

TEST_F(StyleMaskCacheTest, WindowsKeyByTheirOffset) {
    const Layer layer(2, "stroked", LayerKind::pixel);
    const Rect rect{0, 0, 8, 8};
    const Rect anchor{0, 0, 8, 8};
    EXPECT_EQ(provider_.fetch(layer, StyleMaskKind::stroke, 0, rect, anchor, Rect{4, 4, 2, 2}), nullptr);
    const auto entry = plane_entry(64, 1.0f);
    provider_.store(layer, StyleMaskKind::stroke, 0, rect, anchor, Rect{4, 4, 2, 2}, entry);
    // The window has the same corner but another size and still hits: only its offset belongs to
    // the key. One step to the right, as in the next fetch, misses.
    EXPECT_EQ(provider_.fetch(layer, StyleMaskKind::stroke, 0, rect, anchor, Rect{4, 4, 5, 5}), entry);
    EXPECT_EQ(provider_.fetch(layer, StyleMaskKind::stroke, 0, rect, anchor, Rect{5, 4, 2, 2}), nullptr);
    provider_.store(layer, StyleMaskKind::stroke, 0, rect, anchor, Rect{5, 4, 2, 2}, nullptr);
}

TEST_F(StyleMaskCacheTest, ASecondThreadWaitsForTheFirstComputation) {
    const Layer layer(3, "glowing", LayerKind::pixel);
    const Rect rect{0, 0, 16, 16};
    // From here on this thread is the builder of the key.
    ASSERT_EQ(provider_.fetch(layer, StyleMaskKind::outer_glow, 0, rect, rect, std::nullopt), nullptr);
    // The launch policy forces a real second thread. A deferred call would not start before get(),
    // and wait_for would report that instead of a timeout.
    std::future<std::shared_ptr<const StyleMaskEntry>> waiter = std::async(std::launch::async, [&] {
        return provider_.fetch(layer, StyleMaskKind::outer_glow, 0, rect, rect, std::nullopt);
    });
    // No answer after 100 ms shows that the second fetch waits; a plain miss would have returned
    // null at once.
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    const auto entry = plane_entry(256, 0.75f);
    provider_.store(layer, StyleMaskKind::outer_glow, 0, rect, rect, std::nullopt, entry);
    // The waiter gets the stored entry itself and has nothing to build.
    EXPECT_EQ(waiter.get(), entry);
}

TEST_F(StyleMaskCacheTest, AFailedBuildWakesTheWaiterToBuildInTurn) {
    const Layer layer(5, "shadowed", LayerKind::pixel);
    const Rect rect{0, 0, 8, 8};
    ASSERT_EQ(provider_.fetch(layer, StyleMaskKind::drop_shadow, 1, rect, rect, std::nullopt), nullptr);
    std::future<std::shared_ptr<const StyleMaskEntry>> waiter = std::async(std::launch::async, [&] {
        return provider_.fetch(layer, StyleMaskKind::drop_shadow, 1, rect, rect, std::nullopt);
    });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // The first build failed: its empty store releases the key.
    provider_.store(layer, StyleMaskKind::drop_shadow, 1, rect, rect, std::nullopt, nullptr);
    // Null tells the waiter that it is now the builder, so the key is claimed again and the next
    // store acts on its behalf.
    EXPECT_EQ(waiter.get(), nullptr);
    const auto entry = plane_entry(64, 0.5f);
    provider_.store(layer, StyleMaskKind::drop_shadow, 1, rect, rect, std::nullopt, entry);
    EXPECT_EQ(provider_.fetch(layer, StyleMaskKind::drop_shadow, 1, rect, rect, std::nullopt), entry);
}

TEST_F(StyleMaskCacheTest, EntriesBeyondTheBudgetAreNotKeptButReleaseWaiters) {
    // Takes effect although provider_ was built under the larger budget. It is declared before the
    // waiter, whose future joins its thread on destruction, so the variable changes back only
    // after that thread has ended.
    const ScopedEnv no_budget("VELMOR_STYLE_MASK_BUDGET_TEST_MB", "0");
    const Layer layer(4, "bevelled", LayerKind::pixel);
    const Rect rect{0, 0, 4, 4};
    ASSERT_EQ(provider_.fetch(layer, StyleMaskKind::bevel_emboss, 0, rect, rect, std::nullopt), nullptr);
    std::future<std::shared_ptr<const StyleMaskEntry>> waiter = std::async(std::launch::async, [&] {
        return provider_.fetch(layer, StyleMaskKind::bevel_emboss, 0, rect, rect, std::nullopt);
    });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // 16 floats are 64 bytes, more than a budget of 0 allows.
    provider_.store(layer, StyleMaskKind::bevel_emboss, 0, rect, rect, std::nullopt, plane_entry(16, 1.0f));
    // The waiter missed in turn and now computes; its store releases the key.
    EXPECT_EQ(waiter.get(), nullptr);
    provider_.store(layer, StyleMaskKind::bevel_emboss, 0, rect, rect, std::nullopt, nullptr);
    // Still a miss, as nothing was kept. It claims the key once more, so one last store has to
    // release it.
    EXPECT_EQ(provider_.fetch(layer, StyleMaskKind::bevel_emboss, 0, rect, rect, std::nullopt), nullptr);
    provider_.store(layer, StyleMaskKind::bevel_emboss, 0, rect, rect, std::nullopt, nullptr);
}

TEST_F(StyleMaskCacheTest, EvictionDropsTheLeastRecentlyUsed) {
    const ScopedEnv one_mib("VELMOR_STYLE_MASK_BUDGET_TEST_MB", "1");
    const Layer layer(5, "satin", LayerKind::pixel);
    // 65536 floats of 4 bytes are 262144 bytes, so the three entries below take 768 KiB of the
    // 1024.
    const std::size_t quarter = (1u << 20) / 4 / 4;  // a quarter of a MiB in floats
    for (unsigned i = 0; i < 3; ++i) {
        // The rectangle need not match the size of the plane: an entry's cost comes from its data
        // alone. Here it only helps to form the key.
        const Rect rect{static_cast<int>(i), 0, 1, 1};
        ASSERT_EQ(provider_.fetch(layer, StyleMaskKind::satin, i, rect, rect, std::nullopt), nullptr);
        provider_.store(layer, StyleMaskKind::satin, i, rect, rect, std::nullopt, plane_entry(quarter, 1.0f));
    }
    // Touch index 0 so that index 1 is the least recently used.
    ASSERT_NE(provider_.fetch(layer, StyleMaskKind::satin, 0, {0, 0, 1, 1}, {0, 0, 1, 1}, std::nullopt), nullptr);
    const Rect big{9, 0, 1, 1};
    ASSERT_EQ(provider_.fetch(layer, StyleMaskKind::satin, 9, big, big, std::nullopt), nullptr);
    // Half a MiB on top of the 768 KiB makes 1280 KiB, so at least 256 KiB have to go. That is the
    // size of index 1, the one unused for longest; index 0 was just fetched and stays.
    provider_.store(layer, StyleMaskKind::satin, 9, big, big, std::nullopt, plane_entry(quarter * 2, 1.0f));
    EXPECT_NE(provider_.fetch(layer, StyleMaskKind::satin, 0, {0, 0, 1, 1}, {0, 0, 1, 1}, std::nullopt), nullptr);
    EXPECT_NE(provider_.fetch(layer, StyleMaskKind::satin, 9, big, big, std::nullopt), nullptr);
    EXPECT_EQ(provider_.fetch(layer, StyleMaskKind::satin, 1, {1, 0, 1, 1}, {1, 0, 1, 1}, std::nullopt), nullptr);
    provider_.store(layer, StyleMaskKind::satin, 1, {1, 0, 1, 1}, {1, 0, 1, 1}, std::nullopt, nullptr);
}

TEST_F(StyleMaskCacheTest, GroupRevisionsFollowTheirDescendants) {
    Document document(10, 10, PixelFormat::rgba8());
    // Three levels, so the change lies two steps below the group that is asked for its revision.
    Layer group(1, "group", LayerKind::group);
    Layer inner(2, "inner", LayerKind::group);
    inner.add_child(Layer(3, "deep", LayerKind::pixel));
    group.add_child(std::move(inner));
    document.add_layer(std::move(group));
    // The layers were moved into the document, so they are looked up by id from here on.
    const std::uint64_t content = document.find_layer(1)->content_revision();
    const std::uint64_t before = style_mask_cache_revision(*document.find_layer(1));
    document.find_layer(3)->set_name("renamed");
    // The group's own revision does not notice a change further down. A cache that used it would
    // go on serving masks of the old content, which is why the cache has a revision of its own.
    EXPECT_EQ(document.find_layer(1)->content_revision(), content);
    EXPECT_NE(style_mask_cache_revision(*document.find_layer(1)), before);

    const Layer plain(4, "plain", LayerKind::pixel);
    // Without children the two revisions are the same.
    EXPECT_EQ(style_mask_cache_revision(plain), plain.content_revision());
}

TEST_F(StyleMaskCacheTest, RekeyMovesMasksToTheNewRevision) {
    Layer layer(6, "painted", LayerKind::pixel);
    const Rect rect{0, 0, 5, 5};
    // Has to be read before the edit: afterwards the layer knows only its new revision, and the
    // old masks could no longer be named.
    const std::uint64_t old_revision = style_mask_cache_revision(layer);
    ASSERT_EQ(provider_.fetch(layer, StyleMaskKind::inner_glow, 0, rect, rect, std::nullopt), nullptr);
    const auto entry = plane_entry(25, 0.1f);
    provider_.store(layer, StyleMaskKind::inner_glow, 0, rect, rect, std::nullopt, entry);
    (void)layer.pixels();  // a content change
    ASSERT_NE(style_mask_cache_revision(layer), old_revision);
    rekey_style_masks(old_revision, layer);
    // The very same entry answers under the new revision, so nothing is built again.
    EXPECT_EQ(provider_.fetch(layer, StyleMaskKind::inner_glow, 0, rect, rect, std::nullopt), entry);
}

TEST_F(StyleMaskCacheTest, VisibilityEditsCarryMasksExceptStrokeEmbossBevels) {
    Layer layer(7, "embossed", LayerKind::pixel);
    LayerBevelEmboss bevel;
    // This style is the exception under test; the shadow mask beside it is the ordinary case.
    bevel.style = BevelEmbossStyleKind::stroke_emboss;
    layer.layer_style().bevels.push_back(bevel);
    const Rect rect{0, 0, 6, 6};
    const std::uint64_t old_revision = style_mask_cache_revision(layer);
    const auto shadow = plane_entry(36, 0.3f);
    const auto height = plane_entry(36, 0.6f);
    ASSERT_EQ(provider_.fetch(layer, StyleMaskKind::drop_shadow, 0, rect, rect, std::nullopt), nullptr);
    provider_.store(layer, StyleMaskKind::drop_shadow, 0, rect, rect, std::nullopt, shadow);
    ASSERT_EQ(provider_.fetch(layer, StyleMaskKind::bevel_emboss, 0, rect, rect, std::nullopt), nullptr);
    provider_.store(layer, StyleMaskKind::bevel_emboss, 0, rect, rect, std::nullopt, height);
    // The copy keeps the revision from before the edit, so the old keys can still be looked up
    // through it at the end.
    const Layer before = layer;

    layer.layer_style().drop_shadows.emplace_back();  // the edit moves the revision
    carry_style_masks_across_effect_visibility_edit(old_revision, layer);
    EXPECT_EQ(provider_.fetch(layer, StyleMaskKind::drop_shadow, 0, rect, rect, std::nullopt), shadow);
    // The height mask was not carried over, so it has to be built again for the new revision.
    EXPECT_EQ(provider_.fetch(layer, StyleMaskKind::bevel_emboss, 0, rect, rect, std::nullopt), nullptr);
    provider_.store(layer, StyleMaskKind::bevel_emboss, 0, rect, rect, std::nullopt, nullptr);
    // The old entries stay.
    EXPECT_EQ(provider_.fetch(before, StyleMaskKind::bevel_emboss, 0, rect, rect, std::nullopt), height);
}

TEST_F(StyleMaskCacheTest, GroupSilhouetteBasesCanBeConsumedOnce) {
    const Layer group(8, "group", LayerKind::group);
    const Rect rect{0, 0, 3, 2};
    auto entry = std::make_shared<StyleMaskEntry>();
    // A silhouette entry holds pixels instead of a plane, here of the same 3 × 2 size as the
    // rectangle.
    entry->pixels = std::make_shared<const PixelBuffer>(3, 2, PixelFormat::rgba8());
    ASSERT_EQ(provider_.fetch(group, StyleMaskKind::group_silhouette, 0, rect, rect, std::nullopt), nullptr);
    provider_.store(group, StyleMaskKind::group_silhouette, 0, rect, rect, std::nullopt, entry);

    StrokePatchWindows windows;
    // Names the group by id and revision, sets the consume flag and lists the one pixel that has
    // changed since.
    windows.group_bases.push_back({8, style_mask_cache_revision(group), 1, {Rect{1, 0, 1, 1}}});
    DocumentStyleMaskProvider stroke(Rect::from_size(100, 100), windows);
    const std::uint64_t patches = group_silhouette_patches();
    // The entry was stored through provider_ and is found through another provider, so both work
    // on the same masks. The answer holds the old pixels together with the part to be redrawn.
    const auto base = stroke.group_silhouette_base(group, rect);
    ASSERT_TRUE(base.has_value());
    EXPECT_EQ(base->pixels.width(), 3);
    ASSERT_EQ(base->dirty_rects.size(), 1u);
    EXPECT_EQ(base->dirty_rects[0], (Rect{1, 0, 1, 1}));
    EXPECT_EQ(group_silhouette_patches(), patches + 1);
    // The first call took the entry out of the cache. The fetch below misses for the same reason,
    // and its store puts the entry back.
    EXPECT_FALSE(stroke.group_silhouette_base(group, rect).has_value());

    // Without the consume flag the base stays; a base of another size is no answer.
    ASSERT_EQ(provider_.fetch(group, StyleMaskKind::group_silhouette, 0, rect, rect, std::nullopt), nullptr);
    provider_.store(group, StyleMaskKind::group_silhouette, 0, rect, rect, std::nullopt, entry);
    // The provider follows this change although it was built earlier, so it refers to the caller's
    // windows and they have to outlive it.
    windows.group_bases[0].consume = 0;
    EXPECT_FALSE(stroke.group_silhouette_base(group, {0, 0, 4, 2}).has_value());
    EXPECT_TRUE(stroke.group_silhouette_base(group, rect).has_value());
    EXPECT_TRUE(stroke.group_silhouette_base(group, rect).has_value());
    const Layer other(9, "other", LayerKind::group);
    // This group's id is not among the listed bases.
    EXPECT_FALSE(stroke.group_silhouette_base(other, rect).has_value());
}

TEST_F(StyleMaskCacheTest, StrokedLayersAndOutsideRectanglesFallBackToStrips) {
    StrokePatchWindows windows;
    // Marks layer 11 as the one being stroked.
    windows.layer_ids = {11};
    DocumentStyleMaskProvider provider(Rect::from_size(50, 50), windows);
    const Layer free_layer(10, "free", LayerKind::pixel);
    const Layer stroked(11, "stroked", LayerKind::pixel);
    // A rectangle that fills the document exactly is still allowed, and asking leaves the fallback
    // flag clear.
    EXPECT_TRUE(provider.full_domain_allowed(free_layer, {0, 0, 50, 50}));
    EXPECT_FALSE(provider.group_masks_windowed(free_layer));
    EXPECT_FALSE(provider.strip_fallback.load());
    // Starts one pixel left of the document, which is enough to be refused. The refusal also sets
    // the flag.
    EXPECT_FALSE(provider.full_domain_allowed(free_layer, {-1, 0, 10, 10}));
    EXPECT_TRUE(provider.strip_fallback.load());

    // The flag stays set once raised, so each further case needs a provider of its own.
    DocumentStyleMaskProvider again(Rect::from_size(50, 50), windows);
    EXPECT_FALSE(again.full_domain_allowed(stroked, {0, 0, 10, 10}));
    EXPECT_TRUE(again.strip_fallback.load());
    DocumentStyleMaskProvider group_case(Rect::from_size(50, 50), windows);
    // For a stroked layer the answer is yes, and this question raises the flag as well.
    EXPECT_TRUE(group_case.group_masks_windowed(stroked));
    EXPECT_TRUE(group_case.strip_fallback.load());
}

TEST(StyleMaskCacheKeys, HashAndCostFollowTheirRules) {
    StyleMaskCacheKey key;
    key.revision = 5;
    key.effect_index = 1;
    key.kind = StyleMaskKind::satin;
    key.window_dx = -2;
    key.window_dy = 3;
    // The hash starts from the revision and mixes in the effect index, the kind, whose number here
    // is 6, and the two window offsets, in that order. The offset -2 goes in as the unsigned
    // 32-bit value 4294967294, without being sign-extended to 64 bits.
    std::uint64_t h = 5;
    for (const std::uint32_t v : {1u, 6u, static_cast<std::uint32_t>(-2), 3u}) {
        h ^= v + 0x9e3779b9ULL + (h << 6) + (h >> 2);
    }
    EXPECT_EQ(StyleMaskCacheKeyHash{}(key), static_cast<std::size_t>(h));

    StyleMaskEntry entry;
    entry.plane.resize(10);
    entry.second_plane.resize(5);
    entry.inner_band.resize(100);  // not charged
    entry.pixels = std::make_shared<const PixelBuffer>(2, 3, PixelFormat::rgba8());
    // 15 floats from the two planes make 60 bytes, and 2 × 3 pixels of 4 bytes make 24.
    EXPECT_EQ(style_mask_entry_cost(&entry), 60u + 24u);
    EXPECT_EQ(style_mask_entry_cost(nullptr), 0u);
}

}  // namespace
}  // namespace velmor::ui
