/*
 * Runs a Control+K command box over a widget tree: a query field, search hits from the widget's
 * chat search provider, and the actions of the selected hit. Events enter through handle_event; a
 * changed query calls ask_query, which refills hits_ and calls select_hit, which calls
 * load_actions, so the hit list, the selected hit and its actions move in step. after_sync, run
 * after document syncs, fetches a provider when one is wanted and queries again when the
 * provider's index revision moves. An action that takes text turns the field into a prompt that
 * saves the query, and destructive actions need a second Enter while armed_ is set.
 */
#include "vesk_ui/command_surface.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "vesk_ui/action_runner.hpp"
#include "vesk_ui/search_catalog.hpp"

namespace vesk_ui {
namespace {

bool is_named(const KeyEvent& key, NamedKey name) {
  const auto* named = std::get_if<NamedKey>(&key.key);
  return named != nullptr && *named == name;
}

// Either case of the letter counts, so Shift does not matter; Alt must be up.
bool is_toggle(const KeyEvent& key, const Modifiers& modifiers) {
  const auto* text = std::get_if<std::string>(&key.key);
  return modifiers.control && !modifiers.alt && text != nullptr && (*text == "k" || *text == "K");
}

bool takes_text(const vesk_actions::ActionSpec& spec) {
  return std::holds_alternative<vesk_actions::TextPrompt>(spec.invocation);
}

// Confirmation is asked only when the action is destructive and its effect asks for it in that
// case.
bool asks_first(const vesk_actions::ActionSpec& spec) {
  return spec.is_destructive &&
         spec.effect.confirmation == vesk_actions::Confirmation::WhenDestructive;
}

TextInput query_input() {
  TextInput input = TextInput::local();
  input.set_text_size(16);
  input.set_show_placeholder(true);
  input.set_placeholder("Search messages, people and conversations");
  return input;
}

}  // namespace

CommandSurface::CommandSurface(const vesk_actions::ActionRegistry& registry)
    : registry_(registry), input_(query_input()) {}

const std::string& CommandSurface::query() const {
  // While a prompt is open the field holds the prompt's answer, so the saved query is returned
  // instead.
  return prompt_ ? prompt_->query : input_.text();
}

std::optional<std::string> CommandSurface::prompt_label() const {
  if (!prompt_) return std::nullopt;
  // prompt_ is only set for specs whose invocation is a TextPrompt, so this get does not throw.
  return std::get<vesk_actions::TextPrompt>(prompt_->spec.invocation).label;
}

void CommandSurface::open(Widget& root, crdt::Document& doc) {
  // A widget that exposes no search leaves the box closed, and handle_event then returns false for
  // the toggle.
  if (!root.exposes_search()) return;
  open_ = true;
  input_.set_text("");
  input_.set_focused(true);
  hits_.clear();
  hits_revision_.reset();
  select_hit(std::nullopt, root, doc);
  focus_ = Focus::Hits;
  prompt_.reset();
  // A catalog made from the same document is still right.
  if (!provider_ || doc.get_heads() != provider_heads_) wants_provider_ = true;
  show_counts();
}

void CommandSurface::close() {
  open_ = false;
  input_.set_focused(false);
  prompt_.reset();
  armed_.reset();
}

bool CommandSurface::needs_frame() const {
  // A frame is wanted while a provider must be fetched or its index has no stats yet, so
  // after_sync runs again and can pick up results.
  return open_ && (wants_provider_ || (provider_ && !provider_->stats()));
}

void CommandSurface::after_sync(Widget& root, crdt::Document& doc) {
  if (!open_) return;
  if (wants_provider_) {
    wants_provider_ = false;
    provider_ = root.chat_search_provider();
    provider_heads_ = doc.get_heads();
    query_stale_ = true;
  }
  if (!provider_) return;
  std::optional<SearchStats> stats = provider_->stats();
  std::optional<std::uint64_t> revision;
  if (stats) revision = stats->revision;
  // A query runs when the provider is new or its index revision differs from the one the hits came
  // from; while prompting the hits are kept.
  if ((query_stale_ || revision != hits_revision_) && !prompt_) ask_query(root, doc);
}

void CommandSurface::show_counts() {
  armed_.reset();
  // A provider without stats is still building its index.
  if (provider_ && !provider_->stats()) {
    status_ = "Indexing…";
  } else if (input_.text().empty()) {
    status_ = "Type to search; Tab moves to the actions, Escape closes";
  } else if (hits_.empty()) {
    status_ = "No results";
  } else {
    status_ = std::to_string(hits_.size()) + (hits_.size() == 1 ? " result" : " results");
  }
}

void CommandSurface::ask_query(Widget& root, const crdt::Document& doc) {
  query_stale_ = false;
  // The hit selected before stays selected when it is still found.
  std::optional<std::string> selected;
  // Read before hits_ is cleared, since selected_hit_ indexes into it.
  if (selected_hit_) selected = hits_[*selected_hit_].entry.id;
  hits_.clear();
  hits_revision_.reset();
  if (provider_) {
    if (std::optional<SearchStats> stats = provider_->stats()) hits_revision_ = stats->revision;
    hits_ = provider_->query(input_.text(), kMaxHits);
  }
  std::optional<std::size_t> index;
  // Defaults to the first hit; the earlier selection wins if its id is found again.
  if (!hits_.empty()) index = 0;
  for (std::size_t i = 0; selected && i < hits_.size(); ++i) {
    if (hits_[i].entry.id == *selected) index = i;
  }
  select_hit(index, root, doc);
  show_counts();
}

void CommandSurface::select_hit(std::optional<std::size_t> index, Widget& root,
                                const crdt::Document& doc) {
  selected_hit_ = index;
  // Scrolls so the selection stays in the visible window; with a window of 8 rows, selecting hit
  // 10 from first_hit 0 gives first_hit 3 (10 + 1 - 8).
  if (!index) layout_.first_hit = 0;
  if (index && *index < layout_.first_hit) layout_.first_hit = *index;
  if (index && *index >= layout_.first_hit + kVisibleHits) {
    layout_.first_hit = *index + 1 - kVisibleHits;
  }
  load_actions(root, doc);
}

void CommandSurface::load_actions(Widget& root, const crdt::Document& doc) {
  // Read again for the same resource, the action selected stays selected under its name.
  std::optional<std::string> kept;
  if (selected_action_) kept = actions_[*selected_action_].name;
  // before holds the id the actions were last loaded for; only reloading that same id restores the
  // kept action by name and leaves focus alone.
  const std::string before = std::exchange(actions_of_, {});
  actions_.clear();
  selected_action_.reset();
  armed_.reset();
  if (!selected_hit_) {
    focus_ = Focus::Hits;
    return;
  }
  actions_of_ = hits_[*selected_hit_].entry.id;
  std::optional<vesk_actions::Resource> resource;
  if (root.exposes_action_resources()) resource = root.resource_for(doc, actions_of_);
  // A widget without a resource tree still has the hit's own actions.
  if (!resource && provider_) resource = provider_->actions_for_hit(actions_of_);
  if (resource) actions_ = std::move(resource->actions);
  if (actions_.empty()) {
    focus_ = Focus::Hits;
    return;
  }
  selected_action_ = 0;
  for (std::size_t i = 0; kept && actions_of_ == before && i < actions_.size(); ++i) {
    if (actions_[i].name == *kept) selected_action_ = i;
  }
  // A different resource sends focus back to the hits list.
  if (actions_of_ != before) focus_ = Focus::Hits;
}

void CommandSurface::move_selection(int step, Widget& root, const crdt::Document& doc) {
  armed_.reset();
  if (focus_ == Focus::Actions) {
    if (actions_.empty()) return;
    // Moves clamp at the ends instead of wrapping; PageDown past the last hit stops on it.
    const auto last = static_cast<long>(actions_.size()) - 1;
    selected_action_ = static_cast<std::size_t>(
        std::clamp(static_cast<long>(selected_action_.value_or(0)) + step, 0L, last));
    return;
  }
  if (hits_.empty()) return;
  const auto last = static_cast<long>(hits_.size()) - 1;
  const auto next = static_cast<std::size_t>(
      std::clamp(static_cast<long>(selected_hit_.value_or(0)) + step, 0L, last));
  // Reselecting the same hit would reload its actions, so it is skipped.
  if (next != selected_hit_) select_hit(next, root, doc);
}

void CommandSurface::run(vesk_actions::ActionSpec spec, const vesk_actions::ActionArgs& args,
                         Widget& root, crdt::Document& doc) {
  armed_.reset();
  const ActionRun result = run_action_spec(spec, args, root, doc, registry_);
  // Errors and no-ops are reported in the status line and leave the box as it is.
  if (result.error) {
    status_ = *result.error;
    return;
  }
  if (!result.performed) {
    status_ = spec.label + ": nothing was done";
    return;
  }
  // What only shows something is shown by the window: the box steps aside.
  if (spec.effect.feedback == vesk_actions::Feedback::Reveal) {
    close();
    return;
  }
  // A change: the resource's actions are read again and the catalog made again.
  load_actions(root, doc);
  // The document has changed, so the next after_sync fetches a new provider and queries again.
  wants_provider_ = true;
  status_ = spec.label + ": done";
}

void CommandSurface::open_selected_hit(Widget& root, crdt::Document& doc) {
  if (!selected_hit_ || !provider_) return;
  const SearchEntry& entry = hits_[*selected_hit_].entry;
  // The hit's action address is resolved again now, so a target that is gone is reported instead
  // of run.
  const std::optional<vesk_actions::ActionAddress> address = search_action_address(entry.action);
  const std::optional<vesk_actions::Resource> resource =
      address ? provider_->actions_for_hit(address->resource) : std::nullopt;
  const vesk_actions::ActionSpec* spec =
      resource ? resource->find_action(address->action) : nullptr;
  if (spec == nullptr) {
    status_ = "This result can no longer be opened";
    return;
  }
  run(*spec, {}, root, doc);
}

void CommandSurface::activate(Widget& root, crdt::Document& doc) {
  if (prompt_) {
    // The prompt is cleared first and the answer read before the saved query is put back, so the
    // action runs with the box in search mode.
    PendingPrompt pending = std::move(*prompt_);
    prompt_.reset();
    vesk_actions::ActionArgs args;
    args.with_text("value", input_.text());
    input_.set_placeholder("Search messages, people and conversations");
    input_.set_text(pending.query);
    run(std::move(pending.spec), args, root, doc);
    return;
  }
  if (focus_ == Focus::Hits) {
    open_selected_hit(root, doc);
    return;
  }
  if (!selected_action_) return;
  const std::size_t index = *selected_action_;
  const vesk_actions::ActionSpec& spec = actions_[index];
  // The field is reused for the answer; the query is saved in the prompt and restored by Enter or
  // Escape.
  if (takes_text(spec)) {
    prompt_ = PendingPrompt{spec, input_.text()};
    input_.set_placeholder(std::get<vesk_actions::TextPrompt>(spec.invocation).placeholder);
    input_.set_text("");
    status_ = spec.label + ": Enter runs it, Escape goes back";
    return;
  }
  // The first Enter arms this index and the second runs it; moving, Tab or show_counts clears
  // armed_ in between.
  if (asks_first(spec) && armed_ != index) {
    armed_ = index;
    status_ = "Press Enter again to confirm: " + spec.label;
    return;
  }
  run(spec, {}, root, doc);
}

void CommandSurface::step_back() {
  // Escape undoes one layer at a time: the prompt, then a pending confirmation, then action focus,
  // then the box itself.
  if (prompt_) {
    input_.set_placeholder("Search messages, people and conversations");
    input_.set_text(prompt_->query);
    prompt_.reset();
    show_counts();
  } else if (armed_) {
    show_counts();
  } else if (focus_ == Focus::Actions) {
    focus_ = Focus::Hits;
  } else {
    close();
  }
}

bool CommandSurface::handle_key(const KeyEvent& key, const Modifiers& modifiers, Widget& root,
                                crdt::Document& doc, double scale_factor, ToolkitCtx& ctx) {
  // Releases and ignored keys are swallowed while the box is open, so nothing behind it sees them.
  if (key.ignored || key.state != ElementState::Pressed) return true;
  if (is_toggle(key, modifiers)) {
    close();
  } else if (is_named(key, NamedKey::Escape)) {
    step_back();
  } else if (is_named(key, NamedKey::Enter)) {
    activate(root, doc);
  } else if (is_named(key, NamedKey::ArrowDown) && !prompt_) {
    move_selection(1, root, doc);
  } else if (is_named(key, NamedKey::ArrowUp) && !prompt_) {
    move_selection(-1, root, doc);
  } else if (is_named(key, NamedKey::PageDown) && !prompt_) {
    move_selection(static_cast<int>(kVisibleHits), root, doc);
  } else if (is_named(key, NamedKey::PageUp) && !prompt_) {
    move_selection(-static_cast<int>(kVisibleHits), root, doc);
  } else if (is_named(key, NamedKey::Tab)) {
    // Tab only moves to the actions when there are some; during a prompt it only disarms.
    if (!prompt_)
      focus_ = focus_ == Focus::Hits && !actions_.empty() ? Focus::Actions : Focus::Hits;
    armed_.reset();
  } else {
    // Other keys go to the field; the query reruns only if the text changed and no prompt is open,
    // since then the text is the answer.
    const std::string before = input_.text();
    input_.handle_event(key, modifiers, scale_factor, ctx);
    if (input_.text() != before && !prompt_) ask_query(root, doc);
  }
  return true;
}

void CommandSurface::press(Point at, Widget& root, crdt::Document& doc) {
  // A click outside the box closes it.
  if (!layout_.box.contains(at)) {
    close();
    return;
  }
  // While prompting, clicks on rows do nothing.
  if (prompt_) return;
  for (std::size_t i = 0; i < hits_.size(); ++i) {
    std::optional<Rect> row = hit_row_rect(i);
    if (!row || !row->contains(at)) continue;
    // Clicking a hit selects and opens it at once.
    if (selected_hit_ != i) select_hit(i, root, doc);
    focus_ = Focus::Hits;
    activate(root, doc);
    return;
  }
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    std::optional<Rect> row = action_row_rect(i);
    if (!row || !row->contains(at)) continue;
    // Clicking a different action disarms, so a destructive action needs two clicks on the same
    // row.
    if (selected_action_ != i) armed_.reset();
    selected_action_ = i;
    focus_ = Focus::Actions;
    activate(root, doc);
    return;
  }
}

bool CommandSurface::handle_event(const InputEvent& event, const Modifiers& modifiers, Widget& root,
                                  crdt::Document& doc, double scale_factor, ToolkitCtx& ctx) {
  // While closed only the toggle is taken; every other event returns false to the caller.
  if (!open_) {
    const auto* key = std::get_if<KeyEvent>(&event);
    if (key == nullptr || key->ignored || key->state != ElementState::Pressed ||
        !is_toggle(*key, modifiers)) {
      return false;
    }
    open(root, doc);
    return open_;
  }
  // Pointer positions are divided by the scale factor to give the layout's coordinates; a
  // nonpositive scale is treated as 1.
  const double scale = scale_factor > 0 ? scale_factor : 1.0;
  if (const auto* key = std::get_if<KeyEvent>(&event)) {
    return handle_key(*key, modifiers, root, doc, scale_factor, ctx);
  }
  if (std::holds_alternative<TextEvent>(event) || std::holds_alternative<CompositionEvent>(event)) {
    const std::string before = input_.text();
    input_.handle_event(event, modifiers, scale_factor, ctx);
    if (input_.text() != before && !prompt_) ask_query(root, doc);
    return true;
  }
  if (const auto* moved = std::get_if<PointerMoved>(&event)) {
    pointer_ = {moved->x / scale, moved->y / scale};
    input_.handle_event(event, modifiers, scale_factor, ctx);
    return true;
  }
  if (const auto* button = std::get_if<PointerButton>(&event)) {
    if (button->button == PointerButtonKind::Primary && button->state == ElementState::Pressed) {
      // Presses inside the field go to it; other presses are hit-tested by press against the last
      // drawn layout.
      if (layout_.input.contains(pointer_)) {
        input_.handle_event(event, modifiers, scale_factor, ctx);
      } else {
        press(pointer_, root, doc);
      }
    } else {
      input_.handle_event(event, modifiers, scale_factor, ctx);
    }
    return true;
  }
  if (const auto* wheel = std::get_if<WheelEvent>(&event)) {
    // Positive dy moves to the previous hit, negative to the next, one hit per event.
    if (!prompt_ && wheel->dy != 0) move_selection(wheel->dy > 0 ? -1 : 1, root, doc);
    return true;
  }
  // Any other event is swallowed while the box is open.
  return true;
}

}  // namespace vesk_ui
