#pragma once
// Looking at a screen-capture answer channel the way the frame does, until it answers.

#include <chrono>
#include <thread>
#include <variant>

#include "vesk_ui/screen_capture.hpp"

namespace vesk_ui::testing {

// Everything a person may pick, with the pointer drawn in: what the program asks for.
inline constexpr capture::ScreenCaptureOptions kEverySource{
    .monitors = true, .windows = true, .embed_cursor = true};

// Polls without waiting, a frame apart, until the channel answers or closes or `limit` passes.
inline capture::ScreenCaptureReceive next_answer(
    capture::ScreenCaptureChannel& channel,
    std::chrono::milliseconds limit = std::chrono::milliseconds(15'000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    capture::ScreenCaptureReceive got = channel.try_receive();
    if (!std::holds_alternative<capture::NoAnswerYet>(got) ||
        std::chrono::steady_clock::now() > deadline) {
      return got;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
}

}  // namespace vesk_ui::testing
