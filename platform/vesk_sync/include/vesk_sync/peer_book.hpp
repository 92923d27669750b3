#pragma once
// Whom a copy replicates with, kept in files beside its document <doc>:
//
//   <doc>.peers        the trusted peers, one JSON object a line:
//                      {"id":"<64 hex digits>","addrs":["192.168.1.5:41234","[::1]:41234"]}
//                      and, until the peer has accepted the invitation it came with,
//                      "invite":"<32 hex digits>". Deleting a line stops trusting that peer.
//   <doc>.invitations  invitations given out and not yet used, one secret (32 hex digits) a line.
//   <doc>.endpoint     this copy's endpoint: {"key":"<PEM of its Ed25519 secret key>","port":N}.
//
// The files are readable by the user only and are replaced whole (written, flushed, renamed).
// A PeerBook may be used from any thread; it reads a file again when it changed on disk, so
// that a peer added by another process is trusted without a restart.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "p2p/endpoint_addr.hpp"
#include "vesk_sync/wire.hpp"

namespace vesk_sync {

struct PeerEntry {
  p2p::EndpointAddr addr;
  std::optional<wire::Secret> invite;  // to present until the peer has accepted it
};

struct EndpointSettings {
  std::string key_pem;
  std::uint16_t port = 0;  // 0: none chosen yet
};

class PeerBook {
 public:
  explicit PeerBook(std::filesystem::path document);

  std::vector<PeerEntry> peers();
  bool trusted(const p2p::EndpointId& id);
  // Adds the peer, or replaces the entry of the same id.
  bool add_peer(const PeerEntry& entry, std::string& error);
  // The peer took the invitation: the entry keeps only its address.
  void invitation_accepted(const p2p::EndpointId& id);

  std::optional<wire::Secret> new_invitation(std::string& error);
  // Removes the invitation and tells whether it was open.
  bool use_invitation(const wire::Secret& secret);
  bool has_invitations();

  // This copy's key and port, making and keeping a key on first use.
  std::optional<EndpointSettings> endpoint_settings(std::string& error);
  bool save_port(std::uint16_t port, std::string& error);

  const std::filesystem::path& peers_path() const { return peers_path_; }

 private:
  struct Stamp {
    std::int64_t mtime_ns = -1;
    std::uint64_t size = 0;
    std::uint64_t inode = 0;
    bool operator==(const Stamp&) const = default;
  };
  void reload_peers_locked();
  bool write_peers_locked(const std::vector<PeerEntry>& peers, std::string& error);
  std::vector<wire::Secret> read_invitations_locked();

  std::mutex mutex_;
  std::filesystem::path peers_path_;
  std::filesystem::path invitations_path_;
  std::filesystem::path endpoint_path_;
  Stamp peers_stamp_;
  std::vector<PeerEntry> peers_;
};

// "<64 hex>": a peer's id as the log names it.
std::string peer_name(const p2p::EndpointId& id);

}  // namespace vesk_sync
