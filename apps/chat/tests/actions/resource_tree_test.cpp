/*
 * Tests resource_for, root_resources and find_message_by_id against the shared support document,
 * and against generated documents for the size limits. resource_for is driven by a table of
 * addresses. Each known prefix with an existing id must yield a resource whose id is the address
 * itself; unknown ids, deleted items, orphaned messages and malformed addresses yield nothing.
 * root_resources is checked for its order: the workspace in view first, then list order, with the
 * people last. It is also checked for its caps of eight workspaces, 72 counted resources and 23
 * people, and for the action flags on every entry of the demo tree.
 */
#include "actions/resource_tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource_test_support.hpp"

namespace chat::actions {
namespace {

using testing::action_names;
using testing::action_of;
using testing::child_ids;
using testing::trigger;
using vesk_actions::Resource;

// The local user is "u_me" and the workspace in view is "ws"; the last member is left empty.
const ResourceSnapshot kSnapshot{"u_me", "ws", {}};

struct Found {
  std::string kind;
  std::string label;
};

// One row of the address table: an empty found means resource_for must return nothing, and what
// names the row in failure messages.
struct AddressCase {
  const char* what;
  std::string address;
  std::optional<Found> found;
};

TEST(ResourceFor, AnswersEachPrefixAndNothingElse) {
  crdt::Document doc = testing::resource_document();
  // The id is sized so the whole address is exactly 10,000 bytes. It is put in as a real channel,
  // so its length alone must not make the lookup fail, unlike the 10,000-byte unknown message
  // below.
  std::string long_id(10000 - std::string("chat.channel:").size(), 'c');
  doc::put_channel(doc, long_id, "ws", "", "long", "", doc::ChannelKind::Text, 9);
  const std::vector<AddressCase> cases = {
      {"people", "chat.people", Found{"chat.people", "People"}},
      {"person", "chat.person:u_ann", Found{"chat.person", "Ann Lee"}},
      {"workspace", "chat.workspace:ws", Found{"chat.workspace", "Acme"}},
      {"conversation", "chat.channel:c1", Found{"chat.channel", "# general"}},
      {"voice conversation", "chat.channel:v_in", Found{"chat.channel", "\U0001F50A Lounge"}},
      {"category", "chat.category:cat_c", Found{"chat.category", "Archive"}},
      {"call", "chat.call:v_in", Found{"chat.call", "Call: \U0001F50A Lounge"}},
      {"attachment", "chat.attachment:m1", Found{"chat.attachment", "photo.png"}},
      {"reaction", "chat.reaction:m1:\U0001F44D", Found{"chat.reaction", "\U0001F44D \u00B7 2"}},
      {"message", "chat.message:m1", Found{"chat.message", "Ann Lee: hello there"}},
      {"message of an unknown author", "chat.message:m3",
       Found{"chat.message", "u_gone: from someone unknown"}},
      {"10,000-byte address of a real id", "chat.channel:" + long_id,
       Found{"chat.channel", "# long"}},
      // Unknown ids: the prefix decides, no other test is tried.
      {"unknown person", "chat.person:u_nobody", {}},
      {"unknown workspace", "chat.workspace:c1", {}},
      {"unknown conversation", "chat.channel:ws", {}},
      {"unknown category", "chat.category:c1", {}},
      {"unknown message", "chat.message:c1", {}},
      {"call of a text conversation", "chat.call:c1", {}},
      {"attachment of a message without one", "chat.attachment:m2", {}},
      {"reaction nobody gave", "chat.reaction:m1:\U0001F680", {}},
      // Empty, malformed and truncated addresses.
      {"empty", "", {}},
      {"people with a tail", "chat.people:u_me", {}},
      {"people with a colon", "chat.people:", {}},
      {"no colon", "chat.channel", {}},
      {"prefix only", "chat.channel:", {}},
      {"other case", "CHAT.CHANNEL:c1", {}},
      {"leading blank", " chat.channel:c1", {}},
      {"unknown prefix", "chat.thread:m1", {}},
      {"truncated prefix", "chat.chan", {}},
      {"reaction without emoji", "chat.reaction:m1:", {}},
      {"reaction without colon", "chat.reaction:m1", {}},
      {"reaction with a cut emoji", "chat.reaction:m1:\xF0\x9F\x91", {}},
      {"10,000 bytes of nothing", "chat.message:" + std::string(10000, 'x'), {}},
      {"invalid UTF-8", "chat.channel:c1\xFF", {}},
      {"a NUL byte", std::string("chat.channel:c1\0", 16), {}},
  };
  for (const AddressCase& c : cases) {
    std::optional<Resource> resource = resource_for(doc, kSnapshot, c.address);
    // ASSERT ends the test on a mismatch, so the dereference of c.found below runs only when a
    // resource was both expected and found.
    ASSERT_EQ(resource.has_value(), c.found.has_value()) << c.what;
    if (!resource) continue;
    // The resource's id is the very address it was asked for, byte for byte.
    EXPECT_EQ(resource->id, c.address) << c.what;
    EXPECT_EQ(resource->kind, c.found->kind) << c.what;
    EXPECT_EQ(resource->label, c.found->label) << c.what;
  }
}

TEST(ResourceFor, DeletedThingsAndMissingWorkspacesAnswerNone) {
  crdt::Document doc = testing::resource_document();
  // Deleting each kind of item must make its address answer nothing, though the ids were valid
  // before.
  doc::delete_message(doc, "c1", "m3");
  doc::delete_channel(doc, "c2");
  doc::delete_category(doc, "cat_c");
  for (const char* gone : {"chat.message:m3", "chat.channel:c2", "chat.category:cat_c"}) {
    EXPECT_FALSE(resource_for(doc, kSnapshot, gone).has_value()) << gone;
  }
  // A conversation whose workspace is gone is still found, its messages are not.
  doc::put_channel(doc, "c_lost", "ws_gone", "", "lost", "", doc::ChannelKind::Text, 0);
  doc::NewMessage m;
  m.author = "u_ann";
  m.text = "orphan";
  m.attachment = doc::Attachment{doc::Attachment::File{"notes.md", "b", 3}};
  m.reactions = {{"\U0001F44D", {"u_ann"}}};
  doc::insert_message(doc, "c_lost", "m_lost", m);
  EXPECT_TRUE(resource_for(doc, kSnapshot, "chat.channel:c_lost").has_value());
  // The message, its attachment and its reaction all answer nothing, though each exists in the
  // document.
  for (const char* orphan :
       {"chat.message:m_lost", "chat.attachment:m_lost", "chat.reaction:m_lost:\U0001F44D"}) {
    EXPECT_FALSE(resource_for(doc, kSnapshot, orphan).has_value()) << orphan;
  }
}

// Message "a:b" with reaction "b:c" gives the address "chat.reaction:a:b:b:c". The two shorter
// addresses fail under every split. "a:b:b" could be message "a" with "b:b", or "a:b" with "b".
// "a:b:c" could be "a" with "b:c", or "a:b" with "c". None of these pairs an existing message with
// a reaction it holds.
TEST(ResourceFor, AReactionKeyMatchesOnlyAsAWholeEvenWhenIdsHoldColons) {
  crdt::Document doc = testing::resource_document();
  doc::NewMessage m;
  m.author = "u_ann";
  m.text = "colons";
  m.reactions = {{"b:c", {"u_me"}}};
  doc::insert_message(doc, "c1", "a:b", m);
  std::optional<Resource> found = resource_for(doc, kSnapshot, "chat.reaction:a:b:b:c");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->label, "b:c \u00B7 1");
  // u_me, the snapshot's user, is the one who gave this reaction, and "remove" is offered.
  EXPECT_EQ(action_names(*found), (std::vector<std::string>{"open-message", "remove"}));
  EXPECT_FALSE(resource_for(doc, kSnapshot, "chat.reaction:a:b:b").has_value());
  EXPECT_FALSE(resource_for(doc, kSnapshot, "chat.reaction:a:b:c").has_value());
}

TEST(ResourceFor, MessagesCarryTheirAttachmentAndReactionsAsChildren) {
  crdt::Document doc = testing::resource_document();
  std::optional<Resource> message = resource_for(doc, kSnapshot, "chat.message:m1");
  ASSERT_TRUE(message.has_value());
  // The attachment comes first, then one child per reaction group in the order the groups were
  // given.
  EXPECT_EQ(child_ids(*message),
            (std::vector<std::string>{"chat.attachment:m1", "chat.reaction:m1:\U0001F44D",
                                      "chat.reaction:m1:\U0001F389"}));
  EXPECT_EQ(message->children[2].label, "\U0001F389 \u00B7 1");
  // A voice conversation's one child is its call; a workspace found by address has none.
  EXPECT_EQ(child_ids(*resource_for(doc, kSnapshot, "chat.channel:v_in")),
            std::vector<std::string>{"chat.call:v_in"});
  // Found by address, a workspace carries no children; the roots below show root_resources filling
  // them in.
  EXPECT_TRUE(resource_for(doc, kSnapshot, "chat.workspace:ws")->children.empty());
  EXPECT_TRUE(resource_for(doc, kSnapshot, "chat.people")->children.empty());
}

TEST(FindMessageById, TheFirstConversationInListOrderWins) {
  crdt::Document doc = testing::resource_document();
  EXPECT_FALSE(find_message_by_id(doc, "nope").has_value());
  // m2 is a reply inside c1, and the result carries both its conversation and the message, parent
  // included.
  auto reply = find_message_by_id(doc, "m2");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->conversation.id, "c1");
  EXPECT_EQ(reply->message.parent, "m1");
}

// Workspaces "w0".."w<n-1>" (order as numbered), each with `conversations` text conversations
// and `categories` categories.
crdt::Document many_workspaces(int workspaces, int conversations, int categories) {
  // Each workspace's order equals its number, so list order is w0, w1, w2 and so on.
  crdt::Document doc;
  for (int w = 0; w < workspaces; ++w) {
    std::string ws = "w" + std::to_string(w);
    doc::put_workspace(doc, ws, "Space " + std::to_string(w), "S", 0,
                       static_cast<std::uint32_t>(w));
    for (int c = 0; c < conversations; ++c) {
      // Key order and list order differ: "_c0" comes last.
      auto order = static_cast<std::uint32_t>(conversations - 1 - c);
      doc::put_channel(doc, ws + "_c" + std::to_string(c), ws, "", "c", "", doc::ChannelKind::Text,
                       order);
    }
    for (int k = 0; k < categories; ++k) {
      doc::put_category(doc, ws + "_k" + std::to_string(k), ws, "k", static_cast<std::uint32_t>(k));
    }
  }
  return doc;
}

// Counts each workspace and its direct children, the measure the 72-resource cap is checked in;
// the people root and its children are not counted.
std::size_t counted(const std::vector<Resource>& roots) {
  std::size_t n = 0;
  for (const Resource& r : roots) {
    if (r.kind == "chat.workspace") n += 1 + r.children.size();
  }
  return n;
}

TEST(RootResources, AtMostEightWorkspacesAndSeventyTwoResourcesInListOrder) {
  {
    crdt::Document doc = many_workspaces(9, 1, 0);
    // w5 is in view, so it leads. The rest follow in list order, skipping w5: w0, w1, w2, w3, w4,
    // w6, w7.
    auto roots = root_resources(doc, {"u_me", "w5", {}});
    ASSERT_EQ(roots.size(), 9u);  // eight workspaces and the people
    EXPECT_EQ(roots[0].id, "chat.workspace:w5");
    EXPECT_EQ(roots[1].id, "chat.workspace:w0");
    EXPECT_EQ(roots[6].id, "chat.workspace:w6");
    EXPECT_EQ(roots[7].id, "chat.workspace:w7");  // the ninth, w8, is left out
    EXPECT_EQ(roots[8].id, "chat.people");
  }
  {
    // 13 each: five whole workspaces, the sixth cut after six conversations, no seventh.
    crdt::Document doc = many_workspaces(9, 10, 2);
    // Each workspace costs 1 + 10 + 2 = 13, so five make 65. The sixth adds itself and
    // conversations w5_c9 down to w5_c4 to reach 72. No workspace in view leaves plain list order.
    auto roots = root_resources(doc, {"u_me", "", {}});
    ASSERT_EQ(roots.size(), 7u);
    EXPECT_EQ(counted(roots), 72u);
    EXPECT_EQ(roots[0].children.size(), 12u);
    EXPECT_EQ(roots[0].children[0].id, "chat.channel:w0_c9");
    EXPECT_EQ(roots[0].children[9].id, "chat.channel:w0_c0");
    // Conversations come before categories among a workspace's children.
    EXPECT_EQ(roots[0].children[10].id, "chat.category:w0_k0");
    EXPECT_EQ(child_ids(roots[5]).size(), 6u);
    EXPECT_EQ(roots[5].children.back().id, "chat.channel:w5_c4");
  }
  {
    // The first takes 71: the second comes with no children, a third not at all.
    crdt::Document doc = many_workspaces(3, 70, 0);
    // w0 and its 70 conversations take 71, so w1 fits only as a bare root and w2 is dropped; the
    // people root still closes the list.
    auto roots = root_resources(doc, {"u_me", "w0", {}});
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0].children.size(), 70u);
    EXPECT_EQ(roots[1].id, "chat.workspace:w1");
    EXPECT_TRUE(roots[1].children.empty());
  }
}

TEST(RootResources, ThePeopleComeLastAtMostTwentyThree) {
  crdt::Document doc;
  for (int i = 0; i < 30; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "u_%02d", i);
    doc::seed_person(doc, id, "Person", "P", 0, doc::PresenceStatus::Online);
  }
  // No workspaces exist, so the people root stands alone.
  auto roots = root_resources(doc, {"u_00", "", {}});
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0].label, "People");
  EXPECT_TRUE(roots[0].actions.empty());
  ASSERT_EQ(roots[0].children.size(), 23u);
  // Children follow id order up to the 23rd, u_22, and the local user u_00 is not left out.
  EXPECT_EQ(roots[0].children[22].id, "chat.person:u_22");
}

TEST(RootResources, TheDemoDocument) {
  crdt::Document doc;
  doc::seed_demo_content(doc);
  // ws_vesk is in view, so it comes before ws_acme and ws_jam.
  auto roots = root_resources(doc, {"u_me", "ws_vesk", {}});
  std::vector<std::string> ids;
  for (const Resource& r : roots) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"chat.workspace:ws_vesk", "chat.workspace:ws_acme",
                                           "chat.workspace:ws_jam", "chat.people"}));
  EXPECT_EQ(child_ids(roots[0]),
            (std::vector<std::string>{"chat.channel:c_kernel", "chat.channel:c_warroom",
                                      "chat.channel:c_compositor", "chat.channel:c_fssync",
                                      "chat.channel:c_releases", "chat.category:cat_vesk_eng",
                                      "chat.category:cat_vesk_voice"}));
  EXPECT_EQ(roots[0].children[1].label, "\U0001F50A War Room");
  EXPECT_EQ(child_ids(roots[0].children[1]), std::vector<std::string>{"chat.call:c_warroom"});
  EXPECT_EQ(roots[3].children.size(), 6u);
  // Each workspace counts itself plus its children: ws_vesk's seven children give 8, and the other
  // two workspaces add 9 and 4.
  EXPECT_EQ(counted(roots), 8u + 9u + 4u);

  // The marking: every entry of an action dispatches, only deletions are destructive.
  std::function<void(const Resource&)> check = [&](const Resource& r) {
    for (const auto& spec : r.actions) {
      EXPECT_EQ(spec.dispatches, spec.operation_class == 0) << r.id << " " << spec.name;
      EXPECT_EQ(spec.is_destructive, spec.name == "delete") << r.id << " " << spec.name;
    }
    for (const Resource& child : r.children) check(child);
  };
  for (const Resource& r : roots) check(r);
}

TEST(RootResources, ArchivedConversationsStayAndPostOffersEveryPerson) {
  crdt::Document doc = testing::resource_document();
  auto roots = root_resources(doc, {"u_me", "ws", {}});
  // The result holds the one workspace and the people root.
  ASSERT_EQ(roots.size(), 2u);
  std::vector<std::string> expected = {
      "chat.channel:c1",     "chat.channel:c2",   "chat.channel:v_in",  "chat.channel:v_out",
      "chat.channel:v_live", "chat.category:cat", "chat.category:cat_c"};
  // The archived c2 stays. Voice conversations without a category are listed too, and all
  // conversations come before the categories.
  EXPECT_EQ(child_ids(roots[0]), expected);
  // The snapshot offers no candidates, but the roots' "post" knows every person.
  ChatAction sent = action_of(trigger(*roots[0].children[0].find_action("post"), "@Helper ok"));
  EXPECT_EQ(std::get<chat_action::SendMessage>(sent.value).mentions,
            (std::vector<Mention>{{"u_bot", 0, 7, true}}));
}

}  // namespace
}  // namespace chat::actions
