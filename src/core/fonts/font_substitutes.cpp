/*
 * Works out what to use when a named font is missing, and what kind of font a name or font file
 * describes. Names are reduced to a folded key and looked up in a constant table. If the whole
 * name fails, trailing face words such as "Bold" are peeled off until a family matches, and the
 * matched entry's candidates can then be ranked against what is installed. A class comes from the
 * table first and from words in the name second, while a style category prefers the font's OS/2
 * data, which the sfnt table lookup can cut out of the file's bytes. Nothing here keeps changing
 * state: results either own their strings or point into constant arrays or the caller's own data.
 */
#include "core/fonts/font_substitutes.h"

#include <algorithm>
#include <array>

namespace velmor {

namespace {

constexpr std::string_view kLiberationLink = "https://github.com/liberationfonts/liberation-fonts/releases";
constexpr std::string_view kUrwLink = "https://github.com/ArtifexSoftware/urw-base35-fonts";
constexpr std::string_view kTexGyreLink = "https://www.gust.org.pl/projects/e-foundry/tex-gyre";
constexpr std::string_view kSelawikLink = "https://github.com/microsoft/Selawik";
constexpr std::string_view kComicReliefLink = "https://github.com/loudifier/Comic-Relief";
constexpr std::string_view kSourceSansLink = "https://github.com/adobe-fonts/source-sans";
constexpr std::string_view kSourceSerifLink = "https://github.com/adobe-fonts/source-serif";
constexpr std::string_view kDejaVuLink = "https://dejavu-fonts.github.io/";

// The key of "ArialMT" is "arialmt", which is not "arial", and without a separator the "MT" cannot
// be peeled off as a face word. Run-together spellings like this one therefore need an alias of
// their own.
constexpr std::string_view kAliases1[] = {"ArialMT"};
constexpr FontSubstituteCandidate kSubstitutes1[] = {
    {"Liberation Sans", FontSubstituteKind::MetricCompatible, kLiberationLink},
    {"Arimo", FontSubstituteKind::MetricCompatible, "https://fonts.google.com/specimen/Arimo"}};
// Within one kind the order written here is the order in which installed families are suggested,
// so Arial comes before Liberation Sans when both are present.
constexpr FontSubstituteCandidate kSubstitutes2[] = {
    {"Arial", FontSubstituteKind::MetricCompatible, ""},
    {"Liberation Sans", FontSubstituteKind::MetricCompatible, kLiberationLink},
    {"Arimo", FontSubstituteKind::MetricCompatible, "https://fonts.google.com/specimen/Arimo"},
    {"Nimbus Sans", FontSubstituteKind::MetricCompatible, kUrwLink},
    {"TeX Gyre Heros", FontSubstituteKind::MetricCompatible, kTexGyreLink}};
// The kind belongs to the pair of fonts and not to the candidate: Arial is metric compatible for
// Helvetica but only a similar design for Helvetica Neue.
constexpr FontSubstituteCandidate kSubstitutes3[] = {
    {"Arial", FontSubstituteKind::SimilarDesign, ""},
    {"Liberation Sans", FontSubstituteKind::SimilarDesign, kLiberationLink},
    {"Nimbus Sans", FontSubstituteKind::SimilarDesign, kUrwLink}};
constexpr FontSubstituteCandidate kSubstitutes4[] = {
    {"Liberation Sans Narrow", FontSubstituteKind::MetricCompatible, kLiberationLink},
    {"Nimbus Sans Narrow", FontSubstituteKind::MetricCompatible, kUrwLink}};
constexpr FontSubstituteCandidate kSubstitutes5[] = {
    {"Arial Narrow", FontSubstituteKind::MetricCompatible, ""},
    {"Liberation Sans Narrow", FontSubstituteKind::MetricCompatible, kLiberationLink},
    {"Nimbus Sans Narrow", FontSubstituteKind::MetricCompatible, kUrwLink}};
// The alias without "MT" serves styled names. "TimesNewRomanPS-BoldMT" splits at the hyphen,
// "BoldMT" is peeled off as a face word, and the remaining "TimesNewRomanPS" has the same key as
// "Times New Roman PS".
constexpr std::string_view kAliases6[] = {"TimesNewRomanPSMT", "Times New Roman PS"};
constexpr FontSubstituteCandidate kSubstitutes6[] = {
    {"Liberation Serif", FontSubstituteKind::MetricCompatible, kLiberationLink},
    {"Tinos", FontSubstituteKind::MetricCompatible, "https://fonts.google.com/specimen/Tinos"},
    {"Nimbus Roman", FontSubstituteKind::MetricCompatible, kUrwLink},
    {"TeX Gyre Termes", FontSubstituteKind::MetricCompatible, kTexGyreLink}};
// "Roman" is also a face word, so without this alias the name would still reach Times, but with
// "Roman" reported as a style. The alias makes the whole name match and leaves the style empty.
constexpr std::string_view kAliases7[] = {"Times Roman"};
constexpr FontSubstituteCandidate kSubstitutes7[] = {
    {"Times New Roman", FontSubstituteKind::MetricCompatible, ""},
    {"Liberation Serif", FontSubstituteKind::MetricCompatible, kLiberationLink},
    {"Tinos", FontSubstituteKind::MetricCompatible, "https://fonts.google.com/specimen/Tinos"},
    {"Nimbus Roman", FontSubstituteKind::MetricCompatible, kUrwLink},
    {"TeX Gyre Termes", FontSubstituteKind::MetricCompatible, kTexGyreLink}};
constexpr std::string_view kAliases8[] = {"CourierNewPSMT", "Courier New PS"};
constexpr FontSubstituteCandidate kSubstitutes8[] = {
    {"Liberation Mono", FontSubstituteKind::MetricCompatible, kLiberationLink},
    {"Cousine", FontSubstituteKind::MetricCompatible, "https://fonts.google.com/specimen/Cousine"},
    {"Nimbus Mono PS", FontSubstituteKind::MetricCompatible, kUrwLink},
    {"TeX Gyre Cursor", FontSubstituteKind::MetricCompatible, kTexGyreLink}};
constexpr FontSubstituteCandidate kSubstitutes9[] = {
    {"Courier New", FontSubstituteKind::MetricCompatible, ""},
    {"Liberation Mono", FontSubstituteKind::MetricCompatible, kLiberationLink},
    {"Cousine", FontSubstituteKind::MetricCompatible, "https://fonts.google.com/specimen/Cousine"},
    {"Nimbus Mono PS", FontSubstituteKind::MetricCompatible, kUrwLink},
    {"TeX Gyre Cursor", FontSubstituteKind::MetricCompatible, kTexGyreLink}};
constexpr FontSubstituteCandidate kSubstitutes10[] = {
    {"Carlito", FontSubstituteKind::MetricCompatible, "https://fonts.google.com/specimen/Carlito"}};
constexpr FontSubstituteCandidate kSubstitutes11[] = {
    {"Caladea", FontSubstituteKind::MetricCompatible, "https://fonts.google.com/specimen/Caladea"}};
constexpr FontSubstituteCandidate kSubstitutes12[] = {
    {"Gelasio", FontSubstituteKind::MetricCompatible, "https://fonts.google.com/specimen/Gelasio"}};
constexpr FontSubstituteCandidate kSubstitutes13[] = {{"Selawik", FontSubstituteKind::MetricCompatible, kSelawikLink}};
constexpr std::string_view kAliases14[] = {"Comic Sans"};
constexpr FontSubstituteCandidate kSubstitutes14[] = {
    {"Comic Relief", FontSubstituteKind::MetricCompatible, kComicReliefLink},
    {"Comic Neue", FontSubstituteKind::SimilarDesign, "https://fonts.google.com/specimen/Comic+Neue"}};
constexpr FontSubstituteCandidate kSubstitutes15[] = {
    {"Palatino Linotype", FontSubstituteKind::MetricCompatible, ""},
    {"P052", FontSubstituteKind::MetricCompatible, kUrwLink},
    {"TeX Gyre Pagella", FontSubstituteKind::MetricCompatible, kTexGyreLink}};
constexpr FontSubstituteCandidate kSubstitutes16[] = {
    {"P052", FontSubstituteKind::MetricCompatible, kUrwLink},
    {"TeX Gyre Pagella", FontSubstituteKind::MetricCompatible, kTexGyreLink}};
constexpr FontSubstituteCandidate kSubstitutes17[] = {
    {"Palatino Linotype", FontSubstituteKind::SimilarDesign, ""},
    {"P052", FontSubstituteKind::SimilarDesign, kUrwLink},
    {"TeX Gyre Pagella", FontSubstituteKind::SimilarDesign, kTexGyreLink}};
constexpr std::string_view kAliases18[] = {"Bookman", "ITC Bookman Std"};
constexpr FontSubstituteCandidate kSubstitutes18[] = {
    {"URW Bookman", FontSubstituteKind::MetricCompatible, kUrwLink},
    {"TeX Gyre Bonum", FontSubstituteKind::MetricCompatible, kTexGyreLink},
    {"Bookman Old Style", FontSubstituteKind::SimilarDesign, ""}};
constexpr FontSubstituteCandidate kSubstitutes19[] = {
    {"URW Bookman", FontSubstituteKind::SimilarDesign, kUrwLink},
    {"TeX Gyre Bonum", FontSubstituteKind::SimilarDesign, kTexGyreLink}};
constexpr std::string_view kAliases20[] = {"Century Schoolbook"};
constexpr FontSubstituteCandidate kSubstitutes20[] = {
    {"C059", FontSubstituteKind::MetricCompatible, kUrwLink},
    {"TeX Gyre Schola", FontSubstituteKind::MetricCompatible, kTexGyreLink}};
constexpr std::string_view kAliases21[] = {"Avant Garde", "ITC Avant Garde Gothic Std"};
constexpr FontSubstituteCandidate kSubstitutes21[] = {
    {"Century Gothic", FontSubstituteKind::MetricCompatible, ""},
    {"URW Gothic", FontSubstituteKind::MetricCompatible, kUrwLink},
    {"TeX Gyre Adventor", FontSubstituteKind::MetricCompatible, kTexGyreLink}};
constexpr FontSubstituteCandidate kSubstitutes22[] = {
    {"URW Gothic", FontSubstituteKind::SimilarDesign, kUrwLink},
    {"TeX Gyre Adventor", FontSubstituteKind::SimilarDesign, kTexGyreLink}};
constexpr std::string_view kAliases23[] = {"Zapf Chancery", "ITC Zapf Chancery Std"};
constexpr FontSubstituteCandidate kSubstitutes23[] = {
    {"Z003", FontSubstituteKind::MetricCompatible, kUrwLink},
    {"TeX Gyre Chorus", FontSubstituteKind::MetricCompatible, kTexGyreLink}};
constexpr FontSubstituteCandidate kSubstitutes24[] = {
    {"Source Sans 3", FontSubstituteKind::SimilarDesign, kSourceSansLink},
    {"Source Sans Pro", FontSubstituteKind::SimilarDesign, kSourceSansLink},
    {"PT Sans", FontSubstituteKind::SimilarDesign, "https://fonts.google.com/specimen/PT+Sans"}};
constexpr FontSubstituteCandidate kSubstitutes25[] = {
    {"Source Serif 4", FontSubstituteKind::SimilarDesign, kSourceSerifLink},
    {"Source Serif Pro", FontSubstituteKind::SimilarDesign, kSourceSerifLink},
    {"Crimson Pro", FontSubstituteKind::SimilarDesign, "https://fonts.google.com/specimen/Crimson+Pro"}};
// The newer release is offered after metric-compatible candidates and before similar designs. It
// would keep that place wherever it stood in this list, because ranking makes one pass per kind.
constexpr FontSubstituteCandidate kSubstitutes26[] = {
    {"Myriad Pro", FontSubstituteKind::NewerRelease, ""},
    {"Source Sans 3", FontSubstituteKind::SimilarDesign, kSourceSansLink},
    {"Source Sans Pro", FontSubstituteKind::SimilarDesign, kSourceSansLink},
    {"PT Sans", FontSubstituteKind::SimilarDesign, "https://fonts.google.com/specimen/PT+Sans"}};
constexpr FontSubstituteCandidate kSubstitutes27[] = {
    {"Minion Pro", FontSubstituteKind::NewerRelease, ""},
    {"Source Serif 4", FontSubstituteKind::SimilarDesign, kSourceSerifLink},
    {"Source Serif Pro", FontSubstituteKind::SimilarDesign, kSourceSerifLink},
    {"Crimson Pro", FontSubstituteKind::SimilarDesign, "https://fonts.google.com/specimen/Crimson+Pro"}};
constexpr std::string_view kAliases28[] = {"Adobe Garamond", "Garamond", "Garamond Premier Pro"};
constexpr FontSubstituteCandidate kSubstitutes28[] = {
    {"EB Garamond", FontSubstituteKind::SimilarDesign, "https://fonts.google.com/specimen/EB+Garamond"}};
constexpr std::string_view kAliases29[] = {"Futura PT", "Futura Std"};
constexpr FontSubstituteCandidate kSubstitutes29[] = {
    {"Jost", FontSubstituteKind::SimilarDesign, "https://fonts.google.com/specimen/Jost"}};
constexpr FontSubstituteCandidate kSubstitutes30[] = {
    {"Inconsolata", FontSubstituteKind::SimilarDesign, "https://fonts.google.com/specimen/Inconsolata"}};
constexpr FontSubstituteCandidate kSubstitutes31[] = {{"DejaVu Sans", FontSubstituteKind::SimilarDesign, kDejaVuLink}};
constexpr FontSubstituteCandidate kSubstitutes32[] = {
    {"Anton", FontSubstituteKind::SimilarDesign, "https://fonts.google.com/specimen/Anton"}};
// The short forms cover names such as "KozGoPr6N-Bold", whose part before the hyphen shares no key
// with the spelled-out family name.
constexpr std::string_view kAliases33[] = {"Kozuka Gothic Pro", "KozGoPr6N", "KozGoPro"};
constexpr FontSubstituteCandidate kSubstitutes33[] = {
    {"Yu Gothic", FontSubstituteKind::SimilarDesign, ""},
    {"Noto Sans JP", FontSubstituteKind::SimilarDesign, "https://fonts.google.com/specimen/Noto+Sans+JP"}};
constexpr std::string_view kAliases34[] = {"Kozuka Mincho Pro", "KozMinPr6N", "KozMinPro"};
constexpr FontSubstituteCandidate kSubstitutes34[] = {
    {"Yu Mincho", FontSubstituteKind::SimilarDesign, ""},
    {"Noto Serif JP", FontSubstituteKind::SimilarDesign, "https://fonts.google.com/specimen/Noto+Serif+JP"}};
// Yu Gothic is an alias here and also a candidate for Kozuka Gothic. That does not clash, since
// lookups compare only families and aliases and never search the candidates.
constexpr std::string_view kAliases35[] = {"MS PGothic", "Meiryo", "Yu Gothic"};
constexpr FontSubstituteCandidate kSubstitutes35[] = {
    {"Noto Sans JP", FontSubstituteKind::SimilarDesign, "https://fonts.google.com/specimen/Noto+Sans+JP"}};
constexpr std::string_view kAliases36[] = {"MS PMincho", "Yu Mincho"};
constexpr FontSubstituteCandidate kSubstitutes36[] = {
    {"Noto Serif JP", FontSubstituteKind::SimilarDesign, "https://fonts.google.com/specimen/Noto+Serif+JP"}};
// The relation runs one way: Wine Wingdings may be replaced by Wingdings, while the entry for
// Wingdings itself offers nothing.
constexpr FontSubstituteCandidate kSubstitutes37[] = {{"Wingdings", FontSubstituteKind::MetricCompatible, ""}};
constexpr FontSubstituteCandidate kSubstitutes39[] = {{"Webdings", FontSubstituteKind::MetricCompatible, ""}};
constexpr std::string_view kAliases41[] = {"SymbolMT"};
constexpr FontSubstituteCandidate kSubstitutes41[] = {
    {"Standard Symbols PS", FontSubstituteKind::MetricCompatible, kUrwLink},
    {"Standard Symbols L", FontSubstituteKind::MetricCompatible, kUrwLink}};
constexpr FontSubstituteCandidate kSubstitutes42[] = {
    {"Symbol", FontSubstituteKind::SimilarDesign, ""},
    {"Standard Symbols PS", FontSubstituteKind::SimilarDesign, kUrwLink},
    {"Standard Symbols L", FontSubstituteKind::SimilarDesign, kUrwLink}};
constexpr std::string_view kAliases43[] = {"Zapf Dingbats", "ZapfDingbatsITC", "ITC Zapf Dingbats Std"};
constexpr FontSubstituteCandidate kSubstitutes43[] = {{"D050000L", FontSubstituteKind::MetricCompatible, kUrwLink},
                                                      {"Dingbats", FontSubstituteKind::MetricCompatible, kUrwLink}};
// The number in an array's name is the entry's position in this table, counted from 1. Positions
// 38, 40, 44 and 45 have no candidates, so no arrays carry those numbers; such entries still
// supply a font class. Lookup runs from the top and tests an entry's family and then its aliases,
// so if two entries ever shared a key, the earlier one would win.
constexpr FontSubstituteEntry kTable[] = {
    {"Arial", kAliases1, FontClass::SansSerif, kSubstitutes1},
    {"Helvetica", {}, FontClass::SansSerif, kSubstitutes2},
    {"Helvetica Neue", {}, FontClass::SansSerif, kSubstitutes3},
    {"Arial Narrow", {}, FontClass::SansSerif, kSubstitutes4},
    {"Helvetica Narrow", {}, FontClass::SansSerif, kSubstitutes5},
    {"Times New Roman", kAliases6, FontClass::Serif, kSubstitutes6},
    {"Times", kAliases7, FontClass::Serif, kSubstitutes7},
    {"Courier New", kAliases8, FontClass::Monospace, kSubstitutes8},
    {"Courier", {}, FontClass::Monospace, kSubstitutes9},
    {"Calibri", {}, FontClass::SansSerif, kSubstitutes10},
    {"Cambria", {}, FontClass::Serif, kSubstitutes11},
    {"Georgia", {}, FontClass::Serif, kSubstitutes12},
    {"Segoe UI", {}, FontClass::SansSerif, kSubstitutes13},
    {"Comic Sans MS", kAliases14, FontClass::Script, kSubstitutes14},
    {"Palatino", {}, FontClass::Serif, kSubstitutes15},
    {"Palatino Linotype", {}, FontClass::Serif, kSubstitutes16},
    {"Book Antiqua", {}, FontClass::Serif, kSubstitutes17},
    {"ITC Bookman", kAliases18, FontClass::Serif, kSubstitutes18},
    {"Bookman Old Style", {}, FontClass::Serif, kSubstitutes19},
    {"New Century Schoolbook", kAliases20, FontClass::Serif, kSubstitutes20},
    {"ITC Avant Garde Gothic", kAliases21, FontClass::SansSerif, kSubstitutes21},
    {"Century Gothic", {}, FontClass::SansSerif, kSubstitutes22},
    {"ITC Zapf Chancery", kAliases23, FontClass::Script, kSubstitutes23},
    {"Myriad Pro", {}, FontClass::SansSerif, kSubstitutes24},
    {"Minion Pro", {}, FontClass::Serif, kSubstitutes25},
    {"Myriad", {}, FontClass::SansSerif, kSubstitutes26},
    {"Minion", {}, FontClass::Serif, kSubstitutes27},
    {"Adobe Garamond Pro", kAliases28, FontClass::Serif, kSubstitutes28},
    {"Futura", kAliases29, FontClass::SansSerif, kSubstitutes29},
    {"Consolas", {}, FontClass::Monospace, kSubstitutes30},
    {"Verdana", {}, FontClass::SansSerif, kSubstitutes31},
    {"Impact", {}, FontClass::Decorative, kSubstitutes32},
    {"Kozuka Gothic Pr6N", kAliases33, FontClass::SansSerif, kSubstitutes33},
    {"Kozuka Mincho Pr6N", kAliases34, FontClass::Serif, kSubstitutes34},
    {"MS Gothic", kAliases35, FontClass::SansSerif, kSubstitutes35},
    {"MS Mincho", kAliases36, FontClass::Serif, kSubstitutes36},
    {"Wine Wingdings", {}, FontClass::Symbol, kSubstitutes37},
    {"Wingdings", {}, FontClass::Symbol, {}},
    {"Wine Webdings", {}, FontClass::Symbol, kSubstitutes39},
    {"Webdings", {}, FontClass::Symbol, {}},
    {"Symbol", kAliases41, FontClass::Symbol, kSubstitutes41},
    {"Wine Symbol", {}, FontClass::Symbol, kSubstitutes42},
    {"ITC Zapf Dingbats", kAliases43, FontClass::Symbol, kSubstitutes43},
    {"Marlett", {}, FontClass::Symbol, {}},
    {"MT Extra", {}, FontClass::Symbol, {}},
};

// Words that may be peeled off the end of a name while looking for its family. They are compared
// with folded keys, so each must be lower case without separators or it could never match. Joined
// forms such as "bolditalicmt" are listed whole because a name is cut only at separators, not
// inside "BoldItalicMT".
constexpr std::string_view kFaceWords[] = {
    "regular",       "roman",  "book",       "plain",        "normal",     "medium",         "semibold", "semibd",
    "demibold",      "demi",   "bold",       "bd",           "extrabold",  "ultrabold",      "black",    "heavy",
    "light",         "lt",     "extralight", "ultralight",   "thin",       "italic",         "it",       "oblique",
    "condensed",     "cond",   "boldit",     "bolditalic",   "semiboldit", "semibolditalic", "lightit",  "mediumit",
    "blackit",       "boldmt", "italicmt",   "bolditalicmt", "mt",         "psmt",           "boldpsmt", "italicpsmt",
    "bolditalicpsmt"};
// A comma left out between two literals would silently join them into one word; the count catches
// that at compile time. Adding or removing a word means changing the number too.
static_assert(std::size(kFaceWords) == 41);

// Words that count as style when a name is split without consulting the table. "roman" and the
// "mt" forms are face words but are absent here, so "Times New Roman" keeps its last word in the
// family.
constexpr std::string_view kStyleWords[] = {
    "thin",  "hairline", "extralight", "ultralight", "light",  "book",   "regular",   "normal",
    "plain", "medium",   "semibold",   "demibold",   "demi",   "bold",   "extrabold", "ultrabold",
    "heavy", "black",    "extrablack", "ultrablack", "italic", "oblique"};
static_assert(std::size(kStyleWords) == 22);

// First halves of styles written as two words, as in "Semi Bold". Except for "demi" they are not
// style words by themselves, so they move to the style only together with the word after them.
constexpr std::string_view kStyleWordPrefixes[] = {"semi", "demi", "extra", "ultra"};

constexpr std::string_view kSerifDefaults[] = {"Times New Roman", "Georgia",      "Cambria", "Liberation Serif",
                                               "Noto Serif",      "DejaVu Serif", "Tinos",   "Times"};
constexpr std::string_view kSansDefaults[] = {"Arial",     "Segoe UI",    "Helvetica", "Liberation Sans",
                                              "Noto Sans", "DejaVu Sans", "Arimo"};
constexpr std::string_view kMonoDefaults[] = {"Consolas",         "Courier New",    "Menlo",   "Liberation Mono",
                                              "DejaVu Sans Mono", "Noto Sans Mono", "Cousine", "Courier"};

// The comparison is exact, so callers pass a folded key when they test against the lower-case
// lists above.
bool is_one_of(std::string_view word, std::span<const std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// These tests look at ASCII ranges only and do not depend on the locale. Bytes of a multi-byte
// UTF-8 character fall outside all of them, whether char is signed or not.
bool is_word_separator(char c) { return c == ' ' || c == '-' || c == '_'; }
bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns a pointer into the caller's table, so the table must outlive the result. Keys of the
// entries are rebuilt on each call, which makes a lookup linear in the number of names and
// aliases.
const FontSubstituteEntry* entry_for_key(std::string_view key, std::span<const FontSubstituteEntry> table) {
    // A name made only of spaces or punctuation folds to an empty key. Stopping here keeps it from
    // matching a table name that folds to nothing as well.
    if (key.empty()) {
        return nullptr;
    }
    for (const FontSubstituteEntry& entry : table) {
        if (font_substitute_key(entry.family) == key) {
            return &entry;
        }
        for (std::string_view alias : entry.aliases) {
            if (font_substitute_key(alias) == key) {
                return &entry;
            }
        }
    }
    return nullptr;
}

// Words split at spaces, hyphens and underscores; runs give no empty words.
std::vector<std::string_view> separated_words(std::string_view name, bool spaces_only) {
    // The words are views into the name passed in, so they are valid only as long as its
    // characters are.
    std::vector<std::string_view> words;
    std::size_t start = 0;
    // Splitting at spaces alone keeps a word such as "Semi-Bold" in one piece, so it can be
    // recognised as a style and handed back in its own spelling.
    const auto separator = [spaces_only](char c) { return spaces_only ? c == ' ' : is_word_separator(c); };
    // The index runs one step past the last character so that the final word is closed by the same
    // branch as the others. The end test comes first in the condition, so name[size] is not read.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || separator(name[i])) {
            if (i > start) {
                words.push_back(name.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return words;
}

// Puts exactly one space between words, whatever separators stood there before: the words of
// "Helvetica_Neue" become "Helvetica Neue". The result owns its text and may outlive the views.
std::string joined(std::span<const std::string_view> words) {
    std::string text;
    for (std::string_view word : words) {
        if (!text.empty()) {
            text += ' ';
        }
        text += word;
    }
    return text;
}

std::string_view trimmed_spaces_and_tabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Accepts three or four digits with a value from 100 to 1000, so "700" and "1000" pass while "099"
// and "1100" do not. The length limit also bounds the sum below, so it cannot overflow.
bool is_numeric_weight(std::string_view word) {
    if (word.size() < 3 || word.size() > 4 || !std::all_of(word.begin(), word.end(), is_ascii_digit)) {
        return false;
    }
    int value = 0;
    for (char c : word) {
        value = value * 10 + (c - '0');
    }
    return value >= 100 && value <= 1000;
}

bool is_style_word(std::string_view word) {
    if (is_numeric_weight(word)) {
        return true;
    }
    // Folding drops case and punctuation, so "Semi-Bold" is tested as "semibold".
    const std::string key = font_substitute_key(word);
    return !key.empty() && is_one_of(key, kStyleWords);
}

// Words of a name for classification: separators end a word and a capital
// after a small letter starts one; capitals are folded.
std::vector<std::string> classification_words(std::string_view name) {
    // "NotoSansMono" gives "noto", "sans" and "mono". A capital after another capital or a digit
    // starts no word, so "IBMPlex" stays together as "ibmplex".
    std::vector<std::string> words;
    std::string word;
    char previous = '\0';
    for (char c : name) {
        if (is_word_separator(c)) {
            if (!word.empty()) {
                words.push_back(std::move(word));
                // A moved-from string has an unspecified value, so it has to be cleared before
                // letters of the next word are added.
                word.clear();
            }
        } else {
            if (is_ascii_upper(c) && is_ascii_lower(previous) && !word.empty()) {
                words.push_back(std::move(word));
                word.clear();
            }
            word += ascii_lower(c);
        }
        // The character is kept as it was written, not folded. With the folded letter here, each
        // capital in a run such as "IBM" would seem to follow a small letter and would start a new
        // word.
        previous = c;
    }
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    return words;
}

// Whole words must agree, so "mono" is found in "Noto Sans Mono" but not in "Monotype".
bool any_word_in(const std::vector<std::string>& words, std::initializer_list<std::string_view> list) {
    for (const std::string& word : words) {
        for (std::string_view candidate : list) {
            if (word == candidate) {
                return true;
            }
        }
    }
    return false;
}

// Reads big-endian, the byte order of sfnt files: 00 01 00 00 gives 0x00010000. There is no bounds
// check here, so the caller must already know that offset + 4 lies within the data. Each byte is
// widened before shifting because a byte of 0x80 or more, promoted to a signed int, would not fit
// after a shift by 24.
std::uint32_t read_u32(std::span<const std::uint8_t> data, std::size_t offset) {
    return (static_cast<std::uint32_t>(data[offset]) << 24) | (static_cast<std::uint32_t>(data[offset + 1]) << 16) |
           (static_cast<std::uint32_t>(data[offset + 2]) << 8) | static_cast<std::uint32_t>(data[offset + 3]);
}

// As with the 32-bit read, the caller must have checked that both bytes exist. The promoted value
// reaches at most 0xFFFF, so the narrowing cast loses nothing.
std::uint16_t read_u16(std::span<const std::uint8_t> data, std::size_t offset) {
    return static_cast<std::uint16_t>((data[offset] << 8) | data[offset + 1]);
}

}  // namespace

// The table is constant static data, so matches that point into it stay valid for the whole run.
std::span<const FontSubstituteEntry> builtin_font_substitutes() noexcept { return kTable; }

// Keeps ASCII letters, folded to lower case, and ASCII digits, and drops other ASCII characters:
// "Times New Roman" and "Times-NewRoman" both give "timesnewroman". Bytes from 0x80 up pass
// through unchanged, so a name in another script keeps a usable key, but its letters are not
// case-folded.
std::string font_substitute_key(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || is_ascii_lower(c) || is_ascii_digit(c)) {
            key += c;
        } else if (is_ascii_upper(c)) {
            key += ascii_lower(c);
        }
    }
    return key;
}

// Tries the whole name first and then ever shorter beginnings, so the longest known family wins:
// "Arial Narrow Bold" finds Arial Narrow and not Arial. The match holds a pointer into the given
// table, which must outlive it.
std::optional<FontSubstituteMatch> find_font_substitutes(std::string_view name,
                                                         std::span<const FontSubstituteEntry> table) {
    // A whole-name match comes with an empty style, even when the name ends in a face word.
    if (const FontSubstituteEntry* entry = entry_for_key(font_substitute_key(name), table)) {
        return FontSubstituteMatch{entry, {}};
    }
    const std::vector<std::string_view> words = separated_words(name, false);
    if (words.size() < 2) {
        return std::nullopt;
    }
    // For "Helvetica Neue Bold Italic", the first round accepts "Italic" but finds no family
    // "Helvetica Neue Bold". The second accepts "Bold", finds "Helvetica Neue" and returns "Bold
    // Italic" as the style. The loop ends at two words so that one always remains for the family.
    for (std::size_t n = words.size(); n >= 2; --n) {
        const std::string last = font_substitute_key(words[n - 1]);
        // The first word from the end that is not a face word ends the search. "Arial Foo Bold"
        // therefore finds nothing, instead of being taken for Arial with an odd style.
        if (last.empty() || !is_one_of(last, kFaceWords)) {
            return std::nullopt;
        }
        const std::span<const std::string_view> prefix(words.data(), n - 1);
        if (const FontSubstituteEntry* entry = entry_for_key(font_substitute_key(joined(prefix)), table)) {
            // The style is joined from the original words, so it keeps the capitals of the name.
            return FontSubstituteMatch{entry, joined(std::span<const std::string_view>(words).subspan(n - 1))};
        }
    }
    return std::nullopt;
}

// Needs no table and judges by spelling alone. A name with an inner space is split by style words
// from the end; a name without one is split at its first hyphen. Both parts are returned as
// copies, and the style is empty when none is found.
FontFamilyAndStyle split_font_family_and_style(std::string_view name) {
    const std::string_view trimmed = trimmed_spaces_and_tabs(name);
    if (trimmed.find(' ') != std::string_view::npos) {
        const std::vector<std::string_view> words = separated_words(trimmed, true);
        std::size_t n = words.size();
        while (n > 1) {
            const std::string_view last = words[n - 1];
            if (!is_style_word(last)) {
                break;
            }
            // The first word always stays in the family, even if it is a style word or a prefix:
            // "Semi Bold" gives family "Semi" and style "Bold". Handling this case here also keeps
            // the two-word step below from bringing the count to zero and leaving the family
            // empty.
            if (n - 1 == 1) {
                n = 1;
                break;
            }
            // In "Source Sans 3 Semi Bold", "Bold" follows "Semi", so both go to the style and the
            // loop then stops at "3". A numeric weight does not take a prefix with it: "Foo Extra
            // 700" gives "Foo Extra" and "700".
            const std::string before = font_substitute_key(words[n - 2]);
            if (is_one_of(before, kStyleWordPrefixes) && !is_numeric_weight(last)) {
                n -= 2;
            } else {
                n -= 1;
            }
        }
        const std::span<const std::string_view> all(words);
        // Joining the words again also reduces runs of spaces inside the name to single ones.
        return {joined(all.first(n)), joined(all.subspan(n))};
    }
    // Only the first hyphen counts, and what follows is not checked against the style words:
    // "Foo-Bar-Bold" gives "Foo" and "Bar-Bold". A first hyphen at either end would leave one part
    // empty, so such a name is returned whole as the family.
    const std::size_t hyphen = trimmed.find('-');
    if (hyphen != std::string_view::npos && hyphen != 0 && hyphen != trimmed.size() - 1) {
        return {std::string(trimmed.substr(0, hyphen)), std::string(trimmed.substr(hyphen + 1))};
    }
    return {std::string(trimmed), {}};
}

// The order of the tests settles names that fit several classes. Monospace comes before sans, so
// "Noto Sans Mono" is monospaced; sans comes before serif, so "MS Sans Serif" is a sans.
FontClass classify_font_name_words(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
    const std::vector<std::string> words = classification_words(name);
    if (any_word_in(words, {"marlett", "webdings", "dingbats", "wingdings"})) {
        return FontClass::Symbol;
    }
    // These names contain none of the symbol words above, so they are compared whole. Only case is
    // folded here, so a spelling with hyphens does not match.
    if (lower == "d050000l" || lower == "standard symbols l" || lower == "standard symbols ps") {
        return FontClass::Symbol;
    }
    if (words.empty()) {
        return FontClass::Unknown;
    }
    if (any_word_in(words,
                    {"mono", "code", "console", "courier", "terminal", "monospace", "monospaced", "typewriter"})) {
        return FontClass::Monospace;
    }
    if (any_word_in(words, {"hei", "sans", "gothic", "grotesk", "grotesque"})) {
        return FontClass::SansSerif;
    }
    if (any_word_in(words, {"ming", "song", "slab", "serif", "mincho", "antiqua"})) {
        return FontClass::Serif;
    }
    return FontClass::Unknown;
}

// The table goes first because words can mislead: "Comic Sans MS" is listed as a script, while its
// word "sans" alone would make it a sans serif.
FontClass font_class_for_name(std::string_view name) {
    if (const std::optional<FontSubstituteMatch> match = find_font_substitutes(name, builtin_font_substitutes())) {
        return match->entry->font_class;
    }
    return classify_font_name_words(name);
}

// The spans point to constant static arrays and list families in a fixed order, without regard to
// what is installed. Classes other than serif, sans serif and monospace get an empty span, so
// callers must be ready for no default.
std::span<const std::string_view> same_class_default_families(FontClass font_class) noexcept {
    switch (font_class) {
        case FontClass::Serif:
            return kSerifDefaults;
        case FontClass::SansSerif:
            return kSansDefaults;
        case FontClass::Monospace:
            return kMonoDefaults;
        default:
            return {};
    }
}

// Returns installed candidates only, ordered by kind and, within a kind, as the table lists them.
// The result is empty when nothing fits or when no installed test is given.
std::vector<FontSubstituteSuggestion> rank_font_substitutes(const FontSubstituteEntry& entry,
                                                            const std::function<bool(std::string_view)>& installed) {
    // Starting with the entry's own key keeps a font from being suggested as its own substitute.
    std::vector<std::string> seen{font_substitute_key(entry.family)};
    std::vector<FontSubstituteSuggestion> suggestions;
    for (const FontSubstituteKind pass :
         {FontSubstituteKind::MetricCompatible, FontSubstituteKind::NewerRelease, FontSubstituteKind::SimilarDesign}) {
        for (const FontSubstituteCandidate& candidate : entry.substitutes) {
            if (candidate.kind != pass) {
                continue;
            }
            std::string key = font_substitute_key(candidate.family);
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
                continue;
            }
            // The key is recorded before the installed test, so a family listed twice is asked
            // about once and judged by the kind of the earliest pass that reaches it.
            seen.push_back(std::move(key));
            // Calling an empty std::function would throw, so its presence is tested first.
            if (installed && installed(candidate.family)) {
                suggestions.push_back({std::string(candidate.family), candidate.kind});
            }
        }
    }
    return suggestions;
}

// Takes the raw OS/2 table and reads two descriptions of the design: the family class first, then
// the PANOSE bytes where the class gives no answer.
FontStyleCategory font_style_category_from_os2(std::span<const std::uint8_t> os2) noexcept {
    // The ten PANOSE bytes occupy offsets 32 to 41, so 42 bytes are the least that hold them in
    // full. A shorter table is treated as saying nothing.
    if (os2.size() < 42) {
        return FontStyleCategory::None;
    }
    // The family class is a big-endian 16-bit field. Its high byte, read here, is the class, and
    // the low byte holds a subclass that is not used.
    const std::uint8_t family_class = os2[30];
    const std::uint8_t family_type = os2[32];
    const std::uint8_t serif_style = os2[33];
    // This is tested before the family class, so a font marked as pictorial in PANOSE is a symbol
    // font even if its class says serif.
    if (family_type == 5) {
        return FontStyleCategory::Symbol;
    }
    switch (family_class) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 7:
            return FontStyleCategory::Serif;
        case 5:
            return FontStyleCategory::SlabSerif;
        case 8:
            return FontStyleCategory::SansSerif;
        case 9:
            return FontStyleCategory::Decorative;
        case 10:
            return FontStyleCategory::Script;
        case 12:
            return FontStyleCategory::Symbol;
        // Zero and the other values not listed leave the decision to PANOSE below.
        default:
            break;
    }
    switch (family_type) {
        case 2:
            // Must come before the range test, since 6 also lies between 2 and 10 and would
            // otherwise be reported as a plain serif. With family type 2, a serif style of 11
            // gives sans serif, and 0 or 1 gives no category.
            if (serif_style == 6) {
                return FontStyleCategory::SlabSerif;
            }
            if (serif_style >= 2 && serif_style <= 10) {
                return FontStyleCategory::Serif;
            }
            if (serif_style >= 11 && serif_style <= 15) {
                return FontStyleCategory::SansSerif;
            }
            return FontStyleCategory::None;
        case 3:
            return FontStyleCategory::Script;
        case 4:
            return FontStyleCategory::Decorative;
        default:
            return FontStyleCategory::None;
    }
}

// Sources are taken in order of precedence: the font's own OS/2 data, then the symbol-only flag,
// then the class. A later source is used only when the earlier ones say nothing.
FontStyleCategory resolve_font_style_category(FontStyleCategory from_os2, bool symbol_only,
                                              FontClass font_class) noexcept {
    if (from_os2 != FontStyleCategory::None) {
        return from_os2;
    }
    if (symbol_only) {
        return FontStyleCategory::Symbol;
    }
    switch (font_class) {
        case FontClass::Serif:
            return FontStyleCategory::Serif;
        case FontClass::SansSerif:
            return FontStyleCategory::SansSerif;
        case FontClass::Script:
            return FontStyleCategory::Script;
        case FontClass::Decorative:
            return FontStyleCategory::Decorative;
        case FontClass::Symbol:
            return FontStyleCategory::Symbol;
        // Monospace ends here along with Unknown: fixed width does not tell whether letters have
        // serifs, so no category is chosen.
        default:
            return FontStyleCategory::None;
    }
}

// Finds one table in a font file or in the first font of a collection. The result is a view into
// the given data and must not outlive it. A table of length zero comes back as an empty span,
// which differs from the nullopt given for a missing table or malformed data.
std::optional<std::span<const std::uint8_t>> find_sfnt_table(std::span<const std::uint8_t> data,
                                                             std::string_view tag) noexcept {
    // The sfnt header takes 12 bytes, so with fewer neither the version nor the table count can be
    // relied on to exist.
    if (tag.size() != 4 || data.size() < 12) {
        return std::nullopt;
    }
    // Sums in 64 bits: every offset and length below comes from the data.
    const std::uint64_t size = data.size();
    std::uint64_t font = 0;
    // In a collection, the offset of the first font is the four bytes after a 12-byte header,
    // hence the need for 16 bytes. That font's header must then fit in the data as well.
    if (std::equal(data.begin(), data.begin() + 4, "ttcf")) {
        if (size < 16) {
            return std::nullopt;
        }
        font = read_u32(data, 12);
        if (font + 12 > size) {
            return std::nullopt;
        }
    }
    const std::uint32_t version = read_u32(data, font);
    if (version != 0x00010000u && version != 0x4F54544Fu /* OTTO */ && version != 0x74727565u /* true */) {
        return std::nullopt;
    }
    const std::uint64_t count = read_u16(data, font + 4);
    // The directory follows the 12-byte header with 16 bytes per table, so 10 tables need 172
    // bytes from the start of the font. Checking the whole directory once lets the loop read
    // records without further tests.
    if (font + 12 + 16 * count > size) {
        return std::nullopt;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t record = font + 12 + 16 * i;
        // The tag bytes are compared as unsigned values, since a char may be signed. Tags are
        // always four characters, so shorter names must be passed with their padding spaces.
        if (!std::equal(tag.begin(), tag.end(), data.begin() + static_cast<std::ptrdiff_t>(record),
                        [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
            continue;
        }
        // Offsets count from the start of the file even inside a collection, so the font's own
        // position is not added.
        const std::uint64_t offset = read_u32(data, record + 8);
        const std::uint64_t length = read_u32(data, record + 12);
        // Testing the offset first keeps size - offset from wrapping below zero. In 100 bytes,
        // offset 90 with length 20 fails because only 10 remain. A bad record ends the search, and
        // later records with the same tag are not tried.
        if (offset > size || length > size - offset) {
            return std::nullopt;
        }
        return data.subspan(offset, length);
    }
    return std::nullopt;
}

}  // namespace velmor
