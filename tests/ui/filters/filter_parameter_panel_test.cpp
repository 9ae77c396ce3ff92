// The parameter form built from real filter descriptions of the registry, in
// a dialog of the real window: keys, ranges, edits reported once, pushes from
// outside reported never, the dial and waveform rows, rebuilds.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "filters/builtin/builtin_filter_registration.h"
#include "filters/filter_registry.h"
#include "support/window_harness.h"
#include "ui/filters/filter_angle_waveform_controls.h"
#include "ui/filters/filter_parameter_panel.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;
using Changes = FilterParameterPanel::Changes;

// The registry is filled once, on first use, and lives until the process ends, so the definition
// pointers that description_of takes from it stay valid in each test.
const FilterRegistry& registry() {
    static const FilterRegistry builtin = [] {
        FilterRegistry r;
        register_builtin_filters(r);
        return r;
    }();
    return builtin;
}

// An unknown id records a failure and yields an empty description, so the test carries on without
// a null dereference. ASSERT_NE cannot be used here because it returns without a value.
FilterDialogDescription description_of(const std::string& id) {
    const FilterDefinition* definition = registry().find(id);
    EXPECT_NE(definition, nullptr) << id;
    return definition != nullptr ? filter_dialog_description_for(*definition) : FilterDialogDescription{};
}

// Hosts a panel in a shown dialog and stores each callback call as one entry, so reports.size()
// counts the calls. The dialog is a direct member with a Qt parent: declare the probe after the
// harness, so that it is destroyed first and the window never tries to delete it.
struct PanelDialog {
    explicit PanelDialog(QWidget* parent) : dialog(parent) {
        auto* layout = new QVBoxLayout(&dialog);
        panel = new FilterParameterPanel(&dialog);
        layout->addWidget(panel);
        // Set before the first rebuild, so a report sent while the controls are being built would
        // be recorded too.
        panel->set_values_changed_callback([this](const Changes& changes) { reports.push_back(changes); });
        dialog.show();
        (void)QTest::qWaitForWindowExposed(&dialog);
    }
    // Gives null when no child has that name and type. A rebuild replaces the controls, so
    // pointers found earlier must be looked up again.
    template <typename T>
    T* find(const QString& name) const {
        return panel->findChild<T*>(name);
    }
    QDialog dialog;
    // Owned by the dialog through its Qt parent; this pointer only refers to it.
    FilterParameterPanel* panel = nullptr;
    std::vector<Changes> reports;
};

TEST(FilterParameterPanel, KeysAndDecimals) {
    FilterControlDescription description;
    // A leading "filter" is dropped, each later capital starts a new word with an underscore, and
    // all is lower-cased. Runs of capitals are not kept together, hence "h_d_r_level"; a name
    // without the prefix, such as "Radius", works as well.
    const std::pair<const char*, const char*> names[] = {
        {"filterBlockSize", "block_size"}, {"Radius", "radius"}, {"filterAngle", "angle"}, {"filterHDRLevel", "h_d_r_level"}};
    for (const auto& [object_name, key] : names) {
        description.object_name = QString::fromLatin1(object_name);
        EXPECT_EQ(FilterParameterPanel::stable_key(description), key);
    }
    // The object name left over from the loop would still give "h_d_r_level", so this shows that
    // an explicit key wins.
    description.key = "given";
    EXPECT_EQ(FilterParameterPanel::stable_key(description), "given");
    // The result is the number of decimals needed to write the step exactly: 0.25 needs two, 1.0
    // none. One third never ends, and its answer stops at six.
    const std::pair<double, int> decimals[] = {{0.25, 2}, {0.1, 1}, {1.0, 0}, {1.0 / 3.0, 6}, {0.01, 2}};
    for (const auto& [step, expected] : decimals) {
        EXPECT_EQ(FilterParameterPanel::step_decimals(step), expected) << step;
    }
}

TEST(FilterParameterPanel, BuiltFromRegistryFiltersReportsEditsOnly) {
    WindowHarness harness;
    PanelDialog probe(&harness.window());
    FilterInvocation start;
    // Differs from the filter's default of 4, so reading 9 below proves that the start values are
    // applied over the defaults.
    start.parameters["block_size"] = std::int64_t{9};
    probe.panel->rebuild(description_of("velmor.filters.pixelate"), start, {});
    EXPECT_TRUE(probe.reports.empty());
    auto* spin = probe.find<QSpinBox>("filterBlockSizeSpin");
    auto* slider = probe.find<QSlider>("filterBlockSizeSlider");
    ASSERT_NE(spin, nullptr);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(spin->value(), 9);
    EXPECT_EQ(spin->minimum(), 2);
    EXPECT_EQ(spin->maximum(), 200);
    // The slider also moves the spin box, so two widgets change, yet the edit must arrive as a
    // single report.
    slider->setValue(12);
    EXPECT_EQ(spin->value(), 12);
    ASSERT_EQ(probe.reports.size(), 1U);
    EXPECT_EQ(probe.reports[0], (Changes{{"block_size", std::int64_t{12}}}));
    FilterInvocation read;
    probe.panel->read_into(read);
    EXPECT_EQ(read.parameters.at("block_size"), FilterParameterValue(std::int64_t{12}));
    // Going from 12 back to 4 is a real change of value and counts as an edit, unlike a rebuild or
    // a sync.
    probe.panel->reset_to_defaults();
    EXPECT_EQ(spin->value(), 4);
    EXPECT_EQ(probe.reports.size(), 2U);
    probe.panel->reset_to_defaults();  // nothing changes: nothing reported
    EXPECT_EQ(probe.reports.size(), 2U);

    // A real control: slider over 0.1..100, spin box over the whole range.
    probe.panel->rebuild(description_of("velmor.filters.gaussian_blur"), {}, {});
    auto* radius = probe.find<QDoubleSpinBox>("filterRadiusSpin");
    ASSERT_NE(radius, nullptr);
    EXPECT_DOUBLE_EQ(radius->value(), 2.0);
    EXPECT_DOUBLE_EQ(radius->maximum(), 1000.0);
    // 500 lies beyond the slider's 100, so the slider stops at its end. That clamped position must
    // not be written back to the spin box, or the report would say 100 instead of 500.
    radius->setValue(500.0);
    EXPECT_EQ(probe.find<QSlider>("filterRadiusSlider")->value(), probe.find<QSlider>("filterRadiusSlider")->maximum());
    EXPECT_EQ(probe.reports.back(), (Changes{{"radius", 500.0}}));
}

TEST(FilterParameterPanel, SyncControlShowsTheSteppedValueWithoutReporting) {
    WindowHarness harness;
    PanelDialog probe(&harness.window());
    FilterDialogDescription description;
    FilterControlDescription control;
    control.object_name = QStringLiteral("filterAmount");
    control.key = "amount";
    // Kind 1 gets a double spin box paired with a slider, as the lookups below show.
    control.kind = 1;
    control.minimum = 0.0;
    control.maximum = 10.0;
    control.step = 0.5;
    control.default_value = 1.0;
    control.range_minimum = 0.0;
    control.range_maximum = 10.0;
    description.controls = {control};
    probe.panel->rebuild(description, {}, {});
    // The value snaps to the nearest step: 1.3 / 0.5 = 2.6, rounded to 3 steps, gives 1.5. The
    // call returns what the control now shows, not what was asked for.
    EXPECT_EQ(probe.panel->sync_control(control, 1.3), FilterParameterValue(1.5));
    EXPECT_DOUBLE_EQ(probe.find<QDoubleSpinBox>("filterAmountSpin")->value(), 1.5);
    // The slider counts steps from the minimum: (1.5 - 0.0) / 0.5 = 3.
    EXPECT_EQ(probe.find<QSlider>("filterAmountSlider")->value(), 3);
    EXPECT_EQ(probe.find<QDoubleSpinBox>("filterAmountSpin")->decimals(), 1);
    EXPECT_TRUE(probe.reports.empty());
    EXPECT_DOUBLE_EQ(probe.panel->control_numeric_value(control), 1.5);
    FilterControlDescription missing = control;
    missing.object_name = QStringLiteral("filterNone");
    // With no widget of that name, the answer is the control's default of 1.0, and the requested
    // 4.0 is ignored.
    EXPECT_EQ(probe.panel->sync_control(missing, 4.0), FilterParameterValue(1.0));
}

TEST(FilterParameterPanel, AngleDialDrivesTheSpinBoxAndSyncTurnsTheDial) {
    WindowHarness harness;
    PanelDialog probe(&harness.window());
    const FilterDialogDescription description = description_of("velmor.filters.twirl");
    probe.panel->rebuild(description, {}, {});
    FilterAngleDial* dial = probe.panel->angle_dial();
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->objectName(), QStringLiteral("filterAngleDial"));
    EXPECT_EQ(dial->minimum(), -720);
    EXPECT_EQ(dial->angle(), 180);
    // Finds a control by its presentation instead of its name; the result is null when the filter
    // has none, as the seed lookup at the end shows.
    const FilterControlDescription* angle = probe.panel->control_for(FilterParameterPresentation::Angle);
    ASSERT_NE(angle, nullptr);
    probe.panel->sync_control(*angle, 45.0);
    EXPECT_EQ(dial->angle(), 45);
    EXPECT_TRUE(probe.reports.empty());
    dial->setFocus();
    // One key press is one degree, 45 to 46. The dial passes it to the spin box, and although both
    // widgets change, only one report goes out.
    QTest::keyClick(dial, Qt::Key_Up);
    EXPECT_EQ(dial->angle(), 46);
    EXPECT_EQ(probe.find<QSpinBox>("filterAngleSpin")->value(), 46);
    ASSERT_EQ(probe.reports.size(), 1U);
    EXPECT_EQ(probe.reports[0], (Changes{{"angle", std::int64_t{46}}}));
    EXPECT_EQ(probe.panel->control_for(FilterParameterPresentation::Seed), nullptr);
}

TEST(FilterParameterPanel, WaveformReportsOneListOfThree) {
    WindowHarness harness;
    PanelDialog probe(&harness.window());
    probe.panel->rebuild(description_of("velmor.filters.wave"), {}, {});
    auto* wave = probe.find<FilterWaveformControl>("filterWaveformControl");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->values(), (FilterWaveformValues{12, 48, 0}));
    wave->setFocus();
    // Page Up adds 4 to the wavelength, 48 to 52. The report still carries all three values, so a
    // receiver gets the waveform as a whole.
    QTest::keyClick(wave, Qt::Key_PageUp);
    ASSERT_EQ(probe.reports.size(), 1U);
    EXPECT_EQ(probe.reports[0], (Changes{{"amplitude", std::int64_t{12}},
                                         {"wavelength", std::int64_t{52}},
                                         {"phase", std::int64_t{0}}}));
    EXPECT_EQ(probe.find<QSpinBox>("filterWavelengthSpin")->value(), 52);
    EXPECT_EQ(probe.find<QSlider>("filterWavelengthSlider")->value(), 52);
    // The opposite direction: an edit in a spin box must reach the waveform control as well.
    probe.find<QSpinBox>("filterPhaseSpin")->setValue(90);
    EXPECT_EQ(wave->values().phase, 90);
}

TEST(FilterParameterPanel, ChoicesChecksSeedsAndTwoColumns) {
    WindowHarness harness;
    PanelDialog probe(&harness.window());
    FilterDialogDescription description;
    FilterControlDescription mode;
    mode.object_name = QStringLiteral("filterMode");
    mode.key = "mode";
    mode.kind = 3;
    // The first string of each option is the value that gets reported: picking index 1 gives
    // "hard", not "Hard".
    mode.options = {{"soft", "Soft"}, {"hard", "Hard"}};
    mode.default_value = std::string("soft");
    FilterControlDescription flag;
    flag.object_name = QStringLiteral("filterFlag");
    flag.key = "flag";
    flag.kind = 2;
    flag.default_value = false;
    FilterControlDescription seed;
    seed.object_name = QStringLiteral("filterSeed");
    seed.key = "seed";
    seed.int_minimum = 0;
    // With only 0 and 1 allowed, Randomize is predictable as long as it picks a value other than
    // the current one: two clicks give 1, then 0.
    seed.int_maximum = 1;
    seed.presentation = FilterParameterPresentation::Seed;
    seed.default_value = std::int64_t{0};
    description.controls = {mode, flag, seed};
    FilterInvocation start;
    start.parameters["mode"] = std::string("HARD");  // matches nothing: the first option
    probe.panel->rebuild(description, start, {});
    EXPECT_EQ(probe.find<QComboBox>("filterModeCombo")->currentIndex(), 0);
    // This sends a signal only because the index was 0. Had "HARD" matched without regard to case,
    // index 1 would already be current and nothing would be reported.
    probe.find<QComboBox>("filterModeCombo")->setCurrentIndex(1);
    probe.find<QCheckBox>("filterFlagCheck")->click();
    auto* randomize = probe.find<QPushButton>("filterSeedRandomize");
    ASSERT_NE(randomize, nullptr);
    QTest::mouseClick(randomize, Qt::LeftButton);
    QTest::mouseClick(randomize, Qt::LeftButton);
    const std::vector<Changes> expected{{{"mode", std::string("hard")}},
                                        {{"flag", true}},
                                        {{"seed", std::int64_t{1}}},
                                        {{"seed", std::int64_t{0}}}};
    EXPECT_EQ(probe.reports, expected);

    // Two columns from 12 controls: seven left and six right for 13.
    FilterDialogDescription many;
    for (int i = 0; i < 13; ++i) {
        FilterControlDescription c;
        c.object_name = QStringLiteral("filterC%1").arg(i);
        many.controls.push_back(c);
    }
    probe.panel->rebuild(many, {}, {});
    const QList<QFormLayout*> forms = probe.panel->findChildren<QFormLayout*>();
    // Exactly two also means that the form of the previous rebuild is no longer among the panel's
    // children.
    ASSERT_EQ(forms.size(), 2);
    EXPECT_EQ(forms[0]->rowCount() + forms[1]->rowCount(), 13);
    // The order in which findChildren returns the forms is not relied on, so only the sum and the
    // larger count are checked.
    EXPECT_EQ(std::max(forms[0]->rowCount(), forms[1]->rowCount()), 7);

    probe.panel->clear(QStringLiteral("Choose a filter to adjust its settings."), {});
    FilterInvocation untouched;
    untouched.parameters["x"] = 1.0;
    // After clear there are no controls to read, so the invocation keeps its one entry and gains
    // none.
    probe.panel->read_into(untouched);
    EXPECT_EQ(untouched.parameters.size(), 1U);
}

TEST(FilterParameterPanel, RebuildFromInsideItsOwnControlsSignal) {
    WindowHarness harness;
    PanelDialog probe(&harness.window());
    const FilterDialogDescription pixelate = description_of("velmor.filters.pixelate");
    probe.panel->rebuild(pixelate, {}, {});
    // The callback runs while the slider is still inside its own signal, so the rebuild must not
    // destroy that slider at once. Rebuilding does not report, which keeps the callback from
    // calling itself again.
    probe.panel->set_values_changed_callback(
        [&](const Changes&) { probe.panel->rebuild(description_of("velmor.filters.motion_blur"), {}, {}); });
    probe.find<QSlider>("filterBlockSizeSlider")->setValue(20);
    // Deferred deletions wait for the event loop, which does not run here. They are carried out by
    // hand so that the old controls are really gone before the lookup.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(probe.find<QSpinBox>("filterBlockSizeSpin"), nullptr);
    EXPECT_NE(probe.find<QSpinBox>("filterDistanceSpin"), nullptr);
}

}  // namespace
}  // namespace velmor::ui
