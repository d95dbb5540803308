// The bench's SD card: an image made at build time (a FAT file system with the file the SD test
// reads), in the slot when the scenario names no image of its own.
#pragma once

#include <string>

namespace world {

// The image's path; empty in a build that made none.
std::string bench_card_image();

}  // namespace world
