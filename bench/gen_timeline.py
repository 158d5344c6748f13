#!/usr/bin/env python3
"""Write a synthetic detection timeline of about N MiB for the benchmarks.

usage: gen_timeline.py --size-mb N [--format jsonl|csv] [--seed S] > timeline

The records take the scanner's verbose profile: JSONL with one object per line in the
"{ " ... " }" framing, or CSV with the verbose columns; timestamps in the default
"YYYY-MM-DD HH:MM:SS.fff +00:00" form. Every record carries the top-level members that the
commands read on every line (Timestamp, RuleTitle, Level, Computer, Channel, EventID,
RuleAuthor, Details, ExtraFieldInfo, MitreTags), and each kind carries every member its
commands read:

- logons (4624), logoffs (4634, 4647) and admin logons (4672) that share logon IDs, an
  admin logon right after every privileged logon, failed (4625) and explicit (4648) logons;
- Security 4688 and Sysmon 1 process creations; the Sysmon ones form parent/child trees per
  computer and carry the image's description, product, company and hashes;
- Sysmon 22 DNS queries (workstation names, local and reverse-lookup names, addresses and
  random sub-domains among them) and Sysmon 3 connections with SrcIP and TgtIP;
- PowerShell 4104 script blocks in one or more parts, a few blocks open at a time;
- partition-diagnostic 1006 events of a pool of disks, whose boot sectors (FAT32, exFAT,
  NTFS; MBR and GPT disks) hold serial numbers at the places the file systems keep them;
- ATT&CK tags on some records, and unrelated events.

In the CSV form, line breaks and tabs inside values are written as the escapes \\r, \\n and
\\t, so that every record is one line (the non-multiline form the CSV commands read).

The same seed, size and format give the same bytes; the JSONL and CSV forms of one seed hold
the same records.
"""
import argparse
import json
import random
import sys
from datetime import datetime, timedelta

LOGON_TITLES = [
    "Logon (System) - Bootup", "Logon (Interactive) *Creds in memory*", "Logon (Network)",
    "Logon (Batch)", "Logon (Service)", "Logon (Unlock)", "Logon (NetworkCleartext)",
    "Logon (NewCredentials) *Creds in memory*", "Logon (RemoteInteractive (RDP)) *Creds in memory*",
    "Logon (CachedInteractive) *Creds in memory*", "Logon (CachedRemoteInteractive) *Creds in memory*",
    "Logon (CachedUnlock) *Creds in memory*",
]
# The logon type that goes with each title above.
LOGON_TYPES = ["0 - SYSTEM", "2 - INTERACTIVE", "3 - NETWORK", "4 - BATCH", "5 - SERVICE", "7 - UNLOCK",
               "8 - NETWORK CLEARTEXT", "9 - NEW CREDENTIALS", "10 - REMOTE INTERACTIVE",
               "11 - CACHED INTERACTIVE", "12 - CACHED REMOTE INTERACTIVE", "13 - CACHED UNLOCK"]
FAIL_TITLES = ["Logon Failure (User Does Not Exist)", "Logon Failure (Unknown Reason)",
               "Logon Failure (Wrong Password)"]
SUBSTATUS = ["0xc0000064", "0xc000006a", "0xc0000072", "0xc0000234", ""]
IMPERSONATION = ["%%1832", "%%1833", "%%1840", "%%1841"]
ELEVATED = ["%%1842", "%%1843"]
LEVELS = ["info", "low", "med", "high", "crit"]
TECHNIQUES = ["T1059.001", "T1059.003", "T1053.005", "T1543.003", "T1021.002", "T1003.001", "T1550.002",
              "T1070.001", "T1087.001", "T1033", "T1047", "T1105", "T1218.011", "T1569.002", "T1112",
              "T1562.001", "T1136.001", "T1098", "T1078", "T1110.001", "S0002", "G0016"]
TACTICS = ["Exec", "Persis", "PrivEsc", "Evas", "CredAccess", "Disc", "LatMov", "Collect", "C2", "Exfil"]
# Images: path, description, product, company. The droppers at the end get a new hash on
# every run; the system images keep a few builds each, as on a real estate.
IMAGES = [
    ("C:\\Windows\\System32\\cmd.exe", "Windows Command Processor", "Microsoft® Windows® Operating System",
     "Microsoft Corporation"),
    ("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", "Windows PowerShell",
     "Microsoft® Windows® Operating System", "Microsoft Corporation"),
    ("C:\\Windows\\System32\\rundll32.exe", "Windows host process (Rundll32)",
     "Microsoft® Windows® Operating System", "Microsoft Corporation"),
    ("C:\\Windows\\System32\\svchost.exe", "Host Process for Windows Services",
     "Microsoft® Windows® Operating System", "Microsoft Corporation"),
    ("C:\\Windows\\System32\\conhost.exe", "Console Window Host", "Microsoft® Windows® Operating System",
     "Microsoft Corporation"),
    ("C:\\Windows\\System32\\whoami.exe", "whoami - displays logged on user information",
     "Microsoft® Windows® Operating System", "Microsoft Corporation"),
    ("C:\\Windows\\System32\\net.exe", "Net Command", "Microsoft® Windows® Operating System",
     "Microsoft Corporation"),
    ("C:\\Windows\\System32\\wbem\\WmiPrvSE.exe", "WMI Provider Host", "Microsoft® Windows® Operating System",
     "Microsoft Corporation"),
    ("C:\\Program Files\\Mozilla Firefox\\firefox.exe", "Firefox", "Firefox", "Mozilla Corporation"),
    ("C:\\Windows\\explorer.exe", "Windows Explorer", "Microsoft® Windows® Operating System",
     "Microsoft Corporation"),
    ("C:\\Windows\\System32\\schtasks.exe", "Task Scheduler Configuration Tool",
     "Microsoft® Windows® Operating System", "Microsoft Corporation"),
    ("C:\\Users\\Public\\Downloads\\update.exe", "-", "-", "-"),
    ("C:\\Windows\\Temp\\svch0st.exe", "Host Process", "-", "-"),
]
DROPPERS = 2  # the last entries of IMAGES
PROCS = [image[0] for image in IMAGES]
DOMAINS = ["www.example.com", "login.example.net", "cdn.example.org", "update.example.co.uk",
           "files.example.com.au", "api.example.io", "mail.example.co.jp", "telemetry.example.com",
           "evil-c2.example.xyz", "a.b.c.example.ne.jp", "WWW.EXAMPLE.COM", "static.example.net.br",
           # dropped by list-domains unless -w: no dot, local names, addresses, a final dot
           "wpad", "DESKTOP-X1", "fs01.corp.local", "printer.lan", "NAS.LAN", "10.2.3.4",
           "4.3.2.1.in-addr.arpa", "update.example.com."]
# Base domains whose random sub-domains keep the sub-domain lists growing.
RANDOM_SUBDOMAIN_BASES = ["cdn.example.net", "tracker.example.xyz"]
USERS = ["alice", "bob", "carol", "dave", "svc_backup", "Administrator", "SYSTEM", "eve$", "mallory", "jörg"]
PRIVILEGED = {"svc_backup", "Administrator", "SYSTEM"}
NOISE = [("Sec", 1102, "Log Cleared"), ("Sec", 5145, "NetShare File Access"),
         ("Sys", 7045, "Svc Installed"), ("Sec", 4720, "Local User Account Created"),
         ("Sysmon", 11, "File Created"), ("Sysmon", 13, "Reg Key Value Set"), ("Defender", 1116, "Defender Alert")]
SCRIPT_WORDS = ["Get-Process", "|", "Where-Object", "{", "$_.CPU", "-gt", "100", "}", "Invoke-WebRequest",
                "-Uri", "'https://update.example.com/a.ps1'", ";", "$x", "=", "[Convert]::FromBase64String('SGVsbG8=')",
                "\r\n", "\t", "function", "Test-Thing", "(", ")", "Write-Output", "\"done\""]
# The event-log file of each channel, as the scanner names it in EvtxFile.
EVTX_FILES = {"Sec": "Security.evtx", "Sys": "System.evtx", "Sysmon": "Microsoft-Windows-Sysmon%4Operational.evtx",
              "PwSh": "Microsoft-Windows-PowerShell%4Operational.evtx",
              "MS-Win-Partition/Diagnostic": "Microsoft-Windows-Partition%4Diagnostic.evtx",
              "Defender": "Microsoft-Windows-Windows Defender%4Operational.evtx"}
PARTITION_CHANNEL = "MS-Win-Partition/Diagnostic"
DISK_MAKERS = [("ExampleDisk", "USB Flash"), ("Contoso", "Portable SSD"), ("Fabrikam", "DataStick"),
               ("Northwind", "External HDD, 2TB")]

# Member order as the scanner writes it: the JSONL members and the verbose CSV columns.
TOP_ORDER = ["Timestamp", "RuleTitle", "Level", "Computer", "Channel", "EventID", "RuleAuthor",
             "RuleModifiedDate", "Status", "RecordID", "Details", "ExtraFieldInfo", "MitreTactics",
             "MitreTags", "OtherTags", "Provider", "RuleCreationDate", "RuleFile", "RuleID", "EvtxFile"]
CSV_COLUMNS = ["Timestamp", "RuleTitle", "Level", "Computer", "Channel", "EventID", "MitreTactics",
               "MitreTags", "OtherTags", "RecordID", "Details", "ExtraFieldInfo", "RuleFile", "RuleID", "EvtxFile"]


def boot_sector(layout, serial):
    """A 512-byte volume boot record of the layout with the 4-byte serial (stored least
    significant byte first), as upper-case hexadecimal text."""
    sector = bytearray(512)
    sector[510:512] = b"\x55\xaa"
    sector[11:13] = (512).to_bytes(2, "little")  # bytes per sector (zero in exFAT, see below)
    if layout == "NTFS":
        sector[0:11] = b"\xeb\x52\x90NTFS    "
        sector[13] = 8                             # sectors per cluster
        sector[21] = 0xF8                          # media descriptor
        sector[24:28] = bytes([0x3F, 0, 0xFF, 0])  # sectors per track, heads
        sector[28:32] = (2048).to_bytes(4, "little")
        sector[40:48] = (62_912_511).to_bytes(8, "little")
        sector[48:56] = (786_432).to_bytes(8, "little")
        sector[56:64] = (2).to_bytes(8, "little")
        sector[64] = 0xF6
        sector[68] = 0x01
        sector[72:76] = serial                     # low half of the 8-byte serial number
        sector[76:80] = bytes([0x5A, 0x3C, 0x11, 0x8E])
    elif layout == "FAT32":
        sector[0:11] = b"\xeb\x58\x90MSDOS5.0"
        sector[13] = 32
        sector[14:16] = (6334).to_bytes(2, "little")
        sector[16] = 2                             # number of FATs
        sector[21] = 0xF8
        sector[28:32] = (2048).to_bytes(4, "little")
        sector[32:36] = (60_999_680).to_bytes(4, "little")
        sector[36:40] = (14_880).to_bytes(4, "little")
        sector[44:48] = (2).to_bytes(4, "little")  # root directory cluster
        sector[48:50] = (1).to_bytes(2, "little")
        sector[50:52] = (6).to_bytes(2, "little")
        sector[64] = 0x80
        sector[66] = 0x29                          # extended boot signature: serial and label follow
        sector[67:71] = serial
        sector[71:90] = b"NO NAME    FAT32   "
    else:  # exFAT
        sector[0:11] = b"\xeb\x76\x90EXFAT   "
        sector[11:13] = b"\x00\x00"                # the legacy BPB is zero in exFAT
        sector[64:72] = (2048).to_bytes(8, "little")
        sector[72:80] = (250_068_992).to_bytes(8, "little")
        sector[80:84] = (2048).to_bytes(4, "little")
        sector[84:88] = (7680).to_bytes(4, "little")
        sector[88:92] = (10_240).to_bytes(4, "little")
        sector[92:96] = (976_768).to_bytes(4, "little")
        sector[96:100] = (5).to_bytes(4, "little")
        sector[100:104] = serial
        sector[104:106] = b"\x00\x01"              # file-system revision 1.00
        sector[108] = 9                            # 512-byte sectors
        sector[109] = 8
        sector[110] = 1
        sector[112] = 0x80
    return sector.hex().upper()


class Gen:
    def __init__(self, seed):
        self.r = random.Random(seed)
        self.t = datetime(2024, 3, 1, 8, 0, 0)
        self.record = 1000
        self.hosts = ["WS%03d.corp.example" % i for i in range(40)] + ["DC01.corp.example", "FS01.corp.example"]
        # Each computer's Sysmon configuration decides which hashes its process creations carry.
        self.hash_kinds = {h: self.r.choice([("MD5", "SHA256", "IMPHASH"), ("SHA1", "MD5"), ("SHA256",)])
                           for h in self.hosts}
        self.builds = [[self.hash_set() for _ in range(3)] for _ in IMAGES]
        self.sessions = []      # (LID, computer, user) of recent logons
        self.procs = {h: [] for h in self.hosts}  # recent (GUID, PID, image) per computer
        self.scripts = []       # script blocks in progress: [id, next part, total, path]
        self.pending = []       # records that must follow the one just made
        self.disks = [self.disk(i) for i in range(12)]

    def hexs(self, n):
        return "%0*X" % (n, self.r.getrandbits(4 * n))

    def guid(self):
        h = self.hexs(32)
        return "%s-%s-%s-%s-%s" % (h[:8], h[8:12], h[12:16], h[16:20], h[20:])

    def hash_set(self):
        return {"MD5": self.hexs(32), "SHA1": self.hexs(40), "SHA256": self.hexs(64), "IMPHASH": self.hexs(32)}

    def disk(self, i):
        maker, model = DISK_MAKERS[i % len(DISK_MAKERS)]
        layouts = self.r.choice([["FAT32"], ["exFAT"], ["NTFS"], ["NTFS", "FAT32"], ["exFAT", "NTFS", "FAT32"],
                                 ["NTFS", "NTFS", "exFAT", "FAT32"]])
        sectors = [boot_sector(layout, self.r.getrandbits(32).to_bytes(4, "little")) for layout in layouts]
        return {"Manufacturer": maker, "Model": "%s %d" % (model, i), "Revision": "1.%02d" % self.r.randrange(100),
                "SerialNumber": self.hexs(16), "PartitionStyle": 1 if i % 6 == 5 else 0,
                "Vbr": sectors + [""] * (4 - len(sectors))}

    def ip(self):
        r = self.r.random()
        if r < 0.5:
            return "10.%d.%d.%d" % (self.r.randrange(256), self.r.randrange(256), self.r.randrange(1, 255))
        if r < 0.6:
            return self.r.choice(["-", "::1", "127.0.0.1", "fe80::1c2d:3e4f:5a6b:7c8d", "2001:db8::%x" %
                                  self.r.randrange(65536)])
        if r < 0.65:
            return "224.0.0.%d" % self.r.randrange(256)
        return "%d.%d.%d.%d" % (self.r.randrange(1, 224), self.r.randrange(256), self.r.randrange(256),
                                self.r.randrange(1, 255))

    def common(self, channel, eid, title, level):
        """A record with the members every record carries; the kind fills Details and ExtraFieldInfo."""
        self.t += timedelta(milliseconds=self.r.randrange(1, 400))
        self.record += 1
        tags = self.r.sample(TECHNIQUES, self.r.choice([0, 0, 1, 2]))
        computer = self.r.choice(self.hosts)
        rule = "".join(c for c in title.lower().replace(" ", "_") if c.isalnum() or c == "_")
        return {
            "Timestamp": self.t.strftime("%Y-%m-%d %H:%M:%S.") + "%03d +00:00" % (self.t.microsecond // 1000),
            "RuleTitle": title, "Level": level, "Computer": computer,
            "Channel": channel, "EventID": eid, "RuleAuthor": "Detection Team",
            "RuleModifiedDate": "2024-01-15", "Status": "stable", "RecordID": self.record,
            "Details": {}, "ExtraFieldInfo": {},
            "MitreTactics": self.r.sample(TACTICS, len(tags)) if tags else [],
            "MitreTags": tags, "OtherTags": [], "Provider": channel, "RuleCreationDate": "2022-02-05",
            "RuleFile": "%s_%d_%s.yml" % (channel.split("/")[0].lower(), eid, rule),
            "RuleID": self.guid().lower(),
            "EvtxFile": "C:\\Logs\\%s\\%s" % (computer.split(".")[0], EVTX_FILES[channel]),
        }

    def logon(self):
        i = self.r.randrange(len(LOGON_TITLES))
        rec = self.common("Sec", 4624, LOGON_TITLES[i], "info" if self.r.random() < 0.8 else "low")
        lid = "0x%x" % self.r.getrandbits(28)
        user = self.r.choice(USERS)
        self.sessions.append((lid, rec["Computer"], user))
        if len(self.sessions) > 500:
            self.sessions.pop(self.r.randrange(len(self.sessions)))
        rec["Details"] = {"Type": LOGON_TYPES[i], "TgtUser": user, "SrcComp": self.r.choice(self.hosts + ["-"]),
                          "SrcIP": self.ip(), "LID": lid,
                          "LogonProcessName": self.r.choice(["Kerberos", "NtLmSsp ", "User32 ", "Advapi  "])}
        rec["ExtraFieldInfo"] = {
            "AuthenticationPackageName": self.r.choice(["Kerberos", "NTLM", "Negotiate"]),
            "ElevatedToken": self.r.choice(ELEVATED), "ImpersonationLevel": self.r.choice(IMPERSONATION),
            "IpPort": self.r.randrange(65536), "KeyLength": 0, "LogonGuid": "{%s}" % self.guid(),
            "ProcessId": self.r.randrange(4, 9000), "ProcessName": self.r.choice(PROCS),
            "SubjectDomainName": "CORP", "SubjectLogonId": "0x3e7", "SubjectUserSid": "S-1-5-18",
            "TargetDomainName": "CORP", "TargetLinkedLogonId": "0x0",
            "TargetUserSid": "S-1-5-21-1004336348-1177238915-682003330-%d" % self.r.randrange(1000, 2000),
        }
        if user in PRIVILEGED:  # Windows logs the special privileges of the new session next
            self.pending.append(lambda: self.admin((lid, rec["Computer"], user)))
        return rec

    def session(self):
        if self.sessions:
            return self.r.choice(self.sessions)
        return ("0x%x" % self.r.getrandbits(28), self.r.choice(self.hosts), self.r.choice(USERS))

    def logoff(self):
        lid, comp, user = self.session()
        initiated = self.r.random() < 0.2
        rec = self.common("Sec", 4647 if initiated else 4634,
                          "Logoff (User Initiated)" if initiated else "Logoff", "info")
        rec["Computer"] = comp
        rec["Details"] = {"User": user, "LID": lid}
        rec["ExtraFieldInfo"] = {"LogonType": self.r.randrange(2, 12), "TargetDomainName": "CORP"}
        return rec

    def admin(self, session=None):
        lid, comp, user = session or self.session()
        rec = self.common("Sec", 4672, "Admin Logon", "info")
        rec["Computer"] = comp
        rec["Details"] = {"TgtUser": user, "LID": lid}
        rec["ExtraFieldInfo"] = {"PrivilegeList": "SeSecurityPrivilege\r\n\t\t\tSeBackupPrivilege\r\n\t\t\tSeDebugPrivilege",
                                 "SubjectDomainName": "CORP"}
        return rec

    def failed(self):
        rec = self.common("Sec", 4625, self.r.choice(FAIL_TITLES), self.r.choice(["low", "med"]))
        rec["Details"] = {"Type": self.r.choice(LOGON_TYPES[2:4]), "TgtUser": self.r.choice(USERS),
                          "SrcComp": self.r.choice(self.hosts), "SrcIP": self.ip(),
                          "AuthPkg": "NTLM", "Proc": "-"}
        rec["ExtraFieldInfo"] = {"SubStatus": self.r.choice(SUBSTATUS), "TargetDomainName": "CORP",
                                 "TargetUserSid": "S-1-0-0", "FailureReason": "%%2313"}
        return rec

    def explicit(self):
        rec = self.common("Sec", 4648, self.r.choice(["Explicit Logon", "Explicit Logon (Suspicious Process)"]),
                          self.r.choice(["info", "med"]))
        rec["Details"] = {"TgtUser": self.r.choice(USERS), "SrcUser": self.r.choice(USERS), "SrcIP": self.ip(),
                          "Proc": self.r.choice(PROCS), "TgtSvr": self.r.choice(self.hosts), "LID": "0x%x" % self.r.getrandbits(24)}
        rec["ExtraFieldInfo"] = {"LogonGuid": "{%s}" % self.guid(), "ProcessId": "0x%x" % self.r.randrange(4, 9000)}
        return rec

    def sec_proc(self):
        rec = self.common("Sec", 4688, self.r.choice(["Proc Exec", "Possible LOLBIN", "Suspicious Cmd"]),
                          self.r.choice(LEVELS))
        proc = self.r.choice(PROCS)
        pid = self.r.randrange(4, 60000)
        # The Security log writes process IDs in hexadecimal; some pipelines store them as numbers.
        rec["Details"] = {"Cmdline": proc + " /c " + " ".join(self.r.sample(SCRIPT_WORDS[:9], 3)), "Proc": proc,
                          "PID": "0x%x" % pid if self.r.random() < 0.8 else pid,
                          "User": self.r.choice(USERS), "LID": "0x3e7"}
        rec["ExtraFieldInfo"] = {"ProcessId": "0x%x" % self.r.randrange(4, 60000), "TokenElevationType": "%%1936"}
        return rec

    def sysmon_proc(self):
        rec = self.common("Sysmon", 1, self.r.choice(["Proc Exec", "Proc Exec (Sysmon Alert)", "Suspicious PowerShell"]),
                          self.r.choice(LEVELS))
        host = rec["Computer"]
        known = self.procs[host]
        # Mostly a child of a recent process of the same computer (so branches grow deep), else
        # of a process that started before the timeline.
        x = self.r.random()
        if known and x < 0.5:
            parent = self.r.choice(known[-10:])
        elif known and x < 0.85:
            parent = self.r.choice(known)
        else:
            parent = (self.guid(), self.r.randrange(4, 60000), self.r.choice(PROCS))
        image = self.r.randrange(len(IMAGES))
        me = (self.guid(), self.r.randrange(4, 60000), IMAGES[image][0])
        known.append(me)
        if len(known) > 300:
            known.pop(0)
        path, description, product, company = IMAGES[image]
        hashes = self.hash_set() if image >= len(IMAGES) - DROPPERS else self.r.choice(self.builds[image])
        rec["Details"] = {
            "Cmdline": path + " " + " ".join(self.r.sample(SCRIPT_WORDS[:12], 4)), "Proc": path, "PID": me[1],
            "User": "CORP\\" + self.r.choice(USERS), "LID": "0x%x" % self.r.getrandbits(24), "LGUID": "{%s}" % self.guid(),
            "PGUID": me[0], "ParentCmdline": parent[2], "ParentPID": parent[1], "ParentPGUID": parent[0],
            "Description": description, "Product": product, "Company": company,
            "Hashes": ",".join("%s=%s" % (kind, hashes[kind]) for kind in self.hash_kinds[host]),
        }
        rec["ExtraFieldInfo"] = {"CurrentDirectory": "C:\\Windows\\system32\\", "FileVersion": "10.0.19041.1",
                                 "IntegrityLevel": "High", "ParentImage": parent[2], "ParentUser": "NT AUTHORITY\\SYSTEM",
                                 "RuleName": "-", "TerminalSessionId": 1}
        return rec

    def dns(self):
        rec = self.common("Sysmon", 22, "DNS Query", "info")
        if self.r.random() < 0.05:
            query = "%s.%s" % (self.hexs(10).lower(), self.r.choice(RANDOM_SUBDOMAIN_BASES))
        else:
            query = self.r.choice(DOMAINS)
        rec["Details"] = {"Query": query, "Result": "type:  5 cdn.example.net;::ffff:93.184.216.34;",
                          "Proc": self.r.choice(PROCS), "PID": self.r.randrange(4, 60000), "PGUID": self.guid()}
        rec["ExtraFieldInfo"] = {"QueryStatus": 0, "RuleName": "-", "User": "CORP\\" + self.r.choice(USERS)}
        return rec

    def net(self):
        rec = self.common("Sysmon", 3, "Net Conn", self.r.choice(["info", "low", "med"]))
        src, dst = self.ip(), self.ip()
        rec["Details"] = {"Proto": "tcp", "SrcIP": src, "SrcPort": self.r.randrange(1024, 65536),
                          "SrcHost": self.r.choice(self.hosts), "TgtIP": dst, "TgtPort": self.r.choice([80, 443, 445, 3389]),
                          "TgtHost": "-", "User": "CORP\\" + self.r.choice(USERS), "Proc": self.r.choice(PROCS),
                          "PID": self.r.randrange(4, 60000), "PGUID": self.guid()}
        rec["ExtraFieldInfo"] = {"DestinationIsIpv6": ":" in dst, "Initiated": True, "SourceIsIpv6": ":" in src}
        return rec

    def scriptblock(self):
        # Up to three blocks are logged at once, so their parts interleave; each block's parts
        # come in order, and the last one finishes it.
        if len(self.scripts) < 3 and (not self.scripts or self.r.random() < 0.3):
            path = self.r.choice(["C:\\Users\\alice\\run.ps1", "", "C:\\Windows\\Temp\\x.ps1"])
            self.scripts.append([self.guid().lower(), 1, self.r.choice([1, 1, 1, 2, 3, 5]), path])
        script = self.r.choice(self.scripts)
        sid, number, total, path = script
        if number == total:
            self.scripts.remove(script)
        else:
            script[1] += 1
        rec = self.common("PwSh", 4104, "PwSh Scriptblock", self.r.choice(["info", "low", "med", "high"]))
        body = " ".join(self.r.choice(SCRIPT_WORDS) for _ in range(self.r.randrange(20, 120)))
        rec["Details"] = {"ScriptBlock": body}
        rec["ExtraFieldInfo"] = {"MessageNumber": number, "MessageTotal": total, "Path": path, "ScriptBlockId": sid}
        return rec

    def partition(self):
        disk = self.r.choice(self.disks)
        rec = self.common(PARTITION_CHANNEL, 1006, "Partition Diagnostic", "info")
        rec["Details"] = {key: disk[key] for key in ("Manufacturer", "Model", "Revision", "SerialNumber")}
        extra = {"Capacity": 31457280000, "PartitionStyle": disk["PartitionStyle"]}
        for i, sector in enumerate(disk["Vbr"]):
            extra["Vbr%d" % i] = sector
        rec["ExtraFieldInfo"] = extra
        return rec

    def noise(self):
        channel, eid, title = self.r.choice(NOISE)
        rec = self.common(channel, eid, title, self.r.choice(LEVELS))
        rec["Details"] = {"SubjectUserName": self.r.choice(USERS), "Path": "C:\\Windows\\Temp\\%s.tmp" % self.hexs(8)}
        rec["ExtraFieldInfo"] = {"SubjectDomainName": "CORP", "SubjectLogonId": "0x3e7"}
        return rec

    def next(self):
        if self.pending:
            return self.pending.pop(0)()
        x = self.r.random() * 100
        for weight, make in WEIGHTS:
            if x < weight:
                return make(self)
            x -= weight
        return self.noise()


# Percent of records of each kind; the rest is noise.
WEIGHTS = [(20, Gen.logon), (12, Gen.logoff), (4, Gen.admin), (5, Gen.failed), (2, Gen.explicit),
           (6, Gen.sec_proc), (15, Gen.sysmon_proc), (12, Gen.dns), (10, Gen.net), (3, Gen.scriptblock),
           (0.2, Gen.partition)]


def jsonl_line(rec):
    # Keys are inserted in TOP_ORDER by Gen.common, so one dump keeps the scanner's order.
    return "{ " + json.dumps(rec, ensure_ascii=False, separators=(",", ":"))[1:-1] + " }\n"


CSV_ESCAPES = str.maketrans({"\r": "\\r", "\n": "\\n", "\t": "\\t"})


def csv_text(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    return str(value).translate(CSV_ESCAPES)


def csv_field(text):
    return '"' + text.replace('"', '""') + '"'


def csv_line(rec):
    cells = []
    for k in CSV_COLUMNS:
        v = rec[k]
        if k in ("Details", "ExtraFieldInfo"):
            cells.append(csv_field(" ¦ ".join("%s: %s" % (name, csv_text(x)) for name, x in v.items()) or "-"))
        elif isinstance(v, list):
            cells.append(csv_field(" ¦ ".join(v)))
        elif isinstance(v, int):
            cells.append(str(v))
        else:
            cells.append(csv_field(csv_text(v)))
    return ",".join(cells) + "\n"


def write_timeline(out, size_bytes, fmt, seed):
    gen = Gen(seed)
    written = 0
    if fmt == "csv":
        header = (",".join(csv_field(c) for c in CSV_COLUMNS) + "\n").encode()
        out.write(header)
        written += len(header)
    make = jsonl_line if fmt == "jsonl" else csv_line
    chunk = []
    while written < size_bytes:
        line = make(gen.next()).encode()
        written += len(line)
        chunk.append(line)
        if len(chunk) >= 4096:
            out.write(b"".join(chunk))
            chunk = []
    out.write(b"".join(chunk))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--size-mb", type=float, required=True, help="stop after this many MiB (whole records)")
    ap.add_argument("--format", choices=["jsonl", "csv"], default="jsonl")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    write_timeline(sys.stdout.buffer, int(args.size_mb * 1024 * 1024), args.format, args.seed)


if __name__ == "__main__":
    main()
