#pragma once
// The toolkit's command surface: Ctrl+K opens a search box over the window. What is typed
// queries the root widget's search provider; the hits are listed, and beside them the actions
// of the selected hit's resource. Enter on a hit runs its "open" action; Tab moves to the
// actions, where Enter runs the one selected (asking for its text first when it takes one, and
// for a second Enter when it is destructive). Escape steps back, and closes the box.
//
// The provider is asked for once per opening, after the root's next sync, and kept while the
// document stays as it was then: opening the box again over an unchanged document costs
// nothing. A provider whose catalog is still being built answers nothing; the box shows that it
// is indexing and asks the query again as soon as the catalog is there.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crdt/document.hpp"
#include "vesk_actions/registry.hpp"
#include "vesk_actions/resource.hpp"
#include "vesk_ui/geometry.hpp"
#include "vesk_ui/input.hpp"
#include "vesk_ui/scene.hpp"
#include "vesk_ui/search_provider.hpp"
#include "vesk_ui/text_input.hpp"
#include "vesk_ui/text_renderer.hpp"
#include "vesk_ui/theme.hpp"
#include "vesk_ui/widget.hpp"

namespace vesk_ui {

class CommandSurface {
 public:
  static constexpr std::size_t kMaxHits = 50;
  static constexpr std::size_t kVisibleHits = 8;

  enum class Focus : std::uint8_t { Hits, Actions };

  // The registry decodes the actions the surface runs; it must outlive the surface.
  explicit CommandSurface(const vesk_actions::ActionRegistry& registry);

  bool is_open() const { return open_; }
  // Opens over a root that contributes a search provider; nothing otherwise.
  void open(Widget& root, crdt::Document& doc);
  void close();

  // Ctrl+K while closed, and every event while open: true when the surface took the event, which
  // then does not reach the root. Pointer positions are physical pixels.
  bool handle_event(const InputEvent& event, const Modifiers& modifiers, Widget& root,
                    crdt::Document& doc, double scale_factor, ToolkitCtx& ctx);
  // Right after the root's sync: the provider asked for, or the query asked again when the
  // catalog changed.
  void after_sync(Widget& root, crdt::Document& doc);
  // Over the root's frame, inside `bounds` (logical pixels under the context's transform).
  void draw(Scene& scene, const Rect& bounds, TextRenderer& text, const Theme& theme, DrawCtx& ctx);
  // Frames are wanted until the provider's catalog is there.
  bool needs_frame() const;

  // What the box shows.
  const std::string& query() const;
  const std::vector<SearchHit>& hits() const { return hits_; }
  std::optional<std::size_t> selected_hit() const { return selected_hit_; }
  // The actions of the selected hit's resource.
  const std::vector<vesk_actions::ActionSpec>& actions() const { return actions_; }
  std::optional<std::size_t> selected_action() const { return selected_action_; }
  Focus focus() const { return focus_; }
  // The line under the lists: a hint, a count, the question of a destructive action, or why the
  // last action was not performed.
  const std::string& status() const { return status_; }
  // The label of the text being asked for by a text action; none while searching.
  std::optional<std::string> prompt_label() const;
  // Where the box lies, as last drawn.
  const Rect& box() const { return layout_.box; }
  std::optional<Rect> hit_row_rect(std::size_t hit) const;
  std::optional<Rect> action_row_rect(std::size_t action) const;

 private:
  struct Layout {
    Rect box, input, hits, actions, status;
    std::size_t first_hit = 0;  // the first hit row shown
  };
  struct PendingPrompt {
    vesk_actions::ActionSpec spec;
    std::string query;  // given back to the input afterwards
  };

  void ask_query(Widget& root, const crdt::Document& doc);
  void select_hit(std::optional<std::size_t> index, Widget& root, const crdt::Document& doc);
  void load_actions(Widget& root, const crdt::Document& doc);
  void move_selection(int step, Widget& root, const crdt::Document& doc);
  void activate(Widget& root, crdt::Document& doc);
  void open_selected_hit(Widget& root, crdt::Document& doc);
  // Takes its own copy: an entry of the action list is gone once a change reads the list again.
  void run(vesk_actions::ActionSpec spec, const vesk_actions::ActionArgs& args, Widget& root,
           crdt::Document& doc);
  void step_back();
  bool handle_key(const KeyEvent& key, const Modifiers& modifiers, Widget& root,
                  crdt::Document& doc, double scale_factor, ToolkitCtx& ctx);
  void press(Point at, Widget& root, crdt::Document& doc);
  void show_counts();
  Layout layout_for(const Rect& bounds) const;

  const vesk_actions::ActionRegistry& registry_;
  bool open_ = false;
  TextInput input_;
  std::unique_ptr<SearchProvider> provider_;
  std::vector<crdt::ChangeHash> provider_heads_;
  bool wants_provider_ = false;
  bool query_stale_ = false;
  // The catalog revision the hits were made from; none when made without a catalog.
  std::optional<std::uint64_t> hits_revision_;
  std::vector<SearchHit> hits_;
  std::optional<std::size_t> selected_hit_;
  std::vector<vesk_actions::ActionSpec> actions_;
  std::string actions_of_;  // the address whose resource gave them
  std::optional<std::size_t> selected_action_;
  Focus focus_ = Focus::Hits;
  std::optional<PendingPrompt> prompt_;
  // The destructive action that one more Enter runs.
  std::optional<std::size_t> armed_;
  std::string status_;
  Layout layout_;
  Point pointer_;  // logical pixels
};

}  // namespace vesk_ui
