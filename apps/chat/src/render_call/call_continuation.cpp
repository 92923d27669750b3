/*
 * Converts a call continuation between its struct, its JSON bytes, its saved record and the intent
 * form, and decides whether it may be resumed. A snapshot is built from the running call's flags
 * and its voice channel. A received record is accepted only when its format, its decoded contents
 * and the document's channels all agree.
 */
#include "render_call/call_continuation.hpp"

#include <algorithm>

#include "doc/readers.hpp"
#include "json/json.hpp"
#include "json/record.hpp"

namespace chat::render_call {

// The order of the fields here sets the key order of the encoded JSON and the value order of the
// array form.
constexpr auto continuation_schema = json::record<ChatCallContinuation>(
    "ChatCallContinuation", json::field("workspace_id", &ChatCallContinuation::workspace_id),
    json::field("channel_id", &ChatCallContinuation::channel_id),
    json::field("media", &ChatCallContinuation::media),
    json::field("controls", &ChatCallContinuation::controls));

}  // namespace chat::render_call

JSON_DEFINE_CODEC(chat::render_call::ChatCallContinuation, chat::render_call::continuation_schema)

namespace chat::render_call {
namespace {

// The reserve only avoids regrowth for typical records; a longer encoding still grows as needed.
constexpr std::size_t kEncodeCapacity = 128;
constexpr std::size_t kMaxIdBytes = 256;

// Only ASCII letters, digits and - . : _ pass, so every byte of a multi-byte UTF-8 character
// fails.
bool id_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == ':' || c == '_';
}

}  // namespace

std::string encode_call_continuation(const ChatCallContinuation& call) {
  std::string out;
  out.reserve(kEncodeCapacity);
  json::append_text(out, call);
  return out;
}

json::Result<ChatCallContinuation> decode_call_continuation(std::string_view bytes) {
  return json::decode<ChatCallContinuation>(bytes);
}

bool valid_call_id(std::string_view id) {
  return !id.empty() && id.size() <= kMaxIdBytes && std::all_of(id.begin(), id.end(), id_char);
}

bool call_continuation_supported(const ChatCallContinuation& call) {
  return valid_call_id(call.workspace_id) && valid_call_id(call.channel_id) &&
         call.media.microphone && !call.media.share_audio;
}

std::optional<ChatCallContinuation> call_continuation_snapshot(bool in_call,
                                                               const doc::Channel* channel,
                                                               const LocalCallFlags& flags) {
  if (!in_call || !channel || channel->kind != doc::ChannelKind::Voice) return std::nullopt;
  ChatCallContinuation call{
      channel->workspace,
      channel->id,
      {true, !flags.audio_only, flags.sharing, false},
      {flags.muted, flags.audio_only, false, true},
  };
  // Even a voice channel in a call yields nothing when its workspace or channel id breaks
  // valid_call_id, for example a 257-byte id.
  if (!call_continuation_supported(call)) return std::nullopt;
  return call;
}

vesk_ui::ContinuationRecord call_continuation_record(const ChatCallContinuation& call) {
  return {kCallContinuationFormat, encode_call_continuation(call)};
}

std::optional<ChatCallContinuation> accepted_call_continuation(
    const vesk_ui::ContinuationRecord& record, const crdt::Document& doc) {
  if (record.format != kCallContinuationFormat) return std::nullopt;
  json::Result<ChatCallContinuation> decoded = decode_call_continuation(record.bytes);
  // Support is checked before the channels are listed, so a malformed or unsupported record costs
  // no walk over the document.
  if (!decoded.ok() || !call_continuation_supported(decoded.value())) return std::nullopt;
  const ChatCallContinuation& call = decoded.value();
  std::vector<doc::Channel> channels = doc::list_channels(doc);
  // Channel id, workspace and voice kind must all match together. The same channel id in another
  // workspace, or in a channel that is not a voice channel, is refused.
  bool known = std::any_of(channels.begin(), channels.end(), [&](const doc::Channel& c) {
    return c.id == call.channel_id && c.workspace == call.workspace_id &&
           c.kind == doc::ChannelKind::Voice;
  });
  if (!known) return std::nullopt;
  return std::move(decoded).value();
}

vesk_ui::RealtimeCallContinuation to_intent_call(const ChatCallContinuation& call) {
  return {call.workspace_id, call.channel_id, call.media, call.controls};
}

// Both conversions copy the same four fields in the same order.
ChatCallContinuation from_intent_call(const vesk_ui::RealtimeCallContinuation& call) {
  return {call.workspace_id, call.channel_id, call.media, call.controls};
}

}  // namespace chat::render_call
