#!/usr/bin/env python3
"""The failure-path table: the kept docs/failure-paths.md is what the catalogue and the scenarios'
expectations give, and it stops being so when a scenario's expectations change."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SRC = sys.argv[1]
TOOL = os.path.join(SRC, "tools", "failure-paths.py")
TABLE = os.path.join(SRC, "docs", "failure-paths.md")


def tool(*args):
    return subprocess.run([sys.executable, TOOL, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


class FailurePaths(unittest.TestCase):
    def test_kept_table_matches_the_catalogue_and_the_scenarios(self):
        r = tool("--check", TABLE)
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_changed_expectation_makes_the_kept_table_stale(self):
        with tempfile.TemporaryDirectory() as d:
            scenarios = os.path.join(d, "scenarios")
            shutil.copytree(os.path.join(SRC, "scenarios"), scenarios)
            path = os.path.join(scenarios, "sd-no-card.yaml")
            with open(path) as f:
                text = f.read()
            self.assertIn("SD mount FAILED", text)
            with open(path, "w") as f:
                f.write(text.replace("SD mount FAILED", "SD mount"))
            r = tool("--scenarios", scenarios, "--check", TABLE)
            self.assertEqual(r.returncode, 1)
            self.assertIn("regenerate it", r.stderr)

    def test_catalogue_naming_an_unknown_scenario_or_no_outcome_is_refused(self):
        with tempfile.TemporaryDirectory() as d:
            for body, message in (
                    ("paths:\n  - {area: A, path: P, scenario: no-such}\n", "no scenario"),
                    ("paths:\n  - {area: A, path: P}\n", "needs area, path and one of"),
                    ("paths:\n  - {area: A, path: P, scenario: sd-no-card, missing: x}\n", "needs area, path and one of")):
                catalogue = os.path.join(d, "c.yaml")
                with open(catalogue, "w") as f:
                    f.write(body)
                r = tool("--catalogue", catalogue)
                self.assertEqual(r.returncode, 1, body)
                self.assertIn(message, r.stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
