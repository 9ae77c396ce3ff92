#pragma once

// The one memory budget that the undo histories of all sessions of a window
// share. Each session is measured on its own (SessionHistory::retained_bytes
// against its own document); while the sum is over the budget the oldest
// undo state of the history that keeps the most is dropped. Every history
// keeps its three newest undo states, and redo states are never dropped.
//
// Interface thread only.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace velmor::ui {

class DocumentSessionStore;
struct DocumentSession;

// Undo states a history keeps whatever the budget says.
inline constexpr std::size_t kHistoryBudgetKeptUndoStates = 3;

// The total retained bytes after enforcement, and whether `current` (may be
// null) lost a state. A total equal to the budget is within it; on equal
// figures the session earlier in store order loses a state first.
std::pair<std::uint64_t, bool> enforce_session_history_budget(DocumentSessionStore& store, std::uint64_t budget,
                                                              const DocumentSession* current);

}  // namespace velmor::ui
