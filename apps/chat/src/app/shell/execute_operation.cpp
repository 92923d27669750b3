/*
 * Carries out chat operations that arrive as encoded actions. execute_operation decodes each one
 * and turns a decoding error into a refusal. It then dispatches the operation to perform_of_class,
 * which checks the operation class before any operation-specific perform runs. Each perform first
 * checks that its target still exists, in the view or in the document, and refuses if it does not;
 * only then does it move the view, the thread, the revealed message or the selected person. A
 * result is true once the operation is done, false when nothing decodes or the class is 0, and an
 * OperationError otherwise.
 */
#include "app/shell/execute_operation.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "actions/chat_operation.hpp"
#include "actions/registry.hpp"
#include "app/chat_app.hpp"
#include "app/chat_view.hpp"
#include "app/focus.hpp"
#include "app/input/attachment_commands.hpp"
#include "app/panes/nav_order.hpp"
#include "doc/message_readers.hpp"
#include "doc/readers.hpp"

namespace chat::app {
namespace {

namespace O = actions::chat_operation;
using vesk_ui::OperationError;
using vesk_ui::OperationResult;

// Effect's numeric class, compared with the raw class byte the caller passes in.
constexpr auto kEffect = static_cast<std::uint8_t>(actions::OperationClass::Effect);

OperationResult refuse(std::string text) {
  return OperationError{std::move(text)};
}

const doc::Channel* conversation_in(const ChatApp& app, std::string_view workspace,
                                    std::string_view id) {
  // Both id and workspace must match, so an id found under a different workspace is refused.
  for (const doc::Channel& c : app.view.conversations) {
    if (c.id == id && c.workspace == workspace) return &c;
  }
  return nullptr;
}

bool workspace_in_view(const ChatApp& app, std::string_view id) {
  return std::any_of(app.view.workspaces.begin(), app.view.workspaces.end(),
                     [&](const doc::Workspace& w) { return w.id == id; });
}

bool category_in(const ChatApp& app, std::string_view workspace, std::string_view id) {
  return std::any_of(
      app.view.categories.begin(), app.view.categories.end(),
      [&](const doc::Category& k) { return k.id == id && k.workspace == workspace; });
}

// What opening a workspace, a conversation or a category resets: the view starts at the newest
// message of the main list, with nothing revealed, selected or open beside it.
void open_place(ChatApp& app, std::string workspace, std::string conversation) {
  app.view.current_workspace = std::move(workspace);
  app.view.current_conversation = std::move(conversation);
  app.inbox_view = false;
  close_thread(app);
  app.revealed_message.reset();
  app.reveal_pending = false;
  app.selected_person.reset();
  // A zero offset together with follow_latest keeps the list at its newest message.
  app.scroll_offset = 0;
  app.list_height = 0;
  app.follow_latest = true;
}

OperationResult perform(ChatApp& app, const O::OpenWorkspace& op, crdt::Document&) {
  if (!workspace_in_view(app, op.workspace)) return refuse("workspace no longer exists");
  // Opening a workspace opens no conversation in it.
  open_place(app, op.workspace, "");
  return true;
}

OperationResult perform(ChatApp& app, const O::OpenChannel& op, crdt::Document&) {
  if (!conversation_in(app, op.workspace, op.channel)) {
    return refuse("conversation no longer exists");
  }
  open_place(app, op.workspace, op.channel);
  return true;
}

OperationResult perform(ChatApp& app, const O::OpenCategory& op, crdt::Document&) {
  if (!category_in(app, op.workspace, op.category)) return refuse("category no longer exists");
  std::optional<doc::Channel> first =
      first_channel_by_order(app.view.conversations, op.workspace, op.category);
  // Opens the category's first conversation by order; an empty category opens the workspace with
  // no conversation.
  open_place(app, op.workspace, first ? first->id : std::string());
  return true;
}

OperationResult perform(ChatApp& app, const O::RevealMessage& op, crdt::Document& doc) {
  if (!conversation_in(app, op.workspace, op.channel)) {
    return refuse("conversation no longer exists");
  }
  // The message is looked for in the document's messages for the channel, not in the view.
  const std::vector<doc::ChatMessage> messages = doc::load_messages(doc, op.channel);
  if (std::none_of(messages.begin(), messages.end(),
                   [&](const doc::ChatMessage& m) { return m.id == op.message; })) {
    return refuse("message no longer exists");
  }
  app.view.current_workspace = op.workspace;
  app.view.current_conversation = op.channel;
  app.inbox_view = false;
  // A reply opens its parent's thread with the details pane shown. Unlike open_place, this leaves
  // scroll_offset as it was.
  if (op.parent) {
    open_thread_panel(app, *op.parent);
    app.details_anim.user_override = true;
  } else {
    close_thread(app);
  }
  app.revealed_message = op.message;
  app.reveal_pending = true;
  app.selected_person.reset();
  app.list_height = 0;
  // Drawing positions the list on the message rather than at the newest one.
  app.follow_latest = false;
  return true;
}

// Someone takes part in a message by writing it, being mentioned in it or reacting to it.
bool takes_part(const doc::ChatMessage& m, std::string_view user) {
  if (m.author == user) return true;
  if (std::any_of(m.mentions.begin(), m.mentions.end(),
                  [&](const doc::Mention& mention) { return mention.user == user; })) {
    return true;
  }
  return std::any_of(m.reactions.begin(), m.reactions.end(), [&](const doc::Reaction& r) {
    return std::find(r.users.begin(), r.users.end(), user) != r.users.end();
  });
}

OperationResult perform(ChatApp& app, const O::OpenPerson& op, crdt::Document& doc) {
  const std::vector<doc::Person> people = doc::list_people(doc);
  if (std::none_of(people.begin(), people.end(),
                   [&](const doc::Person& p) { return p.id == op.user; })) {
    return refuse("person no longer exists");
  }
  // Someone the current workspace does not show is looked for where they took part.
  if (find_person(app, op.user) == nullptr) {
    // The first conversation in view order where the person took part becomes current; if there is
    // none, the current place stays.
    for (const doc::Channel& c : app.view.conversations) {
      const std::vector<doc::ChatMessage> messages = doc::load_messages(doc, c.id);
      if (std::any_of(messages.begin(), messages.end(),
                      [&](const doc::ChatMessage& m) { return takes_part(m, op.user); })) {
        app.view.current_workspace = c.workspace;
        app.view.current_conversation = c.id;
        break;
      }
    }
  }
  app.inbox_view = false;
  close_thread(app);
  app.revealed_message.reset();
  app.reveal_pending = false;
  app.selected_person = op.user;
  app.details_anim.user_override = true;
  return true;
}

OperationResult perform_of_class(ChatApp& app, std::uint8_t operation_class,
                                 const O::ImportAttachment& op, crdt::Document&) {
  // The checks run in order: class, empty path, unknown conversation, then whether the import was
  // accepted.
  if (operation_class != kEffect) return refuse("attachment import requires an Effect operation");
  if (op.path.empty()) return refuse("attachment path is empty");
  if (find_channel(app, op.channel) == nullptr) return refuse("conversation no longer exists");
  if (!start_attachment_import(app, op.channel, op.path)) {
    return refuse("attachment import was not accepted");
  }
  return true;
}

// Navigation: a class of 0 is nobody's to carry out, and Effect is the wrong one.
template <typename Navigation>
OperationResult perform_of_class(ChatApp& app, std::uint8_t operation_class, const Navigation& op,
                                 crdt::Document& doc) {
  // A class of 0 is not an error; it only yields false.
  if (operation_class == 0) return false;
  if (operation_class == kEffect) return refuse("Chat navigation requires a View operation");
  return perform(app, op, doc);
}

}  // namespace

OperationResult execute_operation(ChatApp& app, std::uint8_t operation_class,
                                  const vesk_actions::EncodedAction& operation,
                                  crdt::Document& doc) {
  std::optional<actions::DecodedOperation> decoded =
      actions::decode_chat_operation(operation.type_name, operation.payload);
  // No decoding at all yields false, while a string alternative is a decoding error that becomes a
  // refusal.
  if (!decoded) return false;
  if (const std::string* error = std::get_if<std::string>(&*decoded)) return refuse(*error);
  // For ImportAttachment the non-template overload is an exact match and wins over the template,
  // so imports skip the navigation class rules.
  return std::visit([&](const auto& op) { return perform_of_class(app, operation_class, op, doc); },
                    std::get<actions::ChatOperation>(*decoded).value);
}

}  // namespace chat::app
