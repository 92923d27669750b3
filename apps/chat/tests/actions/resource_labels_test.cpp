/*
 * Tests the label, address and text helpers behind chat resources on plain doc values, with no
 * document involved. It covers channel labels made from a kind sign and the trimmed name,
 * workspace and message labels with their fallbacks, and reaction labels. It also covers open
 * addresses that prefix the id, lookup of a catalog channel by id, and the Unicode-aware trim and
 * character cut.
 */
#include "actions/resource_labels.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/text_trim.hpp"

namespace chat::actions {
namespace {

doc::Channel conversation(std::string name, doc::ChannelKind kind) {
  doc::Channel c;
  c.id = "c";
  c.name = std::move(name);
  c.kind = kind;
  return c;
}

TEST(ChannelLabel, SignBlankAndTrimmedName) {
  using K = doc::ChannelKind;
  EXPECT_EQ(channel_label(conversation("general", K::Text)), "# general");
  // The name is trimmed of spaces and the tab on both ends, and a voice conversation takes the
  // speaker sign instead of "#".
  EXPECT_EQ(channel_label(conversation("  War Room \t", K::Voice)), "\U0001F50A War Room");
  // A name that is blank after trimming, or empty, falls back to "channel" after the sign.
  EXPECT_EQ(channel_label(conversation("   ", K::Text)), "# channel");
  EXPECT_EQ(channel_label(conversation("", K::Voice)), "\U0001F50A channel");
}

TEST(WorkspaceLabels, BlankNamesAndUnknownIdsReadWorkspace) {
  // A name with content comes back untrimmed, with its outer spaces kept; only a blank one reads
  // "Workspace".
  EXPECT_EQ(workspace_resource_label({"w", " Acme ", "", 0, 0}), " Acme ");
  EXPECT_EQ(workspace_resource_label({"w", " \n", "", 0, 0}), "Workspace");
  std::vector<doc::Workspace> all = {{"w1", "One", "", 0, 0}, {"w1", "Two", "", 0, 0}};
  // Both entries share "w1", and the first one's name is returned.
  EXPECT_EQ(workspace_label(all, "w1"), "One");
  EXPECT_EQ(workspace_label(all, "w9"), "Workspace");
}

TEST(MessageLabel, AuthorAndPreviewOrAttachmentName) {
  std::vector<doc::Person> people = {{"u_ann", "Ann Lee", "AL", 0, false, {}}};
  doc::ChatMessage m;
  m.author = "u_ann";
  m.text = "  hello  ";
  EXPECT_EQ(message_label(m, people), "Ann Lee: hello");
  m.author = "u_gone";
  // An author who is not among the people shows as the raw id.
  EXPECT_EQ(message_label(m, people), "u_gone: hello");
  m.text = "   ";
  // Text that trims to nothing, with no attachment, gives "Attachment"; with an attachment, its
  // file name stands in.
  EXPECT_EQ(message_label(m, people), "u_gone: Attachment");
  m.attachment = doc::Attachment{doc::Attachment::Image{"photo.png", "b", 1, 1}};
  EXPECT_EQ(message_label(m, people), "u_gone: photo.png");
  // 72 characters, counted as characters: 80 two-byte letters keep 144 bytes.
  std::string long_text;
  for (int i = 0; i < 80; ++i) long_text += "\u00E9";
  m.text = long_text;
  // Bytes 0 to 144 end on a character boundary, so the expected preview is exactly the first 72
  // letters.
  EXPECT_EQ(message_label(m, people), "u_gone: " + long_text.substr(0, 144));
}

TEST(ReactionLabel, EmojiMiddleDotCount) {
  EXPECT_EQ(reaction_label({"\U0001F44D", 12, true}), "\U0001F44D \u00B7 12");
}

TEST(OpenAddresses, ThePrefixThenTheIdAsItIs) {
  // The id goes in as it is after the kind prefix, '#' included, with the verb "open".
  EXPECT_EQ(person_open_address("u#1"), (vesk_actions::ActionAddress{"chat.person:u#1", "open"}));
  EXPECT_EQ(conversation_open_address("c").resource, "chat.channel:c");
  EXPECT_EQ(message_open_address("m").resource, "chat.message:m");
  EXPECT_EQ(category_open_address("k").resource, "chat.category:k");
  EXPECT_EQ(workspace_open_address("w").resource, "chat.workspace:w");
  // Decoding the encoded form gives the address back, '#' in the id included.
  auto address = person_open_address("u#1");
  EXPECT_EQ(vesk_actions::ActionAddress::decode(address.encode()), address);
}

TEST(FindCatalogChannel, TheFirstWithTheId) {
  std::vector<doc::Channel> all = {conversation("a", doc::ChannelKind::Text),
                                   conversation("b", doc::ChannelKind::Voice)};
  // The result points at the first matching element inside the given vector.
  EXPECT_EQ(find_catalog_channel(all, "c"), &all[0]);
  EXPECT_EQ(find_catalog_channel(all, "x"), nullptr);
}

TEST(TextCuts, TrimByUnicodeWhiteSpaceAndCutByCharacter) {
  // The ideographic space U+3000 and the no-break space U+00A0 are stripped like ASCII white
  // space, while inner spaces stay.
  EXPECT_EQ(trim_white_space("\u3000\t a b \u00A0\n"), "a b");
  EXPECT_EQ(trim_white_space("   "), "");
  EXPECT_EQ(trim_white_space(""), "");
  // Bytes that are not UTF-8 are not white space.
  EXPECT_EQ(trim_white_space(" \xFF "), "\xFF");
  EXPECT_EQ(trim_white_space("\xE2\x80 "), "\xE2\x80");
  EXPECT_EQ(first_characters("h\u00E9llo", 2), "h\u00E9");
  EXPECT_EQ(first_characters("ab", 5), "ab");
  // Each invalid byte counts as one character, so a count of 2 keeps both bytes and drops the "a".
  EXPECT_EQ(first_characters("\xFF\xFE"
                             "a",
                             2),
            "\xFF\xFE");
}

}  // namespace
}  // namespace chat::actions
