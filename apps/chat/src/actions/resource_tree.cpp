/*
 * Reads the document afresh to build the toolkit's resource tree. root_resources lists the
 * workspaces, current one first, with their conversations and categories under one shared budget,
 * then a people root. resource_for picks the kind from the address's prefix and rebuilds the one
 * resource it names. Workspace, conversation, category, call, attachment, message and reaction
 * resources pass through `marked`, which flags delete actions as destructive; people resources do
 * not. Attachments, messages and reactions are answered only while their conversation's workspace
 * still exists.
 */
#include "actions/resource_tree.hpp"

#include <algorithm>

#include "actions/resource_builders.hpp"
#include "actions/resource_labels.hpp"
#include "actions/resource_action_builders.hpp"
#include "doc/message_readers.hpp"
#include "doc/readers.hpp"

namespace chat::actions {
namespace {

using vesk_actions::Resource;

constexpr std::size_t kMaxWorkspaceRoots = 8;
// Each workspace, conversation and category resource costs one unit across all roots. A voice
// conversation's call child and the people root are not counted.
constexpr std::size_t kWorkspaceBudget = 72;
constexpr std::size_t kMaxPeople = 23;

// Keeps the records of one workspace and sorts them by `order`; the stable sort keeps document
// order among equal values.
template <class Record>
std::vector<Record> of_workspace(const std::vector<Record>& all, std::string_view workspace) {
  std::vector<Record> out;
  for (const Record& r : all) {
    if (r.workspace == workspace) out.push_back(r);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Record& a, const Record& b) { return a.order < b.order; });
  return out;
}

// Every person in the document becomes a candidate, whatever their workspace.
std::vector<MentionCandidate> everyone(const std::vector<doc::Person>& people) {
  std::vector<MentionCandidate> candidates;
  for (const doc::Person& p : people) candidates.push_back({p.id, p.name, p.agent});
  return candidates;
}

Resource people_root() {
  return {std::string(kPeopleAddress), "chat.people", "People"};
}

// Lists the workspaces on each call, so a record whose workspace has gone is refused.
bool workspace_exists(const crdt::Document& doc, std::string_view id) {
  std::vector<doc::Workspace> workspaces = doc::list_workspaces(doc);
  return std::any_of(workspaces.begin(), workspaces.end(),
                     [&](const doc::Workspace& w) { return w.id == id; });
}

Resource marked(Resource resource) {
  mark_delete_actions_destructive(resource);
  return resource;
}

// `key` is the text after the reaction prefix, "<message id>:<emoji>". Every message of every
// conversation is scanned, and the first matching message and reaction pair decides the answer.
std::optional<Resource> reaction_for(const crdt::Document& doc, const ResourceSnapshot& snapshot,
                                     std::string_view key) {
  std::vector<doc::ChatMessage> messages;
  for (const doc::Channel& conversation : doc::list_channels(doc)) {
    doc::load_messages_into(doc, conversation.id, messages);
    for (const doc::ChatMessage& message : messages) {
      for (const doc::Reaction& reaction : message.reactions) {
        // The whole key is compared: ids and emoji may themselves hold ':'.
        if (key.size() != message.id.size() + 1 + reaction.emoji.size() ||
            !key.starts_with(message.id) || key[message.id.size()] != ':' ||
            !key.ends_with(reaction.emoji)) {
          continue;
        }
        // A match whose workspace no longer exists ends the search with none, even if a later
        // conversation holds another match.
        if (!workspace_exists(doc, conversation.workspace)) return std::nullopt;
        return marked(reaction_resource(message, conversation.workspace,
                                        reaction_entry(reaction, snapshot.local_user),
                                        snapshot.local_user));
      }
    }
  }
  return std::nullopt;
}

}  // namespace

// Results are moved out of local lists, so the caller owns copies. The conversation returned is
// the one whose messages held the match.
std::optional<FoundMessage> find_message_by_id(const crdt::Document& doc, std::string_view id) {
  std::vector<doc::ChatMessage> messages;
  for (doc::Channel& conversation : doc::list_channels(doc)) {
    doc::load_messages_into(doc, conversation.id, messages);
    for (doc::ChatMessage& message : messages) {
      if (message.id == id) return FoundMessage{std::move(message), std::move(conversation)};
    }
  }
  return std::nullopt;
}

std::vector<Resource> root_resources(const crdt::Document& doc, const ResourceSnapshot& snapshot) {
  std::vector<doc::Person> people = doc::list_people(doc);
  std::vector<doc::Channel> conversations = doc::list_channels(doc);
  std::vector<doc::Workspace> workspaces = doc::list_workspaces(doc);
  std::vector<doc::Category> categories = doc::list_categories(doc);
  // Moves the current workspace to the front and keeps the others' relative order; if no id
  // matches, the order is unchanged.
  std::stable_partition(workspaces.begin(), workspaces.end(), [&](const doc::Workspace& w) {
    return w.id == snapshot.current_workspace;
  });
  std::vector<MentionCandidate> candidates = everyone(people);

  std::vector<Resource> roots;
  std::size_t budget = kWorkspaceBudget;
  // Worked budget: with 72 units, a first workspace with 80 conversations takes 1 unit for itself
  // and 71 for conversations. None of its categories fit, and no later workspace is listed because
  // the budget is 0.
  for (std::size_t i = 0; i < workspaces.size() && i < kMaxWorkspaceRoots && budget > 0; ++i) {
    Resource root = workspace_resource(workspaces[i]);
    --budget;
    for (const doc::Channel& c : of_workspace(conversations, workspaces[i].id)) {
      // Conversations are spent before categories, so categories are dropped first when the budget
      // runs out.
      if (budget == 0) break;
      root.with_child(conversation_resource(doc, c, snapshot.local_user, candidates));
      --budget;
    }
    for (const doc::Category& c : of_workspace(categories, workspaces[i].id)) {
      if (budget == 0) break;
      root.with_child(category_resource(c));
      --budget;
    }
    roots.push_back(marked(std::move(root)));
  }

  Resource people_resource = people_root();
  // People past the first 23 in list order are left out; this cap is separate from the workspace
  // budget.
  for (std::size_t i = 0; i < people.size() && i < kMaxPeople; ++i) {
    people_resource.with_child(person_resource(people[i]));
  }
  roots.push_back(std::move(people_resource));
  return roots;
}

std::optional<Resource> resource_for(const crdt::Document& doc, const ResourceSnapshot& snapshot,
                                     std::string_view address) {
  // No shown prefix begins another, so at most one branch below can match a given address.
  auto rest_after = [&](std::string_view prefix) -> std::optional<std::string_view> {
    if (!address.starts_with(prefix)) return std::nullopt;
    return address.substr(prefix.size());
  };
  // Found by address, the people root has no children, unlike the root returned by root_resources.
  if (address == kPeopleAddress) return people_root();
  if (auto id = rest_after(kWorkspacePrefix)) {
    for (const doc::Workspace& w : doc::list_workspaces(doc)) {
      if (w.id == *id) return marked(workspace_resource(w));
    }
    return std::nullopt;
  }
  if (auto id = rest_after(kChannelPrefix)) {
    for (const doc::Channel& c : doc::list_channels(doc)) {
      if (c.id == *id) {
        // Uses the snapshot's mention candidates, not every person as root_resources does.
        return marked(
            conversation_resource(doc, c, snapshot.local_user, snapshot.mention_candidates));
      }
    }
    return std::nullopt;
  }
  if (auto id = rest_after(kCategoryPrefix)) {
    for (const doc::Category& c : doc::list_categories(doc)) {
      if (c.id == *id) return marked(category_resource(c));
    }
    return std::nullopt;
  }
  if (auto id = rest_after(kPersonPrefix)) {
    for (const doc::Person& p : doc::list_people(doc)) {
      if (p.id == *id) return person_resource(p);
    }
    return std::nullopt;
  }
  if (auto id = rest_after(kCallPrefix)) {
    for (const doc::Channel& c : doc::list_channels(doc)) {
      // A call address naming a text conversation answers none.
      if (c.id == *id && c.kind == doc::ChannelKind::Voice) {
        return marked(call_resource(doc, c, snapshot.local_user));
      }
    }
    return std::nullopt;
  }
  if (auto id = rest_after(kAttachmentPrefix)) {
    // The attachment's id is its message's id, so lookup goes through the message.
    std::optional<FoundMessage> found = find_message_by_id(doc, *id);
    if (!found || !found->message.attachment ||
        !workspace_exists(doc, found->conversation.workspace)) {
      return std::nullopt;
    }
    return marked(attachment_resource(found->message, found->conversation.workspace));
  }
  // Emoji and message id are split inside reaction_for by comparing the whole key.
  if (auto key = rest_after(kReactionPrefix)) return reaction_for(doc, snapshot, *key);
  if (auto id = rest_after(kMessagePrefix)) {
    std::optional<FoundMessage> found = find_message_by_id(doc, *id);
    if (!found || !workspace_exists(doc, found->conversation.workspace)) return std::nullopt;
    // The people are listed again so the label can name the author.
    return marked(message_resource(found->message, found->conversation.workspace,
                                   doc::list_people(doc), snapshot.local_user));
  }
  return std::nullopt;
}

}  // namespace chat::actions
