#!/usr/bin/env python3
"""Fake resource server for the tests and the demo.

    python3 fakeserver.py --fixture FILE.json [--port 0] [--files DIR]

Binds 127.0.0.1, prints "PORT <n>" on one line, then serves until SIGTERM or
SIGINT. See README.md beside this file for the control routes and for how
route modules are added.
"""

import argparse
import base64
import binascii
import importlib
import json
import os
import pkgutil
import select
import signal
import socket
import sys
import threading
import time
import traceback
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.dont_write_bytecode = True  # keep __pycache__ out of the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
if HERE not in sys.path:
    sys.path.insert(0, HERE)

from fakecore import (FileSlice, Request, Response, Router, State,  # noqa: E402
                      JSON_CONTENT_TYPE, check_file_name, error_response, json_response,
                      range_first)
import demolibrary  # noqa: E402

CONTROL_PREFIX = "/__fake__/"


# --------------------------------------------------------------------------
# Request record
# --------------------------------------------------------------------------

class RequestLog:
    def __init__(self):
        self._lock = threading.Lock()
        self._items = []
        self._seq = 0

    def append(self, record):
        with self._lock:
            self._seq += 1
            record["seq"] = self._seq
            self._items.append(record)

    def clear(self):
        with self._lock:
            self._items = []

    def select(self, path=None, prefix=None):
        with self._lock:
            items = list(self._items)
        if path is not None:
            items = [r for r in items if r["path"] == path]
        if prefix is not None:
            items = [r for r in items if r["path"].startswith(prefix)]
        return items


# --------------------------------------------------------------------------
# Scripted faults
# --------------------------------------------------------------------------

FAULT_KEYS = {"method", "path", "pathPrefix", "status", "body", "bodyBase64",
              "headers", "delayMs", "hold", "hang", "drop", "dropAfterRequestBytes", "count", "skip",
              "shortBody", "dropAfterBytes", "ignoreRange", "stallAfterBytes", "bytesPerSecond",
              "noContentLength", "validators", "ignoreIfRange", "replaceFileWith", "keepModifiedTime",
              "rangeFrom", "rangeBelow"}
VALIDATOR_CHOICES = ("both", "lastModified", "weakETag", "weakETagOnly", "weakETagPerAnswer",
                     "weakETagPerAnswerOnly", "none")


class Fault:
    def __init__(self, fault_id, spec):
        unknown = set(spec) - FAULT_KEYS
        if unknown:
            raise ValueError("unknown fault members: %s" % ", ".join(sorted(unknown)))
        if ("path" in spec) == ("pathPrefix" in spec):
            raise ValueError("a fault needs exactly one of path and pathPrefix")
        if "body" in spec and "bodyBase64" in spec:
            raise ValueError("body and bodyBase64 exclude each other")
        self.id = fault_id
        self.spec = dict(spec)
        self.method = _opt(spec, "method", str)
        self.method = self.method.upper() if self.method else None
        self.path = _opt(spec, "path", str)
        self.prefix = _opt(spec, "pathPrefix", str)
        self.status = _opt(spec, "status", int)
        if self.status is not None and not 100 <= self.status <= 599:
            raise ValueError("status out of range")
        self.body = None
        if "body" in spec:
            self.body = _opt(spec, "body", str).encode("utf-8")
        elif "bodyBase64" in spec:
            try:
                self.body = base64.b64decode(_opt(spec, "bodyBase64", str), validate=True)
            except binascii.Error as e:
                raise ValueError("bodyBase64: %s" % e)
        headers = _opt(spec, "headers", dict) or {}
        for k, v in headers.items():
            if not isinstance(v, str):
                raise ValueError("header %s must be a string" % k)
        self.headers = list(headers.items())
        self.delay_ms = _opt(spec, "delayMs", int) or 0
        if self.delay_ms < 0:
            raise ValueError("delayMs must not be negative")
        self.hold = bool(_opt(spec, "hold", bool))
        self.hang = bool(_opt(spec, "hang", bool))
        self.drop = bool(_opt(spec, "drop", bool))
        self.drop_after_request_bytes = _opt(spec, "dropAfterRequestBytes", int)
        if self.drop_after_request_bytes is not None and self.drop_after_request_bytes < 0:
            raise ValueError("dropAfterRequestBytes must not be negative")
        self.range_from = _opt(spec, "rangeFrom", int)
        if self.range_from is not None and self.range_from < 0:
            raise ValueError("rangeFrom must not be negative")
        self.range_below = _opt(spec, "rangeBelow", int)
        if self.range_below is not None and self.range_below < 1:
            raise ValueError("rangeBelow must be at least 1")
        self.count = _opt(spec, "count", int)
        if self.count is not None and self.count < 1:
            raise ValueError("count must be at least 1")
        self.skip = _opt(spec, "skip", int) or 0
        if self.skip < 0:
            raise ValueError("skip must not be negative")
        self.short_body = _opt(spec, "shortBody", int)
        if self.short_body is not None and self.short_body < 0:
            raise ValueError("shortBody must not be negative")
        self.drop_after = _opt(spec, "dropAfterBytes", int)
        if self.drop_after is not None and self.drop_after < 0:
            raise ValueError("dropAfterBytes must not be negative")
        self.ignore_range = bool(_opt(spec, "ignoreRange", bool))
        self.stall_after = _opt(spec, "stallAfterBytes", int)
        if self.stall_after is not None and self.stall_after < 0:
            raise ValueError("stallAfterBytes must not be negative")
        self.bytes_per_second = _opt(spec, "bytesPerSecond", int)
        if self.bytes_per_second is not None and self.bytes_per_second < 1:
            raise ValueError("bytesPerSecond must be at least 1")
        self.no_content_length = bool(_opt(spec, "noContentLength", bool))
        self.validators = _opt(spec, "validators", str) or "both"
        if self.validators not in VALIDATOR_CHOICES:
            raise ValueError("validators must be one of %s" % ", ".join(VALIDATOR_CHOICES))
        self.ignore_if_range = bool(_opt(spec, "ignoreIfRange", bool))
        self.replace_with = _opt(spec, "replaceFileWith", str)
        if self.replace_with is not None:
            try:
                check_file_name(self.replace_with)
            except PermissionError:
                raise ValueError("replaceFileWith: file name refused")
        self.keep_modified_time = bool(_opt(spec, "keepModifiedTime", bool))
        if self.keep_modified_time and self.replace_with is None:
            raise ValueError("keepModifiedTime needs replaceFileWith")

    @property
    def canned(self):
        """A fault with a status or a body answers instead of the route."""
        return self.status is not None or self.body is not None

    def matches(self, method, path, range_start=None, ranged=False):
        if self.method and self.method != method:
            return False
        if self.range_from is not None and (range_start is None or range_start < self.range_from):
            return False
        if self.range_below is not None:
            # A read without Range begins at byte 0.
            start = range_start if ranged else 0
            if start is None or start >= self.range_below:
                return False
        if self.path is not None:
            return path == self.path
        return path.startswith(self.prefix)

    def canned_response(self):
        resp = Response(self.status if self.status is not None else 200,
                        self.body or b"", self.headers)
        if not resp.has_header("Content-Type"):
            resp.add_header("Content-Type", JSON_CONTENT_TYPE)
        return resp

    def describe(self):
        d = dict(self.spec)
        d["id"] = self.id
        if self.count is not None:
            d["count"] = self.count
        if self.skip:
            d["skip"] = self.skip
        return d


def _opt(spec, key, kind):
    if key not in spec or spec[key] is None:
        return None
    value = spec[key]
    # JSON has no int/bool split in every client; reject bools posing as ints.
    if kind is int and (isinstance(value, bool) or not isinstance(value, (int, float))
                        or int(value) != value):
        raise ValueError("%s must be an integer" % key)
    if kind is not int and not isinstance(value, kind):
        raise ValueError("%s must be a %s" % (key, kind.__name__))
    return int(value) if kind is int else value


class FaultTable:
    def __init__(self):
        self._lock = threading.Lock()
        self._faults = []
        self._next_id = 1

    def add(self, spec):
        with self._lock:
            fault = Fault(self._next_id, spec)
            self._next_id += 1
            self._faults.append(fault)
            return fault.id

    def clear(self):
        with self._lock:
            self._faults = []

    def list(self):
        with self._lock:
            return [f.describe() for f in self._faults]

    def take(self, method, path, range_start=None, ranged=False):
        """The first fault for this request, counted down; None when none.
        range_start: where the request's Range begins ("bytes=N-..."), None
        without one or with one the server ignores; ranged: whether it
        carries a Range at all."""
        with self._lock:
            for fault in self._faults:
                if fault.matches(method, path, range_start, ranged):
                    if fault.skip > 0:
                        # Lets this request by; a later fault may still apply.
                        fault.skip -= 1
                        continue
                    if fault.count is not None:
                        fault.count -= 1
                        if fault.count <= 0:
                            self._faults.remove(fault)
                    return fault
        return None


# --------------------------------------------------------------------------
# HTTP server
# --------------------------------------------------------------------------

class FakeServer(ThreadingHTTPServer):
    daemon_threads = True      # hung handlers never hold up the exit
    block_on_close = False
    allow_reuse_address = True

    def __init__(self, address, state, router, verbose=False):
        self.state = state
        self.router = router
        self.verbose = verbose
        self.log = RequestLog()
        self.faults = FaultTable()
        self.stopping = threading.Event()
        # Written once when stopping: wakes every handler that waits in select().
        self.stop_r, self.stop_w = os.pipe()
        # Held requests wait until this number changes (a release, a reset or
        # the faults' clear).
        self.releases = 0
        self.releases_lock = threading.Lock()
        super().__init__(address, FakeHandler)

    def release_held(self):
        with self.releases_lock:
            self.releases += 1

    def handle_error(self, request, client_address):
        # A client that resets its connection between requests (a player
        # stopping a stream) is no fault of the server's: nothing to print.
        if isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError)):
            return
        super().handle_error(request, client_address)

    def begin_stop(self):
        if not self.stopping.is_set():
            self.stopping.set()
            os.write(self.stop_w, b"x")
            threading.Thread(target=self.shutdown, daemon=True).start()


class FakeHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # An answer goes out as two writes (the headers, then the body). With
    # Nagle's algorithm the body waits until the client acknowledges the
    # headers, which on a kept-alive connection it delays by some 40 ms:
    # every request would take that long for nothing.
    disable_nagle_algorithm = True

    def version_string(self):
        return "FakeResourceServer/1.0"

    def log_message(self, format, *args):  # noqa: A002 - name from the base class
        if self.server.verbose:
            sys.stderr.write("fakeserver: %s\n" % (format % args))

    # Every verb goes through one dispatcher.
    def do_GET(self):
        self._dispatch()

    do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = do_GET

    # -- reading --------------------------------------------------------

    def _read_exactly(self, size):
        data = self.rfile.read(size)
        if len(data) < size:
            # The client went away in the middle of its body: nothing to route.
            raise ValueError("request body cut short")
        return data

    def _read_body(self, limit=None):
        """The request body; with a limit, at most its first `limit` bytes."""
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            chunks = []
            total = 0
            while True:
                if limit is not None and total >= limit:
                    return b"".join(chunks)[:limit]
                line = self.rfile.readline(65537)
                size = int(line.split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline(65537) not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(chunks)
                chunks.append(self._read_exactly(size))
                total += size
                self.rfile.readline(65537)
        length = self.headers.get("Content-Length")
        if not length:
            return b""
        length = int(length)
        if limit is not None and limit < length:
            return self._read_exactly(limit)
        return self._read_exactly(length)

    # -- dispatch -------------------------------------------------------

    def _dispatch(self):
        target = self.path
        if not target.startswith("/"):
            # Absolute form ("http://host/path"): keep path and query only.
            parts = urllib.parse.urlsplit(target)
            target = (parts.path or "/") + ("?" + parts.query if parts.query else "")
        raw_path, _, raw_query = target.partition("?")
        raw_path = raw_path or "/"
        control = raw_path.startswith(CONTROL_PREFIX)
        # The fault is known before the body is read: one may cut the body short.
        range_header = self.headers.get("Range")
        fault = None if control else self.server.faults.take(
            self.command.upper(), urllib.parse.unquote(raw_path, errors="replace"),
            range_first(range_header), range_header is not None)
        cut = fault.drop_after_request_bytes if fault is not None else None
        try:
            body = self._read_body(cut)
        except (ValueError, OSError):
            self.close_connection = True
            self._send(error_response(400, "unreadable request body"))
            return

        if control:
            self._send(self._control(raw_path, raw_query, body))
            return

        request = Request(self.command, raw_path, raw_query, self.headers.items(), body)
        record = request.record()
        record["fault"] = fault.id if fault else None
        # Read before the request shows in the record: a release that a test
        # sends once it sees the request lets it go.
        with self.server.releases_lock:
            held_since = self.server.releases
        self.server.log.append(record)

        if cut is not None:
            self._drop()
            return
        if fault is not None:
            if fault.hold and not self._hold(held_since):
                self.close_connection = True   # the client left or we stop
                return
            if fault.delay_ms and not self._wait(fault.delay_ms / 1000.0):
                self.close_connection = True   # the client left or we stop
                return
            if fault.hang:
                self._wait(None)
                self.close_connection = True
                return
            if fault.drop:
                self._drop()
                return
        if fault is not None and fault.canned:
            response = fault.canned_response()
        else:
            if fault is not None:
                request.short_body = fault.short_body
                request.ignore_range = fault.ignore_range
                request.validators = fault.validators
                request.ignore_if_range = fault.ignore_if_range
                request.replace_with = fault.replace_with
                request.keep_modified_time = fault.keep_modified_time
            response = self._route(request)
            if fault is not None:
                for name, value in fault.headers:
                    response.add_header(name, value)
        if fault is not None and fault.short_body is not None:
            response.cut_body(fault.short_body)
        self._send(response, fault)

    def _route(self, request):
        handler, params, path_known = self.server.router.resolve(
            request.method, request.raw_path, request.path)
        if handler is None:
            if path_known:
                return error_response(405, "method not allowed", method=request.method,
                                      path=request.path)
            return error_response(404, "no route", method=request.method, path=request.path)
        request.params = params
        try:
            result = handler(request, self.server.state)
        except Exception:  # a broken handler must not kill the connection thread
            text = traceback.format_exc()
            sys.stderr.write("fakeserver: handler failed for %s %s\n%s"
                             % (request.method, request.path, text))
            return error_response(500, "handler failed", trace=text)
        return result if isinstance(result, Response) else json_response(result)

    # -- faults -----------------------------------------------------------

    def _hold(self, seen):
        """Wait until the held requests are released (a release after `seen`).
        False when the client went away or the server is stopping first."""
        while True:
            with self.server.releases_lock:
                if self.server.releases != seen:
                    return True
            if not self._wait(0.02):
                return False

    def _wait(self, seconds):
        """Wait `seconds` (None: for ever). False when the client went away
        or the server is stopping before the time was up."""
        deadline = None if seconds is None else time.monotonic() + seconds
        sock = self.connection
        watch = [sock, self.server.stop_r]
        while True:
            remaining = None if deadline is None else deadline - time.monotonic()
            if remaining is not None and remaining <= 0:
                return True
            try:
                readable, _, _ = select.select(watch, [], [], remaining)
            except (OSError, ValueError):   # the socket is already gone
                return False
            if self.server.stop_r in readable:
                return False
            if sock in readable:
                try:
                    data = sock.recv(1, socket.MSG_PEEK)
                except OSError:
                    return False
                if not data:
                    return False
                # The client sent more while we wait: stop watching it rather
                # than spinning on readable data.
                watch = [self.server.stop_r]

    def _drop(self):
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    # -- writing ----------------------------------------------------------

    def _send(self, response, fault=None):
        """Answer, shaped by the fault's byte members: dropAfterBytes (the
        headers promise the whole body, the connection closes after that many
        bytes of it), stallAfterBytes (after that many bytes nothing more is
        sent until the client goes away), bytesPerSecond (the body is paced)
        and noContentLength (no length: the body ends when the connection
        closes)."""
        body = response.body
        drop_after = fault.drop_after if fault is not None else None
        stall_after = fault.stall_after if fault is not None else None
        pace = fault.bytes_per_second if fault is not None else None
        no_length = fault is not None and fault.no_content_length
        try:
            self.send_response(response.status)
            for name, value in response.headers:
                if name.lower() != "content-length":
                    self.send_header(name, value)
            if no_length:
                self.send_header("Connection", "close")
                self.close_connection = True
            else:
                self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                limit = drop_after
                if stall_after is not None:
                    limit = stall_after if limit is None else min(limit, stall_after)
                if pace is None and stall_after is None:
                    if isinstance(body, FileSlice):
                        body.write_to(self.wfile, limit=limit)
                    else:
                        self.wfile.write(body if limit is None else body[:limit])
                elif not self._write_paced(body, limit, pace):
                    self.close_connection = True
                    return
            self.wfile.flush()
            if self.command != "HEAD":
                if stall_after is not None and stall_after < len(body):
                    self._wait(None)
                    self.close_connection = True
                    return
                if drop_after is not None and drop_after < len(body):
                    self._drop()
                    return
            if no_length:
                self._drop()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def _write_paced(self, body, limit, pace):
        """Writes the body (its first `limit` bytes) in small blocks, at most
        `pace` bytes a second when pace is set. False when the client went
        away or the server stops meanwhile."""
        total = len(body) if limit is None else min(limit, len(body))
        block = 65536 if pace is None else max(1024, min(65536, pace // 20))
        started = time.monotonic()
        sent = 0
        source = open(body.path, "rb") if isinstance(body, FileSlice) else None
        try:
            if source is not None:
                source.seek(body.offset)
            while sent < total:
                n = min(block, total - sent)
                data = source.read(n) if source is not None else body[sent:sent + n]
                if not data:
                    break
                self.wfile.write(data)
                self.wfile.flush()
                sent += len(data)
                if pace is not None:
                    due = started + sent / float(pace) - time.monotonic()
                    if due > 0 and not self._wait(due):
                        return False
        finally:
            if source is not None:
                source.close()
        return True

    # -- control routes ---------------------------------------------------

    def _control(self, raw_path, raw_query, body):
        server = self.server
        name = raw_path[len(CONTROL_PREFIX):]
        query = dict(urllib.parse.parse_qsl(raw_query, keep_blank_values=True))
        method = self.command
        try:
            payload = json.loads(body.decode("utf-8")) if body.strip() else None
        except (UnicodeDecodeError, ValueError):
            return error_response(400, "control body is not JSON")

        if name == "requests" and method == "GET":
            return json_response(server.log.select(query.get("path"), query.get("prefix")))
        if name == "reset" and method == "POST":
            server.log.clear()
            server.faults.clear()
            server.release_held()
            try:
                server.state.reload()
            except (OSError, ValueError) as e:
                return error_response(500, "fixture reload failed: %s" % e)
            return json_response({"success": True})
        if name == "state" and method == "GET":
            return json_response(server.state.snapshot())
        if name == "state" and method == "POST":
            if not isinstance(payload, dict):
                return error_response(400, "state parts must be a JSON object")
            server.state.replace_parts(payload)
            return json_response({"success": True})
        if name == "faults" and method == "GET":
            return json_response(server.faults.list())
        if name == "faults" and method == "POST":
            specs = payload if isinstance(payload, list) else [payload]
            if not specs or not all(isinstance(s, dict) for s in specs):
                return error_response(400, "a fault is a JSON object")
            ids = []
            try:
                for spec in specs:
                    ids.append(server.faults.add(spec))
            except ValueError as e:
                return error_response(400, str(e), added=ids)
            return json_response({"success": True, "ids": ids})
        if name == "faults" and method == "DELETE":
            server.faults.clear()
            server.release_held()
            return json_response({"success": True})
        if name == "release" and method == "POST":
            server.release_held()
            return json_response({"success": True})
        return error_response(404, "no control route", method=method, path=raw_path)


# --------------------------------------------------------------------------
# Route modules
# --------------------------------------------------------------------------

def load_routes(router):
    """Import every module of the routes package and let it register."""
    import routes
    for info in sorted(pkgutil.iter_modules(routes.__path__), key=lambda m: m.name):
        module = importlib.import_module("routes." + info.name)
        register = getattr(module, "register", None)
        if callable(register):
            register(router)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Fake resource server")
    parser.add_argument("--fixture", required=True, help="JSON file with the initial state")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: a free one)")
    parser.add_argument("--files", help="directory served under /files/")
    parser.add_argument("--exit-on-stdin-eof", action="store_true",
                        help="stop when standard input closes (the parent went away)")
    parser.add_argument("--verbose", action="store_true", help="log each request to stderr")
    args = parser.parse_args(argv)

    try:
        state = State(args.fixture, args.files, prepare=demolibrary.expand)
    except (OSError, ValueError) as e:
        sys.stderr.write("fakeserver: cannot load fixture %s: %s\n" % (args.fixture, e))
        return 2
    router = Router()
    load_routes(router)
    server = FakeServer(("127.0.0.1", args.port), state, router, args.verbose)
    state.set_base_url("http://127.0.0.1:%d" % server.server_address[1])

    def on_signal(signum, frame):
        server.begin_stop()

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)

    if args.exit_on_stdin_eof:
        def watch_stdin():
            # Raw reads: a buffered reader's lock held by this daemon thread
            # would trip the interpreter's shutdown.
            try:
                while os.read(0, 4096):
                    pass
            except OSError:
                pass
            server.begin_stop()
        threading.Thread(target=watch_stdin, daemon=True).start()

    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
