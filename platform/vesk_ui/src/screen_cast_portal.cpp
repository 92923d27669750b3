// The conversation with the desktop's screen-cast portal: CreateSession, SelectSources and
// Start, each answered later by a Response signal on its own Request object. Everything here runs
// on the request's thread, inside its own GLib main context.

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <list>
#include <string>
#include <utility>

#include "screen_cast_request.hpp"

namespace vesk_ui::capture::detail {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr const char* kSession = "org.freedesktop.portal.Session";

// Bit values used in the ScreenCast portal's source-type and cursor-mode masks, and the two
// Response codes this file treats as refusal and cancellation; any other nonzero code counts as a
// plain failure, and 0 as success.
constexpr std::uint32_t kSourceMonitor = 1;
constexpr std::uint32_t kSourceWindow = 2;
constexpr std::uint32_t kCursorEmbedded = 2;
constexpr std::uint32_t kResponseRefused = 1;
constexpr std::uint32_t kResponseCancelled = 2;

std::optional<std::string> session_bus_address() {
  // An explicit session bus address in the environment wins; an empty value is treated as absent.
  if (const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
    return address;
  }
  // Where systemd-style sessions put the bus; never start a bus of our own.
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::nullopt;
  // Example: XDG_RUNTIME_DIR "/run/user/1000" gives "/run/user/1000/bus", used only if stat finds
  // a socket there.
  std::string socket = std::string(runtime) + "/bus";
  struct stat info {};
  if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return std::nullopt;
  // D-Bus address values reserve some characters, so the path is escaped before it becomes
  // "unix:path=...".
  glib::CharsPtr escaped(g_dbus_address_escape_value(socket.c_str()));
  return "unix:path=" + std::string(escaped.get());
}

// The portal names a caller's objects after its unique bus name: ":1.42" becomes "1_42".
std::string sender_element(const char* unique_name) {
  // A null unique name yields an empty element rather than a crash.
  std::string element = unique_name ? unique_name : "";
  if (!element.empty() && element.front() == ':') element.erase(0, 1);
  for (char& c : element) {
    if (c == '.') c = '_';
  }
  return element;
}

bool remote_error_is(const GError* error, const char* name) {
  // For an error that did not come from the remote side this yields null, so local errors never
  // match a name.
  glib::CharsPtr remote(g_dbus_error_get_remote_error(error));
  return remote && g_strcmp0(remote.get(), name) == 0;
}

bool is_missing_portal(const GError* error) {
  // Each of these names means the portal's service, object, interface or method is not there at
  // all, as opposed to a call that reached it and failed.
  for (const char* name :
       {"org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner",
        "org.freedesktop.DBus.Error.UnknownObject", "org.freedesktop.DBus.Error.UnknownInterface",
        "org.freedesktop.DBus.Error.UnknownMethod"}) {
    if (remote_error_is(error, name)) return true;
  }
  return false;
}

std::optional<std::uint32_t> lookup_u32(GVariant* dict, const char* key) {
  std::uint32_t value = 0;
  // An absent key and a value of another type both give nullopt, so the caller falls back to what
  // was asked for.
  if (!g_variant_lookup(dict, key, "u", &value)) return std::nullopt;
  return value;
}

// Drives one portal conversation as a chain of steps: connect, read capabilities, then
// CreateSession, SelectSources and Start through ask, each answered by a Response signal that
// answered turns into the next step. Every callback runs on context_ inside run's loop, so no
// member except withdrawn_ is touched from another thread. finish records only the first ending
// and stops the loop; release then closes what is open on the desktop and waits until every
// outstanding callback has come back, since each holds a raw pointer to this object.
class PortalConversation {
 public:
  PortalConversation(const ScreenCaptureOptions& options, const ScreenCaptureSettings& settings,
                     GCancellable* stop, CaptureMailbox& mailbox, GMainContext* context)
      : options_(options),
        settings_(settings),
        stop_(stop),
        mailbox_(mailbox),
        context_(context),
        ops_(g_cancellable_new()) {}
  PortalConversation(const PortalConversation&) = delete;
  PortalConversation& operator=(const PortalConversation&) = delete;

  void run() {
    // A withdrawal is a flag and a wake-up rather than a cancellable's own source: GLib's
    // cancellable source can be kept alive for ever when it is cancelled from another thread
    // just as it is disposed here.
    if (stop_ != nullptr) {
      // The handler is kept so that release can disconnect it before this object goes away.
      stop_handler_ = g_cancellable_connect(
          stop_, G_CALLBACK(&PortalConversation::on_withdrawn), this, nullptr);
    }
    connect();
    // Each pass dispatches whatever is ready on context_; a finish from any callback ends the
    // loop. withdrawn_ is checked before blocking, and on_withdrawn wakes the context, so a
    // withdrawal that arrives while blocked is seen on the next pass.
    while (!finished_) {
      if (withdrawn_.load()) {
        finish(CaptureEnd::Failed, "withdrawn");
      } else {
        g_main_context_iteration(context_, TRUE);
      }
    }
    // release can dispatch further callbacks, but finish ignores them once finished_ is set, so
    // the ending handed to the mailbox is the one that stopped the loop.
    release();
    mailbox_.end(ending_, std::move(ending_detail_));
  }

 private:
  // The order in which steps run; step_ is also recorded in each PendingCall so that a reply
  // belonging to an earlier step can be recognised and dropped.
  enum class Step { Connect, Capabilities, CreateSession, SelectSources, Start, Sharing };
  using ReplyHandler = void (PortalConversation::*)(glib::VariantPtr reply, const GError* error);
  // A method call on its way; its callback finds the conversation through it.
  struct PendingCall {
    PortalConversation* self;
    ReplyHandler handler;
    Step step;
  };

  // Names the step in ending details; Sharing and any value outside the switch give "sharing".
  static const char* step_name(Step step) {
    switch (step) {
      case Step::Connect:
        return "connecting to the session bus";
      case Step::Capabilities:
        return "reading the portal's capabilities";
      case Step::CreateSession:
        return "CreateSession";
      case Step::SelectSources:
        return "SelectSources";
      case Step::Start:
        return "Start";
      case Step::Sharing:
        break;
    }
    return "sharing";
  }

  void finish(CaptureEnd why, std::string detail) {
    // The first ending wins: a timeout that fires after a refusal, for example, changes nothing.
    if (finished_) return;
    finished_ = true;
    ending_ = why;
    ending_detail_ = std::move(detail);
  }

  void fail_step(CaptureEnd why, const GError* error) {
    // Example: step_ CreateSession with an error whose message is "Timeout was reached" records
    // "CreateSession: Timeout was reached"; a null error gives "CreateSession: no reply".
    finish(why, std::string(step_name(step_)) + ": " + (error ? error->message : "no reply"));
  }

  // Errors of a portal method call; a missing portal only shows on the first call.
  void fail_call(const GError* error) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
      fail_step(CaptureEnd::TimedOut, error);
    } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED)) {
      fail_step(CaptureEnd::SessionClosed, error);
    } else if (step_ == Step::Capabilities || is_missing_portal(error)) {
      fail_step(CaptureEnd::NoPortal, error);
    } else {
      fail_step(CaptureEnd::Failed, error);
    }
  }

  // D-Bus takes a timeout as an int of milliseconds.
  int timeout_ms() const {
    // The same value serves as the step timer and as each call's D-Bus timeout. Example: an
    // answer_timeout of 0 or less becomes 1 ms, and one above INT_MAX milliseconds becomes
    // INT_MAX.
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
        settings_.answer_timeout.count(), 1, std::numeric_limits<int>::max()));
  }

  void arm_timer() {
    // Each step gets a fresh full timeout; the timer of the step before is replaced in timer_.
    timer_.reset(g_timeout_source_new(static_cast<guint>(timeout_ms())));
    g_source_set_callback(timer_.get(), &PortalConversation::on_timeout, this, nullptr);
    g_source_attach(timer_.get(), context_);
  }

  void connect() {
    step_ = Step::Connect;
    std::optional<std::string> address =
        settings_.bus_address ? settings_.bus_address : session_bus_address();
    // Nothing is open yet, so run's loop ends at once and release finds no connection to close.
    if (!address) return finish(CaptureEnd::NoBus, "no session bus address");
    arm_timer();
    // Keeps release iterating until on_connected has run, since that callback holds this.
    connecting_ = true;
    g_dbus_connection_new_for_address(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, ops_.get(), &PortalConversation::on_connected, this);
  }

  static void on_connected(GObject*, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<PortalConversation*>(data);
    self->connecting_ = false;
    glib::ErrorSlot error;
    glib::ObjectPtr<GDBusConnection> connection(
        g_dbus_connection_new_for_address_finish(result, error.out()));
    // A connection that arrives after the conversation finished is still stored, so that release
    // closes it.
    if (connection) self->connection_ = std::move(connection);
    if (self->finished_) return;
    if (!self->connection_) return self->fail_step(CaptureEnd::NoBus, error.get());
    self->closed_handler_ = g_signal_connect(self->connection_.get(), "closed",
                                             G_CALLBACK(&PortalConversation::on_bus_closed), self);
    // The unique bus name decides the object paths the portal will use for this caller's requests
    // and sessions.
    self->sender_ = sender_element(g_dbus_connection_get_unique_name(self->connection_.get()));
    self->read_capabilities();
  }

  void call(const char* path, const char* interface, const char* method, GVariant* parameters,
            const char* reply_type, ReplyHandler handler) {
    // A std::list keeps each PendingCall at a fixed address while others are added or removed;
    // that address is the callback's data.
    PendingCall& pending = calls_.emplace_back(PendingCall{this, handler, step_});
    g_dbus_connection_call(connection_.get(), kPortalName, path, interface, method, parameters,
                           G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, timeout_ms(),
                           ops_.get(), &PortalConversation::on_reply, &pending);
  }

  static void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<PendingCall*>(data);
    PortalConversation* self = pending->self;
    const ReplyHandler handler = pending->handler;
    const Step step = pending->step;
    // The entry leaves calls_ before anything can return early, so release's wait sees the list
    // empty once every reply is back; pending is dangling after this line, which is why its fields
    // were copied first.
    self->calls_.remove_if([pending](const PendingCall& call) { return &call == pending; });
    glib::ErrorSlot error;
    glib::VariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    // A reply of a step that is already over (its Response came first) changes nothing.
    if (self->finished_ || step != self->step_) return;
    (self->*handler)(std::move(reply), error.get());
  }

  void read_capabilities() {
    step_ = Step::Capabilities;
    call(kPortalPath, "org.freedesktop.DBus.Properties", "GetAll",
         g_variant_new("(s)", kScreenCast), "(a{sv})", &PortalConversation::on_capabilities);
  }

  // Asking for a kind of source or cursor the desktop does not offer fails the whole request,
  // so ask only for what it offers.
  void on_capabilities(glib::VariantPtr reply, const GError* error) {
    if (!reply) return fail_call(error);
    glib::VariantPtr properties(g_variant_get_child_value(reply.get(), 0));
    // Example: monitors and windows both asked for gives 3; with AvailableSourceTypes 1 that
    // becomes 1, and with 0 nothing is left and the request ends as NoSources. A missing property
    // leaves the asked-for types untouched.
    source_types_ =
        (options_.monitors ? kSourceMonitor : 0u) | (options_.windows ? kSourceWindow : 0u);
    if (auto offered = lookup_u32(properties.get(), "AvailableSourceTypes")) {
      source_types_ &= *offered;
    }
    if (source_types_ == 0) return finish(CaptureEnd::NoSources, "no source type to ask for");
    embed_cursor_ = options_.embed_cursor;
    if (auto modes = lookup_u32(properties.get(), "AvailableCursorModes")) {
      // The cursor is embedded only when it was asked for and, if the desktop lists its cursor
      // modes, when embedding is among them.
      embed_cursor_ = embed_cursor_ && (*modes & kCursorEmbedded) != 0;
    }
    create_session();
  }

  std::string object_path(const char* kind, const std::string& token) const {
    // Example: sender_ "1_42", kind "request", token "vesk_123" gives
    // "/org/freedesktop/portal/desktop/request/1_42/vesk_123".
    return std::string(kPortalPath) + "/" + kind + "/" + sender_ + "/" + token;
  }

  // Every step's options name the Request object the portal answers on.
  static void begin_options(GVariantBuilder& options, const std::string& token) {
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  }

  // Only letters, digits and an underscore, so the token is a valid object-path element.
  static std::string new_token() { return "vesk_" + std::to_string(g_random_int()); }

  guint subscribe(const char* interface, const char* member, const std::string& path,
                  GDBusSignalCallback callback) {
    // Matches only signals sent by the portal's bus name on exactly this path.
    return g_dbus_connection_signal_subscribe(connection_.get(), kPortalName, interface, member,
                                              path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                              callback, this, nullptr);
  }

  void unsubscribe(guint& id) {
    // Zeroing the id makes a second unsubscribe harmless.
    if (id != 0) g_dbus_connection_signal_unsubscribe(connection_.get(), id);
    id = 0;
  }

  // Listens on the Request object the portal will create for `token` before calling, so that
  // an early Response is not missed.
  void ask(Step step, const char* method, GVariant* parameters, const std::string& token) {
    step_ = step;
    // The path is computed before the call so that release can close the Request even if the
    // call's own reply never comes.
    expected_request_ = object_path("request", token);
    unsubscribe(response_subscription_);
    response_subscription_ =
        subscribe(kRequest, "Response", expected_request_, &PortalConversation::on_response);
    // The timer is armed before the call so it covers both the call's reply and the later
    // Response.
    arm_timer();
    call(kPortalPath, kScreenCast, method, parameters, "(o)", &PortalConversation::on_request);
  }

  void on_request(glib::VariantPtr reply, const GError* error) {
    if (!reply) return fail_call(error);
    const char* handle = nullptr;
    g_variant_get(reply.get(), "(&o)", &handle);
    request_ = handle;
    // Until CreateSession's Response names the session, the path asked for stands in for it, so
    // release can still close a session the portal may already have opened.
    if (step_ == Step::CreateSession && session_.empty()) session_ = expected_session_;
    // Portals before 0.9 chose other request paths; follow the one given.
    if (request_ != expected_request_) {
      unsubscribe(response_subscription_);
      response_subscription_ =
          subscribe(kRequest, "Response", request_, &PortalConversation::on_response);
    }
  }

  void create_session() {
    std::string token = new_token();
    std::string session_token = new_token();
    expected_session_ = object_path("session", session_token);
    session_closed_subscription_ =
        subscribe(kSession, "Closed", expected_session_, &PortalConversation::on_session_closed);
    GVariantBuilder options;
    begin_options(options, token);
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string(session_token.c_str()));
    ask(Step::CreateSession, "CreateSession", g_variant_new("(a{sv})", &options), token);
  }

  void select_sources() {
    std::string token = new_token();
    GVariantBuilder options;
    begin_options(options, token);
    g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(source_types_));
    g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
    if (embed_cursor_) {
      g_variant_builder_add(&options, "{sv}", "cursor_mode", g_variant_new_uint32(kCursorEmbedded));
    }
    ask(Step::SelectSources, "SelectSources", g_variant_new("(oa{sv})", session_.c_str(), &options),
        token);
  }

  void start() {
    std::string token = new_token();
    GVariantBuilder options;
    begin_options(options, token);
    ask(Step::Start, "Start", g_variant_new("(osa{sv})", session_.c_str(), "", &options), token);
  }

  static void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
    auto* self = static_cast<PortalConversation*>(data);
    // A Response after the ending, or one of an unexpected type, is ignored.
    if (self->finished_ || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    std::uint32_t code = 0;
    GVariant* raw_results = nullptr;
    // The @a{sv} format hands back a new reference, which results then owns.
    g_variant_get(parameters, "(u@a{sv})", &code, &raw_results);
    glib::VariantPtr results(raw_results);
    self->answered(code, results.get());
  }

  void answered(std::uint32_t code, GVariant* results) {
    // The step is answered: its timer stops and its Request paths are cleared, so release does not
    // try to Close a Request that is already done.
    timer_.reset();
    unsubscribe(response_subscription_);
    request_.clear();
    expected_request_.clear();
    const std::string step = step_name(step_);
    if (code == kResponseRefused) return finish(CaptureEnd::Refused, step + " refused");
    if (code == kResponseCancelled) return finish(CaptureEnd::Cancelled, step + " cancelled");
    if (code != 0) return finish(CaptureEnd::Failed, step + " answered " + std::to_string(code));
    switch (step_) {
      case Step::CreateSession:
        return session_created(results);
      case Step::SelectSources:
        return start();
      case Step::Start:
        return started(results);
      // A Response in any other step, such as Sharing, changes nothing.
      default:
        return;
    }
  }

  void session_created(GVariant* results) {
    // Documented as a string, sent as an object path by some portals.
    glib::VariantPtr handle(g_variant_lookup_value(results, "session_handle", nullptr));
    if (!handle || !(g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_STRING) ||
                     g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_OBJECT_PATH))) {
      return finish(CaptureEnd::Failed, "CreateSession answered without a session");
    }
    // g_variant_get_string reads both a string and an object path.
    std::string path = g_variant_get_string(handle.get(), nullptr);
    // A value sent as a plain string is checked for path syntax here, because select_sources and
    // start pass session_ with the "o" type.
    if (!g_variant_is_object_path(path.c_str())) {
      return finish(CaptureEnd::Failed, "CreateSession answered a malformed session");
    }
    session_ = path;
    // When the portal names a different session, the Closed subscription moves to that path.
    if (session_ != expected_session_) {
      unsubscribe(session_closed_subscription_);
      session_closed_subscription_ =
          subscribe(kSession, "Closed", session_, &PortalConversation::on_session_closed);
    }
    select_sources();
  }

  void started(GVariant* results) {
    glib::VariantPtr streams(
        g_variant_lookup_value(results, "streams", G_VARIANT_TYPE("a(ua{sv})")));
    if (!streams || g_variant_n_children(streams.get()) == 0) {
      return finish(CaptureEnd::NoStreams, "Start answered without a stream");
    }
    glib::VariantPtr first(g_variant_get_child_value(streams.get(), 0));
    std::uint32_t node = 0;
    // Each stream is a (u a{sv}) pair whose first child is the node id; only the first stream is
    // used, matching the single source asked for with multiple set to FALSE.
    g_variant_get_child(first.get(), 0, "u", &node);
    // From here no step timer is running and the run loop carries on until the session or bus
    // closes or the request is withdrawn.
    step_ = Step::Sharing;
    mailbox_.deliver(node);
  }

  static void on_session_closed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GVariant*, gpointer data) {
    auto* self = static_cast<PortalConversation*>(data);
    self->session_.clear();  // already gone on the desktop's side
    self->finish(CaptureEnd::SessionClosed, "the desktop closed the session");
  }

  static void on_bus_closed(GDBusConnection*, gboolean, GError*, gpointer data) {
    auto* self = static_cast<PortalConversation*>(data);
    // A closed connection makes release skip the Close messages, the flush and the close of the
    // bus.
    self->bus_closed_ = true;
    self->finish(CaptureEnd::SessionClosed, "the session bus connection closed");
  }

  static gboolean on_timeout(gpointer data) {
    auto* self = static_cast<PortalConversation*>(data);
    self->finish(CaptureEnd::TimedOut, std::string(step_name(self->step_)) + " went unanswered");
    // The timer fires once per arming.
    return G_SOURCE_REMOVE;
  }

  // On the thread that withdraws the request (or on this one, when it was withdrawn already).
  static void on_withdrawn(GCancellable*, gpointer data) {
    auto* self = static_cast<PortalConversation*>(data);
    self->withdrawn_ = true;
    g_main_context_wakeup(self->context_);
  }

  // Close calls need no reply: the conversation is over either way.
  void send_close(const std::string& path, const char* interface) {
    glib::ObjectPtr<GDBusMessage> message(
        g_dbus_message_new_method_call(kPortalName, path.c_str(), interface, "Close"));
    // With no reply expected, these sends leave nothing for release to wait on.
    g_dbus_message_set_flags(message.get(), G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
    g_dbus_connection_send_message(connection_.get(), message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                   nullptr, nullptr);
  }

  // Dismisses an open dialog, closes the desktop's session, and waits for every pending call
  // to come back cancelled, so that no callback outlives this object.
  void release() {
    timer_.reset();
    // Waits for a withdrawal running on another thread to finish with this object.
    if (stop_handler_ != 0) g_cancellable_disconnect(stop_, std::exchange(stop_handler_, 0));
    if (connection_ && !bus_closed_) {
      // A call whose reply has not come back yet may already have opened its request or session
      // on the desktop: close them by the paths we asked for, or the dialog would stay open.
      const std::string& request = request_.empty() ? expected_request_ : request_;
      const std::string& session = session_.empty() ? expected_session_ : session_;
      if (!request.empty()) send_close(request, kRequest);
      if (!session.empty()) send_close(session, kSession);
    }
    if (connection_) {
      unsubscribe(response_subscription_);
      unsubscribe(session_closed_subscription_);
      if (closed_handler_ != 0) g_signal_handler_disconnect(connection_.get(), closed_handler_);
    }
    // Cancelling ops_ makes any outstanding connect or call complete with a cancellation; the loop
    // below dispatches those callbacks, which see finished_ and return without touching the
    // conversation further.
    g_cancellable_cancel(ops_.get());
    while (connecting_ || !calls_.empty()) g_main_context_iteration(context_, TRUE);
    if (connection_ && !bus_closed_) {
      // The flush pushes the queued Close messages out before the connection is closed.
      g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
      g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    }
    connection_.reset();
  }

  // options_ and settings_ are copies; stop_ and context_ are borrowed from converse_with_portal
  // and the request, and must outlive this object.
  const ScreenCaptureOptions options_;
  const ScreenCaptureSettings settings_;
  GCancellable* const stop_;
  CaptureMailbox& mailbox_;
  GMainContext* const context_;
  glib::ObjectPtr<GCancellable> ops_;

  glib::ObjectPtr<GDBusConnection> connection_;
  gulong stop_handler_ = 0;
  // Written by on_withdrawn, possibly from the withdrawing thread, and read by run's loop.
  std::atomic<bool> withdrawn_{false};
  glib::SourcePtr timer_;
  gulong closed_handler_ = 0;
  guint response_subscription_ = 0;
  guint session_closed_subscription_ = 0;
  bool connecting_ = false;
  std::list<PendingCall> calls_;

  Step step_ = Step::Connect;
  std::string sender_;
  std::string expected_request_;
  std::string request_;  // a Request still waiting for its Response
  std::string expected_session_;
  std::string session_;  // a session that is open on the desktop
  std::uint32_t source_types_ = 0;
  bool embed_cursor_ = false;
  bool bus_closed_ = false;

  // Set once by finish; ending_ and ending_detail_ are what run hands to the mailbox.
  bool finished_ = false;
  CaptureEnd ending_ = CaptureEnd::Failed;
  std::string ending_detail_;
};

}  // namespace

void converse_with_portal(const ScreenCaptureOptions& options,
                          const ScreenCaptureSettings& settings, GCancellable* stop,
                          CaptureMailbox& mailbox) {
  // A new context pushed as the thread's default makes GDBus dispatch this conversation's async
  // callbacks and signals on it, apart from any other main loop in the process.
  glib::MainContextPtr context(g_main_context_new());
  g_main_context_push_thread_default(context.get());
  {
    // The inner block destroys the conversation before its context stops being the thread default.
    PortalConversation conversation(options, settings, stop, mailbox, context.get());
    conversation.run();
  }
  g_main_context_pop_thread_default(context.get());
}

}  // namespace vesk_ui::capture::detail
