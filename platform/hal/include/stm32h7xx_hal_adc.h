/* Analog-to-digital converters ADC1 and ADC3: single software-started conversions. */
#ifndef STM32H7XX_HAL_ADC_H_
#define STM32H7XX_HAL_ADC_H_

#include "stm32h7xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Describes a converter by a small index record instead of a register block, so ADC1 and ADC3
   serve as identities to store in a handle's Instance, with no registers behind them. The handle
   carries that identity and the settings through the calls. A conversion runs in the order init,
   channel configuration, start, poll, read value, with calibration done while no conversion is
   running. */
typedef struct { uint32_t index; } ADC_TypeDef;
extern ADC_TypeDef bt_adc1, bt_adc3;
#define ADC1 (&bt_adc1)
#define ADC3 (&bt_adc3)

typedef struct {
  uint32_t Ratio;
  /* Oversampling adds up several samples and shifts the sum right: 16 samples of 16 bits need 20
     bits, and a shift of 4 brings the average back to 16. */
  uint32_t RightBitShift;
  uint32_t TriggeredMode;
  uint32_t OversamplingStopReset;
} ADC_OversamplingTypeDef;

typedef struct {
  /* The uint32_t settings take the ADC_ macros below, and the compiler cannot tell one group from
     another: ADC_RESOLUTION_12B stored in EOCSelection still compiles. */
  uint32_t ClockPrescaler;
  uint32_t Resolution;
  uint32_t ScanConvMode;
  uint32_t EOCSelection;
  FunctionalState LowPowerAutoWait;
  FunctionalState ContinuousConvMode;
  uint32_t NbrOfConversion;
  FunctionalState DiscontinuousConvMode;
  uint32_t NbrOfDiscConversion;
  uint32_t ExternalTrigConv;
  uint32_t ExternalTrigConvEdge;
  uint32_t ConversionDataManagement;
  uint32_t Overrun;
  uint32_t LeftBitShift;
  FunctionalState OversamplingMode;
  ADC_OversamplingTypeDef Oversampling;
} ADC_InitTypeDef;

/* With static storage a handle starts all zero, which makes Lock HAL_UNLOCKED; one on the stack
   needs an initialiser, or Lock holds an arbitrary value. */
typedef struct {
  ADC_TypeDef *Instance;
  ADC_InitTypeDef Init;
  HAL_LockTypeDef Lock;
  volatile uint32_t State;
  volatile uint32_t ErrorCode;
} ADC_HandleTypeDef;

typedef struct {
  uint32_t Channel;
  uint32_t Rank;
  uint32_t SamplingTime;
  uint32_t SingleDiff;
  uint32_t OffsetNumber;
  uint32_t Offset;
  FunctionalState OffsetSignedSaturation;
} ADC_ChannelConfTypeDef;

typedef struct {
  uint32_t Mode;
} ADC_MultiModeTypeDef;

#define ADC_CLOCK_ASYNC_DIV1 0x00000000U
#define ADC_RESOLUTION_16B 0x00000000U
#define ADC_RESOLUTION_14B 0x00000004U
#define ADC_RESOLUTION_12B 0x00000008U
#define ADC_RESOLUTION_10B 0x0000000CU
/* Breaks the step of 4 between the codes above, so a resolution code cannot be computed from the
   bit count. */
#define ADC_RESOLUTION_8B 0x0000001CU
#define ADC_SCAN_DISABLE 0x00000000U
/* Not zero, unlike the software-start and data-register choices below, so a zeroed Init does not
   select it. */
#define ADC_EOC_SINGLE_CONV 0x00000004U
#define ADC_SOFTWARE_START 0x00000000U
#define ADC_EXTERNALTRIGCONVEDGE_NONE 0x00000000U
#define ADC_CONVERSIONDATA_DR 0x00000000U
#define ADC_OVR_DATA_PRESERVED 0x00000000U
#define ADC_OVR_DATA_OVERWRITTEN 0x00001000U
#define ADC_LEFTBITSHIFT_NONE 0x00000000U
#define ADC_MODE_INDEPENDENT 0x00000000U
#define ADC_CHANNEL_0 0x00000001U
#define ADC_CHANNEL_1 0x04300002U
#define ADC_REGULAR_RANK_1 0x00000006U
#define ADC_SAMPLETIME_1CYCLE_5 0x00000000U
#define ADC_SINGLE_ENDED 0x007F0000U
/* The single-ended value with bit 31 set as well. */
#define ADC_DIFFERENTIAL_ENDED 0x807F0000U
#define ADC_OFFSET_NONE 0x00000004U
#define ADC_CALIB_OFFSET 0x00000000U
#define ADC_CALIB_OFFSET_LINEARITY 0x00010000U

HAL_StatusTypeDef HAL_ADC_Init(ADC_HandleTypeDef *hadc);
HAL_StatusTypeDef HAL_ADC_ConfigChannel(ADC_HandleTypeDef *hadc, ADC_ChannelConfTypeDef *sConfig);
HAL_StatusTypeDef HAL_ADCEx_MultiModeConfigChannel(ADC_HandleTypeDef *hadc, ADC_MultiModeTypeDef *multimode);
HAL_StatusTypeDef HAL_ADCEx_Calibration_Start(ADC_HandleTypeDef *hadc, uint32_t CalibrationMode, uint32_t SingleDiff);
HAL_StatusTypeDef HAL_ADC_Start(ADC_HandleTypeDef *hadc);
HAL_StatusTypeDef HAL_ADC_PollForConversion(ADC_HandleTypeDef *hadc, uint32_t Timeout);
uint32_t HAL_ADC_GetValue(ADC_HandleTypeDef *hadc);
HAL_StatusTypeDef HAL_ADC_Stop(ADC_HandleTypeDef *hadc);
void HAL_ADC_MspInit(ADC_HandleTypeDef *hadc);

#ifdef __cplusplus
}
#endif

#endif
