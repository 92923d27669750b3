#pragma once
// What an application contributes to the toolkit's global search. The toolkit owns the provider
// it is handed and may call it from any thread.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "vesk_actions/resource.hpp"
#include "vesk_ui/search_catalog.hpp"

namespace vesk_ui {

class SearchProvider {
 public:
  virtual ~SearchProvider() = default;

  // Shown as the heading of the provider's hits.
  virtual std::string_view name() const = 0;
  virtual std::optional<SearchStats> stats() const = 0;
  virtual bool cursor_is_current(const SearchCursor& cursor) const = 0;
  // The hits of the first page, at most `limit`.
  virtual std::vector<SearchHit> query(std::string_view text, std::size_t limit) const = 0;
  // The first page, at most `limit` hits, with the cursor of the next one.
  virtual SearchPage query_with_limit(std::string_view text, std::size_t limit) const = 0;
  virtual SearchPage query_page(std::string_view text, const std::optional<SearchCursor>& cursor,
                                std::size_t page_size, std::size_t limit) const = 0;
  // The resource behind a hit's address (its entry id), with the actions that open it.
  virtual std::optional<vesk_actions::Resource> actions_for_hit(std::string_view address) const = 0;
};

}  // namespace vesk_ui
