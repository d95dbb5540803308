// The board's PHY driver over the PHY model, through bus functions that can also fail reads
// or force register values, as a real management bus and a misbehaving chip would.
#include <gtest/gtest.h>

#include <ostream>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "ksz8081.h"
#include "ksz8081rnb.h"

namespace {

using dev::Duplex;
using dev::Ksz8081;
using dev::Ksz8081Config;
using dev::LinkPartner;
using dev::Nanos;
using dev::Speed;

constexpr Nanos kMs = 1'000'000;
constexpr Nanos kAn = 1500 * kMs;

struct Access {
  bool write;
  uint32_t addr;
  uint32_t reg;
  uint32_t value;
};

// A management bus with any number of PHY models on it. Undriven lines read as ones, so with
// several devices the result is the AND of what each drives.
struct Bus {
  // Held by pointer so that the reference add() returns stays valid when another device is added.
  std::vector<std::unique_ptr<Ksz8081>> devices;
  // Simulated time in nanoseconds, handed to the models with each access. It moves only when a
  // test sets it.
  Nanos now = 0;
  std::set<uint32_t> failingAddrs;       // reads at these addresses fail
  int failReadNumber = -1;               // this read (counted from 0) fails
  bool failWrites = false;
  std::map<uint32_t, uint32_t> forced;   // register -> value read instead of the chip's
  std::vector<Access> log;
  int reads = 0;
  int initCalls = 0;

  Ksz8081& add(uint8_t addr, LinkPartner partner = {}, bool plugged = true) {
    Ksz8081Config c;
    c.address = addr;
    c.autoNegotiationTime = kAn;
    c.partner = partner;
    c.cablePlugged = plugged;
    devices.push_back(std::make_unique<Ksz8081>(c));
    return *devices.back();
  }

  // Counts and logs the read before deciding whether it fails, so tests can see failed attempts as
  // well. On failure val is left untouched and no model is accessed; otherwise the models' values
  // are ANDed together and a forced value, if there is one, replaces the result.
  int32_t read(uint32_t addr, uint32_t reg, uint32_t* val) {
    const int n = reads++;
    log.push_back({false, addr, reg, 0});
    if (n == failReadNumber || failingAddrs.count(addr)) return -1;
    // With no device on the bus this stays all ones, which is what an address scan of an empty bus
    // sees.
    uint32_t v = 0xFFFF;
    for (auto& d : devices) v &= d->read(addr, reg, now);
    // The models have been read by now, so clear-on-read bits change in them even when the value
    // is replaced. A forced register applies at every address.
    if (auto it = forced.find(reg); it != forced.end()) v = it->second;
    *val = v;
    log.back().value = v;
    return 0;
  }

  int32_t write(uint32_t addr, uint32_t reg, uint32_t val) {
    log.push_back({true, addr, reg, val});
    if (failWrites) return -1;
    for (auto& d : devices) d->write(addr, reg, static_cast<uint16_t>(val), now);
    return 0;
  }

  std::vector<Access> readsOf(uint32_t reg) const {
    std::vector<Access> out;
    for (const auto& a : log)
      if (!a.write && a.reg == reg) out.push_back(a);
    return out;
  }
};

// The driver's bus functions take no context: they reach the bus of the running test.
Bus* gBus = nullptr;

// gBus must point to a bus whenever the driver calls this or the read, write and tick functions;
// merely registering them needs none.
int32_t busInit() {
  ++gBus->initCalls;
  return 0;
}
int32_t busDeInit() { return 0; }
int32_t busRead(uint32_t addr, uint32_t reg, uint32_t* val) { return gBus->read(addr, reg, val); }
int32_t busWrite(uint32_t addr, uint32_t reg, uint32_t val) { return gBus->write(addr, reg, val); }
int32_t busTick() { return static_cast<int32_t>(gBus->now / kMs); }

// Gives each test an empty bus and a registered but uninitialised driver object. Tests add their
// PHYs first and then call KSZ8081RNB_Init, because that call scans the bus for them.
class PhyDriver : public testing::Test {
 protected:
  void SetUp() override {
    gBus = &bus;
    KSZ8081RNB_IOCtx_t io = {busInit, busDeInit, busWrite, busRead, busTick};
    ASSERT_EQ(KSZ8081RNB_RegisterBusIO(&obj, &io), KSZ8081RNB_STATUS_OK);
  }
  void TearDown() override { gBus = nullptr; }

  // Init, then the bus log starts afresh for what follows.
  int32_t initAndClearLog() {
    int32_t st = KSZ8081RNB_Init(&obj);
    bus.log.clear();
    // Clearing this as well makes failReadNumber count from the next driver call. initCalls keeps
    // its value, which lets a test prove that a second init did not run.
    bus.reads = 0;
    return st;
  }

  Bus bus;
  KSZ8081RNB_Object_t obj = {};
};

// ---- Registration -------------------------------------------------------------------------

TEST(PhyDriverRegister, RefusesIncompleteContexts) {
  // gBus is null in this test, so registration must store the functions without calling them.
  KSZ8081RNB_IOCtx_t full = {busInit, busDeInit, busWrite, busRead, busTick};
  struct Case {
    const char* name;
    KSZ8081RNB_IOCtx_t io;
    int32_t expected;
  } cases[] = {
      {"complete", full, KSZ8081RNB_STATUS_OK},
      {"without Init and DeInit", {nullptr, nullptr, busWrite, busRead, busTick}, KSZ8081RNB_STATUS_OK},
      {"without ReadReg", {busInit, busDeInit, busWrite, nullptr, busTick}, KSZ8081RNB_STATUS_ERROR},
      {"without WriteReg", {busInit, busDeInit, nullptr, busRead, busTick}, KSZ8081RNB_STATUS_ERROR},
      {"without GetTick", {busInit, busDeInit, busWrite, busRead, nullptr}, KSZ8081RNB_STATUS_ERROR},
  };
  for (auto& c : cases) {
    KSZ8081RNB_Object_t obj = {};
    EXPECT_EQ(KSZ8081RNB_RegisterBusIO(&obj, &c.io), c.expected) << c.name;
    if (c.expected == KSZ8081RNB_STATUS_OK) {
      EXPECT_EQ(obj.IO.Init, c.io.Init) << c.name;
      EXPECT_EQ(obj.IO.ReadReg, busRead) << c.name;
      EXPECT_EQ(obj.IO.WriteReg, busWrite) << c.name;
      EXPECT_EQ(obj.IO.GetTick, busTick) << c.name;
    } else {
      EXPECT_EQ(obj.IO.ReadReg, nullptr) << c.name << ": nothing copied";
      EXPECT_EQ(obj.IO.Init, nullptr) << c.name << ": nothing copied";
    }
  }
  EXPECT_EQ(KSZ8081RNB_RegisterBusIO(nullptr, &full), KSZ8081RNB_STATUS_ERROR);
}

// ---- Finding the PHY ----------------------------------------------------------------------

struct ScanCase {
  const char* name;
  friend void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }
  std::vector<uint8_t> phys;      // PHY models on the bus
  std::set<uint32_t> failing;     // addresses whose reads fail
  int32_t status;
  uint32_t devAddr;
  // The scan goes up from address 0 and stops at the first match, so a PHY at 7 costs 8 reads and
  // a scan without a match costs 32.
  int idReads;                    // identifier reads of the scan
};

class PhyScan : public PhyDriver, public testing::WithParamInterface<ScanCase> {};

TEST_P(PhyScan, FindsTheFirstAddressWithTheIdentifier) {
  const auto& c = GetParam();
  for (auto a : c.phys) bus.add(a);
  bus.failingAddrs = c.failing;

  EXPECT_EQ(KSZ8081RNB_Init(&obj), c.status);
  EXPECT_EQ(obj.DevAddr, c.devAddr);
  EXPECT_EQ(obj.Is_Initialized, c.status == KSZ8081RNB_STATUS_OK ? 1u : 0u);
  EXPECT_EQ(bus.initCalls, 1);
  EXPECT_EQ(static_cast<int>(bus.readsOf(KSZ8081RNB_REG_PHYIDR1).size()), c.idReads);

  // Auto-negotiation is enabled afterwards in every case, at the address the scan left.
  size_t i = 0;
  while (i < bus.log.size() && bus.log[i].reg != KSZ8081RNB_REG_BMCR) ++i;
  ASSERT_LT(i, bus.log.size()) << "no control register access";
  EXPECT_FALSE(bus.log[i].write);
  EXPECT_EQ(bus.log[i].addr, c.devAddr);
  // OnlyThePhyFails takes the other branch: address 9 fails, but the scan ends at 32, whose read
  // returns 0xFFFF, so a write still follows.
  if (c.failing.count(c.devAddr)) {
    EXPECT_EQ(i + 1, bus.log.size()) << "no write after the failed read";
  } else {
    // Exactly one read and one write: the enable bit is ORed into the value read, which keeps the
    // other bits.
    ASSERT_EQ(i + 2, bus.log.size());
    const Access& wr = bus.log[i + 1];
    EXPECT_TRUE(wr.write);
    EXPECT_EQ(wr.addr, c.devAddr);
    EXPECT_EQ(wr.reg, KSZ8081RNB_REG_BMCR);
    EXPECT_EQ(wr.value, bus.log[i].value | KSZ8081RNB_BMCR_ANEG_EN);
  }
  if (c.status == KSZ8081RNB_STATUS_OK) {
    // The chip keeps negotiating as it was: no restart is requested.
    EXPECT_EQ(bus.log.back().value & KSZ8081RNB_BMCR_RESTART_ANEG, 0u);
  }
}

std::set<uint32_t> range(uint32_t from, uint32_t to) {
  std::set<uint32_t> s;
  for (uint32_t a = from; a <= to; ++a) s.insert(a);
  return s;
}

// LowerOfTwoWins adds the PHY at 5 before the one at 3 to show that the address decides, not the
// order of adding. EveryReadFails includes address 32 in its failing range, so the control
// register read after the scan fails as well.
INSTANTIATE_TEST_SUITE_P(
    Bus, PhyScan,
    testing::Values(
        ScanCase{"AtAddress0", {0}, {}, KSZ8081RNB_STATUS_OK, 0, 1},
        ScanCase{"At7AfterFailedReads", {7}, range(0, 6), KSZ8081RNB_STATUS_OK, 7, 8},
        ScanCase{"LowerOfTwoWins", {5, 3}, {}, KSZ8081RNB_STATUS_OK, 3, 4},
        ScanCase{"AtAddress31", {31}, {}, KSZ8081RNB_STATUS_OK, 31, 32},
        ScanCase{"EarlierReadErrorForgotten", {5}, {2}, KSZ8081RNB_STATUS_OK, 5, 6},
        ScanCase{"EmptyBus", {}, {}, KSZ8081RNB_STATUS_ADDRESS_ERROR, 32, 32},
        // Read errors everywhere still end as an address error.
        ScanCase{"EveryReadFails", {4}, range(0, 32), KSZ8081RNB_STATUS_ADDRESS_ERROR, 32, 32},
        ScanCase{"OnlyThePhyFails", {9}, {9}, KSZ8081RNB_STATUS_ADDRESS_ERROR, 32, 32}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhyDriver, SecondInitAfterSuccessTouchesNothing) {
  bus.add(1);
  ASSERT_EQ(initAndClearLog(), KSZ8081RNB_STATUS_OK);
  EXPECT_EQ(KSZ8081RNB_Init(&obj), KSZ8081RNB_STATUS_OK);
  EXPECT_TRUE(bus.log.empty());
  // The count stays at the 1 from the first init: the bus init function is skipped as well.
  EXPECT_EQ(bus.initCalls, 1);
}

TEST_F(PhyDriver, FailedInitScansAgainLater) {
  Ksz8081& phy = bus.add(2);
  phy.setResetPin(false, 0);  // held in reset: nothing answers
  EXPECT_EQ(KSZ8081RNB_Init(&obj), KSZ8081RNB_STATUS_ADDRESS_ERROR);
  EXPECT_EQ(obj.DevAddr, 32u);
  EXPECT_EQ(obj.Is_Initialized, 0u);

  phy.setResetPin(true, 10 * kMs);
  bus.now = 20 * kMs;
  EXPECT_EQ(KSZ8081RNB_Init(&obj), KSZ8081RNB_STATUS_OK);
  EXPECT_EQ(obj.DevAddr, 2u);
  EXPECT_EQ(obj.Is_Initialized, 1u);
  // The failed attempt did not mark the object as initialised, so the second call ran the bus init
  // again.
  EXPECT_EQ(bus.initCalls, 2);
}

TEST_F(PhyDriver, InitEnablesNegotiationOnAForcedPhy) {
  Ksz8081& phy = bus.add(1, {Speed::Mbit10, Duplex::Full, true});
  phy.write(1, KSZ8081RNB_REG_BMCR, 0x0000, 0);  // forced 10 half duplex
  ASSERT_EQ(KSZ8081RNB_Init(&obj), KSZ8081RNB_STATUS_OK);
  EXPECT_EQ(phy.read(1, KSZ8081RNB_REG_BMCR, 0), KSZ8081RNB_BMCR_ANEG_EN);
  bus.now = kAn;
  EXPECT_EQ(KSZ8081RNB_GetLinkState(&obj), KSZ8081RNB_STATUS_10MBITS_FULLDUPLEX);
}

TEST_F(PhyDriver, StartAutoNegoReportsBusFailures) {
  bus.add(0);
  ASSERT_EQ(initAndClearLog(), KSZ8081RNB_STATUS_OK);
  bus.failWrites = true;
  EXPECT_EQ(KSZ8081RNB_StartAutoNego(&obj), KSZ8081RNB_STATUS_WRITE_ERROR);
  // Writes still fail too; the read error wins because the read comes first.
  bus.failingAddrs = {0};
  EXPECT_EQ(KSZ8081RNB_StartAutoNego(&obj), KSZ8081RNB_STATUS_READ_ERROR);
  EXPECT_EQ(bus.log.back().write, false) << "no write after a failed read";
}

// The scan alone decides the status: the failed control register write leaves Init returning OK
// and the object initialised.
TEST_F(PhyDriver, InitStatusIgnoresTheNegotiationStart) {
  bus.add(0);
  bus.failWrites = true;
  EXPECT_EQ(KSZ8081RNB_Init(&obj), KSZ8081RNB_STATUS_OK);
  EXPECT_EQ(obj.Is_Initialized, 1u);
}

// ---- Link state over the model --------------------------------------------------------------

struct LinkCase {
  const char* name;
  friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
  LinkPartner partner;
  bool plugged;
  Nanos at;
  int32_t expected;
};

class PhyLink : public PhyDriver, public testing::WithParamInterface<LinkCase> {};

// The link has been down since power-on, so the first status read after it comes up still shows
// the latched low; a link result needs a second read.
TEST_P(PhyLink, DecodesWhatTheChipSettledOn) {
  const auto& c = GetParam();
  bus.add(1, c.partner, c.plugged);
  ASSERT_EQ(KSZ8081RNB_Init(&obj), KSZ8081RNB_STATUS_OK);
  bus.now = c.at;
  EXPECT_EQ(KSZ8081RNB_GetLinkState(&obj), c.expected);
}

// FixedPartner100 does not negotiate: the chip can detect its speed but not its duplex, so the
// result is half duplex although the partner runs full. NegotiationRunning polls 1 ms before
// negotiation settles.
INSTANTIATE_TEST_SUITE_P(
    Partners, PhyLink,
    testing::Values(
        LinkCase{"Full100", {Speed::Mbit100, Duplex::Full, true}, true, kAn, KSZ8081RNB_STATUS_100MBITS_FULLDUPLEX},
        LinkCase{"Half100", {Speed::Mbit100, Duplex::Half, true}, true, kAn, KSZ8081RNB_STATUS_100MBITS_HALFDUPLEX},
        LinkCase{"Full10", {Speed::Mbit10, Duplex::Full, true}, true, kAn, KSZ8081RNB_STATUS_10MBITS_FULLDUPLEX},
        LinkCase{"Half10", {Speed::Mbit10, Duplex::Half, true}, true, kAn, KSZ8081RNB_STATUS_10MBITS_HALFDUPLEX},
        LinkCase{"FixedPartner100", {Speed::Mbit100, Duplex::Full, false}, true, kAn, KSZ8081RNB_STATUS_100MBITS_HALFDUPLEX},
        LinkCase{"NegotiationRunning", {}, true, kAn - kMs, KSZ8081RNB_STATUS_LINK_DOWN},
        LinkCase{"NoCable", {}, false, 10 * kAn, KSZ8081RNB_STATUS_LINK_DOWN}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the negotiation enable bit (0x1000) is clear, and the speed and duplex come from the
// register itself: 0x2000 selects 100 Mbit/s and 0x0100 full duplex, so 0x2100 is both.
TEST_F(PhyDriver, ForcedModesAreDecodedFromTheControlRegister) {
  struct Case {
    uint16_t bmcr;
    Speed partnerSpeed;
    int32_t expected;
  } cases[] = {
      {0x2100, Speed::Mbit100, KSZ8081RNB_STATUS_100MBITS_FULLDUPLEX},
      {0x2000, Speed::Mbit100, KSZ8081RNB_STATUS_100MBITS_HALFDUPLEX},
      {0x0100, Speed::Mbit10, KSZ8081RNB_STATUS_10MBITS_FULLDUPLEX},
      {0x0000, Speed::Mbit10, KSZ8081RNB_STATUS_10MBITS_HALFDUPLEX},
  };
  Ksz8081& phy = bus.add(4);
  ASSERT_EQ(KSZ8081RNB_Init(&obj), KSZ8081RNB_STATUS_OK);
  for (const auto& c : cases) {
    // The partner is fixed at the speed about to be forced, since the model forms no link between
    // different speeds.
    phy.setPartner({c.partnerSpeed, Duplex::Full, false}, bus.now);
    phy.write(4, KSZ8081RNB_REG_BMCR, c.bmcr, bus.now);
    // Gives the forced link time to form before the poll; the status then has no
    // negotiation-complete bit to rely on.
    bus.now += kAn;
    bus.log.clear();
    EXPECT_EQ(KSZ8081RNB_GetLinkState(&obj), c.expected) << std::hex << c.bmcr;
    EXPECT_TRUE(bus.readsOf(KSZ8081RNB_REG_PHYCR1).empty()) << "forced mode needs no mode field";
  }
}

TEST_F(PhyDriver, CablePulledThenPlugged) {
  Ksz8081& phy = bus.add(1);
  ASSERT_EQ(KSZ8081RNB_Init(&obj), KSZ8081RNB_STATUS_OK);
  // The link thread's view, one poll every 100 ms.
  struct Step {
    Nanos at;
    const char* what;
    int32_t expected;
  } steps[] = {
      {kAn, "", KSZ8081RNB_STATUS_100MBITS_FULLDUPLEX},
      {kAn + 100 * kMs, "pull", KSZ8081RNB_STATUS_LINK_DOWN},
      {kAn + 200 * kMs, "", KSZ8081RNB_STATUS_LINK_DOWN},
      {kAn + 300 * kMs, "plug", KSZ8081RNB_STATUS_LINK_DOWN},
      {2 * kAn + 200 * kMs, "", KSZ8081RNB_STATUS_LINK_DOWN},
      {2 * kAn + 300 * kMs, "", KSZ8081RNB_STATUS_100MBITS_FULLDUPLEX},
  };
  // Plugged at 1800 ms, the chip needs 1500 ms to negotiate: the poll at 3200 ms is still down and
  // the one at 3300 ms sees the link.
  for (const auto& s : steps) {
    bus.now = s.at;
    if (std::string(s.what) == "pull") phy.pullCable(s.at);
    if (std::string(s.what) == "plug") phy.plugCable(s.at);
    EXPECT_EQ(KSZ8081RNB_GetLinkState(&obj), s.expected) << s.at / kMs << " ms " << s.what;
  }
}

TEST_F(PhyDriver, LinkLostBetweenPollsIsReadPastTheLatch) {
  Ksz8081& phy = bus.add(1);
  ASSERT_EQ(initAndClearLog(), KSZ8081RNB_STATUS_OK);
  bus.now = kAn;
  ASSERT_EQ(KSZ8081RNB_GetLinkState(&obj), KSZ8081RNB_STATUS_100MBITS_FULLDUPLEX);
  // The link drops and comes back between two polls.
  phy.pullCable(kAn + 10 * kMs);
  phy.plugCable(kAn + 20 * kMs);
  // Exactly 1500 ms after the plug at kAn + 20 ms, the first moment the link is up again.
  bus.now = 2 * kAn + 20 * kMs;
  bus.log.clear();
  EXPECT_EQ(KSZ8081RNB_GetLinkState(&obj), KSZ8081RNB_STATUS_100MBITS_FULLDUPLEX);
  auto bmsr = bus.readsOf(KSZ8081RNB_REG_BMSR);
  ASSERT_GE(bmsr.size(), 2u);
  EXPECT_EQ(bmsr[0].value & KSZ8081RNB_BMSR_LINK_STAT, 0u) << "the first read shows the loss";
  EXPECT_NE(bmsr[1].value & KSZ8081RNB_BMSR_LINK_STAT, 0u);
}

// ---- Link state from forced register values ---------------------------------------------------

TEST_F(PhyDriver, LinkDownOnTheSecondReadEndsThePoll) {
  bus.add(1);
  ASSERT_EQ(initAndClearLog(), KSZ8081RNB_STATUS_OK);
  EXPECT_EQ(KSZ8081RNB_GetLinkState(&obj), KSZ8081RNB_STATUS_LINK_DOWN);
  // Time is still 0, so the link has not formed. Both reads are of the status register, and
  // neither the control register nor the mode field is looked at.
  EXPECT_EQ(bus.reads, 2);
}

TEST_F(PhyDriver, NegotiationNotCompleteSkipsTheModeField) {
  bus.add(1);
  ASSERT_EQ(initAndClearLog(), KSZ8081RNB_STATUS_OK);
  // 0x7849 is what the model's status register reads without a link. The forced value serves both
  // status reads of the latch check and the later one for completion.
  bus.forced[KSZ8081RNB_REG_BMSR] = 0x7849 | KSZ8081RNB_BMSR_LINK_STAT;  // link, not complete
  EXPECT_EQ(KSZ8081RNB_GetLinkState(&obj), KSZ8081RNB_STATUS_AUTONEGO_NOTDONE);
  EXPECT_TRUE(bus.readsOf(KSZ8081RNB_REG_PHYCR1).empty());
}

TEST_F(PhyDriver, OperationModeField) {
  // Indexed by the mode field. Bit 2 means full duplex: 1 and 2 are 10 and 100 Mbit/s half, 5 (4 +
  // 1) and 6 (4 + 2) the same speeds in full; the other four values count as not done.
  const int32_t expected[8] = {
      KSZ8081RNB_STATUS_AUTONEGO_NOTDONE,      KSZ8081RNB_STATUS_10MBITS_HALFDUPLEX,
      KSZ8081RNB_STATUS_100MBITS_HALFDUPLEX,   KSZ8081RNB_STATUS_AUTONEGO_NOTDONE,
      KSZ8081RNB_STATUS_AUTONEGO_NOTDONE,      KSZ8081RNB_STATUS_10MBITS_FULLDUPLEX,
      KSZ8081RNB_STATUS_100MBITS_FULLDUPLEX,   KSZ8081RNB_STATUS_AUTONEGO_NOTDONE,
  };
  bus.add(1);
  ASSERT_EQ(initAndClearLog(), KSZ8081RNB_STATUS_OK);
  // The forced status claims a finished link, so the mode field is decoded although the model is
  // still negotiating at time 0.
  bus.forced[KSZ8081RNB_REG_BMSR] = 0x7849 | KSZ8081RNB_BMSR_LINK_STAT | KSZ8081RNB_BMSR_ANEG_COMPLETE;
  for (uint32_t mode = 0; mode < 8; ++mode) {
    // Only bits 2 to 0 count; the link and pause bits around them do not.
    bus.forced[KSZ8081RNB_REG_PHYCR1] = 0x0300 | mode;
    EXPECT_EQ(KSZ8081RNB_GetLinkState(&obj), expected[mode]) << "mode " << mode;
  }
}

TEST_F(PhyDriver, AnyFailedReadOfThePollIsAReadError) {
  bus.add(1);
  ASSERT_EQ(initAndClearLog(), KSZ8081RNB_STATUS_OK);
  bus.now = kAn;
  // BMSR, BMSR, BMCR, BMSR, PHYCR1: a failure at each position stops the poll there.
  for (int n = 0; n < 5; ++n) {
    bus.log.clear();
    // failReadNumber is matched against this counter, so it has to restart for each poll.
    bus.reads = 0;
    bus.failReadNumber = n;
    EXPECT_EQ(KSZ8081RNB_GetLinkState(&obj), KSZ8081RNB_STATUS_READ_ERROR) << "read " << n;
    EXPECT_EQ(bus.reads, n + 1) << "read " << n;
  }
  // -1 matches no read, so the same object must now complete a poll, which shows that the failures
  // left nothing behind in it.
  bus.failReadNumber = -1;
  bus.reads = 0;
  EXPECT_EQ(KSZ8081RNB_GetLinkState(&obj), KSZ8081RNB_STATUS_100MBITS_FULLDUPLEX);
  EXPECT_EQ(bus.reads, 5);
}

// A PHY that has gone from the bus leaves the lines high: every bit reads as one. The
// decoding then sees a link with negotiation done and an undefined mode.
TEST_F(PhyDriver, VanishedPhyReadsAsNegotiationNotDone) {
  Ksz8081& phy = bus.add(1);
  ASSERT_EQ(KSZ8081RNB_Init(&obj), KSZ8081RNB_STATUS_OK);
  // Held in reset, the model returns 0xFFFF, whose low three bits give mode 7, one of the
  // undefined values.
  phy.setResetPin(false, kAn);
  bus.now = kAn;
  EXPECT_EQ(KSZ8081RNB_GetLinkState(&obj), KSZ8081RNB_STATUS_AUTONEGO_NOTDONE);
}

}  // namespace
