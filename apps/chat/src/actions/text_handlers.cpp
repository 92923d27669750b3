/*
 * Builds the text handlers: each factory moves its arguments into a lambda and wraps it in a
 * shared const std::function, so copies of a handler share one set of captures. Each call reads
 * the typed text, trims it or not, fills one action constructor and encodes the result; attach
 * instead encodes an ImportAttachment operation under the captured operation type.
 */
#include "actions/text_handlers.hpp"

#include <memory>
#include <utility>

#include "actions/action_constructors.hpp"
#include "actions/encode_action.hpp"
#include "actions/mention_parser.hpp"
#include "actions/new_ids.hpp"
#include "actions/text_trim.hpp"
#include "common/random_id.hpp"
#include "fatal.hpp"

namespace chat::actions {
namespace {

using vesk_actions::EncodedAction;

// The function is const behind a shared_ptr, so callers can copy the handler but never change what
// it captured.
template <class F>
vesk_actions::TextHandler handler(F f) {
  return std::make_shared<const std::function<EncodedAction(std::string_view)>>(std::move(f));
}

// Chooses the fallback only for empty text; callers trim first, so "   " gives the fallback too.
std::string_view or_default(std::string_view text, std::string_view fallback) {
  return text.empty() ? fallback : text;
}

}  // namespace

vesk_actions::TextHandler post_message_handler(std::vector<MentionCandidate> candidates,
                                               std::string channel, std::string local_user) {
  return handler([candidates = std::move(candidates), channel = std::move(channel),
                  user = std::move(local_user)](std::string_view text) {
    // The id and the time are taken on each call, so every send gets a fresh "m_" id. Mentions are
    // searched in the untrimmed text against the captured candidates.
    return encode_chat_action(
        send_message_action(channel, new_prefixed_id("m_"), user, now_secs_or_zero(), text,
                            std::nullopt, std::nullopt, extract_mentions(text, candidates)));
  });
}

vesk_actions::TextHandler rename_channel_handler(std::string channel) {
  return handler([channel = std::move(channel)](std::string_view text) {
    return encode_chat_action(rename_channel_action(channel, trim_white_space(text)));
  });
}

vesk_actions::TextHandler edit_message_handler(std::string channel, std::string message) {
  return handler(
      [channel = std::move(channel), message = std::move(message)](std::string_view text) {
        return encode_chat_action(edit_message_action(channel, message, text, now_secs_or_zero()));
      });
}

vesk_actions::TextHandler react_handler(std::string channel, std::string message,
                                        std::string local_user) {
  return handler([channel = std::move(channel), message = std::move(message),
                  user = std::move(local_user)](std::string_view text) {
    return encode_chat_action(add_reaction_action(channel, message, trim_white_space(text), user));
  });
}

vesk_actions::TextHandler rename_category_handler(std::string category) {
  return handler([category = std::move(category)](std::string_view text) {
    return encode_chat_action(rename_category_action(category, trim_white_space(text)));
  });
}

vesk_actions::TextHandler new_channel_handler(std::string workspace) {
  return handler([workspace = std::move(workspace)](std::string_view text) {
    // An empty category string puts the new channel in no category. Example: "  " trims to "", so
    // the channel is named "new-channel".
    return encode_chat_action(create_channel_action(
        workspace, "", new_prefixed_id("c_"), or_default(trim_white_space(text), "new-channel"),
        ChannelKind::Text));
  });
}

vesk_actions::TextHandler new_category_handler(std::string workspace) {
  return handler([workspace = std::move(workspace)](std::string_view text) {
    return encode_chat_action(create_category_action(
        workspace, new_prefixed_id("cat_"), or_default(trim_white_space(text), "New Category")));
  });
}

vesk_actions::TextHandler attach_handler(std::string channel, std::string operation_type) {
  return handler(
      [channel = std::move(channel), type = std::move(operation_type)](std::string_view text) {
        // The operation keeps its own std::string of the trimmed path, because the text view
        // belongs to the caller and lasts only for this call.
        ChatOperation import{
            ChatOperation::ImportAttachment{channel, std::string(trim_white_space(text))}};
        auto encoded = encode_typed_operation(kChatOperationType, import);
        // A failed encoding ends the program through chat::fatal instead of returning an empty
        // action.
        if (!encoded) chat::fatal("ChatOperation is always serializable");
        return vesk_actions::enforce_operation_type(std::move(encoded).value(), type);
      });
}

}  // namespace chat::actions
