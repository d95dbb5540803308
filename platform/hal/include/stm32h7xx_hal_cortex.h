/* The Cortex-M7 core as the board program sees it: interrupt numbers, the interrupt controller,
 * the system control block with its caches, the memory protection unit and the core intrinsics. */
#ifndef STM32H7XX_HAL_CORTEX_H_
#define STM32H7XX_HAL_CORTEX_H_

#include "stm32h7xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Gives the board program the core's interrupt, cache, barrier and memory protection interface.
   Negative numbers are core exceptions and the others device lines; adding 16 gives the vector
   table index, so SysTick at -1 is entry 15 and TIM15 at 116 is entry 132. Priority grouping has
   to be chosen before priorities, because it decides how they are split. Protection regions are
   set up between HAL_MPU_Disable and HAL_MPU_Enable, so that no access meets a half-changed map. */
typedef enum {
  NonMaskableInt_IRQn = -14,
  HardFault_IRQn = -13,
  MemoryManagement_IRQn = -12,
  BusFault_IRQn = -11,
  UsageFault_IRQn = -10,
  SVCall_IRQn = -5,
  DebugMonitor_IRQn = -4,
  PendSV_IRQn = -2,
  SysTick_IRQn = -1,
  EXTI3_IRQn = 9,
  DMA1_Stream0_IRQn = 11,
  DMA1_Stream1_IRQn = 12,
  DMA1_Stream2_IRQn = 13,
  DMA1_Stream3_IRQn = 14,
  DMA1_Stream4_IRQn = 15,
  DMA1_Stream5_IRQn = 16,
  DMA1_Stream6_IRQn = 17,
  FDCAN1_IT0_IRQn = 19,
  FDCAN1_IT1_IRQn = 21,
  SPI2_IRQn = 36,
  USART1_IRQn = 37,
  USART2_IRQn = 38,
  EXTI15_10_IRQn = 40,
  DMA1_Stream7_IRQn = 47,
  SDMMC1_IRQn = 49,
  DMA2_Stream0_IRQn = 56,
  DMA2_Stream1_IRQn = 57,
  DMA2_Stream2_IRQn = 58,
  DMA2_Stream3_IRQn = 59,
  DMA2_Stream4_IRQn = 60,
  ETH_IRQn = 61,
  DMA2_Stream5_IRQn = 68,
  DMA2_Stream6_IRQn = 69,
  DMA2_Stream7_IRQn = 70,
  USART6_IRQn = 71,
  OTG_HS_IRQn = 77,
  DCMI_IRQn = 78,
  LTDC_IRQn = 88,
  LPTIM1_IRQn = 93,
  OTG_FS_IRQn = 101,
  TIM15_IRQn = 116,
  DSI_IRQn = 123
} IRQn_Type;

#define __NVIC_PRIO_BITS 4U
/* Group n leaves n of the four bits for preemption and the rest for the subpriority, and its code
   is 7 - n. Group 2 is code 5 and allows 0 to 3 for each part; group 4 allows preemption levels 0
   to 15 and no subpriority. */
#define NVIC_PRIORITYGROUP_0 0x00000007U
#define NVIC_PRIORITYGROUP_1 0x00000006U
#define NVIC_PRIORITYGROUP_2 0x00000005U
#define NVIC_PRIORITYGROUP_3 0x00000004U
#define NVIC_PRIORITYGROUP_4 0x00000003U

void HAL_NVIC_SetPriorityGrouping(uint32_t PriorityGroup);
/* A lower number is more urgent. Only the preempt part lets one handler interrupt another; the
   subpriority just orders handlers that are pending together. */
void HAL_NVIC_SetPriority(IRQn_Type IRQn, uint32_t PreemptPriority, uint32_t SubPriority);
void HAL_NVIC_EnableIRQ(IRQn_Type IRQn);
void HAL_NVIC_DisableIRQ(IRQn_Type IRQn);
void HAL_NVIC_SetPendingIRQ(IRQn_Type IRQn);
uint32_t HAL_NVIC_GetPendingIRQ(IRQn_Type IRQn);
void HAL_NVIC_ClearPendingIRQ(IRQn_Type IRQn);
uint32_t HAL_NVIC_GetPriorityGrouping(void);

/* System control block: the registers the program touches. */
typedef struct {
  volatile uint32_t CPUID;
  volatile uint32_t ICSR;
  volatile uint32_t VTOR;
  volatile uint32_t AIRCR;
  volatile uint32_t SCR;
  volatile uint32_t CCR;
  volatile uint32_t SHCSR;
  volatile uint32_t CFSR;
  /* Lies at byte offset 32 here, right after eight 32-bit members. The chip has gaps in its
     register block, so reach members by name and never by a hardware offset. */
  volatile uint32_t CPACR;
} SCB_Type;

/* An ordinary object in memory, so a store through SCB changes only that memory until some code
   reads it. */
extern SCB_Type bt_scb;
#define SCB (&bt_scb)
#define SCB_CCR_UNALIGN_TRP_Pos 3U
#define SCB_CCR_UNALIGN_TRP_Msk (1UL << SCB_CCR_UNALIGN_TRP_Pos)
#define SCB_CCR_IC_Pos 17U
#define SCB_CCR_IC_Msk (1UL << SCB_CCR_IC_Pos)
#define SCB_CCR_DC_Pos 16U
#define SCB_CCR_DC_Msk (1UL << SCB_CCR_DC_Pos)
#define SCB_SCR_SEVONPEND_Msk (1UL << 4U)

void SCB_EnableICache(void);
void SCB_DisableICache(void);
void SCB_EnableDCache(void);
void SCB_DisableDCache(void);
/* Invalidating drops cached data without writing it back, so writes still held only in the cache
   are lost; cleaning writes them to memory first. */
void SCB_InvalidateDCache(void);
void SCB_CleanDCache(void);
void SCB_CleanInvalidateDCache(void);
/* The Cortex-M7 cache works in 32-byte lines and dsize counts bytes. Align a buffer to 32 and
   round its size up, 100 bytes to 128, or neighbours sharing the last line are dropped too. Clean
   before a DMA reads memory, invalidate before the CPU reads what a DMA wrote. */
void SCB_InvalidateDCache_by_Addr(void *addr, int32_t dsize);
void SCB_CleanDCache_by_Addr(uint32_t *addr, int32_t dsize);
void SCB_CleanInvalidateDCache_by_Addr(uint32_t *addr, int32_t dsize);

/* Core intrinsics. Each is a platform call: it costs a cycle and is a scheduling point. */
void __disable_irq(void);
void __enable_irq(void);
/* Read this before __disable_irq and enable again only if it was 0; otherwise a nested critical
   section would end the outer one early. */
uint32_t __get_PRIMASK(void);
void __NOP(void);
void __DSB(void);
void __ISB(void);
void __DMB(void);
void __WFI(void);

/* Memory protection unit. */
typedef struct {
  uint8_t Enable;
  uint8_t Number;
  /* Must be a multiple of the region's size. */
  uint32_t BaseAddress;
  uint8_t Size;
  /* Each set bit switches off one eighth of the region: 16 KB of a 128 KB region. */
  uint8_t SubRegionDisable;
  uint8_t TypeExtField;
  uint8_t AccessPermission;
  uint8_t DisableExec;
  uint8_t IsShareable;
  uint8_t IsCacheable;
  uint8_t IsBufferable;
} MPU_Region_InitTypeDef;

#define MPU_REGION_ENABLE 0x01U
#define MPU_REGION_DISABLE 0x00U
/* Where enabled regions overlap, the higher number wins, so broad rules belong in low numbers and
   exceptions in higher ones. */
#define MPU_REGION_NUMBER0 0x00U
#define MPU_REGION_NUMBER1 0x01U
#define MPU_REGION_NUMBER2 0x02U
#define MPU_REGION_NUMBER3 0x03U
#define MPU_REGION_NUMBER4 0x04U
/* The code n stands for 2^(n+1) bytes: 0x0B is 11, and 2^12 is 4096. */
#define MPU_REGION_SIZE_4KB 0x0BU
#define MPU_REGION_SIZE_128KB 0x10U
#define MPU_REGION_SIZE_32MB 0x18U
#define MPU_REGION_SIZE_4GB 0x1FU
#define MPU_TEX_LEVEL0 0x00U
#define MPU_TEX_LEVEL1 0x01U
#define MPU_REGION_NO_ACCESS 0x00U
#define MPU_REGION_FULL_ACCESS 0x03U
#define MPU_INSTRUCTION_ACCESS_ENABLE 0x00U
#define MPU_INSTRUCTION_ACCESS_DISABLE 0x01U
#define MPU_ACCESS_SHAREABLE 0x01U
#define MPU_ACCESS_NOT_SHAREABLE 0x00U
#define MPU_ACCESS_CACHEABLE 0x01U
#define MPU_ACCESS_NOT_CACHEABLE 0x00U
#define MPU_ACCESS_BUFFERABLE 0x01U
#define MPU_ACCESS_NOT_BUFFERABLE 0x00U
/* Keeps the default memory map for privileged code outside the regions; without it such accesses
   fault. */
#define MPU_PRIVILEGED_DEFAULT 0x04U

void HAL_MPU_Disable(void);
void HAL_MPU_Enable(uint32_t MPU_Control);
void HAL_MPU_ConfigRegion(MPU_Region_InitTypeDef *MPU_Init);

extern uint32_t SystemCoreClock;
void SystemInit(void);
void ExitRun0Mode(void);

#ifdef __cplusplus
}
#endif

#endif
