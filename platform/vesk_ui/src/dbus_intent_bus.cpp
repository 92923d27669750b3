/*
 * Carries call-handoff messages between copies of the same program over a D-Bus message bus. A
 * private GLib main context runs on its own thread, where it connects, subscribes to this
 * program's signals and to bus name changes, and emits what the main thread queued. Both threads
 * share an outbox, an inbox, the unique bus name and a failed flag, all under one mutex. send()
 * queues a message and posts a flush to the bus thread; receive() drains what that thread filtered
 * and decoded. Every signal carries the program id and desktop name first, so copies of other
 * programs or on other desktops ignore each other.
 */
#include "vesk_ui/dbus_intent_bus.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace vesk_ui {
namespace {

using dbus_intents::kInterface;
using dbus_intents::kObjectPath;

struct ObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
struct ContextUnref {
  void operator()(GMainContext* c) const { g_main_context_unref(c); }
};
struct LoopUnref {
  void operator()(GMainLoop* l) const { g_main_loop_unref(l); }
};
struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ConnectionPtr = std::unique_ptr<GDBusConnection, ObjectUnref>;
using ContextPtr = std::unique_ptr<GMainContext, ContextUnref>;
using LoopPtr = std::unique_ptr<GMainLoop, LoopUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// GVariant type strings of the three signal shapes: a full offer, a bare handoff id, and a
// discovery request. message_of checks incoming parameters against these before reading any child.
constexpr const char* kOfferType = "(ssssss(bbbb)(bbbb)uay)";
constexpr const char* kIdType = "(sss)";
constexpr const char* kDiscoverType = "(ss)";

// Looks the signal name up by the variant's alternative index, so the array must list names in the
// same order as BusMessage's alternatives.
const char* signal_name(const BusMessage& m) {
  static constexpr const char* names[] = {"Offered", "Withdrawn", "Claimed",  "Declined",
                                          "Aborted", "Accepted",  "Discover", ""};
  return names[m.index()];
}

// Builds a floating (bbbb) tuple; the @(bbbb) slots of the enclosing g_variant_new take ownership
// of it.
GVariant* facets_value(const RealtimeMediaFacets& f) {
  return g_variant_new("(bbbb)", f.microphone, f.camera, f.screen_share, f.share_audio);
}
GVariant* controls_value(const RealtimeControlIntent& c) {
  return g_variant_new("(bbbb)", c.microphone_muted, c.camera_muted, c.screen_share_paused,
                       c.share_audio_muted);
}

// The signal's arguments; none for what is never sent.
GVariant* parameters(const BusMessage& message, const std::string& app, const std::string& desk) {
  return std::visit(
      [&](const auto& m) -> GVariant* {
        using M = std::decay_t<decltype(m)>;
        // The record bytes are copied into an ay with element size 1, and the tuple below consumes
        // this floating child.
        if constexpr (std::is_same_v<M, BusOffer>) {
          GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, m.record.bytes.data(),
                                                      m.record.bytes.size(), 1);
          return g_variant_new("(ssssss@(bbbb)@(bbbb)u@ay)", app.c_str(), desk.c_str(),
                               m.handoff_id.c_str(), m.target.c_str(), m.call.workspace_id.c_str(),
                               m.call.channel_id.c_str(), facets_value(m.call.media),
                               controls_value(m.call.controls), m.record.format, bytes);
        } else if constexpr (std::is_same_v<M, BusDiscover>) {
          return g_variant_new(kDiscoverType, app.c_str(), desk.c_str());
        } else if constexpr (std::is_same_v<M, BusPeerGone>) {
          return nullptr;
        } else {
          return g_variant_new(kIdType, app.c_str(), desk.c_str(), m.handoff_id.c_str());
        }
      },
      message);
}

// Reads an Offered payload whose type message_of has already checked. The &s strings point into p
// and last only as long as p does, while @ay hands back a new reference that is released once the
// bytes are copied. Example: a 3-byte record gives n = 3 and a 3-character string, embedded zero
// bytes included.
std::optional<BusMessage> offer_of(GVariant* p) {
  const char *app, *desk, *id, *target, *workspace, *channel;
  gboolean f[4], c[4];
  guint32 format = 0;
  GVariant* bytes = nullptr;
  g_variant_get(p, "(&s&s&s&s&s&s(bbbb)(bbbb)u@ay)", &app, &desk, &id, &target, &workspace,
                &channel, &f[0], &f[1], &f[2], &f[3], &c[0], &c[1], &c[2], &c[3], &format, &bytes);
  gsize n = 0;
  const char* data = static_cast<const char*>(g_variant_get_fixed_array(bytes, &n, 1));
  BusOffer offer{
      id,
      target,
      {workspace, channel, {!!f[0], !!f[1], !!f[2], !!f[3]}, {!!c[0], !!c[1], !!c[2], !!c[3]}},
      {format, std::string(data ? data : "", n)}};
  g_variant_unref(bytes);
  return offer;
}

// The message a signal carries when it is one of ours for this program and desktop.
std::optional<BusMessage> message_of(const char* name, GVariant* p, const std::string& app,
                                     const std::string& desk) {
  const std::string signal = name;
  if (signal == "Offered") {
    // The type is checked first because reading children with a format the value does not have is
    // an error in GLib.
    if (!g_variant_is_of_type(p, G_VARIANT_TYPE(kOfferType))) return std::nullopt;
  } else if (signal == "Discover") {
    if (!g_variant_is_of_type(p, G_VARIANT_TYPE(kDiscoverType))) return std::nullopt;
  } else if (!g_variant_is_of_type(p, G_VARIANT_TYPE(kIdType))) {
    return std::nullopt;
  }
  const char *got_app, *got_desk;
  g_variant_get_child(p, 0, "&s", &got_app);
  g_variant_get_child(p, 1, "&s", &got_desk);
  // Copies on another desktop share this interface and path, so matching program and desktop here
  // keeps their handoffs apart.
  if (app != got_app || desk != got_desk) return std::nullopt;
  if (signal == "Offered") return offer_of(p);
  if (signal == "Discover") return BusDiscover{};
  const char* id;
  g_variant_get_child(p, 2, "&s", &id);
  if (signal == "Withdrawn") return BusWithdrawn{id};
  if (signal == "Claimed") return BusClaimed{id};
  if (signal == "Declined") return BusDeclined{id};
  if (signal == "Aborted") return BusAborted{id};
  if (signal == "Accepted") return BusAccepted{id};
  return std::nullopt;
}

// The IntentBus over a GDBus connection: all GLib work on the connection runs on thread_, while
// the public methods only touch mutex-guarded state and post callbacks into context_.
class DbusIntentBus final : public IntentBus {
 public:
  DbusIntentBus(std::string address, std::string app, std::string desktop,
                std::function<void()> wake)
      : address_(std::move(address)),
        app_(std::move(app)),
        desktop_(std::move(desktop)),
        wake_(std::move(wake)),
        context_(g_main_context_new()),
        cancel_connect_(g_cancellable_new()),
        thread_([this] { run(); }) {}

  // Stopping takes three steps. stopping_ tells run() to skip its loop if it has not started it
  // yet, the cancellable ends a connection attempt still waiting, and on_stop quits a loop already
  // running. After the join, run() has drained the context, including the stop callback posted
  // here.
  ~DbusIntentBus() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    // A bus that does not answer must not hold the program at its end.
    g_cancellable_cancel(cancel_connect_.get());
    g_main_context_invoke_full(context_.get(), G_PRIORITY_DEFAULT, &DbusIntentBus::on_stop, this,
                               nullptr);
    thread_.join();
  }

  std::string self() const override {
    std::lock_guard lock(mutex_);
    return self_;
  }

  // After a failure, messages are dropped at once. Otherwise they wait in outbox_ until on_flush
  // runs flush() on the bus thread, so several sends may go out in one flush.
  void send(const BusMessage& message) override {
    {
      std::lock_guard lock(mutex_);
      if (failed_) return;
      outbox_.push_back(message);
    }
    g_main_context_invoke_full(context_.get(), G_PRIORITY_DEFAULT, &DbusIntentBus::on_flush, this,
                               nullptr);
  }

  std::vector<BusEnvelope> receive() override {
    std::lock_guard lock(mutex_);
    return std::exchange(inbox_, {});
  }

  bool usable() const override {
    std::lock_guard lock(mutex_);
    return !failed_;
  }

 private:
  // Body of thread_. Making context_ the thread default before connecting puts the connection's
  // signal dispatch on this thread. A failed connect marks the bus unusable and drops queued
  // messages; the error is printed only when the failure was not the destructor's cancellation.
  void run() {
    g_main_context_push_thread_default(context_.get());
    GError* raw = nullptr;
    connection_.reset(g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancel_connect_.get(), &raw));
    ErrorPtr error(raw);
    if (!connection_) {
      if (!g_cancellable_is_cancelled(cancel_connect_.get()))
        std::fprintf(stderr, "continuity: no session bus (%s); calls are not handed over\n",
                     error ? error->message : "unknown error");
      std::lock_guard lock(mutex_);
      failed_ = true;
      outbox_.clear();
    } else {
      // A connection the bus closes must not end the process.
      g_dbus_connection_set_exit_on_close(connection_.get(), FALSE);
      // Matches only signals on our interface and object path whose first string argument is this
      // program's id, so the bus daemon filters out other programs.
      ours_ = g_dbus_connection_signal_subscribe(
          connection_.get(), nullptr, kInterface, nullptr, kObjectPath, app_.c_str(),
          G_DBUS_SIGNAL_FLAGS_NONE, &DbusIntentBus::on_signal, this, nullptr);
      owners_ = g_dbus_connection_signal_subscribe(
          connection_.get(), "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
          "/org/freedesktop/DBus", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
          &DbusIntentBus::on_owner_changed, this, nullptr);
      {
        std::lock_guard lock(mutex_);
        // Set only once connected. An empty self() means the bus has not answered yet, and
        // IntentExchange holds back offers on that.
        self_ = g_dbus_connection_get_unique_name(connection_.get());
      }
      // Sends whatever was queued while connecting. on_flush callbacks posted meanwhile run later
      // and find the outbox already empty.
      flush();
      bool stop = false;
      {
        std::lock_guard lock(mutex_);
        stop = stopping_;
      }
      // When the destructor has already asked to stop, the loop is skipped, and its stop callback
      // is then dispatched by the draining loop below.
      if (!stop) {
        loop_.reset(g_main_loop_new(context_.get(), FALSE));
        g_main_loop_run(loop_.get());
      }
      // Sends what was queued during the loop's last round, such as the withdrawal ~IntentExchange
      // sends. flush_sync waits until the messages are written, before the connection is dropped.
      flush();
      g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
      g_dbus_connection_signal_unsubscribe(connection_.get(), ours_);
      g_dbus_connection_signal_unsubscribe(connection_.get(), owners_);
      connection_.reset();
    }
    // What is still queued for this context is dropped with it.
    while (g_main_context_iteration(context_.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(context_.get());
  }

  // On the bus thread: sends what the main thread queued.
  void flush() {
    // The outbox is swapped out under the lock and emitted outside it, so the main thread can keep
    // queuing while signals go out.
    std::vector<BusMessage> out;
    {
      std::lock_guard lock(mutex_);
      if (!connection_) return;
      out = std::exchange(outbox_, {});
    }
    for (const BusMessage& m : out) {
      GVariant* p = parameters(m, app_, desktop_);
      if (!p) continue;
      GError* raw = nullptr;
      // With no destination, every subscriber on the bus gets the signal, this connection
      // included; IntentExchange drops its own by sender.
      if (!g_dbus_connection_emit_signal(connection_.get(), nullptr, kObjectPath, kInterface,
                                         signal_name(m), p, &raw)) {
        ErrorPtr error(raw);
        std::fprintf(stderr, "continuity: %s not sent: %s\n", signal_name(m),
                     error ? error->message : "unknown error");
      }
    }
  }

  // Runs on the bus thread from the signal callbacks; wake_ is called after the lock is released.
  void arrived(BusEnvelope envelope) {
    {
      std::lock_guard lock(mutex_);
      inbox_.push_back(std::move(envelope));
    }
    if (wake_) wake_();
  }

  static gboolean on_flush(gpointer self) {
    static_cast<DbusIntentBus*>(self)->flush();
    return G_SOURCE_REMOVE;
  }

  static gboolean on_stop(gpointer self) {
    auto* bus = static_cast<DbusIntentBus*>(self);
    if (bus->loop_) g_main_loop_quit(bus->loop_.get());
    return G_SOURCE_REMOVE;
  }

  static void on_signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                        const gchar* name, GVariant* parameters, gpointer self) {
    auto* bus = static_cast<DbusIntentBus*>(self);
    // Each envelope records its sender, so signals without one are dropped.
    if (!sender) return;
    if (std::optional<BusMessage> m = message_of(name, parameters, bus->app_, bus->desktop_))
      bus->arrived({sender, std::move(*m)});
  }

  // Example: (":1.42", ":1.42", "") is a peer leaving and becomes a BusPeerGone from ":1.42". A
  // well-known name changing hands, or a name gaining an owner, is ignored.
  static void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant* parameters, gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
    const char *name, *old_owner, *new_owner;
    g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
    // A unique name without a new owner: that copy left the bus.
    if (name[0] == ':' && new_owner[0] == '\0')
      static_cast<DbusIntentBus*>(self)->arrived({name, BusPeerGone{}});
  }

  const std::string address_;
  const std::string app_;
  const std::string desktop_;
  const std::function<void()> wake_;
  ContextPtr context_;
  std::unique_ptr<GCancellable, ObjectUnref> cancel_connect_;
  // Only the bus thread touches these.
  ConnectionPtr connection_;
  LoopPtr loop_;
  guint ours_ = 0;
  guint owners_ = 0;

  mutable std::mutex mutex_;
  std::string self_;
  std::vector<BusMessage> outbox_;
  std::vector<BusEnvelope> inbox_;
  // Set once when connecting fails and never cleared; after that, send() drops messages and
  // usable() reports false.
  bool failed_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once everything above is built
};

}  // namespace

// Finds the session bus: DBUS_SESSION_BUS_ADDRESS when set and not empty, else a socket named bus
// under XDG_RUNTIME_DIR. Example: XDG_RUNTIME_DIR=/run/user/7 with a socket at /run/user/7/bus
// gives "unix:path=/run/user/7/bus"; an ordinary file there gives nothing.
std::optional<std::string> session_bus_address() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
    return std::string(address);
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    std::string path = std::string(runtime) + "/bus";
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return "unix:path=" + path;
  }
  return std::nullopt;
}

// Names the display, checking Wayland before X11. WAYLAND_DISPLAY=wayland-0 gives
// "wayland:wayland-0", DISPLAY=:0 gives "x11::0", and neither gives an empty name.
std::string desktop_name() {
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland)
    return std::string("wayland:") + wayland;
  if (const char* x = std::getenv("DISPLAY"); x && *x) return std::string("x11:") + x;
  return {};
}

// No address means no bus object at all, so callers must accept null. Construction starts the bus
// thread and returns without waiting for the connection.
std::unique_ptr<IntentBus> connect_intent_bus(const std::optional<std::string>& address,
                                              std::string application_id, std::string desktop,
                                              std::function<void()> wake) {
  if (!address) return nullptr;
  return std::make_unique<DbusIntentBus>(*address, std::move(application_id), std::move(desktop),
                                         std::move(wake));
}

}  // namespace vesk_ui
