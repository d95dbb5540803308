#!/usr/bin/env python3
"""Writes the table of the board test program's failure paths (docs/failure-paths.md).

    tools/failure-paths.py > docs/failure-paths.md      # after changing the catalogue or a scenario
    tools/failure-paths.py --check docs/failure-paths.md

The catalogue (docs/failure-paths.yaml) names each failure path and the example scenario that
reaches it, or why none does; what the board shows is taken from that scenario's `expect:` section,
so the table cannot drift from the scenarios: --check exits 1 when the kept table differs.
"""
import argparse
import os
import sys

import yaml

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def fail(msg):
    print("failure-paths: " + msg, file=sys.stderr)
    sys.exit(1)


def shows(expect):
    """What the board shows, in a table cell, from an `expect:` section."""
    parts = []
    rows = expect.get("rows") or {}
    named = [f"{k} {v}" for k, v in rows.items() if k != "others"]
    if named:
        parts.append("rows: " + ", ".join(named))
    if rows.get("others") and rows["others"] != "OK":
        parts.append(("other rows: " if named else "every row ") + rows["others"])
    halt = expect.get("halt")
    if isinstance(halt, dict):
        parts.append("halt: " + " in ".join(str(halt[k]) for k in ("kind", "where") if k in halt))
    elif halt == "any":
        parts.append("halt")
    console = expect.get("console") or {}
    if console.get("has"):
        parts.append("console: " + "; ".join(f"`{t}`" for t in console["has"]))
    if console.get("lacks"):
        parts.append("no " + "; ".join(f"`{t}`" for t in console["lacks"]))
    screen = expect.get("screen") or {}
    if screen.get("tab"):
        parts.append(f"screen on {screen['tab']}")
    for t in screen.get("has") or []:
        parts.append(f"screen shows `{t}`")
    for t in screen.get("lacks") or []:
        parts.append(f"screen never shows `{t}`")
    leds = expect.get("leds") or {}
    if leds:
        parts.append("LEDs: " + ", ".join(f"{k} {v}" for k, v in leds.items()))
    if not parts:
        parts.append("every row OK" if rows.get("others") == "OK" else "-")
    return "; ".join(parts).replace("|", "\\|")


def table(catalogue, scenarios):
    with open(catalogue) as f:
        paths = (yaml.safe_load(f) or {}).get("paths")
    if not isinstance(paths, list):
        fail(f"{catalogue}: expected a list `paths`")
    lines = []
    counts = {"scenario": 0, "unreachable": 0, "missing": 0}
    for i, p in enumerate(paths):
        kinds = [k for k in counts if k in p]
        if len(kinds) != 1 or "area" not in p or "path" not in p:
            fail(f"{catalogue}: paths[{i}]: needs area, path and one of scenario, unreachable, missing")
        kind = kinds[0]
        counts[kind] += 1
        if kind == "scenario":
            file = os.path.join(scenarios, p["scenario"] + ".yaml")
            if not os.path.isfile(file):
                fail(f"{catalogue}: paths[{i}]: no scenario {file}")
            with open(file) as f:
                expect = (yaml.safe_load(f) or {}).get("expect")
            if not expect:
                fail(f"{file} states no expectations (expect:)")
            lines.append(f"| {p['area']} | {p['path']} | `scenarios/{p['scenario']}.yaml` | {shows(expect)} |")
        elif kind == "unreachable":
            lines.append(f"| {p['area']} | {p['path']} | - | not reachable: {p['unreachable']} |")
        else:
            lines.append(f"| {p['area']} | {p['path']} | - | no scenario yet: needs {p['missing']} |")
    head = [
        "# Failure paths",
        "",
        "Every failure path of the board test program, the example scenario that reaches it and what the",
        "board then shows (from the scenario's `expect:` section), or why no scenario reaches it. Generated",
        "by `tools/failure-paths.py` from `docs/failure-paths.yaml` and `scenarios/`; a test fails when",
        "this file and they disagree.",
        "",
        f"{len(paths)} paths: {counts['scenario']} reached by a scenario, {counts['unreachable']} that no "
        f"scenario can reach, {counts['missing']} waiting for a world fault.",
        "",
        "| area | failure path | scenario | what the board shows |",
        "|---|---|---|---|",
    ]
    return "\n".join(head + lines) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--catalogue", default=os.path.join(ROOT, "docs", "failure-paths.yaml"))
    ap.add_argument("--scenarios", default=os.path.join(ROOT, "scenarios"))
    ap.add_argument("--check", metavar="FILE", help="exit 1 when FILE is not the table as generated now")
    a = ap.parse_args()
    text = table(a.catalogue, a.scenarios)
    if a.check:
        with open(a.check) as f:
            kept = f.read()
        if kept != text:
            old, new = kept.splitlines(), text.splitlines()
            where = next((i for i in range(min(len(old), len(new))) if old[i] != new[i]), min(len(old), len(new)))
            fail(f"{a.check} is not the table of the catalogue and the scenarios (first difference at line "
                 f"{where + 1}); regenerate it: tools/failure-paths.py > {a.check}")
        return 0
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
