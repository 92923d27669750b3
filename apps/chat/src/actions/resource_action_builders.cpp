/*
 * Assembles ActionSpec entries for chat resources. Fixed entries encode a ChatAction or
 * ChatOperation once, up front, and install a handler that ignores its arguments and returns that
 * same encoding. Text entries declare one parameter named "value" and forward its text to a
 * TextHandler through text_value_adapter. The public builders then add the effect, the operation
 * type and class, the dispatch mark and destructiveness, and mark_delete_actions_destructive
 * applies the same marking to a resource tree that is already built.
 */
#include "actions/resource_action_builders.hpp"

#include <memory>
#include <utility>
#include <variant>

#include "actions/encode_action.hpp"
#include "fatal.hpp"

namespace chat::actions {
namespace {

using vesk_actions::ActionArgs;
using vesk_actions::ActionSpec;
using vesk_actions::EncodedAction;

// The handler is a shared immutable function object that owns its copy of the encoding, so every
// invocation returns an identical copy whatever arguments it is given.
vesk_actions::ArgsHandler fixed_handler(EncodedAction encoded) {
  return std::make_shared<const std::function<EncodedAction(const ActionArgs&)>>(
      [encoded = std::move(encoded)](const ActionArgs&) { return encoded; });
}

ActionSpec fixed_spec(std::string_view name, std::string_view label,
                      vesk_actions::EffectDescriptor effect, EncodedAction encoded) {
  ActionSpec spec;
  spec.name = std::string(name);
  spec.label = std::string(label);
  spec.effect = effect;
  // Order matters: the handler takes a copy of encoded before encoded is moved into invocation.
  // Swapping the two lines would give the handler a moved-from value.
  spec.handler = fixed_handler(encoded);
  spec.invocation = std::move(encoded);
  return spec;
}

ActionSpec text_spec(std::string_view name, std::string_view label,
                     std::string_view parameter_label, std::string_view placeholder, bool required,
                     vesk_actions::TextHandler handler) {
  ActionSpec spec;
  spec.name = std::string(name);
  spec.label = std::string(label);
  spec.effect = kChangeEffect;
  // The single parameter is always named "value", which is the name text_value_adapter reads back;
  // required only sets the parameter's mark.
  spec.parameters = {{"value", std::string(parameter_label), required}};
  // The lambda captures handler by copy, so moving handler into the prompt below leaves the
  // lambda's copy intact.
  spec.handler = std::make_shared<const std::function<EncodedAction(const ActionArgs&)>>(
      [handler](const ActionArgs& args) { return text_value_adapter(handler, args); });
  spec.invocation = vesk_actions::TextPrompt{std::string(parameter_label), std::string(placeholder),
                                             std::move(handler)};
  return spec;
}

// Only the three delete alternatives count as deletions; archiving a channel or leaving a call
// does not.
bool is_deletion(const ChatAction& action) {
  return std::holds_alternative<ChatAction::DeleteMessage>(action.value) ||
         std::holds_alternative<ChatAction::DeleteCategory>(action.value) ||
         std::holds_alternative<ChatAction::DeleteChannel>(action.value);
}

}  // namespace

vesk_actions::ActionResult<ActionSpec> encoded_action_spec(std::string_view name,
                                                           std::string_view label,
                                                           std::string_view type_name,
                                                           const ChatAction& action) {
  auto encoded = encode_typed_action(type_name, action);
  // On failure the encoder's error goes back to the caller unchanged and no spec is built.
  if (!encoded) return std::move(encoded).error();
  return fixed_spec(name, label, kChangeEffect, std::move(encoded).value());
}

vesk_actions::ActionResult<ActionSpec> encoded_operation_spec(std::string_view name,
                                                              std::string_view label,
                                                              OperationClass operation_class,
                                                              std::string_view type_name,
                                                              const ChatOperation& operation) {
  auto encoded = encode_owned_operation(std::string(type_name), operation);
  if (!encoded) return std::move(encoded).error();
  // Only View gets the view effect; Effect and any other class get the change effect.
  ActionSpec spec =
      fixed_spec(name, label, operation_class == OperationClass::View ? kViewEffect : kChangeEffect,
                 std::move(encoded).value());
  spec.operation_type = std::string(type_name);
  // The class is stored as a plain byte, and mark_delete_actions_destructive treats 0 as a
  // ChatAction entry.
  spec.operation_class = static_cast<std::uint8_t>(operation_class);
  return spec;
}

ActionSpec chat_action_spec(std::string_view name, std::string_view label,
                            const ChatAction& action) {
  auto spec = encoded_action_spec(name, label, kChatActionType, action);
  // An encoding failure is handed to chat::fatal instead of being returned to the caller.
  if (!spec) chat::fatal("encode chat action");
  spec.value().dispatches = true;
  // destructive() is called on the moved-out spec and returns the marked copy; non-deletions are
  // returned as encoded.
  if (is_deletion(action)) return std::move(spec).value().destructive();
  return std::move(spec).value();
}

ActionSpec chat_operation_spec(std::string_view name, std::string_view label,
                               const ChatOperation& operation) {
  auto spec =
      encoded_operation_spec(name, label, OperationClass::View, kChatOperationType, operation);
  if (!spec) chat::fatal("ChatOperation is always serializable");
  return std::move(spec).value();
}

ActionSpec text_action_spec(std::string_view name, std::string_view label,
                            std::string_view parameter_label, std::string_view placeholder,
                            bool required, vesk_actions::TextHandler handler) {
  return text_spec(name, label, parameter_label, placeholder, required, std::move(handler));
}

ActionSpec text_operation_spec(std::string_view name, std::string_view label,
                               std::string_view parameter_label, std::string_view placeholder,
                               OperationClass operation_class, std::string_view operation_type,
                               vesk_actions::TextHandler handler) {
  // text_spec starts the entry as a change with an optional value, and the effect is then reset
  // from the class, so View text operations reveal instead of refreshing.
  ActionSpec spec = text_spec(name, label, parameter_label, placeholder, false, std::move(handler));
  spec.effect = operation_class == OperationClass::View ? kViewEffect : kChangeEffect;
  spec.operation_type = std::string(operation_type);
  spec.operation_class = static_cast<std::uint8_t>(operation_class);
  return spec;
}

EncodedAction text_value_adapter(const vesk_actions::TextHandler& handler, const ActionArgs& args) {
  // A missing "value" argument becomes the empty text, so every handler must accept an empty
  // string.
  return (*handler)(args.text("value").value_or(std::string_view{}));
}

void mark_delete_actions_destructive(vesk_actions::Resource& resource) {
  for (ActionSpec& spec : resource.actions) {
    // Entries with a non-zero class are operations, and their effect and dispatch mark stay
    // untouched.
    if (spec.operation_class != 0) continue;
    spec.dispatches = true;
    // Only the exact name "delete" becomes destructive, and the marked copy replaces the entry in
    // place.
    if (spec.name == "delete") spec = std::as_const(spec).destructive();
  }
  // Recurses depth-first into every child, using one stack frame per level of the tree.
  for (vesk_actions::Resource& child : resource.children) mark_delete_actions_destructive(child);
}

}  // namespace chat::actions
