#!/bin/bash
# The administrative template of the keyboard shortcuts: both files well-formed, every string
# and presentation the .admx names defined in the English .adml, each of the five values
# written to the policy key the program reads, and the package writing nothing there.
set -euo pipefail
root=${1:?usage: policy-template.sh SOURCE_DIR}
admx=$root/installer/policy/TaviloStudio.admx
adml=$root/installer/policy/en-US/TaviloStudio.adml
fail() { echo "policy-template: $*" >&2; exit 1; }

xmllint --noout "$admx" "$adml" || fail "not well-formed"
for ref in $(grep -o '\$(\(string\|presentation\)\.[A-Za-z0-9_]*)' "$admx" | sort -u); do
    kind=${ref#\$(}; kind=${kind%%.*}
    id=${ref#*.}; id=${id%)}
    if [ "$kind" = string ]; then
        grep -q "<string id=\"$id\">" "$adml" || fail "string $id is not in the .adml"
    else
        grep -q "<presentation id=\"$id\">" "$adml" || fail "presentation $id is not in the .adml"
    fi
done
# The schema's sequence inside a policy: Group Policy's tools reject a file out of it.
python3 - "$admx" <<'PY' || fail "a policy's elements are out of the schema's order"
import sys, xml.etree.ElementTree as tree
order = ["parentCategory", "seeAlso", "keywords", "supportedOn", "enabledValue",
         "disabledValue", "enabledList", "disabledList", "elements"]
bad = 0
for policy in tree.parse(sys.argv[1]).getroot().iter():
    if not policy.tag.endswith("}policy"):
        continue
    names = [child.tag.split("}")[1] for child in policy]
    places = [order.index(n) if n in order else -1 for n in names]
    if -1 in places or places != sorted(places):
        print(policy.get("name"), names, file=sys.stderr)
        bad = 1
sys.exit(bad)
PY
key=$(grep -o 'kPolicyKeyPath\[\] = L"[^"]*"' "$root/src/engine/Hotkeys.h" | sed 's/.*L"//; s/"$//; s/\\\\/\\/g')
[ "$key" = 'Software\Policies\Pirwen\Tavilo' ] || fail "the program reads '$key'"
for name in HotkeyPanel HotkeyMode0 HotkeyMode1 HotkeyMode2 HotkeyMode3; do
    [ "$(grep -c "valueName=\"$name\"" "$admx")" = 2 ] || fail "$name: not one element and one disabled value"
    grep -q "<policy name=\"$name\" class=\"Machine\"[^>]*key=\"Software\\\\Policies\\\\Pirwen\\\\Tavilo\"" "$admx" ||
        fail "$name: not a machine policy under the program's key"
done
if grep -qi 'Policies' "$root/installer/TaviloStudio.wxs"; then
    fail "the package writes into the policy key"
fi
echo "policy-template: ok"
