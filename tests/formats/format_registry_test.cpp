/*
 * Checks how file extensions are normalised and how the registry uses them to find a handler.
 * Handlers built by a small helper are registered in turn, and lookups must ignore case and one
 * leading dot. When two handlers claim an extension, the one registered first wins. Registration
 * itself refuses a handler that has no identifier or no read function.
 */
#include "formats/format_registry.h"

#include "formats/file_extension.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

// Sets just enough for registration to succeed. The read function is a stub with an empty result,
// and write and probe stay unset.
FormatHandler handler(std::string id, std::vector<std::string> extensions) {
    FormatHandler h;
    h.id = std::move(id);
    h.display_name = "Test";
    h.extensions = std::move(extensions);
    h.read = [](std::span<const std::uint8_t>) { return FormatReadResult{}; };
    return h;
}

// At most one leading dot is removed, then one is put back if asked for: "..psd" becomes ".psd"
// and again "..psd", while "..x" without a dot gives ".x". Empty input stays empty even with a dot
// requested.
TEST(NormalizedExtension, DotAndCase) {
    struct Case {
        const char* input;
        bool with_dot;
        const char* expected;
    };
    const Case cases[] = {
        {"", true, ""},        {"", false, ""},         {"PSD", true, ".psd"},    {".Psd", true, ".psd"},
        {"..psd", true, "..psd"}, {".HEIC", false, "heic"}, {"heic", false, "heic"}, {"..x", false, ".x"},
        {"Tar.GZ", true, ".tar.gz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalized_extension(c.input, c.with_dot), c.expected) << c.input;
    }
}

TEST(FormatRegistry, FindsTheFirstHandlerByNormalisedExtension) {
    FormatRegistry registry;
    registry.register_handler(handler("velmor.formats.psd", {".psd"}));
    registry.register_handler(handler("velmor.formats.xcf", {".xcf"}));
    registry.register_handler(handler("velmor.formats.heif", {"heic", "HEIF"}));
    // Claims an extension already taken, in another case. It is accepted and counted, but lookups
    // keep returning the first handler.
    registry.register_handler(handler("velmor.formats.second_psd", {"PSD"}));

    for (const char* request : {"psd", ".psd", "PSD", ".Psd"}) {
        const FormatHandler* found = registry.find_by_extension(request);
        ASSERT_NE(found, nullptr) << request;
        EXPECT_EQ(found->id, "velmor.formats.psd") << request;
    }
    for (const char* request : {"heic", ".heic", ".HEIC", "heif"}) {
        ASSERT_NE(registry.find_by_extension(request), nullptr) << request;
        EXPECT_EQ(registry.find_by_extension(request)->id, "velmor.formats.heif");
    }
    // The whole request is compared, so "xcf.gz" does not match "xcf", and "..psd" keeps its
    // second dot.
    for (const char* request : {"", "..psd", "xcf.gz", "png"}) {
        EXPECT_EQ(registry.find_by_extension(request), nullptr) << request;
    }
    EXPECT_EQ(registry.handlers().size(), 4u);
}

TEST(FormatRegistry, RefusesHandlersWithoutIdOrReader) {
    FormatRegistry registry;
    // Lacks both identifier and reader. The identifier is checked first, so the second message
    // appears only once an id is set.
    FormatHandler nothing;
    try {
        registry.register_handler(nothing);
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Format identifier cannot be empty");
    }
    nothing.id = "velmor.formats.none";
    try {
        registry.register_handler(nothing);
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Format handler must provide a read function");
    }
    EXPECT_TRUE(registry.handlers().empty());
    FormatHandler read_only = handler("velmor.formats.read_only", {"ro"});
    registry.register_handler(read_only);  // neither write nor probe is needed
    EXPECT_FALSE(registry.handlers()[0].write);
}

}  // namespace
}  // namespace velmor
