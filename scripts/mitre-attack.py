#!/usr/bin/env python3
"""Derives mitre-attack.json, the tag lookup data of ttp-summary, from an ATT&CK Enterprise STIX bundle.

Usage: mitre-attack.py BUNDLE [OUTPUT]

BUNDLE is the enterprise-attack.json bundle that MITRE publishes (STIX 2.0 or 2.1), or a subset of it
holding the matrix, the tactics, the techniques and their subtechnique-of and revoked-by
relationships. OUTPUT defaults to standard output. Only the Python standard library is used.

Every technique and sub-technique that is neither revoked nor deprecated gets an entry keyed by its
ATT&CK ID ("T1059.001"), the form in which the scanner writes MitreTags:

    "T1059.001": {"Tactic": "Execution", "Technique": "Command and Scripting Interpreter",
                  "Sub-Technique": "PowerShell"}

- Tactic: the technique's tactic; of several, the first in the order of the matrix.
- Technique: the technique's name; for a sub-technique, the name of its parent technique.
- Sub-Technique: the sub-technique's name, empty for a technique.

A revoked ID that is not in use again gets the entry of the technique that replaced it (following
revoked-by to a technique in use), so timelines written with older rules still resolve. Deprecated
IDs get no entry. The entries are written in ID order, indented by two blanks, in UTF-8.
"""

import json
import sys

KILL_CHAIN = "mitre-attack"
# The tactics that ttp-summary knows and orders; an entry naming another one stops the record.
KNOWN_TACTICS = ["Reconnaissance", "Resource Development", "Initial Access", "Execution", "Persistence",
                 "Privilege Escalation", "Defense Evasion", "Credential Access", "Discovery", "Lateral Movement",
                 "Collection", "Exfiltration", "Command and Control", "Impact"]


def attack_id(obj):
    for ref in obj.get("external_references", []):
        if ref.get("source_name") == KILL_CHAIN and ref.get("external_id"):
            return ref["external_id"]
    return None


def in_use(obj):
    return not obj.get("revoked", False) and not obj.get("x_mitre_deprecated", False)


def tactic_order(objects):
    """Tactic short name -> (place in the matrix, tactic name)."""
    tactics = {o["id"]: o for o in objects if o.get("type") == "x-mitre-tactic" and in_use(o)}
    matrices = [o for o in objects if o.get("type") == "x-mitre-matrix" and in_use(o)]
    if not matrices:
        sys.exit("mitre-attack.py: the bundle holds no ATT&CK matrix")
    order = {}
    for matrix in matrices:
        for ref in matrix.get("tactic_refs", []):
            tactic = tactics.get(ref)
            if tactic is not None and tactic.get("x_mitre_shortname") not in order:
                order[tactic.get("x_mitre_shortname")] = (len(order), tactic["name"])
                if tactic["name"] not in KNOWN_TACTICS:
                    print("mitre-attack.py: ttp-summary does not know the tactic %r: a tag of one of its "
                          "techniques ends the summary of the record that carries it" % tactic["name"],
                          file=sys.stderr)
    return order


def first_tactic(technique, order):
    places = [order[p["phase_name"]] for p in technique.get("kill_chain_phases", [])
              if p.get("kill_chain_name") == KILL_CHAIN and p.get("phase_name") in order]
    return min(places)[1] if places else None


def derive(bundle):
    objects = bundle.get("objects", [])
    order = tactic_order(objects)
    techniques = {o["id"]: o for o in objects if o.get("type") == "attack-pattern" and attack_id(o)}
    parent = {}
    replaced_by = {}
    for rel in objects:
        if rel.get("type") != "relationship" or not in_use(rel):
            continue
        if rel.get("relationship_type") == "subtechnique-of":
            parent[rel["source_ref"]] = rel["target_ref"]
        elif rel.get("relationship_type") == "revoked-by":
            replaced_by[rel["source_ref"]] = rel["target_ref"]
    # Techniques (not sub-techniques) by ID, those in use first.
    by_attack_id = {}
    for t in sorted(techniques.values(), key=lambda t: not in_use(t)):
        if not t.get("x_mitre_is_subtechnique", False):
            by_attack_id.setdefault(attack_id(t), t)

    def entry(technique):
        tactic = first_tactic(technique, order)
        if tactic is None:
            print("mitre-attack.py: %s has no tactic of the matrix, left out" % attack_id(technique),
                  file=sys.stderr)
            return None
        if not technique.get("x_mitre_is_subtechnique", False):
            return {"Tactic": tactic, "Technique": technique["name"], "Sub-Technique": ""}
        # The parent through its relationship, else through the ID before the full stop.
        up = techniques.get(parent.get(technique["id"])) or by_attack_id.get(attack_id(technique).split(".")[0])
        if up is None:
            print("mitre-attack.py: %s has no parent technique, left out" % attack_id(technique), file=sys.stderr)
            return None
        return {"Tactic": tactic, "Technique": up["name"], "Sub-Technique": technique["name"]}

    entries = {}
    for t in techniques.values():
        if in_use(t):
            e = entry(t)
            if e is not None:
                entries[attack_id(t)] = e
    for t in techniques.values():
        if not t.get("revoked", False) or attack_id(t) in entries:
            continue
        seen = set()
        current = t
        while current is not None and not in_use(current) and current["id"] not in seen:
            seen.add(current["id"])
            current = techniques.get(replaced_by.get(current["id"]))
        if current is not None and in_use(current) and attack_id(current) in entries:
            entries[attack_id(t)] = entries[attack_id(current)]
    return {key: entries[key] for key in sorted(entries)}


def main(argv):
    usage = __doc__.split("\n\n")[1]
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return
    if len(argv) not in (2, 3):
        print(usage, file=sys.stderr)
        sys.exit(2)
    with open(argv[1], encoding="utf-8") as f:
        lookup = derive(json.load(f))
    text = json.dumps(lookup, indent=2, ensure_ascii=False) + "\n"
    if len(argv) == 3:
        with open(argv[2], "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main(sys.argv)
