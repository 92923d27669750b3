#pragma once
// The real desktop parts a screen share test starts: a private session bus that this process
// uses, PipeWire's socket in its runtime directory, and the program's own screen pipeline.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <thread>

#include "audio/pipeline_descriptions.hpp"
#include "media/networked_backend.hpp"
#include "private_bus.hpp"
#include "scoped_env.hpp"
#include "screen_share_support.hpp"
#include "test_portal.hpp"

namespace chat::media::testing {

using namespace std::chrono_literals;

// The private bus is this process's session bus and its runtime directory holds PipeWire's
// socket; set before any thread of the test starts.
struct Desktop {
  Desktop()
      : session_bus("DBUS_SESSION_BUS_ADDRESS", bus.address()),
        pipewire_dir("PIPEWIRE_RUNTIME_DIR", bus.runtime_dir().string()) {}

  vesk_ui::testing::PrivateBus bus;
  vesk_ui::testing::ScopedEnv session_bus;
  vesk_ui::testing::ScopedEnv pipewire_dir;
};

inline vesk_ui::testing::PortalScript granting(std::uint32_t node) {
  vesk_ui::testing::PortalScript script;
  script.streams = {node};
  return script;
}

inline std::unique_ptr<MediaBackend> loopback_backend() {
  p2p::EndpointConfig config;
  config.bind_addr = {asio::ip::make_address("127.0.0.1"), 0};
  return NetworkedMediaBackend::create(config);
}

// The program's own screen pipeline, reading PipeWire; the rest stays on test sources.
inline void use_pipewire_screen(ShareRig& rig) {
  rig.pipelines.screen = audio::default_pipeline_descriptions().screen;
  rig.share.request_capture = desktop_screen_capture();
}

// Frames of every rig, 5 ms apart, until `done` holds or `limit` passes.
template <class Done>
bool frames_until(std::initializer_list<ShareRig*> rigs, Done done,
                  vesk_callstream::Clock::duration limit = 20s) {
  const auto deadline = vesk_callstream::Clock::now() + limit;
  while (vesk_callstream::Clock::now() < deadline) {
    for (ShareRig* rig : rigs) rig->frame();
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// Whether the rig has sent a screen picture to its call.
inline bool sent_screen(const ShareRig& rig) {
  for (const auto& sent : rig.backend->sent) {
    if (sent.kind == MediaKind::ScreenSharing) return true;
  }
  return false;
}

}  // namespace chat::media::testing
