/* USB host library: types, constants and the host handle. The board's usbh_conf.h sizes the
 * tables (endpoints, interfaces, configuration buffer) and sets the operating-system mode. */
#ifndef USBH_DEF_H_
#define USBH_DEF_H_

#include <stdint.h>

#include "usbh_conf.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef FALSE
#define FALSE 0U
#endif
#ifndef TRUE
#define TRUE 1U
#endif

/* Pipe numbers index the handle's Pipes table, so they run from 0 to 15. */
#define USBH_MAX_PIPES_NBR 16U
/* A device answers at address 0 after a bus reset, until a SET_ADDRESS request gives it another
   one. */
#define USBH_DEVICE_ADDRESS_DEFAULT 0x00U
#define USBH_DEVICE_ADDRESS 0x01U
/* 64 bytes, the largest control packet at full and high speed, usable before the device has
   reported its own bMaxPacketSize. */
#define USBH_MPS_DEFAULT 0x40U
/* Matches USB_Setup_TypeDef: 1 + 1 + 2 + 2 + 2 = 8 bytes. */
#define USBH_SETUP_PKT_SIZE 8U

/* Endpoint types and directions, PIDs of the low-level driver. */
#define USBH_EP_CONTROL 0x00U
/* The type values equal the low two bits of an endpoint descriptor's bmAttributes, so bmAttributes
   & 0x03 can be compared with them directly. */
#define USBH_EP_ISO 0x01U
#define USBH_EP_BULK 0x02U
#define USBH_EP_INTERRUPT 0x03U
#define USB_EP_TYPE_CTRL USBH_EP_CONTROL
#define USB_EP_TYPE_ISOC USBH_EP_ISO
#define USB_EP_TYPE_BULK USBH_EP_BULK
#define USB_EP_TYPE_INTR USBH_EP_INTERRUPT
/* Bit 7 of an endpoint address is set for IN: 0x81 is endpoint 1 IN, 0x01 is endpoint 1 OUT. */
#define USB_EP_DIR_MSK 0x80U
#define USBH_PID_SETUP 0U
#define USBH_PID_DATA 1U

/* User events given to the callback of USBH_Init. */
#define HOST_USER_SELECT_CONFIGURATION 0x01U
#define HOST_USER_CLASS_ACTIVE 0x02U
#define HOST_USER_CLASS_SELECTED 0x03U
#define HOST_USER_CONNECTION 0x04U
#define HOST_USER_DISCONNECTION 0x05U
#define HOST_USER_UNRECOVERED_ERROR 0x06U

typedef enum {
  USBH_OK = 0,
  USBH_BUSY,
  USBH_FAIL,
  USBH_NOT_SUPPORTED,
  USBH_UNRECOVERED_ERROR,
  USBH_ERROR_SPEED_UNKNOWN
} USBH_StatusTypeDef;

typedef enum { USBH_SPEED_HIGH = 0U, USBH_SPEED_FULL = 1U, USBH_SPEED_LOW = 2U } USBH_SpeedTypeDef;

typedef enum {
  USBH_URB_IDLE = 0U,
  USBH_URB_DONE,
  USBH_URB_NOTREADY,
  USBH_URB_NYET,
  USBH_URB_ERROR,
  USBH_URB_STALL
} USBH_URBStateTypeDef;

typedef enum {
  HOST_IDLE = 0U,
  HOST_DEV_WAIT_FOR_ATTACHMENT,
  HOST_DEV_ATTACHED,
  HOST_DEV_DISCONNECTED,
  HOST_DETECT_DEVICE_SPEED,
  HOST_ENUMERATION,
  HOST_CLASS_REQUEST,
  HOST_INPUT,
  HOST_SET_CONFIGURATION,
  HOST_SET_WAKEUP_FEATURE,
  HOST_CHECK_CLASS,
  HOST_CLASS,
  HOST_SUSPENDED,
  HOST_ABORT_STATE
} HOST_StateTypeDef;

typedef enum {
  ENUM_IDLE = 0U,
  ENUM_GET_FULL_DEV_DESC,
  ENUM_SET_ADDR,
  ENUM_GET_CFG_DESC,
  ENUM_GET_FULL_CFG_DESC,
  ENUM_GET_MFC_STRING_DESC,
  ENUM_GET_PRODUCT_STRING_DESC,
  ENUM_GET_SERIALNUM_STRING_DESC
} ENUM_StateTypeDef;

/* Messages of the host's queue. */
typedef enum {
  /* Numbering starts at 1, so a zeroed message matches no event. */
  USBH_PORT_EVENT = 1U,
  USBH_URB_EVENT,
  USBH_CONTROL_EVENT,
  USBH_CLASS_EVENT,
  USBH_STATE_CHANGED_EVENT
} USBH_OSEventTypeDef;

typedef struct {
  uint8_t bmRequestType;
  uint8_t bRequest;
  uint16_t wValue;
  uint16_t wIndex;
  uint16_t wLength;
} USB_Setup_TypeDef;

typedef struct {
  uint8_t bLength;
  uint8_t bDescriptorType;
  uint16_t bcdUSB;
  uint8_t bDeviceClass;
  uint8_t bDeviceSubClass;
  uint8_t bDeviceProtocol;
  uint8_t bMaxPacketSize;
  uint16_t idVendor;
  uint16_t idProduct;
  uint16_t bcdDevice;
  uint8_t iManufacturer;
  uint8_t iProduct;
  uint8_t iSerialNumber;
  uint8_t bNumConfigurations;
} USBH_DevDescTypeDef;

/* The descriptor takes 7 bytes on the bus, but the 16-bit member normally pads this struct to 8.
   Raw descriptors therefore have to be parsed field by field, not copied over an array of these. */
typedef struct {
  uint8_t bLength;
  uint8_t bDescriptorType;
  uint8_t bEndpointAddress;
  uint8_t bmAttributes;
  uint16_t wMaxPacketSize;
  uint8_t bInterval;
} USBH_EpDescTypeDef;

typedef struct {
  uint8_t bLength;
  uint8_t bDescriptorType;
  uint8_t bInterfaceNumber;
  uint8_t bAlternateSetting;
  uint8_t bNumEndpoints;
  uint8_t bInterfaceClass;
  uint8_t bInterfaceSubClass;
  uint8_t bInterfaceProtocol;
  uint8_t iInterface;
  /* bNumEndpoints is the device's own figure, while this table has a fixed size; an index has to
     stay below both limits. */
  USBH_EpDescTypeDef Ep_Desc[USBH_MAX_NUM_ENDPOINTS];
} USBH_InterfaceDescTypeDef;

typedef struct {
  uint8_t bLength;
  uint8_t bDescriptorType;
  /* Covers the whole set, not just this descriptor: one interface with two endpoints and no class
     descriptors gives 9 + 9 + 2 * 7 = 32 bytes. */
  uint16_t wTotalLength;
  uint8_t bNumInterfaces;
  uint8_t bConfigurationValue;
  uint8_t iConfiguration;
  uint8_t bmAttributes;
  /* In units of 2 mA for USB 2.0 devices, so 50 means 100 mA. */
  uint8_t bMaxPower;
  USBH_InterfaceDescTypeDef Itf_Desc[USBH_MAX_NUM_INTERFACES];
} USBH_CfgDescTypeDef;

typedef struct {
  uint8_t pipe_in;
  uint8_t pipe_out;
  uint8_t pipe_size;
  uint8_t *buff;
  uint16_t length;
  uint16_t timer;
  USB_Setup_TypeDef setup;
  uint8_t errorcount;
} USBH_CtrlTypeDef;

typedef struct {
#if (USBH_KEEP_CFG_DESCRIPTOR == 1U)
  /* Present only when the option is 1, so code that reads it needs the same condition. */
  uint8_t CfgDesc_Raw[USBH_MAX_SIZE_CONFIGURATION];
#endif
  uint8_t Data[USBH_MAX_DATA_BUFFER];
  uint8_t address;
  uint8_t speed;
  uint8_t EnumCnt;
  uint8_t RstCnt;
  /* Volatile makes the host's thread reread flags that can change in interrupt context; it does
     not make an update of several flags atomic. */
  volatile uint8_t is_connected;
  volatile uint8_t is_disconnected;
  volatile uint8_t is_ReEnumerated;
  volatile uint8_t PortEnabled;
  uint8_t current_interface;
  USBH_DevDescTypeDef DevDesc;
  USBH_CfgDescTypeDef CfgDesc;
} USBH_DeviceTypeDef;

struct _USBH_HandleTypeDef;

/* A device class the host can run: its name, interface class code and entry points. */
typedef struct {
  const char *Name;
  uint8_t ClassCode;
  USBH_StatusTypeDef (*Init)(struct _USBH_HandleTypeDef *phost);
  USBH_StatusTypeDef (*DeInit)(struct _USBH_HandleTypeDef *phost);
  USBH_StatusTypeDef (*Requests)(struct _USBH_HandleTypeDef *phost);
  USBH_StatusTypeDef (*BgndProcess)(struct _USBH_HandleTypeDef *phost);
  USBH_StatusTypeDef (*SOFProcess)(struct _USBH_HandleTypeDef *phost);
  /* Belongs to the class object, so hosts that register the same object share it. */
  void *pData;
} USBH_ClassTypeDef;

typedef struct _USBH_HandleTypeDef {
  volatile HOST_StateTypeDef gState;
  ENUM_StateTypeDef EnumState;
  USBH_CtrlTypeDef Control;
  USBH_DeviceTypeDef device;
  /* Holds pointers, not copies, so a registered class object has to outlive its use by the host. */
  USBH_ClassTypeDef *pClass[USBH_MAX_NUM_SUPPORTED_CLASS];
  USBH_ClassTypeDef *pActiveClass;
  /* The active class's data for this host. Both ports register the same class object, so the
   * data cannot live in it. */
  void *pActiveClassData;
  uint32_t ClassNumber;
  uint32_t Pipes[USBH_MAX_PIPES_NBR];
  volatile uint32_t Timer;
  /* Since 0 means disarmed, a deadline whose sum wraps to exactly 0, such as 0xFFFFFF00 + 0x100,
     reads as no timeout. */
  uint32_t Timeout;       /* frame at which a waiting transfer times out (armed while non-zero) */
  uint8_t id;
  void *pData;
  void (*pUser)(struct _USBH_HandleTypeDef *pHandle, uint8_t id);
#if (USBH_USE_OS == 1U)
  /* These members change the size of the handle, so everything that shares a handle must be built
     with the same USBH_USE_OS. */
  osMessageQueueId_t os_event;
  osThreadId_t thread;
  uint32_t os_msg;
#endif
} USBH_HandleTypeDef;

#ifdef __cplusplus
}
#endif

#endif /* USBH_DEF_H_ */
