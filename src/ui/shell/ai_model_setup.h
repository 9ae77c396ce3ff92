#pragma once

// The model setup every model feature runs first: the downloaded-model
// folder and the High Quality switch, the interface language as the
// recognition model's default, the recognition model engine in the registry,
// and the shipped model folder once one exists. Runs any number of times.
// GUI thread.

namespace velmor::ui {

void configure_automatic_selection_models();

}  // namespace velmor::ui
