/*
 * Turns register writes into a timed stream of encoded picture lines. A write to system control
 * starts or stops a chain of timeline events: start_frame books the next start_frame one period
 * later, and while a frame is captured emit_lines books itself for the end of the next group. A
 * frame works from a copy of size and format taken at its start, so later writes wait for the next
 * one. Row colours come from the scene, or are black without one, and a row equal to its
 * predecessor reuses the encoded bytes.
 */
#include "devices/ov5640.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/rounding.h"

namespace dev {

namespace {

constexpr std::uint16_t kSystemControl = 0x3008, kChipIdHigh = 0x300A, kChipIdLow = 0x300B;
constexpr std::uint16_t kWidthHigh = 0x3808, kWidthLow = 0x3809, kHeightHigh = 0x380A, kHeightLow = 0x380B;
constexpr std::uint16_t kFormat = 0x4300, kPolarity = 0x4740;
constexpr std::uint8_t kReset = 0x80, kPowerDown = 0x40;
constexpr std::uint8_t kRgb565Low = 0x6F, kRgb565High = 0x61;

// The weights add up to 256, so the shift keeps the full range: white gives 255 * 256 >> 8 = 255.
std::uint8_t luma(const std::uint8_t* p) {
  return static_cast<std::uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8);
}

}  // namespace

Ov5640::Ov5640(sim::EventQueue& timeline, Ov5640Config config, CameraScene* scene)
    : I2cRegisterTarget(2),
      timeline_(timeline),
      config_(config),
      period_(static_cast<sim::Time>(std::llround(1e9 / config_.frame_rate))),
      active_(0.9 * static_cast<double>(period_)),
      blank_(0.05 * static_cast<double>(period_)),
      scene_(scene) {
  reset();
  if (config_.stops_at != sim::kNever) {
    stop_event_ = timeline_.at(config_.stops_at, [this] {
      stop_event_ = 0;
      // Lines that have ended by now still go out, even if their group is incomplete; stopped_
      // then keeps update_power from streaming again.
      if (streaming_ && capturing_) emit_lines(timeline_.now());
      stop_streaming();
      stopped_ = true;
    });
  }
}

Ov5640::~Ov5640() {
  cancel(frame_event_);
  cancel(line_event_);
  cancel(stop_event_);
}

void Ov5640::cancel(std::uint64_t& event) {
  if (event != 0) timeline_.cancel(event);
  event = 0;
}

void Ov5640::reset() {
  regs_.clear();
  regs_[kSystemControl] = 0x42;
  regs_[kWidthHigh] = 0x0A;  // 2592
  regs_[kWidthLow] = 0x20;
  regs_[kHeightHigh] = 0x07;  // 1944
  regs_[kHeightLow] = 0x98;
  regs_[kFormat] = 0x30;
  regs_[kPolarity] = 0x20;
}

std::uint8_t Ov5640::reg(std::uint16_t r) const {
  if (r == kChipIdHigh) return static_cast<std::uint8_t>(config_.chip_id >> 8);
  if (r == kChipIdLow) return static_cast<std::uint8_t>(config_.chip_id & 0xFF);
  const auto it = regs_.find(r);
  return it == regs_.end() ? 0 : it->second;
}

std::uint8_t Ov5640::read_register(std::uint16_t r) { return reg(r); }

bool Ov5640::write_register(std::uint16_t r, std::uint8_t value) {
  if (r == kChipIdHigh || r == kChipIdLow) return true;
  if (r == kSystemControl && (value & kReset) != 0) {
    reset();
    // Power down is forced on after the reset: 0x82 leaves 0x42, and streaming needs another write
    // with bit 6 clear.
    regs_[kSystemControl] = static_cast<std::uint8_t>((value & ~kReset) | kPowerDown);
  } else {
    regs_[r] = value;
  }
  if (r == kSystemControl) update_power();
  return true;
}

int Ov5640::width() const { return (reg(kWidthHigh) & 0x0F) << 8 | reg(kWidthLow); }
int Ov5640::height() const { return (reg(kHeightHigh) & 0x07) << 8 | reg(kHeightLow); }


// Acts only on a change, so a write that leaves the sensor powered up does not restart the frame
// under way.
void Ov5640::update_power() {
  const bool up = (reg(kSystemControl) & kPowerDown) == 0;
  if (up && !streaming_ && !stopped_) {
    streaming_ = true;
    on_at_ = timeline_.now();
    // The first frame once the sensor has settled: one frame time.
    frame_event_ = timeline_.at(on_at_ + period(), [this] { start_frame(); });
  } else if (!up && streaming_) {
    stop_streaming();
  }
}

// Sends no frame end: the receiver is left mid-frame.
void Ov5640::stop_streaming() {
  streaming_ = false;
  capturing_ = false;
  cancel(frame_event_);
  cancel(line_event_);
}

void Ov5640::start_frame() {
  frame_event_ = 0;
  // The frame before ends as this one starts, its lines all out.
  if (capturing_ && out_ != nullptr) {
    cancel(line_event_);
    // The last line ends at 0.95 of the period, so whatever is left is due by now and goes out
    // before the frame end.
    emit_lines(timeline_.now());
    out_->frame_end();
  }
  ++frame_;
  current_ = Frame{width(), height(), reg(kFormat), timeline_.now(), 0};
  // Decided once per frame: a receiver that starts listening later gets nothing until the next
  // start. The size test also keeps a zero height out of the division in line_end.
  capturing_ = out_ != nullptr && out_->listening() && current_.width > 0 && current_.height > 0;
  if (capturing_) {
    const std::uint8_t pol = reg(kPolarity);
    out_->frame_start({(pol & 0x01) != 0, (pol & 0x02) != 0, (pol & 0x20) != 0});
    const int group_end = std::min(kLinesPerGroup, current_.height);
    line_event_ = timeline_.at(line_end(group_end - 1), [this] { emit_lines(timeline_.now()); });
  }
  frame_event_ = timeline_.at(current_.start + period(), [this] { start_frame(); });
}

sim::Time Ov5640::line_end(int line) const {
  // Half the vertical blanking before the first line, half after the last.
  return current_.start + static_cast<sim::Time>(sim::round_half_away(blank_ + active_ * (line + 1) / current_.height));
}

std::size_t Ov5640::bytes_per_pixel(std::uint8_t format) const {
  return format == kRgb565Low || format == kRgb565High || (format & 0xF0) == 0x30 ? 2 : 1;
}

void Ov5640::encode(const std::uint8_t* rgb, int width, std::uint8_t format, std::uint8_t* out) const {
  if (format == kRgb565Low || format == kRgb565High) {
    // Pure red is p = 0xF800, sent as 00 F8 for 0x6F and as F8 00 for 0x61.
    const unsigned first = format == kRgb565Low ? 0 : 8, second = 8 - first;
    for (int x = 0; x < width; ++x, rgb += 3) {
      const unsigned p = (rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | rgb[2] >> 3;
      *out++ = static_cast<std::uint8_t>(p >> first);
      *out++ = static_cast<std::uint8_t>(p >> second);
    }
  } else if ((format & 0xF0) == 0x30) {
    // Y U Y V: each pair of pixels shares its chroma (BT.601, full range).
    for (int x = 0; x < width; x += 2, rgb += 6) {
      // An odd last pixel is paired with itself and writes just two bytes: width 3 gives 4 + 2 = 6
      // bytes, which is what line_bytes allows for.
      const std::uint8_t* second = x + 1 < width ? rgb + 3 : rgb;
      const int r = (rgb[0] + second[0]) / 2, g = (rgb[1] + second[1]) / 2, b = (rgb[2] + second[2]) / 2;
      *out++ = luma(rgb);
      *out++ = static_cast<std::uint8_t>(std::clamp(128 + ((-43 * r - 85 * g + 128 * b) >> 8), 0, 255));
      if (x + 1 < width) *out++ = luma(second);
      if (x + 1 < width) *out++ = static_cast<std::uint8_t>(std::clamp(128 + ((128 * r - 107 * g - 21 * b) >> 8), 0, 255));
    }
  } else {
    for (int x = 0; x < width; ++x, rgb += 3) *out++ = luma(rgb);
  }
}

void Ov5640::emit_lines(sim::Time until) {
  line_event_ = 0;
  if (!capturing_ || out_ == nullptr) return;
  const Frame& f = current_;
  const std::size_t line_bytes = static_cast<std::size_t>(f.width) * bytes_per_pixel(f.format);
  int last = f.next_line;
  while (last < f.height && line_end(last) <= until) ++last;
  if (last > f.next_line) {
    const std::size_t rgb_bytes = static_cast<std::size_t>(f.width) * 3;
    rgb_.resize(2 * rgb_bytes);
    bytes_.resize(line_bytes * static_cast<std::size_t>(last - f.next_line));
    // A row like the one before encodes alike: most rows of a test pattern or of a flat picture
    // area are. The row before is at hand when it was sent last, in this group or the one before
    // (its colours then are in rgb_[rgb_last_]).
    const LineKey before_key{frame_, f.start, f.next_line - 1, f.width, f.format};
    // Null for the first row of a frame, which is therefore encoded in full.
    const std::uint8_t* before_line =
        f.next_line > 0 && last_line_of_ == before_key && last_line_.size() == line_bytes ? last_line_.data() : nullptr;
    for (int y = f.next_line; y < last; ++y) {
      std::uint8_t* line = bytes_.data() + line_bytes * static_cast<std::size_t>(y - f.next_line);
      const bool same = before_line != nullptr &&
                        (scene_ == nullptr || scene_->same_as_row_before(frame_, f.start, y));
      if (same) {
        std::memcpy(line, before_line, line_bytes);
      } else {
        // The new row goes into the slot that does not hold the last one, so the two can be
        // compared. A row taken as the same leaves both slots alone, since its colours equal those
        // in rgb_last_.
        std::uint8_t* rgb = rgb_.data() + rgb_bytes * static_cast<std::size_t>(1 - rgb_last_);
        const std::uint8_t* before = rgb_.data() + rgb_bytes * static_cast<std::size_t>(rgb_last_);
        if (scene_ != nullptr) {
          scene_->row(frame_, f.start, y, f.width, f.height, rgb);
        } else {
          std::memset(rgb, 0, rgb_bytes);
        }
        if (before_line != nullptr && std::memcmp(rgb, before, rgb_bytes) == 0) {
          std::memcpy(line, before_line, line_bytes);
        } else {
          encode(rgb, f.width, f.format, line);
        }
        rgb_last_ = 1 - rgb_last_;
      }
      before_line = line;
    }
    // before_line points into bytes_ here, which the next group overwrites, so the line is copied
    // out.
    last_line_.assign(before_line, before_line + line_bytes);
    last_line_of_ = LineKey{frame_, f.start, last - 1, f.width, f.format};
    current_.next_line = last;
    out_->lines(bytes_.data(), bytes_.size());
  }
  if (current_.next_line < f.height) {
    const int group_end = std::min(current_.next_line + kLinesPerGroup, f.height);
    line_event_ = timeline_.at(line_end(group_end - 1), [this] { emit_lines(timeline_.now()); });
  }
}

}  // namespace dev
