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

// Well above the 25 MHz that the capacity test allows on the card's clock line, so the set-up has
// to divide it: by 2 would still give about 30.8 MHz.
constexpr std::uint32_t kKernelClock = 61538000;
constexpr int kIrq = SDMMC1_IRQn;

// Owns a temporary file for the length of a test: created and stamped in the constructor, removed
// in the destructor.
class TempImage {
 public:
  // An image of `size` bytes; block n starts with the bytes of n (so blocks tell themselves apart).
  explicit TempImage(std::uint64_t size) {
    // mkstemp writes the final name into this array, so it must be writable, and path_ is filled
    // after the call.
    char tmpl[] = "/tmp/bt-sdcard-XXXXXX";
    const int fd = mkstemp(tmpl);
    path_ = tmpl;
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) std::abort();
    // Stamps at most the first 64 blocks; the rest reads as zeros from ftruncate. Block 5 starts
    // with 0x05050505 + 0x10203040 = 0x15253545.
    for (std::uint64_t b = 0; b * 512 < size && b < 64; ++b) {
      const std::uint32_t v = static_cast<std::uint32_t>(b) * 0x01010101u + 0x10203040u;
      (void)!pwrite(fd, &v, sizeof v, static_cast<off_t>(b * 512));
    }
    close(fd);
  }
  ~TempImage() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }
  // Reads the file afresh on each call, so two results can be compared to see whether the file
  // changed in between.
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
  // Declared first because the parts below are built on it; members are destroyed in reverse
  // order, so it also outlives them.
  sim::Cpu cpu;
  dev::Gpio gpio{cpu};
  dev::Sdmmc sdmmc{cpu, kIrq, [] { return kKernelClock; }};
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
  // The bindings are pointers to members of this fixture, so they are cleared here, before those
  // members are destroyed.
  void TearDown() override {
    card.reset();
    dev::bind_devices(nullptr);
    sim::bind_cpu(nullptr);
  }
  void insert(const std::string& image, world::SdCardConfig::Fault fault = world::SdCardConfig::Fault::None) {
    // The slot is emptied before the old card is destroyed, so the controller holds no pointer to
    // a dead card. This lets a test call insert again to change cards.
    sdmmc.insert(nullptr);
    card.reset();
    world::SdCardConfig c;
    c.image = image;
    c.fault = fault;
    card = std::make_unique<world::SdCard>(cpu, gpio, c);
    sdmmc.insert(card.get());
  }
  bool detect() const { return gpio.read(dev::PinId{8, 14}); }
};

struct Capacity {
  std::uint64_t bytes;
  std::uint32_t blocks;  // what the card states
  std::uint32_t type;
};

// GoogleTest finds this by argument-dependent lookup and uses it in the names it reports; without
// it the parameter would be printed as raw bytes.
void PrintTo(const Capacity& c, std::ostream* os) { *os << c.bytes << " bytes"; }

class SlotCapacity : public Slot, public ::testing::WithParamInterface<Capacity> {};

TEST_P(SlotCapacity, IdentificationGivesTheCapacityOfTheImage) {
  TempImage image(GetParam().bytes);
  insert(image.path());
  // On failure the driver's error bits are printed in hexadecimal, where single flags can be told
  // apart.
  ASSERT_EQ(HAL_SD_Init(&h), HAL_OK) << std::hex << h.ErrorCode;
  HAL_SD_CardInfoTypeDef info{};
  HAL_SD_GetCardInfo(&h, &info);
  EXPECT_EQ(info.LogBlockNbr, GetParam().blocks);
  EXPECT_EQ(info.LogBlockSize, 512u);
  EXPECT_EQ(info.CardType, GetParam().type);
  // The card model and the driver's decoded card information must agree on the block count.
  EXPECT_EQ(card->blocks(), GetParam().blocks);
  // The fixture asks for four lines in h.Init, and HAL_SD_Init has to have switched both sides
  // over.
  EXPECT_EQ(sdmmc.bus_width(), 4);
  EXPECT_LE(sdmmc.card_clock_hz(), 25e6);
  EXPECT_EQ(HAL_SD_GetCardState(&h), HAL_SD_CARD_TRANSFER);
}

// Whole blocks count: 35024 KiB and 100 bytes give 70048 blocks, and the tail is left out. An
// image of 100 bytes is padded to 4 blocks. A high-capacity card states its size in steps of 512
// KiB, so the 4096 bytes beyond 3 GiB are dropped and 6291456 blocks remain.
INSTANTIATE_TEST_SUITE_P(Images, SlotCapacity,
                         ::testing::Values(Capacity{1440 * 1024, 2880, CARD_SDSC},         // a FAT12 floppy size
                                           Capacity{8u << 20, 16384, CARD_SDSC},           // the bench card
                                           Capacity{(35024u << 10) + 100, 70048, CARD_SDSC},  // odd tail
                                           Capacity{2048, 4, CARD_SDSC},                   // the smallest card
                                           Capacity{100, 4, CARD_SDSC},                    // padded
                                           Capacity{(3ull << 30) + 4096, 6291456, CARD_SDHC_SDXC}));

TEST_F(Slot, AnEmptySlotReadsLowAndFailsQuickly) {
  EXPECT_FALSE(detect());
  EXPECT_EQ(HAL_SD_Init(&h), HAL_ERROR);
  EXPECT_NE(h.ErrorCode & HAL_SD_ERROR_CMD_RSP_TIMEOUT, 0u);
  // This is simulated time, counted from the start of the test's own CPU.
  EXPECT_LT(cpu.now(), 5 * sim::kMs);
  EXPECT_EQ(h.State, HAL_SD_STATE_READY) << "ready for a new attempt";
}

TEST_F(Slot, TheDetectSwitchFollowsTheCard) {
  TempImage image(1 << 20);
  insert(image.path());
  EXPECT_TRUE(detect());
  // The card itself drives the switch, so destroying it is enough to make the pin read low.
  card.reset();
  EXPECT_FALSE(detect());
}

TEST_F(Slot, ACardThatDoesNotIdentifyOrRefusesTheWideBusFailsTheStart) {
  TempImage image(1 << 20);
  insert(image.path(), world::SdCardConfig::Fault::NoIdentify);
  EXPECT_EQ(HAL_SD_Init(&h), HAL_ERROR);
  EXPECT_NE(h.ErrorCode & HAL_SD_ERROR_CMD_RSP_TIMEOUT, 0u);

  insert(image.path(), world::SdCardConfig::Fault::No4Bit);
  // HAL_SD_Init in two steps, to show where it fails: identification succeeds on one data line,
  // then the change to four lines is refused and the bus stays at one.
  EXPECT_EQ(HAL_SD_InitCard(&h), HAL_OK);
  EXPECT_EQ(HAL_SD_ConfigWideBusOperation(&h, SDMMC_BUS_WIDE_4B), HAL_ERROR);
  EXPECT_NE(h.ErrorCode & HAL_SD_ERROR_REQUEST_NOT_APPLICABLE, 0u);
  EXPECT_EQ(sdmmc.bus_width(), 1);
  // The full start includes the change to four lines, so it fails as a whole.
  EXPECT_EQ(HAL_SD_Init(&h), HAL_ERROR);
}

TEST_F(Slot, ADmaReadEndsThroughTheInterruptWithTheBlocksInMemory) {
  TempImage image(1 << 20);
  insert(image.path());
  ASSERT_EQ(HAL_SD_Init(&h), HAL_OK);
  // Filled with 0xEE so that memory the transfer has not reached can be recognised.
  std::vector<std::uint8_t> buf(3 * 512, 0xEE);
  ASSERT_EQ(HAL_SD_ReadBlocks_DMA(&h, buf.data(), 5, 3), HAL_OK);
  // The first read is still running, so a second start is turned away.
  EXPECT_EQ(HAL_SD_ReadBlocks_DMA(&h, buf.data(), 5, 3), HAL_BUSY);
  EXPECT_EQ(buf[0], 0xEE) << "nothing in memory before the transfer ends";
  const sim::Time start = cpu.now();
  // Time passes only when the test advances the CPU; here the model moves the data and raises its
  // interrupt.
  cpu.run_until(start + 10 * sim::kMs);
  EXPECT_TRUE(cpu.nvic_pending(kIrq));
  EXPECT_NE(sdmmc.status() & dev::Sdmmc::kDataEnd, 0u);
  // The interrupt is merely pending, so the test calls the handler itself; that call brings the
  // handle back to ready.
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
  // 1 MiB is 2048 blocks, so two blocks from number 2047 would end one beyond the last.
  EXPECT_NE(h.ErrorCode & HAL_SD_ERROR_ADDR_OUT_OF_RANGE, 0u);
}

TEST_F(Slot, AWriteLeavesTheCardProgrammingThenBackInTransferAndTheFileAsItWas) {
  TempImage image(1 << 20);
  // Taken before the card opens the image, for the comparison at the end.
  const auto before = image.bytes();
  insert(image.path());
  ASSERT_EQ(HAL_SD_Init(&h), HAL_OK);
  std::vector<std::uint8_t> data(512, 0x5A);
  ASSERT_EQ(HAL_SD_WriteBlocks_DMA(&h, data.data(), 7, 1), HAL_OK);
  cpu.run_until(cpu.now() + sim::kMs);
  ASSERT_NE(sdmmc.status() & dev::Sdmmc::kDataEnd, 0u);
  HAL_SD_IRQHandler(&h);
  // The data phase is over, but the card is still storing the block; a new transfer has to wait
  // until it reports the transfer state again.
  EXPECT_EQ(HAL_SD_GetCardState(&h), HAL_SD_CARD_PROGRAMMING);
  cpu.run_until(cpu.now() + world::SdCard::kProgramTime);
  EXPECT_EQ(HAL_SD_GetCardState(&h), HAL_SD_CARD_TRANSFER);
  // The written block is visible in the card's own data at byte 3584, while the image file keeps
  // its old contents.
  EXPECT_EQ(card->data()[7 * 512], 0x5A);
  EXPECT_EQ(image.bytes(), before);
}

TEST_F(Slot, ABusyCardStaysProgrammingAfterItsFirstTransfer) {
  TempImage image(1 << 20);
  insert(image.path(), world::SdCardConfig::Fault::Busy);
  ASSERT_EQ(HAL_SD_Init(&h), HAL_OK);
  // The fault does not show at the start: the card is in the transfer state until its first
  // transfer has run.
  EXPECT_EQ(HAL_SD_GetCardState(&h), HAL_SD_CARD_TRANSFER);
  std::vector<std::uint8_t> buf(512);
  ASSERT_EQ(HAL_SD_ReadBlocks_DMA(&h, buf.data(), 0, 1), HAL_OK);
  cpu.run_until(cpu.now() + sim::kSec);
  HAL_SD_IRQHandler(&h);
  // A minute is far longer than kProgramTime needs to be for a normal card, so the state is stuck,
  // not slow.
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
  // The handler turns the controller's CRC flag into an error code and still leaves the handle
  // ready for another transfer.
  HAL_SD_IRQHandler(&h);
  EXPECT_NE(h.ErrorCode & HAL_SD_ERROR_DATA_CRC_FAIL, 0u);
  EXPECT_EQ(h.State, HAL_SD_STATE_READY);

  insert(image.path(), world::SdCardConfig::Fault::NoComplete);
  // The handler was called by hand, so the interrupt of the failed transfer may still be pending;
  // left there, it would upset the last check.
  cpu.nvic_clear_pending(kIrq);
  ASSERT_EQ(HAL_SD_Init(&h), HAL_OK);
  ASSERT_EQ(HAL_SD_ReadBlocks_DMA(&h, buf.data(), 0, 1), HAL_OK);
  cpu.run_until(cpu.now() + 60 * sim::kSec);
  // With this fault neither an end nor an error arrives, so code that waits for the interrupt
  // needs a time-out of its own.
  EXPECT_TRUE(sdmmc.transfer_active()) << "no end within a minute";
  EXPECT_FALSE(cpu.nvic_pending(kIrq));
}

}  // namespace
