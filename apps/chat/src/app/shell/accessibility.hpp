#pragma once
// The window described to assistive technology: the elements of the last frame, the heading of
// the open conversation and its messages, under one root.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include <vesk_ui/access.hpp>
#include <vesk_ui/geometry.hpp>

namespace chat::app {

class ChatApp;

// The tree the toolkit asks for: the element nodes in hit-list order, then the conversation
// heading (while a conversation is open), the message list and the open context menu.
vesk_ui::AccessNode accessibility(const ChatApp& app);

// The rectangle of the element at path[0]; none unless the path has exactly one index in range.
std::optional<vesk_ui::Rect> synthetic_accessibility_rect(const ChatApp& app,
                                                          std::span<const std::size_t> path);
// Gives the keyboard focus to the element at path[0]; false unless the path has exactly one
// index in range.
bool focus_synthetic_accessibility(ChatApp& app, std::span<const std::size_t> path);

}  // namespace chat::app
