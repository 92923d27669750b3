#pragma once
// A call saved to be resumed elsewhere: the record naming the workspace, the voice channel and
// which media were on, its strict JSON form, and the checks a record must pass.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crdt/document.hpp"
#include "doc/records.hpp"
#include "json/declare.hpp"
#include "json/error.hpp"
#include "render_call/call_tiles.hpp"
#include "vesk_ui/call_surface.hpp"
#include "vesk_ui/continuity.hpp"

namespace chat::render_call {

struct ChatCallContinuation {
  std::string workspace_id;
  std::string channel_id;
  vesk_ui::RealtimeMediaFacets media;
  vesk_ui::RealtimeControlIntent controls;
  bool operator==(const ChatCallContinuation&) const = default;
};

// The format number a saved record carries.
inline constexpr std::uint32_t kCallContinuationFormat = 1;

// Compact JSON, keys in declaration order.
std::string encode_call_continuation(const ChatCallContinuation& call);
// Every key required, unknown keys skipped, a repeated key refused; the array form (values in
// order, nested records likewise) accepted too.
json::Result<ChatCallContinuation> decode_call_continuation(std::string_view bytes);

// 1 to 256 bytes of A-Z, a-z, 0-9, "-", ".", ":" and "_".
bool valid_call_id(std::string_view id);
// Both ids valid, the microphone on and no shared audio: what a resumed call can carry.
bool call_continuation_supported(const ChatCallContinuation& call);

// The continuation of a running call in `call_channel` (a channel of the window's view); none
// outside a call, for a channel that is not a voice channel, or when it is not supported.
std::optional<ChatCallContinuation> call_continuation_snapshot(bool in_call,
                                                               const doc::Channel* call_channel,
                                                               const LocalCallFlags& flags);

// The saved form of a continuation.
vesk_ui::ContinuationRecord call_continuation_record(const ChatCallContinuation& call);
// The continuation a record holds, when it may be resumed with this document: the format is
// ours, the bytes are a supported continuation and the document has a voice channel of that id
// in that workspace.
std::optional<ChatCallContinuation> accepted_call_continuation(
    const vesk_ui::ContinuationRecord& record, const crdt::Document& doc);

// The same call as intents carry it.
vesk_ui::RealtimeCallContinuation to_intent_call(const ChatCallContinuation& call);
ChatCallContinuation from_intent_call(const vesk_ui::RealtimeCallContinuation& call);

}  // namespace chat::render_call

JSON_DECLARE_CODEC(chat::render_call::ChatCallContinuation);
