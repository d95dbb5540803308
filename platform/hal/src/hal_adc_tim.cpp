// ADC single conversions and the TIM15 time base.
#include "devices/adc.h"
#include "devices/rcc.h"
#include "devices/timebase.h"
#include "hal_internal.h"

using hal::cpu;
using hal::model;

namespace {
// The time base of the HAL tick.
dev::TimeBase& tim15() { return *model<dev::TimeBase, "TIM15">(); }

// Finds the model from the index in Instance. A null handle, a null Instance or an index other
// than 1 or 3 gives null, which most callers here turn into HAL_ERROR.
dev::Adc* adc_of(const ADC_HandleTypeDef* h) {
  if (h == nullptr || h->Instance == nullptr) return nullptr;
  switch (h->Instance->index) {
    case 1: return model<dev::Adc, "ADC1">();
    case 3: return model<dev::Adc, "ADC3">();
    default: return nullptr;
  }
}
// A code not listed, the 16-bit one included, counts as 16 bits.
uint32_t resolution_bits(uint32_t r) {
  switch (r) {
    case ADC_RESOLUTION_14B: return 14;
    case ADC_RESOLUTION_12B: return 12;
    case ADC_RESOLUTION_10B: return 10;
    case ADC_RESOLUTION_8B: return 8;
    default: return 16;
  }
}
// Channels 0 and 1 are known; any other code becomes 99 and is still passed to the model.
uint32_t channel_number(uint32_t code) { return code == ADC_CHANNEL_0 ? 0u : code == ADC_CHANNEL_1 ? 1u : 99u; }
}  // namespace

extern "C" {

// These indexes have to match the cases in adc_of.
ADC_TypeDef bt_adc1 = {1};
ADC_TypeDef bt_adc3 = {3};
TIM_TypeDef bt_tim15 = {15};

// Weak, so a program's own hook replaces it at link time.
__attribute__((weak)) void HAL_ADC_MspInit(ADC_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_TIM_Base_MspInit(TIM_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_TIM_PeriodElapsedCallback(TIM_HandleTypeDef* h) { (void)h; }

HAL_StatusTypeDef HAL_ADC_Init(ADC_HandleTypeDef* h) {
  BT_HAL_FAIL_POINT();
  dev::Adc* a = adc_of(h);
  if (a == nullptr) return HAL_ERROR;
  // The lock and the MSP hook are handled on the first call only; State is 1 afterwards, so a
  // repeated Init just reconfigures the converter.
  if (h->State == 0) {
    h->Lock = HAL_UNLOCKED;
    HAL_ADC_MspInit(h);
  }
  a->configure(resolution_bits(h->Init.Resolution));
  h->State = 1;
  cpu().spend(10 * sim::kUs);  // the converter's voltage regulator start-up
  return HAL_OK;
}

HAL_StatusTypeDef HAL_ADC_ConfigChannel(ADC_HandleTypeDef* h, ADC_ChannelConfTypeDef* c) {
  BT_HAL_FAIL_POINT();
  dev::Adc* a = adc_of(h);
  if (a == nullptr || c == nullptr) return HAL_ERROR;
  a->select(channel_number(c->Channel));
  cpu().spend(hal::kCallCost);
  return HAL_OK;
}

HAL_StatusTypeDef HAL_ADCEx_MultiModeConfigChannel(ADC_HandleTypeDef* h, ADC_MultiModeTypeDef* m) {
  BT_HAL_FAIL_POINT();
  (void)h;
  (void)m;
  // Accepted without effect: neither the handle nor the mode is read.
  return HAL_OK;
}

HAL_StatusTypeDef HAL_ADCEx_Calibration_Start(ADC_HandleTypeDef* h, uint32_t mode, uint32_t single_diff) {
  BT_HAL_FAIL_POINT();
  (void)mode;
  (void)single_diff;
  dev::Adc* a = adc_of(h);
  if (a == nullptr) return HAL_ERROR;
  a->calibrate();
  cpu().spend(100 * sim::kUs);
  return HAL_OK;
}

HAL_StatusTypeDef HAL_ADC_Start(ADC_HandleTypeDef* h) {
  if (adc_of(h) == nullptr) return HAL_ERROR;
  // Start only costs time; the conversion itself happens in HAL_ADC_PollForConversion.
  cpu().spend(hal::kCallCost);
  return HAL_OK;
}

HAL_StatusTypeDef HAL_ADC_PollForConversion(ADC_HandleTypeDef* h, uint32_t timeout) {
  dev::Adc* a = adc_of(h);
  if (a == nullptr) return HAL_ERROR;
  // A stalled converter returns before convert(), so this poll produces no new sample.
  if (a->stalled()) {
    // The end-of-conversion flag never rises: the poll runs out its time-out, in milliseconds.
    cpu().spend(static_cast<sim::Time>(timeout) * sim::kMs);
    return HAL_TIMEOUT;
  }
  // The duration is worked out from the current kernel clock on every poll, and it passes before
  // the sample is taken.
  cpu().spend(a->conversion_time(hal::rcc().adc_kernel()));
  a->convert();
  return HAL_OK;
}

uint32_t HAL_ADC_GetValue(ADC_HandleTypeDef* h) {
  dev::Adc* a = adc_of(h);
  cpu().spend(hal::kRegisterCost);
  // An unknown converter reads as 0, which a caller cannot tell from a real zero sample.
  return a == nullptr ? 0u : a->data();
}

HAL_StatusTypeDef HAL_ADC_Stop(ADC_HandleTypeDef* h) {
  cpu().spend(hal::kCallCost);
  return adc_of(h) == nullptr ? HAL_ERROR : HAL_OK;
}

HAL_StatusTypeDef HAL_TIM_Base_Init(TIM_HandleTypeDef* h) {
  if (h == nullptr) return HAL_ERROR;
  if (h->State == HAL_TIM_STATE_RESET) {
    h->Lock = HAL_UNLOCKED;
    HAL_TIM_Base_MspInit(h);
  }
  // Only TIM15 has a model behind it; another instance just goes through the handle states.
  if (h->Instance == TIM15) {
    // The bus clock is asked for here, so the clock tree should be set up before this call.
    tim15().configure(hal::rcc().apb2_timer_clock(), h->Init.Prescaler, h->Init.Period);
  }
  h->State = HAL_TIM_STATE_READY;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_TIM_Base_Start_IT(TIM_HandleTypeDef* h) {
  // A second start without a stop finds BUSY and gets HAL_ERROR.
  if (h->State != HAL_TIM_STATE_READY) return HAL_ERROR;
  if (h->Instance == TIM15) tim15().start();
  h->State = HAL_TIM_STATE_BUSY;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_TIM_Base_Stop_IT(TIM_HandleTypeDef* h) {
  if (h->Instance == TIM15) tim15().stop();
  // Back to READY, so the timer can be started again without a new Init.
  h->State = HAL_TIM_STATE_READY;
  return HAL_OK;
}

void HAL_TIM_IRQHandler(TIM_HandleTypeDef* h) {
  if (h->Instance == TIM15 && tim15().update_flag()) {
    // Cleared before the callback, so that an update arriving while the callback runs stays
    // pending instead of being wiped.
    tim15().clear_update();
    HAL_TIM_PeriodElapsedCallback(h);
  }
}

}  // extern "C"
