/*
 * Translates between the PostScript font names stored in documents and the family names used by
 * text layers. Each direction asks a process-wide resolver first and falls back to string rules
 * when there is none or it gives no answer: reading strips style endings and splits the rest into
 * words, writing cleans up the family name. A separate comparison decides whether two spellings
 * mean the same font by reducing both to compact keys. The two resolver pointers are the only
 * shared state.
 */
#include "formats/psd/photoshop_font_names.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "core/fonts/font_substitutes.h"

namespace velmor::psd {

namespace {

// An ending to strip and the flags it turns on. The text must be in lower case, because
// strip_ascii_ci_suffix folds only the name and not the suffix.
struct StyleSuffix {
    std::string_view suffix;
    bool bold;
    bool italic;
};

// Each entry has a single hyphen, at its start, so at most one can match a given name and the
// order does not affect the result. Entries must not be empty: an empty suffix always matches, and
// the stripping loop would never end.
constexpr std::array<StyleSuffix, 25> kStyleSuffixes = {{
    {"-bolditalicmt", true, true},   {"-boldobliquemt", true, true}, {"-bolditalic", true, true},
    {"-boldoblique", true, true},    {"-boldital", true, true},      {"-boldit", true, true},
    {"-semibolditalic", true, true}, {"-demibolditalic", true, true}, {"-blackitalic", true, true},
    {"-heavyitalic", true, true},    {"-extrabold", true, false},    {"-ultrabold", true, false},
    {"-semibold", true, false},      {"-demibold", true, false},     {"-boldmt", true, false},
    {"-bold", true, false},          {"-black", true, false},        {"-heavy", true, false},
    {"-italicmt", false, true},      {"-obliquemt", false, true},    {"-italic", false, true},
    {"-oblique", false, true},       {"-ital", false, true},         {"-it", false, true},
    {"-regular", false, false},
}};

// Set once at start-up; atomic so that a late change is never read torn.
std::atomic<PhotoshopFontResolver> installed_photoshop_font_resolver{nullptr};
std::atomic<FontFaceNameResolver> installed_font_face_name_resolver{nullptr};

// Character classes of the C locale, whatever locale the process runs in.
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_alpha(char c) { return is_upper(c) || is_lower(c); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Changes the text only when the whole suffix matches; a suffix as long as the text leaves it
// empty.
bool strip_ascii_ci_suffix(std::string& text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    const std::size_t start = text.size() - suffix.size();
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (to_lower(text[start + i]) != suffix[i]) {
            return false;
        }
    }
    text.resize(start);
    return true;
}

std::string humanized_postscript_family_name(std::string_view text) {
    if (text.empty() || text.find(' ') != std::string_view::npos) {
        return std::string(text);
    }
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '-' || c == '_') {
            if (!result.empty() && result.back() != ' ') {
                result += ' ';
            }
            continue;
        }
        // Looks at the neighbors in the input, not in the result, so a letter after a hyphen gets
        // no second space.
        if (i > 0 && (is_alpha(c) || is_digit(c))) {
            const char p = text[i - 1];
            const char n = i + 1 < text.size() ? text[i + 1] : '\0';
            // Breaks between letters and digits, before a capital that follows a small letter, and
            // before the last capital of a run when a small letter follows. "ABCSans" thus becomes
            // "ABC Sans", and "SampleMT55" becomes "Sample MT 55" with "MT" kept together.
            if ((is_alpha(p) && is_digit(c)) || (is_lower(p) && is_upper(c)) ||
                (is_upper(p) && is_upper(c) && is_lower(n)) || (is_digit(p) && is_alpha(c))) {
                result += ' ';
            }
        }
        result += c;
    }
    return result;
}

}  // namespace

// The release store pairs with the acquire load in resolve_photoshop_font_name, so a thread that
// sees the new pointer also sees what was set up before it was installed.
void set_photoshop_font_resolver(PhotoshopFontResolver resolver) noexcept {
    installed_photoshop_font_resolver.store(resolver, std::memory_order_release);
}

void set_font_face_name_resolver(FontFaceNameResolver resolver) noexcept {
    installed_font_face_name_resolver.store(resolver, std::memory_order_release);
}

// A resolver that returns nullopt is treated like a missing one, so the caller gets a usable font
// either way.
ResolvedPhotoshopFont resolve_photoshop_font_name(std::string_view name) {
    if (const PhotoshopFontResolver resolver = installed_photoshop_font_resolver.load(std::memory_order_acquire)) {
        if (std::optional<ResolvedPhotoshopFont> resolved = resolver(name)) {
            return *std::move(resolved);
        }
    }
    return heuristic_resolved_photoshop_font(name);
}

ResolvedPhotoshopFont heuristic_resolved_photoshop_font(std::string_view name) {
    const std::string original = name.empty() ? std::string("Arial") : std::string(name);
    ResolvedPhotoshopFont font;
    std::string family = original;
    // Repeats until no ending matches, as a name can carry several: "Sample-Italic-Bold" loses
    // "-Bold", then "-Italic", and ends up with both flags set. Flags are only ever turned on, so
    // "-Regular" is removed without clearing an earlier one. Each round shortens the name, which
    // ends the loop.
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const StyleSuffix& suffix : kStyleSuffixes) {
            if (strip_ascii_ci_suffix(family, suffix.suffix)) {
                font.bold = font.bold || suffix.bold;
                font.italic = font.italic || suffix.italic;
                stripped = true;
                break;
            }
        }
    }
    // Each tail is tried once, in this order, so "SamplePSMT" loses "MT" and then "PS", while
    // "SampleMTPS" loses only "PS".
    for (std::string_view tail : {"-roman", "mt", "ps"}) {
        strip_ascii_ci_suffix(family, tail);
    }
    while (!family.empty() && (family.back() == '-' || family.back() == '_' || is_space(family.back()))) {
        family.pop_back();
    }
    // A name that consists of nothing but endings, such as "-Bold", comes back as it was given,
    // though with its flags set.
    font.family = family.empty() ? original : humanized_postscript_family_name(family);
    return font;
}

std::string humanized_postscript_font_name(std::string_view name) { return humanized_postscript_family_name(name); }

// An empty name matches nothing, not even another empty one.
bool photoshop_font_names_match(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) {
        return false;
    }
    if (a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return to_lower(x) == to_lower(y); })) {
        return true;
    }
    const std::string key_a = compact_font_key(a);
    const std::string key_b = compact_font_key(b);
    // Names without any key characters would otherwise all be equal to each other; they match only
    // through the direct comparison above.
    if (key_a.empty() || key_b.empty()) {
        return false;
    }
    // "SampleBT-Book" and "Sample Book BT" have the keys "samplebtbook" and "samplebookbt", which
    // become equal once the inner "bt" is moved to the end.
    return key_a == key_b || compact_font_key_with_bt_suffix(key_a) == compact_font_key_with_bt_suffix(key_b);
}

std::optional<ResolvedPhotoshopFont> installed_font_for_name(std::string_view) { return std::nullopt; }

std::vector<std::string> installed_font_family_names(std::string_view) { return {}; }

std::string compact_font_key(std::string_view name) { return font_substitute_key(name); }

// Finds the letters anywhere, even inside a word: "subtitle" becomes "suitlebt". The result is
// therefore fit for comparing keys treated the same way, not for display.
std::string compact_font_key_with_bt_suffix(std::string key) {
    if (key.size() < 2) {
        return key;
    }
    const std::size_t bt = key.find("bt");
    if (bt == std::string::npos || bt == key.size() - 2) {
        return key;
    }
    key.erase(bt, 2);
    key += "bt";
    return key;
}

std::string family_name_for_photoshop_fallback(std::string_view family) {
    const auto trim_end = [](std::string_view text) {
        while (!text.empty() && text.back() == ' ') {
            text.remove_suffix(1);
        }
        return text;
    };
    // Trailing spaces go first, as the bracket test below looks at the last character.
    std::string_view name = trim_end(family);
    if (name.empty()) {
        return "Arial";
    }
    if (name.size() >= 2 && name.back() == ']') {
        // Searches backward for a bracket preceded by a space, so only the last group is cut:
        // "Sample [A] [B]" gives "Sample [A]". "Sample[A]" has no such space and stays whole.
        // Stopping at 1 keeps `open - 1` valid and the unsigned counter from wrapping.
        for (std::size_t open = name.size() - 1; open >= 1; --open) {
            if (name[open] != '[' || name[open - 1] != ' ') {
                continue;
            }
            const std::size_t space = open - 1;
            if (space >= 1) {
                const std::string_view cut = trim_end(name.substr(0, space));
                return cut.empty() ? std::string("Arial") : std::string(cut);
            }
            break;
        }
    }
    return std::string(name);
}

std::string photoshop_font_name_for_run(std::string_view family, std::string_view style, bool bold, bool italic) {
    if (const FontFaceNameResolver resolver = installed_font_face_name_resolver.load(std::memory_order_acquire)) {
        // An empty name counts as no answer, so that it is not stored for the run.
        if (std::optional<std::string> name = resolver(family, style, bold, italic); name && !name->empty()) {
            return *std::move(name);
        }
    }
    // The fallback uses the family alone; style, bold and italic do not affect the name here.
    return family_name_for_photoshop_fallback(family);
}

}  // namespace velmor::psd
