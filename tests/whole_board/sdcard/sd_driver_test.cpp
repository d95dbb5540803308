// The SD card disk driver on a board of its own: start before and after the scheduler, the
// completion queue, the control codes, a stray completion message, a transfer that never
// completes, the cache lines around a buffer that does not start on a line, and writes that stay
// on the card unless the scenario sends them to the image file.
//
// The board program's variables belong to the process: each test runs one board, and ctest runs
// every test case in its own process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

#include "board/board.h"
#include "devices/cache.h"
#include "parts/storage.h"
#include "card_image.h"
#include "cmsis_os.h"
#include "fatfs.h"
#include "main.h"

namespace {

using sd_test::Bytes;
using sd_test::text;

// The fixture makes the card volume, boots a board on it through run() and leaves that board
// standing, so a test can inspect the models after the scheduler has stopped advancing.
class SdDriver : public ::testing::Test {
 protected:
  // Counts the tests of this process. From the second on SetUp() skips, because the program's
  // globals would still hold what the first board left in them.
  static inline int boards = 0;
  // Declared before `board`, so it is destroyed after it and the image file outlives the board
  // that was given its path.
  std::unique_ptr<sd_test::CardImage> image;
  std::unique_ptr<sim::Board> board;
  // The volume as first written, which the tests compare with what the driver read and with the
  // image file after the run.
  Bytes original;

  void SetUp() override {
    if (++boards > 1) GTEST_SKIP() << "one board per process: run this test alone (ctest does)";
    original = sd_test::fat_card({{"testfile.txt", text("testfile\r\n")}});
    image = std::make_unique<sd_test::CardImage>(original);
  }

  // Sets the board up as main does up to the file system glue, runs `before_kernel` there, then
  // `task` in a task once the scheduler runs.
  void run(world::SdCardConfig sd, std::function<void()> before_kernel, std::function<void()> task,
           sim::Time until) {
    // A card without an image of its own gets the fixture's volume; an absent card keeps its empty
    // path.
    if (sd.present && sd.image.empty()) sd.image = image->path();
    sim::BoardConfig config;
    // `slot` is a reference into `config`, so the assignment must come before the board is built
    // from it.
    world::SdCardConfig& slot = config.get<sim::StoragePart::Config>();
    slot = sd;
    board = std::make_unique<sim::Board>(config);
    // The thread function has to be a plain function pointer and cannot capture, so both callbacks
    // are reached through statics.
    static std::function<void()> s_before, s_task;
    s_before = std::move(before_kernel);
    s_task = std::move(task);
    board->power_on([] {
      HAL_Init();
      SystemClock_Config();
      PeriphCommonClock_Config();
      MX_GPIO_Init();
      MX_SDMMC1_SD_Init();
      MX_FATFS_Init();
      if (s_before) s_before();
      osKernelInitialize();
      osThreadAttr_t a{};
      a.name = "driverTest";
      a.stack_size = 2048;
      a.priority = osPriorityLow;
      osThreadNew([](void*) {
        if (s_task) s_task();
        // The thread idles here once the task is done, so a task may simply return early, as the
        // tests do when the driver fails to start.
        for (;;) osDelay(1000);
      }, nullptr, &a);
      osKernelStart();
    });
    board->run_until(until);
    // A failed assertion leaves only run(), not the calling test. The message reads halt_info()
    // only when a halt is there.
    ASSERT_FALSE(board->cpu().halt_info().has_value()) << board->cpu().halt_info()->where;
  }

  dev::Cache& cache() { return board->devices().get<dev::Cache>("CACHE"); }
};

// What the callbacks saw on the board, checked after run() has returned. Status values start at
// 0xFF, which no test expects, so a callback that never ran shows up. `r` starts as RES_OK, which
// exposes a skipped read only where RES_ERROR is expected; the test that expects success also
// compares the buffer.
struct Seen {
  DSTATUS before_kernel = 0xFF;
  std::uint64_t commands_before = 0, commands_after = 0;
  DSTATUS first = 0xFF, second = 0xFF;
  osMessageQueueId_t queue_first = nullptr, queue_second = nullptr;
  std::size_t heap_first = 0, heap_second = 0;
  DRESULT r = RES_OK;
  sim::Time took = 0;
};
Seen seen;

TEST_F(SdDriver, StartBeforeTheSchedulerLeavesTheCardAloneAndTheQueueIsMadeOnce) {
  static std::unique_ptr<sim::Board>* b = nullptr;
  // run() creates the board only later, so the callbacks keep the address of the fixture's pointer
  // and not the pointer's present value.
  b = &board;
  run({}, [] {
    seen.commands_before = (*b)->part<sim::StoragePart>().sdmmc1().commands();
    seen.before_kernel = SD_Driver.disk_initialize(0);
    seen.commands_after = (*b)->part<sim::StoragePart>().sdmmc1().commands();
  }, [] {
    seen.first = SD_Driver.disk_initialize(0);
    seen.queue_first = SDQueueID;
    seen.heap_first = (*b)->kernel().heap().used();
    seen.second = SD_Driver.disk_initialize(0);
    seen.queue_second = SDQueueID;
    seen.heap_second = (*b)->kernel().heap().used();
  }, 2 * sim::kSec);
  EXPECT_EQ(seen.before_kernel, STA_NOINIT);
  EXPECT_EQ(seen.commands_after, seen.commands_before) << "no card command before the scheduler";
  EXPECT_EQ(seen.first, 0);
  EXPECT_EQ(seen.second, 0);
  EXPECT_NE(seen.queue_first, nullptr);
  EXPECT_EQ(seen.queue_second, seen.queue_first);
  EXPECT_EQ(seen.heap_second, seen.heap_first) << "a second start creates no second queue";
}

// Each result starts at a value its check rejects: RES_OK where an error is expected, RES_ERROR
// for the sync that must succeed.
struct Ioctl {
  DRESULT before[5] = {};
  DRESULT after_unknown = RES_OK;
  DWORD count = 0, block = 0;
  std::uint8_t sector_size[4] = {};
  DRESULT sync = RES_ERROR;
};
Ioctl io;

TEST_F(SdDriver, ControlCodesAnswerNotReadyUntilStartedThenTheCardsFigures) {
  run({}, nullptr, [] {
    const BYTE codes[5] = {CTRL_SYNC, GET_SECTOR_COUNT, GET_SECTOR_SIZE, GET_BLOCK_SIZE, 99};
    DWORD scratch = 0;
    // Even the unknown code 99 must answer RES_NOTRDY here and RES_PARERR after the start, so
    // readiness is judged before the code.
    for (int i = 0; i < 5; ++i) io.before[i] = SD_Driver.disk_ioctl(0, codes[i], &scratch);
    if (SD_Driver.disk_initialize(0) != 0) return;
    io.after_unknown = SD_Driver.disk_ioctl(0, 99, &scratch);
    io.sync = SD_Driver.disk_ioctl(0, CTRL_SYNC, nullptr);
    SD_Driver.disk_ioctl(0, GET_SECTOR_COUNT, &io.count);
    SD_Driver.disk_ioctl(0, GET_BLOCK_SIZE, &io.block);
    // The fill shows how wide the driver's write is: 512 as 16 bits stores 00 02 and leaves AA AA,
    // while a 32-bit store would clear the last two bytes.
    std::memset(io.sector_size, 0xAA, sizeof io.sector_size);
    SD_Driver.disk_ioctl(0, GET_SECTOR_SIZE, io.sector_size);
  }, 2 * sim::kSec);
  for (DRESULT r : io.before) EXPECT_EQ(r, RES_NOTRDY);
  EXPECT_EQ(io.after_unknown, RES_PARERR);
  EXPECT_EQ(io.sync, RES_OK);
  ASSERT_NE(board->part<sim::StoragePart>().card(), nullptr);
  EXPECT_EQ(io.count, board->part<sim::StoragePart>().card()->blocks());
  EXPECT_EQ(io.count, original.size() / 512);
  EXPECT_EQ(io.block, 1u);
  // 512 in 16 bits, the bytes behind them untouched.
  EXPECT_EQ(io.sector_size[0] | (io.sector_size[1] << 8), 512);
  EXPECT_EQ(io.sector_size[2], 0xAA);
  EXPECT_EQ(io.sector_size[3], 0xAA);
}

TEST_F(SdDriver, ALeftoverWriteCompletionFailsTheNextReadAndIsConsumed) {
  static std::uint32_t left = 99;
  static std::uint16_t later = 0;
  run({}, nullptr, [] {
    if (SD_Driver.disk_initialize(0) != 0) return;
    // The queue carries 16-bit messages: 2 is a finished write, 1 a finished read. The read below
    // finds the 2 first and gives up at once.
    const std::uint16_t write_done = 2;
    osMessageQueuePut(SDQueueID, &write_done, 0, 0);
    static BYTE buf[512];
    const sim::Time t0 = sim::cpu().now();
    seen.r = SD_Driver.disk_read(0, buf, 0, 1);
    seen.took = sim::cpu().now() - t0;
    // Counted before the delay, because the read's own completion would otherwise be in the queue
    // too.
    left = osMessageQueueGetCount(SDQueueID);
    osDelay(10);  // the read's own completion arrives after it gave up
    osMessageQueueGet(SDQueueID, &later, nullptr, 0);
  }, 2 * sim::kSec);
  EXPECT_EQ(seen.r, RES_ERROR);
  EXPECT_LT(seen.took, sim::kMs);
  EXPECT_EQ(left, 0u) << "the stray message was taken by the failed read";
  EXPECT_EQ(later, 1u);
}

TEST_F(SdDriver, ATransferThatNeverCompletesFailsAfterThirtySecondsOfBoardTime) {
  // Host time is taken around the whole run, start-up and all 40 s of board time included.
  const auto wall = std::chrono::steady_clock::now();
  world::SdCardConfig sd;
  sd.fault = world::SdCardConfig::Fault::NoComplete;
  run(sd, nullptr, [] {
    if (SD_Driver.disk_initialize(0) != 0) return;
    static BYTE buf[512];
    const sim::Time t0 = sim::cpu().now();
    seen.r = SD_Driver.disk_read(0, buf, 0, 1);
    seen.took = sim::cpu().now() - t0;
  }, 40 * sim::kSec);
  const auto wall_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
  EXPECT_EQ(seen.r, RES_ERROR);
  // 30000 kernel ticks from inside the current tick: up to one tick short of 30 s.
  EXPECT_GE(seen.took, 30 * sim::kSec - sim::kMs);
  EXPECT_LT(seen.took, 30 * sim::kSec + 10 * sim::kMs);
  EXPECT_LT(wall_ms, 2000.0) << "the 30 s wait is board time, not host time";
}

TEST_F(SdDriver, AReadIntoABufferOffALineInvalidatesSeventeenLinesFromTheLineStart) {
  alignas(32) static BYTE area[32 + 512 + 64];
  // The buffer starts at offset 56 of `area`, in the line that starts at 32. From there to its end
  // are 24 + 512 = 536 bytes, or 16.75 lines, so 17 lines must be invalidated.
  static BYTE* buf = area + 32 + 24;  // 24 bytes into a line
  run({}, nullptr, [] {
    if (SD_Driver.disk_initialize(0) != 0) return;
    seen.r = SD_Driver.disk_read(0, buf, 0, 1);
  }, 2 * sim::kSec);
  ASSERT_EQ(seen.r, RES_OK);
  EXPECT_EQ(0, std::memcmp(buf, original.data(), 512)) << "the DMA filled the buffer with sector 0";
  ASSERT_FALSE(cache().recent.empty());
  // The newest recorded operation has to be the read's invalidate, so nothing that touches the
  // cache may be added to the task after the read.
  const dev::Cache::LineOp op = cache().recent.back();
  EXPECT_EQ(op.op, dev::Cache::Op::Invalidate);
  EXPECT_EQ(op.first_line, reinterpret_cast<std::uintptr_t>(buf) - 24);
  EXPECT_EQ(op.lines, 17u);
}

struct WriteSeen {
  DRESULT w = RES_ERROR, r = RES_ERROR;
  BYTE back[1024] = {};
  std::size_t cleaned_lines = 0;
};
WriteSeen ws;

// Writes sectors 3 and 4 and reads them back, for both write tests. If the driver does not start,
// `ws` keeps RES_ERROR and the tests fail on it.
void write_then_read_back() {
  if (SD_Driver.disk_initialize(0) != 0) return;
  // Static, since 1024 bytes would take half of the thread's 2048-byte stack. The alignment makes
  // the buffer exactly 32 cache lines, the count the clean is checked for.
  alignas(32) static BYTE data[1024];
  for (int i = 0; i < 1024; ++i) data[i] = static_cast<BYTE>(i * 7 + 1);
  ws.w = SD_Driver.disk_write(0, data, 3, 2);
  ws.r = SD_Driver.disk_read(0, ws.back, 3, 2);
}

TEST_F(SdDriver, WritesReachTheCardButNotTheImageFile) {
  run({}, nullptr, write_then_read_back, 2 * sim::kSec);
  ASSERT_EQ(ws.w, RES_OK);
  ASSERT_EQ(ws.r, RES_OK);
  EXPECT_EQ(ws.back[0], 1);
  // 1023 * 7 + 1 is 7162, whose low byte is 250.
  EXPECT_EQ(ws.back[1023], static_cast<BYTE>(1023 * 7 + 1));
  EXPECT_EQ(board->part<sim::StoragePart>().card()->content(3, 2), Bytes(ws.back, ws.back + 1024));
  bool cleaned = false;
  for (const auto& op : cache().recent) cleaned |= op.op == dev::Cache::Op::Clean && op.lines == 32;
  EXPECT_TRUE(cleaned) << "the written buffer was cleaned before the DMA read it";
  EXPECT_EQ(image->read(), original);
}

TEST_F(SdDriver, WritesReachTheImageFileWhenTheScenarioAsks) {
  world::SdCardConfig sd;
  sd.write_back = true;
  run(sd, nullptr, write_then_read_back, 2 * sim::kSec);
  ASSERT_EQ(ws.w, RES_OK);
  // The board still exists here, so the write must have reached the file without waiting for the
  // board's destruction.
  const Bytes now = image->read();
  ASSERT_EQ(now.size(), original.size());
  EXPECT_EQ(0, std::memcmp(now.data() + 3 * 512, ws.back, 1024));
}

TEST_F(SdDriver, WithoutACardEveryMountIsNotReadyAndTheTimeStampIsZero) {
  static FRESULT first = FR_OK, second = FR_OK;
  // Starts at 1 so that the expected zero can only come from get_fattime().
  static DWORD stamp = 1;
  world::SdCardConfig sd;
  sd.present = false;
  run(sd, nullptr, [] {
    // Option 1 mounts at once; with 0, FatFs would put the card access off and report FR_OK. The
    // second call shows that a repeated attempt gives the same answer.
    first = f_mount(&SDFatFS, "", 1);
    second = f_mount(&SDFatFS, "", 1);
    stamp = get_fattime();
  }, 2 * sim::kSec);
  EXPECT_EQ(first, FR_NOT_READY);
  EXPECT_EQ(second, FR_NOT_READY);
  EXPECT_EQ(stamp, 0u);
}

}  // namespace
