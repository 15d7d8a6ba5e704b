"""A person without an account registers with a mailed code and signs in,
driven by the scripted client over TLS against a running server:

    python3 self_registration_e2e.py HOST PORT MAIL_DIR SERVER_PID

The server requires verification and mails through an SMTP server that
writes each message it accepts to MAIL_DIR as <n>.eml beside <n>.json (the
latter written last). Exits non-zero with the reason on the first surprise;
prints the new user's id on success."""

import os
import re
import sys
import time

import halvet_client as hc

REQUIREMENTS_REQUEST, REQUIREMENTS_RESPONSE = 348, 349
NAME_AVAILABLE_REQUEST, NAME_AVAILABLE_RESPONSE = 212, 213
REGISTRATION_REQUEST, REGISTRATION_RESPONSE = 350, 351
SEND_CODE_REQUEST, SEND_CODE_RESPONSE = 352, 353
CHECK_CODE_REQUEST, CHECK_CODE_RESPONSE = 354, 355

USER_NAME = "newbie"
ADDRESS = "Newbie@Example.org"
PASSWORD = "Quiet-Harbour-73!"


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def expect(condition, text):
    if not condition:
        fail(text)


def cpu_seconds(pid):
    """User plus system time of the process so far."""
    with open("/proc/%s/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_for_mail(mail_dir, limit_seconds=60):
    deadline = time.monotonic() + limit_seconds
    while time.monotonic() < deadline:
        if os.path.exists(os.path.join(mail_dir, "1.json")):
            with open(os.path.join(mail_dir, "1.eml"), "rb") as mail:
                return mail.read().decode("utf-8")
        time.sleep(0.05)
    fail("no mail arrived")


def main():
    host, port, mail_dir, pid = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    c = hc.Connection(host, port)
    c.handshake(request_id=1)

    c.send(hc.encode_message(REQUIREMENTS_REQUEST, [(hc.INT32, 2)]))
    items = c.expect(REQUIREMENTS_RESPONSE).items
    expect(items[0][1] == 2 and items[1][1] is True and items[2][1] is True,
           "registration on, verification required: %r" % items)

    c.send(hc.encode_message(NAME_AVAILABLE_REQUEST, [(hc.INT32, 3), (hc.STRING, USER_NAME)]))
    expect(c.expect(NAME_AVAILABLE_RESPONSE).items[1][1] is True, "the name is free")

    c.send(hc.encode_message(SEND_CODE_REQUEST, [(hc.INT32, 4), (hc.STRING, USER_NAME), (hc.STRING, ADDRESS)]))
    items = c.expect(SEND_CODE_RESPONSE, timeout=30).items
    expect(items[1][1] == 0 and items[2][1] == "", "the code is mailed: %r" % items)

    # With a code pending the server has nothing to do: it must sleep.
    before = cpu_seconds(pid)
    time.sleep(5)
    spent = cpu_seconds(pid) - before
    print("CPU seconds over 5 s with a code pending: %.2f" % spent, flush=True)
    expect(spent < 0.5, "the server idles while a code is pending, spent %.2f s" % spent)

    mail = wait_for_mail(mail_dir)
    found = re.search(r"Your verification code is: ([0-9a-f]{16})\r?\n", mail)
    expect(found is not None, "the mail holds the code: %r" % mail)
    code = found.group(1)

    c.send(hc.encode_message(CHECK_CODE_REQUEST, [
        (hc.INT32, 5), (hc.STRING, USER_NAME), (hc.STRING, ADDRESS), (hc.STRING, code)]))
    expect(c.expect(CHECK_CODE_RESPONSE).items[1][1] is True, "the code checks")

    c.send(hc.encode_message(REGISTRATION_REQUEST, [
        (hc.INT32, 6), (hc.STRING, USER_NAME), (hc.STRING, PASSWORD), (hc.STRING, ADDRESS), (hc.STRING, code)]))
    items = c.expect(REGISTRATION_RESPONSE).items
    expect(items[1][1] == 0, "registered: %r" % items)
    c.close()

    c = hc.Connection(host, port)
    c.handshake(request_id=1)
    login = c.login(2, USER_NAME, PASSWORD)
    expect(login["status"] == hc.LOGIN_SUCCESS, "the new user signs in: %r" % login)
    print("USER %d" % login["user_id"], flush=True)
    c.close()


if __name__ == "__main__":
    main()
