#pragma once
// The demo workspace grown by `count` messages, written by the message writer one change each:
// all of them in the conversation the window opens first ("all"), or spread over 200 more
// conversations of its workspace ("spread"). Built once per size and kept as a saved file,
// which each window loads the way the program loads its own.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "crdt/document.hpp"
#include "doc/message_writers.hpp"
#include "doc/people.hpp"
#include "doc/seeds.hpp"
#include "doc/structure_writers.hpp"

namespace window_scale {

inline constexpr int kSpreadConversations = 200;
// The conversation an interactive window opens first in the demo workspace.
inline constexpr const char* kFirstConversation = "c_general";

inline void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "window scale bench: %s\n", what);
    std::abort();
  }
}

inline std::string spread_conversation(int k) {
  return "c_bench_" + std::to_string(k);
}

// Where the fixture's messages go: the first conversation, or the spread ones in turn.
inline std::string conversation_of(int i, bool spread) {
  return spread ? spread_conversation(i % kSpreadConversations) : kFirstConversation;
}

// Message i: four authors in runs of three, one message in ten longer (it wraps), one in five a
// reply to the one before, one in seven with a reaction, one in eleven mentioning someone.
inline chat::doc::NewMessage bench_message(int i) {
  static const char* const authors[] = {"u_maya", "u_jonas", "u_priya", "u_tomas"};
  chat::doc::NewMessage m;
  m.author = authors[(i / 3) % 4];
  m.ts = 1782400000 + 60 * static_cast<std::int64_t>(i);
  m.text = "Message " + std::to_string(i) +
           (i % 10 == 0 ? ": a longer note about the tile grid, the call dock and the way the "
                          "filmstrip wraps when the window gets narrow, with the follow-up "
                          "questions the review left open."
                        : " \u2014 short.");
  if (i % 5 == 4) m.parent = "m_bench_" + std::to_string(i - 1);
  if (i % 7 == 3) m.reactions = {{"\U0001F44D", {"u_me", "u_maya"}}};
  if (i % 11 == 5) {
    // Mentions count code points.
    std::uint64_t at = 0;
    for (unsigned char c : m.text) at += (c & 0xC0) != 0x80;
    m.text += " @Maya";
    m.mentions = {chat::actions::Mention{"u_maya", at + 1, 5, false}};
  }
  return m;
}

inline crdt::Document build_workspace(int count, bool spread) {
  crdt::Document doc;
  chat::doc::seed_demo_content(doc);
  if (spread) {
    for (int k = 0; k < kSpreadConversations; ++k) {
      chat::doc::put_channel(doc, spread_conversation(k), "ws_acme", "cat_acme_main",
                             "bench-" + std::to_string(k), "", chat::doc::ChannelKind::Text,
                             static_cast<std::uint32_t>(10 + k));
    }
  }
  doc.commit({}, 1782400000);
  for (int i = 0; i < count; ++i) {
    chat::doc::insert_message(doc, conversation_of(i, spread), "m_bench_" + std::to_string(i),
                              bench_message(i));
    doc.commit("SendMessage", 1782400000 + i);
  }
  return doc;
}

// The saved file of the workspace, built on first use.
inline const crdt::Bytes& workspace_file(int count, bool spread) {
  static std::map<std::pair<int, bool>, crdt::Bytes> made;
  crdt::Bytes& file = made[{count, spread}];
  if (file.empty()) file = build_workspace(count, spread).save();
  return file;
}

inline crdt::Document load_workspace(int count, bool spread) {
  auto loaded = crdt::Document::load(workspace_file(count, spread));
  check(loaded.ok(), "the saved workspace does not load");
  return std::move(*loaded);
}

}  // namespace window_scale
