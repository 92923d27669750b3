#pragma once

// The chat's search provider: a catalog named "Chat" built from the window's view, and the way
// back from a hit to a resource whose "open" action navigates there.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "actions/search_snapshot.hpp"
#include "doc/message_records.hpp"
#include "doc/records.hpp"
#include "vesk_actions/resource.hpp"
#include "vesk_ui/search_catalog.hpp"
#include "vesk_ui/search_provider.hpp"

namespace chat::actions {

// Hits per page, and the most that query and query_with_limit return.
inline constexpr std::size_t kSearchPageSize = 256;

// The resource behind a hit address, or none when the address names nothing of the snapshot.
std::optional<vesk_actions::Resource> search_result_actions(const SearchSnapshot& snapshot,
                                                            std::string_view address);

class ChatSearchProvider final : public vesk_ui::SearchProvider {
 public:
  // Without a catalog: every query is empty.
  ChatSearchProvider() = default;
  ChatSearchProvider(SearchSnapshot snapshot, vesk_ui::SearchCatalog catalog)
      : snapshot_(std::move(snapshot)), catalog_(std::move(catalog)) {}

  std::string_view name() const override { return "Chat"; }
  std::optional<vesk_ui::SearchStats> stats() const override;
  bool cursor_is_current(const vesk_ui::SearchCursor& cursor) const override;
  std::vector<vesk_ui::SearchHit> query(std::string_view text, std::size_t limit) const override;
  vesk_ui::SearchPage query_with_limit(std::string_view text, std::size_t limit) const override;
  vesk_ui::SearchPage query_page(std::string_view text,
                                 const std::optional<vesk_ui::SearchCursor>& cursor,
                                 std::size_t page_size, std::size_t limit) const override;
  std::optional<vesk_actions::Resource> actions_for_hit(std::string_view address) const override {
    return search_result_actions(snapshot_, address);
  }

  // The shared catalog, for whoever keeps it up to date; null without one.
  const vesk_ui::SearchCatalog* catalog() const { return catalog_ ? &*catalog_ : nullptr; }

 private:
  SearchSnapshot snapshot_;
  std::optional<vesk_ui::SearchCatalog> catalog_;
};

// The provider over the view's lists, in the order the window holds them.
ChatSearchProvider build_search_catalog(std::span<const doc::Category> categories,
                                        std::span<const doc::Channel> conversations,
                                        std::span<const doc::Workspace> workspaces,
                                        std::span<const doc::ChatMessage> messages,
                                        std::span<const doc::Person> people);
// The same for a build that runs beside the window: none once `stop` was requested, which ends
// the build soon after.
std::optional<ChatSearchProvider> build_search_catalog(std::span<const doc::Category> categories,
                                                       std::span<const doc::Channel> conversations,
                                                       std::span<const doc::Workspace> workspaces,
                                                       std::span<const doc::ChatMessage> messages,
                                                       std::span<const doc::Person> people,
                                                       const std::stop_token& stop);

}  // namespace chat::actions
