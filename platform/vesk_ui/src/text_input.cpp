/*
 * Implements the editing side of a text field: events come in through handle_event, are dispatched
 * by kind, and end in changes to buffer_, which holds the text, the caret and the selection
 * anchor. All incoming text passes through text_edit::sanitize, and insertions are cut to
 * max_bytes_ at a grapheme boundary with overflow_ set. Text changes go through edit, which sets
 * dirty_ for take_dirty to report once. Caret moves set caret_moved_ and clear preferred_x_, the
 * column kept across Up/Down moves. IME text is held in composition_ beside the buffer, not in it;
 * commits, clicks, pastes and focus loss end it.
 */
#include "vesk_ui/text_input.hpp"

#include <algorithm>
#include <cctype>
#include <variant>

#include "vesk_ui/text_edit_breaks.hpp"
#include "vesk_ui/text_edit_sanitize.hpp"

namespace vesk_ui {

namespace {

// Lets std::visit in handle_event take one lambda per event alternative.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Text events carry typed characters only: line breaks come from Shift+Enter and tabs move the
// focus, so a line feed or tab inside one is dropped rather than typed a second time.
std::string typed_text(std::string_view text) {
  // Sanitizing without single_line keeps line feeds and tabs (a CR already turned into one), so
  // they can be removed here.
  std::string clean = text_edit::sanitize(text, false);
  std::erase_if(clean, [](char c) { return c == '\n' || c == '\t'; });
  return clean;
}

}  // namespace

TextInput TextInput::local() {
  return TextInput();
}

void TextInput::set_text_size(double px) {
  // An unchanged size keeps the shaped layout.
  if (px == text_size_) return;
  text_size_ = px;
  layout_.reset();  // shaped at the old size
}

void TextInput::set_multiline(bool on) {
  multiline_ = on;
  // Each line feed or tab becomes one space, byte for byte, so the old caret offset still points
  // at the same place.
  if (!on && text().find_first_of("\n\t") != std::string::npos) {
    std::size_t caret = cursor();
    buffer_.reset(text_edit::sanitize(text(), true), caret);
  }
  layout_.reset();
}

void TextInput::set_text(std::string_view text) {
  // A programmatic set is not a user edit, so dirty_ is cleared even when the text is unchanged
  // and the early return leaves caret and composition alone.
  dirty_ = false;
  std::string clean = text_edit::sanitize(text, !multiline_);
  if (clean == buffer_.text()) return;
  std::size_t end = clean.size();
  buffer_.reset(std::move(clean), end);
  end_composition();
  preferred_x_.reset();
  caret_moved_ = true;
}

void TextInput::set_text_with_cursor(std::string_view text, std::size_t cursor) {
  dirty_ = false;
  std::string clean = text_edit::sanitize(text, !multiline_);
  // The caret is clamped to the cleaned text's length; unlike set_text, an equal text is still
  // reset.
  cursor = std::min(cursor, clean.size());
  buffer_.reset(std::move(clean), cursor);
  end_composition();
  preferred_x_.reset();
  caret_moved_ = true;
}

void TextInput::insert_text(std::string_view text) {
  insert_fitting(text_edit::sanitize(text, !multiline_));
}

// Room is max_bytes_ minus the text the insert keeps, since the selection is replaced. Example:
// limit 10, text 8 bytes with 2 selected, kept 6, room 4; a 7-byte insert is cut at the grapheme
// stop at or before 4.
std::string_view TextInput::fitting(std::string_view text) {
  if (!max_bytes_) return text;
  const auto [from, to] = selection_range();
  const std::size_t kept = this->text().size() - (to - from);
  const std::size_t room = *max_bytes_ > kept ? *max_bytes_ - kept : 0;
  if (text.size() <= room) return text;
  overflow_ = true;
  return text.substr(0, text_edit::snap_to_grapheme(text, room));
}

bool TextInput::insert_fitting(std::string_view text) {
  const std::string_view fits = fitting(text);
  // Refuses only when a non-empty text had no room at all; an empty input still reaches the
  // buffer's insert.
  if (fits.empty() && !text.empty()) return false;
  return edit(buffer_.insert(fits));
}

std::pair<std::size_t, std::size_t> TextInput::selection_range() const {
  // Without a selection the range is empty at the caret.
  return buffer_.selection().value_or(std::pair{cursor(), cursor()});
}

std::optional<std::string> TextInput::take_dirty() {
  // Reports the text once per run of edits, clearing the flag.
  if (!std::exchange(dirty_, false)) return std::nullopt;
  return text();
}

void TextInput::set_focused(bool focused) {
  // Gaining focus restarts the caret blink; losing it drops the anchor, the composition and any
  // drag.
  if (focused && !focused_) caret_moved_ = true;
  if (!focused) {
    buffer_.drop_anchor();
    end_composition();
    dragging_ = false;
    drag_word_.reset();
  }
  focused_ = focused;
}

void TextInput::describe(AccessNode& node) const {
  node.value = text();
  node.selection = selection_range();
}

bool TextInput::perform_action(const SemanticAction& action) {
  // Accessibility replace: the text is cut at a grapheme stop within max_bytes_, the caret goes to
  // its end, and true means the action was handled even if nothing changed. A missing text gives
  // false.
  if (action.kind == SemanticActionKind::ReplaceText) {
    if (!action.text) return false;
    std::string clean = text_edit::sanitize(*action.text, !multiline_);
    if (max_bytes_ && clean.size() > *max_bytes_) {
      overflow_ = true;
      clean.resize(text_edit::snap_to_grapheme(clean, *max_bytes_));
    }
    end_composition();
    if (clean != text()) {
      std::size_t end = clean.size();
      buffer_.reset(std::move(clean), end);
      edit(true);
    }
    return true;
  }
  if (action.kind == SemanticActionKind::ClearText) {
    end_composition();
    if (!text().empty()) {
      buffer_.reset({}, 0);
      edit(true);
    }
    return true;
  }
  return false;
}

bool TextInput::handle_event(const InputEvent& event, Modifiers modifiers, double scale_factor,
                             ToolkitCtx& ctx) {
  // The scale factor only matters for pointer positions; leaving pointers and the wheel change
  // nothing.
  return std::visit(
      Overloaded{
          [&](const KeyEvent& key) { return handle_key(key, modifiers, ctx); },
          [&](const TextEvent& text) { return handle_text(text.text); },
          [&](const CompositionEvent& composition) { return handle_composition(composition); },
          [&](const PointerMoved& moved) { return handle_pointer_move(moved, scale_factor); },
          [&](const PointerButton& button) { return handle_pointer_button(button, modifiers); },
          [&](const PointerLeft&) { return false; },
          [&](const WheelEvent&) { return false; },
      },
      event);
}

bool TextInput::edit(bool changed) {
  // Only a real change marks the input dirty, but every call restarts the blink and forgets the
  // Up/Down column.
  if (changed) dirty_ = true;
  preferred_x_.reset();
  caret_moved_ = true;
  return changed;
}

bool TextInput::move_caret(std::size_t offset, bool extend) {
  auto before = std::pair{cursor(), buffer_.anchor()};
  buffer_.move_to(offset, extend);
  preferred_x_.reset();
  caret_moved_ = true;
  // True only if the caret or the anchor actually moved.
  return before != std::pair{cursor(), buffer_.anchor()};
}

bool TextInput::handle_key(const KeyEvent& key, Modifiers mods, ToolkitCtx& ctx) {
  // Only presses act: a release would repeat what its press already did.
  if (key.ignored || key.state != ElementState::Pressed) return false;
  if (const auto* chars = std::get_if<std::string>(&key.key)) {
    // Printable keys type through text events; here only the Control shortcuts matter.
    if (chars->size() != 1 || !mods.control || mods.alt) return false;
    // Lowercasing makes Ctrl+Shift+A act as Ctrl+A, since shift is not checked here.
    return handle_shortcut(static_cast<char>(std::tolower(static_cast<unsigned char>((*chars)[0]))),
                           ctx);
  }
  const std::string& s = text();
  auto selected = buffer_.selection();
  bool extend = mods.shift;
  switch (std::get<NamedKey>(key.key)) {
    case NamedKey::Enter:
      // Plain Enter requests submit; Shift+Enter inserts a line break only in multiline mode.
      if (!mods.shift) {
        submit_ = true;
        return true;
      }
      if (!multiline_) return false;
      return insert_fitting("\n");
    case NamedKey::ArrowLeft:
      // Without Shift, an existing selection collapses to its start instead of moving further.
      if (selected && !extend) return move_caret(selected->first, false);
      return move_caret(mods.control ? text_edit::prev_word_start(s, cursor())
                                     : text_edit::prev_grapheme(s, cursor()),
                        extend);
    case NamedKey::ArrowRight:
      if (selected && !extend) return move_caret(selected->second, false);
      return move_caret(mods.control ? text_edit::next_word_end(s, cursor())
                                     : text_edit::next_grapheme(s, cursor()),
                        extend);
    case NamedKey::ArrowUp:
      return move_vertically(-1, extend);
    case NamedKey::ArrowDown:
      return move_vertically(1, extend);
    case NamedKey::Home:
      return move_caret(mods.control ? 0 : line_start(cursor()), extend);
    case NamedKey::End:
      return move_caret(mods.control ? s.size() : line_end(cursor()), extend);
    case NamedKey::Backspace:
      if (selected) return edit(buffer_.erase_selection());
      return edit(buffer_.erase(mods.control ? text_edit::prev_word_start(s, cursor())
                                             : text_edit::prev_grapheme(s, cursor()),
                                cursor()));
    case NamedKey::Delete:
      // Shift+Delete cuts: the erase happens only if copy found a selection.
      if (mods.shift && !mods.control) {
        bool copied = copy(ctx);
        return copied && edit(buffer_.erase_selection());
      }
      if (selected) return edit(buffer_.erase_selection());
      return edit(buffer_.erase(cursor(), mods.control ? text_edit::next_word_end(s, cursor())
                                                       : text_edit::next_grapheme(s, cursor())));
    case NamedKey::Insert:
      // Ctrl+Insert copies and reports no change to the input; Shift+Insert pastes.
      if (mods.control && !mods.shift) {
        copy(ctx);
        return false;
      }
      if (mods.shift && !mods.control) return paste(ctx);
      return false;
    default:
      return false;
  }
}

bool TextInput::handle_shortcut(char letter, ToolkitCtx& ctx) {
  switch (letter) {
    case 'a':
      // Nothing to select in an empty input, so no change is reported.
      if (text().empty()) return false;
      buffer_.select_all();
      preferred_x_.reset();
      caret_moved_ = true;
      return true;
    case 'c':
      copy(ctx);
      return false;
    case 'x':
      return copy(ctx) && edit(buffer_.erase_selection());
    case 'v':
      return paste(ctx);
    default:
      return false;
  }
}

// Answers whether a selection was copied. Copying changes nothing in the input itself.
bool TextInput::copy(ToolkitCtx& ctx) const {
  if (!buffer_.selection()) return false;
  ctx.clipboard.set_text(buffer_.selected_text());
  return true;
}

bool TextInput::paste(ToolkitCtx& ctx) {
  std::optional<std::string> pasted = ctx.clipboard.get_text();
  // An empty clipboard, or one that sanitizes to nothing, returns false and leaves the composition
  // in place.
  if (!pasted) return false;
  std::string clean = text_edit::sanitize(*pasted, !multiline_);
  if (clean.empty()) return false;
  end_composition();
  return insert_fitting(clean);
}

bool TextInput::handle_text(std::string_view text) {
  std::string typed = typed_text(text);
  // The committed text replaces whatever was being composed.
  bool composing = !composition_.empty();
  end_composition();
  // Returns true when a composition was cleared even if nothing was inserted, since the shown text
  // changed.
  if (typed.empty()) return composing;
  return insert_fitting(typed) || composing;
}

bool TextInput::handle_composition(const CompositionEvent& composition) {
  std::string clean = typed_text(composition.text);
  // The IME cursor is clamped and moved back to a grapheme stop; an empty composition resets it to
  // 0.
  std::size_t at = text_edit::snap_to_grapheme(clean, std::min(composition.cursor, clean.size()));
  if (clean == composition_ && at == composition_cursor_) return false;
  composition_ = std::move(clean);
  composition_cursor_ = composition_.empty() ? 0 : at;
  caret_moved_ = true;
  return true;
}

bool TextInput::handle_pointer_move(const PointerMoved& moved, double scale_factor) {
  double scale = scale_factor > 0 ? scale_factor : 1.0;
  // The pointer is stored in logical units even when not dragging, because a later press reads it;
  // a nonpositive scale counts as 1.
  pointer_ = Point{moved.x / scale, moved.y / scale};
  if (!dragging_) return false;
  std::optional<std::size_t> at = offset_at(*pointer_);
  if (!at) return false;
  if (!drag_word_) return move_caret(*at, true);
  // After a double click the selection grows by whole words, keeping the first word in it.
  auto [start, end] = text_edit::segment_at(text(), *at);
  auto before = buffer_.selection();
  // Example: first word [4, 9). A pointer at 2 in segment [0, 3) selects (9, 0); a pointer at 12
  // in [10, 15) selects (4, 15).
  if (*at < drag_word_->first) {
    buffer_.select(drag_word_->second, start);
  } else {
    buffer_.select(drag_word_->first, std::max(end, drag_word_->second));
  }
  caret_moved_ = true;
  return before != buffer_.selection();
}

bool TextInput::handle_pointer_button(const PointerButton& button, Modifiers mods) {
  if (button.button != PointerButtonKind::Primary) return false;
  // A release ends the drag and word mode but reports no change.
  if (button.state == ElementState::Released) {
    dragging_ = false;
    drag_word_.reset();
    return false;
  }
  // Presses outside rect_, or before any pointer move, are ignored.
  if (!pointer_ || !rect_.contains(*pointer_)) return false;
  std::optional<std::size_t> at = offset_at(*pointer_);
  if (!at) return false;
  end_composition();
  // Double and later clicks select the segment under the pointer and switch dragging to whole
  // words.
  if (button.clicks >= 2) {
    auto word = text_edit::segment_at(text(), *at);
    buffer_.select(word.first, word.second);
    drag_word_ = word;
  } else if (mods.shift) {
    // Shift extends from the existing anchor instead of placing a new one.
    buffer_.move_to(*at, true);
    drag_word_.reset();
  } else {
    // The anchor goes down with the caret so that a drag selects from here.
    buffer_.select(*at, *at);
    drag_word_.reset();
  }
  dragging_ = true;
  preferred_x_.reset();
  caret_moved_ = true;
  return true;
}

}  // namespace vesk_ui
