#pragma once

// Checked reading of the arguments and options that scripts pass to members,
// and the refusal texts the members share. Every refusal names the member,
// the argument and what it takes, and shows what the script gave as a script
// writes it ("a", NaN, undefined), never an address or a C++ type. GUI
// thread only.

#include <initializer_list>
#include <optional>
#include <utility>

#include <QColor>
#include <QJSValue>
#include <QString>
#include <QStringList>

namespace velmor::ui {

class ScriptEngineHost;

// A value as a message shows it: text in double quotes (cut after 40
// characters), numbers as JavaScript writes them, undefined, null, true,
// false, and "an array", "a function" or "an object" for the rest.
[[nodiscard]] QString script_value_shown(const QJSValue& value);

// The words for a list of choices: "a", "a or b", "a, b or c", each quoted.
[[nodiscard]] QString script_choice_list(const QStringList& choices);

// "%1: unknown option %2; it takes %3." with the allowed keys as a choice list.
[[nodiscard]] QString script_unknown_option_message(const QString& member, const QString& key,
                                                    const QStringList& options);

// The reader of one member's arguments. Each reader raises its refusal
// through the host and answers none (false), so that the member returns at
// once with its neutral result.
class ScriptArguments {
public:
    ScriptArguments(ScriptEngineHost& host, QString member) : host_(host), member_(std::move(member)) {}

    // Raises "<member>: <argument> must be <takes>, not <shown value>.".
    void refuse(const QString& argument, const QString& takes, const QJSValue& given) const;
    // The same for a value the engine already made a number of.
    void refuse(const QString& argument, const QString& takes, double given) const;

    // A finite script number; text that reads as a number is refused like
    // any other non-number. `takes` says what the argument is ("a number of
    // document pixels").
    [[nodiscard]] std::optional<double> finite(const QString& argument, const QJSValue& value,
                                               const QString& takes) const;
    // Numbers the engine converted for number arguments, in order: false after
    // refusing the first that is not finite (NaN stands for a value that was
    // no number).
    [[nodiscard]] bool finite(std::initializer_list<std::pair<const char*, double>> values,
                              const QString& takes) const;
    // A script number without a fraction that an int holds; `takes` says
    // what it is ("a Smart Filter's index from 0").
    [[nodiscard]] std::optional<int> whole(const QString& argument, const QJSValue& value,
                                           const QString& takes) const;
    // A colour text read by parse_color ("Invalid color: ..." for text it
    // cannot read); a value that is no text is refused as an argument.
    [[nodiscard]] bool color(const QString& argument, const QJSValue& value, QColor& out) const;
    // True when `options` is undefined, null or an object whose own keys are
    // all among `keys`; refuses anything else, naming the first unknown key.
    [[nodiscard]] bool known_options(const QJSValue& options, const QStringList& keys) const;

private:
    ScriptEngineHost& host_;
    QString member_;
};

// "a number from 0 to 100", "a whole number from 1 to 30000".
[[nodiscard]] QString script_range_text(double min, double max, bool whole);

}  // namespace velmor::ui
