/*
 * Checks text search and replacement at three levels: matches in a plain string, edits in a
 * QTextDocument, and the choice and counting of text layers in a layered Document. Matches are
 * pairs of start and length, and replacement works on the same kind of range. The layer tests
 * share the small tree built by search_document, in which protection and a locked group decide
 * whether matches count as editable or locked.
 */
#include <gtest/gtest.h>

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "ui/text/text_find_replace.h"

namespace velmor::ui {
namespace {

using Spans = std::vector<std::pair<int, int>>;

Spans spans(const std::vector<TextFindMatch>& matches) {
    Spans out;
    for (const TextFindMatch& m : matches) {
        out.emplace_back(m.start, m.length);
    }
    return out;
}

// One search with its expected matches. Starts and lengths count UTF-16 units of the searched
// text, not of the search string.
struct MatchCase {
    const char16_t* text;
    const char16_t* find;
    bool case_sensitive;
    bool whole_words;
    Spans expected;
};

TEST(TextFindMatches, MatchesFollowTheCaseWordAndBreakRules) {
    // Matches do not overlap: in "aaaa" the search goes on at 2 after the match at 0. For whole
    // words an underscore joins, so "cat_x" is no hit, but a search that begins with "-" may
    // follow a letter, since the hyphen is not part of a word. U+1D400 takes two units, which puts
    // the second "cat" at 6. CR LF is one break in the search string but two in the text, hence
    // the matches at 3 and 4.
    const MatchCase cases[] = {
        {u"abab", u"ab", false, false, {{0, 2}, {2, 2}}},
        {u"aaaa", u"aa", false, false, {{0, 2}, {2, 2}}},
        {u"cat concat cat_x (cat)", u"cat", false, true, {{0, 3}, {18, 3}}},
        {u"cat concat cat_x (cat)", u"cat", false, false, {{0, 3}, {7, 3}, {11, 3}, {18, 3}}},
        {u"a-x", u"-x", false, true, {{1, 2}}},
        {u"text TEXT Text", u"text", false, false, {{0, 4}, {5, 4}, {10, 4}}},
        {u"text TEXT Text", u"text", true, false, {{0, 4}}},
        // Letters beyond ASCII and combining marks join words.
        {u"caf\u00e9 cafe\u0301 cafe", u"cafe", false, true, {{11, 4}}},
        {u"\u00e9cat cat\u00e9 x", u"cat", false, true, {}},
        // A surrogate pair letter before the match is read whole (U+1D400).
        {u"\U0001D400cat cat", u"cat", false, true, {{6, 3}}},
        // Any break matches any break; CR LF in the search is one break.
        {u"one\u2029two", u"one\r\ntwo", false, false, {{0, 7}}},
        {u"one\u2028two", u"e\u0003t", false, false, {{2, 3}}},
        {u"one\r\ntwo", u"\n", false, false, {{3, 1}, {4, 1}}},
        {u"", u"a", false, false, {}},
        {u"abc", u"", false, false, {}},
        {u"ab", u"abc", false, false, {}},
    };
    for (const MatchCase& c : cases) {
        TextFindOptions options;
        options.case_sensitive = c.case_sensitive;
        options.whole_words = c.whole_words;
        const QString text = QString::fromUtf16(c.text);
        const QString find = QString::fromUtf16(c.find);
        EXPECT_EQ(spans(find_text_matches(text, find, options)), c.expected) << text.toStdString() << " / "
                                                                              << find.toStdString();
    }
}

QColor colour_at(QTextDocument& document, int position) {
    QTextCursor cursor(&document);
    cursor.setPosition(position + 1);
    return cursor.charFormat().foreground().color();
}

TEST(TextFindReplace, RangesAreClampedAndTakeTheFirstReplacedFormat) {
    // The text has 8 characters. Clamping the start keeps the length, so -3 with length 3 removes
    // positions 0 to 2. An empty range inserts nothing, even with a replacement given.
    struct Case {
        int start;
        int length;
        const char* replacement;
        const char* expected;
    } const cases[] = {
        {4, 4, "sky", "red sky"},
        {20, 3, "x", "red blue"},   // past the end: nothing
        {6, 50, "", "red bl"},      // stops before the final paragraph end
        {-3, 3, "", " blue"},       // start clamped to 0
        {2, 0, "zzz", "red blue"},  // nothing selected, nothing done
    };
    for (const Case& c : cases) {
        QTextDocument document;
        document.setPlainText(QStringLiteral("red blue"));
        replace_text_range(document, c.start, c.length, QString::fromLatin1(c.replacement));
        EXPECT_EQ(document.toPlainText(), QString::fromLatin1(c.expected)) << c.start << "," << c.length;
    }
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat blue;
    blue.setForeground(QColor(0, 0, 255));
    cursor.insertText(QStringLiteral("red "));
    cursor.insertText(QStringLiteral("blue"), blue);
    // The character before the range has no colour. An insertion that took its format from there
    // would lose the blue, so the format has to come from the first character replaced.
    replace_text_range(document, 4, 4, QStringLiteral("sky"));
    EXPECT_EQ(colour_at(document, 4), QColor(0, 0, 255));
}

TEST(TextFindReplace, AllMatchesAreReplacedLastFirstInOneUndoBlock) {
    QTextDocument document;
    document.setPlainText(QStringLiteral("cat concat Cat"));
    TextFindOptions options;
    options.whole_words = true;
    // Going from last to first keeps the remaining starts valid. Replacing the "cat" at 0 first
    // would move the "Cat" at 11 to 13, because "tiger" is two characters longer.
    EXPECT_EQ(replace_text_matches(document, QStringLiteral("cat"), QStringLiteral("tiger"), options), 2);
    EXPECT_EQ(document.toPlainText(), QStringLiteral("tiger concat tiger"));
    // setPlainText clears the undo history, so the one step there is to undo holds both
    // replacements.
    document.undo();
    EXPECT_EQ(document.toPlainText(), QStringLiteral("cat concat Cat"));
    EXPECT_EQ(replace_text_matches(document, QStringLiteral("dog"), QStringLiteral("x"), options), 0);
}

Layer text_layer(std::uint64_t id, const char* text) {
    Layer layer(id, "t", PixelBuffer(1, 1, PixelFormat::rgba8()));
    layer.metadata()["velmor.text"] = text;
    return layer;
}

// Top to bottom: group 10 {text 3, pixel 4}, text 2 (protected), text 1.
Document search_document() {
    Document document(40, 40, PixelFormat::rgba8());
    document.add_layer(text_layer(1, "cat cat"));
    Layer protected_layer = text_layer(2, "cat");
    protected_layer.metadata()["velmor.text.geometry_protected"] = "";
    document.add_layer(std::move(protected_layer));
    Layer group(10, "g", LayerKind::group);
    group.add_child(Layer(4, "p", PixelBuffer(1, 1, PixelFormat::rgba8())));
    group.add_child(text_layer(3, "a cat"));
    document.add_layer(std::move(group));
    return document;
}

TEST(TextFindReplace, LayersAreListedTopDownAndGroupsBringTheirTextLayers) {
    const Document document = search_document();
    using Ids = std::vector<std::uint64_t>;
    // A null pointer stands for the whole document, while an empty list of ids stands for no
    // layers at all. Ids of pixel layers yield nothing and repeated ids yield one entry.
    EXPECT_EQ(text_layers_for_search(document, nullptr), (Ids{3, 2, 1}));
    const Ids group{10};
    EXPECT_EQ(text_layers_for_search(document, &group), (Ids{3}));
    const Ids empty;
    EXPECT_EQ(text_layers_for_search(document, &empty), Ids{});
    const Ids pixel_and_twice{4, 1, 1};
    EXPECT_EQ(text_layers_for_search(document, &pixel_and_twice), (Ids{1}));
}

TEST(TextFindReplace, CountsKeepLockedLayersApartAndCountEachLayerOnce) {
    Document document = search_document();
    Layer* group = document.find_layer(10);
    set_layer_locks_image_pixels(*group, true);
    // Layer 1 holds two matches and is listed twice but counted once. Layer 3 has no lock of its
    // own and is locked through its group. The pixel layer 4 and the unknown id 99 add nothing.
    const TextSearchCounts counts =
        count_text_in_layers(document, QStringLiteral("CAT"), TextFindOptions{}, {1, 1, 2, 3, 4, 99});
    EXPECT_EQ(counts.matches, 2);
    EXPECT_EQ(counts.layers, 1);
    EXPECT_EQ(counts.locked_matches, 2);  // the protected layer and the one in the locked group
    EXPECT_EQ(counts.locked_layers, 2);
    // An id that no layer has is refused as well, so a caller need not look the layer up first.
    EXPECT_TRUE(text_layer_refuses_text_edits(document, 99));
    const TextSearchCounts none = count_text_in_layers(document, QString(), TextFindOptions{}, {1, 2, 3});
    EXPECT_EQ(none.matches + none.layers + none.locked_matches + none.locked_layers, 0);
}

}  // namespace
}  // namespace velmor::ui
