#!/usr/bin/env python3
"""Drafts the `expect:` section of a scenario from what the board does with it now.

    tools/draft-expect.py [--boardtest build/boardtest] scenarios/sd-no-card.yaml [--console TEXT]...

Prints the section on stdout: the exit status, the halt, and the rows (those that do not show OK
named, the others under `others`). Read it before pasting it into the file: it states what the
board does today, which is only right if the board is right. Add the console lines and screen
texts that make the scenario's point with --console and --screen.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

LABELS = ["BUTTON", "ETH", "SDRAM", "USB1", "USB2", "SD", "RS485", "CAN", "GPIO", "Bluetooth", "WIFI"]


def quote(text):
    return json.dumps(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("scenario")
    ap.add_argument("--boardtest", default=os.path.join(os.path.dirname(__file__), "..", "build", "boardtest"))
    ap.add_argument("--console", action="append", default=[], help="a console text the run must show")
    ap.add_argument("--screen", action="append", default=[], help="a text a widget must show")
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        report = os.path.join(tmp, "report.json")
        run = subprocess.run([a.boardtest, "--scenario", a.scenario, "--report", report, "--quiet"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if run.returncode == 2 or not os.path.exists(report):
            sys.exit("draft-expect: boardtest refused the scenario:\n" + run.stderr.decode(errors="replace"))
        r = json.load(open(report))
    board_exit = 1 if r["halt"] is not None or any(x["result"] not in ("OK", "N/A") for x in r["rows"]) else 0
    for text in a.console:
        if text not in r["console"]:
            sys.exit(f"draft-expect: the console does not show {quote(text)}")
    out = ["expect:", f"  exit: {board_exit}"]
    h = r["halt"]
    out.append("  halt: none" if h is None else f"  halt: {{kind: {h['kind']}, where: {h['where']}}}")
    rows = {LABELS[x["index"]]: x["result"] for x in r["rows"]}
    rest = [v if v != "N/A" else "OK" for k, v in rows.items()]
    others = max(set(rest), key=rest.count)
    named = [f"{k}: {v}" for k, v in rows.items() if (v if v != "N/A" else "OK") != others]
    out.append("  rows: {" + ", ".join(named + [f"others: {others}"]) + "}")
    if a.console:
        out.append("  console: {has: [" + ", ".join(quote(t) for t in a.console) + "]}")
    if a.screen:
        out.append("  screen: {has: [" + ", ".join(quote(t) for t in a.screen) + "]}")
    print("\n".join(out))


if __name__ == "__main__":
    main()
