#!/usr/bin/env bash
# The analysis still finds the classic Win32 faults: clang-tidy with the project's .clang-tidy
# and cppcheck with the project's arguments run over tests/analysis/faults/, compiled as the
# program's sources are, and every line marked "fault[CHECK]:" there must be flagged by that
# very check.
# A weakened configuration (a check dropped, a call taken off a list, a rule broken) fails.
#
#   faults.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 SOURCE_DIR BUILD_DIR" >&2; exit 2; }
ROOT="$(cd "$1" && pwd)"
work="$2/analysis/faults"
rm -rf "$work"
mkdir -p "$work"
faults=("$ROOT"/tests/analysis/faults/*.cpp)
# The program's own compile command, with the faults' file in place of its source.
python3 - "$ROOT" "$2/compile_commands.json" "$work/compile_commands.json" "${faults[@]}" <<'PY'
import json, os, shlex, sys
root, database, out, files = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
template = next((e for e in json.load(open(database))
                 if os.path.realpath(os.path.join(e["directory"], e["file"])).startswith(
                     os.path.join(os.path.realpath(root), "src") + os.sep)), None)
if template is None:
    sys.exit(f"no source of src/ in {database}")
entries = []
for path in files:
    args = shlex.split(template["command"]) if "command" in template else list(template["arguments"])
    source = os.path.realpath(os.path.join(template["directory"], template["file"]))
    args = [path if os.path.realpath(os.path.join(template["directory"], a)) == source else a
            for a in args]
    if "-o" in args:
        args[args.index("-o") + 1] = os.path.join(os.path.dirname(out), "fault.obj")
    entries.append({"directory": template["directory"], "file": path, "arguments": args})
json.dump(entries, open(out, "w"), indent=1)
PY
source "$ROOT/tests/analysis/cppcheck-args.sh"
cppcheck --project="$work/compile_commands.json" "${CPPCHECK_ARGS[@]}" 2>"$work/cppcheck.log" || true
clang-tidy-14 -p "$work" "${faults[@]}" >"$work/clang-tidy.log" 2>&1 || true
python3 - "$ROOT" "$work/cppcheck.log" "$work/clang-tidy.log" "${faults[@]}" <<'PY'
import os, re, sys
root, logs, files = sys.argv[1], sys.argv[2:4], sys.argv[4:]
flagged = {}
for log in logs:
    for line in open(log, errors="replace"):
        m = re.match(r"^(.*\.cpp):(\d+):\d+: (?:warning|error|style): .*\[([\w.-]+)", line)
        if m:
            flagged.setdefault((os.path.realpath(m.group(1)), int(m.group(2))), set()).add(m.group(3))
marked = missed = 0
for path in files:
    for number, text in enumerate(open(path), start=1):
        m = re.search(r"// fault\[([\w.-]+)\]:(.*)", text)
        if not m:
            continue
        marked += 1
        check, what = m.group(1), m.group(2).strip()
        found = flagged.get((os.path.realpath(path), number), set())
        if check not in found:
            missed += 1
            others = f" (flagged only by {', '.join(sorted(found))})" if found else ""
            print(f"NOT FLAGGED by {check}: {os.path.relpath(path, root)}:{number}: {what}{others}",
                  file=sys.stderr)
if marked == 0:
    sys.exit("FAILED: no marked faults found")
if missed:
    sys.exit(f"FAILED: the analysis missed {missed} of the {marked} marked faults")
print(f"faults: all {marked} marked faults are flagged")
PY
