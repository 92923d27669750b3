// One copy of a program in a call handoff over the session bus, for the two-process test:
//   intent_peer offer SECONDS   offers its running call and waits until another copy took it
//   intent_peer claim SECONDS   takes up the first call offered and waits until it runs here
// It prints what happened, one line each, and exits 0 on success, 2 when time ran out.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "../continuity_probe_widget.hpp"
#include "vesk_ui/dbus_intent_bus.hpp"
#include "vesk_ui/intent_exchange.hpp"

using namespace vesk_ui;
using namespace std::chrono_literals;

namespace {

const RealtimeCallContinuation kCall{
    "w1", "v1", {true, true, false, false}, {true, false, false, true}};

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  const std::string mode = argv[1];
  const auto limit = std::chrono::seconds(std::atoi(argv[2]));
  const bool offering = mode == "offer";
  testing::ContinuityProbe widget(offering ? std::optional(kCall) : std::nullopt);
  crdt::Document doc;
  IntentExchange exchange(
      testing::kProbeApp,
      connect_intent_bus(session_bus_address(), testing::kProbeApp, desktop_name(), nullptr));
  if (!exchange.has_bus()) say("no bus");
  if (!offering) exchange.claim_first_offer();

  bool told_offer = false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    widget.sync(doc);
    exchange.pump(widget, doc);
    if (offering && widget.handoff_id && !told_offer) {
      told_offer = true;
      say("offered " + *widget.handoff_id);
    }
    if (offering && !widget.call && !widget.log.empty() && widget.log.back() == "ended") {
      say(widget.log[widget.log.size() - 2]);  // "left <id>"
      return 0;
    }
    if (!offering && widget.call && !widget.log.empty() && widget.log.back() == "completed") {
      say("joined " + widget.call->channel_id + " from " + widget.restored_bytes.value_or("?"));
      return 0;
    }
    std::this_thread::sleep_for(10ms);
  }
  for (const std::string& line : widget.log) say("log " + line);
  return 2;
}
