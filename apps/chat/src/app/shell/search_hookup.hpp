#pragma once
// The window's search provider. Building the catalog of a large workspace takes a good part of a
// second, so it is built on a thread of its own from copies of the view's lists: asking for a
// provider costs the window only those copies.

#include <atomic>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include <vesk_ui/search_provider.hpp>

#include "actions/search_provider.hpp"
#include "app/chat_view_records.hpp"

namespace chat::app {

// Until its build is done the provider answers like one without a catalog (no stats, empty pages,
// no resources for hits); from then on like the built provider. Dropping it stops a build still
// running.
class BackgroundSearchProvider final : public vesk_ui::SearchProvider {
 public:
  explicit BackgroundSearchProvider(const ChatView& view);
  ~BackgroundSearchProvider() override;

  // The build is done.
  bool ready() const { return built() != nullptr; }
  // Blocks until the build is done.
  void wait_until_ready() const;

  std::string_view name() const override { return "Chat"; }
  std::optional<vesk_ui::SearchStats> stats() const override;
  bool cursor_is_current(const vesk_ui::SearchCursor& cursor) const override;
  std::vector<vesk_ui::SearchHit> query(std::string_view text, std::size_t limit) const override;
  vesk_ui::SearchPage query_with_limit(std::string_view text, std::size_t limit) const override;
  vesk_ui::SearchPage query_page(std::string_view text,
                                 const std::optional<vesk_ui::SearchCursor>& cursor,
                                 std::size_t page_size, std::size_t limit) const override;
  std::optional<vesk_actions::Resource> actions_for_hit(std::string_view address) const override;

 private:
  const actions::ChatSearchProvider* built() const {
    return built_.load(std::memory_order_acquire);
  }

  std::optional<actions::ChatSearchProvider> result_;  // written by the worker only
  std::atomic<const actions::ChatSearchProvider*> built_{nullptr};
  actions::ChatSearchProvider empty_;
  std::jthread worker_;  // last: stopped and joined first
};

// A new provider over the view as it is now.
std::unique_ptr<vesk_ui::SearchProvider> chat_search_provider(const ChatView& view);

}  // namespace chat::app
