/*
 * Tests for the saved form of a running call: how it is written, read back and checked before a
 * continuation is taken up. A ChatCallContinuation is encoded as compact JSON with keys in
 * declaration order and format number 1, and the array form decodes to the same value.
 * accepted_call_continuation combines decoding with checks against a document: format, id length
 * and characters, microphone on, shared audio off, and a voice channel of the same workspace. The
 * tests also cover valid_call_id on its own and how a snapshot is taken from a running call's
 * state.
 */
#include "render_call/call_continuation.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "doc/structure_writers.hpp"
#include "json/json.hpp"

namespace chat::render_call {
namespace {

using doc::ChannelKind;

// Builds the saved form of a call. Only the two ids, the microphone flag and the share_audio flag
// vary, and the remaining fields match kCall.
std::string record_json(const std::string& workspace, const std::string& channel,
                        bool microphone = true, bool share_audio = false) {
  return R"({"workspace_id":")" + workspace + R"(","channel_id":")" + channel +
         R"(","media":{"microphone":)" + (microphone ? "true" : "false") +
         R"(,"camera":false,"screen_share":true,"share_audio":)" +
         (share_audio ? "true" : "false") +
         R"(},"controls":{"microphone_muted":false,"camera_muted":true,)"
         R"("screen_share_paused":false,"share_audio_muted":true}})";
}

// The media flags follow record_json's order (microphone, camera, screen_share, share_audio), and
// the controls follow (microphone_muted, camera_muted, screen_share_paused, share_audio_muted).
const ChatCallContinuation kCall{
    "w1", "v1", {true, false, true, false}, {false, true, false, true}};

TEST(CallContinuation, WrittenCompactlyInDeclarationOrder) {
  EXPECT_EQ(encode_call_continuation(kCall), record_json("w1", "v1"));
  vesk_ui::ContinuationRecord record = call_continuation_record(kCall);
  EXPECT_EQ(record.format, 1u);
  EXPECT_EQ(record.bytes, record_json("w1", "v1"));
  // Converting to the intent form and back gives the same value.
  EXPECT_EQ(from_intent_call(to_intent_call(kCall)), kCall);
}

TEST(CallContinuation, RecordsAreAcceptedOnlyWhenEveryCheckPasses) {
  crdt::Document doc;
  // Used to show the limit: a 256-byte id is accepted and a 257-byte one is rejected.
  const std::string id256(256, 'a');
  doc::put_channel(doc, "v1", "w1", "", "Huddle", "", ChannelKind::Voice, 0);
  doc::put_channel(doc, "t1", "w1", "", "general", "", ChannelKind::Text, 1);
  doc::put_channel(doc, "v2", "w2", "", "Other huddle", "", ChannelKind::Voice, 0);
  doc::put_channel(doc, id256, "w1", "", "Long", "", ChannelKind::Voice, 2);
  // "v 1" exists in the document, so its rejection can only come from the id check.
  doc::put_channel(doc, "v 1", "w1", "", "Blank", "", ChannelKind::Voice, 3);

  const std::string good = record_json("w1", "v1");
  std::string repeated = good;
  // Inserting just after the opening brace gives a second channel_id at the top level.
  repeated.insert(1, R"("channel_id":"v2",)");
  std::string repeated_inside = good;
  repeated_inside.insert(repeated_inside.find("\"camera\""), R"("microphone":true,)");
  // Cuts everything from the controls key and closes the object, so controls is missing.
  std::string missing = good.substr(0, good.find(",\"controls\"")) + "}";
  std::string unknown = good;
  // Unknown keys with nested arrays and objects are added at the top and inside media.
  unknown.insert(1, R"("extra":[1,{"deep":[null]}],)");
  unknown.insert(unknown.find("\"camera\""), R"("lens":"wide",)");

  struct Row {
    std::string name;
    std::uint32_t format;
    std::string bytes;
    bool accepted;
    // Set only for rows that fail while decoding. The other rejected rows decode but fail a later
    // check.
    std::optional<json::ErrorKind> decode_error = std::nullopt;
  };
  const std::vector<Row> rows = {
      {"the saved form", 1, good, true},
      {"format number 0", 0, good, false},
      {"format number 2", 2, good, false},
      {"not JSON", 1, "{\"workspace_id\":", false, json::ErrorKind::EofWhileParsingValue},
      {"empty bytes", 1, "", false, json::ErrorKind::EofWhileParsingValue},
      {"a string instead of a record", 1, "\"w1\"", false, json::ErrorKind::InvalidType},
      {"text after the record", 1, good + "x", false, json::ErrorKind::TrailingCharacters},
      {"a 257-byte channel id", 1, record_json("w1", id256 + "a"), false},
      {"a 257-byte workspace id", 1, record_json(id256 + "a", "v1"), false},
      {"a 256-byte channel id", 1, record_json("w1", id256), true},
      {"a blank in the channel id", 1, record_json("w1", "v 1"), false},
      {"unknown keys are skipped", 1, unknown, true},
      {"a repeated key", 1, repeated, false, json::ErrorKind::DuplicateField},
      {"a repeated key inside the media", 1, repeated_inside, false,
       json::ErrorKind::DuplicateField},
      {"a missing key", 1, missing, false, json::ErrorKind::MissingField},
      {"the array form", 1, R"(["w1","v1",[true,false,true,false],[false,true,false,true]])", true},
      {"an array one value short", 1, R"(["w1","v1",[true,false,true,false]])", false,
       json::ErrorKind::InvalidLength},
      {"shared audio on", 1, record_json("w1", "v1", true, true), false},
      {"the microphone off", 1, record_json("w1", "v1", false, false), false},
      {"a text channel", 1, record_json("w1", "t1"), false},
      {"a voice channel of another workspace", 1, record_json("w1", "v2"), false},
      {"a channel the document does not have", 1, record_json("w1", "v9"), false},
  };
  for (const Row& row : rows) {
    std::optional<ChatCallContinuation> got =
        accepted_call_continuation({row.format, row.bytes}, doc);
    // If a row fails, its name is printed with the mismatch.
    EXPECT_EQ(got.has_value(), row.accepted) << row.name;
    if (row.decode_error) {
      json::Result<ChatCallContinuation> decoded = decode_call_continuation(row.bytes);
      ASSERT_FALSE(decoded.ok()) << row.name;
      EXPECT_EQ(decoded.error().kind(), *row.decode_error)
          << row.name << ": " << decoded.error().display();
    }
  }
  EXPECT_EQ(accepted_call_continuation({1, good}, doc), kCall);
  EXPECT_EQ(accepted_call_continuation(
                {1, R"(["w1","v1",[true,false,true,false],[false,true,false,true]])"}, doc),
            kCall);
}

TEST(CallContinuation, CallIds) {
  struct Row {
    std::string id;
    bool valid;
  };
  const std::vector<Row> rows = {
      {"v1", true},
      {"A-z.0:_9", true},
      {std::string(256, 'x'), true},
      {std::string(257, 'x'), false},
      {"", false},
      {"v 1", false},
      {"v/1", false},
      {"c\xC3\xA9", false},
      {std::string("v\0", 2), false},
  };
  // Ids of 1 to 256 bytes made of letters, digits, '-', '.', ':' and '_' are valid. An empty id, a
  // blank, a slash, escaped high bytes and an embedded NUL are rejected.
  for (const Row& row : rows) EXPECT_EQ(valid_call_id(row.id), row.valid) << row.id;
}

TEST(CallContinuation, SnapshotOfARunningCall) {
  doc::Channel voice{"v1", "w1", "", "Huddle", "", ChannelKind::Voice, 0, 0, false};
  doc::Channel text{"t1", "w1", "", "general", "", ChannelKind::Text, 0, 0, false};
  doc::Channel bad = voice;
  bad.id = "v 1";

  // Camera off and the screen shared.
  EXPECT_EQ(
      call_continuation_snapshot(true, &voice, {false, true, true}),
      (ChatCallContinuation{"w1", "v1", {true, false, true, false}, {false, true, false, true}}));
  EXPECT_EQ(
      call_continuation_snapshot(true, &voice, {true, false, false}),
      (ChatCallContinuation{"w1", "v1", {true, true, false, false}, {true, false, false, true}}));
  // No snapshot is taken when not in a call, without a channel, for a text channel, or for a
  // channel whose id is invalid.
  EXPECT_EQ(call_continuation_snapshot(false, &voice, {}), std::nullopt);
  EXPECT_EQ(call_continuation_snapshot(true, nullptr, {}), std::nullopt);
  EXPECT_EQ(call_continuation_snapshot(true, &text, {}), std::nullopt);
  EXPECT_EQ(call_continuation_snapshot(true, &bad, {}), std::nullopt);
}

}  // namespace
}  // namespace chat::render_call
