// The S-expression reader of GIMP's filter settings and text parasites, and
// the flat (key value) forms of filter settings.

#include "formats/xcf/xcf_document_p.h"

#include "core/model/sample_access.h"

#include <charconv>
#include <cmath>
#include <map>

namespace velmor::xcf::detail {

namespace sexpr {

namespace {

// Reads two small text notations into data the importer can use. Parser turns parenthesised lists,
// quoted strings and bare words into Node trees, which parse_config_forms flattens to key and
// value pairs and parse_curves_config searches for sample tables. parse_point_graph has its own
// tokeniser: GraphReader compiles a chain of operations into numbered steps, and the returned
// function replays them on a pixel. Parser throws ImportError on bad syntax, and the two functions
// built on it catch that and hand back an empty result.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\0'; }

// '#' and ';' are absent here, so they start a comment just where a value could begin: a;b is a
// single word.
bool ends_atom(char c) { return is_blank(c) || c == '(' || c == ')' || c == '"'; }

}  // namespace

void Parser::skip_blanks() {
    while (pos < text.size()) {
        const char c = text[pos];
        if (is_blank(c)) {
            ++pos;
        } else if (c == '#' || c == ';') {
            while (pos < text.size() && text[pos] != '\n') {
                ++pos;
            }
        } else {
            return;
        }
    }
}

std::vector<Node> Parser::parse_all() {
    std::vector<Node> nodes;
    skip_blanks();
    // Blanks are skipped before the test, as parse() throws when it finds nothing but blanks. The
    // limit counts top-level nodes: 10000 pass and one more is refused.
    while (pos < text.size()) {
        nodes.push_back(parse(0));
        if (nodes.size() > 10000) {
            throw ImportError("the text parasite is too long");
        }
        skip_blanks();
    }
    return nodes;
}

Node Parser::parse(int depth) {
    if (depth > 32) {
        throw ImportError("the text parasite nests too deeply");
    }
    skip_blanks();
    if (pos >= text.size()) {
        throw ImportError("the text parasite ends early");
    }
    Node node;
    const char first = text[pos];
    if (first == ')') {
        throw ImportError("the text parasite has a stray character");
    }
    if (first == '(') {
        ++pos;
        node.is_list = true;
        while (true) {
            skip_blanks();
            if (pos >= text.size()) {
                throw ImportError("the text parasite ends inside a list");
            }
            if (text[pos] == ')') {
                ++pos;
                return node;
            }
            node.children.push_back(parse(depth + 1));
        }
    }
    if (first == '"') {
        ++pos;
        node.is_string = true;
        while (true) {
            if (pos >= text.size()) {
                throw ImportError("the text parasite ends inside a string");
            }
            const char c = text[pos++];
            if (c == '"') {
                return node;
            }
            if (c != '\\') {
                node.text.push_back(c);
                continue;
            }
            if (pos >= text.size()) {
                throw ImportError("the text parasite ends inside an escape");
            }
            const char e = text[pos++];
            switch (e) {
                case 'b':
                    node.text.push_back('\b');
                    break;
                case 'f':
                    node.text.push_back('\f');
                    break;
                case 'n':
                    node.text.push_back('\n');
                    break;
                case 'r':
                    node.text.push_back('\r');
                    break;
                case 't':
                    node.text.push_back('\t');
                    break;
                case 'v':
                    node.text.push_back('\v');
                    break;
                default:
                    // Up to three octal digits: \101 builds 1, 8, 65 and yields 'A'. Values above
                    // 255 wrap, so \777 gives byte 255.
                    if (e >= '0' && e <= '7') {
                        unsigned value = static_cast<unsigned>(e - '0');
                        for (int k = 0; k < 2 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7'; ++k) {
                            value = value * 8 + static_cast<unsigned>(text[pos++] - '0');
                        }
                        node.text.push_back(static_cast<char>(value % 256));
                    } else {
                        node.text.push_back(e);
                    }
            }
        }
    }
    // Blanks, parentheses and quotes are dealt with above, so a word has at least one character
    // and parse_all() moves forward.
    const std::size_t start = pos;
    while (pos < text.size() && !ends_atom(text[pos])) {
        ++pos;
    }
    node.text = std::string(text.substr(start, pos - start));
    return node;
}

}  // namespace sexpr

// (radius 3 4) becomes radius and 3; further children are ignored. Order and repeated keys are
// kept. One syntax error drops every form, so the result is the same as for text without forms.
std::vector<std::pair<std::string, std::string>> parse_config_forms(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> forms;
    try {
        sexpr::Parser parser{text, 0};
        for (const sexpr::Node& node : parser.parse_all()) {
            if (!node.is_list || node.children.empty() || node.children[0].is_list) {
                continue;
            }
            std::string value;
            if (node.children.size() > 1 && !node.children[1].is_list) {
                value = node.children[1].text;
            }
            forms.emplace_back(node.children[0].text, std::move(value));
        }
    } catch (const ImportError& error) {
        trace("filter config: " + std::string(error.what()));
        return {};
    }
    return forms;
}

namespace {

// The samples list: "samples", a count N written plainly and N values in 0..1.
std::optional<std::vector<float>> curve_samples(const sexpr::Node& list) {
    const std::size_t n = list.children.size();
    if (n < 4 || n > 65538 || list.children[1].is_list) {
        return std::nullopt;
    }
    const std::string& count = list.children[1].text;
    // Compared as text, so 08 or 8.0 is refused where 8 is expected.
    if (count != std::to_string(n - 2)) {
        return std::nullopt;
    }
    std::vector<float> samples;
    samples.reserve(n - 2);
    for (std::size_t i = 2; i < n; ++i) {
        const sexpr::Node& item = list.children[i];
        float value = 0.0f;
        const char* begin = item.text.data();
        const char* end = begin + item.text.size();
        const auto result = std::from_chars(begin, end, value);
        // The end test refuses trailing characters as in 0.5x, and the negated comparison refuses
        // a NaN, which value < 0.0f would let through.
        if (item.is_list || item.text.empty() || result.ec != std::errc{} || result.ptr != end || !(value >= 0.0f) ||
            value > 1.0f) {
            return std::nullopt;
        }
        samples.push_back(value);
    }
    return samples;
}

}  // namespace

// Forms are read in order and depend on it: a channel form picks the target for a curve form that
// follows. Unknown keys are skipped, but a bad trc or curve form refuses the whole text.
std::optional<CurvesConfig> parse_curves_config(std::string_view text) {
    if (text.empty() || text.size() > 1048576) {
        return std::nullopt;
    }
    std::vector<sexpr::Node> nodes;
    try {
        sexpr::Parser parser{text, 0};
        nodes = parser.parse_all();
    } catch (const ImportError&) {
        return std::nullopt;
    }
    // The position here is the index into config.curves, so the order matters.
    static constexpr std::string_view kChannels[] = {"value", "red", "green", "blue", "alpha"};
    CurvesConfig config;
    int channel = -1;
    bool any = false;
    for (const sexpr::Node& node : nodes) {
        if (!node.is_list || node.children.size() < 2) {
            continue;
        }
        const std::string& key = node.children[0].text;
        if (key == "trc") {
            const std::string& value = node.children[1].text;
            if (value != "linear" && value != "perceptual" && value != "non-linear") {
                return std::nullopt;
            }
            config.linear = value == "linear";
        } else if (key == "channel") {
            // Cleared first, so that a curve after an unknown channel name is refused and not
            // stored under the previous channel.
            channel = -1;
            for (int i = 0; i < 5; ++i) {
                if (node.children[1].text == kChannels[i]) {
                    channel = i;
                }
            }
        } else if (key == "curve") {
            // A stored table has at least two samples, so an empty one means not set yet; a second
            // curve for the same channel is refused.
            if (channel < 0 || !config.curves[static_cast<std::size_t>(channel)].empty()) {
                return std::nullopt;
            }
            const sexpr::Node* samples = nullptr;
            for (std::size_t i = 1; i < node.children.size() && samples == nullptr; ++i) {
                const sexpr::Node& item = node.children[i];
                if (item.is_list && !item.children.empty() && item.children[0].text == "samples") {
                    samples = &item;
                }
            }
            if (samples == nullptr) {
                return std::nullopt;
            }
            std::optional<std::vector<float>> table = curve_samples(*samples);
            if (!table) {
                return std::nullopt;
            }
            config.curves[static_cast<std::size_t>(channel)] = std::move(*table);
            any = true;
        }
    }
    if (!any) {
        return std::nullopt;
    }
    return config;
}

namespace {

// input and aux are slot numbers: slot 0 is the incoming pixel and step i writes slot i + 1. aux
// has a meaning for op 2 alone.
struct GraphStep {
    std::int32_t op = 0;  // 0 invert in linear light, 1 invert as stored, 2 source-over
    std::int32_t input = 0;
    std::int32_t aux = 0;
};

struct GraphReader {
    std::string_view rest;
    // Keys are views into the parsed text, which has to outlive the reader; steps hold numbers
    // alone, so the finished function does not depend on the text.
    std::map<std::string_view, int> names;
    std::vector<GraphStep> steps;

    static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool is_mark(char c) { return c == '=' || c == '[' || c == ']'; }

    // A mark is a token by itself, so id=x gives id, = and x without blanks between them.
    std::optional<std::string_view> token() {
        std::size_t at = 0;
        while (at < rest.size() && is_blank(rest[at])) {
            ++at;
        }
        rest.remove_prefix(at);
        if (rest.empty()) {
            return std::nullopt;
        }
        std::size_t length = 1;
        if (!is_mark(rest[0])) {
            while (length < rest.size() && !is_blank(rest[length]) && !is_mark(rest[length])) {
                ++length;
            }
        }
        const std::string_view out = rest.substr(0, length);
        rest.remove_prefix(length);
        return out;
    }

    bool expect(std::string_view wanted) {
        const std::optional<std::string_view> t = token();
        return t && *t == wanted;
    }

    bool add(std::int32_t op, int& current, int aux) {
        // A negative current means there is no pixel to work on yet. Thirty-one results and the
        // incoming pixel fill the 32 slots of the finished function.
        if (current < 0 || steps.size() >= 31) {
            return false;
        }
        steps.push_back({op, current, aux});
        current = static_cast<int>(steps.size());
        return true;
    }

    // The current slot at the chain's end, or none when the graph is refused.
    std::optional<int> chain(int current, int depth) {
        if (depth > 8) {
            return std::nullopt;
        }
        while (true) {
            std::optional<std::string_view> t = token();
            if (!t) {
                // The end of the text closes the outermost chain and ']' closes a nested one;
                // either in the other's place refuses the graph.
                return depth == 0 ? std::optional<int>(current) : std::nullopt;
            }
            if (*t == "]") {
                return depth == 0 ? std::nullopt : std::optional<int>(current);
            }
            if (*t == "id" || *t == "ref") {
                const bool bind = *t == "id";
                if (!expect("=")) {
                    return std::nullopt;
                }
                const std::optional<std::string_view> name = token();
                if (!name) {
                    return std::nullopt;
                }
                // id names the current slot and ref makes a named slot current, so a name has to
                // be bound earlier in the text. Binding it twice is refused.
                if (bind) {
                    if (current < 0 || !names.emplace(*name, current).second) {
                        return std::nullopt;
                    }
                } else {
                    const auto found = names.find(*name);
                    if (found == names.end()) {
                        return std::nullopt;
                    }
                    current = found->second;
                }
                continue;
            }
            std::string_view op = *t;
            if (op.size() >= 5 && op.starts_with("gegl:")) {
                op.remove_prefix(5);
            }
            if (op == "invert-linear" || op == "invert-gamma") {
                if (!add(op == "invert-linear" ? 0 : 1, current, 0)) {
                    return std::nullopt;
                }
            } else if (op == "svg:src-over" || op == "over") {
                // For id=a invert-linear over aux=[ ref=a ], the name a is slot 0, the inversion
                // writes slot 1 and the nested chain returns 0. The step added is {2, 1, 0}: the
                // incoming pixel over its inversion, in slot 2.
                if (!expect("aux") || !expect("=") || !expect("[")) {
                    return std::nullopt;
                }
                const std::optional<int> aux = chain(-1, depth + 1);
                if (!aux || !add(2, current, *aux)) {
                    return std::nullopt;
                }
            } else {
                return std::nullopt;
            }
        }
    }
};

}  // namespace

std::optional<PointFunction> parse_point_graph(std::string_view text) {
    if (text.empty() || text.size() > 4096) {
        return std::nullopt;
    }
    GraphReader reader{text, {}, {}};
    const std::optional<int> result = reader.chain(0, 0);
    if (!result || *result < 0 || !reader.rest.empty() || reader.steps.empty()) {
        return std::nullopt;
    }
    // Works on four floats, colour as stored and then alpha, and keeps the colours in linear light
    // between steps. The slots are local, so calls share nothing that changes.
    return PointFunction([steps = std::move(reader.steps), slot = *result](float* pixel) {
        std::array<std::array<double, 4>, 32> slots{};
        slots[0] = {srgb_decode(pixel[0]), srgb_decode(pixel[1]), srgb_decode(pixel[2]), pixel[3]};
        for (std::size_t i = 0; i < steps.size(); ++i) {
            // input is at most i, so in and out are different slots and in stays intact while out
            // is written.
            const std::array<double, 4>& in = slots[static_cast<std::size_t>(steps[i].input)];
            std::array<double, 4>& out = slots[i + 1];
            if (steps[i].op == 0) {
                out = {1.0 - in[0], 1.0 - in[1], 1.0 - in[2], in[3]};
            } else if (steps[i].op == 1) {
                for (int c = 0; c < 3; ++c) {
                    // Inverts the stored value: 0.5 stays 0.5 here, whereas op 0 turns a stored
                    // 0.5 into about 0.9.
                    out[c] = srgb_decode(1.0 - srgb_encode(in[c]));
                }
                out[3] = in[3];
            } else {
                const std::array<double, 4>& over = slots[static_cast<std::size_t>(steps[i].aux)];
                // Colours are not premultiplied, hence the division. With both alphas at 0.5,
                // alpha is 0.75, and white over black gives 0.5 / 0.75, about 0.67. An alpha of 0
                // keeps the zeros set below and avoids dividing by it.
                const double alpha = over[3] + (1.0 - over[3]) * in[3];
                out = {0.0, 0.0, 0.0, 0.0};
                if (alpha > 0.0) {
                    for (int c = 0; c < 3; ++c) {
                        out[c] = (over[c] * over[3] + in[c] * (1.0 - over[3]) * in[3]) / alpha;
                    }
                    out[3] = alpha;
                }
            }
        }
        // The slot where the chain ended, which is not the last step's if a ref to an earlier slot
        // came after it.
        const std::array<double, 4>& last = slots[static_cast<std::size_t>(slot)];
        for (int c = 0; c < 3; ++c) {
            pixel[c] = static_cast<float>(srgb_encode(last[c]));
        }
        pixel[3] = static_cast<float>(last[3]);
    });
}

}  // namespace velmor::xcf::detail
