// Card images for the SD tests: volumes made with mkfs.fat and mtools (the file system tests'
// builder), or raw bytes, written to a file that lives as long as the object.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "image_builder.h"

namespace sd_test {

using bt::fatfs::test::Bytes;
using bt::fatfs::test::VolumeLayout;

class CardImage {
 public:
  explicit CardImage(const Bytes& bytes);
  const std::string& path() const { return path_; }
  Bytes read() const;  // the file as it is now

 private:
  bt::fatfs::test::TempDir dir_;
  std::string path_;
};

// A FAT16 volume on the bare medium holding `files` in its root (name, content), in order.
Bytes fat_card(const std::vector<std::pair<std::string, Bytes>>& files,
               VolumeLayout layout = {16, false});
Bytes text(const std::string& s);

}  // namespace sd_test
