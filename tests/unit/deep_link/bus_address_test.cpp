// The session-bus name and object of the single-instance plug-in.
#include <gtest/gtest.h>

#include "single_instance/bus_address.hpp"

namespace weft::plugins::single_instance {
namespace {

TEST(BusAddress, FormedFromTheIdentifier) {
  auto address = bus_address("com.brenox.app");
  ASSERT_TRUE(address);
  EXPECT_EQ(address->name, "com.brenox.app.SingleInstance");
  EXPECT_EQ(address->path, "/com/brenox/app/SingleInstance");
  address = bus_address("org.my-company.app_2");
  ASSERT_TRUE(address);
  EXPECT_EQ(address->path, "/org/my_company/app_2/SingleInstance");
}

TEST(BusAddress, IdentifiersThatMakeNoBusName) {
  for (const char* identifier : {"", "com..app", "com.1app", "com.app!", ":1.2", "com/app"})
    EXPECT_FALSE(bus_address(identifier)) << identifier;
}

}  // namespace
}  // namespace weft::plugins::single_instance
