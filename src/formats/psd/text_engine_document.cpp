/*
 * Builds the engine data of a type layer as one text buffer of nested "<< >>" dictionaries and
 * returns its bytes. The text is converted first, then the style and paragraph runs are fitted to
 * its UTF-16 length, and the font set is collected from the fitted styles. Those results feed the
 * paragraph, style and rendering sections in turn. The resource dictionary comes last, because it
 * needs the font set and the first style and paragraph. Style sheets refer to fonts by position in
 * that set, so its order must match the indexes written with the runs.
 */
#include "formats/psd/text_engine_document.h"

#include "formats/psd/photoshop_font_names.h"
#include "formats/psd/text_engine_inputs.h"
#include "formats/psd/text_engine_properties.h"
#include "formats/psd/text_run_metadata.h"

#include <algorithm>
#include <string>

namespace velmor::psd {

namespace {

constexpr std::string_view kAdjustments = "<< /Axis [ 1.0 0.0 1.0 ] /XY [ 0.0 0.0 ] >>";

PsdTextStyleRun default_style_run() {
    PsdTextStyleRun run;
    run.font_family = "Arial";
    run.font_size = 36.0;
    return run;
}

// The font index of every run, the set starting with the invisible font.
struct FontSet {
    std::vector<std::string> names{"AdobeInvisFont"};
    // Parallel to the runs given to font_set_for: entry i is the position in names of the font of
    // run i.
    std::vector<int> indexes;
};

// Gives each distinct font name one slot, in order of first use. Runs using fonts A, B, A yield
// the names AdobeInvisFont, A, B and the indexes 1, 2, 1.
FontSet font_set_for(std::span<const PsdTextStyleRun> runs) {
    FontSet set;
    for (const PsdTextStyleRun& run : runs) {
        const std::string name = photoshop_font_name_for_run(run.font_family, run.font_style, run.bold, run.italic);
        const auto found = std::find(set.names.begin(), set.names.end(), name);
        // For a new name, found is the end iterator, so the difference is the slot the name is
        // about to take. This has to come before the push_back, which may invalidate found.
        set.indexes.push_back(static_cast<int>(found - set.names.begin()));
        if (found == set.names.end()) {
            set.names.push_back(name);
        }
    }
    // Without runs, slot 1 would be missing, yet the fallback style refers to it.
    if (set.names.size() == 1) {
        set.names.emplace_back("Arial");
    }
    return set;
}

// Writes the default paragraph sheet, the default style sheet and the font list. The paragraph
// sheet takes only its alignment from the text; the style sheet is based on the first run.
std::string resource_dictionary(const FontSet& fonts, const PsdTextStyleRun& first_run, int first_index,
                                std::int32_t alignment, bool photoshop_layout) {
    std::string out = "<< /KinsokuSet [ ] /MojiKumiSet [ ] /TheNormalStyleSheet 0 /TheNormalParagraphSheet 0 "
                      "/ParagraphSheetSet [ << /Name ";
    out += engine_escaped_utf16_string("Normal RGB");
    PsdTextParagraphRun normal;
    normal.justification = alignment;
    normal.auto_hyphenate = true;
    out += " /DefaultStyleSheet 0 /Properties ";
    out += engine_paragraph_properties(normal);
    out += " >> ] /StyleSheetSet [ << /Name ";
    out += engine_escaped_utf16_string("Normal RGB");
    out += " /StyleSheetData ";
    // Works on a copy with the character styles reset, so that caps, underline or manual kerning
    // on the first run do not become part of the default sheet. Font, size and the other fields
    // carry over.
    PsdTextStyleRun sheet = first_run;
    sheet.caps = 0;
    sheet.font_baseline = 0;
    sheet.underline = false;
    sheet.strikethrough = false;
    sheet.language.reset();
    sheet.digits = 0;
    sheet.kerning_mode = 1;
    sheet.kerning = 0.0;
    std::string data = engine_style_sheet_data(sheet, first_index, false);
    // Puts the extra key inside the dictionary, ahead of its three closing characters: "<< /A 1
    // >>" becomes "<< /A 1 /StyleRunAlignment 2 >>".
    if (photoshop_layout && data.size() >= 4 && data.ends_with(" >>")) {
        data.insert(data.size() - 3, " /StyleRunAlignment 2");
    }
    out += data;
    out += " >> ] /FontSet [ ";
    for (std::size_t i = 0; i < fonts.names.size(); ++i) {
        out += "<< /Name ";
        // An empty name is written as Arial but keeps its slot, so the indexes of later fonts do
        // not shift.
        out += engine_escaped_utf16_string(fonts.names[i].empty() ? std::string_view("Arial") : fonts.names[i]);
        out += " /Script 0 /FontType ";
        out += i == 0 ? "0" : "1";
        out += " /Synthetic 0 >> ";
    }
    out += "] /SuperscriptSize 0.583 /SuperscriptPosition 0.333 /SubscriptSize 0.583 /SubscriptPosition 0.333 "
           "/SmallCapSize 0.7 >>";
    return out;
}

}  // namespace

std::vector<std::uint8_t> engine_data_for_text(std::string_view text, std::span<const PsdTextStyleRun> style_runs,
                                               std::span<const PsdTextParagraphRun> paragraph_runs, bool box,
                                               const PsdTextBoundsD& box_bounds, int anti_alias, bool vertical,
                                               bool photoshop_layout) {
    const std::string engine_text = photoshop_engine_text(text);
    // Measured on the converted text, because that is what /Text holds and what the run lengths
    // have to add up to.
    const std::int32_t total = utf16_text_length(engine_text);
    const PsdTextStyleRun fallback = default_style_run();
    // Overlapping, unsorted or short runs would make the run length arrays
    // disagree with the text; tiling is a no-op for runs that already fit.
    const std::vector<PsdTextStyleRun> styles =
        style_runs.empty() ? std::vector<PsdTextStyleRun>{}
                           : normalized_text_style_runs({style_runs.begin(), style_runs.end()}, total, fallback);
    const std::vector<PsdTextParagraphRun> paragraphs = normalized_text_paragraph_runs(
        {paragraph_runs.begin(), paragraph_runs.end()}, total, PsdTextParagraphRun{});
    const FontSet fonts = font_set_for(styles);

    std::string out = "<<\n/EngineDict <<\n/Editor << /Text ";
    out += engine_escaped_utf16_string(engine_text);
    out += " >>\n/ParagraphRun << /DefaultRunData << /ParagraphSheet << /DefaultStyleSheet 0 /Properties << >> >> "
           "/Adjustments ";
    out += kAdjustments;
    out += " >> /RunArray [ ";
    for (const PsdTextParagraphRun& paragraph : paragraphs) {
        out += "<< /ParagraphSheet << /DefaultStyleSheet 0 /Properties ";
        out += engine_paragraph_properties(paragraph);
        out += " >> /Adjustments ";
        out += kAdjustments;
        out += " >> ";
    }
    out += "] /RunLengthArray [ ";
    // Lengths follow the same order as the entries of /RunArray above; the two arrays are matched
    // by position.
    for (const PsdTextParagraphRun& paragraph : paragraphs) {
        out += std::to_string(paragraph.length);
        out.push_back(' ');
    }
    out += "] /IsJoinable 1 >>\n";
    out += "/StyleRun << /DefaultRunData << /StyleSheet << /StyleSheetData << >> >> >> /RunArray [ ";
    // One fallback entry keeps the array from being empty. With no styles the font set is
    // AdobeInvisFont and Arial, hence index 1.
    if (styles.empty()) {
        out += "<< /StyleSheet << /StyleSheetData ";
        out += engine_style_sheet_data(fallback, 1, vertical);
        out += " >> >> ";
    }
    for (std::size_t i = 0; i < styles.size(); ++i) {
        out += "<< /StyleSheet << /StyleSheetData ";
        out += engine_style_sheet_data(styles[i], fonts.indexes[i], vertical);
        out += " >> >> ";
    }
    out += "] /RunLengthArray [ ";
    // The single fallback run covers the whole text, so a total of 6 gives "[ 6 ]".
    if (styles.empty()) {
        out += std::to_string(total);
        out.push_back(' ');
    }
    for (const PsdTextStyleRun& run : styles) {
        out += std::to_string(run.length);
        out.push_back(' ');
    }
    out += "] /IsJoinable 2 >>\n";
    out += "/GridInfo << /GridIsOn false /ShowGrid false /GridSize 18.0 /GridLeading 22.0 /GridColor << /Type 1 "
           "/Values [ 1.0 0.0 0.0 1.0 ] >> /GridLeadingFillColor << /Type 1 /Values [ 1.0 0.0 0.0 1.0 ] >> "
           "/AlignLineHeightToGridFlags false >>\n";
    out += "/AntiAlias ";
    // Values outside 0 to 16 are pulled to the nearer end: -1 is written as 0 and 20 as 16.
    out += std::to_string(std::clamp(anti_alias, 0, 16));
    out += " /UseFractionalGlyphWidths true\n";

    const char* direction = vertical ? "2" : "0";
    const char* shape = box ? "1" : "0";
    out += "/Rendered << /Version 1 /Shapes << /WritingDirection ";
    out += direction;
    out += " /Children [ << /ShapeType ";
    out += shape;
    out += " /Procession ";
    out += vertical ? "1" : "0";
    out += " /Lines << /WritingDirection ";
    out += direction;
    out += " /Children [ ] >> /Cookie << /Photoshop << /ShapeType ";
    out += shape;
    // Box text stores its bounds, point text a fixed origin, and box_bounds is then ignored. Both
    // branches leave the same dictionaries open, so the closing brackets below fit either one.
    if (box) {
        out += " /BoxBounds [ ";
        out += engine_six_decimals(box_bounds.left);
        out.push_back(' ');
        out += engine_six_decimals(box_bounds.top);
        out.push_back(' ');
        out += engine_six_decimals(box_bounds.right);
        out.push_back(' ');
        out += engine_six_decimals(box_bounds.bottom);
        out += " ]";
    } else {
        out += " /PointBase [ 0.0 0.0 ]";
    }
    out += " /Base << /ShapeType ";
    out += shape;
    out += " /TransformPoint0 [ 1.0 0.0 ] /TransformPoint1 [ 0.0 1.0 ] /TransformPoint2 [ 0.0 0.0 ] >> >> >> >> ] "
           ">> >>\n";
    out += ">>\n";

    const PsdTextStyleRun& first = styles.empty() ? fallback : styles.front();
    const int first_index = styles.empty() ? 1 : fonts.indexes.front();
    // Built once and written under both keys, which keeps the two copies identical. Taking the
    // front paragraph relies on normalization returning at least one run, even for empty text.
    const std::string resources =
        resource_dictionary(fonts, first, first_index, paragraphs.front().justification, photoshop_layout);
    out += "/ResourceDict ";
    out += resources;
    out += "\n/DocumentResources ";
    out += resources;
    out += "\n>>";
    // Copies by range, so a zero byte inside the buffer does not cut the data short and no
    // terminator is added.
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

}  // namespace velmor::psd
