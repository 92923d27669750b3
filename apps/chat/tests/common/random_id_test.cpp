#include "common/random_id.hpp"

#include <gtest/gtest.h>

#include <array>
#include <regex>

namespace chat {
namespace {

TEST(RandomId, BytesAreWrittenHighNibbleFirst) {
  const std::array<std::uint8_t, 4> bytes = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(lower_hex(bytes), "000fa5ff");
  EXPECT_EQ(lower_hex({}), "");
}

TEST(RandomId, AVersionFourUuidAfterThePrefixAndNoTwoAlike) {
  // Version nibble 4 and the variant bits 10 in the hexadecimal digits 13 and 17.
  const std::regex shape("c_[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");
  const std::string first = new_prefixed_id("c_");
  EXPECT_TRUE(std::regex_match(first, shape)) << first;
  EXPECT_NE(new_prefixed_id("c_"), first);
}

}  // namespace
}  // namespace chat
