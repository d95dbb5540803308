// The board's USB low-level driver (usbh_conf, usbh_platform) over a recording driver layer: what
// each USBH_LL_ call forwards, how results and speeds map, where toggles go, and the port power.
#include <gtest/gtest.h>

#include "fake_hal.h"
#include "usbh_platform.h"

USBH_StatusTypeDef USBH_Get_USB_Status(HAL_StatusTypeDef hal_status);
extern HCD_HandleTypeDef hhcd_USB_OTG_HS;
extern HCD_HandleTypeDef hhcd_USB_OTG_FS;

namespace {

class LowLevelDriver : public ::testing::Test {
 protected:
  // The recorder and both controller handles are globals, so without this reset toggles, links and
  // recorded calls would carry over into the next test of the same process.
  void SetUp() override {
    g_fake = FakeHal{};
    hhcd_USB_OTG_HS = HCD_HandleTypeDef{};
    hhcd_USB_OTG_FS = HCD_HandleTypeDef{};
  }
  // The host is returned by value. USBH_LL_Init stores the address of the caller's variable in the
  // controller handle, so that variable must live as long as callbacks can use it.
  USBH_HandleTypeDef host(uint8_t id) {
    USBH_HandleTypeDef h{};
    h.id = id;
    return h;
  }
};

TEST_F(LowLevelDriver, ControllerSpeedCodesMapToLibrarySpeeds) {
  struct Case {
    uint32_t code;
    USBH_SpeedTypeDef speed;
  };
  USBH_HandleTypeDef h = host(HOST_FS);
  // Init links h to its controller handle and comes before the speed is asked for; the speed code
  // can still change per case, because the fake reads it at each call.
  USBH_LL_Init(&h);
  for (const Case& c : {Case{0, USBH_SPEED_HIGH},     // high speed
                        Case{1, USBH_SPEED_FULL},     // full speed
                        Case{2, USBH_SPEED_LOW},      // low speed
                        Case{3, USBH_SPEED_FULL},     // a code the controller never gives: full
                        Case{0xFF, USBH_SPEED_FULL}}) {  // garbage: full
    g_fake.speed = c.code;
    EXPECT_EQ(USBH_LL_GetSpeed(&h), c.speed) << c.code;
  }
}

TEST_F(LowLevelDriver, DriverStatusesMapToLibraryStatuses) {
  struct Case {
    HAL_StatusTypeDef hal;
    USBH_StatusTypeDef usbh;
  };
  USBH_HandleTypeDef h = host(HOST_HS);
  // The status is still HAL_OK here, so the init succeeds before the loop starts to vary it.
  USBH_LL_Init(&h);
  // A status outside the four cannot be made in C++ without undefined behaviour, so the mapping's
  // default is not reached from here.
  for (const Case& c : {Case{HAL_OK, USBH_OK},
                        Case{HAL_BUSY, USBH_BUSY},
                        Case{HAL_ERROR, USBH_FAIL},
                        Case{HAL_TIMEOUT, USBH_FAIL}}) {  // a time-out is a failure, not "busy"
    EXPECT_EQ(USBH_Get_USB_Status(c.hal), c.usbh) << c.hal;
    // The calls that return a mapped status go through the same mapping.
    g_fake.status = c.hal;
    // The fakes behind these three calls return g_fake.status unchanged, so HAL_TIMEOUT, for
    // example, has to come out of each as USBH_FAIL.
    EXPECT_EQ(USBH_LL_ResetPort(&h), c.usbh);
    EXPECT_EQ(USBH_LL_Start(&h), c.usbh);
    // A null buffer of length 0 will do, since the fake keeps the pointer without reading through
    // it.
    EXPECT_EQ(USBH_LL_SubmitURB(&h, 0, 0, USBH_EP_CONTROL, USBH_PID_SETUP, nullptr, 0, 0), c.usbh);
  }
}

TEST_F(LowLevelDriver, InitLinksEachHostToItsControllerWithTheBoardsSettings) {
  struct Case {
    uint8_t id;
    HCD_HandleTypeDef* hcd;
    USB_OTG_GlobalTypeDef* instance;
  };
  for (const Case& c : {Case{HOST_HS, &hhcd_USB_OTG_HS, USB_OTG_HS}, Case{HOST_FS, &hhcd_USB_OTG_FS, USB_OTG_FS}}) {
    SCOPED_TRACE(int(c.id));
    // Cleared for each host, so that the checks for exactly one init and one library call hold on
    // the second pass too.
    g_fake = FakeHal{};
    // An easily recognised frame number: it must turn up again as the value handed to
    // USBH_LL_SetTimer.
    g_fake.frame = 0x1234;
    USBH_HandleTypeDef h = host(c.id);
    EXPECT_EQ(USBH_LL_Init(&h), USBH_OK);
    EXPECT_EQ(h.pData, c.hcd);
    // The link runs both ways: h.pData leads calls down to the controller, and the controller's
    // pData leads callbacks back to the host.
    EXPECT_EQ(c.hcd->pData, &h);
    EXPECT_EQ(c.hcd->Instance, c.instance);
    EXPECT_EQ(c.hcd->Init.Host_channels, 16u);
    EXPECT_EQ(c.hcd->Init.speed, HCD_SPEED_FULL);
    EXPECT_EQ(c.hcd->Init.dma_enable, 0u);
    EXPECT_EQ(c.hcd->Init.phy_itface, 2u);
    EXPECT_EQ(c.hcd->Init.Sof_enable, 0u);
    ASSERT_EQ(g_fake.inits, std::vector<HCD_HandleTypeDef*>{c.hcd});
    // An assertion, not an expectation, because the next lines index element 0.
    ASSERT_EQ(g_fake.library.size(), 1u);
    EXPECT_EQ(g_fake.library[0].name, "SetTimer");
    EXPECT_EQ(g_fake.library[0].value, 0x1234u);
    EXPECT_EQ(g_fake.error_handler, 0);
  }
}

TEST_F(LowLevelDriver, AnUnknownHostIdGetsNoController) {
  USBH_HandleTypeDef h = host(2);
  // Init still reports USBH_OK for an id without a controller; the sign of it is pData, which
  // stays null as host() left it.
  EXPECT_EQ(USBH_LL_Init(&h), USBH_OK);
  EXPECT_EQ(h.pData, nullptr);
  EXPECT_TRUE(g_fake.inits.empty());
  EXPECT_TRUE(g_fake.library.empty());
}

TEST_F(LowLevelDriver, AControllerThatFailsItsInitStopsTheBoard) {
  g_fake.status = HAL_TIMEOUT;
  USBH_HandleTypeDef h = host(HOST_FS);
  // The fake Error_Handler returns, so the init runs on past the failure; its result is left
  // unchecked and the count alone matters.
  USBH_LL_Init(&h);
  EXPECT_EQ(g_fake.error_handler, 1);
}

TEST_F(LowLevelDriver, VbusDrivesThePortsSwitchAndAlwaysWaits200ms) {
  // One switch setting and the pin writes expected from it; an empty list means that no pin may be
  // touched.
  struct Case {
    uint8_t id;
    uint8_t state;
    std::vector<FakeHal::Pin> pins;  // GPIOB is port 1
  };
  for (const Case& c : {Case{HOST_HS, 1, {{1, GPIO_PIN_1, true}}},   // USB1 on: PB1 high
                        Case{HOST_HS, 0, {{1, GPIO_PIN_1, false}}},  // USB1 off: PB1 low
                        Case{HOST_FS, 1, {{1, GPIO_PIN_2, true}}},   // USB2 on: PB2 high
                        Case{HOST_FS, 0, {{1, GPIO_PIN_2, false}}},  // USB2 off: PB2 low
                        Case{HOST_FS, 0x80, {{1, GPIO_PIN_2, true}}},  // any non-zero state is on
                        Case{7, 1, {}}}) {                           // unknown host: no switch
    SCOPED_TRACE(testing::Message() << int(c.id) << "/" << int(c.state));
    g_fake = FakeHal{};
    USBH_HandleTypeDef h = host(c.id);
    // USBH_LL_Init has not run, so pData is null and the switch has to be chosen by the host id
    // alone.
    EXPECT_EQ(USBH_LL_DriverVBUS(&h, c.state), USBH_OK);
    // Stops the test on a different count, which keeps the loop below inside both lists.
    ASSERT_EQ(g_fake.pins.size(), c.pins.size());
    for (std::size_t i = 0; i < c.pins.size(); ++i) {
      EXPECT_EQ(g_fake.pins[i].port, c.pins[i].port);
      EXPECT_EQ(g_fake.pins[i].pin, c.pins[i].pin);
      EXPECT_EQ(g_fake.pins[i].high, c.pins[i].high);
    }
    // Exactly one wait of 200 ms is expected, also when switching off and for host 7, which has no
    // switch.
    EXPECT_EQ(g_fake.delays, std::vector<uint32_t>{200});
  }
}

TEST_F(LowLevelDriver, TogglesGoToTheDirectionOfTheChannelsEndpoint) {
  USBH_HandleTypeDef h = host(HOST_HS);
  USBH_LL_Init(&h);
  // The directions are written straight into the channels, because the fake HC_Init records its
  // arguments and leaves the handle unchanged.
  hhcd_USB_OTG_HS.hc[3].ep_is_in = 1;
  hhcd_USB_OTG_HS.hc[4].ep_is_in = 0;
  EXPECT_EQ(USBH_LL_SetToggle(&h, 3, 1), USBH_OK);
  EXPECT_EQ(hhcd_USB_OTG_HS.hc[3].toggle_in, 1);
  EXPECT_EQ(hhcd_USB_OTG_HS.hc[3].toggle_out, 0) << "an IN pipe leaves its OUT toggle alone";
  EXPECT_EQ(USBH_LL_GetToggle(&h, 3), 1);
  EXPECT_EQ(USBH_LL_SetToggle(&h, 4, 1), USBH_OK);
  EXPECT_EQ(hhcd_USB_OTG_HS.hc[4].toggle_out, 1);
  EXPECT_EQ(hhcd_USB_OTG_HS.hc[4].toggle_in, 0);
  // Clearing channel 3 after both were set shows that channel 4 keeps its 1.
  USBH_LL_SetToggle(&h, 3, 0);
  EXPECT_EQ(USBH_LL_GetToggle(&h, 3), 0);
  EXPECT_EQ(USBH_LL_GetToggle(&h, 4), 1) << "pipes keep their own toggles";
}

TEST_F(LowLevelDriver, PipeCallsForwardTheirArgumentsInOrder) {
  USBH_HandleTypeDef h = host(HOST_FS);
  USBH_LL_Init(&h);
  // Left uninitialised: its address is compared, its contents are never read.
  uint8_t buffer[64];
  // Neighbouring arguments differ in value (channel 5, endpoint 0x81, address 3), so a swapped
  // pair would show in the recorded list.
  USBH_LL_OpenPipe(&h, 5, 0x81, 3, USBH_SPEED_FULL, USBH_EP_BULK, 64);
  USBH_LL_SubmitURB(&h, 5, 1, USBH_EP_BULK, USBH_PID_DATA, buffer, 31, 1);
  USBH_LL_ClosePipe(&h, 5);
  // The order of the records matters as well: open, submit and close must arrive as init, submit
  // and halt.
  ASSERT_EQ(g_fake.calls.size(), 3u);
  EXPECT_EQ(g_fake.calls[0].name, "HC_Init");
  EXPECT_EQ(g_fake.calls[0].args, (std::vector<unsigned>{5, 0x81, 3, USBH_SPEED_FULL, USBH_EP_BULK, 64}));
  EXPECT_EQ(g_fake.calls[1].name, "HC_SubmitRequest");
  EXPECT_EQ(g_fake.calls[1].args, (std::vector<unsigned>{5, 1, USBH_EP_BULK, USBH_PID_DATA, 31, 1}));
  EXPECT_EQ(g_fake.last_buffer, buffer);
  EXPECT_EQ(g_fake.calls[2].name, "HC_Halt");
  EXPECT_EQ(g_fake.calls[2].args, std::vector<unsigned>{5});
  for (const auto& call : g_fake.calls) EXPECT_EQ(call.handle, &hhcd_USB_OTG_FS);
  // The fakes read count and state from the channel entry, so setting them here stands for a
  // finished transfer of 13 bytes that ended in a stall.
  hhcd_USB_OTG_FS.hc[5].xfer_count = 13;
  hhcd_USB_OTG_FS.hc[5].urb_state = URB_STALL;
  EXPECT_EQ(USBH_LL_GetLastXferSize(&h, 5), 13u);
  EXPECT_EQ(USBH_LL_GetURBState(&h, 5), USBH_URB_STALL);
}

TEST_F(LowLevelDriver, ControllerCallbacksHandTheHostToTheLibrary) {
  USBH_HandleTypeDef h = host(HOST_HS);
  USBH_LL_Init(&h);
  // Init has already recorded its SetTimer; clearing it leaves just what the callbacks add.
  g_fake.library.clear();
  HAL_HCD_SOF_Callback(&hhcd_USB_OTG_HS);
  HAL_HCD_Connect_Callback(&hhcd_USB_OTG_HS);
  HAL_HCD_Disconnect_Callback(&hhcd_USB_OTG_HS);
  // Channel 3 and URB_DONE go no further: the library call takes the host alone.
  HAL_HCD_HC_NotifyURBChange_Callback(&hhcd_USB_OTG_HS, 3, URB_DONE);
  HAL_HCD_PortEnabled_Callback(&hhcd_USB_OTG_HS);
  HAL_HCD_PortDisabled_Callback(&hhcd_USB_OTG_HS);
  std::vector<std::string> names;
  for (const auto& c : g_fake.library) {
    names.push_back(c.name);
    // The callbacks receive a controller handle, so the right host shows that they followed its
    // pData back to h.
    EXPECT_EQ(c.host, &h);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"IncTimer", "Connect", "Disconnect", "NotifyURBChange", "PortEnabled",
                                             "PortDisabled"}));
}

}  // namespace
