/*
 * Makes FAT card images with mkfs.fat and mtools in a temporary directory, and finds or patches
 * structures inside the finished bytes. ImageBuilder formats the volume on construction, changes
 * it through shell commands, and hands out a copy with an MBR added where the layout asks for one.
 * Layout parses such a copy and turns FAT copies, clusters and directory entries into byte
 * offsets. A command that fails throws with its output.
 */
#include "image_builder.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

namespace bt::fatfs::test {
namespace fs = std::filesystem;

// Serves as the gtest parameter name, so it must stay alphanumeric and distinct within a suite:
// {12, true} gives Fat12Mbr.
std::string describe(const VolumeLayout &layout) {
  return "Fat" + std::to_string(layout.fatBits) + (layout.partitioned ? "Mbr" : "Bare");
}

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "bt-fatfs-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

// Within single quotes the shell gives meaning to the quote alone, so each one closes the string,
// adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
std::string shellQuote(const std::string &s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Standard input is /dev/null, so a tool that asks a question meets end of file instead of hanging
// the test. Standard error is merged into the output, which puts the tool's own message into the
// exception.
std::string runCommand(const std::string &command) {
  // mtools converts names through the locale: UTF-8 host names become code page 850.
  const std::string full = "LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 " + command + " </dev/null 2>&1";
  FILE *p = popen(full.c_str(), "r");
  if (p == nullptr) throw std::runtime_error("cannot run: " + command);
  std::string output;
  std::array<char, 256> chunk{};
  while (fgets(chunk.data(), chunk.size(), p) != nullptr) output += chunk.data();
  const int status = pclose(p);
  if (status != 0) throw std::runtime_error("command failed: " + command + "\n" + output);
  return output;
}

namespace {

struct MkfsOptions {
  const char *options;
  uint32_t kib;
  uint8_t partitionType;
};

// Cluster counts well inside each type's range: FAT12 2847 clusters of 512 bytes,
// FAT16 about 8150 of 1 KiB, FAT32 about 68000 of 512 bytes.
MkfsOptions mkfsOptions(int fatBits) {
  switch (fatBits) {
    case 12:
      return {"-F 12 -s 1 -r 512", 1440, 0x01};
    case 16:
      return {"-F 16 -s 2 -r 512", 8192, 0x06};
    case 32:
      return {"-F 32 -s 1", 34000, 0x0C};
    default:
      throw std::invalid_argument("FAT type");
  }
}

void writeFile(const fs::path &path, const Bytes &content) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(content.data()),
            static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

ImageBuilder::ImageBuilder(const VolumeLayout &layout, uint32_t kib, const std::string &extra)
    : layout_(layout) {
  const MkfsOptions o = mkfsOptions(layout.fatBits);
  if (kib == 0) kib = o.kib;
  // Two 512-byte sectors per KiB, so 1440 KiB gives 2880; bytes() writes this count into the
  // partition entry.
  volumeSectors_ = kib * 2;
  image_ = dir_.path() / "card.img";
  // The caller's options come after the defaults, so a repeated one such as -r 16 takes effect
  // over -r 512. --invariant replaces clock-based values with constants.
  std::string cmd = std::string("mkfs.fat --invariant ") + o.options + " " + extra;
  if (layout.partitioned) {
    const std::string start = std::to_string(layout.partitionStart);
    // The volume starts this many sectors into the file, and -h records the same number as its
    // hidden sectors.
    cmd += " --offset=" + start + " -h " + start;
  }
  runCommand(cmd + " -C " + shellQuote(image_.string()) + " " + std::to_string(kib));
}

std::string ImageBuilder::mtoolsImage() const {
  std::string target = image_.string();
  // mtools expects a byte offset after @@: a start at sector 63 becomes 32256.
  if (layout_.partitioned) target += "@@" + std::to_string(uint64_t{layout_.partitionStart} * kSector);
  return shellQuote(target);
}

void ImageBuilder::copy(const std::vector<std::pair<std::string, Bytes>> &files) {
  // Files of one directory go in one mcopy call, in the order given (mcopy keeps it).
  std::map<std::string, std::vector<std::string>> byDir;
  // The map sorts its keys, so this list keeps the directories in order of first appearance.
  std::vector<std::string> order;
  for (const auto &[name, content] : files) {
    const fs::path target(name);
    const std::string parent = target.parent_path().string();
    // mcopy takes the target name from the host file, so each file gets its own directory and
    // equal names under different parents cannot collide.
    const fs::path staging = dir_.path() / ("host" + std::to_string(hostFiles_++));
    fs::create_directories(staging);
    writeFile(staging / target.filename(), content);
    if (!byDir.count(parent)) order.push_back(parent);
    byDir[parent].push_back(shellQuote((staging / target.filename()).string()));
  }
  for (const std::string &parent : order) {
    std::string cmd = "mcopy -i " + mtoolsImage();
    for (const std::string &host : byDir[parent]) cmd += " " + host;
    // The parent must already exist on the volume, so makeDir has to come before a copy into it.
    runCommand(cmd + " " + shellQuote("::/" + parent + (parent.empty() ? "" : "/")));
  }
}

void ImageBuilder::makeDir(const std::string &path) {
  runCommand("mmd -i " + mtoolsImage() + " " + shellQuote("::/" + path));
}

void ImageBuilder::remove(const std::string &path) {
  runCommand("mdel -i " + mtoolsImage() + " " + shellQuote("::/" + path));
}

Bytes ImageBuilder::bytes() const {
  std::ifstream in(image_, std::ios::binary);
  Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (image.empty()) throw std::runtime_error("empty image");
  // Only the returned copy gets the MBR; the file on disk stays as mtools knows it.
  if (layout_.partitioned) {
    // A classic MBR: one primary partition, the rest of the table empty.
    std::fill(image.begin(), image.begin() + kSector, 0);
    uint8_t *entry = image.data() + 446;
    entry[0] = 0x00;
    entry[1] = 0xFE;
    entry[2] = 0xFF;
    entry[3] = 0xFF;
    entry[4] = mkfsOptions(layout_.fatBits).partitionType;
    entry[5] = 0xFE;
    entry[6] = 0xFF;
    entry[7] = 0xFF;
    for (int i = 0; i < 4; ++i) {
      // Start and length are stored low byte first: sector 63 becomes 3F 00 00 00.
      entry[8 + i] = static_cast<uint8_t>(layout_.partitionStart >> (8 * i));
      entry[12 + i] = static_cast<uint8_t>(volumeSectors_ >> (8 * i));
    }
    image[510] = 0x55;
    image[511] = 0xAA;
  }
  return image;
}

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// A xorshift generator whose top byte is taken at each step. Equal seeds give equal bytes, so a
// test can rebuild the expected content, as the read test does for G01.BIN with pattern(1000,
// 101).
Bytes pattern(size_t size, uint32_t seed) {
  Bytes out(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto &b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

Bytes StandardContent::binary() {
  // Starts like nothing printable: 0xFF, then NUL and control bytes.
  return Bytes{0xFF, 0x00, 0x01, 0x1B, 0x7F, 0x0D, 0x0A, 0x09, 0x80, 0xFE, 0x00, 0xFF};
}

namespace {

std::string numbered(const char *fmt, int n) {
  char name[32];
  std::snprintf(name, sizeof name, fmt, n);
  return name;
}

// The order of the steps shapes the volume: the numbered files fill the root ahead of
// testfile.txt, so looking it up has to pass many entries.
Bytes buildStandard(const VolumeLayout &layout) {
  ImageBuilder b(layout);
  std::vector<std::pair<std::string, Bytes>> files;
  for (int i = 0; i < StandardContent::kRootFiles; ++i)
    files.emplace_back(numbered("F%03d.TXT", i), text(numbered("f%03d\n", i)));
  b.copy(files);
  b.copy({{"testfile.txt", StandardContent::testfile()},
          {"seven.txt", text("testfil")},
          {"empty.txt", {}},
          {"binary.bin", StandardContent::binary()},
          {"a long file name.txt", text("long\n")},
          {"\xC3\x84PFEL.TXT", text("apfel\n")},
          {"big.bin", StandardContent::big()}});
  b.makeDir("sub");
  files.clear();
  for (int i = 0; i < StandardContent::kSubFiles; ++i)
    files.emplace_back(numbered("sub/S%03d.TXT", i), text(numbered("s%03d\n", i)));
  b.copy(files);
  b.makeDir("sub/inner");
  b.copy({{"sub/inner/deep.txt", text("deep\n")}});
  // Holes for frag.bin: on FAT12/16 mtools allocates from the start, so the file is split.
  files.clear();
  for (int i = 0; i < 40; ++i) files.emplace_back(numbered("G%02d.BIN", i), pattern(1000, 100 + i));
  b.copy(files);
  // Deleting starts only after the whole batch is written, or later G files could refill the gaps.
  // Each 1000-byte file frees two 512-byte clusters on FAT12 or one of 1 KiB on FAT16, between
  // odd-numbered files that stay.
  for (int i = 0; i < 40; i += 2) b.remove(numbered("G%02d.BIN", i));
  b.copy({{"frag.bin", StandardContent::frag()}});
  return b.bytes();
}

}  // namespace

// Each image is built once per process and key. The returned reference stays valid because
// inserting into a std::map does not move existing elements.
const Bytes &standardImage(const VolumeLayout &layout) {
  static std::map<std::pair<int, bool>, Bytes> cache;
  const auto key = std::make_pair(layout.fatBits, layout.partitioned);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, buildStandard(layout)).first;
  return it->second;
}

namespace {
// Reads n bytes, at most 4, with the lowest first, so 55 AA yields 0xAA55; at() throws if the
// image is too short.
uint32_t le(const Bytes &b, uint64_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b.at(at + i);
  return v;
}
}  // namespace

Layout::Layout(const Bytes &image, int bits) : fatBits(bits) {
  // A FAT boot sector begins with a jump, 0xEB or 0xE9. A signed sector without one is taken as an
  // MBR, and the volume starts where its first partition entry says.
  if (le(image, 0x1FE, 2) == 0xAA55 && image[0] != 0xEB && image[0] != 0xE9)
    base = uint64_t{le(image, 446 + 8, 4)} * kSector;
  reserved = le(image, base + 14, 2);
  fats = image.at(base + 16);
  rootEntries = le(image, base + 17, 2);
  fatSectors = le(image, base + 22, 2);
  // FAT32 leaves the 16-bit count at zero and keeps the real one in 32 bits at offset 36.
  if (fatSectors == 0) fatSectors = le(image, base + 36, 4);
  clusterSectors = image.at(base + 13);
  // Meaningful on FAT32 only; on FAT12 and FAT16 these bytes belong to the volume label.
  rootCluster = le(image, base + 44, 4);
}

uint64_t Layout::fatOffset(int copy) const {
  return base + (uint64_t{reserved} + uint64_t{fatSectors} * copy) * kSector;
}

// The first byte after the last FAT. On FAT32 this is the start of the data area, and the root
// directory is found through rootCluster instead.
uint64_t Layout::rootOffset() const { return fatOffset(static_cast<int>(fats)); }

// Cluster numbers start at 2, so cluster 2 maps to the first data byte and smaller values must not
// be passed. The fixed root adds 32 bytes per entry, which is nothing on FAT32.
uint64_t Layout::clusterOffset(uint32_t cluster) const {
  return rootOffset() + uint64_t{rootEntries} * 32 + uint64_t{cluster - 2} * clusterSectors * kSector;
}

// Updates every FAT copy so that they stay identical.
void Layout::setFat(Bytes &image, uint32_t cluster, uint32_t value) const {
  for (int copy = 0; copy < static_cast<int>(fats); ++copy) {
    const uint64_t fat = fatOffset(copy);
    if (fatBits == 12) {
      // Entries take 12 bits, so two share three bytes. Cluster 4 uses the low 12 bits of the pair
      // at byte 6, cluster 5 the high 12 bits of the pair at byte 7; the neighbour's four bits are
      // kept.
      const uint64_t at = fat + cluster + cluster / 2;
      uint32_t pair = image.at(at) | (image.at(at + 1) << 8);
      pair = (cluster & 1) ? (pair & 0x000F) | ((value & 0xFFF) << 4) : (pair & 0xF000) | (value & 0xFFF);
      image[at] = static_cast<uint8_t>(pair);
      image[at + 1] = static_cast<uint8_t>(pair >> 8);
    } else {
      const int n = fatBits / 8;
      for (int i = 0; i < n; ++i) image.at(fat + uint64_t{cluster} * n + i) = static_cast<uint8_t>(value >> (8 * i));
    }
  }
}

uint32_t Layout::fat(const Bytes &image, uint32_t cluster) const {
  const uint64_t f = fatOffset(0);
  if (fatBits == 12) {
    const uint64_t at = f + cluster + cluster / 2;
    const uint32_t pair = image.at(at) | (image.at(at + 1) << 8);
    return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
  }
  const int n = fatBits / 8;
  const uint32_t v = le(image, f + uint64_t{cluster} * n, n);
  // The top four bits of a FAT32 entry are reserved and not part of the cluster number.
  return fatBits == 32 ? v & 0x0FFFFFFF : v;
}

// Searches the fixed root of FAT12 and FAT16; FAT32 has no entries there, so the call throws.
// name11 is the space-padded 8+3 form without a dot, such as "FRAG    BIN".
uint64_t Layout::rootEntry(const Bytes &image, const char *name11) const {
  for (uint32_t i = 0; i < rootEntries; ++i) {
    const uint64_t at = rootOffset() + uint64_t{i} * 32;
    if (std::memcmp(image.data() + at, name11, 11) == 0) return at;
  }
  throw std::runtime_error(std::string("no root entry ") + name11);
}

uint64_t Layout::entryInChain(const Bytes &image, uint32_t cluster, const char *name11) const {
  const uint32_t end = fatBits == 12 ? 0xFF8 : fatBits == 16 ? 0xFFF8 : 0x0FFFFFF8;
  // Free, reserved and end-of-chain values stop the walk, and the step limit ends a chain that
  // loops.
  for (int steps = 0; cluster >= 2 && cluster < end && steps < 100000; ++steps) {
    for (uint32_t i = 0; i < clusterSectors * kSector / 32; ++i) {
      const uint64_t at = clusterOffset(cluster) + uint64_t{i} * 32;
      if (std::memcmp(image.data() + at, name11, 11) == 0) return at;
    }
    cluster = fat(image, cluster);
  }
  throw std::runtime_error(std::string("no entry ") + name11);
}

uint32_t Layout::entryCluster(const Bytes &image, uint64_t entry) {
  // The cluster number is split: with 0x1234 at offset 26 and 1 at offset 20 the result is
  // 0x11234.
  return le(image, entry + 26, 2) | (le(image, entry + 20, 2) << 16);
}

}  // namespace bt::fatfs::test
