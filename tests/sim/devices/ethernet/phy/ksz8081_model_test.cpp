// The PHY model on its own: register file, latching link bit, negotiation timing, resets,
// partner and cable.
#include <gtest/gtest.h>

#include <ostream>

#include "ksz8081.h"

namespace {

using dev::Duplex;
using dev::Ksz8081;
using dev::Ksz8081Config;
using dev::LinkPartner;
using dev::Nanos;
using dev::Speed;

constexpr Nanos kMs = 1'000'000;
constexpr Nanos kAn = 1500 * kMs;
constexpr unsigned kAddr = 1;

enum : unsigned { BMCR = 0, BMSR = 1, ID1 = 2, ID2 = 3, ANAR = 4, ANLPAR = 5, ANER = 6, ICSR = 0x1B, PHYCR1 = 0x1E };
constexpr std::uint16_t kLink = 0x0004;
constexpr std::uint16_t kAnDone = 0x0020;

Ksz8081Config config(LinkPartner partner = {}, bool plugged = true) {
  Ksz8081Config c;
  c.address = kAddr;
  c.autoNegotiationTime = kAn;
  c.forcedLinkTime = 100 * kMs;
  c.partner = partner;
  c.cablePlugged = plugged;
  return c;
}

// The link bit as the first and the second of two back-to-back status reads show it.
std::pair<bool, bool> linkReadTwice(Ksz8081& phy, Nanos now) {
  bool first = phy.read(kAddr, BMSR, now) & kLink;
  bool second = phy.read(kAddr, BMSR, now) & kLink;
  return {first, second};
}

TEST(Ksz8081Model, DefaultsAndIdentity) {
  Ksz8081 phy(config({}, false));
  EXPECT_EQ(phy.read(kAddr, BMCR, 0), 0x3100);
  EXPECT_EQ(phy.read(kAddr, BMSR, 0), 0x7849);
  EXPECT_EQ(phy.read(kAddr, ID1, 0), 0x0022);
  EXPECT_EQ(phy.read(kAddr, ID2, 0), 0x1560);
  EXPECT_EQ(phy.read(kAddr, ANAR, 0), 0x01E1);
  EXPECT_EQ(phy.read(kAddr, ANLPAR, 0), 0);
  EXPECT_EQ(phy.read(kAddr, PHYCR1, 0) & 0x7, 0);
  // Address straps mirrored in the strap status register.
  EXPECT_EQ(phy.read(kAddr, 0x17, 0) >> 13, kAddr);
  EXPECT_EQ(phy.read(kAddr, 0x0C, 0), 0) << "unimplemented register";
}

TEST(Ksz8081Model, OnlyItsOwnAddressAnswers) {
  Ksz8081 phy(config());
  for (unsigned addr : {0u, 2u, 31u, 32u}) {
    EXPECT_EQ(phy.read(addr, ID1, 0), 0xFFFF) << addr;
    phy.write(addr, BMCR, 0x0000, 0);  // would force 10 half duplex if it were taken
  }
  EXPECT_EQ(phy.read(kAddr, BMCR, 0), 0x3100);
  EXPECT_EQ(phy.read(kAddr, 32, 0), 0xFFFF) << "register address beyond the frame's 5 bits";
  Ksz8081Config bad = config();
  bad.address = 32;
  EXPECT_THROW(Ksz8081{bad}, std::invalid_argument);
}

struct NegotiationCase {
  const char* name;
  friend void PrintTo(const NegotiationCase& c, std::ostream* os) { *os << c.name; }
  LinkPartner partner;
  Speed speed;
  Duplex duplex;
  std::uint16_t opMode;
  std::uint16_t partnerAbility;
};

class Negotiation : public testing::TestWithParam<NegotiationCase> {};

TEST_P(Negotiation, SettlesAfterTheConfiguredTime) {
  const auto& c = GetParam();
  Ksz8081 phy(config(c.partner));
  // Still negotiating one nanosecond before: no link, not complete, no mode.
  EXPECT_FALSE(phy.link(kAn - 1).up);
  EXPECT_EQ(phy.read(kAddr, BMSR, kAn - 1) & (kLink | kAnDone), 0);
  EXPECT_EQ(phy.read(kAddr, PHYCR1, kAn - 1) & 0x107, 0);
  ASSERT_EQ(phy.nextChange(), kAn);

  auto link = phy.link(kAn);
  EXPECT_TRUE(link.up);
  EXPECT_EQ(link.speed, c.speed);
  EXPECT_EQ(link.duplex, c.duplex);
  EXPECT_EQ(phy.read(kAddr, PHYCR1, kAn) & 0x107, 0x100 | c.opMode);
  EXPECT_EQ(phy.read(kAddr, ANLPAR, kAn), c.partnerAbility);
  EXPECT_TRUE(phy.read(kAddr, BMSR, kAn) & kAnDone);
  EXPECT_FALSE(phy.nextChange().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Partners, Negotiation,
    testing::Values(
        NegotiationCase{"100full", {Speed::Mbit100, Duplex::Full, true}, Speed::Mbit100, Duplex::Full, 6, 0x4101},
        NegotiationCase{"100half", {Speed::Mbit100, Duplex::Half, true}, Speed::Mbit100, Duplex::Half, 2, 0x4081},
        NegotiationCase{"10full", {Speed::Mbit10, Duplex::Full, true}, Speed::Mbit10, Duplex::Full, 5, 0x4041},
        NegotiationCase{"10half", {Speed::Mbit10, Duplex::Half, true}, Speed::Mbit10, Duplex::Half, 1, 0x4021},
        // A partner fixed at 100 full duplex is detected in parallel: 100, half duplex.
        NegotiationCase{"fixed100full", {Speed::Mbit100, Duplex::Full, false}, Speed::Mbit100, Duplex::Half, 2, 0x0081},
        NegotiationCase{"fixed10full", {Speed::Mbit10, Duplex::Full, false}, Speed::Mbit10, Duplex::Half, 1, 0x0021}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Ksz8081Model, LinkBitLatchesLowUntilRead) {
  Ksz8081 phy(config());
  // At power-on the link was down: the first read after it came up still says down.
  EXPECT_EQ(linkReadTwice(phy, kAn), std::make_pair(false, true));
  EXPECT_EQ(linkReadTwice(phy, kAn), std::make_pair(true, true));

  // The cable is pulled and plugged again, and negotiation finishes, between two polls.
  phy.pullCable(2 * kAn);
  phy.plugCable(2 * kAn + kMs);
  const Nanos back = 2 * kAn + kMs + kAn;
  EXPECT_TRUE(phy.link(back).up);
  EXPECT_EQ(linkReadTwice(phy, back), std::make_pair(false, true)) << "the loss is reported once";

  // Pulled and still out: both reads say down.
  phy.pullCable(back + kMs);
  EXPECT_EQ(linkReadTwice(phy, back + 2 * kMs), std::make_pair(false, false));
}

TEST(Ksz8081Model, CablePulledThenPlugged) {
  Ksz8081 phy(config({Speed::Mbit10, Duplex::Full, true}, false));
  EXPECT_FALSE(phy.link(10 * kAn).up) << "no cable, no link";
  EXPECT_FALSE(phy.nextChange().has_value());
  EXPECT_EQ(phy.read(kAddr, PHYCR1, 10 * kAn) & 0x10, 0) << "no energy on the line";

  const Nanos plug = 10 * kAn;
  phy.plugCable(plug);
  EXPECT_FALSE(phy.link(plug + kAn - 1).up);
  EXPECT_TRUE(phy.link(plug + kAn).up);

  phy.pullCable(plug + kAn + kMs);
  EXPECT_FALSE(phy.link(plug + kAn + kMs).up);
  EXPECT_EQ(phy.read(kAddr, BMSR, plug + 3 * kAn) & kAnDone, 0);
  EXPECT_EQ(phy.read(kAddr, ANLPAR, plug + 3 * kAn), 0);
}

TEST(Ksz8081Model, SoftResetRestoresDefaultsAndRenegotiates) {
  Ksz8081 phy(config());
  phy.write(kAddr, ANAR, 0x0061, 0);  // 10 Mbit/s only
  phy.write(kAddr, 0x1F, 0x1234, 0);
  EXPECT_EQ(phy.link(kAn).up, false) << "the partner offers only 100 full duplex";

  const Nanos t = 2 * kAn;
  phy.write(kAddr, BMCR, 0x8000, t);
  EXPECT_EQ(phy.read(kAddr, BMCR, t), 0x3100) << "reset bit clears itself";
  EXPECT_EQ(phy.read(kAddr, ANAR, t), 0x01E1);
  EXPECT_EQ(phy.read(kAddr, 0x1F, t), 0x8000);
  EXPECT_FALSE(phy.link(t + kAn - 1).up);
  EXPECT_TRUE(phy.link(t + kAn).up);
}

TEST(Ksz8081Model, RestartAndEnableOfNegotiation) {
  Ksz8081 phy(config());
  ASSERT_TRUE(phy.link(kAn).up);
  // Setting the enable bit that is already set restarts nothing.
  phy.write(kAddr, BMCR, 0x3100, kAn + kMs);
  EXPECT_TRUE(phy.link(kAn + kMs).up);
  // The restart bit drops the link for a new negotiation and reads back clear.
  const Nanos t = 2 * kAn;
  phy.write(kAddr, BMCR, 0x3300, t);
  EXPECT_EQ(phy.read(kAddr, BMCR, t), 0x3100);
  EXPECT_FALSE(phy.link(t).up);
  EXPECT_TRUE(phy.link(t + kAn).up);
}

TEST(Ksz8081Model, AdvertisementLimitsTheOutcome) {
  // The partner offers 100 full duplex only; we advertise 10 Mbit/s only: no common mode.
  Ksz8081 phy(config());
  phy.write(kAddr, ANAR, 0x0061, 0);
  phy.write(kAddr, BMCR, 0x1200, 0);
  EXPECT_FALSE(phy.link(kAn).up);
  EXPECT_EQ(phy.read(kAddr, BMSR, kAn) & kAnDone, 0);
  EXPECT_EQ(phy.read(kAddr, ANLPAR, kAn), 0x4101) << "the partner's page was received";
  EXPECT_EQ(phy.read(kAddr, ANER, kAn) & 0x3, 0x3);
  EXPECT_EQ(phy.read(kAddr, ANER, kAn) & 0x2, 0) << "page-received clears when read";
}

TEST(Ksz8081Model, ForcedMode) {
  Ksz8081 phy(config({Speed::Mbit100, Duplex::Full, false}));
  // Forced 100 half duplex: the link forms after the forced-link time.
  phy.write(kAddr, BMCR, 0x2000, 0);
  EXPECT_FALSE(phy.link(100 * kMs - 1).up);
  auto l = phy.link(100 * kMs);
  EXPECT_TRUE(l.up);
  EXPECT_EQ(l.speed, Speed::Mbit100);
  EXPECT_EQ(l.duplex, Duplex::Half);
  EXPECT_EQ(phy.read(kAddr, PHYCR1, 100 * kMs) & 7, 2);
  EXPECT_EQ(phy.read(kAddr, BMSR, 100 * kMs) & kAnDone, 0) << "no negotiation in forced mode";
  // Forced 10 Mbit/s against a 100 Mbit/s partner: no link.
  phy.write(kAddr, BMCR, 0x0100, kAn);
  EXPECT_FALSE(phy.link(10 * kAn).up);
}

TEST(Ksz8081Model, PowerDownAndResetPin) {
  Ksz8081 phy(config());
  ASSERT_TRUE(phy.link(kAn).up);
  phy.write(kAddr, BMCR, 0x3900, kAn);  // power down
  EXPECT_FALSE(phy.link(kAn).up);
  EXPECT_TRUE(phy.poweredDown());
  EXPECT_EQ(phy.read(kAddr, ID1, kAn), 0x0022) << "management still answers";
  phy.write(kAddr, BMCR, 0x3100, 2 * kAn);
  EXPECT_FALSE(phy.link(3 * kAn - 1).up);
  EXPECT_TRUE(phy.link(3 * kAn).up);

  // Reset line low: the chip leaves the bus undriven and drops the link.
  phy.write(kAddr, ANAR, 0x0061, 3 * kAn);
  phy.setResetPin(false, 4 * kAn);
  EXPECT_EQ(phy.read(kAddr, ID1, 4 * kAn), 0xFFFF);
  EXPECT_FALSE(phy.link(5 * kAn).up);
  phy.setResetPin(true, 5 * kAn);
  EXPECT_EQ(phy.read(kAddr, ANAR, 5 * kAn), 0x01E1);
  EXPECT_FALSE(phy.link(6 * kAn - 1).up);
  EXPECT_TRUE(phy.link(6 * kAn).up);
}

TEST(Ksz8081Model, PartnerChangeRenegotiates) {
  Ksz8081 phy(config());
  ASSERT_EQ(phy.link(kAn).speed, Speed::Mbit100);
  phy.setPartner({Speed::Mbit10, Duplex::Half, true}, 2 * kAn);
  EXPECT_FALSE(phy.link(2 * kAn).up);
  auto l = phy.link(3 * kAn);
  EXPECT_TRUE(l.up);
  EXPECT_EQ(l.speed, Speed::Mbit10);
  EXPECT_EQ(l.duplex, Duplex::Half);
}

TEST(Ksz8081Model, InterruptEventsClearOnRead) {
  Ksz8081 phy(config());
  phy.write(kAddr, ICSR, 0x0500, 0);  // enable link-up and link-down
  EXPECT_FALSE(phy.interruptActive(kAn - 1));
  EXPECT_TRUE(phy.interruptActive(kAn));
  EXPECT_EQ(phy.read(kAddr, ICSR, kAn), 0x0500 | 0x01 | 0x20);
  EXPECT_FALSE(phy.interruptActive(kAn));
  EXPECT_EQ(phy.read(kAddr, ICSR, kAn), 0x0500);
  phy.pullCable(2 * kAn);
  EXPECT_TRUE(phy.interruptActive(2 * kAn));
  EXPECT_EQ(phy.read(kAddr, ICSR, 2 * kAn) & 0xFF, 0x04);
}

TEST(Ksz8081Model, ClockFunctionAndMonotonicTime) {
  Nanos now = 0;
  Ksz8081Config c = config();
  c.clock = [&now] { return now; };
  Ksz8081 phy(c);
  EXPECT_EQ(phy.read(kAddr, BMSR) & kLink, 0);
  now = kAn;
  phy.read(kAddr, BMSR);
  EXPECT_TRUE(phy.read(kAddr, BMSR) & kLink);
  // A caller behind in time is taken to be at the latest time seen: the link stays.
  EXPECT_TRUE(phy.read(kAddr, BMSR, 0) & kLink);

  Ksz8081 noClock(config());
  EXPECT_THROW(noClock.read(kAddr, BMSR), std::logic_error);
}

}  // namespace
