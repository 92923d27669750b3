#pragma once
// What the store tells: one line on stderr for the log, and the texts of its status.

#include <cstdio>
#include <string>

namespace vesk_ui::persist {

inline void tell_user(const std::string& text) {
  std::fprintf(stderr, "document store: %s\n", text.c_str());
}

// "Changes are not being saved: <reason>."
inline std::string not_saving_message(const std::string& reason) {
  return "Changes are not being saved: " + reason + ".";
}

}  // namespace vesk_ui::persist
