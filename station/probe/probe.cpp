#include "probe/probe.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "canTask.h"
#include "cmsis_os2.h"
#include "ethTask.h"
#include "guiTask.h"
#include "ledTask.h"
#include "rs485Task.h"
#include "sim/cpu.h"
#include "test.h"

// The QSPI flash image built with the program (glyph bitmaps and logo), when this executable has one.
extern "C" const unsigned char bt_qspi_image[] __attribute__((weak));
extern "C" const unsigned int bt_qspi_image_size __attribute__((weak));

namespace probe {

namespace {

// The decode below reads the program's GUI event as the chip lays it out: the kind in the first
// byte, the words from offset 4, little-endian.
static_assert(offsetof(GuiEvent_t, type) == 0);
static_assert(offsetof(GuiEvent_t, data) == 4);
static_assert(sizeof(GuiEvent_t) == 20);
static_assert(sizeof(LedEvent_t) == 2 && offsetof(LedEvent_t, ledState) == 1);

// A put as the tab's callback makes it: never waiting, status not looked at by the program.
bool put(osMessageQueueId_t queue, const void* message) {
  if (queue == nullptr || sim::cpu().halted()) return false;
  return osMessageQueuePut(queue, message, 0, 0) == osOK;
}

}  // namespace

std::optional<GuiMessage> decode(const GuiPut& put) {
  if (put.bytes.size() < sizeof(GuiEvent_t)) return std::nullopt;
  GuiMessage m{put.bytes[offsetof(GuiEvent_t, type)], {}};
  std::memcpy(m.words.data(), put.bytes.data() + offsetof(GuiEvent_t, data), sizeof m.words);
  return m;
}

GuiQueue::GuiQueue(rtos::Kernel& kernel) : kernel_(kernel) {
  kernel_.set_put_observer([this](const rtos::QueuePut& p) { observe(p); });
}

GuiQueue::~GuiQueue() { kernel_.set_put_observer(nullptr); }

void GuiQueue::observe(const rtos::QueuePut& p) {
  // Other queues carry nothing the report or the traces show.
  if (p.queue != guiEventQueue_attributes.name) return;
  const auto* bytes = static_cast<const std::uint8_t*>(p.message);
  GuiPut r{kernel_.cpu().now(), std::vector<std::uint8_t>(bytes, bytes + p.size), p.dropped};
  // A row takes the first verdict that reached the queue.
  if (const auto m = decode(r); m && !r.dropped && is_verdict(m->kind)) {
    const std::uint8_t row = static_cast<std::uint8_t>(m->words[0] & 0xFFu);
    if (!row_decided_[row]) {
      row_decided_[row] = true;
      verdicts_.push_back(r);
    }
  }
  if (sink_) sink_(r);
  puts_.push(std::move(r));
}

bool put_ping(PingTest test, std::uint8_t trigger) {
  osMessageQueueId_t queue = test == PingTest::Rs485 ? rs485QueueHandle
                             : test == PingTest::Can ? canQueueHandle
                                                     : ethQueueHandle;
  return put(queue, &trigger);
}

bool put_led_command(std::uint8_t led, std::uint8_t state) {
  // The raw state byte, as the tab would put any value it had.
  const std::uint8_t command[sizeof(LedEvent_t)] = {led, state};
  return put(ledQueueHandle, command);
}

std::string ping_target() {
  return std::string(ethPingTarget, strnlen(ethPingTarget, sizeof ethPingTarget));
}

void set_ping_target(const std::string& address) {
  std::snprintf(ethPingTarget, sizeof ethPingTarget, "%s", address.c_str());
}

int row_count() { return TestType_TestsCnt; }

std::string row_label(int row) { return getTestTypeStr(static_cast<TestType_t>(row)); }

bool is_verdict(std::uint8_t kind) { return kind == GuiEventType_Test; }

const char* kind_name(std::uint8_t kind) {
  switch (static_cast<GuiEventType_t>(kind)) {
    case GuiEventType_Test: return "Test";
    case GuiEventType_Button: return "Button";
    case GuiEventType_Camera: return "Camera";
    case GuiEventType_Usb: return "Usb";
    case GuiEventType_Rs485: return "Rs485";
    case GuiEventType_Can: return "Can";
    case GuiEventType_Eth: return "Eth";
  }
  return "Unknown";
}

std::span<const unsigned char> flash_image() {
  if (&bt_qspi_image_size == nullptr || bt_qspi_image == nullptr) return {};
  return {bt_qspi_image, bt_qspi_image_size};
}

}  // namespace probe
