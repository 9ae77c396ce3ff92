#pragma once

// The environment a companion program starts with: how to reach this window
// through an attached connector, without the editor's secrets.

#include "ui/shell/companion_manifest.h"

#include <QProcessEnvironment>

namespace velmor::ui {

// Variables holding secrets the editor reads; a companion never inherits them.
[[nodiscard]] const QStringList& companion_withheld_variables();
[[nodiscard]] QProcessEnvironment companion_environment(const CompanionManifest& manifest);

}  // namespace velmor::ui
