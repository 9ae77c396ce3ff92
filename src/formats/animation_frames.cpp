/*
 * Turns a layer list into animation frames by reading layer names, and parses and writes the delay
 * tokens in them. Both the search for frames and the building of a frame's stack first split the
 * list into units of a base layer with its clipped layers, so a clipped layer stays with its base.
 * The search yields pointers into the caller's tree, and the stack builder recognises frames by
 * those addresses. It must therefore be given the same, unchanged tree, not a copy.
 */
#include "formats/animation_frames.h"

#include <algorithm>
#include <charconv>

namespace velmor::animation {
namespace {

// The cap also bounds the running sum in parse_token, so a digit string of any length cannot
// overflow.
constexpr std::uint64_t kMaxDelayMs = 16777215;

// A base layer and the clipped layers above it: indices [begin, end).
struct Unit {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }

std::string_view trim_trailing(std::string_view text) noexcept {
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view trim_leading(std::string_view text) noexcept {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The name without trailing blanks must already end with the token; none
// when it is malformed.
std::optional<std::uint32_t> parse_token(std::string_view rest) noexcept {
    if (rest.empty() || rest.back() != 's') {
        return std::nullopt;
    }
    const std::size_t blank = rest.find_last_of(" \t");
    // Just the part after the last blank is read, so "Walk 1.5s" leaves "1.5" once the final
    // letter is cut. A name with no blank is read whole, which makes "2s" a token too.
    std::string_view number = blank == std::string_view::npos ? rest : rest.substr(blank + 1);
    number.remove_suffix(1);
    if (number.empty()) {
        return std::nullopt;
    }
    const std::size_t dot = number.find('.');
    const std::string_view whole = number.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : number.substr(dot + 1);
    // Either side of the full stop may be empty, as in ".5s" or "5.s", but not both.
    if (dot != std::string_view::npos && whole.empty() && fraction.empty()) {
        return std::nullopt;
    }
    std::uint64_t seconds = 0;
    for (const char c : whole) {
        if (!is_digit(c)) {
            return std::nullopt;
        }
        // Capped after every digit, so the next multiplication by ten starts from a small number.
        seconds = std::min<std::uint64_t>(seconds * 10 + static_cast<std::uint64_t>(c - '0'), kMaxDelayMs);
    }
    std::uint64_t milliseconds = 0;
    static constexpr std::uint64_t kPlace[3] = {100, 10, 1};
    for (std::size_t i = 0; i < fraction.size(); ++i) {
        const char c = fraction[i];
        if (!is_digit(c)) {  // a second full stop lands here too
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Three places are kept and the fourth rounds: "0.0625s" gives 62 + 1 = 63, and "0.9996s"
        // carries to 1000. Later digits do not count but must still be digits.
        if (i < 3) {
            milliseconds += digit * kPlace[i];
        } else if (i == 3 && digit >= 5) {
            milliseconds += 1;
        }
    }
    return static_cast<std::uint32_t>(std::min(seconds * 1000 + milliseconds, kMaxDelayMs));
}

bool is_group(const Layer& layer) noexcept { return layer.kind() == LayerKind::group; }

// A group opens its own unit even when marked clipped, and so does a clipped layer with nothing
// below it. A base, a clipped layer and another base give [0, 2) and [2, 3).
std::vector<Unit> clip_units(const std::vector<Layer>& layers) {
    std::vector<Unit> units;
    for (std::uint64_t i = 0; i < layers.size(); ++i) {
        const Layer& layer = layers[static_cast<std::size_t>(i)];
        if (units.empty() || !layer.clipped() || is_group(layer)) {
            units.push_back({i, i + 1});
        } else {
            units.back().end = i + 1;
        }
    }
    return units;
}

// Runs through the units backwards because lists are bottom first and frames are wanted top first.
// The path works as a stack of the shared groups entered so far, and each frame takes a copy. A
// hidden base removes its whole unit, including the contents of a group, unless hidden layers are
// asked for.
void collect_frames(const std::vector<Layer>& layers, bool include_hidden, std::vector<const Layer*>& path,
                    std::vector<AnimationFrameRef>& out) {
    const std::vector<Unit> units = clip_units(layers);
    for (auto unit = units.rbegin(); unit != units.rend(); ++unit) {
        const Layer& base = layers[static_cast<std::size_t>(unit->begin)];
        if (!include_hidden && !base.visible()) {
            continue;
        }
        const bool shared = is_shared_layer_name(base.name());
        if (shared && is_group(base)) {
            path.push_back(&base);
            collect_frames(base.children(), include_hidden, path, out);
            path.pop_back();
        } else if (!shared) {
            // A group without a shared name is one frame as a whole and is not searched. A shared
            // layer that is no group yields no frame.
            out.push_back({&base, path});
        }
    }
}

// Builds the stack by copying what belongs to the given frames and leaving out the rest. Frames
// and their enclosing groups are kept even when hidden, while other layers need a shared name and
// must be visible.
std::vector<Layer> frame_layers(const std::vector<Layer>& layers, std::span<const AnimationFrameRef> frames) {
    const auto is_frame_layer = [&](const Layer* layer) {
        return std::any_of(frames.begin(), frames.end(),
                           [&](const AnimationFrameRef& frame) { return frame.layer == layer; });
    };
    const auto is_enclosing_group = [&](const Layer* layer) {
        return std::any_of(frames.begin(), frames.end(), [&](const AnimationFrameRef& frame) {
            return std::find(frame.shared_groups.begin(), frame.shared_groups.end(), layer) !=
                   frame.shared_groups.end();
        });
    };

    std::vector<Layer> result;
    for (const Unit& unit : clip_units(layers)) {
        const Layer& base = layers[static_cast<std::size_t>(unit.begin)];
        bool keep = false;
        if (is_frame_layer(&base)) {
            result.push_back(base);
            result.back().set_visible(true);
            keep = true;
        } else if (is_enclosing_group(&base)) {
            Layer copy = base;
            copy.set_visible(true);
            // Recurses into the original's children, not the copy's, because the frames are
            // matched by address.
            copy.children() = frame_layers(base.children(), frames);
            result.push_back(std::move(copy));
            keep = true;
        } else if (base.visible() && is_shared_layer_name(base.name())) {
            if (is_group(base)) {
                std::vector<Layer> children = frame_layers(base.children(), frames);
                // A shared group with nothing left in it is dropped together with its clipped
                // layers.
                if (!children.empty()) {
                    Layer copy = base;
                    copy.children() = std::move(children);
                    result.push_back(std::move(copy));
                    keep = true;
                }
            } else {
                result.push_back(base);
                keep = true;
            }
        }
        if (keep) {
            // Clipped layers follow their base with their own visibility unchanged. Kept without
            // it, they would clip to whatever lies below.
            for (std::uint64_t i = unit.begin + 1; i < unit.end; ++i) {
                result.push_back(layers[static_cast<std::size_t>(i)]);
            }
        }
    }
    return result;
}

}  // namespace

bool is_shared_layer_name(std::string_view name) noexcept {
    std::string_view rest = trim_trailing(name);
    // The token is cut off before the comparison: "All 2s" leaves "All". A name that is nothing
    // but a token, such as "2s", has no name part and is not shared.
    if (parse_token(rest)) {
        const std::size_t blank = rest.find_last_of(" \t");
        if (blank == std::string_view::npos) {
            return false;
        }
        rest = rest.substr(0, blank);
    }
    rest = trim_leading(trim_trailing(rest));
    if (rest.size() != 3) {
        return false;
    }
    // Folds ASCII letters by hand, so the result does not depend on the locale.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(rest[0]) == 'a' && lower(rest[1]) == 'l' && lower(rest[2]) == 'l';
}

std::vector<AnimationFrameRef> animation_frames(const std::vector<Layer>& layers, bool include_hidden) {
    std::vector<AnimationFrameRef> frames;
    std::vector<const Layer*> path;
    collect_frames(layers, include_hidden, path, frames);
    return frames;
}

std::vector<Layer> animation_frame_stack(const std::vector<Layer>& layers, const AnimationFrameRef& frame) {
    return frame_layers(layers, std::span<const AnimationFrameRef>(&frame, 1));
}

std::vector<Layer> animation_frame_stack(const std::vector<Layer>& layers,
                                         std::span<const AnimationFrameRef> frames) {
    return frame_layers(layers, frames);
}

std::optional<std::uint32_t> parse_layer_name_delay_ms(std::string_view name) noexcept {
    return parse_token(trim_trailing(name));
}

// Writes the remainder as three digits and strips trailing zeros: 1050 gives "1", then "050" cut
// to "05", so "1.05s". The stripping loop ends because the remainder is not zero there.
std::string format_delay_seconds_token(std::uint32_t milliseconds) {
    char buffer[16];
    const auto whole = std::to_chars(buffer, buffer + sizeof buffer, milliseconds / 1000);
    std::string token(buffer, whole.ptr);
    std::uint32_t remainder = milliseconds % 1000;
    if (remainder != 0) {
        char digits[3] = {static_cast<char>('0' + remainder / 100), static_cast<char>('0' + remainder / 10 % 10),
                          static_cast<char>('0' + remainder % 10)};
        std::size_t length = 3;
        while (digits[length - 1] == '0') {
            --length;
        }
        token.push_back('.');
        token.append(digits, length);
    }
    token.push_back('s');
    return token;
}

}  // namespace velmor::animation
