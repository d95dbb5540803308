// The KSZ8081RNB Ethernet PHY as seen on the management bus (MDIO): its register file,
// auto-negotiation with a link partner over a cable that can be plugged and pulled, and the
// link it settles on. Board time is given by the caller with every access (or through a
// clock function), so the model needs nothing else of the simulation.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace dev {

using Nanos = std::uint64_t;  // board time

enum class Speed { Mbit10, Mbit100 };
enum class Duplex { Half, Full };

// The device at the other end of the cable.
struct LinkPartner {
  Speed speed = Speed::Mbit100;
  Duplex duplex = Duplex::Full;
  // A partner that does not negotiate is found by parallel detection, which yields its speed
  // at half duplex (IEEE 802.3 clause 28).
  bool autoNegotiation = true;
};

struct Ksz8081Config {
  std::uint8_t address = 0;  // bus address set by the strap pins, 0 to 31
  // What the identifier registers answer: the KSZ8081's own unless another chip is fitted in
  // its place (a LAN8742A answers 0x0007 and 0xC131).
  std::uint16_t id1 = 0x0022;
  std::uint16_t id2 = 0x1560;
  Nanos autoNegotiationTime = 1'500'000'000;  // from start of negotiation to link
  Nanos forcedLinkTime = 100'000'000;         // to link in forced (non-negotiating) mode
  LinkPartner partner;
  bool cablePlugged = true;
  std::function<Nanos()> clock;  // optional: the board time for read/write without `now`
};

class Ksz8081 {
 public:
  struct Link {
    bool up = false;
    Speed speed = Speed::Mbit10;
    Duplex duplex = Duplex::Half;
  };

  // The chip powers up at `powerOn` (as if its reset line were released then).
  explicit Ksz8081(Ksz8081Config config, Nanos powerOn = 0);

  // One management frame. Another bus address, or a chip held in reset, leaves the bus
  // undriven: reads give 0xFFFF and writes are lost.
  std::uint16_t read(unsigned addr, unsigned reg, Nanos now);
  void write(unsigned addr, unsigned reg, std::uint16_t value, Nanos now);
  std::uint16_t read(unsigned addr, unsigned reg);  // at config.clock()
  void write(unsigned addr, unsigned reg, std::uint16_t value);

  // Lets board time pass up to `now` (a negotiation may finish).
  void advance(Nanos now);

  // The world side.
  void plugCable(Nanos now);
  void pullCable(Nanos now);
  void setPartner(const LinkPartner& partner, Nanos now);  // a different device: renegotiates
  void setResetPin(bool high, Nanos now);                  // low holds the chip in reset

  // What the MAC side sees.
  Link link(Nanos now);
  bool loopback() const { return (bmcr_ & kBmcrLoopback) != 0; }
  bool isolated() const { return (bmcr_ & kBmcrIsolate) != 0; }
  bool poweredDown() const { return (bmcr_ & kBmcrPowerDown) != 0; }
  bool inReset() const { return inReset_; }
  // The interrupt output is active: an enabled event is pending in the interrupt register.
  bool interruptActive(Nanos now);
  // When the link will next change by itself (a negotiation in progress), if ever.
  std::optional<Nanos> nextChange() const;

  std::uint8_t address() const { return config_.address; }
  const Ksz8081Config& config() const { return config_; }

 private:
  static constexpr std::uint16_t kBmcrReset = 0x8000;
  static constexpr std::uint16_t kBmcrLoopback = 0x4000;
  static constexpr std::uint16_t kBmcrSpeed100 = 0x2000;
  static constexpr std::uint16_t kBmcrAnEnable = 0x1000;
  static constexpr std::uint16_t kBmcrPowerDown = 0x0800;
  static constexpr std::uint16_t kBmcrIsolate = 0x0400;
  static constexpr std::uint16_t kBmcrRestartAn = 0x0200;
  static constexpr std::uint16_t kBmcrFullDuplex = 0x0100;

  void resetRegisters();
  void settle(Nanos now);
  void startNegotiation(Nanos now);
  void completeNegotiation();
  void linkUp(Speed speed, Duplex duplex);
  void linkDown();
  void stopLink();  // no negotiation and no link until something restarts it
  void writeBmcr(std::uint16_t value, Nanos now);
  bool canLink() const { return !inReset_ && !poweredDown() && cablePlugged_; }
  Nanos clampTime(Nanos now);

  Ksz8081Config config_;
  LinkPartner partner_;
  bool cablePlugged_;
  bool inReset_ = false;
  Nanos lastNow_ = 0;

  // Registers.
  std::uint16_t bmcr_ = 0;
  std::uint16_t anar_ = 0;
  std::uint16_t anlpar_ = 0;
  std::uint16_t annptr_ = 0;
  std::uint16_t icsrEnable_ = 0;  // high byte of the interrupt register
  std::uint8_t icsrEvents_ = 0;   // low byte, cleared by reading
  std::uint16_t phycr1_ = 0;      // the writable bits only
  std::uint16_t phycr2_ = 0;
  std::array<std::uint16_t, 32> plain_{};  // vendor registers kept as written

  // Negotiation and link.
  bool negotiating_ = false;
  Nanos negotiationStart_ = 0;
  bool anComplete_ = false;
  bool pageReceived_ = false;  // expansion register bit, cleared by reading
  bool partnerNegotiated_ = false;
  bool linkUp_ = false;
  bool latchedLink_ = false;  // the status register's link bit, latching low
  Speed speed_ = Speed::Mbit10;
  Duplex duplex_ = Duplex::Half;
};

}  // namespace dev
