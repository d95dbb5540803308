// The audio task on a board of its own: the bytes its codec start-up puts on I2C1, and a transfer
// that never completes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "board/board.h"
#include "one_board.h"
#include "devices/i2c.h"
#include "devices/i2s.h"
#include "parts/audio.h"
#include "parts/dma.h"

namespace {

// Stands in for the codec and writes down the bus: "S" a START with W, "Sr" with R, "<" a byte it
// sent, "P" the end. It answers the identification reads as a good codec would.
class BusRecorder : public dev::I2cTarget {
 public:
  std::string seen;
  bool start(bool read) override {
    seen += read ? "Sr " : "S ";
    sent_ = 0;
    return true;
  }
  bool write_byte(std::uint8_t b) override {
    pointer_ = b;
    seen += hex(b) + " ";
    return true;
  }
  std::uint8_t read_byte() override {
    const std::uint8_t value = sent_++ == 0 ? 0x00 : pointer_ == 0x7E ? 0x1A : pointer_ == 0x7C ? 0x7F : 0xFF;
    seen += "<" + hex(value) + " ";
    return value;
  }
  void stop() override { seen += "P\n"; }

 private:
  static std::string hex(std::uint8_t b) {
    char s[3];
    std::snprintf(s, sizeof s, "%02X", b);
    return s;
  }
  std::uint8_t pointer_ = 0;
  int sent_ = 0;
};

using OneBoard = bt_test::OneBoardTest;

TEST_F(OneBoard, CodecStartUpPutsTheFramesOfEachRegisterOnTheBus) {
  BusRecorder codec;
  board->devices().get<dev::I2cBus>("I2C1").attach(0x1A, &codec);
  board->power_on();
  board->run_until(sim::kSec);
  EXPECT_EQ(codec.seen,
            "S 00 01 P\n"            // register 0 (reset) = 1
            "S 02 00 P\n"            // register 1 = 0
            "S 7C Sr <00 <7F P\n"    // read register 62, the revision
            "S 7E Sr <00 <1A P\n"    // read register 63, the ID
            "S 02 1F P\n"            // register 1 = 0x01F
            "S 05 FF P\n"            // register 2 = 0x1FF: bit 8 in the first byte
            "S 07 EF P\n"            // register 3 = 0x1EF
            "S 0C 00 P\n"            // register 6 = 0x000
            "S 08 10 P\n"            // register 4 = 0x010
            "S 68 30 P\n"            // register 52 = 0x030
            "S 6B 30 P\n");          // register 53 = 0x130
  EXPECT_NE(board->console().find("NAU88C22 codec ID: 1a, rev: 7f\r\n"), std::string::npos);
}

TEST_F(OneBoard, TransferThatNeverCompletesLeavesTheTaskWaitingWithNothingReported) {
  board->power_on();
  board->run_until(500 * sim::kMs);
  // DMA1 stream 0, the receive stream, loses its request line mid-transfer.
  board->part<sim::DmaPart>().mux().select(0, dev::DmaMux::kNoRequest);
  const std::string console = board->console();
  const std::uint64_t frames = board->part<sim::AudioPart>().i2s().frames_clocked();
  dev::DmaStream& receive = board->part<sim::DmaPart>().dma1().stream(0);
  board->run_until(1 * sim::kSec);
  const std::uint32_t left = receive.count();
  board->run_until(3 * sim::kSec);
  // The transfer stays where it stopped: no completion, no new transfer.
  EXPECT_GT(left, 0u);
  EXPECT_EQ(receive.count(), left);
  EXPECT_TRUE(receive.enabled());
  EXPECT_EQ(board->console().substr(0, console.size()), console);
  EXPECT_EQ(board->console().find("NAU88C22", console.size()), std::string::npos);
  EXPECT_GT(board->part<sim::AudioPart>().i2s().frames_clocked(), frames + 100000) << "the port runs on";
  EXPECT_FALSE(board->cpu().halt_info().has_value());
  bool waiting = false;
  for (const auto& t : board->cpu().threads()) {
    if (t->name == "audioTask") waiting = t->state == sim::ThreadState::Blocked;
  }
  EXPECT_TRUE(waiting);
}

}  // namespace
