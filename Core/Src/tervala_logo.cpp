/* Image descriptor of the logo. The descriptor stays in internal flash; the 37,500 bytes of pixels
 * (the RGB565 colour plane, then the 8-bit alpha plane) are programmed into the QSPI flash together
 * with the font glyphs and are read in place through the memory-mapped window. */
#include "tervala_logo.h"

#ifndef LV_ATTRIBUTE_IMAGE_TERVALA_LOGO
#define LV_ATTRIBUTE_IMAGE_TERVALA_LOGO
#endif

/* Placed by the flash image at the start of .big_flash, not by the linker, so it is an address. */
LV_ATTRIBUTE_IMAGE_TERVALA_LOGO const uint8_t *const tervala_logo_map =
    (const uint8_t *)(uintptr_t)TERVALA_LOGO_MAP_ADDR;

const lv_image_dsc_t tervala_logo = {
    .header =
        {
            .magic = LV_IMAGE_HEADER_MAGIC,
            .cf = LV_COLOR_FORMAT_RGB565A8,
            .flags = 0,
            .w = TERVALA_LOGO_WIDTH,
            .h = TERVALA_LOGO_HEIGHT,
            .stride = 0,
            .reserved_2 = 0,
        },
    .data_size = TERVALA_LOGO_DATA_SIZE,
    .data = (const uint8_t *)(uintptr_t)TERVALA_LOGO_MAP_ADDR,
};
