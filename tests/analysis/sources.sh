#!/usr/bin/env bash
# Writes OUT_DIR/compile_commands.json: the entries of BUILD_DIR's compilation database for
# the program's and the control client's sources (src/, tools/), which the analysers read.
# Fails when there are none: an analysis of nothing would pass.
#
#   sources.sh SOURCE_DIR BUILD_DIR OUT_DIR
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 SOURCE_DIR BUILD_DIR OUT_DIR" >&2; exit 2; }
mkdir -p "$3"
python3 - "$1" "$2/compile_commands.json" "$3/compile_commands.json" <<'PY'
import json, os, sys
root, database, out = os.path.realpath(sys.argv[1]), sys.argv[2], sys.argv[3]
ours = tuple(os.path.join(root, folder) + os.sep for folder in ("src", "tools"))
entries = [e for e in json.load(open(database))
           if os.path.realpath(os.path.join(e["directory"], e["file"])).startswith(ours)]
if not entries:
    sys.exit(f"no sources of src/ or tools/ in {database}")
json.dump(entries, open(out, "w"), indent=1)
print(f"{len(entries)} sources")
PY
