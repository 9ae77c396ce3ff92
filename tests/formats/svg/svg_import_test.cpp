// The element walk and the shape layers of an SVG read: names, groups,
// switch, links, nested svg, use references and their limits, live shapes,
// fill and stroke layers, and the notices of what is not imported.

#include "formats/svg/svg_reader.h"

#include "core/vector/vector_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::svg {
namespace {

// What one read returns; the 1 x 1 document is there because Document is built with a size, and
// read_svg replaces it.
struct Read {
    Document document{1, 1, PixelFormat::rgba8()};
    std::vector<std::string> notices;
};

// The root's attributes are a parameter so that a test can ask for another canvas, as the memory
// check does with 30000 x 30000. No xlink prefix is declared, so the bodies here use plain href.
Read read_svg(const std::string& body, const std::string& root = R"(width="100" height="60")") {
    const std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" " + root + ">" + body + "</svg>";
    Read read;
    read.document = DocumentIo::read(std::vector<std::uint8_t>(text.begin(), text.end()), &read.notices);
    return read;
}

// Returns the message of the exception that refused the file, or an empty string when the read
// went through, so comparing with "" asserts success. Exceptions other than std::runtime_error
// pass through and fail the test.
std::string error_of(const std::string& body) {
    try {
        (void)read_svg(body);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// Compares whole notices, not parts of them, and lets other notices stand beside the one looked
// for.
bool has(const std::vector<std::string>& notices, const std::string& text) {
    return std::find(notices.begin(), notices.end(), text) != notices.end();
}

// Writes the layer tree as one line, with siblings parted by commas and a group's children in
// brackets. An empty group still gets its brackets, so "Group 1[]" cannot be mistaken for a shape
// of that name.
std::string names(const std::vector<Layer>& layers) {
    std::string out;
    for (const Layer& layer : layers) {
        out += (out.empty() ? "" : ",") + layer.name();
        if (layer.kind() == LayerKind::group) {
            out += "[" + names(layer.children()) + "]";
        }
    }
    return out;
}

TEST(SvgImport, WalkNamesAndUnwraps) {
    // Groups and rectangles are numbered separately and the numbers run on from one group to the
    // next. An inner group is numbered before the one around it, hence "Group 2[Group 1[]]". A
    // trimmed id gives the name, a blank title is passed over for the next one, and a link leaves
    // no group of its own. The odd last number of a points list is dropped, and a single point
    // makes no layer. A use inside the group it refers to is expanded once and then stops, which
    // gives "g[g[]]".
    const std::pair<const char*, const char*> cases[] = {
        {R"(<g><rect width="1" height="1"/></g><g><rect width="1" height="1"/></g>)",
         "Group 1[Rectangle 1],Group 2[Rectangle 2]"},
        {R"(<g><g/></g>)", "Group 2[Group 1[]]"},
        {R"(<g id=" A "><title>  </title></g><g><title> </title><title> T </title></g>)", "A[],T[]"},
        {R"(<a><circle r="2"/></a>)", "Ellipse 1"},
        {R"(<switch><rect requiredFeatures="x" width="1" height="1"/><g systemLanguage="fr,en"/><g/></switch>)",
         "Group 1[]"},
        {R"(<switch><g systemLanguage="fr, en"/><circle r="1"/></switch>)", "Ellipse 1"},
        {R"(<foo:bar xmlns:foo="urn:x"/><foreignObject/><defs><rect width="1" height="1"/></defs>)", ""},
        {R"(<symbol id="s"><rect width="1" height="1"/></symbol><use href="#s"/>)", "s[Rectangle 1]"},
        {R"(<g id="g"><use href="#g"/></g>)", "g[g[]]"},
        {R"(<line x2="10" y2="10" stroke="red"/><polyline points="0,0 10,10 20" fill="none" stroke="red"/>)"
         R"(<polyline points="5 5" stroke="red"/>)",
         "Line 1,Shape 1"},
    };
    for (const auto& [body, expected] : cases) {
        EXPECT_EQ(names(read_svg(body).document.layers()), expected) << body;
    }
}

TEST(SvgImport, NoticesNameWhatWasLeftOut) {
    // Bodies that contain url(#g)" need the raw string delimiter s, because the characters )"
    // would otherwise end the literal early. The check asks whether the notice is among those
    // given, so a case may cause others too.
    const std::pair<const char*, const char*> cases[] = {
        {R"(<video/>)", "Unsupported SVG element <video> was skipped"},
        {R"(<svg viewBox="0 0 1 1"/>)", "A nested SVG viewBox was ignored"},
        {R"(<use href="r"/>)", "An SVG <use> without a local reference was skipped"},
        {R"(<use href="#nothing"/>)", "An SVG <use> references a missing element"},
        {R"(<g id="g"><use href="#g"/></g>)", "A cyclic SVG <use> reference was skipped"},
        {R"(<symbol id="s" viewBox="0 0 1 1"/><use href="#s"/>)",
         "An SVG symbol viewBox was ignored (contents placed unscaled)"},
        {R"(<image href="picture.png" width="1" height="1"/>)",
         "An external SVG image reference was skipped (only embedded data URIs import)"},
        {R"s(<rect width="5" height="5" fill="url(#g)"/>)s",
         "An SVG paint reference could not be resolved and was replaced with gray"},
        {R"s(<rect width="5" height="5" clip-path="url(#c)"/>)s", "An unsupported SVG clip-path was skipped"},
        {R"(<rect width="40" height="20" rx="5" ry="0"/>)",
         "An SVG rectangle with different rx/ry corner radii was approximated"},
        {R"s(<rect width="4" height="4" stroke="red" transform="scale(2, 1)"/>)s",
         "An anisotropic SVG transform approximated a stroke width by its area scale"},
    };
    for (const auto& [body, notice] : cases) {
        EXPECT_TRUE(has(read_svg(body).notices, notice)) << body;
    }
}

TEST(SvgImport, UseChainsStopAtTheDepthLimit) {
    // The chain runs from u0 through u39 to the rectangle u40. It stands in defs, so nothing is
    // drawn except through the use that follows.
    std::string body = R"(<defs><rect id="u40" width="1" height="1"/>)";
    for (int i = 0; i < 40; ++i) {
        body += "<use id=\"u" + std::to_string(i) + "\" href=\"#u" + std::to_string(i + 1) + "\"/>";
    }
    body += R"(</defs><use href="#u0"/>)";
    const Read read = read_svg(body);
    // The rectangle lies beyond the limit, so nothing is left to draw, and the groups opened on
    // the way must not remain as empty layers. The read itself succeeds and reports the cut as a
    // notice.
    EXPECT_TRUE(read.document.layers().empty());
    EXPECT_TRUE(has(read.notices, "SVG <use> nesting is too deep; the deepest references were skipped"));
}

TEST(SvgImport, PlacementAndLiveShapes) {
    const Read read = read_svg(
        R"(<svg x="5"><rect id="moved" width="10" height="10"/></svg>)"
        R"s(<rect id="turned" width="10" height="10" transform="rotate(30)"/>)s"
        R"s(<rect id="rounded" width="10" height="10" rx="2" transform="scale(2, 1)"/>)s"
        R"(<line id="round" x2="10" stroke="red" stroke-linecap="round"/>)"
        R"(<rect id="thin" width="10" height="10" stroke="red" stroke-width="0.001"/>)"
        R"(<rect id="split" width="10" height="10" fill-opacity="1" stroke="red" stroke-opacity="0.5"/>)");
    const std::vector<Layer>& layers = read.document.layers();
    // Fatal, because the checks below reach the layers by position.
    ASSERT_EQ(names(layers), "Group 1[moved],turned,rounded,round,thin,split");
    // The rectangle has no x of its own; the 5 comes from the nested svg element around it.
    EXPECT_EQ(layers[0].children()[0].bounds().x, 5);
    // Turned by 30 degrees, the rectangle is no longer parallel to the axes and is kept as a plain
    // path.
    EXPECT_TRUE(layers[1].vector_shape()->live_shapes.empty());
    // Scaling by 2 across and 1 down turns the round corners into elliptical ones, so this
    // rectangle is kept as a path too.
    EXPECT_TRUE(layers[2].vector_shape()->live_shapes.empty());
    EXPECT_TRUE(layers[3].vector_shape()->stroke.enabled);
    // The line keeps its stroke but is not a live shape when its ends are round.
    EXPECT_TRUE(layers[3].vector_shape()->live_shapes.empty());
    // A stroke width of 0.001 is raised to 0.01, so a hairline stays an enabled stroke.
    EXPECT_EQ(layers[4].vector_shape()->stroke.width, 0.01);
    EXPECT_TRUE(layers[4].vector_shape()->stroke.enabled);
    // Fill and stroke differ in opacity, so the 0.5 has to stay with the stroke; on the layer it
    // would fade the fill as well.
    EXPECT_EQ(layers[5].opacity(), 1.0f);
    EXPECT_EQ(layers[5].vector_shape()->stroke.opacity, 0.5);
    for (const Layer& layer : layers) {
        EXPECT_EQ(layer.metadata().count("velmor.vector.shape"), layer.kind() == LayerKind::group ? 0u : 1u);
    }
}

TEST(SvgImport, BudgetsAndBadDataFailTheRead) {
    // After Z a new command letter is needed; the two numbers that follow it fail the whole read
    // instead of being skipped.
    EXPECT_EQ(error_of(R"(<path d="M0 0 L10 0 Z 5 5"/>)"), "SVG path data must begin with a command letter");
    std::string many;
    // One more than the limit of 2000. The rectangle in defs is not drawn at its own place, so the
    // count comes from the uses alone.
    for (int i = 0; i < 2001; ++i) {
        many += R"(<use href="#r"/>)";
    }
    EXPECT_EQ(error_of(R"(<defs><rect id="r" width="1" height="1"/></defs>)" + many),
              "SVG has more than 2000 drawable elements; imported as flattened raster instead");
    std::string empties = R"(<defs><g id="e"/></defs>)";
    // The referenced group is empty, so these uses add no drawable elements and reach the
    // reference budget without touching the limit of 2000.
    for (int i = 0; i < 20001; ++i) {
        empties += R"(<use href="#e"/>)";
    }
    const Read read = read_svg(empties);
    // Going over this budget does not fail the read: the first 20000 references stay as layers and
    // the one left over becomes a notice.
    EXPECT_EQ(read.document.layers().size(), 20000u);
    EXPECT_TRUE(has(read.notices, "The SVG instantiates too many <use> references; the rest were skipped"));
    // Two canvas-wide shapes on a 30000-pixel canvas ask for more than 2^30
    // rendered pixels; unpainted, they cost no memory before the refusal.
    const std::string huge = R"(<rect width="30000" height="30000" fill="none"/><rect width="30000" height="30000" fill="none"/>)";
    // Written out here because error_of always reads with the default root. Each rectangle covers
    // 900 million pixels, which is below 2^30, or about 1074 million; the two together make 1800
    // million and are refused.
    try {
        (void)read_svg(huge, R"(width="30000" height="30000")");
        ADD_FAILURE() << "read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "SVG needs more memory than the import allows");
    }
    // Shapes that reach the canvas by a sliver are rendered with their parts
    // beyond its edge; those pixels count too.
    std::string slivers;
    // Each circle spans 4000 x 4000 = 16 million pixels but reaches only ten pixels into the
    // canvas. Seventy of them make 1120 million, just above 2^30, while their visible parts alone
    // would be far below it.
    for (int i = 0; i < 70; ++i) {
        slivers += R"(<circle cx="-1990" cy="30" r="2000" fill="none"/>)";
    }
    EXPECT_EQ(error_of(slivers), "SVG needs more memory than the import allows");
    // Non-zero paths are regrouped by testing subpaths in pairs: 23,200
    // subpaths make more pairs than a read may test, under the even-odd rule none.
    std::string squares;
    // Counted once each, 23,200 subpaths make 23,200 x 23,199 / 2, or about 269 million pairs.
    // Each subpath is a tiny closed triangle, so it is the number of them that counts and not
    // their size.
    for (int i = 0; i < 23200; ++i) {
        squares += "M0 0h1v1z";
    }
    EXPECT_EQ(error_of("<path d=\"" + squares + "\"/>"),
              "SVG paths hold too many subpaths to fill; imported as flattened raster instead");
    // The empty string means that the same path was read without an error.
    EXPECT_EQ(error_of("<path fill-rule=\"evenodd\" d=\"" + squares + "\"/>"), "");
}

// The most memory the process has held since the last reset, in KiB (0 where unknown).
long peak_resident_kib() {
    // On Linux this file reports VmHWM, the highest resident memory of the process. Where it
    // cannot be opened the loop does not run and the result is 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind with position 0 tests for a prefix without searching the rest of the line.
        if (line.rfind("VmHWM:", 0) == 0) {
            // stol skips the blanks before the number and stops at the unit after it.
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// Counts groups as well as the layers inside them, at all depths, so in a tree made of nested
// groups each expanded reference adds one.
std::size_t layer_count(const std::vector<Layer>& layers) {
    std::size_t count = layers.size();
    for (const Layer& layer : layers) {
        count += layer_count(layer.children());
    }
    return count;
}

// A file of 700 bytes whose chains of use references, each group using the
// one below twice, would nest 2^16 groups: the read stops at the 20000
// references it expands, and holds little memory doing it.
TEST(SvgImport, DoublingUseChainsStopAtTheReferenceBudget) {
    // Level 0 is an empty group and each level above uses the one below twice. Fully expanded, g15
    // would hold 1 + 2 + 4 + ... + 2^15 = 65,535 groups counting itself, more than three times the
    // budget.
    std::string body = R"(<defs><g id="g0"/>)";
    for (int level = 1; level <= 15; ++level) {
        const std::string below = "#g" + std::to_string(level - 1);
        body += "<g id=\"g" + std::to_string(level) + "\"><use href=\"" + below + "\"/><use href=\"" + below +
                "\"/></g>";
    }
    body += R"(</defs><use href="#g15"/>)";
    // The input has to stay small, so that the memory measured below comes from expanding the
    // references and not from the file.
    ASSERT_LT(body.size(), 1000u);
    {
        // Resets the peak to what is held now.
        std::ofstream reset("/proc/self/clear_refs");
        // Linux takes a 5 written to this file as a request to reset the peak. The stream is
        // closed at the end of the block, so the write has reached the kernel before the first
        // reading.
        reset << "5";
    }
    const long before = peak_resident_kib();
    const Read read = read_svg(body);
    // The peak is a high-water mark, so memory that was freed again during the read is still
    // counted. Where no peak is known both readings are 0, and so is the difference.
    const long peak = peak_resident_kib() - before;
    // Each of the 20000 expanded references yields one group, so the count equals the budget
    // exactly.
    EXPECT_EQ(layer_count(read.document.layers()), 20000u);
    EXPECT_TRUE(has(read.notices, "The SVG instantiates too many <use> references; the rest were skipped"));
    // The bound is 256 MiB, written in KiB like the measured value.
    EXPECT_LT(peak, 256 * 1024) << "KiB held by the read";
    // Puts the figure in the test report, so it can be followed over time even while the check
    // passes.
    RecordProperty("use_chains_read_peak_kib", static_cast<int>(peak));
    std::printf("the read held at most %ld KiB more\n", peak);
}

// Operation and group of each subpath of the first shape layer, depth first.
std::string groups_of(const std::vector<Layer>& layers) {
    // Needs at least one layer, and follows the first child of each group until it meets a shape.
    // A read that gives no layers must not be passed in.
    const Layer& first = layers.front();
    if (first.kind() == LayerKind::group) {
        return groups_of(first.children());
    }
    std::string out;
    for (const PathSubpath& s : first.vector_shape()->path.subpaths) {
        // S stands for a subtracted subpath and U for any other operation, followed by the number
        // of its shape group.
        out += (s.operation == PathCombineOp::subtract ? "S" : "U") + std::to_string(s.shape_group);
    }
    return out;
}

TEST(SvgImport, FillRulesBecomeShapeGroups) {
    // Under the non-zero rule an inner square wound against the outer one has winding 1 - 1 = 0
    // and becomes a subtraction; wound alike it has winding 2, stays filled and gets a group of
    // its own. The second case gives the same text as the first, so an outline comes before its
    // hole whichever the path names first. Under the even-odd rule both subpaths share group 0,
    // whether the rule comes from an attribute, a style or the parent group.
    const std::pair<const char*, const char*> cases[] = {
        {R"(<path d="M0 0h40v40h-40z M10 10v20h20v-20z"/>)", "U0S1"},
        {R"(<path d="M10 10v20h20v-20z M0 0h40v40h-40z"/>)", "U0S1"},
        {R"(<path d="M0 0h40v40h-40z M10 10h20v20h-20z"/>)", "U0U1"},
        {R"(<path d="M0 0h40v40h-40z M10 10v20h20v-20z" fill-rule="evenodd"/>)", "U0U0"},
        {R"(<path d="M0 0h40v40h-40z M10 10v20h20v-20z" style="fill-rule: evenodd"/>)", "U0U0"},
        {R"(<g fill-rule="evenodd"><path d="M0 0h40v40h-40z M10 10h20v20h-20z"/></g>)", "U0U0"},
    };
    for (const auto& [body, groups] : cases) {
        EXPECT_EQ(groups_of(read_svg(body).document.layers()), groups) << body;
    }
}

TEST(SvgImport, ExpandedElementCountsFollowReferences) {
    // Counts from the bytes of the file, without reading a document, so the budgets checked above
    // do not get in the way of very large counts.
    const auto count = [](const std::string& body) {
        const std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>";
        return expanded_element_count(std::vector<std::uint8_t>(text.begin(), text.end()));
    };
    // The root counts too: svg, rect, g and rect make four.
    EXPECT_EQ(count(R"(<rect/><g><rect/></g>)"), 4u);
    // The group of three is drawn at its place and twice more.
    EXPECT_EQ(count(R"(<g id="a"><rect/><rect/></g><use href="#a"/><use href="#a"/>)"), 1u + 3 + 4 + 4);
    // Two groups that use each other must give a finite count: the reference back to a group
    // already being counted is not followed again.
    EXPECT_EQ(count(R"(<g id="a"><use href="#b"/></g><g id="b"><use href="#a"/></g>)"), 7u);
    // A use whose target is missing, or lies in another file, counts as itself alone: the root and
    // two uses make three.
    EXPECT_EQ(count(R"(<use href="#missing"/><use href="elsewhere.svg#a"/>)"), 3u);
    // Twenty thousand uses of a group of a hundred thousand empty groups.
    std::string flood = R"(<defs><g id="e">)";
    for (int i = 0; i < 100000; ++i) {
        flood += "<g/>";
    }
    flood += "</g></defs>";
    for (int i = 0; i < 20000; ++i) {
        flood += R"(<use href="#e"/>)";
    }
    // Each use stands for itself, the group and its 100,000 children, so 20,000 uses make
    // 2,000,040,000 elements. Visiting them one by one would take that many steps, so the size of
    // a referenced group has to be counted once and reused.
    EXPECT_GT(count(flood), 2'000'000'000u);
    // Doubling references saturate instead of wrapping.
    std::string doubling = R"(<rect id="l0"/>)";
    for (int i = 1; i <= 70; ++i) {
        // Each level is a group with two uses of the level below, so its count is 2n + 3 where the
        // level below has n: 1, 5, 13, 29 and so on. After 70 levels this is far beyond 64 bits.
        doubling += "<g id=\"l" + std::to_string(i) + "\"><use href=\"#l" + std::to_string(i - 1) + "\"/><use href=\"#l" +
                    std::to_string(i - 1) + "\"/></g>";
    }
    EXPECT_EQ(count(doubling), std::numeric_limits<std::uint64_t>::max());
    // A chain of references deeper than the walk may go counts as endless, without exhausting the stack.
    std::string chain;
    for (int i = 0; i < 100000; ++i) {
        chain += "<g id=\"c" + std::to_string(i) + "\"><use href=\"#c" + std::to_string(i + 1) + "\"/></g>";
    }
    // The same value as for an overflow, so a caller that compares the count with a limit rejects
    // both in one test.
    EXPECT_EQ(count(chain), std::numeric_limits<std::uint64_t>::max());
    // The unclosed rect makes the text malformed XML, which is reported by an exception and not by
    // a count.
    EXPECT_THROW((void)count("<rect>"), std::runtime_error);
}

}  // namespace
}  // namespace velmor::svg
