/*
 * Builds the window's status lines: the message, left out while the store is saving normally, then
 * any notice, each skipped when empty.
 */
#include "vesk_ui/persist.hpp"

namespace vesk_ui::persist {

std::vector<std::string> status_lines(const StoreStatus& status) {
  std::vector<std::string> lines;
  if (status.condition != StoreCondition::Saving && !status.message.empty()) {
    lines.push_back(status.message);
  }
  if (!status.notice.empty()) lines.push_back(status.notice);
  return lines;
}

}  // namespace vesk_ui::persist
