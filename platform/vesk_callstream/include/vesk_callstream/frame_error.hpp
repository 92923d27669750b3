#pragma once
// What went wrong with one picture or one encoded unit, as a text a person can read.

#include <string>
#include <utility>
#include <variant>

namespace vesk_callstream {

class FrameError {
 public:
  explicit FrameError(std::string text) : text_(std::move(text)) {}
  // Shown to the user after "Screen sharing stopped: ".
  const std::string& text() const { return text_; }
  bool operator==(const FrameError&) const = default;

 private:
  std::string text_;
};

// A value or the error that kept it from being made.
template <class T>
class Result {
 public:
  Result(T value) : content_(std::move(value)) {}           // NOLINT: implicit on purpose
  Result(FrameError error) : content_(std::move(error)) {}  // NOLINT
  bool ok() const { return content_.index() == 0; }
  T& value() { return std::get<0>(content_); }
  const T& value() const { return std::get<0>(content_); }
  const FrameError& error() const { return std::get<1>(content_); }

 private:
  std::variant<T, FrameError> content_;
};

}  // namespace vesk_callstream
