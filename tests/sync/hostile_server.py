#!/usr/bin/python3
"""A small CalDAV server of the tests' own that can be told to lie.

hostile_server.py [CERT KEY]

Listens on two free ports of 127.0.0.1 and prints "ports MAIN OTHER" once
both accept. MAIN is the account's server (over TLS too when CERT and KEY are
given: a connection whose first byte starts a TLS handshake is served over
TLS, any other in plain HTTP, and each request records which); OTHER stands
for another server that a lying answer points at. Both serve the same user
(alice, password s3cret), the same task list and the same answers, so a
client that follows a lie goes on as if nothing were wrong: only the record
tells where each request went.

Commands on standard input, one a line, each answered by one line:
  scenario NAME        the lie to tell from now on ("honest": none); "ok"
  add UID SUMMARY      a task on the list, as another device adds it; "ok"
  edit UID SUMMARY     its summary changed there; "ok"
  state                JSON: {uid: {"href", "etag", "summary", "description"}}
  log                  JSON: every request so far, {"port", "tls", "method",
                       "path", "auth", "headers": {name: value}}
"""
import base64
import hashlib
import json
import re
import socket
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import escape

USER, PASSWORD = "alice", "s3cret"
AUTHORIZATION = "Basic " + base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode()
PRINCIPAL = "/principals/alice/"
HOME = "/calendars/alice/"
LIST = HOME + "tasks/"
TARGET = "there-1"  # the task whose answers lie
# What an endless answer sends at the most: far past any cap, and still
# bounded for a client that has none.
ENDLESS_BYTES = 1024 * 1024 * 1024
CHUNK = b" " * 65536


class Model:
    def __init__(self):
        self.lock = threading.Lock()
        self.scenario = "honest"
        self.objects = {}  # href -> dict(uid, data, etag, version)
        self.gone = {}  # href -> version
        self.version = 0
        self.log = []
        self.main = self.other = 0

    def put(self, href, data):
        self.version += 1
        etag = '"%d-%s"' % (self.version, hashlib.sha1(data.encode()).hexdigest()[:8])
        uid = field(data, "UID")
        self.objects[href] = {"uid": uid, "data": data, "etag": etag, "version": self.version}
        self.gone.pop(href, None)
        return etag

    def remove(self, href):
        self.version += 1
        del self.objects[href]
        self.gone[href] = self.version

    def href_of(self, uid):
        for href, entry in self.objects.items():
            if entry["uid"] == uid:
                return href
        return None


MODEL = Model()


def field(data, name):
    found = re.search(r"^%s(?:;[^:\r\n]*)?:(.*)$" % name, data, re.M)
    return found.group(1).strip() if found else ""


def vtodo(uid, summary):
    return ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//hostile//EN\r\nBEGIN:VTODO\r\n"
            f"UID:{uid}\r\nDTSTAMP:20240301T090000Z\r\nLAST-MODIFIED:20240301T090000Z\r\n"
            f"SUMMARY:{summary}\r\nDUE;VALUE=DATE:20240410\r\nEND:VTODO\r\nEND:VCALENDAR\r\n")


def with_summary(data, summary):
    data = re.sub(r"^SUMMARY(;[^:\r\n]*)?:.*$", "SUMMARY:" + summary.replace("\\", "\\\\"), data, count=1,
                  flags=re.M)
    return re.sub(r"^LAST-MODIFIED:.*$", "LAST-MODIFIED:20300101T000000Z", data, count=1, flags=re.M)


def xml_document(inner, prologue=""):
    return ('<?xml version="1.0" encoding="utf-8"?>\n' + prologue
            + '<d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav">' + inner
            + "</d:multistatus>").encode()


REASONS = {200: "OK", 403: "Forbidden", 404: "Not Found", 507: "Insufficient Storage"}


def propstat(props, status=200):
    return (f"<d:propstat><d:prop>{props}</d:prop>"
            f"<d:status>HTTP/1.1 {status} {REASONS[status]}</d:status></d:propstat>")


def response(href, *propstats, status=None):
    own = f"<d:status>HTTP/1.1 {status} {REASONS[status]}</d:status>" if status else ""
    return f"<d:response><d:href>{escape(href)}</d:href>{own}{''.join(propstats)}</d:response>"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    # -- the record, the lies and the plumbing

    def setup(self):
        super().setup()
        self.tls = isinstance(self.connection, ssl.SSLSocket)
        self.port = self.server.server_address[1]

    def record(self, body):
        entry = {"port": self.port, "tls": self.tls, "method": self.command, "path": self.path,
                 "auth": "Authorization" in self.headers, "headers": dict(self.headers.items())}
        with MODEL.lock:
            MODEL.log.append(entry)

    def lie(self, name):
        return MODEL.scenario == name

    def elsewhere(self, path):
        return f"http://127.0.0.1:{MODEL.other}{path}"

    def send(self, status, body=b"", headers=(), reason=None):
        self.send_response(status, reason)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_xml(self, body, status=207):
        self.send(status, body, [("Content-Type", "application/xml; charset=utf-8")])

    def endless(self, chunked=False, length=None):
        """A 207 whose body never ends (up to ENDLESS_BYTES)."""
        self.send_response(207)
        self.send_header("Content-Type", "application/xml; charset=utf-8")
        if length is not None:
            self.send_header("Content-Length", str(length))
        elif chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        start = b'<?xml version="1.0"?><d:multistatus xmlns:d="DAV:">'
        sent = 0
        try:
            while sent < ENDLESS_BYTES:
                piece = start if sent == 0 else CHUNK
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece) if chunked else piece)
                sent += len(piece)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass
        self.close_connection = True

    def handle_one(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        self.record(body)
        if self.headers.get("Authorization") != AUTHORIZATION:
            self.send(401, b"", [("WWW-Authenticate", 'Basic realm="hostile"')])
            return
        if self.lie("escape-reason") and self.command == "REPORT":
            self.send(500, b"", reason="\x1b]0;owned\x07\x1b[31mBroken\x1b[0m \x9b2J")
            return
        if self.lie("always-412") and self.command in ("PUT", "DELETE"):
            self.send(412)
            return
        if self.command in ("REPORT", "PROPFIND") and self.path.startswith(LIST):
            if self.lie("endless-body") and self.command == "REPORT":
                return self.endless()
            if self.lie("endless-chunked") and self.command == "REPORT":
                return self.endless(chunked=True)
            if self.lie("huge-length") and self.command == "REPORT":
                return self.endless(length=2 * ENDLESS_BYTES)
        getattr(self, "dav_" + self.command, self.not_allowed)(body)

    do_GET = do_PROPFIND = do_REPORT = do_PUT = do_DELETE = do_MKCALENDAR = do_OPTIONS = handle_one

    def not_allowed(self, body):
        self.send(405)

    # -- discovery

    def principal_href(self):
        return self.elsewhere(PRINCIPAL) if self.lie("principal-elsewhere") else PRINCIPAL

    def home_href(self):
        return self.elsewhere(HOME) if self.lie("home-elsewhere") else HOME

    def list_href(self):
        if self.lie("list-elsewhere"):
            return self.elsewhere(LIST)
        if self.lie("list-downgrade"):
            return f"http://127.0.0.1:{MODEL.main}{LIST}"
        return LIST

    def dav_PROPFIND(self, body):
        path = self.path.split("?")[0]
        if path == "/.well-known/caldav" and self.lie("redirect-elsewhere"):
            self.send(301, b"", [("Location", self.elsewhere("/.well-known/caldav"))])
            return
        principal = f"<d:current-user-principal><d:href>{escape(self.principal_href())}</d:href>" \
                    "</d:current-user-principal>"
        depth = self.headers.get("Depth", "0")
        with MODEL.lock:
            if path in ("/", "/.well-known/caldav", PRINCIPAL):
                home = f"<c:calendar-home-set><d:href>{escape(self.home_href())}</d:href></c:calendar-home-set>"
                self.send_xml(xml_document(response(path, propstat(principal + home))))
            elif path == HOME:
                inner = response(HOME, propstat("<d:resourcetype><d:collection/></d:resourcetype>" + principal))
                if depth != "0":
                    inner += response(self.list_href(), propstat(
                        "<d:resourcetype><d:collection/><c:calendar/></d:resourcetype>"
                        "<d:displayname>Tasks</d:displayname><c:supported-calendar-component-set>"
                        '<c:comp name="VTODO"/></c:supported-calendar-component-set>'))
                self.send_xml(xml_document(inner))
            elif path == LIST:
                inner = response(LIST, propstat("<d:resourcetype><d:collection/><c:calendar/></d:resourcetype>"
                                                + principal))
                if depth != "0":
                    for href, entry in MODEL.objects.items():
                        # A listing cut short: the server says so for the list.
                        if self.lie("listing-cut-short") and entry["uid"] == "there-2":
                            inner += response(LIST, status=507)
                            continue
                        inner += response(href, propstat(f"<d:getetag>{escape(entry['etag'])}</d:getetag>"
                                                         "<d:resourcetype/>"))
                self.send_xml(xml_document(inner))
            elif path in MODEL.objects:
                etag = MODEL.objects[path]["etag"]
                self.send_xml(xml_document(response(path, propstat(f"<d:getetag>{escape(etag)}</d:getetag>"))))
            else:
                self.send(404)

    # -- changes and fetches

    def dav_REPORT(self, body):
        if "sync-collection" in body and self.lie("listing-cut-short"):
            self.send(501)
        elif "sync-collection" in body:
            self.sync_collection(body)
        elif "calendar-multiget" in body:
            self.multiget(body)
        else:
            self.send(400)

    def object_etag(self, entry):
        if self.lie("etag-crlf") and entry["uid"] == TARGET:
            return '"v1"&#13;&#10;X-Injected: yes'
        return escape(entry["etag"])

    def sync_collection(self, body):
        found = re.search(r"sync-token>([^<]*)<", body)
        token = found.group(1) if found else ""
        since = int(token.rsplit("/", 1)[-1]) if re.fullmatch(r"http://hostile/sync/\d+", token) else 0
        inner = ""
        with MODEL.lock:
            for href, entry in MODEL.objects.items():
                if entry["version"] > since:
                    shown = self.elsewhere(href) if self.lie("sync-elsewhere") and entry["uid"] == TARGET else href
                    inner += response(shown, propstat(f"<d:getetag>{self.object_etag(entry)}</d:getetag>"))
            for href, version in MODEL.gone.items():
                if version > since:
                    inner += response(href, status=404)
            now = MODEL.version
        prologue = ""
        if self.lie("deep-xml"):
            inner += response(LIST, propstat("<d:x>" * 100000 + "</d:x>" * 100000))
        if self.lie("billion-laughs"):
            prologue = '<!DOCTYPE d:multistatus [<!ENTITY lol "lollollollollollollollollollol">' + "".join(
                f'<!ENTITY lol{i} "{("&lol%s;" % (i - 1 if i > 1 else "")) * 10}">' for i in range(1, 10)) + "]>"
            inner += response(LIST, propstat("<d:displayname>&lol9;</d:displayname>"))
        self.send_xml(xml_document(inner + f"<d:sync-token>http://hostile/sync/{now}</d:sync-token>", prologue))

    def calendar_data(self, entry):
        data = entry["data"]
        if entry["uid"] != TARGET:
            return data
        if self.lie("nested-components"):
            depth = 500000
            return data.replace("END:VTODO", "BEGIN:X-A\r\n" * depth + "END:X-A\r\n" * depth + "END:VTODO")
        if self.lie("long-line"):
            return data.replace("END:VTODO", "DESCRIPTION:" + "x" * (2 * 1024 * 1024) + "\r\nEND:VTODO")
        return data

    def multiget(self, body):
        inner = ""
        with MODEL.lock:
            for href in re.findall(r"<(?:\w+:)?href>([^<]*)</", body):
                path = re.sub(r"^https?://[^/]*", "", href)
                entry = MODEL.objects.get(path)
                if entry is None:
                    inner += response(href, status=404)
                    continue
                etag = propstat(f"<d:getetag>{self.object_etag(entry)}</d:getetag>")
                data = f"<c:calendar-data>{escape(self.calendar_data(entry))}</c:calendar-data>"
                target = entry["uid"] == TARGET
                if target and self.lie("multiget-omit"):
                    continue
                if target and self.lie("multiget-403"):
                    inner += response(path, etag, propstat("<c:calendar-data/>", 403))
                elif target and self.lie("multiget-507"):
                    inner += response(path, etag, propstat("<c:calendar-data/>", 507))
                else:
                    shown = self.elsewhere(path) if target and self.lie("multiget-elsewhere") else path
                    inner += response(shown, propstat(f"<d:getetag>{self.object_etag(entry)}</d:getetag>{data}"))
        self.send_xml(xml_document(inner))

    # -- writes

    def dav_PUT(self, body):
        path = self.path.split("?")[0]
        with MODEL.lock:
            entry = MODEL.objects.get(path)
            match = self.headers.get("If-Match")
            if (self.headers.get("If-None-Match") == "*" and entry) or \
                    (match and (not entry or match != entry["etag"])):
                self.send(412)
                return
            etag = MODEL.put(path, body)
        if self.lie("etag-unquoted"):
            etag = etag.strip('"')
        self.send(204 if entry else 201, b"", [("ETag", etag)])

    def dav_DELETE(self, body):
        path = self.path.split("?")[0]
        with MODEL.lock:
            entry = MODEL.objects.get(path)
            if not entry:
                self.send(404)
                return
            if self.headers.get("If-Match") not in (None, entry["etag"]):
                self.send(412)
                return
            MODEL.remove(path)
        self.send(204)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    tls = None  # an ssl.SSLContext for the main port

    def finish_request(self, request, client_address):
        # TLS when the client starts a handshake (its first byte 0x16),
        # plain HTTP otherwise: each request records which it was.
        if self.tls is not None:
            request.settimeout(30)
            try:
                first = request.recv(1, socket.MSG_PEEK)
            except OSError:
                return
            if first == b"\x16":
                try:
                    request = self.tls.wrap_socket(request, server_side=True)
                except (ssl.SSLError, OSError):
                    return
        super().finish_request(request, client_address)


def command(line):
    words = line.split(" ", 2)
    with MODEL.lock:
        if words[0] == "scenario":
            MODEL.scenario = words[1]
        elif words[0] == "add":
            MODEL.put(LIST + words[1] + ".ics", vtodo(words[1], words[2]))
        elif words[0] == "edit":
            href = MODEL.href_of(words[1])
            MODEL.put(href, with_summary(MODEL.objects[href]["data"], words[2]))
        elif words[0] == "state":
            return json.dumps({entry["uid"]: {"href": href, "etag": entry["etag"],
                                              "summary": field(entry["data"], "SUMMARY"),
                                              "description": field(entry["data"], "DESCRIPTION")}
                               for href, entry in MODEL.objects.items()})
        elif words[0] == "log":
            return json.dumps(MODEL.log)
        else:
            return "unknown command"
    return "ok"


def main():
    main_server = Server(("127.0.0.1", 0), Handler)
    other_server = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) == 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
        main_server.tls = context
    MODEL.main = main_server.server_address[1]
    MODEL.other = other_server.server_address[1]
    for server in (main_server, other_server):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(f"ports {MODEL.main} {MODEL.other}", flush=True)
    for line in sys.stdin:
        print(command(line.rstrip("\n")), flush=True)


if __name__ == "__main__":
    main()
