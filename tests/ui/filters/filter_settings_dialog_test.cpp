// The filter settings dialog run at the real window: its names, the Preview
// box and its preference, one or two columns, blending, Reset, OK, Cancel,
// the throttled previews, the preview pane's proxy and overlays, selection
// changes, and an unattended window.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <memory>
#include <vector>

#include "support/dialog_child.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "ui/filters/filter_dialog_preview_pane.h"
#include "ui/filters/filter_settings_dialog.h"
#include "ui/filters/zoomable_image_preview.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::dialog_child;
using test::WindowHarness;

// Drives request_filter_settings through a live window and checks both what the open dialog shows
// and what the call hands back. A test gives DialogAnswerer a callback under the dialog's object
// name and then makes the call, which returns after the callback has closed the dialog.
// Expectations inside the callback therefore run in the middle of the call, while those below it
// judge the returned invocation, the caller's blending settings and the stored preference. The
// callback has to be registered first, since nothing else would close the dialog.
const QString kDialog = QStringLiteral("velmorFilterDialog");

// The index runs through label, object name and key alike. The dialog's spin box is found as the
// object name plus "Spin", so index 0 gives filterValue0Spin, and its value comes back in the
// invocation under value_0.
FilterControlDescription integer_control(int index) {
    FilterControlDescription control;
    control.label = QStringLiteral("Value %1").arg(index);
    control.object_name = QStringLiteral("filterValue%1").arg(index);
    control.key = "value_" + std::to_string(index);
    control.kind = 0;
    control.int_minimum = 0;
    control.int_maximum = 100;
    control.int_default = 10;
    control.default_value = std::int64_t{10};
    control.minimum = 0;
    control.maximum = 100;
    control.step = 1;
    return control;
}

// Controls count from 0, so description_with(2) holds value_0 and value_1. The id and schema
// version set here have to come back in the result even when the invocation passed in names no
// filter.
FilterDialogDescription description_with(int controls) {
    FilterDialogDescription description;
    description.filter_id = QStringLiteral("velmor.filters.probe");
    description.title = QStringLiteral("Probe");
    description.schema_version = 3;
    for (int i = 0; i < controls; ++i) {
        description.controls.push_back(integer_control(i));
    }
    return description;
}

// Keeps the pixels and the preview source that points at them together. The registry is held by
// address, so both the registry and this object have to outlive the dialog call that gets the
// source.
struct Source {
    Source(const FilterRegistry& registry, int width, int height)
        : shared(std::make_shared<const PixelBuffer>(test::noise_rgba8(width, height, 12345))) {
        source.pixels = shared.get();
        source.area = {0, 0, width, height};
        source.registry = &registry;
        source.shared_pixels = shared;
    }
    // Declared ahead of source, so it is built before the constructor body takes its raw pointer
    // and destroyed after the source that holds that pointer.
    std::shared_ptr<const PixelBuffer> shared;
    FilterDialogPreviewSource source;
};

// Two dialogs run in turn, and the second depends on the first: unchecking the Preview box stores
// false, the second dialog must open unchecked because of it, and checking the box there stores
// true again.
TEST(FilterSettingsDialog, NamesPreviewPreferenceAndOk) {
    WindowHarness harness;
    DialogAnswerer answers;
    std::vector<FilterPreviewSettings> previews;
    // A failed ASSERT inside the callback leaves just the callback, so this flag, set after its
    // last assertion, tells the test body whether the checks ran through.
    bool checked_names = false;
    answers.expect(kDialog, [&](QWidget& dialog) {
        EXPECT_EQ(dialog.property("velmor.filterIdentifier").toString(), QStringLiteral("velmor.filters.probe"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Probe"));
        // The description has no credit and no About entry, and the call passes a null blending
        // pointer, so none of these three widgets may exist.
        EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("filterDialogCreditLabel")), nullptr);
        EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("filterDialogAboutButton")), nullptr);
        EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("smartFilterBlendModeCombo")), nullptr);
        auto& check = dialog_child<QCheckBox>(dialog, "filterPreviewCheck");
        EXPECT_TRUE(check.isChecked());
        // The first preview arrives once the dialog shows.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !previews.empty(); }));
        check.click();
        EXPECT_EQ(harness.setting(QStringLiteral("filters/dialogPreview")), QVariant(false));
        EXPECT_TRUE(harness.settings_bytes().contains("[filters]\ndialogPreview=false"));
        // One preview came on showing and one more from the click. The second carries
        // preview_enabled false, which tells the receiver that the preview was switched off.
        ASSERT_EQ(previews.size(), 2U);
        EXPECT_FALSE(previews.back().preview_enabled);
        // Changes while off send nothing.
        dialog_child<QSpinBox>(dialog, "filterValue0Spin").setValue(42);
        // Gives a throttled preview time to arrive; counting straight after setValue would pass
        // even if one were on its way.
        QTest::qWait(80);
        EXPECT_EQ(previews.size(), 2U);
        checked_names = true;
        dialog_child<QDialogButtonBox>(dialog, "").button(QDialogButtonBox::Ok)->click();
    });
    FilterInvocation initial;  // an empty id takes the dialog description's
    const std::optional<FilterInvocation> chosen = request_filter_settings(
        &harness.window(), description_with(2), [&](const FilterPreviewSettings& s) { previews.push_back(s); }, initial,
        nullptr, nullptr, {}, nullptr);
    EXPECT_TRUE(checked_names);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->filter_id, "velmor.filters.probe");
    EXPECT_EQ(chosen->schema_version, 3U);
    EXPECT_EQ(chosen->parameters.at("value_0"), FilterParameterValue(std::int64_t{42}));
    EXPECT_TRUE(previews.front().preview_enabled);

    // Opened with the preview off, nothing is sent until it is turned on.
    previews.clear();
    answers.expect(kDialog, [&](QWidget& dialog) {
        auto& check = dialog_child<QCheckBox>(dialog, "filterPreviewCheck");
        EXPECT_FALSE(check.isChecked());
        QTest::qWait(60);
        EXPECT_TRUE(previews.empty());
        check.click();
        EXPECT_EQ(previews.size(), 1U);
        EXPECT_TRUE(previews.back().preview_enabled);
        dialog_child<QDialogButtonBox>(dialog, "").button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_FALSE(request_filter_settings(
                     &harness.window(), description_with(2),
                     [&](const FilterPreviewSettings& s) { previews.push_back(s); }, initial, nullptr, nullptr, {},
                     nullptr)
                     .has_value());
    // Cancel dropped the filter settings but not the preference, which stays as the last click
    // left it.
    EXPECT_EQ(harness.setting(QStringLiteral("filters/dialogPreview")), QVariant(true));
}

TEST(FilterSettingsDialog, ElevenControlsOneColumnTwelveTwo) {
    WindowHarness harness;
    const FilterRegistry& registry = harness.window().filter_registry();
    Source source(registry, 400, 300);
    for (const int controls : {11, 12}) {
        DialogAnswerer answers;
        answers.expect(kDialog, [&](QWidget& dialog) {
            auto& preview = dialog_child<ZoomableImagePreview>(dialog, "filterDialogPreview");
            auto& first = dialog_child<QSpinBox>(dialog, "filterValue0Spin");
            // Both corners are mapped into the dialog's coordinates, because pos() counts from a
            // widget's own parent and the two need not share one.
            const QPoint preview_at = preview.mapTo(&dialog, QPoint(0, 0));
            const QPoint control_at = first.mapTo(&dialog, QPoint(0, 0));
            if (controls == 12) {
                EXPECT_EQ(preview.minimumWidth(), 300);
                EXPECT_LT(preview_at.x() + preview.width(), control_at.x()) << "preview left of the controls";
            } else {
                EXPECT_EQ(preview.minimumWidth(), 380);
                EXPECT_LT(preview_at.y() + preview.height(), control_at.y()) << "preview above the controls";
            }
            static_cast<QDialog&>(dialog).reject();
        });
        EXPECT_FALSE(request_filter_settings(&harness.window(), description_with(controls), {}, FilterInvocation{},
                                             &source.source, nullptr, {}, nullptr)
                         .has_value());
        // An empty result alone would also come from a dialog that never opened; this proves that
        // the callback with the layout checks ran.
        EXPECT_TRUE(answers.all_answered());
    }
}

// The blending settings are both input and output of the call. Two runs share one object: Cancel
// must leave it alone, so the second run starts from the same odd values and OK then overwrites
// them.
TEST(FilterSettingsDialog, BlendingOpacityResetAndCancel) {
    WindowHarness harness;
    SmartFilterBlendingSettings blending;
    blending.blend_mode = 999;  // not listed: normal
    blending.opacity = 1.7;
    std::vector<FilterPreviewSettings> previews;
    DialogAnswerer answers;
    answers.expect(kDialog, [&](QWidget& dialog) {
        auto& spin = dialog_child<QDoubleSpinBox>(dialog, "smartFilterOpacitySpin");
        auto& slider = dialog_child<QSlider>(dialog, "smartFilterOpacitySlider");
        auto& mode = dialog_child<QComboBox>(dialog, "smartFilterBlendModeCombo");
        // The stored opacity is a fraction and the widgets show percent: 1.7 would be 170 and is
        // held at 100. The unlisted mode 999 selects the entry whose data is 1.
        EXPECT_EQ(spin.value(), 100.0);
        EXPECT_EQ(spin.text(), QStringLiteral("100%"));
        EXPECT_EQ(slider.value(), 100);
        EXPECT_EQ(mode.currentData().toInt(), 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !previews.empty(); }));
        // A quick slider sweep: few previews, the last one at full opacity.
        const std::size_t before = previews.size();
        // The slider starts at 100, so the loop makes 101 changes. It doesn't return to the event
        // loop, so no timer can fire in between, and the changes have to collapse into at most two
        // previews.
        for (int v = 0; v <= 100; ++v) {
            slider.setValue(v);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return previews.size() > before; }));
        QTest::qWait(60);
        EXPECT_LE(previews.size(), before + 2);
        ASSERT_TRUE(previews.back().blending.has_value());
        EXPECT_DOUBLE_EQ(previews.back().blending->opacity, 1.0);
        spin.setValue(30);
        mode.setCurrentIndex(mode.findData(2));
        dialog_child<QDialogButtonBox>(dialog, "").button(QDialogButtonBox::Reset)->click();
        EXPECT_EQ(spin.value(), 100.0);
        EXPECT_EQ(mode.currentData().toInt(), 1);
        EXPECT_EQ(dialog_child<QSpinBox>(dialog, "filterValue0Spin").value(), 10);
        // Moves the opacity away from its reset value, so that a Cancel which wrote the settings
        // would leave 0.4 behind instead of 1.7.
        spin.setValue(40);
        dialog_child<QDialogButtonBox>(dialog, "").button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_FALSE(request_filter_settings(
                     &harness.window(), description_with(1),
                     [&](const FilterPreviewSettings& s) { previews.push_back(s); }, FilterInvocation{}, nullptr,
                     &blending, {}, nullptr)
                     .has_value());
    EXPECT_EQ(blending.blend_mode, 999);
    EXPECT_DOUBLE_EQ(blending.opacity, 1.7);

    answers.expect(kDialog, [&](QWidget& dialog) {
        dialog_child<QDoubleSpinBox>(dialog, "smartFilterOpacitySpin").setValue(25);
        auto& mode = dialog_child<QComboBox>(dialog, "smartFilterBlendModeCombo");
        mode.setCurrentIndex(mode.findData(2));
        dialog_child<QDialogButtonBox>(dialog, "").button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(request_filter_settings(&harness.window(), description_with(1), {}, FilterInvocation{}, nullptr,
                                        &blending, {}, nullptr)
                    .has_value());
    EXPECT_EQ(blending.blend_mode, 2);
    EXPECT_DOUBLE_EQ(blending.opacity, 0.25);
}

TEST(FilterSettingsDialog, NoticeCreditAndAbout) {
    WindowHarness harness;
    FilterDialogDescription description = description_with(1);
    description.credit = QStringLiteral("Made by a library");
    description.about_label = QStringLiteral("About...");
    int about_runs = 0;
    description.about = [&](QWidget* parent) {
        EXPECT_EQ(parent->objectName(), kDialog);
        ++about_runs;
    };
    DialogAnswerer answers;
    answers.expect(kDialog, [&](QWidget& dialog) {
        auto& notice = dialog_child<QLabel>(dialog, "filterDialogNotice");
        // isHidden tells whether the label itself was hidden, where isVisible would also depend on
        // the windows around it.
        EXPECT_TRUE(notice.isHidden());
        dialog_child<QSpinBox>(dialog, "filterValue0Spin").setValue(80);
        EXPECT_FALSE(notice.isHidden());
        EXPECT_EQ(notice.text(), QStringLiteral("Too high"));
        EXPECT_EQ(dialog_child<QLabel>(dialog, "filterDialogCreditLabel").text(), QStringLiteral("Made by a library"));
        dialog_child<QPushButton>(dialog, "filterDialogAboutButton").click();
        EXPECT_EQ(about_runs, 1);
        static_cast<QDialog&>(dialog).reject();
    });
    // Looks the key up before reading it, because an invocation may lack value_0. std::get throws
    // if the parameter holds another type than std::int64_t.
    const auto notice = [](const FilterInvocation& invocation) {
        const auto found = invocation.parameters.find("value_0");
        return found != invocation.parameters.end() && std::get<std::int64_t>(found->second) > 50
                   ? QStringLiteral("Too high")
                   : QString();
    };
    EXPECT_FALSE(request_filter_settings(&harness.window(), description, {}, FilterInvocation{}, nullptr, nullptr,
                                         notice, nullptr));
}

// No answer is registered here. An unattended window has to return without a result by itself; a
// dialog that opened would wait for a click nobody makes.
TEST(FilterSettingsDialog, AnUnattendedWindowAnswersNothingAndPreviewsNothing) {
    WindowHarness harness(true, true);
    harness.run_control()->active = true;
    harness.run_control()->unattended = true;
    const FilterRegistry& registry = harness.window().filter_registry();
    Source source(registry, 64, 64);
    int previews = 0;
    FilterDialogSelectionLink link;
    EXPECT_FALSE(request_filter_settings(
                     &harness.window(), description_with(3), [&](const FilterPreviewSettings&) { ++previews; },
                     FilterInvocation{}, &source.source, nullptr, {}, &link)
                     .has_value());
    QTest::qWait(60);
    EXPECT_EQ(previews, 0);
    EXPECT_FALSE(link.on_selection_changed);
    EXPECT_EQ(DialogAnswerer::find_visible(kDialog), nullptr);
}

// 4000 x 3000 shrinks to a 640 x 480 proxy, a factor of 6.25 both ways, while logical_size keeps
// the layer's own size.
TEST(FilterSettingsDialog, TheProxyOfALargeLayerAndItsRenders) {
    WindowHarness harness;
    const FilterRegistry& registry = harness.window().filter_registry();
    const FilterDefinition* blur = registry.find("velmor.filters.gaussian_blur");
    ASSERT_NE(blur, nullptr);
    Source source(registry, 4000, 3000);
    FilterDialogSelectionLink link;
    DialogAnswerer answers;
    answers.expect(kDialog, [&](QWidget& dialog) {
        auto& preview = dialog_child<ZoomableImagePreview>(dialog, "filterDialogPreview");
        EXPECT_EQ(preview.image().size(), QSize(640, 480));
        EXPECT_EQ(preview.logical_size(), QSize(4000, 3000));
        // Empty on opening: the pane shows its proxy at once, and the filter id appears here when
        // a finished render is delivered.
        EXPECT_EQ(preview.property("filterDialogRenderedFilterId").toString(), QString());
        EXPECT_TRUE(preview.property("filterDialogDetailRect").isValid()) << "a detail view";
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return preview.property("filterDialogRenderedFilterId").toString() == blur->id.c_str(); }, 10000));
        // A new selection re-renders without reopening.
        const QImage before = preview.image();
        FilterSelection selection;
        // Covers the left half of the layer in its full-size coordinates, 2000 of 4000 columns,
        // not in those of the proxy.
        selection.region = QRegion(0, 0, 2000, 3000);
        ASSERT_TRUE(link.on_selection_changed);
        link.on_selection_changed(selection);
        EXPECT_TRUE(QTest::qWaitFor([&] { return preview.image() != before; }, 10000));
        // The right half is outside the selection: unfiltered proxy pixels.
        static_cast<QDialog&>(dialog).accept();
    });
    const FilterInvocation defaults = registry.default_invocation(blur->id, {0, 0, 0}, {255, 255, 255});
    EXPECT_TRUE(request_filter_settings(&harness.window(), filter_dialog_description_for(*blur), {}, defaults,
                                        &source.source, nullptr, {}, &link)
                    .has_value());
    // The dialog installed its handler in link while it was open and takes it out on closing, so a
    // later selection change can't call into a dialog that is gone.
    EXPECT_FALSE(link.on_selection_changed);
    EXPECT_TRUE(answers.all_answered());
}

// 400 x 300 is smaller than the large layer's 640 x 480 proxy, so nothing is scaled: image and
// logical size agree, and no detail rectangle is set.
TEST(FilterSettingsDialog, ASmallLayerIsItsOwnProxyWithoutADetailView) {
    WindowHarness harness;
    const FilterRegistry& registry = harness.window().filter_registry();
    const FilterDefinition* blur = registry.find("velmor.filters.gaussian_blur");
    Source source(registry, 400, 300);
    DialogAnswerer answers;
    answers.expect(kDialog, [&](QWidget& dialog) {
        auto& preview = dialog_child<ZoomableImagePreview>(dialog, "filterDialogPreview");
        EXPECT_EQ(preview.image().size(), QSize(400, 300));
        EXPECT_EQ(preview.logical_size(), QSize(400, 300));
        EXPECT_FALSE(preview.property("filterDialogDetailRect").isValid());
        static_cast<QDialog&>(dialog).reject();
    });
    (void)request_filter_settings(&harness.window(), filter_dialog_description_for(*blur), {},
                                  registry.default_invocation(blur->id, {0, 0, 0}, {0, 0, 0}), &source.source, nullptr,
                                  {}, nullptr);
    EXPECT_TRUE(answers.all_answered());
}

TEST(FilterSettingsDialog, AProxyJobWithoutAThreadLeavesTheQueueFree) {
    WindowHarness harness;
    const FilterRegistry& registry = harness.window().filter_registry();
    const FilterDefinition* blur = registry.find("velmor.filters.gaussian_blur");
    Source source(registry, 300, 200);
    // The first render finds no thread; the next change renders all the same.
    fail_tracked_worker_starts_for_testing(1);
    DialogAnswerer answers;
    answers.expect(kDialog, [&](QWidget& dialog) {
        auto& preview = dialog_child<ZoomableImagePreview>(dialog, "filterDialogPreview");
        QTest::qWait(100);
        EXPECT_EQ(preview.property("filterDialogRenderedFilterId").toString(), QString());
        fail_tracked_worker_starts_for_testing(0);
        // A new radius asks for another render. Were the failed job still counted as running, this
        // request would wait behind it and the ten seconds would run out.
        dialog_child<QDoubleSpinBox>(dialog, "filterRadiusSpin").setValue(5.0);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return preview.property("filterDialogRenderedFilterId").toString() == blur->id.c_str(); }, 10000));
        static_cast<QDialog&>(dialog).reject();
    });
    (void)request_filter_settings(&harness.window(), filter_dialog_description_for(*blur), {},
                                  registry.default_invocation(blur->id, {0, 0, 0}, {0, 0, 0}), &source.source, nullptr,
                                  {}, nullptr);
    // Repeated outside the callback in case the callback didn't get that far; the count outlasts
    // this test and would make workers fail in later ones.
    fail_tracked_worker_starts_for_testing(0);
    EXPECT_TRUE(answers.all_answered());
}

TEST(FilterSettingsDialog, ProxyRectanglesMapToTheSource) {
    EXPECT_EQ(map_proxy_rect_to_source({0, 0, 640, 480}, 640, 480, 4000, 3000), (Rect{0, 0, 4000, 3000}));
    // The factor is 6.25: -4 becomes -25, 648 becomes 4050 and 488 becomes 3050. A rectangle
    // reaching past the proxy stays past the source; nothing is clipped to it.
    EXPECT_EQ(map_proxy_rect_to_source({-4, -4, 648, 488}, 640, 480, 4000, 3000), (Rect{-25, -25, 4050, 3050}));
    EXPECT_EQ(map_proxy_rect_to_source({3, 5, 10, 10}, 400, 300, 400, 300), (Rect{3, 5, 10, 10}));
    // A width of 0 would scale to 0, but one pixel is kept.
    EXPECT_EQ(map_proxy_rect_to_source({0, 0, 0, 1}, 640, 480, 4000, 3000).width, 1);
}

}  // namespace
}  // namespace velmor::ui
