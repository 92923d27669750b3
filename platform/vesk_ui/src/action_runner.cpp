/*
 * Runs an action spec on a document. The spec encodes its arguments first. A type name that the
 * root widget lists among its operation namespaces is handled by that widget. Any other type is
 * decoded by the registry and dispatched locally, with the spec's label as the context title. Each
 * failure comes back as an unsuccessful ActionRun carrying the error's message.
 */
#include "vesk_ui/action_runner.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "vesk_actions/executor.hpp"

namespace vesk_ui {
namespace {

ActionRun failed(std::string why) {
  return {false, std::move(why)};
}

ActionRun execute_operation(const vesk_actions::ActionSpec& spec,
                            const vesk_actions::EncodedAction& encoded, Widget& root,
                            crdt::Document& doc) {
  const OperationResult result = root.execute_operation(spec.operation_class, encoded, doc);
  if (const OperationError* error = std::get_if<OperationError>(&result)) {
    return failed(error->message);
  }
  // The widget's bool becomes the run's success flag, with no message even when it is false.
  return {std::get<bool>(result), std::nullopt};
}

}  // namespace

ActionRun run_action_spec(const vesk_actions::ActionSpec& spec,
                          const vesk_actions::ActionArgs& args, Widget& root, crdt::Document& doc,
                          const vesk_actions::ActionRegistry& registry) {
  vesk_actions::EncodedAction encoded = spec.invoke(args);
  const std::vector<std::string> namespaces = root.operation_namespaces();
  // The namespace check comes before the registry, so a widget operation is never decoded as a
  // document action.
  if (std::find(namespaces.begin(), namespaces.end(), encoded.type_name) != namespaces.end()) {
    return execute_operation(spec, encoded, root, doc);
  }
  auto action = registry.decode(encoded);
  if (!action) return failed(action.error().display());
  vesk_actions::LocalTransport transport;
  vesk_actions::ActionContext context;
  // The label becomes the context title, so whatever consumes the context sees what the user
  // chose.
  context.title = spec.label;
  auto dispatched =
      vesk_actions::dispatch_by_with_context(doc, *action.value(), std::move(encoded), transport,
                                             doc.get_actor().to_bytes(), std::move(context));
  if (!dispatched) return failed(dispatched.error().display());
  return {true, std::nullopt};
}

}  // namespace vesk_ui
