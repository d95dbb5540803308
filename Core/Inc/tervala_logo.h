/* The Tervala logo shown on the CB Test tab: 250 x 50 pixels, RGB565 with an alpha plane. */
#ifndef TERVALA_LOGO_H
#define TERVALA_LOGO_H

#include <stdint.h>

#include "lvgl.h"

/* The pixel data is the first thing in the QSPI flash (section .big_flash), readable once the
 * flash is memory-mapped. */
#define TERVALA_LOGO_MAP_ADDR 0x90000000u
#define TERVALA_LOGO_WIDTH 250
#define TERVALA_LOGO_HEIGHT 50
#define TERVALA_LOGO_DATA_SIZE (TERVALA_LOGO_WIDTH * TERVALA_LOGO_HEIGHT * 3) /* 25000 colour + 12500 alpha */

extern const uint8_t *const tervala_logo_map;
LV_IMAGE_DECLARE(tervala_logo);

#endif /* TERVALA_LOGO_H */
