/*
 * Routes each window input event. handle_event lets an open context menu see the event first, then
 * dispatches by event kind, with a compile-time check that every kind has its branch. Keys go to
 * the rename box, then the message edit box, then the shortcuts (Ctrl+End, activating the
 * keyboard-focused element, Tab focus cycling), then the composer, with Escape left for
 * close_on_escape. Primary presses act on the last frame's hit targets: sidebar channel rows start
 * a swipe in drag_state, which the release turns into opening, deleting or nothing.
 * perform_semantic_action serves assistive technology from the same element list that keyboard
 * focus cycles through.
 */
#include "app/input/input_events.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "app/chat_app.hpp"
#include "app/chat_view.hpp"
#include "app/draft_keys.hpp"
#include "app/focus.hpp"
#include "app/input/activate_target.hpp"
#include "app/input/call_drag.hpp"
#include "app/input/channel_commands.hpp"
#include "app/input/composer_commands.hpp"
#include "app/input/draft_bound.hpp"
#include "app/input/edit_commands.hpp"
#include "app/input/escape_chain.hpp"
#include "app/input/floating_panels.hpp"
#include "app/input/hover_tooltip.hpp"
#include "app/input/hovered_control.hpp"
#include "app/input/input_rules.hpp"
#include "app/input/menu_commands.hpp"
#include "app/input/text_input_routing.hpp"
#include "app/panes/context_menus.hpp"
#include "app/shell/semantic_elements.hpp"
#include "common/permissions.hpp"
#include "doc/people.hpp"

namespace chat::app {
namespace {

using vesk_ui::ElementState;
using vesk_ui::NamedKey;

// False for every event kind, so that a kind without a branch fails to compile.
template <typename>
constexpr bool kUnhandled = false;

// True only when the key carries a NamedKey equal to name; a key that arrives as text never
// matches.
bool is_named(const vesk_ui::KeyEvent& key, NamedKey name) {
  const auto* named = std::get_if<NamedKey>(&key.key);
  return named != nullptr && *named == name;
}

// Enter, or the space bar, which arrives as the text " ".
bool activates_focus(const vesk_ui::KeyEvent& key) {
  // Space can come either as a named key or as the text " ", so both forms count.
  if (is_named(key, NamedKey::Enter) || is_named(key, NamedKey::Space)) return true;
  const auto* text = std::get_if<std::string>(&key.key);
  return text != nullptr && *text == " ";
}

bool is_text_input_target(const HitTarget& target) {
  return hit_target_role(target) == hit::Role::TextInput;
}

// The popups that keep typing away from the composer.
bool popup_open(const ChatApp& app) {
  return app.context_menu.has_value() || floating_panel_open(app);
}

// The element list is rebuilt on each move, so the focus index always counts positions in the
// current frame's elements.
void move_keyboard_focus(ChatApp& app, bool backwards) {
  const std::vector<SemanticElement> elements = semantic_elements(app);
  app.access_focus = next_focus_index(app.access_focus, elements.size(), backwards);
  // With no elements, next_focus_index gives none and the composers are left as they were.
  if (!app.access_focus) return;
  const HitTarget& target = elements[*app.access_focus].target;
  // Focusing the thread or main composer's element chooses that composer; every other element
  // calls release_composers.
  if (std::holds_alternative<hit::FocusThread>(target)) {
    choose_composer(app, ComposerFocus::Thread);
  } else if (std::holds_alternative<hit::FocusMain>(target)) {
    choose_composer(app, ComposerFocus::Main);
  } else {
    release_composers(app);
  }
}

// The order of checks sets precedence: rename box, edit box, Ctrl+End, activating the focused
// element, Tab, composer, and Escape last.
void handle_key(ChatApp& app, const vesk_ui::KeyEvent& key, vesk_ui::Modifiers modifiers,
                crdt::Document& doc, double scale_factor, vesk_ui::ToolkitCtx& ctx, bool& handled) {
  // An ignored key returns without marking the event handled.
  if (key.ignored) return;
  const bool pressed = key.state == ElementState::Pressed;
  if (app.rename_target) {
    if (is_named(key, NamedKey::Escape)) {
      // A released Escape returns without marking the event handled; only the press leaves rename
      // mode and empties the rename box.
      if (!pressed) return;
      leave_rename(app);
      app.rename_input.set_text("");
    } else {
      // Every other key, pressed or released, belongs to the rename box while a rename is under
      // way.
      handle_rename_box_event(app, key, modifiers, doc, scale_factor, ctx);
    }
    handled = true;
    return;
  }
  if (app.editing_message) {
    if (is_named(key, NamedKey::Escape)) {
      // Here the Escape release is marked handled as well, so it reaches nothing else during an
      // edit.
      if (pressed) cancel_message_edit(app);
    } else {
      handle_edit_box_event(app, key, modifiers, doc, scale_factor, ctx);
    }
    handled = true;
    return;
  }
  // Ctrl+End scrolls back to offset zero and makes the list follow new messages again.
  if (pressed && modifiers.control && is_named(key, NamedKey::End)) {
    app.scroll_offset = 0;
    app.follow_latest = true;
    handled = true;
    return;
  }
  // The focus index may be stale if the elements changed since it was set. Out of range, focus is
  // dropped and the key falls through to the checks below.
  if (pressed && app.access_focus && activates_focus(key)) {
    const std::vector<SemanticElement> elements = semantic_elements(app);
    if (*app.access_focus < elements.size()) {
      activate_target(app, elements[*app.access_focus].target, doc);
      handled = true;
      return;
    }
    app.access_focus.reset();
  }
  // Tab is taken on both press and release, so the composer never sees it; Shift cycles backwards.
  if (is_named(key, NamedKey::Tab)) {
    if (pressed) move_keyboard_focus(app, modifiers.shift);
    handled = true;
    return;
  }
  // A non-Escape key reaches the composer only when the user may write and no popup is open;
  // otherwise it is left unhandled.
  if (!is_named(key, NamedKey::Escape)) {
    if (can_write(app.permissions) && !popup_open(app)) {
      handle_composer_event(app, key, modifiers, doc, scale_factor, ctx);
      handled = true;
    }
    return;
  }
  // Escape's press runs close_on_escape; its release is left unhandled.
  if (pressed) {
    close_on_escape(app);
    handled = true;
  }
}

// Follows the same precedence as keys: the rename box, then the edit box, then the composer under
// the same write and popup checks.
void handle_text(ChatApp& app, const vesk_ui::InputEvent& event, vesk_ui::Modifiers modifiers,
                 crdt::Document& doc, double scale_factor, vesk_ui::ToolkitCtx& ctx,
                 bool& handled) {
  if (app.rename_target) {
    handle_rename_box_event(app, event, modifiers, doc, scale_factor, ctx);
  } else if (app.editing_message) {
    handle_edit_box_event(app, event, modifiers, doc, scale_factor, ctx);
  } else if (can_write(app.permissions) && !popup_open(app)) {
    handle_composer_event(app, event, modifiers, doc, scale_factor, ctx);
  } else {
    return;
  }
  handled = true;
}

// Pointer moves, presses and releases reach every text input, so that a selection drag can
// follow the pointer out of the box it started in.
bool route_to_all_inputs(ChatApp& app, const vesk_ui::InputEvent& event,
                         vesk_ui::Modifiers modifiers, double scale_factor,
                         vesk_ui::ToolkitCtx& ctx) {
  // With |= every input receives the event even after an earlier one reports a change.
  bool changed = false;
  for (vesk_ui::TextInput* input :
       {&app.composer, &app.thread_composer, &app.rename_input, &app.edit_input}) {
    changed |= route_text_input_event(*input, event, modifiers, scale_factor, ctx);
  }
  return changed;
}

// The row's position in sorted_channels order, which is the order a swipe stores its index in;
// none for a row outside the sidebar.
std::optional<std::size_t> sidebar_index(const ChatApp& app, std::string_view id) {
  const std::vector<const doc::Channel*> order = sorted_channels(app);
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i]->id == id) return i;
  }
  return std::nullopt;
}

// Any primary press ends keyboard focus. A press on no target leaves the event unhandled.
void press_primary(ChatApp& app, const vesk_ui::PointerButton& button, vesk_ui::Modifiers modifiers,
                   crdt::Document& doc, double scale_factor, vesk_ui::ToolkitCtx& ctx,
                   bool& handled) {
  app.access_focus.reset();
  const std::optional<HitTarget> target =
      hit_target_at(app.hit_regions, app.pointer_pos.x, app.pointer_pos.y);
  if (!target) return;
  handled = true;
  if (const auto* channel = std::get_if<hit::Channel>(&*target)) {
    if (auto index = sidebar_index(app, channel->id)) {
      // The swipe starts with press and current at the same point; whether it opens, deletes or
      // does nothing is decided on release.
      app.drag_state = RowSwipe{app.pointer_pos, app.pointer_pos, *index};
    } else {
      // A row with no place in the sidebar (the inbox's conversations of other workspaces) has
      // no swipe to wait for: the press opens it.
      activate_target(app, *target, doc);
    }
    return;
  }
  if (std::holds_alternative<hit::CallDragHandle>(*target)) {
    begin_call_drag(app);
    return;
  }
  // After activation, a press on a text input also reaches the input mode_input picks, so the
  // input can move its caret.
  activate_target(app, *target, doc);
  if (is_text_input_target(*target)) {
    route_text_input_event(mode_input(app), button, modifiers, scale_factor, ctx);
  }
}

void release_primary(ChatApp& app, const vesk_ui::PointerButton& button,
                     vesk_ui::Modifiers modifiers, crdt::Document& doc, double scale_factor,
                     vesk_ui::ToolkitCtx& ctx, bool& handled) {
  // A call drag ends and every text input sees the release before the swipe is considered.
  handled |= end_call_drag(app);
  handled |= route_to_all_inputs(app, button, modifiers, scale_factor, ctx);
  // drag_state is cleared whatever follows, so a swipe whose row has gone still ends here.
  std::optional<RowSwipe> swipe = std::exchange(app.drag_state, std::nullopt);
  if (!swipe) return;
  handled = true;
  const std::vector<const doc::Channel*> order = sorted_channels(app);
  // The stored index is checked against the current order because the channels may have changed
  // since the press.
  if (swipe->index >= order.size()) return;
  // The id is copied out before opening or deleting, since those calls take the whole app and doc
  // and the order holds pointers into them.
  const std::string id = order[swipe->index]->id;
  // For a press at x 200: a release at 197 travels 3 and opens, at 150 travels 50 and does
  // nothing, at 100 travels 100 and deletes.
  switch (swipe_outcome(swipe->press.x, swipe->current.x)) {
    case SwipeOutcome::Open:
      activate_target(app, hit::Channel{id}, doc);
      break;
    case SwipeOutcome::Delete:
      perform_channel_command(app, id, ChannelCommand::Delete, doc);
      break;
    case SwipeOutcome::Nothing:
      break;
  }
}

void handle_pointer_move(ChatApp& app, const vesk_ui::PointerMoved& moved,
                         vesk_ui::Modifiers modifiers, double scale_factor,
                         vesk_ui::ToolkitCtx& ctx, bool& handled) {
  // Positions are converted to logical pixels: x 300 at scale 2 gives 150. A non-positive scale
  // counts as 1.
  const double scale = scale_factor > 0 ? scale_factor : 1.0;
  app.pointer_pos = {moved.x / scale, moved.y / scale};
  if (app.tooltip.on_pointer(hover_tooltip_text(app, app.pointer_pos), ctx.now)) {
    app.redraw_requested = true;
    handled = true;
  }
  // While a call drag follows the pointer, the hovered call control is left as it is.
  if (follow_call_drag(app)) {
    handled = true;
  } else {
    handled |= update_hovered_control(app);
  }
  // An active swipe tracks the pointer so the release can measure its travel.
  if (app.drag_state) {
    app.drag_state->current = app.pointer_pos;
    handled = true;
  }
  handled |= route_to_all_inputs(app, moved, modifiers, scale_factor, ctx);
}

// The menu is out of the window while it answers and goes back only while still open; a chosen
// item performs its command.
template <typename Ask>
vesk_ui::ContextMenuResponse ask_menu(ChatApp& app, crdt::Document& doc, Ask ask) {
  // The menu is moved out so that a command run during the choice, which may open another menu,
  // finds none open.
  ChatContextMenu menu = std::move(*app.context_menu);
  app.context_menu.reset();
  const vesk_ui::ContextMenuResponse response = ask(menu);
  if (response.chosen) perform_menu_choice(app, menu, *response.chosen, doc);
  // The old menu comes back only while it stays open and no new menu has taken its place.
  if (response.open && !app.context_menu) app.context_menu = std::move(menu);
  return response;
}

// The open menu sees the event first; true when it ends handling.
bool menu_takes_event(ChatApp& app, const vesk_ui::InputEvent& event, double scale_factor,
                      crdt::Document& doc, bool& handled) {
  // With no menu open, nothing is taken and normal routing continues.
  if (!app.context_menu) return false;
  const vesk_ui::ContextMenuResponse response = ask_menu(
      app, doc, [&](ChatContextMenu& menu) { return menu.handle_event(event, scale_factor); });
  if (response.consumed || response.chosen) {
    handled = true;
    return true;
  }
  // A menu that closed in answer to the event marks it handled.
  handled = handled || !response.open;
  // While a menu was open, keys, text, the wheel and primary presses go nowhere else.
  if (std::holds_alternative<vesk_ui::PointerMoved>(event)) return false;
  // Primary presses and releases stop here; secondary and other buttons pass on, so a right-click
  // can still open another menu.
  if (const auto* button = std::get_if<vesk_ui::PointerButton>(&event)) {
    return button->button == vesk_ui::PointerButtonKind::Primary;
  }
  // PointerLeft passes on to handle_event's empty branch.
  return !std::holds_alternative<vesk_ui::PointerLeft>(event);
}

// The buttons of the call panel on its own surface are not among the window's elements; the
// toolkit activates them by the ids the surface's painting recorded.
bool activate_call_surface_element(ChatApp& app, std::string_view element_id,
                                   const vesk_ui::SemanticAction& action, crdt::Document& doc) {
  using Kind = vesk_ui::SemanticActionKind;
  // Only activation actions reach call-surface buttons; the first Element-role region with the id
  // is used.
  if (action.kind != Kind::ActivateAny && action.kind != Kind::ActivateOther) return false;
  const auto region = std::find_if(app.call_surface_hits.begin(), app.call_surface_hits.end(),
                                   [&](const HitRegion& r) {
                                     return hit_target_role(r.target) == hit::Role::Element &&
                                            hit_target_id(r.target) == element_id;
                                   });
  if (region == app.call_surface_hits.end()) return false;
  // The target is copied out before activation, because activate_target receives the whole app,
  // which owns the list the iterator points into.
  const HitTarget target = region->target;
  activate_target(app, target, doc);
  return true;
}

}  // namespace

void handle_event(ChatApp& app, const vesk_ui::InputEvent& event, vesk_ui::Modifiers modifiers,
                  crdt::Document& doc, double scale_factor, vesk_ui::ToolkitCtx& ctx,
                  bool& handled) {
  // The menu's verdict comes first; handled may already be set by it even when routing continues.
  if (menu_takes_event(app, event, scale_factor, doc, handled)) return;
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, vesk_ui::KeyEvent>) {
          handle_key(app, e, modifiers, doc, scale_factor, ctx, handled);
        } else if constexpr (std::is_same_v<T, vesk_ui::TextEvent> ||
                             std::is_same_v<T, vesk_ui::CompositionEvent>) {
          handle_text(app, event, modifiers, doc, scale_factor, ctx, handled);
        } else if constexpr (std::is_same_v<T, vesk_ui::PointerMoved>) {
          handle_pointer_move(app, e, modifiers, scale_factor, ctx, handled);
        } else if constexpr (std::is_same_v<T, vesk_ui::WheelEvent>) {
          // A Lines wheel of dy 2 moves 88 pixels. Scrolling towards older messages stops
          // following the latest; scrolling back keeps the follow setting.
          const double delta = wheel_scroll_delta(e, scale_factor);
          app.scroll_offset += delta;
          if (delta > 0) app.follow_latest = false;
          handled = true;
        } else if constexpr (std::is_same_v<T, vesk_ui::PointerButton>) {
          if (e.button == vesk_ui::PointerButtonKind::Secondary) {
            // Only the secondary press opens a menu; its release does nothing.
            if (e.state == ElementState::Pressed && open_menu_under_pointer(app)) handled = true;
            return;
          }
          // Buttons other than primary and secondary are ignored.
          if (e.button != vesk_ui::PointerButtonKind::Primary) return;
          if (e.state == ElementState::Pressed) {
            press_primary(app, e, modifiers, doc, scale_factor, ctx, handled);
          } else {
            release_primary(app, e, modifiers, doc, scale_factor, ctx, handled);
          }
        } else if constexpr (std::is_same_v<T, vesk_ui::PointerLeft>) {
          // Only an open menu follows the pointer out of the window, and it saw the event above.
        } else {
          static_assert(kUnhandled<T>, "every input event kind has its branch here");
        }
      },
      event);
}

bool perform_semantic_action(ChatApp& app, std::string_view element_id,
                             const vesk_ui::SemanticAction& action, crdt::Document& doc,
                             vesk_ui::ToolkitCtx& /*ctx*/) {
  using Kind = vesk_ui::SemanticActionKind;
  // Context menu items go through ask_menu, so a chosen item performs its command the way a click
  // would.
  if (element_id.starts_with(vesk_ui::ContextMenu::kItemIdPrefix)) {
    if (!app.context_menu) return false;
    const vesk_ui::ContextMenuResponse response = ask_menu(app, doc, [&](ChatContextMenu& menu) {
      return menu.perform_semantic_action(element_id, action);
    });
    return response.chosen.has_value() || response.consumed;
  }
  const std::vector<SemanticElement> elements = semantic_elements(app);
  const auto found = std::find_if(elements.begin(), elements.end(),
                                  [&](const SemanticElement& e) { return e.id == element_id; });
  // An id absent from the window's elements may belong to the call panel's own surface.
  if (found == elements.end()) return activate_call_surface_element(app, element_id, action, doc);
  const HitTarget target = found->target;

  if (is_text_input_target(target)) {
    // Text actions write straight into an input: the rename and edit boxes only while their mode
    // is active, the main composer always, and any other text input as the thread composer, only
    // while a thread is open.
    if (action.kind == Kind::ReplaceText || action.kind == Kind::ClearText) {
      vesk_ui::TextInput* input = nullptr;
      std::optional<std::string> draft_key;
      if (std::holds_alternative<hit::FocusRename>(target)) {
        if (app.rename_target) input = &app.rename_input;
      } else if (std::holds_alternative<hit::FocusEdit>(target)) {
        if (app.editing_message) input = &app.edit_input;
      } else if (std::holds_alternative<hit::FocusMain>(target)) {
        choose_composer(app, ComposerFocus::Main);
        input = &app.composer;
        draft_key = app.view.current_conversation;
      } else if (app.open_thread) {
        choose_composer(app, ComposerFocus::Thread);
        input = &app.thread_composer;
        draft_key = thread_draft_key(app);
      }
      // A missing input or an action the input refuses returns false before any state is synced.
      if (input == nullptr || !input->perform_action(action)) return false;
      // take_dirty reports whether the text changed and reads the input's dirty mark.
      const bool changed = input->take_dirty().has_value();
      // Only the composers have drafts: their text is saved to the document under the conversation
      // or thread key, and the view is rebuilt.
      if (draft_key) {
        note_draft_bound(app, *input, changed);
        doc::set_draft_text(doc, *draft_key, input->text());
        refresh_view(app, doc);
      }
      sync_input_states(app);
      return true;
    }
    // Activating a text input focuses it like a click; other actions on it are refused.
    if (action.kind == Kind::ActivateAny || action.kind == Kind::ActivateTextInput) {
      activate_target(app, target, doc);
      return true;
    }
    return false;
  }
  // Non-text elements take only the general and other-element activations.
  if (action.kind == Kind::ActivateAny || action.kind == Kind::ActivateOther) {
    activate_target(app, target, doc);
    return true;
  }
  return false;
}

}  // namespace chat::app
