// The README and the pages under docs/ are held against the code: the table
// of what is not built against the code's refusals and the command table,
// the pages' lists against that table, and their Markdown against the width
// a table renders at. The picture
// of the window on the README comes from the real window drawn off screen.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/window_harness.h"

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/menus/not_built.h"

namespace velmor::ui {
namespace {

// The test data folder lies two levels below the source root. cleanPath resolves the dots in the
// text alone, so "/x/a/b/../.." becomes "/x" and the result can be joined with relative paths.
QString source_root() { return QDir::cleanPath(QStringLiteral(VELMOR_TEST_DATA_DIR) + "/../.."); }

// A file that cannot be opened reads as an empty string, the same as an empty file.
// LinesFitAndLinksLead relies on this to report a missing page.
QString read_text(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Only the exact value "1" switches writing on; an unset variable, "0" or "true" leaves the list
// test comparing.
bool writing_pages() {
    const char* value = std::getenv("VELMOR_WRITE_DOCS");
    return value != nullptr && std::string(value) == "1";
}

// README.md, CONTRIBUTING.md and every page under docs/, by their paths from the source root.
std::map<QString, QString> documentation() {
    std::map<QString, QString> pages;
    // Both root pages get an entry even when they cannot be read, so a missing one shows up as an
    // empty page instead of silently dropping out of the checks.
    for (const QString& name : {QStringLiteral("README.md"), QStringLiteral("CONTRIBUTING.md")}) {
        pages[name] = read_text(source_root() + QLatin1Char('/') + name);
    }
    QDirIterator it(source_root() + QStringLiteral("/docs"), {QStringLiteral("*.md")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The keys are relative to the source root with forward slashes. They have to match the
        // page paths in the records, and callers append them to source_root() to reach the file
        // again.
        pages[QDir(source_root()).relativeFilePath(path)] = read_text(path);
    }
    return pages;
}

// The refusals of features that are not built, as the code words them.
const QRegularExpression& refusal_words() {
    // The adjacent raw strings join into one pattern. The bar at the end of a piece separates its
    // last phrase from the first of the next; without it the two would fuse into one phrase that
    // matches nothing. The match is not anchored, so a phrase counts anywhere in a text.
    static const QRegularExpression words(QStringLiteral(
        R"(not available yet|not available in this build|cannot be written yet|cannot open PDF files|)"
        R"(does not include automatic|run on Windows only|This version of Velmor cannot|not supported on this platform|)"
        R"(cannot run the (text recognition|watermark) models)"));
    return words;
}

// Every string literal of the sources outside comments that words a refusal.
QStringList refusals_in_code() {
    // A backslash is consumed together with the character after it, so an escaped quote does not
    // end the literal. Capture 1 is the text between the outer quotes, still escaped as in the
    // source.
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QStringList found;
    QDirIterator it(source_root() + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Lines are taken one at a time, so a refusal is recognised only if its telling words
        // stand within one literal on one line.
        for (const QString& line : read_text(it.next()).split(QLatin1Char('\n'))) {
            if (line.trimmed().startsWith(QLatin1String("//"))) {
                continue;
            }
            auto matches = literal.globalMatch(line);
            while (matches.hasNext()) {
                // Escaped apostrophes are turned back into plain ones, because the results are
                // compared with strings the compiler has already unescaped.
                const QString text = matches.next().captured(1).replace(QStringLiteral("\\'"), QStringLiteral("'"));
                if (refusal_words().match(text).hasMatch()) {
                    found << text;
                }
            }
        }
    }
    // The same wording used in several places counts once.
    found.removeDuplicates();
    return found;
}

// A literal with placeholders as a pattern: "%1 is not available yet." matches any entry's refusal.
QRegularExpression literal_pattern(const QString& text) {
    // The text is escaped first so that its full stops and brackets match only themselves.
    // Escaping can also put a backslash before the percent sign, which is why the replacement
    // accepts an optional one. "%1 is not available yet." then matches "Grid is not available
    // yet." but not the sentence without a name, since ".+" needs at least one character.
    QString pattern = QRegularExpression::escape(text);
    pattern.replace(QRegularExpression(QStringLiteral(R"(\\?%[0-9])")), QStringLiteral(".+"));
    return QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$"));
}

// The size is passed along because a string_view need not end in a null character.
QString text_of(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The shared wording marks a record as a menu command; a record with any other answer describes a
// feature with a refusal of its own.
bool is_command_record(const NotBuiltRecord& record) { return record.answer == kCommandNotAvailable; }

// The comparison runs both ways on the exact literal, placeholders included. Rewording a refusal
// in the code therefore means rewording its record in the same change.
TEST(NotBuiltTable, EveryRefusalOfTheCodeHasARecordAndEveryRecordStillRefuses) {
    // The sources are there, whatever the number of refusals left as features get built.
    ASSERT_TRUE(QFileInfo::exists(source_root() + QStringLiteral("/src/ui/window/main_window.h")))
        << "the sources were not found under " << source_root().toStdString();
    const QStringList refusals = refusals_in_code();
    // With no refusals found, the loop below would pass without checking anything, so an empty
    // result stops the test here.
    ASSERT_FALSE(refusals.isEmpty());
    for (const QString& refusal : refusals) {
        const bool recorded = std::ranges::any_of(not_built_records(), [&](const NotBuiltRecord& record) {
            return text_of(record.answer) == refusal;
        });
        EXPECT_TRUE(recorded) << "the code answers \"" << refusal.toStdString()
                              << "\", which no record of src/ui/menus/not_built.cpp gives";
    }
    std::set<std::string_view> subjects;
    for (const NotBuiltRecord& record : not_built_records()) {
        // insert reports false in second when the subject is already in the set, which is how a
        // duplicate record is caught.
        EXPECT_TRUE(subjects.insert(record.subject).second) << record.subject << " has two records";
        EXPECT_FALSE(record.why.empty()) << record.subject << " says not why";
        EXPECT_TRUE(QFileInfo::exists(source_root() + QLatin1Char('/') + text_of(record.page)))
            << record.subject << " names the page " << record.page << ", which does not exist";
        EXPECT_TRUE(refusals.contains(text_of(record.answer)))
            << record.subject << " answers \"" << record.answer << "\", which the code no longer says: "
            << "remove its record";
    }
}

TEST(DocumentationPages, EveryQuotedRefusalStillComesFromTheCode) {
    const QStringList refusals = refusals_in_code();
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    for (const auto& [name, page] : documentation()) {
        // simplified() turns line breaks and runs of spaces into single spaces, so a quote wrapped
        // over two lines of a page still compares with a literal written on one.
        auto matches = quoted.globalMatch(page.simplified());
        while (matches.hasNext()) {
            // "…" and "<entry>" stand for the text a message names.
            QString quote = matches.next().captured(1);
            quote.replace(QRegularExpression(QStringLiteral("…|<[a-z ]+>")), QStringLiteral("X"));
            if (!refusal_words().match(quote).hasMatch() || quote.contains(QLatin1String("Not built yet"))) {
                continue;
            }
            bool found = false;
            for (const QString& refusal : refusals) {
                // A page may quote just part of an answer, wrap an answer in more words, or fill
                // in its placeholder; any of the three counts as found.
                found = found || refusal.contains(quote) || quote.contains(refusal) ||
                        literal_pattern(refusal).match(quote).hasMatch();
            }
            EXPECT_TRUE(found) << name.toStdString() << " quotes \"" << quote.toStdString()
                               << "\", which the code no longer answers: update the list";
        }
    }
}

// The commands of the table without a handler whose menu entry, run in the
// window, answers that it is not available yet; entries the window wires
// to a handler of its own are left out.
std::set<QString> menu_commands_not_built() {
    test::WindowHarness harness(true, true);
    harness.run_control()->active = true;
    harness.run_control()->unattended = true;
    harness.add_blank_document(64, 64);
    // Whatever an entry opens goes away again.
    QTimer closer;
    // A modal dialog runs its own event loop inside trigger(), and the timer keeps firing there.
    // Without it, the first entry that opens such a dialog would hold the loop below until someone
    // closed it. Dialogs stacked on each other go away one per tick.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
    });
    closer.start(20);
    const QRegularExpression refusal = literal_pattern(text_of(kCommandNotAvailable));
    std::set<QString> ids;
    for (const std::string_view key : menu_command_keys()) {
        if (find_menu_command(key) != nullptr) {
            continue;
        }
        const QString id = text_of(key);
        QAction* action = harness.window().registered_action(id);
        if (action == nullptr) {
            continue;
        }
        // The previous command's refusal could still be showing, and would then be counted for
        // this command too.
        harness.window().statusBar()->clearMessage();
        // A disabled action ignores trigger(), so an entry that is greyed out in this document
        // would never get to give its answer.
        action->setEnabled(true);
        action->trigger();
        // Messages posted to the event loop are delivered before the status bar is read.
        QCoreApplication::processEvents();
        if (refusal.match(harness.window().statusBar()->currentMessage()).hasMatch()) {
            ids.insert(id);
        }
    }
    return ids;
}

// Both differences are checked: a command that refuses without a record, and a record whose
// command has stopped refusing. Giving a command its handler therefore means removing its record
// as well.
TEST(NotBuiltTable, ItsCommandsAreTheMenuCommandsWithoutAHandler) {
    std::set<QString> recorded;
    for (const NotBuiltRecord& record : not_built_records()) {
        if (is_command_record(record)) {
            recorded.insert(text_of(record.subject));
        }
    }
    const std::set<QString> unbuilt = menu_commands_not_built();
    // An empty set would leave the first loop with nothing to check, so it is treated as a failure
    // of the run itself.
    ASSERT_FALSE(unbuilt.empty());
    for (const QString& id : unbuilt) {
        EXPECT_TRUE(recorded.contains(id)) << id.toStdString() << " answers \"<entry> is not available yet.\" and "
                                           << "has no record in src/ui/menus/not_built.cpp";
    }
    for (const QString& id : recorded) {
        EXPECT_TRUE(unbuilt.contains(id)) << id.toStdString() << " has a record but no longer answers that it is not "
                                          << "available yet: remove its record";
    }
}

// ---- The lists of README.md and docs/ written from the table.

constexpr char kListStart[] =
    "<!-- Written by the test suite from src/ui/menus/not_built.cpp (VELMOR_WRITE_DOCS=1): edit the code. -->";
// Both markers stay in the page when its list is rewritten; only the text between them is
// replaced. They are arrays, not pointers, so that sizeof gives the length of the start marker.
constexpr char kListEnd[] = "<!-- End of the list written from the code. -->";

// One line per record: a command or member in code type, what a refusal answers, and why.
QString record_line(const NotBuiltRecord& record) {
    // A subject with a space is taken as plain words and left as it is; one without is taken as an
    // identifier and set in backticks.
    const QString subject = text_of(record.subject);
    QString line = QStringLiteral("- ") +
                   (subject.contains(QLatin1Char(' ')) ? subject : QLatin1Char('`') + subject + QLatin1Char('`'));
    // Command records share one answer, so repeating it on each line would add nothing. Other
    // records quote theirs, with the placeholder shown as an ellipsis, the form
    // EveryQuotedRefusalStillComesFromTheCode understands.
    if (!is_command_record(record)) {
        line += QStringLiteral(" answers \"") + text_of(record.answer).replace(QStringLiteral("%1"), QStringLiteral("…")) +
                QLatin1Char('"');
    }
    // The full stop is added here, so the reason in a record is written without one.
    line += QStringLiteral(": ") + text_of(record.why) + QLatin1Char('.');
    // A long entry goes on indented under its item.
    QString text;
    // The cut falls on the last space at or before index 118, which keeps each wrapped piece
    // within the 120 characters LinesFitAndLinksLead allows. Spaces up to index 2 do not count:
    // cutting at the two-space indent would rebuild the same line and loop forever. A word too
    // long to break stays whole on an overlong line.
    while (line.size() > 118 && line.lastIndexOf(QLatin1Char(' '), 118) > 2) {
        const qsizetype cut = line.lastIndexOf(QLatin1Char(' '), 118);
        text += line.left(cut) + QLatin1Char('\n');
        line = QStringLiteral("  ") + line.mid(cut + 1);
    }
    return text + line + QLatin1Char('\n');
}

// An empty page name selects the whole table, as the README needs; otherwise only the records
// naming that page. Both keep the order of the table.
QString listed_records(std::string_view page) {
    QString text;
    for (const NotBuiltRecord& record : not_built_records()) {
        if (page.empty() || record.page == page) {
            text += record_line(record);
        }
    }
    return text;
}

TEST(DocumentationPages, TheNotBuiltListsAreWrittenFromTheTable) {
    std::map<QString, QString> expected{{QStringLiteral("README.md"), listed_records({})}};
    for (const NotBuiltRecord& record : not_built_records()) {
        // A page with several records gets the same list assigned again for each of them, which
        // changes nothing.
        expected[text_of(record.page)] = listed_records(record.page);
    }
    for (const auto& [name, page] : documentation()) {
        const qsizetype start = page.indexOf(QLatin1String(kListStart));
        const qsizetype end = page.indexOf(QLatin1String(kListEnd));
        const auto wanted = expected.find(name);
        // A page that no record names must not carry a list. indexOf gives -1 when the start
        // marker is absent, hence the check for less than zero.
        if (wanted == expected.end()) {
            EXPECT_LT(start, 0) << name.toStdString() << " holds a list from the table, which names nothing on it";
            continue;
        }
        // The markers are required in writing mode too, because writing only fills the space
        // between them. A page named by a record for the first time needs both put in by hand.
        ASSERT_TRUE(start >= 0 && end > start) << name.toStdString() << " lacks the markers of its list from the table";
        // sizeof counts the terminating null, so one is taken off for the marker's length; the one
        // added back steps over the line break after it. The body thus starts on the line below
        // the marker.
        const qsizetype body = start + qsizetype(sizeof(kListStart) - 1) + 1;
        // Everything before the body and from the end marker on is written back unchanged. The
        // comparison is skipped because page still holds the text read before the write.
        if (writing_pages()) {
            QFile file(source_root() + QLatin1Char('/') + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write((page.left(body) + wanted->second + page.mid(end)).toUtf8());
            continue;
        }
        EXPECT_EQ(page.mid(body, end - body).toStdString(), wanted->second.toStdString())
            << "the list of " << name.toStdString() << " is not what the table gives; run this test with "
            << "VELMOR_WRITE_DOCS=1 to write it";
    }
}

// ---- Markdown that renders cleanly.

TEST(DocumentationPages, LinesFitAndLinksLead) {
    // The target ends at a closing bracket, a space or a "#", so "](docs/a.md#top)" yields
    // "docs/a.md". A link within the page such as "](#top)" has no target before the "#" and does
    // not match.
    static const QRegularExpression link(QStringLiteral(R"(\]\(([^)#\s]+)(?:#[^)]*)?\))"));
    for (const auto& [name, page] : documentation()) {
        ASSERT_FALSE(page.isEmpty()) << name.toStdString() << " is missing or empty";
        bool code = false;
        int number = 0;
        for (const QString& line : page.split(QLatin1Char('\n'))) {
            ++number;
            // A fence line flips the state and is itself exempt from the width limit, as are the
            // lines inside the block. An odd number of fences leaves code set, which is checked
            // after the loop.
            if (line.startsWith(QLatin1String("```"))) {
                code = !code;
                continue;
            }
            EXPECT_TRUE(code || line.size() <= 120)
                << name.toStdString() << ":" << number << " has " << line.size() << " characters";
        }
        EXPECT_FALSE(code) << name.toStdString() << " leaves a code block open";
        auto links = link.globalMatch(page);
        while (links.hasNext()) {
            const QString target = links.next().captured(1);
            // Web and mail links are passed over; only targets that should be files in the source
            // tree are looked up.
            if (target.contains(QLatin1String("://")) || target.startsWith(QLatin1String("mailto:"))) {
                continue;
            }
            // A relative link counts from the folder of the page that holds it, not from the
            // source root.
            const QString resolved = QFileInfo(source_root() + QLatin1Char('/') + name).dir().filePath(target);
            EXPECT_TRUE(QFileInfo::exists(resolved)) << name.toStdString() << " links to " << target.toStdString()
                                                    << ", which does not exist";
        }
    }
}

// ---- The picture of the window.

PixelBuffer poster(int width, int height) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            // Multiplying before dividing keeps the integer steps fine. At 640 rows red runs from
            // 40 to 189 (150 * 639 / 640 is 149), so all channels stay within a byte and no
            // background pixel reaches the sun's red of 250.
            p[0] = static_cast<std::uint8_t>(40 + 150 * y / height);
            p[1] = static_cast<std::uint8_t>(70 + 90 * x / width);
            p[2] = static_cast<std::uint8_t>(150 + 80 * (height - y) / height);
            p[3] = 255;
        }
    }
    return pixels;
}

PixelBuffer disc(int size, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    PixelBuffer pixels(size, size, PixelFormat::rgba8());
    const double radius = size / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Distances are measured from the centre of the pixel, which keeps the disc symmetric
            // within its square.
            const double dx = x + 0.5 - radius;
            const double dy = y + 0.5 - radius;
            // Coverage is the distance left to the rim, cut to the range 0 to 1, which gives a
            // soft edge one pixel wide. For size 260, pixel (0, 130) lies about 129.5 from the
            // centre, so its coverage is about 0.5 and its alpha 127. The colour is the same on
            // every pixel; only alpha varies.
            const double coverage = std::clamp(radius - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = static_cast<std::uint8_t>(std::lround(255 * coverage));
        }
    }
    return pixels;
}

Document screenshot_document() {
    Document document(960, 640, PixelFormat::rgba8());
    Layer background(1, "Background", poster(960, 640));
    document.add_layer(std::move(background));
    Layer sun(2, "Sun", disc(260, 250, 196, 70));
    // The bounds have the size of the disc's buffer, here 260 on each side. The sun spans x from
    // 560 to 820 and the moon x from 170 to 320, so they never overlap and the sun's colour stays
    // unmixed for the search in the screenshot test.
    sun.set_bounds(Rect{560, 90, 260, 260});
    document.add_layer(std::move(sun));
    Layer moon(3, "Moon", disc(150, 236, 240, 250));
    moon.set_bounds(Rect{170, 300, 150, 150});
    moon.set_opacity(0.85f);
    document.add_layer(std::move(moon));
    return document;
}

TEST(MainWindowScreenshot, TheReadmePictureIsTheWindowAsItIsDrawn) {
    test::WindowHarness harness;
    harness.window().resize(1280, 800);
    harness.add_document(screenshot_document(), QStringLiteral("Evening.psd"));
    QCoreApplication::processEvents();
    harness.trigger(QStringLiteral("view.fit_on_screen"));
    // Fitting the view can queue further layout and paint work, so the event loop gets several
    // short turns before the picture is taken.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Both pictures are brought to the same format, so the comparison further down depends on the
    // pixels and not on how a PNG happens to load.
    const QImage picture = harness.window().grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(1280, 800));

    // The document shows: the sun's colour is on screen.
    bool sun_shown = false;
    for (int y = 0; y < picture.height() && !sun_shown; y += 2) {
        for (int x = 0; x < picture.width() && !sun_shown; x += 2) {
            const QRgb pixel = picture.pixel(x, y);
            // The colour must match exactly, which the opaque inside of the disc can give but its
            // soft edge cannot. Every second pixel in each direction is enough to meet an area
            // that large.
            sun_shown = qRed(pixel) == 250 && qGreen(pixel) == 196 && qBlue(pixel) == 70;
        }
    }
    EXPECT_TRUE(sun_shown) << "the document is not drawn in the window";

    // The page's picture follows the window: written again only when the window draws otherwise.
    const QString path = source_root() + QStringLiteral("/docs/images/window.png");
    // A missing or unreadable picture loads as a null image, which differs from the grabbed one,
    // so the first run creates the file.
    const QImage stored = QImage(path).convertToFormat(QImage::Format_RGB32);
    if (stored != picture) {
        QDir().mkpath(QFileInfo(path).path());
        // The new picture is saved beside the old one, so a failed save leaves the stored file
        // untouched. QFile::rename does not overwrite, which is why the old file is removed just
        // before it.
        ASSERT_TRUE(picture.save(path + QStringLiteral(".new.png"), "PNG"));
        QFile::remove(path);
        ASSERT_TRUE(QFile::rename(path + QStringLiteral(".new.png"), path));
    }
}

}  // namespace
}  // namespace velmor::ui
