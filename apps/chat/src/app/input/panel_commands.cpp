/*
 * Handles the emoji picker and edit-history elements by setting the app fields those panels read.
 * emoji_target decides whether a picked emoji becomes a reaction on that message or goes into the
 * composer.
 */
#include "app/input/panel_commands.hpp"

#include <optional>
#include <string>
#include <utility>

#include "actions/dispatch.hpp"
#include "app/chat_app.hpp"
#include "app/chat_view.hpp"
#include "app/input/composer_commands.hpp"
#include "common/permissions.hpp"

namespace chat::app {

void perform(ChatApp& app, const hit::AddReaction& target, crdt::Document&) {
  app.emoji_picker_open = true;
  app.emoji_target = target.msg;
  app.emoji_anchor = target.anchor;
}

void perform(ChatApp& app, const hit::EditHistory& target, crdt::Document&) {
  app.history_target = target.msg;
  app.history_anchor = target.anchor;
}

void perform(ChatApp& app, const hit::EmojiChoice& target, crdt::Document& doc) {
  // The target is taken and the picker closed before either path runs, so the next opening starts
  // with no target left over.
  const std::optional<std::string> message = std::exchange(app.emoji_target, std::nullopt);
  app.emoji_picker_open = false;
  if (!message) {
    insert_composer_emoji(app, doc, target.emoji);
    return;
  }
  // Reactions need write permission; the composer insert above runs without this check.
  if (!can_write(app.permissions)) return;
  actions::dispatch_chat_action(app, doc, toggle_reaction_action(app, *message, target.emoji));
}

void perform(ChatApp& app, const hit::ComposerEmoji& target, crdt::Document&) {
  if (!can_write(app.permissions)) return;
  app.emoji_picker_open = true;
  // Opening from the composer clears the target, so the next choice goes into the composer.
  app.emoji_target.reset();
  app.emoji_anchor = target.anchor;
}

}  // namespace chat::app
