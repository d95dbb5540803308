#!/usr/bin/env python3
"""Runs many scenarios on the simulated board, one boardtest process each, on every core.

    tools/campaign.py scenarios/                       # every file of the library
    tools/campaign.py --faults faults.yaml             # each fault of a list, alone on the bench
    tools/campaign.py --print-jobs scenarios/ | parallel --sshloginfile hosts   # someone else's runner
    tools/campaign.py --summarize scenarios/           # the summary once those jobs are done

Each run writes OUT/NAME/{report.json,junit.xml,console.txt,stderr.txt}; the summary is
OUT/junit.xml (a test suite per scenario: a test case per results row and one for its stated
expectations) and OUT/coverage.md (which rows each fault made fail, which faults nothing caught).
The exit status is 0 when every run was accepted and every stated expectation held, 1 when one did
not, 2 for a usage error or a run that boardtest refused or that ended abnormally.
"""
import argparse
import concurrent.futures
import html
import json
import os
import shlex
import subprocess
import sys
import time

import yaml


def read(path):
    with open(path, errors="replace") as f:
        return f.read()


def read_if_there(path):
    """The file's text, or "" when there is none (a run that never happened)."""
    try:
        return read(path)
    except OSError:
        return ""


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


HERE = os.path.dirname(os.path.abspath(__file__))
LABELS = ["BUTTON", "ETH", "SDRAM", "USB1", "USB2", "SD", "RS485", "CAN", "GPIO", "Bluetooth", "WIFI"]


def fail(msg):
    print("campaign: " + msg, file=sys.stderr)
    sys.exit(2)


# The files of one run in its folder: cleared before the run, so that a summary never reads what
# an earlier run left.
RUN_FILES = ("report.json", "junit.xml", "console.txt", "stderr.txt")
# Names in OUT that are not a run's folder.
RESERVED = {"faults", "junit.xml", "coverage.md"}


def unique_names(jobs):
    """Gives every job a folder of its own: names that differ only in characters a folder name
    cannot hold, or that are the bench's or the summary's, get a suffix."""
    seen = set(RESERVED)
    for j in jobs:
        name = j.name if j.name not in ("", ".", "..") else "scenario"
        while name in seen:
            name += "_"
        seen.add(name)
        j.name = name
    return jobs


class Job:
    def __init__(self, name, scenario, fault=None):
        self.name = name          # unique: the output folder
        self.scenario = scenario  # file path
        self.fault = fault        # the fault's name when the job comes from a fault list

    def command(self, boardtest, out, until):
        d = os.path.join(out, self.name)
        cmd = [boardtest, "--scenario", self.scenario, "--report", os.path.join(d, "report.json"),
               "--junit", os.path.join(d, "junit.xml"), "--console", os.path.join(d, "console.txt"), "--quiet"]
        if until is not None:
            cmd += ["--until", str(until)]
        return cmd


def collect(paths):
    files = []
    for p in paths:
        if os.path.isdir(p):
            files += sorted(os.path.join(p, f) for f in os.listdir(p) if f.endswith(".yaml"))
        elif os.path.isfile(p):
            files.append(p)
        else:
            fail(f"{p}: no such scenario file or folder")
    return [Job(os.path.splitext(os.path.basename(f))[0], os.path.abspath(f)) for f in files]


class TextLoader(yaml.SafeLoader):
    """YAML as boardtest reads it: a date or a time stays the text it was written as."""


TextLoader.yaml_implicit_resolvers = {
    k: [(tag, regexp) for tag, regexp in v if tag != "tag:yaml.org,2002:timestamp"]
    for k, v in yaml.SafeLoader.yaml_implicit_resolvers.items()
}


def fault_jobs(fault_file, out):
    """A fault list: `faults: [{name: N, scenario: {...}}]`, each fault alone on the bench."""
    try:
        data = yaml.load(read(fault_file), Loader=TextLoader)
    except (OSError, yaml.YAMLError) as e:
        fail(f"{fault_file}: {e}")
    if not isinstance(data, dict) or not isinstance(data.get("faults"), list):
        fail(f"{fault_file}: expected a mapping with a list `faults`")
    folder = os.path.join(out, "faults")
    # The bench first: no fault takes its name.
    jobs = [Job("bench", None, fault="(none: the bench)")]
    texts = ["{}\n"]
    for i, f in enumerate(data["faults"]):
        if not isinstance(f, dict) or not isinstance(f.get("name"), str) or not isinstance(f.get("scenario"), dict):
            fail(f"{fault_file}: faults[{i}]: expected {{name: TEXT, scenario: {{...}}}}")
        name = "".join(c if c.isalnum() or c in "-_" else "_" for c in f["name"]) or f"fault{i}"
        # JSON is YAML: boardtest reads the fault's scenario as written in the list.
        try:
            texts.append(json.dumps(f["scenario"]) + "\n")
        except (TypeError, ValueError) as e:
            fail(f"{fault_file}: faults[{i}].scenario: {e}")
        jobs.append(Job(name, None, fault=f["name"]))
    return jobs, folder, texts


def write_fault_scenarios(jobs, folder, texts):
    """Each fault's scenario, named as its (unique) job."""
    try:
        os.makedirs(folder, exist_ok=True)
        for j, text in zip(jobs, texts):
            j.scenario = os.path.join(folder, j.name + ".yaml")
            write(j.scenario, text)
    except OSError as e:
        fail(f"cannot write the fault scenarios in {folder}: {e}")


def progress(done, total, last):
    if not sys.stderr.isatty():
        return
    width = 30
    filled = width * done // total
    sys.stderr.write(f"\r[{'=' * filled}{' ' * (width - filled)}] {done}/{total} {last[:40]:<40}")
    if done == total:
        sys.stderr.write("\n")
    sys.stderr.flush()


def prepare(jobs, out):
    """Each run's folder, emptied of what an earlier run left."""
    try:
        for j in jobs:
            d = os.path.join(out, j.name)
            os.makedirs(d, exist_ok=True)
            for f in RUN_FILES:
                if os.path.lexists(os.path.join(d, f)):
                    os.remove(os.path.join(d, f))
    except OSError as e:
        fail(f"cannot prepare the run folders in {out}: {e}")


def run_all(jobs, boardtest, out, until, workers):
    prepare(jobs, out)
    status = {}

    def one(j):
        with open(os.path.join(out, j.name, "stderr.txt"), "wb") as err:
            return j, subprocess.run(j.command(boardtest, out, until), stdout=subprocess.DEVNULL, stderr=err).returncode

    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        futures = [pool.submit(one, j) for j in jobs]
        for n, fut in enumerate(concurrent.futures.as_completed(futures), 1):
            j, code = fut.result()
            status[j.name] = code
            progress(n, len(jobs), j.name)
    return status


def load(out, job):
    path = os.path.join(out, job.name, "report.json")
    try:
        return json.loads(read(path))
    except (OSError, ValueError):
        return None


def row_failed_by_expectation(report, row):
    e = report.get("expect")
    return e is not None and any(f'"{row["text"]}"' in d for d in e["differences"])


def junit(jobs, reports, codes, out):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>']
    suites = []
    total = failures = errors = 0
    for j in jobs:
        r = reports[j.name]
        cases = []
        if r is None:
            err = read_if_there(os.path.join(out, j.name, "stderr.txt"))
            why = f"boardtest exit status {codes[j.name]}" if j.name in codes else "no report (not run)"
            cases.append(f'    <testcase classname="{esc(j.name)}" name="run"><error message="{esc(why)}">'
                         f'{esc(err)}</error></testcase>')
        else:
            for row in r["rows"]:
                name = row["text"].split(".")[0]
                body = ""
                if "expect" in r:
                    if row_failed_by_expectation(r, row):
                        body = f'<failure message="{esc(row["text"])}: not as expected"/>'
                elif row["result"] == "FAILED":
                    body = f'<failure message="{esc(row["text"])}"/>'
                elif row["result"] == "IN PROGRESS":
                    body = f'<error message="no verdict: {esc(row["text"])}"/>'
                elif row["result"] == "N/A":
                    body = "<skipped/>"
                cases.append(f'    <testcase classname="{esc(j.name)}" name="{esc(name)}">{body}</testcase>')
            if "expect" in r:
                diffs = r["expect"]["differences"]
                body = f'<failure message="{len(diffs)} expectation(s) did not hold">{esc(chr(10).join(diffs))}</failure>' if diffs else ""
                cases.append(f'    <testcase classname="{esc(j.name)}" name="expectations">{body}</testcase>')
            if r.get("halt"):
                h = r["halt"]
                cases.append(f'    <testcase classname="{esc(j.name)}" name="halt"><system-out>{esc(h["kind"])} in '
                             f'{esc(h["where"])} at {h["at_ms"]} ms</system-out></testcase>')
        nf = sum("<failure" in c for c in cases)
        ne = sum("<error" in c for c in cases)
        ns = sum("<skipped" in c for c in cases)
        total += len(cases)
        failures += nf
        errors += ne
        suites.append(f'  <testsuite name="{esc(j.name)}" tests="{len(cases)}" failures="{nf}" errors="{ne}" '
                      f'skipped="{ns}">\n' + "\n".join(cases) + "\n  </testsuite>")
    lines.append(f'<testsuites name="boardtest campaign" tests="{total}" failures="{failures}" errors="{errors}">')
    lines += suites
    lines.append("</testsuites>")
    return "\n".join(lines) + "\n"


def esc(s):
    return html.escape(str(s), quote=True)


def coverage(jobs, reports):
    """Which rows each run made fail or leave without a verdict, and whether it halted."""
    out = ["| scenario | fault | rows not OK | halt |", "|---|---|---|---|"]
    uncaught = []
    for j in jobs:
        r = reports[j.name]
        if r is None:
            out.append(f"| {j.name} | {j.fault or ''} | (no report) | |")
            continue
        bad = [f'{LABELS[x["index"]]} {x["result"]}' for x in r["rows"] if x["result"] not in ("OK", "N/A")]
        halt = f'{r["halt"]["kind"]} in {r["halt"]["where"]}' if r.get("halt") else ""
        if j.fault is not None and j.name != "bench" and not bad and not halt:
            uncaught.append(j.fault)
        out.append(f"| {j.name} | {j.fault or ''} | {', '.join(bad) or '-'} | {halt or '-'} |")
    if any(j.fault is not None for j in jobs):
        out += ["", "Faults that no row caught: " + (", ".join(uncaught) if uncaught else "none")]
    return "\n".join(out) + "\n", uncaught


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__)
    ap.add_argument("paths", nargs="*", help="scenario files or folders of them")
    ap.add_argument("--faults", help="a fault list: each fault is run alone on the bench")
    ap.add_argument("--boardtest", default=os.path.join(HERE, "..", "build", "boardtest"))
    ap.add_argument("--out", default="campaign-out", help="output folder (default: campaign-out)")
    ap.add_argument("--jobs", "-j", type=int, default=os.cpu_count() or 1, help="processes at once (default: cores)")
    ap.add_argument("--until", type=float, help="board seconds per run (default: each scenario's own)")
    ap.add_argument("--print-jobs", action="store_true", help="print one command per run and stop")
    ap.add_argument("--summarize", action="store_true", help="only write the summary of runs already in --out")
    a = ap.parse_args()
    if a.jobs < 1:
        fail("--jobs must be at least 1")
    if not a.paths and not a.faults:
        fail("give scenario files or folders, or --faults FILE")
    if os.path.exists(a.out) and not os.path.isdir(a.out):
        fail(f"--out {a.out}: not a folder")
    try:
        os.makedirs(a.out, exist_ok=True)
    except OSError as e:
        fail(f"--out {a.out}: {e}")
    faults, folder, texts = fault_jobs(a.faults, a.out) if a.faults else ([], None, [])
    # The bench and the faults first, so that they keep their names.
    jobs = unique_names(faults + collect(a.paths))
    if faults and not a.summarize:
        write_fault_scenarios(faults, folder, texts)
    elif faults:
        for j in faults:
            j.scenario = os.path.join(folder, j.name + ".yaml")
    jobs = jobs[len(faults):] + faults
    if not jobs:
        fail("no scenario files found")
    boardtest = os.path.abspath(a.boardtest)
    if a.print_jobs:
        prepare(jobs, a.out)
        for j in jobs:
            err = shlex.quote(os.path.join(a.out, j.name, "stderr.txt"))
            print(shlex.join(j.command(boardtest, a.out, a.until)) + " >/dev/null 2>" + err)
        return 0
    if not a.summarize and not os.access(boardtest, os.X_OK):
        fail(f"{boardtest}: not built (cmake --build build) or give --boardtest")
    start = time.monotonic()
    codes = {} if a.summarize else run_all(jobs, boardtest, a.out, a.until, a.jobs)
    reports = {j.name: load(a.out, j) for j in jobs}
    write(os.path.join(a.out, "junit.xml"), junit(jobs, reports, codes, a.out))
    table, uncaught = coverage(jobs, reports)
    write(os.path.join(a.out, "coverage.md"), table)
    # A run boardtest refused, or that ended abnormally, counts as one without a report whatever it
    # left (a write that failed at its end).
    missing = [j.name for j in jobs if reports[j.name] is None or codes.get(j.name, 0) not in (0, 1)]
    unmet = [j.name for j in jobs if reports[j.name] and reports[j.name].get("expect", {"met": True})["met"] is not True]
    print(f"campaign: {len(jobs)} runs in {time.monotonic() - start:.1f} s on {a.jobs} processes; "
          f"{len(unmet)} with expectations not met{': ' + ', '.join(unmet) if unmet else ''}; "
          f"{len(missing)} without a report{': ' + ', '.join(missing) if missing else ''}; "
          f"summary in {os.path.join(a.out, 'junit.xml')} and {os.path.join(a.out, 'coverage.md')}", file=sys.stderr)
    if uncaught:
        print("campaign: faults that no row caught: " + ", ".join(uncaught), file=sys.stderr)
    return 2 if missing else 1 if unmet else 0


if __name__ == "__main__":
    sys.exit(main())
