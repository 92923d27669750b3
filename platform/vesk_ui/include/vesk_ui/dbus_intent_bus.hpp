#pragma once
// The intent bus over the user's session D-Bus: one small interface of ours whose signals every
// copy of the same program on the same desktop hears. Connecting and every bus operation run
// on a thread of its own; the main thread only queues and collects.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "vesk_ui/intent_bus.hpp"

namespace vesk_ui {

namespace dbus_intents {
inline constexpr const char* kInterface = "org.vesk.Toolkit.Continuity1";
inline constexpr const char* kObjectPath = "/org/vesk/Toolkit/Continuity";
}  // namespace dbus_intents

// The address of the session bus: DBUS_SESSION_BUS_ADDRESS, else the "bus" socket of the user's
// runtime directory; none when there is neither (no bus is started for the program).
std::optional<std::string> session_bus_address();

// The desktop this copy runs on (its Wayland or X display), so that copies on other desktops of
// the same user are not offered its calls.
std::string desktop_name();

// Connects to the bus at `address` on its own thread; `wake` is called on that thread whenever
// messages arrived. Without an address there is no bus (none is returned).
std::unique_ptr<IntentBus> connect_intent_bus(const std::optional<std::string>& address,
                                              std::string application_id, std::string desktop,
                                              std::function<void()> wake);

}  // namespace vesk_ui
