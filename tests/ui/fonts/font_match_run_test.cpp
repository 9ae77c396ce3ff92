/*
 * Runs the font matcher end to end on drawn lines of text and checks its ranking, error texts,
 * skipping, cancellation and threading. drawn_line() supplies the picture, request_for() joins it
 * with the text and the faces to try, and the outcome is compared with what was drawn. Calls
 * through detail:: fix the number of workers, while the plain entry point takes no such number.
 * Further tests look at the parts below a run: the worker count, text drawn at several trackings,
 * and the list of installed faces. The Liberation and DejaVu fonts have to be installed for the
 * named faces to be found.
 */
#include "ui/fonts/font_match_run.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace velmor::ui {
namespace {

// A line of text drawn dark on a light paper, as a selection would show it.
QImage drawn_line(const QString& family, const QString& style, const QString& text, int pixel_size) {
    // The 12 points asked for here are replaced at once by the pixel size; the lookup matters for
    // turning a family and style name into a font.
    QFont font = QFontDatabase::font(family, style, 12);
    font.setPixelSize(pixel_size);
    font.setStyleStrategy(QFont::NoFontMerging);
    // One em of width per character: 13 letters at 40 pixels give 520 by 80, which leaves room for
    // the half-em left margin because letters average well below an em.
    QImage image(pixel_size * static_cast<int>(text.size()), pixel_size * 2, QImage::Format_RGBA8888);
    image.fill(QColor(250, 248, 240));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 30));
    painter.drawText(QPointF(pixel_size / 2.0, pixel_size * 1.4), text);
    painter.end();
    return image;
}

FontMatchRequest request_for(QImage image, QString text, std::vector<FontMatchFace> faces) {
    // Fields not set here keep their defaults, among them max_candidates, which one test changes
    // afterwards.
    FontMatchRequest request;
    request.image = std::move(image);
    request.text = std::move(text);
    request.faces = std::move(faces);
    return request;
}

// Style strings are compared exactly with the outcome's, and DejaVu Sans Mono calls its plain face
// Book where Liberation says Regular.
const FontMatchFace kSans{QStringLiteral("Liberation Sans"), QStringLiteral("Regular")};
const FontMatchFace kSerif{QStringLiteral("Liberation Serif"), QStringLiteral("Regular")};
const FontMatchFace kMono{QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Book")};

TEST(FontMatchRun, TheDrawingFaceRanksFirstAmongEveryInstalledFace) {
    const std::vector<FontMatchFace> faces = font_match_faces();
    const QString text = QStringLiteral("Hamburgefonts");
    for (const FontMatchFace& drawing : {kSans, kSerif, kMono}) {
        SCOPED_TRACE(drawing.family.toStdString());
        const std::atomic<bool> cancel{false};
        const FontMatchRequest request = request_for(drawn_line(drawing.family, drawing.style, text, 40), text, faces);
        const FontMatchOutcome outcome = run_font_match(request, cancel, {}, {});
        ASSERT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
        ASSERT_FALSE(outcome.candidates.empty());
        EXPECT_EQ(outcome.candidates.front().family, drawing.family);
        EXPECT_EQ(outcome.candidates.front().style, drawing.style);
        // The run has to work out the size from the picture: the line was drawn at 40, and 38 to
        // 42 is accepted.
        EXPECT_NEAR(outcome.candidates.front().pixel_size, 40.0, 2.0);
        // Each listed face must end up in one of the two counts, so a face lost on the way would
        // make the sum fall short.
        EXPECT_EQ(outcome.fonts_tried + outcome.fonts_skipped, static_cast<int>(faces.size()));
        EXPECT_LE(outcome.candidates.size(), 20U);
        for (std::size_t i = 1; i < outcome.candidates.size(); ++i) {
            EXPECT_LE(outcome.candidates[i - 1].difference, outcome.candidates[i].difference);
        }
    }
}

TEST(FontMatchRun, OneWorkerAndSixteenRankAlike) {
    const QString text = QStringLiteral("Quiet Lynx");
    // Three faces listed twice: 16 workers are then more than there are faces, and the copies may
    // finish in any order.
    const FontMatchRequest request = request_for(drawn_line(kSerif.family, kSerif.style, text, 36), text,
                                                 {kSans, kSerif, kMono, kSans, kSerif, kMono});
    const std::atomic<bool> cancel{false};
    const FontMatchOutcome one = detail::run_font_match_with_workers(request, cancel, {}, {}, 1);
    const FontMatchOutcome many = detail::run_font_match_with_workers(request, cancel, {}, {}, 16);
    ASSERT_EQ(one.candidates.size(), many.candidates.size());
    // Repeated faces score exactly alike and are listed once.
    EXPECT_EQ(one.candidates.size(), 3U);
    // Copies are still tried and counted, so six faces tried lead to three listed.
    EXPECT_EQ(one.fonts_tried, 6);
    for (std::size_t i = 0; i < one.candidates.size(); ++i) {
        EXPECT_EQ(one.candidates[i].family, many.candidates[i].family);
        // Compared without a tolerance: the figures may not depend on how the faces were shared
        // among threads.
        EXPECT_EQ(one.candidates[i].difference, many.candidates[i].difference);
        EXPECT_EQ(one.candidates[i].tracking, many.candidates[i].tracking);
    }
    EXPECT_EQ(one.candidates.front().family, kSerif.family);
}

TEST(FontMatchRun, RunsThatCannotStartSayWhy) {
    const QImage blank = [] {
        QImage image(200, 60, QImage::Format_RGBA8888);
        image.fill(Qt::white);
        return image;
    }();
    const QImage line = drawn_line(kSans.family, kSans.style, QStringLiteral("Hello"), 30);
    struct Case {
        const char* name;
        QImage image;
        QString text;
        const char* error;
    };
    const std::vector<Case> cases{
        // The text is checked before the image is looked at.
        {"spaces", QImage(), QStringLiteral(" \t\n "), "Type the text the selection shows."},
        {"null image", QImage(), QStringLiteral("Hello"), "There is nothing in the selection to compare."},
        {"blank", blank, QStringLiteral("Hello"), "The selection holds no text to compare: select one line of text."},
    };
    // Each case is refused before a face is handled, so the outcome carries an error but no
    // counts, no progress and no cancelled mark.
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const std::atomic<bool> cancel{false};
        int progress_calls = 0;
        const FontMatchOutcome outcome = run_font_match(request_for(item.image, item.text, {kSans}), cancel,
                                                        [&](std::int32_t, std::int32_t) { ++progress_calls; }, {});
        EXPECT_EQ(outcome.error.toStdString(), item.error);
        EXPECT_TRUE(outcome.candidates.empty());
        EXPECT_EQ(outcome.fonts_tried + outcome.fonts_skipped, 0);
        EXPECT_FALSE(outcome.cancelled);
        EXPECT_EQ(progress_calls, 0);
    }
    // A line that reads well with no face to compare is no error.
    const std::atomic<bool> cancel{false};
    const FontMatchOutcome none = run_font_match(request_for(line, QStringLiteral("Hello"), {}), cancel, {}, {});
    EXPECT_TRUE(none.error.isEmpty());
    EXPECT_TRUE(none.candidates.empty());
    EXPECT_EQ(none.fonts_tried + none.fonts_skipped, 0);
    EXPECT_FALSE(none.cancelled);
}

TEST(FontMatchRun, AFaceMissingOneCharacterIsSkipped) {
    // Liberation Sans has no Devanagari; the other characters are all there.
    const QString text = QStringLiteral("Hamburg \u0915");
    const std::atomic<bool> cancel{false};
    std::vector<std::int32_t> finished;
    std::mutex finished_mutex;
    const FontMatchOutcome outcome =
        run_font_match(request_for(drawn_line(kSans.family, kSans.style, QStringLiteral("Hamburg"), 30), text,
                                   {kSans, kSans}),
                       cancel,
                       [&](std::int32_t done, std::int32_t total) {
                           // Should progress calls come from different threads, unguarded appends
                           // to the shared vector would be a data race, hence the lock.
                           const std::lock_guard lock(finished_mutex);
                           finished.push_back(done);
                           EXPECT_EQ(total, 2);
                       },
                       {});
    EXPECT_TRUE(outcome.error.isEmpty());
    EXPECT_EQ(outcome.fonts_skipped, 2);
    EXPECT_EQ(outcome.fonts_tried, 0);
    EXPECT_TRUE(outcome.candidates.empty());
    // Skipped faces advance the progress too, and the counts arrive in order: 1 of 2, then 2 of 2.
    EXPECT_EQ(finished, (std::vector<std::int32_t>{1, 2}));
    EXPECT_FALSE(render_font_match_text(kSans, text, 80, 0.0).has_value());
    // With a no-break space in place of the Devanagari letter the same face draws the text, so the
    // refusal above comes from that one letter.
    EXPECT_TRUE(render_font_match_text(kSans, QStringLiteral("Hamburg \u00a0"), 80, 0.0).has_value());
}

TEST(FontMatchRun, CandidateLimitAndCancellation) {
    const QString text = QStringLiteral("Wavy");
    const QImage line = drawn_line(kMono.family, kMono.style, text, 40);
    const std::vector<FontMatchFace> faces{kSans, kSerif, kMono};
    {
        FontMatchRequest request = request_for(line, text, faces);
        // A limit of 0 still yields one candidate, while 30 yields the three there are: the limit
        // is a ceiling, not a quota.
        request.max_candidates = 0;
        const std::atomic<bool> cancel{false};
        EXPECT_EQ(run_font_match(request, cancel, {}, {}).candidates.size(), 1U);
        request.max_candidates = 30;
        EXPECT_EQ(run_font_match(request, cancel, {}, {}).candidates.size(), 3U);
    }
    {
        // Set before the run: nothing is drawn or reported.
        const std::atomic<bool> cancel{true};
        int progress_calls = 0;
        const FontMatchOutcome outcome = run_font_match(
            request_for(line, text, faces), cancel, [&](std::int32_t, std::int32_t) { ++progress_calls; }, {});
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_TRUE(outcome.candidates.empty());
        EXPECT_EQ(outcome.fonts_tried + outcome.fonts_skipped, 0);
        EXPECT_EQ(progress_calls, 0);
    }
    {
        // Set once all work has ended, before the ranking.
        std::atomic<bool> cancel{false};
        const FontMatchOutcome outcome =
            run_font_match(request_for(line, text, faces), cancel,
                           [&](std::int32_t done, std::int32_t total) {
                               // The third of three reports sets the flag. All faces are done by
                               // then, yet cancelling still wins over the finished work and no
                               // ranking is returned.
                               if (done == total) {
                                   cancel = true;
                               }
                           },
                           {});
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_TRUE(outcome.candidates.empty());
    }
}

TEST(FontMatchRun, PumpRunsOnTheCallingThreadOnly) {
    const QString text = QStringLiteral("Pumping lines");
    std::vector<FontMatchFace> faces;
    // Twenty copies each of two faces: the run tries all 40 and lists 2.
    for (int i = 0; i < 40; ++i) {
        faces.push_back(i % 2 == 0 ? kSans : kSerif);
    }
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> wrong_thread{0};
    int pumps = 0;
    std::atomic<std::int32_t> last{0};
    const std::atomic<bool> cancel{false};
    const FontMatchOutcome outcome = detail::run_font_match_with_workers(
        request_for(drawn_line(kSans.family, kSans.style, text, 30), text, faces), cancel,
        [&](std::int32_t done, std::int32_t) {
            std::int32_t seen = last.load();
            // Keeps the highest count when reports arrive out of order: with 8 stored, a late 7
            // ends the loop at once. A failed exchange reloads seen, so the next comparison uses
            // the newest value.
            while (done > seen && !last.compare_exchange_weak(seen, done)) {
            }
        },
        [&] {
            ++pumps;
            if (std::this_thread::get_id() != caller) {
                ++wrong_thread;
            }
        },
        2);
    EXPECT_EQ(wrong_thread.load(), 0);
    EXPECT_EQ(last.load(), 40);
    EXPECT_EQ(outcome.fonts_tried, 40);
    EXPECT_EQ(outcome.candidates.size(), 2U);
}

TEST(FontMatchRun, WorkerCountIsOneLessThanTheIdealOneToSixteen) {
    // The result is the ideal count less one, held between 1 and 16: 0 gives -1 and is raised to
    // 1, 17 gives 16, and 32 gives 31 and is cut to 16.
    const std::vector<std::pair<int, int>> cases{{0, 1}, {1, 1}, {2, 1}, {3, 2}, {15, 14}, {17, 16}, {32, 16}};
    for (const auto& [ideal, workers] : cases) {
        EXPECT_EQ(detail::font_match_worker_count(ideal), workers) << ideal;
    }
}

TEST(FontMatchRender, TrackingShiftsGlyphsAndWidensTheCanvas) {
    // Eleven glyphs: ten gaps of tracking x 80 pixels.
    const QString text = QStringLiteral("Hamburgevon");
    const std::optional<std::vector<FontMatchInk>> inks =
        render_font_match_texts(kSans, text, 80, font_match_tracking_values());
    ASSERT_TRUE(inks.has_value());
    ASSERT_EQ(inks->size(), 5U);
    const FontMatchInk& plain = (*inks)[0];
    // Over ten gaps at 80 pixels, a shift of 24 is a tracking of -0.03 and one of 200 is 0.25, so
    // the values must hold zero first, -0.03 second and 0.25 last.
    const FontMatchInk& tight = (*inks)[1];
    const FontMatchInk& wide = (*inks)[4];
    // Both signs add width to the canvas, though negative tracking pulls the glyphs together.
    EXPECT_NEAR(tight.width - plain.width, 24, 1);
    EXPECT_NEAR(wide.width - plain.width, 200, 1);
    EXPECT_EQ(tight.height, plain.height);
    const auto plain_box = font_match_ink_box(plain, 0.5F);
    const auto tight_box = font_match_ink_box(tight, 0.5F);
    const auto wide_box = font_match_ink_box(wide, 0.5F);
    ASSERT_TRUE(plain_box && tight_box && wide_box);
    // Negative tracking moves the start right by the space it takes back.
    EXPECT_NEAR(tight_box->left - plain_box->left, 24, 1);
    EXPECT_NEAR(plain_box->left, 80, 8);
    EXPECT_NEAR(wide_box->left, plain_box->left, 1);
    EXPECT_NEAR(wide_box->width() - plain_box->width(), 200, 2);
    EXPECT_EQ(tight_box->height(), plain_box->height());

    // An empty list of trackings is a success with nothing in it, which differs from the missing
    // value returned when a drawing cannot be made.
    EXPECT_TRUE(render_font_match_texts(kSans, text, 80, {})->empty());
    // A line too long for any canvas is no drawing.
    EXPECT_FALSE(render_font_match_texts(kSans, QString(800, QLatin1Char('W')), 80, {0.0}).has_value());
}

TEST(FontMatchFaces, ListsScalableFacesOnce) {
    const std::vector<FontMatchFace> faces = font_match_faces();
    std::set<std::pair<QString, QString>> seen;
    for (const FontMatchFace& face : faces) {
        // The key is the pair of family and style, so a family may recur with other styles;
        // insert() reports false for a repeated pair.
        EXPECT_TRUE(seen.insert({face.family, face.style}).second) << face.family.toStdString();
        EXPECT_TRUE(QFontDatabase::isScalable(face.family, face.style)) << face.family.toStdString();
        // Qt adds the foundry in brackets when several foundries supply one family, and such a
        // name may not reach the list.
        EXPECT_FALSE(face.family.contains(QLatin1Char('['))) << face.family.toStdString();
    }
    for (const FontMatchFace& wanted : {kSans, kSerif, kMono}) {
        EXPECT_TRUE(seen.count({wanted.family, wanted.style})) << wanted.family.toStdString();
    }
    EXPECT_TRUE(seen.count({kSans.family, QStringLiteral("Bold Italic")}));
}

}  // namespace
}  // namespace velmor::ui
