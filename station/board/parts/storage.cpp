/*
 * Builds the SD card controller and, if the configuration has one, the card in its slot. The
 * scenario's section is read first; configure_storage then applies the command line, falls back to
 * the bench image and checks the result, so the constructor sees the final choice. The part owns
 * both objects, while the controller only holds a pointer to the card.
 */
#include "parts/storage.h"

#include <filesystem>
#include <fstream>

#include "board/board.h"
#include "devices/rcc.h"
#include "scenario/reader.h"
#include "world/bench_card.h"
#include "stm32h7xx_hal_cortex.h"

namespace sim {

namespace {

// The card's image (relative to the scenario file), whether a card is in the slot, the card's
// fault, whether writes reach the image file, how many commands it answers and when it is pulled.
void read_sd(scenario::Reader& r, BoardConfig& config) {
  auto& c = config.get<StoragePart::Config>();
  if (auto card = r.choice("card", {"present", "absent"})) c.present = *card == "present";
  if (auto image = r.input_file("image")) c.image = *image;
  using F = world::SdCardConfig::Fault;
  if (auto f = r.choice("fault", {"none", "no-identify", "no-4bit", "busy", "no-complete", "transfer-error"})) {
    c.fault = *f == "none" ? F::None : *f == "no-identify" ? F::NoIdentify : *f == "no-4bit" ? F::No4Bit
              : *f == "busy" ? F::Busy : *f == "no-complete" ? F::NoComplete : F::TransferError;
  }
  if (auto wb = r.scalar<bool>("write_back")) c.write_back = *wb;
  if (auto n = scenario::bounded<int>(r, "answers", 0, 1000000000, "0 to 1000000000 commands")) {
    c.answers = static_cast<std::uint64_t>(*n);
  }
  // Board time counts nanoseconds here: 2.5 ms becomes 2500000. Without the key, pulled_at keeps
  // its default, and the constructor schedules a pull only if that is not kNever.
  if (auto ms = scenario::bounded<double>(r, "pulled_at_ms", 0.0, 86400e3, "0 to 86400000 ms")) {
    c.pulled_at = static_cast<Time>(*ms * 1e6);
  }
}

// --sd-image overrides the scenario; a card without an image is the bench card. The image is
// checked before the board starts.
void configure_storage(const CommandValues& given, BoardConfig& config) {
  auto& sd = config.get<StoragePart::Config>();
  if (const std::string image = given_or(given, "--sd-image"); image == "none") {
    sd.present = false;
  } else if (!image.empty()) {
    // Naming an image also puts a card into a slot that the scenario declared absent.
    sd.present = true;
    sd.image = image;
  }
  // This comes after the override, so the bench image is used only if neither the scenario nor the
  // command line named one.
  if (sd.present && sd.image.empty()) sd.image = world::bench_card_image();
  if (!sd.present) return;
  std::error_code no_status;  // a name too long or a directory that cannot be searched: not readable
  // Being a regular file does not mean that this process may read it, so the file is opened as
  // well. A directory fails the first test.
  if (!std::filesystem::is_regular_file(sd.image, no_status) || !std::ifstream(sd.image, std::ios::binary)) {
    throw CommandError("cannot read the SD card image " + (sd.image.empty() ? "(none built)" : sd.image));
  }
  // The image error is turned into a CommandError, the same type as for an unreadable file, so the
  // caller has one kind of failure to handle.
  try {
    world::check_card_image(sd.image);
  } catch (const world::CardImageError& e) {
    throw CommandError(e.what());
  }
}

// Reports the image as an input of the run. It relies on configure_storage having settled the
// path; an empty slot adds nothing.
void storage_inputs(BoardConfig& config, std::vector<std::string>& files) {
  const auto& sd = config.get<StoragePart::Config>();
  if (sd.present) files.push_back(sd.image);
}

const PartRegistrar registrar(
    {.name = "storage",
     .order = 800,
     .sections = {{"sd", read_sd}},
     .build = build_part<StoragePart>,
     .uses = {"core", "gpio"},
     .command = {.options = {{"--sd-image", "card image in the SD slot, or 'none' (overrides the scenario)", 10}},
                 .configure = configure_storage,
                 .inputs = storage_inputs},
     .fail = {.setup_unchecked = {"MX_SDMMC1_SD_Init", "MX_FATFS_Init", "HAL_SD_MspInit"},
              .calls = {{"HAL_SD_Init", {{"BSP_SD_Init", {"BSP_SD_Init"}}}},
                        {"HAL_SD_ConfigWideBusOperation", {{"BSP_SD_Init", {"BSP_SD_Init"}}}},
                        {"HAL_SD_ReadBlocks_DMA", {{"BSP_SD_ReadBlocks_DMA", {"BSP_SD_ReadBlocks_DMA"}}}}}}});

}  // namespace

StoragePart::StoragePart(Board& board) {
  dev::Devices& devices = board.devices();
  dev::Rcc& rcc = devices.get<dev::Rcc>("RCC");
  // The controller gets a function instead of a frequency, so a clock that the program changes
  // later is seen the next time it is asked for.
  sdmmc1_ = std::make_unique<dev::Sdmmc>(board.cpu().events(), board.cpu().irq(SDMMC1_IRQn), [&rcc] { return rcc.sdmmc_kernel(); });
  devices.add("SDMMC1", sdmmc1_.get());
  const Config& config = board.config().get<Config>();
  // Without a card the controller is still registered, so the program can access it and find the
  // slot empty.
  if (config.present && !config.image.empty()) {
    card_ = std::make_unique<world::SdCard>(board.cpu().events(), devices.get<dev::Gpio>("GPIO"), config);
    sdmmc1_->insert(card_.get());
    if (config.pulled_at != kNever) {
      // The controller lets go of the card before the card itself is told that it was pulled. The
      // object is kept, not freed, so card() still returns it afterwards and its state can be read
      // at the end of the run.
      board.cpu().at(config.pulled_at, [this] {
        sdmmc1_->insert(nullptr);
        card_->pull();
      });
    }
  }
}

}  // namespace sim
