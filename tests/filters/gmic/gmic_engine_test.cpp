/*
 * Runs command lines through the G'MIC engine and checks what comes back in the image list, the
 * result and the run control. Nearly all tests share one engine built from the standard library
 * text, while each keeps its own list of images, often filled by a ramp whose sample values tell
 * their positions. The list is both input and output: a successful run replaces its content, and a
 * failed or cancelled one must leave it as it was. The later tests cover what lies around a run:
 * cancelling from another thread, engines with different command libraries, parallel runs, the
 * numeric locale and network access.
 */
#include "filters/gmic/gmic_engine.h"

#include "filters/gmic/gmic_test_support.h"
#include "support/comma_decimal_locale.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace velmor::gmic {
namespace {

// The local static is built at the first call and then shared. C++ guards that first construction
// against races, which matters because the test of concurrent runs calls this from four threads.
const Engine& engine() {
    static const Engine instance(test::gmic_standard_library_text());
    return instance;
}

// A gradient whose every sample differs, so that copies and plane order show.
Image ramp(std::int32_t width, std::int32_t height, std::int32_t channels, const char* name) {
    Image image = make_image(width, height, channels, 0.0f);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        // A float holds whole numbers exactly up to 2^24. The largest ramp here has 600 * 500 * 4
        // = 1,200,000 samples, so every value stays distinct and can be compared with ==.
        image.pixels[i] = static_cast<float>(i);
    }
    image.name = name;
    return image;
}

TEST(GmicEngine, VersionAndAvailability) {
    EXPECT_TRUE(engine_available());
    // The match is exact, so a change of the interpreter's version fails here and not only through
    // altered results elsewhere.
    EXPECT_EQ(engine_version(), "2.9.4");
}

TEST(GmicEngine, MakeImageSizesAndFaults) {
    const Image image = make_image(3, 2, 4, 0.5f);
    // 3 * 2 * 4 gives the 24 samples expected below.
    EXPECT_EQ(image.pixels.size(), 24u);
    EXPECT_EQ(image.pixels.front(), 0.5f);
    EXPECT_TRUE(image.name.empty());
    // A side of zero is a valid empty image, whereas the negative side on the next line must throw
    // and not turn into a huge unsigned size.
    EXPECT_TRUE(make_image(0, 100, 3, 1.0f).pixels.empty());
    EXPECT_THROW(static_cast<void>(make_image(-1, 2, 3, 0.0f)), std::length_error);
    // The product is 2^90. In 64 bits it would wrap to 0 and pass for an empty image, so the size
    // has to be checked as it is multiplied.
    EXPECT_THROW(static_cast<void>(make_image(1 << 30, 1 << 30, 1 << 30, 0.0f)), std::length_error);
}

TEST(GmicEngine, PlanesCrossTheBoundaryInTheirOrder) {
    std::vector<Image> images{ramp(5, 3, 2, "in")};
    // Adds 1 to channel 1 only: x + y*w + c*w*h indexes the planes.
    const RunResult result = engine().run("sh 1 +. 1 rm.", images, nullptr);
    // The shared view that sh makes of channel 1 writes through to the input, and rm. drops the
    // view, which is why one image is left.
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(images.size(), 1u);
    const Image& out = images[0];
    ASSERT_EQ(out.width, 5);
    ASSERT_EQ(out.height, 3);
    ASSERT_EQ(out.channels, 2);
    for (int c = 0; c < 2; ++c) {
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                // For c = 1, y = 2, x = 4 this is (3 + 2) * 5 + 4 = 29, the last of the 30
                // samples; it lies in channel 1, so 30 is expected there.
                const std::size_t i = static_cast<std::size_t>((c * 3 + y) * 5 + x);
                EXPECT_EQ(out.pixels[i], static_cast<float>(i) + (c == 1 ? 1.0f : 0.0f)) << c << "," << x << "," << y;
            }
        }
    }
    EXPECT_EQ(out.name, "in");
    EXPECT_FALSE(result.cancelled);
    EXPECT_TRUE(result.error.empty());
}

TEST(GmicEngine, OutputListsMayGrowShrinkAndGoThreeDimensional) {
    struct Case {
        const char* command;
        std::size_t count;
        // Of the last image.
        std::int32_t width, height, channels;
        const char* last_name;
    };
    // A leading + keeps the input and appends the result, so the list grows to two. The row with
    // depth 3 expects 6 * 5 * 2 = 60 samples, since the depth is dropped and not folded into the
    // channels.
    const Case cases[] = {
        {"+blur 1", 2, 4, 4, 3, "a_c1"},
        {"4,2,1,1,7", 2, 4, 2, 1, "[image of '7']"},
        {"rm", 0, 0, 0, 0, ""},
        {"6,5,3,2,1", 2, 6, 5, 2, "[image of '1']"},
        {"s c", 3, 4, 4, 1, "a_c1"},
        {"nm. \"name(Result),mode(multiply),opacity(50)\"", 1, 4, 4, 3, "name(Result),mode(multiply),opacity(50)"},
    };
    for (const Case& c : cases) {
        std::vector<Image> images{ramp(4, 4, 3, "a")};
        const RunResult result = engine().run(c.command, images, nullptr);
        ASSERT_TRUE(result.ok) << c.command << ": " << result.error;
        ASSERT_EQ(images.size(), c.count) << c.command;
        // After rm the list is empty, and calling back() on an empty vector is undefined.
        if (c.count == 0) {
            continue;
        }
        const Image& last = images.back();
        EXPECT_EQ(last.width, c.width) << c.command;
        EXPECT_EQ(last.height, c.height) << c.command;
        EXPECT_EQ(last.channels, c.channels) << c.command;
        EXPECT_EQ(last.pixels.size(), static_cast<std::size_t>(c.width * c.height * c.channels)) << c.command;
        EXPECT_EQ(last.name, c.last_name) << c.command;
    }
}

TEST(GmicEngine, AThreeDimensionalResultKeepsItsFirstSlice) {
    std::vector<Image> images;
    // Depth 3: each slice z holds z + 10*c.
    const RunResult result = engine().run("2,2,3,2,\"z+10*c\"", images, nullptr);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(images.size(), 1u);
    // The interpreter's image has 2 * 2 * 3 * 2 = 24 samples; one slice of each channel leaves 8.
    ASSERT_EQ(images[0].pixels.size(), 8u);
    for (std::size_t i = 0; i < 4; ++i) {
        // Slices of one channel lie together, so copying just the first 8 samples would bring z =
        // 1 of channel 0, a value of 1, to index 4. The 10 expected there shows that the copy
        // skips to the next channel.
        EXPECT_EQ(images[0].pixels[i], 0.0f);
        EXPECT_EQ(images[0].pixels[4 + i], 10.0f);
    }
}

// Results as large as the image at their place come back in its storage;
// the samples must still be the interpreter's, plane by plane.
TEST(GmicEngine, ResultsOfTheInputsSizeComeBackWholeInItsPlace) {
    struct Case {
        const char* command;
        std::int32_t width, height, channels;
        // Gives the expected sample at index i, where plane is width * height of the result. The
        // lambdas below capture nothing, so they convert to this plain function pointer.
        float (*expected)(std::size_t i, std::size_t plane);
    };
    // In the depth 2 row a channel spans two planes of 300,000 samples. Output index 300,000, the
    // start of channel 1, must therefore hold 2 * 300,000 = 600,000.
    const Case cases[] = {
        {"+ 1", 600, 500, 4, [](std::size_t i, std::size_t) { return static_cast<float>(i) + 1.0f; }},
        {"mirror x mirror x", 600, 500, 4, [](std::size_t i, std::size_t) { return static_cast<float>(i); }},
        // Same samples, other sizes: 300 x 1000 x 4.
        {"r 300,1000,1,4,-1", 300, 1000, 4, [](std::size_t i, std::size_t) { return static_cast<float>(i); }},
        // Depth 2: the first slice of each channel, 600 x 500 x 2 channels.
        {"r 600,500,2,2,-1", 600, 500, 2,
         [](std::size_t i, std::size_t plane) { return static_cast<float>(i % plane + 2 * plane * (i / plane)); }},
    };
    for (const Case& c : cases) {
        std::vector<Image> images{ramp(600, 500, 4, "big")};
        // Kept only to compare addresses after the run; nothing is read through it.
        const float* storage = images[0].pixels.data();
        const RunResult result = engine().run(c.command, images, nullptr);
        ASSERT_TRUE(result.ok) << c.command << ": " << result.error;
        ASSERT_EQ(images.size(), 1u);
        const Image& out = images[0];
        ASSERT_EQ(out.width, c.width) << c.command;
        ASSERT_EQ(out.height, c.height) << c.command;
        ASSERT_EQ(out.channels, c.channels) << c.command;
        const std::size_t plane = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
        ASSERT_EQ(out.pixels.size(), plane * static_cast<std::size_t>(c.channels)) << c.command;
        // Reuse hangs on the number of samples and not on the sides: 300 x 1000 x 4 qualifies as
        // well. The depth 2 row returns 600,000 samples, so only its values are checked.
        if (out.pixels.size() == 600u * 500u * 4u) {
            EXPECT_EQ(out.pixels.data(), storage) << c.command;
        }
        for (std::size_t i = 0; i < out.pixels.size(); ++i) {
            // A fatal check stops at the first wrong sample instead of reporting up to 1,200,000
            // of them.
            ASSERT_EQ(out.pixels[i], c.expected(i, plane)) << c.command << " at " << i;
        }
        EXPECT_EQ(out.name, "big") << c.command;
    }
}

TEST(GmicEngine, AFailingCommandLeavesTheImagesAndGivesTheMessage) {
    // The last command appends a blurred copy and removes the original before it reaches an
    // unknown command, so a half-changed list must not get back to the caller.
    const char* failures[] = {"no_such_command_here", "blur", "error \"Stopped here\"", "+blur 1 rm[0] fail_now"};
    for (const char* command : failures) {
        std::vector<Image> images{ramp(3, 3, 1, "kept")};
        const std::vector<float> before = images[0].pixels;
        const RunResult result = engine().run(command, images, nullptr);
        EXPECT_FALSE(result.ok) << command;
        EXPECT_FALSE(result.cancelled) << command;
        EXPECT_FALSE(result.error.empty()) << command;
        ASSERT_EQ(images.size(), 1u) << command;
        EXPECT_EQ(images[0].pixels, before) << command;
        EXPECT_EQ(images[0].name, "kept") << command;
    }
    std::vector<Image> images{ramp(3, 3, 1, "")};
    // Searched as a part of the message, because the interpreter may put its own text around it.
    EXPECT_NE(engine().run("error \"Stopped here\"", images, nullptr).error.find("Stopped here"), std::string::npos);
}

TEST(GmicEngine, ABadInputImageIsAFailureNotACrash) {
    Image broken = make_image(4, 4, 1, 0.0f);
    // The sides still promise 16 samples while 3 are stored. The run must report this, since
    // trusting the sides would read past the end of the vector.
    broken.pixels.resize(3);
    std::vector<Image> images{broken};
    const RunResult result = engine().run("blur 1", images, nullptr);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(images[0].pixels.size(), 3u);
}

TEST(GmicEngine, StatusTextAndProgressComeBack) {
    std::vector<Image> images{ramp(2, 2, 1, "")};
    RunControl control;
    const RunResult result = engine().run("status 42", images, &control);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.status, "42");
    // The interpreter gives no estimate for this command.
    EXPECT_EQ(control.progress.load(), -1.0f);
}

TEST(GmicEngine, ACancelEndsTheRunAndLeavesTheImages) {
    std::vector<Image> images{ramp(8, 8, 1, "kept")};
    const std::vector<float> before = images[0].pixels;
    RunControl control;
    // run() holds the calling thread until it ends, so the flag has to come from another one. The
    // delay gives the loop time to get under way.
    std::thread canceller([&control] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        control.cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    // Runs for minutes unless stopped.
    const RunResult result = engine().run("repeat 100000000 +blur[0] 1 rm. done", images, &control);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Joined before the fatal checks below: leaving the test early with a joinable std::thread
    // would call std::terminate.
    canceller.join();
    // A cancelled run is also not ok and carries an error text; this flag alone tells it from the
    // failures tested above.
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].pixels, before);
    EXPECT_EQ(images[0].name, "kept");
    EXPECT_LT(elapsed, std::chrono::seconds(20));
}

// Commands must follow the engine that runs them. The two engines take turns, and each must refuse
// the command that only the other one's library defines.
TEST(GmicEngine, EnginesWithOtherLibrariesRunTheirOwnCommands) {
    // A library of one command; the full library comes back with the next engine.
    const Engine small("#@gui Mark : velmor_mark\nvelmor_mark :\n  fill 9\n");
    std::vector<Image> images{ramp(2, 2, 1, "")};
    RunResult result = small.run("velmor_mark", images, nullptr);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(images[0].pixels, std::vector<float>(4, 9.0f));
    result = small.run("fx_smooth_anisotropic 60,0.7,0.3,0.6,1.1,0.8,30,2,0,1,1,0,1,16", images, nullptr);
    EXPECT_FALSE(result.ok);
    result = engine().run("velmor_mark", images, nullptr);
    EXPECT_FALSE(result.ok);
    result = engine().run("fx_smooth_anisotropic 60,0.7,0.3,0.6,1.1,0.8,30,2,0,1,1,0,1,16", images, nullptr);
    EXPECT_TRUE(result.ok) << result.error;
}

TEST(GmicEngine, ConcurrentRunsKeepTheirOwnImages) {
    std::vector<std::thread> threads;
    // Both vectors get their full size before any thread starts, so no element moves while a
    // thread holds a reference to it.
    std::vector<RunResult> results(4);
    std::vector<std::vector<Image>> lists(4);
    for (int i = 0; i < 4; ++i) {
        lists[i] = {make_image(16, 16, 1, static_cast<float>(i))};
        // The index is captured by value because the loop goes on changing i while the thread
        // runs.
        threads.emplace_back([&, i] { results[i] = engine().run("+ 100", lists[i], nullptr); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(results[i].ok) << results[i].error;
        // Each list starts at its own number, so 103 is right for list 3 alone and a mix-up
        // between runs would show.
        EXPECT_EQ(lists[i][0].pixels.front(), 100.0f + static_cast<float>(i));
    }
}

TEST(GmicEngine, FourierTransformsRoundTrip) {
    std::vector<Image> images{ramp(8, 6, 1, "")};
    const std::vector<float> before = images[0].pixels;
    // fft yields a real and an imaginary image and ifft keeps the pair, so rm. removes the
    // imaginary part and leaves the restored input.
    const RunResult result = engine().run("fft ifft rm.", images, nullptr);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(images.size(), 1u);
    ASSERT_EQ(images[0].pixels.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_NEAR(images[0].pixels[i], before[i], 1e-3) << i;
    }
}

TEST(GmicEngine, NumbersReadRightAndTheProgramKeepsItsNumericLocale) {
    VELMOR_COMMA_DECIMAL_LOCALE(comma, LC_NUMERIC);
    // Copied into a string, since later setlocale calls may overwrite the text behind the returned
    // pointer.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    std::vector<Image> images;
    const RunResult result = engine().run("1,1,1,1,1.5 +. 0.25", images, nullptr);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(images.size(), 1u);
    // Were the dot not taken as the decimal sign, 1.5 would read as 1 and 0.25 as 0, giving 1
    // instead of 1.75.
    EXPECT_EQ(images[0].pixels[0], 1.75f);
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
}

TEST(GmicEngine, NetworkAccessIsOffBeforeEveryCommand) {
    {
        test::LoopbackListener listener;
        std::vector<Image> images;
        const RunResult result = engine().run("i " + listener.url(), images, nullptr);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(images.empty());
        // Failure alone would not prove this: a fetch can fail after it has reached the server, so
        // the listener's count is checked too.
        EXPECT_EQ(listener.connections(), 0);
    }
    // Turned back on by the command, the fetch still fails and reaches no
    // server: the run may open no connection.
    test::LoopbackListener listener;
    std::vector<Image> images;
    const RunResult result = engine().run("network 1 i " + listener.url(), images, nullptr);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(images.empty());
    EXPECT_EQ(listener.connections(), 0);
}

}  // namespace
}  // namespace velmor::gmic
