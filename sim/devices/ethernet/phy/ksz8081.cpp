#include "ksz8081.h"

#include <stdexcept>
#include <utility>

namespace dev {
namespace {

constexpr std::uint16_t kUndriven = 0xFFFF;

// Register addresses.
enum : unsigned {
  kBmcr = 0x00,
  kBmsr = 0x01,
  kPhyId1 = 0x02,
  kPhyId2 = 0x03,
  kAnar = 0x04,
  kAnlpar = 0x05,
  kAner = 0x06,
  kAnnptr = 0x07,
  kAnlpnpr = 0x08,
  kDrcr = 0x10,
  kAfecr1 = 0x11,
  kRxercr = 0x15,
  kOmsor = 0x16,
  kOmssr = 0x17,
  kExcr = 0x18,
  kIcsr = 0x1B,
  kLinkMd = 0x1D,
  kPhycr1 = 0x1E,
  kPhycr2 = 0x1F,
};

// Basic status: 100BASE-TX and 10BASE-T in both duplex modes, preamble suppression,
// auto-negotiation ability, extended registers.
constexpr std::uint16_t kBmsrAbilities = 0x7849;
constexpr std::uint16_t kBmsrAnComplete = 0x0020;
constexpr std::uint16_t kBmsrLink = 0x0004;

// Technology bits of the advertisement and partner ability registers.
constexpr std::uint16_t kAb100Fd = 0x0100;
constexpr std::uint16_t kAb100Hd = 0x0080;
constexpr std::uint16_t kAb10Fd = 0x0040;
constexpr std::uint16_t kAb10Hd = 0x0020;
constexpr std::uint16_t kSelector8023 = 0x0001;
constexpr std::uint16_t kAcknowledge = 0x4000;
constexpr std::uint16_t kAnarWritable = 0xADE0;  // next page, remote fault, pause, abilities
constexpr std::uint16_t kAnarDefault = kAb100Fd | kAb100Hd | kAb10Fd | kAb10Hd | kSelector8023;

constexpr std::uint16_t kBmcrWritable = 0x7D80;  // all but reset, restart (self-clearing) and 6:0
constexpr std::uint16_t kBmcrDefault = 0x3100;   // 100 Mbit/s, auto-negotiation, full duplex

constexpr std::uint8_t kIntLinkUp = 0x01;
constexpr std::uint8_t kIntLinkDown = 0x04;
constexpr std::uint8_t kIntPageReceived = 0x20;

constexpr std::uint16_t kPhycr1Writable = 0x0200;  // enable pause
constexpr std::uint16_t kPhycr1Link = 0x0100;
constexpr std::uint16_t kPhycr1EnergyDetect = 0x0010;
constexpr std::uint16_t kPhycr2Default = 0x8000;  // HP Auto MDI/MDI-X

constexpr std::uint16_t kLinkMdStart = 0x8000;  // self-clearing: the cable test ends at once

std::uint16_t abilityOf(Speed speed, Duplex duplex) {
  if (speed == Speed::Mbit100) return duplex == Duplex::Full ? kAb100Fd : kAb100Hd;
  return duplex == Duplex::Full ? kAb10Fd : kAb10Hd;
}

// PHY control 1 operation mode field.
std::uint16_t operationMode(Speed speed, Duplex duplex) {
  if (speed == Speed::Mbit100) return duplex == Duplex::Full ? 6 : 2;
  return duplex == Duplex::Full ? 5 : 1;
}

}  // namespace

Ksz8081::Ksz8081(Ksz8081Config config, Nanos powerOn)
    : config_(std::move(config)), partner_(config_.partner), cablePlugged_(config_.cablePlugged) {
  if (config_.address > 31) throw std::invalid_argument("KSZ8081: bus address above 31");
  lastNow_ = powerOn;
  resetRegisters();
  startNegotiation(powerOn);
}

Nanos Ksz8081::clampTime(Nanos now) {
  // Board time never goes back; a late caller is taken to be at the latest time seen.
  if (now < lastNow_) now = lastNow_;
  lastNow_ = now;
  return now;
}

void Ksz8081::resetRegisters() {
  // The link goes with the reset; no event is left pending for it.
  linkUp_ = false;
  latchedLink_ = false;
  negotiating_ = false;
  bmcr_ = kBmcrDefault;
  anar_ = kAnarDefault;
  anlpar_ = 0;
  annptr_ = 0x2001;
  icsrEnable_ = 0;
  icsrEvents_ = 0;
  phycr1_ = 0;
  phycr2_ = kPhycr2Default;
  plain_.fill(0);
  // Operation mode strap status: the address straps in bits 15:13, RMII mode strapped.
  plain_[kOmssr] = static_cast<std::uint16_t>(((config_.address & 0x7u) << 13) | 0x0002u);
  anComplete_ = false;
  pageReceived_ = false;
  partnerNegotiated_ = false;
}

void Ksz8081::linkUp(Speed speed, Duplex duplex) {
  linkUp_ = true;
  speed_ = speed;
  duplex_ = duplex;
  icsrEvents_ |= kIntLinkUp;
  // The status register's bit stays low until it has been read once with the link up.
}

void Ksz8081::linkDown() {
  if (linkUp_) icsrEvents_ |= kIntLinkDown;
  linkUp_ = false;
  latchedLink_ = false;
}

void Ksz8081::stopLink() {
  linkDown();
  negotiating_ = false;
  anComplete_ = false;
  anlpar_ = 0;
  partnerNegotiated_ = false;
}

void Ksz8081::startNegotiation(Nanos now) {
  stopLink();
  if (inReset_ || poweredDown()) return;
  // Without a cable the chip waits for energy on the line; plugging starts it again.
  negotiating_ = cablePlugged_;
  negotiationStart_ = now;
}

std::optional<Nanos> Ksz8081::nextChange() const {
  if (!negotiating_ || !canLink()) return std::nullopt;
  const bool an = (bmcr_ & kBmcrAnEnable) != 0;
  return negotiationStart_ + (an ? config_.autoNegotiationTime : config_.forcedLinkTime);
}

void Ksz8081::settle(Nanos now) {
  const auto due = nextChange();
  if (due && now >= *due) completeNegotiation();
}

void Ksz8081::completeNegotiation() {
  negotiating_ = false;
  if ((bmcr_ & kBmcrAnEnable) == 0) {
    // Forced mode: a link forms when both ends run the same speed; the duplex is ours.
    const Speed ours = (bmcr_ & kBmcrSpeed100) ? Speed::Mbit100 : Speed::Mbit10;
    const Duplex dup = (bmcr_ & kBmcrFullDuplex) ? Duplex::Full : Duplex::Half;
    if (partner_.speed == ours) linkUp(ours, dup);
    return;
  }
  if (!partner_.autoNegotiation) {
    // Parallel detection: the partner's speed, half duplex, if we advertise that speed at all.
    const std::uint16_t atSpeed = partner_.speed == Speed::Mbit100 ? (kAb100Fd | kAb100Hd) : (kAb10Fd | kAb10Hd);
    if ((anar_ & atSpeed) == 0) return;
    anComplete_ = true;
    anlpar_ = abilityOf(partner_.speed, Duplex::Half) | kSelector8023;
    linkUp(partner_.speed, Duplex::Half);
    return;
  }
  // Both ends negotiate: the best mode both advertise (100 full, 100 half, 10 full, 10 half).
  const std::uint16_t offered = abilityOf(partner_.speed, partner_.duplex);
  const std::uint16_t common = anar_ & offered;
  anlpar_ = offered | kSelector8023 | kAcknowledge;
  partnerNegotiated_ = true;
  pageReceived_ = true;
  icsrEvents_ |= kIntPageReceived;
  if (common == 0) return;  // nothing in common: the negotiation gives no link
  anComplete_ = true;
  if (common & kAb100Fd) {
    linkUp(Speed::Mbit100, Duplex::Full);
  } else if (common & kAb100Hd) {
    linkUp(Speed::Mbit100, Duplex::Half);
  } else if (common & kAb10Fd) {
    linkUp(Speed::Mbit10, Duplex::Full);
  } else {
    linkUp(Speed::Mbit10, Duplex::Half);
  }
}

void Ksz8081::advance(Nanos now) { settle(clampTime(now)); }

std::uint16_t Ksz8081::read(unsigned addr, unsigned reg, Nanos now) {
  now = clampTime(now);
  if (inReset_ || addr != config_.address || reg > 31) return kUndriven;
  settle(now);
  switch (reg) {
    case kBmcr:
      return bmcr_;
    case kBmsr: {
      std::uint16_t v = kBmsrAbilities;
      if (anComplete_ && (bmcr_ & kBmcrAnEnable)) v |= kBmsrAnComplete;
      if (latchedLink_) v |= kBmsrLink;
      latchedLink_ = linkUp_;  // reading releases the latch: the next read shows the link now
      return v;
    }
    case kPhyId1:
      return config_.id1;
    case kPhyId2:
      return config_.id2;
    case kAnar:
      return anar_;
    case kAnlpar:
      return anlpar_;
    case kAner: {
      std::uint16_t v = (partnerNegotiated_ ? 0x0001 : 0) | (pageReceived_ ? 0x0002 : 0);
      pageReceived_ = false;
      return v;
    }
    case kAnnptr:
      return annptr_;
    case kAnlpnpr:
      return 0;
    case kIcsr: {
      const std::uint16_t v = static_cast<std::uint16_t>(icsrEnable_ | icsrEvents_);
      icsrEvents_ = 0;
      return v;
    }
    case kPhycr1: {
      std::uint16_t v = phycr1_;
      if (cablePlugged_ && !poweredDown()) v |= kPhycr1EnergyDetect;
      if (linkUp_) v |= static_cast<std::uint16_t>(kPhycr1Link | operationMode(speed_, duplex_));
      return v;
    }
    case kPhycr2:
      return phycr2_;
    case kDrcr:
    case kAfecr1:
    case kRxercr:
    case kOmsor:
    case kOmssr:
    case kExcr:
    case kLinkMd:
      return plain_[reg];
    default:
      return 0;  // not implemented in the chip
  }
}

void Ksz8081::writeBmcr(std::uint16_t value, Nanos now) {
  if (value & kBmcrReset) {
    // Software reset: the registers return to their defaults and negotiation starts over.
    resetRegisters();
    startNegotiation(now);
    return;
  }
  const std::uint16_t old = bmcr_;
  bmcr_ = value & kBmcrWritable;
  const std::uint16_t changed = old ^ bmcr_;
  const bool an = (bmcr_ & kBmcrAnEnable) != 0;
  if (changed & kBmcrPowerDown) {
    if (poweredDown()) {
      stopLink();
    } else {
      startNegotiation(now);
    }
    return;
  }
  if (an) {
    if ((value & kBmcrRestartAn) || (changed & kBmcrAnEnable)) startNegotiation(now);
  } else if (changed & (kBmcrAnEnable | kBmcrSpeed100 | kBmcrFullDuplex)) {
    startNegotiation(now);  // a new forced mode
  }
}

void Ksz8081::write(unsigned addr, unsigned reg, std::uint16_t value, Nanos now) {
  now = clampTime(now);
  if (inReset_ || addr != config_.address || reg > 31) return;
  settle(now);
  switch (reg) {
    case kBmcr:
      writeBmcr(value, now);
      break;
    case kAnar:
      // Takes effect at the next negotiation.
      anar_ = static_cast<std::uint16_t>((value & kAnarWritable) | kSelector8023);
      break;
    case kAnnptr:
      annptr_ = value;
      break;
    case kIcsr:
      icsrEnable_ = value & 0xFF00;
      break;
    case kPhycr1:
      phycr1_ = value & kPhycr1Writable;
      break;
    case kPhycr2:
      phycr2_ = value;
      break;
    case kLinkMd:
      plain_[reg] = value & static_cast<std::uint16_t>(~kLinkMdStart);
      break;
    case kDrcr:
    case kAfecr1:
    case kOmsor:
    case kExcr:
      plain_[reg] = value;
      break;
    default:
      break;  // read-only or not implemented
  }
}

std::uint16_t Ksz8081::read(unsigned addr, unsigned reg) {
  if (!config_.clock) throw std::logic_error("KSZ8081: no clock configured");
  return read(addr, reg, config_.clock());
}

void Ksz8081::write(unsigned addr, unsigned reg, std::uint16_t value) {
  if (!config_.clock) throw std::logic_error("KSZ8081: no clock configured");
  write(addr, reg, value, config_.clock());
}

void Ksz8081::plugCable(Nanos now) {
  now = clampTime(now);
  settle(now);
  if (cablePlugged_) return;
  cablePlugged_ = true;
  startNegotiation(now);
}

void Ksz8081::pullCable(Nanos now) {
  now = clampTime(now);
  settle(now);
  if (!cablePlugged_) return;
  cablePlugged_ = false;
  stopLink();
}

void Ksz8081::setPartner(const LinkPartner& partner, Nanos now) {
  now = clampTime(now);
  settle(now);
  partner_ = partner;
  if (cablePlugged_) startNegotiation(now);
}

void Ksz8081::setResetPin(bool high, Nanos now) {
  now = clampTime(now);
  settle(now);
  if (!high) {
    if (!inReset_) {
      inReset_ = true;
      resetRegisters();
    }
    return;
  }
  if (inReset_) {
    inReset_ = false;
    startNegotiation(now);
  }
}

Ksz8081::Link Ksz8081::link(Nanos now) {
  settle(clampTime(now));
  Link l;
  l.up = linkUp_;
  if (linkUp_) {
    l.speed = speed_;
    l.duplex = duplex_;
  }
  return l;
}

bool Ksz8081::interruptActive(Nanos now) {
  settle(clampTime(now));
  if (inReset_) return false;
  return (icsrEvents_ & (icsrEnable_ >> 8)) != 0;
}

}  // namespace dev
