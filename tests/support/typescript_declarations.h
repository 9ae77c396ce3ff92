#pragma once

// A small reader of the TypeScript declarations the control kit ships: the
// members of each interface (methods and properties, with the doc comment
// before each), enough to compare the declarations with the live script
// objects. Inline object types of a member ("brushes: { ... }") become
// interfaces of their own named "Parent.member". Type aliases and generics
// are skipped, not understood.

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::test {

struct DeclaredMember {
    std::string name;
    bool method = false;
    bool optional = false;
    std::string doc;  // the doc comment before the member, without its markers
};

struct DeclaredInterface {
    std::string name;
    std::vector<std::string> bases;  // as written after "extends", generics cut off
    std::vector<DeclaredMember> members;
};

namespace typescript_detail {

inline bool identifier_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
}

// The doc comment text between "/**" and "*/": leading stars and spaces of
// each line dropped, lines joined by one space.
inline std::string doc_text(std::string_view body) {
    std::string text;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('\n', start);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        std::string_view line = body.substr(start, end - start);
        while (!line.empty() && (line.front() == ' ' || line.front() == '*' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        if (!line.empty()) {
            if (!text.empty()) {
                text += ' ';
            }
            text += line;
        }
        start = end + 1;
    }
    return text;
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::map<std::string, DeclaredInterface> read() {
        while (skip_space_and_comments(), pos_ < text_.size()) {
            const std::string word = identifier();
            if (word == "interface") {
                skip_space_and_comments();
                DeclaredInterface declared;
                declared.name = identifier();
                skip_space_and_comments();
                if (identifier_ahead("extends")) {
                    identifier();
                    read_bases(declared.bases);
                }
                skip_space_and_comments();
                if (pos_ < text_.size() && text_[pos_] == '{') {
                    ++pos_;
                    read_body(declared);
                }
                interfaces_[declared.name] = std::move(declared);
            } else if (word.empty()) {
                // A stray bracket or sign: step over it.
                const std::size_t before = pos_;
                skip_balanced_until(';');
                if (pos_ == before) {
                    ++pos_;
                }
            } else {
                // type aliases, declare const / function: to the end of the statement
                skip_balanced_until(';');
            }
            pending_doc_.clear();
        }
        return std::move(interfaces_);
    }

private:
    bool identifier_ahead(std::string_view word) const {
        return text_.substr(pos_, word.size()) == word &&
               (pos_ + word.size() >= text_.size() || !identifier_char(text_[pos_ + word.size()]));
    }

    std::string identifier() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && identifier_char(text_[pos_])) {
            ++pos_;
        }
        return std::string(text_.substr(start, pos_ - start));
    }

    void skip_string() {
        const char quote = text_[pos_++];
        while (pos_ < text_.size() && text_[pos_] != quote) {
            pos_ += text_[pos_] == '\\' ? 2 : 1;
        }
        ++pos_;
    }

    // Spaces and comments; a doc comment is kept as the pending one.
    void skip_space_and_comments() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (std::isspace(static_cast<unsigned char>(c)) != 0) {
                ++pos_;
            } else if (text_.substr(pos_, 2) == "//") {
                const std::size_t end = text_.find('\n', pos_);
                pos_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (text_.substr(pos_, 2) == "/*") {
                const std::size_t end = text_.find("*/", pos_ + 2);
                const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
                if (text_.substr(pos_, 3) == "/**") {
                    pending_doc_ = doc_text(text_.substr(pos_ + 3, stop - pos_ - 3));
                }
                pos_ = end == std::string_view::npos ? text_.size() : end + 2;
            } else {
                return;
            }
        }
    }

    // Past the terminator at nesting depth 0, or past a closing bracket that
    // ends the enclosing level (left unread).
    void skip_balanced_until(char terminator) {
        int depth = 0;
        while (skip_space_and_comments(), pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '"' || c == '\'' || c == '`') {
                skip_string();
                continue;
            }
            if (c == '{' || c == '(' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ')' || c == ']') {
                if (depth == 0) {
                    return;
                }
                --depth;
            } else if (depth == 0 && c == terminator) {
                ++pos_;
                return;
            }
            ++pos_;
        }
    }

    void read_bases(std::vector<std::string>& bases) {
        while (skip_space_and_comments(), pos_ < text_.size() && text_[pos_] != '{') {
            const std::string base = identifier();
            if (!base.empty()) {
                bases.push_back(base);
            }
            // Generic arguments and commas.
            int angle = 0;
            while (pos_ < text_.size() && text_[pos_] != '{' && (angle > 0 || !identifier_char(text_[pos_]))) {
                if (text_[pos_] == '<') {
                    ++angle;
                } else if (text_[pos_] == '>') {
                    --angle;
                } else if (text_[pos_] == '"') {
                    skip_string();
                    continue;
                }
                ++pos_;
            }
        }
    }

    // Members up to the closing brace, which is consumed.
    void read_body(DeclaredInterface& declared) {
        pending_doc_.clear();
        while (skip_space_and_comments(), pos_ < text_.size()) {
            if (text_[pos_] == '}') {
                ++pos_;
                return;
            }
            if (text_[pos_] == ';' || text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            DeclaredMember member;
            member.doc = std::move(pending_doc_);
            pending_doc_.clear();
            std::string name = identifier();
            skip_space_and_comments();
            if (name == "readonly" && pos_ < text_.size() && identifier_char(text_[pos_])) {
                name = identifier();
                skip_space_and_comments();
            }
            if (name.empty()) {
                // An index signature or a call signature: not a member.
                const std::size_t before = pos_;
                skip_balanced_until(';');
                if (pos_ == before) {
                    ++pos_;
                }
                continue;
            }
            member.name = name;
            if (pos_ < text_.size() && text_[pos_] == '?') {
                member.optional = true;
                ++pos_;
                skip_space_and_comments();
            }
            if (pos_ < text_.size() && (text_[pos_] == '(' || text_[pos_] == '<')) {
                member.method = true;
                skip_balanced_until(';');
            } else if (pos_ < text_.size() && text_[pos_] == ':') {
                ++pos_;
                skip_space_and_comments();
                if (pos_ < text_.size() && text_[pos_] == '{') {
                    // An inline object type: its members form "Parent.member".
                    ++pos_;
                    DeclaredInterface nested;
                    nested.name = declared.name + "." + member.name;
                    read_body(nested);
                    interfaces_[nested.name] = std::move(nested);
                }
                skip_balanced_until(';');
            } else {
                skip_balanced_until(';');
            }
            declared.members.push_back(std::move(member));
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string pending_doc_;
    std::map<std::string, DeclaredInterface> interfaces_;
};

}  // namespace typescript_detail

// Every interface of the declarations by name.
inline std::map<std::string, DeclaredInterface> read_typescript_interfaces(std::string_view text) {
    return typescript_detail::Reader(text).read();
}

// The members of an interface and of the interfaces it extends that the
// declarations hold, by name.
inline std::map<std::string, DeclaredMember> declared_members(const std::map<std::string, DeclaredInterface>& all,
                                                              const std::string& name) {
    std::map<std::string, DeclaredMember> members;
    const auto found = all.find(name);
    if (found == all.end()) {
        return members;
    }
    for (const std::string& base : found->second.bases) {
        members.merge(declared_members(all, base));
    }
    for (const DeclaredMember& member : found->second.members) {
        members[member.name] = member;
    }
    return members;
}

// What differs between the live members of an object and its declaration:
// members found but not declared, and declared but not found.
struct DeclarationDifferences {
    std::set<std::string> undeclared;
    std::set<std::string> missing;
};

inline DeclarationDifferences declaration_differences(const std::map<std::string, DeclaredInterface>& all,
                                                      const std::string& name, const std::set<std::string>& live) {
    DeclarationDifferences differences;
    const std::map<std::string, DeclaredMember> declared = declared_members(all, name);
    for (const std::string& member : live) {
        if (declared.count(member) == 0) {
            differences.undeclared.insert(member);
        }
    }
    for (const auto& [member, unused] : declared) {
        if (live.count(member) == 0) {
            differences.missing.insert(member);
        }
    }
    return differences;
}

inline std::string joined_names(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text.empty() ? "(none)" : text;
}

}  // namespace velmor::test
