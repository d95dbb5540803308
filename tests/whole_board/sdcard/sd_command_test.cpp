// The SD card through the boardtest command, as a user runs it: the bench card, an empty slot,
// the FAT variants, images of awkward sizes, damaged volumes, bytes that are not text, and the
// card's faults.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>

#include "card_image.h"
#include "run_board.h"

namespace {

using bt::fatfs::test::ImageBuilder;
using bt::fatfs::test::Layout;
using bt::fatfs::test::runCommand;
using bt::fatfs::test::shellQuote;
using sd_test::Bytes;
using sd_test::text;

constexpr int kSdRow = 5;

std::string sd_lines(const std::string& console) {
  std::string out;
  std::size_t pos = 0;
  while ((pos = console.find("SD ", pos)) != std::string::npos) {
    const std::size_t end = console.find('\n', pos);
    out += console.substr(pos, end == std::string::npos ? std::string::npos : end + 1 - pos);
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return out;
}

void expect_one_verdict(const bt_test::BoardRun& r, unsigned verdict) {
  int n = 0;
  for (const auto& e : bt_test::events_of_type(r, "Test")) {
    if (e.at("data").at(0) == kSdRow) {
      ++n;
      EXPECT_EQ(e.at("data").at(1), verdict);
    }
  }
  EXPECT_EQ(n, 1) << "one verdict for the SD row";
}

TEST(SdBench, TheBuiltCardPassesAndAnEmptySlotFailsTheMount) {
  const auto bench = bt_test::run_board("", {"--until", "3"});
  EXPECT_EQ(sd_lines(bench.console), "SD file content \"testfile\".\r\n") << bench.err;
  EXPECT_EQ(bt_test::row(bench, kSdRow).at("result"), "OK");
  expect_one_verdict(bench, 0);

  const auto none = bt_test::run_board("", {"--until", "3", "--sd-image", "none"});
  EXPECT_EQ(sd_lines(none.console), "SD mount FAILED\r\n");
  EXPECT_EQ(bt_test::row(none, kSdRow).at("result"), "FAILED");
  EXPECT_EQ(none.exit_code, 1);
  expect_one_verdict(none, 1);
  EXPECT_TRUE(none.report.at("halt").is_null());
}

TEST(SdBench, AMissingImageIsAUsageError) {
  const auto r = bt_test::run_board("", {"--sd-image", "/nonexistent/card.img"});
  EXPECT_EQ(r.exit_code, 2);
  const auto dir = bt_test::run_board("", {"--sd-image", "/tmp"});
  EXPECT_EQ(dir.exit_code, 2) << "a directory is no card image";
  const auto s = bt_test::run_board("sd:\n  image: /nonexistent/card.img\n");
  EXPECT_EQ(s.exit_code, 2);
  EXPECT_NE(s.err.find("sd.image"), std::string::npos) << s.err;
}

TEST(SdBench, AnImageLargerThanAnyCardIsAUsageErrorNamingTheFile) {
  // One byte more than the largest card (C_SIZE 0x3FFEFF in 512 KiB units); sparse, so free.
  bt::fatfs::test::TempDir dir;
  const std::string path = (dir.path() / "huge.img").string();
  std::ofstream(path).close();
  std::filesystem::resize_file(path, (std::uint64_t{0x3FFF00} << 19) + 1);
  const auto r = bt_test::run_board("", {"--sd-image", path});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
  EXPECT_TRUE(r.console.empty()) << "refused before the board starts";
  const auto s = bt_test::run_board("sd:\n  image: " + path + "\n");
  EXPECT_EQ(s.exit_code, 2);
  EXPECT_NE(s.err.find(path), std::string::npos) << s.err;
}

// A bare FAT volume made by mkfs.fat in a file of its own and filled by mtools; mshowfat tells
// where a file's data landed.
class ToolCard {
 public:
  ToolCard(std::uint64_t kib, const std::string& mkfs_options) {
    runCommand("mkfs.fat --invariant " + mkfs_options + " -C " + shellQuote(path_) + " " + std::to_string(kib));
  }
  const std::string& path() const { return path_; }
  void copy(const std::string& name, const Bytes& content) {
    const std::string host = (dir_.path() / name).string();
    std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                                static_cast<std::streamsize>(content.size()));
    runCommand("mcopy -i " + shellQuote(path_) + " " + shellQuote(host) + " ::/");
  }
  Bytes read_at(std::uint64_t offset, std::size_t n) const {
    Bytes b(n);
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n));
    return b;
  }
  void write_at(std::uint64_t offset, const Bytes& bytes) {
    std::fstream out(path_, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Layout layout(int fat_bits) const { return Layout(read_at(0, 512), fat_bits); }
  // Byte offset of the file's first cluster, as mshowfat gives it ("::/NAME <first-last ...>").
  std::uint64_t data_offset(const std::string& name, int fat_bits) const {
    const std::string out = runCommand("mshowfat -i " + shellQuote(path_) + " ::/" + name);
    const auto open = out.find('<');
    if (open == std::string::npos) throw std::runtime_error("mshowfat: " + out);
    return layout(fat_bits).clusterOffset(static_cast<std::uint32_t>(std::stoul(out.substr(open + 1))));
  }

 private:
  bt::fatfs::test::TempDir dir_;
  std::string path_ = (dir_.path() / "card.img").string();
};

void expect_the_file_passes(const std::string& image) {
  const auto r = bt_test::run_board("", {"--until", "3", "--sd-image", image});
  EXPECT_EQ(sd_lines(r.console), "SD file content \"testfile\".\r\n") << r.err;
  EXPECT_EQ(bt_test::row(r, kSdRow).at("result"), "OK");
  expect_one_verdict(r, 0);
}

TEST(SdCapacity, TheTestFileBeyondTheFirstGiBOfA1900MiBCardIsRead) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  ToolCard card(1900 * 1024, "-F 32 -s 32");  // sparse: only the FATs are written
  const Layout l = card.layout(32);
  // mcopy looks for free clusters from the FSInfo sector's next-free hint on: pointing it 1.5 GiB
  // into the card puts the file there without a gigabyte of filler in front.
  const std::uint32_t target =
      2 + static_cast<std::uint32_t>((kGiB * 3 / 2 - l.clusterOffset(2)) / (l.clusterSectors * 512));
  const Bytes boot = card.read_at(0, 512);
  const std::uint64_t fsinfo = (boot[48] | boot[49] << 8) * 512u;
  ASSERT_EQ(card.read_at(fsinfo + 484, 4), text("rrAa")) << "the FSInfo sector";
  const std::uint32_t hint = target - 1;
  card.write_at(fsinfo + 492, Bytes{static_cast<std::uint8_t>(hint), static_cast<std::uint8_t>(hint >> 8),
                                    static_cast<std::uint8_t>(hint >> 16), static_cast<std::uint8_t>(hint >> 24)});
  card.copy("testfile.txt", text("testfile\r\n"));
  const std::uint64_t at = card.data_offset("TESTFILE.TXT", 32);
  ASSERT_GT(at, kGiB);
  ASSERT_EQ(card.read_at(at, 8), text("testfile"));
  expect_the_file_passes(card.path());
}

TEST(SdCapacity, TheTestFileInTheLastSectorOfA2054SectorCardIsRead) {
  // 2054 sectors, no multiple of the card's 4-sector unit; a geometry of one sector per track
  // keeps mkfs.fat from rounding the volume down to whole tracks.
  ToolCard card(1027, "-F 12 -s 1 -g 1/1");
  const Layout l = card.layout(12);
  // A filler takes every cluster but the last, so the test file gets the last sector.
  const std::uint64_t clusters = 2054 - l.clusterOffset(2) / 512;
  card.copy("filler.bin", Bytes((clusters - 1) * 512, 0x66));
  card.copy("testfile.txt", text("testfile\r\n"));
  ASSERT_EQ(card.data_offset("TESTFILE.TXT", 12), 2053u * 512);
  expect_the_file_passes(card.path());
}

// Every FAT type, bare or behind a partition table, with a few hundred root entries in front of
// the test file.
struct Volume {
  int fat_bits;
  bool partitioned;
  std::string name() const { return bt::fatfs::test::describe({fat_bits, partitioned}); }
};
void PrintTo(const Volume& v, std::ostream* os) { *os << v.name(); }

class SdVolumes : public ::testing::TestWithParam<Volume> {};

TEST_P(SdVolumes, TheTestFileIsFoundBehindAFullRootDirectory) {
  ImageBuilder b({GetParam().fat_bits, GetParam().partitioned});
  std::vector<std::pair<std::string, Bytes>> files;
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.TXT", i);
    files.emplace_back(name, text("filler\n"));
  }
  b.copy(files);
  b.copy({{"testfile.txt", text("testfile\r\n")}});
  sd_test::CardImage image(b.bytes());
  const auto r = bt_test::run_board("", {"--until", "3", "--sd-image", image.path()});
  EXPECT_EQ(sd_lines(r.console), "SD file content \"testfile\".\r\n") << r.err;
  EXPECT_EQ(bt_test::row(r, kSdRow).at("result"), "OK");
}

INSTANTIATE_TEST_SUITE_P(Fat, SdVolumes,
                         ::testing::Values(Volume{12, false}, Volume{12, true}, Volume{16, false},
                                           Volume{16, true}, Volume{32, false}, Volume{32, true}),
                         [](const auto& info) { return info.param.name(); });

// A damaged card never stops or hangs the board: the test fails the way the volume lets it.
struct Damage {
  const char* name;
  Bytes (*make)();
  const char* line;  // the failing step's line
};

Bytes random_bytes() {
  Bytes b(256 * 1024);
  std::mt19937 gen(12345);
  for (auto& x : b) x = static_cast<std::uint8_t>(gen());
  return b;
}

Bytes fat_with_a_loop() {
  // FAT32 keeps its root directory in a cluster chain: a chain that points back at itself
  // makes the search for the missing test file go round for ever unless something stops it.
  ImageBuilder b({32, false});
  b.copy({{"other.txt", text("other\n")}});
  Bytes image = b.bytes();
  Layout l(image, 32);
  l.setFat(image, l.rootCluster, l.rootCluster);
  return image;
}

Bytes entry_past_the_volume() {
  ImageBuilder b({16, false});
  b.copy({{"testfile.txt", text("testfile\r\n")}});
  Bytes image = b.bytes();
  Layout l(image, 16);
  const std::uint64_t entry = l.rootEntry(image, "TESTFILETXT");
  image[entry + 26] = 0xF0;  // first cluster 0xFFF0, far beyond the volume's clusters
  image[entry + 27] = 0xFF;
  return image;
}

const Damage kDamage[] = {
    {"RandomBytes", random_bytes, "SD mount FAILED\r\n"},
    {"FatWithALoop", fat_with_a_loop, "SD file open FAILED\r\n"},
    {"EntryPastTheVolume", entry_past_the_volume, "SD file "},
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class SdDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(SdDamage, FailsOnTheConsoleWithoutStoppingTheBoard) {
  sd_test::CardImage image(GetParam().make());
  const auto t0 = std::chrono::steady_clock::now();
  const auto r = bt_test::run_board("", {"--until", "3", "--sd-image", image.path()});
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(s, 20.0) << "no hang";
  EXPECT_TRUE(r.report.at("halt").is_null()) << r.err;
  const std::string lines = sd_lines(r.console);
  ASSERT_FALSE(lines.empty()) << r.console;
  if (GetParam().line != nullptr) EXPECT_EQ(lines.rfind(GetParam().line, 0), 0u) << lines;
  EXPECT_EQ(bt_test::row(r, kSdRow).at("result"), "FAILED");
  expect_one_verdict(r, 1);
}

INSTANTIATE_TEST_SUITE_P(Volumes, SdDamage, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SdContent, BytesThatAreNotTextReachTheConsoleAndTheReportUnharmed) {
  const Bytes content = {0xFF, 0x01, 0x1B, 0x7F, 0x80, 0xE9, 0x09, 0xFE, '\n'};
  sd_test::CardImage image(sd_test::fat_card({{"testfile.txt", content}}));
  const auto r = bt_test::run_board("", {"--until", "3", "--sd-image", image.path()});
  const std::string shown(content.begin(), content.begin() + 8);
  const std::string expected = "SD file content \"" + shown + "\".\r\nSD file content FAILED.\r\n";
  EXPECT_NE(r.console.find(expected), std::string::npos);
  // The report's console holds every byte as one character (ISO-8859-1).
  const std::string json_console = r.report.at("console").get<std::string>();
  std::string latin1;
  for (std::size_t i = 0; i < json_console.size(); ++i) {
    const auto c = static_cast<unsigned char>(json_console[i]);
    if (c < 0x80) {
      latin1 += static_cast<char>(c);
    } else {
      latin1 += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(json_console[++i]) & 0x3F));
    }
  }
  EXPECT_NE(latin1.find(expected), std::string::npos);
  EXPECT_EQ(bt_test::row(r, kSdRow).at("result"), "FAILED");
}

// The card's faults: each fails the mount, and the slow ones within their run length.
struct Fault {
  const char* name;
  const char* fault;
  double until;
  double after_ms;  // the verdict comes no earlier than this
};

const Fault kFaults[] = {
    {"NoIdentify", "no-identify", 3, 0},
    {"No4Bit", "no-4bit", 3, 0},
    {"Busy", "busy", 40, 30000},
    {"NoComplete", "no-complete", 40, 30000},
    {"TransferError", "transfer-error", 40, 30000},
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.fault; }

class SdFault : public ::testing::TestWithParam<Fault> {};

TEST_P(SdFault, TheMountFails) {
  const Fault& f = GetParam();
  const std::string yaml = std::string("run: {until: ") + std::to_string(f.until) + "}\nsd:\n  fault: " + f.fault + "\n";
  const auto r = bt_test::run_board(yaml);
  EXPECT_EQ(sd_lines(r.console), "SD mount FAILED\r\n") << r.err;
  const auto& row = bt_test::row(r, kSdRow);
  EXPECT_EQ(row.at("result"), "FAILED");
  EXPECT_GE(row.at("at_ms").get<double>(), f.after_ms);
  expect_one_verdict(r, 1);
}

INSTANTIATE_TEST_SUITE_P(Card, SdFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
