// The probe on a board of its own: what it records of the GUI event queue, the shortcuts into the
// program's queues, and the program's ping target.
//
// The board program's variables belong to the process, as they belong to the chip: each test runs
// one board, and ctest runs every test case in its own process.
#include "probe/probe.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "canTask.h"
#include "cmsis_os.h"
#include "ethTask.h"
#include "guiTask.h"
#include "ledTask.h"
#include "one_board.h"
#include "rs485Task.h"
#include "test.h"

namespace {

GuiEvent_t event(GuiEventType_t type, std::array<std::uint32_t, 4> words) {
  GuiEvent_t e = {};
  e.type = type;
  std::memcpy(e.data, words.data(), sizeof e.data);
  return e;
}

// Runs `body` as the board's reset, with the kernel initialised; the kernel starts after it.
class Probe : public bt_test::OneBoardTest {
 protected:
  void run(std::function<void()> body, sim::Time until) {
    board->power_on([body] {
      osKernelInitialize();
      body();
      osKernelStart();
    });
    board->run_until(until);
  }
};

struct Expected {
  std::uint8_t kind;
  std::array<std::uint32_t, 4> words;
  bool dropped;
};

// A queue of two: the fourth put finds it full. Every put of the GUI queue is kept in order and
// decoded; another queue's are not. A row's first verdict is the first one that reached the
// queue: not a dropped one, and not a later one for the same row.
TEST_F(Probe, GuiQueueKeepsEveryPutAndTheFirstVerdictOfEachRow) {
  std::vector<std::uint8_t> seen_kinds;
  board->on_gui_put([&](const probe::GuiPut& p) { seen_kinds.push_back(p.bytes.at(0)); });
  run([] {
    guiEventQueueHandle = osMessageQueueNew(2, sizeof(GuiEvent_t), &guiEventQueue_attributes);
    rs485QueueHandle = osMessageQueueNew(5, sizeof(uint8_t), &rs485Queue_attributes);
    const uint8_t trigger = 1;
    osMessageQueuePut(rs485QueueHandle, &trigger, 0, 0);
    GuiEvent_t e = event(GuiEventType_Test, {3, TestResult_Failed, 0, 0});
    osMessageQueuePut(guiEventQueueHandle, &e, 0, 0);
    e = event(GuiEventType_Camera, {0x11223344u, 2, 3, 0xFFFFFFFFu});
    osMessageQueuePut(guiEventQueueHandle, &e, 0, 0);
    e = event(GuiEventType_Test, {5, TestResult_OK, 0, 0});
    osMessageQueuePut(guiEventQueueHandle, &e, 0, 0);  // full: dropped
    GuiEvent_t out;
    osMessageQueueGet(guiEventQueueHandle, &out, nullptr, 0);
    e = event(GuiEventType_Test, {5, TestResult_Failed, 0, 0});
    osMessageQueuePut(guiEventQueueHandle, &e, 0, 0);  // row 5 again, now taken
    osMessageQueueGet(guiEventQueueHandle, &out, nullptr, 0);
    e = event(GuiEventType_Test, {3, TestResult_OK, 0, 0});
    osMessageQueuePut(guiEventQueueHandle, &e, 0, 0);  // row 3 had its verdict
  }, 10 * sim::kMs);

  const std::vector<Expected> expected = {
      {GuiEventType_Test, {3, TestResult_Failed, 0, 0}, false},
      {GuiEventType_Camera, {0x11223344u, 2, 3, 0xFFFFFFFFu}, false},
      {GuiEventType_Test, {5, TestResult_OK, 0, 0}, true},
      {GuiEventType_Test, {5, TestResult_Failed, 0, 0}, false},
      {GuiEventType_Test, {3, TestResult_OK, 0, 0}, false},
  };
  const auto& puts = board->queue_puts();
  ASSERT_EQ(puts.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const auto m = probe::decode(puts[i]);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->kind, expected[i].kind);
    EXPECT_EQ(m->words, expected[i].words);
    EXPECT_EQ(puts[i].dropped, expected[i].dropped);
  }
  EXPECT_EQ(seen_kinds, (std::vector<std::uint8_t>{GuiEventType_Test, GuiEventType_Camera, GuiEventType_Test,
                                                   GuiEventType_Test, GuiEventType_Test}));

  std::vector<std::array<std::uint32_t, 4>> verdicts;
  for (const auto& v : board->verdict_puts()) verdicts.push_back(probe::decode(v)->words);
  EXPECT_EQ(verdicts, (std::vector<std::array<std::uint32_t, 4>>{{3, TestResult_Failed, 0, 0},
                                                                 {5, TestResult_Failed, 0, 0}}));
}

TEST(ProbeDecode, APutShorterThanAGuiEventIsNone) {
  EXPECT_FALSE(probe::decode({0, std::vector<std::uint8_t>(sizeof(GuiEvent_t) - 1, 0), false}).has_value());
  EXPECT_TRUE(probe::decode({0, std::vector<std::uint8_t>(sizeof(GuiEvent_t), 0), false}).has_value());
}

// The shortcuts put what the tabs put, into the program's own queues; before those exist they
// put nothing.
TEST_F(Probe, ShortcutsReachTheProgramsQueuesOnceTheyExist) {
  EXPECT_FALSE(probe::put_ping(probe::PingTest::Rs485, 1));
  EXPECT_FALSE(probe::put_led_command(0, LedState_On));

  static std::array<bool, 4> put_ok{};
  static std::array<std::optional<std::uint8_t>, 3> triggers;
  static std::optional<LedEvent_t> led;
  board->cpu().at(5 * sim::kMs, [] {
    put_ok = {probe::put_ping(probe::PingTest::Rs485, 7), probe::put_ping(probe::PingTest::Can, 8),
              probe::put_ping(probe::PingTest::Eth, 9), probe::put_led_command(4, LedState_Off)};
  });
  run([] {
    rs485QueueHandle = osMessageQueueNew(5, sizeof(uint8_t), &rs485Queue_attributes);
    canQueueHandle = osMessageQueueNew(5, sizeof(uint8_t), &canQueue_attributes);
    ethQueueHandle = osMessageQueueNew(5, sizeof(uint8_t), &ethQueue_attributes);
    ledQueueHandle = osMessageQueueNew(10, sizeof(LedEvent_t), &ledQueue_attributes);
    osThreadAttr_t a{};
    a.name = "reader";
    a.stack_size = 512;
    a.priority = osPriorityNormal;
    osThreadNew([](void*) {
      osDelay(10);
      const osMessageQueueId_t queues[3] = {rs485QueueHandle, canQueueHandle, ethQueueHandle};
      for (int i = 0; i < 3; ++i) {
        uint8_t t = 0;
        if (osMessageQueueGet(queues[i], &t, nullptr, 0) == osOK) triggers[i] = t;
      }
      LedEvent_t l{};
      if (osMessageQueueGet(ledQueueHandle, &l, nullptr, 0) == osOK) led = l;
      for (;;) osDelay(1000);
    }, nullptr, &a);
  }, 20 * sim::kMs);

  EXPECT_EQ(put_ok, (std::array<bool, 4>{true, true, true, true}));
  EXPECT_EQ(triggers[0], std::optional<std::uint8_t>(7));
  EXPECT_EQ(triggers[1], std::optional<std::uint8_t>(8));
  EXPECT_EQ(triggers[2], std::optional<std::uint8_t>(9));
  ASSERT_TRUE(led.has_value());
  EXPECT_EQ(led->ledId, 4);
  EXPECT_EQ(led->ledState, LedState_Off);
}

// The target is the program's own variable: what the probe sets is what the Ethernet task reads,
// cut to what the variable holds.
TEST(ProbePingTarget, SetsTheProgramsVariable) {
  const std::string built = probe::ping_target();
  probe::set_ping_target("10.0.0.9");
  EXPECT_STREQ(ethPingTarget, "10.0.0.9");
  EXPECT_EQ(probe::ping_target(), "10.0.0.9");
  probe::set_ping_target("100.100.100.1001");  // 16 characters: one too many
  EXPECT_STREQ(ethPingTarget, "100.100.100.100");
  probe::set_ping_target(built);
  EXPECT_EQ(std::string(ethPingTarget), built);
}

}  // namespace
