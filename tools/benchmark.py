#!/usr/bin/env python3
"""How fast the simulated board runs, measured from outside on whole processes.

  tools/benchmark.py [-n RUNS] [--build DIR]          the four runs below, median of RUNS each
  tools/benchmark.py --profile [--build DIR] [-- ARGS]  the top functions of one boardtest run
                                                      (default ARGS: the GUI tour scenario)

Runs, each a fresh boardtest process with its outputs thrown away:
  bench  the bench, 20 s of board time
  gui    scenarios/operator-tab-tour.yaml: 36 tab switches and 36 widget taps in 20 s
  long   the bench for one board hour (--until 3600)
  start  --help: process start and exit alone

For each: wall and CPU time (user + system of the child, from wait4), and board time per CPU second.
Then the cost of a board second once started: (long - bench) / (3600 s - 20 s).

Seconds depend on the machine; the last lines do less so. They divide by the floor of this host,
measured in the same sitting (run by run between the others): bt_host_floor, a process that maps the
32 MiB SDRAM window and runs the program's SDRAM pattern test over it and nothing else. "bench = 3.1
floors" reads the same on a fast and on a slow machine as long as the simulator's share of the work
does not change.
This is a measurement, not a test: it passes or fails nothing.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

RUNS = [  # name, board seconds (None: no board time), boardtest arguments
    ("bench", 20.0, ["--quiet"]),
    ("gui", 20.0, ["--scenario", os.path.join(ROOT, "scenarios", "operator-tab-tour.yaml"), "--quiet"]),
    ("long", 3600.0, ["--until", "3600", "--quiet"]),
    ("start", None, ["--help"]),
]


def run_once(cmd):
    """Wall seconds and CPU seconds (user + system) of one child process."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        child = subprocess.Popen(cmd, stdout=null, stderr=null, stdin=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 1):
        sys.exit(f"benchmark: {' '.join(cmd)} exited with {code}")
    return wall, usage.ru_utime + usage.ru_stime


def measure(boardtest, floor, runs):
    results = {}
    floor_samples = []
    for name, board_s, args in RUNS:
        samples = []
        for _ in range(runs):
            # The floor's runs alternate with every other run: a slow spell of the host weighs on both.
            floor_samples.append(run_once([floor]))
            samples.append(run_once([boardtest] + args))
        wall = statistics.median(s[0] for s in samples)
        cpu = statistics.median(s[1] for s in samples)
        results[name] = (board_s, wall, cpu)
        rate = f"{board_s / cpu:9.0f}x" if board_s else "        -"
        print(f"{name:6} {wall * 1000:10.1f} {cpu * 1000:10.1f} {rate}", flush=True)
    b, l = results["bench"], results["long"]
    per_board_s = (l[2] - b[2]) / (l[0] - b[0])
    print(f"once started: {per_board_s * 1e3:.3f} ms CPU per board second ({1 / per_board_s:.0f}x)")
    floor_cpu = statistics.median(s[1] for s in floor_samples)
    floor_wall = statistics.median(s[0] for s in floor_samples)
    print(f"floor  {floor_wall * 1000:10.1f} {floor_cpu * 1000:10.1f}          -   (bt_host_floor, {len(floor_samples)} runs)")
    print(f"in floors of this host (CPU): bench {b[2] / floor_cpu:.2f}, gui {results['gui'][2] / floor_cpu:.2f}, "
          f"board hour {l[2] / floor_cpu:.2f}, one board second once started {per_board_s / floor_cpu:.3f}")


def profile(boardtest, args):
    args = args or ["--scenario", os.path.join(ROOT, "scenarios", "operator-tab-tour.yaml"), "--quiet"]
    with tempfile.TemporaryDirectory() as tmp:
        if shutil.which("perf"):
            data = os.path.join(tmp, "perf.data")
            subprocess.run(["perf", "record", "-q", "-F", "4999", "-o", data, "--", boardtest] + args,
                           stdout=subprocess.DEVNULL, check=False)
            report = subprocess.run(["perf", "report", "-q", "-i", data, "--stdio", "--no-children",
                                     "--fields", "overhead,sym", "--percent-limit", "0.7"],
                                    capture_output=True, text=True, check=True)
            print("\n".join(line.rstrip() for line in report.stdout.splitlines() if line.strip()))
        elif shutil.which("valgrind"):
            out = os.path.join(tmp, "callgrind.out")
            subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", boardtest] + args,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            report = subprocess.run(["callgrind_annotate", out], capture_output=True, text=True, check=True)
            print("\n".join(report.stdout.splitlines()[:45]))
        else:
            sys.exit("benchmark: --profile needs perf (Debian: linux-perf) or valgrind")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("-n", "--runs", type=int, default=3, help="runs of each kind; the median is shown")
    p.add_argument("--build", default=os.path.join(ROOT, "build"), help="build directory holding boardtest")
    p.add_argument("--profile", action="store_true", help="profile one run instead of timing")
    p.add_argument("args", nargs="*", help="boardtest arguments for --profile (after --)")
    o = p.parse_args()
    boardtest = os.path.join(o.build, "boardtest")
    floor = os.path.join(o.build, "bt_host_floor")
    for exe, target in ((boardtest, "boardtest"), (floor, "bt_host_floor")):
        if not os.access(exe, os.X_OK) and not (o.profile and exe == floor):
            sys.exit(f"benchmark: no {exe}: build it first (cmake --build {o.build} --target {target})")
    if o.profile:
        profile(boardtest, o.args)
        return
    if o.runs < 1:
        sys.exit("benchmark: --runs must be at least 1")
    print(f"{os.cpu_count()} CPUs, median of {o.runs} runs")
    print(f"{'run':6} {'wall ms':>10} {'CPU ms':>10} {'board/CPU':>10}")
    measure(boardtest, floor, o.runs)


if __name__ == "__main__":
    main()
