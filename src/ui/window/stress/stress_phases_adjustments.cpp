// The adjustments phase of the stress scene: four adjustment layers through
// the window's own command, each timed with its undo snapshot, insertion,
// panel refreshes and the re-render under it.

#include <QString>

#include "core/adjust/adjustment_settings.h"
#include "core/adjust/levels_curves.h"
#include "ui/window/main_window.h"
#include "ui/window/stress/stress_test_runner.h"

namespace velmor::ui {

// Adds Levels, Curves, Hue/Saturation and Color Balance layers in that order, all through one
// local helper. The helper opens a step, creates the layer, settles and closes the step. If
// begin_step refuses, that layer is left out and the next one is still tried.
void StressTestRunner::phase_adjustments() {
    // The cast comes before the multiplication, so it is done in floating point. A 4096 px canvas
    // gives about 16.78.
    const double megapixels = static_cast<double>(canvas_px_) * canvas_px_ / 1'000'000.0;
    // Each step starts from its own default record.
    const auto adjustment_step = [&](const QString& id, const QString& label, AdjustmentSettings settings,
                                     const QString& name) {
        if (!begin_step(id, label, QStringLiteral("adjustments"), megapixels)) {
            return;
        }
        window_.create_adjustment_layer(name, settings);
        // Settling before finish_step keeps the work that the new layer sets off inside the step's
        // time.
        settle();
        finish_step();
    };

    AdjustmentSettings levels;
    // The kind has to agree with the sub-record filled in below it, here and in the other three;
    // the fields not named keep their defaults.
    levels.kind = AdjustmentKind::levels;
    levels.levels.master.black_input = 8;
    levels.levels.master.white_input = 245;
    levels.levels.master.gamma_percent = 105;
    adjustment_step(QStringLiteral("25_adjust_levels"), QStringLiteral("Levels adjustment layer"), levels,
                    QStringLiteral("Levels"));

    AdjustmentSettings curves;
    curves.kind = AdjustmentKind::curves;
    curves.curves = curves_adjustment_from_legacy_outputs(6, 132, 250);
    adjustment_step(QStringLiteral("26_adjust_curves"), QStringLiteral("Curves adjustment layer"), curves,
                    QStringLiteral("Curves"));

    AdjustmentSettings hue_saturation;
    hue_saturation.kind = AdjustmentKind::hue_saturation;
    hue_saturation.hue_saturation.hue_shift = 4;
    hue_saturation.hue_saturation.saturation_delta = 8;
    adjustment_step(QStringLiteral("27_adjust_hue_sat"), QStringLiteral("Hue/Saturation adjustment layer"),
                    hue_saturation, QStringLiteral("Hue/Saturation"));

    AdjustmentSettings color_balance;
    color_balance.kind = AdjustmentKind::color_balance;
    // Just the midtones are changed, and just two of their values.
    color_balance.color_balance.midtones.cyan_red = 8;
    color_balance.color_balance.midtones.yellow_blue = -10;
    adjustment_step(QStringLiteral("28_adjust_color_balance"), QStringLiteral("Color Balance adjustment layer"),
                    color_balance, QStringLiteral("Color Balance"));
}

}  // namespace velmor::ui
