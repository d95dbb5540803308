/* LTDC: set up at start-up; its transfers belong to the task that uses it. */
#ifndef STM32H7XX_HAL_LTDC_H_
#define STM32H7XX_HAL_LTDC_H_

#include "stm32h7xx_hal_def.h"
#include "stm32h7xx_hal_dma.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
/* The current display status register: kept by the display controller's model, so every read
 * asks it (and costs the bus access). */
struct bt_ltdc_cdsr_reg {
  /* The conversion lets an expression such as LTDC->CDSR & LTDC_CDSR_VSYNCS read like a register
     access. Two tests can see two different moments, so copy the value into a uint32_t first when
     several bits must agree. */
  operator uint32_t() const;
};
typedef struct { uint32_t index; bt_ltdc_cdsr_reg CDSR; } LTDC_TypeDef;
#else
/* C has no conversion operators, so CDSR is an ordinary word there; the struct keeps the same
   8-byte size in both languages. */
typedef struct { uint32_t index; uint32_t CDSR; } LTDC_TypeDef;
#endif
#define LTDC_CDSR_VDES 0x00000001U
#define LTDC_CDSR_HDES 0x00000002U
#define LTDC_CDSR_VSYNCS 0x00000004U
#define LTDC_CDSR_HSYNCS 0x00000008U
extern LTDC_TypeDef bt_ltdc;
#define LTDC (&bt_ltdc)

/* By HAL convention timings accumulate and are one less than the sum. Sync 4, back porch 8, width
   480 and front porch 8 give HorizontalSync 3, AccumulatedHBP 11, AccumulatedActiveW 491 and
   TotalWidth 499. */
typedef struct {
  uint32_t HSPolarity;
  uint32_t VSPolarity;
  uint32_t DEPolarity;
  uint32_t PCPolarity;
  uint32_t HorizontalSync;
  uint32_t VerticalSync;
  uint32_t AccumulatedHBP;
  uint32_t AccumulatedVBP;
  uint32_t AccumulatedActiveW;
  uint32_t AccumulatedActiveH;
  uint32_t TotalWidth;
  uint32_t TotalHeigh;
  struct { uint8_t Blue; uint8_t Green; uint8_t Red; uint8_t Reserved; } Backcolor;

} LTDC_InitTypeDef;

/* Window ends are exclusive in the HAL: X0 0 and X1 480 show 480 pixels. ImageWidth counts pixels,
   not bytes. */
typedef struct {
  uint32_t WindowX0;
  uint32_t WindowX1;
  uint32_t WindowY0;
  uint32_t WindowY1;
  uint32_t PixelFormat;
  uint32_t Alpha;
  uint32_t Alpha0;
  uint32_t BlendingFactor1;
  uint32_t BlendingFactor2;
  uint32_t FBStartAdress;
  uint32_t ImageWidth;
  uint32_t ImageHeight;
  struct { uint8_t Blue; uint8_t Green; uint8_t Red; uint8_t Reserved; } Backcolor;
} LTDC_LayerCfgTypeDef;

typedef struct {
  LTDC_TypeDef *Instance;
  LTDC_InitTypeDef Init;
  /* Indexed by LTDC_LAYER_1 and LTDC_LAYER_2, which are 0 and 1. */
  LTDC_LayerCfgTypeDef LayerCfg[2];

  HAL_LockTypeDef Lock;
  volatile uint32_t State;
  volatile uint32_t ErrorCode;
} LTDC_HandleTypeDef;

#define LTDC_HSPOLARITY_AL 0x00000000U
#define LTDC_HSPOLARITY_AH 0x80000000U
#define LTDC_VSPOLARITY_AL 0x00000000U
#define LTDC_VSPOLARITY_AH 0x40000000U
#define LTDC_DEPOLARITY_AL 0x00000000U
#define LTDC_DEPOLARITY_AH 0x20000000U
#define LTDC_PCPOLARITY_IPC 0x00000000U
#define LTDC_PCPOLARITY_IIPC 0x10000000U
#define LTDC_PIXEL_FORMAT_ARGB8888 0x00000000U
#define LTDC_PIXEL_FORMAT_RGB888 0x00000001U
#define LTDC_PIXEL_FORMAT_RGB565 0x00000002U
#define LTDC_BLENDING_FACTOR1_CA 0x00000400U
#define LTDC_BLENDING_FACTOR1_PAxCA 0x00000600U
#define LTDC_BLENDING_FACTOR2_CA 0x00000005U
#define LTDC_BLENDING_FACTOR2_PAxCA 0x00000007U
#define LTDC_RELOAD_IMMEDIATE 0x00000001U
/* Applying a change in vertical blanking keeps a frame from showing half the old and half the new
   picture. */
#define LTDC_RELOAD_VERTICAL_BLANKING 0x00000002U
#define LTDC_LAYER_1 0x00000000U
#define LTDC_LAYER_2 0x00000001U

HAL_StatusTypeDef HAL_LTDC_Init(LTDC_HandleTypeDef *h);
void HAL_LTDC_MspInit(LTDC_HandleTypeDef *h);
HAL_StatusTypeDef HAL_LTDC_ConfigLayer(LTDC_HandleTypeDef *hltdc, LTDC_LayerCfgTypeDef *pLayerCfg, uint32_t LayerIdx);
HAL_StatusTypeDef HAL_LTDC_Reload(LTDC_HandleTypeDef *hltdc, uint32_t ReloadType);
HAL_StatusTypeDef HAL_LTDC_SetAddress(LTDC_HandleTypeDef *hltdc, uint32_t Address, uint32_t LayerIdx);

#ifdef __cplusplus
}
#endif

#endif
