#pragma once
// A queue of capacity one between short-lived worker threads and the window.
//
// The window polls without waiting; a worker that finds the slot taken (an earlier result not yet
// picked up) waits for it to free rather than lose its own result. Once the receiving end is
// gone, a send gives up at once and the value is dropped, so a worker never outlives the window
// by more than its own work.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace chat::media {

namespace detail {

template <class T>
struct SlotState {
  std::mutex mutex;
  std::condition_variable freed;
  std::optional<T> value;
  bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class SlotReceiver;

// A sending end; copies are clones that share the slot.
template <class T>
class SlotSender {
 public:
  // Puts the value into the slot, waiting while it is taken; false (value dropped) once the
  // receiving end is gone.
  bool send(T value) const {
    std::unique_lock lock(state_->mutex);
    state_->freed.wait(lock, [&] { return !state_->value || !state_->receiver_alive; });
    if (!state_->receiver_alive) return false;
    state_->value = std::move(value);
    return true;
  }

  // As send, but never waits: false when the slot is taken or the receiving end is gone.
  bool try_send(T value) const {
    std::lock_guard lock(state_->mutex);
    if (state_->value || !state_->receiver_alive) return false;
    state_->value = std::move(value);
    return true;
  }

 private:
  template <class U>
  friend std::pair<SlotSender<U>, SlotReceiver<U>> one_slot_queue();
  explicit SlotSender(std::shared_ptr<detail::SlotState<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::SlotState<T>> state_;
};

// The receiving end; dropping it closes the queue for every sender.
template <class T>
class SlotReceiver {
 public:
  SlotReceiver(SlotReceiver&& other) noexcept = default;
  SlotReceiver& operator=(SlotReceiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  SlotReceiver(const SlotReceiver&) = delete;
  SlotReceiver& operator=(const SlotReceiver&) = delete;
  ~SlotReceiver() { close(); }

  // The waiting value, if any; never waits.
  std::optional<T> try_recv() const {
    std::optional<T> taken;
    {
      std::lock_guard lock(state_->mutex);
      taken.swap(state_->value);
    }
    if (taken) state_->freed.notify_all();
    return taken;
  }

 private:
  template <class U>
  friend std::pair<SlotSender<U>, SlotReceiver<U>> one_slot_queue();
  explicit SlotReceiver(std::shared_ptr<detail::SlotState<T>> state) : state_(std::move(state)) {}

  void close() {
    if (!state_) return;
    std::optional<T> dropped;  // destroyed outside the lock
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->value);
    }
    state_->freed.notify_all();
  }

  std::shared_ptr<detail::SlotState<T>> state_;
};

template <class T>
std::pair<SlotSender<T>, SlotReceiver<T>> one_slot_queue() {
  auto state = std::make_shared<detail::SlotState<T>>();
  return {SlotSender<T>(state), SlotReceiver<T>(state)};
}

}  // namespace chat::media
