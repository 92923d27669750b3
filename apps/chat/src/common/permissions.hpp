#pragma once
// What the local user may do in the workspace, as the toolkit's permission context of the frame
// answers it.

#include <vesk_ui/permission.hpp>

namespace chat {

// Whether the local user may change the workspace.
inline bool can_write(const vesk_ui::PermissionContext& permissions) {
  return permissions.check({vesk_ui::PermissionKind::Workspace, vesk_ui::AccessLevel::Write});
}

}  // namespace chat
