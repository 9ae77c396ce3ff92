/*
 * Trims the undo histories of all sessions until their summed size fits one budget. Each session
 * is measured once, then each pass evicts one state from the largest history that may still shrink
 * and corrects the sum.
 */
#include "ui/session/history_memory_budget.h"

#include <vector>

#include "ui/session/document_session.h"

namespace velmor::ui {

std::pair<std::uint64_t, bool> enforce_session_history_budget(DocumentSessionStore& store, std::uint64_t budget,
                                                              const DocumentSession* current) {
    struct Measured {
        DocumentSession* session;
        std::uint64_t bytes;
    };
    std::vector<Measured> measured;
    measured.reserve(store.size());
    std::uint64_t total = 0;
    for (const auto& entry : store.sessions()) {
        const std::uint64_t bytes = entry->history.retained_bytes(entry->document);
        measured.push_back({entry.get(), bytes});
        total += bytes;
    }

    bool current_lost_state = false;
    while (total > budget) {
        Measured* largest = nullptr;
        // The strict comparison leaves a tie with the earlier session. If no history has more than
        // three undo states, nothing is picked and the loop ends over budget.
        for (Measured& candidate : measured) {
            if (candidate.session->history.undo_states.size() > kHistoryBudgetKeptUndoStates &&
                (largest == nullptr || candidate.bytes > largest->bytes)) {
                largest = &candidate;
            }
        }
        if (largest == nullptr) {
            break;
        }
        largest->session->history.evict_oldest_undo();
        const std::uint64_t bytes = largest->session->history.retained_bytes(largest->session->document);
        // Only the trimmed history is measured again: with 70 and 50 retained, a drop from 70 to
        // 40 turns 120 into 90.
        total = total - largest->bytes + bytes;
        largest->bytes = bytes;
        if (largest->session == current) {
            current_lost_state = true;
        }
    }
    return {total, current_lost_state};
}

}  // namespace velmor::ui
