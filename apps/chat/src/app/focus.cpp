/*
 * Works out which of the four text inputs holds the keyboard from app state alone: rename target,
 * edited message, chosen composer and write permission. It then applies that to the inputs. Each
 * mode change stores the new state first and only then syncs, so focus always follows the state
 * and is never set on its own.
 */
#include "app/focus.hpp"

#include <utility>

#include "common/permissions.hpp"

namespace chat::app {
namespace {

void set_focus(vesk_ui::TextInput& input, bool focused) {
  // set_focused is only called on a change, so repeated syncs leave an input that is already
  // focused alone.
  if (input.focused() != focused) input.set_focused(focused);
}

constexpr TextEntry kEntries[] = {TextEntry::Composer, TextEntry::ThreadComposer,
                                  TextEntry::EditBox, TextEntry::RenameBox};

}  // namespace

TextEntry mode_entry(const ChatApp& app) {
  // Renaming outranks editing, which outranks either composer.
  if (app.rename_target) return TextEntry::RenameBox;
  if (app.editing_message) return TextEntry::EditBox;
  return thread_composer_in_use(app) ? TextEntry::ThreadComposer : TextEntry::Composer;
}

vesk_ui::TextInput& entry_input(ChatApp& app, TextEntry entry) {
  switch (entry) {
    case TextEntry::ThreadComposer:
      return app.thread_composer;
    case TextEntry::EditBox:
      return app.edit_input;
    case TextEntry::RenameBox:
      return app.rename_input;
    // The main composer is also the result for any value not listed above.
    case TextEntry::Composer:
      break;
  }
  return app.composer;
}

vesk_ui::TextInput& mode_input(ChatApp& app) {
  return entry_input(app, mode_entry(app));
}

bool has_keyboard(const ChatApp& app, TextEntry entry) {
  // Only the mode's entry can hold the keyboard, so at most one input does.
  if (entry != mode_entry(app)) return false;
  // Without write permission a composer is a notice: there is nothing to type into.
  const bool composer = entry == TextEntry::Composer || entry == TextEntry::ThreadComposer;
  return !composer || can_write(app.permissions);
}

bool thread_composer_in_use(const ChatApp& app) {
  // Choosing the thread composer while no thread is open falls back to the main composer.
  return app.composer_focus == ComposerFocus::Thread && app.open_thread.has_value();
}

vesk_ui::TextInput& composer_in_use(ChatApp& app) {
  return thread_composer_in_use(app) ? app.thread_composer : app.composer;
}

void sync_input_states(ChatApp& app) {
  // Losing inputs first, so that there is never a moment with two holding the keyboard.
  for (TextEntry entry : kEntries) {
    if (!has_keyboard(app, entry)) set_focus(entry_input(app, entry), false);
  }
  for (TextEntry entry : kEntries) {
    if (has_keyboard(app, entry)) set_focus(entry_input(app, entry), true);
  }
}

void show_focus(ChatApp& app, TextEntry entry) {
  set_focus(entry_input(app, entry), has_keyboard(app, entry));
}

void choose_composer(ChatApp& app, ComposerFocus composer) {
  app.composer_focus = composer;
  sync_input_states(app);
}

void open_thread_panel(ChatApp& app, std::string parent) {
  app.open_thread = std::move(parent);
  choose_composer(app, ComposerFocus::Thread);
}

void close_thread(ChatApp& app) {
  app.open_thread.reset();
  choose_composer(app, ComposerFocus::Main);
}

void enter_message_edit(ChatApp& app, std::string message_id) {
  app.editing_message = std::move(message_id);
  // editing_message is set before the sync runs, so the sync gives the keyboard to the edit box,
  // not the main composer.
  choose_composer(app, ComposerFocus::Main);
}

std::optional<std::string> leave_message_edit(ChatApp& app) {
  // exchange clears the edit before the sync, so the keyboard goes back to the chosen composer.
  std::optional<std::string> edited = std::exchange(app.editing_message, std::nullopt);
  sync_input_states(app);
  return edited;
}

void enter_rename(ChatApp& app, RenameTarget target) {
  app.rename_target = std::move(target);
  sync_input_states(app);
}

std::optional<RenameTarget> leave_rename(ChatApp& app) {
  std::optional<RenameTarget> renamed = std::exchange(app.rename_target, std::nullopt);
  sync_input_states(app);
  return renamed;
}

void release_composers(ChatApp& app) {
  set_focus(app.composer, false);
  // Leaves the edit and rename boxes and the mode as they are; the next sync may refocus a
  // composer.
  set_focus(app.thread_composer, false);
}

}  // namespace chat::app
