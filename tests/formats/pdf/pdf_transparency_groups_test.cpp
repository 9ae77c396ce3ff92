// The transparency-group pass over files of the painter's shape: group pages
// become transparency-group forms invoked where their markers were, with
// their ExtGState and soft mask; anything of another shape or disagreeing
// with the plan is refused with the bytes unchanged. qpdf checks the results.

#include "formats/pdf/pdf_transparency_groups.h"

#include "formats/own_codec_test_support.h"
#include "pdf_test_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace velmor::pdf {
namespace {

using velmor::test::run_command;
using velmor::test::shell_quoted;

constexpr const char* kMarker1 = "0.352499 0 0.000015 rg 0 0 1 1 re f";
constexpr const char* kMarker2 = "0.352499 0 0.000031 rg 0 0 1 1 re f";

struct Page {
    std::string content;
    std::string resources = "<< /ProcSet [/PDF] >>";
    // Appended directly behind the reference to the resources, so it has to start with a space.
    std::string extra;  // more page entries
};

// The painter's shape: catalog 1, pages 2, then page, content and resources
// objects per page.
std::string painter_file(const std::vector<Page>& pages, const std::string& after_catalog = {}) {
    // Page i is object 3 + 3i, its content 4 + 3i and its resources 5 + 3i. The second page is
    // thus objects 6, 7 and 8 and the third 9, 10 and 11, and the tests below look for those
    // numbers.
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        kids += " " + std::to_string(3 + 3 * i) + " 0 R";
    }
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + " ] /Count " + std::to_string(pages.size()) + " >>"};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::size_t page = 3 + 3 * i;
        // Object numbers come from the position in the vector, so page, content and resources must
        // be pushed in this order for the references to hold.
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] /Contents " + std::to_string(page + 1) +
                          " 0 R /Resources " + std::to_string(page + 2) + " 0 R" + pages[i].extra + " >>");
        objects.push_back(sample::flate_stream_object(pages[i].content));
        objects.push_back(pages[i].resources);
    }
    return sample::single_table_file(objects, {{1, after_catalog}});
}

// The other fields keep the defaults of the type. The nested test relies on this: a group that
// sets no opacity is written with /ca 1.
TransparencyGroup group(std::uint32_t id, std::string blend = "Multiply") {
    TransparencyGroup g;
    g.id = id;
    g.blend_mode = std::move(blend);
    return g;
}

// The entry is a reference, which get resolves before the stream is decoded. A page index out of
// range throws from at and so fails the test.
std::string decoded_page_content(const File& file, std::size_t page) {
    return sample::text_of(file.stream_data(file.get(file.pages.at(page).dictionary, "Contents")).data);
}

void check_with_qpdf(const std::string& text, const std::string& name) {
    // The folder has to live until the command has run, as the file is inside it.
    const velmor::test::ScratchFolder folder("velmor-pdf-groups-" + name);
    const auto path = folder / "groups.pdf";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // qpdf opens the file.
    std::ofstream(path, std::ios::binary) << text;
    // qpdf exits with 0 only when it has neither errors nor warnings to report. The redirect puts
    // its messages into the text of the failure.
    const auto report = run_command("qpdf --check " + shell_quoted(path) + " 2>&1");
    EXPECT_EQ(report.status, 0) << report.text;
}

// Without groups there is nothing to rewrite, so the call succeeds even on bytes that could not be
// parsed.
TEST(TransparencyGroups, APlanWithoutGroupsLeavesAnyBytes) {
    std::vector<std::uint8_t> bytes = sample::bytes_of("not a PDF");
    TransparencyPlan plan;
    // The plan has one entry per page of the file: empty for a page of the document, or the number
    // of the group whose content that page holds.
    plan.pages = {std::nullopt};
    EXPECT_TRUE(apply_transparency_groups(bytes, plan));
    EXPECT_EQ(sample::text_of(bytes), "not a PDF");
}

TEST(TransparencyGroups, AGroupPageBecomesAFormInvokedAtItsMarker) {
    const std::string input = painter_file({{"q 1 0 0 rg 0 0 50 50 re f 2 0 0 2 0 0 cm " + std::string(kMarker1) + " Q",
                                             "<< /ExtGState "
                                             "<< /GSa << /CA 1 >> >> >>"},
                                            {"q 0 0 1 rg 0 0 100 50 re f Q"}},
                                           "% kept with the catalog\n");
    TransparencyPlan plan;
    plan.pages = {std::nullopt, 1};
    plan.groups = {group(1)};
    // Out of range on purpose: the state below must say /ca 1.
    plan.groups[0].opacity = 1.7;
    plan.groups[0].isolated = true;
    // A mask of 2 x 1 samples, 255 and 0, stretched by its matrix over the whole page of 100 x 50.
    // The last value, 51, comes out as /BC [0.2], which is 51 / 255.
    plan.groups[0].soft_mask = GroupSoftMask{2, 1, {255, 0}, {100, 0, 0, 50, 0, 0}, 51};
    std::vector<std::uint8_t> bytes = sample::bytes_of(input);
    ASSERT_TRUE(apply_transparency_groups(bytes, plan));
    const std::string text = sample::text_of(bytes);
    // Bytes between the objects survive the rewrite in their place.
    EXPECT_NE(text.find("% kept with the catalog\n2 0 obj"), std::string::npos);
    // The old Size was 9: image 9, mask form 10, state 11.
    EXPECT_NE(text.find("11 0 obj\n<< /Type /ExtGState /BM /Multiply /ca 1 /AIS false /SMask << /Type /Mask /S "
                        "/Luminosity /G 10 0 R /BC [0.2] >> >>\nendobj"),
              std::string::npos);
    EXPECT_NE(text.find("9 0 obj\n<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray"),
              std::string::npos);
    // The length of 45 counts the content with its own newline. The second newline only separates
    // the data from endstream.
    EXPECT_NE(text.find("/Group << /S /Transparency /CS /DeviceGray /I true >> /Resources << /XObject << /Im0 9 0 R "
                        ">> >> /Length 45 >>\nstream\nq 1 0 0 1 0 0 cm 100 0 0 50 0 0 cm /Im0 Do Q\n\nendstream"),
              std::string::npos);
    // The form takes over object 7, the content of the group page, and goes on using that page's
    // resources, object 8. The page's MediaBox becomes its BBox.
    EXPECT_NE(text.find("7 0 obj\n<< /Type /XObject /Subtype /Form /FormType 1 /BBox [0 0 100 50] /Group << /S "
                        "/Transparency /CS /DeviceRGB /I true >> /Resources 8 0 R /Filter /FlateDecode"),
              std::string::npos);
    // The old page object is nulled and its number kept, so the numbers of the other objects need
    // not change.
    EXPECT_NE(text.find("6 0 obj\nnull\nendobj"), std::string::npos);
    // Nine old entries, 0 to 8, and the three new objects 9 to 11.
    EXPECT_NE(text.find("xref\n0 12\n0000000000 65535 f \n"), std::string::npos);

    std::vector<std::string> warnings;
    // Reading the result back with the program's own reader, and without a warning, checks the new
    // table and trailer as well as the objects searched for above.
    const std::optional<File> file = File::open(bytes, &warnings);
    ASSERT_TRUE(file);
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(file->pages.size(), 1u);
    // The group page has left the page tree, so the count must go down with the list of pages.
    EXPECT_EQ(file->get(file->catalog(), "Pages").get("Count").integer(), 1);
    // The marker's colour operator stays and only its path and fill are replaced. The 2 x scale is
    // still in force there, so the invocation starts with 0.5 to cancel it; without that the group
    // would be drawn at twice its size.
    EXPECT_EQ(decoded_page_content(*file, 0),
              "q 1 0 0 rg 0 0 50 50 re f 2 0 0 2 0 0 cm 0.352499 0 0.000015 rg q 0.5 0 0 0.5 0 0 cm /PGS1 gs /PFm1 Do "
              "Q\n Q");
    const Object& resources = file->pages[0].resources;
    EXPECT_EQ(file->get(resources, "ExtGState").get("PGS1").reference(), (Reference{11, 0}));
    // The new names are added beside the page's own entries, which its other content may still
    // use.
    EXPECT_FALSE(file->get(resources, "ExtGState").get("GSa").is_null());
    EXPECT_EQ(file->get(resources, "XObject").get("PFm1").reference(), (Reference{7, 0}));
    // The input page had no /Group, so this one was added by the pass.
    EXPECT_EQ(file->get(file->pages[0].dictionary, "Group").get("S").name(), "Transparency");
    EXPECT_EQ(sample::text_of(file->stream_data(file->object({7, 0})).data), "q 0 0 1 rg 0 0 100 50 re f Q");
    check_with_qpdf(text, "one");
}

TEST(TransparencyGroups, NestedGroupsNestTheirForms) {
    const std::string input = painter_file({{kMarker1, "<< >>", " /Group << /S /Transparency /K true >>"},
                                            {std::string("0 g 0 0 9 9 re f ") + kMarker2},
                                            {"1 g 0 0 5 5 re f"}});
    TransparencyPlan plan;
    // Page two is the content of group 1 and carries the marker of group 2, whose content is page
    // three. Their contents are objects 7 and 10, and these become the forms.
    plan.pages = {std::nullopt, 1, 2};
    plan.groups = {group(1, "Screen"), group(2)};
    // Below the range, so it must be written as /ca 0.
    plan.groups[1].opacity = -0.2;
    std::vector<std::uint8_t> bytes = sample::bytes_of(input);
    ASSERT_TRUE(apply_transparency_groups(bytes, plan));
    const std::string text = sample::text_of(bytes);
    // The closing brackets right after /AIS show that a group without a soft mask gets no /SMask
    // entry.
    EXPECT_NE(text.find("<< /Type /ExtGState /BM /Screen /ca 1 /AIS false >>"), std::string::npos);
    EXPECT_NE(text.find("<< /Type /ExtGState /BM /Multiply /ca 0 /AIS false >>"), std::string::npos);
    const std::optional<File> file = File::open(bytes, nullptr);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->pages.size(), 1u);
    // The page keeps its own group; the outer form's resources name the inner one.
    EXPECT_TRUE(file->get(file->pages[0].dictionary, "Group").get("K").boolean().value_or(false));
    EXPECT_EQ(file->get(file->object({8, 0}), "XObject").get("PFm2").reference(), (Reference{10, 0}));
    EXPECT_EQ(file->get(file->object({7, 0}), "Subtype").name(), "Form");
    EXPECT_EQ(file->get(file->object({10, 0}), "Subtype").name(), "Form");
    check_with_qpdf(text, "nested");
}

TEST(TransparencyGroups, WhatDoesNotFitIsRefusedWithTheBytesUnchanged) {
    // This pair of pages is accepted with the plan below, as the end of the test shows. Each case
    // departs from it in one respect, so a refusal can be put down to that.
    const std::vector<Page> good = {{kMarker1}, {"0 g 0 0 9 9 re f"}};
    TransparencyPlan plan;
    plan.pages = {std::nullopt, 1};
    plan.groups = {group(1)};
    // Works on a copy, so that no change leaks into the next case.
    const auto with = [&](auto change) {
        TransparencyPlan changed = plan;
        change(changed);
        return changed;
    };
    // The same table split into entry 0 and entries 1 to 8, which PDF allows but the painter does
    // not write. The new header goes in after the first entry, whose length is 20 bytes. Both
    // edits lie behind the objects, so their offsets stay right.
    std::string two_subsections = painter_file(good);
    two_subsections.replace(two_subsections.find("xref\n0 9\n"), 9, "xref\n0 1\n");
    two_subsections.replace(two_subsections.find("0000000000 65535 f \n") + 20, 0, "1 8\n");
    // An array with one stream means the same to a PDF reader as the plain reference, yet it is
    // not the painter's shape and is refused.
    std::string contents_array = painter_file(good);
    // The same length, so that the table stays right.
    contents_array.replace(contents_array.find("/MediaBox [0 0 100 50] /Contents 4 0 R"), 38,
                           "/MediaBox[0 0 100 50]/Contents [4 0 R]");
    std::string bad_entry = painter_file(good);
    // Seven characters into the match, past the generation number and a space on each side, is the
    // letter n of the first entry in use.
    bad_entry[bad_entry.find(" 00000 n \n") + 7] = 'x';
    // In the case of a group invoked twice, one colour operator is followed by two fills: the
    // colour stays in force, so both fills name group 1.
    const struct {
        const char* what;
        std::string file;
        TransparencyPlan plan;
    } cases[] = {
        {"a marker on no page", painter_file({{"0 g"}, {"0 g"}}), plan},
        {"a group invoked twice", painter_file({{std::string(kMarker1) + " 0 0 1 1 re f"}, {"0 g"}}), plan},
        {"an unplanned marker", painter_file({{std::string(kMarker1) + " " + kMarker2}, {"0 g"}}), plan},
        {"an inline image", painter_file({{std::string(kMarker1) + " BI /W 1 ID x EI"}, {"0 g"}}), plan},
        {"page count", painter_file({{kMarker1}}), plan},
        {"blend mode", painter_file(good), with([](TransparencyPlan& p) { p.groups[0].blend_mode = "Multi-ply"; })},
        {"repeated id", painter_file(good), with([](TransparencyPlan& p) { p.groups.push_back(group(1)); })},
        {"unknown group page", painter_file(good), with([](TransparencyPlan& p) { p.pages[1] = 2; })},
        {"no document page", painter_file(good), with([](TransparencyPlan& p) {
             p.pages = {1, 2};
             // Group 2 is added so that both page entries name known groups and only the document
             // page is lacking.
             p.groups.push_back(group(2));
         })},
        {"empty mask", painter_file(good), with([](TransparencyPlan& p) {
             p.groups[0].soft_mask = GroupSoftMask{0, 0, {}, kIdentityMatrix, 0};
         })},
        {"mask size", painter_file(good), with([](TransparencyPlan& p) {
             // Four samples are needed for 2 x 2 and three are given.
             p.groups[0].soft_mask = GroupSoftMask{2, 2, {1, 2, 3}, kIdentityMatrix, 0};
         })},
        {"two subsections", two_subsections, plan},
        {"entry kind", bad_entry, plan},
        {"contents array", contents_array, plan},
    };
    for (const auto& c : cases) {
        // A new copy per case, since the pass works in place and the original is needed for the
        // comparison.
        std::vector<std::uint8_t> bytes = sample::bytes_of(c.file);
        EXPECT_FALSE(apply_transparency_groups(bytes, c.plan)) << c.what;
        // A refusal must leave no partial edit behind, so the whole file is compared and not just
        // the result.
        EXPECT_EQ(sample::text_of(bytes), c.file) << c.what;
    }
    std::vector<std::uint8_t> fine = sample::bytes_of(painter_file(good));
    EXPECT_TRUE(apply_transparency_groups(fine, plan));
}

}  // namespace
}  // namespace velmor::pdf
