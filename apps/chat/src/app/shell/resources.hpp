#pragma once
// The window's action-resource tree: read from the document on every call, with what the window
// adds (the local user, the current workspace, the people a post may mention).

#include <optional>
#include <string_view>
#include <vector>

#include "crdt/document.hpp"
#include "vesk_actions/resource.hpp"

namespace chat::app {

class ChatApp;

std::vector<vesk_actions::Resource> root_resources(const ChatApp& app, const crdt::Document& doc);
std::optional<vesk_actions::Resource> resource_for(const ChatApp& app, const crdt::Document& doc,
                                                   std::string_view address);

}  // namespace chat::app
