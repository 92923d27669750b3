#pragma once
// Triggering an action that a widget listed, the way every surface of the toolkit does it:
// an operation goes back to the widget that executes its namespace, anything else is decoded
// with the application's registry and applied to the document by the executor.

#include <optional>
#include <string>

#include "crdt/document.hpp"
#include "vesk_actions/registry.hpp"
#include "vesk_actions/resource.hpp"
#include "vesk_ui/widget.hpp"

namespace vesk_ui {

struct ActionRun {
  bool performed = false;
  // Why nothing was performed, for the person who asked; none when it was, or when the widget
  // simply did not take the operation.
  std::optional<std::string> error;
  bool operator==(const ActionRun&) const = default;
};

// Invokes the action with the arguments. A value whose type is one of root's operation namespaces
// is executed by root with the action's class; any other is decoded by `registry` and dispatched
// to `doc` as the document's own actor, the change titled with the action's label.
ActionRun run_action_spec(const vesk_actions::ActionSpec& spec,
                          const vesk_actions::ActionArgs& args, Widget& root, crdt::Document& doc,
                          const vesk_actions::ActionRegistry& registry);

}  // namespace vesk_ui
