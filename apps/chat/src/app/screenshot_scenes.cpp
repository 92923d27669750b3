/*
 * Builds a chat window in one named screenshot state and writes it out as a PNG. render_screenshot
 * takes a fresh window from screenshot_app and sizes it. apply_scene then sets the window's state,
 * the frame syncs, images load, and the first layout runs. Only after that layout does
 * drive_floating_call_scene move the floating call, because it relies on the geometry the layout
 * produced. The helpers in the anonymous namespace (plain_window, in_huddle and
 * open_attachment_picker) are the shared starting states that the scenes build on.
 */
#include "app/screenshot_scenes.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <iostream>

#include "app/draw/call_geometry.hpp"
#include "app/focus.hpp"
#include "app/input/menu_command.hpp"
#include "app/panes/context_menus.hpp"
#include "media/attachment_results.hpp"
#include "media/image_sources.hpp"
#include "render_call/floating_call_surface.hpp"

namespace chat::app {
namespace {

// Pins a pane open or closed: the user override records the choice, and the animation value jumps
// straight to its end so the shot never catches a pane half open.
void set_pane(PaneAnimation& anim, bool shown) {
  anim.user_override = shown;
  anim.value = shown ? 1.0 : 0.0;
}

// No thread, the details pane hidden and no call: where most scenes start.
void plain_window(ChatApp& app) {
  close_thread(app);
  set_pane(app.details_anim, false);
  app.call = media::LocalCall{};
}

void in_huddle(ChatApp& app, bool expanded) {
  close_thread(app);
  set_pane(app.details_anim, false);
  // Joins the "c_huddle" channel; expanded chooses between the call filling the window and the
  // collapsed call that the floating-call scenes start from.
  media::set_call_channel(app.call, "c_huddle");
  app.call.expanded = expanded;
}

void open_scene_menu(ChatApp& app, MenuTarget::Kind kind, std::string id,
                     std::vector<MenuCommand> commands, double x, double y) {
  std::vector<std::uint8_t> codes;
  // Commands become their codes in the same order, so the menu lists them as given. The window
  // bounds passed along are the ones render_screenshot set before apply_scene runs.
  for (MenuCommand command : commands) codes.push_back(code_of(command));
  open_context_menu(app, MenuTarget{kind, std::move(id)}, std::move(codes), x, y, app.bounds);
}

void open_attachment_picker(ChatApp& app) {
  plain_window(app);
  app.picker_open = true;
  // The two demo entries, whose paths wait_for_images later asks the image store for.
  app.picker_entries = {
      {.path = "vesk-demo://call-grid", .name = "call-overlay-v3.png", .size = 84992},
      {.path = "vesk-demo://shared-shot", .name = "design-handoff.png", .size = 132480},
  };
}

// n of a name "floating-call-collapse-" followed by a decimal number n: an optional leading "+",
// no other sign, at most 65535.
std::optional<std::uint32_t> collapse_step(std::string_view scene) {
  constexpr std::string_view kPrefix = "floating-call-collapse-";
  if (!scene.starts_with(kPrefix)) return std::nullopt;
  std::string_view digits = scene.substr(kPrefix.size());
  // For example, "floating-call-collapse-+250" leaves "250" and yields 250. "-5" fails because
  // from_chars refuses a sign for an unsigned type, nothing after the prefix fails the empty
  // check, and "70000" is over the limit.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint32_t n = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // Requiring end to reach the last digit refuses trailing text such as "12x".
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || n > 65535)
    return std::nullopt;
  return n;
}

constexpr std::string_view kEditedText =
    "That's the one. Starting a huddle to walk through the grid — jump in. Moving it to 3pm so "
    "the west-coast folks can make it.";
constexpr std::string_view kComposerText =
    "Shipping the composer on the shared TextInput — real caret, selection, and Ctrl+C/V now.\n"
    "Enter sends, Shift+Enter for a new line.\nPlease check teh adress";

}  // namespace

std::unique_ptr<ChatApp> screenshot_app() {
  std::unique_ptr<ChatApp> app = chat_app_base();
  // A picture of a call never turns on a microphone, a camera or a speaker: no pipeline can
  // start without its description.
  app->pipelines = {};
  return app;
}

void apply_scene(ChatApp& app, std::string_view scene) {
  if (scene == "narrow") {
    set_pane(app.nav_anim, false);
    plain_window(app);
  } else if (scene == "history") {
    plain_window(app);
    app.scroll_offset = 220;
    app.follow_latest = false;
  } else if (scene == "starter") {
    // Unlike plain_window, "starter" leaves both panes as the base state set them; it only seeds
    // the starter content, closes the thread and ends the call.
    app.seed_starter = true;
    close_thread(app);
    app.call = media::LocalCall{};
  } else if (scene == "people") {
    plain_window(app);
    set_pane(app.details_anim, true);
  } else if (scene == "thread-narrow") {
    app.call = media::LocalCall{};
    app.open_thread = "m_concept";
    set_pane(app.details_anim, true);
  } else if (scene == "collaboration") {
    // Sets only the details override, not the animation value, opens the "m_concept" thread and
    // joins the huddle.
    app.open_thread = "m_concept";
    app.details_anim.user_override = true;
    media::set_call_channel(app.call, "c_huddle");
  } else if (scene == "context") {
    plain_window(app);
    open_scene_menu(app, MenuTarget::Kind::Conversation, "c_frontend",
                    {MenuCommand::Delete, MenuCommand::Archive, MenuCommand::Rename,
                     MenuCommand::MoveUp, MenuCommand::MoveDown},
                    240, 230);
  } else if (scene == "msgmenu") {
    plain_window(app);
    open_scene_menu(app, MenuTarget::Kind::Message, "m_me2",
                    {MenuCommand::EditMessage, MenuCommand::Pin, MenuCommand::DeleteMessage}, 360,
                    300);
  } else if (scene == "attach") {
    open_attachment_picker(app);
  } else if (scene == "attach-loading") {
    open_attachment_picker(app);
    // The loading state: no entries, pending_picker at 0 and the loading status line.
    app.picker_entries.clear();
    app.pending_picker = 0;
    app.status_line = media::kLoadingAttachments;
  } else if (scene == "attach-error") {
    open_attachment_picker(app);
    app.status_line = "Attachment import failed: file is unavailable";
  } else if (scene == "edit") {
    plain_window(app);
    // The edited text goes in with the caret at its end before edit mode opens on "m_me2"; input
    // states are then synced.
    app.edit_input.set_text_with_cursor(kEditedText, kEditedText.size());
    enter_message_edit(app, "m_me2");
    sync_input_states(app);
  } else if (scene == "composer") {
    plain_window(app);
    choose_composer(app, ComposerFocus::Main);
    // The composer text is left pending rather than written into the input.
    app.pending_composer_text = std::string(kComposerText);
  } else if (scene == "call") {
    in_huddle(app, true);
  } else if (scene == "share") {
    in_huddle(app, true);
    app.call.sharing = true;
  } else if (scene.starts_with("floating-call")) {
    // Every name with this prefix, including the collapse steps, starts from the collapsed huddle;
    // drive_floating_call_scene does the rest.
    in_huddle(app, false);
  } else {
    // "compact", and any other name.
    plain_window(app);
  }
}

void drive_floating_call_scene(ChatApp& app, std::string_view scene) {
  using std::chrono::milliseconds;
  // Runs after the first layout, because floating_call_rect and the placement's rect both read the
  // laid-out window.
  if (!scene.starts_with("floating-call")) return;
  vesk_ui::FloatingPlacement& placement = app.call.placement;
  if (scene == "floating-call-attached") {
    // The attached scene only pins the hand-over at 1000 ms and leaves the panel in the window.
    placement.pin_handoff_for_visual_review(milliseconds(1000));
    return;
  }
  // Out on the desktop where a person might have dropped it, its surface up and showing it.
  const Rect grabbed = floating_call_rect(app);
  // The placement takes the panel's laid-out size and is put at (760, 300) on the desktop.
  placement.set_size(grabbed.width(), grabbed.height());
  placement.detach_to_desktop({760, 300, 760 + grabbed.width(), 300 + grabbed.height()});
  app.call.surface_flags[0] = true;
  app.call.surface_flags[1] = true;
  if (scene == "floating-call-hover") app.hovered_control = hit::CallLeave{};
  if (std::optional<std::uint32_t> n = collapse_step(scene)) {
    app.call.participants_expanded = false;
    // For example, step 250 gives shown = 0.75; steps of 1000 or more give 0, a fully collapsed
    // transition.
    const double shown = 1.0 - std::min<std::uint32_t>(*n, 1000) / 1000.0;
    app.dock_transition.transition.set_fixed(static_cast<float>(std::clamp(shown, 0.0, 1.0)));
  }
  const bool returning = scene == "floating-call-returning" || scene == "floating-call-returned";
  // Both returning scenes grab the panel 18 above the top centre of its desktop rect and drag it
  // to (720, 210) over the window; "returned" also has the window adopt the call surface.
  if (returning) {
    const Rect desk = placement.rect(app.bounds, chrome_or_bounds_rect(app));
    placement.begin_drag({(desk.x0 + desk.x1) / 2, desk.y0 - 18}, app.bounds,
                         chrome_or_bounds_rect(app));
    (void)placement.update_drag({720, 210}, chrome_or_bounds_rect(app), app.bounds);
  }
  if (scene == "floating-call-returned") {
    app.handle_call_surface_event(
        vesk_ui::SurfaceAdopted{render_call::call_surface_id(app.call.channel_id)});
  }
  // The hand-over is pinned at 500 ms for the returning scenes and at 1000 ms otherwise.
  placement.pin_handoff_for_visual_review(milliseconds(returning ? 500 : 1000));
}

void wait_for_images(ChatApp& app) {
  for (const doc::ChatMessage& message : app.view.messages) {
    if (!message.attachment) continue;
    const auto* image = std::get_if<actions::Attachment::Image>(&message.attachment->value);
    // Messages without an image attachment, or whose blob the permissions do not allow viewing,
    // are skipped. The get calls only start loading, and their results are discarded.
    if (image == nullptr || !media::can_view_blob(app.permissions, image->blob)) continue;
    (void)app.images.get(media::attachment_image_url(image->blob));
  }
  // A picker entry's path is its picture's address.
  for (const media::PickerEntry& entry : app.picker_entries) (void)app.images.get(entry.path);
  (void)app.images.block_until_idle(std::chrono::seconds(3));
}

std::optional<std::string> render_screenshot(const vesk_ui::ShotRequest& request) {
  if (!request.output) return "missing screenshot output";
  // Defaults to 1280 by 800. A missing scene name becomes "" and gets the default set-up.
  const vesk_ui::ShotSize size = request.size.value_or(vesk_ui::ShotSize{1280, 800});
  std::unique_ptr<ChatApp> app = screenshot_app();
  // The window's size before its first layout, so that a scene's menu opens inside it.
  app->bounds = {0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
  apply_scene(*app, request.scene.value_or(""));
  vesk_ui::ShotFrame frame(vesk_ui::shot_theme(request.theme), size);
  frame.sync(*app);
  wait_for_images(*app);
  // A layout error ends the shot with its display text before anything is drawn or written.
  if (std::optional<vesk_ui::LayoutError> error = frame.layout(*app)) return error->display();
  drive_floating_call_scene(*app, request.scene.value_or(""));
  frame.draw(*app);
  frame.draw_floating_surfaces(*app);
  // Returns a failed write's error unchanged; the confirmation line prints only after a successful
  // write.
  if (std::optional<std::string> error = frame.write_png(*request.output)) return error;
  std::cout << "chat: wrote shot to " << *request.output << "\n";
  return std::nullopt;
}

}  // namespace chat::app
