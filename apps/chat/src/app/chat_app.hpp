#pragma once
// The chat window: the one application widget, owner of everything the window shows and
// remembers between frames. The toolkit calls its operations on the main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <layout/layout.hpp>
#include <vesk_ui/action_host.hpp>
#include <vesk_ui/call_surface.hpp>
#include <vesk_ui/context_menu.hpp>
#include <vesk_ui/continuity.hpp>
#include <vesk_ui/image_store.hpp>
#include <vesk_ui/permission.hpp>
#include <vesk_ui/text_input.hpp>
#include <vesk_ui/tooltip_host.hpp>
#include <vesk_ui/video_player.hpp>
#include <vesk_ui/widget.hpp>

#include "app/chat_view_records.hpp"
#include "app/draw/list_rows.hpp"
#include "app/draw/call_dock.hpp"
#include "app/identity.hpp"
#include "app/input/hit_target.hpp"
#include "app/input_state.hpp"
#include "app/pane_animation.hpp"
#include "app/panes/context_menu_state.hpp"
#include "app/view_sources.hpp"
#include "audio/gst_runtime.hpp"
#include "audio/pipeline_descriptions.hpp"
#include "doc/records.hpp"
#include "media/attachment_results.hpp"
#include "media/attachment_workers.hpp"
#include "media/call_handoff.hpp"
#include "media/call_media.hpp"
#include "media/image_sources.hpp"
#include "media/local_call.hpp"
#include "media/media_backend.hpp"
#include "media/screen_share.hpp"

namespace chat::app {

using vesk_ui::Rect;

// Which composer the user chose; focus.hpp says which text input has the keyboard.
enum class ComposerFocus : std::uint8_t { Main = 0, Thread = 1 };

// The window is also its own intent handler, call surface and call continuation: the toolkit
// reaches those through the Widget operations that answer with the window itself.
class ChatApp final : public vesk_ui::Widget,
                      public vesk_ui::IntentHandler,
                      public vesk_ui::CallSurface,
                      public vesk_ui::CallContinuation {
  using ImportQueue = std::pair<media::ImportSender, media::ImportReceiver>;
  using PickerQueue = std::pair<media::PickerSender, media::PickerReceiver>;
  ChatApp(ImportQueue imports, PickerQueue listings);

 public:
  ChatApp();
  ~ChatApp() override;

  std::string type_name() const override { return "chat::app::ChatApp"; }
  std::string short_type_name() const override { return "ChatApp"; }
  void sync(crdt::Document& doc) override;
  layout::NodeId build_layout(layout::LayoutTree& tree, vesk_ui::WidgetRegistry& registry) override;
  void apply_layout(const layout::LayoutTree& tree, layout::NodeId node,
                    vesk_ui::Point parent_offset) override;
  void draw(vesk_ui::Scene& scene, const Rect& bounds, vesk_ui::TextRenderer& text,
            const vesk_ui::Theme& theme, vesk_ui::DrawCtx& ctx) override;
  void draw_with_presence(vesk_ui::Scene& scene, const Rect& bounds, vesk_ui::TextRenderer& text,
                          const vesk_ui::Theme& theme, vesk_ui::DrawCtx& ctx,
                          const vesk_ui::PresenceCtx& presence,
                          const vesk_ui::PermissionContext& permissions) override;
  std::vector<std::string> operation_namespaces() const override { return {"chat.operation"}; }
  Rect widget_bounds() const override { return bounds; }
  bool has_open_popup() const override;
  std::optional<Rect> popup_rect() const override;
  bool needs_animation_frame() const override;
  bool take_redraw_request() override;
  bool call_active() const override;
  void handle_event(const vesk_ui::InputEvent& event, const vesk_ui::Modifiers& modifiers,
                    crdt::Document& doc, double scale_factor, vesk_ui::ToolkitCtx& ctx,
                    bool& handled) override;
  bool perform_semantic_action(std::string_view element_id, const vesk_ui::SemanticAction& action,
                               crdt::Document& doc, vesk_ui::ToolkitCtx& ctx) override;
  vesk_ui::AccessNode accessibility() const override;
  std::optional<Rect> synthetic_accessibility_rect(
      std::span<const std::size_t> path) const override;
  bool focus_synthetic_accessibility(std::span<const std::size_t> path) override;
  bool exposes_action_resources() const override { return true; }
  bool exposes_search() const override { return true; }
  std::vector<vesk_actions::Resource> root_resources(const crdt::Document& doc) const override;
  std::optional<vesk_actions::Resource> resource_for(const crdt::Document& doc,
                                                     std::string_view address) const override;
  std::unique_ptr<vesk_ui::SearchProvider> chat_search_provider() const override;
  std::optional<vesk_ui::ChangeHashes> take_pending_heads() override;
  vesk_ui::OperationResult execute_operation(std::uint8_t operation_class,
                                             const vesk_actions::EncodedAction& operation,
                                             crdt::Document& doc) override;
  bool draws_with_presence() const override { return true; }
  bool is_dragging_surface() const override;
  vesk_ui::IntentHandler* as_intent_handler() override { return this; }
  const vesk_ui::CallSurface* as_call_surface() const override { return this; }
  vesk_ui::CallSurface* as_call_surface_mut() override { return this; }
  const vesk_ui::CallContinuation* as_call_continuation() const override { return this; }
  vesk_ui::CallContinuation* as_call_continuation_mut() override { return this; }

  // IntentHandler.
  std::vector<vesk_ui::ToolkitRequest> take_intent_requests() override;
  void handle_intent_event(const vesk_ui::ContinuityEvent& event) override;

  // CallSurface.
  std::optional<vesk_ui::CallSurfaceRequest> take_pending_call_event() override;
  void paint_call_surface(vesk_ui::CallSurfacePainter& painter,
                          vesk_ui::SurfaceHits& hits) override;
  std::vector<vesk_ui::CallSurfaceLayout> call_surface_layout() const override;
  std::optional<std::string> call_surface_id() const override;
  void set_attached_chrome_rect(const Rect& rect) override;
  void handle_call_surface_event(const vesk_ui::CallSurfaceEvent& event) override;

  // CallContinuation.
  std::optional<vesk_ui::ContinuationRecord> save_call_continuation() const override;
  bool restore_call_continuation(const vesk_ui::ContinuationRecord& record,
                                 const crdt::Document& doc) override;

  // Text inputs.
  vesk_ui::TextInput composer;
  vesk_ui::TextInput thread_composer;
  vesk_ui::TextInput edit_input;
  vesk_ui::TextInput rename_input;

  // View and selection.
  ChatView view;
  // What the view was read from, so that a refresh reads again only what changed.
  ViewSources view_sources;
  // The message list's rows and their heights, kept from frame to frame.
  ListRows list_rows;
  std::optional<std::string> open_thread;
  std::optional<std::string> revealed_message;
  std::optional<std::string> editing_message;
  std::optional<RenameTarget> rename_target;
  std::optional<ChatContextMenu> context_menu;
  vesk_ui::TooltipHost tooltip;
  std::vector<HitRegion> hit_regions;
  // The keyboard-focused element of the last frame, by index.
  std::optional<std::size_t> access_focus;
  std::optional<RowSwipe> drag_state;
  // Text that the next refresh puts into the composer.
  std::optional<std::string> pending_composer_text;

  // What operations choose beyond the view's ids.
  // The person the people panel shows; cleared by every activation.
  std::optional<std::string> selected_person;
  // The call control under the pointer, which the call panel highlights.
  std::optional<HitTarget> hovered_control;

  // The local user and what presence says about people.
  LocalPerson local_person;
  std::vector<std::string> self_aliases;
  std::map<std::string, std::string, std::less<>> presence_names;
  std::map<std::string, vesk_ui::Color, std::less<>> presence_colors;
  // Voice conversation id to the people in its call.
  std::unordered_map<std::string, std::vector<doc::CallParticipant>> call_participants;

  std::unique_ptr<media::MediaBackend> media_backend;
  // The call the local user takes part in.
  media::LocalCall call;
  // The call's media: pipelines, codecs and what each sender sent (its `share_state_dirty` says
  // the sharing state waits to be published); the camera preview; the chimes, whose GStreamer
  // start happens here; the pipelines' launch texts; the screen share's request to the desktop;
  // a call being handed over between surfaces and copies of the program; the request for a
  // surface of its own that a drag of the floating panel out of the window made.
  media::CallMedia media;
  vesk_ui::VideoPlayer self_view;
  // The expanded control bar's labels and metrics, measured again only when their key changes.
  CallDock call_dock;
  // The docked panel's participant list, opening and closing.
  DockTransition dock_transition;
  audio::ChimeState chimes = audio::init_gstreamer();
  audio::PipelineDescriptions pipelines = audio::default_pipeline_descriptions();
  media::ScreenShareState screen_share;
  media::CallHandoff handoff;
  std::optional<vesk_ui::CallSurfaceRequest> pending_call_event;
  // The call surface's interactive regions from its last painting, in window coordinates:
  // activations from the surface are resolved against them.
  std::vector<HitRegion> call_surface_hits;
  vesk_ui::PermissionContext permissions = vesk_ui::PermissionContext::permissive();
  vesk_ui::ActionHost actions;
  // Pictures of attachments and demo content, loaded in the background.
  vesk_ui::ImageStore images{media::resolve_image_source};

  // Layout and animation.
  Rect bounds;
  // The chrome a call surface reports the window attached to; zero until one does.
  Rect chrome_rect;
  std::optional<layout::NodeId> root_node;
  std::optional<layout::NodeId> video_node;
  PaneAnimation nav_anim;
  PaneAnimation details_anim;
  bool compact_nav = false;
  bool compact_details = false;
  float ui_scale = 1.0f;
  // The message list's position: 0 shows the newest message at the bottom.
  double scroll_offset = 0.0;
  double list_height = 0.0;
  vesk_ui::Point pointer_pos;  // logical pixels

  // The floating panels: the emoji picker (for a message's reactions, or with no target for the
  // composer in use), the edit history of a message, and the attachment picker with the two
  // workers behind it. Each worker result carries the request number it was started under, so
  // that one the window no longer waits for is recognised.
  bool emoji_picker_open = false;
  std::optional<std::string> emoji_target;
  vesk_ui::Point emoji_anchor;
  std::optional<std::string> history_target;
  vesk_ui::Point history_anchor;
  media::ImportSender import_sender;
  media::ImportReceiver import_results;
  media::PickerSender picker_sender;
  media::PickerReceiver picker_results;
  std::uint64_t import_counter = 0;
  std::uint64_t picker_counter = 0;
  std::optional<std::uint64_t> pending_picker;
  std::optional<media::PendingImport> pending_import;
  std::vector<media::PickerEntry> picker_entries;
  bool picker_open = false;
  std::optional<std::string> status_line;

  // Flags.
  ComposerFocus composer_focus = ComposerFocus::Main;
  bool follow_latest = true;
  bool reveal_pending = false;
  bool inbox_view = false;
  bool redraw_requested = false;
  bool animation_requested = false;
  bool seed_starter = false;
  bool live = false;
  bool demo_repair_done = false;
};

// A composer-style input: 15-px text over several lines, a placeholder and a blinking caret;
// with `max_bytes`, a text of at most that many bytes (what a message may hold, for a composer).
vesk_ui::TextInput new_composer_input(std::optional<std::size_t> max_bytes = std::nullopt);

// The state shared by the interactive window and the screenshot scenes: the demo person, the
// seeded selection, the simulated media backend.
std::unique_ptr<ChatApp> chat_app_base();
// The interactive window: the local identity, the networked media backend where it can start
// (blocks while its endpoint binds) and empty current ids for the first sync to choose.
std::unique_ptr<ChatApp> new_chat_app();

}  // namespace chat::app
