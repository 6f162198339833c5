"""Accepted and rejected input of the module release. These tests need no server."""

import json
import unittest

from updater_test import NEW, OLD, REGION
from release import Fault, Object, launcher_part, may_ask, path_fault, read_config, read_description
from release import Offer, read_manifest

HASH = "0" * 64
SIZED = {"sha256": HASH, "size": 5}
FILE = {"path": "game", "mode": "755", **SIZED}

PATHS = ["a", "a/b", "..a", "a..b", "a.b", ".hidden", "a b", "Skógarljós", "com", "com10", "console", "nul-l",
         "x" * 255, "a/" * 64 + "a", "日本/語", "a/con-fig"]
BAD_PATHS = ["", "/a", "a//b", "a/", ".", "..", "../a", "a/../b", "a/./b", "a\\b", "..\\a", "c:x", "a\0b",
             "a\nb", "a\x7f", "a.", "a..", "a ", "a./b", "a*", "a?", "<a>", "con", "CON", "aux.txt", "a/NUL", "Com1",
             "lpt9.x.y", "nul .txt", "com¹", "x" * 256, "é" * 128, "a/" * 512 + "a", "a/" * 65 + "a"]
TWINS = [("a", "a"), ("a", "A"), ("dir/a", "DIR/b"), ("a", "a/b"), ("a/b", "a"), ("é", "e\u0301"),
         ("straße", "STRASSE"), ("ﬁ", "fi"), ("K", "\u212a"), ("a/b", "A")]
NO_TWINS = [("a/b", "a/c"), ("a", "b"), ("a/b", "b/a"), ("e", "é"), ("a", "ab/c"), ("a.b", "a/b")]

BAD_FILES = [{"path": 5}, {"path": "\ud800"}, {"path": "../game"}, {"mode": "4755"},
             {"mode": 755}, {"mode": "755\n"},
             {"sha256": "0" * 63}, {"sha256": "A" * 64}, {"sha256": "../" + "0" * 61}, {"sha256": HASH + "\n"},
             {"size": -1}, {"size": "5"}, {"size": True}, {"size": 5.0}, {"size": 1 << 60}, {"size": None},
             {"packed": 6}, {"packed": -1}, {"packed": None}]
BAD_MANIFESTS = ["", "[]", "{", "5", '{"files": {}}', '{"files": [5]}', "[" * 100_000,
                 json.dumps({"files": [FILE], "command": "game"}),
                 json.dumps({"files": [FILE], "command": ["other"]}),
                 json.dumps({"files": [FILE], "command": ["game", 5]}),
                 json.dumps({"files": [FILE], "command": ["game", "a\0b"]}),
                 json.dumps({"files": [FILE], "command": ["game", "\ud800"]}),
                 json.dumps({"files": [{**FILE, "mode": "644"}], "command": ["game"]}),
                 json.dumps({"files": [FILE, {**FILE, "path": "other", "size": 6}]})]

MANIFEST = {"sha256": HASH, "size": 9}
RELEASE = {"releaseId": "1.0", "sourceRevision": "r5", "manifest": MANIFEST}
DESCRIPTION = {"counter": 1, "regions": {REGION: RELEASE}, "launcher": {"version": NEW, "manifest": MANIFEST}}
BAD_DESCRIPTIONS = [{"counter": "1"}, {"counter": None}, {"counter": -1}, {"counter": 1.5}, {"regions": []},
                    {"regions": {REGION: 5}}, {"launcher": {}}, {"launcher": None},
                    {"launcher": {"version": "B" * 16, "manifest": MANIFEST}},
                    {"launcher": {"version": NEW, "manifest": {**MANIFEST, "size": 1 << 40}}}]
BAD_RELEASES = [{"releaseId": "1.0\n"}, {"releaseId": ".5"}, {"releaseId": "../1"}, {"releaseId": "x" * 65},
                {"releaseId": 1}, {"sourceRevision": None}, {"worldVersion": "1.4.2"}, {"worldVersion": None},
                {"manifest": HASH}, {"manifest": {}}, {"manifest": {**MANIFEST, "size": (32 << 20) + 1}}]

# The address, whether there is a key, the address that redirects to it, whether a request is allowed.
ADDRESSES = [
    ("https://example.org/x", False, None, True),
    ("http://example.org/x", False, None, False),
    ("http://example.org/x", True, None, True),
    ("http://127.0.0.1:80/x", False, None, True),
    ("http://localhost/x", False, None, True),
    ("http://[::1]:80/x", False, None, True),
    ("http://127.0.0.1.example.org/x", False, None, False),
    ("http://127.example.org/x", False, None, False),
    ("http://localhost.example.org/x", False, None, False),
    ("http://127.0.0.1@example.org/x", False, None, False),
    ("https://user:secret@example.org/x", True, None, False),
    ("ftp://example.org/x", True, None, False),
    ("file:///etc/passwd", True, None, False),
    ("https:///x", True, None, False),
    ("https://example.org:port/x", True, None, False),
    ("https://[example/x", True, None, False),
    ("", True, None, False),
    ("https://b.example.org/x", False, "https://a.example.org/x", True),
    ("https://b.example.org/x", False, "http://127.0.0.1/x", True),
    ("http://b.example.org/x", True, "http://a.example.org/x", True),
    ("http://b.example.org/x", True, "https://a.example.org/x", False),
    ("http://127.0.0.1/x", True, "https://a.example.org/x", False),
    ("http://b.example.org/x", False, "http://127.0.0.1/x", False),
]


class ReleaseTest(unittest.TestCase):
    def test_paths(self):
        self.assertEqual([path for path in PATHS if path_fault(path)], [])
        self.assertEqual([path for path in BAD_PATHS if not path_fault(path)], [])

    def test_manifests(self):
        def manifest(*files, **more):
            return json.dumps({"files": files, **more}).encode()

        whole = read_manifest(manifest(FILE, {**FILE, "path": "x", "sha256": "1" * 64, "packed": 5}, command=["game", "-x"]))
        self.assertEqual([file.object.name for file in whole.files],
                         [f"objects/00/{HASH}", f"objects/11/{'1' * 64}.z"])
        for bad in [*BAD_MANIFESTS, *(manifest({**FILE, **change}) for change in BAD_FILES),
                    *(manifest(*({**FILE, "path": path} for path in twins)) for twins in TWINS)]:
            with self.subTest(bad[:200]), self.assertRaises(Fault):
                read_manifest(bad)
        for paths in NO_TWINS:
            read_manifest(manifest(*({**FILE, "path": path} for path in paths)))

    def test_descriptions(self):
        def description(**change):
            return json.dumps({**DESCRIPTION, **change})

        offer = read_description(description(), REGION)
        self.assertEqual(offer.release, {"releaseId": "1.0", "sourceRevision": "r5", "manifest": HASH})
        self.assertEqual(offer.launcher_manifest, Object(HASH, 9, None))
        self.assertIsNone(read_description(description(), "elsewhere").release)
        for bad in [*BAD_DESCRIPTIONS, *({"regions": {REGION: {**RELEASE, **change}}}
                                         for change in BAD_RELEASES)]:
            with self.subTest(bad), self.assertRaises(Fault):
                read_description(description(**bad), REGION)

    def test_addresses(self):
        for address, has_key, before, expected in ADDRESSES:
            with self.subTest(address, has_key=has_key, before=before):
                self.assertEqual(may_ask(address, has_key, before), expected)

    def test_configurations(self):
        good = {"regions": [{"id": REGION, "name": "Aurora Reach"}], "releases": "https://example.org/x"}
        self.assertEqual(read_config(json.dumps(good), REGION).region_name, "Aurora Reach")
        for bad in ({"releases": "http://example.org/x"}, {"releases": None}, {"regions": []},
                    {"publicKey": None}, {"publicKey": "RWQ"}, {"publicKey": []},
                    {"publicKey": ""}, {"publicKey": {}}, {"publicKey": ["RW" + "A" * 54, "RWQ"]}, {"connections": 99}, {"connections": "6"},
                    {"timeoutSeconds": -1}, {"regions": [{"id": "../x", "name": ""}]}):
            with self.subTest(bad), self.assertRaises(Fault):
                read_config(json.dumps({**good, **bad}), REGION)

    def test_launchers(self):
        rows = [  # the counter of a record; the arguments of launcher_part; the result
            (None, OLD, None, True, f"available:{NEW}"),
            (5, OLD, None, True, f"available:{NEW}"),
            (6, OLD, None, True, "unknown"),
            ("6", OLD, None, True, f"available:{NEW}"),
            (None, NEW, None, True, "current"),
            (None, OLD, NEW, True, "current"),
            (None, OLD, None, False, "unknown"),
            (None, None, None, True, "unpackaged"),
        ]
        offer = Offer(5, None, None, NEW, None)
        for counter, *words, expected in rows:
            with self.subTest(counter=counter, words=words):
                for records in ({}, {"counter": counter}), ({"counter": counter}, {}):
                    self.assertEqual(launcher_part(offer, records, *words), expected)
        self.assertEqual(launcher_part(offer._replace(launcher=None), (), OLD, None, True), "unconfigured")


if __name__ == "__main__":
    unittest.main()
