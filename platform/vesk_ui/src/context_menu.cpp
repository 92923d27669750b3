/*
 * Runs a fixed-width popup menu opened at a point. Its geometry follows from origin_, kPadding and
 * kItemHeight, so rect, item_rect and item_at agree on where items are. Input comes through
 * handle_event for keys, pointer moves and buttons, or perform_semantic_action from accessibility;
 * each path that picks an item goes through choose, which closes the menu and returns the index.
 * highlighted_ follows keyboard and pointer and is cleared on open and close. accessibility
 * exposes the items under ids that perform_semantic_action parses back.
 */
#include "vesk_ui/context_menu.hpp"

#include <algorithm>
#include <charconv>
#include <variant>

namespace vesk_ui {

namespace {

double menu_height(std::size_t items) {
  return 2 * ContextMenu::kPadding + static_cast<double>(items) * ContextMenu::kItemHeight;
}

}  // namespace

void ContextMenu::open_at(float x, float y) {
  open_ = true;
  origin_ = {x, y};
  // The pointer starts at the open point, so a button before any move is tested there.
  pointer_ = {x, y};
  highlighted_.reset();
}

void ContextMenu::open_at_clamped(float x, float y, const Rect& bounds) {
  open_at(x, y);
  double w = kWidth;
  double h = menu_height(items_.size());
  // Keeps the menu inside the bounds; when it is larger than the bounds, the left and top edges
  // win.
  origin_.x = std::max(std::min(origin_.x, bounds.x1 - w), bounds.x0);
  origin_.y = std::max(std::min(origin_.y, bounds.y1 - h), bounds.y0);
}

void ContextMenu::close() {
  open_ = false;
  highlighted_.reset();
}

std::optional<Rect> ContextMenu::rect() const {
  if (!open_) return std::nullopt;
  return Rect{origin_.x, origin_.y, origin_.x + kWidth, origin_.y + menu_height(items_.size())};
}

std::optional<Rect> ContextMenu::item_rect(std::size_t index) const {
  if (!open_ || index >= items_.size()) return std::nullopt;
  double top = origin_.y + kPadding + static_cast<double>(index) * kItemHeight;
  return Rect{origin_.x + kPadding, top, origin_.x + kWidth - kPadding, top + kItemHeight};
}

std::optional<std::size_t> ContextMenu::item_at(Point p) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // Only called while open, where item_rect has a value for every index below the item count.
    if (item_rect(i)->contains(p)) return i;
  }
  return std::nullopt;
}

std::string ContextMenu::item_element_id(std::size_t index) {
  return std::string(kItemIdPrefix) + std::to_string(index);
}

ContextMenuResponse ContextMenu::choose(std::size_t index) {
  close();
  return {true, index, false};
}

void ContextMenu::step(int direction) {
  if (items_.empty()) return;
  std::size_t n = items_.size();
  if (!highlighted_) {
    // With nothing highlighted, down starts at the first item and up at the last.
    highlighted_ = direction > 0 ? 0 : n - 1;
  } else {
    // Wraps around: down from the last item gives 0, up from 0 gives n - 1; adding n first keeps
    // the unsigned value from going below zero.
    highlighted_ = direction > 0 ? (*highlighted_ + 1) % n : (*highlighted_ + n - 1) % n;
  }
}

ContextMenuResponse ContextMenu::handle_event(const InputEvent& event, double scale_factor) {
  if (!open_) return reply(false);
  if (const auto* key = std::get_if<KeyEvent>(&event)) return handle_key(*key);
  if (const auto* moved = std::get_if<PointerMoved>(&event)) {
    return handle_pointer_move(*moved, scale_factor);
  }
  if (const auto* button = std::get_if<PointerButton>(&event)) return handle_button(*button);
  return reply(false);
}

ContextMenuResponse ContextMenu::handle_key(const KeyEvent& key) {
  if (key.ignored || key.state != ElementState::Pressed) return reply(false);
  const auto* named = std::get_if<NamedKey>(&key.key);
  const auto* chars = std::get_if<std::string>(&key.key);
  // Space counts whether it arrives as a named key or as the text " ".
  bool activates = (named && (*named == NamedKey::Enter || *named == NamedKey::Space)) ||
                   (chars && *chars == " ");
  if (activates) {
    if (highlighted_) return choose(*highlighted_);
    // Activation with nothing highlighted is consumed but chooses nothing.
    return reply(true);
  }
  // The rest of the handled keys are named keys; text keys are left unhandled.
  if (!named) return reply(false);
  switch (*named) {
    case NamedKey::ArrowDown:
      step(1);
      return reply(true);
    case NamedKey::ArrowUp:
      step(-1);
      return reply(true);
    case NamedKey::Home:
      if (!items_.empty()) highlighted_ = 0;
      return reply(true);
    case NamedKey::End:
      if (!items_.empty()) highlighted_ = items_.size() - 1;
      return reply(true);
    case NamedKey::Escape:
      close();
      return reply(true);
    default:
      return reply(false);
  }
}

ContextMenuResponse ContextMenu::handle_pointer_move(const PointerMoved& moved,
                                                     double scale_factor) {
  double scale = scale_factor > 0 ? scale_factor : 1.0;
  pointer_ = {moved.x / scale, moved.y / scale};
  // Moves outside the menu keep the highlight and are left to the owner.
  bool inside = rect()->contains(pointer_);
  if (inside) highlighted_ = item_at(pointer_);
  return reply(inside);
}

ContextMenuResponse ContextMenu::handle_button(const PointerButton& button) {
  bool inside = rect()->contains(pointer_);
  if (!inside) {
    // A press elsewhere dismisses the menu but stays the owner's to handle.
    if (button.state == ElementState::Pressed) close();
    return reply(false);
  }
  if (button.button == PointerButtonKind::Primary && button.state == ElementState::Pressed) {
    if (std::optional<std::size_t> item = item_at(pointer_)) return choose(*item);
  }
  // Other buttons, releases, and presses between items inside are consumed without choosing.
  return reply(true);
}

ContextMenuResponse ContextMenu::perform_semantic_action(std::string_view element_id,
                                                         const SemanticAction& action) {
  if (!open_ || !element_id.starts_with(kItemIdPrefix)) return reply(false);
  // The rest of the id must be a whole decimal index: prefix plus "12" gives 12, while "12a", a
  // sign or an empty rest is refused.
  std::string_view digits = element_id.substr(kItemIdPrefix.size());
  std::size_t index = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      index >= items_.size()) {
    return reply(false);
  }
  // Only the two activate kinds choose an item; other actions are left unhandled.
  if (action.kind != SemanticActionKind::ActivateAny &&
      action.kind != SemanticActionKind::ActivateOther) {
    return reply(false);
  }
  return choose(index);
}

std::optional<AccessNode> ContextMenu::accessibility() const {
  if (!open_) return std::nullopt;
  AccessNode menu;
  menu.text = "Context menu";
  menu.role = access_role::kMenu;
  menu.bounds = *rect();
  menu.key = access_key({"context-menu"});
  for (std::size_t i = 0; i < items_.size(); ++i) {
    AccessNode item;
    item.text = items_[i].label;
    item.role = access_role::kMenuItem;
    // The highlighted item is reported as focused.
    item.focused = highlighted_ == i;
    item.bounds = *item_rect(i);
    item.key = access_key({item_element_id(i)});
    menu.children.push_back(std::move(item));
  }
  return menu;
}

}  // namespace vesk_ui
