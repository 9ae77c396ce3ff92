// The --run protocol of velmor-gegl-host against Debian's GEGL: request
// lines, the pixel block, settings of every kind, the answer, and each
// refusal with its code and message; and the --serve protocol's runs one
// after another in one process.

#include "gegl_host/gegl_host_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace velmor::test {
namespace {

std::string header(const std::string& operation, const std::string& format, int width, int height,
                   const std::string& settings = {}) {
    return "op " + operation + "\nformat " + format + "\nsize " + std::to_string(width) + " " +
           std::to_string(height) + "\n" + settings + "end\n";
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int value : values) {
        out += static_cast<char>(value);
    }
    return out;
}

std::string floats(std::initializer_list<float> values) {
    std::string out(values.size() * sizeof(float), '\0');
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

const std::string two_pixels = bytes({10, 20, 30, 255, 200, 100, 50, 255});

std::string invert_header_text() { return header("gegl:invert", "R'G'B'A u8", 2, 1); }

// Runs `operation` over three white opaque pixels with the settings.
std::string blur_of_white(const std::string& settings) {
    const HostResult result =
        run_request(header("gegl:gaussian-blur", "R'G'B'A u8", 3, 1, "set d std-dev-x 2\n" + settings) +
                    std::string(12, '\xff'));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.out;
}

TEST(GeglHostRun, InvertAnswersTheFilteredBytes) {
    const HostResult result = run_request(header("gegl:invert", "R'G'B'A u8", 2, 1) + two_pixels);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, bytes({255, 254, 254, 255, 174, 240, 251, 255}));

    // CR LF lines read like LF lines; the CR belongs to no name or value.
    std::string crlf;
    for (const char c : header("gegl:invert", "R'G'B'A u8", 2, 1)) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    const HostResult windows = run_request(crlf + two_pixels);
    EXPECT_EQ(windows.exit_code, 0) << windows.err;
    EXPECT_EQ(windows.out, result.out);
}

TEST(GeglHostRun, EachFormatAnswersItsOwnNumberOfBytes) {
    const std::vector<std::pair<std::string, int>> formats = {
        {"R'G'B'A u8", 4}, {"R'G'B'A u16", 8}, {"RGBA float", 16},
        {"R'G'B' u8", 3},  {"R'G'B' u16", 6},  {"RGB float", 12},
    };
    for (const auto& [format, pixel_bytes] : formats) {
        SCOPED_TRACE(format);
        const std::string pixels(static_cast<std::size_t>(3 * 2 * pixel_bytes), '\x40');
        const HostResult result = run_request(header("gegl:invert", format, 3, 2) + pixels);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.out.size(), pixels.size());
        EXPECT_NE(result.out, pixels);
    }
}

// The block in a shared memory file comes back filtered in place, with the
// bytes the pixel stream answers and nothing on standard output; a
// temporary file serves as well.
TEST(GeglHostRun, ASharedBlockIsFilteredInPlace) {
    struct Case {
        std::string operation;
        std::string format;
        int width, height, pixel_bytes;
        std::string settings;
    };
    const std::vector<Case> cases = {
        {"gegl:invert", "R'G'B'A u8", 2, 1, 4, ""},
        {"gegl:gaussian-blur", "RGBA float", 301, 17, 16, "set d std-dev-x 3\nset d std-dev-y 2\n"},
        {"gegl:invert", "R'G'B' u16", 7, 15, 6, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation + " " + c.format);
        std::string pixels(static_cast<std::size_t>(c.width * c.height * c.pixel_bytes), '\0');
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<char>(c.pixel_bytes == 16 && i % 4 == 3 ? 0 : (i * 37) % 251);
        }
        const std::string lines = header(c.operation, c.format, c.width, c.height, c.settings);
        const HostResult streamed = run_request(lines + pixels);
        ASSERT_EQ(streamed.exit_code, 0) << streamed.err;

        SharedPixelBlock block(pixels.size());
        std::memcpy(block.data(), pixels.data(), pixels.size());
        const HostResult shared = run_request(block.request_line() + lines);
        EXPECT_EQ(shared.exit_code, 0) << shared.err;
        EXPECT_TRUE(shared.out.empty());
        const std::string in_place(reinterpret_cast<const char*>(block.data()), pixels.size());
        if (c.format.find("u16") == std::string::npos) {
            EXPECT_EQ(in_place, streamed.out);
        } else {
            // GEGL's 16-bit conversions may round a sample differently from one run to the next.
            ASSERT_EQ(in_place.size(), streamed.out.size());
            const auto sample = [](const std::string& bytes, std::size_t i) {
                return static_cast<int>(static_cast<unsigned char>(bytes[i])) |
                       (static_cast<int>(static_cast<unsigned char>(bytes[i + 1])) << 8);
            };
            int largest = 0;
            for (std::size_t i = 0; i + 1 < in_place.size(); i += 2) {
                largest = std::max(largest, std::abs(sample(in_place, i) - sample(streamed.out, i)));
            }
            EXPECT_LE(largest, 1);
            EXPECT_NE(in_place, pixels);
        }
    }
    char name[] = "/tmp/velmor-gegl-block-XXXXXX";
    const int file = mkstemp(name);
    ASSERT_GE(file, 0);
    unlink(name);
    ASSERT_EQ(write(file, two_pixels.data(), two_pixels.size()), static_cast<ssize_t>(two_pixels.size()));
    const HostResult result = run_request("shared " + std::to_string(file) + "\n" + invert_header_text());
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::string answer(two_pixels.size(), '\0');
    ASSERT_EQ(pread(file, answer.data(), answer.size(), 0), static_cast<ssize_t>(answer.size()));
    close(file);
    EXPECT_EQ(answer, bytes({255, 254, 254, 255, 174, 240, 251, 255}));
}

TEST(GeglHostRun, SharedBlocksThatCannotServeAreRefused) {
    SharedPixelBlock short_block(7);
    const std::string lines = invert_header_text();
    expect_failure(run_request("shared 3x\n" + lines), 2, "Bad shared line: shared 3x");
    expect_failure(run_request("shared -1\n" + lines), 2, "Bad shared line: shared -1");
    expect_failure(run_request("shared 99999999999\n" + lines), 2, "Bad shared line: shared 99999999999");
    expect_failure(run_request("shared\n" + lines), 2, "Bad shared line: shared");
    expect_failure(run_request("shared 987\n" + lines), 2, "The shared pixel block cannot be mapped");
    expect_failure(run_request(short_block.request_line() + lines), 2, "The shared pixel block is too small");
}

TEST(GeglHostRunSettings, DoubleIsAddedByBrightness) {
    const HostResult brighter = run_request(header("gegl:brightness-contrast", "RGBA float", 1, 1,
                                                   "set d brightness 0.25\n") +
                                            floats({0.5F, 0.25F, 0.0F, 1.0F}));
    EXPECT_EQ(brighter.exit_code, 0) << brighter.err;
    EXPECT_EQ(brighter.out, floats({0.75F, 0.5F, 0.25F, 1.0F}));
}

TEST(GeglHostRunSettings, ColorFillsTheRectangleOfAGenerator) {
    // The generator ignores the pixels sent; text after the fourth number is ignored.
    const HostResult red =
        run_request(header("gegl:color", "R'G'B'A u8", 2, 1, "set c value 1 0 0 1 trailing words\n") + two_pixels);
    EXPECT_EQ(red.exit_code, 0) << red.err;
    EXPECT_EQ(red.out, bytes({255, 0, 0, 255, 255, 0, 0, 255}));
}

TEST(GeglHostRunSettings, IntSetTwiceKeepsTheLaterValue) {
    const std::string pixels = bytes({10, 128, 240, 255, 64, 144, 32, 255});
    const auto posterize = [&](const std::string& settings) {
        const HostResult result = run_request(header("gegl:posterize", "R'G'B'A u8", 2, 1, settings) + pixels);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        return result.out;
    };
    EXPECT_EQ(posterize("set i levels 2\nset i levels 4\n"), posterize("set i levels 4\n"));
    EXPECT_NE(posterize("set i levels 2\n"), posterize("set i levels 4\n"));
}

TEST(GeglHostRunSettings, EnumAndBoolChangeTheBlurredEdge) {
    EXPECT_NE(blur_of_white("set e abyss-policy 0\n"), blur_of_white("set e abyss-policy 1\n"));
    // Any nonzero boolean is true (the default here).
    EXPECT_EQ(blur_of_white("set b clip-extent 2\n"), blur_of_white(""));
    EXPECT_NE(blur_of_white("set b clip-extent 0\n"), blur_of_white(""));
}

TEST(GeglHostRunSettings, SeedDecidesTheNoise) {
    const auto noise = [&](const std::string& seed) {
        const HostResult result = run_request(
            header("gegl:noise-rgb", "R'G'B'A u8", 2, 1, "set u seed " + seed + "\n") + two_pixels);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        return result.out;
    };
    EXPECT_EQ(noise("7"), noise("7"));
    EXPECT_NE(noise("7"), noise("8"));
}

TEST(GeglHostRunSettings, StringIsTheWholeValueSpacesIncluded) {
    const std::string blank(64 * 16 * 4, '\0');
    const auto text = [&](const std::string& value) {
        const HostResult result = run_request(
            header("gegl:text", "R'G'B'A u8", 64, 16, "set d size 12\nset s string " + value + "\n") + blank);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        return result.out;
    };
    const std::string hello = text("hello");
    EXPECT_NE(hello, blank);
    EXPECT_NE(text("hello world"), hello);
}

struct RefusedRequest {
    const char* name;
    std::string input;
    int code;
    std::string message;
};

void PrintTo(const RefusedRequest& request, std::ostream* out) {
    *out << request.name;
}

class GeglHostRefusal : public ::testing::TestWithParam<RefusedRequest> {};

TEST_P(GeglHostRefusal, AnswersOneLineWithItsCode) {
    expect_failure(run_request(GetParam().input), GetParam().code, GetParam().message);
}

const std::string invert_header = header("gegl:invert", "R'G'B'A u8", 2, 1);
const std::string blur_lines = "op gegl:gaussian-blur\nformat R'G'B'A u8\nsize 3 1\n";
const std::string white(12, '\xff');

std::string sized(const std::string& format, const std::string& size) {
    return "op gegl:invert\nformat " + format + "\nsize " + size + "\nend\n";
}

INSTANTIATE_TEST_SUITE_P(
    MalformedRequests, GeglHostRefusal,
    ::testing::Values(
        RefusedRequest{"OneByteShort", invert_header + two_pixels.substr(0, 7), 2, "The pixels ended early"},
        RefusedRequest{"NoEndLine", "op gegl:invert\nformat R'G'B'A u8\nsize 2 1\n", 2, "The pixels ended early"},
        RefusedRequest{"DoubleFormat", sized("R'G'B'A double", "2 1") + two_pixels, 2, "Incomplete run request"},
        RefusedRequest{"FormatWithSuffix", sized("R'G'B'A u8x", "2 1") + two_pixels, 2, "Incomplete run request"},
        RefusedRequest{"ZeroWidth", sized("R'G'B'A u8", "0 1"), 2, "Incomplete run request"},
        RefusedRequest{"NegativeHeight", sized("R'G'B'A u8", "2 -1"), 2, "Incomplete run request"},
        RefusedRequest{"WidthBeyondInt", sized("R'G'B'A u8", "4294967298 1") + two_pixels, 2,
                       "Incomplete run request"},
        RefusedRequest{"NoSize", "op gegl:invert\nformat R'G'B'A u8\nend\n" + two_pixels, 2, "Incomplete run request"},
        RefusedRequest{"EmptyOperation", "op\nformat R'G'B'A u8\nsize 2 1\nend\n" + two_pixels, 2,
                       "Incomplete run request"},
        RefusedRequest{"SetWithoutValue", blur_lines + "set d radius\nend\n" + white, 2, "Bad set line: set d radius"},
        RefusedRequest{"SetWithoutValueCrLf", blur_lines + "set d radius\r\nend\n" + white, 2,
                       "Bad set line: set d radius"},
        RefusedRequest{"UnknownKind", blur_lines + "set x std-dev-x 2\nend\n" + white, 2,
                       "Unknown setting kind for std-dev-x"},
        RefusedRequest{"ThreeNumberColor", header("gegl:color", "R'G'B'A u8", 1, 1, "set c value 1 0 0\n") + "abcd", 2,
                       "Bad color for value"},
        // The kind must be the one the listing gives the property.
        RefusedRequest{"ColorForADouble", blur_lines + "set c std-dev-x 1 0 0 1\nend\n" + white, 2,
                       "Bad set line: set c std-dev-x 1 0 0 1"},
        RefusedRequest{"FloatForADouble", blur_lines + "set f std-dev-x 2\nend\n" + white, 2,
                       "Bad set line: set f std-dev-x 2"},
        RefusedRequest{"IntForADouble", blur_lines + "set i std-dev-x 2\nend\n" + white, 2,
                       "Bad set line: set i std-dev-x 2"},
        RefusedRequest{"IntForAString", header("gegl:text", "R'G'B'A u8", 1, 1, "set i string 5\n") + "abcd", 2,
                       "Bad set line: set i string 5"},
        RefusedRequest{"StringForAColor", header("gegl:color", "R'G'B'A u8", 1, 1, "set s value red\n") + "abcd", 2,
                       "Bad set line: set s value red"},
        RefusedRequest{"UnknownProperty", blur_lines + "set d radius 2\nend\n" + white, 2,
                       "Bad set line: set d radius 2"},
        RefusedRequest{"RequestTooLong", "op gegl:invert\nset s x " + std::string(1 << 20, 'a') + "\nend\n", 2,
                       "Run request too long"},
        // In 32 bits 65536 × 65536 × 4 wraps to 0 and 65537 × 65536 × 4 to 262144.
        RefusedRequest{"WrapsToZero", sized("R'G'B'A u8", "65536 65536"), 2, "Run request too large"},
        RefusedRequest{"WrapsToAShortBlock", sized("R'G'B'A u8", "65537 65536") + std::string(262144, '\x10'), 2,
                       "Run request too large"},
        RefusedRequest{"LargestSides", sized("RGBA float", "2147483647 2147483647"), 2, "Run request too large"},
        RefusedRequest{"OneRowPastTheLimit", sized("R'G'B'A u8", "16384 32769"), 2, "Run request too large"},
        RefusedRequest{"RowPastIntStride", sized("R'G'B'A u8", "536870912 1"), 2, "Run request too large"},
        // Exactly 2^31 bytes is a valid size; the block then ends early.
        RefusedRequest{"AtTheLimit", sized("R'G'B'A u8", "16384 32768") + two_pixels, 2, "The pixels ended early"}),
    [](const auto& info) { return std::string(info.param.name); });

std::string refused_operation(const std::string& operation, const std::string& settings = {}) {
    return header(operation, "R'G'B'A u8", 2, 1, settings) + two_pixels;
}

// The folder no refused writer may write into.
const std::string untouched_folder =
    (std::filesystem::temp_directory_path() / ("velmor-gegl-host-" + std::to_string(getpid()))).string();

INSTANTIATE_TEST_SUITE_P(
    OperationsThatAreNotFilters, GeglHostRefusal,
    ::testing::Values(
        RefusedRequest{"FileWriter", refused_operation("gegl:png-save", "set s path " + untouched_folder + "/a.png\n"),
                       4, "Operation not allowed: gegl:png-save"},
        RefusedRequest{"FileLoader", refused_operation("gegl:load", "set s path /etc/hostname\n"), 4,
                       "Operation not allowed: gegl:load"},
        RefusedRequest{"FileLayer", refused_operation("gegl:layer", "set s src /etc/hostname\n"), 4,
                       "Operation not allowed: gegl:layer"},
        RefusedRequest{"GraphInText",
                       refused_operation("gegl:gegl", "set s string gegl:png-save path=" + untouched_folder + "/b.png\n"),
                       4, "Operation not allowed: gegl:gegl"},
        RefusedRequest{"NoOutputPad", refused_operation("gegl:buffer-sink"), 4,
                       "Operation not allowed: gegl:buffer-sink"},
        RefusedRequest{"InputCategory", refused_operation("gegl:buffer-source"), 4,
                       "Operation not allowed: gegl:buffer-source"},
        RefusedRequest{"HiddenCategory", refused_operation("gegl:gblur-1d"), 4, "Operation not allowed: gegl:gblur-1d"},
        RefusedRequest{"AuxPad", refused_operation("svg:src-over"), 4, "Operation not allowed: svg:src-over"},
        RefusedRequest{"Unknown", refused_operation("gegl:nope"), 4, "Unknown operation gegl:nope"},
        // An unknown operation is reported before a bad setting kind.
        RefusedRequest{"UnknownBeforeKind", refused_operation("gegl:nope", "set x radius 1\n"), 4,
                       "Unknown operation gegl:nope"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GeglHostRun, RefusedWritersLeaveNoFile) {
    std::filesystem::create_directories(untouched_folder);
    for (const std::string& request :
         {refused_operation("gegl:png-save", "set s path " + untouched_folder + "/a.png\n"),
          refused_operation("gegl:gegl", "set s string gegl:png-save path=" + untouched_folder + "/b.png\n")}) {
        EXPECT_EQ(run_request(request).exit_code, 4);
    }
    EXPECT_TRUE(std::filesystem::is_empty(untouched_folder));
    std::filesystem::remove_all(untouched_folder);
}

// A request larger than GEGL's tile cache keeps its tiles in memory: nothing
// is written below the user's cache folder, the swap files found there
// (of a process that is gone, which GEGL would remove) stay, and the run's
// private cache folder is gone after the run.
TEST(GeglHostRun, LargeRequestsWriteNoSwapAndLeaveTheUsersCacheAlone) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmor-gegl-swap-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    const std::filesystem::path swap = folder / "home" / ".cache" / "gegl-0.4" / "swap";
    std::filesystem::create_directories(swap);
    std::filesystem::create_directories(folder / "tmp");
    const pid_t gone = fork();
    if (gone == 0) {
        _exit(0);
    }
    waitpid(gone, nullptr, 0);
    const std::vector<std::string> planted = {std::to_string(gone) + "-shared.swap",
                                              "gegl-swap-" + std::to_string(gone) + "-0-shared"};
    for (const std::string& name : planted) {
        std::ofstream(swap / name) << "another process's tiles";
    }

    constexpr int side = 512;
    const std::string white = floats({1.0F, 1.0F, 1.0F, 1.0F});
    std::string pixels;
    for (int i = 0; i < side * side; ++i) {
        pixels += white;
    }
    HostRun run;
    run.arguments = {"--gegl", debian_gegl, "--gpl3", "--run"};
    run.input = header("gegl:gaussian-blur", "RGBA float", side, side, "set d std-dev-x 3\nset d std-dev-y 3\n") + pixels;
    // A tile cache of 1 MB, a quarter of the pixels: with swapping on, GEGL would swap.
    run.environment = {{"HOME", (folder / "home").string()},
                       {"TMPDIR", (folder / "tmp").string()},
                       {"XDG_CACHE_HOME", std::nullopt},
                       {"GEGL_SWAP", std::nullopt},
                       {"GEGL_CACHE_SIZE", "1"}};
    const HostResult result = run_host(run);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    ASSERT_EQ(result.out.size(), pixels.size());
    EXPECT_EQ(result.out.substr(0, white.size()), white);

    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / "home")) {
        if (!entry.is_directory()) {
            left.push_back(entry.path().filename().string());
        }
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, planted);
    EXPECT_TRUE(std::filesystem::is_empty(folder / "tmp"));
    std::filesystem::remove_all(folder);
}

TEST(GeglHostRun, IgnoredLinesAndShortSetLinesChangeNothing) {
    const HostResult plain = run_request(header("gegl:invert", "R'G'B'A u8", 2, 1) + two_pixels);
    const HostResult noisy = run_request("\n# comment\nset d\nsize 9 9\nop gegl:nop\nflavour sweet\n" +
                                         header("gegl:invert", "R'G'B'A u8", 2, 1) + two_pixels);
    EXPECT_EQ(noisy.exit_code, 0) << noisy.err;
    EXPECT_EQ(noisy.out, plain.out);
}


TEST(GeglHostRun, GeneratorsOfTheRenderCategoryRun) {
    const HostResult result = run_request(header("gegl:checkerboard", "R'G'B' u8", 2, 1,
                                                 "set i x 1\nset i y 1\n") + std::string(6, '\x55'));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, bytes({0, 0, 0, 255, 255, 255}));
}

// One served process takes the requests in order: each is answered by one
// line, a refusal leaves the process serving the next request, and the
// blocks hold what the same runs of --run answer.
TEST(GeglHostServe, RequestsAreAnsweredInOrderAndRefusalsKeepItServing) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmor-gegl-serve-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path temporary = pattern;
    SharedPixelBlock colour(two_pixels.size());
    std::memcpy(colour.data(), two_pixels.data(), two_pixels.size());
    std::string deep_pixels(7 * 5 * 6, '\0');
    for (std::size_t i = 0; i < deep_pixels.size(); ++i) {
        deep_pixels[i] = static_cast<char>((i * 53) % 251);
    }
    SharedPixelBlock deep(deep_pixels.size());
    std::memcpy(deep.data(), deep_pixels.data(), deep_pixels.size());
    const std::string blur = header("gegl:gaussian-blur", "R'G'B' u16", 7, 5, "set d std-dev-x 2\n");
    const struct {
        std::string request;
        std::string answer;
    } runs[] = {
        {colour.request_line() + invert_header_text(), "ok\n"},
        {colour.request_line() + header("gegl:nothing", "R'G'B'A u8", 2, 1), "fail 4 Unknown operation gegl:nothing\n"},
        {colour.request_line() + header("gegl:png-save", "R'G'B'A u8", 2, 1, "set s path /tmp/x.png\n"),
         "fail 4 Operation not allowed: gegl:png-save\n"},
        {colour.request_line() + header("gegl:invert", "R'G'B'A u8", 2, 1, "set d nothing 1\n"),
         "fail 2 Bad set line: set d nothing 1\n"},
        {header("gegl:invert", "R'G'B'A u8", 2, 1), "fail 2 A served run needs a shared pixel block\n"},
        {deep.request_line() + blur, "ok\n"},
        {colour.request_line() + header("gegl:invert", "R'G'B'A u8", 2, 1), "ok\n"},
    };
    HostRun run;
    run.arguments = {"--gegl", debian_gegl, "--gpl3", "--serve"};
    run.environment = {{"TMPDIR", temporary.string()}};
    std::string answers;
    for (const auto& served : runs) {
        run.input += served.request;
        answers += served.answer;
    }
    const HostResult result = run_host(run);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, answers);
    EXPECT_EQ(result.err, "");
    const HostResult inverted = run_request(invert_header_text() + two_pixels);
    const HostResult twice = run_request(invert_header_text() + inverted.out);
    ASSERT_EQ(twice.exit_code, 0) << twice.err;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(colour.data()), two_pixels.size()), twice.out);
    const HostResult streamed = run_request(blur + deep_pixels);
    ASSERT_EQ(streamed.exit_code, 0) << streamed.err;
    ASSERT_EQ(streamed.out.size(), deep_pixels.size());
    int largest = 0;
    for (std::size_t i = 0; i + 1 < deep_pixels.size(); i += 2) {
        const auto sample = [i](const unsigned char* bytes) { return bytes[i] | (bytes[i + 1] << 8); };
        largest = std::max(largest, std::abs(sample(deep.data()) -
                                             sample(reinterpret_cast<const unsigned char*>(streamed.out.data()))));
    }
    EXPECT_LE(largest, 1) << "GEGL's 16-bit conversions may round a sample differently";
    EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "the run's folder goes with the process";
    std::filesystem::remove_all(temporary);
}

// A request that cannot be read whole leaves nothing to go on from: the
// served process ends with the run mode's code and message.
TEST(GeglHostServe, AnUnreadableRequestEndsTheProcess) {
    SharedPixelBlock colour(two_pixels.size());
    HostRun run;
    run.arguments = {"--gegl", debian_gegl, "--gpl3", "--serve"};
    run.input = colour.request_line() + invert_header_text() + "set s text " + std::string(std::size_t{1} << 20, 'a') +
                "\n" + invert_header_text();
    const HostResult result = run_host(run);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "ok\n");
    EXPECT_EQ(result.err, "Run request too long\n");
}

}  // namespace
}  // namespace velmor::test
