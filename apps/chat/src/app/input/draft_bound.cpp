/*
 * Sets or clears the window's status-line notice about a composer's size bound after each edit.
 */
#include "app/input/draft_bound.hpp"

#include "doc/admission.hpp"

namespace chat::app {

static_assert(doc::kMaxMessageTextBytes == 65536, "the texts name the bound");

bool tells_of_draft_bound(const std::optional<std::string>& status_line) {
  return status_line == kDraftCutAtBound || status_line == kDraftTooLongToSend;
}

void note_draft_bound(ChatApp& app, vesk_ui::TextInput& composer, bool draft_changed) {
  // Taking the overflow flag clears it. A cut edit always shows the cut notice, and any other
  // status text survives a change.
  if (composer.take_overflow()) {
    app.status_line = kDraftCutAtBound;
  } else if (draft_changed && tells_of_draft_bound(app.status_line)) {
    app.status_line.reset();
  }
}

}  // namespace chat::app
