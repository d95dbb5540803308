// The generic driver table, the disk_* dispatch, the volume lock hooks over the kernel, the
// open-object table and the life of volume and file objects across mounts.
#include "fatfs_fixture.h"

namespace bt::fatfs::test {
namespace {

constexpr VolumeLayout kFat12{12, false};

// A driver that records what the dispatch hands it.
struct Recorder {
  // The driver table holds plain function pointers, so the recorder can only keep what it sees in
  // statics.
  static inline BYTE lastLun = 0xFF;
  static inline BYTE lastCmd = 0xFF;
  static inline void *lastBuff = nullptr;
  static DSTATUS init(BYTE lun) { lastLun = lun; return 0; }
  static DSTATUS status(BYTE lun) { lastLun = lun; return 0; }
  // read fails while write succeeds, so the test can tell the two apart and see that the driver's
  // own result comes back through the dispatch.
  static DRESULT read(BYTE lun, BYTE *, DWORD, UINT) { lastLun = lun; return RES_ERROR; }
  static DRESULT write(BYTE lun, const BYTE *, DWORD, UINT) { lastLun = lun; return RES_OK; }
  static DRESULT ioctl(BYTE lun, BYTE cmd, void *buff) {
    lastLun = lun;
    lastCmd = cmd;
    lastBuff = buff;
    return RES_OK;
  }
};
const Diskio_drvTypeDef kRecorder = {Recorder::init, Recorder::status, Recorder::read,
                                     Recorder::write, Recorder::ioctl};

TEST(FatFsDriverTable, LinksOneDriverAsDriveZero) {
  // Filled with x so that the string comparison below also proves that the terminator was written.
  char path[4] = {'x', 'x', 'x', 'x'};
  // 5 is the logical unit handed to the driver; the drive number is still 0.
  ASSERT_EQ(FATFS_LinkDriverEx(&kRecorder, path, 5), 0);
  EXPECT_STREQ(path, "0:/");
  EXPECT_EQ(FATFS_GetAttachedDriversNbr(), 1);
  char second[4] = {};
  EXPECT_EQ(FATFS_LinkDriver(&kRecorder, second), 1) << "one volume only";

  // Every disk_* call reaches the driver with its logical unit.
  DWORD value = 0;
  EXPECT_EQ(disk_ioctl(0, GET_SECTOR_COUNT, &value), RES_OK);
  EXPECT_EQ(Recorder::lastCmd, GET_SECTOR_COUNT);
  EXPECT_EQ(Recorder::lastBuff, &value);
  EXPECT_EQ(Recorder::lastLun, 5);
  BYTE sector[512];
  EXPECT_EQ(disk_read(0, sector, 0, 1), RES_ERROR);
  EXPECT_EQ(disk_write(0, sector, 0, 1), RES_OK);
  EXPECT_EQ(disk_initialize(0), 0);
  EXPECT_EQ(disk_status(0), 0);
  // Drives without a driver answer instead of calling through an empty slot.
  EXPECT_EQ(disk_status(1) & STA_NOINIT, STA_NOINIT);
  EXPECT_EQ(disk_read(1, sector, 0, 1), RES_NOTRDY);

  // A path that names another drive must leave the linked driver in place, which the next,
  // successful unlink shows.
  char wrong[4] = "9:/";
  EXPECT_EQ(FATFS_UnLinkDriver(wrong), 1);
  EXPECT_EQ(FATFS_UnLinkDriver(path), 0);
  EXPECT_EQ(FATFS_UnLinkDriver(path), 1) << "already unlinked";
  EXPECT_EQ(FATFS_GetAttachedDriversNbr(), 0);
  EXPECT_EQ(disk_status(0) & STA_NOINIT, STA_NOINIT);
  EXPECT_EQ(disk_ioctl(0, CTRL_SYNC, nullptr), RES_NOTRDY);
}

class FatFsLockTest : public FatFsTest {
 protected:
  // The disk is inserted but not mounted; each test mounts it in the way it needs.
  void SetUp() override {
    FatFsTest::SetUp();
    insert(standardImage(kFat12));
  }
  // Every call took the volume lock once, waited at most 1000 ms and gave it back.
  void expectBalanced(const char *what) {
    const FakeKernel &k = fakeKernel();
    EXPECT_EQ(k.acquires, k.releases) << what;
    EXPECT_EQ(k.misuse, 0) << what;
    // The semaphore holds one token when free. 0 would mean a call kept the lock, -1 that the
    // semaphore is gone.
    EXPECT_EQ(fakeSemaphoreTokens(fs_.sobj), 1) << what;
  }
};

TEST_F(FatFsLockTest, EveryCallHoldsTheVolumeSemaphoreWhileItRuns) {
  ASSERT_EQ(f_mount(&fs_, "", 1), FR_OK);
  // A reference to the live counters, so each later check sees the newest values.
  const FakeKernel &k = fakeKernel();
  EXPECT_EQ(k.created, 1);
  EXPECT_EQ(k.lastMaxCount, 1u);
  EXPECT_EQ(k.lastInitialCount, 1u);
  EXPECT_EQ(k.lastTimeout, 1000u);
  expectBalanced("mount");

  FIL f{};
  int before = k.acquires;
  ASSERT_EQ(f_open(&f, "0:/testfile.txt", FA_READ), FR_OK);
  EXPECT_EQ(k.acquires, before + 1);
  expectBalanced("open");
  char buf[8];
  UINT br = 0;
  before = k.acquires;
  ASSERT_EQ(f_read(&f, buf, 8, &br), FR_OK);
  ASSERT_EQ(f_lseek(&f, 2), FR_OK);
  ASSERT_EQ(f_close(&f), FR_OK);
  // One acquire for each of read, seek and close.
  EXPECT_EQ(k.acquires, before + 3);
  expectBalanced("read, seek, close");
  // Failing calls give the lock back as well.
  EXPECT_EQ(f_open(&f, "0:/missing.txt", FA_READ), FR_NO_FILE);
  EXPECT_EQ(f_open(&f, "0:/big.bin", FA_WRITE), FR_WRITE_PROTECTED);
  expectBalanced("failed opens");

  // Mounting again replaces the semaphore; unmounting deletes it.
  ASSERT_EQ(f_mount(&fs_, "", 1), FR_OK);
  // Two created and one alive means that the second mount deleted the first semaphore.
  EXPECT_EQ(k.created, 2);
  EXPECT_EQ(k.live(), 1);
  expectBalanced("second mount");
  ASSERT_EQ(f_mount(nullptr, "", 0), FR_OK);
  EXPECT_EQ(k.live(), 0);
  EXPECT_EQ(k.misuse, 0);
}

// The file is opened while the lock still works, so that f_read fails on the lock and not on its
// file object. A call that gave back a lock it never got would release a semaphore already at 1 of
// 1, which the fake counts as misuse.
TEST_F(FatFsLockTest, LockThatCannotBeHadTimesOut) {
  ASSERT_EQ(f_mount(&fs_, "", 1), FR_OK);
  FIL f{};
  ASSERT_EQ(f_open(&f, "0:/testfile.txt", FA_READ), FR_OK);
  fakeKernel().failAcquire = true;
  FIL g{};
  EXPECT_EQ(f_open(&g, "0:/testfile.txt", FA_READ), FR_TIMEOUT);
  char buf[4];
  UINT br = 0;
  EXPECT_EQ(f_read(&f, buf, 4, &br), FR_TIMEOUT);
  EXPECT_EQ(f_mount(&fs_, "", 1), FR_TIMEOUT);
  EXPECT_EQ(fakeKernel().misuse, 0) << "nothing released that was not taken";
}

// Mounting another object first drops the old volume and its semaphore. When the new semaphore
// cannot be created the drive is left with no volume at all, so the open finds nothing enabled. At
// the end two were created and one deleted, which leaves one alive.
TEST_F(FatFsLockTest, VolumeWithoutSemaphoreIsNotRegistered) {
  ASSERT_EQ(f_mount(&fs_, "", 1), FR_OK);
  fakeKernel().failCreate = true;
  FATFS other{};
  EXPECT_EQ(f_mount(&other, "", 1), FR_INT_ERR);
  FIL f{};
  EXPECT_EQ(f_open(&f, "0:/testfile.txt", FA_READ), FR_NOT_ENABLED);
  // The old volume's semaphore was deleted once and is not deleted again.
  fakeKernel().failCreate = false;
  EXPECT_EQ(f_mount(&fs_, "", 1), FR_OK);
  EXPECT_EQ(fakeKernel().misuse, 0);
  EXPECT_EQ(fakeKernel().live(), 1);
}

// The limit counts distinct files, not file objects: a and again share one slot, b has the other.
// Closing a leaves the slot in use by again, and only the second close makes room for c.
TEST_F(FatFsLockTest, AtMostTwoFilesAreOpenAtATime) {
  ASSERT_EQ(f_mount(&fs_, "", 1), FR_OK);
  FIL a{}, b{}, c{}, again{};
  ASSERT_EQ(f_open(&a, "0:/testfile.txt", FA_READ), FR_OK);
  ASSERT_EQ(f_open(&b, "0:/seven.txt", FA_READ), FR_OK);
  EXPECT_EQ(f_open(&c, "0:/empty.txt", FA_READ), FR_TOO_MANY_OPEN_FILES);
  // Readers of an already open file share its slot.
  ASSERT_EQ(f_open(&again, "0:/TESTFILE.TXT", FA_READ), FR_OK);
  EXPECT_EQ(f_close(&a), FR_OK);
  EXPECT_EQ(f_open(&c, "0:/empty.txt", FA_READ), FR_TOO_MANY_OPEN_FILES) << "slot still used";
  EXPECT_EQ(f_close(&again), FR_OK);
  EXPECT_EQ(f_open(&c, "0:/empty.txt", FA_READ), FR_OK);
  EXPECT_EQ(f_close(&b), FR_OK);
  EXPECT_EQ(f_close(&c), FR_OK);
}

TEST_F(FatFsLockTest, MountingAgainInvalidatesOpenFiles) {
  ASSERT_EQ(f_mount(&fs_, "", 1), FR_OK);
  FIL a{}, b{};
  ASSERT_EQ(f_open(&a, "0:/testfile.txt", FA_READ), FR_OK);
  ASSERT_EQ(f_open(&b, "0:/seven.txt", FA_READ), FR_OK);
  // A new mount makes older file objects invalid even though the volume object and the disk are
  // the same.
  ASSERT_EQ(f_mount(&fs_, "", 1), FR_OK);
  char buf[4];
  UINT br = 0;
  EXPECT_EQ(f_read(&a, buf, 4, &br), FR_INVALID_OBJECT);
  EXPECT_EQ(f_close(&b), FR_INVALID_OBJECT);
  // Their slots were freed with the old mount.
  FIL c{}, d{};
  // Two opens fill the whole table, so a single slot left over from a or b would make one of them
  // fail.
  EXPECT_EQ(f_open(&c, "0:/empty.txt", FA_READ), FR_OK);
  EXPECT_EQ(f_open(&d, "0:/binary.bin", FA_READ), FR_OK);
  f_close(&c);
  f_close(&d);

  // Unmounted: nothing to open on the drive.
  ASSERT_EQ(f_mount(nullptr, "", 0), FR_OK);
  EXPECT_EQ(f_open(&c, "0:/testfile.txt", FA_READ), FR_NOT_ENABLED);
}

// With option 0 f_mount only registers the volume: no sector is read and the type stays 0. The
// first open then does the real mount and finds FAT12.
TEST_F(FatFsLockTest, DelayedMountHappensAtTheFirstOpen) {
  ASSERT_EQ(f_mount(&fs_, "0:", 0), FR_OK);
  EXPECT_EQ(disk().counters().reads, 0);
  EXPECT_EQ(fs_.fs_type, 0);
  Bytes got;
  EXPECT_EQ(readAll("0:/testfile.txt", got), FR_OK);
  EXPECT_EQ(str(got), "testfile\r\n");
  EXPECT_EQ(fs_.fs_type, FS_FAT12);
  EXPECT_EQ(f_mount(&fs_, "1:", 1), FR_INVALID_DRIVE);
}

TEST_F(FatFsLockTest, ArgumentsThatAreNotThere) {
  ASSERT_EQ(f_mount(&fs_, "", 1), FR_OK);
  EXPECT_EQ(f_open(nullptr, "0:/testfile.txt", FA_READ), FR_INVALID_OBJECT);
  FIL f{};
  EXPECT_EQ(f_open(&f, nullptr, FA_READ), FR_INVALID_DRIVE);
  EXPECT_EQ(f_read(nullptr, nullptr, 1, nullptr), FR_INVALID_PARAMETER);
  // Starts at 7 so that the check below shows the count being cleared even when the read is
  // refused.
  UINT br = 7;
  EXPECT_EQ(f_read(&f, nullptr, 1, &br), FR_INVALID_OBJECT);
  EXPECT_EQ(br, 0u);
  // FA_OPEN_EXISTING is 0, so the file is open with no right to read. The object is valid, which
  // is why the answer is FR_DENIED and the close succeeds.
  ASSERT_EQ(f_open(&f, "0:/testfile.txt", FA_OPEN_EXISTING), FR_OK);
  char c;
  EXPECT_EQ(f_read(&f, &c, 1, &br), FR_DENIED) << "opened without FA_READ";
  EXPECT_EQ(f_close(&f), FR_OK);
  expectBalanced("argument checks");
}

}  // namespace
}  // namespace bt::fatfs::test
