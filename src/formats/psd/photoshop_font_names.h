#pragma once

// Photoshop documents name fonts by PostScript name; text layers here name
// them by family and style. This maps between the two: through resolvers
// that the editor's font database installs at start-up, and, where none is
// installed or it answers nothing, through guesses from the names alone.
// The key and guess functions are pure. The hooks are set once at start-up
// and then only read, from whichever thread reads or writes a document.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::psd {

// The font a Photoshop font name stands for.
struct ResolvedPhotoshopFont {
    std::string family;  // as the installed fonts know it
    std::string style;   // empty when no resolver supplies one
    bool bold = false;
    bool italic = false;

    friend bool operator==(const ResolvedPhotoshopFont&, const ResolvedPhotoshopFont&) = default;
};

// PostScript name → installed font, or nothing.
using PhotoshopFontResolver = std::optional<ResolvedPhotoshopFont> (*)(std::string_view name);
// Family, style, bold, italic → the PostScript name of the face that draws them, or nothing.
using FontFaceNameResolver = std::optional<std::string> (*)(std::string_view family, std::string_view style,
                                                            bool bold, bool italic);

// Installs the process-wide resolvers, replacing earlier ones; null removes one.
void set_photoshop_font_resolver(PhotoshopFontResolver resolver) noexcept;
void set_font_face_name_resolver(FontFaceNameResolver resolver) noexcept;

// The installed resolver's answer, else the guess from the name.
[[nodiscard]] ResolvedPhotoshopFont resolve_photoshop_font_name(std::string_view name);
// Strips style suffixes ("-BoldItalicMT", "-It", ...) again and again, then
// "-Roman", "MT" and "PS", and humanizes the rest; "Arial" for an empty name.
[[nodiscard]] ResolvedPhotoshopFont heuristic_resolved_photoshop_font(std::string_view name);
// "ArialMT" gives "Arial MT", "Arial-BoldMT" "Arial Bold MT"; a name with a
// space comes back unchanged.
[[nodiscard]] std::string humanized_postscript_font_name(std::string_view name);
// Equal ignoring ASCII case, or by compact key, or by compact key with its
// first inner "bt" moved to the end.
[[nodiscard]] bool photoshop_font_names_match(std::string_view a, std::string_view b);

// The platform's own font lookups; this platform has none, so they answer nothing.
[[nodiscard]] std::optional<ResolvedPhotoshopFont> installed_font_for_name(std::string_view name);
[[nodiscard]] std::vector<std::string> installed_font_family_names(std::string_view name);

// ASCII letters folded, ASCII letters, digits and bytes from 0x80 kept:
// "Sample Serif-Bold" and "SampleSerif Bold" give "sampleserifbold".
[[nodiscard]] std::string compact_font_key(std::string_view name);
// The key with its first "bt" moved to the end ("samplebtbook" gives "samplebookbt").
[[nodiscard]] std::string compact_font_key_with_bt_suffix(std::string key);
// The family without trailing spaces and a trailing " [Foundry]"; "Arial"
// when nothing is left.
[[nodiscard]] std::string family_name_for_photoshop_fallback(std::string_view family);
// The font name a type block stores for a run: the installed face-name
// resolver's non-empty answer, else the fallback family name.
[[nodiscard]] std::string photoshop_font_name_for_run(std::string_view family, std::string_view style, bool bold,
                                                      bool italic);

}  // namespace velmor::psd
