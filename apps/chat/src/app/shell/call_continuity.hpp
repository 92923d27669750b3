#pragma once
// The window's running call as the toolkit's continuity sees it.

#include <optional>

#include "app/chat_app.hpp"
#include "render_call/call_continuation.hpp"

namespace chat::app {

// The running call as a continuation: none outside a call, or when the call's channel is not a
// voice channel of the view or cannot be continued elsewhere.
std::optional<render_call::ChatCallContinuation> call_continuation_snapshot(const ChatApp& app);

}  // namespace chat::app
