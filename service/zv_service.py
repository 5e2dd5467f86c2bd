#!/usr/bin/python3
"""A small local stand-in for the Zorvane service: the /ftpusers/ web endpoints (four of them
also under /ftpd/, the test pages of the debug console), one FTP account per sent file, the
notices to recipients as message files, the update files, and the help desk that takes bug
reports.

    python3 service/zv_service.py --data DIR [--http-port N] [--ftp-port N] [--helpdesk-port N]
                                  [--ftp-address HOST:PORT]

DIR/update/ holds what the update server serves: version.txt and ZV_Start.exe with their
signatures, version.txt.sig and ZV_Start.exe.sig, which sign_release.sh beside this file makes
(64 raw Ed25519 bytes each). Any file there is served as it is, under /update/NAME.

Port 0 or none picks a free loopback port. Once the servers listen it prints one line,
READY http=http://127.0.0.1:P ftp=127.0.0.1:Q helpdesk=https://127.0.0.1:R ca=DIR/tls/ca.pem,
and it stops cleanly on SIGINT or SIGTERM.

--ftp-address hands clients the FTP server at HOST:PORT in place of the service's own, for
measuring against another FTP server that serves DIR/ftp/ID to the user ID with the upload's
password (bench/pure-ftpd.sh sets one up); the service's own FTP server still runs.

The help desk speaks HTTPS only. At start-up the service makes, with the openssl command, a
test certificate authority and a certificate for 127.0.0.1 and localhost signed by it (kept in
DIR/tls/ while they are valid); clients trust the authority's certificate, ca.pem, instead of
switching verification off. Every request needs HTTP basic authentication with the help-desk
account. POST /uploads.xml?filename=F&token=T stores the body as DIR/helpdesk/uploads/T/F (a
new token when T is empty) and answers <uploads token="T">...; POST /tickets.xml takes a
<ticket> of XML elements and stores it as DIR/helpdesk/tickets/N.xml, the body as received,
and N.json, its elements as read by an XML parser.

For tests, POST /_test/fault arms a fault (op=STOR|RETR|LOGIN|HTTP, or GET for a file of
/update/; name=file or endpoint or empty for any, skip=how many matching operations pass
first, times=how many then fail, -1 for all; op=CLEAR disarms them all) and GET /_test/stats
answers counters as name=value lines, among them command_NAME for each FTP command received.
What a fault does is its kind:
  STOR, RETR  drop     the data connection is closed and the transfer refused
              stall    bytes=N (0 if not given) go through, then the data connection moves
                       nothing more and the server does not answer, while it stays open
              silent   the command is never answered
  LOGIN       (any)    the login is refused
  HTTP        drop     the endpoint answers 500
              silent   the request is read and never answered, until the client hangs up,
                       the service stops or seconds=S (default 60) pass
              drip     the answer comes a byte a second
              late     the endpoint does its work, then answers after seconds=S
              huge     the answer announces 1 GiB and sends bytes=N (default 1 GiB) of it
              endless  the answer announces no size and sends bytes=N (default 1 GiB)
              refuse   the endpoint does its work, then answers errorno=9 instead
              blank    the endpoint does its work, then answers an empty 200
  GET         drop     the whole length is announced, half of the file sent, then closed
              stall    the whole length is announced, half of the file sent, then nothing
"""

import argparse
import base64
import datetime
import json
import os
import io
import secrets
import select
import shutil
import signal
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
import xml.etree.ElementTree as ElementTree
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

FILE_ID_LETTERS = "ABCDEFGHJKMNPQRSTUVWXYZ23456789"  # no 0/O, 1/I/L to mix up


class Store:
    """Accounts, uploads and counters, kept in DATA/state.json."""

    def __init__(self, data):
        self.data = data
        self.lock = threading.RLock()
        self.path = os.path.join(data, "state.json")
        for sub in ("ftp", "outbox", "update", "helpdesk/uploads", "helpdesk/tickets"):
            os.makedirs(os.path.join(data, sub), exist_ok=True)
        if os.path.exists(self.path):
            with open(self.path) as f:
                self.state = json.load(f)
        else:
            self.state = {
                "accounts": {"demo": {"password": "demo", "email": "demo@example.com",
                                      "credits": 100, "signup_date": "2010-11-30"}},
                "uploads": {},
            }
        self.stats = {"logins": 0, "failed_logins": 0, "stor": 0, "retr": 0, "pickups": 0,
                      "helpdesk_uploads": 0, "helpdesk_tickets": 0, "helpdesk_unauthenticated": 0,
                      "helpdesk_refused": 0}
        self.faults = []
        self.uploads = {}  # help-desk token -> [{"filename", "content_type", "size"}]

    def save(self):
        tmp = self.path + ".tmp"
        with open(tmp, "w") as f:
            json.dump(self.state, f, indent=1)
        os.replace(tmp, self.path)

    def count(self, name):
        with self.lock:
            self.stats[name] = self.stats.get(name, 0) + 1

    def fault(self, op, name):
        """The armed fault that hits this operation (a dict with kind, bytes, seconds), or None."""
        with self.lock:
            for f in self.faults:
                if f["op"] != op or (f["name"] and f["name"] != name):
                    continue
                if f["skip"] > 0:
                    f["skip"] -= 1
                    continue
                if f["times"] != 0:
                    f["times"] -= 1 if f["times"] > 0 else 0
                    self.stats["faults"] = self.stats.get("faults", 0) + 1
                    return dict(f)
            return None

    def ftp_home(self, file_id):
        return os.path.join(self.data, "ftp", file_id)


class Authorizer(DummyAuthorizer):
    """Every open upload is an FTP account: the File ID with its own password and folder."""

    def __init__(self, store):
        super().__init__()
        self.store = store

    def validate_authentication(self, username, password, handler):
        with self.store.lock:
            upload = self.store.state["uploads"].get(username)
            refused = self.store.fault("LOGIN", username)
            if refused or upload is None or upload["state"] == "cancelled" \
                    or upload["ftppassword"] != password:
                self.store.count("failed_logins")
                raise AuthenticationFailed("Authentication failed.")
            self.store.count("logins")

    def get_home_dir(self, username):
        return self.store.ftp_home(username)

    def has_user(self, username):
        return username in self.store.state["uploads"]

    def has_perm(self, username, perm, path=None):
        return perm in "elradfmwMT"

    def get_perms(self, username):
        return "elradfmwMT"

    def get_msg_login(self, username):
        return "Welcome to the Zorvane storage."

    def get_msg_quit(self, username):
        return "Goodbye."


def freeze(channel):
    """Leaves a data connection open with nothing moving on it any more, either way."""
    channel.del_channel()
    channel.send = lambda data: 0
    channel.initiate_send = lambda: None
    channel.modify_ioloop_events = lambda *args, **kwargs: None


class StallingReader:
    """Gives the first Count bytes of a file to a RETR, then freezes its data connection."""

    def __init__(self, file, count, handler):
        self.file, self.left, self.handler = file, count, handler

    def more(self):
        data = self.file.read(min(65536, self.left)) if self.left > 0 else b""
        self.left -= len(data)
        if not data:
            self.file.close()
            freeze(self.handler.data_channel)
            return b"\0"  # never sent: it only keeps the transfer from ending
        return data


class StallingWriter:
    """Keeps the first Count bytes that a STOR receives, then freezes its data connection."""

    def __init__(self, file, count, handler):
        self.file, self.left, self.handler = file, count, handler

    def write(self, data):
        if self.left > 0:
            self.file.write(data[:self.left])
            self.left -= len(data)
        if self.left <= 0:
            self.file.flush()
            freeze(self.handler.data_channel)
        return len(data)

    def __getattr__(self, name):
        return getattr(self.file, name)


class Handler(FTPHandler):
    auth_failed_timeout = 0
    store = None

    def pre_process_command(self, line, cmd, arg):
        # Every command is counted ("command_EPSV", ...): what each transfer costs in round trips.
        self.store.count("command_" + cmd)
        super().pre_process_command(line, cmd, arg)

    def _drop_data_connection(self):
        if self._dtp_acceptor is not None:
            self._dtp_acceptor.close()
        if self.data_channel is not None:
            self.data_channel.close()
        self.respond("426 Connection closed; transfer aborted.")

    def ftp_STOR(self, file, mode="w"):
        self.store.count("stor")
        fault = self.store.fault("STOR", os.path.basename(file))
        if fault and fault["kind"] == "silent":
            return None
        if fault and fault["kind"] == "stall":
            real_open = self.fs.open
            self.fs.open = lambda path, how: StallingWriter(real_open(path, how), fault["bytes"], self)
            try:
                return super().ftp_STOR(file, mode)
            finally:
                del self.fs.open
        if fault:
            return self._drop_data_connection()
        return super().ftp_STOR(file, mode)

    def ftp_RETR(self, file):
        self.store.count("retr")
        fault = self.store.fault("RETR", os.path.basename(file))
        if fault and fault["kind"] == "silent":
            return None
        if fault and fault["kind"] == "stall":
            try:
                source = self.fs.open(file, "rb")
            except OSError as err:
                return self.respond("550 %s." % err.strerror)
            # Without the file, the server cannot hand it to sendfile() whole.
            return self.push_dtp_data(StallingReader(source, fault["bytes"], self),
                                      isproducer=True, cmd="RETR")
        if fault:
            return self._drop_data_connection()
        return super().ftp_RETR(file)


ERRORS = {
    1: "Wrong user name or password",
    6: "No such file",
    7: "The upload was cancelled",
}


class Web(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    store = None
    ftp_address = None
    stop = threading.Event()  # set when the service stops

    def log_message(self, fmt, *args):
        pass

    def answer(self, lines, status=200, content_type="text/plain; charset=utf-8"):
        body = "".join("%s=%s\r\n" % kv for kv in lines).encode("utf-8") \
            if isinstance(lines, list) else lines
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def error(self, number, text=None):
        self.answer([("errorno", str(number)), ("errorstr", text or ERRORS.get(number, "Error"))])

    def do_GET(self):
        path = urllib.parse.urlparse(self.path).path
        if path.startswith("/update/"):
            name = os.path.basename(path)
            full = os.path.join(self.store.data, "update", name)
            if name and os.path.isfile(full):
                with open(full, "rb") as f:
                    body = f.read()
                fault = self.store.fault("GET", name)
                if fault:
                    return self.broken_download(body, fault["kind"])
                return self.answer(body, content_type="application/octet-stream")
        if path == "/_test/stats":
            with self.store.lock:
                return self.answer(sorted(self.store.stats.items()))
        self.answer(b"Not found", status=404)

    def broken_download(self, body, kind):
        """Declares the whole length, sends half, then closes ("drop") or goes silent ("stall")."""
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[:len(body) // 2])
        self.wfile.flush()
        if kind == "stall":
            self.stop.wait(120)
        self.close_connection = True

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace")
        fields = {}
        for name, value in urllib.parse.parse_qsl(body, keep_blank_values=True):
            fields.setdefault(name, value)
        path = urllib.parse.urlparse(self.path).path
        handler = {
            "/ftpusers/user_information.php": self.user_information,
            "/ftpusers/upload.php": self.upload,
            "/ftpusers/upload_complete.php": self.upload_complete,
            "/ftpusers/download.php": self.download,
            "/ftpusers/download_complete.php": self.download_complete,
            "/ftpusers/create_user.php": self.create_user,
            # The test pages that the debug console offers answer as the endpoints do.
            "/ftpd/upload.php": self.upload,
            "/ftpd/download.php": self.download,
            "/ftpd/download_complete.php": self.download_complete,
            "/ftpd/user_information.php": self.user_information,
            "/_test/fault": self.arm_fault,
        }.get(path)
        if handler is None:
            return self.answer(b"Not found", status=404)
        fault = self.store.fault("HTTP", path.rsplit("/", 1)[-1]) \
            if path.startswith("/ftpusers/") else None
        kind = fault and fault["kind"]
        if kind == "silent":
            return self.stay_silent(fault["seconds"])
        if kind in ("huge", "endless"):
            return self.flood(fault["bytes"] or 1 << 30, announced=kind == "huge")
        if kind in ("drip", "late", "refuse", "blank"):
            # The answer is made as usual, then sent slowly or late, without holding up the
            # others, or replaced.
            socket_file, self.wfile = self.wfile, io.BytesIO()
            with self.store.lock:
                handler(fields)
            answer, self.wfile = self.wfile.getvalue(), socket_file
            if kind == "refuse":
                return self.error(9, "The notice could not be confirmed")
            if kind == "blank":
                return self.answer(b"")
            if kind == "late":
                if not self.stop.wait(fault["seconds"]):
                    self.wfile.write(answer)
                return None
            return self.drip(answer)
        if fault:
            return self.answer(b"Internal Server Error", status=500)
        with self.store.lock:
            handler(fields)

    def stay_silent(self, seconds):
        """Answers nothing until the client hangs up, the service stops or Seconds pass."""
        self.close_connection = True
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and not self.stop.is_set():
            readable, _, _ = select.select([self.connection], [], [], 0.05)
            if readable and not self.connection.recv(4096):
                return

    def drip(self, answer):
        self.close_connection = True
        try:
            for i in range(len(answer)):
                if self.stop.wait(1):
                    return
                self.wfile.write(answer[i:i + 1])
                self.wfile.flush()
        except OSError:
            pass  # the client hung up

    def flood(self, count, announced):
        """Sends Count bytes of an answer, announced as 1 GiB or not at all."""
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        if announced:
            self.send_header("Content-Length", str(1 << 30))
        self.end_headers()
        block = b"x" * 65536
        try:
            while count > 0 and not self.stop.is_set():
                self.wfile.write(block[:count])
                count -= len(block)
        except OSError:
            pass  # the client hung up

    def account(self, fields):
        account = self.store.state["accounts"].get(fields.get("username", ""))
        if account is None or account["password"] != fields.get("password", ""):
            return None
        return account

    def user_information(self, fields):
        account = self.account(fields)
        if account is None:
            return self.error(1)
        self.answer([("errorno", "0"), ("credits", str(account["credits"])),
                     ("signup_date", account["signup_date"])])

    def create_user(self, fields):
        name = fields.get("username", "")
        if not name or not fields.get("password") or not fields.get("email"):
            return self.error(4, "User name, password and e-mail are required")
        if name in self.store.state["accounts"]:
            return self.error(3, "This user name is already taken")
        self.store.state["accounts"][name] = {
            "password": fields["password"], "email": fields["email"],
            "firstname": fields.get("firstname", ""), "lastname": fields.get("lastname", ""),
            "credits": 10, "signup_date": datetime.date.today().isoformat()}
        self.store.save()
        self.answer([("errorno", "0")])

    def upload(self, fields):
        if self.account(fields) is None:
            return self.error(1)
        if not fields.get("to"):
            return self.error(5, "At least one recipient is required")
        headers = [fields.get(name, "") for name in ("to", "subject", "filename")]
        i = 0
        while "cc[%d]" % i in fields:
            headers.append(fields["cc[%d]" % i])
            i += 1
        if any(ord(c) < 32 or ord(c) == 127 for value in headers for c in value):
            return self.error(5, "Header fields may not hold line breaks or control characters")
        while True:
            file_id = "".join(secrets.choice(FILE_ID_LETTERS) for _ in range(8))
            if file_id not in self.store.state["uploads"]:
                break
        cc = []
        i = 0
        while "cc[%d]" % i in fields:
            cc.append(fields["cc[%d]" % i])
            i += 1
        self.store.state["uploads"][file_id] = {
            "owner": fields["username"], "ftppassword": secrets.token_urlsafe(12),
            "filename": fields.get("filename", ""), "filesize": fields.get("filesize", "0"),
            "to": fields["to"], "cc": cc, "subject": fields.get("subject", ""),
            "message": fields.get("message", ""), "state": "open", "pickups": 0}
        os.makedirs(self.store.ftp_home(file_id), exist_ok=True)
        self.store.save()
        self.answer([("errorno", "0"), ("ftpserver", self.ftp_address), ("ftpuser", file_id),
                     ("ftppassword", self.store.state["uploads"][file_id]["ftppassword"])])

    def upload_complete(self, fields):
        file_id = fields.get("ftpuser", "")
        upload = self.store.state["uploads"].get(file_id)
        if upload is None:
            return self.error(6)
        if fields.get("cancel") == "1":
            upload["state"] = "cancelled"
            shutil.rmtree(self.store.ftp_home(file_id), ignore_errors=True)
        elif upload["state"] == "open":
            upload["state"] = "complete"
            notice = ["To: " + upload["to"]]
            notice += ["Cc: " + c for c in upload["cc"]]
            notice += ["Subject: " + upload["subject"], "File-ID: " + file_id,
                       "File-Name: " + upload["filename"], "",
                       upload["message"].replace("\r\n", "\n"), ""]
            path = os.path.join(self.store.data, "outbox", file_id + ".txt")
            with open(path, "w", encoding="utf-8", newline="\r\n") as f:
                f.write("\n".join(notice))
        self.store.save()
        self.answer([("errorno", "0")])

    def download(self, fields):
        upload = self.store.state["uploads"].get(fields.get("ftpuser", ""))
        if upload is None:
            return self.error(6)
        if upload["state"] == "cancelled":
            return self.error(7)
        self.answer([("errorno", "0"), ("ftpserver", self.ftp_address),
                     ("ftppassword", upload["ftppassword"]), ("filename", upload["filename"]),
                     ("filesize", upload["filesize"])])

    def download_complete(self, fields):
        upload = self.store.state["uploads"].get(fields.get("ftpuser", ""))
        if upload is None:
            return self.error(6)
        upload["pickups"] += 1
        self.store.stats["pickups"] += 1
        self.store.save()
        self.answer([("errorno", "0")])

    def arm_fault(self, fields):
        if fields.get("op") == "CLEAR":
            self.store.faults.clear()
            return self.answer([("errorno", "0")])
        self.store.faults.append({
            "op": fields.get("op", ""), "name": fields.get("name", ""),
            "skip": int(fields.get("skip", "0")), "times": int(fields.get("times", "1")),
            "kind": fields.get("kind", "drop"), "bytes": int(fields.get("bytes", "0")),
            "seconds": float(fields.get("seconds", "60"))})
        self.answer([("errorno", "0")])


HELPDESK_USER = "support@zorvane.com"
HELPDESK_PASSWORD = "pNxQuAVe5823"


def make_tls_files(data):
    """A test certificate authority and a server certificate for 127.0.0.1 and localhost that
    it signed, in DATA/tls/; made again when missing or about to expire. Returns the paths of
    the authority's certificate, the server's certificate and the server's key."""
    tls = os.path.join(data, "tls")
    os.makedirs(tls, exist_ok=True)
    ca_key, ca_pem = os.path.join(tls, "ca.key"), os.path.join(tls, "ca.pem")
    key, csr, pem = (os.path.join(tls, "server." + ext) for ext in ("key", "csr", "pem"))
    extensions = os.path.join(tls, "server.ext")

    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)

    def valid(path):
        return os.path.exists(path) and subprocess.run(
            ["openssl", "x509", "-checkend", "86400", "-noout", "-in", path],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

    if valid(ca_pem) and valid(pem) and os.path.exists(key):
        return ca_pem, pem, key
    curve = ("-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes")
    openssl("req", "-x509", *curve, "-keyout", ca_key, "-out", ca_pem, "-days", "30",
            "-subj", "/CN=Zorvane reference service test CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *curve, "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    with open(extensions, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial",
            "-out", pem, "-days", "30", "-extfile", extensions)
    return ca_pem, pem, key


class TLSServer(ThreadingHTTPServer):
    """An HTTP server whose connections are TLS; each handshake runs on its own thread, so a
    client that never completes one holds up nobody else."""

    def __init__(self, address, handler, context):
        super().__init__(address, handler)
        self.context = context

    def finish_request(self, request, client_address):
        request.settimeout(30)
        try:
            secure = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return  # a failed handshake: the client learns it from its own side
        try:
            self.RequestHandlerClass(secure, client_address, self)
        finally:
            secure.close()


class HelpDesk(BaseHTTPRequestHandler):
    """The help desk's XML web interface: attachments first, then the ticket naming them."""
    protocol_version = "HTTP/1.1"
    store = None

    def log_message(self, fmt, *args):
        pass

    def answer(self, status, body=b"", content_type="application/xml; charset=utf-8",
               headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def refuse(self, status, text):
        self.answer(status, ("<error>%s</error>" % text).encode(), headers=[
            ("WWW-Authenticate", 'Basic realm="Zorvane help desk"')] if status == 401 else [])

    def authenticated_user(self):
        """The help-desk user of a request with the right credentials, else None."""
        header = self.headers.get("Authorization", "")
        if not header.startswith("Basic "):
            self.store.count("helpdesk_unauthenticated")
            return None
        try:
            user, _, password = base64.b64decode(header[6:]).decode("utf-8").partition(":")
        except ValueError:
            user, password = "", None
        if user != HELPDESK_USER or password != HELPDESK_PASSWORD:
            self.store.count("helpdesk_refused")
            return None
        return user

    def do_GET(self):
        self.refuse(405, "Only POST is served here")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        user = self.authenticated_user()
        if user is None:
            return self.refuse(401, "Couldn't authenticate you")
        url = urllib.parse.urlparse(self.path)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        with self.store.lock:
            if url.path == "/uploads.xml":
                return self.upload(query, body)
            if url.path == "/tickets.xml":
                return self.ticket(user, body)
        self.refuse(404, "Not found")

    def upload(self, query, body):
        name = query.get("filename", "")
        token = query.get("token", "")
        if not name or name in (".", "..") or "/" in name or "\\" in name:
            return self.refuse(422, "A file name is required")
        if token and token not in self.store.uploads:
            return self.refuse(422, "Unknown token")
        token = token or secrets.token_hex(12)
        folder = os.path.join(self.store.data, "helpdesk", "uploads", token)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(body)
        self.store.uploads.setdefault(token, []).append({
            "filename": name, "content_type": self.headers.get("Content-Type", ""),
            "size": len(body)})
        self.store.stats["helpdesk_uploads"] += 1
        self.answer(201, ('<uploads token="%s"><attachments type="array"><attachment>'
                          '<file-name>%s</file-name><size>%d</size></attachment></attachments>'
                          '</uploads>' % (token, escape_xml(name), len(body))).encode())

    def ticket(self, user, body):
        if self.headers.get("Content-Type", "").split(";")[0].strip() != "application/xml":
            return self.refuse(415, "Tickets are XML")
        try:
            root = ElementTree.fromstring(body)
        except ElementTree.ParseError as e:
            return self.refuse(422, "Malformed XML: %s" % e)
        if root.tag != "ticket":
            return self.refuse(422, "A ticket is required")
        elements = [(child.tag, child.text or "") for child in root]
        fields = dict(elements)
        if not fields.get("subject") and not fields.get("description"):
            return self.refuse(422, "A subject or a description is required")
        token = fields.get("uploads", "")
        if token and token not in self.store.uploads:
            return self.refuse(422, "Unknown upload token")
        number = self.store.stats["helpdesk_tickets"] + 1
        self.store.stats["helpdesk_tickets"] = number
        folder = os.path.join(self.store.data, "helpdesk", "tickets")
        with open(os.path.join(folder, "%d.xml" % number), "wb") as f:
            f.write(body)
        record = {"number": number, "user": user, "elements": [tag for tag, _ in elements],
                  "fields": fields, "content_type": self.headers.get("Content-Type", ""),
                  "attachments": self.store.uploads.get(token, [])}
        with open(os.path.join(folder, "%d.json" % number), "w", encoding="utf-8") as f:
            json.dump(record, f, indent=1, ensure_ascii=False)
        self.answer(201, ("<ticket><nice-id>%d</nice-id></ticket>" % number).encode(),
                    headers=[("Location", "/tickets/%d.xml" % number)])


def escape_xml(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", required=True)
    parser.add_argument("--http-port", type=int, default=0)
    parser.add_argument("--ftp-port", type=int, default=0)
    parser.add_argument("--helpdesk-port", type=int, default=0)
    parser.add_argument("--ftp-address", default=None)
    args = parser.parse_args()

    store = Store(os.path.abspath(args.data))
    Handler.store = store
    Handler.authorizer = Authorizer(store)
    Handler.passive_ports = None
    Handler.banner = "Zorvane reference FTP server ready."
    ftp = FTPServer(("127.0.0.1", args.ftp_port), Handler)
    ftp.max_cons = 512
    ftp_port = ftp.socket.getsockname()[1]

    Web.store = store
    Web.ftp_address = args.ftp_address or "127.0.0.1:%d" % ftp_port
    web = ThreadingHTTPServer(("127.0.0.1", args.http_port), Web)
    web.daemon_threads = True
    http_port = web.server_address[1]

    ca_pem, server_pem, server_key = make_tls_files(store.data)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(server_pem, server_key)
    HelpDesk.store = store
    helpdesk = TLSServer(("127.0.0.1", args.helpdesk_port), HelpDesk, context)
    helpdesk.daemon_threads = True
    helpdesk_port = helpdesk.server_address[1]

    stop = threading.Event()
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    # A short poll: the loop otherwise sleeps up to a second before it notices that a
    # data connection ended.
    threads = [threading.Thread(target=ftp.serve_forever,
                                kwargs={"timeout": 0.002, "handle_exit": False},
                                daemon=True),
               threading.Thread(target=web.serve_forever, daemon=True),
               threading.Thread(target=helpdesk.serve_forever, daemon=True)]
    for t in threads:
        t.start()
    print("READY http=http://127.0.0.1:%d ftp=127.0.0.1:%d helpdesk=https://127.0.0.1:%d ca=%s"
          % (http_port, ftp_port, helpdesk_port, ca_pem), flush=True)
    stop.wait()
    Web.stop.set()
    helpdesk.shutdown()
    web.shutdown()
    ftp.close_all()
    return 0


if __name__ == "__main__":
    import logging
    quiet = logging.getLogger("pyftpdlib")
    quiet.addHandler(logging.StreamHandler(sys.stderr))
    quiet.setLevel(logging.WARNING)
    sys.exit(main())
