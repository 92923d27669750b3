#pragma once

// The ActionSpec values of chat resources: fixed entries that always produce one encoded action or
// operation, text entries that build one from a typed text, and the marking of the entries that
// change the document.

#include <string_view>

#include "actions/chat_action.hpp"
#include "actions/chat_operation.hpp"
#include "vesk_actions/action_error.hpp"
#include "vesk_actions/resource.hpp"

namespace chat::actions {

// What an action does, as surfaces read it: showing something (View operations) changes nothing
// stored and reveals the result; everything else (actions, Effect operations) changes stored
// state, asks first when destructive and refreshes the tree afterwards.
inline constexpr vesk_actions::EffectDescriptor kViewEffect{
    vesk_actions::StateEffect::None, vesk_actions::Confirmation::Never,
    vesk_actions::Feedback::Reveal, vesk_actions::Duration::Instant};
inline constexpr vesk_actions::EffectDescriptor kChangeEffect{
    vesk_actions::StateEffect::Stored, vesk_actions::Confirmation::WhenDestructive,
    vesk_actions::Feedback::Refresh, vesk_actions::Duration::Instant};

// A fixed entry for the action encoded under `type_name`; the encoder's error is returned.
vesk_actions::ActionResult<vesk_actions::ActionSpec> encoded_action_spec(std::string_view name,
                                                                         std::string_view label,
                                                                         std::string_view type_name,
                                                                         const ChatAction& action);
// A fixed entry for the operation encoded under `type_name`, with that type and class.
vesk_actions::ActionResult<vesk_actions::ActionSpec> encoded_operation_spec(
    std::string_view name, std::string_view label, OperationClass operation_class,
    std::string_view type_name, const ChatOperation& operation);

// encoded_action_spec under "chat.action", marked as dispatched; destructive for the three
// deletions. Stops the program if encoding ever fails.
vesk_actions::ActionSpec chat_action_spec(std::string_view name, std::string_view label,
                                          const ChatAction& action);
// A View operation under "chat.operation". Stops the program if encoding ever fails.
vesk_actions::ActionSpec chat_operation_spec(std::string_view name, std::string_view label,
                                             const ChatOperation& operation);

// An action that asks for one text (the parameter "value") and hands it to `handler`. `required`
// is the parameter's mark: every chat text action leaves it false, so a surface may trigger the
// action without a value and the handler gets the empty text.
vesk_actions::ActionSpec text_action_spec(std::string_view name, std::string_view label,
                                          std::string_view parameter_label,
                                          std::string_view placeholder, bool required,
                                          vesk_actions::TextHandler handler);
// The same for an operation built from the text (attachment import): with the operation's type
// and class.
vesk_actions::ActionSpec text_operation_spec(std::string_view name, std::string_view label,
                                             std::string_view parameter_label,
                                             std::string_view placeholder,
                                             OperationClass operation_class,
                                             std::string_view operation_type,
                                             vesk_actions::TextHandler handler);

// The text argument "value" (empty when absent) handed to the text handler.
vesk_actions::EncodedAction text_value_adapter(const vesk_actions::TextHandler& handler,
                                               const vesk_actions::ActionArgs& args);

// Every entry of a ChatAction (operation class 0) in the resource and below it is marked as
// dispatched, and those named "delete" destructive; operations stay as they are.
void mark_delete_actions_destructive(vesk_actions::Resource& resource);

}  // namespace chat::actions
