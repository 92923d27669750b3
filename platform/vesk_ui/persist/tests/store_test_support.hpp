/*
 * Helpers for persistence store tests: a temporary directory that removes itself, numbered changes
 * written to and read from a crdt::Document, and raw file reading, writing and listing so tests
 * can inspect or alter stored files. write_change and read_change both go through key_of, so
 * change i lives under root key "k" followed by i.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "crdt/document.hpp"

namespace vesk_ui::persist::test {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "persist-test-XXXXXX").string();
    // mkdtemp fills the six X characters in place in the string's buffer and creates the
    // directory.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    // Passing an error code keeps remove_all from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string key_of(int i) {
  std::string key = "k";  // appended apart: g++ 12 at -O3 warns falsely on "k" + to_string(i)
  key += std::to_string(i);
  return key;
}

// The change numbered i: one root key holding i.
inline void write_change(crdt::Document& doc, int i) {
  EXPECT_TRUE(doc.put(crdt::ROOT, key_of(i), std::int64_t{i}).ok()) << i;
}

inline std::optional<std::int64_t> read_change(const crdt::Document& doc, int i) {
  auto found = doc.get(crdt::ROOT, key_of(i));
  // A missing key, a non-scalar value or a scalar of another type all read as none.
  if (!found || !found->first.scalar()) return std::nullopt;
  if (auto* value = std::get_if<std::int64_t>(&found->first.scalar()->content)) return *value;
  return std::nullopt;
}

inline std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Files of the directory whose names start with `prefix`.
inline std::vector<std::filesystem::path> files_starting(const std::filesystem::path& dir,
                                                         const std::string& prefix) {
  std::vector<std::filesystem::path> found;
  // Entries come in the iterator's unspecified order, and subdirectories are not entered.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  }
  return found;
}

}  // namespace vesk_ui::persist::test
