# The bench's SD card, made at build time with mkfs.fat and mcopy: the card in the slot when the
# scenario names no image (world/bench_card.h).
set(BT_SD_BENCH_IMAGE ${CMAKE_BINARY_DIR}/sd-bench-card.img)
add_custom_command(OUTPUT ${BT_SD_BENCH_IMAGE}
  COMMAND ${CMAKE_COMMAND} -DOUT=${BT_SD_BENCH_IMAGE} -P ${CMAKE_CURRENT_LIST_DIR}/make_bench_card.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_bench_card.cmake VERBATIM)
add_custom_target(bt_sd_bench_card DEPENDS ${BT_SD_BENCH_IMAGE})
add_dependencies(bt_world bt_sd_bench_card)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/bench_card.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS BT_SD_BENCH_IMAGE="${BT_SD_BENCH_IMAGE}")
