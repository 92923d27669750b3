/*
 * Gives the window a search provider whose catalog is built off the UI thread. The constructor
 * copies the view's five lists into a worker lambda, which builds the catalog into result_ and
 * then publishes its address through built_ with a release store and a wake-up. Every query method
 * loads built_ with acquire ordering and forwards to the built provider, or to empty_ while the
 * pointer is still null, so callers never block unless they call wait_until_ready.
 */
#include "app/shell/search_hookup.hpp"

#include <utility>

namespace chat::app {
namespace {

struct ViewLists {
  std::vector<doc::Category> categories;
  std::vector<doc::Channel> conversations;
  std::vector<doc::Workspace> workspaces;
  std::vector<doc::ChatMessage> messages;
  std::vector<doc::Person> people;
};

}  // namespace

// The lists are copied here on the calling thread, so the view may change freely afterwards.
// Because worker_ is the last member, result_, built_ and empty_ are already constructed when the
// thread starts.
BackgroundSearchProvider::BackgroundSearchProvider(const ChatView& view)
    : worker_([this, lists = ViewLists{view.categories, view.conversations, view.workspaces,
                                       view.all_messages, view.people}](std::stop_token stop) {
        // result_ is written before built_ is published, and the release store below makes that
        // write visible to any reader that sees the non-null pointer.
        result_ =
            actions::build_search_catalog(lists.categories, lists.conversations, lists.workspaces,
                                          lists.messages, lists.people, stop);
        // When the build yields no catalog, built_ stays null and the provider keeps giving empty
        // answers.
        if (result_) {
          built_.store(&*result_, std::memory_order_release);
          built_.notify_all();
        }
      }) {}

BackgroundSearchProvider::~BackgroundSearchProvider() = default;

void BackgroundSearchProvider::wait_until_ready() const {
  // Sleeps while built_ still holds nullptr; the worker's notify_all after its store wakes it.
  built_.wait(nullptr, std::memory_order_acquire);
}

std::optional<vesk_ui::SearchStats> BackgroundSearchProvider::stats() const {
  const actions::ChatSearchProvider* p = built();
  return p ? p->stats() : std::nullopt;
}

bool BackgroundSearchProvider::cursor_is_current(const vesk_ui::SearchCursor& cursor) const {
  const actions::ChatSearchProvider* p = built();
  return p && p->cursor_is_current(cursor);
}

std::vector<vesk_ui::SearchHit> BackgroundSearchProvider::query(std::string_view text,
                                                                std::size_t limit) const {
  const actions::ChatSearchProvider* p = built();
  // empty_ has no catalog, so it stands in for a build that has not finished.
  return (p ? *p : empty_).query(text, limit);
}

vesk_ui::SearchPage BackgroundSearchProvider::query_with_limit(std::string_view text,
                                                               std::size_t limit) const {
  const actions::ChatSearchProvider* p = built();
  return (p ? *p : empty_).query_with_limit(text, limit);
}

vesk_ui::SearchPage BackgroundSearchProvider::query_page(
    std::string_view text, const std::optional<vesk_ui::SearchCursor>& cursor,
    std::size_t page_size, std::size_t limit) const {
  const actions::ChatSearchProvider* p = built();
  return (p ? *p : empty_).query_page(text, cursor, page_size, limit);
}

std::optional<vesk_actions::Resource> BackgroundSearchProvider::actions_for_hit(
    std::string_view address) const {
  const actions::ChatSearchProvider* p = built();
  return p ? p->actions_for_hit(address) : std::nullopt;
}

// Each call starts a fresh build on a new thread with new copies of the lists.
std::unique_ptr<vesk_ui::SearchProvider> chat_search_provider(const ChatView& view) {
  return std::make_unique<BackgroundSearchProvider>(view);
}

}  // namespace chat::app
