/*
 * Pins down how masks for layer styles are fetched, built and stored through a StyleMaskProvider.
 * RecordingProvider logs fetches and stores and gives preset answers, so a test sets its fields,
 * calls a render function and then reads the log beside the rectangle or pixels it got back. The
 * tests cover the choice between window and full domain, a build that throws, matte strengths
 * shifted into the cached domain, and group silhouettes patched from a base. The helpers make flat
 * layers and planes whose sizes and values are known beforehand.
 */
#include "render/style_mask_provider.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/model/layer.h"
#include "render/render_tree.h"

namespace velmor::render_detail {
namespace {

// Records every call and answers from what it was given to answer.
class RecordingProvider final : public StyleMaskProvider {
public:
    struct Call {
        char op;  // 'f' fetch, 's' store
        StyleMaskKind kind;
        Rect full_domain;
        Rect key_rect;
        // True when the fetch had an answer or the stored pointer was not null; a store with false
        // here is how a failed build shows up in the log.
        bool entry;
    };

    bool full_domain_allowed(const Layer&, Rect) const override {
        ++allowed_questions;
        return allow;
    }
    std::shared_ptr<const StyleMaskEntry> fetch(const Layer&, StyleMaskKind kind, unsigned, Rect full, Rect key,
                                                std::optional<Rect>) override {
        const std::lock_guard lock(mutex);
        calls.push_back({'f', kind, full, key, static_cast<bool>(answer)});
        return answer;
    }
    void store(const Layer&, StyleMaskKind kind, unsigned, Rect full, Rect key, std::optional<Rect>,
               std::shared_ptr<const StyleMaskEntry> entry) override {
        const std::lock_guard lock(mutex);
        calls.push_back({'s', kind, full, key, static_cast<bool>(entry)});
        stored = entry;
    }
    bool group_masks_windowed(const Layer&) const override { return windowed; }
    std::optional<GroupSilhouetteBase> group_silhouette_base(const Layer&, Rect) override {
        ++base_questions;
        return base;
    }

    // Held by fetch and store while they touch calls, answer and stored; the tests read these
    // fields after the render call has returned.
    std::mutex mutex;
    std::vector<Call> calls;
    // Null until a test sets it, so a fresh provider misses on a fetch and the caller has to
    // build.
    std::shared_ptr<const StyleMaskEntry> answer;
    std::shared_ptr<const StyleMaskEntry> stored;
    // Without a value the silhouette is rendered whole; with one, its pixels are the start and its
    // rectangles say what to render again.
    std::optional<GroupSilhouetteBase> base;
    bool allow = true;
    bool windowed = false;
    // Mutable because full_domain_allowed is const and still has to count how often it was asked.
    mutable int allowed_questions = 0;
    int base_questions = 0;
};

Layer rgba_layer(std::uint64_t id, Rect bounds, std::uint8_t alpha) {
    PixelBuffer p(bounds.width, bounds.height, PixelFormat::rgba8());
    for (int y = 0; y < bounds.height; ++y) {
        for (int x = 0; x < bounds.width; ++x) {
            std::uint8_t* px = p.pixel(x, y);
            px[0] = 200;
            px[1] = 10;
            px[2] = 30;
            px[3] = alpha;
        }
    }
    Layer layer(id, "layer", std::move(p));
    layer.set_bounds(bounds);
    return layer;
}

StyleMaskEntry plane_over(Rect r, float v) {
    StyleMaskEntry e;
    // One float per pixel, so the size of the plane tells which rectangle was built: 16 for the 4
    // × 4 window, 256 for the 16 × 16 domain. The cast comes first so that the product is computed
    // as size_t.
    e.plane.assign(static_cast<std::size_t>(r.width) * r.height, v);
    return e;
}

TEST(StyleMaskForRender, CachePathsFollowTheProvidersAnswers) {
    const Layer layer = rgba_layer(1, {0, 0, 8, 8}, 255);
    const Rect full{-4, -4, 16, 16};
    const Rect window{0, 0, 4, 4};
    const Rect key{0, 0, 8, 8};
    int builds = 0;
    // The render function chooses the rectangle passed in here, and the plane grows with it, so
    // the size shows the choice; the counter shows whether a build ran at all.
    const auto build = [&](Rect r) {
        ++builds;
        return plane_over(r, 0.5f);
    };
    // Without a provider: the window alone.
    auto [none, none_rect] =
        style_mask_for_render(nullptr, layer, StyleMaskKind::drop_shadow, 0, full, key, window, key, std::nullopt, build);
    EXPECT_EQ(none_rect, window);
    EXPECT_EQ(none->plane.size(), 16u);
    // Not allowed: the window, nothing fetched or stored.
    RecordingProvider refusing;
    refusing.allow = false;
    auto refused =
        style_mask_for_render(&refusing, layer, StyleMaskKind::drop_shadow, 0, full, key, window, key, std::nullopt, build);
    EXPECT_EQ(refused.second, window);
    EXPECT_TRUE(refusing.calls.empty());
    // Allowed and missed: built over the full domain and stored once.
    RecordingProvider missing;
    auto built =
        style_mask_for_render(&missing, layer, StyleMaskKind::outer_glow, 2, full, key, window, key, std::nullopt, build);
    EXPECT_EQ(built.second, full);
    EXPECT_EQ(built.first->plane.size(), 256u);
    // A miss leaves exactly two calls in this order, the fetch that found nothing and the store of
    // the new entry. The stored pointer is the returned one, so caller and cache share a single
    // entry.
    ASSERT_EQ(missing.calls.size(), 2u);
    EXPECT_EQ(missing.calls[0].op, 'f');
    EXPECT_EQ(missing.calls[1].op, 's');
    EXPECT_TRUE(missing.calls[1].entry);
    EXPECT_EQ(missing.stored, built.first);
    // A hit is returned as it is, without building.
    RecordingProvider hitting;
    hitting.answer = std::make_shared<const StyleMaskEntry>(plane_over(full, 0.25f));
    const int before = builds;
    auto hit =
        style_mask_for_render(&hitting, layer, StyleMaskKind::outer_glow, 2, full, key, window, key, std::nullopt, build);
    // Comparing pointers, not values, shows that the cached entry itself comes back. The single
    // logged call is the fetch, so a hit is not stored again.
    EXPECT_EQ(hit.first, hitting.answer);
    EXPECT_EQ(builds, before);
    EXPECT_EQ(hitting.calls.size(), 1u);
}

TEST(StyleMaskForRender, GroupsAskOnlyWhetherTheirMasksAreWindowed) {
    Layer g(7, "group", LayerKind::group);
    const Rect full{0, 0, 10, 10};
    const Rect window{2, 2, 3, 3};
    const auto build = [](Rect r) { return plane_over(r, 1.0f); };
    RecordingProvider windowed;
    windowed.windowed = true;
    auto w = style_mask_for_render(&windowed, g, StyleMaskKind::inner_glow, 0, full, full, window, full, std::nullopt,
                                   build);
    // For a windowed group the answer of group_masks_windowed settles it: the mask is built for
    // the window, and neither full_domain_allowed nor the cache is consulted.
    EXPECT_EQ(w.second, window);
    EXPECT_TRUE(windowed.calls.empty());
    EXPECT_EQ(windowed.allowed_questions, 0);
    // Silhouettes go through the cache even for windowed groups.
    auto s = style_mask_for_render(&windowed, g, StyleMaskKind::group_silhouette, 0, full, full, window, full,
                                   std::nullopt, build);
    EXPECT_EQ(s.second, full);
    // Both calls belong to the silhouette, a fetch that misses and a store, because the log was
    // still empty after the inner glow.
    EXPECT_EQ(windowed.calls.size(), 2u);
    // Without a provider a group's mask covers its full domain.
    auto bare =
        style_mask_for_render(nullptr, g, StyleMaskKind::inner_glow, 0, full, full, window, full, std::nullopt, build);
    // A plain layer without a provider gets the window instead, so the two kinds of layer must not
    // share one default.
    EXPECT_EQ(bare.second, full);
}

TEST(StyleMaskForRender, AFailedBuildStoresAnEmptyEntryBeforeTheErrorLeaves) {
    const Layer layer = rgba_layer(2, {0, 0, 4, 4}, 255);
    RecordingProvider provider;
    const Rect r{0, 0, 4, 4};
    EXPECT_THROW((void)style_mask_for_render(&provider, layer, StyleMaskKind::satin, 0, r, r, r, r, std::nullopt,
                                             [](Rect) -> StyleMaskEntry { throw std::runtime_error("no memory"); }),
                 std::runtime_error);
    // The throwing build still leaves a fetch and a store behind. The store carries a null entry,
    // so the provider hears that this mask will not come, and the error reaches the caller
    // unchanged.
    ASSERT_EQ(provider.calls.size(), 2u);
    EXPECT_EQ(provider.calls[1].op, 's');
    EXPECT_FALSE(provider.calls[1].entry);
}

TEST(LayerMatteStrengths, WindowsShiftIntoTheCachedDomain) {
    // Two components: an opaque 2×1 run and a faint pixel attached to it, and
    // a lone faint pixel; the faint attached one radiates at full strength.
    PixelBuffer p(6, 1, PixelFormat::rgba8());
    // The 51 touches the opaque run and is raised to 1, while the 102 stands between clear pixels
    // and keeps 102 / 255 = 0.4.
    const std::uint8_t alphas[6] = {255, 255, 51, 0, 102, 0};
    for (int x = 0; x < 6; ++x) {
        p.pixel(x, 0)[3] = alphas[x];
    }
    // The buffer is copied here, not moved, because the calls below pass p again as the pixels to
    // read.
    Layer layer(3, "matte", p);
    layer.set_bounds({0, 0, 6, 1});
    const Rect bounds{0, 0, 6, 1};
    const Rect domain{0, 0, 6, 1};
    RecordingProvider provider;
    // The last two arguments shift window pixels into the domain, −3 + 5 = 2 for the first one.
    // Without the shift three of the four window pixels would miss the domain and read 0.
    const std::vector<float> shifted =
        layer_matte_strengths_for_window(&provider, layer, p, bounds, domain, std::nullopt, {-3, 0, 4, 1}, 5, 0);
    // Window pixels -3..0 sample 2..5.
    ASSERT_EQ(shifted.size(), 4u);
    EXPECT_FLOAT_EQ(shifted[0], 1.0f);
    EXPECT_FLOAT_EQ(shifted[1], 0.0f);
    EXPECT_NEAR(shifted[2], 0.4f, 1e-6f);
    EXPECT_FLOAT_EQ(shifted[3], 0.0f);
    ASSERT_EQ(provider.calls.size(), 2u);
    EXPECT_EQ(provider.calls[0].kind, StyleMaskKind::layer_matte);
    EXPECT_EQ(provider.calls[1].op, 's');
    // Partly outside the domain: zeros there.
    const std::vector<float> outside =
        layer_matte_strengths_for_window(nullptr, layer, p, bounds, domain, std::nullopt, {4, 0, 4, 1}, 0, 0);
    // Pixel 4 is the lone 102 and pixel 5 is clear; 6 and 7 lie past the six-pixel domain and are
    // filled with 0, so the result keeps the window's size.
    EXPECT_EQ(outside, (std::vector<float>{0.4f, 0.0f, 0.0f, 0.0f}));
    // Empty answers: a window covering the domain, an empty window, a group.
    EXPECT_TRUE(layer_matte_strengths_for_window(nullptr, layer, p, bounds, domain, std::nullopt, {-1, 0, 8, 1}, 0, 0)
                    .empty());
    EXPECT_TRUE(
        layer_matte_strengths_for_window(nullptr, layer, p, bounds, domain, std::nullopt, {0, 0, 0, 0}, 0, 0).empty());
    // The group gets the same usable pixels and a valid window, so it is the layer kind alone that
    // makes the answer empty.
    const Layer g(4, "group", LayerKind::group);
    EXPECT_TRUE(
        layer_matte_strengths_for_window(nullptr, g, p, bounds, domain, std::nullopt, {0, 0, 2, 1}, 0, 0).empty());
}

Layer silhouette_group() {
    Layer g(10, "group", LayerKind::group);
    // The opaque child covers x 0 and 1. The tests render a rectangle three pixels wide, so pixel
    // 2 stays clear and shows what was not painted.
    g.add_child(rgba_layer(11, {0, 0, 2, 1}, 255));
    return g;
}

TEST(GroupSilhouette, CachedThroughTheProviderAndPatchedFromABase) {
    const Layer g = silhouette_group();
    const Rect r{0, 0, 3, 1};
    RecordingProvider provider;
    const PixelBuffer fresh = group_silhouette_for_render<RgbColor>(g, r, nullptr, false, &provider, nullptr,
                                                                    DeepDomain::display);
    EXPECT_EQ(fresh.pixel(0, 0)[3], 255);
    EXPECT_EQ(fresh.pixel(2, 0)[3], 0);
    ASSERT_EQ(provider.calls.size(), 2u);
    EXPECT_EQ(provider.calls[0].kind, StyleMaskKind::group_silhouette);
    EXPECT_TRUE(provider.calls[1].entry);

    // A base with a dirty rectangle is patched only there; one outside R is skipped.
    PixelBuffer stale(3, 1, PixelFormat::rgba8());
    // The group cannot produce 77, as its child is opaque and ends before x 2. Finding the value
    // again proves that the pixel was taken over from the base.
    stale.pixel(2, 0)[3] = 77;
    RecordingProvider patching;
    patching.base = StyleMaskProvider::GroupSilhouetteBase{stale, {Rect{0, 0, 1, 1}, Rect{50, 50, 2, 2}}};
    const PixelBuffer patched = group_silhouette_for_render<RgbColor>(g, r, nullptr, false, &patching, nullptr,
                                                                      DeepDomain::display);
    EXPECT_EQ(patched.pixel(0, 0)[3], 255);
    // A full render would give 255 here. The 0 comes from the stale base, because pixel 1 lies
    // outside the dirty rectangle.
    EXPECT_EQ(patched.pixel(1, 0)[3], 0);
    EXPECT_EQ(patched.pixel(2, 0)[3], 77);
    EXPECT_EQ(stale.pixel(0, 0)[3], 0);  // the provider's copy stays untouched

    // A base of another size is ignored.
    RecordingProvider wrong;
    // Two pixels wide where the rectangle has three, and with no dirty rectangles: if it were
    // used, pixel 1 would stay at 0 and not become 255.
    wrong.base = StyleMaskProvider::GroupSilhouetteBase{PixelBuffer(2, 1, PixelFormat::rgba8()), {}};
    const PixelBuffer whole =
        group_silhouette_for_render<RgbColor>(g, r, nullptr, false, &wrong, nullptr, DeepDomain::display);
    EXPECT_EQ(whole.pixel(1, 0)[3], 255);
}

TEST(GroupSilhouette, OverridesKeepTheProviderOut) {
    const Layer g = silhouette_group();
    RecordingProvider provider;
    LayerBoundsOverrides overrides;
    LayerBoundsOverride moved_layer;
    moved_layer.layer_id = 11;
    // The override shifts the child by one pixel for this call alone; the layer in the tree keeps
    // its bounds.
    moved_layer.bounds = Rect{1, 0, 2, 1};
    overrides.push_back(moved_layer);
    const PixelBuffer moved = group_silhouette_for_render<RgbColor>(g, {0, 0, 3, 1}, &overrides, false, &provider,
                                                                    nullptr, DeepDomain::display);
    EXPECT_EQ(moved.width(), 3);
    // A silhouette with overrides shows the child where the tree does not have it. Storing it
    // would hand the wrong picture to later renders, and a cached one or a base would ignore the
    // move, so the provider must not be asked at all.
    EXPECT_TRUE(provider.calls.empty());
    EXPECT_EQ(provider.base_questions, 0);
}

}  // namespace
}  // namespace velmor::render_detail
