#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives a headless Chromium over its DevTools protocol (on a pipe, no extra package) for the
club board's browser test. Steps, each a sub-command reading the page:

  board_browser.py CHROMIUM URL WORK STEP...

WORK is a folder for the browser's profile, its messages and the screenshot kept on failure.
Exit status: 0 every step passed; 1 a step failed; 77 the browser could not be started.
"""
import json
import os
import select
import subprocess
import sys
import time


class Browser:
    def __init__(self, exe, work):
        self.work = work
        profile = os.path.join(work, "profile")
        os.makedirs(profile, exist_ok=True)
        to_r, to_w = os.pipe()
        from_r, from_w = os.pipe()
        # The browser reads commands on fd 3 and writes answers on fd 4.
        os.dup2(to_r, 100)
        os.dup2(from_w, 101)
        args = [exe, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-extensions", "--no-default-browser-check",
                "--user-data-dir=" + profile, "--remote-debugging-pipe",
                "--window-size=1280,900",
                # Nothing but this machine can be reached, whatever the page asked for.
                "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        args.append("about:blank")

        def fds():
            os.dup2(100, 3)
            os.dup2(101, 4)

        self.log = open(os.path.join(work, "chromium.log"), "wb")
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=self.log, pass_fds=(3, 4, 100, 101),
                                     preexec_fn=fds)
        for fd in (to_r, from_w, 100, 101):
            os.close(fd)
        self.w, self.r = to_w, from_r
        self.buf = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def close(self):
        try:
            self.send("Browser.close", timeout=5)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()

    def _read(self, timeout):
        end = time.monotonic() + timeout
        while b"\0" not in self.buf:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.r], [], [], left)[0]:
                raise TimeoutError("no answer from the browser")
            chunk = os.read(self.r, 1 << 20)
            if not chunk:
                raise EOFError("the browser ended")
            self.buf += chunk
        msg, self.buf = self.buf.split(b"\0", 1)
        return json.loads(msg)

    def send(self, method, params=None, session=True, timeout=20):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            msg["sessionId"] = self.session
        os.write(self.w, json.dumps(msg).encode() + b"\0")
        while True:
            m = self._read(timeout)
            if m.get("id") == self.next_id:
                if "error" in m:
                    raise RuntimeError(method + ": " + json.dumps(m["error"]))
                return m.get("result", {})
            self.events.append(m)

    def pump(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            try:
                self.events.append(self._read(max(0.01, end - time.monotonic())))
            except TimeoutError:
                return

    def start(self, timeout=30):
        self.send("Browser.getVersion", session=False, timeout=timeout)
        target = self.send("Target.createTarget", {"url": "about:blank"}, session=False)
        att = self.send("Target.attachToTarget", {"targetId": target["targetId"], "flatten": True},
                        session=False)
        self.session = att["sessionId"]
        for domain in ("Page", "Network", "Runtime", "Log"):
            self.send(domain + ".enable")

    def evaluate(self, expr):
        r = self.send("Runtime.evaluate", {"expression": expr, "returnByValue": True})
        if "exceptionDetails" in r:
            raise RuntimeError("page script failed: " + json.dumps(r["exceptionDetails"]))
        return r["result"].get("value")

    def wait_for(self, expr, seconds, step=0.02):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            value = self.evaluate(expr)
            if value:
                return value
            self.pump(step)
        return None

    def screenshot(self, path):
        shot = self.send("Page.captureScreenshot", {"format": "png"})
        import base64
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))

    def requests(self):
        return [e["params"]["request"]["url"] for e in self.events
                if e.get("method") == "Network.requestWillBeSent"]

    def problems(self):
        out = []
        for e in self.events:
            m = e.get("method")
            if m == "Runtime.exceptionThrown":
                out.append(json.dumps(e["params"]["exceptionDetails"])[:300])
            elif m == "Log.entryAdded" and e["params"]["entry"]["level"] == "error":
                text = e["params"]["entry"].get("text", "")
                if "favicon" not in text:
                    out.append(text[:300])
        return out


def fail(b, work, why):
    print("FAIL: " + why)
    try:
        path = os.path.join(work, "board-failure.png")
        b.screenshot(path)
        print("screenshot of the page: " + path)
    except Exception as e:
        print("no screenshot: %s" % e)
    b.close()
    sys.exit(1)


def main():
    exe, url, work = sys.argv[1:4]
    steps = sys.argv[4:]
    origin = url.rstrip("/")
    if not os.access(exe, os.X_OK):
        print("no browser at %s: skipped" % exe)
        sys.exit(77)
    os.makedirs(work, exist_ok=True)
    b = Browser(exe, work)
    try:
        b.start()
    except Exception as e:
        print("chromium could not be started (%s): skipped" % e)
        b.proc.kill()
        sys.exit(77)

    i = 0
    while i < len(steps):
        step = steps[i]
        i += 1
        if step == "load":
            # The page and its first figures; nothing asked of any other place.
            b.send("Page.navigate", {"url": url})
            if not b.wait_for("document.querySelectorAll('#stations tr').length > 1", 10):
                fail(b, work, "the page never showed the stations")
            b.pump(1.5)
            far = [u for u in b.requests() if not (u.startswith(origin + "/") or u == origin
                                                   or u.startswith("data:"))]
            if far:
                fail(b, work, "requests left the machine: %s" % far)
            if b.problems():
                fail(b, work, "the page reported errors: %s" % b.problems())
            print("ok: the page loaded, %d requests, all to %s" % (len(b.requests()), origin))
        elif step == "text":
            # TEXT: a cell of the stations' table shows TEXT as it is, with no element made of it.
            text = steps[i]
            i += 1
            js = ("(() => { const t = document.getElementById('stations');"
                  " const cells = [...t.querySelectorAll('td.name')];"
                  " return cells.some(c => c.firstChild && c.firstChild.nodeValue === %s)"
                  " && t.querySelectorAll('b, script, img').length === 0; })()" % json.dumps(text))
            if not b.evaluate(js):
                fail(b, work, "the station %s is not shown as text" % text)
            print("ok: %s shown as text" % text)
        elif step == "bars":
            n = int(steps[i])
            i += 1
            got = b.evaluate("document.querySelectorAll('#chart g.bar').length")
            if got != n:
                fail(b, work, "the chart has %s bars, not one for each of %d hours" % (got, n))
            print("ok: %d bars" % n)
        elif step == "appears":
            # FILE CALL READY: the moment FILE grows (a contact written there) CALL must be on
            # the page within 2 s; READY is written when the page is being watched.
            band, call, ready = steps[i:i + 3]
            i += 3
            size = os.path.getsize(band) if os.path.exists(band) else 0
            open(ready, "w").close()
            landed = None
            end = time.monotonic() + 30
            js = ("[...document.querySelectorAll('#last td')].some(c => c.textContent === %s)"
                  % json.dumps(call))
            while time.monotonic() < end:
                if landed is None and os.path.exists(band) and os.path.getsize(band) > size:
                    landed = time.monotonic()
                if landed is not None and b.evaluate(js):
                    took = time.monotonic() - landed
                    if took > 2.0:
                        fail(b, work, "%s appeared %.2f s after it was logged" % (call, took))
                    print("ok: %s on the page %.2f s after it was logged" % (call, took))
                    break
                b.pump(0.02)
            else:
                fail(b, work, "%s never appeared (logged: %s)" % (call, landed is not None))
        elif step == "stale":
            if not b.wait_for("document.getElementById('state').textContent"
                              ".startsWith('not updated since ')", 8, 0.1):
                fail(b, work, "no 'not updated since' after the board ended")
            if not b.evaluate("document.querySelectorAll('#stations tr').length > 1"):
                fail(b, work, "the last figures were not kept")
            print("ok: " + b.evaluate("document.getElementById('state').textContent"))
        elif step == "shot":
            # PATH: a screenshot of the page as it is, to look at.
            b.screenshot(steps[i])
            i += 1
        elif step == "signal":
            open(steps[i], "w").close()
            i += 1
        elif step == "wait":
            # FILE: until the script has done its part (at most a minute).
            end = time.monotonic() + 60
            while not os.path.exists(steps[i]) and time.monotonic() < end:
                b.pump(0.05)
            if not os.path.exists(steps[i]):
                fail(b, work, "the script never made " + steps[i])
            i += 1
        elif step == "kiosk":
            b.send("Emulation.setDeviceMetricsOverride",
                   {"width": 1920, "height": 1080, "deviceScaleFactor": 1, "mobile": False})
            b.send("Page.navigate", {"url": url + "?kiosk=1"})
            if not b.wait_for("document.querySelectorAll('#stations tr').length > 1", 10):
                fail(b, work, "the kiosk page never showed the stations")
            fits = b.evaluate("document.body.classList.contains('kiosk') &&"
                              " document.documentElement.scrollHeight <= innerHeight + 1")
            if not fits:
                fail(b, work, "the kiosk page scrolls")
            print("ok: the kiosk page fits the screen")
        else:
            fail(b, work, "unknown step " + step)
    b.close()


if __name__ == "__main__":
    main()
