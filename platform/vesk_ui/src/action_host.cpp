/*
 * Runs typed actions on a CRDT document. An action is encoded by its type name and dispatched
 * through a local transport, with a caller's and the host's context merged when either is set. A
 * successful run reports to the hooks, keeps the heads from before it and keeps the encoded
 * action. A failed encode or dispatch is logged as a warning and changes none of this state.
 */
#include "vesk_ui/action_host.hpp"

#include <spdlog/spdlog.h>

#include <string>
#include <utility>
#include <vector>

#include "vesk_actions/executor.hpp"
#include "vesk_ui/quoted.hpp"

namespace vesk_ui {

ActionHost::ActionHost() : logger_(spdlog::default_logger()) {}

ActionHost::ActionHost(std::shared_ptr<spdlog::logger> logger) : logger_(std::move(logger)) {}

void ActionHost::dispatch_with_context(crdt::Document& doc, std::string_view type_name,
                                       const vesk_actions::ExecutableAction& action,
                                       const Encoder& encode,
                                       std::optional<vesk_actions::ActionContext> context) {
  auto encoded = encode(type_name);
  if (!encoded) {
    log_failure(encoded.error(), type_name);
    return;
  }

  // When the hooks return a token, it stands for the heads before the action; otherwise the
  // document's current heads are read here, before dispatch changes them.
  std::optional<ChangeHashes> token = hooks_.typed_action_before(doc);
  ChangeHashes heads_before = token ? *token : doc.get_heads();
  std::vector<std::uint8_t> actor = doc.get_actor().to_bytes();
  vesk_actions::LocalTransport transport;

  if (host_context_) {
    // A caller's context is enriched by the host context; with no caller context, the host context
    // is used alone.
    context = context ? context->enriched_by(*host_context_) : *host_context_;
  }

  auto executed = context
                      ? vesk_actions::dispatch_by_with_context(
                            doc, action, encoded.value(), transport, actor, std::move(*context))
                      : vesk_actions::dispatch_by(doc, action, encoded.value(), transport, actor);
  if (!executed) {
    log_failure(executed.error(), type_name);
    return;
  }

  // The hooks hear of the action only when they gave a token before it.
  if (token) hooks_.report_typed_action(doc, *token, doc.get_heads());
  // The heads are set only while none are pending, so after several actions they still mark the
  // state before the first one.
  if (!pending_heads_) pending_heads_ = std::move(heads_before);
  last_action_ = std::move(encoded).value();
}

void ActionHost::log_failure(const vesk_actions::ActionError& error,
                             std::string_view type_name) const {
  // A host built with a null logger still logs, through the default logger.
  auto& logger = logger_ ? *logger_ : *spdlog::default_logger_raw();
  // Quoted, so that a reader can split the fields again whatever the error text holds.
  logger.warn("action dispatch failed error={} type_name={}", quoted(error.display()),
              quoted(type_name));
}

}  // namespace vesk_ui
