#!/usr/bin/env python3
"""Mutation testing for Velmora's C++ sources: do the tests notice when the code is wrong?

For each source file given, the tool finds simple mutation sites and tries them one at a time:
it writes the mutant into the file, rebuilds with ninja, runs the tests that cover the file and
puts the original back. A mutant is
  killed           when the tests fail (a test run that outlasts --timeout is killed too,
                   and listed as a hang),
  survived         when every test still passes: a fault the tests cannot see,
  did not compile  when the build fails (not a kill: the compiler caught it, not the tests).

Mutations: comparisons (< and >=, <= and >, == and !=), && and ||, a dropped !, numeric
constants (integers 0<->1, n->n+1; floats x->2x and x->0), a dropped call statement
(foo(...); or obj->foo(...);), true<->false, binary + and - (also += and -=), and
`return expr;` negated in a function returning bool (or when expr is itself a condition).
Comments, string and character literals, preprocessor lines, template argument lists and
declarations where a mutant could not compile (array bounds, `= 0` of pure virtuals,
operator names, static_assert, sizeof, decltype) are left alone. Sites are found from the
file's text alone, so the same file always gives the same numbered list.

Tests: --tests NAMES (test binaries in the build dir, several allowed), --ctest REGEX
(ctest -R), or --test-cmd CMD (any shell command, run from the repository root). By default a
file under src/AREA/ is covered by velmora_AREA_tests (apps/ and src/backend/ by
velmora_apps_tests; an area without a test binary of its own by all of them). The unmodified tree must build and pass first; the default timeout is
five times that baseline run, at least 20 s.

The original file is written back after every mutant and again in a `finally` (Ctrl-C,
SIGTERM and errors included); at the end the tool checks that the file matches what it read and
that `git diff` shows it unchanged, and rebuilds the tree once from the restored sources.
Mutants run one after another in one tree; --jobs is the parallelism of ninja and ctest.

Examples:
  scripts/mutants.py src/core/rotation.cpp --list
  scripts/mutants.py src/core/progess_bar.cpp src/core/rotation.cpp --out build/mutants.md
  scripts/mutants.py src/core/win.cpp --lines 40-90 --sample 20 --seed 3
  scripts/mutants.py src/flow/level_loader.cpp --tests velmora_flow_tests,velmora_apps_tests

Exit status: 0 when the run completed (survivors or not), 2 on bad usage or a failing
baseline, 3 when a file could not be restored, 130 when interrupted.
"""

from __future__ import annotations

import argparse
import json
import os
import random
import re
import signal
import subprocess
import sys
import time
from dataclasses import asdict, dataclass
from pathlib import Path

# ---------------------------------------------------------------------------------------------
# Lexing

KEYWORDS = frozenset("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
extern false final float for friend goto if inline int long mutable namespace new noexcept not
not_eq nullptr operator or or_eq override private protected public register reinterpret_cast
requires return short signed sizeof static static_assert static_cast struct switch template
this thread_local throw true try typedef typeid typename union unsigned using virtual void
volatile wchar_t while xor xor_eq
""".split())

# Keywords that can end an operand (the left side of a binary operator).
VALUE_KEYWORDS = frozenset({"this", "true", "false", "nullptr"})
# Keywords that name a type (they can precede a declarator).
TYPE_KEYWORDS = frozenset({"auto", "bool", "char", "char8_t", "char16_t", "char32_t", "double", "float",
                           "int", "long", "short", "signed", "unsigned", "void", "wchar_t", "const",
                           "volatile"})
# Contents of these parentheses are not evaluated or must stay constant: no mutants in them.
UNEVALUATED = frozenset({"static_assert", "decltype", "sizeof", "alignof", "alignas", "noexcept",
                         "typeid", "requires"})
# Keywords always followed by a template argument list when followed by `<`.
TEMPLATE_KEYWORDS = frozenset({"template", "static_cast", "dynamic_cast", "const_cast", "reinterpret_cast"})
SPECIFIERS = frozenset({"static", "inline", "constexpr", "consteval", "constinit", "virtual",
                        "explicit", "friend", "extern", "thread_local", "typename"})

OPERATORS = sorted("""
<=> <<= >>= ... ->* -> :: ++ -- << <= >= == != && || += -= *= /= %= &= |= ^= .* ##
{ } [ ] ( ) ; : , . ? ~ ! + - * / % ^ & | = < > #
""".split(), key=len, reverse=True)
# `>>` is lexed as two `>` (it may close two template lists); a `>` glued to another `>` is
# never taken for a comparison.

STRING_PREFIXES = ("u8", "u", "U", "L", "")


@dataclass
class Token:
    kind: str  # id, num, str, op
    text: str
    start: int
    end: int
    line: int
    space_before: bool


class LexError(Exception):
    pass


def lex(src: str) -> list[Token]:
    """Tokens of C++ source, without comments and preprocessor lines."""
    toks: list[Token] = []
    i, n, line = 0, len(src), 1
    at_line_start = True
    space = True

    def add(kind: str, start: int, end: int) -> None:
        nonlocal space
        toks.append(Token(kind, src[start:end], start, end, line, space))
        space = False

    while i < n:
        c = src[i]
        if c == "\n":
            line += 1
            i += 1
            at_line_start = True
            space = True
            continue
        if c in " \t\r\f\v":
            i += 1
            space = True
            continue
        if c == "\\" and src.startswith("\n", i + 1):  # line splice outside a directive
            i += 1
            continue
        if src.startswith("//", i):
            j = src.find("\n", i)
            i = n if j < 0 else j
            space = True
            continue
        if src.startswith("/*", i):
            j = src.find("*/", i + 2)
            if j < 0:
                raise LexError(f"line {line}: unterminated comment")
            line += src.count("\n", i, j)
            i = j + 2
            space = True
            continue
        if c == "#" and at_line_start:
            # A directive runs to the end of the line, with backslash continuations and
            # comments that may span lines.
            j = i
            while j < n and src[j] != "\n":
                if src.startswith("/*", j):
                    k = src.find("*/", j + 2)
                    j = n if k < 0 else k + 2
                    continue
                if src.startswith("//", j):
                    while j < n and src[j] != "\n":
                        j += 1
                    break
                if src[j] == "\\" and src.startswith("\n", j + 1):
                    j += 2
                    continue
                j += 1
            line += src.count("\n", i, j)
            i = j
            continue
        at_line_start = False
        start = i
        # Identifiers, with string prefixes and raw strings.
        if c.isalpha() or c == "_":
            j = i
            while j < n and (src[j].isalnum() or src[j] == "_"):
                j += 1
            word = src[i:j]
            if j < n and src[j] == '"' and word.endswith("R") and word[:-1] in STRING_PREFIXES:
                m = re.compile(r'"([^()\\\s]{0,16})\(').match(src, j)
                if not m:
                    raise LexError(f"line {line}: bad raw string")
                close = ")" + m.group(1) + '"'
                k = src.find(close, m.end())
                if k < 0:
                    raise LexError(f"line {line}: unterminated raw string")
                i = k + len(close)
                add("str", start, i)
                line += src.count("\n", start, i)
                continue
            if j < n and src[j] in "\"'" and word in STRING_PREFIXES:
                i = _quoted_end(src, j, line)
                add("str", start, i)
                continue
            i = j
            add("id", start, i)
            continue
        if c in "\"'":
            i = _quoted_end(src, i, line)
            add("str", start, i)
            # A user-defined literal suffix belongs to the literal.
            while i < n and (src[i].isalnum() or src[i] == "_"):
                i += 1
            toks[-1].end = i
            toks[-1].text = src[start:i]
            continue
        if c.isdigit() or (c == "." and i + 1 < n and src[i + 1].isdigit()):
            j = i + 1
            while j < n:
                d = src[j]
                if d in "eEpP" and j + 1 < n and src[j + 1] in "+-" and not src[i:j].lower().startswith("0x"):
                    j += 2
                elif d in "pP" and j + 1 < n and src[j + 1] in "+-":
                    j += 2
                elif d.isalnum() or d in "_.":
                    j += 1
                elif d == "'" and j + 1 < n and src[j + 1].isalnum():
                    j += 1
                else:
                    break
            i = j
            add("num", start, i)
            continue
        for op in OPERATORS:
            if src.startswith(op, i):
                if op == ">>" or op == ">>=":  # see OPERATORS
                    continue
                i += len(op)
                add("op", start, i)
                break
        else:
            i += 1  # stray character (e.g. `@`, `$`): not ours to judge
            space = True
    return toks


def _quoted_end(src: str, i: int, line: int) -> int:
    q = src[i]
    j = i + 1
    while j < len(src):
        if src[j] == "\\":
            j += 2
            continue
        if src[j] == q:
            return j + 1
        if src[j] == "\n":
            break
        j += 1
    raise LexError(f"line {line}: unterminated literal")


# ---------------------------------------------------------------------------------------------
# Structure: brackets, template argument lists, scopes


class Structure:
    """What the mutation rules need to know about each token."""

    def __init__(self, toks: list[Token]):
        self.t = toks
        n = len(toks)
        self.match: dict[int, int] = {}  # ( [ { and their closers, both ways
        self.template_match: dict[int, int] = {}  # `<` of a template argument list -> its `>`
        self.template_open: set[int] = set()
        self.template_close: set[int] = set()
        self.in_template = [False] * n
        self.unevaluated = [False] * n
        self.scope = ["ns"] * n  # ns, class, code, init: the innermost brace the token is in
        self.fn_bool: list[bool | None] = [None] * n  # innermost function's return type is bool
        self.block_kind: dict[int, str] = {}  # kind of the block a { or } opens or closes
        self._brackets()
        self._templates()
        self._unevaluated()
        self._scopes()

    def tx(self, i: int) -> str:
        return self.t[i].text if 0 <= i < len(self.t) else ""

    def _brackets(self) -> None:
        stack: list[int] = []
        pairs = {")": "(", "]": "[", "}": "{"}
        for i, tok in enumerate(self.t):
            if tok.kind != "op":
                continue
            if tok.text in "([{":
                stack.append(i)
            elif tok.text in pairs:
                if not stack or self.t[stack[-1]].text != pairs[tok.text]:
                    raise LexError(f"line {tok.line}: unbalanced '{tok.text}'")
                j = stack.pop()
                self.match[i] = j
                self.match[j] = i
        if stack:
            raise LexError(f"line {self.t[stack[-1]].line}: unclosed '{self.t[stack[-1]].text}'")

    def _templates(self) -> None:
        t = self.t
        for i, tok in enumerate(t):
            if tok.text != "<" or tok.kind != "op":
                continue
            prev = self.tx(i - 1)
            if prev == "operator" or i == 0:
                continue
            if prev not in TEMPLATE_KEYWORDS:
                p = t[i - 1]
                if p.kind != "id" or (p.text in KEYWORDS and p.text not in TYPE_KEYWORDS):
                    continue
            close = self._template_close(i)
            if close is None:
                continue
            if prev not in TEMPLATE_KEYWORDS:
                after = self.tx(close + 1)
                if not (after in {"(", ")", "{", "}", "::", ";", ",", ">", "&", "*", "&&", "...", "[", "=", ":"}
                        or (close + 1 < len(t) and t[close + 1].kind == "id")):
                    continue
            self.template_match[i] = close
            self.template_open.add(i)
            self.template_close.add(close)
            for k in range(i, close + 1):
                self.in_template[k] = True

    def _template_close(self, i: int) -> int | None:
        """Index of the `>` that closes a template list opened at i, if the contents look like
        template arguments."""
        t = self.t
        depth = 0
        k = i + 1
        while k < len(t):
            x = t[k].text
            if t[k].kind in ("id", "num", "str"):
                pass
            elif x in ("(", "["):
                k = self.match[k]
            elif x == "<":
                depth += 1
            elif x == ">":
                if depth == 0:
                    return k
                depth -= 1
            elif x in ("::", ",", "*", "&", "&&", "...", "-", "+"):
                pass
            else:
                return None
            k += 1
        return None

    def _unevaluated(self) -> None:
        for i, tok in enumerate(self.t):
            if tok.text in UNEVALUATED and self.tx(i + 1) == "(":
                for k in range(i, self.match[i + 1] + 1):
                    self.unevaluated[k] = True
            if tok.text == "[" and self.tx(i + 1) == "[":  # [[attribute]]
                for k in range(i, self.match[i] + 1):
                    self.unevaluated[k] = True

    # Scopes ------------------------------------------------------------------------------------

    def _scopes(self) -> None:
        stack: list[tuple[str, bool | None]] = [("ns", None)]
        for i, tok in enumerate(self.t):
            if tok.text == "{" and tok.kind == "op":
                kind, fb = self._classify_brace(i, stack[-1])
                self.block_kind[i] = kind
                self.block_kind[self.match[i]] = kind
                self.scope[i], self.fn_bool[i] = stack[-1]
                stack.append((kind, fb))
                continue
            if tok.text == "}" and tok.kind == "op":
                stack.pop()
            self.scope[i], self.fn_bool[i] = stack[-1]

    def _is_lambda_intro(self, close_bracket: int) -> bool:
        """Whether the `]` at close_bracket ends a lambda introducer rather than a subscript."""
        open_ = self.match[close_bracket]
        if self.tx(open_ + 1) == "[":
            return False
        before = self.t[open_ - 1] if open_ > 0 else None
        if before is None:
            return True
        return not (before.kind in ("id", "num", "str") and before.text not in ("return", "co_return", "co_yield")
                    or before.text in (")", "]"))

    def _lambda_or_fn_tail(self, i: int) -> tuple[str | None, list[str]]:
        """Looks back from the `{` at i over qualifiers and a trailing return type: whether a
        lambda's or a parameter list's `)` comes before it ('lambda', 'fn' or None), and the
        trailing return type's tokens."""
        k = i - 1
        trailing: list[str] = []
        # Trailing return type: `-> T` right before the brace.
        j = k
        while j >= 0 and (self.t[j].kind == "id" or self.t[j].text in ("::", "*", "&", "<", ">", ",")):
            j -= 1
        if j >= 0 and self.t[j].text == "->" and j < k:
            trailing = [x.text for x in self.t[j + 1:i]]
            k = j - 1
        while k >= 0 and self.t[k].text in ("const", "mutable", "noexcept", "override", "final", "&", "&&",
                                             "constexpr", "volatile"):
            k -= 1
        if k < 0:
            return None, trailing
        if self.t[k].text == ")":
            o = self.match[k]
            if self.tx(o - 1) == "noexcept":  # noexcept(...) after the parameters
                k = o - 2
                while k >= 0 and self.t[k].text in ("const", "mutable", "&", "&&", "constexpr"):
                    k -= 1
                if k < 0 or self.t[k].text != ")":
                    return None, trailing
                o = self.match[k]
            if self.tx(o - 1) == "]" and self._is_lambda_intro(o - 1):
                return "lambda", trailing
            return "fn", trailing
        if self.t[k].text == "]" and self._is_lambda_intro(k):
            return "lambda", trailing
        return None, trailing

    def _classify_brace(self, i: int, top: tuple[str, bool | None]) -> tuple[str, bool | None]:
        top_kind, top_bool = top
        prev = self.tx(i - 1)
        tail, trailing = self._lambda_or_fn_tail(i)
        if tail == "lambda":
            return "code", (trailing == ["bool"]) if trailing else None
        if top_kind == "code":
            if tail == "fn":  # if/for/while/switch/catch body; a local function cannot occur
                return "code", top_bool
            if prev in ("else", "do", "try", ";", "{", "}", ":", ""):
                return "code", top_bool
            return "init", top_bool
        if top_kind == "init":
            return "init", top_bool
        # Namespace or class scope: look at the whole declaration head.
        head = self._head(i)
        words = [self.t[h].text for h in head]
        lead = [w for w in words if w not in SPECIFIERS]
        if "namespace" in words or (len(head) == 2 and words[0] == "extern" and self.t[head[1]].kind == "str"):
            return "ns", None
        if lead and lead[0] in ("class", "struct", "union", "enum"):
            return "class", None
        depth0 = self._depth0(head)
        if "=" in [self.t[h].text for h in depth0] and tail != "fn":
            return "init", None
        if tail == "fn" or any(self.t[h].text == "(" for h in depth0):
            if trailing:
                return "code", trailing == ["bool"]
            return "code", self._returns_bool(head)
        return "init", None

    def _head(self, i: int) -> list[int]:
        """Indices of the declaration before the `{` at i, back to the previous `;`, `{`, `}` or
        access label (skipping the braces of member initialisers and template headers)."""
        out: list[int] = []
        k = i - 1
        while k >= 0:
            x = self.t[k].text
            if x == "}" and self.block_kind.get(k) == "init":
                o = self.match[k]
                out.extend(range(k, o - 1, -1))
                k = o - 1
                continue
            if x in (";", "{", "}"):
                break
            if x == ":" and self.tx(k - 1) in ("public", "private", "protected"):
                break
            if x in (")", "]"):
                o = self.match[k]
                out.extend(range(k, o - 1, -1))
                k = o - 1
                continue
            out.append(k)
            k -= 1
        out.reverse()
        # Drop a leading `template <...>`.
        while len(out) > 1 and self.t[out[0]].text == "template" and out[1] in self.template_open:
            close = self.template_match[out[1]]
            out = [h for h in out if h > close]
        return out

    def _depth0(self, head: list[int]) -> list[int]:
        """Tokens of head outside any bracket or template list."""
        out = []
        skip_to = -1
        for h in head:
            if h <= skip_to:
                continue
            x = self.t[h].text
            if x in ("(", "[", "{"):
                out.append(h)
                skip_to = self.match[h]
                continue
            if h in self.template_open:
                out.append(h)
                skip_to = self.template_match[h]
                continue
            out.append(h)
        return out

    def _returns_bool(self, head: list[int]) -> bool | None:
        d0 = self._depth0(head)
        words = []
        for h in d0:
            if self.t[h].text == "(":
                break
            if self.unevaluated[h] and self.t[h].text == "[":
                continue
            words.append(h)
        # The declarator: the id chain (or operator name) right before the parameters.
        k = len(words) - 1
        if "operator" in [self.t[h].text for h in words]:
            k = [self.t[h].text for h in words].index("operator") - 1
        else:
            k -= 1
            while k >= 1 and self.t[words[k]].text == "::":
                k -= 2
            if k >= 0 and self.t[words[k]].text == "~":
                k -= 1
        ret = [self.t[h].text for h in words[:k + 1] if self.t[h].text not in SPECIFIERS]
        if ret == ["auto"] or ret == ["decltype"]:
            return None
        return ret == ["bool"]


# ---------------------------------------------------------------------------------------------
# Mutation sites


@dataclass
class Mutant:
    index: int  # 1-based position in the file's full list
    file: str
    line: int
    kind: str
    start: int
    end: int
    original: str
    replacement: str
    before: str = ""  # the source line(s), whitespace collapsed
    after: str = ""
    outcome: str = ""  # killed, survived, did-not-compile, timeout
    seconds: float = 0.0

    def label(self) -> str:
        return f"{self.file}:{self.line}: {self.before} -> {self.after}"


COMPARISON_FLIPS = {"<": ">=", ">=": "<", "<=": ">", ">": "<=", "==": "!=", "!=": "=="}
STATEMENT_STARTERS = frozenset({";", "{", "}", "else", "do", ":"})
CONTROL = frozenset({"if", "while", "for", "switch", "catch"})


def _operand_end(tok: Token | None, st: Structure, i: int) -> bool:
    """Whether tok can end the left operand of a binary operator."""
    if tok is None:
        return False
    if tok.kind in ("num", "str"):
        return True
    if tok.kind == "id":
        return tok.text not in KEYWORDS or tok.text in VALUE_KEYWORDS
    return tok.text in (")", "]") or (i in st.template_close)


def _number_mutations(text: str) -> list[str]:
    """Replacement spellings for a numeric literal, keeping its suffix."""
    body = text.replace("'", "")
    low = body.lower()
    m = re.fullmatch(r"(0x[0-9a-f]+|0b[01]+|0[0-7]*|[1-9][0-9]*)(u|ul|ull|l|lu|ll|llu|z|uz|zu)?", low)
    if m:
        digits = body[:len(m.group(1))]
        suffix = body[len(m.group(1)):]
        if low.startswith("0x"):
            v, spell = int(digits, 16), lambda x: hex(x) if digits[1] == "x" else "0X" + format(x, "X")
        elif low.startswith("0b"):
            v, spell = int(digits[2:], 2), lambda x: "0b" + format(x, "b")
        elif len(digits) > 1 and digits[0] == "0":
            v, spell = int(digits, 8), lambda x: "0" + format(x, "o")
        else:
            v, spell = int(digits), str
        # n+1, except for a type's maximum (255, 65535, ...), where n+1 would not fit in a
        # braced initialiser.
        new = [1] if v == 0 else [0] if v == 1 else [v - 1] if v >= 127 and (v + 1) & v == 0 else [v + 1]
        return [spell(x) + suffix for x in new]
    m = re.fullmatch(r"((?:[0-9]*\.[0-9]+|[0-9]+\.?)(?:e[+-]?[0-9]+)?)(f|l|f16|f32|f64|bf16)?", low)
    if m and ("." in m.group(1) or "e" in m.group(1) or m.group(2) in ("f",)):
        suffix = body[len(m.group(1)):]
        v = float(m.group(1))

        def spell(x: float) -> str:
            s = repr(x)
            return s if ("." in s or "e" in s or "inf" in s) else s + ".0"

        if v == 0:
            return [spell(1.0) + suffix]
        return [spell(v * 2) + suffix, spell(0.0) + suffix]
    return []  # user-defined or unusual literals


def find_mutants(src: str, file: str = "<source>") -> list[Mutant]:
    """Every mutation site of src, in source order; the same text always gives the same list."""
    toks = lex(src)
    st = Structure(toks)
    out: list[tuple[int, int, str, str, str]] = []  # start, end, kind, original, replacement

    def tok(i: int) -> Token | None:
        return toks[i] if 0 <= i < len(toks) else None

    for i, t in enumerate(toks):
        if st.unevaluated[i]:
            continue
        prev, nxt = tok(i - 1), tok(i + 1)
        after_operator = prev is not None and prev.text == "operator"
        if t.kind == "op" and not after_operator:
            x = t.text
            if x in COMPARISON_FLIPS and not st.in_template[i]:
                glued = (x == ">" and ((nxt and nxt.text.startswith(">") and not nxt.space_before)
                                       or (prev and prev.text == ">" and not t.space_before)))
                if x in ("<", ">") and (i in st.template_open or i in st.template_close or glued):
                    pass
                elif _operand_end(prev, st, i - 1):
                    out.append((t.start, t.end, "compare", x, COMPARISON_FLIPS[x]))
            elif x == "||" and not st.in_template[i]:
                out.append((t.start, t.end, "logic", x, "&&"))
            elif x == "&&" and not st.in_template[i] and _is_logical_and(toks, st, i):
                out.append((t.start, t.end, "logic", x, "||"))
            elif x == "!" and not st.in_template[i]:
                out.append((t.start, t.end, "not", x, ""))
            elif x in ("+", "-") and not st.in_template[i] and _operand_end(prev, st, i - 1):
                if not _string_concatenation(toks, st, i):
                    out.append((t.start, t.end, "arith", x, "-" if x == "+" else "+"))
            elif x in ("+=", "-=") and not st.in_template[i]:
                out.append((t.start, t.end, "arith", x, "-=" if x == "+=" else "+="))
        elif t.kind == "num" and not st.in_template[i] and not _fixed_number(toks, st, i):
            for r in _number_mutations(t.text):
                out.append((t.start, t.end, "constant", t.text, r))
        elif t.kind == "id" and t.text in ("true", "false") and not st.in_template[i]:
            out.append((t.start, t.end, "bool", t.text, "false" if t.text == "true" else "true"))
        elif t.kind == "id" and t.text == "return" and st.scope[i] == "code":
            m = _return_negation(toks, st, i)
            if m:
                out.append(m)
        if st.scope[i] == "code" and _statement_start(toks, st, i):
            m = _call_statement(toks, st, i)
            if m:
                out.append(m)

    order = {"compare": 0, "logic": 1, "not": 2, "arith": 3, "constant": 4, "bool": 5, "return": 6, "call": 7}
    out.sort(key=lambda m: (m[0], order[m[2]], m[1], m[4]))
    lines = src.split("\n")
    line_starts = [0]
    for ln in lines:
        line_starts.append(line_starts[-1] + len(ln) + 1)
    mutants = []
    for idx, (s, e, kind, orig, repl) in enumerate(out, 1):
        if kind == "return":
            orig = src[s:e]
            repl = f"!({orig})"
        elif kind == "call":
            orig = src[s:e]
        first = _line_of(line_starts, s)
        last = _line_of(line_starts, max(s, e - 1))
        a, b = line_starts[first - 1], line_starts[last] - 1
        before = src[a:b]
        after = src[a:s] + repl + src[e:b]
        mutants.append(Mutant(idx, file, first, kind, s, e, orig, repl, _squash(before), _squash(after)))
    return mutants


def _line_of(line_starts: list[int], offset: int) -> int:
    lo, hi = 0, len(line_starts) - 1
    while lo < hi:
        mid = (lo + hi + 1) // 2
        if line_starts[mid] <= offset:
            lo = mid
        else:
            hi = mid - 1
    return lo + 1


def _squash(s: str, limit: int = 160) -> str:
    s = " ".join(s.split())
    return s if len(s) <= limit else s[:limit - 3] + "..."


def _is_logical_and(toks: list[Token], st: Structure, i: int) -> bool:
    """`&&` as a logical and, not an rvalue reference (`T&& x`, `auto&&`)."""
    prev, nxt = toks[i - 1] if i else None, toks[i + 1] if i + 1 < len(toks) else None
    if prev is None or nxt is None:
        return False
    if prev.text in TYPE_KEYWORDS or (i - 1) in st.template_close:
        return False
    if nxt.text in (")", ",", "...", ">") :  # `f(T&&)`, `T&&...`
        return False
    # A reference is glued to its type and followed by the declared name.
    glued = not toks[i].space_before
    if glued and prev.kind == "id" and nxt.kind == "id":
        after = toks[i + 2].text if i + 2 < len(toks) else ""
        if after in (")", ",", "=", ";", "{", ":", "["):
            return False
    return _operand_end(prev, st, i - 1)


STRING_MAKERS = frozenset({"string", "to_string", "string_view", "u8string", "wstring", "path"})


def _string_concatenation(toks: list[Token], st: Structure, i: int) -> bool:
    """A `+` joining strings (where `-` cannot compile): a literal on either side, or a left
    side that makes a string, such as std::string(...) or std::to_string(...)."""
    prev, nxt = toks[i - 1], toks[i + 1] if i + 1 < len(toks) else None
    if prev.kind == "str" or (nxt is not None and nxt.kind == "str"):
        return True
    if prev.text == ")":
        o = st.match[i - 1]
        callee = toks[o - 1].text if o else ""
        if callee in STRING_MAKERS:
            return True
        inner = toks[o + 1:i - 1]
        return len(inner) == 1 and inner[0].kind == "str"
    return False


def _fixed_number(toks: list[Token], st: Structure, i: int) -> bool:
    """Numbers that a declaration needs as they are."""
    prev = toks[i - 1] if i else None
    nxt = toks[i + 1] if i + 1 < len(toks) else None
    if prev is None:
        return True
    # `= 0` of a pure virtual function.
    if prev.text == "=" and nxt is not None and nxt.text == ";" and i >= 2 and \
            toks[i - 2].text in (")", "const", "override", "noexcept", "final") and st.scope[i] == "class":
        return True
    # Bit-field widths.
    if prev.text == ":" and st.scope[i] == "class" and i >= 2 and toks[i - 2].kind == "id":
        return True
    # Array bounds in a declarator: `T name[N]`.
    if prev.text == "[" and nxt is not None and nxt.text == "]" and i >= 3:
        name, before = toks[i - 2], toks[i - 3]
        if name.kind == "id" and name.text not in KEYWORDS and (
                (before.kind == "id" and (before.text not in KEYWORDS or before.text in TYPE_KEYWORDS))
                or (i - 3) in st.template_close or (before.text in ("*", "&") and st.scope[i] != "code")):
            return True
    return False


def _statement_start(toks: list[Token], st: Structure, i: int) -> bool:
    if i == 0:
        return False
    p = toks[i - 1]
    if p.text in STATEMENT_STARTERS:
        if p.text == ":":  # only after a label or case
            return _after_label(toks, i - 1)
        if p.text == "{" and st.block_kind.get(i - 1) != "code":
            return False
        if p.text == "}" and st.block_kind.get(i - 1) not in ("code",):
            return False
        return True
    if p.text == ")":
        o = st.match[i - 1]
        before = toks[o - 1].text if o else ""
        if before == "constexpr" and o >= 2:
            before = toks[o - 2].text
        return before in CONTROL and before != "catch"
    return False


def _after_label(toks: list[Token], colon: int) -> bool:
    k = colon - 1
    if k >= 0 and toks[k].text == "default":
        return True
    if k >= 1 and toks[k].kind == "id" and toks[k - 1].text in (";", "{", "}"):
        return toks[k].text not in KEYWORDS
    # case X:
    while k >= 0 and toks[k].text not in (";", "{", "}", "case", "?"):
        k -= 1
    return k >= 0 and toks[k].text == "case"


def _call_statement(toks: list[Token], st: Structure, i: int) -> tuple[int, int, str, str, str] | None:
    """`f(...);`, `a.b(...);`, `p->f(...)->g(...);`, `ns::f<T>(...);` starting at i."""
    t = toks[i]
    if not (t.kind == "id" and (t.text not in KEYWORDS or t.text == "this")) and t.text != "::":
        return None
    k = i
    saw_call = False
    last_was_name = False
    while k < len(toks):
        x = toks[k]
        if x.kind == "id" and (x.text not in KEYWORDS or x.text in ("this", "template")):
            if last_was_name:
                return None  # `Type name(...)`: a declaration
            last_was_name = x.text != "template"
            k += 1
        elif x.text in ("::", ".", "->"):
            last_was_name = False
            k += 1
        elif x.text == "(":
            k = st.match[k] + 1
            saw_call = True
            last_was_name = False
        elif x.text == "[":
            k = st.match[k] + 1
            last_was_name = False
        elif k in st.template_open:
            k = st.template_match[k] + 1
            last_was_name = True  # `std::vector<int> v(3);` declares
        elif x.text == ";":
            if saw_call and toks[k - 1].text == ")":
                return (t.start, x.end, "call", "", "{}")
            return None
        else:
            return None
    return None


def _return_negation(toks: list[Token], st: Structure, i: int) -> tuple[int, int, str, str, str] | None:
    k = i + 1
    while k < len(toks) and toks[k].text != ";":
        if toks[k].text in ("(", "[", "{"):
            k = st.match[k]
        k += 1
    if k >= len(toks) or k == i + 1:
        return None
    expr = list(range(i + 1, k))
    if len(expr) == 1 and toks[expr[0]].text in ("true", "false"):
        return None  # the bool flip covers it
    fb = st.fn_bool[i]
    if fb is False:
        return None
    if fb is None:
        d0 = []
        j = i + 1
        while j < k:
            d0.append(j)
            if toks[j].text in ("(", "[", "{"):
                j = st.match[j]
            j += 1
        texts = [toks[j].text for j in d0]
        if "?" in texts or "=" in texts:
            return None
        conditional = toks[i + 1].text == "!" or any(
            toks[j].text in ("==", "!=", "<=", ">=", "&&", "||")
            or (toks[j].text in ("<", ">") and j not in st.template_open and j not in st.template_close)
            for j in d0)
        if not conditional:
            return None
    s, e = toks[i + 1].start, toks[k - 1].end
    return (s, e, "return", "", "")  # the texts are filled in from the source


# ---------------------------------------------------------------------------------------------
# Running


class Interrupted(Exception):
    pass


def _raise_interrupted(signum, frame):  # noqa: ARG001
    raise Interrupted(signal.Signals(signum).name)


def run_cmd(cmd, cwd: Path, timeout: float | None = None, shell: bool = False) -> tuple[int | None, str, float]:
    """Runs cmd in its own process group; returns (exit code or None on timeout, output, secs).
    The whole group is killed on a timeout or an interrupt, so nothing outlives a mutant."""
    t0 = time.monotonic()
    p = subprocess.Popen(cmd, cwd=cwd, shell=shell, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        out, _ = p.communicate(timeout=timeout)
        return p.returncode, out.decode(errors="replace"), time.monotonic() - t0
    except subprocess.TimeoutExpired:
        _kill_group(p)
        out, _ = p.communicate()
        return None, out.decode(errors="replace"), time.monotonic() - t0
    finally:
        if p.poll() is None:
            _kill_group(p)
            p.wait()


def _kill_group(p: subprocess.Popen) -> None:
    try:
        os.killpg(p.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def git(root: Path, *args: str) -> subprocess.CompletedProcess:
    return subprocess.run(["git", *args], cwd=root, capture_output=True, text=True)


def area_binaries(rel: str) -> list[str]:
    parts = Path(rel).parts
    if len(parts) >= 2 and parts[0] == "src" and parts[1] != "backend":
        return [f"velmora_{parts[1]}_tests"]
    if parts and (parts[0] == "apps" or parts[:2] == ("src", "backend")):
        return ["velmora_apps_tests"]
    return []


def find_binary(build: Path, name: str) -> Path | None:
    direct = Path(name)
    if direct.is_absolute() or "/" in name:
        return direct if direct.exists() else None
    for base in (build / "tests", build):
        cand = base / name
        if cand.is_file() and os.access(cand, os.X_OK):
            return cand
    for dirpath, _, files in os.walk(build):
        if name in files and "CMakeFiles" not in dirpath:
            return Path(dirpath) / name
    return None


class Runner:
    def __init__(self, args, root: Path, build: Path, files: list[Path]):
        self.args = args
        self.root = root
        self.build = build
        self.jobs = ["-j", str(args.jobs)] if args.jobs else []
        self.binaries: list[Path] = []
        self.targets: list[str] = []
        if args.test_cmd:
            self.describe = f"test command: {args.test_cmd}"
        elif args.ctest:
            self.describe = f"ctest -R {args.ctest}"
        else:
            names = [n for item in (args.tests or []) for n in item.split(",") if n]
            if not names:
                names = self._default_binaries(files)
            for n in names:
                b = find_binary(build, n)
                if b is None:
                    raise SystemExit(f"mutants: test binary {n} not found under {build} (build it first?)")
                self.binaries.append(b)
                self.targets.append(b.name)
            self.describe = "tests: " + ", ".join(b.name for b in self.binaries)
        if args.targets:
            self.targets = [x for item in args.targets for x in item.split(",") if x]

    def _default_binaries(self, files: list[Path]) -> list[str]:
        """The area's test binary for each file; every test binary for a file whose area has
        none of its own (src/game, say)."""
        names: list[str] = []
        for f in files:
            rel = f.relative_to(self.root)
            own = [n for n in area_binaries(str(rel)) if find_binary(self.build, n)]
            if not own and rel.parts[0] in ("src", "apps"):
                tests_dir = self.build / "tests"
                own = sorted(p.name for p in tests_dir.glob("velmora_*_tests") if os.access(p, os.X_OK)) \
                    if tests_dir.is_dir() else []
            if not own:
                raise SystemExit(f"mutants: no test binary for {rel} under {self.build} (built yet?); "
                                 "pass --tests, --ctest or --test-cmd")
            names += [n for n in own if n not in names]
        return names

    def build_tree(self) -> tuple[bool, str, float]:
        if self.args.build_cmd:
            rc, out, secs = run_cmd(self.args.build_cmd, self.root, shell=True)
        else:
            rc, out, secs = run_cmd(["ninja", "-C", str(self.build), *self.jobs, *self.targets], self.root)
        return rc == 0, out, secs

    def run_tests(self, timeout: float | None) -> tuple[str, str, float]:
        """('pass' | 'fail' | 'timeout', output, seconds)."""
        t0 = time.monotonic()
        outputs = []
        cmds: list[tuple[object, Path, bool]] = []
        if self.args.test_cmd:
            cmds.append((self.args.test_cmd, self.root, True))
        elif self.args.ctest:
            cmds.append((["ctest", "--test-dir", str(self.build), "-R", self.args.ctest, "--output-on-failure",
                          *self.jobs], self.root, False))
        else:
            extra = [f"--gtest_filter={self.args.gtest_filter}"] if self.args.gtest_filter else []
            for b in self.binaries:
                cmds.append(([str(b), "--gtest_brief=1", *extra], b.parent, False))
        for cmd, cwd, shell in cmds:
            left = None if timeout is None else max(0.1, timeout - (time.monotonic() - t0))
            rc, out, _ = run_cmd(cmd, cwd, timeout=left, shell=shell)
            outputs.append(out)
            if rc is None:
                return "timeout", "\n".join(outputs), time.monotonic() - t0
            if rc != 0:
                return "fail", "\n".join(outputs), time.monotonic() - t0
        return "pass", "\n".join(outputs), time.monotonic() - t0


def parse_lines(text: str | None) -> tuple[int, int] | None:
    if not text:
        return None
    m = re.fullmatch(r"(\d+)(?:-(\d+))?", text)
    if not m:
        raise SystemExit(f"mutants: --lines wants A-B, got {text!r}")
    a = int(m.group(1))
    b = int(m.group(2)) if m.group(2) else a
    return (a, b) if a <= b else (b, a)


def select(mutants: list[Mutant], args) -> list[Mutant]:
    rng = parse_lines(args.lines)
    chosen = [m for m in mutants if rng is None or rng[0] <= m.line <= rng[1]]
    if args.sample is not None and args.sample < len(chosen):
        picked = random.Random(args.seed).sample(range(len(chosen)), args.sample)
        chosen = [chosen[k] for k in sorted(picked)]
    if args.max is not None:
        chosen = chosen[:args.max]
    return chosen


def collect(files: list[Path], root: Path) -> dict[Path, list[Mutant]]:
    found = {}
    for f in files:
        src = f.read_text(encoding="utf-8")
        rel = str(f.relative_to(root)) if f.is_relative_to(root) else str(f)
        try:
            found[f] = find_mutants(src, rel)
        except LexError as e:
            raise SystemExit(f"mutants: cannot read {rel}: {e}")
    return found


def apply(src: str, m: Mutant) -> str:
    return src[:m.start] + m.replacement + src[m.end:]


def summary_lines(done: list[Mutant], interrupted: bool) -> list[str]:
    count = {k: sum(1 for m in done if m.outcome == k) for k in ("killed", "timeout", "survived", "did-not-compile")}
    lines = [f"tried {len(done)}: killed {count['killed'] + count['timeout']}"
             + (f" ({count['timeout']} by timeout)" if count["timeout"] else "")
             + f", survived {count['survived']}, did not compile {count['did-not-compile']}"
             + (" (interrupted)" if interrupted else "")]
    surv = [m for m in done if m.outcome == "survived"]
    if surv:
        lines.append("survivors:")
        lines += [f"  {m.label()}" for m in surv]
    hangs = [m for m in done if m.outcome == "timeout"]
    if hangs:
        lines.append("hangs (counted as killed):")
        lines += [f"  {m.label()}" for m in hangs]
    return lines


def write_report(path: Path, done: list[Mutant], header: dict, interrupted: bool) -> None:
    if path.suffix == ".md":
        rows = ["# Mutation testing", "", *(f"- {k}: {v}" for k, v in header.items()), ""]
        rows += summary_lines(done, interrupted)[:1] + ["", "| # | where | kind | outcome | original | mutant |",
                                                        "|---|---|---|---|---|---|"]
        for m in done:
            cell = lambda s: "`" + s.replace("|", "\\|").replace("`", "'") + "`"  # noqa: E731
            rows.append(f"| {m.index} | {m.file}:{m.line} | {m.kind} | {m.outcome} | {cell(m.before)} | {cell(m.after)} |")
        path.write_text("\n".join(rows) + "\n")
    else:
        data = dict(header, interrupted=interrupted, mutants=[asdict(m) for m in done])
        for key in ("killed", "timeout", "survived", "did-not-compile"):
            data[key] = sum(1 for m in done if m.outcome == key)
        data["tried"] = len(done)
        path.write_text(json.dumps(data, indent=2) + "\n")


def main(argv: list[str] | None = None) -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0],
                                 epilog="See docs/mutation-testing.md.",
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("files", nargs="+", type=Path, help="C++ sources (or headers) to mutate")
    ap.add_argument("--list", action="store_true", help="print the mutants and stop")
    ap.add_argument("--build-dir", default="build/default", help="ninja build dir (default: build/default)")
    ap.add_argument("--tests", action="append", metavar="NAMES",
                    help="test binaries to run, comma-separated or repeated (default: by source area)")
    ap.add_argument("--ctest", metavar="REGEX", help="run `ctest -R REGEX` instead of test binaries")
    ap.add_argument("--test-cmd", metavar="CMD", help="shell command that tests (from the repository root)")
    ap.add_argument("--build-cmd", metavar="CMD", help="shell command that builds (default: ninja)")
    ap.add_argument("--targets", action="append", metavar="NAMES",
                    help="ninja targets to build (default: the test binaries, or everything)")
    ap.add_argument("--gtest-filter", metavar="PATTERN", help="--gtest_filter for the test binaries")
    ap.add_argument("--timeout", type=float, help="seconds per test run (default: 5x baseline, >= 20)")
    ap.add_argument("--max", type=int, metavar="N", help="try at most N mutants of each file")
    ap.add_argument("--lines", metavar="A-B", help="only mutants starting on lines A to B")
    ap.add_argument("--sample", type=int, metavar="N", help="a random N of each file's mutants (see --seed)")
    ap.add_argument("--seed", type=int, default=1, help="seed for --sample (default 1)")
    ap.add_argument("--jobs", type=int, help="ninja/ctest parallelism (mutants always run one at a time)")
    ap.add_argument("--out", type=Path, metavar="FILE", help="write a report: FILE.md as markdown, else JSON")
    ap.add_argument("-v", "--verbose", action="store_true", help="print build and test output of failures")
    args = ap.parse_args(argv)
    if sum(bool(x) for x in (args.tests, args.ctest, args.test_cmd)) > 1:
        ap.error("--tests, --ctest and --test-cmd exclude one another")

    files = [f.resolve() for f in args.files]
    for f in files:
        if not f.is_file():
            ap.error(f"no such file: {f}")
    top = git(files[0].parent, "rev-parse", "--show-toplevel")
    if top.returncode != 0:
        ap.error(f"{files[0]} is not in a git repository")
    root = Path(top.stdout.strip())
    for f in files:
        if not f.is_relative_to(root):
            ap.error(f"{f} is not under {root}")

    found = collect(files, root)
    chosen = {f: select(ms, args) for f, ms in found.items()}
    if args.list:
        for f, ms in chosen.items():
            print(f"# {f.relative_to(root)}: {len(ms)} of {len(found[f])} mutants")
            for m in ms:
                print(f"{m.file}:{m.line}: #{m.index} [{m.kind}] {m.before} -> {m.after}")
        return 0

    build = Path(args.build_dir)
    build = build if build.is_absolute() else (Path.cwd() / build if (Path.cwd() / build).exists() else root / build)
    runner = Runner(args, root, build, files)
    total = sum(len(ms) for ms in chosen.values())
    print(f"mutants: {total} to try in {len(files)} file(s); {runner.describe}", flush=True)

    originals = {f: f.read_bytes() for f in files}
    clean_before = {f: git(root, "diff", "--quiet", "HEAD", "--", str(f)).returncode == 0 for f in files}
    done: list[Mutant] = []
    interrupted = False
    restore_failed = False
    old_handlers = {s: signal.getsignal(s) for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)}
    signal.signal(signal.SIGTERM, _raise_interrupted)
    signal.signal(signal.SIGHUP, _raise_interrupted)
    header = {"root": str(root), "build_dir": str(build), "tests": runner.describe}
    try:
        ok, out, _ = runner.build_tree()
        if not ok:
            print(out[-4000:])
            print("mutants: the unmodified tree does not build; nothing tried")
            return 2
        status, out, base = runner.run_tests(None)
        if status != "pass":
            print(out[-4000:])
            print("mutants: the tests fail on the unmodified tree; nothing tried")
            return 2
        timeout = args.timeout if args.timeout else max(20.0, 5 * base)
        header["timeout_s"] = round(timeout, 1)
        print(f"mutants: baseline passes in {base:.1f}s; timeout {timeout:.0f}s per mutant", flush=True)
        n = 0
        for f, ms in chosen.items():
            text = originals[f].decode("utf-8")
            for m in ms:
                n += 1
                t0 = time.monotonic()
                try:
                    f.write_text(apply(text, m), encoding="utf-8")
                    ok, out, _ = runner.build_tree()
                    if not ok:
                        m.outcome = "did-not-compile"
                    else:
                        status, out, _ = runner.run_tests(timeout)
                        m.outcome = {"pass": "survived", "fail": "killed", "timeout": "timeout"}[status]
                finally:
                    f.write_bytes(originals[f])
                m.seconds = round(time.monotonic() - t0, 2)
                done.append(m)
                print(f"[{n}/{total}] {m.file}:{m.line} #{m.index} [{m.kind}] {m.outcome} ({m.seconds:.1f}s)",
                      flush=True)
                if args.verbose and m.outcome in ("did-not-compile", "survived"):
                    print(f"    {m.before}\n -> {m.after}")
                    if m.outcome == "did-not-compile":
                        print("\n".join("    " + ln for ln in out.splitlines()[-15:]))
    except (KeyboardInterrupt, Interrupted):
        interrupted = True
        print("\nmutants: interrupted", flush=True)
    finally:
        # Nothing may stop the restore: a second Ctrl-C or a SIGTERM waits until the files are back.
        for s in old_handlers:
            signal.signal(s, signal.SIG_IGN)
        for f, data in originals.items():
            if f.read_bytes() != data:
                f.write_bytes(data)
        for s, h in old_handlers.items():
            signal.signal(s, h)
        for f, data in originals.items():
            if f.read_bytes() != data:
                print(f"mutants: ERROR: {f} could not be restored")
                restore_failed = True
            elif clean_before[f] and git(root, "diff", "--quiet", "HEAD", "--", str(f)).returncode != 0:
                print(f"mutants: ERROR: git diff shows changes in {f}")
                restore_failed = True
    if done:
        print("\n".join(summary_lines(done, interrupted)))
    if args.out:
        write_report(args.out, done, header, interrupted)
        print(f"mutants: report written to {args.out}")
    if restore_failed:
        return 3
    if interrupted:
        print("mutants: the build dir is rebuilt from the restored sources on the next build")
        return 130
    ok, _, _ = runner.build_tree()  # leave the build dir matching the sources
    if not ok:
        print("mutants: warning: rebuilding the restored tree failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
