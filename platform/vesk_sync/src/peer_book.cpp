/*
 * Keeps three files beside a document: `.peers`, one JSON object per line with a key, addresses
 * and an optional pending invitation secret; `.invitations`, one hex secret per line; and
 * `.endpoint`, the key PEM and port. Every public method takes the mutex. The peers are cached and
 * reread only when the file's modification time, size or inode change, while invitations and
 * endpoint settings are read anew on each call. Every change rewrites a whole file through
 * replace_private_file.
 */
#include "vesk_sync/peer_book.hpp"

#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include <text_bytes/hex.hpp>

#include "p2p/endpoint.hpp"
#include "private_file.hpp"

namespace vesk_sync {
namespace {

using nlohmann::json;

std::filesystem::path beside(const std::filesystem::path& document, const char* suffix) {
  std::filesystem::path out = document;
  out += suffix;
  return out;
}

// Any malformed part rejects the whole line; "addrs" and "invite" may be absent, giving no
// addresses and no pending invitation.
std::optional<PeerEntry> parse_entry(const std::string& line) {
  json j = json::parse(line, nullptr, false);
  if (!j.is_object() || !j.contains("id") || !j["id"].is_string()) return std::nullopt;
  auto id = p2p::EndpointId::from_hex(j["id"].get<std::string>());
  if (!id) return std::nullopt;
  PeerEntry entry;
  entry.addr.id = *id;
  if (j.contains("addrs")) {
    if (!j["addrs"].is_array()) return std::nullopt;
    for (const json& a : j["addrs"]) {
      if (!a.is_string()) return std::nullopt;
      auto addr = p2p::parse_transport_addr(a.get<std::string>());
      if (!addr) return std::nullopt;
      entry.addr.addrs.push_back(*addr);
    }
  }
  if (j.contains("invite")) {
    wire::Secret secret{};
    if (!j["invite"].is_string() ||
        !text_bytes::parse_hex(j["invite"].get<std::string>(), secret)) {
      return std::nullopt;
    }
    entry.invite = secret;
  }
  return entry;
}

std::string entry_line(const PeerEntry& entry) {
  json j = json::object();
  j["id"] = entry.addr.id.to_hex();
  json addrs = json::array();
  for (const auto& a : entry.addr.addrs) addrs.push_back(p2p::transport_addr_text(a));
  j["addrs"] = std::move(addrs);
  if (entry.invite) j["invite"] = text_bytes::lower_hex(*entry.invite);
  return j.dump();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) out.push_back(std::move(line));
  }
  return out;
}

// getrandom may return fewer bytes than asked, so it is called until the span is full; an error or
// zero return fails.
bool random_bytes(std::span<std::uint8_t> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::getrandom(out.data() + got, out.size() - got, 0);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string peer_name(const p2p::EndpointId& id) {
  // The first 16 hex digits, that is the first 8 bytes of the key.
  return "peer " + id.to_hex().substr(0, 16);
}

PeerBook::PeerBook(std::filesystem::path document)
    : peers_path_(beside(document, ".peers")),
      invitations_path_(beside(document, ".invitations")),
      endpoint_path_(beside(document, ".endpoint")) {}

void PeerBook::reload_peers_locked() {
  struct stat info {};
  Stamp stamp;
  if (::stat(peers_path_.c_str(), &info) == 0) {
    // Modification time in nanoseconds, size and inode; a rename over the file changes the inode
    // even when time and size match.
    stamp = {static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
             static_cast<std::uint64_t>(info.st_size), static_cast<std::uint64_t>(info.st_ino)};
  }
  // An unchanged file keeps the cached list; a missing file gives the empty stamp.
  if (stamp == peers_stamp_) return;
  peers_stamp_ = stamp;
  // Cleared before reading, so a file that cannot be read leaves no peer trusted.
  peers_.clear();
  std::string error;
  std::optional<std::string> text = read_file_text(peers_path_, error);
  if (!text) return;
  for (const std::string& line : lines_of(*text)) {
    // A line that does not read names nobody: it is skipped, not trusted.
    if (std::optional<PeerEntry> entry = parse_entry(line)) peers_.push_back(std::move(*entry));
  }
}

std::vector<PeerEntry> PeerBook::peers() {
  std::lock_guard lock(mutex_);
  reload_peers_locked();
  return peers_;
}

bool PeerBook::trusted(const p2p::EndpointId& id) {
  std::lock_guard lock(mutex_);
  reload_peers_locked();
  return std::any_of(peers_.begin(), peers_.end(),
                     [&](const PeerEntry& e) { return e.addr.id == id; });
}

bool PeerBook::write_peers_locked(const std::vector<PeerEntry>& peers, std::string& error) {
  std::string text;
  for (const PeerEntry& e : peers) text += entry_line(e) + "\n";
  if (!replace_private_file(peers_path_, text, error)) return false;
  peers_ = peers;
  peers_stamp_ = Stamp{};  // read back what is on disk next time
  return true;
}

bool PeerBook::add_peer(const PeerEntry& entry, std::string& error) {
  std::lock_guard lock(mutex_);
  reload_peers_locked();
  // Changed on a copy, so peers_ stays as it was when the write fails.
  std::vector<PeerEntry> next = peers_;
  auto it = std::find_if(next.begin(), next.end(),
                         [&](const PeerEntry& e) { return e.addr.id == entry.addr.id; });
  // A key already listed is replaced, so joining again with a new invitation keeps one line for
  // that key.
  if (it != next.end()) {
    *it = entry;
  } else {
    next.push_back(entry);
  }
  return write_peers_locked(next, error);
}

void PeerBook::invitation_accepted(const p2p::EndpointId& id) {
  std::lock_guard lock(mutex_);
  reload_peers_locked();
  std::vector<PeerEntry> next = peers_;
  bool changed = false;
  for (PeerEntry& e : next) {
    if (e.addr.id == id && e.invite) {
      e.invite.reset();
      changed = true;
    }
  }
  std::string error;
  // A failed write leaves the secret on disk; the next dial presents it again and the inviter,
  // finding the key trusted, answers Welcome.
  if (changed) write_peers_locked(next, error);
}

// A missing or unreadable file means no invitation is open; lines that do not parse are skipped.
std::vector<wire::Secret> PeerBook::read_invitations_locked() {
  std::vector<wire::Secret> out;
  std::string error;
  std::optional<std::string> text = read_file_text(invitations_path_, error);
  if (!text) return out;
  for (const std::string& line : lines_of(*text)) {
    wire::Secret s{};
    if (text_bytes::parse_hex(line, s)) out.push_back(s);
  }
  return out;
}

std::optional<wire::Secret> PeerBook::new_invitation(std::string& error) {
  std::lock_guard lock(mutex_);
  wire::Secret secret{};
  if (!random_bytes(secret)) {
    error = "no random bytes for an invitation";
    return std::nullopt;
  }
  std::string text;
  // Open secrets are rewritten with the new one appended; lines that did not parse are dropped
  // from the file here.
  for (const wire::Secret& s : read_invitations_locked()) text += text_bytes::lower_hex(s) + "\n";
  text += text_bytes::lower_hex(secret) + "\n";
  if (!replace_private_file(invitations_path_, text, error)) return std::nullopt;
  return secret;
}

bool PeerBook::use_invitation(const wire::Secret& secret) {
  std::lock_guard lock(mutex_);
  std::vector<wire::Secret> open = read_invitations_locked();
  // Compared in full, whatever matches first: no early exit on the first differing byte.
  auto same = [&](const wire::Secret& s) {
    std::uint8_t diff = 0;
    for (std::size_t i = 0; i < s.size(); ++i) diff |= static_cast<std::uint8_t>(s[i] ^ secret[i]);
    return diff == 0;
  };
  auto it = std::find_if(open.begin(), open.end(), same);
  if (it == open.end()) return false;
  open.erase(it);
  std::string text;
  for (const wire::Secret& s : open) text += text_bytes::lower_hex(s) + "\n";
  std::string error;
  // An invitation that cannot be struck off is not taken: it must not be usable twice.
  return replace_private_file(invitations_path_, text, error);
}

bool PeerBook::has_invitations() {
  std::lock_guard lock(mutex_);
  return !read_invitations_locked().empty();
}

// An existing file must hold a string key and a port up to 65535, else it is an error; a missing
// file gets a new key with port 0; an unreadable one returns its error.
std::optional<EndpointSettings> PeerBook::endpoint_settings(std::string& error) {
  std::lock_guard lock(mutex_);
  std::optional<std::string> text = read_file_text(endpoint_path_, error);
  if (text) {
    json j = json::parse(*text, nullptr, false);
    if (j.is_object() && j.contains("key") && j["key"].is_string() && j.contains("port") &&
        j["port"].is_number_unsigned() && j["port"].get<std::uint64_t>() <= 65535) {
      return EndpointSettings{j["key"].get<std::string>(),
                              static_cast<std::uint16_t>(j["port"].get<std::uint64_t>())};
    }
    error = endpoint_path_.string() + " does not hold an endpoint key and port";
    return std::nullopt;
  }
  // read_file_text leaves error empty only when the file does not exist.
  if (!error.empty()) return std::nullopt;
  p2p::Result<std::string> key = p2p::generate_secret_key_pem();
  if (!key) {
    error = key.error().display();
    return std::nullopt;
  }
  // Port 0 means none is kept: bind lets the system choose and Network::start saves the result.
  EndpointSettings made{*key, 0};
  json j = {{"key", made.key_pem}, {"port", 0}};
  if (!replace_private_file(endpoint_path_, j.dump() + "\n", error)) return std::nullopt;
  return made;
}

bool PeerBook::save_port(std::uint16_t port, std::string& error) {
  std::lock_guard lock(mutex_);
  std::optional<std::string> text = read_file_text(endpoint_path_, error);
  // A missing or unreadable file fails too, so no file without a key is ever written here.
  json j = text ? json::parse(*text, nullptr, false) : json();
  if (!j.is_object()) {
    error = endpoint_path_.string() + " does not hold an endpoint key";
    return false;
  }
  j["port"] = port;
  return replace_private_file(endpoint_path_, j.dump() + "\n", error);
}

}  // namespace vesk_sync
