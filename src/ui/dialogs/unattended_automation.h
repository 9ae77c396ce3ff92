#pragma once

// Whether the window a dialog or a page belongs to runs an agent's or a
// script's work unattended, asked from below the window: the window
// implements the interface, and the kit finds it up a widget's parents.
// GUI thread only.

class QObject;

namespace velmor::ui {

class UnattendedAutomation {
public:
    // Whether prompts and confirmations skip themselves.
    [[nodiscard]] virtual bool unattended_automation() const = 0;

protected:
    UnattendedAutomation() = default;
    UnattendedAutomation(const UnattendedAutomation&) = default;
    UnattendedAutomation& operator=(const UnattendedAutomation&) = default;
    ~UnattendedAutomation() = default;
};

// The nearest of the object and its ancestors that implements the interface;
// null when none does (a dialog that belongs to no window).
[[nodiscard]] const UnattendedAutomation* unattended_automation_of(const QObject* object);

}  // namespace velmor::ui
