// Reading volumes made by mkfs.fat and mtools: FAT12, FAT16 and FAT32, on the bare medium and
// behind an MBR, through the same calls the SD card test makes.
#include <algorithm>
#include <cstring>

#include "fatfs_fixture.h"

namespace bt::fatfs::test {
namespace {

class FatFsVolumeTest : public FatFsTest, public ::testing::WithParamInterface<VolumeLayout> {
 protected:
  void SetUp() override {
    FatFsTest::SetUp();
    insert(standardImage(GetParam()));
    ASSERT_EQ(f_mount(&fs_, "", 1), FR_OK);
  }
};

TEST_P(FatFsVolumeTest, MountsWithTheTypeGivenByTheClusterCount) {
  const int expected = GetParam().fatBits == 12 ? FS_FAT12 : GetParam().fatBits == 16 ? FS_FAT16 : FS_FAT32;
  EXPECT_EQ(fs_.fs_type, expected);
  EXPECT_EQ(fs_.volbase, GetParam().partitioned ? kPartitionStart : 0u);
}

// The SD card test's own sequence: open, read 8 bytes, close.
TEST_P(FatFsVolumeTest, ReadsTheTestFileAsTheBoardDoes) {
  FIL f{};
  ASSERT_EQ(f_open(&f, "0:/testfile.txt", FA_READ), FR_OK);
  EXPECT_EQ(f_size(&f), 10u);
  char buffer[10] = {};
  UINT br = 0;
  ASSERT_EQ(f_read(&f, buffer, 8, &br), FR_OK);
  EXPECT_EQ(br, 8u);
  EXPECT_EQ(std::string(buffer), "testfile");
  ASSERT_EQ(f_read(&f, buffer, sizeof buffer, &br), FR_OK);
  EXPECT_EQ(br, 2u);
  EXPECT_EQ(std::string(buffer, 2), "\r\n");
  EXPECT_TRUE(f_eof(&f));
  ASSERT_EQ(f_read(&f, buffer, sizeof buffer, &br), FR_OK);
  EXPECT_EQ(br, 0u);
  EXPECT_EQ(f_close(&f), FR_OK);
  // A closed file object is no longer usable.
  EXPECT_EQ(f_read(&f, buffer, 1, &br), FR_INVALID_OBJECT);
  EXPECT_EQ(f_close(&f), FR_INVALID_OBJECT);
}

struct FileCase {
  const char *path;
  Bytes content;
};

TEST_P(FatFsVolumeTest, FindsFilesByTheirShortNameInAnyCase) {
  const FileCase cases[] = {
      {"0:/TESTFILE.TXT", StandardContent::testfile()},
      {"0:/TestFile.Txt", StandardContent::testfile()},
      {"testfile.txt", StandardContent::testfile()},         // default drive
      {"0:testfile.txt", StandardContent::testfile()},
      {"0:\\testfile.txt", StandardContent::testfile()},
      {"0://testfile.txt", StandardContent::testfile()},
      {"0:/seven.txt", text("testfil")},
      {"0:/empty.txt", {}},
      {"0:/binary.bin", StandardContent::binary()},
      {"0:/f000.txt", text("f000\n")},
      {"0:/F299.TXT", text("f299\n")},
      {"0:/ALONGF~1.TXT", text("long\n")},                    // short alias of a long name
      {"0:/\x84pfel.txt", text("apfel\n")},                   // code page 850: lower a-umlaut
      {"0:/sub/s000.txt", text("s000\n")},
      {"0:/SUB/S149.TXT", text("s149\n")},                    // several clusters into sub/
      {"0:/sub/inner/deep.txt", text("deep\n")},
      {"0:/sub\\inner//deep.txt", text("deep\n")},
      {"0:/g01.bin", pattern(1000, 101)},
      {"0:/G39.BIN", pattern(1000, 139)},
  };
  for (const FileCase &c : cases) {
    Bytes got;
    EXPECT_EQ(readAll(c.path, got), FR_OK) << c.path;
    EXPECT_EQ(got, c.content) << c.path;
  }
}

TEST_P(FatFsVolumeTest, OpenFailuresGiveTheirResultCodes) {
  const struct {
    const char *path;
    BYTE mode;
    FRESULT expected;
  } cases[] = {
      {"0:/missing.txt", FA_READ, FR_NO_FILE},
      {"0:/g00.bin", FA_READ, FR_NO_FILE},                       // deleted
      {"0:/sub/missing.txt", FA_READ, FR_NO_FILE},
      {"0:/nodir/testfile.txt", FA_READ, FR_NO_PATH},
      {"0:/testfile.txt/x", FA_READ, FR_NO_PATH},               // a file is no directory
      {"0:/sub", FA_READ, FR_NO_FILE},                          // a directory is no file
      {"0:/", FA_READ, FR_INVALID_NAME},
      {"0:/a long file name.txt", FA_READ, FR_NO_FILE},         // no long names: "a" only
      {"0:/longfilename.txt", FA_READ, FR_INVALID_NAME},        // more than 8 characters
      {"0:/testfile.text", FA_READ, FR_INVALID_NAME},
      {"0:/a.b.c", FA_READ, FR_INVALID_NAME},
      {"0:/test*.txt", FA_READ, FR_INVALID_NAME},
      {"0:/test?.txt", FA_READ, FR_INVALID_NAME},
      {"1:/testfile.txt", FA_READ, FR_INVALID_DRIVE},
      {"x:/testfile.txt", FA_READ, FR_INVALID_DRIVE},
      {"00:/testfile.txt", FA_READ, FR_INVALID_DRIVE},
      {"0:/testfile.txt", FA_READ | FA_WRITE, FR_WRITE_PROTECTED},
      {"0:/new.txt", FA_WRITE | FA_CREATE_ALWAYS, FR_WRITE_PROTECTED},
  };
  for (const auto &c : cases) {
    FIL f{};
    EXPECT_EQ(f_open(&f, c.path, c.mode), c.expected) << c.path;
    EXPECT_EQ(f.obj.fs, nullptr) << c.path;
  }
}

// Every read size and start offset, through the file's sector buffer and straight into the
// caller's buffer, across cluster boundaries and fragments.
TEST_P(FatFsVolumeTest, ReadsAnySizeFromAnyOffset) {
  const struct {
    const char *path;
    Bytes content;
  } files[] = {{"0:/big.bin", StandardContent::big()}, {"0:/frag.bin", StandardContent::frag()}};
  const UINT clusterBytes = fs_.csize * 512u;
  if (GetParam().fatBits != 32) {
    // mtools fills the holes of the deleted files first on these volumes: frag.bin's chain
    // must jump, or this test would not cover a fragmented file.
    const Bytes &image = standardImage(GetParam());
    const Layout l(image, GetParam().fatBits);
    uint32_t cluster = Layout::entryCluster(image, l.rootEntry(image, "FRAG    BIN"));
    int jumps = 0;
    for (int i = 0; i < 20; ++i) {
      const uint32_t next = l.fat(image, cluster);
      jumps += next != cluster + 1;
      cluster = next;
    }
    ASSERT_GT(jumps, 5);
  }
  for (const auto &file : files) {
    const UINT size = static_cast<UINT>(file.content.size());
    for (UINT chunk : {1u, 7u, 511u, 512u, 513u, 1536u, 4099u, 65536u, size + 1}) {
      Bytes got;
      ASSERT_EQ(readAll(file.path, got, chunk), FR_OK) << file.path << " chunk " << chunk;
      EXPECT_TRUE(got == file.content) << file.path << " chunk " << chunk;
    }
    FIL f{};
    ASSERT_EQ(f_open(&f, file.path, FA_READ), FR_OK);
    const UINT offsets[] = {0, 1, 511, 512, 513, clusterBytes - 1, clusterBytes, clusterBytes + 1,
                            3 * clusterBytes + 100, size / 2, size - 1, size};
    const UINT lengths[] = {1, 100, 512, 1024, clusterBytes + 3, 3 * clusterBytes};
    for (UINT ofs : offsets) {
      for (UINT len : lengths) {
        ASSERT_EQ(f_lseek(&f, ofs), FR_OK);
        ASSERT_EQ(f_tell(&f), ofs);
        // An exact-size buffer: a read past it shows up under the address sanitizer.
        const UINT expectedLen = std::min(len, size - ofs);
        Bytes buf(std::max(expectedLen, 1u));
        UINT br = 0;
        ASSERT_EQ(f_read(&f, buf.data(), expectedLen, &br), FR_OK);
        ASSERT_EQ(br, expectedLen);
        EXPECT_EQ(0, std::memcmp(buf.data(), file.content.data() + ofs, br))
            << file.path << " at " << ofs << " length " << len;
      }
    }
    // Backwards, and past the end (held at the end of a file open for reading).
    ASSERT_EQ(f_lseek(&f, size + 1000), FR_OK);
    EXPECT_EQ(f_tell(&f), size);
    ASSERT_EQ(f_lseek(&f, 5), FR_OK);
    uint8_t b = 0;
    UINT br = 0;
    ASSERT_EQ(f_read(&f, &b, 1, &br), FR_OK);
    EXPECT_EQ(b, file.content[5]);
    EXPECT_EQ(f_close(&f), FR_OK);
  }
  EXPECT_EQ(disk().counters().badRequests, 0);
}

TEST_P(FatFsVolumeTest, ReadsWholeSectorsStraightIntoTheCallersBuffer) {
  FIL f{};
  ASSERT_EQ(f_open(&f, "0:/big.bin", FA_READ), FR_OK);
  Bytes buf(64 * 1024);
  const int readsBefore = disk().counters().reads;
  UINT br = 0;
  ASSERT_EQ(f_read(&f, buf.data(), static_cast<UINT>(buf.size()), &br), FR_OK);
  ASSERT_EQ(br, buf.size());
  // 128 sectors in multi-sector requests (one per cluster at most) plus the FAT look-ups.
  const int reads = disk().counters().reads - readsBefore;
  const int clusters = static_cast<int>(buf.size() / (fs_.csize * 512u));
  EXPECT_LE(reads, 2 * clusters + 1);
  EXPECT_EQ(f_close(&f), FR_OK);
}

INSTANTIATE_TEST_SUITE_P(Volumes, FatFsVolumeTest,
                         ::testing::Values(VolumeLayout{12, false}, VolumeLayout{12, true},
                                           VolumeLayout{16, false}, VolumeLayout{16, true},
                                           VolumeLayout{32, false}, VolumeLayout{32, true}),
                         [](const auto &info) { return describe(info.param); });

}  // namespace
}  // namespace bt::fatfs::test
