#include "formats/psd/core_services_p.h"

#include "core/model/layer.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmor::psd::detail {
namespace {

TEST(PsdCoreServices, CompoundVectorGroupMarks) {
    Layer group(1, "g", LayerKind::group);
    UnknownPsdBlock foreign;
    foreign.key = "vvcl";
    foreign.payload = {1, 2, 3};
    group.unknown_psd_blocks().push_back(foreign);
    EXPECT_EQ(compound_vector_group_kind(group), CompoundVectorGroupKind::none);  // not the mark's payload

    for (const CompoundVectorGroupKind kind :
         {CompoundVectorGroupKind::compound_layer, CompoundVectorGroupKind::fill_opacity,
          CompoundVectorGroupKind::open_path_strokes, CompoundVectorGroupKind::clipped_shapes,
          CompoundVectorGroupKind::none}) {
        set_compound_vector_group_kind(group, kind);
        EXPECT_EQ(compound_vector_group_kind(group), kind);
    }
    EXPECT_TRUE(group.unknown_psd_blocks().empty());  // the setter removed the foreign block too
    EXPECT_TRUE(group.metadata().empty());

    set_compound_vector_group_kind(group, CompoundVectorGroupKind::compound_layer);
    ASSERT_EQ(group.unknown_psd_blocks().size(), 1u);
    EXPECT_EQ(group.unknown_psd_blocks()[0].payload, (std::vector<std::uint8_t>{'V', 'V', 'C', 'L', 0, 0, 0, 1}));

    Layer pixel(2, "p", PixelBuffer(1, 1, PixelFormat::rgba8()));
    set_compound_vector_group_kind(pixel, CompoundVectorGroupKind::clipped_shapes);
    EXPECT_EQ(compound_vector_group_kind(pixel), CompoundVectorGroupKind::none);
}

TEST(PsdCoreServices, PlaceholderKinds) {
    EXPECT_STREQ(photoshop_placeholder_adjustment_kind("grnA"), "grain");
    EXPECT_STREQ(photoshop_placeholder_adjustment_kind("selc"), "selective_color");
    EXPECT_EQ(photoshop_placeholder_adjustment_kind("levl"), nullptr);
    EXPECT_EQ(photoshop_placeholder_adjustment_kind("clrdx"), nullptr);
}

TEST(PsdCoreServices, StarShaping) {
    LiveShapeParams params;
    params.kind = LiveShapeKind::polygon;
    params.star_inset = 1;
    EXPECT_FALSE(live_polygon_star_shaping_active(params));
    params.left_curve = -5;
    EXPECT_TRUE(live_polygon_star_shaping_active(params));
    params.star_inset = 0;
    EXPECT_FALSE(live_polygon_star_shaping_active(params));
    params.star_inset = 2;
    params.kind = LiveShapeKind::rectangle;
    EXPECT_FALSE(live_polygon_star_shaping_active(params));

    params.left = 1;
    params.top = 2;
    params.right = 3;
    params.bottom = 4;
    populate_live_shape_box_corners(params);
    EXPECT_EQ(params.box_corners[1], (std::array<double, 2>{3, 2}));
    EXPECT_EQ(params.box_corners[3], (std::array<double, 2>{1, 4}));
}

}  // namespace
}  // namespace velmor::psd::detail
