#pragma once
// Where attachments come from, and what kind of file a name says it is.

#include <filesystem>
#include <string_view>

namespace chat::media {

inline constexpr const char* kAttachDirVariable = "VESK_CHAT_ATTACH_DIR";
inline constexpr const char* kDefaultAttachDir = "/var/workspace";

// The directory the attachment picker lists: the variable's value whenever it is set (even
// empty), else the default. Read anew on each call.
std::filesystem::path attachment_dir();

// By the text after the last "." of the name, ignoring ASCII case; a name without "." is neither.
bool is_image_name(std::string_view name);
bool is_video_name(std::string_view name);

}  // namespace chat::media
