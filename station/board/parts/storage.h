// Storage: SDMMC1 on PC8 to PC12 and PD2, and the SD slot with its card-detect switch on PI14,
// empty or with a card over an image file.
#pragma once

#include <memory>

#include "board/part.h"
#include "devices/sdmmc.h"
#include "world/sdcard.h"

namespace sim {

class StoragePart : public Part {
 public:
  // A card over an image file, or none (an empty image path is an empty slot).
  struct Config : world::SdCardConfig {};

  explicit StoragePart(Board& board);

  dev::Sdmmc& sdmmc1() { return *sdmmc1_; }
  // Null while the slot is empty.
  const world::SdCard* card() const { return card_.get(); }

 private:
  std::unique_ptr<dev::Sdmmc> sdmmc1_;
  std::unique_ptr<world::SdCard> card_;
};

}  // namespace sim
