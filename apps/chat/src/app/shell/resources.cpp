#include "app/shell/resources.hpp"

#include "actions/resource_tree.hpp"
#include "app/chat_app.hpp"
#include "app/input/composer_commands.hpp"

namespace chat::app {

// The roots offer every person of the document as a mention; the mention candidates are made
// only for a resource found by address.
std::vector<vesk_actions::Resource> root_resources(const ChatApp& app, const crdt::Document& doc) {
  return actions::root_resources(doc, {app.local_person.id, app.view.current_workspace, {}});
}

std::optional<vesk_actions::Resource> resource_for(const ChatApp& app, const crdt::Document& doc,
                                                   std::string_view address) {
  return actions::resource_for(
      doc, {app.local_person.id, app.view.current_workspace, mention_candidates(app)}, address);
}

}  // namespace chat::app
