// The display chain's driver calls: the LCD-TFT controller and the DSI host forward to their
// models (timing, layer addresses, the status register, the panel's commands).
#include "devices/display.h"
#include "hal_internal.h"

using hal::cpu;
using hal::model;

namespace {
// A DCS short packet in low-power escape mode, with the host's FIFO handling around it.
constexpr sim::Time kShortWriteCost = 10 * sim::kUs;
}  // namespace

// Read by the program's polling loops: the model keeps the register.
bt_ltdc_cdsr_reg::operator uint32_t() const {
  dev::Ltdc* ltdc = model<dev::Ltdc, "LTDC">();
  // Without a model the read gives 0 but still costs time, so a polling loop keeps simulated time
  // moving.
  if (ltdc == nullptr) {
    cpu().spend(hal::kRegisterCost);
    return 0;
  }
  return ltdc->read_cdsr();
}

extern "C" {

LTDC_TypeDef bt_ltdc = {0, {}};
__attribute__((weak)) void HAL_LTDC_MspInit(LTDC_HandleTypeDef* h) { (void)h; }
HAL_StatusTypeDef HAL_LTDC_Init(LTDC_HandleTypeDef* h) {
  BT_HAL_FAIL_POINT();
  if (h == nullptr) return HAL_ERROR;
  // Only the first Init resets the lock and runs the MSP hook; State is 1 from then on.
  if (h->State == 0) {
    h->Lock = HAL_UNLOCKED;
    HAL_LTDC_MspInit(h);
  }
  if (dev::Ltdc* ltdc = model<dev::Ltdc, "LTDC">()) {
    dev::LtdcTiming t;
    // The values are running totals less one, as the controller takes them: sync 2, back porch 34,
    // width 800 and front porch 34 give 1, 35, 835 and 869.
    t.hsync = h->Init.HorizontalSync;
    t.vsync = h->Init.VerticalSync;
    t.accumulated_hbp = h->Init.AccumulatedHBP;
    t.accumulated_vbp = h->Init.AccumulatedVBP;
    t.accumulated_active_w = h->Init.AccumulatedActiveW;
    t.accumulated_active_h = h->Init.AccumulatedActiveH;
    t.total_width = h->Init.TotalWidth;
    t.total_height = h->Init.TotalHeigh;
    ltdc->configure(t);
  }
  h->State = 1;
  cpu().spend(hal::kCallCost);
  return HAL_OK;
}

HAL_StatusTypeDef HAL_LTDC_ConfigLayer(LTDC_HandleTypeDef* h, LTDC_LayerCfgTypeDef* cfg, uint32_t layer) {
  BT_HAL_FAIL_POINT();
  // The controller has two layers, 0 and 1; the check also guards the index into LayerCfg.
  if (h == nullptr || cfg == nullptr || layer > 1) return HAL_ERROR;
  // The whole configuration is kept in the handle, but only the frame buffer address goes on to
  // the model.
  h->LayerCfg[layer] = *cfg;
  // The driver reloads the layer registers at once.
  if (dev::Ltdc* ltdc = model<dev::Ltdc, "LTDC">()) {
    ltdc->set_layer_address(static_cast<int>(layer), cfg->FBStartAdress);
  }
  cpu().spend(hal::kCallCost);
  return HAL_OK;
}

HAL_StatusTypeDef HAL_LTDC_Reload(LTDC_HandleTypeDef* h, uint32_t type) {
  BT_HAL_FAIL_POINT();
  (void)h;
  (void)type;
  // Nothing is left to reload, because layer addresses reach the model at the moment they are set.
  cpu().spend(hal::kRegisterCost);
  return HAL_OK;
}

HAL_StatusTypeDef HAL_LTDC_SetAddress(LTDC_HandleTypeDef* h, uint32_t address, uint32_t layer) {
  if (h == nullptr || layer > 1) return HAL_ERROR;
  // Keeps the handle's copy in step with the address given to the model.
  h->LayerCfg[layer].FBStartAdress = address;
  if (dev::Ltdc* ltdc = model<dev::Ltdc, "LTDC">()) ltdc->set_layer_address(static_cast<int>(layer), address);
  cpu().spend(hal::kCallCost);
  return HAL_OK;
}

DSI_TypeDef bt_dsi = {0};
__attribute__((weak)) void HAL_DSI_MspInit(DSI_HandleTypeDef* h) { (void)h; }

HAL_StatusTypeDef HAL_DSI_Init(DSI_HandleTypeDef* h, DSI_PLLInitTypeDef* pll) {
  BT_HAL_FAIL_POINT();
  // The PLL settings must be present, but their values are not used.
  if (h == nullptr || pll == nullptr) return HAL_ERROR;
  if (h->State == 0) {
    h->Lock = HAL_UNLOCKED;
    HAL_DSI_MspInit(h);
  }
  h->State = 1;
  cpu().spend(hal::kCallCost);
  return HAL_OK;
}

// Defines a setting call that costs time and reports success. Its second and later parameters have
// a type but no name, so the body cannot read them, and a null handle is accepted too.
#define BT_DSI_SETTING(call, ...)              \
  HAL_StatusTypeDef call(DSI_HandleTypeDef* h, __VA_ARGS__) { \
    BT_HAL_FAIL_POINT();                       \
    (void)h;                                   \
    cpu().spend(hal::kCallCost);               \
    return HAL_OK;                             \
  }
BT_DSI_SETTING(HAL_DSI_ConfigHostTimeouts, DSI_HOST_TimeoutTypeDef*)
BT_DSI_SETTING(HAL_DSI_ConfigPhyTimer, DSI_PHY_TimerTypeDef*)
BT_DSI_SETTING(HAL_DSI_ConfigFlowControl, uint32_t)
BT_DSI_SETTING(HAL_DSI_SetLowPowerRXFilter, uint32_t)
BT_DSI_SETTING(HAL_DSI_ConfigErrorMonitor, uint32_t)
BT_DSI_SETTING(HAL_DSI_ConfigVideoMode, DSI_VidCfgTypeDef*)
BT_DSI_SETTING(HAL_DSI_SetGenericVCID, uint32_t)
BT_DSI_SETTING(HAL_DSI_SetPHYTimings, uint32_t, FunctionalState, uint32_t)

HAL_StatusTypeDef HAL_DSI_Start(DSI_HandleTypeDef* h) {
  if (h == nullptr) return HAL_ERROR;
  // Tells the panel model that the host is running; with no model the call still succeeds.
  if (dev::DsiPanel* dsi = model<dev::DsiPanel, "DSI">()) dsi->host_started();
  cpu().spend(hal::kCallCost);
  return HAL_OK;
}

HAL_StatusTypeDef HAL_DSI_ShortWrite(DSI_HandleTypeDef* h, uint32_t channel, uint32_t mode, uint32_t p1, uint32_t p2) {
  if (h == nullptr) return HAL_ERROR;
  // Charged before the outcome is known, so a refused packet takes as long as an accepted one.
  cpu().spend(kShortWriteCost);
  dev::DsiPanel* dsi = model<dev::DsiPanel, "DSI">();
  // A missing model counts as a refused packet.
  if (dsi == nullptr || !dsi->short_write(channel, mode, p1, p2)) {
    // ORed in, so earlier error bits survive; a later successful write does not clear it, and
    // neither does HAL_DSI_Init.
    h->ErrorCode = h->ErrorCode | 1u;
    return HAL_ERROR;
  }
  return HAL_OK;
}

HAL_StatusTypeDef HAL_DSI_LongWrite(DSI_HandleTypeDef* h, uint32_t channel, uint32_t mode, uint32_t n, uint32_t p1,
                                    uint8_t* params) {
  (void)n;
  (void)params;
  // Only p1 goes on, with 0 as second parameter; the length and payload are dropped. Cost and
  // error handling are therefore those of a short write, whatever n is.
  return HAL_DSI_ShortWrite(h, channel, mode, p1, 0);
}

}  // extern "C"
