"""Faults of servers, and their effect on an update. The tests have a server of their own, which gives planned
answers to the requests for a kind of file. Some tests use nginx."""

import http.server
import json
import re
import shutil
import socket
import ssl
import subprocess
import threading
import unittest
import zlib

from updater_test import CONTENT, FIRST, NEW, OLD, UpdaterTest, fetch, having
import trust
from web_server import WebServer

TEXT = b"forest " * 999
GAME = {"tarvex-game": "#!/bin/sh\n", "data": CONTENT, "text": TEXT}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def do_GET(self):
        server = self.server
        server.requests.append((self.path, self.headers.get("Range"), self.headers.get("Cache-Control")))
        path = re.sub("^http://releases.example", "", self.path)
        name = path.removeprefix("/elsewhere")
        content = (server.web / name[1:]).read_bytes()
        kind = "release" if name == "/release.json" else "object"
        kind = {CONTENT: "content", zlib.compress(TEXT): "packed"}.get(content, kind)
        plan = server.plans.get(kind, [])
        if plan and path == name:
            step = plan[0] if len(plan) == 1 else plan.pop(0)
            return step(self, content)
        whole(self, content)

    def log_message(self, *_):
        pass


def answer(handler, status, content=b"", **headers):
    handler.send_response(status)
    for name, value in {"Content_Length": len(content), **headers}.items():
        if value is not None:
            handler.send_header(name.replace("_", "-"), str(value))
    handler.end_headers()
    handler.wfile.write(content)


def whole(handler, content, divisor=1):
    start = int(handler.headers.get("Range", "bytes=0-")[6:-1])
    part = f"bytes {start}-{len(content) - 1}/{len(content)}" if start else None
    size = len(content) - start
    answer(handler, 206 if start else 200, content[start : start + size // divisor],
           Content_Length=size, Content_Range=part)


def status(number, **headers):
    return lambda handler, content: answer(handler, number, b"no", **headers)


def cut(handler, content):
    """Ends in the middle of the announced content."""
    whole(handler, content, divisor=2)
    handler.close_connection = True


def stall(handler, content):
    """Stops in the middle of the content, but leaves the connection open."""
    cut(handler, content)
    handler.wfile.flush()
    handler.server.ended.wait(60)


def slow(handler, content):
    answer(handler, 200, Content_Length=len(content))
    step = len(content) // 20 + 1
    for start in range(0, len(content), step):
        handler.wfile.write(content[start : start + step])
        handler.server.ended.wait(0.01)


def chunked(handler, content):
    answer(handler, 200, Transfer_Encoding="chunked", Content_Length=None)
    for part in (content[:10], content[10:]):
        handler.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
    handler.wfile.write(b"0\r\n\r\n")


def endless(handler, content):
    answer(handler, 200, Content_Length=None, Connection="close")
    with fetch.contextlib.suppress(OSError):
        while not handler.server.ended.wait(0):
            handler.wfile.write(content)


def garbage(handler, content):
    handler.wfile.write(b"no HTTP\r\n" * 100)
    handler.close_connection = True


def changed(handler, content):
    whole(handler, content[:-1] + bytes([content[-1] ^ 1]))


def repacked(handler, content):
    """Another content that compresses to the same size."""
    others = (zlib.compress(TEXT[:-1] + bytes([last])) for last in range(256))
    whole(handler, next(other for other in others if len(other) == len(content) and other != content))


def from_a_cache(handler, content):
    (whole if handler.headers.get("Cache-Control") else changed)(handler, content)


def without_ranges(handler, content):
    answer(handler, 200, content)


def wrong_range(handler, content):
    answer(handler, 206, content, Content_Range=f"bytes 1-{len(content)}/{len(content) + 1}")


def long(handler, content):
    answer(handler, 200, content + b"0")


def short(handler, content):
    answer(handler, 200, content[:-1])


def to(address):
    return lambda handler, content: answer(
        handler, 302, b"go", Location=address.format(port=handler.server.server_port, path=handler.path))


BROKEN = "The connection to 127.0.0.1 broke off"
REFUSED = "127.0.0.1 refuses the download"
MISSING = "127.0.0.1 does not have the files"
DAMAGED = "The release on the server is damaged"
UNSAFE = "127.0.0.1 leads to an unsafe address"
# The kind of file, the answers to its requests (the last one repeats), the sentence of the failure (None:
# success), the number of requests for “content” (None: any).
FAULTS = [
    ("content", [cut, whole], None, 2),
    ("content", [cut, cut, status(500), wrong_range, whole], None, 5),
    ("content", [cut, without_ranges], None, 2),
    ("content", [cut, status(416), whole], None, 3),
    ("content", [cut, changed, whole], None, 3),
    ("content", [stall, whole], None, 2),
    ("content", [slow], None, 1),
    ("content", [chunked], None, 1),
    ("content", [from_a_cache], None, 2),
    ("content", [status(503), status(429), whole], None, 3),
    ("content", [garbage, whole], None, 2),
    ("content", [to("/elsewhere{path}")], None, 2),
    ("content", [to("http://127.0.0.1:{port}/elsewhere{path}")], None, 2),
    ("content", [to("http://example.org/")], UNSAFE, 1),
    ("content", [to("{path}")], REFUSED, 6),
    ("content", [garbage], BROKEN + "|cannot be reached", 4),
    ("content", [status(404)], MISSING, 1),
    ("content", [status(403)], REFUSED, 1),
    ("content", [status(500)], REFUSED, 4),
    ("content", [status(204)], REFUSED, 1),
    ("content", [status(416)], DAMAGED, 2),
    ("content", [changed], DAMAGED, 2),
    ("content", [long], DAMAGED, 2),
    ("content", [short], DAMAGED, 2),
    ("content", [endless], DAMAGED, 2),
    ("content", [wrong_range], DAMAGED, 2),
    ("content", [cut, wrong_range], DAMAGED, 3),
    ("packed", [changed], DAMAGED, None),
    ("packed", [repacked], DAMAGED, None),
    ("packed", [repacked, whole], None, None),
    ("object", [changed], DAMAGED, None),
    ("release", [cut, whole], None, None),
    ("release", [cut], BROKEN, None),
    ("release", [chunked], None, None),
    ("release", [endless], DAMAGED, None),
    ("release", [status(404)], MISSING, None),
    ("release", [status(502)], REFUSED, None),
    ("release", [lambda handler, _: whole(handler, b"{}")], DAMAGED, None),
]


class ServerTest(UpdaterTest):
    def serve(self, context=None, **plans):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        server.web, server.plans, server.requests = self.web, plans, []
        server.ended = threading.Event()
        server.handle_error = lambda *_: None  # clients close some connections
        if context:
            server.socket = context.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.01}).start()
        for cleanup in (server.server_close, server.shutdown, server.ended.set):
            self.addCleanup(cleanup)
        address = f"http{'s' if context else ''}://127.0.0.1:{server.server_port}/"
        self.configure(address, timeoutSeconds=1)
        return server

    def test_faults(self):
        self.publish("1.0", GAME)
        for kind, plan, sentence, requests in FAULTS:
            with self.subTest(kind, plan=[step.__qualname__ for step in plan], sentence=sentence):
                shutil.rmtree(self.home, ignore_errors=True)
                server = self.serve(**{kind: list(plan)})
                if sentence is None:
                    self.assert_updates()
                    self.assert_installed(GAME)
                else:
                    lines = self.assert_fails(sentence)
                    self.assertRegex(lines[-2], "^Cause: ")
                    self.assertFalse((self.installed / "current.json").exists())
                if requests:
                    asked = [path for path, *_ in server.requests if self.is_content(path)]
                    self.assertEqual(len(asked), requests, server.requests)

    def is_content(self, path):
        return not path.endswith((".z", ".json")) and len(
            (self.web / path.removeprefix("/elsewhere")[1:]).read_bytes()) == len(CONTENT)

    def test_download_continues_also_after_a_restart(self):
        self.publish("1.0", GAME)
        server = self.serve(content=[cut, status(404)])
        self.assert_fails(MISSING)
        server.plans = {}
        self.assertIn("Downloading client: 50%", self.assert_updates())
        self.assert_installed(GAME)
        ranges = [asked for path, asked, _ in server.requests if self.is_content(path)]
        half = f"bytes={len(CONTENT) // 2}-"
        self.assertEqual(ranges, [None, half, half])

    def test_without_a_network(self):
        self.publish("1.0", GAME)
        with socket.socket() as nobody:
            nobody.bind(("127.0.0.1", 0))
            self.configure(f"http://127.0.0.1:{nobody.getsockname()[1]}")
            lines = self.assert_fails("127.0.0.1 cannot be reached. Check the network", "--check")
            self.assertIn("ConnectionRefusedError", lines[-2])
        self.configure("https://example.invalid/")
        self.assert_fails("example.invalid cannot be reached", "--check")

    def test_certificates(self):
        self.publish("1.0", GAME)
        certificate, public = self.root / "certificate.pem", self.root / "public.pem"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=test", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", certificate,
                        "-out", public], check=True, capture_output=True)
        certificate.write_text(certificate.read_text() + public.read_text())
        server = self.enterContext(WebServer(self.web, certificate=certificate))
        self.configure(server.address)
        self.assert_fails("certificate of 127.0.0.1 is not valid", "--check")
        trust_it = lambda: fetch.os.environ.__setitem__("SSL_CERT_FILE", str(public))
        self.assert_updates(before=trust_it)
        self.assert_installed(GAME)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate)
        plain = self.enterContext(WebServer(self.web))
        self.serve(context, release=[to(plain.address + "release.json")])
        self.assert_fails(UNSAFE, "--check", before=trust_it)

    def test_a_proxy_of_the_environment_is_used(self):
        self.publish("1.0", GAME)
        server = self.serve()
        self.configure("http://releases.example", publicKey="RW" + "A" * 54)
        proxy = f"http://user:secret@127.0.0.1:{server.server_port}"
        self.assert_fails(DAMAGED, "--check",
                          before=lambda: fetch.os.environ.__setitem__("http_proxy", proxy))
        self.assertEqual(server.requests[0][0], "http://releases.example/release.json")
        self.assert_fails("cannot be reached", "--check", before=lambda: fetch.os.environ.update(
            http_proxy=proxy, no_proxy="releases.example"))

    def test_only_what_changed_comes_from_a_real_server(self):
        self.publish("1.0", {**GAME, "other": "other"})
        with WebServer(self.web) as server:
            self.configure(server.address, connections=1)
            self.assertNotIn("Trying again", "".join(self.assert_updates()))
            self.publish("2.0", {**GAME, "other": "changed", "same": CONTENT})
            server.log.write_text("")
            self.assertEqual(self.run_updater("--check")[0], 0)
            self.assertEqual(len(server.requests()), 1)
            self.assert_updates()
            self.assertEqual(len(server.requests()), 4)  # two of release.json, the manifest, one file


class SignatureTest(UpdaterTest):
    def make_key(self, name):
        secret, public = self.root / name, self.root / (name + ".pub")
        subprocess.run(["minisign", "-G", "-W", "-s", secret, "-p", public], check=True,
                       capture_output=True)
        return secret, public.read_text().split()[-1]

    def test_only_what_is_signed_by_the_key_is_taken(self):
        key, public_key = self.make_key("key")

        def edit(**change):
            envelope = self.web / "release.json"
            envelope.write_text(json.dumps({**json.loads(envelope.read_bytes()), **change}))

        def sign(text, *options):
            (self.root / "text").write_text(text)
            subprocess.run(["minisign", "-S", "-s", key, "-m", self.root / "text", *options],
                           check=True, capture_output=True)
            edit(signature=(self.root / "text.minisig").read_text())

        self.configure(publicKey=public_key)
        self.make_bundle(self.bundle, OLD)
        self.publish("1.0", FIRST, "--key", key, "--launcher",
                     self.make_bundle(self.root / "built", NEW))
        self.publish("1.0", FIRST, status=1)  # unsigned
        signed = json.loads((self.web / "release.json").read_bytes())
        text, signature = signed["release"], signed["signature"]
        lines = signature.split("\n")
        bad = {
            "other text": lambda: edit(release=text.replace(NEW, "c" * 16)),
            "other comment": lambda: edit(signature=signature.replace("comment: counter", "comment: c")),
            "no signature": lambda: edit(signature=None),
            "comment that is no text": lambda: edit(signature=signature.replace("comment: c", "\ud800: c")),
            "empty": lambda: edit(signature=""),
            "half": lambda: edit(signature="\n".join([lines[0], lines[1][:40], *lines[2:]])),
            "other lines": lambda: edit(signature="\n".join([lines[0], lines[3], lines[2], lines[3]])),
            "not base64": lambda: edit(signature=signature.replace("R", "*", 1)),
            "older kind": lambda: sign(text, "-l"),
            "other release": lambda: sign(text + " "),
            "other key": lambda: self.publish("1.0", FIRST, "--key", self.make_key("other")[0]),
        }
        for name, spoil in bad.items():
            with self.subTest(name):
                spoil()
                self.assert_fails("The release on the server is damaged", *self.launcher, "--update-only")
                edit(release=text, signature=signature)
        no_library = having(trust, LIBRARIES=("libno.so",))
        self.assert_fails("cannot be verified here", "--check", before=no_library)
        self.assert_updates(*self.launcher)
        self.assertEqual(self.version_of(self.bundle), NEW)
        self.assert_updates()
        self.assert_installed(FIRST)
        new, new_public_key = self.make_key("new")
        self.configure(publicKey=[new_public_key, public_key])
        for either in key, new:
            self.publish("2.0", FIRST, "--key", either)
            self.assert_updates()
        self.configure(publicKey=public_key)
        self.assert_fails("The release on the server is damaged")


if __name__ == "__main__":
    unittest.main()
