#pragma once
// A composer's draft holds no more than a message may: what did not fit is said in the window's
// status line, and the draft keeps everything typed so far.

#include <optional>
#include <string>

#include <vesk_ui/text_input.hpp>

#include "app/chat_app.hpp"

namespace chat::app {

// Typing or pasting went past the bound: what fitted was added, the rest was not.
inline constexpr const char* kDraftCutAtBound =
    "A message holds at most 65,536 bytes of text: what went past that was not added.";
// The draft is over the bound (it came that way from elsewhere): sending it would lose it.
inline constexpr const char* kDraftTooLongToSend =
    "This draft is longer than a message may be (65,536 bytes of text): it was not sent and is "
    "kept.";

// Whether the status line says one of the two texts above.
bool tells_of_draft_bound(const std::optional<std::string>& status_line);

// After an edit of a composer: says so when something did not fit (the composer's overflow
// flag, which this takes), and forgets the saying once the draft changed and fitted.
void note_draft_bound(ChatApp& app, vesk_ui::TextInput& composer, bool draft_changed);

}  // namespace chat::app
