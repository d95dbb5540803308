// Disk images for the file system tests, made with the real tools (mkfs.fat, mtools) in a
// temporary directory, never with a FAT writer of ours.
#ifndef BT_TESTS_FATFS_IMAGE_BUILDER_H_
#define BT_TESTS_FATFS_IMAGE_BUILDER_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace bt::fatfs::test {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSector = 512;
// First sector of the partition in partitioned images, as partitioning tools align it.
constexpr uint32_t kPartitionStart = 2048;

struct VolumeLayout {
  int fatBits;       // 12, 16 or 32
  bool partitioned;  // behind an MBR with one partition, or on the bare medium
  uint32_t partitionStart = kPartitionStart;
};
std::string describe(const VolumeLayout &layout);

// Removed with everything in it when it goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::filesystem::path &path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs a command through the shell and gives its output; throws with the output when it fails.
std::string runCommand(const std::string &command);
std::string shellQuote(const std::string &s);

// One FAT volume image being filled through mtools.
class ImageBuilder {
 public:
  // mkfs.fat options for the volume (sizes chosen so that the FAT type follows from the
  // cluster count); `kib` overrides the volume size when not 0, `extra` adds mkfs.fat options.
  explicit ImageBuilder(const VolumeLayout &layout, uint32_t kib = 0, const std::string &extra = "");

  // Copies files (name relative to the volume root, content) with one mcopy call.
  void copy(const std::vector<std::pair<std::string, Bytes>> &files);
  void makeDir(const std::string &path);
  void remove(const std::string &path);
  // The whole medium, with the MBR written in front of the volume when partitioned.
  Bytes bytes() const;

 private:
  std::string mtoolsImage() const;
  VolumeLayout layout_;
  TempDir dir_;
  std::filesystem::path image_;
  uint32_t volumeSectors_ = 0;
  int hostFiles_ = 0;
};

Bytes text(const std::string &s);
// Deterministic pseudo-random content.
Bytes pattern(size_t size, uint32_t seed);

// The standard test volume:
//   F000.TXT .. F299.TXT ("f000\n" ...), copied first so that they precede the rest
//   testfile.txt "testfile\r\n", seven.txt "testfil", empty.txt (0 bytes), binary.bin
//   "a long file name.txt" (short alias ALONGF~1.TXT), the code page 850 name "\x8EPFEL.TXT"
//   big.bin (pattern(200000, 1)), frag.bin (pattern(30000, 2)) written into the holes left by
//   deleted files G00..G38 (even ones deleted, odd ones kept)
//   sub/ with S000.TXT .. S149.TXT ("s000\n" ...) and sub/inner/deep.txt "deep\n"
struct StandardContent {
  static Bytes testfile() { return text("testfile\r\n"); }
  static Bytes binary();
  static Bytes big() { return pattern(200000, 1); }
  static Bytes frag() { return pattern(30000, 2); }
  static constexpr int kRootFiles = 300;
  static constexpr int kSubFiles = 150;
};
// Built once per process for each layout.
const Bytes &standardImage(const VolumeLayout &layout);

// Geometry of a volume as the boot sector states it, for tests that corrupt images by hand.
struct Layout {
  explicit Layout(const Bytes &image, int fatBits);
  uint64_t base = 0;          // byte offset of the volume
  uint32_t reserved = 0, fats = 0, fatSectors = 0, rootEntries = 0, clusterSectors = 0;
  uint32_t rootCluster = 0;   // FAT32
  int fatBits = 0;
  uint64_t fatOffset(int copy) const;
  uint64_t rootOffset() const;  // FAT12/16 fixed root area
  uint64_t clusterOffset(uint32_t cluster) const;
  void setFat(Bytes &image, uint32_t cluster, uint32_t value) const;
  uint32_t fat(const Bytes &image, uint32_t cluster) const;
  // Byte offset of the 8.3 entry `name11` ("TESTFILETXT") in the FAT12/16 root area.
  uint64_t rootEntry(const Bytes &image, const char *name11) const;
  // Byte offset of an entry in a directory cluster chain (first cluster given).
  uint64_t entryInChain(const Bytes &image, uint32_t cluster, const char *name11) const;
  static uint32_t entryCluster(const Bytes &image, uint64_t entry);
};

}  // namespace bt::fatfs::test

#endif  // BT_TESTS_FATFS_IMAGE_BUILDER_H_
