/*
 * Checks the factory brush tips from single pixels up to the files on disk. The drawing tests
 * stamp shapes into coverage buffers and compare values; the generator tests build the whole set
 * in memory and check its records, digests and measured edges. The fixture tests give a
 * BrushTipLibrary a temporary folder, fill it through restore_default_tips and then follow
 * renames, resets, merges and dynamics updates. Ids made from the source name tie a generated
 * recipe to its library entry. Several tests open a second library on the same folder to prove
 * that a result was written and not just held in memory.
 */
#include "ui/brushes/default_brush_tips.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <map>

#include "ui/brushes/brush_dynamics_json.h"
#include "ui/brushes/brush_tip_images.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/brushes/default_brush_tip_drawing_p.h"

namespace velmor::ui {
namespace {

using namespace default_tips;

// Searches by source_name. A miss records a failure and returns the first tip, so the caller still
// has a valid reference; the vector must not be empty. The reference points into the vector, which
// has to outlive it.
const DefaultBrushTipRecipe& factory_named(const std::vector<DefaultBrushTipRecipe>& factory_tips, const char* name) {
    for (const DefaultBrushTipRecipe& factory_tip : factory_tips) {
        if (factory_tip.source_name == QLatin1String(name)) {
            return factory_tip;
        }
    }
    ADD_FAILURE() << name;
    return factory_tips.front();
}

// The mask is stored row by row, one byte per pixel: in a tip 96 wide, (48, 2) is byte 2 * 96 + 48
// = 240. Coordinates are not checked.
int at(const BrushTip& tip, int x, int y) { return tip.mask[static_cast<std::size_t>(y) * tip.width + x]; }

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The gray bytes of a PNG as ImageMagick decodes them.
QByteArray magick_gray(const QString& path, QSize* size) {
    // Prints width and height as two numbers, such as "85 85". With any other output the size is
    // left as the caller set it, and the caller's own size check then fails.
    QProcess identify;
    identify.start("/usr/bin/identify", {"-format", "%w %h", path});
    EXPECT_TRUE(identify.waitForFinished(20000));
    const QList<QByteArray> parts = identify.readAllStandardOutput().split(' ');
    if (parts.size() == 2) {
        *size = QSize(parts[0].toInt(), parts[1].toInt());
    }
    QProcess convert;
    // The gray: format is raw bytes without a header, one per pixel at depth 8, so an 85 x 85
    // image gives 7225 bytes.
    convert.start("/usr/bin/convert", {path, "-depth", "8", "gray:-"});
    EXPECT_TRUE(convert.waitForFinished(20000));
    return convert.readAllStandardOutput();
}

// Each case places the centre so that the pixel read lies at a known distance from it, and so
// tests one point of the falloff.
TEST(DefaultBrushTipDrawing, DotsCapsulesAndCarvesFollowTheirFormulas) {
    CoverageBuffer hard(96, 96);
    stamp_dot(hard, 48.0f, 48.0f, 40.0f, 1.0f, 0.0f);
    EXPECT_EQ(hard.at(88, 48), 1.0f);  // distance 40
    CoverageBuffer half(200, 200);
    // Centre row 48.5 puts row 89 at distance 40.5, half way down the one pixel ramp that starts
    // at radius 40.
    stamp_dot(half, 48.0f, 48.5f, 40.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(half.at(48, 89), 0.5f);  // distance 40.5
    // With a soft edge the coverage jumps at the radius. Inside, the smooth step has fallen to
    // almost nothing at 40; just outside, the rim ramp takes over near its top, about 1 - 0.01 =
    // 0.99 at distance 40.01. The three buffers pin both sides of that jump.
    CoverageBuffer soft(200, 200);
    stamp_dot(soft, 0.0f, 0.0f, 40.0f, 1.0f, 0.25f);
    EXPECT_LT(soft.at(0, 40), 0.001f);
    CoverageBuffer rim(200, 200);
    stamp_dot(rim, 0.0f, 0.01f, 40.0f, 1.0f, 0.25f);
    EXPECT_LT(rim.at(0, 40), 0.001f);  // distance 39.99: the smooth step's end
    CoverageBuffer outside(200, 200);
    stamp_dot(outside, 0.0f, -0.01f, 40.0f, 1.0f, 0.25f);
    EXPECT_GT(outside.at(0, 40), 0.98f);  // distance 40.01: the rim

    CoverageBuffer point(32, 32);
    // Both ends coincide, so this is a capsule of length zero and must act as a disc. Its edge is
    // centred on the radius: distance 4 is full, 5 is half and 6 is empty, whereas a dot is still
    // full at its radius.
    stamp_capsule(point, 16.0f, 16.0f, 16.0f, 16.0f, 5.0f, 1.0f, 1.0f);
    EXPECT_EQ(point.at(16, 21), 0.5f);
    EXPECT_EQ(point.at(20, 16), 1.0f);
    EXPECT_EQ(point.at(16, 22), 0.0f);

    CoverageBuffer empty(32, 32);
    // Carving where nothing is drawn must leave exactly zero, not a negative coverage.
    carve_capsule(empty, 0.0f, 16.0f, 31.0f, 16.0f, 4.0f, 4.0f, 0.8f);
    EXPECT_TRUE(std::all_of(empty.values.begin(), empty.values.end(), [](float v) { return v == 0.0f; }));
    CoverageBuffer full(32, 32);
    std::fill(full.values.begin(), full.values.end(), 1.0f);
    // The ends lie outside the buffer, so the carve crosses its full width. On the axis a strength
    // of 0.8 leaves 1 - 0.8 = 0.2; row 0 is 16 pixels off the axis, beyond the radius of 4, and
    // stays full.
    carve_capsule(full, -10.0f, 16.0f, 50.0f, 16.0f, 4.0f, 4.0f, 0.8f);
    EXPECT_NEAR(full.at(10, 16), 0.2f, 1e-6f);
    EXPECT_EQ(full.at(10, 0), 1.0f);

    CoverageBuffer values(1, 1);
    values.at(0, 0) = 0.5f;
    // 0.5 * 255 = 127.5, which rounds up to 128; the half covered edges in the tests below rely on
    // this value.
    EXPECT_EQ(coverage_to_tip(values, 1.0).mask.front(), 128);
}

TEST(DefaultBrushTipDrawing, RandomAndNoiseAreTheSplitMixAndLatticeForms) {
    TipRandom random(0);
    // SplitMix64 of 0x9E3779B97F4A7C15, the reference generator's first output for seed 0.
    EXPECT_EQ(random.next(), 0xE220A8397B1DCDAFull);
    // The upper bound is exclusive in both precisions: a float that rounded up to 1.0 would fail
    // here.
    for (int i = 0; i < 1000; ++i) {
        const float u = random.unit_float();
        const double d = random.unit_double();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
        ASSERT_TRUE(std::isfinite(random.gaussian()));
    }
    // At whole coordinates no interpolation takes place, so the noise equals the lattice value
    // itself.
    EXPECT_EQ(value_noise(3.0f, 4.0f, 7), lattice_value(3, 4, 7));
    for (int i = 0; i < 200; ++i) {
        const float v = fractal_noise(0.37f * i, 0.11f * i, 101, 3);
        ASSERT_GE(v, 0.0f);
        // Three octaves with halving weights add up to 0.5 + 0.25 + 0.125 = 0.875, which the sum
        // stays below.
        ASSERT_LT(v, 0.875f);
    }
}

TEST(DefaultBrushTips, FortyRecordsWithDistinctIdsAndTheirOwnSpacing) {
    const std::vector<DefaultBrushTipRecipe> factory_tips = generate_default_brush_tips();
    ASSERT_EQ(factory_tips.size(), 40u);
    QSet<QString> ids;
    for (const DefaultBrushTipRecipe& factory_tip : factory_tips) {
        // Counting the set afterwards shows that no two source names reduce to the same id, which
        // would make two tips share their files.
        ids.insert(default_brush_tip_id(factory_tip));
        EXPECT_EQ(factory_tip.tip.spacing, factory_tip.spacing) << factory_tip.source_name.toStdString();
        const BrushTip& tip = factory_tip.tip;
        EXPECT_EQ(tip.mask.size(), static_cast<std::size_t>(tip.width) * tip.height);
        // The tips came in numbered sets, and restore_default_tips uses this number to pick which
        // of them to add.
        EXPECT_TRUE(factory_tip.version == 1 || factory_tip.version == 3 || factory_tip.version == 4);
        EXPECT_TRUE(std::any_of(tip.mask.begin(), tip.mask.end(), [](std::uint8_t v) { return v != 0; }))
            << factory_tip.source_name.toStdString();
    }
    EXPECT_EQ(ids.size(), 40);
    EXPECT_EQ(default_brush_tip_id(factory_named(factory_tips, "Wet Edge Wash")), "default-wet-edge-wash");
    EXPECT_EQ(default_brush_tip_id(factory_named(factory_tips, "Tolvane Logo")), "default-tolvane-logo");
    DefaultBrushTipRecipe odd;
    // Shows the id rule on awkward input: the leading space leaves no dash, the double space
    // becomes one dash, and the "!" turns into a final dash that is kept.
    odd.source_name = " Ink  Splat!";
    EXPECT_EQ(default_brush_tip_id(odd), "default-ink-splat-");
    EXPECT_EQ(default_brush_tips_folder_name(), "Velmor Defaults");
    EXPECT_EQ(factory_named(factory_tips, "Spatter").tip.spacing, 0.4);
    EXPECT_EQ(factory_named(factory_tips, "Color Scatter").tip.spacing, 0.75);
    // Some tips share one drawing and differ in their settings, here a spacing of 0.4 against
    // 0.75.
    EXPECT_EQ(factory_named(factory_tips, "Spatter").tip.mask, factory_named(factory_tips, "Color Scatter").tip.mask);
    EXPECT_EQ(factory_named(factory_tips, "Smoke").tip.mask, factory_named(factory_tips, "Wet Edge Wash").tip.mask);
    EXPECT_TRUE(brush_dynamics_is_default(factory_named(factory_tips, "Canvas").dynamics));
    EXPECT_EQ(factory_named(factory_tips, "Bristle").dynamics.angle_control, BrushDynamicControl::direction);
    EXPECT_EQ(factory_named(factory_tips, "Confetti").dynamics.count, 3);
}

TEST(DefaultBrushTips, TwoRunsGiveTheSameBytesAndTheGoldenDigests) {
    // SHA-256 of each tip's coverage bytes, made once from this generator.
    const std::map<QString, const char*> golden = {
#include "default_brush_tip_digests.inc"
    };
    // Two complete runs in one process would differ if the generator kept random state from one
    // run to the next.
    const std::vector<DefaultBrushTipRecipe> first = generate_default_brush_tips();
    const std::vector<DefaultBrushTipRecipe> second = generate_default_brush_tips();
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        const DefaultBrushTipRecipe& factory_tip = first[i];
        EXPECT_EQ(factory_tip.tip.mask, second[i].tip.mask);
        EXPECT_EQ(factory_tip.name, second[i].name);
        EXPECT_TRUE(persisted_dynamics_equal(factory_tip.dynamics, second[i].dynamics));
        // The digest covers the mask bytes alone, so the size is printed next to it when the
        // comparison fails.
        const QByteArray digest =
            QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(factory_tip.tip.mask.data()),
                                                    static_cast<qsizetype>(factory_tip.tip.mask.size())),
                                     QCryptographicHash::Sha256)
                .toHex();
        const auto found = golden.find(factory_tip.source_name);
        // The message is a complete entry for the digest list, ready to be copied when a tip has
        // been added. The assertion ends the test at the first tip without an entry.
        ASSERT_NE(found, golden.end()) << "{\"" << factory_tip.source_name.toStdString() << "\", \""
                                       << digest.toStdString() << "\"},";
        EXPECT_EQ(digest, found->second) << factory_tip.source_name.toStdString() << " " << factory_tip.tip.width << "x"
                                         << factory_tip.tip.height;
    }
}

TEST(DefaultBrushTips, ShapesHoldTheirMeasuredEdges) {
    const std::vector<DefaultBrushTipRecipe> factory_tips = generate_default_brush_tips();
    const BrushTip& star = factory_named(factory_tips, "Star").tip;
    EXPECT_EQ(at(star, 64, 64), 255);
    EXPECT_EQ(at(star, 64, 5), 0);
    // Row 6 is the antialiased tip of the star: half covered, so 128, between an empty and a full
    // row.
    EXPECT_EQ(at(star, 64, 6), 128);
    EXPECT_EQ(at(star, 64, 7), 255);

    const BrushTip& square = factory_named(factory_tips, "Square").tip;
    // Columns 7 to 89 are 83 full pixels. With the partly covered columns 6 and 90 that makes 85,
    // the size of the stored PNG checked further down.
    for (int x = 7; x <= 89; ++x) {
        EXPECT_EQ(at(square, x, 48), 255) << x;
    }
    EXPECT_EQ(at(square, 5, 48), 0);
    EXPECT_EQ(at(square, 91, 48), 0);

    const BrushTip& dotted = factory_named(factory_tips, "Dotted Line").tip;
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 96; ++x) {
            const float d = std::sqrt(static_cast<float>((x - 48) * (x - 48) + (y - 48) * (y - 48)));
            // The ring between distance 40 and 41 is the antialiased edge and is left unchecked;
            // everything on either side of it must be exactly full or empty.
            if (d <= 40.0f) {
                ASSERT_EQ(at(dotted, x, y), 255) << x << "," << y;
            } else if (d >= 41.0f) {
                ASSERT_EQ(at(dotted, x, y), 0) << x << "," << y;
            }
        }
    }

    const BrushTip& dashed = factory_named(factory_tips, "Dashed Line").tip;
    for (int x = 0; x < 144; ++x) {
        // A bar symmetrical about column 72: half covered at 10 and 134, full from 11 to 133.
        const int expected = x >= 11 && x <= 133 ? 255 : (x == 10 || x == 134 ? 128 : 0);
        EXPECT_EQ(at(dashed, x, 24), expected) << x;
    }

    const BrushTip& chain = factory_named(factory_tips, "Chain").tip;
    EXPECT_EQ(at(chain, 64, 44), 0);
    for (int x = 0; x < 128; ++x) {
        // Row 44 cuts through the two walls of a link, each 17 columns wide and mirrored about
        // column 64. Columns 3, 21, 107 and 125 are edge pixels and match neither branch.
        if ((x >= 4 && x <= 20) || (x >= 108 && x <= 124)) {
            EXPECT_EQ(at(chain, x, 44), 255) << x;
        } else if ((x >= 22 && x <= 106) || x <= 2 || x >= 126) {
            EXPECT_EQ(at(chain, x, 44), 0) << x;
        }
    }

    const BrushTip& rope = factory_named(factory_tips, "Rope").tip;
    for (int x = 0; x < 128; ++x) {
        // Empty first and last rows show that the strands are not cut off by the border.
        EXPECT_EQ(at(rope, x, 0), 0);
        EXPECT_EQ(at(rope, x, 63), 0);
    }

    const BrushTip& bricks = factory_named(factory_tips, "Brick Road").tip;
    for (int x = 0; x < 128; ++x) {
        EXPECT_EQ(at(bricks, x, 64), 0);
    }
    for (int y = 0; y < 128; ++y) {
        // The joints are staggered: column 48 is open in the upper course, column 16 in the lower
        // one. For rows in the other half the conditional falls back to a pixel already known to
        // be in the joint.
        EXPECT_EQ(at(bricks, 48, y < 64 ? y : 0), 0);  // 48 + 16 = 64
        EXPECT_EQ(at(bricks, 16, y < 64 ? 64 : y), 0);  // 16 + 48 = 64
    }

    const BrushTip& heart = factory_named(factory_tips, "Heart").tip;
    // The heart is drawn with 16 samples per pixel, so just 17 byte values can occur, for example
    // 16 for one sample and 128 for eight. Any other value means the sampling has changed.
    QSet<int> sixteenths;
    for (int k = 0; k <= 16; ++k) {
        sixteenths.insert(static_cast<int>(lroundf(static_cast<float>(k) / 16.0f * 255.0f)));
    }
    for (const std::uint8_t v : heart.mask) {
        ASSERT_TRUE(sixteenths.contains(v)) << int(v);
    }

    // Textured tips must fade out before the corners, or each dab would show the square of its
    // image.
    for (const char* name : {"Chalk", "Charcoal", "Pastel", "Sponge", "Canvas", "Smoke", "Grunge", "Footprints"}) {
        const BrushTip& tip = factory_named(factory_tips, name).tip;
        EXPECT_EQ(at(tip, 0, 0), 0) << name;
        EXPECT_EQ(at(tip, tip.width - 1, 0), 0) << name;
        EXPECT_EQ(at(tip, 0, tip.height - 1), 0) << name;
        EXPECT_EQ(at(tip, tip.width - 1, tip.height - 1), 0) << name;
    }
    const auto none_beyond = [](const BrushTip& tip, float cx, float cy, float r) {
        for (int y = 0; y < tip.height; ++y) {
            for (int x = 0; x < tip.width; ++x) {
                // A pixel exactly on the circle must be empty too: for Canvas, (64, 8) is 56 from
                // the centre and has to be 0, while (64, 9) may be covered.
                if (std::hypot(x - cx, y - cy) >= r && at(tip, x, y) != 0) {
                    return false;
                }
            }
        }
        return true;
    };
    EXPECT_TRUE(none_beyond(factory_named(factory_tips, "Canvas").tip, 64.0f, 64.0f, 56.0f));
    EXPECT_TRUE(none_beyond(factory_named(factory_tips, "Smoke").tip, 72.0f, 72.0f, 68.0f));
}

// Each test gets a new, empty folder that is deleted with the fixture, after the libraries local
// to the test are gone.
struct DefaultTipsLibraryTest : ::testing::Test {
    QTemporaryDir dir;
};

TEST_F(DefaultTipsLibraryTest, AFreshLibraryReceivesEveryFactoryTipOnce) {
    BrushTipLibrary library(dir.path());
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    EXPECT_EQ(library.restore_default_tips(0), 40);
    // Forty tips are added but listeners hear of it once, at the end of the batch.
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(library.entries().size(), 40u);
    for (const BrushTipEntry& entry : library.entries()) {
        EXPECT_TRUE(entry.id.startsWith("default-"));
        EXPECT_EQ(entry.folder, "Velmor Defaults");
    }
    EXPECT_EQ(library.entries().front().name, "Arrow");
    // All ids are present now, so a second call adds nothing and stays silent.
    EXPECT_EQ(library.restore_default_tips(0), 0);
    EXPECT_EQ(changed.count(), 1);
    // Two files for each of the 40 tips, one PNG and one JSON, and no others.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 80);

    QSize size;
    const QByteArray square = magick_gray(library.png_path("default-square"), &size);
    ASSERT_EQ(size, QSize(85, 85));
    ASSERT_EQ(square.size(), 85 * 85);
    // The corner lies half a pixel outside the full area in both directions, at distance 0.707,
    // and (1 - 0.707) * 255 rounds to 75. An edge pixel is half a pixel off in one direction only
    // and gets 128.
    EXPECT_EQ(static_cast<std::uint8_t>(square[0]), 75);
    const QByteArray row = square.mid(42 * 85, 85);
    EXPECT_EQ(static_cast<std::uint8_t>(row[0]), 128);
    EXPECT_EQ(static_cast<std::uint8_t>(row[84]), 128);
    EXPECT_EQ(row.mid(1, 83), QByteArray(83, '\xff'));
    EXPECT_EQ(library.find_entry("default-square")->image_size, QSize(85, 85));

    // A second root draws the same files.
    QTemporaryDir other;
    // Equal bytes in a different folder mean that neither file format may take in a time, a path
    // or a random value.
    BrushTipLibrary again(other.path());
    ASSERT_EQ(again.restore_default_tips(0), 40);
    for (const BrushTipEntry& entry : library.entries()) {
        EXPECT_EQ(read_file(library.png_path(entry.id)), read_file(again.png_path(entry.id))) << entry.id.toStdString();
        EXPECT_EQ(read_file(library.json_path(entry.id)), read_file(again.json_path(entry.id)));
    }
}

TEST_F(DefaultTipsLibraryTest, RestoreFindsTipsByIdOrByNameAndHonoursTheVersion) {
    {
        BrushTipLibrary library(dir.path());
        EXPECT_EQ(library.restore_default_tips(3), 4);
        EXPECT_NE(library.find_entry("default-textured-chalk"), nullptr);
        EXPECT_EQ(library.find_entry("default-chalk"), nullptr);
        // The tip gets a new name and folder, so just its id can show the next restore that it is
        // still there. The washed tip is really removed, which is why that restore returns 1.
        ASSERT_TRUE(library.rename_tip("default-textured-chalk", "Mine"));
        ASSERT_TRUE(library.set_tip_folder("default-textured-chalk", "Elsewhere"));
        ASSERT_TRUE(library.remove_tip("default-wet-edge-wash"));
        EXPECT_EQ(library.restore_default_tips(3), 1);
        EXPECT_EQ(library.find_entry("default-textured-chalk")->name, "Mine");
    }
    BrushTipLibrary library(dir.path());
    // A copy under a new id but the factory name in the factory folder counts.
    QImage white(4, 4, QImage::Format_Grayscale8);
    white.fill(255);
    ASSERT_FALSE(
        library.add_tip_internal("Chalk", white, 0.25, "Velmor Defaults", {}, 0, 100, {}, {}, "mine").isEmpty());
    // 40 tips less the 4 already present are 36, and the copy named Chalk stands in for one more.
    // In the end 4 + 1 + 35 = 40 entries exist.
    EXPECT_EQ(library.restore_default_tips(0), 36 - 1);
    EXPECT_EQ(library.find_entry("default-chalk"), nullptr);
    EXPECT_EQ(library.entries().size(), 40u);
}

TEST_F(DefaultTipsLibraryTest, ResetPutsTheFactoryStateBackWithoutNeedlessWrites) {
    BrushTipLibrary library(dir.path());
    ASSERT_EQ(library.restore_default_tips(0), 40);
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    // Nothing differs from the factory state, so nothing is counted and no signal is sent.
    EXPECT_EQ(library.reset_default_tips_to_factory(), 0);
    EXPECT_EQ(changed.count(), 0);

    const QString star = "default-star";
    ASSERT_TRUE(library.rename_tip(star, "My Star"));
    ASSERT_TRUE(library.set_tip_spacing(star, 3.0));
    ASSERT_TRUE(library.set_tip_dynamics(star, BrushDynamics{}, 10.0, 50.0));
    // The star changes in its settings but not in its drawing. Bytes and time are noted here to
    // show later that the reset left the PNG alone.
    const QByteArray png_before = read_file(library.png_path(star));
    const QDateTime time_before = QFileInfo(library.png_path(star)).lastModified();

    // The PNG of another tip is replaced from outside.
    QImage block(10, 5, QImage::Format_Grayscale8);
    block.fill(255);
    ASSERT_TRUE(block.save(library.png_path("default-rain"), "PNG"));
    ASSERT_NE(library.tip("default-rain"), nullptr);
    library.refresh_from_disk();
    ASSERT_EQ(library.find_entry("default-rain")->image_size, QSize(10, 5));
    ASSERT_EQ(library.tip("default-rain")->width, 10);
    // Drops what the edits and the refresh emitted, so that the count below belongs to the reset.
    changed.clear();

    // Two tips are repaired for different reasons, the star for its settings and the rain for its
    // image, and they share one signal.
    EXPECT_EQ(library.reset_default_tips_to_factory(), 2);
    EXPECT_EQ(changed.count(), 1);
    const BrushTipEntry* entry = library.find_entry(star);
    // The reset leaves a user's name in place and restores spacing, angle, roundness and dynamics.
    EXPECT_EQ(entry->name, "My Star");
    EXPECT_EQ(entry->spacing, 1.3);
    EXPECT_EQ(entry->base_angle, 0.0);
    EXPECT_EQ(entry->base_roundness, 100.0);
    EXPECT_EQ(entry->dynamics.count, 2);
    EXPECT_EQ(read_file(library.png_path(star)), png_before);
    // Equal bytes alone could come from writing the file again; the unchanged time rules that out.
    EXPECT_EQ(QFileInfo(library.png_path(star)).lastModified(), time_before);

    const BrushTipEntry* rain = library.find_entry("default-rain");
    EXPECT_NE(rain->image_size, QSize(10, 5));
    // The ten pixel wide mask was loaded before the reset, so the reset has to renew the mask in
    // memory as well as the file.
    EXPECT_NE(library.tip("default-rain")->width, 10);
    EXPECT_EQ(QSize(library.tip("default-rain")->width, library.tip("default-rain")->height), rain->image_size);
    EXPECT_EQ(library.reset_default_tips_to_factory(), 0);
}

TEST_F(DefaultTipsLibraryTest, IdenticalCopiesAreMergedIntoTheFactoryIdOrTheOldest) {
    {
        BrushTipLibrary seed(dir.path());
        ASSERT_EQ(seed.restore_default_tips(0), 40);
    }
    // Copies the PNG and JSON of a tip under another id and dates the PNG, whose time decides
    // which copy is the older. A failed ASSERT leaves just this lambda, not the test.
    const auto copy_files = [&](const QString& from, const QString& to, qint64 ms) {
        ASSERT_TRUE(QFile::copy(dir.filePath(from + ".png"), dir.filePath(to + ".png")));
        ASSERT_TRUE(QFile::copy(dir.filePath(from + ".json"), dir.filePath(to + ".json")));
        QFile file(dir.filePath(to + ".png"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(ms), QFileDevice::FileModificationTime));
    };
    // An older copy of Leaf under a UUID: the factory id stays.
    copy_files("default-leaf", "0a1b2c3d-0000-4000-8000-000000000001", 1000);
    // Two copies of Heart, neither with the factory id (that one is removed):
    // the older stays; with equal times the smaller id.
    copy_files("default-heart", "heart-b", 5000);
    copy_files("default-heart", "heart-c", 5000);
    copy_files("default-heart", "heart-a", 9000);
    ASSERT_TRUE(QFile::remove(dir.filePath("default-heart.png")));
    // A copy of Rain that differs in its base roundness stays.
    copy_files("default-rain", "rain-shaped", 1000);
    {
        QFile sidecar(dir.filePath("rain-shaped.json"));
        ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
        QByteArray text = sidecar.readAll();
        sidecar.close();
        // Adds the field in front of the name key, so the sidecar differs in one setting while the
        // drawing stays identical.
        text.replace("\"name\"", "\"baseRoundness\": 50,\n    \"name\"");
        ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly | QIODevice::Truncate));
        sidecar.write(text);
    }
    BrushTipLibrary library(dir.path());
    // 40 tips, less the heart without its PNG, plus one leaf, three hearts and one rain: 44. A
    // JSON without a PNG is no entry.
    ASSERT_EQ(library.entries().size(), 44u);
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    // The leaf copy, heart-c and heart-a go. The leaf copy is older than the factory tip, so the
    // factory id counts before age.
    EXPECT_EQ(library.remove_duplicate_default_tips(), 3);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_NE(library.find_entry("default-leaf"), nullptr);
    EXPECT_EQ(library.find_entry("0a1b2c3d-0000-4000-8000-000000000001"), nullptr);
    EXPECT_EQ(library.merged_duplicate_tip("0a1b2c3d-0000-4000-8000-000000000001"), "default-leaf");
    // Time comes before id: heart-a has the smallest id but is newer, and the id decides between
    // heart-b and heart-c alone.
    EXPECT_NE(library.find_entry("heart-b"), nullptr);
    EXPECT_EQ(library.merged_duplicate_tip("heart-c"), "heart-b");
    EXPECT_EQ(library.merged_duplicate_tip("heart-a"), "heart-b");
    EXPECT_NE(library.find_entry("rain-shaped"), nullptr);
    // A tip that was kept has no merge target, which is reported as an empty string.
    EXPECT_EQ(library.merged_duplicate_tip("default-leaf"), "");
    EXPECT_FALSE(QFile::exists(dir.filePath("heart-a.png")));
    // The merges outlive a reload.
    library.refresh_from_disk();
    EXPECT_EQ(library.merged_duplicate_tip("heart-c"), "heart-b");
    EXPECT_EQ(library.remove_duplicate_default_tips(), 0);
}

TEST_F(DefaultTipsLibraryTest, FactoryDynamicsGoOnlyToUnshapedTips) {
    BrushTipLibrary library(dir.path());
    ASSERT_EQ(library.restore_default_tips(0), 40);
    BrushDynamics mine;
    mine.wet_edges = true;
    // Changed dynamics mark a tip as shaped by the user, so these must survive.
    ASSERT_TRUE(library.set_tip_dynamics("default-spray", mine, 0.0, 100.0));
    // The dynamics are at their default, but a base angle of 10 is enough to count as shaped. Leaf
    // and smoke have neither and are the two that get updated.
    ASSERT_TRUE(library.set_tip_dynamics("default-star", BrushDynamics{}, 10.0, 100.0));
    ASSERT_TRUE(library.set_tip_dynamics("default-leaf", BrushDynamics{}, 0.0, 100.0));
    ASSERT_TRUE(library.set_tip_dynamics("default-smoke", BrushDynamics{}, 0.0, 100.0));
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    EXPECT_EQ(library.apply_default_tip_dynamics(), 2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(persisted_dynamics_equal(library.find_entry("default-spray")->dynamics, mine));
    EXPECT_TRUE(brush_dynamics_is_default(library.find_entry("default-star")->dynamics));
    EXPECT_EQ(library.find_entry("default-leaf")->dynamics.count, 2);
    EXPECT_EQ(library.find_entry("default-smoke")->dynamics.scatter, 0.35);
    // A second library reads from disk, which proves that the new dynamics were saved.
    const BrushTipLibrary reread(dir.path());
    EXPECT_EQ(reread.find_entry("default-leaf")->dynamics.count, 2);
}

}  // namespace
}  // namespace velmor::ui
