// The card over an image file and the SDMMC model, driven through the driver layer's SD calls:
// identification with the capacity the image gives, the bus width, the faults, DMA transfers and
// their interrupt, and an image file that stays as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "devices/gpio.h"
#include "devices/sdmmc.h"
#include "sim/cpu.h"
#include "stm32h7xx_hal.h"
#include "world/sdcard.h"

namespace {

constexpr std::uint32_t kKernelClock = 61538000;
constexpr int kIrq = SDMMC1_IRQn;

class TempImage {
 public:
  // An image of `size` bytes; block n starts with the bytes of n (so blocks tell themselves apart).
  explicit TempImage(std::uint64_t size) {
    char tmpl[] = "/tmp/bt-sdcard-XXXXXX";
    const int fd = mkstemp(tmpl);
    path_ = tmpl;
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) std::abort();
    for (std::uint64_t b = 0; b * 512 < size && b < 64; ++b) {
      const std::uint32_t v = static_cast<std::uint32_t>(b) * 0x01010101u + 0x10203040u;
      (void)!pwrite(fd, &v, sizeof v, static_cast<off_t>(b * 512));
    }
    close(fd);
  }
  ~TempImage() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }
  std::vector<char> bytes() const {
    std::ifstream in(path_, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

// A CPU, the GPIO ports and SDMMC1 bound for the driver layer, with an optional card.
class Slot : public ::testing::Test {
 protected:
  sim::Cpu cpu;
  dev::Gpio gpio;
  dev::Sdmmc sdmmc{cpu.events(), cpu.irq(kIrq), [] { return kKernelClock; }};
  dev::Devices devices;
  std::unique_ptr<world::SdCard> card;
  SD_HandleTypeDef h{};

  void SetUp() override {
    sim::bind_cpu(&cpu);
    devices.add("SDMMC1", &sdmmc);
    dev::bind_devices(&devices);
    h.Instance = SDMMC1;
    h.Init.BusWide = SDMMC_BUS_WIDE_4B;
    // PI14 as the board sets it up: a plain input.
    gpio.set_port_clock(8, true);
    dev::PinConfig input;
    input.mode = dev::PinMode::Input;
    gpio.configure(dev::PinId{8, 14}, input);
  }
  void TearDown() override {
    card.reset();
    dev::bind_devices(nullptr);
    sim::bind_cpu(nullptr);
  }
  void insert(const std::string& image, world::SdCardConfig::Fault fault = world::SdCardConfig::Fault::None) {
    world::SdCardConfig c;
    c.image = image;
    c.fault = fault;
    insert(c);
  }
  void insert(const world::SdCardConfig& c) {
    sdmmc.insert(nullptr);
    card.reset();
    card = std::make_unique<world::SdCard>(cpu.events(), gpio, c);
    sdmmc.insert(card.get());
  }
  bool detect() const { return gpio.read(dev::PinId{8, 14}); }
  // Blocks read by DMA through the driver layer; empty when the transfer fails.
  std::vector<std::uint8_t> read(std::uint32_t block, std::uint32_t count) {
    std::vector<std::uint8_t> buf(std::size_t{count} * 512, 0xEE);
    if (HAL_SD_ReadBlocks_DMA(&h, buf.data(), block, count) != HAL_OK) return {};
    cpu.run_until(cpu.now() + 10 * sim::kMs);
    HAL_SD_IRQHandler(&h);
    if (h.ErrorCode != HAL_SD_ERROR_NONE) return {};
    return buf;
  }
};

constexpr std::uint64_t kKiB = 1024, kMiB = kKiB << 10, kGiB = kMiB << 10;
// The largest card a CSD 2.0 states: C_SIZE 0x3FFEFF, units of 512 KiB.
constexpr std::uint64_t kLargestCard = std::uint64_t{0x3FFF00} * 512 * kKiB;

struct Capacity {
  const char* name;
  std::uint64_t bytes;      // the image
  std::uint32_t blocks;     // 512-byte blocks the card offers: the smallest card that covers it
  std::uint32_t type;
  std::uint32_t block_len;  // 2^READ_BL_LEN
};

void PrintTo(const Capacity& c, std::ostream* os) { *os << c.name; }

class SlotCapacity : public Slot, public ::testing::WithParamInterface<Capacity> {};

TEST_P(SlotCapacity, IdentificationGivesTheSmallestCardThatHoldsTheImage) {
  const Capacity& c = GetParam();
  TempImage image(c.bytes);
  insert(image.path());
  ASSERT_EQ(HAL_SD_Init(&h), HAL_OK) << std::hex << h.ErrorCode;
  HAL_SD_CardInfoTypeDef info{};
  HAL_SD_GetCardInfo(&h, &info);
  EXPECT_EQ(info.CardType, c.type);
  EXPECT_EQ(info.BlockSize, c.block_len);
  EXPECT_EQ(info.LogBlockNbr, c.blocks);
  EXPECT_EQ(std::uint64_t{info.BlockNbr} * info.BlockSize, std::uint64_t{c.blocks} * 512);
  EXPECT_EQ(info.LogBlockSize, 512u);
  EXPECT_GE(std::uint64_t{info.LogBlockNbr} * 512, c.bytes) << "every sector of the image is on the card";
  EXPECT_EQ(card->blocks(), c.blocks);
  EXPECT_EQ(sdmmc.bus_width(), 4);
  EXPECT_LE(sdmmc.card_clock_hz(), 25e6);
  EXPECT_EQ(HAL_SD_GetCardState(&h), HAL_SD_CARD_TRANSFER);
}

INSTANTIATE_TEST_SUITE_P(
    Images, SlotCapacity,
    ::testing::Values(
        Capacity{"Floppy", 1440 * kKiB, 2880, CARD_SDSC, 512},                 // 720 units of 4 blocks
        Capacity{"BenchCard", 8 * kMiB, 16384, CARD_SDSC, 512},                // C_SIZE 4095, MULT 0
        Capacity{"SectorsNotAMultipleOfFour", 2054 * 512, 2056, CARD_SDSC, 512},  // rounded up, not down
        Capacity{"PartialLastSector", 35024 * kKiB + 100, 70080, CARD_SDSC, 512},  // 70049 sectors in units of 32
        Capacity{"SmallestCard", 2048, 4, CARD_SDSC, 512},                     // C_SIZE 0, MULT 0
        Capacity{"SmallerThanTheSmallestCard", 100, 4, CARD_SDSC, 512},
        Capacity{"OneGiB", kGiB, 2097152, CARD_SDSC, 512},                     // the most 512-byte blocks hold
        Capacity{"NineteenHundredMiB", 1900 * kMiB, 3891200, CARD_SDSC, 1024},  // 3800 units of 512 KiB
        Capacity{"TwoGiB", 2 * kGiB, 4194304, CARD_SDSC, 1024},                // the most 1024-byte blocks hold
        Capacity{"ThreeGiB", 3 * kGiB, 6291456, CARD_SDSC, 2048},              // 3072 units of 1 MiB
        Capacity{"ThreeGiBAndAPage", 3 * kGiB + 4096, 6293504, CARD_SDSC, 2048},  // one more MiB
        Capacity{"FourGiB", 4 * kGiB, 8388608, CARD_SDSC, 2048},               // the largest standard card
        Capacity{"FourGiBAndASector", 4 * kGiB + 512, 8389632, CARD_SDHC_SDXC, 512},  // 8193 units of 512 KiB
        Capacity{"ThirtyTwoGiB", 32 * kGiB, 67108864, CARD_SDHC_SDXC, 512},
        Capacity{"LargestCard", kLargestCard, 4294705152u, CARD_SDHC_SDXC, 512}),  // C_SIZE 0x3FFEFF
    [](const auto& info) { return std::string(info.param.name); });

// Every sector of the image reads as the image has it, and what the card holds beyond the
// image's end reads as erased.
class SlotEnd : public Slot, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(SlotEnd, TheImagesLastSectorReadsAndTheRestOfTheCardIsErased) {
  const std::uint64_t bytes = GetParam();
  TempImage image(bytes);
  {
    const int fd = open(image.path().c_str(), O_WRONLY);
    const std::vector<std::uint8_t> tail(16, 0xA5);
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(bytes - tail.size())), 16);
    close(fd);
  }
  insert(image.path());
  ASSERT_EQ(HAL_SD_Init(&h), HAL_OK);
  const std::uint64_t last = (bytes - 1) / 512;
  const std::vector<std::uint8_t> sector = read(static_cast<std::uint32_t>(last), 1);
  ASSERT_EQ(sector.size(), 512u);
  const std::size_t end = static_cast<std::size_t>(bytes - last * 512);  // image bytes in the sector
  for (std::size_t i = 0; i < 512; ++i) {
    ASSERT_EQ(sector[i], i >= end - 16 && i < end ? 0xA5 : 0) << "byte " << i;
  }
  if (card->blocks() > last + 1) {
    const std::vector<std::uint8_t> beyond = read(static_cast<std::uint32_t>(card->blocks() - 1), 1);
    EXPECT_EQ(beyond, std::vector<std::uint8_t>(512, 0));
  }
}

INSTANTIATE_TEST_SUITE_P(Images, SlotEnd,
                         ::testing::Values(2054 * 512,           // the card's rounding after it
                                           2054 * 512 + 100,     // a sector the image fills in part
                                           3 * kGiB + 4096,      // in 2048-byte blocks, past 2 GiB
                                           4 * kGiB,             // the last byte address there is
                                           kLargestCard - 700),  // block addresses near 2^32
                         [](const auto& info) { return std::to_string(info.param); });

TEST(CardImage, WhatNoCardHoldsIsRefusedNamingTheFile) {
  sim::Cpu cpu;
  dev::Gpio gpio;
  auto refused = [&](const std::string& path, const char* why) {
    SCOPED_TRACE(why);
    try {
      world::check_card_image(path);
      ADD_FAILURE() << "accepted";
    } catch (const world::CardImageError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    world::SdCardConfig c;
    c.image = path;
    EXPECT_THROW(world::SdCard(cpu.events(), gpio, c), world::CardImageError);
  };
  TempImage too_large(kLargestCard + 1);
  refused(too_large.path(), "one byte more than the largest card");
  refused("/nonexistent/card.img", "no such file");
  refused("/tmp", "a directory");
  TempImage largest(kLargestCard);
  EXPECT_NO_THROW(world::check_card_image(largest.path()));
  EXPECT_FALSE(world::card_geometry(kLargestCard + 1).has_value());
}

TEST_F(Slot, AnEmptySlotReadsLowAndFailsQuickly) {
  EXPECT_FALSE(detect());
  EXPECT_EQ(HAL_SD_Init(&h), HAL_ERROR);
  EXPECT_NE(h.ErrorCode & HAL_SD_ERROR_CMD_RSP_TIMEOUT, 0u);
  EXPECT_LT(cpu.now(), 5 * sim::kMs);
  EXPECT_EQ(h.State, HAL_SD_STATE_READY) << "ready for a new attempt";
}

TEST_F(Slot, TheDetectSwitchFollowsTheCard) {
  TempImage image(1 << 20);
  insert(image.path());
  EXPECT_TRUE(detect());
  card.reset();
  EXPECT_FALSE(detect());
}

TEST_F(Slot, ACardThatDoesNotIdentifyOrRefusesTheWideBusFailsTheStart) {
  TempImage image(1 << 20);
  insert(image.path(), world::SdCardConfig::Fault::NoIdentify);
  EXPECT_EQ(HAL_SD_Init(&h), HAL_ERROR);
  EXPECT_NE(h.ErrorCode & HAL_SD_ERROR_CMD_RSP_TIMEOUT, 0u);

  insert(image.path(), world::SdCardConfig::Fault::No4Bit);
  EXPECT_EQ(HAL_SD_InitCard(&h), HAL_OK);
  EXPECT_EQ(HAL_SD_ConfigWideBusOperation(&h, SDMMC_BUS_WIDE_4B), HAL_ERROR);
  EXPECT_NE(h.ErrorCode & HAL_SD_ERROR_REQUEST_NOT_APPLICABLE, 0u);
  EXPECT_EQ(sdmmc.bus_width(), 1);
  EXPECT_EQ(HAL_SD_Init(&h), HAL_ERROR);
}

TEST_F(Slot, ADmaReadEndsThroughTheInterruptWithTheBlocksInMemory) {
  TempImage image(1 << 20);
  insert(image.path());
  ASSERT_EQ(HAL_SD_Init(&h), HAL_OK);
  std::vector<std::uint8_t> buf(3 * 512, 0xEE);
  ASSERT_EQ(HAL_SD_ReadBlocks_DMA(&h, buf.data(), 5, 3), HAL_OK);
  EXPECT_EQ(HAL_SD_ReadBlocks_DMA(&h, buf.data(), 5, 3), HAL_BUSY);
  EXPECT_EQ(buf[0], 0xEE) << "nothing in memory before the transfer ends";
  const sim::Time start = cpu.now();
  cpu.run_until(start + 10 * sim::kMs);
  EXPECT_TRUE(cpu.nvic_pending(kIrq));
  EXPECT_NE(sdmmc.status() & dev::Sdmmc::kDataEnd, 0u);
  HAL_SD_IRQHandler(&h);
  EXPECT_EQ(h.State, HAL_SD_STATE_READY);
  for (std::uint32_t b = 0; b < 3; ++b) {
    std::uint32_t v = 0;
    std::memcpy(&v, buf.data() + b * 512, sizeof v);
    EXPECT_EQ(v, (5 + b) * 0x01010101u + 0x10203040u);
  }
  EXPECT_EQ(HAL_SD_GetCardState(&h), HAL_SD_CARD_TRANSFER);
  // Past the end of the card: refused before any command.
  EXPECT_EQ(HAL_SD_ReadBlocks_DMA(&h, buf.data(), card->blocks() - 1, 2), HAL_ERROR);
  EXPECT_NE(h.ErrorCode & HAL_SD_ERROR_ADDR_OUT_OF_RANGE, 0u);
}

TEST_F(Slot, AWriteLeavesTheCardProgrammingThenBackInTransferAndTheFileAsItWas) {
  TempImage image(1 << 20);
  const auto before = image.bytes();
  insert(image.path());
  ASSERT_EQ(HAL_SD_Init(&h), HAL_OK);
  std::vector<std::uint8_t> data(512, 0x5A);
  ASSERT_EQ(HAL_SD_WriteBlocks_DMA(&h, data.data(), 7, 1), HAL_OK);
  cpu.run_until(cpu.now() + sim::kMs);
  ASSERT_NE(sdmmc.status() & dev::Sdmmc::kDataEnd, 0u);
  HAL_SD_IRQHandler(&h);
  EXPECT_EQ(HAL_SD_GetCardState(&h), HAL_SD_CARD_PROGRAMMING);
  cpu.run_until(cpu.now() + world::SdCard::kProgramTime);
  EXPECT_EQ(HAL_SD_GetCardState(&h), HAL_SD_CARD_TRANSFER);
  EXPECT_EQ(card->content(7, 1), data);
  EXPECT_EQ(image.bytes(), before);
}

TEST_F(Slot, ABusyCardStaysProgrammingAfterItsFirstTransfer) {
  TempImage image(1 << 20);
  insert(image.path(), world::SdCardConfig::Fault::Busy);
  ASSERT_EQ(HAL_SD_Init(&h), HAL_OK);
  EXPECT_EQ(HAL_SD_GetCardState(&h), HAL_SD_CARD_TRANSFER);
  std::vector<std::uint8_t> buf(512);
  ASSERT_EQ(HAL_SD_ReadBlocks_DMA(&h, buf.data(), 0, 1), HAL_OK);
  cpu.run_until(cpu.now() + sim::kSec);
  HAL_SD_IRQHandler(&h);
  cpu.run_until(cpu.now() + 60 * sim::kSec);
  EXPECT_EQ(HAL_SD_GetCardState(&h), HAL_SD_CARD_PROGRAMMING);
}

TEST_F(Slot, TransferFaultsEndWithAnErrorOrNotAtAll) {
  TempImage image(1 << 20);
  std::vector<std::uint8_t> buf(512);

  insert(image.path(), world::SdCardConfig::Fault::TransferError);
  ASSERT_EQ(HAL_SD_Init(&h), HAL_OK);
  ASSERT_EQ(HAL_SD_ReadBlocks_DMA(&h, buf.data(), 0, 1), HAL_OK);
  cpu.run_until(cpu.now() + 10 * sim::kMs);
  EXPECT_NE(sdmmc.status() & dev::Sdmmc::kDataCrcFail, 0u);
  HAL_SD_IRQHandler(&h);
  EXPECT_NE(h.ErrorCode & HAL_SD_ERROR_DATA_CRC_FAIL, 0u);
  EXPECT_EQ(h.State, HAL_SD_STATE_READY);

  insert(image.path(), world::SdCardConfig::Fault::NoComplete);
  cpu.nvic_clear_pending(kIrq);
  ASSERT_EQ(HAL_SD_Init(&h), HAL_OK);
  ASSERT_EQ(HAL_SD_ReadBlocks_DMA(&h, buf.data(), 0, 1), HAL_OK);
  cpu.run_until(cpu.now() + 60 * sim::kSec);
  EXPECT_TRUE(sdmmc.transfer_active()) << "no end within a minute";
  EXPECT_FALSE(cpu.nvic_pending(kIrq));
}

// Pulled out while a transfer runs: the switch opens, the data lines fall silent, and only the
// controller's data time-out (2^32 card clocks) ends the transfer; nothing reaches memory.
TEST_F(Slot, ACardPulledDuringATransferLeavesItToTheDataTimeOut) {
  TempImage image(1 << 20);
  insert(image.path());
  ASSERT_EQ(HAL_SD_Init(&h), HAL_OK);
  std::vector<std::uint8_t> buf(2 * 512, 0xEE);
  ASSERT_EQ(HAL_SD_ReadBlocks_DMA(&h, buf.data(), 0, 2), HAL_OK);
  cpu.run_until(cpu.now() + world::SdCard::kAccessTime / 2);
  sdmmc.insert(nullptr);
  card->pull();
  EXPECT_FALSE(detect());
  cpu.run_until(cpu.now() + 60 * sim::kSec);
  EXPECT_TRUE(sdmmc.transfer_active()) << "no end within a minute";
  const double timeout_s = 4294967296.0 / sdmmc.card_clock_hz();
  cpu.run_until(cpu.now() + static_cast<sim::Time>(timeout_s * 1e9));
  EXPECT_NE(sdmmc.status() & dev::Sdmmc::kDataTimeout, 0u);
  EXPECT_EQ(buf, std::vector<std::uint8_t>(2 * 512, 0xEE));
  HAL_SD_IRQHandler(&h);
  EXPECT_NE(h.ErrorCode & HAL_SD_ERROR_DATA_TIMEOUT, 0u);
  EXPECT_EQ(HAL_SD_GetCardState(&h), 0u) << "nothing answers the status command";
}

// A card that gives only so many answers: one fewer than the identification needs fails it; one
// that stops right after it fails the next status command; one more accepts a read and sends no
// data. The detect switch stays closed throughout.
TEST_F(Slot, ACardThatStopsAnsweringFallsSilentOnBothLines) {
  TempImage image(1 << 20);
  insert(image.path());
  ASSERT_EQ(HAL_SD_Init(&h), HAL_OK);
  const std::uint64_t to_start = card->answered();
  std::vector<std::uint8_t> buf(512);

  world::SdCardConfig c;
  c.image = image.path();
  c.answers = to_start - 1;
  insert(c);
  EXPECT_EQ(HAL_SD_Init(&h), HAL_ERROR);
  EXPECT_TRUE(detect());

  c.answers = to_start;
  insert(c);
  ASSERT_EQ(HAL_SD_Init(&h), HAL_OK);
  h.ErrorCode = HAL_SD_ERROR_NONE;
  EXPECT_EQ(HAL_SD_GetCardState(&h), 0u);
  EXPECT_NE(h.ErrorCode & HAL_SD_ERROR_CMD_RSP_TIMEOUT, 0u);
  EXPECT_EQ(HAL_SD_ReadBlocks_DMA(&h, buf.data(), 0, 1), HAL_ERROR);

  c.answers = to_start + 1;
  insert(c);
  ASSERT_EQ(HAL_SD_Init(&h), HAL_OK);
  ASSERT_EQ(HAL_SD_ReadBlocks_DMA(&h, buf.data(), 0, 1), HAL_OK);
  cpu.run_until(cpu.now() + 60 * sim::kSec);
  EXPECT_TRUE(sdmmc.transfer_active()) << "no data within a minute";
}

}  // namespace
