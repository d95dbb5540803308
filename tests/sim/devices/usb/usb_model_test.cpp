// The OTG controller model with devices in its port: VBUS gates the device, packets carry their
// toggles, NAKed INs wait for the next frame, silence becomes a transaction error; and the sysfs
// descriptor bytes an engineer may hand in.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/otg_host.h"
#include "sim/cpu.h"
#include "world/usb_devices.h"

namespace {

using dev::OtgHost;

// Submits transfers on the channels of a simulated USB host controller, moves simulated time on,
// and checks the port flags, transfer results, byte counts and data toggles that come out. The
// fixture's tests share one CPU whose event queue drives the host, so time passes through
// settle(), directly or inside run(). Tests that move data call enable() first, because it brings
// the port up in order: core reset, start, plug, VBUS, port reset, then channels 0 and 1. The host
// is given a raw pointer to the stick, which the fixture owns. The last test needs no controller
// and feeds descriptor bytes to the sysfs splitter.
class Port : public ::testing::Test {
 protected:
  sim::Cpu cpu;
  OtgHost host{cpu.events(), cpu.irq(77), [] { return 48'000'000u; }};
  std::unique_ptr<world::UsbFunction> stick =
      world::make_usb_device(world::UsbDeviceConfig{}, [this] { return cpu.now(); });

  void settle(sim::Time dt) { cpu.run_until(cpu.now() + dt); }

  // A powered, reset and enabled port with the stick in it, channels 0 (IN) and 1 (OUT) on
  // endpoint 0 at address 0.
  void enable(std::uint16_t mps = 64) {
    ASSERT_TRUE(host.core_reset());
    host.start();
    host.plug(stick.get());
    host.set_vbus(true);
    // Longer than the stick's power-up, which ends between 1 and 3 ms after VBUS comes on; the
    // port reset needs a connected device.
    settle(5 * sim::kMs);
    host.pulse_port_reset(50 * sim::kMs);
    // Outlasts the 50 ms reset pulse by 10 ms, so the enabled flag is read after the reset has
    // ended.
    settle(60 * sim::kMs);
    ASSERT_NE(host.port() & OtgHost::kPortEnabled, 0u);
    host.init_channel(0, 0x80, 0, false, OtgHost::Type::Control, mps);
    host.init_channel(1, 0x00, 0, false, OtgHost::Type::Control, mps);
  }

  // Steps time by 100 us until the channel disables itself, at most 100 times, so a transfer gets
  // 10 ms. Idle as a result means it was still waiting then, and the channel is left enabled.
  OtgHost::Urb run(int ch) {
    for (int i = 0; i < 100 && host.channel(ch).enabled; ++i) settle(100 * sim::kUs);
    return host.channel(ch).enabled ? OtgHost::Urb::Idle : host.channel(ch).urb;
  }

  OtgHost::Urb setup(const std::uint8_t (&packet)[8]) {
    // Static, so the bytes outlive this call even when run() gives up with the channel still
    // enabled.
    static std::uint8_t copy[8];
    std::memcpy(copy, packet, 8);
    host.submit(1, false, true, copy, 8, false);
    return run(1);
  }
};

TEST_F(Port, TheDeviceIsSeenOnlyWhileVbusIsOn) {
  ASSERT_TRUE(host.core_reset());
  host.start();
  host.plug(stick.get());
  settle(50 * sim::kMs);
  EXPECT_EQ(host.port() & OtgHost::kPortConnected, 0u) << "no supply, no pull-up";
  EXPECT_FALSE(stick->powered());
  host.set_vbus(true);
  // Together with the 2 ms below this brackets the power-up: not connected after 1 ms, detected by
  // 3 ms.
  settle(1 * sim::kMs);
  EXPECT_EQ(host.port() & OtgHost::kPortConnected, 0u) << "still powering up";
  settle(2 * sim::kMs);
  EXPECT_NE(host.port() & OtgHost::kPortConnectDetected, 0u);
  // Losing VBUS acts at once: the checks below follow with no time passing in between.
  host.set_vbus(false);
  EXPECT_FALSE(stick->powered());
  EXPECT_EQ(host.port() & OtgHost::kPortConnected, 0u);
  EXPECT_NE(host.status() & OtgHost::kDisconnect, 0u);
}

TEST_F(Port, WithoutItsKernelClockTheCoreNeverLeavesReset) {
  OtgHost unclocked{cpu.events(), cpu.irq(101), [] { return 0u; }};
  EXPECT_FALSE(unclocked.core_reset());
  EXPECT_FALSE(unclocked.in_host_mode());
}

TEST_F(Port, ADescriptorComesInPacketsOfTheChannelsSizeWithAlternatingToggles) {
  // With 8-byte packets the 18-byte descriptor arrives as 8 + 8 + 2, carrying DATA1, DATA0, DATA1.
  enable(8);
  ASSERT_EQ(setup({0x80, 6, 0, 1, 0, 0, 18, 0}), OtgHost::Urb::Done);
  std::uint8_t d[18] = {};
  host.submit(0, true, false, d, sizeof d, true);
  ASSERT_EQ(run(0), OtgHost::Urb::Done);
  EXPECT_EQ(host.channel(0).count, 18u);
  EXPECT_EQ(d[0], 18);
  EXPECT_EQ(d[8] | d[9] << 8, 0x0781) << "the vendor id, from the second packet";
  EXPECT_FALSE(host.channel(0).data1) << "three packets from DATA1: the next is DATA0";
}

TEST_F(Port, AnInPacketWithATogglesAlreadySeenIsDroppedAsARepeat) {
  enable(8);
  ASSERT_EQ(setup({0x80, 6, 0, 1, 0, 0, 18, 0}), OtgHost::Urb::Done);
  std::uint8_t d[18] = {};
  // The host expects DATA0 where the device starts its data stage with DATA1: the first packet
  // looks like a repeat and is lost.
  host.submit(0, true, false, d, sizeof d, false);
  ASSERT_EQ(run(0), OtgHost::Urb::Done);
  // The dropped packet held 8 of the 18 bytes, so 10 are counted and the buffer begins with
  // descriptor byte 8, the vendor id.
  EXPECT_EQ(host.channel(0).count, 10u);
  EXPECT_EQ(d[0] | d[1] << 8, 0x0781);
}

TEST_F(Port, ANakedInIsTriedAgainEveryFrameUntilHalted) {
  enable();
  ASSERT_EQ(setup({0x00, 9, 1, 0, 0, 0, 0, 0}), OtgHost::Urb::Done);  // SET_CONFIGURATION 1
  // The request has no data stage, so its status stage is an empty IN packet, which carries DATA1.
  host.submit(0, true, false, nullptr, 0, true);                       // its status stage
  ASSERT_EQ(run(0), OtgHost::Urb::Done);
  ASSERT_EQ(stick->configuration(), 1);
  // The stick's bulk IN endpoint has nothing before a command: it NAKs.
  host.init_channel(2, 0x81, 0, false, OtgHost::Type::Bulk, 64);
  std::uint8_t buf[13];
  const std::uint64_t sofs = host.sof_interrupts();
  host.submit(2, true, false, buf, sizeof buf, false);
  settle(5 * sim::kMs);
  EXPECT_TRUE(host.channel(2).enabled);
  EXPECT_EQ(host.channel(2).urb, OtgHost::Urb::Idle);
  // Five milliseconds span about five 1 ms frames; asking for four leaves room for where in a
  // frame the window begins.
  EXPECT_GE(host.sof_interrupts() - sofs, 4u) << "frames go on while a transfer waits";
  host.halt_channel(2);
  const std::uint64_t after = host.sof_interrupts();
  settle(5 * sim::kMs);
  EXPECT_LE(host.sof_interrupts() - after, 1u) << "an idle bus raises no frame interrupts";
}

TEST_F(Port, TransfersEndInStallErrorOrSilence) {
  struct Case {
    const char* what;
    std::uint8_t ep_address;
    std::uint16_t mps;
    // 1000 is far more than these cases use, so there the result comes from the endpoint or the
    // packet size; 0 silences the device from the first transaction.
    std::uint64_t silent_after;  // transactions the device still answers
    OtgHost::Urb urb;
  };
  for (const Case& c : {Case{"an endpoint the device does not have", 0x83, 64, 1000, OtgHost::Urb::Stall},
                        Case{"a device that stopped answering", 0x80, 64, 0, OtgHost::Urb::Error},
                        Case{"a channel without a packet size", 0x80, 0, 1000, OtgHost::Urb::Error}}) {
    SCOPED_TRACE(c.what);
    enable();
    stick->stop_answering_after(c.silent_after);
    host.init_channel(2, c.ep_address, 0, false, OtgHost::Type::Control, c.mps);
    std::uint8_t buf[8];
    host.submit(2, true, false, buf, sizeof buf, true);
    EXPECT_EQ(run(2), c.urb);
    // Unplug before the assignment below destroys the old stick, as the host was handed its raw
    // pointer. The new stick starts without the previous case's silence.
    host.plug(nullptr);
    stick = world::make_usb_device(world::UsbDeviceConfig{}, [this] { return cpu.now(); });
  }
}

TEST(SysfsDescriptors, BadBytesAreRefusedWithTheReason) {
  const std::vector<std::uint8_t> device = {18, 1, 0, 2, 0, 0, 0, 64, 0x81, 0x07, 0x67, 0x55, 0, 1, 1, 2, 3, 1};
  // The total length of 32 covers the 9-byte configuration, the 9-byte interface and two 7-byte
  // endpoints.
  const std::vector<std::uint8_t> config = {9, 2, 32, 0, 1, 1, 0, 0x80, 50, 9, 4, 0, 0, 2, 8, 6, 0x50, 0,
                                            7, 5, 0x81, 2, 64, 0, 0, 7, 5, 0x02, 2, 64, 0, 0};
  auto join = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const auto good = join(device, config);
  const auto split = world::split_sysfs_descriptors(good);
  EXPECT_EQ(split.device, device);
  EXPECT_EQ(split.configuration, config);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  auto long_total = config;
  // The low byte of the total length: it now claims 40 bytes where 32 follow the device
  // descriptor.
  long_total[2] = 40;
  auto wrong_type = good;
  // Type 2 marks a configuration descriptor, while the length byte before it stays a valid 18.
  wrong_type[1] = 2;
  for (const Case& c : {Case{"nothing", {}, "a device descriptor alone takes 18"},
                        Case{"a device descriptor only", device, "no configuration descriptor after"},
                        Case{"not a device descriptor", wrong_type, "not a device descriptor"},
                        Case{"a total past the end", join(device, long_total), "total length 40"},
                        Case{"a cut configuration header", join(device, {9, 2, 32}), "no configuration descriptor at byte 18"}}) {
    SCOPED_TRACE(c.what);
    try {
      (void)world::split_sysfs_descriptors(c.bytes);
      ADD_FAILURE() << "accepted";
    } catch (const world::UsbDeviceError& e) {
      // Matches part of the text, so the wording around the reason may change; another exception
      // type is not caught here and fails the test.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
