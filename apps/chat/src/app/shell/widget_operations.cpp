// The window's Widget operations: what the toolkit asks of ChatApp, each answered by the part of
// the window it belongs to. Operations not here keep the toolkit's defaults.

#include <utility>

#include "app/chat_app.hpp"
#include "app/chat_view.hpp"
#include "app/draw/draw_frame.hpp"
#include "app/draw/window_layout.hpp"
#include "app/input/input_events.hpp"
#include "app/shell/accessibility.hpp"
#include "app/shell/execute_operation.hpp"
#include "app/shell/resources.hpp"
#include "app/shell/search_hookup.hpp"
#include "app/sync.hpp"

namespace chat::app {

// Each Widget operation forwards to the free function of the part it belongs to, passing this
// window.
void ChatApp::sync(crdt::Document& doc) {
  app::sync(*this, doc);
}

layout::NodeId ChatApp::build_layout(layout::LayoutTree& tree, vesk_ui::WidgetRegistry& registry) {
  return app::build_layout(*this, tree, registry);
}

void ChatApp::apply_layout(const layout::LayoutTree& tree, layout::NodeId node,
                           vesk_ui::Point parent_offset) {
  app::apply_layout(*this, tree, node, parent_offset);
}

void ChatApp::draw(vesk_ui::Scene& scene, const Rect& bounds, vesk_ui::TextRenderer& text,
                   const vesk_ui::Theme& theme, vesk_ui::DrawCtx& ctx) {
  draw_window(*this, scene, bounds, text, theme, ctx);
}

// The frame's permission checks use the toolkit's answers of this frame.
void ChatApp::draw_with_presence(vesk_ui::Scene& scene, const Rect& bounds,
                                 vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme,
                                 vesk_ui::DrawCtx& ctx, const vesk_ui::PresenceCtx& presence,
                                 const vesk_ui::PermissionContext& permissions) {
  // Stored before drawing so the permission checks inside draw see this frame's answers, not last
  // frame's.
  this->permissions = permissions;
  // Presence is applied before the draw so the frame shows it.
  apply_presence(*this, presence);
  draw(scene, bounds, text, theme, ctx);
}

void ChatApp::handle_event(const vesk_ui::InputEvent& event, const vesk_ui::Modifiers& modifiers,
                           crdt::Document& doc, double scale_factor, vesk_ui::ToolkitCtx& ctx,
                           bool& handled) {
  app::handle_event(*this, event, modifiers, doc, scale_factor, ctx, handled);
}

bool ChatApp::perform_semantic_action(std::string_view element_id,
                                      const vesk_ui::SemanticAction& action, crdt::Document& doc,
                                      vesk_ui::ToolkitCtx& ctx) {
  return app::perform_semantic_action(*this, element_id, action, doc, ctx);
}

vesk_ui::AccessNode ChatApp::accessibility() const {
  return app::accessibility(*this);
}

std::optional<Rect> ChatApp::synthetic_accessibility_rect(std::span<const std::size_t> path) const {
  return app::synthetic_accessibility_rect(*this, path);
}

bool ChatApp::focus_synthetic_accessibility(std::span<const std::size_t> path) {
  return app::focus_synthetic_accessibility(*this, path);
}

std::vector<vesk_actions::Resource> ChatApp::root_resources(const crdt::Document& doc) const {
  return app::root_resources(*this, doc);
}

std::optional<vesk_actions::Resource> ChatApp::resource_for(const crdt::Document& doc,
                                                            std::string_view address) const {
  return app::resource_for(*this, doc, address);
}

std::unique_ptr<vesk_ui::SearchProvider> ChatApp::chat_search_provider() const {
  // Only the view is handed over; the provider copies what it needs, so no reference to this
  // window stays with it.
  return app::chat_search_provider(view);
}

// Delegates to the actions member, which decides what counts as pending.
std::optional<vesk_ui::ChangeHashes> ChatApp::take_pending_heads() {
  return actions.take_pending_heads();
}

vesk_ui::OperationResult ChatApp::execute_operation(std::uint8_t operation_class,
                                                    const vesk_actions::EncodedAction& operation,
                                                    crdt::Document& doc) {
  return app::execute_operation(*this, operation_class, operation, doc);
}

bool ChatApp::has_open_popup() const {
  return app::has_open_popup(*this);
}

std::optional<Rect> ChatApp::popup_rect() const {
  return app::popup_rect(*this);
}

bool ChatApp::needs_animation_frame() const {
  return app::needs_animation_frame(*this);
}

bool ChatApp::take_redraw_request() {
  // One-shot: returns the flag and clears it in the same step, so each request yields one redraw.
  return std::exchange(redraw_requested, false);
}

bool ChatApp::is_dragging_surface() const {
  // Only dragging the call placement counts as dragging a surface.
  return call.placement.is_dragging();
}

// The call's media moves in sync, so frames come at display rate while the call runs.
bool ChatApp::call_active() const {
  return call.in_call;
}

}  // namespace chat::app
