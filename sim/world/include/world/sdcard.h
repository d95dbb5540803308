// A micro SD card in the slot, backed by an image file: the card's state machine as the SD
// protocol gives it (idle, ready, ident, stby, tran, data, rcv, prg), its identification with a
// CSD that states the image's capacity, the SCR with its bus widths, block reads and writes, and
// the card-detect switch that pulls PI14 high while a card sits in the slot.
//
// The image file is never changed unless the scenario asks for it (write_back): writes land in
// the card's own copy of the image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/gpio.h"
#include "devices/sdmmc.h"
#include "sim/cpu.h"

namespace world {

struct SdCardConfig {
  enum class Fault {
    None,
    NoIdentify,     // answers CMD0 and CMD8, never the application commands of identification
    No4Bit,         // its SCR offers the 1-bit bus only
    Busy,           // after its first data transfer it never leaves the programming state
    NoComplete,     // accepts read and write commands, then never drives the data lines
    TransferError,  // every data block arrives with a CRC error
  };
  bool present = true;
  std::string image;  // image file; empty: the command chooses (the bench card)
  Fault fault = Fault::None;
  bool write_back = false;  // writes go to the image file as well
};

class SdCard : public dev::SdCardPort {
 public:
  enum class State : std::uint8_t { Idle = 0, Ready = 1, Ident = 2, Stby = 3, Tran = 4, Data = 5, Rcv = 6, Prg = 7, Dis = 8 };

  // Reads the image; throws std::runtime_error when it cannot be read. Closes the detect switch.
  SdCard(sim::Cpu& cpu, dev::Gpio& gpio, const SdCardConfig& config);
  ~SdCard() override;
  SdCard(const SdCard&) = delete;
  SdCard& operator=(const SdCard&) = delete;

  dev::SdResponse command(std::uint8_t index, std::uint32_t arg) override;
  dev::SdData read_block(std::uint8_t* out, std::size_t size) override;
  dev::SdData write_block(const std::uint8_t* in, std::size_t size) override;
  void data_end() override;
  sim::Time access_time() const override { return kAccessTime; }
  int bus_width() const override { return bus_width_; }

  State state() const;
  bool high_capacity() const { return high_capacity_; }
  // Capacity the CSD states, in 512-byte blocks (the image rounded down to the CSD's unit).
  std::uint64_t blocks() const { return blocks_; }
  // The card's content as it is now (the image with what the board wrote).
  const std::uint8_t* data() const { return data_; }
  std::uint64_t blocks_read() const { return blocks_read_; }
  std::uint64_t blocks_written() const { return blocks_written_; }

  static constexpr sim::Time kAccessTime = 200 * sim::kUs;   // read access time
  static constexpr sim::Time kProgramTime = 2 * sim::kMs;    // programming after a write
  static constexpr sim::Time kPowerUpTime = 5 * sim::kMs;    // ACMD41 busy after CMD0

 private:
  std::uint32_t r1(std::uint32_t errors = 0) const;
  dev::SdResponse answer(std::uint32_t v) const;
  bool selected_rca(std::uint32_t arg) const { return (arg >> 16) == rca_; }
  void begin_data(bool read, std::uint32_t arg, bool multi);
  void make_csd();

  sim::Cpu& cpu_;
  dev::Gpio& gpio_;
  SdCardConfig config_;
  // The image mapped copy-on-write (a board write never reaches the file through it), or a
  // zero-padded copy when the image is smaller than the smallest card.
  void* map_ = nullptr;
  std::size_t map_size_ = 0;
  std::vector<std::uint8_t> small_;
  std::uint8_t* data_ = nullptr;
  std::uint64_t image_size_ = 0;
  std::uint64_t blocks_ = 0;
  bool high_capacity_ = false;
  std::uint32_t csd_[4] = {};
  std::uint32_t cid_[4] = {};

  State state_ = State::Idle;
  bool app_cmd_ = false;
  bool acmd41_seen_ = false;
  sim::Time powerup_done_ = 0;
  std::uint16_t rca_ = 0;
  int bus_width_ = 1;
  bool multi_ = false;
  bool scr_pending_ = false;
  std::uint64_t next_block_ = 0;
  sim::Time prg_until_ = 0;
  bool stuck_ = false;
  bool out_of_range_ = false;
  std::uint64_t blocks_read_ = 0;
  std::uint64_t blocks_written_ = 0;
};

}  // namespace world
