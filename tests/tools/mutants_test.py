#!/usr/bin/env python3
"""scripts/mutants.py: which mutants a C++ snippet gives, and a whole run on a scratch git
repository with stand-in build and test commands (no compiler involved)."""

import importlib.util
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "mutants.py"
found = importlib.util.spec_from_file_location("mutants", SCRIPT)
mutants = importlib.util.module_from_spec(found)
sys.modules["mutants"] = mutants  # dataclasses look their module up
found.loader.exec_module(mutants)

SNIPPET = textwrap.dedent(r'''
    // a < b && !c: a comment
    #include <vector>
    #define LIMIT(x) ((x) > 10 ? 10 : (x))
    #if LIMIT_ON > 1 \
        && OTHER == 2
    #endif
    /* return a == b; */
    namespace demo {
    constexpr float kScale = 0.25f;
    const char* kText = "x < y && !z == 1";
    const char* kRaw = R"tag(a >= b || true)tag";
    char kLess = '<';

    struct Shape {
        virtual ~Shape() = default;
        virtual int sides() const = 0;
        int bits : 3;
        bool closed = false;
    };

    template <typename T>
    bool inside(const std::vector<T>& v, T x, T&& y) {
        int buf[4];
        if (v.size() >= 2 && x < v[0]) return false;
        return !v.empty() || x != y;
    }

    int count(Shape* s, int n) {
        auto isBig = [](int k) { return k > 100; };
        std::vector<int> seen(3);
        s->reset(n);
        log("n: " + std::to_string(n));
        n += 1;
        return static_cast<int>(n - 7) + isBig(n);
    }
    }  // namespace demo
''')


def mutated_lines(src):
    """(line, mutated line text) of every mutant of src."""
    out = []
    for m in mutants.find_mutants(src):
        text = mutants.apply(src, m)
        out.append((m.line, text.split("\n")[m.line - 1].strip()))
    return out


class Generation(unittest.TestCase):
    def setUp(self):
        self.ms = mutants.find_mutants(SNIPPET, "demo.cpp")
        self.lines = SNIPPET.split("\n")

    def line_no(self, needle):
        return next(i for i, ln in enumerate(self.lines, 1) if needle in ln)

    def test_comments_strings_and_directives_are_untouched(self):
        for needle in ("// a < b", "#include", "#define", "#if", "&& OTHER", "/* return", "kText",
                       "kRaw", "kLess"):
            line = self.line_no(needle)
            self.assertEqual([m for m in self.ms if m.line == line], [], needle)
        # The literals survive every mutant byte for byte.
        for m in self.ms:
            out = mutants.apply(SNIPPET, m)
            for lit in ('"x < y && !z == 1"', 'R"tag(a >= b || true)tag"', "'<'", "// a < b && !c"):
                self.assertIn(lit, out)

    def test_expected_mutants(self):
        expected = [
            ("kScale", "constexpr float kScale = 0.5f;"),
            ("kScale", "constexpr float kScale = 0.0f;"),
            ("closed", "bool closed = true;"),
            ("v.size() >= 2", "if (v.size() < 2 && x < v[0]) return false;"),
            ("v.size() >= 2", "if (v.size() >= 2 || x < v[0]) return false;"),
            ("v.size() >= 2", "if (v.size() >= 2 && x >= v[0]) return false;"),
            ("v.size() >= 2", "if (v.size() >= 3 && x < v[0]) return false;"),
            ("v.size() >= 2", "if (v.size() >= 2 && x < v[1]) return false;"),
            ("v.size() >= 2", "if (v.size() >= 2 && x < v[0]) return true;"),
            ("!v.empty()", "return v.empty() || x != y;"),
            ("!v.empty()", "return !v.empty() && x != y;"),
            ("!v.empty()", "return !v.empty() || x == y;"),
            ("!v.empty()", "return !(!v.empty() || x != y);"),
            ("isBig =", "auto isBig = [](int k) { return !(k > 100); };"),
            ("isBig =", "auto isBig = [](int k) { return k <= 100; };"),
            ("isBig =", "auto isBig = [](int k) { return k > 101; };"),
            ("s->reset", "{}"),
            ("log(", "{}"),
            ("n += 1", "n -= 1;"),
            ("n += 1", "n += 0;"),
            ("n - 7", "return static_cast<int>(n + 7) + isBig(n);"),
            ("n - 7", "return static_cast<int>(n - 8) + isBig(n);"),
            ("n - 7", "return static_cast<int>(n - 7) - isBig(n);"),
        ]
        found = set(mutated_lines(SNIPPET))
        for needle, after in expected:
            self.assertIn((self.line_no(needle), after), found, needle)

    def test_no_mutant_that_cannot_compile_or_is_not_an_operator(self):
        found = mutated_lines(SNIPPET)
        rendered = [after for _, after in found]
        lines_with_mutants = {line for line, _ in found}
        for needle in ("virtual int sides", "int bits", "template <typename T>", "T&& y", "int buf[4]",
                       "std::vector<int> seen(3)"):
            # The seen(3) constant is fair game, the declaration is not a call to drop.
            if needle.startswith("std::vector<int> seen"):
                self.assertNotIn("{}", [a for ln, a in found if ln == self.line_no(needle)])
                continue
            self.assertNotIn(self.line_no(needle), lines_with_mutants, needle)
        for bad in ("std::vector<=T>", "std::vector>=", "static_cast<=", "int>=", "T|| y", '"n: " - std::to_string'):
            self.assertFalse(any(bad in r for r in rendered), bad)
        # The string concatenation has no +/- mutant; `-` cannot apply to std::string.
        log_line = self.line_no('log("n: "')
        self.assertEqual([a for ln, a in found if ln == log_line], ["{}"])

    def test_the_list_is_stable(self):
        again = mutants.find_mutants(SNIPPET, "demo.cpp")
        self.assertEqual([(m.index, m.start, m.end, m.replacement) for m in self.ms],
                         [(m.index, m.start, m.end, m.replacement) for m in again])
        self.assertEqual([m.index for m in self.ms], list(range(1, len(self.ms) + 1)))
        self.assertEqual(sorted(self.ms, key=lambda m: m.start), self.ms)

    def test_numbers(self):
        table = [("0", ["1"]), ("1", ["0"]), ("7", ["8"]), ("41u", ["42u"]), ("0x1f", ["0x20"]),
                 ("255", ["254"]), ("0.25f", ["0.5f", "0.0f"]), ("0.0", ["1.0"]), ("2.", ["4.0", "0.0"]),
                 ("1e-3f", ["0.002f", "0.0f"]), ("10ms", [])]
        for literal, want in table:
            self.assertEqual(mutants._number_mutations(literal), want, literal)


def git(repo, *args):
    subprocess.run(["git", "-c", "user.name=t", "-c", "user.email=t@t", *args], cwd=repo, check=True,
                   capture_output=True)


class Run(unittest.TestCase):
    """The whole tool on a one-file repository. The "build" fails when the file holds `||`
    (a mutant that does not compile), the "tests" fail unless `a < b` is still there and hang
    when the file holds 0.5f."""

    SOURCE = textwrap.dedent("""\
        bool f(int a, int b) {
            return a < b && g(0.25f);
        }
    """)

    def setUp(self):
        self.repo = Path(tempfile.mkdtemp(prefix="mutants-test-"))
        self.addCleanup(shutil.rmtree, self.repo)
        (self.repo / "src").mkdir()
        self.file = self.repo / "src" / "f.cpp"
        self.file.write_text(self.SOURCE)
        git(self.repo, "init", "-q")
        git(self.repo, "add", ".")
        git(self.repo, "commit", "-q", "-m", "start")
        self.build = "! grep -q '||' src/f.cpp"
        self.test = "grep -q 'a < b' src/f.cpp && if grep -q 0.5f src/f.cpp; then sleep 30; fi"

    def tool(self, *args):
        return [sys.executable, str(SCRIPT), str(self.file), "--build-cmd", self.build, *args]

    def test_outcomes_are_counted_and_the_file_is_restored(self):
        report = self.repo / "report.json"
        r = subprocess.run(self.tool("--test-cmd", self.test, "--timeout", "2", "--out", str(report)),
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        data = json.loads(report.read_text())
        outcome = {m["before"] + " => " + m["after"]: m["outcome"] for m in data["mutants"]}
        line = "return a < b && g(0.25f);"
        self.assertEqual(outcome, {
            f"{line} => return a >= b && g(0.25f);": "killed",
            f"{line} => return a < b || g(0.25f);": "did-not-compile",
            f"{line} => return a < b && g(0.0f);": "survived",
            f"{line} => return a < b && g(0.5f);": "timeout",
            f"{line} => return !(a < b && g(0.25f));": "survived",
        })
        self.assertEqual((data["tried"], data["killed"], data["timeout"], data["survived"],
                          data["did-not-compile"]), (5, 1, 1, 2, 1))
        self.assertIn("tried 5: killed 2 (1 by timeout), survived 2, did not compile 1", r.stdout)
        self.assertIn(f"src/f.cpp:2: {line} -> return a < b && g(0.0f);", r.stdout)
        self.assertEqual(self.file.read_text(), self.SOURCE)
        self.assertEqual(subprocess.run(["git", "diff", "--quiet"], cwd=self.repo).returncode, 0)

    def test_selection_options(self):
        r = subprocess.run(self.tool("--list"), capture_output=True, text=True, check=True)
        listed = [ln for ln in r.stdout.splitlines() if not ln.startswith("#")]
        self.assertEqual(len(listed), 5)
        r2 = subprocess.run(self.tool("--list", "--sample", "2", "--seed", "4"), capture_output=True, text=True,
                            check=True)
        r3 = subprocess.run(self.tool("--list", "--sample", "2", "--seed", "4"), capture_output=True, text=True,
                            check=True)
        sampled = [ln for ln in r2.stdout.splitlines() if not ln.startswith("#")]
        self.assertEqual(len(sampled), 2)
        self.assertEqual(r2.stdout, r3.stdout)
        self.assertTrue(set(sampled) <= set(listed))
        r4 = subprocess.run(self.tool("--list", "--lines", "3-9"), capture_output=True, text=True, check=True)
        self.assertEqual([ln for ln in r4.stdout.splitlines() if not ln.startswith("#")], [])

    def test_a_failing_baseline_tries_nothing(self):
        r = subprocess.run(self.tool("--test-cmd", "false"), capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 2)
        self.assertIn("the tests fail on the unmodified tree", r.stdout)
        self.assertEqual(self.file.read_text(), self.SOURCE)

    def test_ctrl_c_restores_the_file(self):
        # The baseline passes at once; a mutant's tests leave a mark, then sleep until interrupted.
        # (The first mutant, !(...), still holds the searched text and passes quickly: waiting for
        # the mark rather than for any change keeps the test off that race.)
        mark = self.repo / "testing-a-mutant"
        test = f"grep -q 'a < b && g(0.25f)' src/f.cpp || {{ touch {mark}; sleep 60; }}"
        p = subprocess.Popen(self.tool("--test-cmd", test, "--timeout", "100"), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
        try:
            deadline = time.monotonic() + 30
            while not mark.exists() and p.poll() is None and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertTrue(mark.exists(), "no mutant's tests ran")
            self.assertNotEqual(self.file.read_text(), self.SOURCE, "no mutant was written")
            time.sleep(0.3)
            p.send_signal(signal.SIGINT)
            out, _ = p.communicate(timeout=30)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        self.assertEqual(p.returncode, 130, out)
        self.assertIn("interrupted", out)
        self.assertEqual(self.file.read_text(), self.SOURCE)
        self.assertEqual(subprocess.run(["git", "diff", "--quiet"], cwd=self.repo).returncode, 0)


if __name__ == "__main__":
    unittest.main()
