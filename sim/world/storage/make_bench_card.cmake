# The bench's SD card image: an 8 MiB FAT16 volume whose root holds testfile.txt with "testfile"
# and a line ending, made with mkfs.fat and mcopy as a card would be prepared on a PC.
# Usage: cmake -DOUT=<image> -P make_bench_card.cmake
if(NOT OUT)
  message(FATAL_ERROR "give the image path with -DOUT=")
endif()
find_program(MKFS_FAT NAMES mkfs.fat mkfs.vfat PATHS /usr/sbin /sbin REQUIRED)
find_program(MCOPY mcopy REQUIRED)
set(tmp ${OUT}.tmp)
set(text ${OUT}.testfile.txt)
file(REMOVE ${tmp})
file(WRITE ${text} "testfile\r\n")
execute_process(COMMAND ${MKFS_FAT} --invariant -F 16 -s 2 -r 512 -n BENCHCARD -C ${tmp} 8192
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mkfs.fat failed: ${err}")
endif()
set(ENV{MTOOLS_SKIP_CHECK} 1)
execute_process(COMMAND ${MCOPY} -i ${tmp} ${text} ::/testfile.txt RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mcopy failed: ${err}")
endif()
file(REMOVE ${text})
file(RENAME ${tmp} ${OUT})
