/*
 * Models an SD card backed by an image file. The constructor maps or loads the image and derives
 * the card's capacity registers from its size; command then runs the card's state machine, from
 * identification to transfer. A read or write command sets the first block, after which the host
 * side calls read_block or write_block per block and data_end when the data phase is over.
 * Programming time is judged by comparing clock values, without a timer event. The configured
 * fault bends individual steps of this path.
 */
#include "world/sdcard.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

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
  // Works bit by bit because a field may straddle two words: a 12-bit field with its top at 73
  // covers bits 62 to 73, so bits 62 and 63 land in r[2] and the rest in r[1].
  for (int i = 0; i < width; ++i) {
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

}  // namespace

SdCard::SdCard(sim::Cpu& cpu, dev::Gpio& gpio, const SdCardConfig& config)
    : cpu_(cpu), gpio_(gpio), config_(config) {
  const int fd = ::open(config_.image.c_str(), O_RDONLY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // The open may have succeeded on something other than a regular file, so the descriptor still
    // needs closing before the throw.
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot read the card image " + config_.image);
  }
  image_size_ = static_cast<std::uint64_t>(st.st_size);
  // Images of at least 2048 bytes are mapped; smaller ones are loaded into a zero-padded buffer of
  // that size, four blocks being the least the register can state.
  if (image_size_ >= 4 * kBlock) {
    // Pages come in as the card reads them: a large image costs nothing until it is used.
    map_size_ = static_cast<std::size_t>(image_size_);
    // A private mapping lets the card write to its pages while the file stays unchanged, and it
    // permits PROT_WRITE on a descriptor opened read-only. The mapping remains valid after the
    // descriptor is closed.
    map_ = ::mmap(nullptr, map_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (map_ == MAP_FAILED) {
      map_ = nullptr;
      ::close(fd);
      throw std::runtime_error("cannot map the card image " + config_.image);
    }
    data_ = static_cast<std::uint8_t*>(map_);
  } else {
    small_.assign(4 * kBlock, 0);
    if (image_size_ > 0 && ::read(fd, small_.data(), static_cast<std::size_t>(image_size_)) < 0) {
      ::close(fd);
      throw std::runtime_error("cannot read the card image " + config_.image);
    }
    data_ = small_.data();
    // The padded size replaces the file's, so the capacity is worked out from what data_ really
    // holds.
    image_size_ = small_.size();
  }
  ::close(fd);
  // Needs the final image_size_, so it follows both branches.
  make_csd();
  gpio_.attach(kDetectPin, kDetectSource, dev::Source{dev::Source::Kind::High, dev::kVdd});
}

SdCard::~SdCard() {
  gpio_.detach(kDetectPin, kDetectSource);
  if (map_ != nullptr) ::munmap(map_, map_size_);
}

void SdCard::make_csd() {
  // The capacity the CSD can state, at most the image: small cards (up to 2 GiB) are standard
  // capacity cards with byte addresses, larger ones high capacity cards with block addresses.
  const std::uint64_t image_blocks = image_size_ / kBlock;
  std::memset(csd_, 0, sizeof csd_);
  if (image_blocks * kBlock <= (std::uint64_t{2} << 30)) {
    high_capacity_ = false;
    // Capacity = (C_SIZE + 1) * 2^(C_SIZE_MULT + 2) blocks of 2^READ_BL_LEN bytes.
    int mult_code = 0;
    while (mult_code < 7 && image_blocks / (std::uint64_t{4} << mult_code) > 4096) ++mult_code;
    // The loop above picks the smallest unit that needs no more than 4096 of them, up to code 7.
    // For 64 MiB, 131072 blocks, it stops at code 3: 32 blocks per unit and 4096 units, stored as
    // 4095. Blocks that do not fill a unit are left out of the capacity.
    const std::uint64_t unit = std::uint64_t{4} << mult_code;
    std::uint64_t units = std::min<std::uint64_t>(image_blocks / unit, 4096);
    if (units == 0) units = 1;  // the smallest card there is (a tiny image was padded)
    blocks_ = units * unit;
    set_bits(csd_, 127, 2, 0);           // CSD version 1.0
    set_bits(csd_, 119, 8, 0x26);        // TAAC
    set_bits(csd_, 103, 8, 0x32);        // TRAN_SPEED 25 MHz
    set_bits(csd_, 95, 12, 0x5B5);       // CCC
    set_bits(csd_, 83, 4, 9);            // READ_BL_LEN 512
    set_bits(csd_, 73, 12, static_cast<std::uint32_t>(units - 1));
    set_bits(csd_, 49, 3, static_cast<std::uint32_t>(mult_code));
  } else {
    high_capacity_ = true;
    // Capacity = (C_SIZE + 1) * 512 KiB.
    const std::uint64_t units = std::min<std::uint64_t>(image_blocks / 1024, 1u << 22);
    blocks_ = units * 1024;
    set_bits(csd_, 127, 2, 1);           // CSD version 2.0
    set_bits(csd_, 119, 8, 0x0E);
    set_bits(csd_, 103, 8, 0x32);
    set_bits(csd_, 95, 12, 0x5B5);
    set_bits(csd_, 83, 4, 9);
    set_bits(csd_, 69, 22, static_cast<std::uint32_t>(units - 1));
  }
  // The lowest bit of the register is fixed at 1.
  set_bits(csd_, 0, 1, 1);
  // CID: manufacturer 0x1B, "SM", product "BENCH", revision 1.0, serial 0x5D000001.
  cid_[0] = 0x1B534D42u;
  cid_[1] = 0x454E4348u;
  cid_[2] = 0x105D0000u;
  cid_[3] = 0x01014001u;
}

SdCard::State SdCard::state() const {
  // Programming ends by the clock alone: once prg_until_ is reached the card reads as ready for
  // transfer although state_ still says Prg. A stuck card does not get there.
  if (state_ == State::Prg && !stuck_ && cpu_.now() >= prg_until_) return State::Tran;
  return state_;
}

std::uint32_t SdCard::r1(std::uint32_t errors) const {
  const State s = state();
  // The state's numeric value goes straight into bits 9 and up of the status word, so renumbering
  // the enum would change what the host sees. The ready bit is withheld while programming.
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
  // High capacity cards are addressed by block, others by byte: byte address 1024 is block 2.
  const std::uint64_t block = high_capacity_ ? arg : arg / kBlock;
  out_of_range_ = block >= blocks_;
  next_block_ = block;
  multi_ = multi;
  state_ = read ? State::Data : State::Rcv;
}

dev::SdResponse SdCard::command(std::uint8_t index, std::uint32_t arg) {
  // The application prefix covers just the next command, so it is taken and cleared before
  // anything else, whatever that command is.
  const bool app = app_cmd_;
  app_cmd_ = false;
  // Stores the end of programming that state() worked out, since later code also tests state_
  // directly.
  if (state_ == State::Prg && state() == State::Tran) state_ = State::Tran;
  const State s = state();
  using F = SdCardConfig::Fault;
  // Accepted in every state, and it also frees a card stuck in programming.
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
    // Silence here while idle keeps the host from reaching command 41, so identification cannot
    // proceed.
    if (config_.fault == F::NoIdentify && s == State::Idle) return {};
    // Set before r1 is called, so this answer already shows the application bit.
    app_cmd_ = true;
    return answer(r1());
  }
  if (app) {
    switch (index) {
      case 41:  // SD_SEND_OP_COND
        if (s != State::Idle && s != State::Ready) return answer(r1(kIllegalCommand));
        // The first call starts the power-up clock. Until it runs out the answer lacks the ready
        // bit, and the host has to ask again.
        if (!acmd41_seen_) {
          acmd41_seen_ = true;
          powerup_done_ = cpu_.now() + kPowerUpTime;
        }
        if (cpu_.now() < powerup_done_) return answer(kOcrVoltages);
        state_ = State::Ready;
        // The capacity bit is returned only when the card is high capacity and the host announced
        // support for it in the same bit of the argument.
        return answer(kOcrReady | kOcrVoltages | (high_capacity_ && (arg & kOcrCcs) ? kOcrCcs : 0));
      case 6:  // SET_BUS_WIDTH
        if (s != State::Tran) return answer(r1(kIllegalCommand));
        if (arg == 2 && config_.fault == F::No4Bit) return answer(r1(kIllegalCommand));
        bus_width_ = arg == 2 ? 4 : 1;
        // app_cmd_ was cleared on entry, so r1 would leave the application bit out; it is added by
        // hand.
        return answer(r1() | kAppCmd);
      case 51:  // SEND_SCR: 8 bytes on the data lines
        if (s != State::Tran) return answer(r1(kIllegalCommand));
        // Makes the next read_block deliver this register in place of image data.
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
      // Selecting another address deselects this card. That gets no answer if the card has an
      // address of its own, because the reply belongs to the card being selected.
      if (!selected_rca(arg)) {
        if (s == State::Tran) state_ = State::Stby;
        return rca_ != 0 ? dev::SdResponse{} : answer(r1(kIllegalCommand));
      }
      if (s != State::Stby && s != State::Tran) return answer(r1(kIllegalCommand));
      {
        // Taken before the change, so the answer reports the state in which the command arrived.
        // Commands 12 and 17 to 25 keep the same order.
        const std::uint32_t status = r1();
        state_ = State::Tran;
        return answer(status);
      }
    case 13:  // SEND_STATUS
      if (rca_ == 0 || !selected_rca(arg)) return {};
      return answer(r1());
    case 16:  // SET_BLOCKLEN
      if (s != State::Tran) return answer(r1(kIllegalCommand));
      return answer(r1());
    case 12: {  // STOP_TRANSMISSION
      const std::uint32_t status = r1();
      // A read ends at once, or hangs in programming if the card is stuck. A write goes on to
      // program for kProgramTime. The first branch leaves neither Data nor Rcv behind, so the
      // second cannot follow from it.
      if (state_ == State::Data) state_ = stuck_ ? State::Prg : State::Tran;
      if (state_ == State::Rcv) {
        state_ = State::Prg;
        prg_until_ = cpu_.now() + kProgramTime;
      }
      return answer(status);
    }
    case 17:
    case 18:
    case 24:
    case 25: {
      if (s != State::Tran) return answer(r1(kIllegalCommand));
      const std::uint64_t block = high_capacity_ ? arg : arg / kBlock;
      // Refused before begin_data, so the card stays in Tran and can take another command.
      if (block >= blocks_) return answer(r1(kOutOfRange | kAddressError));
      const std::uint32_t status = r1();
      begin_data(index == 17 || index == 18, arg, index == 18 || index == 25);
      return answer(status);
    }
    default:
      return answer(r1(kIllegalCommand));
  }
}

dev::SdData SdCard::read_block(std::uint8_t* out, std::size_t size) {
  // Tested before the state, since this register is read while the card is still in Tran.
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
  // A multi-block read may start in range and run off the end; from then on the card stays silent
  // until a new transfer begins.
  if (next_block_ >= blocks_) {
    out_of_range_ = true;
    return dev::SdData::Silent;
  }
  std::memcpy(out, data_ + next_block_ * kBlock, std::min(size, kBlock));
  ++next_block_;
  ++blocks_read_;
  // The block has been copied and counted by now; just the reported result differs.
  if (config_.fault == SdCardConfig::Fault::TransferError) return dev::SdData::CrcError;
  return dev::SdData::Ok;
}

dev::SdData SdCard::write_block(const std::uint8_t* in, std::size_t size) {
  if (state_ != State::Rcv || out_of_range_) return dev::SdData::Silent;
  if (config_.fault == SdCardConfig::Fault::NoComplete) return dev::SdData::Silent;
  // A rejected block leaves the data and the position untouched, unlike in read_block.
  if (config_.fault == SdCardConfig::Fault::TransferError) return dev::SdData::CrcError;
  if (next_block_ >= blocks_) {
    out_of_range_ = true;
    return dev::SdData::Silent;
  }
  const std::size_t n = std::min(size, kBlock);
  // Changes the private pages or the padded buffer, so later reads see the new data even when the
  // file is not written.
  std::memcpy(data_ + next_block_ * kBlock, in, n);
  if (config_.write_back) {
    // Only when asked: the user's image takes the block too.
    const int fd = ::open(config_.image.c_str(), O_WRONLY);
    // Failure to open or write the file is ignored, and the card still reports success from its
    // copy in memory.
    if (fd >= 0) {
      (void)!::pwrite(fd, in, n, static_cast<off_t>(next_block_ * kBlock));
      ::close(fd);
    }
  }
  ++next_block_;
  ++blocks_written_;
  return dev::SdData::Ok;
}

void SdCard::data_end() {
  // Set ahead of the multi-block return, so that command 12 finds the card stuck as well.
  if (config_.fault == SdCardConfig::Fault::Busy) stuck_ = true;
  if (multi_) return;  // the host ends a multi-block transfer with CMD12
  if (state_ == State::Data) state_ = stuck_ ? State::Prg : State::Tran;
  if (state_ == State::Rcv) {
    state_ = State::Prg;
    prg_until_ = cpu_.now() + kProgramTime;
  }
}

}  // namespace world
