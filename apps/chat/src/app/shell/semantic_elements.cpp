/*
 * Turns the last frame's hit regions into labelled accessible elements. describe_target visits the
 * HitTarget variant. Control-role targets give no element, targets with a spoken() member supply
 * their own label and role, and every other target needs a describe overload here that reads
 * window state. The static_asserts turn a missing or doubled description into a compile error.
 * semantic_elements keeps the first region of each id, and element_rect swaps in a composer's
 * laid-out rect when it has one.
 */
#include "app/shell/semantic_elements.hpp"

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <variant>

#include <vesk_ui/access.hpp>

#include "app/chat_app.hpp"
#include "app/chat_view.hpp"
#include "app/panes/nav_order.hpp"

namespace chat::app {
namespace {

namespace role = vesk_ui::access_role;

// role defaults to push button and state to off, so an overload may give only a label.
struct Described {
  std::string label;
  std::uint8_t role = role::kPushButton;
  bool state = false;
};

constexpr std::string_view kSpeaker = "🔊";

// Zero gives no suffix; 3 gives ", 3 unread".
std::string unread_suffix(std::uint64_t unread) {
  return unread == 0 ? std::string() : ", " + std::to_string(unread) + " unread";
}

// Linear scan of the view's workspaces; none when the id is not among them.
std::optional<std::string> workspace_name(const ChatApp& app, std::string_view id) {
  for (const doc::Workspace& w : app.view.workspaces) {
    if (w.id == id) return w.name;
  }
  return std::nullopt;
}

// When the channel is not found, voice_target picks the symbol and the label is only that symbol
// and a space. In the inbox view a channel "general" in workspace "Home" with 2 unread reads "#
// general, from Home, 2 unread". State is selected for the current conversation.
Described conversation_row(const ChatApp& app, std::string_view id, bool voice_target) {
  const doc::Channel* c = find_channel(app, id);
  const bool voice = c ? c->kind == doc::ChannelKind::Voice : voice_target;
  std::string label(voice ? kSpeaker : "#");
  label += ' ';
  if (c) label += c->name;
  if (app.inbox_view) {
    label += ", from ";
    label += (c ? workspace_name(app, c->workspace) : std::nullopt).value_or("Vesk workspace");
  }
  if (c) label += unread_suffix(c->unread);
  return {std::move(label), role::kListItem, app.view.current_conversation == id};
}

// One overload per element whose description depends on the window; the others say theirs where
// they are declared (hit_target.hpp).
Described describe(const ChatApp& app, const hit::Inbox&) {
  // Selected while the inbox view is shown, and the count sums every conversation in the view.
  return {"Inbox" + unread_suffix(total_unread(app.view.conversations)), role::kSelectableItem,
          app.inbox_view};
}
// Names the selected workspace, not the current one, and is selected whenever the inbox view is
// not shown.
Described describe(const ChatApp& app, const hit::CurrentContext&) {
  return {workspace_name(app, app.view.selected_workspace).value_or("Current workspace") +
              " channels, current workspace",
          role::kSelectableItem, !app.inbox_view};
}
Described describe(const ChatApp& app, const hit::Channel& t) {
  return conversation_row(app, t.id, false);
}
Described describe(const ChatApp& app, const hit::VoiceChannel& t) {
  return conversation_row(app, t.id, true);
}
Described describe(const ChatApp& app, const hit::CategoryToggle& t) {
  // A category that cannot be found counts as expanded: "Collapse category", pressed.
  const doc::Category* category = find_category(app, t.id);
  const bool collapsed = category && category->collapsed;
  return {std::string(collapsed ? "Expand " : "Collapse ") +
              (category ? category->name : std::string("category")),
          role::kToggleButton, !collapsed};
}
Described describe(const ChatApp& app, const hit::Reaction& t) {
  // Only the first reaction with the target's emoji is checked. A missing message or emoji leaves
  // mine false, giving "Add … reaction".
  bool mine = false;
  if (const doc::ChatMessage* m = find_message(app, t.msg)) {
    for (const doc::Reaction& r : m->reactions) {
      if (r.emoji != t.emoji) continue;
      mine = std::any_of(r.users.begin(), r.users.end(),
                         [&](const std::string& user) { return is_local_user(app, user); });
      break;
    }
  }
  return {std::string(mine ? "Remove " : "Add ") + t.emoji + " reaction", role::kSelectableItem,
          mine};
}
// For the call toggles the label is fixed and only the pressed state follows the call flag.
Described describe(const ChatApp& app, const hit::CallParticipantsToggle&) {
  return {"Show call participants", role::kToggleButton, app.call.participants_expanded};
}
Described describe(const ChatApp& app, const hit::CallMute&) {
  return {"Mute microphone", role::kToggleButton, app.call.muted};
}
Described describe(const ChatApp& app, const hit::CallDeafen&) {
  return {"Deafen call audio", role::kToggleButton, app.call.deafened};
}
Described describe(const ChatApp& app, const hit::CallAudioOnly&) {
  return {"Turn camera off", role::kToggleButton, app.call.audio_only};
}
Described describe(const ChatApp& app, const hit::CallShareScreen&) {
  return {"Share screen", role::kToggleButton, app.call.sharing};
}

// True for a target type that has a describe overload above.
template <typename T>
concept Describable = requires(const ChatApp& app, const T& t) {
  { describe(app, t) } -> std::same_as<Described>;
};

// True for a target type that describes itself through spoken().
template <typename T>
concept SpeaksForItself = requires(const T& t) {
  { t.spoken() } -> std::same_as<hit::Spoken>;
};

std::optional<Described> describe_target(const ChatApp& app, const HitTarget& target) {
  return std::visit(
      [&](const auto& t) -> std::optional<Described> {
        using T = std::decay_t<decltype(t)>;
        // A type that both speaks for itself and has an overload fails to compile, so no target
        // has two competing descriptions.
        static_assert(!(SpeaksForItself<T> && Describable<T>), "a target is described once");
        // Checked first, so message menus, drag handles and dismiss areas never become elements.
        if constexpr (hit::role_of<T>() == hit::Role::Control) {
          return std::nullopt;
        } else if constexpr (SpeaksForItself<T>) {
          hit::Spoken spoken = t.spoken();
          return Described{std::move(spoken.label), spoken.role};
        } else {
          // Reached by every non-Control target without spoken(); a new target kind fails here
          // until it gets a describe overload.
          static_assert(Describable<T>, "every target with an element of its own is described");
          return describe(app, t);
        }
      },
      target);
}

// The composers' elements are where their text is, once laid out.
vesk_ui::Rect element_rect(const ChatApp& app, const HitRegion& region) {
  // Only the two focus targets map to composers; every other region keeps its own bounds.
  const vesk_ui::TextInput* input = nullptr;
  if (std::holds_alternative<hit::FocusMain>(region.target)) input = &app.composer;
  if (std::holds_alternative<hit::FocusThread>(region.target)) input = &app.thread_composer;
  // Before the composer is laid out its rect has zero width or height, so the region's bounds are
  // used instead.
  if (input && input->rect().width() > 0 && input->rect().height() > 0) return input->rect();
  return {region.x0, region.y0, region.x1, region.y1};
}

}  // namespace

std::optional<std::string> semantic_label(const ChatApp& app, const HitTarget& target) {
  std::optional<Described> d = describe_target(app, target);
  if (!d) return std::nullopt;
  return std::move(d->label);
}

std::vector<SemanticElement> semantic_elements(const ChatApp& app) {
  std::vector<SemanticElement> elements;
  std::unordered_set<std::string> seen;
  for (const HitRegion& region : app.hit_regions) {
    // Checked before hit_target_id so Control regions cost no id string.
    if (hit_target_role(region.target) == hit::Role::Control) continue;
    std::string id = hit_target_id(region.target);
    // A second region with the same id, such as a row drawn in two pieces, is skipped; the first
    // one in hit-list order wins.
    if (!seen.insert(id).second) continue;
    std::optional<Described> d = describe_target(app, region.target);
    if (!d) continue;
    // The bool state becomes 0 or 1 for the toolkit's byte field.
    elements.push_back({std::move(id), region.target, std::move(d->label),
                        element_rect(app, region), d->role, static_cast<std::uint8_t>(d->state)});
  }
  return elements;
}

}  // namespace chat::app
