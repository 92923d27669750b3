/*
 * Gives every widget its default behaviour and keeps the registry that maps layout nodes back to
 * widgets. build_layout makes a leaf that fills its parent and registers the widget under that
 * node. apply_layout must come after the tree is computed: it turns the node's parent-relative
 * place into absolute bounds_, which widget_bounds and accessibility then report. Most other hooks
 * answer "nothing here" (false, null, empty) until a subclass overrides them.
 */
#include "vesk_ui/widget.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace vesk_ui {

// Linear search by node id. Registering a node again replaces its widget instead of adding a
// second entry, so widget_at finds the latest one. Only a raw pointer is kept, so the widget has
// to outlive its use through the registry.
void WidgetRegistry::register_widget(layout::NodeId node, Widget& widget) {
  for (auto& entry : entries_) {
    if (entry.first == node) {
      entry.second = &widget;
      return;
    }
  }
  entries_.emplace_back(node, &widget);
}

Widget* WidgetRegistry::widget_at(layout::NodeId node) const {
  for (const auto& entry : entries_)
    if (entry.first == node) return entry.second;
  return nullptr;
}

// typeid on *this gives the dynamic type of the subclass. __cxa_demangle returns a malloc'd
// buffer, so it is freed with std::free. When demangling fails (status not 0), the mangled name is
// returned as it is.
std::string Widget::type_name() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

std::string Widget::short_type_name() const {
  std::string full = type_name();
  // Template arguments may hold "::" too; the short name ends before them.
  std::size_t end = full.find('<');
  // For "vesk_ui::List<std::string>", '<' is at 13 and the last "::" at or before it is at 7,
  // giving "List<std::string>". A name with no "::" comes back whole.
  std::size_t cut = full.rfind("::", end == std::string::npos ? std::string::npos : end);
  return cut == std::string::npos ? full : full.substr(cut + 2);
}

void Widget::sync(crdt::Document&) {}

// Default layout: one leaf at 100% of the parent's width and height, registered so that widget_at
// can map the node back to this widget.
layout::NodeId Widget::build_layout(layout::LayoutTree& tree, WidgetRegistry& registry) {
  layout::Style style;
  style.size = {layout::Dimension::percent(1.0), layout::Dimension::percent(1.0)};
  layout::NodeId node = tree.new_leaf(style);
  registry.register_widget(node, *this);
  return node;
}

// Layout locations are relative to the parent, so the parent's offset is added. For example,
// offset (10, 20), location (5, 5) and size 100 x 30 give bounds {15, 25, 115, 55}. A node with no
// computed layout leaves bounds_ as it was.
void Widget::apply_layout(const layout::LayoutTree& tree, layout::NodeId node,
                          Point parent_offset) {
  std::optional<layout::Layout> computed = tree.layout(node);
  if (!computed) return;
  double x0 = parent_offset.x + computed->location.x;
  double y0 = parent_offset.y + computed->location.y;
  bounds_ = {x0, y0, x0 + computed->size.width, y0 + computed->size.height};
}

// The base ignores the presence and permission contexts and draws as a plain widget.
void Widget::draw_with_presence(Scene& scene, const Rect& bounds, TextRenderer& text,
                                const Theme& theme, DrawCtx& ctx, const PresenceCtx&,
                                const PermissionContext&) {
  draw(scene, bounds, text, theme, ctx);
}

void Widget::handle_event(const InputEvent&, const Modifiers&, crdt::Document&, double, ToolkitCtx&,
                          bool&) {}

bool Widget::perform_semantic_action(std::string_view, const SemanticAction&, crdt::Document&,
                                     ToolkitCtx&) {
  return false;
}

// Labelled by its short type name, with role 0 and the bounds from the last apply_layout.
AccessNode Widget::accessibility() const {
  AccessNode node;
  node.text = short_type_name();
  node.role = 0;  // no role of its own: a plain container
  node.bounds = widget_bounds();
  return node;
}

std::optional<Rect> Widget::synthetic_accessibility_rect(std::span<const std::size_t>) const {
  return std::nullopt;
}

bool Widget::focus_synthetic_accessibility(std::span<const std::size_t>) {
  return false;
}

bool Widget::exposes_action_resources() const {
  return false;
}

bool Widget::exposes_search() const {
  return false;
}

std::vector<vesk_actions::Resource> Widget::root_resources(const crdt::Document&) const {
  return {};
}

std::optional<vesk_actions::Resource> Widget::resource_for(const crdt::Document&,
                                                           std::string_view) const {
  return std::nullopt;
}

std::unique_ptr<SearchProvider> Widget::chat_search_provider() const {
  return nullptr;
}

std::optional<ChangeHashes> Widget::take_pending_heads() {
  return std::nullopt;
}

OperationResult Widget::execute_operation(std::uint8_t, const vesk_actions::EncodedAction&,
                                          crdt::Document&) {
  return false;
}

std::vector<std::string> Widget::operation_namespaces() const {
  return {};
}

Rect Widget::widget_bounds() const {
  return bounds_;
}

bool Widget::has_open_popup() const {
  return false;
}

std::optional<Rect> Widget::popup_rect() const {
  return std::nullopt;
}

bool Widget::is_dragging_surface() const {
  return false;
}

bool Widget::needs_animation_frame() const {
  return false;
}

bool Widget::take_redraw_request() {
  return false;
}

// True by default, which goes with the base draw_with_presence above that only forwards to draw.
bool Widget::draws_with_presence() const {
  return true;
}

bool Widget::call_active() const {
  return false;
}

// The base widget is none of these kinds, so each of these queries answers null.
IntentHandler* Widget::as_intent_handler() {
  return nullptr;
}

const CallSurface* Widget::as_call_surface() const {
  return nullptr;
}

CallSurface* Widget::as_call_surface_mut() {
  return nullptr;
}

const CallContinuation* Widget::as_call_continuation() const {
  return nullptr;
}

CallContinuation* Widget::as_call_continuation_mut() {
  return nullptr;
}

}  // namespace vesk_ui
