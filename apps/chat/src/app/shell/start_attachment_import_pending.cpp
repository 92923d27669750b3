// Until the window's attachment code lands, no import can start: operations that ask for one are
// refused with the "not accepted" answer. This file goes when that code brings its own
// start_attachment_import.

#include "app/shell/start_attachment_import.hpp"

namespace chat::app {

bool start_attachment_import(ChatApp&, std::string_view, std::string_view) {
  return false;
}

}  // namespace chat::app
