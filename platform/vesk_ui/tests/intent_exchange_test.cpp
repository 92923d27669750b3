#include "vesk_ui/intent_exchange.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "continuity_probe_widget.hpp"

namespace vesk_ui {
namespace {

using testing::ContinuityProbe;
using testing::kProbeApp;

// Every copy's messages reach every copy, the sender too, as on a message bus.
class Hub {
 public:
  class Bus final : public IntentBus {
   public:
    Bus(Hub& hub, std::string name) : hub_(hub), name_(std::move(name)) {}
    ~Bus() override { std::erase(hub_.buses_, this); }
    std::string self() const override { return name_; }
    void send(const BusMessage& m) override { hub_.say(name_, m); }
    void deliver(const std::string& sender, const BusMessage& m) { inbox_.push_back({sender, m}); }
    std::vector<BusEnvelope> receive() override { return std::exchange(inbox_, {}); }
    bool usable() const override { return true; }

   private:
    Hub& hub_;
    std::string name_;
    std::vector<BusEnvelope> inbox_;
  };

  std::unique_ptr<IntentBus> join(std::string name) {
    auto bus = std::make_unique<Bus>(*this, std::move(name));
    buses_.push_back(bus.get());
    return bus;
  }
  void say(const std::string& sender, const BusMessage& m) {
    for (Bus* b : buses_) b->deliver(sender, m);
  }

 private:
  std::vector<Bus*> buses_;
};

const RealtimeCallContinuation kCall{
    "w1", "v1", {true, true, false, false}, {false, false, false, true}};

struct Copy {
  Copy(Hub& hub, std::string name, std::optional<RealtimeCallContinuation> call)
      : widget(std::move(call)), exchange(kProbeApp, hub.join(std::move(name))) {}
  // One frame: the widget's state pass, then the exchange between its operations.
  void frame() {
    widget.sync(doc);
    exchange.pump(widget, doc);
  }
  ContinuityProbe widget;
  crdt::Document doc;
  IntentExchange exchange;
};

void frames(std::initializer_list<Copy*> copies, int n = 6) {
  for (int i = 0; i < n; ++i)
    for (Copy* c : copies) c->frame();
}

TEST(IntentExchange, ACallIsHandedFromTheCopyThatOffersItToTheOneThatTakesItUp) {
  Hub hub;
  Copy a(hub, ":1.1", kCall);
  Copy b(hub, ":1.2", std::nullopt);
  frames({&a, &b}, 2);
  ASSERT_EQ(b.exchange.offers().size(), 1u);
  const std::string id = b.exchange.offers()[0].handoff_id;
  EXPECT_EQ(a.widget.handoff_id, id);
  EXPECT_EQ(b.exchange.offers()[0].sender, ":1.1");
  EXPECT_EQ(b.exchange.offers()[0].call, kCall);
  EXPECT_FALSE(b.exchange.claim("handoff-unknown"));

  ASSERT_TRUE(b.exchange.claim(id));
  frames({&a, &b});
  EXPECT_EQ(a.widget.log, (std::vector<std::string>{"status Published", "status Claimed",
                                                    "taken-over", "left " + id, "ended"}));
  EXPECT_EQ(b.widget.log, (std::vector<std::string>{"intent", "response", "status Ready",
                                                    "joined v1", "completed"}));
  // B resumed the call A saved, and A left it.
  EXPECT_EQ(b.widget.restored_bytes, "w1/v1");
  EXPECT_EQ(b.widget.call, kCall);
  EXPECT_FALSE(a.widget.call);
  EXPECT_FALSE(a.widget.handoff_id);
  EXPECT_FALSE(b.widget.pending());
  EXPECT_TRUE(b.exchange.offers().empty());

  // B keeps the handoff's id while it runs the call, and offers nothing meanwhile; once that
  // call is over the id is done with, and B's next call is offered like any other.
  EXPECT_TRUE(a.exchange.offers().empty());
  EXPECT_EQ(b.widget.handoff_id, id);
  b.widget.call.reset();
  frames({&a, &b}, 2);
  EXPECT_EQ(b.widget.log.back(), "ended");
  EXPECT_FALSE(b.widget.handoff_id);
  b.widget.call = kCall;
  frames({&a, &b}, 2);
  ASSERT_EQ(a.exchange.offers().size(), 1u);
  EXPECT_EQ(a.exchange.offers()[0].sender, ":1.2");
}

TEST(IntentExchange, WithoutABusNothingIsOfferedAndNothingFails) {
  ContinuityProbe widget(kCall);
  crdt::Document doc;
  IntentExchange exchange(kProbeApp, nullptr);
  for (int i = 0; i < 5; ++i) {
    widget.sync(doc);
    exchange.pump(widget, doc);
  }
  EXPECT_FALSE(exchange.has_bus());
  EXPECT_TRUE(widget.log.empty());
  EXPECT_TRUE(widget.offered);  // offered once, never answered, never asked again
  EXPECT_TRUE(exchange.offers().empty());
}

TEST(IntentExchange, OffersEndWithTheirCallAndAreFoundByCopiesThatStartLater) {
  Hub hub;
  Copy a(hub, ":1.1", kCall);
  frames({&a}, 2);
  ASSERT_TRUE(a.widget.handoff_id);
  Copy late(hub, ":1.3", std::nullopt);  // asks for the open offers as it joins
  frames({&a, &late}, 2);
  ASSERT_EQ(late.exchange.offers().size(), 1u);
  EXPECT_EQ(late.exchange.offers()[0].handoff_id, *a.widget.handoff_id);

  a.widget.call.reset();  // the person left the call
  frames({&a, &late}, 2);
  EXPECT_TRUE(late.exchange.offers().empty());
  EXPECT_EQ(a.widget.log.back(), "ended");
  EXPECT_FALSE(a.widget.handoff_id);

  // A copy that leaves the bus takes its offers with it.
  a.widget.call = kCall;
  frames({&a, &late}, 2);
  ASSERT_EQ(late.exchange.offers().size(), 1u);
  hub.say(":1.1", BusPeerGone{});
  frames({&late}, 1);
  EXPECT_TRUE(late.exchange.offers().empty());
}

TEST(IntentExchange, ACallThatCannotBeRestoredStaysWhereItIs) {
  Hub hub;
  Copy a(hub, ":1.1", kCall);
  Copy b(hub, ":1.2", std::nullopt);
  b.widget.refuse_restore = true;
  frames({&a, &b}, 2);
  ASSERT_TRUE(b.exchange.claim(b.exchange.offers().at(0).handoff_id));
  frames({&a, &b});
  EXPECT_EQ(a.widget.log,
            (std::vector<std::string>{"status Published", "status Claimed", "status Declined"}));
  EXPECT_EQ(a.widget.call, kCall);
  EXPECT_FALSE(b.widget.call);
}

TEST(IntentExchange, RequestsOfAnotherApplicationOrForNoClaimedIntentAreIgnored) {
  Hub hub;
  Copy a(hub, ":1.1", kCall);
  Copy b(hub, ":1.2", std::nullopt);
  frames({&a, &b}, 2);
  const std::string id = a.widget.handoff_id.value_or("");
  // Accepting or aborting an offer B never took up says nothing to A.
  b.widget.queue_raw({RequestKind::App, kProbeApp, ContinuationAccept{id}, 1});
  b.widget.queue_raw({RequestKind::App, kProbeApp, ContinuationAbort{id}, 2});
  b.widget.queue_raw({RequestKind::App, kProbeApp, ContinuationAnswer{id, kCall}, 3});
  // An offer under another program's name is not sent.
  b.widget.queue_raw({RequestKind::App, "org.example.Other", ContinuationOffer{"x", kCall}, 4});
  frames({&a, &b}, 3);
  EXPECT_EQ(a.widget.log, (std::vector<std::string>{"status Published"}));
  EXPECT_EQ(a.widget.call, kCall);
  EXPECT_EQ(b.widget.log, std::vector<std::string>{});
  EXPECT_EQ(a.exchange.offers().size(), 0u);
}

}  // namespace
}  // namespace vesk_ui
