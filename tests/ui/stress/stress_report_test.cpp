// The stress test's records, rating and report forms, on fixed reports.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTimeZone>

#include <cmath>
#include <set>

#include "support/scratch_folder.h"
#include "ui/window/stress/stress_report.h"
#include "ui/window/stress/stress_test_entry.h"

namespace velmor::ui {
namespace {

// Pins the reporting side of the stress test to literal values without opening a window. step()
// builds one record and takes its baseline from the real table by id, so an id outside the table
// gives an unrated step. fixed_report() joins three such records into a finished run and lets
// stress_rating work out the score, which ties the printed rating to the step times. The JSON,
// text and file tests read that same report, so a changed number in it has to be followed through
// their expected values. The remaining tests hand small tables of cases straight to the functions
// they check.
StressStepResult step(const char* id, const char* category, double ms, double megapixels = -1.0) {
    StressStepResult result;
    result.id = QString::fromLatin1(id);
    result.label = QStringLiteral("Label of ") + result.id;
    result.category = QString::fromLatin1(category);
    result.ms = ms;
    result.megapixels = megapixels;
    // An id that the table lacks gives -1.0, and the reports then leave out the step's baseline
    // and ratio.
    result.baseline_ms = stress_step_baseline(result.id);
    return result;
}

// A finished run of three steps, one without a baseline.
StressReport fixed_report() {
    StressReport report;
    report.app_version = QStringLiteral("1.55");
    report.build_type = QStringLiteral("release");
    report.preset = QStringLiteral("smoke");
    report.bit_depth = 16;
    report.os = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    report.cpu_name = QStringLiteral("Test CPU");
    report.qt_version = QStringLiteral("6.4.2");
    report.logical_cores = 8;
    // 16896 MB is exactly 16.5 GB, the smallest amount that the text report rounds up to 17 GB.
    report.ram_mb = 16896;
    report.screen_size = {800, 600};
    report.canvas_px = 512;
    // The size that stress_window_size gives on this screen: 800 - 32 = 768 and 600 - 32 = 568.
    report.window_size = {768, 568};
    report.canvas_viewport = {400, 500};
    report.offscreen = true;
    // Month, day, hour and seconds all need a leading zero, so a report that does not pad them
    // fails. The time is UTC, while the file names are made from local time.
    report.timestamp_utc = QDateTime(QDate(2027, 1, 1), QTime(0, 32, 5), Qt::UTC);
    report.total_ms = 2500.0;
    // Each step covers another case. The first took exactly its baseline, so its ratio is 1.0. The
    // second has no baseline and took 0 ms, so no rate can be divided out. The third has a
    // baseline of 102.2 and no megapixels.
    report.steps = {step("01_create_document", "setup", 131.7, 0.262144), step("99_extra", "paint", 0.0, 2.0),
                    step("02_wall_gradient", "paint", 51.1)};
    report.steps[1].fps = 12.5;
    // Has to be set before stress_rating runs below. The third step's ratio is 102.2 / 51.1 = 2.0;
    // if it were rated, the mean would be the square root of 2 and the score about 1414 instead of
    // 1000.
    report.steps[2].timed_out = true;
    // Larger than 32 bits can hold, so a count narrowed on its way into the JSON shows up as a
    // wrong number.
    report.steps[0].diag.dirty_region_pixels = 5000000000ull;
    report.steps[0].diag.full_refreshes = 3;
    const StressRating rating = stress_rating(report.steps);
    report.score = rating.score;
    report.geomean_ratio = rating.geomean_ratio;
    report.baseline_tag = QString::fromLatin1(kBaselineTag);
    report.peak_working_set_mb = 300;
    report.working_set_end_mb = 250;
    // Has eight significant hex digits, so both reports must pad it to sixteen.
    report.composite_checksum_fnv1a64 = 0x1234ABCDull;
    report.final_layer_count = 2;
    report.warnings = {QStringLiteral("Step count mismatch: ran 3, expected 60 (update kTotalStepCount)")};
    report.success = true;
    return report;
}

// A token matches in any letter case, but an added digit or a space at either end makes it
// unknown, and unknown comes back as nullopt rather than as a default.
TEST(StressPresets, TokensParseCaseInsensitivelyButUntrimmed) {
    struct Case {
        const char* text;
        std::optional<StressPreset> preset;
    };
    const Case cases[] = {
        {"", StressPreset::quick},        {"smoke", StressPreset::smoke},   {"QUICK", StressPreset::quick},
        {"small", StressPreset::small},   {"Standard", StressPreset::standard}, {"hUgE", StressPreset::huge},
        {"medium", std::nullopt},         {"quick2", std::nullopt},         {"huge ", std::nullopt},
        {" smoke", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stress_preset_from_string(QString::fromLatin1(c.text)), c.preset) << c.text;
    }
    const std::pair<StressPreset, int> sides[] = {{StressPreset::smoke, 512}, {StressPreset::quick, 1024},
                                                  {StressPreset::small, 2048}, {StressPreset::standard, 4096},
                                                  {StressPreset::huge, 8192}};
    for (const auto& [preset, side] : sides) {
        EXPECT_EQ(stress_preset_canvas_size(preset), side);
        // The written token must select the same preset again, so a new preset has to be added to
        // both functions.
        EXPECT_EQ(stress_preset_from_string(stress_preset_token(preset)), preset);
    }
    // A value outside the enum falls back to quick and its 1024 px.
    EXPECT_EQ(stress_preset_token(static_cast<StressPreset>(7)), QStringLiteral("quick"));
    EXPECT_EQ(stress_preset_canvas_size(static_cast<StressPreset>(7)), 1024);
}

// The ids go through a set, so a repeated id leaves fewer entries than kTotalStepCount. A row
// added without raising the constant fails as well.
TEST(StressBaselines, TableHoldsSixtyDistinctStepsLookedUpCaseSensitively) {
    std::set<std::string> ids;
    for (const StressStepBaseline& row : kStepBaselines) {
        ids.insert(row.id);
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kTotalStepCount));
    EXPECT_DOUBLE_EQ(stress_step_baseline(u"01_create_document"), 131.7);
    // The number in an id is a label and not a position: this one says 61 in a table of sixty
    // rows.
    EXPECT_DOUBLE_EQ(stress_step_baseline(u"61_transform_drag_proxy"), 400.0);
    EXPECT_DOUBLE_EQ(stress_step_baseline(u"43_vector_shapes"), 4519.8);
    // A miss is -1.0, which no measured time can be, so callers can tell it from a real baseline.
    EXPECT_EQ(stress_step_baseline(u"01_Create_document"), -1.0);
    EXPECT_EQ(stress_step_baseline(u"01_create_document "), -1.0);
}

// A step's ratio is its baseline divided by its time, so 263.4 ms against 131.7 gives 0.5, and the
// score is a thousand times the geometric mean. Steps that timed out or have no baseline drop out;
// when none is left, both numbers are -1.
TEST(StressRating, GeometricMeanOfRatiosOverRatedStepsThatSettled) {
    struct Case {
        std::vector<StressStepResult> steps;
        double geomean;
        double score;
    };
    // Its ratio would be 102.2 / 10 = 10.22, far from 1, so a rating that took it in could not
    // pass the third case.
    StressStepResult timed_out = step("02_wall_gradient", "paint", 10.0);
    timed_out.timed_out = true;
    const Case cases[] = {
        {{step("01_create_document", "setup", 131.7)}, 1.0, 1000.0},
        {{step("01_create_document", "setup", 263.4)}, 0.5, 500.0},
        {{step("01_create_document", "setup", 131.7), timed_out}, 1.0, 1000.0},
        {{step("99_unknown", "setup", 5.0)}, -1.0, -1.0},
        {{timed_out}, -1.0, -1.0},
        {{}, -1.0, -1.0},
        // 131.7 / 65.85 = 2 and 102.2 / 204.4 = 0.5: the mean of the logs is 0.
        {{step("01_create_document", "setup", 65.85), step("02_wall_gradient", "paint", 204.4)}, 1.0, 1000.0},
    };
    for (const Case& c : cases) {
        const StressRating rating = stress_rating(c.steps);
        // The mean may carry rounding from the logarithms and gets a tolerance; the score must
        // match exactly.
        EXPECT_NEAR(rating.geomean_ratio, c.geomean, 1e-12);
        EXPECT_EQ(rating.score, c.score);
    }
    // Plain division would give 1.0 / 0.05 = 20. The expected 10 shows that the ratio of a very
    // short step is limited, which keeps a time near zero from swelling the mean.
    StressStepResult fast = step("01_create_document", "setup", 0.05);
    fast.baseline_ms = 1.0;
    EXPECT_DOUBLE_EQ(stress_step_ratio(fast), 10.0);
}

// The two setup steps have paint between them, yet their sum 1.0 + 4.0 = 5.0 stays in first place.
// Sorting by name would put io first.
TEST(StressRating, CategoriesFollowFirstAppearance) {
    const std::vector<StressStepResult> steps = {step("a", "setup", 1.0), step("b", "paint", 2.0),
                                                 step("c", "setup", 4.0), step("d", "io", 8.0)};
    const auto totals = stress_category_totals(steps);
    ASSERT_EQ(totals.size(), 3u);
    EXPECT_EQ(totals[0], std::make_pair(QStringLiteral("setup"), 5.0));
    EXPECT_EQ(totals[1], std::make_pair(QStringLiteral("paint"), 2.0));
    EXPECT_EQ(totals[2], std::make_pair(QStringLiteral("io"), 8.0));
}

// Checks the raw bytes for indent and number format, which parsing would lose, and the parsed
// object for keys and values.
TEST(StressReportJson, FixedReportHasItsKeysAndNumbers) {
    const QByteArray bytes = report_to_json(fixed_report()).toJson(QJsonDocument::Indented);
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(root.value(u"schema_version").toInt(), 1);
    EXPECT_TRUE(bytes.contains("\n    \"app_version\": \"1.55\",\n"));  // four-space indent
    EXPECT_TRUE(bytes.contains("\"score\": 1000\n"));                    // 1000.0 stays 1000
    EXPECT_TRUE(bytes.contains("\"ram_mb\": 16896"));
    EXPECT_EQ(root.value(u"timestamp_utc").toString(), QStringLiteral("2027-01-01T00:32:05Z"));
    // The checksum is written as a string because many JSON readers hold numbers as doubles, which
    // are exact for whole numbers only up to 2^53.
    EXPECT_EQ(root.value(u"document").toObject().value(u"composite_checksum_fnv1a64").toString(),
              QStringLiteral("0X000000001234ABCD"));
    const QJsonObject run = root.value(u"run").toObject();
    EXPECT_EQ(run.value(u"settle_timeout_ms").toInt(), 30000);
    EXPECT_EQ(run.value(u"bit_depth").toInt(), 16);
    EXPECT_EQ(run.value(u"window").toObject().value(u"height").toInt(), 568);
    const QJsonObject screen = root.value(u"platform").toObject().value(u"screen").toObject();
    // isNull is false for a missing key, so peak_nits has to be present with the value null.
    EXPECT_TRUE(screen.value(u"peak_nits").isNull());
    EXPECT_EQ(screen.value(u"hdr_headroom").toDouble(), 1.0);

    const QJsonArray steps = root.value(u"steps").toArray();
    ASSERT_EQ(steps.size(), 3);
    const QJsonObject first = steps[0].toObject();
    // QJsonObject sorts its keys, so these are the alphabetical ends and not the order of writing.
    EXPECT_EQ(first.keys().front(), QStringLiteral("baseline_ms"));
    EXPECT_EQ(first.keys().back(), QStringLiteral("timed_out"));
    EXPECT_EQ(first.value(u"ratio").toDouble(), 1.0);
    // The time is turned into seconds first: 0.262144 MP in 0.1317 s is about 1.99 MP/s.
    EXPECT_NEAR(first.value(u"mp_per_s").toDouble(), 0.262144 / 0.1317, 1e-9);
    EXPECT_FALSE(first.contains(u"fps"));
    EXPECT_EQ(first.value(u"diag").toObject().value(u"dirty_region_pixels").toDouble(), 5e9);
    // Fails when a counter is added to the report or dropped from it without a change here.
    EXPECT_EQ(first.value(u"diag").toObject().keys().size(), 17);
    const QJsonObject unrated = steps[1].toObject();
    EXPECT_FALSE(unrated.contains(u"baseline_ms"));
    EXPECT_FALSE(unrated.contains(u"ratio"));
    // The fallback of -5.0 would come back for a missing key, so this shows that the rate is
    // written, as 0.
    EXPECT_EQ(unrated.value(u"mp_per_s").toDouble(-5.0), 0.0);  // ms 0
    EXPECT_EQ(unrated.value(u"fps").toDouble(), 12.5);
    const QJsonObject plain = steps[2].toObject();
    EXPECT_FALSE(plain.contains(u"megapixels"));
    EXPECT_FALSE(plain.contains(u"mp_per_s"));
    EXPECT_TRUE(plain.value(u"timed_out").toBool());

    const QJsonObject totals = root.value(u"totals").toObject();
    // Rated means here that the step has a baseline. The rating itself rests on the first step
    // alone.
    EXPECT_EQ(totals.value(u"rated_steps").toInt(), 2);  // the timed-out step counts
    EXPECT_EQ(totals.value(u"unrated_steps").toArray(), QJsonArray{QStringLiteral("99_extra")});
    const QJsonArray categories = root.value(u"categories").toArray();
    ASSERT_EQ(categories.size(), 2);
    EXPECT_EQ(categories[1].toObject().value(u"name").toString(), QStringLiteral("paint"));
    // A timed-out step's time still counts in its category: 0.0 + 51.1 = 51.1.
    EXPECT_DOUBLE_EQ(categories[1].toObject().value(u"ms").toDouble(), 51.1);
}

// A run that was given up is written with the keys a reader expects: unknown numbers stay at -1
// and texts stay empty, so reading such a file needs no special case for the fields checked here.
TEST(StressReportJson, AbortedReportKeepsItsDefaults) {
    StressReport report;
    report.warnings = {QStringLiteral("Aborted: documents were left open (close was cancelled)")};
    const QByteArray bytes = report_to_json(report).toJson(QJsonDocument::Indented);
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    EXPECT_TRUE(bytes.contains("\"ram_mb\": -1,"));
    // The line feed straight after the number means that no comma follows, so score is the last
    // key of its object.
    EXPECT_TRUE(bytes.contains("\"score\": -1\n"));
    for (const char* key : {"app_version", "build_type", "qt_version", "timestamp_utc"}) {
        // The fallback x comes back for a missing key and for null, which tells both from an empty
        // text.
        EXPECT_EQ(root.value(QLatin1String(key)).toString(QStringLiteral("x")), QString()) << key;
    }
    EXPECT_EQ(root.value(u"platform").toObject().value(u"screen").toObject().value(u"width").toInt(), -1);
    EXPECT_TRUE(root.value(u"steps").toArray().isEmpty());
    EXPECT_FALSE(root.value(u"success").toBool(true));
    EXPECT_EQ(root.value(u"warnings").toArray().size(), 1);
    EXPECT_EQ(root.value(u"document").toObject().value(u"composite_checksum_fnv1a64").toString(),
              QStringLiteral("0X0000000000000000"));
}

// Lines are addressed by number, so a line added to the report shifts the checks below it. The
// spaces inside the expected strings are the column widths.
TEST(StressReportText, FixedReportLines) {
    const QStringList lines = report_to_text(fixed_report()).split(QLatin1Char('\n'));
    // Indexing past the end of the list is undefined, so the length is asserted before lines up to
    // 23 are read.
    ASSERT_GT(lines.size(), 24);
    EXPECT_EQ(lines[0], QStringLiteral("Velmor Stress Test Report"));
    EXPECT_EQ(lines[2], QStringLiteral("Velmor 1.55 (release)  Qt 6.4.2  |  2027-01-01 00:32:05 UTC"));
    EXPECT_EQ(lines[3], QStringLiteral("Test CPU, 8 threads, 17 GB RAM  |  Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(lines[4], QStringLiteral("Preset: smoke (512 px, 16-bit)  |  window 768x568, viewport 400x500  |  "
                                       "OFFSCREEN (numbers not comparable to real-screen runs)"));
    EXPECT_EQ(lines[6], QStringLiteral("STEP                             CATEGORY            MS     FPS    MP/S   RATIO"));
    EXPECT_EQ(lines[7], QString(88, QLatin1Char('-')));
    EXPECT_EQ(lines[8], QStringLiteral("01_create_document               setup            131.7       -     2.0    1.00"));
    // With 0 ms the rate is a dash here, while the JSON writes 0 for the same step.
    EXPECT_EQ(lines[9], QStringLiteral("99_extra                         paint              0.0    12.5       -       -"));
    // The ratio of a timed-out step is still printed although the rating leaves it out; the mark
    // at the end of the line tells the two kinds apart.
    EXPECT_EQ(lines[10],
              QStringLiteral("02_wall_gradient                 paint             51.1       -       -    2.00  [TIMED OUT]"));
    // Seconds with one decimal: 131.7 ms becomes 0.1, and 51.1 ms, or 0.0511 s, is rounded up to
    // 0.1.
    EXPECT_EQ(lines[12], QStringLiteral("Category subtotals: setup 0.1s | paint 0.1s"));
    // The total comes from total_ms and not from the steps, which add up to just 182.8 ms. The tag
    // is spelled out, so a new kBaselineTag needs a change here too.
    EXPECT_EQ(lines[14], QStringLiteral("TOTAL: 2.5 s        RATING: 1000   (1000 = baseline quick@i9-12900KS-2026-07-19c)"));
    EXPECT_EQ(lines[15],
              QStringLiteral("Peak working set: 300 MB   Final composite checksum: 0X000000001234ABCD (2 layers)"));
    EXPECT_EQ(lines[16], QStringLiteral("Warnings:"));
    EXPECT_EQ(lines[17], QStringLiteral("  - Step count mismatch: ran 3, expected 60 (update kTotalStepCount)"));
    EXPECT_EQ(lines[20], QStringLiteral("after verifying this run, and bump kBaselineTag):"));
    // These lines have the form of rows for the baseline table. The timed-out step gets one too,
    // which is a reason to check a run before its rows are used.
    EXPECT_EQ(lines[21], QStringLiteral("    {\"01_create_document\", 131.7},"));
    EXPECT_EQ(lines[23], QStringLiteral("    {\"02_wall_gradient\", 51.1},"));
    EXPECT_EQ(lines.back(), QString());  // every line ends with a line feed
}

TEST(StressReportText, RamDepthAndRatingVariants) {
    struct Case {
        std::int64_t ram_mb;
        const char* ram;
    };
    // Whole GB, rounded at the half: 16895 MB is 16.499 GB and shows 16, one MB more is 16.5 and
    // shows 17. -1 stands for an unknown amount.
    for (const Case& c : {Case{16384, "16 GB RAM"}, Case{16895, "16 GB RAM"}, Case{16896, "17 GB RAM"},
                          Case{-1, "RAM unknown"}}) {
        StressReport report;
        report.ram_mb = c.ram_mb;
        EXPECT_TRUE(report_to_text(report).contains(QLatin1String(c.ram))) << c.ram_mb;
    }
    // A report with nothing filled in must still print: unknown values become words or -1, and the
    // subtotals line stays although it has no entries.
    StressReport empty;
    const QString text = report_to_text(empty);
    EXPECT_TRUE(text.contains(QStringLiteral("(0 px)  |  window -1x-1")));
    EXPECT_TRUE(text.contains(QStringLiteral("RATING: n/a\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Peak working set: unknown   ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nCategory subtotals: \n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Warnings: (none)\n")));
    StressReport long_id;
    // An id longer than the 32-character column is not cut. It pushes the rest of its line to the
    // right and keeps one space before the category.
    long_id.steps = {step("01_a_step_id_longer_than_thirty_two_characters", "setup", 1.0)};
    EXPECT_TRUE(report_to_text(long_id).contains(QStringLiteral("01_a_step_id_longer_than_thirty_two_characters setup ")));
}

TEST(StressReportFiles, FourFilesReplacedByASecondRunAndReadBackByPython) {
    const test::ScratchFolder scratch("velmor-stress-files");
    // Neither nested nor reports exists yet, so the writer has to create the whole path.
    const QString folder = QString::fromStdString((scratch / "nested" / "reports").string());
    StressReport report = fixed_report();
    // Changes the report it is given: on success it fills in json_path and text_path.
    write_stress_report_files(report, folder);
    EXPECT_TRUE(report.success);
    // The names carry local time, so the expected stamp is converted here; a literal would hold in
    // some time zones and fail in others.
    const QString stamp = report.timestamp_utc.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    EXPECT_EQ(report.json_path, QDir(folder).filePath(QStringLiteral("stress-%1.json").arg(stamp)));
    EXPECT_EQ(report.text_path, QDir(folder).filePath(QStringLiteral("stress-%1.txt").arg(stamp)));
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("stress-%1.json").arg(stamp), QStringLiteral("stress-%1.txt").arg(stamp),
                                  QStringLiteral("stress-latest.json"), QStringLiteral("stress-latest.txt")}));

    // Has the same timestamp as the first run and so the same four names. Finding 7777 under the
    // first run's path shows that the file was replaced, not kept or given another name.
    StressReport second = fixed_report();
    second.total_ms = 7777.0;
    write_stress_report_files(second, folder);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 4);
    QFile timestamped(report.json_path);
    ASSERT_TRUE(timestamped.open(QIODevice::ReadOnly));
    const QByteArray json = timestamped.readAll();
    EXPECT_TRUE(json.contains("7777"));
    // The paths belong to the record in memory and are not written.
    EXPECT_FALSE(json.contains("json_path"));

    QProcess python;
    // json.tool exits with an error on invalid JSON, so the file is checked by a parser other than
    // Qt's. The test needs python3 on the path, since waitForFinished also fails when the program
    // could not start.
    python.start(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("json.tool"), report.json_path});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_TRUE(python.readAllStandardOutput().contains("\"schema_version\": 1"));

    StressReport never_started;
    // Without a valid timestamp the stamp part of the name is empty, and the files are still
    // written.
    write_stress_report_files(never_started, folder);
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("stress-.json"))));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("stress-.txt"))));
}

TEST(StressReportFiles, UnwritableFolderBecomesAWarning) {
    const test::ScratchFolder scratch("velmor-stress-unwritable");
    // A plain file stands where the parent folder would have to be. Creating the folder then fails
    // for root too, which removed write permission would not ensure.
    const QString blocker = QString::fromStdString((scratch / "file").string());
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    StressReport report = fixed_report();
    write_stress_report_files(report, blocker + QStringLiteral("/reports"));
    EXPECT_FALSE(report.success);
    // The writer appends its warning, so it comes after the one that the report already had.
    EXPECT_EQ(report.warnings.back(), QStringLiteral("Could not create report directory %1/reports").arg(blocker));
    EXPECT_TRUE(report.json_path.isEmpty());

    const QString folder = QString::fromStdString((scratch / "partly").string());
    QDir().mkpath(folder + QStringLiteral("/stress-latest.txt"));  // a folder where a file should go
    StressReport partly = fixed_report();
    write_stress_report_files(partly, folder);
    EXPECT_FALSE(partly.success);
    EXPECT_EQ(partly.warnings.back(), QStringLiteral("One or more report files could not be written to %1").arg(folder));
    // One file that cannot be written does not stop the others: both JSON files are there, though
    // the run counts as failed.
    EXPECT_TRUE(QFile::exists(partly.json_path));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("stress-latest.json"))));
}

// The name is what follows the colon on the first model name line, trimmed at both ends. The plain
// model line before it in the last case must not match.
TEST(StressMachine, CpuInfoModelName) {
    struct Case {
        const char* text;
        const char* name;
    };
    const Case cases[] = {
        {"processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i9  \nmodel name\t: other\n",
         "Intel(R) Core(TM) i9"},
        {"processor\t: 0\nBogoMIPS\t: 48.00\nFeatures\t: fp asimd\n", ""},
        {"", ""},
        {"model name:AMD EPYC\n", "AMD EPYC"},
        {"model\t\t: 85\nmodel name\t: Xeon\n", "Xeon"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cpu_name_from_cpuinfo(QByteArray(c.text)), QString::fromUtf8(c.name)) << c.text;
    }
    // The name differs from machine to machine, so it is only checked to be there.
    EXPECT_FALSE(stress_cpu_name().isEmpty());
}

// Checks bounds instead of exact amounts, so the estimate can be tuned as long as it grows with
// the depth, stays above 16 GB for huge at 32 bits and below 1 GB for smoke.
TEST(StressMachine, MemoryNeedRefusesHugeDeepRunsOnSmallMachines) {
    EXPECT_LT(stress_memory_need_mb(StressPreset::huge, 8), stress_memory_need_mb(StressPreset::huge, 16));
    EXPECT_LT(stress_memory_need_mb(StressPreset::huge, 16), stress_memory_need_mb(StressPreset::huge, 32));
    EXPECT_GT(stress_memory_need_mb(StressPreset::huge, 32), 16384);
    EXPECT_LT(stress_memory_need_mb(StressPreset::smoke, 32), 1024);
    // The refusal is the message itself, so an empty one lets the run go ahead.
    EXPECT_TRUE(stress_memory_refusal(StressPreset::smoke, 8, 4096).isEmpty());
    // -1 is an unknown amount of memory, which does not refuse even a huge run.
    EXPECT_TRUE(stress_memory_refusal(StressPreset::huge, 32, -1).isEmpty());
    EXPECT_TRUE(stress_memory_refusal(StressPreset::huge, 32, 16384).startsWith(QStringLiteral("Not enough memory")));
}

// Each preset has a wanted size, cut to the available screen less 32 px in each direction: 1280 -
// 32 = 1248 and 800 - 32 = 768. Smoke's 1000 x 700 fits into that and stays. Without a screen to
// measure there is no cut.
TEST(StressWindowSize, CappedByTheAvailableScreen) {
    EXPECT_EQ(stress_window_size(StressPreset::quick, QSize(1280, 800)), QSize(1248, 768));
    EXPECT_EQ(stress_window_size(StressPreset::huge, QSize(1280, 800)), QSize(1248, 768));
    EXPECT_EQ(stress_window_size(StressPreset::smoke, QSize(1280, 800)), QSize(1000, 700));
    EXPECT_EQ(stress_window_size(StressPreset::smoke, QSize(800, 600)), QSize(768, 568));
    EXPECT_EQ(stress_window_size(StressPreset::standard, std::nullopt), QSize(1600, 1000));
}

}  // namespace
}  // namespace velmor::ui
