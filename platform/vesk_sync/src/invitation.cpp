/*
 * Writes and reads the one-line invitation "vesk-invite:<secret hex>@<inviter key
 * hex>@<addr>,<addr>...". invitation_line joins the parts. parse_invitation trims the line, splits
 * it on the first two '@' and the addresses on commas, and stops at the first bad part with a
 * message in error.
 */
#include "vesk_sync/invitation.hpp"

#include <text_bytes/ascii.hpp>
#include <text_bytes/hex.hpp>

namespace vesk_sync {
namespace {

constexpr std::string_view kScheme = "vesk-invite:";

}  // namespace

std::string invitation_line(const Invitation& invitation) {
  std::string line(kScheme);
  line += text_bytes::lower_hex(invitation.secret);
  line += '@';
  line += invitation.inviter.id.to_hex();
  line += '@';
  for (std::size_t i = 0; i < invitation.inviter.addrs.size(); ++i) {
    if (i > 0) line += ',';
    line += p2p::transport_addr_text(invitation.inviter.addrs[i]);
  }
  return line;
}

std::optional<Invitation> parse_invitation(std::string_view line, std::string& error) {
  std::string_view rest = text_bytes::trim_ascii_space(line);
  if (!rest.starts_with(kScheme)) {
    error = "an invitation starts with \"vesk-invite:\"";
    return std::nullopt;
  }
  rest.remove_prefix(kScheme.size());
  const std::size_t first = rest.find('@');
  // second stays npos when first is, so a line with fewer than two '@' fails this one check.
  const std::size_t second = first == std::string_view::npos ? first : rest.find('@', first + 1);
  if (second == std::string_view::npos) {
    error = "an invitation holds a secret, a key and addresses, separated by @";
    return std::nullopt;
  }
  Invitation out;
  if (!text_bytes::parse_hex(rest.substr(0, first), out.secret)) {
    error = "the invitation's secret is not 32 hexadecimal digits";
    return std::nullopt;
  }
  auto id = p2p::EndpointId::from_hex(rest.substr(first + 1, second - first - 1));
  if (!id) {
    error = "the invitation's key is not 64 hexadecimal digits";
    return std::nullopt;
  }
  out.inviter.id = *id;
  std::string_view addrs = rest.substr(second + 1);
  // Each pass takes the text up to the next comma, or all of it for the last address.
  while (!addrs.empty()) {
    const std::size_t comma = addrs.find(',');
    std::string_view one = addrs.substr(0, comma);
    auto addr = p2p::parse_transport_addr(one);
    if (!addr) {
      error = "the invitation's address \"" + std::string(one) + "\" is not an IP address and port";
      return std::nullopt;
    }
    out.inviter.addrs.push_back(*addr);
    // A trailing comma also leaves addrs empty: "a,b," reads as the two addresses a and b.
    addrs = comma == std::string_view::npos ? std::string_view() : addrs.substr(comma + 1);
  }
  // Reached when nothing follows the second '@', since the loop then never runs.
  if (out.inviter.addrs.empty()) {
    error = "the invitation names no address";
    return std::nullopt;
  }
  return out;
}

}  // namespace vesk_sync
