// The application object's CMYK working space, colour conversions through
// it, checked against Little CMS with the same profile, and the screens.

#include <lcms2.h>

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/color/cmyk_working_space.h"
#include "scripting/objects/script_objects_fixture.h"

namespace velmor::ui::test {
namespace {

// A CMYK profile the install script brings (ghostscript's).
constexpr const char* kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// Installs a working space for one test and the formula space after it.
struct WorkingSpace {
    // The working space is state shared by the whole application, not by one document, which is
    // why a scoped object sets it and the scripts below pick it up without being handed it.
    explicit WorkingSpace(std::shared_ptr<const CmykWorkingSpace> space) { set_working_cmyk_space(std::move(space)); }
    // Passing null selects the formula space again, so a test that stops early at an ASSERT still
    // leaves the next test its usual starting point.
    ~WorkingSpace() { set_working_cmyk_space(nullptr); }
    // A copy would reset the working space when it was destroyed, while the original was still
    // meant to hold it; deleting both copy operations keeps one installation tied to one scope.
    WorkingSpace(const WorkingSpace&) = delete;
    WorkingSpace& operator=(const WorkingSpace&) = delete;
};

using ScriptCmyk = ScriptObjectsTest;

// The expected values follow from the largest channel: k is what it lacks to 255, and each ink is
// its channel's distance from that maximum, relative to the maximum. For #336699 the channels are
// 51, 102 and 153, so k = 102/255 = 40 %, c = 102/153 = 66.67 %, m = 51/153 = 33.33 % and y = 0.
// Black has a maximum of 0, which leaves nothing to divide by, and is pinned as k alone.
TEST_F(ScriptCmyk, FormulaSpaceSeparatesByTheLargestChannel) {
    const WorkingSpace formula(CmykWorkingSpace::formula());
    const QJsonObject profile = run(0, "return app.cmykProfile;").toObject();
    EXPECT_EQ(profile.value("hasProfile"), false);
    // QJsonObject returns its keys sorted, so this list has to stay alphabetical, and a property
    // added to the profile object has to be added here too.
    EXPECT_EQ(profile.keys(), (QStringList{"blackPointCompensation", "hasProfile", "intent", "name"}));
    struct Case {
        const char* color;
        std::array<double, 4> cmyk;
    };
    for (const Case& each : std::vector<Case>{{"#000000", {0, 0, 0, 100}},
                                              {"#ffffff", {0, 0, 0, 0}},
                                              {"red", {0, 100, 100, 0}},
                                              {"#808080", {0, 0, 0, 100.0 * 127 / 255}},
                                              {"#336699", {66.6666666667, 33.3333333333, 0, 40}}}) {
        const QJsonObject cmyk =
            run(0, QStringLiteral("return app.colorToCmyk('%1');").arg(QLatin1String(each.color))).toObject();
        EXPECT_EQ(cmyk.size(), 4) << each.color;
        EXPECT_NEAR(cmyk.value("c").toDouble(), each.cmyk[0], 1e-6) << each.color;
        EXPECT_NEAR(cmyk.value("m").toDouble(), each.cmyk[1], 1e-6) << each.color;
        EXPECT_NEAR(cmyk.value("y").toDouble(), each.cmyk[2], 1e-6) << each.color;
        EXPECT_NEAR(cmyk.value("k").toDouble(), each.cmyk[3], 1e-6) << each.color;
        // In the formula space these colours all count as printable, even pure red, whereas an
        // installed profile can put a saturated colour outside the gamut.
        EXPECT_EQ(run(0, QStringLiteral("return app.colorInCmykGamut('%1');").arg(QLatin1String(each.color))), true);
    }
    EXPECT_EQ(text(0, "return app.cmykToColor(0, 100, 100, 0);"), "#ff0000");
    EXPECT_EQ(text(0, "return app.cmykToColor(0, 0, 0, 100);"), "#000000");
    // Each channel is 255 · (1 − ink) · (1 − k): red gives 255 · 0.5 · 0.5 = 63.75, rounded to 64
    // (40 in hex), green and blue give 127.5, rounded to 128 (80 in hex).
    EXPECT_EQ(text(0, "return app.cmykToColor(50, 0, 0, 50);"), "#408080");
}

TEST_F(ScriptCmyk, RefusesValuesOutsidePercentagesAndUnreadableColours) {
    const WorkingSpace formula(CmykWorkingSpace::formula());
    // The calls go just past each end of the range, then try NaN, a numeric string that must not
    // be converted, and a missing fourth argument. They share one message, so a caller learns the
    // rule but not which argument broke it.
    for (const char* call : {"app.cmykToColor(100.5, 0, 0, 0)", "app.cmykToColor(0, -0.1, 0, 0)",
                             "app.cmykToColor(0, 0, NaN, 0)", "app.cmykToColor(0, 0, 0, '5')",
                             "app.cmykToColor(0, 0, 0)"}) {
        EXPECT_EQ(text(0, QStringLiteral("return %1;").arg(QLatin1String(call))),
                  "error: CMYK values are percentages from 0 to 100")
            << call;
    }
    EXPECT_EQ(text(0, "return app.colorToCmyk('harbour fog');"),
              "error: Invalid color: harbour fog (use \"#rrggbb\" or a named color)");
    EXPECT_EQ(text(0, "return app.colorInCmykGamut('#12');"),
              "error: Invalid color: #12 (use \"#rrggbb\" or a named color)");
    // Valid input at both limits and with fractions must still give six lowercase hex digits. For
    // v = 25 the call is (25, 75, 12.5, 6.25); v = 0 and v = 100 put full ink in one of the first
    // two channels and none in the other.
    EXPECT_EQ(run(0, "var out = []; [0, 25, 50, 100].forEach(function (v) {"
                     "  out.push(/^#[0-9a-f]{6}$/.test(app.cmykToColor(v, 100 - v, v / 2, v / 4))); });"
                     "return out.every(Boolean);"),
              true);
}

TEST_F(ScriptCmyk, ProfileConversionsAgreeWithLittleCms) {
    ASSERT_TRUE(std::filesystem::exists(kCmykProfile)) << "scripts/install-deps.sh installs ghostscript";
    // The intent and the black point compensation given here must match those of the two
    // transforms created below, or the reference values would describe a different conversion.
    auto space = CmykWorkingSpace::from_profile_file(kCmykProfile, RenderingIntent::relative_colorimetric, true);
    ASSERT_NE(space, nullptr);
    // Stays in scope to the end of the test, because the gamut check after the loop also needs the
    // profile.
    const WorkingSpace installed(space);

    const QJsonObject profile = run(0, "return app.cmykProfile;").toObject();
    EXPECT_EQ(profile.value("hasProfile"), true);
    EXPECT_EQ(profile.value("intent").toString(), "relative-colorimetric");
    EXPECT_EQ(profile.value("blackPointCompensation"), true);
    EXPECT_EQ(profile.value("name").toString().toStdString(), space->profile_description());

    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE cmyk = cmsOpenProfileFromFile(kCmykProfile, "r");
    ASSERT_NE(cmyk, nullptr);
    // The ink side uses 16 bits, where 65535 is full coverage, so the reference is much finer than
    // the half-point tolerance it is compared with.
    cmsHTRANSFORM forward = cmsCreateTransform(srgb, TYPE_RGB_8, cmyk, TYPE_CMYK_16, INTENT_RELATIVE_COLORIMETRIC,
                                               cmsFLAGS_BLACKPOINTCOMPENSATION);
    cmsHTRANSFORM back = cmsCreateTransform(cmyk, TYPE_CMYK_16, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                            cmsFLAGS_BLACKPOINTCOMPENSATION);
    ASSERT_NE(forward, nullptr);
    ASSERT_NE(back, nullptr);
    for (const std::array<std::uint8_t, 3> rgb : std::vector<std::array<std::uint8_t, 3>>{
             {255, 0, 0}, {0, 128, 255}, {20, 20, 20}, {250, 240, 200}, {0, 255, 0}}) {
        std::array<cmsUInt16Number, 4> ink{};
        cmsDoTransform(forward, rgb.data(), ink.data(), 1);
        const QString color = QColor(rgb[0], rgb[1], rgb[2]).name();
        const QJsonObject got = run(0, QStringLiteral("return app.colorToCmyk('%1');").arg(color)).toObject();
        const std::array<const char*, 4> keys{"c", "m", "y", "k"};
        for (std::size_t channel = 0; channel < 4; ++channel) {
            EXPECT_NEAR(got.value(keys[channel]).toDouble(), ink[channel] * 100.0 / 65535.0, 0.5)
                << color.toStdString() << " " << keys[channel];
        }

        std::array<cmsUInt16Number, 4> percent_ink{};
        for (std::size_t channel = 0; channel < 4; ++channel) {
            // The way back starts from whole percentages, so that Little CMS and the script
            // receive the same ink. An ink of 49000 is 74.77 %, rounds to 75 and becomes 75 ·
            // 655.35 = 49151 after rounding; the script is then passed 75.
            percent_ink[channel] = static_cast<cmsUInt16Number>(std::lround(std::round(ink[channel] * 100.0 / 65535.0) * 655.35));
        }
        std::array<std::uint8_t, 3> expected{};
        cmsDoTransform(back, percent_ink.data(), expected.data(), 1);
        const QString args = QStringLiteral("%1, %2, %3, %4")
                                 .arg(std::round(ink[0] * 100.0 / 65535.0))
                                 .arg(std::round(ink[1] * 100.0 / 65535.0))
                                 .arg(std::round(ink[2] * 100.0 / 65535.0))
                                 .arg(std::round(ink[3] * 100.0 / 65535.0));
        const QColor back_color(text(0, QStringLiteral("return app.cmykToColor(%1);").arg(args)));
        // Two levels out of 255 are allowed per channel, which absorbs rounding differences
        // between the two routes.
        EXPECT_NEAR(back_color.red(), expected[0], 2) << args.toStdString();
        EXPECT_NEAR(back_color.green(), expected[1], 2) << args.toStdString();
        EXPECT_NEAR(back_color.blue(), expected[2], 2) << args.toStdString();
    }
    cmsDeleteTransform(back);
    cmsDeleteTransform(forward);
    cmsCloseProfile(cmyk);
    cmsCloseProfile(srgb);

    // Saturated screen green lies outside a press gamut; mid gray inside.
    EXPECT_EQ(run(0, "return [app.colorInCmykGamut('#00ff00'), app.colorInCmykGamut('#808080')];").toArray(),
              (QJsonArray{false, true}));
}

TEST_F(ScriptCmyk, DisplaysListThePrimaryScreenFirstWithoutHdr) {
    const QJsonArray screens = run(0, "return app.displayInfo();").toArray();
    const QList<QScreen*> all = QGuiApplication::screens();
    // The count must match and be above zero before first() is called, since taking the first
    // element of an empty array is not valid.
    ASSERT_EQ(screens.size(), all.size());
    ASSERT_FALSE(screens.isEmpty());
    const QJsonObject first = screens.first().toObject();
    QScreen* primary = QGuiApplication::primaryScreen();
    EXPECT_EQ(first.value("name").toString(), primary->name());
    EXPECT_EQ(first.value("primary"), true);
    // QScreen reports its geometry in device-independent pixels, so the script's width and height
    // are in that unit too, with devicePixelRatio listed separately.
    EXPECT_EQ(first.value("width").toInt(), primary->geometry().width());
    EXPECT_EQ(first.value("height").toInt(), primary->geometry().height());
    EXPECT_EQ(first.value("devicePixelRatio").toDouble(), primary->devicePixelRatio());
    for (const QJsonValue& value : screens) {
        const QJsonObject screen = value.toObject();
        EXPECT_EQ(screen.value("hdrQueried"), false);
        EXPECT_EQ(screen.value("hdrEnabled"), false);
        EXPECT_EQ(screen.value("headroom").toDouble(), 1.0);
        EXPECT_EQ(screen.value("potentialHeadroom").toDouble(), 1.0);
        for (const char* nits : {"sdrWhiteNits", "peakNits", "fullFrameNits", "minNits"}) {
            // isNull() is false for an absent key, so each luminance must be present and
            // explicitly null: a script can tell an unknown value from a measured 0.
            EXPECT_TRUE(screen.value(nits).isNull()) << nits;
        }
        EXPECT_EQ(screen.value("remoteSession"), false);
    }
}

}  // namespace
}  // namespace velmor::ui::test
