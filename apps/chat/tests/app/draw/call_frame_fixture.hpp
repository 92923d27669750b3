#pragma once
// The demo window in one of its call scenes, drawn frame by frame through the real frame cycle,
// with the pointer events the toolkit would deliver.

#include <memory>
#include <string_view>
#include <vector>

#include <vesk_ui/clipboard.hpp>
#include <vesk_ui/input.hpp>
#include <vesk_ui/shot_frame.hpp>

#include "app/chat_app.hpp"
#include "app/screenshot_scenes.hpp"
#include "window_test_support.hpp"

namespace chat::app::testing {

class CallFrame {
 public:
  explicit CallFrame(std::string_view scene, vesk_ui::ShotSize size = {1280, 800},
                     vesk_ui::Theme theme = vesk_ui::shot_theme({}))
      : app(screenshot_app()), frame(std::move(theme), size) {
    apply_scene(*app, scene);
  }

  void render() {
    frame.sync(*app);
    if (frame.layout(*app)) throw std::runtime_error("layout failed");
    frame.draw(*app);
  }

  void press(vesk_ui::Point p) {
    bool handled = false;
    app->handle_event(vesk_ui::PointerMoved{p.x, p.y}, {}, frame.document(), 1.0, ctx, handled);
    app->handle_event(
        vesk_ui::PointerButton{vesk_ui::PointerButtonKind::Primary, vesk_ui::ElementState::Pressed},
        {}, frame.document(), 1.0, ctx, handled);
    app->handle_event(vesk_ui::PointerButton{vesk_ui::PointerButtonKind::Primary,
                                             vesk_ui::ElementState::Released},
                      {}, frame.document(), 1.0, ctx, handled);
  }

  template <typename T>
  std::vector<HitRegion> regions_of() const {
    return testing::regions_of<T>(app->hit_regions);
  }
  // The names of the call's targets the last frame recorded within `area`, in their order.
  std::vector<std::string> call_targets(const vesk_ui::Rect& area) const {
    std::vector<std::string> names;
    for (const HitRegion& r : app->hit_regions) {
      const std::string name = hit_target_name(r.target);
      const bool inside = r.x0 >= area.x0 && r.x1 <= area.x1 && r.y0 >= area.y0 && r.y1 <= area.y1;
      if (name.rfind("Call", 0) == 0 && inside) names.push_back(name);
    }
    return names;
  }

  std::unique_ptr<ChatApp> app;
  vesk_ui::ShotFrame frame;
  vesk_ui::MemoryClipboard clipboard;
  vesk_ui::ToolkitCtx ctx{clipboard, std::chrono::steady_clock::now()};
};

}  // namespace chat::app::testing
