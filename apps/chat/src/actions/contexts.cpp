/*
 * Turns a ChatAction into the context record that the actions library attaches to a dispatch.
 * chat_action_context visits the action's variant to get a human title, a resource kind and the id
 * of the resource concerned, then joins kind and id into the target address. typed_action_context
 * instead takes a generic title from the action's JSON encoding. Both start from
 * application_context, which fills only the acting application.
 */
#include "actions/contexts.hpp"

#include <string>
#include <utility>

#include "json/json.hpp"

namespace chat::actions {
namespace {

// These kinds serve both as target kinds and as the prefix of target addresses. Every
// message-related change, including reactions, pins and agent work, uses the message kind.
constexpr std::string_view kMessage = "chat.message";
constexpr std::string_view kChannel = "chat.channel";
constexpr std::string_view kCategory = "chat.category";
constexpr std::string_view kCall = "chat.call";

// title and kind view string literals or the constants above, and id refers to a string inside the
// described action, so a Described must not outlive that action.
struct Described {
  std::string_view title;
  std::string_view kind;
  const std::string& id;
};

std::string_view either(bool flag, std::string_view yes, std::string_view no) {
  return flag ? yes : no;
}

Described describe(const ChatAction& action) {
  using A = ChatAction;
  // std::visit needs an overload for every alternative of the variant. A new ChatAction
  // alternative therefore fails to compile until an operator() is added here.
  struct Visitor {
    Described operator()(const A::SendMessage& a) { return {"Send message", kMessage, a.id}; }
    Described operator()(const A::EditMessage& a) { return {"Edit message", kMessage, a.id}; }
    Described operator()(const A::DeleteMessage& a) { return {"Delete message", kMessage, a.id}; }
    Described operator()(const A::AddReaction& a) { return {"Add reaction", kMessage, a.msg}; }
    Described operator()(const A::RemoveReaction& a) {
      return {"Remove reaction", kMessage, a.msg};
    }
    Described operator()(const A::PinMessage& a) {
      return {either(a.pinned, "Pin message", "Unpin message"), kMessage, a.msg};
    }
    Described operator()(const A::CreateChannel& a) { return {"Create channel", kChannel, a.id}; }
    Described operator()(const A::CreateCategory& a) {
      return {"Create category", kCategory, a.id};
    }
    Described operator()(const A::RenameCategory& a) {
      return {"Rename category", kCategory, a.id};
    }
    Described operator()(const A::DeleteCategory& a) {
      return {"Delete category", kCategory, a.id};
    }
    Described operator()(const A::SetCategoryCollapsed& a) {
      return {either(a.collapsed, "Collapse category", "Expand category"), kCategory, a.id};
    }
    Described operator()(const A::ReorderChannel& a) {
      return {either(a.up, "Move channel up", "Move channel down"), kChannel, a.id};
    }
    Described operator()(const A::RenameChannel& a) { return {"Rename channel", kChannel, a.id}; }
    Described operator()(const A::DeleteChannel& a) { return {"Delete channel", kChannel, a.id}; }
    Described operator()(const A::ArchiveChannel& a) {
      return {either(a.archived, "Archive channel", "Unarchive channel"), kChannel, a.id};
    }
    // Marking read is addressed by the channel id, since the change concerns the channel as a
    // whole.
    Described operator()(const A::MarkRead& a) {
      return {"Mark channel read", kChannel, a.channel};
    }
    Described operator()(const A::SetAgentWork& a) {
      return {"Update agent work", kMessage, a.msg};
    }
    // Calls have no id of their own: every call entry is addressed by its channel id under the
    // call kind.
    Described operator()(const A::JoinCall& a) { return {"Join call", kCall, a.channel}; }
    Described operator()(const A::LeaveCall& a) { return {"Leave call", kCall, a.channel}; }
    Described operator()(const A::SetCallState& a) {
      return {"Update call state", kCall, a.channel};
    }
    Described operator()(const A::SetScreenShare& a) {
      return {either(a.sharing, "Start presenting", "Stop presenting"), kCall, a.channel};
    }
    Described operator()(const A::SetCallTicket& a) {
      return {"Update call connection", kCall, a.channel};
    }
  };
  return std::visit(Visitor{}, action.value);
}

vesk_actions::ActionContext application_context(std::string_view application_id,
                                                std::string_view application_name) {
  vesk_actions::ActionContext context;
  context.application =
      vesk_actions::ActionApplication{std::string(application_id), std::string(application_name)};
  return context;
}

}  // namespace

std::string typed_action_title(const nlohmann::ordered_json& value) {
  // Example: {"DeleteChannel":{...}} has one key, so its title comes from "DeleteChannel". Arrays,
  // numbers, booleans and objects with zero keys or several keys fall through to "Update".
  if (value.is_string())
    return vesk_actions::humanize_identifier(value.get_ref<const std::string&>());
  if (value.is_object() && value.size() == 1)
    return vesk_actions::humanize_identifier(value.begin().key());
  return "Update";
}

vesk_actions::ActionContext typed_action_context(std::string_view application_id,
                                                 std::string_view application_name,
                                                 const ChatAction& action) {
  vesk_actions::ActionContext context = application_context(application_id, application_name);
  // The action is encoded to JSON only to read the title, and the encoded value is then discarded.
  context.title = typed_action_title(json::to_value(action));
  return context;
}

vesk_actions::ActionContext chat_action_context(const ChatAction& action) {
  // The chat's own title replaces the generic one, so the action is not encoded for it: the
  // dispatch encodes it once, for the document.
  vesk_actions::ActionContext context = application_context(kApplicationId, kApplicationName);
  Described described = describe(action);
  std::string text;
  // Reserves the exact final length: the kind, one colon and the id.
  text.reserve(described.kind.size() + 1 + described.id.size());
  text.append(described.kind).append(":").append(described.id);
  // Example: DeleteChannel with id "general" gives the address "chat.channel:general" labelled
  // "general", and EditMessage with id "m1" gives "chat.message:m1" labelled "Message".
  std::string label = described.kind == kMessage ? std::string("Message") : described.id;
  context.title = std::string(described.title);
  context.target =
      vesk_actions::ActionTarget{std::move(text), std::string(described.kind), std::move(label)};
  return context;
}

}  // namespace chat::actions
