"""Short tests of the reference service, against a real instance on loopback."""

import ftplib
import io
import os
import subprocess
import sys
import tempfile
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

    def ftp(self, user, password):
        ftp = ftplib.FTP()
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

    def test_update_files(self):
        with self.assertRaises(urllib.error.HTTPError) as missing:
            urllib.request.urlopen(self.http + "/update/version.txt")
        self.assertEqual(missing.exception.code, 404)
        with open(os.path.join(self.data.name, "update", "version.txt"), "w") as f:
            f.write("1.0.0.2")
        with urllib.request.urlopen(self.http + "/update/version.txt") as answer:
            self.assertEqual(answer.read(), b"1.0.0.2")


if __name__ == "__main__":
    unittest.main()
