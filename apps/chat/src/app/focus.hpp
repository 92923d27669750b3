#pragma once
// Which text input has the keyboard. It follows from the window's mode and from nothing else:
// the rename box while renaming, else the edit box while a message is edited, else the composer
// the user chose (the thread composer only while a thread is open), and a composer only while
// the local user may write. Commands change the mode through the functions below, each of which
// moves the keyboard with the mode; every view rebuild applies the mode again.

#include <cstdint>
#include <optional>
#include <string>

#include <vesk_ui/text_input.hpp>

#include "app/chat_app.hpp"

namespace chat::app {

// The four text inputs of the window.
enum class TextEntry : std::uint8_t { Composer, ThreadComposer, EditBox, RenameBox };

// The entry that keys and text go to in the current mode.
TextEntry mode_entry(const ChatApp& app);
vesk_ui::TextInput& entry_input(ChatApp& app, TextEntry entry);
vesk_ui::TextInput& mode_input(ChatApp& app);
// Whether the entry holds the keyboard: it is the mode's, and a composer may be written to.
bool has_keyboard(const ChatApp& app, TextEntry entry);

// The composer that typing and sending use: the thread composer while chosen and a thread is
// open, else the main one.
bool thread_composer_in_use(const ChatApp& app);
vesk_ui::TextInput& composer_in_use(ChatApp& app);

// Gives the keyboard to the mode's entry; the others lose it with their transient editing state.
void sync_input_states(ChatApp& app);
// The same for one entry, as drawing shows it this frame.
void show_focus(ChatApp& app, TextEntry entry);

// Mode changes.
void choose_composer(ChatApp& app, ComposerFocus composer);
// The thread panel shows the parent's thread and its composer takes the keyboard.
void open_thread_panel(ChatApp& app, std::string parent);
// No thread open; the main composer takes the keyboard.
void close_thread(ChatApp& app);
// Editing the message; typing goes to the edit box, and the main composer is chosen for after.
void enter_message_edit(ChatApp& app, std::string message_id);
// Gives the message that was edited, if any.
std::optional<std::string> leave_message_edit(ChatApp& app);
void enter_rename(ChatApp& app, RenameTarget target);
// Gives what was renamed, if anything.
std::optional<RenameTarget> leave_rename(ChatApp& app);
// Keyboard focus moved to an element that is not a text input: neither composer keeps the
// keyboard until the mode is applied again.
void release_composers(ChatApp& app);

}  // namespace chat::app
