/*
 * Builds the tree that assistive technology reads for the window. The root holds one node per
 * semantic element, in the order semantic_elements returns them. After those come the open
 * conversation's heading, a list of its top-level messages and the context menu's own node, when
 * one is open. An element's index in that list is also the one-step path that
 * synthetic_accessibility_rect and focus_synthetic_accessibility accept. Both of those recompute
 * the elements, so a path names the same element only while the list is unchanged.
 */
#include "app/shell/accessibility.hpp"

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "actions/text_trim.hpp"
#include "app/chat_app.hpp"
#include "app/chat_view.hpp"
#include "app/draw/window_layout.hpp"
#include "app/shell/semantic_elements.hpp"

namespace chat::app {
namespace {

namespace role = vesk_ui::access_role;

// The text input behind a text-input element.
const vesk_ui::TextInput* element_input(const ChatApp& app, const HitTarget& target) {
  // Only the four composer and edit focus targets map to an input; every other element gets none,
  // and its node carries no input description.
  if (std::holds_alternative<hit::FocusMain>(target)) return &app.composer;
  if (std::holds_alternative<hit::FocusThread>(target)) return &app.thread_composer;
  if (std::holds_alternative<hit::FocusEdit>(target)) return &app.edit_input;
  if (std::holds_alternative<hit::FocusRename>(target)) return &app.rename_input;
  return nullptr;
}

std::optional<vesk_ui::AccessNode> conversation_heading(const ChatApp& app) {
  const doc::Channel* c = find_channel(app, app.view.current_conversation);
  if (c == nullptr) return std::nullopt;
  vesk_ui::AccessNode heading;
  // Voice channels are prefixed with a speaker glyph and all others with "#"; the topic, trimmed
  // of white space, becomes the heading's description.
  heading.text = (c->kind == doc::ChannelKind::Voice ? "🔊" : "#") + c->name;
  heading.role = role::kHeading;
  heading.heading_level = 1;
  heading.bounds = header_rect(app);
  // The key combines a fixed tag with the channel id, so the heading keeps the same key while the
  // same conversation stays open.
  heading.key = vesk_ui::access_key({"conversation-heading", c->id});
  heading.description = std::string(actions::trim_white_space(c->topic));
  return heading;
}

vesk_ui::AccessNode message_list(const ChatApp& app) {
  vesk_ui::AccessNode list;
  list.text = "Messages";
  list.role = role::kList;
  list.key = vesk_ui::access_key({"message-list"});
  for (const doc::ChatMessage& m : app.view.messages) {
    if (m.parent) continue;  // replies belong to their thread
    const doc::Person* author = find_person(app, m.author);
    vesk_ui::AccessNode node;
    // An author missing from the view is read out as "Unknown person".
    node.text = (author ? author->name : std::string("Unknown person")) + ": " + m.text;
    node.role = role::kListItem;
    node.key = vesk_ui::access_key({m.id, "message"});
    list.children.push_back(std::move(node));
  }
  return list;
}

}  // namespace

vesk_ui::AccessNode accessibility(const ChatApp& app) {
  vesk_ui::AccessNode root;
  root.text = "Chat";
  root.role = role::kRoot;
  root.bounds = app.bounds;
  root.description = app.inbox_view ? "Inbox: conversations across Vesk workspaces"
                                    : "Channels in the current Vesk workspace";
  std::vector<SemanticElement> elements = semantic_elements(app);
  // The three extra slots cover the heading, the message list and the menu.
  root.children.reserve(elements.size() + 3);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    SemanticElement& e = elements[i];
    vesk_ui::AccessNode node;
    node.text = std::move(e.label);
    node.role = e.role;
    node.state = e.state;
    // access_focus is an index into the element list, so node i is focused exactly when it equals
    // i.
    node.focused = app.access_focus == i;
    node.bounds = e.rect;
    node.key = vesk_ui::access_key({e.id});
    if (const vesk_ui::TextInput* input = element_input(app, e.target)) input->describe(node);
    root.children.push_back(std::move(node));
  }
  if (std::optional<vesk_ui::AccessNode> heading = conversation_heading(app)) {
    root.children.push_back(std::move(*heading));
  }
  root.children.push_back(message_list(app));
  if (app.context_menu) {
    if (std::optional<vesk_ui::AccessNode> menu = app.context_menu->accessibility()) {
      root.children.push_back(std::move(*menu));
    }
  }
  return root;
}

std::optional<vesk_ui::Rect> synthetic_accessibility_rect(const ChatApp& app,
                                                          std::span<const std::size_t> path) {
  // Only single-index paths address elements; deeper paths into the heading, list or menu get
  // none.
  if (path.size() != 1) return std::nullopt;
  const std::vector<SemanticElement> elements = semantic_elements(app);
  if (path[0] >= elements.size()) return std::nullopt;
  return elements[path[0]].rect;
}

bool focus_synthetic_accessibility(ChatApp& app, std::span<const std::size_t> path) {
  // Focus is only stored here, after checking the index against the current element count.
  if (path.size() != 1 || path[0] >= semantic_elements(app).size()) return false;
  app.access_focus = path[0];
  return true;
}

}  // namespace chat::app
