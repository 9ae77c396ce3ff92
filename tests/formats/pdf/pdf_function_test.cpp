// PDF functions loaded from the objects of a file: tables of inputs and
// outputs per function type, the calculator's operators and limits, and
// what fails to load; and the shading functions of files from Ghostscript
// and of our own, evaluated like poppler renders them.

#include "formats/pdf/pdf_function.h"
#include "formats/own_codec_test_support.h"
#include "pdf_test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velmor::pdf {
namespace {

using namespace std::string_literals;
using velmor::test::run_command;
using velmor::test::shell_quoted;

// A file whose object 1 is the function; further objects as given.
struct FunctionFile {
    std::optional<File> file;

    // The function goes in front of the others, so it becomes object 1 and the first of them
    // object 2. The strings below count on that in references such as 2 0 R.
    explicit FunctionFile(const std::string& function, std::vector<std::string> others = {}) {
        others.insert(others.begin(), function);
        file = sample::file_of_objects(others);
    }

    [[nodiscard]] std::unique_ptr<PdfFunction> load() const { return load_function(*file, file->object({1, 0})); }
};

// The data may hold zero bytes. Callers write such literals with the s suffix, because a plain
// literal would be cut at the first zero byte when it turns into a string.
std::string stream(const std::string& dictionary, const std::string& data) {
    return sample::stream_object(dictionary, data);
}

// The wide default domain and range keep clamping out of the way, so a row shows the operator's
// own result.
std::string calculator(const std::string& program, const std::string& extra = "/Range [-1000 1000]") {
    return stream("/FunctionType 4 /Domain [-1000 1000] " + extra, program);
}

void expect_outputs(const PdfFunction& function, const std::vector<double>& inputs, const std::vector<double>& want,
                    const std::string& label) {
    std::vector<double> out;
    function.evaluate(inputs, out);
    ASSERT_EQ(out.size(), want.size()) << label;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(out[i], want[i], 1e-9) << label << " output " << i;
    }
}

TEST(PdfFunctions, TypesEvaluateWithDomainAndRangeClamping) {
    const std::string red = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1 >>";
    // Inputs are clamped to the domain first and outputs to the range last: -1 is evaluated as 0,
    // and with /C1 [4] the input 0.75 gives 3, cut to 2. Missing entries take defaults, so a short
    // /C1 [1] beside /C0 [0.5 0.5] gives 0.75 twice.
    const struct {
        std::string label;
        // Stitching maps the input from its piece to the encode pair. With the bound 0.5 and a
        // first pair of 1 0, the input 0.25 lies halfway through the first piece and becomes 0.5.
        // An input equal to the bound belongs to the right-hand piece, so 0.5 yields 10, not 1.
        std::string function;
        std::vector<std::string> others;
        std::vector<double> input;
        // Samples are read as a run of bits and neighbours are blended: the 4-bit samples 0, 1, 2,
        // 3 give 6 / 4 = 1.5 in the middle, and (1, 0) gives 1 because the first input moves
        // fastest. Bits missing from a cut sample count as zero, so FF alone is read as FF00, or
        // 65280.
        std::vector<double> output;
    } cases[] = {
        {"exponential", red, {}, {0.25}, {0.25, 0, 0}},
        {"exponential below its domain", red, {}, {-1}, {0, 0, 0}},
        {"exponential above its domain", red, {}, {3}, {1, 0, 0}},
        {"exponential without an input", red, {}, {}, {0, 0, 0}},
        {"exponential squared", "<< /FunctionType 2 /Domain [0 1] /N 2 >>", {}, {0.5}, {0.25}},
        {"exponential clamped by its range", "<< /FunctionType 2 /Domain [0 1] /C1 [4] /Range [0 2] >>", {}, {0.75},
         {2}},
        {"exponential with a short C1", "<< /FunctionType 2 /Domain [0 1] /C0 [0.5 0.5] /C1 [1] >>", {}, {0.5},
         {0.75, 0.75}},
        {"stitching at a bound takes the right-hand function",
         "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [2 0 R 3 0 R] >>",
         {"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >>", "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] >>"},
         {0.5},
         {10}},
        {"stitching with a reversed encode", "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [1 0 0 1] "
                                             "/Functions [2 0 R 3 0 R] >>",
         {"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >>", "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] >>"},
         {0.25},
         {0.5}},
        {"stitching pads its outputs", "<< /FunctionType 3 /Domain [0 1] /Range [0 1 0 1] /Functions [2 0 R] >>",
         {"<< /FunctionType 2 /Domain [0 1] /C0 [0.2] /C1 [0.4] >>"},
         {0.5},
         {0.3, 0}},
        {"sampled halfway between two samples", stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] "
                                                       "/BitsPerSample 8",
                                                       "\x00\xFF"s),
         {},
         {0.5},
         {0.5}},
        {"sampled two inputs of 4 bits, first fastest",
         stream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 15] /Size [2 2] /BitsPerSample 4 /Decode [0 15]",
                "\x01\x23"s),
         {},
         {0.5, 0.5},
         {1.5}},
        {"sampled corner of two inputs", stream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 15] /Size [2 2] "
                                                "/BitsPerSample 4 /Decode [0 15]",
                                                "\x01\x23"s),
         {},
         {1, 0},
         {1}},
        {"sampled 12-bit samples across bytes with a decode",
         stream("/FunctionType 0 /Domain [0 1] /Range [0 10] /Size [2] /BitsPerSample 12 /Decode [10 0]",
                "\x00\x0F\xFF"s),
         {},
         {1},
         {0}},
        {"sampled with an encode onto part of the table",
         stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /Encode [1 2]", "\x00\x80\xFF"s), {}, {0}, {128.0 / 255}},
        {"sampled past its data reads zeros",
         stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1] /Size [2] /BitsPerSample 16", "\xFF\xFF\xFF"s), {}, {1},
         {0, 0}},
        {"sampled output of a cut sample keeps the bits present",
         stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 16", "\x00\x00\xFF"s), {}, {1},
         {65280.0 / 65535}},
        {"calculator doubling", calculator("{ 2 mul }"), {}, {0.3}, {0.6}},
        {"calculator choosing the first branch", calculator("{ dup 0.5 gt { 10 add } { 20 add } ifelse }"), {}, {0.7},
         {10.7}},
        {"calculator choosing the second branch", calculator("{ dup 0.5 gt { 10 add } { 20 add } ifelse }"), {}, {0.2},
         {20.2}},
        {"calculator three outputs", calculator("{ dup 2 mul exch 3 mul 4 }", "/Range [0 10 0 10 0 10]"), {}, {1},
         {2, 3, 4}},
        {"calculator outputs the stack cannot fill", calculator("{ pop }", "/Range [0 10 0 10]"), {}, {1}, {0, 0}},
        {"calculator clamped by its range", calculator("{ 100 mul }", "/Range [0 1]"), {}, {0.5}, {1}},
    };
    for (const auto& c : cases) {
        const FunctionFile file(c.function, c.others);
        const std::unique_ptr<PdfFunction> function = file.load();
        ASSERT_NE(function, nullptr) << c.label;
        expect_outputs(*function, c.input, c.output, c.label);
    }
}

TEST(PdfFunctions, CalculatorOperators) {
    // The input is on the stack when the program starts, and the top value at its end is the
    // output. An operand the stack cannot supply counts as 0, so { pop 6 or } gives 6. Division by
    // zero, the root of a negative number and ln of 0 give 0 as well, which keeps infinity and NaN
    // out of the results.
    const struct {
        // Rolling 1 2 3 by 1 gives 3 1 2, and by -1 gives 2 3 1. With a count beyond the stack,
        // copy leaves the old top value in place and index gives 0. Unknown words are skipped, and
        // text after the closing brace still runs.
        std::string program;
        double input;
        // idiv rounds toward zero, so -7 by 3 is -2, and mod keeps the sign of the dividend,
        // leaving -1. atan answers in degrees as a positive angle: -1 over 0 is 270. round moves
        // halves away from zero. not is logical for 0 and 1 but bitwise for 5, giving -6.
        double output;
    } cases[] = {
        {"{ 3 add }", 1, 4},
        {"{ 3 sub }", 1, -2},
        {"{ 0 div }", 5, 0},
        {"{ 4 div }", 5, 1.25},
        {"{ 3 idiv }", -7, -2},
        {"{ 0 idiv }", 7, 0},
        {"{ 3 mod }", -7, -1},
        {"{ 0 mod }", 7, 0},
        {"{ neg }", 2, -2},
        {"{ abs }", -2, 2},
        {"{ sqrt }", -4, 0},
        {"{ sqrt }", 9, 3},
        {"{ sin }", 90, 1},
        {"{ cos }", 180, -1},
        {"{ 0 atan }", -1, 270},
        {"{ -1 atan }", 0, 180},
        {"{ 1 atan }", -1, 315},
        {"{ 3 exp }", 2, 8},
        {"{ ln }", 0, 0},
        {"{ log }", 100, 2},
        {"{ cvi }", -2.7, -2},
        {"{ truncate }", 2.7, 2},
        {"{ cvr }", 2.5, 2.5},
        {"{ floor }", -2.5, -3},
        {"{ ceiling }", 2.1, 3},
        {"{ round }", 2.5, 3},
        {"{ round }", -2.5, -3},
        {"{ dup add }", 4, 8},
        {"{ 7 exch pop }", 4, 7},
        {"{ 10 exch sub }", 4, 6},
        {"{ 5 2 copy add add add }", 1, 12},
        {"{ 5 100 copy }", 1, 5},
        {"{ 5 6 2 index }", 1, 1},
        {"{ 5 6 9 index }", 1, 0},
        {"{ 2 3 3 1 roll pop pop }", 1, 3},
        {"{ 2 3 3 -1 roll pop pop }", 1, 2},
        {"{ 2 3 1 5 roll }", 1, 3},
        {"{ 4 eq }", 4, 1},
        {"{ 4 ne }", 4, 0},
        {"{ 4 ge }", 4, 1},
        {"{ 4 lt }", 3, 1},
        {"{ 4 le }", 5, 0},
        {"{ 6 and }", 3, 2},
        {"{ 6 or }", 3, 7},
        {"{ 6 xor }", 3, 5},
        {"{ pop 6 and }", 3, 0},
        {"{ pop 6 or }", 3, 6},
        {"{ not }", 0, 1},
        {"{ not }", 1, 0},
        {"{ not }", 5, -6},
        {"{ pop not }", 5, 1},
        {"{ 2 bitshift }", 3, 12},
        {"{ -1 bitshift }", -5, -3},
        {"{ pop true }", 0, 1},
        {"{ pop false }", 9, 0},
        {"{ 1 eq { 5 } if }", 1, 5},
        {"{ 7 exch 1 eq { 5 } if }", 0, 7},
        {"{ pop pop 1 { 8 } { 9 } ifelse }", 0, 8},
        {"{ pop { 8 } { 9 } ifelse }", 3, 9},
        {"{ unknownop 4 add }", 1, 5},
        {"{ if 4 add }", 1, 4},
        {"{ } 3 add", 1, 4},
        {"2 mul }", 3, 6},
    };
    for (const auto& c : cases) {
        const FunctionFile file(calculator(c.program));
        const std::unique_ptr<PdfFunction> function = file.load();
        ASSERT_NE(function, nullptr) << c.program;
        expect_outputs(*function, {c.input}, {c.output}, c.program + " at " + std::to_string(c.input));
    }
}

TEST(PdfFunctions, CalculatorStopsAtAThousandValuesAndThirtyTwoLevels) {
    std::string pushes = "{ ";
    // The numbers differ from one another, so the two outputs reveal where pushing stopped. A
    // stack that dropped its oldest values instead would end in 1098 and 1099.
    for (int i = 0; i < 1100; ++i) {
        pushes += std::to_string(i) + " ";
    }
    pushes += "}";
    const FunctionFile flood(calculator(pushes, "/Range [-1e9 1e9 -1e9 1e9]"));
    // The input and 999 numbers fill the stack; the last two pushed are 997 and 998.
    expect_outputs(*flood.load(), {5}, {997, 998}, "flood");

    // Each level puts a true condition below its procedure and adds 1 to the input inside it, so
    // the final value counts the levels that ran. The second loop supplies the matching closing
    // braces and if operators.
    std::string nested = "{ ";
    for (int i = 0; i < 40; ++i) {
        nested += "1 { 1 add ";
    }
    for (int i = 0; i < 40; ++i) {
        nested += "} if ";
    }
    nested += "}";
    const FunctionFile deep(calculator(nested));
    // Only the procedures of levels 1 to 32 run.
    expect_outputs(*deep.load(), {0}, {32}, "nested");
}

TEST(PdfFunctions, WhatFailsToLoad) {
    const std::string fine = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >>";
    // A rejected function comes back as a null pointer and not as one that gives zeros. Short data
    // or a missing /BitsPerSample is no reason for rejection, as rows of the evaluation test above
    // show, so the sampled rows here fail for the fault in their label.
    const struct {
        std::string label;
        std::string function;
        // One broken part makes the stitching fail as a whole. /Functions [1 0 R] names the
        // function itself, so loading must end by itself there instead of recursing without limit.
        std::vector<std::string> others;
    } cases[] = {
        {"no FunctionType", "<< /Domain [0 1] >>", {}},
        {"type 1", "<< /FunctionType 1 /Domain [0 1] >>", {}},
        {"a number", "42", {}},
        {"sampled as a dictionary", "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] >>", {}},
        {"sampled without a range", stream("/FunctionType 0 /Domain [0 1] /Size [2]", "\x00\xFF"s), {}},
        {"sampled with a size per missing input", stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2 2]", "ab"),
         {}},
        {"sampled of 33 bits", stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 33", "ab"),
         {}},
        {"sampled of 0 bits", stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 0", "ab"),
         {}},
        {"sampled without samples", stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2]", ""), {}},
        {"sampled of nine inputs", stream("/FunctionType 0 /Domain [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1] /Range [0 1] "
                                          "/Size [2 2 2 2 2 2 2 2 2]",
                                          "ab"),
         {}},
        {"stitching without functions", "<< /FunctionType 3 /Domain [0 1] /Functions [] >>", {}},
        {"stitching with a broken function", "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Functions [2 0 R 3 0 R] >>",
         {fine, "<< /FunctionType 7 >>"}},
        {"stitching through itself", "<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R] >>", {}},
        {"calculator as a dictionary", "<< /FunctionType 4 /Domain [0 1] >>", {}},
        {"calculator of no tokens", calculator("  % only a comment\n"), {}},
    };
    for (const auto& c : cases) {
        const FunctionFile file(c.function, c.others);
        EXPECT_EQ(file.load(), nullptr) << c.label;
    }
}

TEST(PdfFunctions, SetsJoinTheirFunctionsOrFailWhole) {
    const std::string gray = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >>";
    const std::string half = "<< /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [0.5] >>";
    // Object 2 is named twice: a function may serve several channels, and the outputs follow the
    // array's order.
    const FunctionFile three("[2 0 R 3 0 R 2 0 R]", {gray, half});
    const FunctionSet set = FunctionSet::load(*three.file, three.file->object({1, 0}));
    ASSERT_EQ(set.functions.size(), 3u);
    EXPECT_EQ(set.evaluate(0.25), (std::vector<double>{0.25, 0.5, 0.25}));

    // The third entry fails to load, so the two good ones are dropped too. A partial set would
    // give colours with too few components, while an empty one gives an empty result that a caller
    // can test.
    const FunctionFile broken("[2 0 R 3 0 R 4 0 R]", {gray, half, "<< /FunctionType 9 >>"});
    const FunctionSet none = FunctionSet::load(*broken.file, broken.file->object({1, 0}));
    EXPECT_TRUE(none.functions.empty());
    EXPECT_TRUE(none.evaluate(0.5).empty());

    const FunctionFile single("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] >>");
    EXPECT_EQ(FunctionSet::load(*single.file, single.file->object({1, 0})).evaluate(0.5),
              (std::vector<double>{0.5, 0, 0}));
}

// The first shading dictionary under the object, through resources and patterns.
const Object* find_shading(const File& file, const Object& object, int depth) {
    // The result is a pointer to the object found, not a copy, so the file has to stay alive while
    // it is used.
    const Object& resolved = file.resolve(object);
    // Bounds a walk over references that may form a cycle. Little depth is needed: a shading sits
    // 2 below the resources, or 3 when it is reached through a pattern.
    if (depth > 6) {
        return nullptr;
    }
    if (!file.get(resolved, "ShadingType").is_null()) {
        return &resolved;
    }
    const Dictionary* entries = resolved.dictionary();
    if (entries == nullptr && resolved.stream() != nullptr) {
        entries = &resolved.stream()->dictionary;
    }
    if (entries == nullptr) {
        return nullptr;
    }
    for (const auto& [key, value] : *entries) {
        // /Parent leads back up the page tree, where the shading of another page could be found
        // first, and a function holds no shading.
        if (key == "Parent" || key == "Function") {
            continue;
        }
        if (const Object* found = find_shading(file, value, depth + 1)) {
            return found;
        }
    }
    return nullptr;
}

// Each page holds one axial shading across its 256 points: poppler's
// rendering of the page's middle row matches our functions at the pixel
// centres.
void expect_pages_render_like_poppler(const std::filesystem::path& path, const std::string& label) {
    const std::optional<File> file = File::open(velmor::test::read_bytes(path), nullptr);
    ASSERT_TRUE(file.has_value()) << label;
    const velmor::test::ScratchFolder folder("velmor-pdf-function-render");
    for (std::size_t page = 0; page < file->pages.size(); ++page) {
        const std::string number = std::to_string(page + 1);
        // At 72 dots per inch one point becomes one pixel, so a 256-point page gives 256 columns.
        // -singlefile keeps the name page.ppm without a page number, and the next page overwrites
        // it.
        const auto rendered = run_command("pdftoppm -r 72 -f " + number + " -l " + number + " -singlefile " +
                                          shell_quoted(path) + " " + shell_quoted(folder / "page") + " 2>&1");
        ASSERT_EQ(rendered.status, 0) << rendered.text;
        const velmor::test::Rgba image = velmor::test::magick_rgba(folder / "page.ppm");
        ASSERT_EQ(image.width, 256) << label;
        const Object* shading = find_shading(*file, file->pages[page].resources, 0);
        ASSERT_NE(shading, nullptr) << label << " page " << number;
        const FunctionSet functions = FunctionSet::load(*file, file->get(*shading, "Function"));
        ASSERT_FALSE(functions.functions.empty()) << label << " page " << number;
        // Counts pixels, not bytes: for a height of 20 this is 10 * 256 = 2560. The factor 4 for
        // the channels follows at the lookup.
        const std::size_t row = static_cast<std::size_t>(image.height / 2) * 256;
        int worst = 0;
        int compared = 0;
        for (int x = 0; x < 256; ++x) {
            // The shading's axis spans 0 to 256, so column x has its centre at (x + 0.5) / 256.
            const std::vector<double> colour = functions.evaluate((x + 0.5) / 256);
            // Poppler blends the pixels beside a jump of the function.
            const std::vector<double> before = functions.evaluate((x - 0.5) / 256);
            const std::vector<double> after = functions.evaluate((x + 1.5) / 256);
            bool jump = false;
            for (std::size_t i = 0; i < colour.size(); ++i) {
                // The threshold has to lie above the slope of the smooth parts and below a real
                // step. The sampled gray page changes by at most 3 / 256, about 0.012, per pixel,
                // while the step at the bound 0.4 takes red from 0 to 1.
                jump = jump || std::abs(colour[i] - before[i]) > 0.1 || std::abs(colour[i] - after[i]) > 0.1;
            }
            if (jump) {
                continue;
            }
            ++compared;
            for (std::size_t channel = 0; channel < 3; ++channel) {
                // A gray function has one output that serves for red, green and blue. With two
                // outputs, at() would throw instead of reading past the end.
                const double value = colour.size() == 1 ? colour[0] : colour.at(channel);
                const int ours = static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
                const int theirs = image.pixels[(row + static_cast<std::size_t>(x)) * 4 + channel];
                worst = std::max(worst, std::abs(ours - theirs));
            }
        }
        EXPECT_LE(worst, 2) << label << " page " << number;
        // A step costs two columns, so 254 of 256 remain. Without this line the comparison could
        // pass by skipping nearly the whole row.
        EXPECT_GE(compared, 250) << label << " page " << number;
    }
}

TEST(PdfFunctions, ShadingFunctionsOfGhostscriptFilesEvaluateLikePopplerRendersThem) {
    const velmor::test::ScratchFolder folder("velmor-pdf-function-gs");
    // The text ends inside the shading dictionary. Each use adds its colour space and function,
    // then closes the dictionary before shfill.
    const std::string page = "<< /PageSize [256 20] >> setpagedevice << /ShadingType 2 /Coords [0 0 256 0] ";
    // Three pages: a stitched function whose pieces meet in a step at 0.4, a table of gray samples
    // and a table of RGB samples. The last takes 3 * 3 * 4 = 36 bits, so the tenth hex digit just
    // completes the fifth byte.
    const std::string program =
        page + "/ColorSpace /DeviceRGB /Function << /FunctionType 3 /Domain [0 1] /Bounds [0.4] /Encode [0 1 1 0] "
               "/Functions [<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 0] /N 1 >> "
               "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 1 0] /N 2 >>] >> >> shfill showpage " +
        page + "/ColorSpace /DeviceGray /Function << /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4] "
               "/BitsPerSample 8 /DataSource <00FF4080> >> >> shfill showpage " +
        page + "/ColorSpace /DeviceRGB /Function << /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [3] "
               "/BitsPerSample 4 /DataSource <F0F0FF0F00> >> >> shfill showpage";
    const std::filesystem::path path = folder / "shadings.pdf";
    // The program stands in single quotes for the shell, so it must not contain one itself.
    const auto gs = run_command("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile=" + shell_quoted(path) +
                                " -c '" + program + "' 2>&1");
    ASSERT_EQ(gs.status, 0) << gs.text;
    expect_pages_render_like_poppler(path, "ghostscript");
}

TEST(PdfFunctions, CalculatorShadingsEvaluateLikePopplerRendersThem) {
    const velmor::test::ScratchFolder folder("velmor-pdf-function-calc");
    // For an input t the first program gives t * t, 1 - t and 0.5. The second has a step at 0.5:
    // 0.75 gives 0.25 0 1, while 0.25 gives 0.25 0 1 before the roll and 0 1 0.25 after it. The
    // third follows a sine over one full turn.
    const std::string programs[] = {
        "{ dup dup mul exch 1 exch sub 0.5 }",
        "{ dup 0.5 gt { 1 exch sub 0 1 } { 0 1 3 -1 roll } ifelse }",
        "{ 360 mul sin 1 add 2 div dup 0.25 mul exch sqrt 0.3 }",
    };
    sample::PdfText pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    // Objects 1 and 2 are the catalog and the page tree. A page takes four numbers in a row for
    // page, content, shading and function, so the first page has 3, 4, 5 and 6.
    std::uint32_t number = 3;
    for (const std::string& program : programs) {
        kids += std::to_string(number) + " 0 R ";
        const std::string content = "/S0 sh";
        pdf.add(number, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 256 20] /Contents " + std::to_string(number + 1) +
                            " 0 R /Resources << /Shading << /S0 " + std::to_string(number + 2) + " 0 R >> >> >>");
        pdf.add(number + 1, stream("", content));
        pdf.add(number + 2, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 256 0] /Function " +
                                std::to_string(number + 3) + " 0 R >>");
        pdf.add(number + 3, stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", program));
        number += 4;
    }
    // Written after the loop because the list of kids is complete only then. /Count has to equal
    // the number of programs.
    pdf.add(2, "<< /Type /Pages /Kids [" + kids + "] /Count 3 >>");
    // After three pages number is 3 + 3 * 4 = 15, one above the last object, which is what /Size
    // means.
    pdf.table("/Size " + std::to_string(number) + " /Root 1 0 R");
    const std::filesystem::path path = folder / "calculator.pdf";
    velmor::test::write_bytes(path, pdf.bytes());
    expect_pages_render_like_poppler(path, "calculator");
}

}  // namespace
}  // namespace velmor::pdf
