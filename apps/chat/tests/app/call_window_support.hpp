#pragma once
// A window on the first-run workspace (its voice conversation is "c_lounge") whose media backend
// records what the call asks of it, with test sources in place of the devices. What a step
// dispatched is read back from the document as the titles of the changes it made.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chat_app.hpp"
#include "app/input/activate_target.hpp"
#include "app/sync.hpp"
#include "call_test_support.hpp"
#include "crdt/document.hpp"
#include "doc/readers.hpp"
#include "window_test_support.hpp"

namespace chat::app::testing {

class CallWindow {
 public:
  explicit CallWindow(std::unique_ptr<media::MediaBackend> inner = media::simulated_media_backend(),
                      LocalPerson me = {"u_local", "Lee Local", "LL", 3})
      : app(interactive_app(std::move(me))) {
    auto recording = std::make_unique<media::testing::RecordingBackend>(std::move(inner));
    backend = recording.get();
    app->media_backend = std::move(recording);
    app->pipelines = media::testing::test_pipelines();
    sync(*app, doc);
  }

  // The titles of the changes `step` made, oldest first.
  template <class Step>
  std::vector<std::string> changes_of(Step step) {
    const std::vector<crdt::ChangeHash> before = doc.get_heads();
    step();
    std::vector<std::string> titles;
    for (const crdt::Change& change : doc.get_changes(before)) titles.push_back(change.message());
    return titles;
  }
  std::vector<std::string> activate(const HitTarget& target) {
    return changes_of([&] { activate_target(*app, target, doc); });
  }

  std::optional<doc::CallParticipant> participant(std::string_view channel) const {
    for (doc::CallParticipant& p : doc::list_call_participants(doc, channel)) {
      if (p.user == app->local_person.id) return p;
    }
    return std::nullopt;
  }

  crdt::Document doc;
  std::unique_ptr<ChatApp> app;
  media::testing::RecordingBackend* backend = nullptr;
};

}  // namespace chat::app::testing
