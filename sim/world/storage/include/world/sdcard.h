// A micro SD card in the slot, backed by an image file: the card's state machine as the SD
// protocol gives it (idle, ready, ident, stby, tran, data, rcv, prg), its identification with a
// CSD that states the image's capacity, the SCR with its bus widths, block reads and writes, and
// the card-detect switch that pulls PI14 high while a card sits in the slot. A failing card falls
// silent after a number of answers (no response on CMD, nothing on DAT); a pulled card opens the
// switch.
//
// The card is the smallest one that holds every sector of the image: a standard capacity card
// (CSD 1.0, byte addresses, READ_BL_LEN 9, 10 or 11) up to 4 GiB, a high capacity card (CSD 2.0,
// block addresses, 512 KiB units) above that, up to the largest capacity a CSD 2.0 states. What
// the card holds beyond the image's end (its rounding, a last sector the image fills only in
// part) reads as erased, zeros. A larger image is refused.
//
// The image file is never changed unless the scenario asks for it (write_back): writes land in
// the card's own record of the blocks written.
//
// Host note: blocks are read from the file when the board reads them, so an image of any size
// (sparse ones included) costs neither memory nor address space.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices/gpio.h"
#include "devices/sdmmc.h"
#include "sim/events.h"

namespace world {

// An image that no card can hold, or that cannot be read; the message names the file.
class CardImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the CSD of the card for an image says.
struct CardGeometry {
  bool high_capacity = false;      // CSD 2.0, else CSD 1.0
  std::uint32_t read_bl_len = 9;   // 2^READ_BL_LEN bytes per block
  std::uint32_t c_size = 0;
  std::uint32_t c_size_mult = 0;   // CSD 1.0 only
  std::uint64_t blocks = 0;        // capacity in 512-byte blocks
};

// The smallest card that holds `image_bytes`; none when no card is that large.
std::optional<CardGeometry> card_geometry(std::uint64_t image_bytes);

// An image file, open for as long as the object lives, and the card it makes.
class CardImageFile {
 public:
  // Throws CardImageError when the file cannot be a card's image (unreadable, not a regular
  // file, larger than the largest card). A file that cannot be written is opened for reading.
  CardImageFile(const std::string& path, bool writable);
  ~CardImageFile();
  CardImageFile(const CardImageFile&) = delete;
  CardImageFile& operator=(const CardImageFile&) = delete;

  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }
  const CardGeometry& geometry() const { return geometry_; }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  CardGeometry geometry_;
};

// Throws CardImageError as CardImageFile does, before anything depends on the image.
void check_card_image(const std::string& path);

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
  // Commands the card answers before it falls silent for good (no response, nothing on the data
  // lines), as a card whose controller hangs would; by default it never does.
  std::uint64_t answers = UINT64_MAX;
  // The board time at which the card is pulled out of the slot; by default it stays in.
  sim::Time pulled_at = sim::kNever;
};

class SdCard : public dev::SdCardPort {
 public:
  enum class State : std::uint8_t { Idle = 0, Ready = 1, Ident = 2, Stby = 3, Tran = 4, Data = 5, Rcv = 6, Prg = 7, Dis = 8 };

  // Opens the image; throws CardImageError as check_card_image does. Closes the detect switch.
  SdCard(sim::EventQueue& timeline, dev::Gpio& gpio, const SdCardConfig& config);
  ~SdCard() override;
  SdCard(const SdCard&) = delete;
  SdCard& operator=(const SdCard&) = delete;

  dev::SdResponse command(std::uint8_t index, std::uint32_t arg) override;
  // False once the card has given all the answers it will give.
  bool answering() const { return answered_ < config_.answers; }
  std::uint64_t answered() const { return answered_; }
  dev::SdData read_block(std::uint8_t* out, std::size_t size) override;
  dev::SdData write_block(const std::uint8_t* in, std::size_t size) override;
  void data_end() override;
  // The card leaves the slot: the detect switch opens. (The slot lets go of the card's lines.)
  void pull();
  sim::Time access_time() const override { return kAccessTime; }
  int bus_width() const override { return bus_width_; }

  State state() const;
  bool high_capacity() const { return image_.geometry().high_capacity; }
  // Capacity the CSD states, in 512-byte blocks: at least every sector of the image.
  std::uint64_t blocks() const { return image_.geometry().blocks; }
  // `count` blocks of the card's content from `block` on, as it is now (the image with what the
  // board wrote); empty when the host cannot read the image.
  std::vector<std::uint8_t> content(std::uint64_t block, std::size_t count) const;
  std::uint64_t blocks_read() const { return blocks_read_; }
  std::uint64_t blocks_written() const { return blocks_written_; }

  static constexpr sim::Time kAccessTime = 200 * sim::kUs;   // read access time
  static constexpr sim::Time kProgramTime = 2 * sim::kMs;    // programming after a write
  static constexpr sim::Time kPowerUpTime = 5 * sim::kMs;    // ACMD41 busy after CMD0

 private:
  std::uint32_t r1(std::uint32_t errors = 0) const;
  dev::SdResponse answer(std::uint32_t v) const;
  bool selected_rca(std::uint32_t arg) const { return (arg >> 16) == rca_; }
  dev::SdResponse respond(std::uint8_t index, std::uint32_t arg);
  void begin_data(bool read, std::uint32_t arg, bool multi);
  void make_csd();
  // One block of the card as it is now; false when the host cannot read the image.
  bool read_sector(std::uint64_t block, std::uint8_t* out) const;

  sim::EventQueue& timeline_;
  dev::Gpio& gpio_;
  SdCardConfig config_;
  CardImageFile image_;
  std::map<std::uint64_t, std::array<std::uint8_t, 512>> written_;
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
  bool in_slot_ = true;
  std::uint64_t answered_ = 0;  // responses given so far
  std::uint64_t blocks_read_ = 0;
  std::uint64_t blocks_written_ = 0;
};

}  // namespace world
