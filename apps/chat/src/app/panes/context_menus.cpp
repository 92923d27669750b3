/*
 * Chooses a context menu's target and command codes from the hit region under the pointer, then
 * builds the toolkit menu from a table of command specs. menu_for_target maps the hit target to a
 * MenuChoice. open_context_menu turns each valid code into an item with the table's label, style
 * and item code, and stores the result in app.context_menu, replacing any open menu.
 * open_menu_under_pointer ties the two together at the pointer position, inside the widget bounds.
 */
#include "app/panes/context_menus.hpp"

#include <array>
#include <initializer_list>
#include <utility>
#include <variant>

namespace chat::app {
namespace {

using C = MenuCommand;

// menu_command_spec reads entry `code` directly by position, so each command's code must equal its
// index in this table. Each entry holds a label, a destructive flag that picks the item style, and
// the toolkit item code.
constexpr std::array<MenuCommandSpec, 12> kMenuCommands = {{
    {C::Rename, "Rename", false, 0x31},
    {C::Delete, "Delete", true, 0x4e},
    {C::MoveUp, "Move up", false, 0x0f},
    {C::MoveDown, "Move down", false, 0x10},
    {C::NewTextChannel, "New text channel", false, 0x12},
    {C::NewVoiceChannel, "New voice channel", false, 0x12},
    {C::NewCategory, "New category", false, 0x12},
    {C::Collapse, "Collapse / expand", false, 0x10},
    {C::Archive, "Archive / unarchive", false, 0x24},
    {C::EditMessage, "Edit message", false, 0x31},
    {C::Pin, "Pin / unpin", false, 0x37},
    {C::DeleteMessage, "Delete message", true, 0x4e},
}};

// Codes keep the order of the list given, and that order becomes the menu's item order.
std::vector<std::uint8_t> codes(std::initializer_list<MenuCommand> commands) {
  std::vector<std::uint8_t> out;
  for (MenuCommand c : commands) out.push_back(code_of(c));
  return out;
}

// Text and voice conversation rows share this menu: Delete, Archive, Rename, Move up, Move down.
MenuChoice conversation_menu(std::string id) {
  return {{MenuTarget::Kind::Conversation, std::move(id)},
          codes({C::Delete, C::Archive, C::Rename, C::MoveUp, C::MoveDown})};
}

// Opened both from a category header and from its add-channel button, with the category id as
// target.
MenuChoice category_menu(std::string id) {
  return {{MenuTarget::Kind::Category, std::move(id)},
          codes({C::NewTextChannel, C::NewVoiceChannel, C::Rename, C::Collapse, C::Delete})};
}

}  // namespace

// Codes from 12 up give none; the erase step in open_context_menu relies on this.
std::optional<MenuCommandSpec> menu_command_spec(std::uint8_t code) {
  if (code >= kMenuCommands.size()) return std::nullopt;
  return kMenuCommands[code];
}

// The first alternative that matches decides the menu. Any other hit target falls through to the
// workspace menu, with New category only, targeting the current workspace.
MenuChoice menu_for_target(const ChatApp& app, const HitTarget& target) {
  if (const auto* c = std::get_if<hit::Channel>(&target)) return conversation_menu(c->id);
  if (const auto* v = std::get_if<hit::VoiceChannel>(&target)) return conversation_menu(v->id);
  if (const auto* t = std::get_if<hit::CategoryToggle>(&target)) return category_menu(t->id);
  if (const auto* a = std::get_if<hit::AddChannel>(&target)) return category_menu(a->category);
  if (const auto* m = std::get_if<hit::MessageMenu>(&target)) {
    return {{MenuTarget::Kind::Message, m->msg}, codes({C::EditMessage, C::Pin, C::DeleteMessage})};
  }
  return {{MenuTarget::Kind::Workspace, app.view.current_workspace}, codes({C::NewCategory})};
}

void open_context_menu(ChatApp& app, MenuTarget target, std::vector<std::uint8_t> commands,
                       double x, double y, const Rect& bounds) {
  ChatContextMenu menu;
  // A code outside the table makes no item, so that item i stays the i-th command.
  std::erase_if(commands, [](std::uint8_t code) { return !menu_command_spec(code); });
  for (std::uint8_t code : commands) {
    const MenuCommandSpec spec = *menu_command_spec(code);
    // The destructive flag only picks the toolkit's item style; the label and code are set the
    // same way in both cases.
    vesk_ui::ContextMenuItem item =
        spec.destructive ? vesk_ui::ContextMenuItem::destructive_item(std::string(spec.label))
                         : vesk_ui::ContextMenuItem::plain(std::string(spec.label));
    item.code = spec.item_code;
    menu.add_item(std::move(item));
  }
  menu.target = std::move(target);
  // The codes are stored after the erase, so commands[i] is the command of item i.
  menu.commands = std::move(commands);
  const auto fx = static_cast<float>(x);
  const auto fy = static_cast<float>(y);
  // Only bounds with positive width and height clamp the menu. Empty or inverted bounds open it
  // exactly at the point.
  if (bounds.width() > 0 && bounds.height() > 0) {
    menu.open_at_clamped(fx, fy, bounds);
  } else {
    menu.open_at(fx, fy);
  }
  app.context_menu = std::move(menu);
}

// Returns false with no region under the pointer and leaves any open menu as it is. Otherwise the
// menu opens at the pointer and is clamped into the widget bounds.
bool open_menu_under_pointer(ChatApp& app) {
  const std::optional<HitTarget> target =
      hit_target_at(app.hit_regions, app.pointer_pos.x, app.pointer_pos.y);
  if (!target) return false;
  MenuChoice choice = menu_for_target(app, *target);
  open_context_menu(app, std::move(choice.target), std::move(choice.commands), app.pointer_pos.x,
                    app.pointer_pos.y, app.widget_bounds());
  return true;
}

}  // namespace chat::app
