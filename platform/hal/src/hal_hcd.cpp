// USB OTG HS and FS in host mode, forwarded to the controller models: core set-up, port reset,
// channels and their transfers, and the interrupt handler with its callbacks. The handle's
// channel records (toggles, counts, URB states) are kept up to date from the model as each
// transfer ends.
#include "devices/otg_host.h"
#include "hal_internal.h"

using hal::cpu;

extern "C" {

// Keeps two records of a transfer in step: the model's channel and the handle's copy, which the
// program reads. Initialisation must succeed before the port can start, and a channel is opened
// before requests are submitted on it. A submit takes its data toggle from the handle and returns
// at once. The interrupt handler later collects the result, stores the new toggle for the next
// submit and calls the program back.
USB_OTG_GlobalTypeDef bt_usb_otg_hs = {0};
USB_OTG_GlobalTypeDef bt_usb_otg_fs = {1};

__attribute__((weak)) void HAL_HCD_MspInit(HCD_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_HCD_SOF_Callback(HCD_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_HCD_Connect_Callback(HCD_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_HCD_Disconnect_Callback(HCD_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_HCD_PortEnabled_Callback(HCD_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_HCD_PortDisabled_Callback(HCD_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_HCD_HC_NotifyURBChange_Callback(HCD_HandleTypeDef* h, uint8_t ch, HCD_URBStateTypeDef s) {
  (void)h;
  (void)ch;
  (void)s;
}

}  // extern "C"

namespace {

// A root port reset lasts 50 ms (USB 2.0, TDRSTR).
constexpr sim::Time kPortResetTime = 50 * sim::kMs;

// Accepts a null handle, so callers can look up the model first and test only its result. An
// instance that is neither core also gives null.
dev::OtgHost* model(const HCD_HandleTypeDef* h) {
  if (h == nullptr) return nullptr;
  if (h->Instance == USB_OTG_HS) return hal::model<dev::OtgHost, "USB_OTG_HS">();
  if (h->Instance == USB_OTG_FS) return hal::model<dev::OtgHost, "USB_OTG_FS">();
  return nullptr;
}

// Reads the handle, so callers test the model for null before this. With Host_channels at 12,
// channels 0 to 11 pass.
bool channel_ok(const HCD_HandleTypeDef* h, uint8_t ch) {
  return ch < 16 && ch < h->Init.Host_channels;
}

// A plain cast, so the two enumerations must keep the same values.
HCD_URBStateTypeDef urb_of(dev::OtgHost::Urb u) { return static_cast<HCD_URBStateTypeDef>(u); }

HCD_HCStateTypeDef state_of(dev::OtgHost::Urb u) {
  switch (u) {
    case dev::OtgHost::Urb::Done: return HC_XFRC;
    case dev::OtgHost::Urb::NotReady: return HC_NAK;
    case dev::OtgHost::Urb::Stall: return HC_STALL;
    case dev::OtgHost::Urb::Error: return HC_XACTERR;
    default: return HC_IDLE;
  }
}

// A channel's transfer has ended: its record follows the model, then the program hears of it.
void channel_done(HCD_HandleTypeDef* h, dev::OtgHost& m, int ch) {
  const dev::OtgHost::Channel& c = m.channel(ch);
  HCD_HCTypeDef& hc = h->hc[ch];
  hc.xfer_count = c.count;
  hc.urb_state = urb_of(c.urb);
  hc.state = state_of(c.urb);
  if (c.urb == dev::OtgHost::Urb::Error) ++hc.ErrCnt;
  // A SETUP transfer leaves both toggles alone, so the next stage starts from whatever the record
  // already holds. Other transfers store the model's toggle for their own direction only.
  if (!c.setup) {
    if (hc.ep_is_in != 0) {
      hc.toggle_in = c.data1 ? 1 : 0;
    } else {
      hc.toggle_out = c.data1 ? 1 : 0;
    }
  }
  // The results are copied before this clears the channel, and the callback comes after it, so
  // that a new request submitted from the callback is not wiped.
  m.clear_channel(ch);
  HAL_HCD_HC_NotifyURBChange_Callback(h, static_cast<uint8_t>(ch), hc.urb_state);
}

}  // namespace

extern "C" {

HAL_StatusTypeDef HAL_HCD_Init(HCD_HandleTypeDef* h) {
  BT_HAL_CALL_FAIL_POINT("HAL_HCD_Init");
  BT_HAL_FAIL_POINT();
  if (h == nullptr) return HAL_ERROR;
  // The hook runs only for a handle in the reset state; initialising again skips it and leaves the
  // lock as it is.
  if (h->State == HAL_HCD_STATE_RESET) {
    h->Lock = HAL_UNLOCKED;
    HAL_HCD_MspInit(h);
  }
  h->State = HAL_HCD_STATE_BUSY;
  dev::OtgHost* m = model(h);
  cpu().spend(hal::kCallCost);
  if (m == nullptr || h->Init.Host_channels == 0 || h->Init.Host_channels > 16) {
    h->State = HAL_HCD_STATE_ERROR;
    return HAL_ERROR;
  }
  // The core's soft reset waits for its clock; without one it never completes.
  if (!m->core_reset()) {
    cpu().spend(10 * sim::kMs);
    h->State = HAL_HCD_STATE_ERROR;
    return HAL_TIMEOUT;
  }
  // Fresh records put every toggle back to DATA0 and every error count to zero.
  for (HCD_HCTypeDef& hc : h->hc) hc = HCD_HCTypeDef{};
  h->State = HAL_HCD_STATE_READY;
  return HAL_OK;
}

// Needs the READY state that a successful HAL_HCD_Init leaves. Neither this nor HAL_HCD_Stop
// changes the state, so a stopped port can be started again without another initialisation.
HAL_StatusTypeDef HAL_HCD_Start(HCD_HandleTypeDef* h) {
  dev::OtgHost* m = model(h);
  cpu().spend(hal::kCallCost);
  if (m == nullptr || h->State != HAL_HCD_STATE_READY) return HAL_ERROR;
  m->start();
  return HAL_OK;
}

HAL_StatusTypeDef HAL_HCD_Stop(HCD_HandleTypeDef* h) {
  dev::OtgHost* m = model(h);
  cpu().spend(hal::kCallCost);
  if (m == nullptr) return HAL_ERROR;
  m->stop();
  return HAL_OK;
}

HAL_StatusTypeDef HAL_HCD_ResetPort(HCD_HandleTypeDef* h) {
  dev::OtgHost* m = model(h);
  cpu().spend(hal::kCallCost);
  if (m == nullptr) return HAL_ERROR;
  // The controller ends the pulse itself; the port's enable interrupt says when it is over. The
  // caller waits for that instead of spinning through the 50 ms.
  m->pulse_port_reset(kPortResetTime);
  return HAL_OK;
}

uint32_t HAL_HCD_GetCurrentFrame(HCD_HandleTypeDef* h) {
  dev::OtgHost* m = model(h);
  cpu().spend(hal::kRegisterCost);
  return m == nullptr ? 0u : m->frame_number();
}

uint32_t HAL_HCD_GetCurrentSpeed(HCD_HandleTypeDef* h) {
  dev::OtgHost* m = model(h);
  cpu().spend(hal::kRegisterCost);
  return m == nullptr ? HCD_SPEED_FULL : m->port_speed();
}

// Bit 7 of epnum is the direction and the rest is the endpoint number: 0x81 is endpoint 1 IN. The
// model gets epnum undivided, and of the speed it learns only whether it is low.
HAL_StatusTypeDef HAL_HCD_HC_Init(HCD_HandleTypeDef* h, uint8_t ch_num, uint8_t epnum, uint8_t dev_address,
                                  uint8_t speed, uint8_t ep_type, uint16_t mps) {
  dev::OtgHost* m = model(h);
  cpu().spend(hal::kCallCost);
  if (m == nullptr || !channel_ok(h, ch_num) || ep_type > EP_TYPE_INTR) return HAL_ERROR;
  HCD_HCTypeDef& hc = h->hc[ch_num];
  // Opening a channel again drops its old toggles and error count, so its next data transfer
  // starts with DATA0.
  hc = HCD_HCTypeDef{};
  hc.ch_num = ch_num;
  hc.ep_num = epnum & 0x7Fu;
  hc.ep_is_in = (epnum & 0x80u) != 0 ? 1 : 0;
  hc.dev_addr = dev_address;
  hc.speed = speed;
  hc.ep_type = ep_type;
  hc.max_packet = mps;
  m->init_channel(ch_num, epnum, dev_address, speed == HCD_SPEED_LOW, static_cast<dev::OtgHost::Type>(ep_type), mps);
  return HAL_OK;
}

// Marks only the channel state; the URB state, count and toggles stay as they were, and no
// callback is made from here.
HAL_StatusTypeDef HAL_HCD_HC_Halt(HCD_HandleTypeDef* h, uint8_t ch_num) {
  dev::OtgHost* m = model(h);
  cpu().spend(hal::kRegisterCost);
  if (m == nullptr || !channel_ok(h, ch_num)) return HAL_ERROR;
  m->halt_channel(ch_num);
  h->hc[ch_num].state = HC_HALTED;
  return HAL_OK;
}

// Success means only that the transfer was handed over; its outcome arrives through
// HAL_HCD_IRQHandler. A null buffer is accepted for a zero-length transfer.
HAL_StatusTypeDef HAL_HCD_HC_SubmitRequest(HCD_HandleTypeDef* h, uint8_t ch_num, uint8_t direction, uint8_t ep_type,
                                           uint8_t token, uint8_t* pbuff, uint16_t length, uint8_t do_ping) {
  dev::OtgHost* m = model(h);
  cpu().spend(hal::kCallCost);
  if (m == nullptr || !channel_ok(h, ch_num) || (pbuff == nullptr && length > 0)) return HAL_ERROR;
  HCD_HCTypeDef& hc = h->hc[ch_num];
  hc.ep_is_in = direction;
  hc.ep_type = ep_type;
  hc.do_ping = do_ping;
  const bool setup = token == 0;
  // The direction picks the toggle: an IN request with toggle_in at 1 goes out as DATA1. Token 0
  // makes it a SETUP whatever the toggle says.
  const bool data1 = direction != 0 ? hc.toggle_in != 0 : hc.toggle_out != 0;
  hc.data_pid = setup ? HC_PID_SETUP : data1 ? HC_PID_DATA1 : HC_PID_DATA0;
  hc.xfer_buff = pbuff;
  hc.xfer_len = length;
  // The old result is reset before the submit, so that it cannot overwrite what the interrupt
  // handler stores for the new transfer.
  hc.xfer_count = 0;
  hc.urb_state = URB_IDLE;
  hc.state = HC_IDLE;
  m->submit(ch_num, direction != 0, setup, pbuff, length, data1);
  return HAL_OK;
}

HCD_URBStateTypeDef HAL_HCD_HC_GetURBState(HCD_HandleTypeDef* h, uint8_t chnum) {
  cpu().spend(hal::kRegisterCost);
  return chnum < 16 ? h->hc[chnum].urb_state : URB_IDLE;
}

// Reads zero from the submit until the transfer ends, since the count is copied only then. Channel
// numbers of 16 and above also give zero.
uint32_t HAL_HCD_HC_GetXferCount(HCD_HandleTypeDef* h, uint8_t chnum) {
  return chnum < 16 ? h->hc[chnum].xfer_count : 0u;
}

void HAL_HCD_IRQHandler(HCD_HandleTypeDef* h) {
  dev::OtgHost* m = model(h);
  if (m == nullptr) return;
  cpu().spend(hal::kRegisterCost);
  // One reading decides which causes this pass handles. Each event is cleared before its callback,
  // so a repeat during the callback is kept for a later pass.
  const std::uint32_t st = m->status();
  if ((st & dev::OtgHost::kDisconnect) != 0) {
    m->clear(dev::OtgHost::kDisconnect);
    HAL_HCD_Disconnect_Callback(h);
  }
  if ((st & dev::OtgHost::kPortInt) != 0) {
    // The port interrupt is acknowledged through its change bits, not through clear. Both tests
    // below use this one reading, even if the connect callback alters the port.
    const std::uint32_t port = m->port();
    if ((port & dev::OtgHost::kPortConnectDetected) != 0) {
      m->clear_port(dev::OtgHost::kPortConnectDetected);
      // A device already gone again is acknowledged without a connect callback.
      if ((port & dev::OtgHost::kPortConnected) != 0) HAL_HCD_Connect_Callback(h);
    }
    if ((port & dev::OtgHost::kPortEnableChanged) != 0) {
      m->clear_port(dev::OtgHost::kPortEnableChanged);
      // The change bit covers both directions, so the level tells them apart. The end of a port
      // reset is reported here as enabled.
      if ((port & dev::OtgHost::kPortEnabled) != 0) {
        HAL_HCD_PortEnabled_Callback(h);
      } else {
        HAL_HCD_PortDisabled_Callback(h);
      }
    }
  }
  if ((st & dev::OtgHost::kSof) != 0) {
    m->clear(dev::OtgHost::kSof);
    HAL_HCD_SOF_Callback(h);
  }
  if ((st & dev::OtgHost::kChannelInt) != 0) {
    // Channels are served from the lowest number up. One that becomes pending during a callback is
    // not in this snapshot and waits for a later pass.
    const std::uint32_t pending = m->channels_pending();
    for (int ch = 0; ch < dev::OtgHost::kChannels; ++ch) {
      if ((pending & (1u << ch)) != 0) channel_done(h, *m, ch);
    }
  }
}

}  // extern "C"
