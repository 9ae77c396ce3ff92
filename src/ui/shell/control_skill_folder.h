#pragma once

// The control skill folder: the documents and example scripts installed
// beside the application for agents, marked by its file "SKILL.md".

#include <QString>

namespace velmor::ui {

// Tries "ai/velmor-control", "../Resources/ai/velmor-control" and
// "../share/velmor/ai/velmor-control" below `application_folder`, in this
// order, and returns the first that holds "SKILL.md" as a cleaned absolute
// path; empty when none does.
[[nodiscard]] QString ai_control_skill_directory_from(const QString& application_folder);

// The same lookup from the running application's folder.
[[nodiscard]] QString ai_control_skill_directory();

}  // namespace velmor::ui
