/*
 * Checks the helpers that filters and recipes share: progress reporting, the union of bounds, and
 * the display texts. A recording listener collects the reports, so the tests can compare what a
 * phase or a direct report passes on. Tables of cases concentrate on clamping and on values at the
 * edge of the int range.
 */
#include "filters/filter_progress.h"
#include "filters/filter_types.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace velmor {
namespace {

// The defaulted comparison lets whole reports be compared at once, stage included.
struct Report {
    int done;
    int total;
    FilterProgressStage stage;
    friend bool operator==(const Report&, const Report&) = default;
};

// The listener appends to the caller's vector by reference, so the vector must outlive it.
// `answer` is what it returns to every report: true to go on, false to cancel.
FilterProgress recording(std::vector<Report>& reports, bool answer = true) {
    return FilterProgress{[&reports, answer](int done, int total, FilterProgressStage stage) {
        reports.push_back({done, total, stage});
        return answer;
    }};
}

// A phase has 1000 units, so the outer position is index × 1000 + done × 1000 / total, rounded
// down, out of count × 1000. For phase 1 of 3 at 50/200 that is 1000 + 250 = 1250 of 3000. With
// 3000000 phases only 715 units each fit into an int, and with INT_MAX phases a single unit, so
// half a phase counts as 0.
TEST(FilterProgressPhase, MapsOnePhaseOntoTheOuterScale) {
    struct Case {
        int index;
        int count;
        int done;
        int total;
        Report expected;
    };
    const Case cases[] = {
        {1, 3, 50, 200, {1250, 3000, FilterProgressStage::Blurring}},
        {0, 0, 1, 2, {500, 1000, FilterProgressStage::Blurring}},           // no phases counts as one
        {5, 3, 0, 10, {2000, 3000, FilterProgressStage::Blurring}},         // index clamped into the last phase
        {5, 3, 10, 10, {3000, 3000, FilterProgressStage::Blurring}},
        {-4, 3, 10, 10, {1000, 3000, FilterProgressStage::Blurring}},
        {2, 3, 1, 0, {3000, 3000, FilterProgressStage::Blurring}},          // total 0 counts as 1
        {2, 3, -7, 100, {2000, 3000, FilterProgressStage::Blurring}},       // done below 0 counts as 0
        {0, 1, 2000000000, 2000000001, {999, 1000, FilterProgressStage::Blurring}},  // 64-bit product
        // Beyond 2147483 phases each phase gets ⌊INT_MAX / count⌋ units.
        {2147483, 2147483, 1, 1, {2147483000, 2147483000, FilterProgressStage::Blurring}},
        {2999999, 3000000, 1, 1, {3000000 * (INT_MAX / 3000000), 3000000 * (INT_MAX / 3000000),
                                  FilterProgressStage::Blurring}},
        {INT_MAX - 1, INT_MAX, 1, 2, {INT_MAX - 1, INT_MAX, FilterProgressStage::Blurring}},
    };
    for (const Case& c : cases) {
        std::vector<Report> reports;
        const FilterProgress outer = recording(reports);
        const FilterProgress phase = filter_progress_phase(&outer, c.index, c.count);
        // An assertion that stops the test, because the next line calls the callback. The size
        // check below guards reports[0] in the same way.
        ASSERT_TRUE(phase.callback);
        EXPECT_TRUE(phase.callback(c.done, c.total, FilterProgressStage::Blurring));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], c.expected) << c.index << " of " << c.count << ": " << c.done << "/" << c.total
                                          << " gave " << reports[0].done << "/" << reports[0].total;
    }
}

TEST(FilterProgressPhase, ForwardsTheAnswerAndIsEmptyWithoutListener) {
    std::vector<Report> reports;
    const FilterProgress refusing = recording(reports, false);
    const FilterProgress phase = filter_progress_phase(&refusing, 0, 2);
    EXPECT_FALSE(phase.callback(1, 2, FilterProgressStage::Filtering));  // the phase itself throws nothing

    // A missing listener and one without a callback are treated alike: the phase is empty too, so
    // callers need to test only its callback.
    EXPECT_FALSE(filter_progress_phase(nullptr, 0, 2).callback);
    const FilterProgress silent;
    EXPECT_FALSE(filter_progress_phase(&silent, 0, 2).callback);
}

TEST(ReportFilterProgress, ClampsAndThrowsOnRefusal) {
    EXPECT_NO_THROW(report_filter_progress(nullptr, 1, 2, FilterProgressStage::Filtering));
    const FilterProgress silent;
    EXPECT_NO_THROW(report_filter_progress(&silent, 1, 2, FilterProgressStage::Filtering));

    std::vector<Report> reports;
    const FilterProgress listener = recording(reports);
    // A total of 0 is raised to 1 and a negative position to 0, giving 0/1. In the next report 12
    // of 10 is cut to 10/10.
    report_filter_progress(&listener, -3, 0, FilterProgressStage::Pixelating);
    report_filter_progress(&listener, 12, 10, FilterProgressStage::Embossing);
    EXPECT_EQ(reports, (std::vector<Report>{{0, 1, FilterProgressStage::Pixelating},
                                            {10, 10, FilterProgressStage::Embossing}}));

    const FilterProgress refusing = recording(reports, false);
    try {
        report_filter_progress(&refusing, 0, 1, FilterProgressStage::Filtering);
        FAIL() << "a refused report must throw";
    } catch (const FilterCancelled& cancelled) {
        EXPECT_STREQ(cancelled.what(), "Filter cancelled");
    }
    // Code that catches std::runtime_error also catches a cancelled filter, so a handler that
    // treats cancelling differently has to come first.
    static_assert(std::is_base_of_v<std::runtime_error, FilterCancelled>);
}

TEST(CheckedUnionBounds, UnitesOrReportsOverflow) {
    struct Case {
        Rect a;
        Rect b;
        Rect expected;
    };
    // A rectangle whose width or height is not positive is empty and has no influence, however far
    // away it lies. In the fourth case x runs from -5 to 10 and y from 0 to 23, giving 15 × 23.
    // The last one ends exactly at INT_MAX, which is still allowed.
    const Case cases[] = {
        {{0, 0, 0, 0}, {5, 6, 7, 8}, {5, 6, 7, 8}},
        {{-2000000000, 2000000000, 0, 3}, {5, 6, 7, 8}, {5, 6, 7, 8}},  // an empty far one is ignored
        {{5, 6, 7, 8}, {100, 100, -1, 4}, {5, 6, 7, 8}},
        {{0, 0, 10, 10}, {-5, 20, 3, 3}, {-5, 0, 15, 23}},
        {{INT_MAX - 10, 0, 10, 1}, {0, 0, 1, 1}, {0, 0, INT_MAX, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checked_union_bounds(c.a, c.b, "m"), c.expected);
    }
    // The first two have an edge that is itself one past INT_MAX. In the other two every edge fits
    // but the distance does not: from -10 to INT_MAX - 5 is INT_MAX + 5.
    const std::tuple<Rect, Rect> overflowing[] = {
        {{INT_MAX - 10, 0, 11, 1}, {0, 0, 1, 1}},  // right edge beyond INT_MAX
        {{0, INT_MAX - 1, 1, 2}, {0, 0, 1, 1}},    // bottom edge
        {{-10, 0, 1, 1}, {INT_MAX - 10, 0, 5, 1}},  // width
        {{0, INT_MIN, 1, 1}, {0, 0, 1, 1}},         // height
    };
    for (const auto& [a, b] : overflowing) {
        try {
            (void)checked_union_bounds(a, b, "Filter result bounds overflow");
            FAIL() << "expected an overflow";
        } catch (const std::overflow_error& e) {
            // The text is the one the caller passed in, so different callers can name their own
            // operation.
            EXPECT_STREQ(e.what(), "Filter result bounds overflow");
        }
    }
}

// The tables use numbers, not names, so reordering either enumeration fails here. Values outside
// the known range fall back to a general text: 11 gives "Other", and stages 12 and -1 give the
// same text as stage 0.
TEST(FilterTexts, CategoriesAndStages) {
    const std::pair<int, std::string> categories[] = {
        {0, "Other"},   {1, "Adjustments"}, {2, "Photo Looks"}, {3, "Blur"},      {4, "Sharpen"}, {5, "Distort"},
        {6, "Noise"},   {7, "Pixelate"},    {8, "Stylize"},     {9, "Render"},    {10, "Artistic"}, {11, "Other"},
    };
    for (const auto& [value, text] : categories) {
        EXPECT_EQ(filter_category_text(static_cast<FilterCategory>(value)), text) << value;
    }
    const std::pair<int, std::string> stages[] = {
        {0, "Filtering pixels"},   {1, "Blurring pixels"},   {2, "Sharpening pixels"},  {3, "Detecting edges"},
        {4, "Distorting pixels"},  {5, "Twisting pixels"},   {6, "Embossing pixels"},   {7, "Generating clouds"},
        {8, "Pixelating blocks"},  {9, "Rendering halftone"}, {10, "Adding grain"},     {11, "Applying vignette"},
        {12, "Filtering pixels"},  {-1, "Filtering pixels"},
    };
    for (const auto& [value, text] : stages) {
        EXPECT_EQ(filter_progress_stage_text(static_cast<FilterProgressStage>(value)), text) << value;
    }
}

}  // namespace
}  // namespace velmor
