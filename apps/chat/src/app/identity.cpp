/*
 * Works out the local user's id, display name, initials and avatar colour. The platform identity
 * is tried first, then an id stored in the chat data directory (written on first use), and last an
 * id hashed from the user and host names. Without a platform name, the name comes from USER or
 * USERNAME, split on separators and capitalized. Text that is not valid UTF-8 in any source counts
 * as absent.
 */
#include "app/identity.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include <posix_fd/file_writes.hpp>
#include <text_bytes/utf8.hpp>

#include "actions/text_trim.hpp"
#include "app/data_dir.hpp"
#include "common/random_id.hpp"
#include "vesk_ui/avatar.hpp"
#include "vesk_ui/fnv.hpp"

namespace chat::app {
namespace {

using vesk_ui::fnv1a64;

std::string hex64(std::uint64_t value) {
  std::array<std::uint8_t, 8> big_endian{};
  // The array is filled from the back, so the highest byte comes first and the hex reads as the
  // number does.
  for (int i = 7; i >= 0; --i) {
    big_endian[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xff);
    value >>= 8;
  }
  return lower_hex(big_endian);
}

// Unset and not-UTF-8 variables are both absent: a name we cannot show is no name.
std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !text_bytes::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// The first code point in its full upper-case mapping (which may be several characters), the rest
// unchanged.
std::string upper_first(std::string_view piece) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(piece.data());
  const auto length = static_cast<std::int32_t>(piece.size());
  std::int32_t after_first = 0;
  UChar32 first;
  // U8_NEXT reads the first code point and moves after_first past it; display_name_from never
  // passes an empty piece.
  U8_NEXT(s, after_first, length, first);

  std::array<UChar, 2> source{};
  std::int32_t source_length = 0;
  // One code point needs at most two UTF-16 units.
  U16_APPEND_UNSAFE(source.data(), source_length, first);
  std::array<UChar, 16> upper{};
  UErrorCode status = U_ZERO_ERROR;
  // The root locale: the language-neutral mapping, whatever the user's locale.
  const std::int32_t upper_length =
      u_strToUpper(upper.data(), static_cast<std::int32_t>(upper.size()), source.data(),
                   source_length, "", &status);
  if (U_FAILURE(status)) return std::string(piece);

  std::array<char, 64> utf8{};
  std::int32_t utf8_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(utf8.data(), static_cast<std::int32_t>(utf8.size()), &utf8_length, upper.data(),
              upper_length, &status);
  if (U_FAILURE(status)) return std::string(piece);
  return std::string(utf8.data(), static_cast<std::size_t>(utf8_length)) +
         std::string(piece.substr(static_cast<std::size_t>(after_first)));
}

std::string display_name_from(std::string_view raw) {
  const std::string trimmed(actions::trim_white_space(raw));
  std::string joined;
  std::size_t start = 0;
  // Splits on dots, underscores, hyphens and spaces, drops empty runs, capitalizes each part and
  // joins the parts with single spaces, so "ann_b-c" becomes "Ann B C". The <= lets a final run
  // ending at the string's end be read.
  while (start <= trimmed.size()) {
    std::size_t stop = trimmed.find_first_of("._- ", start);
    if (stop == std::string::npos) stop = trimmed.size();
    if (stop > start) {
      if (!joined.empty()) joined.push_back(' ');
      joined += upper_first(std::string_view(trimmed).substr(start, stop - start));
    }
    start = stop + 1;
  }
  // A name made only of separators or white space becomes "You".
  return joined.empty() ? std::string("You") : joined;
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A read error or text that is not valid UTF-8 counts as no file.
  if (in.bad() || !text_bytes::is_valid_utf8(content)) return std::nullopt;
  return content;
}

// Temporary file, fsync, rename: a crash leaves either the old file or the whole id, never a torn
// one that would give the user another identity on the next start.
bool write_file_atomically(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::path temp = path;
  // The process id in the temporary name keeps two running processes from writing the same
  // temporary file.
  temp += ".tmp-" + std::to_string(::getpid());
  return posix_fd::replace_file(temp, path, content, {.mode = 0644}).error == 0;
}

std::optional<std::string> stored_peer_id(const std::filesystem::path& dir) {
  const std::filesystem::path file = dir / "peer-id";
  if (auto content = read_text_file(file)) {
    std::string id(actions::trim_white_space(*content));
    // An empty or white-space-only file is replaced with a new random id.
    if (!id.empty()) return id;
  }
  std::string id = new_prefixed_id("u_");
  std::error_code error;
  // A directory that cannot be created, or a write that fails, gives nullopt, so the caller
  // derives an id rather than using one that would not persist.
  if (!dir.empty()) std::filesystem::create_directories(dir, error);
  if (error || !write_file_atomically(file, id)) return std::nullopt;
  return id;
}

std::string derived_id(const IdentitySources& sources) {
  // USER wins over USERNAME, and a non-empty HOSTNAME wins over the hostname file.
  std::string user = env_text("USER").value_or(env_text("USERNAME").value_or(""));
  std::string host;
  if (auto from_env = env_text("HOSTNAME"); from_env && !from_env->empty()) {
    host = *from_env;
  } else if (auto from_file = read_text_file(sources.hostname_file)) {
    host = actions::trim_white_space(*from_file);
  }
  const std::string seed = user + "@" + host;
  // With neither a user nor a host, the seed is just "@". A random id is used then, instead of a
  // hash that every such machine would share.
  if (seed == "@") return new_prefixed_id("u_");
  // The same user and host always give the same id: "u_" plus the 16 hex digits of the 64-bit
  // FNV-1a hash.
  return "u_" + hex64(fnv1a64(seed));
}

LocalPerson person_with_id(std::string id) {
  LocalPerson person;
  person.name = local_display_name();
  person.initials = initials_of(person.name);
  person.color_idx = color_index(id);
  person.id = std::move(id);
  return person;
}

}  // namespace

std::string local_display_name() {
  std::optional<std::string> raw = env_text("USER");
  if (!raw) raw = env_text("USERNAME");
  if (!raw) return "You";
  return display_name_from(*raw);
}

std::string initials_of(std::string_view name) {
  std::string initials = vesk_ui::Avatar::initials_for_name(name);
  return initials.empty() ? std::string("Y") : initials;
}

std::uint64_t color_index(std::span<const std::uint8_t> bytes) {
  return color_index(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::uint64_t color_index(std::string_view bytes) {
  // Eight avatar colours; the same bytes always give the same index.
  return fnv1a64(bytes) % 8;
}

LocalPerson load_local_identity() {
  return load_local_identity(IdentitySources{});
}

LocalPerson load_local_identity(const IdentitySources& sources) {
  const runtime_identity::LoadResult platform = sources.platform();
  // A load error or an empty result both fall through to the stored id.
  if (const auto* found = std::get_if<std::optional<runtime_identity::Identity>>(&platform);
      found != nullptr && found->has_value()) {
    const runtime_identity::Identity& identity = **found;
    LocalPerson person;
    // The id is the hex of the key's first 8 bytes, while the colour hashes the whole key.
    person.id = "u_" + lower_hex(std::span<const std::uint8_t>(identity.key).first(8));
    person.name = actions::trim_white_space(
        text_bytes::is_valid_utf8(identity.name) ? identity.name : std::string());
    if (person.name.empty()) person.name = local_display_name();
    person.initials = initials_of(person.name);
    person.color_idx = color_index(identity.key);
    return person;
  }
  if (auto dir = chat_data_dir()) {
    if (auto id = stored_peer_id(*dir)) return person_with_id(std::move(*id));
  }
  return person_with_id(derived_id(sources));
}

}  // namespace chat::app
