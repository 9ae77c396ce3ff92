/*
 * Checks that the lookup gives a kind name for two placeholder keys and a null pointer for keys it
 * does not handle.
 */
#include "formats/psd/core_services_p.h"

#include "core/model/layer.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmor::psd::detail {
namespace {

TEST(PsdCoreServices, PlaceholderKinds) {
    EXPECT_STREQ(photoshop_placeholder_adjustment_kind("grnA"), "grain");
    EXPECT_STREQ(photoshop_placeholder_adjustment_kind("selc"), "selective_color");
    EXPECT_EQ(photoshop_placeholder_adjustment_kind("levl"), nullptr);
    // Five characters: a longer key is not cut to four.
    EXPECT_EQ(photoshop_placeholder_adjustment_kind("clrdx"), nullptr);
}

}  // namespace
}  // namespace velmor::psd::detail
