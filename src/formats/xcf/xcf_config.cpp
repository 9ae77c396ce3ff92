// The S-expression reader of GIMP's filter settings and text parasites, and
// the flat (key value) forms of filter settings.

#include "formats/xcf/xcf_document_p.h"

namespace velmor::xcf::detail {

namespace sexpr {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\0'; }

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
    const std::size_t start = pos;
    while (pos < text.size() && !ends_atom(text[pos])) {
        ++pos;
    }
    node.text = std::string(text.substr(start, pos - start));
    return node;
}

}  // namespace sexpr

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

}  // namespace velmor::xcf::detail
