/*
 * Each of the two flows holds one awaited request number at a time, the picker's in pending_picker
 * and the import's in pending_import, each drawn from its own counter and handed to the worker it
 * starts. The receive functions are polled, do not wait, and take at most one result off their
 * queue per call, passing it with the pending state to the media take functions. Opening the
 * picker first closes the context menu, the emoji picker and the edit history.
 */
#include "app/input/attachment_commands.hpp"

#include <optional>
#include <utility>

#include "actions/dispatch.hpp"
#include "app/chat_app.hpp"
#include "app/clock.hpp"
#include "app/input/floating_panels.hpp"
#include "common/permissions.hpp"
#include "doc/message_writers.hpp"
#include "media/attachment_dir.hpp"
#include "media/attachment_results.hpp"
#include "media/attachment_workers.hpp"

namespace chat::app {

void perform(ChatApp& app, const hit::Attach&, crdt::Document&) {
  if (!can_write(app.permissions)) return;
  app.context_menu.reset();
  close_emoji_picker(app);
  close_edit_history(app);
  // A listing is already awaited, so no second worker starts and the entries gathered so far are
  // kept.
  if (app.pending_picker) {
    // The listing already under way fills the picker when it comes.
    app.status_line = media::kLoadingAttachments;
    app.picker_open = true;
    return;
  }
  // An empty optional means the counter has no number left: nothing starts and the picker is not
  // opened.
  const std::optional<std::uint64_t> request = media::take_request_number(app.picker_counter);
  if (!request) {
    app.status_line = media::kPickerCounterExhausted;
    return;
  }
  app.pending_picker = *request;
  app.status_line = media::kLoadingAttachments;
  // Entries of an earlier listing are dropped, so the picker shows none until the new listing is
  // taken.
  app.picker_entries.clear();
  app.picker_open = true;
  media::start_listing_worker(app.picker_sender, media::attachment_dir(), *request);
}

void perform(ChatApp& app, const hit::AttachPick& target, crdt::Document&) {
  start_attachment_import(app, app.view.current_conversation, target.name);
}

bool start_attachment_import(ChatApp& app, std::string conversation, std::string path) {
  // These refusals set no status line; the caller learns of them only from the false result.
  if (!can_write(app.permissions) || app.pending_import) return false;
  const std::optional<std::uint64_t> request = media::take_request_number(app.import_counter);
  if (!request) {
    app.status_line = media::kImportCounterExhausted;
    return false;
  }
  // The conversation and the local author are recorded now, at the start, together with the
  // request number.
  app.pending_import = media::PendingImport{std::move(conversation), app.local_person.id, *request};
  app.status_line = media::kPreparingAttachment;
  media::start_import_worker(app.import_sender, std::move(path), *request);
  return true;
}

void receive_attachment_listing(ChatApp& app) {
  if (std::optional<media::PickerResult> result = app.picker_results.try_recv()) {
    media::take_picker_result(std::move(*result), app.pending_picker, app.picker_open,
                              app.picker_entries, app.status_line);
  }
}

void receive_imported_attachment(ChatApp& app, crdt::Document& doc) {
  std::optional<media::ImportedAttachment> result = app.import_results.try_recv();
  if (!result) return;
  const std::optional<media::ReadyImport> ready =
      media::take_import_result(std::move(*result), app.pending_import, app.status_line);
  // Without a ready import nothing is sent; any status line comes from take_import_result.
  if (!ready) return;
  // Permission may have changed while the file was read.
  if (!can_write(app.permissions)) {
    app.status_line = media::kImportPermissionChanged;
    return;
  }
  actions::dispatch_chat_action(
      app, doc,
      actions::ChatAction{media::attachment_message(*ready, doc::new_message_id(), now_secs())});
  // Back to the newest messages, where the attachment message just dispatched appears.
  app.scroll_offset = 0;
  app.status_line = media::kAttachmentShared;
}

}  // namespace chat::app
