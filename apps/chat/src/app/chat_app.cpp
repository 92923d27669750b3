/*
 * Builds the window's state. The default constructor makes one-slot queues for imported
 * attachments and picker results, and sets up a demo view: fixed workspace, conversation and
 * thread ids, the demo person and the simulated media backend. new_chat_app starts from that base
 * and switches it to live, with the loaded identity, the created media backend and nothing
 * selected.
 */
#include "app/chat_app.hpp"

#include <utility>

#include "doc/admission.hpp"
#include "doc/seeds.hpp"
#include "media/networked_backend.hpp"
#include "media/simulated_backend.hpp"

namespace chat::app {
namespace {

vesk_ui::TextInput new_rename_input() {
  vesk_ui::TextInput input = vesk_ui::TextInput::local();
  input.set_text_size(13.0);
  input.set_show_placeholder(true);
  input.set_blink_caret(true);
  return input;
}

LocalPerson demo_person() {
  doc::LocalPerson demo = doc::demo_local_person();
  return LocalPerson{std::move(demo.id), std::move(demo.name), std::move(demo.initials),
                     demo.color_idx};
}

}  // namespace

vesk_ui::TextInput new_composer_input(std::optional<std::size_t> max_bytes) {
  vesk_ui::TextInput input = vesk_ui::TextInput::local();
  input.set_max_bytes(max_bytes);
  input.set_text_size(15.0);
  input.set_multiline(true);
  input.set_show_placeholder(true);
  input.set_blink_caret(true);
  return input;
}

ChatApp::ChatApp()
    : ChatApp(media::one_slot_queue<media::ImportedAttachment>(),
              media::one_slot_queue<media::PickerResult>()) {}

// Each queue pair is split: first is the end that sends and is stored as the sender, second the
// end that results are read from.
ChatApp::ChatApp(ImportQueue imports, PickerQueue listings)
    : composer(new_composer_input(doc::kMaxMessageTextBytes)),
      thread_composer(new_composer_input(doc::kMaxMessageTextBytes)),
      edit_input(new_composer_input()),
      rename_input(new_rename_input()),
      nav_anim(new_pane_animation(true)),
      details_anim(new_pane_animation(false)),
      import_sender(std::move(imports.first)),
      import_results(std::move(imports.second)),
      picker_sender(std::move(listings.first)),
      picker_results(std::move(listings.second)) {
  // The base points at fixed ids; new_chat_app clears them again.
  view.current_workspace = "ws_acme";
  view.selected_workspace = "ws_acme";
  view.current_conversation = "c_crit";
  open_thread = "m_concept";
  local_person = demo_person();
  media_backend = media::simulated_media_backend();
}

ChatApp::~ChatApp() = default;

std::unique_ptr<ChatApp> chat_app_base() {
  return std::make_unique<ChatApp>();
}

std::unique_ptr<ChatApp> new_chat_app() {
  // Starting from the base keeps one construction path, then overwrites only what differs for a
  // live window.
  std::unique_ptr<ChatApp> app = chat_app_base();
  app->live = true;
  app->local_person = load_local_identity();
  app->media_backend = media::create_media_backend();
  // Cleared after the base constructor set them, so a live window opens with no workspace,
  // conversation or thread chosen.
  app->view.current_workspace.clear();
  app->view.selected_workspace.clear();
  app->view.current_conversation.clear();
  app->open_thread.reset();
  return app;
}

}  // namespace chat::app
