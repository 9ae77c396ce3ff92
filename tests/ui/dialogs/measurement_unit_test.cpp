#include "ui/dialogs/measurement_unit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmor::ui {
namespace {

TEST(MeasurementUnit, InchConversionsAndUsableResolutions) {
    EXPECT_EQ(measurement_units_per_inch(MeasurementUnit::Centimeters), 2.54);
    EXPECT_EQ(measurement_units_per_inch(MeasurementUnit::Millimeters), 25.4);
    EXPECT_EQ(measurement_units_per_inch(MeasurementUnit::Points), 72.0);
    EXPECT_EQ(measurement_units_per_inch(MeasurementUnit::Inches), 1.0);
    EXPECT_EQ(measurement_units_per_inch(MeasurementUnit::Percent), 1.0);
    for (const double unusable : {0.0, -300.0, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(), 1e9}) {
        EXPECT_EQ(sanitized_document_ppi(unusable), 72.0) << unusable;
    }
    EXPECT_EQ(sanitized_document_ppi(300.0), 300.0);
}

TEST(MeasurementUnit, RulerStepsFollowTheOneTwoFiveSeries) {
    const struct {
        MeasurementUnit unit;
        double pixels_per_unit;
        double min_spacing;
        double step;
        int divisions;
    } cases[] = {
        {MeasurementUnit::Pixels, 1.0, 50.0, 50.0, 5},      // 1, 2, 5, 10, 20, 50
        {MeasurementUnit::Pixels, 8.0, 50.0, 10.0, 10},     // 8 px a pixel: 10 px spans 80
        {MeasurementUnit::Pixels, 200.0, 50.0, 1.0, 10},    // never below one pixel
        {MeasurementUnit::Inches, 300.0, 50.0, 0.2, 2},     // 0.2 in is 60 px
        {MeasurementUnit::Centimeters, 10.0, 50.0, 5.0, 5},
        {MeasurementUnit::Inches, 0.0, 50.0, 1.0, 10},      // no scale: one unit
    };
    for (const auto& c : cases) {
        const RulerTickSteps steps = ruler_tick_steps(c.unit, c.pixels_per_unit, c.min_spacing);
        EXPECT_NEAR(steps.major_step, c.step, 1e-12) << c.pixels_per_unit;
        EXPECT_EQ(steps.divisions, c.divisions) << c.pixels_per_unit;
    }
}

}  // namespace
}  // namespace velmor::ui
