// Media that fail: no card, a drive that does not start, sectors that cannot be read, and
// volumes whose structures are damaged. None may crash, hang or read outside its buffers.
#include <unistd.h>

#include <csignal>
#include <functional>

#include "fatfs_fixture.h"

namespace bt::fatfs::test {
namespace {

constexpr VolumeLayout kFat12{12, false};
constexpr VolumeLayout kFat16{16, false};
// The same kind of volume, but behind a partition table, so its boot sector is not sector 0.
constexpr VolumeLayout kFat16Mbr{16, true};
constexpr VolumeLayout kFat32{32, false};

class FatFsFaultTest : public FatFsTest {
 protected:
  void SetUp() override {
    FatFsTest::SetUp();
    // A walk that goes round a loop would never come back: stop the process instead.
    std::signal(SIGALRM, [](int) {
      // A signal handler may only use calls such as write and _exit; printf or a normal exit could
      // deadlock in the interrupted code. The message is static, and its terminating zero is not
      // written.
      static const char msg[] = "fatfs fault test: timed out (a chain walk does not end)\n";
      (void)!write(2, msg, sizeof msg - 1);
      // Ends the whole test program, so the tests after the one that hangs do not run.
      _exit(3);
    });
    // Each test gets 60 seconds of real time.
    alarm(60);
  }
  void TearDown() override {
    // Cancelled first, so that the alarm cannot go off in a later test.
    alarm(0);
    FatFsTest::TearDown();
  }
};

TEST_F(FatFsFaultTest, DriveWithoutMediumIsNotReady) {
  // Either flag alone must be enough, so a drive that reports only a missing disk is refused too.
  for (DSTATUS status : {DSTATUS{STA_NOINIT}, DSTATUS{STA_NOINIT | STA_NODISK}, DSTATUS{STA_NODISK}}) {
    insert(standardImage(kFat16)).faults().initStatus = status;
    EXPECT_EQ(f_mount(&fs_, "", 1), FR_NOT_READY) << int(status);
    FIL f{};
    // The failed mount leaves the volume registered, so the open tries to mount it again and meets
    // the same status.
    EXPECT_EQ(f_open(&f, "0:/testfile.txt", FA_READ), FR_NOT_READY) << int(status);
    EXPECT_EQ(disk().counters().reads, 0) << "no sector is read from a drive that is not ready";
    f_mount(nullptr, "", 0);
  }
}

// Nothing is inserted, so drive 0 has no driver behind it and the dispatch itself answers.
TEST_F(FatFsFaultTest, DriveWithoutDriverIsNotReady) {
  EXPECT_EQ(f_mount(&fs_, "", 1), FR_NOT_READY);
}

TEST_F(FatFsFaultTest, CardThatStartsLaterMountsOnTheNextAttempt) {
  RamDisk &d = insert(standardImage(kFat16));
  d.faults().initStatus = STA_NOINIT;
  EXPECT_EQ(f_mount(&fs_, "", 1), FR_NOT_READY);
  d.faults().initStatus = 0;
  EXPECT_EQ(f_mount(&fs_, "", 1), FR_OK);
  // One call for the failed attempt and one for the successful one.
  EXPECT_EQ(d.counters().initializeCalls, 2);
  // Once started, the drive is not started again by a later mount.
  EXPECT_EQ(f_mount(&fs_, "", 1), FR_OK);
  EXPECT_EQ(d.counters().initializeCalls, 2);
}

// The drive starts normally and reports trouble only afterwards, so the mount and the open
// succeed. The next read checks the drive's status before it touches data and rejects the file
// object.
TEST_F(FatFsFaultTest, FileOfADriveThatStoppedIsInvalid) {
  RamDisk &d = insert(standardImage(kFat16));
  ASSERT_EQ(f_mount(&fs_, "", 1), FR_OK);
  FIL f{};
  ASSERT_EQ(f_open(&f, "0:/testfile.txt", FA_READ), FR_OK);
  d.faults().status = STA_NOINIT;
  char buf[8];
  // Any value but 0 would do; it shows that the count is cleared on failure.
  UINT br = 99;
  EXPECT_EQ(f_read(&f, buf, sizeof buf, &br), FR_INVALID_OBJECT);
  EXPECT_EQ(br, 0u);
}

// Where the failing sectors lie, and what each step answers.
struct DiskErrorCase {
  const char *name;
  VolumeLayout volume;
  // Gives the first and the last failing sector, both included; a pair of equal numbers is one
  // sector.
  std::function<std::pair<uint32_t, uint32_t>(const Layout &, const Bytes &)> failing;
  FRESULT mount;
  const char *path;
  FRESULT open;
  FRESULT read;
};

TEST_F(FatFsFaultTest, UnreadableSectorsGiveDiskErrors) {
  auto sectorOf = [](uint64_t byte) { return static_cast<uint32_t>(byte / kSector); };
  auto bigCluster = [](const Layout &l, const Bytes &img) {
    return Layout::entryCluster(img, l.rootEntry(img, "BIG     BIN"));
  };
  // Expected results follow from when a sector is needed. The whole FAT area fails in three cases:
  // a file of one cluster still reads well because its end comes before any chain link is needed,
  // a long file opens but fails while reading, and a long directory fails in the open, since
  // s149.txt lies beyond its first cluster. The root directory range has 32 sectors, room for 512
  // entries of 32 bytes. A null path ends the case after the mount.
  const DiskErrorCase cases[] = {
      {"boot sector", kFat16, [](auto &, auto &) { return std::make_pair(0u, 0u); },
       FR_DISK_ERR, nullptr, FR_OK, FR_OK},
      {"partition boot sector", kFat16Mbr,
       [](auto &, auto &) { return std::make_pair(kPartitionStart, kPartitionStart); },
       FR_DISK_ERR, nullptr, FR_OK, FR_OK},
      {"root directory", kFat16,
       [&](const Layout &l, auto &) { return std::make_pair(sectorOf(l.rootOffset()), sectorOf(l.rootOffset()) + 31); },
       FR_OK, "0:/testfile.txt", FR_DISK_ERR, FR_OK},
      {"FAT, file of one cluster", kFat16,
       [&](const Layout &l, auto &) { return std::make_pair(sectorOf(l.fatOffset(0)), sectorOf(l.rootOffset()) - 1); },
       FR_OK, "0:/testfile.txt", FR_OK, FR_OK},
      {"FAT, file of many clusters", kFat16,
       [&](const Layout &l, auto &) { return std::make_pair(sectorOf(l.fatOffset(0)), sectorOf(l.rootOffset()) - 1); },
       FR_OK, "0:/big.bin", FR_OK, FR_DISK_ERR},
      {"FAT, directory of many clusters", kFat16,
       [&](const Layout &l, auto &) { return std::make_pair(sectorOf(l.fatOffset(0)), sectorOf(l.rootOffset()) - 1); },
       FR_OK, "0:/sub/s149.txt", FR_DISK_ERR, FR_OK},
      {"data in the middle of a file", kFat16,
       [&](const Layout &l, const Bytes &img) {
         // Cluster 5 counted from the file's first, so the read gets some data before it fails.
         // This relies on the file lying in one piece on the image.
         const uint32_t s = sectorOf(l.clusterOffset(bigCluster(l, img) + 5));
         return std::make_pair(s, s);
       },
       FR_OK, "0:/big.bin", FR_OK, FR_DISK_ERR},
  };
  for (const DiskErrorCase &c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes &image = standardImage(c.volume);
    RamDisk &d = insert(image);
    // Set after the insert, which supplies the disk, and before the mount, which may already have
    // to fail.
    std::tie(d.faults().failFirst, d.faults().failLast) = c.failing(Layout(image, c.volume.fatBits), image);
    EXPECT_EQ(f_mount(&fs_, "", 1), c.mount);
    if (c.path != nullptr) {
      FIL f{};
      EXPECT_EQ(f_open(&f, c.path, FA_READ), c.open);
      if (c.open == FR_OK) {
        // More than the short file holds. A read that meets the end of the file returns FR_OK with
        // a smaller count, so testfile.txt with its 10 bytes still counts as success.
        Bytes buf(300000);
        UINT br = 0;
        EXPECT_EQ(f_read(&f, buf.data(), static_cast<UINT>(buf.size()), &br), c.read);
        f_close(&f);
      }
    }
    f_mount(nullptr, "", 0);
  }
}

TEST_F(FatFsFaultTest, ReadErrorStaysWithTheFileUntilItIsOpenedAgain) {
  const Bytes &image = standardImage(kFat16);
  const Layout l(image, 16);
  RamDisk &d = insert(image);
  ASSERT_EQ(f_mount(&fs_, "", 1), FR_OK);
  // The second cluster of the file, so that opening it and starting to read still work.
  const uint32_t bad = static_cast<uint32_t>(l.clusterOffset(Layout::entryCluster(image, l.rootEntry(image, "BIG     BIN")) + 1) / kSector);
  d.faults().failFirst = d.faults().failLast = bad;
  FIL f{};
  ASSERT_EQ(f_open(&f, "0:/big.bin", FA_READ), FR_OK);
  Bytes buf(4096);
  UINT br = 0;
  EXPECT_EQ(f_read(&f, buf.data(), 4096, &br), FR_DISK_ERR);
  // With the last failing sector below the first the range is empty, and no sector fails any more.
  d.faults().failLast = 0;  // the medium recovers; the file object does not
  EXPECT_EQ(f_read(&f, buf.data(), 4096, &br), FR_DISK_ERR);
  EXPECT_EQ(f_lseek(&f, 0), FR_DISK_ERR);
  // Closing must work in spite of the stored error, or the file could not be given up and opened
  // afresh.
  EXPECT_EQ(f_close(&f), FR_OK);
  Bytes all;
  EXPECT_EQ(readAll("0:/big.bin", all), FR_OK);
  EXPECT_TRUE(all == StandardContent::big());
}

// ---- Damaged volumes --------------------------------------------------------------------

void put16(Bytes &img, uint64_t at, uint32_t v) {
  img.at(at) = static_cast<uint8_t>(v);
  img.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
// The low half goes first: 0x0FFFFFF0 becomes F0 FF FF 0F.
void put32(Bytes &img, uint64_t at, uint32_t v) {
  put16(img, at, v & 0xFFFF);
  put16(img, at + 2, v >> 16);
}

using Corrupt = std::function<void(Bytes &, const Layout &)>;

// A case whose mount fails needs only the first four fields; the defaults below stand for a step
// that is not reached or must succeed.
struct CorruptCase {
  const char *name;
  VolumeLayout volume;
  Corrupt corrupt;
  FRESULT mount;
  const char *path = nullptr;  // opened when the mount succeeds
  FRESULT open = FR_OK;
  FRESULT read = FR_OK;        // of the whole file when the open succeeds
};

// The offset counts from the volume's own start, so it also fits a volume behind a partition
// table. Widths other than 1, 2 and 4 change nothing.
Corrupt bootField(uint32_t offset, int width, uint32_t value) {
  return [=](Bytes &img, const Layout &l) {
    if (width == 1) img.at(l.base + offset) = static_cast<uint8_t>(value);
    if (width == 2) put16(img, l.base + offset, value);
    if (width == 4) put32(img, l.base + offset, value);
  };
}

// The root directory of FAT32 is a cluster chain like that of any other directory, while FAT12 and
// FAT16 keep it in a fixed area. The name is in its stored form, 8 + 3 characters padded with
// spaces and without a dot.
uint64_t entryOf(const Bytes &img, const Layout &l, const char *name11) {
  if (l.fatBits == 32) return l.entryInChain(img, l.rootCluster, name11);
  return l.rootEntry(img, name11);
}

// The first cluster is split within the entry: the low half at byte 26 and, on FAT32 only, the
// high half at byte 20. 0x00FF0000 thus writes 0 at 26 and 0x00FF at 20.
Corrupt entryCluster(const char *name11, uint32_t cluster) {
  return [=](Bytes &img, const Layout &l) {
    const uint64_t e = entryOf(img, l, name11);
    put16(img, e + 26, cluster & 0xFFFF);
    if (l.fatBits == 32) put16(img, e + 20, cluster >> 16);
  };
}

// Sets the FAT entry of the n-th cluster of a file or directory's chain.
Corrupt chainLink(const char *name11, int n, uint32_t value, uint32_t size = 0) {
  return [=](Bytes &img, const Layout &l) {
    const uint64_t e = entryOf(img, l, name11);
    uint32_t cluster = Layout::entryCluster(img, e);
    // Follows n links from the first cluster, so n = 0 changes the first cluster's entry and n = 2
    // the third's. The chain must be intact that far.
    for (int i = 0; i < n; ++i) cluster = l.fat(img, cluster);
    l.setFat(img, cluster, value == 0xFFFFFFFF ? cluster : value);  // all ones: to itself
    // 0 keeps the size. The file loops pass the largest size, so that the end of the file does not
    // stop the read before the loop shows.
    if (size != 0) put32(img, e + 28, size);
  };
}

TEST_F(FatFsFaultTest, DamagedVolumesGiveErrorsAndNeverHang) {
  // Must equal the value that chainLink takes as "to itself".
  constexpr uint32_t kSelf = 0xFFFFFFFF;
  // The step that fails is the first one to need the damaged field. Boot sector faults fail the
  // mount; a bad FAT32 root cluster shows only when a path is looked up, and a bad file cluster
  // only when data is read. In the boot cases, 17 root entries take 544 bytes, not a whole number
  // of sectors, and a FAT of one sector holds just 256 entries of 16 bits. In the chain cases,
  // 0xFFFF ends a FAT16 chain, 0xFF7 marks a bad FAT12 cluster and 0 a free one.
  const CorruptCase cases[] = {
      // Boot sector and MBR
      {"garbage boot sector", kFat16,
       [](Bytes &img, const Layout &) { auto g = pattern(512, 7); g[510] = 0; std::copy(g.begin(), g.end(), img.begin()); },
       FR_NO_FILESYSTEM},
      // Random bytes with the signature read as an MBR whose partitions lie far past this
      // 16 Ki-sector medium (32-bit random start sectors).
      {"garbage boot sector with signature", kFat16,
       [](Bytes &img, const Layout &) { auto g = pattern(510, 7); g[0] = 0; std::copy(g.begin(), g.end(), img.begin()); },
       FR_DISK_ERR},
      {"no signature", kFat16, bootField(510, 2, 0), FR_NO_FILESYSTEM},
      {"no file system name", kFat16,
       [](Bytes &img, const Layout &) { img[54] = img[82] = 'X'; }, FR_NO_FILESYSTEM},
      {"sector size 4096", kFat16, bootField(11, 2, 4096), FR_NO_FILESYSTEM},
      {"sector size 0", kFat16, bootField(11, 2, 0), FR_NO_FILESYSTEM},
      {"sector size 513", kFat16, bootField(11, 2, 513), FR_NO_FILESYSTEM},
      {"cluster size 0", kFat16, bootField(13, 1, 0), FR_NO_FILESYSTEM},
      {"cluster size 3", kFat16, bootField(13, 1, 3), FR_NO_FILESYSTEM},
      {"no FAT", kFat16, bootField(16, 1, 0), FR_NO_FILESYSTEM},
      {"three FATs", kFat16, bootField(16, 1, 3), FR_NO_FILESYSTEM},
      {"no reserved sector", kFat16, bootField(14, 2, 0), FR_NO_FILESYSTEM},
      {"no sectors", kFat16,
       [](Bytes &img, const Layout &) { put16(img, 19, 0); put32(img, 32, 0); }, FR_NO_FILESYSTEM},
      {"fewer sectors than the system area", kFat16,
       [](Bytes &img, const Layout &) { put16(img, 19, 5); }, FR_NO_FILESYSTEM},
      {"more clusters than the FAT holds", kFat16,
       [](Bytes &img, const Layout &) { put16(img, 19, 0); put32(img, 32, 0x00FFFFFF); }, FR_NO_FILESYSTEM},
      {"FAT of one sector", kFat16, bootField(22, 2, 1), FR_NO_FILESYSTEM},
      {"FAT16 without root entries", kFat16, bootField(17, 2, 0), FR_NO_FILESYSTEM},
      {"root entries not filling sectors", kFat16, bootField(17, 2, 17), FR_NO_FILESYSTEM},
      {"FAT32 version 1", kFat32, bootField(42, 2, 1), FR_NO_FILESYSTEM},
      {"FAT32 with root entries", kFat32, bootField(17, 2, 16), FR_NO_FILESYSTEM},
      {"MBR without partitions", kFat16Mbr,
       [](Bytes &img, const Layout &) { std::fill(img.begin() + 446, img.begin() + 510, 0); },
       FR_NO_FILESYSTEM},
      {"partition past the medium", kFat16Mbr,
       [](Bytes &img, const Layout &) { put32(img, 446 + 8, 0x7FFFFFFF); }, FR_DISK_ERR},
      {"partition without a volume", kFat16Mbr,
       [](Bytes &img, const Layout &) { put32(img, 446 + 8, 1); }, FR_NO_FILESYSTEM},
      // Root directory of FAT32
      {"FAT32 root cluster past the volume", kFat32, bootField(44, 4, 0x0FFFFFF0), FR_OK,
       "0:/testfile.txt", FR_INT_ERR},
      {"FAT32 root cluster 0", kFat32, bootField(44, 4, 0), FR_OK, "0:/testfile.txt", FR_INT_ERR},
      {"FAT32 root cluster 1", kFat32, bootField(44, 4, 1), FR_OK, "0:/testfile.txt", FR_INT_ERR},
      // Full first cluster looping on itself; the 64 Ki-entry directory bound ends the search.
      {"FAT32 root chain loop", kFat32,
       [](Bytes &img, const Layout &l) { l.setFat(img, l.rootCluster, l.rootCluster); }, FR_OK,
       "0:/testfile.txt", FR_NO_FILE},
      // Directory entries pointing nowhere
      {"file cluster past the volume", kFat16, entryCluster("TESTFILETXT", 0xFFF0), FR_OK,
       "0:/testfile.txt", FR_OK, FR_INT_ERR},
      {"file cluster 0 with data", kFat16, entryCluster("TESTFILETXT", 0), FR_OK,
       "0:/testfile.txt", FR_OK, FR_INT_ERR},
      {"file cluster 1", kFat12, entryCluster("TESTFILETXT", 1), FR_OK, "0:/testfile.txt",
       FR_OK, FR_INT_ERR},
      {"FAT32 file cluster past the volume", kFat32, entryCluster("TESTFILETXT", 0x00FF0000),
       FR_OK, "0:/testfile.txt", FR_OK, FR_INT_ERR},
      {"directory cluster past the volume", kFat16, entryCluster("SUB        ", 0xFFF0), FR_OK,
       "0:/sub/s000.txt", FR_INT_ERR},
      // Cluster chains
      {"FAT12 file chain loop", kFat12, chainLink("BIG     BIN", 3, kSelf, 0xFFFFFFFF), FR_OK,
       "0:/big.bin", FR_OK, FR_INT_ERR},
      {"FAT16 file chain loop", kFat16, chainLink("BIG     BIN", 0, kSelf, 0xFFFFFFFF), FR_OK,
       "0:/big.bin", FR_OK, FR_INT_ERR},
      {"FAT32 file chain loop", kFat32, chainLink("BIG     BIN", 10, kSelf, 0xFFFFFFFF), FR_OK,
       "0:/big.bin", FR_OK, FR_INT_ERR},
      {"chain shorter than the file", kFat16, chainLink("BIG     BIN", 2, 0xFFFF), FR_OK,
       "0:/big.bin", FR_OK, FR_INT_ERR},
      {"free cluster in a chain", kFat16, chainLink("BIG     BIN", 2, 0), FR_OK, "0:/big.bin",
       FR_OK, FR_INT_ERR},
      {"bad cluster in a chain", kFat12, chainLink("BIG     BIN", 2, 0xFF7), FR_OK, "0:/big.bin",
       FR_OK, FR_INT_ERR},
      {"chain past the volume", kFat16, chainLink("BIG     BIN", 2, 0xFF00), FR_OK,
       "0:/big.bin", FR_OK, FR_INT_ERR},
      {"FAT32 chain past the volume", kFat32, chainLink("BIG     BIN", 2, 0x0FFF0000), FR_OK,
       "0:/big.bin", FR_OK, FR_INT_ERR},
      // A full directory cluster looping on itself: cut after as many steps as the volume
      // has clusters (fewer than the directory bound on this volume).
      {"FAT12 directory chain loop", kFat12, chainLink("SUB        ", 0, kSelf), FR_OK,
       "0:/sub/s149.txt", FR_INT_ERR},
      {"directory chain into a free cluster", kFat16, chainLink("SUB        ", 1, 0), FR_OK,
       "0:/sub/s149.txt", FR_INT_ERR},
  };
  for (const CorruptCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, because the standard image is shared by other cases and tests.
    Bytes image = standardImage(c.volume);
    // The layout comes from the undamaged image, so a damage function finds its targets whatever
    // it has already overwritten.
    c.corrupt(image, Layout(standardImage(c.volume), c.volume.fatBits));
    RamDisk &d = insert(std::move(image));
    EXPECT_EQ(f_mount(&fs_, "", 1), c.mount);
    if (c.mount == FR_OK && c.path != nullptr) {
      FIL f{};
      EXPECT_EQ(f_open(&f, c.path, FA_READ), c.open);
      if (c.open == FR_OK) {
        Bytes got;
        Bytes buf(65536);
        UINT br = 0;
        FRESULT res;
        // Reads until an error or until a read brings nothing, which is the end of the file. The
        // empty body is intended, as only the last result counts.
        while ((res = f_read(&f, buf.data(), static_cast<UINT>(buf.size()), &br)) == FR_OK && br > 0) {
        }
        EXPECT_EQ(res, c.read);
        // A loop is cut before the read covers more than the whole volume.
        EXPECT_LE(f_tell(&f), uint64_t{fs_.n_fatent - 2} * fs_.csize * 512);
        EXPECT_EQ(f_close(&f), FR_OK);
      }
    }
    // Only a partition table may send the file system past the medium.
    if (c.mount != FR_DISK_ERR) {
      // This also covers volumes that mount: clusters past the end must be caught by their number,
      // before a sector is asked for.
      EXPECT_EQ(d.counters().badRequests, 0);
    }
    // Lets go of the volume before the next case puts in another disk.
    f_mount(nullptr, "", 0);
  }
}

}  // namespace
}  // namespace bt::fatfs::test
