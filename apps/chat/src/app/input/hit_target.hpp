#pragma once
// What lies under a point of the window: every button, row, chip and popup entry the user can
// point at is one HitTarget. Drawing records a HitRegion per element in painting order; input
// resolves a point from the last region backwards, so what was painted on top wins.
//
// Each target is declared once, below: its variant name, its stable element id under "chat.",
// its debug text, what it stands for among the frame's elements and, where it needs nothing of
// the window to say it, what assistive technology is told of it. What activating it does is its
// handler in input/activate_target.cpp or a command file; a description that depends on the
// window (a conversation's unread count, a toggle's state) is in shell/semantic_elements.cpp. A
// target without a handler, or an element without a description, does not compile.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <vesk_ui/access.hpp>
#include <vesk_ui/geometry.hpp>

namespace chat::app {

using vesk_ui::Point;

namespace hit {
inline bool operator==(Point a, Point b) {
  return a.x == b.x && a.y == b.y;
}

// What a target stands for among the frame's elements (keyboard focus, semantic actions).
enum class Role : std::uint8_t {
  Element,    // a button, row or chip of its own
  TextInput,  // one of the four text inputs
  Control,    // part of another element or of the window: no element of its own
};

// What assistive technology is told of an element: its label and its role (vesk_ui::access_role).
struct Spoken {
  std::string label;
  std::uint8_t role = vesk_ui::access_role::kPushButton;
};

// A text input is a multi-line input to assistive technology and anything else a push button,
// unless the target names another role.
constexpr std::uint8_t default_access_role(Role role) {
  return role == Role::TextInput ? vesk_ui::access_role::kTextInput
                                 : vesk_ui::access_role::kPushButton;
}

// Debug texts: the bare name; the name with its payload in parentheses; the name with named
// fields in braces. Texts are quoted with quotes and backslashes escaped.
struct DebugField {
  std::string_view name;
  std::string value;
};
std::string debug_value(std::string_view text);
std::string debug_value(Point point);
std::string debug_tuple(std::string_view name, std::string value);
std::string debug_struct(std::string_view name, std::initializer_list<DebugField> fields);
// The id of a target that stands for no element of its own: its debug text under "chat.control:".
std::string control_id(std::string_view debug);

// A name or id fixed at compile time, so that a target without payload is one line.
template <std::size_t N>
struct Label {
  char text[N];
  constexpr Label(const char (&s)[N]) { std::copy_n(s, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// A target without payload: its name, its id (none for a control, whose id is its name under
// "chat.control:"), its label (none where the window describes it), its role and its accessible
// role.
template <Label Name, Label Id, Label Says = "", Role R = Role::Element,
          std::uint8_t AccessRole = default_access_role(R)>
struct Unit {
  static constexpr std::string_view kName = Name.view();
  static constexpr Role kRole = R;
  std::string element_id() const {
    return R == Role::Control ? control_id(debug()) : std::string(Id.view());
  }
  std::string debug() const { return std::string(kName); }
  Spoken spoken() const requires(!Says.view().empty()) {
    return {std::string(Says.view()), AccessRole};
  }
  bool operator==(const Unit&) const = default;
};

using Inbox = Unit<"Inbox", "chat.inbox">;
using CurrentContext = Unit<"CurrentContext", "chat.current-context">;

struct Channel {
  static constexpr std::string_view kName = "Channel";
  std::string id;
  std::string element_id() const { return "chat.channel:" + id; }
  std::string debug() const { return debug_tuple(kName, debug_value(id)); }
  bool operator==(const Channel&) const = default;
};

struct VoiceChannel {
  static constexpr std::string_view kName = "VoiceChannel";
  std::string id;
  std::string element_id() const { return "chat.voice-channel:" + id; }
  std::string debug() const { return debug_tuple(kName, debug_value(id)); }
  bool operator==(const VoiceChannel&) const = default;
};

struct CategoryToggle {
  static constexpr std::string_view kName = "CategoryToggle";
  std::string id;
  std::string element_id() const { return "chat.category-toggle:" + id; }
  std::string debug() const { return debug_tuple(kName, debug_value(id)); }
  bool operator==(const CategoryToggle&) const = default;
};

struct AddChannel {
  static constexpr std::string_view kName = "AddChannel";
  std::string workspace;
  std::string category;
  std::string element_id() const { return "chat.add-channel:" + workspace + ":" + category; }
  std::string debug() const {
    return debug_struct(
        kName, {{"workspace", debug_value(workspace)}, {"category", debug_value(category)}});
  }
  Spoken spoken() const { return {"Add channel"}; }
  bool operator==(const AddChannel&) const = default;
};

struct AddCategory {
  static constexpr std::string_view kName = "AddCategory";
  std::string id;
  std::string element_id() const { return "chat.add-category:" + id; }
  std::string debug() const { return debug_tuple(kName, debug_value(id)); }
  Spoken spoken() const { return {"Add category"}; }
  bool operator==(const AddCategory&) const = default;
};

using FocusRename = Unit<"FocusRename", "chat.rename", "Rename field", Role::TextInput,
                         vesk_ui::access_role::kTextField>;

struct Reaction {
  static constexpr std::string_view kName = "Reaction";
  std::string msg;
  std::string emoji;
  std::string element_id() const { return "chat.reaction:" + msg + ":" + emoji; }
  std::string debug() const {
    return debug_struct(kName, {{"msg", debug_value(msg)}, {"emoji", debug_value(emoji)}});
  }
  bool operator==(const Reaction&) const = default;
};

// The anchor is where the emoji picker opens; it is not part of the id.
struct AddReaction {
  static constexpr std::string_view kName = "AddReaction";
  std::string msg;
  Point anchor;
  std::string element_id() const { return "chat.add-reaction:" + msg; }
  std::string debug() const {
    return debug_struct(kName, {{"msg", debug_value(msg)}, {"anchor", debug_value(anchor)}});
  }
  Spoken spoken() const { return {"Add reaction"}; }
  bool operator==(const AddReaction&) const = default;
};

struct OpenThread {
  static constexpr std::string_view kName = "OpenThread";
  std::string id;
  std::string element_id() const { return "chat.open-thread:" + id; }
  std::string debug() const { return debug_tuple(kName, debug_value(id)); }
  Spoken spoken() const { return {"Open message thread"}; }
  bool operator==(const OpenThread&) const = default;
};

// The anchor is where the edit history opens; it is not part of the id.
struct EditHistory {
  static constexpr std::string_view kName = "EditHistory";
  std::string msg;
  Point anchor;
  std::string element_id() const { return "chat.edit-history:" + msg; }
  std::string debug() const {
    return debug_struct(kName, {{"msg", debug_value(msg)}, {"anchor", debug_value(anchor)}});
  }
  Spoken spoken() const { return {"Show edit history"}; }
  bool operator==(const EditHistory&) const = default;
};

// The text of the local user's own message: part of its row, no element of its own.
struct MessageMenu {
  static constexpr std::string_view kName = "MessageMenu";
  static constexpr Role kRole = Role::Control;
  std::string msg;
  std::string element_id() const { return control_id(debug()); }
  std::string debug() const { return debug_struct(kName, {{"msg", debug_value(msg)}}); }
  bool operator==(const MessageMenu&) const = default;
};

using EditSave = Unit<"EditSave", "chat.edit-save", "Save message edit">;
using EditCancel = Unit<"EditCancel", "chat.edit-cancel", "Cancel message edit">;
using FocusEdit = Unit<"FocusEdit", "chat.message-edit", "Edit message", Role::TextInput>;

struct EmojiChoice {
  static constexpr std::string_view kName = "EmojiChoice";
  std::string emoji;
  std::string element_id() const { return "chat.emoji-choice:" + emoji; }
  std::string debug() const { return debug_tuple(kName, debug_value(emoji)); }
  Spoken spoken() const { return {"Choose " + emoji}; }
  bool operator==(const EmojiChoice&) const = default;
};

using FocusMain = Unit<"FocusMain", "chat.composer", "Message composer", Role::TextInput>;
using FocusThread =
    Unit<"FocusThread", "chat.thread-composer", "Thread reply composer", Role::TextInput>;
using Send = Unit<"Send", "chat.send", "Send message">;
using JumpToLatest = Unit<"JumpToLatest", "chat.jump-to-latest", "Jump to latest message">;

// The anchor is where the emoji picker opens; it is not part of the id.
struct ComposerEmoji {
  static constexpr std::string_view kName = "ComposerEmoji";
  Point anchor;
  std::string element_id() const { return "chat.composer-emoji"; }
  std::string debug() const { return debug_tuple(kName, debug_value(anchor)); }
  Spoken spoken() const { return {"Insert emoji"}; }
  bool operator==(const ComposerEmoji&) const = default;
};

using Attach = Unit<"Attach", "chat.attach", "Attach a workspace file">;

struct AttachPick {
  static constexpr std::string_view kName = "AttachPick";
  std::string name;
  std::string element_id() const { return "chat.attach-pick:" + name; }
  std::string debug() const { return debug_tuple(kName, debug_value(name)); }
  Spoken spoken() const {
    const std::size_t slash = name.rfind('/');
    return {"Attach " + (slash == std::string::npos ? name : name.substr(slash + 1))};
  }
  bool operator==(const AttachPick&) const = default;
};

using StartCall = Unit<"StartCall", "chat.start-call", "Start or open call">;
using CloseThread = Unit<"CloseThread", "chat.close-thread", "Close thread">;
// Where the floating call is dragged from.
using CallDragHandle = Unit<"CallDragHandle", "", "", Role::Control>;
using CallParticipantsToggle = Unit<"CallParticipantsToggle", "chat.call-participants">;
using CallMute = Unit<"CallMute", "chat.call-mute">;
using CallDeafen = Unit<"CallDeafen", "chat.call-deafen">;
using CallAudioOnly = Unit<"CallAudioOnly", "chat.call-audio-only">;
using CallShareScreen = Unit<"CallShareScreen", "chat.call-share-screen">;
using CallExpand = Unit<"CallExpand", "chat.call-expand", "Expand or restore call">;
using CallLeave = Unit<"CallLeave", "chat.call-leave", "Leave call">;
using ToggleLeftFlap =
    Unit<"ToggleLeftFlap", "chat.toggle-navigation", "Show conversation navigation">;
using ToggleRightFlap = Unit<"ToggleRightFlap", "chat.toggle-details", "Show people or thread">;
// The whole window under an open popup or an overlaying pane.
using Dismiss = Unit<"Dismiss", "", "", Role::Control>;

// A target's role: its own where it declares one, else an element.
template <typename T>
constexpr Role role_of() {
  if constexpr (requires { T::kRole; }) {
    return T::kRole;
  } else {
    return Role::Element;
  }
}
}  // namespace hit

// The order is fixed: the index is the target's kind number.
using HitTarget =
    std::variant<hit::Inbox, hit::CurrentContext, hit::Channel, hit::VoiceChannel,
                 hit::CategoryToggle, hit::AddChannel, hit::AddCategory, hit::FocusRename,
                 hit::Reaction, hit::AddReaction, hit::OpenThread, hit::EditHistory,
                 hit::MessageMenu, hit::EditSave, hit::EditCancel, hit::FocusEdit, hit::EmojiChoice,
                 hit::FocusMain, hit::FocusThread, hit::Send, hit::JumpToLatest, hit::ComposerEmoji,
                 hit::Attach, hit::AttachPick, hit::StartCall, hit::CloseThread,
                 hit::CallDragHandle, hit::CallParticipantsToggle, hit::CallMute, hit::CallDeafen,
                 hit::CallAudioOnly, hit::CallShareScreen, hit::CallExpand, hit::CallLeave,
                 hit::ToggleLeftFlap, hit::ToggleRightFlap, hit::Dismiss>;

static_assert(std::variant_size_v<HitTarget> == 37);

// The variant's name ("Inbox", "MessageMenu", ...).
std::string hit_target_name(const HitTarget& target);
// The target written out with its payload: `Name` for a target without one, `Name("id")` for one
// id, `Name { field: "value", ... }` for named fields.
std::string hit_target_debug(const HitTarget& target);
// The stable element id under "chat."; payload ids are inserted as they are.
std::string hit_target_id(const HitTarget& target);
hit::Role hit_target_role(const HitTarget& target);

struct HitRegion {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
  HitTarget target;

  // Half-open; empty and NaN-bounded rectangles contain nothing, and no NaN point is inside.
  bool contains(double x, double y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

void push_hit_region(std::vector<HitRegion>& regions, const vesk_ui::Rect& rect, HitTarget target);

// The target of the last region containing the point; Dismiss regions count.
std::optional<HitTarget> hit_target_at(std::span<const HitRegion> regions, double x, double y);

// A backward walk over a hit list for callers that want the actionable element under a point:
// each step rests on the next earlier region containing it that is not a Dismiss.
class HitCursor {
 public:
  explicit HitCursor(std::span<const HitRegion> regions)
      : regions_(regions), next_(regions.size()) {}
  // The region the cursor rests on; valid after hit_test_regions answered true.
  const HitRegion& region() const { return regions_[next_]; }

 private:
  friend bool hit_test_regions(HitCursor& cursor, Point point);
  std::span<const HitRegion> regions_;
  std::size_t next_;  // regions before this index are still to be looked at
};

bool hit_test_regions(HitCursor& cursor, Point point);

}  // namespace chat::app
