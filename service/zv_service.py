#!/usr/bin/python3
"""A small local stand-in for the Zorvane service: the /ftpusers/ web endpoints, one FTP
account per sent file, the notices to recipients as message files, and the update files.

    python3 service/zv_service.py --data DIR [--http-port N] [--ftp-port N]

Port 0 or none picks a free loopback port. Once both servers listen it prints one line,
READY http=http://127.0.0.1:P ftp=127.0.0.1:Q, and it stops cleanly on SIGINT or SIGTERM.

For tests, POST /_test/fault arms a fault (op=STOR|RETR|LOGIN|HTTP, name=file or endpoint
or empty for any, skip=how many matching operations pass first, times=how many then fail,
-1 for all; op=CLEAR disarms them all) and GET /_test/stats answers counters as name=value
lines. What a fault does is its kind:
  STOR, RETR  drop     the data connection is closed and the transfer refused
              stall    bytes=N (0 if not given) go through, then the data connection moves
                       nothing more and the server does not answer, while it stays open
              silent   the command is never answered
  LOGIN       (any)    the login is refused
  HTTP        drop     the endpoint answers 500
              silent   the request is read and never answered, until the client hangs up,
                       the service stops or seconds=S (default 60) pass
              drip     the answer comes a byte a second
              huge     the answer announces 1 GiB and sends bytes=N (default 1 GiB) of it
              endless  the answer announces no size and sends bytes=N (default 1 GiB)
"""

import argparse
import datetime
import json
import os
import io
import secrets
import select
import shutil
import signal
import sys
import threading
import time
import urllib.parse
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
        for sub in ("ftp", "outbox", "update"):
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
        self.stats = {"logins": 0, "failed_logins": 0, "stor": 0, "retr": 0, "pickups": 0}
        self.faults = []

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
                    return self.answer(f.read(), content_type="application/octet-stream")
        if path == "/_test/stats":
            with self.store.lock:
                return self.answer(sorted(self.store.stats.items()))
        self.answer(b"Not found", status=404)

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
        if kind == "drip":
            # The answer is made as usual, then sent slowly, without holding up the others.
            socket_file, self.wfile = self.wfile, io.BytesIO()
            with self.store.lock:
                handler(fields)
            answer, self.wfile = self.wfile.getvalue(), socket_file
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", required=True)
    parser.add_argument("--http-port", type=int, default=0)
    parser.add_argument("--ftp-port", type=int, default=0)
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
    Web.ftp_address = "127.0.0.1:%d" % ftp_port
    web = ThreadingHTTPServer(("127.0.0.1", args.http_port), Web)
    web.daemon_threads = True
    http_port = web.server_address[1]

    stop = threading.Event()
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    # A short poll: the loop otherwise sleeps up to a second before it notices that a
    # data connection ended.
    threads = [threading.Thread(target=ftp.serve_forever,
                                kwargs={"timeout": 0.002, "handle_exit": False},
                                daemon=True),
               threading.Thread(target=web.serve_forever, daemon=True)]
    for t in threads:
        t.start()
    print("READY http=http://127.0.0.1:%d ftp=127.0.0.1:%d" % (http_port, ftp_port), flush=True)
    stop.wait()
    Web.stop.set()
    web.shutdown()
    ftp.close_all()
    return 0


if __name__ == "__main__":
    import logging
    quiet = logging.getLogger("pyftpdlib")
    quiet.addHandler(logging.StreamHandler(sys.stderr))
    quiet.setLevel(logging.WARNING)
    sys.exit(main())
