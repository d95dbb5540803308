/*
 * Builds FAT volumes in memory and keeps card bytes in a disk file that can be read back.
 */
#include "card_image.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sd_test {

CardImage::CardImage(const Bytes& bytes) : path_((dir_.path() / "card.img").string()) {
  std::ofstream out(path_, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open ends here too, since writing to an unopened stream fails.
  if (!out) throw std::runtime_error("cannot write " + path_);
}

Bytes CardImage::read() const {
  // A file that cannot be opened reads as empty.
  std::ifstream in(path_, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes fat_card(const std::vector<std::pair<std::string, Bytes>>& files, VolumeLayout layout) {
  bt::fatfs::test::ImageBuilder b(layout);
  // An empty list gives the volume as the builder made it.
  if (!files.empty()) b.copy(files);
  return b.bytes();
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace sd_test
