/* USB host library: the mass-storage class over Bulk-Only Transport with the SCSI transparent
 * command set. Each logical unit that starts (inquiry, unit ready, capacity) is reported to the
 * user callback with HOST_USER_CLASS_ACTIVE; one that does not, with HOST_USER_UNRECOVERED_ERROR. */
#ifndef USBH_MSC_H_
#define USBH_MSC_H_

#include "usbh_core.h"

#ifdef __cplusplus
extern "C" {
#endif

#define USB_MSC_CLASS 0x08U
#define MSC_TRANSPARENT 0x06U
#define MSC_BOT 0x50U
#define MAX_SUPPORTED_LUN 2U

typedef struct {
  uint32_t block_nbr;
  uint16_t block_size;
} SCSI_CapacityTypeDef;

typedef struct {
  uint8_t key;
  uint8_t asc;
  uint8_t ascq;
} SCSI_SenseTypeDef;

typedef struct {
  uint8_t PeripheralQualifier;
  uint8_t DeviceType;
  uint8_t RemovableMedia;
  uint8_t vendor_id[9];
  uint8_t product_id[17];
  uint8_t revision_id[5];
} SCSI_StdInquiryDataTypeDef;

typedef struct {
  uint8_t ready;
  uint8_t error;
  SCSI_CapacityTypeDef capacity;
  SCSI_SenseTypeDef sense;
  SCSI_StdInquiryDataTypeDef inquiry;
} MSC_LUNTypeDef;

typedef struct {
  uint32_t max_lun;
  uint8_t InPipe;
  uint8_t OutPipe;
  uint8_t OutEp;
  uint8_t InEp;
  uint16_t OutEpSize;
  uint16_t InEpSize;
  uint32_t tag;
  uint8_t cbw[31];
  uint8_t csw[13];
  uint8_t data[64];
  MSC_LUNTypeDef unit[MAX_SUPPORTED_LUN];
} MSC_HandleTypeDef;

extern USBH_ClassTypeDef USBH_msc;
#define USBH_MSC_CLASS (&USBH_msc)


#ifdef __cplusplus
}
#endif

#endif /* USBH_MSC_H_ */
