// The clipboard's own X connection (XCB: its errors come back to it alone, and it is safe to
// use from its thread) and the thread that serves it: it owns the selection for what was
// copied here, answers requests for it (in pieces when large), and fetches what another
// program owns when a paste asks for it.
#include "vesk_ui/x11_clipboard.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <posix_fd/pipe.hpp>
#include <text_bytes/utf8.hpp>

namespace vesk_ui {
namespace {

using Clock = std::chrono::steady_clock;

// Closes the X connection when the Worker that holds it is destroyed.
struct ConnectionCloser {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// XCB replies are malloc'd by the library and must be released with free. own() wraps them so
// every early return frees them.
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
ReplyPtr<Reply> own(Reply* reply) {
  return ReplyPtr<Reply>(reply, &std::free);
}

// Wakes the thread out of its poll from another thread.
class WakePipe {
 public:
  // The pipe is non-blocking, so wake() never stalls on a full pipe and drain() stops once it is
  // empty. ok() is false when the pipe could not be opened.
  WakePipe() : pipe_(posix_fd::open_pipe(O_CLOEXEC | O_NONBLOCK)) {}
  bool ok() const { return pipe_.has_value(); }
  int read_end() const { return pipe_->read_end.get(); }
  // The write's result is ignored: if the pipe is full, bytes are already pending and the poll
  // wakes anyway.
  void wake() const {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(pipe_->write_end.get(), &byte, 1);
  }
  // Reads until read() returns 0 or fails with nothing left, so several wakes fold into one turn
  // of the loop.
  void drain() const {
    char bytes[64];
    while (::read(pipe_->read_end.get(), bytes, sizeof bytes) > 0) {
    }
  }

 private:
  std::optional<posix_fd::Pipe> pipe_;
};

struct Atoms {
  xcb_atom_t clipboard = XCB_NONE;
  xcb_atom_t utf8 = XCB_NONE;
  xcb_atom_t targets = XCB_NONE;
  xcb_atom_t text = XCB_NONE;
  xcb_atom_t incr = XCB_NONE;
  xcb_atom_t property = XCB_NONE;  // where texts for us are put
};

// All six intern requests are sent before any reply is awaited, so the waits overlap. The 0
// argument creates names that do not exist yet. A single missing reply fails the whole set.
std::optional<Atoms> intern_atoms(xcb_connection_t* c) {
  const char* names[] = {"CLIPBOARD", "UTF8_STRING", "TARGETS", "TEXT", "INCR", "VESK_CLIPBOARD"};
  xcb_intern_atom_cookie_t cookies[std::size(names)];
  for (std::size_t i = 0; i < std::size(names); ++i) {
    cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
  }
  xcb_atom_t found[std::size(names)] = {};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    auto reply = own(xcb_intern_atom_reply(c, cookies[i], nullptr));
    if (!reply) return std::nullopt;
    found[i] = reply->atom;
  }
  return Atoms{found[0], found[1], found[2], found[3], found[4], found[5]};
}

// Latin-1, as the STRING target carries it, to UTF-8.
std::string latin1_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each Latin-1 byte is taken as its own code point.
  for (unsigned char c : text) text_bytes::append_utf8(out, c);
  return out;
}

}  // namespace

// Fields under "Shared with the callers" are read and written only under mutex. Fields under "The
// thread's own" are touched only by the worker thread.
struct X11Clipboard::Worker {
  Connection connection;
  xcb_window_t window = XCB_NONE;
  Atoms atoms;
  std::size_t piece_bytes = 0;  // the most written into one property
  WakePipe wake;
  std::thread thread;

  // Shared with the callers.
  std::mutex mutex;
  // One condition wakes both paste callers waiting for an answer and a failed thread waiting for
  // stopping.
  std::condition_variable answered;
  // Serialises get_text callers, so asked, limit and answer belong to one paste at a time.
  std::mutex one_paste_at_a_time;
  bool stopping = false;
  std::optional<std::string> to_offer;
  // asked counts get_text calls and answered_for is the last request answered. While asked >
  // answered_for, a paste is pending.
  std::uint64_t asked = 0;
  std::uint64_t answered_for = 0;
  std::optional<std::string> answer;
  std::chrono::milliseconds limit{2000};

  // The thread's own.
  std::shared_ptr<const std::string> owned;
  struct Outgoing {  // a large text handed to another program piece by piece
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    std::shared_ptr<const std::string> text;
    std::size_t sent = 0;
    Clock::time_point deadline;
  };
  std::vector<Outgoing> outgoing;
  struct Incoming {  // a paste being fetched
    std::uint64_t request;
    bool in_pieces = false;
    xcb_atom_t target;
    std::string text;
    Clock::time_point deadline;
  };
  std::optional<Incoming> incoming;

  xcb_connection_t* c() const { return connection.get(); }

  // The order of each turn matters. Mail comes first, so new offers and pastes are acted on. Then
  // events, expiry, and a flush before sleeping: without the flush, requests buffered this turn
  // would not reach the server while the thread sleeps. After a connection error, any pending
  // paste is answered with nothing and the thread waits for the destructor's stop, so join
  // returns.
  void run() {
    for (;;) {
      if (!take_mail()) return;
      while (xcb_generic_event_t* event = xcb_poll_for_event(c())) {
        handle(event);
        std::free(event);
      }
      if (xcb_connection_has_error(c())) {
        finish_paste(std::nullopt);
        wait_for_stop();
        return;
      }
      expire(Clock::now());
      xcb_flush(c());
      pollfd fds[2] = {{xcb_get_file_descriptor(c()), POLLIN, 0}, {wake.read_end(), POLLIN, 0}};
      ::poll(fds, 2, poll_timeout_ms());
      wake.drain();
    }
  }

  void wait_for_stop() {
    std::unique_lock lock(mutex);
    answered.wait(lock, [&] { return stopping; });
  }

  // Takes what the callers left; false once asked to stop.
  bool take_mail() {
    std::optional<std::string> offer;
    std::optional<std::uint64_t> paste;
    {
      std::lock_guard lock(mutex);
      if (stopping) return false;
      offer = std::exchange(to_offer, std::nullopt);
      // A paste starts only when a newer request exists that the current fetch is not already
      // serving. A fetch for an older request is replaced by start_paste.
      if (asked > answered_for && (!incoming || incoming->request != asked)) paste = asked;
    }
    if (offer) take_ownership(std::move(*offer));
    if (paste) start_paste(*paste);
    return true;
  }

  // Sleeps until the earliest deadline, or indefinitely (-1) when nothing is in flight. The +1
  // makes up for the cast truncating: a deadline 1.5 ms away gives 1, then a 2 ms timeout, so the
  // wake-up is not early. The result is clamped to 0..60000.
  int poll_timeout_ms() const {
    std::optional<Clock::time_point> next;
    if (incoming) next = incoming->deadline;
    for (const Outgoing& o : outgoing) next = next ? std::min(*next, o.deadline) : o.deadline;
    if (!next) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count() + 1, 0, 60'000));
  }

  // An expired paste is answered with nothing. Expired outgoing transfers are dropped silently.
  void expire(Clock::time_point now) {
    if (incoming && now >= incoming->deadline) finish_paste(std::nullopt);
    std::erase_if(outgoing, [&](const Outgoing& o) { return now >= o.deadline; });
  }

  // owned is set before ownership is claimed, so any request that follows is served from the new
  // text.
  void take_ownership(std::string text) {
    owned = std::make_shared<const std::string>(std::move(text));
    xcb_set_selection_owner(c(), window, atoms.clipboard, XCB_CURRENT_TIME);
  }

  void change_property(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
                       std::size_t count, const void* data) {
    xcb_change_property(c(), XCB_PROP_MODE_REPLACE, w, property, type, format,
                        static_cast<std::uint32_t>(count), data);
  }

  void handle(xcb_generic_event_t* event) {
    // Masking with 0x7f strips the bit X sets on events sent by other clients through SendEvent.
    switch (event->response_type & 0x7f) {
      case 0:  // an error: a requestor window that went away, say; its transfer expires
        break;
      case XCB_SELECTION_REQUEST:
        serve(*reinterpret_cast<xcb_selection_request_event_t*>(event));
        break;
      case XCB_SELECTION_CLEAR:
        if (reinterpret_cast<xcb_selection_clear_event_t*>(event)->selection == atoms.clipboard) {
          owned.reset();
        }
        break;
      case XCB_SELECTION_NOTIFY:
        converted(*reinterpret_cast<xcb_selection_notify_event_t*>(event));
        break;
      case XCB_PROPERTY_NOTIFY:
        property_changed(*reinterpret_cast<xcb_property_notify_event_t*>(event));
        break;
      default:
        break;
    }
  }

  // Another program asks for what we own.
  void serve(const xcb_selection_request_event_t& request) {
    // Clients of the old conventions name no property: the target is the property then.
    const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
    // Decides the property named in the notify: XCB_NONE tells the requestor it was refused.
    bool given = false;
    if (owned && request.selection == atoms.clipboard) {
      if (request.target == atoms.targets) {
        const xcb_atom_t offered[] = {atoms.targets, atoms.utf8, XCB_ATOM_STRING, atoms.text};
        change_property(request.requestor, property, XCB_ATOM_ATOM, 32, std::size(offered),
                        offered);
        given = true;
      } else if (request.target == atoms.utf8 || request.target == atoms.text ||
                 request.target == XCB_ATOM_STRING) {
        // TEXT is answered with type UTF8_STRING. For every target, the bytes sent are owned's
        // bytes unchanged.
        const xcb_atom_t type = request.target == atoms.text ? atoms.utf8 : request.target;
        if (owned->size() <= piece_bytes) {
          change_property(request.requestor, property, type, 8, owned->size(), owned->data());
        } else {
          // In pieces: each one once the requestor has taken the one before (deleted it).
          const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
          // Asks for property-change events on the requestor's window, so that its deletion of
          // each piece reaches property_changed.
          xcb_change_window_attributes(c(), request.requestor, XCB_CW_EVENT_MASK, &mask);
          const auto size = static_cast<std::uint32_t>(owned->size());
          // The INCR property carries the total size as one 32-bit value. The pieces then follow
          // from sent 0.
          change_property(request.requestor, property, atoms.incr, 32, 1, &size);
          outgoing.push_back({request.requestor, property, type, owned, 0, next_deadline()});
        }
        given = true;
      }
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = given ? property : XCB_NONE;
    // With no event mask, the notify goes to the client that created the requestor window.
    xcb_send_event(c(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
  }

  // limit is written by get_text, so it is read under the mutex.
  Clock::time_point next_deadline() {
    std::lock_guard lock(mutex);
    return Clock::now() + limit;
  }

  // When we own the clipboard, the paste is answered from owned with no X round trip. Otherwise,
  // asking for the owner blocks this thread until the server replies.
  void start_paste(std::uint64_t request) {
    if (owned) {
      answer_paste(request, *owned);
      return;
    }
    auto owner = own(
        xcb_get_selection_owner_reply(c(), xcb_get_selection_owner(c(), atoms.clipboard), nullptr));
    if (!owner || owner->owner == XCB_NONE) {
      answer_paste(request, std::nullopt);
      return;
    }
    incoming = Incoming{request, false, atoms.utf8, {}, next_deadline()};
    // Clears any leftover value, so what is read after the notify comes from this conversion.
    xcb_delete_property(c(), window, atoms.property);
    xcb_convert_selection(c(), window, atoms.clipboard, atoms.utf8, atoms.property,
                          XCB_CURRENT_TIME);
  }

  // Reads and deletes our property; none when it cannot be read.
  std::optional<std::pair<xcb_atom_t, std::string>> take_property() {
    // The 1 argument deletes the property as it is read. The length of UINT32_MAX/4 (in 4-byte
    // units) covers any size. For INCR, that deletion is what asks the owner for its next piece.
    auto reply =
        own(xcb_get_property_reply(c(),
                                   xcb_get_property(c(), 1, window, atoms.property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
                                   nullptr));
    if (!reply) return std::nullopt;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    return std::pair{reply->type, std::string(data, static_cast<std::size_t>(length))};
  }

  // The owner answered the conversion we asked for.
  void converted(const xcb_selection_notify_event_t& notify) {
    // Ignores notifies meant for other windows, and any that arrive while pieces are coming.
    if (!incoming || incoming->in_pieces || notify.requestor != window) return;
    if (notify.property == XCB_NONE) {
      // The UTF8_STRING refusal falls back to STRING once. A refusal of STRING ends the paste with
      // nothing.
      if (incoming->target == atoms.utf8) {
        // An older owner: plain STRING then.
        incoming->target = XCB_ATOM_STRING;
        xcb_convert_selection(c(), window, atoms.clipboard, XCB_ATOM_STRING, atoms.property,
                              XCB_CURRENT_TIME);
      } else {
        finish_paste(std::nullopt);
      }
      return;
    }
    auto value = take_property();
    if (!value) return finish_paste(std::nullopt);
    if (value->first == atoms.incr) {
      // Deleting the property (done by reading it) asks for the first piece.
      incoming->in_pieces = true;
      incoming->deadline = next_deadline();
      return;
    }
    finish_paste(std::move(value->second));
  }

  // Handles two cases. A change on our own window is a new incoming piece. A deletion on another
  // window means a requestor took an outgoing piece.
  void property_changed(const xcb_property_notify_event_t& event) {
    if (event.window == window) {
      if (event.atom != atoms.property || event.state != XCB_PROPERTY_NEW_VALUE || !incoming ||
          !incoming->in_pieces) {
        return;
      }
      auto piece = take_property();
      if (!piece) return finish_paste(std::nullopt);
      // The empty piece ends the transfer and answers with everything gathered so far.
      if (piece->second.empty()) return finish_paste(std::move(incoming->text));
      if (incoming->text.size() + piece->second.size() > kMaxText) {
        return finish_paste(std::nullopt);
      }
      incoming->text += piece->second;
      incoming->deadline = next_deadline();
      return;
    }
    if (event.state != XCB_PROPERTY_DELETE) return;
    auto it = std::find_if(outgoing.begin(), outgoing.end(), [&](const Outgoing& o) {
      return o.requestor == event.window && o.property == event.atom;
    });
    if (it == outgoing.end()) return;
    // The requestor took the last piece: the next one, or the empty one that ends the text.
    const std::size_t n = std::min(piece_bytes, it->text->size() - it->sent);
    change_property(it->requestor, it->property, it->type, 8, n, it->text->data() + it->sent);
    it->sent += n;
    it->deadline = next_deadline();
    if (n == 0) outgoing.erase(it);
  }

  // Text from a STRING conversion is turned into UTF-8 before the answer. incoming is cleared
  // first, so no later event touches this paste.
  void finish_paste(std::optional<std::string> text) {
    if (!incoming) return;
    const std::uint64_t request = incoming->request;
    if (text && incoming->target == XCB_ATOM_STRING) text = latin1_to_utf8(*text);
    incoming.reset();
    answer_paste(request, std::move(text));
  }

  void answer_paste(std::uint64_t request, std::optional<std::string> text) {
    std::lock_guard lock(mutex);
    // A newer get_text has been issued since, so this answer is dropped.
    if (request != asked) return;  // the caller gave up on it
    answer = std::move(text);
    answered_for = request;
    answered.notify_all();
  }
};

// Returns null on any failure before the thread starts; the Worker's destruction then closes the
// connection. An empty display name passes null, which makes xcb_connect use DISPLAY.
std::unique_ptr<X11Clipboard> X11Clipboard::open(const std::string& display) {
  auto worker = std::make_unique<Worker>();
  int screen_number = 0;
  worker->connection.reset(
      xcb_connect(display.empty() ? nullptr : display.c_str(), &screen_number));
  xcb_connection_t* c = worker->c();
  if (!c || xcb_connection_has_error(c) || !worker->wake.ok()) return nullptr;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  // Steps to the screen the connection chose. If there are too few screens, open fails.
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return nullptr;
  std::optional<Atoms> atoms = intern_atoms(c);
  if (!atoms) return nullptr;
  worker->atoms = *atoms;
  // The largest request, less room for its header; larger texts go in pieces.
  const std::size_t request_bytes = std::size_t{xcb_get_maximum_request_length(c)} * 4;
  worker->piece_bytes = std::clamp<std::size_t>(request_bytes - 1024, 4096, 256u << 10);

  worker->window = xcb_generate_id(c);
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  // A 1 x 1 input-only window placed off-screen, used only to own the selection and receive
  // conversions. The property-change mask lets incoming pieces arrive.
  xcb_create_window(c, XCB_COPY_FROM_PARENT, worker->window, screens.data->root, -10, -10, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  xcb_flush(c);
  Worker* w = worker.get();
  // The thread starts only after every field is set. It holds a raw pointer, which stays valid
  // because the destructor joins it before worker_ goes away.
  worker->thread = std::thread([w] { w->run(); });
  return std::unique_ptr<X11Clipboard>(new X11Clipboard(std::move(worker)));
}

X11Clipboard::X11Clipboard(std::unique_ptr<Worker> worker) : worker_(std::move(worker)) {}

// stopping is set under the mutex and announced, which releases wait_for_stop. The wake pipe
// releases poll. join completes before the Worker is destroyed.
X11Clipboard::~X11Clipboard() {
  {
    std::lock_guard lock(worker_->mutex);
    worker_->stopping = true;
    worker_->answered.notify_all();
  }
  worker_->wake.wake();
  worker_->thread.join();
}

std::optional<std::string> X11Clipboard::get_text(std::chrono::milliseconds limit) {
  std::lock_guard one(worker_->one_paste_at_a_time);
  std::unique_lock lock(worker_->mutex);
  const std::uint64_t request = ++worker_->asked;
  // The new limit applies to this paste's deadlines and to transfers that start later.
  worker_->limit = limit;
  worker_->wake.wake();
  // The thread answers by its own deadlines, which each piece renews; this is only the bound
  // for a thread that cannot answer at all.
  const bool came = worker_->answered.wait_for(lock, std::max(limit * 16, limit + limit), [&] {
    return worker_->answered_for == request || worker_->stopping;
  });
  if (!came || worker_->answered_for != request) return std::nullopt;
  std::optional<std::string> text = std::exchange(worker_->answer, std::nullopt);
  // An empty clipboard text is reported the same as no text.
  if (text && text->empty()) return std::nullopt;
  return text;
}

// Only the latest text set before the thread takes its mail is offered. Ownership is claimed on
// the thread's next turn.
void X11Clipboard::set_text(std::string text) {
  {
    std::lock_guard lock(worker_->mutex);
    worker_->to_offer = std::move(text);
  }
  worker_->wake.wake();
}

}  // namespace vesk_ui
