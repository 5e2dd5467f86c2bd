"""Short tests of the reference service, against a real instance on loopback."""

import base64
import ftplib
import io
import json
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))


class ServiceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.data = tempfile.TemporaryDirectory()
        cls.proc = subprocess.Popen([sys.executable, os.path.join(HERE, "zv_service.py"),
                                     "--data", cls.data.name], stdout=subprocess.PIPE, text=True)
        ready = cls.proc.stdout.readline().split()
        assert ready[0] == "READY", ready
        cls.http = ready[1].split("=", 1)[1]
        host, port = ready[2].split("=", 1)[1].split(":")
        cls.ftp_host, cls.ftp_port = host, int(port)
        cls.helpdesk = ready[3].split("=", 1)[1]
        cls.tls = ssl.create_default_context(cafile=ready[4].split("=", 1)[1])

    @classmethod
    def tearDownClass(cls):
        cls.proc.terminate()
        assert cls.proc.wait(timeout=10) == 0
        cls.proc.stdout.close()
        cls.data.cleanup()

    def post(self, path, **fields):
        body = urllib.parse.urlencode(fields).encode()
        with urllib.request.urlopen(self.http + path, body) as answer:
            lines = answer.read().decode().splitlines()
        return dict(line.split("=", 1) for line in lines)

    def ftp(self, user, password, timeout=None):
        ftp = ftplib.FTP(timeout=timeout)
        ftp.connect(self.ftp_host, self.ftp_port)
        ftp.login(user, password)
        return ftp

    def send(self, data=b"hello", **extra):
        answer = self.post("/ftpusers/upload.php", username="demo", password="demo",
                           filename="a.txt", filesize=str(len(data)), to="bob@example.com",
                           **extra)
        self.assertEqual(answer["errorno"], "0")
        with self.ftp(answer["ftpuser"], answer["ftppassword"]) as ftp:
            ftp.storbinary("STOR CHUNK0", io.BytesIO(data))
        return answer

    def test_accounts(self):
        self.assertEqual(self.post("/ftpusers/user_information.php", username="demo",
                                   password="demo")["credits"], "100")
        self.assertEqual(self.post("/ftpusers/user_information.php", username="demo",
                                   password="x")["errorno"], "1")
        new = dict(username="carol", password="pw", email="c@example.com")
        self.assertEqual(self.post("/ftpusers/create_user.php", **new)["errorno"], "0")
        taken = self.post("/ftpusers/create_user.php", **new)
        self.assertNotIn(taken["errorno"], ("0", "1", "2", "6", "7"))
        self.assertTrue(taken["errorstr"])

    def test_debug_console_test_pages(self):
        self.assertEqual(self.post("/ftpd/user_information.php", username="demo",
                                   password="demo")["credits"], "100")
        self.assertEqual(self.post("/ftpd/download.php", ftpuser="NOSUCHID")["errorno"], "6")
        with self.assertRaises(urllib.error.HTTPError):
            self.post("/ftpd/create_user.php", username="x", password="y", email="z@example.com")

    def test_send_notify_and_pick_up(self):
        answer = self.send(**{"cc[0]": "c@example.com", "subject": "Hi", "message": "two\r\nlines"})
        file_id = answer["ftpuser"]
        self.assertRegex(file_id, "^[A-Z2-9]{8}$")
        self.assertEqual(answer["ftpserver"], "%s:%d" % (self.ftp_host, self.ftp_port))
        self.post("/ftpusers/upload_complete.php", ftpuser=file_id, cancel="0")
        with open(os.path.join(self.data.name, "outbox", file_id + ".txt"), newline="") as f:
            notice = f.read()
        for part in ("To: bob@example.com\r\n", "Cc: c@example.com\r\n", "Subject: Hi\r\n",
                     "File-ID: " + file_id, "two\r\nlines"):
            self.assertIn(part, notice)
        down = self.post("/ftpusers/download.php", ftpuser=file_id)
        self.assertEqual((down["filename"], down["filesize"]), ("a.txt", "5"))
        received = io.BytesIO()
        with self.ftp(file_id, down["ftppassword"]) as ftp:
            ftp.retrbinary("RETR CHUNK0", received.write)
        self.assertEqual(received.getvalue(), b"hello")
        self.assertEqual(self.post("/ftpusers/download_complete.php", ftpuser=file_id)["errorno"], "0")
        self.assertEqual(self.post("/ftpusers/download.php", ftpuser="NOSUCHID")["errorno"], "6")

    def test_header_fields_are_one_line(self):
        for name in ("subject", "filename", "to", "cc[0]"):
            fields = dict(username="demo", password="demo", filename="a.txt", filesize="1",
                          to="bob@example.com", subject="Hi")
            fields[name] = "x\r\nBcc: eve@example.com"
            answer = self.post("/ftpusers/upload.php", **fields)
            self.assertEqual(answer["errorno"], "5", name)

    def test_cancel_removes_the_account(self):
        answer = self.send()
        file_id = answer["ftpuser"]
        self.post("/ftpusers/upload_complete.php", ftpuser=file_id, cancel="1")
        self.assertFalse(os.path.exists(os.path.join(self.data.name, "ftp", file_id)))
        self.assertEqual(self.post("/ftpusers/download.php", ftpuser=file_id)["errorno"], "7")
        with self.assertRaises(ftplib.error_perm):
            self.ftp(file_id, answer["ftppassword"])

    def test_faults(self):
        answer = self.send()
        self.post("/_test/fault", op="LOGIN", skip="1", times="1")
        self.ftp(answer["ftpuser"], answer["ftppassword"]).close()
        with self.assertRaises(ftplib.error_perm):
            self.ftp(answer["ftpuser"], answer["ftppassword"])
        with self.ftp(answer["ftpuser"], answer["ftppassword"]) as ftp:
            self.post("/_test/fault", op="RETR", name="CHUNK0", times="1")
            with self.assertRaises(ftplib.error_temp):
                ftp.retrbinary("RETR CHUNK0", lambda _: None)

    def test_ftp_stalls_and_silence(self):
        data = os.urandom(300000)
        answer = self.send(data)
        user, password = answer["ftpuser"], answer["ftppassword"]
        self.addCleanup(self.post, "/_test/fault", op="CLEAR")

        # A fetch gets the first bytes, then nothing while the connection stays open.
        self.post("/_test/fault", op="RETR", name="CHUNK0", kind="stall", bytes="1000")
        received = io.BytesIO()
        with self.ftp(user, password, timeout=1) as ftp:
            with self.assertRaises(TimeoutError):
                ftp.retrbinary("RETR CHUNK0", received.write)
        self.assertEqual(received.getvalue(), data[:1000])

        # A store keeps the first bytes, then reads nothing more and does not answer.
        self.post("/_test/fault", op="STOR", name="CHUNK1", kind="stall", bytes="1000")
        with self.ftp(user, password, timeout=1) as ftp:
            with self.assertRaises(TimeoutError):
                ftp.storbinary("STOR CHUNK1", io.BytesIO(data))
        with open(os.path.join(self.data.name, "ftp", user, "CHUNK1"), "rb") as f:
            self.assertEqual(f.read(), data[:1000])

        # A command that is never answered.
        self.post("/_test/fault", op="RETR", name="CHUNK0", kind="silent")
        with self.ftp(user, password, timeout=1) as ftp:
            with self.assertRaises(TimeoutError):
                ftp.retrbinary("RETR CHUNK0", received.write)
        with self.ftp(user, password) as ftp:  # and the next one is served
            whole = io.BytesIO()
            ftp.retrbinary("RETR CHUNK0", whole.write)
        self.assertEqual(whole.getvalue(), data)

    def raw_post(self, path, timeout):
        """Sends a form post on a socket of its own; the socket, to read the answer from."""
        host, port = self.http.split("//", 1)[1].split(":")
        connection = socket.create_connection((host, int(port)), timeout=timeout)
        connection.sendall(("POST %s HTTP/1.0\r\nContent-Length: 0\r\n\r\n" % path).encode())
        return connection

    def faults_hit(self):
        with urllib.request.urlopen(self.http + "/_test/stats") as answer:
            lines = answer.read().decode().splitlines()
        return int(dict(line.split("=", 1) for line in lines).get("faults", 0))

    def raw_post_hit_by_fault(self, path, timeout):
        """raw_post, once the service has taken the armed fault for it, so that no later
        request can take it first."""
        hit = self.faults_hit()
        connection = self.raw_post(path, timeout)
        deadline = time.monotonic() + 10
        while self.faults_hit() == hit:
            self.assertLess(time.monotonic(), deadline, "the service did not take the fault")
            time.sleep(0.01)
        return connection

    def test_http_silence_and_drip(self):
        self.addCleanup(self.post, "/_test/fault", op="CLEAR")
        self.post("/_test/fault", op="HTTP", name="download.php", kind="silent")
        with self.raw_post_hit_by_fault("/ftpusers/download.php", timeout=1) as silent:
            # The others are served meanwhile.
            self.assertEqual(self.post("/ftpusers/download.php", ftpuser="NOSUCHID")["errorno"], "6")
            with self.assertRaises(TimeoutError):
                silent.recv(1)

        self.post("/_test/fault", op="HTTP", name="download.php", kind="drip")
        started = time.monotonic()
        with self.raw_post("/ftpusers/download.php", timeout=5) as dripping:
            received = b""
            while len(received) < 2:
                received += dripping.recv(100)
        self.assertEqual(received, b"HT")
        self.assertGreater(time.monotonic() - started, 1.5)

    def test_http_floods(self):
        self.addCleanup(self.post, "/_test/fault", op="CLEAR")
        for kind, length in (("huge", str(1 << 30)), ("endless", None)):
            self.post("/_test/fault", op="HTTP", name="download.php", kind=kind, bytes="200000")
            request = urllib.request.Request(self.http + "/ftpusers/download.php", b"x=1")
            with urllib.request.urlopen(request) as answer:
                self.assertEqual(answer.headers["Content-Length"], length)
                self.assertEqual(len(answer.read(300000)), 200000)

    def test_update_files(self):
        with self.assertRaises(urllib.error.HTTPError) as missing:
            urllib.request.urlopen(self.http + "/update/version.txt")
        self.assertEqual(missing.exception.code, 404)
        with open(os.path.join(self.data.name, "update", "version.txt"), "w") as f:
            f.write("1.0.0.2")
        with urllib.request.urlopen(self.http + "/update/version.txt") as answer:
            self.assertEqual(answer.read(), b"1.0.0.2")

    def test_signed_release(self):
        """sign_release.sh signs a release folder; the service serves the signatures beside it."""
        keys = os.path.join(HERE, "..", "keys")
        sign = os.path.join(HERE, "sign_release.sh")
        folder = os.path.join(self.data.name, "update")
        files = {"version.txt": b"7.1.0.3", "ZV_Start.exe": bytes(range(256)) * 4000}
        for name, content in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(content)
        self.addCleanup(lambda: [os.remove(os.path.join(folder, n)) for n in os.listdir(folder)])
        subprocess.run([sign, os.path.join(keys, "development-update-key.pem"), folder],
                       check=True, stdout=subprocess.DEVNULL)
        for name, content in files.items():
            with urllib.request.urlopen(self.http + "/update/" + name + ".sig") as answer:
                signature = answer.read()
            self.assertEqual(len(signature), 64)
            with tempfile.TemporaryDirectory() as work:
                paths = {}
                for part, data in (("data", content), ("changed", content[:-1] + b"?"),
                                   ("sig", signature)):
                    paths[part] = os.path.join(work, part)
                    with open(paths[part], "wb") as f:
                        f.write(data)
                verify = ["openssl", "pkeyutl", "-verify", "-rawin", "-pubin", "-inkey",
                          os.path.join(keys, "development-update-key.pub.pem"),
                          "-sigfile", paths["sig"], "-in"]
                self.assertEqual(subprocess.run(verify + [paths["data"]],
                                                capture_output=True).returncode, 0, name)
                self.assertNotEqual(subprocess.run(verify + [paths["changed"]],
                                                   capture_output=True).returncode, 0, name)
        # A public key cannot sign, and a release without its installer is refused.
        refused = subprocess.run([sign, os.path.join(keys, "development-update-key.pub.pem"),
                                  folder], capture_output=True, text=True)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn("is not an Ed25519 private key", refused.stderr)
        for damage, complaint in ((lambda: os.remove(os.path.join(folder, "ZV_Start.exe")),
                                   "ZV_Start.exe is missing"),
                                  (lambda: open(os.path.join(folder, "version.txt"), "w").close(),
                                   "version.txt is empty")):
            damage()
            refused = subprocess.run([sign, os.path.join(keys, "development-update-key.pem"),
                                      folder], capture_output=True, text=True)
            self.assertNotEqual(refused.returncode, 0)
            self.assertIn(complaint, refused.stderr)

    def helpdesk_post(self, path, body, content_type, password="pNxQuAVe5823", context=None):
        """The status and body of a POST to the help desk."""
        request = urllib.request.Request(self.helpdesk + path, data=body, method="POST")
        request.add_header("Content-Type", content_type)
        if password is not None:
            credentials = base64.b64encode(("support@zorvane.com:" + password).encode()).decode()
            request.add_header("Authorization", "Basic " + credentials)
        try:
            with urllib.request.urlopen(request, context=context or self.tls) as answer:
                return answer.status, answer.read().decode()
        except urllib.error.HTTPError as e:
            return e.code, e.read().decode()

    def stored(self, *parts):
        with open(os.path.join(self.data.name, "helpdesk", *parts), "rb") as f:
            return f.read()

    def test_helpdesk_takes_an_attachment_and_a_ticket(self):
        report = "Current date/time: 2010-12-31 23:59:59\r\nLog:\r\n\u00e9".encode()
        status, answer = self.helpdesk_post("/uploads.xml?filename=report.txt&token=", report,
                                            "application/binary")
        self.assertEqual(status, 201)
        token = answer.split('"')[1]  # the client reads the first quoted text
        self.assertRegex(token, "^[0-9a-f]{24}$")
        self.assertEqual(self.stored("uploads", token, "report.txt"), report)

        body = ("<ticket><subject>Send &lt;folders&gt;?</subject><description>A &amp; B "
                "&quot;q&quot; &apos;s&apos;</description><requester-email>u@example.com"
                "</requester-email><ticket-type-id>2</ticket-type-id><priority-id>3</priority-id>"
                "<set-tags>zorvane</set-tags><uploads>%s</uploads></ticket>" % token).encode()
        status, answer = self.helpdesk_post("/tickets.xml", body, "application/xml")
        self.assertEqual(status, 201)
        number = int(answer.split("<nice-id>")[1].split("<")[0])
        self.assertEqual(self.stored("tickets", "%d.xml" % number), body)
        ticket = json.loads(self.stored("tickets", "%d.json" % number))
        self.assertEqual(ticket["elements"], ["subject", "description", "requester-email",
                                              "ticket-type-id", "priority-id", "set-tags",
                                              "uploads"])
        self.assertEqual(ticket["fields"]["subject"], "Send <folders>?")
        self.assertEqual(ticket["fields"]["description"], "A & B \"q\" 's'")
        self.assertEqual(ticket["attachments"], [{"filename": "report.txt", "size": len(report),
                                                  "content_type": "application/binary"}])

    def test_helpdesk_refuses_what_it_cannot_take(self):
        before = set(os.listdir(os.path.join(self.data.name, "helpdesk", "tickets")))
        ticket = b"<ticket><subject>s</subject></ticket>"
        for password in ("wrong", None):
            status, _ = self.helpdesk_post("/tickets.xml", ticket, "application/xml", password)
            self.assertEqual(status, 401)
        for body, content_type in ((b"<ticket><subject>s</subject>", "application/xml"),
                                   (b"<ticket><subject>s</subject><uploads>nope</uploads></ticket>",
                                    "application/xml"),
                                   (ticket, "text/plain")):
            status, _ = self.helpdesk_post("/tickets.xml", body, content_type)
            self.assertIn(status, (415, 422), body)
        status, _ = self.helpdesk_post("/uploads.xml?filename=../x&token=", b"x",
                                       "application/binary")
        self.assertEqual(status, 422)
        self.assertEqual(set(os.listdir(os.path.join(self.data.name, "helpdesk", "tickets"))),
                         before)
        # Only the test authority vouches for the help desk's certificate.
        with self.assertRaises(urllib.error.URLError) as untrusted:
            self.helpdesk_post("/tickets.xml", ticket, "application/xml",
                               context=ssl.create_default_context())
        self.assertIsInstance(untrusted.exception.reason, ssl.SSLCertVerificationError)

    def test_broken_update_download(self):
        with open(os.path.join(self.data.name, "update", "ZV_Start.exe"), "wb") as f:
            f.write(b"0123456789")
        self.post("/_test/fault", op="GET", name="ZV_Start.exe", times="1")
        with urllib.request.urlopen(self.http + "/update/ZV_Start.exe") as answer:
            self.assertEqual(answer.headers["Content-Length"], "10")
            with self.assertRaises(Exception):  # the connection closes after half the file
                answer.read()
        with urllib.request.urlopen(self.http + "/update/ZV_Start.exe") as answer:
            self.assertEqual(answer.read(), b"0123456789")


class ExternalFtpTest(unittest.TestCase):
    """--ftp-address: the accounts are handed out on another FTP server's address."""

    def test_answers_carry_the_other_address(self):
        with tempfile.TemporaryDirectory() as data:
            proc = subprocess.Popen([sys.executable, os.path.join(HERE, "zv_service.py"),
                                     "--data", data, "--ftp-address", "192.0.2.7:2121"],
                                    stdout=subprocess.PIPE, text=True)
            try:
                http = proc.stdout.readline().split()[1].split("=", 1)[1]

                def post(path, **fields):
                    body = urllib.parse.urlencode(fields).encode()
                    with urllib.request.urlopen(http + path, body) as answer:
                        return dict(line.split("=", 1) for line in answer.read().decode().splitlines())

                sent = post("/ftpusers/upload.php", username="demo", password="demo",
                            filename="a.txt", filesize="5", to="bob@example.com")
                self.assertEqual(sent["ftpserver"], "192.0.2.7:2121")
                # The account's folder is there for the other server to serve.
                self.assertTrue(os.path.isdir(os.path.join(data, "ftp", sent["ftpuser"])))
                post("/ftpusers/upload_complete.php", username="demo", password="demo",
                     ftpuser=sent["ftpuser"])
                picked = post("/ftpusers/download.php", ftpuser=sent["ftpuser"])
                self.assertEqual(picked["ftpserver"], "192.0.2.7:2121")
                self.assertEqual(picked["ftppassword"], sent["ftppassword"])
            finally:
                proc.terminate()
                self.assertEqual(proc.wait(timeout=10), 0)
                proc.stdout.close()


if __name__ == "__main__":
    unittest.main()
