/*
 * Builds the text forms of hit targets and finds which target lies under a point. The debug
 * helpers compose names, quoted payloads and fields. The hit_target_* functions dispatch through
 * the variant to each target's own members. The lookups walk the region list from its end, so the
 * last-pushed region wins.
 */
#include "app/input/hit_target.hpp"

#include <string_view>
#include <type_traits>

#include <vesk_ui/quoted.hpp>

namespace chat::app {
namespace {

// std::to_string gives six decimals: 12.0 becomes "12.000000", is trimmed to "12." and then gets
// "12.0"; 3.25 gives "3.25".
std::string number(double v) {
  // Whole numbers keep one decimal so a point reads as floating point ("12.0").
  std::string s = std::to_string(v);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s += '0';
  return s;
}

}  // namespace

namespace hit {

std::string debug_value(std::string_view text) {
  return vesk_ui::quoted(text);
}

std::string debug_value(Point point) {
  return "Point { x: " + number(point.x) + ", y: " + number(point.y) + " }";
}

std::string debug_tuple(std::string_view name, std::string value) {
  return std::string(name) + "(" + value + ")";
}

std::string debug_struct(std::string_view name, std::initializer_list<DebugField> fields) {
  std::string out(name);
  out += " {";
  const char* separator = " ";
  for (const DebugField& field : fields) {
    out.append(separator).append(field.name).append(": ").append(field.value);
    separator = ", ";
  }
  out += " }";
  return out;
}

std::string control_id(std::string_view debug) {
  return "chat.control:" + std::string(debug);
}

}  // namespace hit

std::string hit_target_name(const HitTarget& target) {
  return std::visit([](const auto& t) { return std::string(t.kName); }, target);
}

std::string hit_target_debug(const HitTarget& target) {
  return std::visit([](const auto& t) { return t.debug(); }, target);
}

std::string hit_target_id(const HitTarget& target) {
  return std::visit([](const auto& t) { return t.element_id(); }, target);
}

hit::Role hit_target_role(const HitTarget& target) {
  return std::visit([](const auto& t) { return hit::role_of<std::decay_t<decltype(t)>>(); },
                    target);
}

void push_hit_region(std::vector<HitRegion>& regions, const vesk_ui::Rect& rect, HitTarget target) {
  regions.push_back(HitRegion{rect.x0, rect.y0, rect.x1, rect.y1, std::move(target)});
}

std::optional<HitTarget> hit_target_at(std::span<const HitRegion> regions, double x, double y) {
  // Counting down with i-- > 0 visits size-1 to 0 and does nothing for an empty list.
  for (std::size_t i = regions.size(); i-- > 0;) {
    if (regions[i].contains(x, y)) return regions[i].target;
  }
  return std::nullopt;
}

bool hit_test_regions(HitCursor& cursor, Point point) {
  while (cursor.next_ > 0) {
    const HitRegion& region = cursor.regions_[cursor.next_ - 1];
    // The cursor steps past each region it looks at, so a later call continues below it; region()
    // then reads index next_, the one just matched.
    --cursor.next_;
    // Dismiss regions are passed over, so a popup's backdrop does not count as an element.
    if (region.contains(point.x, point.y) && !std::holds_alternative<hit::Dismiss>(region.target)) {
      return true;
    }
  }
  return false;
}

}  // namespace chat::app
