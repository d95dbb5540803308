/* File system glue: links the SD card driver to drive "0:/". */
#ifndef FATFS_H_
#define FATFS_H_

void MX_FATFS_Init(void);

#endif /* FATFS_H_ */
