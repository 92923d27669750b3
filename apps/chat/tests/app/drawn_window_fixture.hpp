#pragma once
// An interactive window over a document the test builds, drawn into an image frame by frame,
// with the events the toolkit would deliver and the regions its last frame recorded.

#include <memory>
#include <string>
#include <vector>

#include <vesk_ui/clipboard.hpp>
#include <vesk_ui/input.hpp>
#include <vesk_ui/shot_frame.hpp>
#include <vesk_ui/widget.hpp>

#include "app/chat_app.hpp"
#include "crdt/document.hpp"
#include "doc/access.hpp"
#include "doc/people.hpp"
#include "doc/seeds.hpp"
#include "doc/structure_writers.hpp"
#include "window_test_support.hpp"

namespace chat::app::testing {

class DrawnWindow {
 public:
  explicit DrawnWindow(vesk_ui::ShotSize size = {1280, 800})
      : app(interactive_app()), frame(vesk_ui::shot_theme({}), size) {
    // The test's own content: the window seeds nothing.
    doc::put_or_stop(doc(), crdt::ROOT, "seeded", true);
  }

  crdt::Document& doc() { return frame.document(); }

  // One frame: sync, layout and draw, as the toolkit runs it.
  void render() {
    frame.sync(*app);
    if (frame.layout(*app)) throw std::runtime_error("layout failed");
    frame.draw(*app);
  }

  bool event(const vesk_ui::InputEvent& e, vesk_ui::Modifiers mods = {}) {
    bool handled = false;
    app->handle_event(e, mods, doc(), 1.0, ctx, handled);
    return handled;
  }
  void move_to(vesk_ui::Point p) { event(vesk_ui::PointerMoved{p.x, p.y}); }
  void press(vesk_ui::PointerButtonKind button, vesk_ui::Point p) {
    move_to(p);
    event(vesk_ui::PointerButton{button, vesk_ui::ElementState::Pressed});
    event(vesk_ui::PointerButton{button, vesk_ui::ElementState::Released});
  }
  void key(vesk_ui::NamedKey k, vesk_ui::Modifiers mods = {}) {
    event(vesk_ui::KeyEvent{k, vesk_ui::ElementState::Pressed}, mods);
    event(vesk_ui::KeyEvent{k, vesk_ui::ElementState::Released}, mods);
  }
  void type(const std::string& text) { event(vesk_ui::TextEvent{text}); }

  template <typename T>
  std::vector<HitRegion> regions_of() const {
    return testing::regions_of<T>(app->hit_regions);
  }
  // The region of exactly this target; throws when the last frame has none.
  HitRegion region(const HitTarget& target) const {
    for (const HitRegion& r : app->hit_regions) {
      if (r.target == target) return r;
    }
    throw std::runtime_error("no region for " + hit_target_debug(target));
  }

  std::unique_ptr<ChatApp> app;
  vesk_ui::ShotFrame frame;
  vesk_ui::MemoryClipboard clipboard;
  vesk_ui::ToolkitCtx ctx{clipboard, std::chrono::steady_clock::now()};
};

// A workspace and its categories, in the test's words.
inline void workspace(crdt::Document& doc, const std::string& id, const std::string& name,
                      std::uint32_t order = 0) {
  doc::put_workspace(doc, id, name, name.substr(0, 2), 0, order);
}

}  // namespace chat::app::testing
