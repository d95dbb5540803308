#!/usr/bin/env python3
"""The campaign runner: runs scenarios and single faults in parallel processes, writes a JUnit
summary that validates against the JUnit schema (checked with xmllint) and a fault coverage table,
and gives the same summary from a job list run by someone else."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BOARDTEST, SRC = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(SRC, "tools"))
from campaign import read, write  # noqa: E402  (the tool's own file helpers)

CAMPAIGN = os.path.join(SRC, "tools", "campaign.py")
SCHEMA = os.path.join(SRC, "docs", "junit.xsd")

FAULTS = """faults:
  - {name: no SD card, scenario: {sd: {card: absent}}}
  - {name: camera absent, scenario: {camera: {sensor: absent}}}
  - {name: SDRAM stuck bit, scenario: {sdram: {fault: stuck-bit, bit: 3, stuck: low}}}
"""


def campaign(*args):
    return subprocess.run([sys.executable, CAMPAIGN, "--boardtest", BOARDTEST, *args],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def validates(path):
    r = subprocess.run(["xmllint", "--noout", "--schema", SCHEMA, path], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True)
    return r.returncode == 0, r.stdout


class Campaign(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.faults = os.path.join(self.dir, "faults.yaml")
        write(self.faults, FAULTS)
        self.scenarios = [os.path.join(SRC, "scenarios", f) for f in ("sd-no-card.yaml", "setup-failure.yaml")]

    def tearDown(self):
        self.tmp.cleanup()

    def test_faults_and_scenarios_give_a_valid_junit_summary_and_a_coverage_table(self):
        out = os.path.join(self.dir, "out")
        r = campaign("--out", out, "--jobs", "2", "--faults", self.faults, *self.scenarios)
        self.assertEqual(r.returncode, 0, r.stderr)
        ok, msg = validates(os.path.join(out, "junit.xml"))
        self.assertTrue(ok, msg)
        junit = read(os.path.join(out, "junit.xml"))
        # The scenarios' expectations held: their failing rows are as expected, not failures.
        self.assertIn('<testcase classname="sd-no-card" name="SD"></testcase>', junit)
        self.assertIn('<testcase classname="sd-no-card" name="expectations"></testcase>', junit)
        # A fault without expectations reads as the board saw it.
        self.assertIn('<testcase classname="no_SD_card" name="SD"><failure message="SD..........FAILED"/>', junit)
        table = read(os.path.join(out, "coverage.md"))
        self.assertIn("| no_SD_card | no SD card | SD FAILED | - |", table)
        self.assertIn("| SDRAM_stuck_bit | SDRAM stuck bit | SDRAM FAILED | - |", table)
        self.assertIn("| setup-failure |  |", table)
        self.assertIn("Error_Handler in MX_USART6_UART_Init", table)
        # The board test program has no row for the camera: nothing catches its absence.
        self.assertIn("Faults that no row caught: camera absent", table)

    def test_an_expectation_that_does_not_hold_fails_the_campaign_and_its_row(self):
        wrong = os.path.join(self.dir, "wrong.yaml")
        write(wrong, "sd: {card: absent}\nexpect:\n  rows: {SD: OK}\n")
        out = os.path.join(self.dir, "out")
        r = campaign("--out", out, wrong, self.scenarios[0])
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("1 with expectations not met: wrong", r.stderr)
        junit = read(os.path.join(out, "junit.xml"))
        self.assertIn('<testcase classname="wrong" name="SD"><failure message="SD..........FAILED: not as expected"/>',
                      junit)
        self.assertIn('expect.rows.SD: the row shows &quot;SD..........FAILED&quot;, expected OK', junit)
        self.assertTrue(validates(os.path.join(out, "junit.xml"))[0])

    def test_a_job_list_run_elsewhere_summarizes_to_the_same_bytes(self):
        direct = os.path.join(self.dir, "direct")
        self.assertEqual(campaign("--out", direct, "--faults", self.faults, *self.scenarios).returncode, 0)
        listed = os.path.join(self.dir, "listed")
        jobs = campaign("--out", listed, "--print-jobs", "--faults", self.faults, *self.scenarios)
        self.assertEqual(jobs.returncode, 0, jobs.stderr)
        lines = jobs.stdout.splitlines()
        self.assertEqual(len(lines), 6)  # the bench, three faults, two scenarios
        for line in lines:  # as GNU parallel would run them, one shell each
            subprocess.run(["sh", "-c", line], check=False)
        self.assertEqual(campaign("--out", listed, "--summarize", "--faults", self.faults, *self.scenarios).returncode, 0)
        for f in ("junit.xml", "coverage.md"):
            self.assertEqual(read(os.path.join(direct, f)), read(os.path.join(listed, f)), f)

    def test_usage_errors_exit_2(self):
        for args in (["--out", self.dir], ["--out", self.dir, "no-such.yaml"], ["--out", self.dir, "--jobs", "0", *self.scenarios]):
            r = campaign(*args)
            self.assertEqual(r.returncode, 2, args)
            self.assertTrue(r.stderr.startswith("campaign: ") or "usage" in r.stderr, r.stderr)


class CampaignErrorPaths(unittest.TestCase):
    """The tool's own error paths: each ends with a named message and exit 2 (or a summary that
    says what happened), never a traceback, and no summary reads what an earlier run left."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.out = os.path.join(self.dir, "out")

    def tearDown(self):
        self.tmp.cleanup()

    def file(self, name, text):
        path = os.path.join(self.dir, name)
        write(path, text)
        return path

    def check(self, r, code, message):
        self.assertEqual(r.returncode, code, r.stderr)
        self.assertNotIn("Traceback", r.stderr)
        self.assertIn(message, r.stderr)

    def test_error_paths(self):
        refused = self.file("refused.yaml", "run: {until: -1}\n")
        good = self.file("good.yaml", "run: {until: 0.1}\n")
        cases = [
            # a run boardtest refuses: crashed the summary; now a JUnit error naming its exit status
            ("refused run", [refused], 2, "1 without a report: refused", "boardtest exit status 2"),
            # the summary of runs that never happened
            ("summarize nothing", ["--summarize", good], 2, "1 without a report: good", "no report (not run)"),
            # --out naming a file
            ("out is a file", ["--out", good, good], 2, "campaign: --out " + good + ": not a folder", None),
        ]
        for name, args, code, message, junit in cases:
            with self.subTest(name):
                shutil.rmtree(self.out, ignore_errors=True)
                r = campaign(*(args if "--out" in args else ["--out", self.out, *args]))
                self.check(r, code, message)
                if junit:
                    self.assertIn(junit, read(os.path.join(self.out, "junit.xml")))
                    self.assertTrue(validates(os.path.join(self.out, "junit.xml"))[0])

    def test_a_report_left_by_an_earlier_run_is_not_summarized(self):
        scenario = self.file("s.yaml", "run: {until: 0.1}\n")
        self.assertLess(campaign("--out", self.out, scenario).returncode, 2)
        # The same scenario, now refused: its old report must not stand for this run.
        write(scenario, "run: {until: -1}\n")
        self.check(campaign("--out", self.out, scenario), 2, "1 without a report: s")
        self.assertFalse(os.path.exists(os.path.join(self.out, "s", "report.json")))
        # The same through a job list run elsewhere.
        write(scenario, "run: {until: 0.1}\n")
        self.assertLess(campaign("--out", self.out, scenario).returncode, 2)
        self.assertEqual(campaign("--out", self.out, "--print-jobs", scenario).returncode, 0)
        self.check(campaign("--out", self.out, "--summarize", scenario), 2, "1 without a report: s")

    def test_fault_lists_with_dates_and_names_that_share_a_folder(self):
        faults = self.file("f.yaml", """faults:
  - {name: a/b, scenario: {run: {until: 0.1}}}
  - {name: a_b, scenario: {run: {until: 0.1}}}
  - {name: bench, scenario: {run: {until: 0.1}}}
  - {name: dated, scenario: {run: {until: 0.1}, lan: {ping_target: 2024-01-01}}}
""")
        r = campaign("--out", self.out, "--print-jobs", "--faults", faults)
        self.check(r, 0, "")
        reports = [line.split("--report ")[1].split(" ")[0] for line in r.stdout.splitlines()]
        # The bench, three faults that used to share two folders, and the dated one: five folders.
        self.assertEqual(len(set(os.path.dirname(p) for p in reports)), 5, reports)
        self.assertIn(os.path.join(self.out, "bench", "report.json"), reports)
        # A date stays the text it was written as (it failed the tool).
        self.assertIn('"2024-01-01"', read(os.path.join(self.out, "faults", "dated.yaml")))


class BoardJunit(unittest.TestCase):
    def test_boardtest_junit_files_validate(self):
        with tempfile.TemporaryDirectory() as d:
            for scenario in ("sd-no-card.yaml", "setup-failure.yaml", "bench.yaml"):
                path = os.path.join(d, scenario + ".xml")
                subprocess.run([BOARDTEST, "--scenario", os.path.join(SRC, "scenarios", scenario), "--junit", path,
                                "--quiet"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                ok, msg = validates(path)
                self.assertTrue(ok, msg)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
