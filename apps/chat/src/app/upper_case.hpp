#pragma once

#include <string>
#include <string_view>

namespace chat::app {

// The text in upper case by the full Unicode mapping of the root locale ("straße" becomes
// "STRASSE"), whatever the user's locale.
std::string upper_case(std::string_view text);

}  // namespace chat::app
