// The USB test on a whole board: sticks plugged and pulled over board time, what reaches the GUI
// queue and the USB tab, and the devices that must post nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "parts/core.h"
#include "parts/usb.h"
#include "report/report.h"
#include "run_board.h"
#include "scenario/scenario.h"
#include "cmsis_os.h"
#include "main.h"
#include "usbTask.h"

// Weak symbols let the program link without a flash image; their addresses are then null.
extern "C" const unsigned char bt_qspi_image[] __attribute__((weak));
extern "C" const unsigned int bt_qspi_image_size __attribute__((weak));

namespace {

// Numbers as they appear in the GUI queue: the event type, the row in the first data word of a
// test event, and the identity the stick on USB2 reports. Port index 1 is USB2, shown in row 4.
constexpr std::uint8_t kTest = 0, kUsb = 3;
constexpr std::uint32_t kRowUsb1 = 3, kRowUsb2 = 4;
constexpr std::uint32_t kVid2 = 0x951, kPid2 = 0x1666;

// One board in this process (the board program's variables are the process's).
class OneBoard : public ::testing::Test {
 protected:
  // Counts the tests of this fixture in the process, not the boards built. The second one finds
  // the variables of the board program already changed by the first and is skipped.
  static inline int boards = 0;
  std::unique_ptr<sim::Board> board;
  struct Line {
    // Board time at which the line's newline arrived, not the time of its first character.
    double at_ms;
    std::string text;
  };
  std::vector<Line> lines;
  std::string partial;

  void SetUp() override {
    if (++boards > 1) GTEST_SKIP() << "one board per process: run this test alone (ctest does)";
  }

  void start(const std::string& yaml) {
    // Settings that the scenario leaves out keep their defaults, so the YAML in a test names only
    // what matters to it.
    sim::BoardConfig config = scenario::load_text(yaml, "test.yaml").board;
    // The addresses are tested, not the values: reading the size while the symbol is absent would
    // go through a null pointer.
    if (&bt_qspi_image_size != nullptr && bt_qspi_image != nullptr) {
      config.get<sim::CorePart::Config>().qspi_image.assign(bt_qspi_image, bt_qspi_image + bt_qspi_image_size);
    }
    board = std::make_unique<sim::Board>(std::move(config));
    // Hooked up before power_on, so that the first bytes of the start-up are not lost. Bytes are
    // gathered in partial until a newline; carriage returns are dropped, so tests compare the bare
    // text.
    board->on_console([this](std::uint8_t b) {
      if (b == '\n') {
        // The board clock counts nanoseconds, so dividing by 1e6 gives milliseconds: 2000000000
        // becomes 2000.
        lines.push_back({double(board->cpu().now()) / 1e6, partial});
        partial.clear();
      } else if (b != '\r') {
        partial.push_back(static_cast<char>(b));
      }
    });
    board->power_on();
  }
  // Takes a point in board time, not a span: run_to(4.0) after run_to(2.9) runs 1.1 s more. The
  // ASSERT leaves only this helper, so after a halt the calling test still goes on to its next
  // line.
  void run_to(double seconds) {
    board->run_until(static_cast<sim::Time>(seconds * 1e9));
    ASSERT_FALSE(board->cpu().halt_info().has_value()) << board->cpu().halt_info()->where;
  }
  std::vector<report::GuiEvent> events(std::uint8_t type) const {
    std::vector<report::GuiEvent> out;
    for (const auto& e : report::gui_events(*board)) {
      if (e.type == type) out.push_back(e);
    }
    return out;
  }
  // Narrows the test events to one row by their first data word. The second word is the result,
  // with 0 for OK.
  std::vector<report::GuiEvent> verdicts(std::uint32_t row) const {
    std::vector<report::GuiEvent> out;
    for (const auto& e : events(kTest)) {
      if (e.data[0] == row) out.push_back(e);
    }
    return out;
  }
  // Builds a fresh report on each call, so the labels are those of the moment at which the board
  // was last stopped.
  nlohmann::json usb_labels() { return report::build(*board, 0).json.at("screen").at("usb"); }
  // Finds the first line that matches in full. -1 means not printed yet, which callers tell apart
  // by testing for a value above 0.
  double line_at(const std::string& text) const {
    for (const Line& l : lines) {
      if (l.text == text) return l.at_ms;
    }
    return -1;
  }
};

using Words = std::array<std::uint32_t, 4>;

TEST_F(OneBoard, Usb2AttachDetachAttachGivesOneVerdictAndTheLabelsFollow) {
  start(R"(usb:
  usb1: {device: none}
  usb2:
    plugged: false
    timeline: [{at_ms: 500, do: plug}, {at_ms: 3000, do: unplug}, {at_ms: 5000, do: plug}])");
  // The three stops lie between the timeline's steps: 2.9 s is after the plug at 500 ms and before
  // the unplug at 3000 ms, 4.0 s is before the second plug, and 8.0 s is after it.
  run_to(2.9);
  EXPECT_EQ(usb_labels().at("USB2"), nlohmann::json::array({"VID: 0x951", "PID: 0x1666"}));
  run_to(4.0);
  EXPECT_EQ(usb_labels().at("USB2"), nlohmann::json::array({"VID: ------", "PID: ------"}));
  run_to(8.0);
  EXPECT_EQ(usb_labels().at("USB2"), nlohmann::json::array({"VID: 0x951", "PID: 0x1666"}));
  EXPECT_EQ(usb_labels().at("USB1"), nlohmann::json::array({"VID: ------", "PID: ------"}));

  const auto usb = events(kUsb);
  ASSERT_EQ(usb.size(), 3u);
  // The words of a USB event are the port, attached or not, the vendor and the product. A detach
  // carries zeros for the last two.
  EXPECT_EQ(usb[0].data, (Words{1, 1, kVid2, kPid2}));
  EXPECT_EQ(usb[1].data, (Words{1, 0, 0, 0}));
  EXPECT_EQ(usb[2].data, (Words{1, 1, kVid2, kPid2}));
  for (const auto& e : usb) EXPECT_FALSE(e.dropped);
  const auto v = verdicts(kRowUsb2);
  ASSERT_EQ(v.size(), 1u) << "the second attach posts no verdict";
  EXPECT_EQ(v[0].data[1], 0u);
  // The verdict may not come later than the event that fills in the labels.
  EXPECT_LE(v[0].at_ms, usb[0].at_ms);
  EXPECT_TRUE(verdicts(kRowUsb1).empty());
  // The task looks every 100 ms, so a stick pulled at 3000 ms is reported by 3100 ms; the extra 1
  // ms is tolerance.
  EXPECT_GE(usb[1].at_ms, 3000.0);
  EXPECT_LE(usb[1].at_ms, 3100.0 + 1) << "a detach is seen at the next poll";
}

TEST_F(OneBoard, AttachAndDetachWithinOnePollPostOnlyTheDetach) {
  start(R"(usb:
  usb1: {device: none}
  usb2: {plugged: false, units: [{ready_ms: 0}]})");
  // The test moves the stick itself instead of using a timeline, because the moment of unplugging
  // depends on when the unit comes up.
  dev::OtgHost& port = board->part<sim::UsbPart>().controller(1);
  const std::string up = "MSC Device capacity : 8053063680 Bytes";
  run_to(2.0);
  port.plug(board->part<sim::UsbPart>().device(1));
  // The stick is pulled a millisecond after its unit came up: the task, which looks every
  // 100 ms, finds only the detach in its mailbox.
  double active = -1;
  // Steps 1 ms at a time, so the capacity line is noticed within a millisecond of being printed.
  // The search gives up at 3 s, and active is then still -1.
  for (int ms = 2001; ms < 3000 && active < 0; ++ms) {
    run_to(ms / 1000.0);
    active = line_at(up);
  }
  ASSERT_GT(active, 0);
  run_to((active + 1.0) / 1000.0);
  port.plug(nullptr);
  run_to(4.0);
  const double gone = line_at("USB Device disconnected");
  ASSERT_GT(gone, active);
  const auto usb = events(kUsb);
  // One event in all: the attach was overwritten before the task looked. It follows the library's
  // disconnect message by no more than one poll of 100 ms plus 1 ms.
  ASSERT_EQ(usb.size(), 1u);
  EXPECT_EQ(usb[0].data, (Words{1, 0, 0, 0}));
  EXPECT_GT(usb[0].at_ms, gone);
  EXPECT_LE(usb[0].at_ms, gone + 101.0);
  EXPECT_TRUE(verdicts(kRowUsb2).empty()) << "no verdict for an attach the task never saw";
}

// Only ports 0 and 1 exist: a task started for any other stops the board before it touches a
// mailbox or a verdict slot.
TEST_F(OneBoard, AUsbTaskForAPortThatDoesNotExistStopsTheBoard) {
  board = std::make_unique<sim::Board>(sim::BoardConfig{});
  // This board starts from the function given here. It does the minimum before a task can exist:
  // HAL first, then the kernel, then one usbTask whose argument is the port number, 2, passed as a
  // pointer value.
  board->power_on([] {
    HAL_Init();
    osKernelInitialize();
    osThreadAttr_t a{};
    a.name = "usbTask";
    a.stack_size = 2048;
    a.priority = osPriorityLow;
    osThreadNew(usbTask, reinterpret_cast<void*>(std::uintptr_t{2}), &a);
    osKernelStart();
  });
  // Calls the board directly, because run_to would fail on the halt that this test expects.
  board->run_until(100 * sim::kMs);
  ASSERT_TRUE(board->cpu().halt_info().has_value());
  EXPECT_EQ(board->cpu().halt_info()->kind, sim::HaltKind::ErrorHandler);
  EXPECT_EQ(board->cpu().halt_info()->where, "usbTask");
}

// Devices that never bring up a mass-storage unit: the library says why on the console, the task
// posts nothing, the row stays IN PROGRESS and the board goes on.
TEST(UsbDevices, NonStorageFailingAndBrokenDevicesPostNothing) {
  struct Case {
    const char* name;
    const char* device;  // the usb2 section
    const char* console;
  };
  // Each case swaps only the device on USB2 and names the console line that explains the refusal.
  // The limits are in the texts: 300 bytes of configuration against 256, or 32 bytes received of
  // 48.
  for (const Case& c : {
           Case{"keyboard", "{device: keyboard}", "No registered class for this device.\n"},
           Case{"hub", "{device: hub, vid: 0x05e3, pid: 0x0608}", "No registered class for this device.\n"},
           Case{"failing unit", "{units: [{fails: true}]}", "MSC Device NOT ready\n"},
           Case{"endpoint 0 of size 0", "{fault: zero-max-packet}", "ERROR: Invalid max packet size for endpoint 0: 0\n"},
           Case{"short device descriptor", "{fault: short-device-descriptor}", "ERROR: Device descriptor: 8 bytes\n"},
           Case{"lengths that lie", "{fault: bad-lengths}", "ERROR: Configuration descriptor: 32 of 48 bytes\n"},
           Case{"four interfaces", "{fault: too-many-interfaces}", "ERROR: Number of Interfaces exceeds USBH_MAX_NUM_INTERFACES (4)\n"},
           Case{"300-byte configuration", "{fault: long-configuration}",
                "ERROR: Configuration of 300 bytes exceeds USBH_MAX_SIZE_CONFIGURATION (256)\n"},
           Case{"silent from the start", "{stop_after: 0}",
                "ERROR: Control error, Device not responding, Please unplug the Device.\n"},
           Case{"silent after its device descriptor", "{stop_after: 12}",
                "ERROR: Control error, Device not responding, Please unplug the Device.\n"}}) {
    SCOPED_TRACE(c.name);
    const auto r = bt_test::run_board(std::string("usb: {usb2: ") + c.device + "}", {"--until", "4"});
    ASSERT_FALSE(r.report.is_null()) << r.err;
    EXPECT_TRUE(r.report.at("halt").is_null());
    EXPECT_NE(r.console.find(c.console), std::string::npos) << r.console;
    // Only events for port 1 are ruled out. The stick on USB1 is present by default and may post
    // its own.
    for (const auto& e : bt_test::events_of_type(r, "Usb")) EXPECT_NE(e.at("data").at(0), 1) << e;
    // IN PROGRESS means that no verdict came. Such a device leaves the row open and does not turn
    // it to FAILED.
    EXPECT_EQ(bt_test::row(r, kRowUsb2).at("result"), "IN PROGRESS");
    EXPECT_EQ(bt_test::row(r, kRowUsb1).at("result"), "OK") << "the other port is not disturbed";
  }
}

// The class reports each unit: two that come up fire the callback twice (here a second apart, so
// the task sees both), a failing one before a good one still lets the good one pass.
TEST(UsbDevices, EachUnitThatComesUpIsReported) {
  struct Case {
    const char* name;
    const char* units;
    std::size_t attached;
  };
  // The units come up further apart than the task's 100 ms poll, so the second attach does not
  // replace the first before it is read. A unit that fails adds nothing to the count, which is why
  // the second case expects 1.
  for (const Case& c : {Case{"two ready units", "[{ready_ms: 0}, {ready_ms: 1500}]", 2},
                        Case{"a failing unit, then a ready one", "[{fails: true}, {ready_ms: 0}]", 1}}) {
    SCOPED_TRACE(c.name);
    const auto r = bt_test::run_board(std::string("usb: {usb2: {units: ") + c.units + "}}", {"--until", "5"});
    ASSERT_FALSE(r.report.is_null()) << r.err;
    EXPECT_NE(r.console.find("MSC Device capacity : 8053063680 Bytes\n"), std::string::npos);
    std::size_t attached = 0;
    for (const auto& e : bt_test::events_of_type(r, "Usb")) {
      if (e.at("data").at(0) == 1) {
        // Both units belong to the same stick, so each attach event carries the same vendor and
        // product.
        EXPECT_EQ(e.at("data"), nlohmann::json::array({1, 1, kVid2, kPid2}));
        ++attached;
      }
    }
    EXPECT_EQ(attached, c.attached);
    EXPECT_EQ(bt_test::row(r, kRowUsb2).at("result"), "OK");
  }
}

}  // namespace
