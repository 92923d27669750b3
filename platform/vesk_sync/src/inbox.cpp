/*
 * A thread-safe queue of network events, handed from network tasks to the thread that consumes
 * them, with a count per session of received bytes not yet popped. push appends under the mutex,
 * then wakes threads blocked in wait_until and, only when the queue was empty, runs the wake
 * callback. pop takes the oldest event and subtracts its bytes again.
 */
#include "vesk_sync/inbox.hpp"

namespace vesk_sync {

Inbox::Inbox(std::function<void()> wake) : wake_(std::move(wake)) {}

void Inbox::push(NetEvent event) {
  bool was_empty = false;
  {
    std::lock_guard lock(mutex_);
    if (const auto* r = std::get_if<Received>(&event)) unread_[r->id] += r->bytes;
    was_empty = events_.empty();
    events_.push_back(std::move(event));
  }
  arrived_.notify_all();
  // A burst of pushes runs wake once, because only the first finds the queue empty; a consumer
  // that stops early must call wake itself.
  if (was_empty) wake();
}

std::optional<NetEvent> Inbox::pop() {
  std::lock_guard lock(mutex_);
  if (events_.empty()) return std::nullopt;
  NetEvent event = std::move(events_.front());
  events_.pop_front();
  if (const auto* r = std::get_if<Received>(&event)) {
    auto it = unread_.find(r->id);
    if (it != unread_.end()) {
      // Clamped so the count cannot wrap below zero; a count reaching zero is erased, so
      // unread_bytes returns 0 for that session.
      it->second -= std::min(it->second, r->bytes);
      if (it->second == 0) unread_.erase(it);
    }
  }
  return event;
}

bool Inbox::empty() const {
  std::lock_guard lock(mutex_);
  return events_.empty();
}

std::size_t Inbox::unread_bytes(SessionId id) const {
  std::lock_guard lock(mutex_);
  auto it = unread_.find(id);
  return it == unread_.end() ? 0 : it->second;
}

bool Inbox::wait_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return arrived_.wait_until(lock, deadline, [&] { return !events_.empty(); });
}

void Inbox::wake() const {
  if (wake_) wake_();
}

}  // namespace vesk_sync
