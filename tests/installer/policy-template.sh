#!/bin/bash
# The administrative template of the keyboard shortcuts and the automatic mode: both files
# well-formed and valid against the schema of the ADMX/ADML subset they use (policy-schema.xsd,
# which must reject a policy's children out of order, an element it does not know, a misspelt
# list attribute and a list box without its element), every string and presentation the .admx
# names defined in the English .adml, each of the five shortcut policies owning its value
# through its element alone and holding it off through "<name>Off", AutoSwitch writing 1 and 0
# as its own value, Apps a list of value names and data the administrator types under the Apps
# subkey (the names the program reads, under the keys it reads), and the package writing
# nothing there.
set -euo pipefail
root=${1:?usage: policy-template.sh SOURCE_DIR}
admx=$root/installer/policy/TaviloStudio.admx
adml=$root/installer/policy/en-US/TaviloStudio.adml
schema=$root/tests/installer/policy-schema.xsd
fail() { echo "policy-template: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

xmllint --noout "$admx" "$adml" || fail "not well-formed"
xmllint --noout --schema "$schema" "$admx" "$adml" 2>"$scratch/valid.log" ||
    { cat "$scratch/valid.log" >&2; fail "not valid against the schema"; }
[ "$(xmllint --xpath 'name(/*)' "$admx")" = policyDefinitions ] ||
    fail "the .admx is no policyDefinitions"
[ "$(xmllint --xpath 'name(/*)' "$adml")" = policyDefinitionResources ] ||
    fail "the .adml is no policyDefinitionResources"

# The schema itself: the template with a policy's disabledList after its elements, and with
# an element the schema does not know (in the .admx and in the .adml), with a list's attribute
# misspelt, and with a list box that names no element, must each fail.
python3 - "$admx" "$adml" "$scratch" <<'PY' || fail "could not write the variants to reject"
import re, sys
admx, adml, out = sys.argv[1:4]
a = open(admx, encoding="utf-8").read()
l = open(adml, encoding="utf-8").read()
first = a.index("<disabledList>")
end = a.index("</disabledList>", first) + len("</disabledList>")
rest = a[:first] + a[end:]
after = rest.index("</elements>", first) + len("</elements>")
variants = {
    "disabled-after-elements.admx": rest[:after] + a[first:end] + rest[after:],
    "unknown-element.admx": a.replace("<supportedOn ref=", "<keyword>x</keyword><supportedOn ref=", 1),
    "unknown-element.adml": l.replace("<stringTable>", "<stringTable><note>x</note>", 1),
    "misspelt-list-attribute.admx": a.replace(" explicitValue=", " explicitValues=", 1),
    "list-box-without-element.adml": re.sub(r'<listBox refId="[^"]*"', "<listBox", l, count=1),
}
for name, text in variants.items():
    if text in (a, l):
        sys.exit(f"{name}: the template no longer has what this variant changes")
    open(f"{out}/{name}", "w", encoding="utf-8").write(text)
PY
for variant in "$scratch"/disabled-after-elements.admx "$scratch"/unknown-element.admx \
    "$scratch"/unknown-element.adml "$scratch"/misspelt-list-attribute.admx \
    "$scratch"/list-box-without-element.adml; do
    if xmllint --noout --schema "$schema" "$variant" 2>/dev/null; then
        fail "the schema accepts $(basename "$variant")"
    fi
done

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
# What each shortcut's state writes: the element alone owns <name>; Enabled deletes <name>Off, Disabled
# sets it to 1. (The editor deletes a disabled policy's element values, so a Disabled that
# wrote <name> could end as a delete, read as Not configured.)
python3 - "$admx" <<'PY' || fail "a policy does not write what the program reads"
import sys, xml.etree.ElementTree as tree
ns = {"p": "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"}
bad = 0
for policy in tree.parse(sys.argv[1]).getroot().iterfind(".//p:policy", ns):
    name = policy.get("name")
    if not name.startswith("Hotkey"):
        continue
    def writes(path):
        return [(item.get("valueName"),
                 [(value.tag.split("}")[1], value.get("value")) for value in item.find("p:value", ns)])
                for item in policy.iterfind(path, ns)]
    found = ([element.get("valueName") for element in policy.iterfind("p:elements/*", ns)],
             writes("p:enabledList/p:item"), writes("p:disabledList/p:item"))
    wanted = ([name], [(name + "Off", [("delete", None)])], [(name + "Off", [("decimal", "1")])])
    if found != wanted:
        print(name, "writes", found, file=sys.stderr)
        bad = 1
sys.exit(bad)
PY
# The automatic mode's two policies, with the names the program reads written here: AutoSwitch
# is the policy's own REG_DWORD under the program's key, Enabled 1 and Disabled 0 (Not
# configured deletes it); Apps owns nothing but one list under the Apps subkey whose value
# names the administrator types (explicitValue; a valuePrefix would number them instead) and
# which replaces the subkey's values (additive false), shown as a list box in the .adml.
python3 - "$admx" "$adml" <<'PY' || fail "the automatic mode's policies do not write what the program reads"
import sys, xml.etree.ElementTree as tree
ns = {"p": "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"}
program_key = "Software\\Policies\\Pirwen\\Tavilo"
apps_key = program_key + "\\Apps"
policies = {p.get("name"): p for p in tree.parse(sys.argv[1]).getroot().iterfind(".//p:policy", ns)}
presentations = {p.get("id"): p
                 for p in tree.parse(sys.argv[2]).getroot().iterfind(".//p:presentation", ns)}
bad = []
def children(policy):
    return [child.tag.split("}")[1] for child in policy]
def numbers(policy, path):
    return [d.get("value") for d in policy.findall(path + "/p:decimal", ns)]

switch = policies.get("AutoSwitch")
if switch is None:
    bad.append("no policy AutoSwitch")
else:
    where = (switch.get("class"), switch.get("key"), switch.get("valueName"))
    if where != ("Machine", program_key, "AutoSwitch"):
        bad.append(f"AutoSwitch: class, key and value {where}")
    if numbers(switch, "p:enabledValue") != ["1"] or numbers(switch, "p:disabledValue") != ["0"]:
        bad.append(f"AutoSwitch: enabled {numbers(switch, 'p:enabledValue')}, "
                   f"disabled {numbers(switch, 'p:disabledValue')}")
    if set(children(switch)) - {"parentCategory", "supportedOn", "enabledValue", "disabledValue"}:
        bad.append(f"AutoSwitch writes more: {children(switch)}")

apps = policies.get("Apps")
if apps is None:
    bad.append("no policy Apps")
else:
    if apps.get("class") != "Machine" or apps.get("valueName") is not None:
        bad.append(f"Apps: class {apps.get('class')}, valueName {apps.get('valueName')}")
    if set(children(apps)) - {"parentCategory", "supportedOn", "elements"}:
        bad.append(f"Apps writes more than its list: {children(apps)}")
    holder = apps.find("p:elements", ns)
    elements = list(holder) if holder is not None else []
    if len(elements) != 1 or elements[0].tag.split("}")[1] != "list":
        bad.append(f"Apps: elements {[e.tag for e in elements]}, not one list")
    else:
        element = elements[0]
        if (element.get("key") or apps.get("key")) != apps_key:
            bad.append(f"Apps: the list writes under {element.get('key') or apps.get('key')}")
        if element.get("explicitValue") not in ("true", "1"):
            bad.append("Apps: the value names are not the administrator's (explicitValue)")
        if element.get("valuePrefix") is not None:
            bad.append("Apps: the value names are numbered (valuePrefix)")
        if element.get("additive") not in (None, "false", "0"):
            bad.append("Apps: the list adds to the subkey instead of replacing it (additive)")
        if element.get("expandable") not in (None, "false", "0"):
            bad.append("Apps: the list writes REG_EXPAND_SZ (expandable)")
        reference = apps.get("presentation") or ""
        presentation = presentations.get(reference[len("$(presentation."):-1])
        boxes = [] if presentation is None else presentation.findall("p:listBox", ns)
        if [box.get("refId") for box in boxes] != [element.get("id")]:
            bad.append("Apps: its presentation has no list box for the list")
for line in bad:
    print(line, file=sys.stderr)
sys.exit(1 if bad else 0)
PY
grep -qF 'kPolicyAppsKeyPath[] = L"Software\\Policies\\Pirwen\\Tavilo\\Apps";' "$root/src/automode/Rules.h" ||
    fail "the program does not read its rules under Software\\Policies\\Pirwen\\Tavilo\\Apps"
grep -qF 'kAutoSwitch[] = L"AutoSwitch";' "$root/src/automode/Rules.h" ||
    fail "the program does not read AutoSwitch"
grep -qF 'ReadDword(HKEY_LOCAL_MACHINE, settings::kPolicyKeyPath, kAutoSwitch)' "$root/src/automode/Rules.cpp" ||
    fail "the program does not read AutoSwitch under the policy key"
key=$(grep -o 'kPolicyKeyPath\[\] = L"[^"]*"' "$root/src/engine/Hotkeys.h" | sed 's/.*L"//; s/"$//; s/\\\\/\\/g')
[ "$key" = 'Software\Policies\Pirwen\Tavilo' ] || fail "the program reads '$key'"
for name in HotkeyPanel HotkeyMode0 HotkeyMode1 HotkeyMode2 HotkeyMode3; do
    [ "$(grep -c "valueName=\"$name\"" "$admx")" = 1 ] || fail "$name: not the element's alone"
    [ "$(grep -c "valueName=\"${name}Off\"" "$admx")" = 2 ] ||
        fail "${name}Off: not one enabled and one disabled value"
    grep -q "L\"${name}Off\"" "$root/src/engine/Hotkeys.cpp" || fail "the program does not read ${name}Off"
    grep -q "<policy name=\"$name\" class=\"Machine\"[^>]*key=\"Software\\\\Policies\\\\Pirwen\\\\Tavilo\"" "$admx" ||
        fail "$name: not a machine policy under the program's key"
    # No item names another key: every value lands under the program's.
    if grep -o "<item key=\"[^\"]*\" valueName=\"${name}[^\"]*\"" "$admx" | grep -qv 'key="Software\\Policies\\Pirwen\\Tavilo"'; then
        fail "$name: a list item writes under another key"
    fi
done
if grep -qi 'Policies' "$root/installer/TaviloStudio.wxs"; then
    fail "the package writes into the policy key"
fi
echo "policy-template: ok"
