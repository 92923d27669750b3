#pragma once
// The window's elements as assistive technology, keyboard focus and semantic actions see them:
// one per hit region of the last frame, with a label, a role and a state.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vesk_ui/geometry.hpp>

#include "app/input/hit_target.hpp"

namespace chat::app {

class ChatApp;

struct SemanticElement {
  std::string id;  // hit_target_id of the target
  HitTarget target;
  std::string label;
  vesk_ui::Rect rect;
  std::uint8_t role = 0;
  // Selected for selectable and list items, pressed for toggle buttons.
  std::uint8_t state = 0;
};

// The elements of the last frame in hit-list order, the first of each id, without the regions
// that stand for no element of their own (message menus, the call drag handle, dismiss areas).
// Built afresh on every call, so they always match the frame on screen.
std::vector<SemanticElement> semantic_elements(const ChatApp& app);

// What the element of the target is called; none for a target that stands for no element.
std::optional<std::string> semantic_label(const ChatApp& app, const HitTarget& target);

}  // namespace chat::app
