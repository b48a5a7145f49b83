#!/usr/bin/env python3
"""Every kind of trace line the code can write is in the table of
docs/platform.md, and the table names no kind the code never writes.

    scripts/check-trace-docs.py

A kind is the first word of a line: the head given to trace_line,
trace_text or trace_palette, or the head a call formats for trace_text
(x_printf's "printf X Y PAGE COLOR"). Lists each mismatch on standard
error; status 1 when there is one.
"""

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
DOC = ROOT / "docs" / "platform.md"

# A call's first argument as a string literal, however the call is wrapped.
CALL = re.compile(r'\btrace_(?:line|text|palette)\(\s*"([a-z_]+)')
# A head formatted into a buffer named head, then handed to trace_text.
FORMATTED_HEAD = re.compile(r'\bsnprintf\(\s*head\b[^"]*"([a-z_]+)')
# A row of the table: | `KIND ...` | ... (a row may name two kinds: `a C` / `b C`).
ROW = re.compile(r"^\| `([a-z_]+)[^`]*`(?: / `([a-z_]+)[^`]*`)? \|")


def written_kinds():
    kinds = {}
    for path in sorted((ROOT / "src").rglob("*.cpp")):
        text = path.read_text(encoding="utf-8")
        for pattern in (CALL, FORMATTED_HEAD):
            for match in pattern.finditer(text):
                line = text.count("\n", 0, match.start()) + 1
                kinds.setdefault(match.group(1), f"{path.relative_to(ROOT)}:{line}")
    return kinds


def documented_kinds():
    section = DOC.read_text(encoding="utf-8").split("## Reading a trace", 1)
    if len(section) != 2:
        return None
    body = section[1].split("\n## ", 1)[0]
    kinds = set()
    for line in body.splitlines():
        match = ROW.match(line)
        if match:
            kinds.update(k for k in match.groups() if k)
    return kinds


def main():
    written = written_kinds()
    documented = documented_kinds()
    if documented is None:
        print(f"check-trace-docs: {DOC.relative_to(ROOT)} has no section '## Reading a trace'",
              file=sys.stderr)
        return 1
    status = 0
    for kind, where in sorted(written.items()):
        if kind not in documented:
            print(f"check-trace-docs: '{kind}' ({where}) is not in the trace table of "
                  f"{DOC.relative_to(ROOT)}", file=sys.stderr)
            status = 1
    for kind in sorted(documented - written.keys()):
        print(f"check-trace-docs: the trace table of {DOC.relative_to(ROOT)} lists '{kind}', "
              f"which no code writes", file=sys.stderr)
        status = 1
    if not written:
        print("check-trace-docs: no trace line found in src/", file=sys.stderr)
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
