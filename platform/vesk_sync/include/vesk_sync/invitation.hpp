#pragma once
// The one line of text that invites a copy to replicate with the inviter:
//
//   vesk-invite:<secret: 32 hex digits>@<inviter's key: 64 hex digits>@<addr>,<addr>,...
//
// e.g. vesk-invite:4f0c...@8c2e...@192.168.1.5:41234,[2001:db8::5]:41234. The joiner dials one
// of the addresses, pins the key, and presents the secret once; the inviter then trusts the
// joiner's key.

#include <optional>
#include <string>
#include <string_view>

#include "p2p/endpoint_addr.hpp"
#include "vesk_sync/wire.hpp"

namespace vesk_sync {

struct Invitation {
  p2p::EndpointAddr inviter;
  wire::Secret secret{};
};

std::string invitation_line(const Invitation& invitation);
// Surrounding white space is ignored; none, with why in `error`, for anything else.
std::optional<Invitation> parse_invitation(std::string_view line, std::string& error);

}  // namespace vesk_sync
