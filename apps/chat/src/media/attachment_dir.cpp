/*
 * Resolves the attachment directory from the environment on each call, and classifies file names
 * as image or video by the text after their last dot, matched against fixed lists.
 */
#include "media/attachment_dir.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace chat::media {
namespace {

constexpr std::array<std::string_view, 6> kImageExtensions = {"png",  "jpg", "jpeg",
                                                              "webp", "gif", "bmp"};
constexpr std::array<std::string_view, 7> kVideoExtensions = {"mp4", "webm", "mov", "mkv",
                                                              "m4v", "avi",  "ogv"};

// Only the first argument is lower-cased, so the lists must stay lowercase: "PNG" matches "png",
// but a list entry "PNG" would match nothing.
bool ascii_iequal(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == y; });
}

template <std::size_t N>
bool has_extension(std::string_view name, const std::array<std::string_view, N>& extensions) {
  // The last dot wins: "clip.tar.MP4" gives "MP4", and a trailing dot gives an empty extension,
  // which matches no entry.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = name.substr(dot + 1);
  return std::any_of(extensions.begin(), extensions.end(),
                     [&](std::string_view known) { return ascii_iequal(extension, known); });
}

}  // namespace

std::filesystem::path attachment_dir() {
  const char* value = std::getenv(kAttachDirVariable);
  return value != nullptr ? std::filesystem::path(value) : std::filesystem::path(kDefaultAttachDir);
}

bool is_image_name(std::string_view name) {
  return has_extension(name, kImageExtensions);
}

bool is_video_name(std::string_view name) {
  return has_extension(name, kVideoExtensions);
}

}  // namespace chat::media
