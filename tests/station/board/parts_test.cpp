// The device lookup the driver layer and the parts share, the table the parts register in, and
// the per-part configuration of a board.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "board/config.h"
#include "board/part.h"
#include "devices/cache.h"
#include "devices/devices.h"
#include "devices/i2c.h"
#include "parts/network.h"
#include "parts/operator.h"

namespace {

// By name and type: the same name asked with another type is no model at all.
TEST(DeviceLookup, FindsAModelOnlyByItsNameAndType) {
  dev::Devices devices;
  dev::I2cBus i2c3;
  dev::Cache cache;
  devices.add("I2C3", &i2c3);
  devices.add("CACHE", &cache);
  EXPECT_EQ(devices.find<dev::I2cBus>("I2C3"), &i2c3);
  EXPECT_EQ(&devices.get<dev::Cache>("CACHE"), &cache);
  EXPECT_EQ(devices.find<dev::Cache>("I2C3"), nullptr);
  EXPECT_EQ(devices.find<dev::I2cBus>("I2C1"), nullptr);
}

TEST(DeviceLookupDeathTest, ANameGivenTwiceOrAMissingModelStopsTheHost) {
  dev::Devices devices;
  dev::I2cBus a, b;
  devices.add("I2C1", &a);
  EXPECT_DEATH(devices.add("I2C1", &b), "two models under one name: I2C1");
  EXPECT_DEATH(devices.get<dev::I2cBus>("I2C4"), "no such model: I2C4");
}

// The driver layer's cached lookup: it follows a newly bound board, and a model added after a
// miss is found on the next call.
TEST(DeviceLookup, CachedLookupFollowsTheBoundModels) {
  dev::Lookup<dev::I2cBus> i2c3{"I2C3"};
  dev::I2cBus first_bus, second_bus, late_bus;
  dev::Devices first, second, late;
  first.add("I2C3", &first_bus);
  second.add("I2C3", &second_bus);

  dev::bind_devices(&first);
  EXPECT_EQ(i2c3.get(), &first_bus);
  dev::bind_devices(&second);
  EXPECT_EQ(i2c3.get(), &second_bus);
  dev::bind_devices(&late);
  EXPECT_EQ(i2c3.get(), nullptr);
  late.add("I2C3", &late_bus);
  EXPECT_EQ(i2c3.get(), &late_bus);
  dev::bind_devices(&first);
  EXPECT_EQ(i2c3.get(), &first_bus);
  dev::bind_devices(nullptr);
}

// The table is in build order, each part's name is its own and each set-up routine belongs to one
// part. (Two parts claiming a scenario section or an option stop the host before any test: see the
// death test below.)
TEST(PartTable, NamesAndSetUpRoutinesBelongToOnePartEach) {
  std::map<std::string, std::string> owner;  // "kind name" -> part
  auto claim = [&](const std::string& what, const sim::PartInfo& p) {
    const auto [it, fresh] = owner.emplace(what, p.name);
    EXPECT_TRUE(fresh) << what << " of " << p.name << " is also " << it->second << "'s";
  };
  int last_order = -1;
  for (const sim::PartInfo& p : sim::registered_parts()) {
    EXPECT_GE(p.order, last_order) << p.name;
    last_order = p.order;
    claim(std::string("part ") + p.name, p);
    // A routine both failable and unchecked would be refused by one check and accepted by the other.
    for (const char* r : p.fail.setup) claim(std::string("routine ") + r, p);
    for (const char* r : p.fail.setup_unchecked) claim(std::string("routine ") + r, p);
  }
}

// A part is built after the parts whose models it looks up: a strictly lower order, not a tie
// that the names happen to break the right way.
TEST(PartTable, APartComesAfterThePartsItUses) {
  std::map<std::string, int> order;
  for (const sim::PartInfo& p : sim::registered_parts()) order[p.name] = p.order;
  for (const sim::PartInfo& p : sim::registered_parts()) {
    for (const char* used : p.uses) {
      ASSERT_TRUE(order.count(used)) << p.name << " uses " << used << ", which is no part";
      EXPECT_LT(order[used], p.order) << p.name << " uses " << used;
    }
  }
}

TEST(PartTableDeathTest, TwoPartsReadingOneSectionOrAddingOneOptionStopTheHost) {
  EXPECT_DEATH(sim::PartRegistrar({"copy", 900, {{"lan", nullptr}}, nullptr}),
               "parts 'network' and 'copy' both read the scenario section 'lan'");
  EXPECT_DEATH(sim::PartRegistrar({.name = "copy",
                                   .order = 900,
                                   .sections = {},
                                   .build = nullptr,
                                   .command = {.options = {{"--net", "", 0}}}}),
               "parts 'network' and 'copy' both add the command-line option '--net'");
}

// A part's configuration starts at its defaults, keeps what was set, and travels with a copy of
// the board's configuration.
TEST(BoardConfig, EachPartKeepsItsOwnConfiguration) {
  sim::BoardConfig config;
  EXPECT_EQ(config.get<sim::OperatorPart::Config>().presses.size(), 4u);  // the bench's presses
  config.get<sim::NetworkPart::Config>().ping_target = "10.0.0.9";
  config.get<sim::OperatorPart::Config>().presses.clear();
  const sim::BoardConfig copy = config;
  config.get<sim::NetworkPart::Config>().ping_target = "10.0.0.10";
  sim::BoardConfig again = copy;
  EXPECT_EQ(again.get<sim::NetworkPart::Config>().ping_target, "10.0.0.9");
  EXPECT_TRUE(again.get<sim::OperatorPart::Config>().presses.empty());
}

}  // namespace
