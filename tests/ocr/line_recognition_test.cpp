/*
 * Checks the stages around a text line recogniser with hand-made data and no model run.
 * line_input() turns the part of a picture under a quad into three planes of floats, 48 rows high.
 * character_list_from_yaml() supplies the characters that decode_line() uses to turn rows of class
 * scores into text, and that text keeps the step of each character. words_from_decoded_line() cuts
 * the result into words by those steps, and words_on_line() fits words to the quad of a line.
 * Class numbers depend on the position in the character list, so the list and the scores have to
 * agree in size.
 */
#include "ocr/line_recognition.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velmor::ocr {
namespace {

// The corners run top left, top right, bottom right, bottom left, which is the order the
// expectations on quads rely on.
[[nodiscard]] Quad box_quad(double x, double y, double w, double h) { return quad_from_box({x, y, w, h}); }

// The planes follow one another, and their rows are padded_width long, not width. With a padded
// width of 160, plane 1, row 2, column 3 is at 1 × 48 × 160 + 2 × 160 + 3 = 8003. Nothing checks
// the range, so tests assert the widths before they read far into a row.
[[nodiscard]] float at(const LineInput& input, int plane, int row, int column) {
    return input.values[static_cast<std::size_t>(plane) * 48 * input.padded_width +
                        static_cast<std::size_t>(row) * input.padded_width + column];
}

TEST(OcrLineInput, SizesFollowTheQuad) {
    struct Case {
        double w, h;
        int width, padded_width;
        bool vertical;
    };
    // The width is 48 times the long-to-short ratio, rounded up: 10 × 14 gives 48 × 10 / 14 =
    // 34.3, so 35. A quad 1.5 times as tall as wide is turned, so 10 × 15 gives 48 × 15 / 10 = 72,
    // while 10 × 14 stays upright. 20000 × 40 would need 24000 and stops at 3200. Padding fills up
    // to at least 160, and an empty quad still gets the 48 columns of a square.
    const std::vector<Case> cases = {
        {200, 20, 480, 480, false}, {20, 200, 480, 480, true}, {50, 48, 50, 160, false}, {20000, 40, 3200, 3200, false},
        {0, 0, 48, 160, false},     {10, 14, 35, 160, false},  {10, 15, 72, 160, true},
    };
    const std::vector<unsigned char> white(64 * 64, 255);
    // Most of these quads reach past the 64 × 64 picture. That does not matter here, since the
    // sizes come from the quad and not from the picture.
    const ImageView view{white.data(), 64, 64, 64, PixelLayout::gray8};
    for (const Case& c : cases) {
        const LineInput input = line_input(view, box_quad(0, 0, c.w, c.h));
        EXPECT_EQ(input.width, c.width) << c.w << "x" << c.h;
        EXPECT_EQ(input.padded_width, c.padded_width) << c.w << "x" << c.h;
        EXPECT_EQ(input.vertical, c.vertical) << c.w << "x" << c.h;
        EXPECT_EQ(input.values.size(), 3U * 48 * c.padded_width);
    }
}

TEST(OcrLineInput, NormalisesOverWhiteAndPadsWithGrey) {
    // Left half black, right half white, a transparent column at the far right.
    std::vector<unsigned char> bgra;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 50; ++x) {
            const unsigned char v = x < 25 ? 0 : 255;
            bgra.insert(bgra.end(), {v, v, v, static_cast<unsigned char>(x == 49 ? 0 : 255)});
        }
    }
    // The quad is 48 high like the planes, so the scale is 1 and tensor columns match picture
    // columns: column 5 is black and column 40 is white.
    const LineInput input = line_input({bgra.data(), 50, 48, 200, PixelLayout::bgra8}, box_quad(0, 0, 50, 48));
    ASSERT_EQ(input.width, 50);
    ASSERT_EQ(input.padded_width, 160);
    for (int p = 0; p < 3; ++p) {
        // Byte 0 becomes -1 and byte 255 becomes 1, so the 0 expected in the padding below is the
        // middle of the range, a grey.
        EXPECT_FLOAT_EQ(at(input, p, 10, 5), -1.0F);
        EXPECT_FLOAT_EQ(at(input, p, 10, 40), 1.0F);
        EXPECT_FLOAT_EQ(at(input, p, 47, 49), 1.0F);
        // Looks at columns 50, 77, 104, 131 and 158, from the first padded column almost to the
        // last.
        for (int column = 50; column < 160; column += 27) {
            EXPECT_EQ(at(input, p, 20, column), 0.0F);
        }
    }
}

TEST(OcrLineInput, ReadsColoursInBlueGreenRedOrder) {
    // The rgba and bgra arrays hold the same bytes, so only the layout decides whether 255 means
    // red or blue.
    const unsigned char rgb[] = {255, 0, 0};
    const unsigned char rgba[] = {255, 0, 0, 255};
    const unsigned char bgra[] = {255, 0, 0, 255};
    const unsigned char gray[] = {0};
    struct Case {
        ImageView view;
        float blue, red;
    };
    // Plane 0 has to hold blue and plane 2 red, whatever the order in the source. Grey fills both
    // alike. A layout value outside the enum reads as white instead of touching the bytes by a
    // guessed size.
    const std::vector<Case> cases = {
        {{rgb, 1, 1, 3, PixelLayout::rgb8}, -1.0F, 1.0F},           {{rgba, 1, 1, 4, PixelLayout::rgba8}, -1.0F, 1.0F},
        {{bgra, 1, 1, 4, PixelLayout::bgra8}, 1.0F, -1.0F},         {{gray, 1, 1, 1, PixelLayout::gray8}, -1.0F, -1.0F},
        {{gray, 1, 1, 1, static_cast<PixelLayout>(7)}, 1.0F, 1.0F},
    };
    for (const Case& c : cases) {
        // One pixel is stretched over 48 columns, so sampling at row 0, column 0 sees nothing but
        // that pixel.
        const LineInput input = line_input(c.view, box_quad(0, 0, 1, 1));
        EXPECT_FLOAT_EQ(at(input, 0, 0, 0), c.blue) << static_cast<int>(c.view.layout);
        EXPECT_FLOAT_EQ(at(input, 2, 0, 0), c.red) << static_cast<int>(c.view.layout);
    }
}

TEST(OcrLineInput, TurnsTallLinesCounterClockwise) {
    // 20 × 200: black right column, white elsewhere; turned, the right edge is the top row.
    std::vector<unsigned char> gray(20 * 200, 255);
    for (int y = 0; y < 200; ++y) {
        // The black strip is 5 of 20 columns wide. After the turn it covers about 48 × 5 / 20 = 12
        // rows at the top.
        for (int x = 15; x < 20; ++x) {
            gray[static_cast<std::size_t>(y) * 20 + x] = 0;
        }
    }
    const LineInput input = line_input({gray.data(), 20, 200, 20, PixelLayout::gray8}, box_quad(0, 0, 20, 200));
    ASSERT_TRUE(input.vertical);
    ASSERT_EQ(input.width, 480);
    // Row 0 comes from the right edge and row 47 from the left one. A clockwise turn would swap
    // the two signs. Column 240 is the middle of the 480, far from either end of the line.
    EXPECT_FLOAT_EQ(at(input, 1, 0, 240), -1.0F);
    EXPECT_FLOAT_EQ(at(input, 1, 47, 240), 1.0F);
}

TEST(OcrLineInput, RefusesEmptyImages) {
    // A try block is used because the wording is checked as well as the type; ADD_FAILURE()
    // reports the case where nothing is thrown.
    try {
        (void)line_input(ImageView{}, box_quad(0, 0, 10, 10));
        ADD_FAILURE();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "text recognition was given an empty or badly sized image");
    }
}

TEST(OcrCharacterList, ReadsTheFixture) {
    // Binary mode keeps the line ends as they are in the file. If the file cannot be opened, the
    // text stays empty and the parser throws, so the test cannot pass by accident.
    std::ifstream file(VELMOR_TEST_DATA_DIR "/ocr/character_list.yml", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // Empty entries stay in the list, even twice. Dropping one would shift the entries after it
    // and give their classes the wrong character.
    const std::vector<std::string> expected = {"a",        " ",  "",    "\t", "\"q\"", "it's",
                                               "\xC3\xA9", "\\", "x\\", "",   "\"a",   "\xE4\xB8\xAD"};
    EXPECT_EQ(character_list_from_yaml(text.str()), expected);
}

TEST(OcrCharacterList, ReadsLinesAsThePartsSay) {
    struct Case {
        std::string yaml;
        std::vector<std::string> entries;
    };
    // The list ends at the first line that is not an item: "b" under "other:" is left out, and so
    // is "z" after a blank line. Carriage returns, a "[]" after the key and a last line without a
    // line break are accepted. Escapes inside double quotes are decoded, and the string with a
    // zero byte needs its length given, or it would end at once.
    const std::vector<Case> cases = {
        {"PostProcess:\n  character_dict:\n  - a\n  - ' '\n  -\n  - \"\\t\"\nother:\n  - b\n", {"a", " ", "", "\t"}},
        {"  character_dict: []\r\n  - a\r\n  - b", {"a", "b"}},
        {"  character_dict:\n  - \"\\0\\n\"\n\n  - z\n", {std::string("\0\n", 2)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(character_list_from_yaml(c.yaml), c.entries) << c.yaml;
    }
    // The key and its items both have to be indented, and there must be at least one item. The
    // four texts break this by a key at column 0, no items, no text at all, and an item at column
    // 0.
    for (const char* yaml : {"character_dict:\n  - a\n", "  character_dict:\n", "", "  character_dict:\n- a\n"}) {
        try {
            (void)character_list_from_yaml(yaml);
            ADD_FAILURE() << yaml;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "text recognition: the model's character list could not be read");
        }
    }
}

// One row per step; the winner of each row gets `high`, the rest share the remainder.
[[nodiscard]] std::vector<float> logits(const std::vector<int>& winners, int classes, float high = 0.9F) {
    // With 4 classes and high at 0.9, the three losers get 0.1 / 3 = 0.033 each. The caller needs
    // a high above that share for the winner to win.
    std::vector<float> values;
    for (const int winner : winners) {
        for (int k = 0; k < classes; ++k) {
            values.push_back(k == winner ? high : (1.0F - high) / static_cast<float>(classes - 1));
        }
    }
    return values;
}

TEST(OcrDecodeLine, GreedyCtc) {
    const std::vector<std::string> characters = {"a", "b"};
    // Class 0 is the blank, 1 is "a", 2 is "b", and 3, one past the list, is a space. A repeated
    // class counts once unless a blank lies between: steps 1 and 2 give one "a", the blank at 3
    // lets step 4 give another, and steps 6 and 7 give one space.
    std::vector<float> values = logits({0, 1, 1, 0, 1, 2, 3, 3}, 4);
    // Lowers the score of "b" at step 5 to 0.5, still the highest of its row, so that the mean
    // shows which scores went into it.
    values[5 * 4 + 2] = 0.5F;
    const DecodedLine line = decode_line(values, 8, 4, characters);
    EXPECT_EQ(line.text, "aab ");
    ASSERT_EQ(line.characters.size(), 4U);
    const std::vector<int> steps = {line.characters[0].step, line.characters[1].step, line.characters[2].step,
                                    line.characters[3].step};
    EXPECT_EQ(steps, (std::vector<int>{1, 4, 5, 6}));
    EXPECT_EQ(line.characters[3].text, " ");
    // The mean is taken over the four characters kept, not the eight steps: (3 × 0.9 + 0.5) / 4 =
    // 0.8.
    EXPECT_DOUBLE_EQ(line.confidence, (3 * static_cast<double>(0.9F) + static_cast<double>(0.5F)) / 4.0);

    // Classes 1 and 2 tie, and the lower one wins.
    const std::vector<float> tie = {0.1F, 0.45F, 0.45F, 0.0F};
    EXPECT_EQ(decode_line(tie, 1, 4, characters).text, "a");
    // A NaN must not win or block the search: class 1 is passed over and class 2 wins with 0.3.
    const std::vector<float> nan = {0.1F, std::nanf(""), 0.3F, 0.2F};
    EXPECT_EQ(decode_line(nan, 1, 4, characters).text, "b");

    // With blanks alone there is no character to average, and the confidence is 0 instead of 0 /
    // 0.
    const DecodedLine blank = decode_line(logits({0, 0, 0}, 4), 3, 4, characters);
    EXPECT_TRUE(blank.text.empty());
    EXPECT_TRUE(blank.characters.empty());
    EXPECT_EQ(blank.confidence, 0.0);
    EXPECT_TRUE(decode_line({}, 0, 4, characters).text.empty());
    // With an empty list the space moves down to class 1, as its number is the list size plus 1.
    EXPECT_EQ(decode_line(logits({1}, 2), 1, 2, {}).text, " ");
}

TEST(OcrDecodeLine, RefusesOutputThatDoesNotFit) {
    const std::vector<std::string> characters = {"a", "b"};
    const std::vector<float> values(8, 0.25F);
    struct Case {
        int steps, classes;
        std::size_t size;
    };
    // Two characters need 4 classes: blank, "a", "b" and space. The rows stand for a negative step
    // count, too few classes, one value too few, and then 3 and 8 classes whose sizes do match
    // steps × classes but not the list.
    for (const Case& c : std::vector<Case>{{-1, 4, 8}, {2, 1, 2}, {2, 4, 7}, {2, 3, 6}, {1, 8, 8}}) {
        try {
            (void)decode_line(std::span<const float>(values.data(), c.size), c.steps, c.classes, characters);
            ADD_FAILURE() << c.steps << " " << c.classes;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "text recognition: the model's output does not fit its character list");
        }
    }
}

TEST(OcrWords, SplitAlongTheCropQuad) {
    DecodedLine line;
    line.characters = {{"a", 2}, {"b", 3}, {" ", 6}, {"z", 9}};
    const Quad crop = box_quad(100, 10, 200, 30);
    // S = 0.5 × 40 = 20 steps.
    const std::vector<Word> words = words_from_decoded_line(line, 40, 0.5, crop);
    ASSERT_EQ(words.size(), 2U);
    EXPECT_EQ(words[0].text, "ab");
    EXPECT_DOUBLE_EQ(words[0].box.x, 100.0);
    EXPECT_DOUBLE_EQ(words[0].box.width, 200.0 * 0.25);
    EXPECT_DOUBLE_EQ(words[0].box.y, 10.0);
    EXPECT_DOUBLE_EQ(words[0].box.height, 30.0);
    EXPECT_EQ(words[1].text, "z");
    EXPECT_DOUBLE_EQ(words[1].box.x, 100.0 + 200.0 * 0.4);
    EXPECT_DOUBLE_EQ(words[1].box.x + words[1].box.width, 300.0);

    // No share of the steps, no steps, no characters and nothing but spaces all lead to an empty
    // list, with no division by zero.
    EXPECT_TRUE(words_from_decoded_line(line, 40, 0.0, crop).empty());
    EXPECT_TRUE(words_from_decoded_line(line, 0, 0.5, crop).empty());
    EXPECT_TRUE(words_from_decoded_line(DecodedLine{}, 40, 0.5, crop).empty());
    DecodedLine spaces;
    spaces.characters = {{" ", 1}, {" ", 4}};
    EXPECT_TRUE(words_from_decoded_line(spaces, 40, 0.5, crop).empty());
}

TEST(OcrWords, MovedOntoTheLineQuad) {
    const Quad line = box_quad(100, 10, 200, 30);
    std::vector<Word> words;
    // The line spans x from 100 to 300. "before" ends at 90 and "beyond" starts at 310, so both
    // are dropped; "across" is cut at 300.
    for (const auto& [text, x0, x1] : std::vector<std::tuple<std::string, double, double>>{
             {"inside", 150, 200}, {"before", 20, 90}, {"beyond", 310, 400}, {"across", 280, 340}}) {
        Word word;
        word.text = text;
        // The words are 50 high from y = 0, unlike the line, so the test can tell that the y and
        // height of the result are the line's.
        word.quad = box_quad(x0, 0, x1 - x0, 50);
        word.box = box_from_quad(word.quad);
        words.push_back(word);
    }
    const std::vector<Word> placed = words_on_line(words, line);
    ASSERT_EQ(placed.size(), 2U);
    EXPECT_EQ(placed[0].text, "inside");
    EXPECT_DOUBLE_EQ(placed[0].box.x, 150.0);
    EXPECT_DOUBLE_EQ(placed[0].box.y, 10.0);
    EXPECT_DOUBLE_EQ(placed[0].box.height, 30.0);
    EXPECT_EQ(placed[1].text, "across");
    EXPECT_DOUBLE_EQ(placed[1].box.x + placed[1].box.width, 300.0);
    // A line without width has no stretch for a word to lie on, so no word is kept.
    EXPECT_TRUE(words_on_line(words, box_quad(5, 5, 0, 10)).empty());
}

}  // namespace
}  // namespace velmor::ocr
