#!/usr/bin/env bash
# The arm64 stage of ./test: cross-builds the simulator for aarch64 Linux into build-arm64/, runs
# the core, kernel, host fault and a sample of whole-board tests under qemu-user through ctest,
# then runs scenarios with the x86-64 boardtest (built before this stage) and with
# build-arm64/boardtest under qemu, and compares their outputs byte for byte: console, exit
# status, stderr, report (less wall_time_ms), JUnit file, screenshot, the --audio-out WAV of the
# scenarios with audio, and a --trace folder for a few. The board is deterministic: any difference
# fails the stage, naming the scenario and the file.
#
# Where the cross tools cannot be installed (no apt, no network, not root) the stage says
# "arm64: skipped: <reason>" on stderr and exits 0. Exit status 1 when a test fails or an output
# differs. Progress lines on stderr (tools/stages.sh), test output on stdout, logs in build-arm64*.log.
#
#   BT_JOBS            parallel jobs (default 2)
#   BT_X86_TREE        the x86-64 build tree whose boardtest the outputs are compared with
#                      (default build; ./test passes build-ubsan)
#   BT_ARM64_SCENARIOS "all" for every file of scenarios/, else names (without .yaml) to run;
#                      default: a sample covering every subsystem (below)
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${BT_JOBS:-2}
. tools/stages.sh
# ./test passes its own start so that the clocks agree.
[ -n "${BT_STAGES_START:-}" ] && _stages_start=$BT_STAGES_START

tree=build-arm64
setup_log=build-arm64-setup.log
: >"$setup_log"
stage "arm64 set-up" "$setup_log" tools/setup-arm64.sh
rc=$?
if [ $rc -eq 3 ]; then
  echo "arm64: skipped: $(tail -n 1 "$setup_log")" >&2
  exit 0
elif [ $rc -ne 0 ]; then
  tail -n 20 "$setup_log" >&2
  exit 1
fi
x86_tree=${BT_X86_TREE:-build}
if [ ! -x "$x86_tree/boardtest" ]; then
  echo "arm64: $x86_tree/boardtest (x86-64) is missing: the stage compares against it" >&2
  exit 1
fi

# The tests this stage runs, by build folder under tests/, and their executables: the rest of the
# tree is not built here.
test_dirs=(tests/sim/core tests/platform/rtos tests/platform/rtos/faults tests/whole_board/startup
           tests/whole_board/hostile)
test_targets=(core_test rtos_test host_fault_test startup_test interrupt_time_test hostile_input_test)

launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
: >"$tree.log"
# The optimisation of the x86-64 trees (what a halt names depends on it), without debug
# information: nobody debugs this tree, and it builds in two thirds of the time.
stage "configure $tree/" "$tree.log" cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  --toolchain cmake/aarch64-linux-gnu.cmake "${launcher[@]}" || { tail -n 40 "$tree.log" >&2; exit 1; }
stage "build $tree/" "$tree.log" cmake --build "$tree" -j "$jobs" --target boardtest "${test_targets[@]}" ||
  { grep -E "error|Error" "$tree.log" | head -40 >&2; exit 1; }

status=0
# The tests of each folder under qemu (the toolchain's emulator). The valgrind runs and the
# scenario list test run the foreign executable directly: left out.
t0=$(date +%s)
printf '%s tests in %s/ (qemu) ...\n' "$(_stage_clock)" "$tree" >&2
: >"$tree.ctest.log"
for d in "${test_dirs[@]}"; do
  echo "== ctest in $tree/$d (qemu-aarch64)" | tee -a "$tree.ctest.log"
  # A folder's other executables are not built here: their placeholders (NAME_NOT_BUILT) are left out.
  (cd "$tree/$d" && ctest -j "$jobs" --output-on-failure -LE memcheck -E '^scenarios\.|_NOT_BUILT$') 2>&1 | tee -a "$tree.ctest.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
done
passed=$(grep -hE "tests passed, [0-9]+ tests failed out of" "$tree.ctest.log" | awk '{f += $4; n += $NF} END {printf "%d tests, %d failed", n, f}')
printf '%s tests in %s/ (qemu): %s in %ds\n' "$(_stage_clock)" "$tree" "${passed:-no summary}" $(($(date +%s) - t0)) >&2

# ---- scenarios, x86-64 against aarch64 ---------------------------------------------------------
# The sample: every subsystem, a fault or two, the GUI taps, audio, both SD and USB images.
sample=(bench
        eth-ping-target eth-dhcp-nak eth-cable-pulled eth-rx-pool-flood
        usb-keyboard usb-stick-image usb-hub usb-bad-lengths
        camera-stops-streaming camera-other-sensor
        audio-codec-dies audio-other-codec
        sd-own-image sd-transfer-error sd-card-pulled
        can-wrong-data can-bus-off rs485-line-noise rs485-late-answer
        operator-taps operator-tab-tour touch-line-stuck-low
        sdram-stuck-bit sdram-absent qspi-refused setup-failure fixture-shorts console-stalled)
# These write a trace folder too.
traced=" bench eth-ping-target usb-keyboard can-wrong-data rs485-line-noise operator-taps "
case "${BT_ARM64_SCENARIOS:-}" in
  "") scenarios=("${sample[@]}") ;;
  all) scenarios=(); for f in scenarios/*.yaml; do scenarios+=("$(basename "$f" .yaml)"); done ;;
  *) read -r -a scenarios <<<"$BT_ARM64_SCENARIOS" ;;
esac

out_root=$PWD/$tree/scenario-runs
rm -rf "$out_root"
root=$PWD
export out_root traced root x86_tree
run_one() {  # arch name: runs one scenario into $out_root/<arch>/<name>/ (the working folder)
  local arch=$1 name=$2 exe=()
  local dir=$out_root/$arch/$name
  mkdir -p "$dir"
  case $arch in
    x86-64) exe=("$root/$x86_tree/boardtest") ;;
    aarch64) exe=(qemu-aarch64 "$root/build-arm64/boardtest") ;;
  esac
  local extra=()
  case $name in audio-* | bench) extra+=(--audio-out audio.wav) ;; esac
  case $traced in *" $name "*) extra+=(--trace trace) ;; esac
  (cd "$dir" && "${exe[@]}" --scenario "$root/scenarios/$name.yaml" --report report.json \
     --junit junit.xml --screenshot screen.png "${extra[@]}" >console.txt 2>stderr.txt
   echo $? >exit_status)
  # The wall time is the one field that may differ.
  [ -f "$dir/report.json" ] && sed -i '/^  "wall_time_ms": /d' "$dir/report.json"
  return 0
}
export -f run_one

t0=$(date +%s)
printf '%s scenarios on x86-64 and aarch64 (qemu): %d ...\n' "$(_stage_clock)" ${#scenarios[@]} >&2
for arch in x86-64 aarch64; do
  printf "$arch %s\n" "${scenarios[@]}" | xargs -P "$jobs" -L 1 bash -c 'run_one "$0" "$1"'
done
differ=0
for name in "${scenarios[@]}"; do
  a=$out_root/x86-64/$name b=$out_root/aarch64/$name
  files=$( (cd "$a" && find . -type f; cd "$b" && find . -type f) | sort -u)
  for f in $files; do
    f=${f#./}
    if [ ! -f "$a/$f" ] || [ ! -f "$b/$f" ]; then
      msg="arm64: $name: $f written on one host only"; echo "$msg"; echo "$msg" >&2
      differ=$((differ + 1))
    elif ! cmp -s "$a/$f" "$b/$f"; then
      msg="arm64: $name: $f differs ($(cmp "$a/$f" "$b/$f" 2>&1 | head -n 1 | sed "s|$out_root/||g"))"
      echo "$msg"; echo "$msg" >&2
      differ=$((differ + 1))
    fi
  done
done
nfiles=$(find "$out_root/x86-64" -type f | wc -l)
printf '%s scenarios: %d scenarios, %d files compared, %d differ, in %ds\n' "$(_stage_clock)" \
  ${#scenarios[@]} "$nfiles" "$differ" $(($(date +%s) - t0)) >&2
[ "$differ" -eq 0 ] || status=1
exit $status
