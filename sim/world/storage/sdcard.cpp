/*
 * Plays an SD card for the host controller: command() moves a state machine, and read_block,
 * write_block and data_end carry out the data phase that a read or write command opened. The image
 * size is turned into a card geometry first, because the CSD, the addressing and the range checks
 * all follow from it. Blocks written are kept in written_, which reads consult before the file. To
 * reach transfers the host goes through CMD0, ACMD41 until ready, CMD2, CMD3 and CMD7. No event
 * ends programming: state() compares the clock with prg_until_ when asked.
 */
#include "world/sdcard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace world {

namespace {

constexpr std::size_t kBlock = 512;
const dev::PinId kDetectPin{8, 14};  // PI14
constexpr const char* kDetectSource = "sd card detect switch";

// R1 card status bits.
constexpr std::uint32_t kOutOfRange = 1u << 31;
constexpr std::uint32_t kAddressError = 1u << 30;
constexpr std::uint32_t kIllegalCommand = 1u << 22;
constexpr std::uint32_t kReadyForData = 1u << 8;
constexpr std::uint32_t kAppCmd = 1u << 5;

// OCR: power-up done, card capacity status, 3.2 to 3.4 V.
constexpr std::uint32_t kOcrReady = 1u << 31;
constexpr std::uint32_t kOcrCcs = 1u << 30;
constexpr std::uint32_t kOcrVoltages = 0x00FF8000u;

// Puts `value` into bits [hi, hi - width + 1] of a 128-bit register, r[0] holding bits 127..96.
void set_bits(std::uint32_t (&r)[4], int hi, int width, std::uint32_t value) {
  for (int i = 0; i < width; ++i) {
    // The lowest bit of the value goes to the lowest bit of the field. Working bit by bit lets a
    // field straddle two words: C_SIZE at bits 73 to 62 puts ten bits in r[1] and two in r[2].
    const int bit = hi - width + 1 + i;
    const int word = 3 - bit / 32;
    const std::uint32_t mask = 1u << (bit % 32);
    if ((value >> i) & 1u) {
      r[word] |= mask;
    } else {
      r[word] &= ~mask;
    }
  }
}

// Standard capacity: (C_SIZE + 1) * 2^(C_SIZE_MULT + 2) blocks of 2^READ_BL_LEN bytes, C_SIZE in
// 12 bits, which reaches 4 GiB with 2048-byte blocks.
constexpr std::uint64_t kStandardMax = std::uint64_t{4096} << (7 + 2 + 11);
// High capacity: (C_SIZE + 1) * 512 KiB; the largest C_SIZE a CSD 2.0 carries is 0x3FFEFF, which
// also keeps the driver layer's 32-bit block count from wrapping.
constexpr std::uint64_t kHighUnit = 512 * 1024;
constexpr std::uint64_t kHighMaxCSize = 0x3FFEFF;
// This is 0x3FFF00 units, or 4,294,705,152 blocks of 512 bytes, just below 2^32.
constexpr std::uint64_t kLargestCard = (kHighMaxCSize + 1) * kHighUnit;

std::string size_text(std::uint64_t bytes) {
  char gib[32];
  std::snprintf(gib, sizeof gib, " (%.1f GiB)", static_cast<double>(bytes) / double(1u << 30));
  return std::to_string(bytes) + " bytes" + gib;
}

}  // namespace

std::optional<CardGeometry> card_geometry(std::uint64_t image_bytes) {
  if (image_bytes <= kStandardMax) {
    // Of the codings that cover the image, the one with the fewest blocks; on a tie the smaller
    // block length, as cards of that size have it.
    std::optional<CardGeometry> best;
    for (std::uint32_t bl = 9; bl <= 11; ++bl) {
      for (std::uint32_t mult = 0; mult <= 7; ++mult) {
        // A unit is the step in which this coding can state a capacity, from 2 KiB (bl 9, mult 0)
        // up to 1 MiB (bl 11, mult 7). An image of 1,000,000 bytes needs 489 units of 2 KiB,
        // giving C_SIZE 488 and 1956 blocks.
        const std::uint64_t unit = std::uint64_t{1} << (mult + 2 + bl);
        // The register stores units minus one and cannot state zero, so an empty image still gets
        // one unit.
        const std::uint64_t units = std::max<std::uint64_t>(1, (image_bytes + unit - 1) / unit);
        // C_SIZE has 12 bits, so a finer unit is passed over when the image needs too many. At 64
        // MiB the first that fits is 16 KiB: bl 9, mult 3, exactly 4096 units.
        if (units > 4096) continue;
        const std::uint64_t blocks = units * unit / kBlock;
        if (best && blocks >= best->blocks) continue;
        best = CardGeometry{false, bl, static_cast<std::uint32_t>(units - 1), mult, blocks};
      }
    }
    return best;
  }
  const std::uint64_t units = (image_bytes + kHighUnit - 1) / kHighUnit;
  // Images that get here exceed 4 GiB, so units is at least 8193 and the subtraction cannot wrap.
  if (units - 1 > kHighMaxCSize) return std::nullopt;
  return CardGeometry{true, 9, static_cast<std::uint32_t>(units - 1), 0, units * (kHighUnit / kBlock)};
}

CardImageFile::CardImageFile(const std::string& path, bool writable) {
  if (writable) fd_ = ::open(path.c_str(), O_RDWR);
  if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY);
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    // The destructor does not run when a constructor throws, so the descriptor has to be closed
    // here.
    if (fd_ >= 0) ::close(fd_);
    throw CardImageError("cannot read the SD card image " + path);
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
  const std::optional<CardGeometry> g = card_geometry(size_);
  if (!g) {
    ::close(fd_);
    throw CardImageError("the SD card image " + path + " is larger than any card: it holds " +
                         size_text(size_) + ", the largest card " + size_text(kLargestCard) + ".");
  }
  geometry_ = *g;
}

CardImageFile::~CardImageFile() { ::close(fd_); }

// The temporary opens, measures and closes the file at once; the caller only learns whether it
// threw.
void check_card_image(const std::string& path) { CardImageFile(path, false); }

SdCard::SdCard(sim::EventQueue& timeline, dev::Gpio& gpio, const SdCardConfig& config)
    : timeline_(timeline), gpio_(gpio), config_(config), image_(config.image, config.write_back) {
  // The image was opened in the initializer list, so its geometry is known here, and a bad image
  // throws before the detect switch is touched.
  make_csd();
  gpio_.attach(kDetectPin, kDetectSource, dev::Source{dev::Source::Kind::High, dev::kVdd});
}

SdCard::~SdCard() { pull(); }

void SdCard::pull() {
  // Makes a second call harmless: the destructor pulls the card too, even if it has already left
  // the slot.
  if (!in_slot_) return;
  in_slot_ = false;
  gpio_.detach(kDetectPin, kDetectSource);
}

void SdCard::make_csd() {
  const CardGeometry& g = image_.geometry();
  std::memset(csd_, 0, sizeof csd_);
  if (!g.high_capacity) {
    set_bits(csd_, 127, 2, 0);           // CSD version 1.0
    set_bits(csd_, 119, 8, 0x26);        // TAAC
    set_bits(csd_, 103, 8, 0x32);        // TRAN_SPEED 25 MHz
    set_bits(csd_, 95, 12, 0x5B5);       // CCC
    set_bits(csd_, 83, 4, g.read_bl_len);
    set_bits(csd_, 79, 1, 1);            // READ_BL_PARTIAL: 512-byte reads on longer blocks
    set_bits(csd_, 73, 12, g.c_size);
    set_bits(csd_, 49, 3, g.c_size_mult);
    set_bits(csd_, 25, 4, g.read_bl_len);  // WRITE_BL_LEN
  } else {
    set_bits(csd_, 127, 2, 1);           // CSD version 2.0
    set_bits(csd_, 119, 8, 0x0E);
    set_bits(csd_, 103, 8, 0x32);
    set_bits(csd_, 95, 12, 0x5B5);
    set_bits(csd_, 83, 4, 9);
    set_bits(csd_, 69, 22, g.c_size);
    set_bits(csd_, 25, 4, 9);
  }
  // The end bit of the register is one by the SD standard.
  set_bits(csd_, 0, 1, 1);
  // CID: manufacturer 0x1B, "SM", product "BENCH", revision 1.0, serial 0x5D000001.
  cid_[0] = 0x1B534D42u;
  cid_[1] = 0x454E4348u;
  cid_[2] = 0x105D0000u;
  cid_[3] = 0x01014001u;
}

bool SdCard::read_sector(std::uint64_t block, std::uint8_t* out) const {
  if (const auto w = written_.find(block); w != written_.end()) {
    std::memcpy(out, w->second.data(), kBlock);
    return true;
  }
  // Clearing first gives the zeros past the image's end. For a 1000-byte image, block 1 takes 488
  // bytes from the file and keeps 24 zeros; block 2 reads nothing.
  std::memset(out, 0, kBlock);
  const std::uint64_t offset = block * kBlock;
  const std::uint64_t size = image_.size();
  const std::size_t want = offset >= size ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size - offset));
  std::size_t got = 0;
  // pread may return fewer bytes than asked for, so the loop goes on until the wanted part is
  // complete.
  while (got < want) {
    const ssize_t n = ::pread(image_.fd(), out + got, want - got, static_cast<off_t>(offset + got));
    if (n < 0) return false;
    if (n == 0) break;  // the file shrank under us: the rest reads as erased
    got += static_cast<std::size_t>(n);
  }
  return true;
}

std::vector<std::uint8_t> SdCard::content(std::uint64_t block, std::size_t count) const {
  std::vector<std::uint8_t> out(count * kBlock);
  for (std::size_t i = 0; i < count; ++i) {
    if (!read_sector(block + i, out.data() + i * kBlock)) return {};
  }
  return out;
}

SdCard::State SdCard::state() const {
  // After a write ends at time t this gives Prg until t + 2 ms and Tran from then on, while state_
  // itself stays Prg until the next command. A stuck card never gets past Prg.
  if (state_ == State::Prg && !stuck_ && timeline_.now() >= prg_until_) return State::Tran;
  return state_;
}

std::uint32_t SdCard::r1(std::uint32_t errors) const {
  const State s = state();
  // The state sits in bits 12 to 9, so an idle transfer state without errors reads 0x900. While
  // programming, the ready bit is clear, which is how a host polling CMD13 sees the card as busy.
  return errors | (static_cast<std::uint32_t>(s) << 9) | (s == State::Prg ? 0 : kReadyForData) |
         (app_cmd_ ? kAppCmd : 0);
}

dev::SdResponse SdCard::answer(std::uint32_t v) const {
  dev::SdResponse r;
  r.answered = true;
  r.r[0] = v;
  return r;
}

void SdCard::begin_data(bool read, std::uint32_t arg, bool multi) {
  // High capacity cards take block numbers, standard ones byte addresses: argument 1024 means
  // block 1024 on the former and block 2 on the latter.
  const std::uint64_t block = high_capacity() ? arg : arg / kBlock;
  // The caller has already refused addresses beyond the card, so this clears the flag left by an
  // earlier transfer that ran off the end.
  out_of_range_ = block >= blocks();
  next_block_ = block;
  multi_ = multi;
  state_ = read ? State::Data : State::Rcv;
}

dev::SdResponse SdCard::command(std::uint8_t index, std::uint32_t arg) {
  // Once the budget is spent the command is not even interpreted, so the state no longer changes.
  if (!answering()) return {};
  dev::SdResponse r = respond(index, arg);
  // Commands without a response, such as CMD0, do not use up the budget.
  if (r.answered) ++answered_;
  return r;
}

dev::SdResponse SdCard::respond(std::uint8_t index, std::uint32_t arg) {
  // CMD55 applies to the next command only, so the flag is taken and cleared before any path can
  // return.
  const bool app = app_cmd_;
  app_cmd_ = false;
  // Stores the end of programming that state() only computes, before the command acts on it.
  if (state_ == State::Prg && state() == State::Tran) state_ = State::Tran;
  const State s = state();
  using F = SdCardConfig::Fault;
  // Accepted in every state, and also the way out of stuck programming. Clearing acmd41_seen_
  // makes the next ACMD41 start a new power-up wait; blocks already written are kept.
  if (index == 0) {  // GO_IDLE_STATE: no response
    state_ = State::Idle;
    acmd41_seen_ = false;
    rca_ = 0;
    bus_width_ = 1;
    stuck_ = false;
    return {};
  }
  if (s == State::Idle && index == 8) {  // SEND_IF_COND: echo voltage and check pattern
    return answer(arg & 0xFFFu);
  }
  if (index == 55) {  // APP_CMD
    // With CMD55 unanswered, app_cmd_ stays clear, ACMD41 is never recognised and the card cannot
    // leave Idle.
    if (config_.fault == F::NoIdentify && s == State::Idle) return {};
    app_cmd_ = true;
    return answer(r1());
  }
  if (app) {
    switch (index) {
      case 41:  // SD_SEND_OP_COND
        if (s != State::Idle && s != State::Ready) return answer(r1(kIllegalCommand));
        // The power-up time runs from the first ACMD41 after CMD0, so that first poll is always
        // answered busy. Later polls must not restart it, or a host that polls quickly would never
        // see the card ready.
        if (!acmd41_seen_) {
          acmd41_seen_ = true;
          powerup_done_ = timeline_.now() + kPowerUpTime;
        }
        if (timeline_.now() < powerup_done_) return answer(kOcrVoltages);
        state_ = State::Ready;
        // High capacity is reported only if the card has it and the host announced support in the
        // same argument bit.
        return answer(kOcrReady | kOcrVoltages | (high_capacity() && (arg & kOcrCcs) ? kOcrCcs : 0));
      case 6:  // SET_BUS_WIDTH
        if (s != State::Tran) return answer(r1(kIllegalCommand));
        if (arg == 2 && config_.fault == F::No4Bit) return answer(r1(kIllegalCommand));
        bus_width_ = arg == 2 ? 4 : 1;
        // app_cmd_ was cleared on entry, so r1() leaves the bit out and it is added by hand to
        // mark the command as taken for an application command.
        return answer(r1() | kAppCmd);
      case 51:  // SEND_SCR: 8 bytes on the data lines
        if (s != State::Tran) return answer(r1(kIllegalCommand));
        // The card stays in Tran; this flag alone makes the next read_block deliver the SCR
        // instead of a sector.
        scr_pending_ = true;
        return answer(r1() | kAppCmd);
      default:
        return answer(r1(kIllegalCommand));
    }
  }
  switch (index) {
    case 2:  // ALL_SEND_CID
      if (s != State::Ready) return {};
      state_ = State::Ident;
      {
        dev::SdResponse r;
        r.answered = true;
        for (int i = 0; i < 4; ++i) r.r[i] = cid_[i];
        return r;
      }
    case 3:  // SEND_RELATIVE_ADDR
      if (s != State::Ident && s != State::Stby) return answer(r1(kIllegalCommand));
      // The address must not be zero, since rca_ == 0 stands for no address given yet in CMD7 and
      // CMD13.
      rca_ = 0x5D17;
      state_ = State::Stby;
      return answer((std::uint32_t{rca_} << 16) | (static_cast<std::uint32_t>(State::Stby) << 9) | kReadyForData);
    case 9: {  // SEND_CSD
      if (s != State::Stby || !selected_rca(arg)) return {};
      dev::SdResponse r;
      r.answered = true;
      for (int i = 0; i < 4; ++i) r.r[i] = csd_[i];
      return r;
    }
    case 7:  // SELECT_CARD
      // Another address deselects this card: it drops from Tran to Stby and stays silent, as the
      // answer belongs to the card addressed.
      if (!selected_rca(arg)) {
        if (s == State::Tran) state_ = State::Stby;
        return rca_ != 0 ? dev::SdResponse{} : answer(r1(kIllegalCommand));
      }
      if (s != State::Stby && s != State::Tran) return answer(r1(kIllegalCommand));
      {
        // The status is taken before the change, so a first selection reports Stby rather than
        // Tran.
        const std::uint32_t status = r1();
        state_ = State::Tran;
        return answer(status);
      }
    case 13:  // SEND_STATUS
      // Without the zero test, an argument of 0 would match a card that has no address yet.
      if (rca_ == 0 || !selected_rca(arg)) return {};
      return answer(r1());
    case 16:  // SET_BLOCKLEN
      if (s != State::Tran) return answer(r1(kIllegalCommand));
      return answer(r1());
    case 12: {  // STOP_TRANSMISSION
      const std::uint32_t status = r1();
      // A multi-block transfer ends here rather than in data_end. A read returns straight to Tran,
      // or to Prg if the card is stuck; a write always has to go through programming.
      if (state_ == State::Data) state_ = stuck_ ? State::Prg : State::Tran;
      if (state_ == State::Rcv) {
        state_ = State::Prg;
        prg_until_ = timeline_.now() + kProgramTime;
      }
      return answer(status);
    }
    case 17:
    case 18:
    case 24:
    case 25: {
      if (s != State::Tran) return answer(r1(kIllegalCommand));
      const std::uint64_t block = high_capacity() ? arg : arg / kBlock;
      // Refused before begin_data, so the card stays in Tran and no data phase opens.
      if (block >= blocks()) return answer(r1(kOutOfRange | kAddressError));
      const std::uint32_t status = r1();
      begin_data(index == 17 || index == 18, arg, index == 18 || index == 25);
      return answer(status);
    }
    default:
      return answer(r1(kIllegalCommand));
  }
}

dev::SdData SdCard::read_block(std::uint8_t* out, std::size_t size) {
  // The answer count rises with the response, so if the last permitted answer goes to a read
  // command, its data never comes.
  if (!answering()) return dev::SdData::Silent;
  if (scr_pending_) {
    // SCR: version 1.10 or later, bus widths 1 (and 4 unless refused), 8 bytes, MSB first.
    scr_pending_ = false;
    const std::uint8_t scr[8] = {0x02, static_cast<std::uint8_t>(config_.fault == SdCardConfig::Fault::No4Bit ? 0x31 : 0x35),
                                 0x80, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::memcpy(out, scr, std::min<std::size_t>(size, sizeof scr));
    return dev::SdData::Ok;
  }
  if (state_ != State::Data || out_of_range_) return dev::SdData::Silent;
  if (config_.fault == SdCardConfig::Fault::NoComplete) return dev::SdData::Silent;
  // A multi-block read can run off the end after good blocks; the flag then keeps it silent until
  // a new transfer begins.
  if (next_block_ >= blocks()) {
    out_of_range_ = true;
    return dev::SdData::Silent;
  }
  std::array<std::uint8_t, kBlock> sector;
  // A host read error reaches the board as a block that failed its check.
  if (!read_sector(next_block_, sector.data())) return dev::SdData::CrcError;
  std::memcpy(out, sector.data(), std::min(size, kBlock));
  // Position and count advance before the fault is applied, so a TransferError read still moves on
  // and still fills the buffer.
  ++next_block_;
  ++blocks_read_;
  if (config_.fault == SdCardConfig::Fault::TransferError) return dev::SdData::CrcError;
  return dev::SdData::Ok;
}

dev::SdData SdCard::write_block(const std::uint8_t* in, std::size_t size) {
  if (!answering()) return dev::SdData::Silent;
  if (state_ != State::Rcv || out_of_range_) return dev::SdData::Silent;
  if (config_.fault == SdCardConfig::Fault::NoComplete) return dev::SdData::Silent;
  // The block is rejected before anything is stored, so the card's content and position stay as
  // they were.
  if (config_.fault == SdCardConfig::Fault::TransferError) return dev::SdData::CrcError;
  if (next_block_ >= blocks()) {
    out_of_range_ = true;
    return dev::SdData::Silent;
  }
  const std::size_t n = std::min(size, kBlock);
  std::array<std::uint8_t, kBlock> sector{};
  // A short write replaces only the front of the block: with 100 bytes, bytes 100 to 511 keep
  // their present content.
  if (n < kBlock) (void)read_sector(next_block_, sector.data());
  std::memcpy(sector.data(), in, n);
  written_[next_block_] = sector;
  if (config_.write_back) {
    // Only when asked: the user's image takes the block too (a read-only file does not).
    (void)!::pwrite(image_.fd(), in, n, static_cast<off_t>(next_block_ * kBlock));
  }
  ++next_block_;
  ++blocks_written_;
  return dev::SdData::Ok;
}

void SdCard::data_end() {
  // Set before the early return, so that the CMD12 ending a multi-block read also finds the card
  // stuck.
  if (config_.fault == SdCardConfig::Fault::Busy) stuck_ = true;
  if (multi_) return;  // the host ends a multi-block transfer with CMD12
  if (state_ == State::Data) state_ = stuck_ ? State::Prg : State::Tran;
  // A single write starts its programming time here, in the same way as CMD12 does for a
  // multi-block one.
  if (state_ == State::Rcv) {
    state_ = State::Prg;
    prg_until_ = timeline_.now() + kProgramTime;
  }
}

}  // namespace world
