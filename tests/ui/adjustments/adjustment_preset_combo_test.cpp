/*
 * Tests the combo box model that lists "Custom", the shipped presets and the user's own files, and
 * keeps the current entry in step with the adjustment values. CurvesCombo fills in the callbacks
 * and the shipped list as an owning dialog would, with the preset folder redirected to a scratch
 * folder. Tests save files first and then call reload(), which puts them in the box; later calls
 * look up settings by index or select the entry that matches given values.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>

#include <fstream>

#include "formats/presets/curves_preset.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "ui/adjustments/adjustment_preset_combo_p.h"
#include "ui/adjustments/builtin_adjustment_presets.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {
namespace {

// The box is declared before presets, which keeps a pointer to it, so it outlives that user. The
// folder likewise precedes the variable that is set from its path.
struct CurvesCombo {
    test::ScratchFolder folder{"velmor-presets"};
    test::ScopedEnv env{"VELMOR_ADJUSTMENT_PRESETS_DIR", folder.path().string().c_str()};
    QComboBox box;
    AdjustmentPresetCombo<CurvesAdjustment> presets;

    CurvesCombo() {
        // save() writes straight into this subfolder, so it has to exist beforehand.
        std::filesystem::create_directories(folder.path() / "curves");
        presets.combo = &box;
        presets.kind = AdjustmentPresetKind::curves;
        for (const CurvesPreset& preset : builtin_curves_presets()) {
            presets.shipped.push_back({preset.id, curves_preset_display_name(preset), preset.adjustment});
        }
        presets.load = [](const QString& path) { return acv::read_file(to_filesystem_path(path)); };
        presets.equal = [](const CurvesAdjustment& a, const CurvesAdjustment& b) { return a == b; };
    }
    void save(const char* name, const CurvesAdjustment& curves) {
        acv::write_file(folder.path() / "curves" / name, curves);
    }
};

CurvesAdjustment bent() {
    CurvesAdjustment curves;
    curves.rgb = {{0, 0}, {100, 150}, {255, 255}};
    return curves;
}

TEST(AdjustmentPresetCombo, ListsCustomShippedThenLoadableUserPresets) {
    CurvesCombo c;
    c.presets.reload();
    // One "Custom" entry plus eight shipped presets. A shipped preset therefore sits one place
    // after its table index: item 6 is table entry 5.
    EXPECT_EQ(c.box.count(), 9) << "no separator without user presets";
    EXPECT_EQ(c.box.itemText(0), QStringLiteral("Custom"));
    EXPECT_EQ(c.box.itemData(0).toString(), QStringLiteral("custom"));
    EXPECT_EQ(c.box.itemData(6).toString(), QStringLiteral("curves.matte"));

    c.save("curves.matte.acv", bent());  // named like a shipped id
    // This file cannot be parsed, so it must be left out: nine entries, a separator at 9 and one
    // user preset at 10 make 11.
    std::ofstream(c.folder.path() / "curves" / "broken.acv") << "nonsense";
    c.presets.reload();
    ASSERT_EQ(c.box.count(), 11);
    // The "user:" prefix keeps a user preset apart from a shipped one whose id is the same text.
    EXPECT_EQ(c.box.itemData(10).toString(), QStringLiteral("user:curves.matte"));
    EXPECT_EQ(c.box.itemText(10), QStringLiteral("curves.matte"));
    EXPECT_EQ(c.presets.settings_at(10), bent());
    EXPECT_EQ(c.presets.settings_at(6), builtin_curves_presets()[5].adjustment);
    EXPECT_FALSE(c.presets.settings_at(0).has_value());
    EXPECT_FALSE(c.presets.settings_at(9).has_value()) << "the separator";
    EXPECT_FALSE(c.presets.settings_at(40).has_value());
}

TEST(AdjustmentPresetCombo, MatchingKeepsTheChosenEntryAndPrefersShippedPresets) {
    CurvesCombo c;
    const CurvesAdjustment matte = builtin_curves_presets()[5].adjustment;
    // "Mine" holds exactly the values of the shipped matte preset, so two entries match and the
    // choice between them can be tested.
    c.save("Mine.acv", matte);
    c.save("Other.acv", bent());
    c.presets.reload();
    QSignalSpy changes(&c.box, &QComboBox::currentIndexChanged);

    c.presets.select_matching(matte);
    EXPECT_EQ(c.box.currentData().toString(), QStringLiteral("curves.matte")) << "from Custom the shipped one wins";
    c.presets.select_user_preset(QStringLiteral("Mine"));
    c.presets.select_matching(matte);
    EXPECT_EQ(c.box.currentData().toString(), QStringLiteral("user:Mine")) << "the chosen entry is kept";
    c.presets.select_matching(bent());
    EXPECT_EQ(c.box.currentData().toString(), QStringLiteral("user:Other"));
    CurvesAdjustment nothing = bent();
    // One changed channel is enough to match no entry, which sends the box back to "Custom" at
    // index 0.
    nothing.red = {{0, 9}, {255, 255}};
    c.presets.select_matching(nothing);
    EXPECT_EQ(c.box.currentIndex(), 0);
    c.presets.select_user_preset(QStringLiteral("Gone"));
    EXPECT_EQ(c.box.currentIndex(), 0);
    EXPECT_EQ(changes.count(), 0) << "selection happens with signals blocked";

    EXPECT_EQ(user_preset_name_of(QStringLiteral("user:Mine")), std::optional(QStringLiteral("Mine")));
    // The prefix is compared with case, so "User:" does not mark a user preset.
    EXPECT_FALSE(user_preset_name_of(QStringLiteral("User:Mine")).has_value());
}

}  // namespace
}  // namespace velmor::ui
