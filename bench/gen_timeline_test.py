#!/usr/bin/env python3
"""Checks of the benchmark timeline generator: the records of every kind carry the members the
commands read, the kinds are linked as the commands expect (sessions, process trees, script
block parts, boot sectors), the CSV form is one record per line in the verbose columns, and the
output is deterministic.

usage: /usr/bin/python3 bench/gen_timeline_test.py
"""
import csv
import io
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_timeline  # noqa: E402

SIZE = 4 * 1024 * 1024


def generate(fmt, seed=1, size=SIZE):
    out = io.BytesIO()
    gen_timeline.write_timeline(out, size, fmt, seed)
    return out.getvalue()


JSONL = generate("jsonl")
RECORDS = [json.loads(line) for line in JSONL.decode().splitlines()]

# Members read on every line by some command.
EVERY_RECORD = ["Timestamp", "RuleTitle", "Level", "Computer", "Channel", "EventID", "RuleAuthor", "Details",
                "ExtraFieldInfo", "MitreTags"]

# For each kind: how it is recognised, and the Details and ExtraFieldInfo members its commands read.
KINDS = [
    ("successful logon", lambda r: r["RuleTitle"] in gen_timeline.LOGON_TITLES,
     ["Type", "TgtUser", "SrcComp", "SrcIP", "LID", "LogonProcessName"],
     ["AuthenticationPackageName", "ImpersonationLevel", "LogonGuid", "ElevatedToken", "TargetUserSid",
      "TargetDomainName", "TargetLinkedLogonId"]),
    ("failed logon", lambda r: r["RuleTitle"] in gen_timeline.FAIL_TITLES,
     ["Type", "TgtUser", "SrcComp", "SrcIP", "AuthPkg", "Proc"], ["SubStatus", "TargetUserSid", "TargetDomainName"]),
    ("logoff", lambda r: r["RuleTitle"] == "Logoff", ["User", "LID"], []),
    ("user-initiated logoff", lambda r: r["RuleTitle"] == "Logoff (User Initiated)", ["User", "LID"], []),
    ("explicit logon", lambda r: r["RuleTitle"].startswith("Explicit Logon"),
     ["TgtUser", "TgtSvr", "SrcUser", "SrcIP", "LID", "Proc"], ["LogonGuid"]),
    ("admin logon", lambda r: r["RuleTitle"] == "Admin Logon", ["TgtUser", "LID"], []),
    ("Security 4688", lambda r: (r["Channel"], r["EventID"]) == ("Sec", 4688),
     ["Cmdline", "Proc", "PID", "User", "LID"], []),
    ("Sysmon 1", lambda r: (r["Channel"], r["EventID"]) == ("Sysmon", 1),
     ["Cmdline", "Proc", "PID", "User", "LID", "LGUID", "PGUID", "ParentCmdline", "ParentPID", "ParentPGUID",
      "Description", "Product", "Company", "Hashes"], ["ParentImage"]),
    ("Sysmon 22", lambda r: (r["Channel"], r["EventID"]) == ("Sysmon", 22), ["Query"], []),
    ("Sysmon 3", lambda r: (r["Channel"], r["EventID"]) == ("Sysmon", 3), ["SrcIP", "TgtIP"], []),
    ("PowerShell 4104", lambda r: r["EventID"] == 4104, ["ScriptBlock"],
     ["ScriptBlockId", "MessageNumber", "MessageTotal", "Path"]),
    ("partition 1006", lambda r: (r["Channel"], r["EventID"]) == ("MS-Win-Partition/Diagnostic", 1006),
     ["Manufacturer", "Model", "Revision", "SerialNumber"], ["PartitionStyle", "Vbr0", "Vbr1", "Vbr2", "Vbr3"]),
]

# The scanner's verbose CSV profile: the rule title second, then the computer.
VERBOSE_CSV_COLUMNS = ["Timestamp", "RuleTitle", "Level", "Computer", "Channel", "EventID", "MitreTactics",
                       "MitreTags", "OtherTags", "RecordID", "Details", "ExtraFieldInfo", "RuleFile", "RuleID",
                       "EvtxFile"]

# Boot-sector layouts as the partition diagnostic reads them: OEM identifier at characters
# 6 to 17, serial number characters, least significant byte first.
LAYOUTS = {"4D53444F5335": ("FAT32", 134), "455846415420": ("exFAT", 200), "4E5446532020": ("NTFS", 144)}


def of_kind(name):
    test = next(k[1] for k in KINDS if k[0] == name)
    return [r for r in RECORDS if test(r)]


def volume_serial(dump):
    layout, at = LAYOUTS.get(dump[6:18], (None, 0))
    if layout is None or len(dump) < at + 8:
        return None, None
    serial = dump[at:at + 8]
    return layout, "".join(serial[i:i + 2] for i in (6, 4, 2, 0))


class RecordKinds(unittest.TestCase):
    def test_every_line_is_one_framed_object_with_the_common_members(self):
        for line, record in zip(JSONL.decode().splitlines(), RECORDS):
            self.assertTrue(line.startswith("{ ") and line.endswith(" }"), line[:80])
            self.assertEqual([k for k in gen_timeline.TOP_ORDER if k in record], list(record))
            for key in EVERY_RECORD:
                self.assertIn(key, record)
            self.assertIsInstance(record["EventID"], int)
            self.assertIsInstance(record["Details"], dict)
            self.assertIsInstance(record["ExtraFieldInfo"], dict)

    def test_every_kind_is_present_with_the_members_its_commands_read(self):
        for name, _, details, extra in KINDS:
            with self.subTest(kind=name):
                records = of_kind(name)
                self.assertGreater(len(records), 0)
                for record in records:
                    self.assertEqual([m for m in details if m not in record["Details"]], [])
                    self.assertEqual([m for m in extra if m not in record["ExtraFieldInfo"]], [])

    def test_tags_and_levels(self):
        self.assertTrue(any(r["MitreTags"] for r in RECORDS))
        self.assertTrue({r["Level"] for r in RECORDS} <= set(gen_timeline.LEVELS))
        high = [r for r in of_kind("Sysmon 1") if r["Level"] in ("high", "crit")]
        self.assertGreater(len(high), 0)

    def test_hashes_are_known_names_with_hex_values(self):
        lengths = {"MD5": 32, "SHA1": 40, "SHA256": 64, "IMPHASH": 32}
        seen = set()
        for record in of_kind("Sysmon 1"):
            for piece in record["Details"]["Hashes"].split(","):
                name, value = piece.split("=")
                self.assertEqual(len(value), lengths[name])
                int(value, 16)
                seen.add(name)
        self.assertEqual(seen, set(lengths))

    def test_security_process_ids_come_as_hex_text_and_as_numbers(self):
        pids = [r["Details"]["PID"] for r in of_kind("Security 4688")]
        self.assertTrue(any(isinstance(p, int) for p in pids))
        self.assertTrue(any(isinstance(p, str) and p.startswith("0x") for p in pids))


class Links(unittest.TestCase):
    def test_logoffs_and_admin_logons_share_sessions_with_logons(self):
        logons = {(r["Details"]["LID"], r["Computer"], r["Details"]["TgtUser"]) for r in of_kind("successful logon")}
        logoffs = [(r["Details"]["LID"], r["Computer"], r["Details"]["User"]) for r in of_kind("logoff")]
        admins = [(r["Details"]["LID"], r["Computer"], r["Details"]["TgtUser"]) for r in of_kind("admin logon")]
        self.assertGreater(sum(key in logons for key in logoffs), len(logoffs) // 2)
        self.assertGreater(sum(key in logons for key in admins), len(admins) // 2)

    def test_sysmon_process_creations_form_deep_trees(self):
        depth = {}
        for record in of_kind("Sysmon 1"):
            details = record["Details"]
            depth[details["PGUID"]] = depth.get(details["ParentPGUID"], 0) + 1
        self.assertGreaterEqual(max(depth.values()), 5)
        parents = {r["Details"]["ParentPGUID"] for r in of_kind("Sysmon 1")}
        exec_titles = {"Proc Exec", "Proc Exec (Sysmon Alert)"}
        self.assertTrue(any(r["Details"]["PGUID"] in parents and r["RuleTitle"] in exec_titles
                            for r in of_kind("Sysmon 1")))

    def test_script_block_parts_come_in_order_and_interleave(self):
        parts = {}
        order = []
        for record in of_kind("PowerShell 4104"):
            extra = record["ExtraFieldInfo"]
            parts.setdefault(extra["ScriptBlockId"], []).append((extra["MessageNumber"], extra["MessageTotal"]))
            order.append(extra["ScriptBlockId"])
        for block, numbers in parts.items():
            total = numbers[0][1]
            self.assertEqual(numbers, [(n, total) for n in range(1, len(numbers) + 1)], block)
        finished = [b for b, numbers in parts.items() if len(numbers) == numbers[0][1]]
        self.assertGreater(len(finished), len(parts) - 4)  # only the last few are left open
        self.assertTrue(any(n[0][1] > 1 for n in parts.values()))
        spans = {b: (order.index(b), len(order) - 1 - order[::-1].index(b)) for b in parts}
        self.assertTrue(any(first < i < last and order[i] != block
                            for block, (first, last) in spans.items() for i in range(first, last)),
                        "no two blocks interleave")

    def test_boot_sectors_of_mbr_disks_decode_to_their_serials(self):
        layouts = set()
        for record in of_kind("partition 1006"):
            extra = record["ExtraFieldInfo"]
            dumps = [extra["Vbr%d" % i] for i in range(4)]
            self.assertTrue(dumps[0])
            for dump in filter(None, dumps):
                self.assertEqual((len(dump), dump[-4:], dump), (1024, "55AA", dump.upper()))
                layout, serial = volume_serial(dump)
                self.assertIsNotNone(layout, dump[:40])
                self.assertRegex(serial, "^[0-9A-F]{8}$")
                layouts.add(layout)
        self.assertEqual(layouts, {"FAT32", "exFAT", "NTFS"})
        self.assertEqual({r["ExtraFieldInfo"]["PartitionStyle"] for r in of_kind("partition 1006")}, {0, 1})

    def test_boot_sector_serials_sit_where_each_layout_keeps_them(self):
        serial = bytes([0x0D, 0x0C, 0x0B, 0x0A])
        for layout in ("FAT32", "exFAT", "NTFS"):
            with self.subTest(layout=layout):
                self.assertEqual(volume_serial(gen_timeline.boot_sector(layout, serial)), (layout, "0A0B0C0D"))


class CsvForm(unittest.TestCase):
    def test_one_record_per_line_in_the_verbose_columns(self):
        text = generate("csv").decode()
        lines = text.split("\n")
        self.assertEqual(lines.pop(), "")
        self.assertNotIn("\r", text)
        rows = [next(csv.reader([line])) for line in lines]
        self.assertEqual(rows[0], VERBOSE_CSV_COLUMNS)
        for row in rows[1:]:
            self.assertEqual(len(row), len(VERBOSE_CSV_COLUMNS), row[:4])
        columns = {name: i for i, name in enumerate(rows[0])}
        # The same seed gives the same records in both forms.
        for row, record in zip(rows[1:], RECORDS):
            for name in ("Timestamp", "RuleTitle", "Computer", "RuleFile", "EvtxFile"):
                self.assertEqual(row[columns[name]], record[name])
        self.assertTrue(all(row[columns["EvtxFile"]].endswith(".evtx") for row in rows[1:]))
        self.assertTrue(all(row[columns["RuleFile"]].endswith(".yml") for row in rows[1:]))

    def test_values_keep_their_text_with_line_breaks_escaped(self):
        text = generate("csv", size=64 * 1024).decode()
        self.assertIn("PrivilegeList: SeSecurityPrivilege\\r\\n\\t\\t\\tSeBackupPrivilege", text)


class Determinism(unittest.TestCase):
    def test_same_seed_same_bytes_other_seed_other_bytes(self):
        self.assertEqual(generate("jsonl"), JSONL)
        self.assertNotEqual(generate("jsonl", seed=2), JSONL)

    def test_size_is_reached_in_whole_records(self):
        for fmt in ("jsonl", "csv"):
            with self.subTest(format=fmt):
                data = generate(fmt, size=100_000)
                last = data.rstrip(b"\n").rsplit(b"\n", 1)[1]
                self.assertTrue(100_000 <= len(data) < 100_000 + len(last) + 1)
                self.assertTrue(data.endswith(b"\n"))


if __name__ == "__main__":
    unittest.main()
