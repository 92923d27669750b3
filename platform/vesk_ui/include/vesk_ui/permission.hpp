#pragma once
// What the local user may do, as the toolkit answers it for each request.

#include <cstdint>

namespace vesk_ui {

// What a request is about.
enum class PermissionKind : std::uint8_t { Workspace = 0 };

// How far a request reaches; each level includes the ones below it.
enum class AccessLevel : std::uint8_t { View = 0, Comment = 1, Write = 2 };

struct PermissionRequest {
  PermissionKind kind = PermissionKind::Workspace;
  AccessLevel access_level = AccessLevel::View;
};

// A yes/no answer per request. Widgets keep a copy; the toolkit hands them a fresh one each frame.
class PermissionContext {
 public:
  // Everything is allowed.
  static PermissionContext permissive() { return PermissionContext(255); }
  // Requests up to `level` are allowed (View: view only).
  static PermissionContext up_to(AccessLevel level) {
    return PermissionContext(static_cast<std::uint8_t>(level));
  }

  bool check(const PermissionRequest& request) const {
    return static_cast<std::uint8_t>(request.access_level) <= max_level_;
  }

 private:
  explicit PermissionContext(std::uint8_t max_level) : max_level_(max_level) {}
  std::uint8_t max_level_;
};

}  // namespace vesk_ui
