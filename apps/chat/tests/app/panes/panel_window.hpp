#pragma once
// The demo window of screenshot mode drawn by a screenshot frame, for the floating panels'
// tests: what a frame records, and what activating its targets does to the window and the
// document.

#include <memory>
#include <variant>
#include <vector>

#include <vesk_ui/shot_frame.hpp>

#include "app/chat_app.hpp"
#include "app/input/activate_target.hpp"
#include "app/screenshot_scenes.hpp"

namespace chat::app::testing {

class PanelWindow {
 public:
  explicit PanelWindow(vesk_ui::ShotSize size = {1280, 800})
      : app(screenshot_app()), frame(vesk_ui::shot_theme({}), size) {
    apply_scene(*app, "compact");
    frame.sync(*app);  // seeds the demo content
  }

  crdt::Document& doc() { return frame.document(); }
  void draw() {
    if (frame.layout(*app)) std::abort();
    frame.draw(*app);
  }
  void activate(const HitTarget& target) { activate_target(*app, target, doc()); }

  template <typename T>
  std::vector<HitRegion> regions_of() const {
    std::vector<HitRegion> out;
    for (const HitRegion& r : app->hit_regions) {
      if (std::holds_alternative<T>(r.target)) out.push_back(r);
    }
    return out;
  }
  // Where in the frame's list the first region of T was recorded; the list's size when none.
  template <typename T>
  std::size_t first_index_of() const {
    for (std::size_t i = 0; i < app->hit_regions.size(); ++i) {
      if (std::holds_alternative<T>(app->hit_regions[i].target)) return i;
    }
    return app->hit_regions.size();
  }

  std::unique_ptr<ChatApp> app;
  vesk_ui::ShotFrame frame;
};

}  // namespace chat::app::testing
