#!/usr/bin/env python3
"""The model checker page in headless Chromium, driven through the browser's
DevTools protocol over a pipe (no network port, nothing beyond Python's own
library). The page is given model files the way a model maker gives them,
through its file input, and must show what the preview program prints for the
same files:

  1. the verdict, for a car that lights and for one that never does: the
     module's text of it as the preview program prints it, and when the
     module also gives it as a table (verdictTable), that table shown as a
     table of its own, one row per light node, with its lines;
  2. each light node lit in its colour at chosen instants ("#t=MS"), as the
     plugin lit it in the preview program's drive, and the same picture data;
  3. a damaged file's message with its offset, then a good file checked again;
  4. the settings' patterns, an edit of a pattern field running the car again,
     and bad pattern text shown as the plugin's log line;
  5. no request leaving the page and no policy violation, while the page's
     policy does block one;
  6. the single-car view's edges: the text wraps within the window at 1,280
     and 800 pixels, and so does every cell of the verdict's table (skipped,
     with a note, for a module that gives no table), the section the fields
     make ready to paste, the stage selector and the fields showing the same
     stage, the model number read as the settings read it, a file of another
     kind named plainly, a file past the readers' limit refused unread, the
     sign that files are being read, and the timeline's marks explained;
  7. a whole pack: a model archive with its vehicle list dropped on the page,
     several model files at once, a folder picked, each in one table; the
     filter, the table copied as tab-separated text, and a row's click opening
     that car as the single-car view shows it;
  8. the mend of one car: its fixes listed, the frame and the textures picked,
     the mended files offered only when the module says they light, checked
     and driven as any car, and the files saved through the page's links
     reading back with the preview program, their nodes lit;
  9. the pack mended: each row saying what the mend made of its car, the
     mended archive (and loose files) saved through the page, its untouched
     bytes the original's, and the preview program lighting the mended car
     in it;
 10. the car in 3D: a texture's known colour on the body, a light node's lamp
     brighter where the drive lights it than where all is dark, at the lit
     texture's colour; the mend's frame and texture picked by clicking a part,
     the mended car lit there; and in a browser without WebGL the 2D picture
     with the line that says why;
 10b. "Try the sample car": the sample car's left lamps lit red and its right
     ones blue at their instants, in the 3D view's pixels; the game's shared
     vehicle.txd dropped with a car, its body drawn in the shared texture's
     colours, remembered across a visit until forgotten, the verdict unchanged;
 11. the page the preview program writes for a drive: no larger than the
     checker page and half a real-sized car's two files, the verdict as the
     checker page's table of the same car, within 1,280 pixels, and the car
     in 3D, a light node's lamp brighter where the drive lights it than where
     all is dark.

Prints the page's size and the time to its first verdict.

  checker_page_test.py --page build/web/Kestrune-check.html \
      --preview build/linux32/tools/cli/kestrune_preview \
      --fixtures build/linux32/tools/web/kestrune_checker_fixtures
"""
import argparse
import base64
import fcntl
import gzip
import json
import os
import pathlib
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time

PAGE_LIMIT = 500 * 1024  # bytes of the whole page, three.js inside
FIRST_VERDICT_LIMIT_MS = 1000
LIGHT_NODES = ["siren_l", "siren1_l", "siren_c", "siren1_c", "siren_r", "siren1_r", "strobelight_l", "strobelight_r"]


class Browser:
    """Headless Chromium with its DevTools protocol on fds 3 (in) and 4 (out):
    JSON messages, each ended by a NUL byte."""

    def __init__(self, profile, log, flags=()):
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()

        def wire():
            # Out of the way first, so that neither dup2 clobbers the other's source.
            a = fcntl.fcntl(to_browser_read, fcntl.F_DUPFD, 10)
            b = fcntl.fcntl(from_browser_write, fcntl.F_DUPFD, 10)
            os.dup2(a, 3)
            os.dup2(b, 4)

        self.process = subprocess.Popen(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--disable-extensions", "--enable-unsafe-swiftshader", "--window-size=1300,1400", "--force-device-scale-factor=1",
             "--remote-debugging-pipe", "--user-data-dir=" + str(profile), *flags, "about:blank"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log, pass_fds=(3, 4), preexec_fn=wire)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._buffer = b""
        self._next_id = 0
        self.events = []
        self.session = None

    def _read_message(self, deadline):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            # A page that never answers must not hold the test: the read waits only until the deadline.
            if left <= 0 or not select.select([self._from_browser], [], [], left)[0]:
                raise TimeoutError("the browser did not answer in time")
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("the browser closed its end of the pipe")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=True, timeout=90):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            reply = self._read_message(deadline)
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def wait_event(self, method, timeout=90):
        deadline = time.monotonic() + timeout
        for i, event in enumerate(self.events):
            if event.get("method") == method:
                return self.events.pop(i)
        while True:
            event = self._read_message(deadline)
            if event.get("method") == method:
                return event
            self.events.append(event)

    def attach_to_page(self, domains):
        """Attaches to the browser's one page and enables the DevTools domains named."""
        targets = self.send("Target.getTargets", session=False)["targetInfos"]
        target = next(t for t in targets if t["type"] == "page")
        self.session = self.send("Target.attachToTarget", {"targetId": target["targetId"], "flatten": True},
                                 session=False)["sessionId"]
        for domain in domains:
            self.send(domain + ".enable")

    def evaluate(self, expression, timeout=90):
        result = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True}, timeout=timeout)
        if "exceptionDetails" in result:
            raise RuntimeError(f"page script failed: {result['exceptionDetails']}")
        return result["result"].get("value")

    def close(self):
        try:
            self.send("Browser.close", session=False, timeout=10)
        except Exception:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Checks:
    def __init__(self):
        self.failures = []

    def expect(self, ok, what):
        if not ok:
            self.failures.append(what)
            print("FAIL: " + what)
        return ok

    def equal(self, seen, wanted, what):
        return self.expect(seen == wanted, f"{what}\n--- page:\n{seen}\n--- preview program:\n{wanted}")


def cli_run(preview, folder, arguments, out_folder):
    """The preview program on the same files; its stdout, stderr and page data."""
    out_folder.mkdir(parents=True, exist_ok=True)
    run = subprocess.run([str(preview), *arguments, "--svg", str(out_folder / "preview.svg")], cwd=folder,
                         capture_output=True, text=True, timeout=600)
    data = None
    pages = list(out_folder.glob("*.html"))
    if pages:
        match = re.search(r'^const kDriveData = "([A-Za-z0-9+/=]*)";$', pages[0].read_text(), re.M)
        data = json.loads(gzip.decompress(base64.b64decode(match.group(1)))) if match else None
    return run, data


def verdict_block(stdout):
    """What the program prints for the model file: from its "Model …" line to the blank line."""
    lines = stdout.split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith("Model "))
    end = lines.index("", start)
    return "\n".join(lines[start:end]) + "\n"


def shown_verdict(browser):
    """The verdict box (#verdict) as shown: hidden, its text, and its table's
    head and rows, the whole vehicle's lines and why the car never lights."""
    return browser.evaluate(
        "(function () { const v = document.getElementById('verdict'), t = v.querySelector('table');"
        " const texts = function (cells) { return Array.from(cells).map(function (c) { return c.textContent; }); };"
        " const never = v.querySelector('.never-lights');"
        " return { hidden: v.hidden, text: v.textContent,"
        " head: t && t.tHead ? texts(t.tHead.rows[0].cells) : null,"
        " rows: t ? Array.from(t.tBodies[0].rows).map(function (r) { return texts(r.cells); }) : null,"
        " lines: texts(v.querySelectorAll('.verdict-lines li')), neverLights: never ? never.textContent : '' }; })()")


def verdict_words(browser, checks, what):
    """The verdict's words, to set beside what the preview program prints. A
    module that gives the verdict as a table (verdictTable): the page must
    show that table as it is, one row per light node, with the whole
    vehicle's lines and why it never lights; the words compared are then the
    module's text of the same verdict (notes). Otherwise the verdict's text as
    the page shows it. None while no verdict is shown."""
    seen = shown_verdict(browser)
    seen["answer"] = browser.evaluate("Kestrune.seen.last")
    if seen["hidden"]:
        return None
    table = (seen["answer"] or {}).get("verdictTable")
    if table is None:
        return seen["text"]
    checks.equal(seen["head"], table["head"], f"the head of the verdict's table of {what}")
    checks.equal(seen["rows"], table["rows"], f"the rows of the verdict's table of {what}")
    named = [next((cell for cell in row if cell in LIGHT_NODES), None) for row in seen["rows"] or []]
    checks.equal(named, LIGHT_NODES, f"the light node of each row of the verdict's table of {what}")
    checks.equal(seen["lines"], table["lines"], f"the verdict's lines of {what}")
    checks.equal(seen["neverLights"], table["neverLights"], f"why {what} never lights")
    return seen["answer"]["notes"]


def check_verdict_table(checks, table, shown, what):
    """The module's verdict table says what the verdict text says: a row of cells per light node under the
    column titles, the whole-vehicle lines, and the never-lights sentence."""
    checks.equal(table["head"], ["node", "found", "objects", "light materials", "what the plugin does"],
                 f"the verdict table's columns for {what}")
    checks.equal([row[0] for row in table["rows"]], ["siren_l", "siren1_l", "siren_c", "siren1_c", "siren_r",
                                                      "siren1_r", "strobelight_l", "strobelight_r"],
                 f"the verdict table's rows for {what}")
    checks.expect(all(len(row) == len(table["head"]) for row in table["rows"]), f"a row of {what} lacks a cell")
    if table["neverLights"]:
        checks.expect(shown.endswith("verdict: " + table["neverLights"] + "\n"),
                      f"the never-lights sentence of {what} is not the text's")
    else:
        checks.expect(all(row[-1] in shown for row in table["rows"]) and
                      all("- " + line + "\n" in shown for line in table["lines"]),
                      f"the verdict table of {what} says other than the text")


def pictured(browser):
    """Whether a car is pictured: its 3D view, its 2D picture or its timeline on the screen."""
    return browser.evaluate("['car3d', 'car', 'strip'].some(function (id) { const e = document.getElementById(id);"
                            " return e && e.getClientRects().length > 0; })")


def frame_at(data, ms):
    found = None
    for frame in data["frames"]:
        if frame[0] <= ms:
            found = frame
    return found


def wait_count(browser, name, before):
    """Waits until the page's counter `name` (document.body.dataset) passes `before`."""
    browser.evaluate("new Promise(function (done) { (function poll() {"
                     f" if (Number(document.body.dataset.{name} || 0) > {before}) done(true);"
                     " else setTimeout(poll, 5); })(); })")


def count(browser, name):
    return int(browser.evaluate(f"Number(document.body.dataset.{name} || 0)"))


def download(browser, checks, links, name, folder):
    """Clicks the link "Download NAME" among `links` (a selector) as a model
    maker does; the browser saves the file in `folder`. Its path, or None."""
    folder.mkdir(parents=True, exist_ok=True)
    browser.send("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(folder),
                                                 "eventsEnabled": True}, session=False)
    clicked = browser.evaluate(f"(function () {{ const a = Array.from(document.querySelectorAll({json.dumps(links)}))"
                               f".find(function (a) {{ return a.textContent === {json.dumps('Download ' + name)}; }});"
                               " if (a) a.click(); return Boolean(a); })()")
    if not checks.expect(clicked, f"no link to download {name}"):
        return None
    begun = browser.wait_event("Browser.downloadWillBegin")["params"]
    checks.equal(begun["suggestedFilename"], name, f"the name {name} is saved under")
    while True:
        progress = browser.wait_event("Browser.downloadProgress")["params"]
        if progress["guid"] == begun["guid"] and progress["state"] != "inProgress":
            break
    if not checks.expect(progress["state"] == "completed", f"the download of {name} ended {progress['state']}"):
        return None
    return pathlib.Path(progress["filePath"])


def check_rewritten(checks, original, mended, what):
    """A mended archive keeps every byte of the original but its replaced
    entries' offsets and sizes: the directory's other bytes, and everything
    after the directory up to the original's end. Returns the replaced entries' names."""
    count = int.from_bytes(original[4:8], "little")
    end = 8 + 32 * count
    checks.expect(mended[:8] == original[:8], f"{what}: the header changed")
    checks.expect(mended[end:len(original)] == original[end:], f"{what}: bytes after the directory changed")
    replaced = []
    for i in range(count):
        old, new = original[8 + 32 * i:8 + 32 * (i + 1)], mended[8 + 32 * i:8 + 32 * (i + 1)]
        checks.expect(old[6:] == new[6:], f"{what}: entry {i}'s name or its unused field changed")
        if old != new:
            replaced.append(old[8:].split(b"\0")[0].decode())
            offset = int.from_bytes(new[0:4], "little") * 2048
            checks.expect(offset >= len(original), f"{what}: entry {i} moved into the original's bytes")
    return replaced


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--page", required=True, type=pathlib.Path)
    parser.add_argument("--preview", required=True, type=pathlib.Path)
    parser.add_argument("--fixtures", required=True, type=pathlib.Path)
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    args = parser.parse_args()
    page = args.page.resolve()
    checks = Checks()

    size = page.stat().st_size
    print(f"page size: {size} bytes")
    checks.expect(size <= PAGE_LIMIT, f"the page is {size} bytes, more than {PAGE_LIMIT}")

    scratch = pathlib.Path(tempfile.mkdtemp(prefix="kestrune-checker-"))
    folder = scratch / "files"
    folder.mkdir()
    damaged_offset = subprocess.run([str(args.fixtures.resolve()), str(folder)], check=True, capture_output=True,
                                    text=True).stdout.strip()
    (folder / "Kestrune.ini").write_text("[Model 596]\nSirenPattern = l200 r200\nStrobePattern = l50 -50\n"
                                         "SirenPattern2 = c100\n")
    log = open(scratch / "chromium.log", "w")
    browser = Browser(scratch / "profile", log)
    try:
        browser.attach_to_page(("Page", "Runtime", "Network", "Log", "DOM"))
        browser.send("Page.addScriptToEvaluateOnNewDocument", {"source":
            "window.__violations = []; document.addEventListener('securitypolicyviolation',"
            " function (e) { window.__violations.push(e.violatedDirective + ' ' + e.blockedURI); });"})
        url = page.as_uri()
        browser.send("Page.navigate", {"url": url})
        browser.wait_event("Page.loadEventFired")

        def give(*names):
            """The files as the file input takes them; waits for the check they start."""
            before = int(browser.evaluate("Number(document.body.dataset.checks || 0)"))
            root = browser.send("DOM.getDocument")["root"]["nodeId"]
            node = browser.send("DOM.querySelector", {"nodeId": root, "selector": "#files"})["nodeId"]
            started = time.monotonic()
            browser.send("DOM.setFileInputFiles", {"nodeId": node, "files": [str(folder / n) for n in names]})
            wait_check(before)
            return (time.monotonic() - started) * 1000

        def wait_check(before):
            browser.evaluate("new Promise(function (done) { (function poll() {"
                             f" if (Number(document.body.dataset.checks || 0) > {before}) done(true);"
                             " else setTimeout(poll, 2); })(); })")

        def field(selector, text):
            before = int(browser.evaluate("Number(document.body.dataset.checks || 0)"))
            browser.evaluate(f"(function () {{ const f = document.querySelector({json.dumps(selector)});"
                             f" f.value = {json.dumps(text)}; f.dispatchEvent(new Event('input')); }})()")
            wait_check(before)

        def pick_stage(number):
            before = int(browser.evaluate("Number(document.body.dataset.checks || 0)"))
            browser.evaluate("(function () { const s = document.getElementById('stage-pick');"
                             f" s.value = '{number}'; s.dispatchEvent(new Event('change')); }})()")
            wait_check(before)

        def text_of(element_id):
            return browser.evaluate(f"(function () {{ const e = document.getElementById('{element_id}');"
                                    " return e.hidden ? null : e.textContent; })()")

        def answer():
            return browser.evaluate("Kestrune.seen.last")

        # --- 1. The verdict of a car that lights, and the time it takes. ---
        wall_ms = give("car.dff", "car.txd")
        page_ms = browser.evaluate("Kestrune.seen.lastMs")
        drive_ms = browser.evaluate("Kestrune.seen.driveMs")
        print(f"first verdict: {page_ms:.0f} ms on the page's clock from the files' arrival; the lit car"
              f" {drive_ms:.0f} ms; {wall_ms:.0f} ms from setting the files to the lit car")
        checks.expect(page_ms < FIRST_VERDICT_LIMIT_MS, f"the first verdict took {page_ms:.0f} ms")
        run, cli_data = cli_run(args.preview.resolve(), folder, ["--model", "car.dff"], scratch / "cli-car")
        checks.expect(run.returncode == 0, f"the preview program failed: {run.stderr}")
        checks.equal(verdict_words(browser, checks, "car.dff"), verdict_block(run.stdout), "verdict of car.dff")
        check_verdict_table(checks, answer()["verdictTable"], answer()["notes"], "car.dff")
        car_table = answer()["verdictTable"]
        checks.expect(text_of("errors") is None, f"errors shown for a good car: {text_of('errors')}")
        mine = answer()["page"]
        for key in ("views", "scale", "rows", "nodes", "size"):
            checks.expect(cli_data is not None and mine[key] == cli_data[key],
                          f"the picture's {key} differ from the preview program's page")

        # --- 2. Lit nodes at chosen instants, as the plugin lit them. ---
        if cli_data:
            check_instants(browser, checks, mine, cli_data)

        # --- 2b. The car in 3D: its texture's colours, a light node lit at its instants. ---
        check_view(browser, checks, give, answer)
        check_play(browser, checks, answer()["page"], "the checker page")
        check_layout(browser, checks, give)
        check_paints(browser, checks, give)
        check_thumbnails(browser, checks, give)
        browser.send("Page.reload")
        browser.wait_event("Page.loadEventFired")
        check_lone_files(browser, checks, folder)
        check_pointing(browser, checks, give, answer)
        check_convert(browser, checks, give, answer)
        check_sample(browser, checks, answer)
        check_shared(browser, checks, folder, give, answer, url)
        give("car.dff", "car.txd")

        # --- 1b. A car that never lights. ---
        give("dark.txd")
        run, _ = cli_run(args.preview.resolve(), folder, ["--model", "car.dff", "--txd", "dark.txd"],
                         scratch / "cli-dark")
        checks.equal(verdict_words(browser, checks, "car.dff with dark.txd"),
                     verdict_block(run.stdout), "verdict of car.dff with dark.txd")
        check_verdict_table(checks, answer()["verdictTable"], answer()["notes"], "car.dff with dark.txd")

        # --- 3. A damaged file, then a good one again. ---
        give("damaged.dff", "car.txd")
        shown = text_of("errors") or ""
        checks.expect(f"damaged.dff: offset {damaged_offset}: " in shown,
                      f"the damaged file's message lacks its offset {damaged_offset}: {shown!r}")
        run, _ = cli_run(args.preview.resolve(), folder, ["--model", "damaged.dff"], scratch / "cli-damaged")
        checks.equal(shown, run.stderr.split("\n")[0].replace(str(folder) + "/", ""), "the damaged file's message")
        checks.expect(text_of("verdict") is None, "a verdict still shown beside the damaged file's message")
        give("car.dff")
        checks.expect(text_of("errors") is None, f"the message stays after a good file: {text_of('errors')}")
        run, _ = cli_run(args.preview.resolve(), folder, ["--model", "car.dff"], scratch / "cli-again")
        checks.equal(verdict_words(browser, checks, "car.dff after the damaged file"),
                     verdict_block(run.stdout), "verdict of car.dff after the damaged file")

        # --- 4. The settings' patterns, a pattern edit, bad pattern text. ---
        field("#model-number", "596")
        give("Kestrune.ini")
        checks.equal(browser.evaluate("document.getElementById('siren-pattern').value"), "l200 r200",
                     "the siren field holds the settings' pattern")
        checks.equal(browser.evaluate("document.getElementById('strobe-pattern').value"), "l50 -50",
                     "the strobe field holds the settings' pattern")
        args_ini = ["--model", "car.dff", "--ini", "Kestrune.ini", "--model-id", "596"]
        run, staged = cli_run(args.preview.resolve(), folder, args_ini, scratch / "cli-ini")
        checks.equal(verdict_words(browser, checks, "car.dff with the settings' patterns"),
                     verdict_block(run.stdout), "verdict with the settings' patterns")
        if staged:
            check_instants(browser, checks, answer()["page"], staged, stages=True)
        staged_verdict = verdict_block(run.stdout)

        # --- 4b. A stage picked alone runs from switching on as if it were the only one. ---
        options = browser.evaluate("Array.from(document.getElementById('stage-pick').options)"
                                   ".map(o => o.textContent)")
        checks.equal(options, ["every stage, stepped by the key", "stage 1: siren pattern l200 r200, strobe pattern"
                               " l50 -50", "stage 2: siren pattern c100, default strobes"], "the stage selector")
        pick_stage(2)
        (folder / "stage2.ini").write_text("[Model 596]\nSirenPattern = c100\n")
        run, alone = cli_run(args.preview.resolve(), folder,
                             ["--model", "car.dff", "--ini", "stage2.ini", "--model-id", "596"], scratch / "cli-stage")
        checks.equal(verdict_words(browser, checks, "every stage beside a picked stage"),
                     staged_verdict, "the verdict of every stage beside a picked stage")
        checks.expect(bool(alone and alone["frames"]), "no drive of the picked stage from the preview program")
        if alone and alone["frames"]:
            check_instants(browser, checks, answer()["page"], alone)
        pick_stage(0)
        before = answer()["page"]
        field("#siren-pattern", "l100 c100 -100")
        after = answer()["page"]
        (folder / "edited.ini").write_text("[Model 596]\nSirenPattern = l100 c100 -100\nStrobePattern = l50 -50\n"
                                           "SirenPattern2 = c100\n")
        run, edited = cli_run(args.preview.resolve(), folder,
                              ["--model", "car.dff", "--ini", "edited.ini", "--model-id", "596"], scratch / "cli-edit")
        checks.equal(verdict_words(browser, checks, "car.dff after the siren field's edit"),
                     verdict_block(run.stdout), "verdict after the siren field's edit")
        checks.expect(before["frames"] != after["frames"] or not before["frames"],
                      "the edit left the drive as it was")
        if edited and edited["frames"]:
            checks.expect(bool(after["frames"]), "no drive after the edit (the light core's drive is missing)")
            check_instants(browser, checks, after, edited, stages=True)
        field("#siren-pattern", "l100 x40")
        (folder / "bad.ini").write_text("[Model 596]\nSirenPattern = l100 x40\n")
        run, _ = cli_run(args.preview.resolve(), folder,
                         ["--model", "car.dff", "--ini", "bad.ini", "--model-id", "596"], scratch / "cli-bad")
        logged = [line.split(": ", 1)[1] for line in run.stdout.split("\n") if "SirenPattern ignored" in line]
        checks.expect(len(logged) == 1, f"the preview program printed no ignored pattern: {run.stdout}")
        checks.equal(text_of("siren-problem"), logged[0] if logged else None, "the bad siren pattern's message")
        checks.expect("SirenPattern ignored" not in (text_of("settings-lines") or ""),
                      "the field's message stands again among the settings file's lines")
        checks.expect(logged and logged[0].startswith("[Model 596] SirenPattern ignored: unknown letter 'x'"),
                      f"the message is not the log's line: {logged}")

        # --- 6. The single-car view's edges. ---
        check_edges(browser, checks, folder, give, field, pick_stage, text_of, answer, args, scratch)

        # --- 8. One car mended. ---
        check_mend(browser, checks, folder, give, text_of, answer, args, scratch)

        # --- 7 and 9. A whole pack in one table, and mended. ---
        check_pack(browser, checks, folder, damaged_offset, text_of, answer, args, scratch)

        # --- 5. Nothing left the page; the policy holds. ---
        # The page's own downloads and its 3D library are its Blob URLs, and the
        # texture thumbnails its data URLs, which never leave it either.
        requests = [e["params"]["request"]["url"] for e in browser.events
                    if e.get("method") == "Network.requestWillBeSent"]
        checks.expect(all(r.split("#")[0] == url or r.startswith(("blob:", "data:")) for r in requests),
                      f"requests left the page: {requests}")
        violations = browser.evaluate("window.__violations")
        checks.expect(violations == [], f"policy violations: {violations}")
        problems = [e["params"]["entry"]["text"] for e in browser.events
                    if e.get("method") == "Log.entryAdded" and e["params"]["entry"]["level"] == "error"]
        problems += [str(e["params"]["args"]) for e in browser.events
                     if e.get("method") == "Runtime.consoleAPICalled" and e["params"]["type"] == "error"]
        problems += [str(e["params"]["exceptionDetails"]) for e in browser.events
                     if e.get("method") == "Runtime.exceptionThrown"]
        checks.expect(problems == [], f"errors in the console: {problems}")
        blocked = browser.evaluate("fetch('data:text/plain,x').then(function () { return 'fetched'; },"
                                   " function () { return 'blocked'; })")
        checks.expect(blocked == "blocked", "the page's policy let a fetch through")
        violations = browser.evaluate("window.__violations")
        checks.expect(any(v.startswith("connect-src") for v in violations),
                      f"the blocked fetch was not a policy violation: {violations}")

        # --- 10. Without WebGL, the 2D picture and the reason. ---
        check_no_webgl(page, folder, checks, scratch)
        # --- 11. The pack's workers: one, or several, the same table and mend. ---
        check_workers(browser, checks, folder, url, damaged_offset, scratch)

        # --- 12. The drive's own page: the verdict's table and the car in 3D. ---
        check_drive_page(checks, folder, args, scratch, car_table)
    finally:
        browser.close()
        log.close()
        if not args.keep and not checks.failures:
            shutil.rmtree(scratch, ignore_errors=True)
        else:
            print(f"scratch folder kept: {scratch}")

    if checks.failures:
        print(f"checker page test: {len(checks.failures)} check(s) failed")
        return 1
    print("checker page test: all checks passed")
    return 0


def check_verdict_fits(browser, checks, width, with_table, what):
    """At `width` pixels the page does not scroll sideways and the verdict
    (#verdict) is not cut; with `with_table`, it has a table of its own, no
    wider than its box, no cell of it cut."""
    browser.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": 1000, "deviceScaleFactor": 1,
                                                        "mobile": False})
    sizes = browser.evaluate("(function () { const v = document.getElementById('verdict');"
                             " return [document.documentElement.scrollWidth, window.innerWidth,"
                             " v.scrollWidth, v.clientWidth]; })()")
    checks.expect(sizes[0] <= sizes[1], f"at {width} px {what} scrolls sideways: {sizes[0]} px wide")
    checks.expect(sizes[2] <= sizes[3], f"at {width} px the verdict of {what} is cut: {sizes[2]} of {sizes[3]} px")
    if not with_table:
        return
    table = browser.evaluate(
        "(function () { const v = document.getElementById('verdict'), t = v.querySelector('table');"
        " return t && { width: t.getBoundingClientRect().width, room: v.clientWidth,"
        " cut: Array.from(t.querySelectorAll('th, td')).filter(function (c) {"
        " return c.scrollWidth > c.clientWidth; }).map(function (c) {"
        " return c.textContent + ': ' + c.scrollWidth + ' of ' + c.clientWidth + ' px'; }) }; })()")
    if checks.expect(table is not None, f"at {width} px the verdict of {what} has no table of its own"):
        # The room is in whole pixels (clientWidth), the table's width in fractions of one.
        checks.expect(table["width"] <= table["room"] + 1,
                      f"at {width} px the verdict's table of {what} is {table['width']} px wide, in {table['room']} px")
        checks.expect(table["cut"] == [], f"at {width} px cells of the verdict's table of {what} are cut: {table['cut']}")


def check_edges(browser, checks, folder, give, field, pick_stage, text_of, answer, args, scratch):
    field("#model-number", "596")
    field("#siren-pattern", "l200 r200")
    give("car.dff", "car.txd", "Kestrune.ini")
    whole = "[Model 596]\nSirenPattern = l200 r200\nStrobePattern = l50 -50\nSirenPattern2 = c100\n"
    checks.equal(text_of("section"), whole, "the section the settings make")

    # Every line of the verdict, the longest with stages, within the window.
    for width in (1280, 800):
        with_table = answer().get("verdictTable") is not None
        if not with_table and width == 800:
            print("note: the module gives no verdictTable; the verdict's table is not checked at 800 px")
        check_verdict_fits(browser, checks, width, with_table, "the page")
    browser.send("Emulation.clearDeviceMetricsOverride")

    # The fields show and edit the picked stage, by the keys that stage's patterns carry.
    def fields():
        return browser.evaluate("['siren-key', 'siren-pattern', 'strobe-key', 'strobe-pattern'].map(function (id) {"
                                " const e = document.getElementById(id); return e.value === undefined ?"
                                " e.textContent : e.value; })")
    for stage, shown in ((2, ["SirenPattern2", "c100", "StrobePattern2", ""]),
                         (1, ["SirenPattern", "l200 r200", "StrobePattern", "l50 -50"]),
                         (0, ["SirenPattern", "l200 r200", "StrobePattern", "l50 -50"])):
        pick_stage(stage)
        checks.equal(fields(), shown, f"the fields with stage {stage} picked")
    pick_stage(2)
    field("#siren-pattern", "c50 -50")
    field("#strobe-pattern", "r60 -60")
    checks.equal(text_of("section"), "[Model 596]\nSirenPattern = l200 r200\nStrobePattern = l50 -50\n"
                 "SirenPattern2 = c50 -50\nStrobePattern2 = r60 -60\n", "the section after editing stage 2")
    (folder / "stage2-edited.ini").write_text("[Model 596]\nSirenPattern = c50 -50\nStrobePattern = r60 -60\n")
    run, alone = cli_run(args.preview.resolve(), folder,
                         ["--model", "car.dff", "--ini", "stage2-edited.ini", "--model-id", "596"],
                         scratch / "cli-stage2-edited")
    if checks.expect(bool(alone and alone["frames"]), f"no drive of the edited stage: {run.stderr}"):
        check_instants(browser, checks, answer()["page"], alone)
    pick_stage(1)
    checks.equal(fields(), ["SirenPattern", "l200 r200", "StrobePattern", "l50 -50"],
                 "stage 1's fields after stage 2 was edited")

    # The timeline's marks are each explained beside it.
    marks = browser.evaluate("document.getElementById('marks').innerHTML")
    for label in sorted({event[1] for event in answer()["page"]["events"]} | {"key", "siren on", "stage key"}):
        checks.expect(f"<b>{label}</b>" in marks, f"the timeline's mark \"{label}\" is not explained: {marks}")

    # The model number as the settings read it; after a message no picture of the car before stays.
    for typed in ("4294967892", "596.5", "-1", "65536", "0596", "5e2"):
        field("#model-number", typed)
        checks.equal(text_of("errors"), f"the model number \"{typed}\" is not one the settings read: a whole number"
                     " from 0 to 65535, without sign or leading zeros", f"the model number {typed!r}")
        checks.expect(text_of("verdict") is None and not pictured(browser) and text_of("section-box") is None,
                      f"the car stays shown beside the message for the model number {typed!r}")
        checks.expect(browser.evaluate("document.getElementById('model-number').getClientRects().length > 0"),
                      f"the model number field is gone with the message for {typed!r}")
    for typed, section in ((" 65535 ", "[Model 65535]"), ("", "[Model 400]")):
        field("#model-number", typed)
        checks.expect(text_of("errors") is None and section in (text_of("section") or ""),
                      f"the model number {typed!r} was not read as {section}: {text_of('errors')}")
    field("#model-number", "400")

    # Files that are no model file, or too large to be one.
    png = bytes.fromhex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c63"
                        "f8cfc0f01f0005000201a5f6b5a00000000049454e44ae426082")
    (folder / "photo.dff").write_bytes(png)
    (folder / "notes.txd").write_text("[Model 596]\nSirenPattern = l80 r80\n")
    with open(folder / "huge.dff", "wb") as huge:
        huge.truncate(3 << 30)  # sparse: three gigabytes the page must not read
    for names, shown in (
            (("photo.dff", "car.txd"), "photo.dff: this is a PNG image, not a model file"),
            (("car.dff", "notes.txd"), "notes.txd: this is a text file, not a texture dictionary"),
            (("huge.dff", "car.txd"), "huge.dff: 3072 MB, more than a model file or texture dictionary can be"
                                      " (64 MB at most); not read")):
        give(*names)
        checks.equal(text_of("errors"), shown, f"the message for {', '.join(names)}")
        checks.expect(not pictured(browser), f"the car before stays pictured beside {names[0]}'s message")
        give("car.dff", "car.txd")
        checks.expect(text_of("errors") is None and pictured(browser),
                      f"no car after {names[0]}: {text_of('errors')}")
        if len(names) > 1:
            run, _ = cli_run(args.preview.resolve(), folder, ["--model", names[0], "--txd", names[1]],
                             scratch / "cli-foreign")
            checks.equal(run.stderr.split("\n")[0].replace(str(folder) + "/", ""), shown,
                         f"the preview program's message for {', '.join(names)}")

    # Files slow to read are said to be read.
    browser.evaluate("(function () { const read = Blob.prototype.arrayBuffer; Blob.prototype.arrayBuffer ="
                     " function () { const self = this; return new Promise(function (done) { setTimeout(function ()"
                     " { done(read.call(self)); }, 800); }); }; window.__slowRead = read; })()")
    root = browser.send("DOM.getDocument")["root"]["nodeId"]
    node = browser.send("DOM.querySelector", {"nodeId": root, "selector": "#files"})["nodeId"]
    before = int(browser.evaluate("Number(document.body.dataset.checks || 0)"))
    browser.send("DOM.setFileInputFiles", {"nodeId": node, "files": [str(folder / "car.dff"), str(folder / "car.txd")]})
    sign = browser.evaluate("new Promise(function (done) { setTimeout(function () {"
                            " const r = document.getElementById('reading'); done(r.hidden ? null : r.textContent); },"
                            " 700); })")
    checks.equal(sign, "reading car.dff, car.txd…", "the sign while slow files are read")
    browser.evaluate("new Promise(function (done) { (function poll() {"
                     f" if (Number(document.body.dataset.checks || 0) > {before}) done(true);"
                     " else setTimeout(poll, 5); })(); })")
    checks.expect(browser.evaluate("document.getElementById('reading').hidden"), "the sign stays after reading")
    browser.evaluate("Blob.prototype.arrayBuffer = window.__slowRead")


def check_mend(browser, checks, folder, give, text_of, answer, args, scratch):
    def panel():
        return browser.evaluate(
            "(function () { const p = document.getElementById('mend'), links = document.getElementById('mend-downloads');"
            " const shown = function (id) { const e = document.getElementById(id); return e.hidden ? null : e.textContent; };"
            " return { hidden: p.hidden, errors: shown('mend-errors'), notes: shown('mend-notes'),"
            " outcome: shown('mend-outcome'), links: links.hidden ? null : Array.from(links.querySelectorAll('a'))"
            ".map(function (a) { return [a.textContent, a.download]; }), answer: Kestrune.seen.lastMend,"
            " fixes: Array.from(p.querySelectorAll('#mend-fixes li')).map(function (li) {"
            " const s = li.querySelector('select'); return { what: li.querySelector('.what').textContent,"
            " made: li.className === 'made', frames: s ? Array.from(s.options).slice(1).map(function (o) {"
            " return o.value; }) : null, picked: s ? s.value : null,"
            " textures: Array.from(li.querySelectorAll('input[type=checkbox]')).map(function (i) {"
            " return i.value + (i.checked ? ' ticked' : ''); }) }; }) }; })()")

    def pick(script):
        """A pick made in the panel; waits for the mend it starts."""
        before = count(browser, "mends")
        browser.evaluate(script)
        wait_count(browser, "mends", before)

    # No fix and no download: the frame "Siren1_L" stays as it is, since
    # "siren_l" serves its position, and the dictionary has no pixels to make
    # the lit texture from, so the mend leaves it alone and says so.
    give("car.dff", "dark.txd")
    seen = panel()
    checks.expect(not seen["hidden"], "no Mend panel under the verdict")
    checks.equal([f["what"] for f in seen["fixes"]], [], "the fixes of car.dff")
    checks.equal(seen["notes"], "\n".join(seen["answer"]["notes"]), "the mend's notes")
    checks.expect(seen["answer"]["notes"] != [], "no note that dark.txd is left alone")
    checks.equal((seen["answer"]["offered"], seen["links"]), (False, None), "the downloads of files that never light")

    # The car to mend: what needs no choice is made, and the files light, so they are offered.
    give("mend.dff", "mend.txd")
    seen = panel()
    checks.equal([(f["what"], f["made"]) for f in seen["fixes"]], [
        ("the frame \"Siren_L\" is renamed \"siren_l\": names are matched exactly", True),
        # Asked of the mended files, where the cycle now stalls at the right;
        # the nodes' fixes first, in the nodes' order.
        ("no frame is the siren's right light: pick the frame to rename \"siren_r\"", False),
        ("\"vehiclespclights_on\" is made from \"vehiclespclights\", brightened", True)], "the fixes of mend.dff")
    # The car's own parts ("door_rf", "chassis") are never offered for a rename.
    checks.equal(seen["fixes"][1]["frames"], ["lightbar_r", "bar"],
                 "the frames offered for siren_r, likeliest first")
    checks.equal((seen["errors"], seen["answer"]["offered"], seen["links"]),
                 (None, True, [["Download mend.dff", "mend.dff"], ["Download mend.txd", "mend.txd"]]),
                 "the downloads of mend.dff before any pick")

    # The frame picked, then the texture of its material.
    pick("(function () { const s = document.querySelector('#mend-fixes select');"
         " s.value = 'lightbar_r'; s.dispatchEvent(new Event('change')); })()")
    seen = panel()
    waiting = [f for f in seen["fixes"] if not f["made"]]
    checks.equal([(f["what"], f["textures"]) for f in waiting], [
        ("the objects of \"siren_r\" have no material with \"vehiclespclights\": pick the textures whose materials"
         " become light materials (\"lamp\")", ["lamp"])], "the fix waiting once siren_r is picked")
    pick("document.querySelector('#mend-fixes input[value=lamp]').click()")
    seen = panel()
    checks.equal(sorted((f["what"], f["picked"], f["textures"]) for f in seen["fixes"] if f["picked"] or f["textures"]),
                 [("materials of the objects of \"siren_r\" that use \"lamp\" get \"vehiclespclights\"", None,
                   ["lamp ticked"]),
                  ("the frame \"lightbar_r\" is renamed \"siren_r\"", "lightbar_r", [])],
                 "the picks, still open to change")
    checks.equal((seen["errors"], seen["answer"]["lit"], [l[0] for l in seen["links"] or []]),
                 (None, ["siren_l", "siren_c", "siren_r"], ["Download mend.dff", "Download mend.txd"]),
                 "the mend with both picks")
    # The texture picked for siren_r reaches siren_r's objects alone, and the panel says so.
    checks.equal(([f["node"] for f in seen["answer"]["fixes"] if f["kind"] == "noLightMaterial"],
                  browser.evaluate("document.getElementById('mend-light-materials').textContent")),
                 (["siren_r"], "siren_r: 0 light materials before, 1 after"), "the light materials the picks change")

    # The mended files checked and driven as any car, then saved and read back by the preview program.
    before = count(browser, "checks")
    browser.evaluate("document.getElementById('mend-show').click()")
    wait_count(browser, "checks", before)
    checks.equal(text_of("mended-shown"), "The mended mend.dff and mend.txd, as the mend below offers them:",
                 "the line over the mended files' verdict")
    rows = {row[0]: row[-1] for row in answer()["verdictTable"]["rows"]}
    checks.expect(all(rows[n].startswith("lights for") for n in ("siren_l", "siren_c", "siren_r")),
                  f"the mended car's verdict: {rows}")
    saved = scratch / "mended"
    paths = [download(browser, checks, "#mend-downloads a", name, saved) for name in ("mend.dff", "mend.txd")]
    if all(paths):
        shutil.copy(folder / "Kestrune.ini", saved / "Kestrune.ini")
        number = browser.evaluate("document.getElementById('model-number').value") or "400"
        run, driven = cli_run(args.preview.resolve(), saved,
                              ["--model", "mend.dff", "--ini", "Kestrune.ini", "--model-id", number], scratch / "cli-mended")
        block = verdict_block(run.stdout)
        checks.equal(verdict_words(browser, checks, "the mended files"), block, "the verdict of the mended files")
        checks.expect(all(f"\n{n} " in block and "lights for" in block.split(f"\n{n} ")[1].split("\n")[0]
                          for n in ("siren_l", "siren_c", "siren_r")), f"the saved files do not light:\n{block}")
        if checks.expect(bool(driven and driven["frames"]), f"no drive of the saved files: {run.stderr}"):
            check_instants(browser, checks, answer()["page"], driven)
    before = count(browser, "checks")
    browser.evaluate("document.getElementById('mend-show').click()")
    wait_count(browser, "checks", before)
    checks.expect(text_of("mended-shown") is None and answer()["verdictTable"]["neverLights"] != "",
                  "the files given are not shown again once the mended ones are put away")


def check_pack(browser, checks, folder, damaged_offset, text_of, answer, args, scratch):
    pack = folder / "pack"
    shutil.copy(folder / "car.txd", folder / "huge.txd")

    def given(how, paths):
        """The files dropped on the page or set on a file input; waits for the table."""
        before = int(browser.evaluate("Number(document.body.dataset.packs || 0)"))
        paths = [str((pack / p).resolve()) for p in paths]
        if how == "drop":
            data = {"items": [], "files": paths, "dragOperationsMask": 1}
            for kind in ("dragEnter", "dragOver", "drop"):
                browser.send("Input.dispatchDragEvent", {"type": kind, "x": 200, "y": 150, "data": data})
        else:
            root = browser.send("DOM.getDocument")["root"]["nodeId"]
            node = browser.send("DOM.querySelector", {"nodeId": root, "selector": how})["nodeId"]
            browser.send("DOM.setFileInputFiles", {"nodeId": node, "files": paths})
        browser.evaluate("new Promise(function (done) { (function poll() {"
                         f" if (Number(document.body.dataset.packs || 0) > {before}) done(true);"
                         " else setTimeout(poll, 5); })(); })")

    def rows():
        return table_rows(browser)

    def toggle_filter():
        browser.evaluate("document.getElementById('only-lights').click()")

    nodes = "siren_l, siren_c, siren_r, strobelight_l, strobelight_r"
    unknown = ("model numbers unknown (no vehicles.ide): each model is paired with the dictionary of its own name,"
               " and the settings' [Model N] patterns are not applied")
    cases = (
        ("the archive and its vehicle list, dropped", "drop", ["gta3.img", "vehicles.ide"],
         "5 vehicles: 2 with light nodes, 1 lights, 1 never lights, 1 damaged, 1 not in the archive", [
             ["541", "bullet", "bullet", "", "no light nodes"],
             ["596", "copcarla", "copcarla", nodes, "lights: " + nodes],
             ["597", "copcarsf", "copcarsf", nodes, "never lights: the texture dictionary lacks"
              " \"vehiclespclights_on\": add it beside \"vehiclespclights\", or this car never lights"],
             ["598", "copcarvg", "copcarvg", "", f"damaged: copcarvg.dff: offset {damaged_offset}: Geometry List >"
              " Geometry 1: size 4294967295 runs past the end of its parent"],
             ["599", "copcarru", "copcarru", "", "not in the archive: copcarru.txd"]]),
        # Never paired by which came last: each model with the dictionary of its own name.
        ("three model files and one dictionary", "#files", ["loose/bullet.dff", "loose/cop.dff",
                                                             "loose/copcarla.dff", "loose/cop.txd"],
         "3 vehicles: 1 with light nodes, 1 lights, 0 never light, 2 not given", [
             ["?", "bullet", "bullet", "", "not among the files given: bullet.txd"],
             ["?", "cop", "cop", nodes, "lights: " + nodes],
             ["?", "copcarla", "copcarla", "", "not among the files given: copcarla.txd"]]),
        # huge.dff (check_edges made it) is three sparse gigabytes: refused unread, the rest still checked.
        ("a file too large among them", "#files", ["loose/cop.dff", "loose/cop.txd", "../huge.dff", "../huge.txd"],
         "2 vehicles: 1 with light nodes, 1 lights, 0 never light, 1 damaged", [
             ["?", "cop", "cop", nodes, "lights: " + nodes],
             ["?", "huge", "huge", "", "damaged: huge.dff: 3072 MB, more than a model file or texture dictionary can"
              " be (64 MB at most); not read"]]),
        ("a folder picked", "#folder", ["folder"], "2 vehicles: 1 with light nodes, 1 lights, 0 never light", [
            ["?", "police", "police", nodes, "lights: " + nodes],
            ["?", "taxi", "taxi", "", "no light nodes"]]),
    )
    for what, how, paths, summary, table in cases:
        given(how, paths)
        checks.equal(text_of("pack-summary"), summary, f"the summary of {what}")
        checks.equal(rows(), table, f"the table of {what}")
        checks.expect(text_of("verdict") is None and not pictured(browser),
                      f"a car of before stays shown beside the table of {what}")
        checks.expect(not browser.evaluate("document.getElementById('only-lights').checked"),
                      f"the filter is on for the few cars of {what}")
        browser.send("Emulation.setDeviceMetricsOverride", {"width": 800, "height": 1000, "deviceScaleFactor": 1,
                                                            "mobile": False})
        wide = browser.evaluate("[document.documentElement.scrollWidth, window.innerWidth]")
        checks.expect(wide[0] <= wide[1], f"at 800 px the table of {what} scrolls sideways: {wide[0]} px wide")
        browser.send("Emulation.clearDeviceMetricsOverride")
    checks.equal(text_of("pack-notes"), unknown, "the notes of a folder without a vehicle list")

    # A large pack shows its cars with light nodes first; the filter lets the rest in.
    given("#files", ["big.img", "big.ide"])
    checks.equal(text_of("pack-summary"), "41 vehicles: 1 with light nodes, 1 lights, 0 never light",
                 "the summary of the large pack")
    checks.equal(rows(), [["599", "police", "police", nodes, "lights: " + nodes]], "the large pack, filtered")
    toggle_filter()
    shown = rows()
    checks.expect(len(shown) == 41 and shown[0] == ["400", "civil10", "generic", "", "no light nodes"],
                  f"the large pack unfiltered: {shown[:2]}")

    # The small pack again: filtered by hand, copied, and a car opened from its row.
    given("drop", ["gta3.img", "vehicles.ide"])
    toggle_filter()
    checks.equal([r[1] for r in rows()], ["copcarla", "copcarsf"], "the archive's cars with light nodes")
    copied = browser.evaluate("new Promise(function (done) { navigator.clipboard.writeText = function (text) {"
                              " done(text); return Promise.resolve(); };"
                              " document.getElementById('copy-table').click(); })")
    checks.equal(copied, "number\tmodel\tdictionary\tlight nodes\toutcome\n"
                 "541\tbullet\tbullet\t\tno light nodes\n"
                 f"596\tcopcarla\tcopcarla\t{nodes}\tlights: {nodes}\n"
                 f"597\tcopcarsf\tcopcarsf\t{nodes}\tnever lights: the texture dictionary lacks"
                 " \"vehiclespclights_on\": add it beside \"vehiclespclights\", or this car never lights\n"
                 f"598\tcopcarvg\tcopcarvg\t\tdamaged: copcarvg.dff: offset {damaged_offset}: Geometry List >"
                 " Geometry 1: size 4294967295 runs past the end of its parent\n"
                 "599\tcopcarru\tcopcarru\t\tnot in the archive: copcarru.txd\n", "the table copied")

    def click_row(model):
        before = int(browser.evaluate("Number(document.body.dataset.checks || 0)"))
        browser.evaluate("Array.from(document.querySelectorAll('#cars tbody tr')).find(function (r) {"
                         f" return r.cells[1].textContent === {json.dumps(model)}; }}).click()")
        browser.evaluate("new Promise(function (done) { (function poll() {"
                         f" if (Number(document.body.dataset.checks || 0) > {before}) done(true);"
                         " else setTimeout(poll, 5); })(); })")

    toggle_filter()
    # Settings given alone while the table is shown: the table again, with the settings' patterns.
    (pack / "stages.ini").write_text("[Model 596]\nSirenPattern = c100\n[Model 597]\nSirenPattern = l100\n")
    given("#files", ["stages.ini"])
    checks.equal(rows()[1:3], [
        ["596", "copcarla", "copcarla", nodes, "lights partly: \"siren_l\" never lights: the model's siren pattern"
         " does not use it"],
        ["597", "copcarsf", "copcarsf", nodes, "never lights: the texture dictionary lacks"
         " \"vehiclespclights_on\": add it beside \"vehiclespclights\", or this car never lights"]],
        "the archive's cars with the settings given after")
    checks.equal(browser.evaluate("(function () { const c = document.querySelectorAll('#cars tbody tr')[1].cells[4];"
                                  " return [c.className, getComputedStyle(c).color]; })()"),
                 ["partly", "rgb(252, 173, 112)"], "the car that lights partly, marked amber")
    given("#files", ["../Kestrune.ini"])
    # A row opens into the single car's layout, scrolled to: its 3D view and
    # player on the screen at 1280x720, the verdict beside the view.
    browser.send("Emulation.setDeviceMetricsOverride", {"width": 1280, "height": 720, "deviceScaleFactor": 1,
                                                        "mobile": False})
    click_row("copcarla")
    # Its view made and laid out (timers, not frames: a window just resized may draw none for a while).
    browser.evaluate("new Promise(function (done) { (function poll() {"
                     " if (!Kestrune.Car3D.current()) { setTimeout(poll, 10); return; } setTimeout(done, 300); })(); })",
                     timeout=60)
    at = browser.evaluate(
        "(function () { const box = function (id) { const r = document.getElementById(id).getBoundingClientRect();"
        " return [r.left, r.top, r.right, r.bottom]; };"
        " return { view: box('car3d'), player: box('controls'), verdict: box('verdict') }; })()")
    checks.expect(at["view"][1] >= 0 and at["player"][3] <= 720 and at["verdict"][0] >= at["view"][2],
                  f"the car opened from its row is not laid out as a single car on the screen: {at}")
    browser.send("Emulation.clearDeviceMetricsOverride")
    alone = scratch / "copcarla"
    alone.mkdir()
    shutil.copy(folder / "car.dff", alone / "copcarla.dff")
    shutil.copy(folder / "car.txd", alone / "copcarla.txd")
    # The settings given before still hold for every car.
    shutil.copy(folder / "Kestrune.ini", alone / "Kestrune.ini")
    run, opened = cli_run(args.preview.resolve(), alone,
                          ["--model", "copcarla.dff", "--ini", "Kestrune.ini", "--model-id", "596"],
                          scratch / "cli-copcarla")
    checks.equal(verdict_words(browser, checks, "the car opened from its row"),
                 verdict_block(run.stdout), "the verdict of the car opened from its row")
    checks.equal(browser.evaluate("document.getElementById('model-number').value"), "596",
                 "the model number of the car opened from its row")
    # The row's worker kept its verdict: the opening read the two files again,
    # to draw the car, and judged nothing; its answer and drawing are the
    # single car's check of the same files, made by the page's own module.
    checks.equal(browser.evaluate("Kestrune.seen.packOpenCounts"), {"models": 1, "dictionaries": 1, "judgements": 0},
                 "what opening the row read and judged")
    same = browser.evaluate(
        "(async function () { const b = function (t) { return Uint8Array.from(atob(t), function (c) {"
        " return c.charCodeAt(0); }); }; const m = Kestrune.CheckerModule;"
        f" const text = await m.call('kestrune_check', [b({json.dumps(base64.b64encode((folder / 'car.dff').read_bytes()).decode())}),"
        " 'copcarla.dff',"
        f" b({json.dumps(base64.b64encode((folder / 'car.txd').read_bytes()).decode())}), 'copcarla.txd',"
        f" b({json.dumps(base64.b64encode((folder / 'Kestrune.ini').read_bytes()).decode())}), '596', null, 0, 1,"
        " { bytes: null }, '']);"
        " const drawn = await m.bytes('kestrune_drawable', 'kestrune_drawable_size', 0),"
        " mine = Kestrune.CarView.drawable(), last = Kestrune.seen.last, plain = JSON.parse(text);"
        " return { answer: JSON.stringify(plain) === JSON.stringify(last) ? 'same' : [plain, last],"
        " drawable: drawn.length > 0 && mine !== null && drawn.length === mine.length &&"
        " drawn.every(function (v, i) { return v === mine[i]; }) }; })()", timeout=60)
    checks.equal(same, {"answer": "same", "drawable": True},
                 "the opened row's answer and drawable beside the single car's check of its files")
    if checks.expect(bool(opened and opened["frames"]), f"no drive of copcarla: {run.stderr}"):
        check_instants(browser, checks, answer()["page"], opened, stages=True)
    checks.expect(text_of("pack") is not None, "the table went away when a car was opened")
    click_row("copcarru")
    checks.equal(text_of("errors"), "copcarru.txd: not in the archive", "a car opened without its dictionary")
    checks.expect(not pictured(browser), "copcarla stays pictured beside copcarru's message")

    # --- 9. The pack mended: an archive, then loose files. ---
    def mend_pack():
        before = count(browser, "packMends")
        browser.evaluate("document.getElementById('mend-pack').click()")
        wait_count(browser, "packMends", before)
        return browser.evaluate(
            "(function () { const links = document.getElementById('pack-downloads');"
            " return { summary: document.getElementById('pack-mend-summary').textContent,"
            " problems: document.getElementById('pack-mend-problems').textContent,"
            " links: links.hidden ? [] : Array.from(links.querySelectorAll('a')).map(function (a) {"
            " return a.textContent; }), mends: Array.from(document.querySelectorAll('#cars tbody tr')).map(function (r) {"
            " const m = r.cells[4].querySelector('.mend-line'); return [r.cells[1].textContent, m ? m.textContent : ''];"
            " }) }; })()")

    case_fix = "the frame \"{}\" is renamed \"{}\": names are matched exactly"
    mendcar = ("mended: " + case_fix.format("Siren_L", "siren_l") + "; \"vehiclespclights_on\" is made from"
               " \"vehiclespclights\", brightened; needs a choice: no frame is the siren's right light: pick the frame"
               " to rename \"siren_r\"")
    given("drop", ["mend.img", "mend.ide"])
    mended = mend_pack()
    checks.equal(mended, {"summary": "1 car mended, 1 needs a choice, 0 still never light", "problems": "",
                          "links": ["Download mend.img"],
                          "mends": [["bullet", ""], ["copcarla", ""], ["mendcar", mendcar]]},
                 "the archive's pack mended")
    saved = scratch / "mended-pack"
    archive = download(browser, checks, "#pack-downloads a", "mend.img", saved)
    if archive:
        replaced = check_rewritten(checks, (pack / "mend.img").read_bytes(), archive.read_bytes(), "mend.img")
        checks.equal(sorted(replaced), ["mendcar.dff", "mendcar.txd"], "the entries the mend replaced")
        shutil.copy(pack / "mend.ide", saved / "mend.ide")
        run = subprocess.run([str(args.preview.resolve()), "--archive", "mend.img", "--ide", "mend.ide"], cwd=saved,
                             capture_output=True, text=True, timeout=600)
        read_back = [line.split() for line in run.stdout.split("\n") if line.startswith("597 ")]
        checks.equal(read_back, [["597", "mendcar", "mendcar", "siren_l,", "siren_c", "lights:", "siren_l,", "siren_c"]],
                     f"the mended archive's car, read back by the preview program:\n{run.stdout}{run.stderr}")

    # Picks made on a row are kept while another row is opened, and the pack's mend makes them.
    def mend_picks():
        return browser.evaluate(
            "(function () { const s = document.querySelector('#mend-fixes select');"
            " const t = document.querySelector('#mend-fixes input[value=lamp]');"
            " return [s ? s.value : null, t ? t.checked : null]; })()")

    def pick(script):
        before = count(browser, "mends")
        browser.evaluate(script)
        wait_count(browser, "mends", before)

    click_row("mendcar")
    pick("(function () { const s = document.querySelector('#mend-fixes select');"
         " s.value = 'lightbar_r'; s.dispatchEvent(new Event('change')); })()")
    pick("document.querySelector('#mend-fixes input[value=lamp]').click()")
    checks.equal(mend_picks(), ["lightbar_r", True], "the picks made on mendcar's row")
    click_row("copcarla")
    checks.equal(mend_picks(), [None, None], "copcarla's Mend panel, which has no picks")
    click_row("mendcar")
    checks.equal(mend_picks(), ["lightbar_r", True], "the picks of mendcar's row, opened again")
    mended = mend_pack()
    outcomes = browser.evaluate("Array.from(document.querySelectorAll('#cars tbody tr')).map(function (r) {"
                                " return [r.cells[1].textContent, r.cells[4].firstChild.textContent]; })")
    checks.equal((mended["summary"], outcomes[1:]), (
        "1 car mended, 0 need a choice, 0 still never light",
        [["copcarla", "lights: siren_l, siren_c, siren_r, strobelight_l, strobelight_r"],
         ["mendcar", "lights: siren_l, siren_c, siren_r"]]),
        "the pack mended with mendcar's picks: each mended row shows the mended car's outcome")
    checks.expect(mended["mends"][2][1].startswith("mended: ") and "needs a choice" not in mended["mends"][2][1],
                  f"mendcar's mend with its picks: {mended['mends'][2]}")
    saved = scratch / "mended-pack-picks"
    archive = download(browser, checks, "#pack-downloads a", "mend.img", saved)
    if archive:
        shutil.copy(pack / "mend.ide", saved / "mend.ide")
        run = subprocess.run([str(args.preview.resolve()), "--archive", "mend.img", "--ide", "mend.ide"], cwd=saved,
                             capture_output=True, text=True, timeout=600)
        read_back = [line.split("  ")[-1].strip() for line in run.stdout.split("\n") if line.startswith("597 ")]
        checks.equal(read_back, ["lights: siren_l, siren_c, siren_r"],
                     f"the archive mended with mendcar's picks, read back by the preview program:\n{run.stdout}{run.stderr}")

    # A mod folder: the archive and the loose files standing in for a car it lacks, each offered mended.
    given("drop", ["modded/gta3.img", "modded/vehicles.ide", "modded/polcar.dff", "modded/polcar.txd",
                   "modded/spare.txd"])
    checks.expect("spare.txd: not used by any vehicle of vehicles.ide" in (text_of("pack-notes") or ""),
                  f"the unused loose file is not named: {text_of('pack-notes')!r}")
    mended = mend_pack()
    polcar = "mended: \"vehiclespclights_on\" is made from \"vehiclespclights\", brightened"
    checks.equal(mended, {"summary": "2 cars mended, 1 needs a choice, 0 still never light", "problems": "",
                          "links": ["Download gta3.img", "Download polcar.txd"],
                          "mends": [["bullet", ""], ["copcarla", ""], ["mendcar", mendcar], ["polcar", polcar]]},
                 "the mod folder's pack mended")
    saved = scratch / "mended-mod-folder"
    if all([download(browser, checks, "#pack-downloads a", name, saved) for name in ("gta3.img", "polcar.txd")]):
        for name in ("vehicles.ide", "polcar.dff"):
            shutil.copy(pack / "modded" / name, saved / name)
        run = subprocess.run([str(args.preview.resolve()), "--archive", str(saved)], capture_output=True, text=True,
                             timeout=600)
        read_back = {line.split()[1]: line.split("  ")[-1].strip() for line in run.stdout.split("\n")
                     if line.startswith(("597 ", "599 "))}
        checks.expect(sorted(read_back) == ["mendcar", "polcar"] and
                      all(outcome.startswith("lights:") for outcome in read_back.values()),
                      f"the mended mod folder, read back by the preview program:\n{run.stdout}{run.stderr}")

    given("#files", ["mendloose/mendcar.dff", "mendloose/mendcar.txd", "mendloose/taxi.dff", "mendloose/taxi.txd"])
    mended = mend_pack()
    checks.equal((mended["summary"], mended["links"]),
                 ("1 car mended, 1 needs a choice, 0 still never light", ["Download mendcar.dff", "Download mendcar.txd"]),
                 "the loose files' pack mended")
    saved = scratch / "mended-loose"
    if all([download(browser, checks, "#pack-downloads a", name, saved) for name in ("mendcar.dff", "mendcar.txd")]):
        run, _ = cli_run(args.preview.resolve(), saved, ["--model", "mendcar.dff"], scratch / "cli-mended-loose")
        block = verdict_block(run.stdout)
        checks.expect(all("lights for" in block.split(f"\n{n} ")[1].split("\n")[0] for n in ("siren_l", "siren_c")),
                      f"the saved loose files do not light:\n{block}")


def table_rows(browser):
    """The pack's table as shown: each row's cells' texts."""
    return browser.evaluate("Array.from(document.querySelectorAll('#cars tbody tr')).map(function (r) {"
                            " return Array.from(r.cells).map(function (c) { return c.textContent; }); })")


def check_workers(browser, checks, folder, url, damaged_offset, scratch):
    """The page opened with one worker and with three: the same rows, each
    car checked by the worker it was handed to (the damaged entry in a share
    of its own), and the same mended archive, byte for byte. The progress
    bars of the check and the mend count the cars up to all of them."""
    pack = folder / "pack"
    seen = {}
    for workers in (1, 3):
        browser.send("Page.navigate", {"url": f"{url}?workers={workers}"})
        browser.wait_event("Page.loadEventFired")
        root = browser.send("DOM.getDocument")["root"]["nodeId"]
        node = browser.send("DOM.querySelector", {"nodeId": root, "selector": "#files"})["nodeId"]
        # Every (value, max) the two progress bars show, in order.
        browser.evaluate("window.__bars = { 'pack-progress': [], 'mend-progress': [] };"
                         " Object.keys(window.__bars).forEach(function (id) { const bar = document.getElementById(id);"
                         " new MutationObserver(function () { if (!bar.hidden) window.__bars[id].push([bar.value, bar.max]);"
                         " }).observe(bar, { attributes: true }); }); true")
        shown = {}
        for name, files in (("gta3", ["gta3.img", "vehicles.ide"]), ("mend", ["mend.img", "mend.ide"])):
            before = count(browser, "packs")
            browser.evaluate("window.__bars['pack-progress'] = []; true")
            browser.send("DOM.setFileInputFiles", {"nodeId": node, "files": [str(pack / f) for f in files]})
            wait_count(browser, "packs", before)
            shown[name] = browser.evaluate(
                "({ workers: Kestrune.seen.packWorkers, shares: Kestrune.seen.packShares, bar: window.__bars['pack-progress'],"
                " rows: Array.from(document.querySelectorAll('#cars tbody tr')).map(function (r) {"
                " return Array.from(r.cells).map(function (c) { return c.textContent; }); }) })")
        before = count(browser, "packMends")
        browser.evaluate("document.getElementById('mend-pack').click()")
        wait_count(browser, "packMends", before)
        shown["mended rows"] = table_rows(browser)
        saved = download(browser, checks, "#pack-downloads a", "mend.img", scratch / f"workers-{workers}")
        shown["mended archive"] = saved.read_bytes() if saved else None
        checks.equal(shown["gta3"]["workers"], workers, f"the workers of a page opened with ?workers={workers}")
        bars = (("the check of gta3.img", shown["gta3"]["bar"], 5), ("the check of mend.img", shown["mend"]["bar"], 3),
                ("the mend of mend.img", browser.evaluate("window.__bars['mend-progress']"), 2))
        for what, shown_bars, cars in bars:
            checks.expect(shown_bars and shown_bars[-1] == [cars, cars] and shown_bars == sorted(shown_bars)
                          and all(m == cars for _, m in shown_bars),
                          f"the progress bar of {what} with {workers} workers counts up to {cars} cars: {shown_bars}")
        seen[workers] = shown
    checks.equal(sorted(set(seen[3]["gta3"]["shares"])), [0, 1, 2], "the workers each checked a share of the cars")
    damaged = [row for row in seen[3]["gta3"]["rows"] if row[1] == "copcarvg"]
    checks.equal(damaged, [["598", "copcarvg", "copcarvg", "", f"damaged: copcarvg.dff: offset {damaged_offset}:"
                            " Geometry List > Geometry 1: size 4294967295 runs past the end of its parent"]],
                 "the damaged entry's row, checked by a worker of three")
    for what in ("gta3", "mend"):
        checks.equal(seen[3][what]["rows"], seen[1][what]["rows"], f"the rows of {what}.img with three workers")
    checks.equal(seen[3]["mended rows"], seen[1]["mended rows"], "the mended rows with three workers")
    checks.expect(seen[1]["mended archive"] is not None and seen[3]["mended archive"] == seen[1]["mended archive"],
                  "the archive mended with three workers is not the one mended with one")

    # An archive changed on disk after it was given: the workers' reads of
    # its cars fail, the mend names the file and offers nothing, and the
    # workers check the next pack as before.
    changing = scratch / "changing"
    changing.mkdir()
    for name in ("mend.img", "mend.ide"):
        shutil.copyfile(pack / name, changing / name)
    root = browser.send("DOM.getDocument")["root"]["nodeId"]
    node = browser.send("DOM.querySelector", {"nodeId": root, "selector": "#files"})["nodeId"]
    before = count(browser, "packs")
    browser.send("DOM.setFileInputFiles", {"nodeId": node, "files": [str(changing / f) for f in ("mend.img", "mend.ide")]})
    wait_count(browser, "packs", before)
    with open(changing / "mend.img", "r+b") as archive:
        archive.seek(0, os.SEEK_END)
        archive.write(b"\0" * 2048)
    before = count(browser, "packMends")
    browser.evaluate("document.getElementById('mend-pack').click()")
    wait_count(browser, "packMends", before)
    problems = browser.evaluate("document.getElementById('pack-mend-problems').textContent")
    links = browser.evaluate("document.querySelectorAll('#pack-downloads a').length")
    checks.expect(problems.startswith("mend.img: ") and "changed on disk" in problems and links == 0,
                  f"a mend of an archive changed since it was given: {problems!r}, {links} downloads")

    # A damaged archive (its second entry over the first, not the same
    # bytes): the check reads it, the mend offers nothing and names the entries.
    damaged = scratch / "damaged"
    damaged.mkdir()
    image = bytearray((pack / "mend.img").read_bytes())
    first_offset, first_size = struct.unpack_from("<IH", image, 8)
    struct.pack_into("<IH", image, 8 + 32, first_offset, first_size + 1)
    (damaged / "mend.img").write_bytes(bytes(image))
    shutil.copyfile(pack / "mend.ide", damaged / "mend.ide")
    before = count(browser, "packs")
    browser.send("DOM.setFileInputFiles", {"nodeId": node, "files": [str(damaged / f) for f in ("mend.img", "mend.ide")]})
    wait_count(browser, "packs", before)
    before = count(browser, "packMends")
    browser.evaluate("document.getElementById('mend-pack').click()")
    wait_count(browser, "packMends", before)
    problems = browser.evaluate("document.getElementById('pack-mend-problems').textContent")
    links = browser.evaluate("document.querySelectorAll('#pack-downloads a').length")
    checks.expect("mend.img: the mended files cannot be written into it: the archive is damaged: entry 2 " in problems
                  and " overlaps entry 1 " in problems and links == 0,
                  f"a mend of a damaged archive: {problems!r}, {links} downloads")
    before = count(browser, "packs")
    browser.send("DOM.setFileInputFiles", {"nodeId": node, "files": [str(pack / f) for f in ("mend.img", "mend.ide")]})
    wait_count(browser, "packs", before)
    checks.equal(table_rows(browser), seen[3]["mend"]["rows"], "the rows of mend.img after a mend whose reads failed")


def check_instants(browser, checks, mine, reference, stages=False):
    """For each node the preview program's drive lit, the middle of its first
    lit run, and an instant before any light: the page held there ("#t=MS")
    shows that node in its colour and every dark node dark."""
    if not checks.expect(bool(mine["frames"]), "the page's drive has no frames (the light core's drive is missing)"):
        return
    instants = [min(100, reference["end"])]
    frames = reference["frames"]
    for row in range(len(reference["rows"])):
        lit = [i for i, f in enumerate(frames) if f[1] & (1 << row)]
        if not lit:
            continue
        first = lit[0]
        last = first
        while last + 1 < len(frames) and frames[last + 1][1] & (1 << row):
            last += 1
        end = frames[last + 1][0] if last + 1 < len(frames) else reference["end"]
        instants.append((frames[first][0] + end) // 2)
    if stages:
        checks.equal(mine["stages"], reference["stages"], "the stages the page names")
    for ms in instants:
        wanted = frame_at(reference, ms)
        seen = frame_at(mine, ms)
        wanted_mask = wanted[1] if wanted else 0
        checks.equal(seen[1] if seen else 0, wanted_mask, f"the nodes lit at {ms} ms")
        if stages and wanted and len(wanted) > 2:
            checks.equal(seen[2] if seen and len(seen) > 2 else None, wanted[2], f"the stage at {ms} ms")
        shown = browser.evaluate(
            f"new Promise(function (done) {{ location.hash = '#t={ms}';"
            " requestAnimationFrame(function () { requestAnimationFrame(function () {"
            " const car = document.getElementById('car'), g = car.getContext('2d');"
            " done({ lit: document.getElementById('lit').textContent, picture: !car.hidden,"
            "   pixels: car.hidden ? null : Kestrune.seen.last.page.nodes.map(function (n) { return n && n.at.map(function (p) {"
            " return Array.from(g.getImageData(Math.round(p[0]), Math.round(p[1]), 1, 1).data.slice(0, 3)); }); }) });"
            " }); }); })")
        names = [name for row, name in enumerate(mine["rows"]) if wanted_mask & (1 << row)]
        checks.equal(shown["lit"], "lit: " + ", ".join(names) if names else "all dark", f"the lit line at {ms} ms")
        # Beside the 3D view the 2D picture is neither shown nor drawn.
        if not shown["picture"]:
            continue
        pixels = shown["pixels"]
        for row, node in enumerate(mine["nodes"]):
            if not node:
                continue
            colour = node["colour"] if wanted_mask & (1 << row) else mine["dark"]
            rgb = [int(colour[i:i + 2], 16) for i in (1, 3, 5)]
            for view, seen_rgb in enumerate(pixels[row]):
                checks.expect(all(abs(a - b) <= 24 for a, b in zip(seen_rgb, rgb)),
                              f"at {ms} ms {node['name']} in view {view} should be {colour}, is {seen_rgb}")


# The colours of view.txd's textures, as write_fixtures.cpp writes them.
VIEW_BODY = (40, 160, 220)
VIEW_LIGHT_ON = (255, 90, 90)


def view_pixels(browser, ms, node=None):
    """The 3D view held at `ms`: the colour where the parts of `node` (or,
    without one, the body) show their middle, read back from the canvas, and
    the view's lines. None where there is no 3D view."""
    return browser.evaluate(
        "new Promise(function (done) { location.hash = '#t=" + str(ms) + "';"
        " (function wait(tries) { const v = Kestrune.Car3D.current();"
        " if (!v) { if (tries > 400) done(null); else setTimeout(function () { wait(tries + 1); }, 10); return; }"
        " requestAnimationFrame(function () { requestAnimationFrame(function () {"
        " const d = v.data, node = " + json.dumps(node) + ";"
        " const g = d.groups.find(function (g) { return node ? g.lightNode === node : d.parts[g.part].frameName === 'chassis'; });"
        " let x = 0, y = 0, z = 0, n = 0, top = -1e9;"
        " for (let k = g.first; k < g.first + g.count; ++k) { const i = d.indices[k];"
        "   x += d.positions[3 * i]; y += d.positions[3 * i + 1]; z += d.positions[3 * i + 2]; ++n;"
        "   top = Math.max(top, d.positions[3 * i + 2]); }"
        " const at = v.project(x / n, y / n, top);"
        " const c = document.getElementById('car3d'), copy = document.createElement('canvas');"
        " copy.width = c.width; copy.height = c.height; const g2 = copy.getContext('2d'); g2.drawImage(c, 0, 0);"
        " done({ rgb: Array.from(g2.getImageData(Math.round(at[0]), Math.round(at[1]), 1, 1).data.slice(0, 3)),"
        "        lines: d.lines });"
        " }); }); })(0); })")


def check_view(browser, checks, give, answer):
    """The 3D view of view.dff: the body in its texture's colour; "siren_l"'s
    lamp brighter where the drive lights it than where all is dark, and at
    the lit texture's colour, never brighter."""
    give("view.dff", "view.txd")
    lit, dark = lit_and_dark(answer()["page"], "siren_l")
    if not checks.expect(lit is not None and dark is not None, "view.dff's drive has no lit and no dark instant"):
        return
    body = view_pixels(browser, dark)
    if not checks.expect(body is not None, "no 3D view of view.dff (WebGL missing?)"):
        return
    checks.equal(body["lines"], [], "the 3D view's lines for view.dff")
    # Lit from above by day the body's top saturates: the texture's colour.
    checks.expect(all(abs(a - b) <= 8 for a, b in zip(body["rgb"], VIEW_BODY)),
                  f"the body shows {body['rgb']}, not its texture's {VIEW_BODY}")
    off = view_pixels(browser, dark, "siren_l")["rgb"]
    on = view_pixels(browser, lit + 1, "siren_l")["rgb"]
    checks.expect(sum(on) > sum(off) + 60, f"siren_l's lamp lit {on} is not brighter than dark {off}")
    checks.expect(all(abs(a - b) <= 8 for a, b in zip(on, VIEW_LIGHT_ON)),
                  f"siren_l's lamp lit shows {on}, not the lit texture's {VIEW_LIGHT_ON}")


def check_sample(browser, checks, answer):
    """"Try the sample car", with no file given: the police car checked, drawn
    whole, and its left lamps lit red, its right ones blue, at the instants
    its drive lights them, brighter than when all is dark."""
    before = count(browser, "checks")
    browser.evaluate("document.getElementById('try-sample').click()")
    # Every check before this one is waited for where it was started, so the
    # next answer counted is the sample's.
    wait_count(browser, "checks", before)
    data = answer()
    if not checks.expect(data and not data["errors"], f"the sample car is not checked: {data and data['errors']}"):
        return
    checks.equal(browser.evaluate("document.getElementById('chosen').textContent"),
                 "the sample car: sample.dff, sample.txd", "the files the sample car names")
    for node, red in (("siren_l", True), ("strobelight_l", True), ("siren_r", False), ("strobelight_r", False)):
        lit, dark = lit_and_dark(data["page"], node)
        if not checks.expect(lit is not None and dark is not None, f"the sample's drive never lights {node}"):
            continue
        off, on = view_pixels(browser, dark, node), view_pixels(browser, lit + 1, node)
        if not checks.expect(on is not None and off is not None, "no 3D view of the sample car (WebGL missing?)"):
            return
        checks.equal(on["lines"], [], "the 3D view's lines for the sample car")
        r, _, b = on["rgb"]
        colour = (r > 150 and r > b + 80) if red else (b > 150 and b > r + 80)
        checks.expect(colour, f"the sample's {node} lit shows {on['rgb']}, not {'red' if red else 'blue'}")
        checks.expect(sum(on["rgb"]) > sum(off["rgb"]) + 60,
                      f"the sample's {node} lit {on['rgb']} is not brighter than dark {off['rgb']}")


# The shared dictionary's body texture, as write_fixtures.cpp writes vehicle.txd.
SHARED_BODY = (200, 120, 40)


def check_shared(browser, checks, folder, give, answer, url):
    """The game's shared vehicle.txd: dropped with a car it makes no pack and
    the body, whose texture only it holds, shows that texture's colours, the
    texture list saying where it came from; the verdict stays the car's own,
    but says where a light texture is only in the shared one; it stays given
    for the next car and across a visit, until "Forget" is pressed."""
    def near(rgb, colour):
        return rgb is not None and all(abs(a - b) <= 8 for a, b in zip(rgb["rgb"], colour))

    def status():
        return browser.evaluate("document.getElementById('shared-status').textContent")

    give("view.dff", "view_lights.txd")
    checks.expect(not near(view_pixels(browser, 0), SHARED_BODY), "the body shows the shared colour unshared")
    give("view.dff", "view_lights.txd", "vehicle.txd")
    checks.expect(browser.evaluate("document.getElementById('pack').hidden"), "a dropped vehicle.txd made a pack")
    body = view_pixels(browser, 0)
    checks.expect(near(body, SHARED_BODY), f"with vehicle.txd the body shows {body and body['rgb']},"
                                           f" not the shared texture's {SHARED_BODY}")
    listed = browser.evaluate("document.getElementById('view3d-textures').textContent")
    checks.expect("body (from vehicle.txd)" in listed and "vehiclespclights (from view_lights.txd)" in listed,
                  f"the texture list does not say where each came from: {listed!r}")
    checks.equal(answer()["shared"], [], "the shared lines of a car with both light textures")
    checks.expect(status().startswith("vehicle.txd ("), f"the shared dictionary's status: {status()!r}")
    # The next car: the verdict the car's own, with the line where the lit texture is only in vehicle.txd.
    give("car.dff", "dark.txd")
    line = 'vehicle.txd holds "vehiclespclights_on", but the plugin takes it only from the car\'s own dark.txd, which lacks it'
    checks.equal(answer()["shared"], [line], "the shared lines of car.dff with dark.txd")
    checks.expect(line in browser.evaluate("document.getElementById('verdict').textContent"),
                  "the verdict does not say the lit texture is only in vehicle.txd")
    with_shared = answer()["verdictTable"]
    # A later visit has it still, where the browser keeps it for the page.
    browser.send("Page.navigate", {"url": url})
    browser.wait_event("Page.loadEventFired")
    browser.evaluate("new Promise(function (done) { (function poll() {"
                     " if (Kestrune.seen.sharedDictionary !== undefined) done(true); else setTimeout(poll, 5); })(); })")
    checks.expect("remembered" in status(), f"vehicle.txd is not remembered across a visit: {status()!r}")
    give("view.dff", "view_lights.txd")
    body = view_pixels(browser, 0)
    checks.expect(near(body, SHARED_BODY), f"after a new visit the body shows {body and body['rgb']}, not the shared colour")
    before = count(browser, "checks")
    browser.evaluate("document.getElementById('forget-shared').click()")
    wait_count(browser, "checks", before)
    checks.expect(not near(view_pixels(browser, 0), SHARED_BODY), "the body keeps the shared colour once forgotten")
    checks.expect(status().startswith("none given"), f"the forgotten dictionary's status: {status()!r}")
    give("car.dff", "dark.txd")
    checks.equal(answer()["shared"], [], "the shared lines once forgotten")
    checks.equal(answer()["verdictTable"], with_shared, "the verdict with vehicle.txd and without")


def check_play(browser, checks, data, what):
    """Play, pressed as a model maker does, moves the instant with real time:
    over 2 s the clock goes on by most of 2 s, and "siren_l"'s lamp in the 3D
    view changes with it."""
    browser.evaluate("new Promise(function (done) { location.hash = '#t=0';"
                     " requestAnimationFrame(function () { requestAnimationFrame(done); }); })")
    row = data["rows"].index("siren_l")
    seen = browser.evaluate(
        "new Promise(function (done) { const v = Kestrune.Car3D.current(), d = v.data;"
        " const g = d.groups.find(function (g) { return g.lightNode === 'siren_l'; });"
        " let x = 0, y = 0, n = 0, top = -1e9;"
        " for (let k = g.first; k < g.first + g.count; ++k) { const i = d.indices[k];"
        "   x += d.positions[3 * i]; y += d.positions[3 * i + 1]; ++n; top = Math.max(top, d.positions[3 * i + 2]); }"
        " const at = v.project(x / n, y / n, top), c = document.getElementById('car3d');"
        " const copy = document.createElement('canvas'); copy.width = c.width; copy.height = c.height;"
        " const g2 = copy.getContext('2d'), play = document.getElementById('play');"
        " if (play.textContent === 'Play') play.click();"
        " const samples = [], start = performance.now();"
        " (function sample() { g2.drawImage(c, 0, 0);"
        "   samples.push({ at: performance.now() - start, ms: Number(document.getElementById('time').value),"
        "     rgb: Array.from(g2.getImageData(Math.round(at[0]), Math.round(at[1]), 1, 1).data.slice(0, 3)) });"
        "   if (performance.now() - start < 2000) setTimeout(sample, 40); else done(samples); })(); })", timeout=30)
    end = data["end"]
    moved = sum((b["ms"] - a["ms"]) % end for a, b in zip(seen, seen[1:]) if b["ms"] != a["ms"])
    real = seen[-1]["at"] - seen[0]["at"]
    checks.expect(moved >= 0.7 * real, f"{what}: playing, the instant moved {moved:.0f} ms in {real:.0f} ms")
    lit_brightness = [sum(s["rgb"]) for s in seen if frame_at(data, s["ms"]) and frame_at(data, s["ms"])[1] & (1 << row)]
    dark_brightness = [sum(s["rgb"]) for s in seen if not (frame_at(data, s["ms"]) or [0, 0])[1] & (1 << row)]
    checks.expect(bool(lit_brightness) and bool(dark_brightness) and max(lit_brightness) > min(dark_brightness) + 60,
                  f"{what}: playing, siren_l's lamp in the 3D view does not change with the instant"
                  f" (lit {lit_brightness[:5]}, dark {dark_brightness[:5]})")


def give_and_view(browser, give, *names):
    """The files given, and their 3D view made."""
    browser.evaluate("window.__view = Kestrune.Car3D.current(); 0")
    give(*names)
    browser.evaluate("new Promise(function (done) { (function poll() { const v = Kestrune.Car3D.current();"
                     " if (v && v !== window.__view) done(true); else setTimeout(poll, 10); })(); })", timeout=60)
    wait_frames(browser)


def wait_frames(browser):
    browser.evaluate("new Promise(function (done) { setTimeout(function () { requestAnimationFrame(function () {"
                     " requestAnimationFrame(done); }); }, 100); })")


# What of the 3D view is car: the box round the pixels unlike the corner's
# (the background), as shares of the view's width and height; and the
# median luminance of those pixels against the background's.
VIEW_PIXELS = r"""
(function () {
  const c = document.getElementById('car3d'), copy = document.createElement('canvas');
  copy.width = c.width; copy.height = c.height;
  const g = copy.getContext('2d'); g.drawImage(c, 0, 0);
  const px = g.getImageData(0, 0, c.width, c.height).data, bg = [px[0], px[1], px[2]];
  const lum = function (r, gr, b) {
    const l = [r, gr, b].map(function (v) { v /= 255; return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); });
    return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
  };
  let left = c.width, right = -1, top = c.height, bottom = -1;
  const body = [];
  for (let y = 0; y < c.height; ++y) for (let x = 0; x < c.width; ++x) {
    const i = 4 * (y * c.width + x);
    if (Math.abs(px[i] - bg[0]) + Math.abs(px[i + 1] - bg[1]) + Math.abs(px[i + 2] - bg[2]) <= 12) continue;
    left = Math.min(left, x); right = Math.max(right, x); top = Math.min(top, y); bottom = Math.max(bottom, y);
    if ((x + y) % 3 === 0) body.push(lum(px[i], px[i + 1], px[i + 2]));
  }
  body.sort(function (a, b) { return a - b; });
  const median = body.length ? body[body.length >> 1] : 0, back = lum(bg[0], bg[1], bg[2]);
  return { fill: [(right - left + 1) / c.width, (bottom - top + 1) / c.height], width: c.width, height: c.height,
           contrast: (Math.max(median, back) + 0.05) / (Math.min(median, back) + 0.05), median: median, background: back };
})()
"""


def check_layout(browser, checks, give):
    """A single car laid out around it: at 1280x720 the 3D view, its player
    and the lit line above the fold, the verdict beside the view and the
    Mend panel under the verdict; at 800 px all in one column, the car first,
    the view as wide as the page. "Reset view" frames the car to fill at least
    70 % of the view's width or height."""
    give_and_view(browser, give, "car.dff", "car.txd")
    for width in (1280, 800):
        browser.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": 720, "deviceScaleFactor": 1,
                                                            "mobile": False})
        browser.evaluate("window.scrollTo(0, 0)")
        wait_frames(browser)
        at = browser.evaluate(
            "(function () { const box = function (id) { const r = document.getElementById(id).getBoundingClientRect();"
            " return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width }; };"
            " return { view: box('car3d'), player: box('controls'), lit: box('lit'), verdict: box('verdict'),"
            " mend: box('mend'), strip: box('strip'), page: document.documentElement.clientWidth }; })()")
        view, verdict, mend = at["view"], at["verdict"], at["mend"]
        for name in ("view", "player", "lit"):
            checks.expect(at[name]["top"] >= 0 and at[name]["bottom"] <= 720,
                          f"at {width}x720 the {name} is not above the fold: {at[name]}")
        if width == 1280:
            checks.expect(verdict["left"] >= view["right"] and verdict["top"] < view["bottom"],
                          f"at 1280 px the verdict is not beside the view: {verdict} against {view}")
            checks.expect(view["width"] >= 640, f"at 1280 px the view is {view['width']} px wide")
        else:
            checks.expect(verdict["top"] >= at["player"]["bottom"],
                          f"at 800 px the verdict does not stand below the car: {verdict} against {at['player']}")
            checks.expect(view["width"] >= at["page"] - 2 * 16 - 1,
                          f"at 800 px the view is {view['width']} px wide in a page of {at['page']}")
        checks.expect(at["strip"]["right"] <= at["page"], f"at {width} px the timeline runs past the page: {at['strip']}")
        checks.expect(mend["top"] >= verdict["bottom"] and abs(mend["left"] - verdict["left"]) < 1,
                      f"at {width} px the Mend panel is not under the verdict: {mend} against {verdict}")
        browser.evaluate("document.getElementById('view3d-reset').click()")
        wait_frames(browser)
        seen = browser.evaluate(VIEW_PIXELS)
        print(f"at {width}x720 the view is {seen['width']}x{seen['height']} at {view['top']:.0f} px down;"
              f" after Reset view the car fills {100 * seen['fill'][0]:.0f} % x {100 * seen['fill'][1]:.0f} %")
        checks.expect(max(seen["fill"]) >= 0.7, f"at {width} px after Reset view the car fills {seen['fill']} of the view")
    browser.send("Emulation.clearDeviceMetricsOverride")


def check_paints(browser, checks, give):
    """Every paint of the list, by day and by night, stands out: the body's
    median luminance at least 3:1 against the view's background."""
    give_and_view(browser, give, "paint.dff", "view.txd")
    browser.evaluate("window.scrollTo(0, 0)")
    paints = browser.evaluate("Array.from(document.getElementById('view3d-paint').options).map(function (o) {"
                              " return o.textContent; })")
    worst = None
    for night in (False, True):
        for index, name in enumerate(paints):
            browser.evaluate(
                "(function () { const n = document.getElementById('view3d-night'), p = document.getElementById('view3d-paint');"
                f" n.checked = {str(night).lower()}; n.dispatchEvent(new Event('change'));"
                f" p.value = '{index}'; p.dispatchEvent(new Event('change')); }})()")
            wait_frames(browser)
            seen = browser.evaluate(VIEW_PIXELS)
            what = f"{name}{' at night' if night else ''}"
            checks.expect(seen["contrast"] >= 3, f"the paint {what} stands {seen['contrast']:.2f}:1 against the background"
                                                 f" (body {seen['median']:.3f}, background {seen['background']:.3f})")
            if worst is None or seen["contrast"] < worst[0]:
                worst = (seen["contrast"], what)
    print(f"paint contrast: the least {worst[0]:.2f}:1 ({worst[1]})")
    browser.evaluate(
        "(function () { const n = document.getElementById('view3d-night'), p = document.getElementById('view3d-paint');"
        " n.checked = false; n.dispatchEvent(new Event('change')); p.value = '0'; p.dispatchEvent(new Event('change')); })()")


def check_lone_files(browser, checks, folder):
    """One of a car's two files alone: a line that says what to add and why;
    the fields wait for the car."""
    for names, start in ((["view.dff"], "view.dff needs its texture dictionary: add the .txd"),
                         (["view.txd"], "view.txd needs its model file: add the .dff")):
        browser.evaluate("document.getElementById('errors').textContent = ''; 0")
        root = browser.send("DOM.getDocument")["root"]["nodeId"]
        node = browser.send("DOM.querySelector", {"nodeId": root, "selector": "#files"})["nodeId"]
        browser.send("DOM.setFileInputFiles", {"nodeId": node, "files": [str(folder / n) for n in names]})
        # A reload starts the page afresh: the file before is not kept.
        seen = browser.evaluate("new Promise(function (done) { (function poll() {"
                                " const e = document.getElementById('errors');"
                                " if (e.hidden || !e.textContent) { setTimeout(poll, 10); return; }"
                                " done({ line: e.textContent, fields: !document.getElementById('fields').hidden }); })(); })")
        checks.expect(seen["line"].startswith(start) and "both files" in seen["line"],
                      f"{names[0]} alone: {seen['line']!r}")
        checks.expect(not seen["fields"], f"{names[0]} alone: the fields show before there is a car")
        browser.send("Page.reload")
        browser.wait_event("Page.loadEventFired")


def check_thumbnails(browser, checks, give):
    """The Mend panel's texture choices carry their thumbnails from its first
    drawing: thumbs.dff's "lamp", which thumbs.txd holds."""
    give("thumbs.dff", "thumbs.txd")
    seen = browser.evaluate("Array.from(document.querySelectorAll('#mend-fixes .mend-textures label')).map(function (l) {"
                            " const img = l.querySelector('img');"
                            " return [l.textContent.trim(), Boolean(img && img.src.startsWith('data:image/png'))]; })")
    checks.expect(["lamp", True] in seen, f"the Mend panel's texture choices on first display: {seen}")


def click_part(browser, frame, offset=0):
    """Clicks where the middle of `frame`'s parts shows in the 3D view, as a
    model maker does, `offset` pixels to the right (clicks at one place step
    through the parts under it)."""
    at = browser.evaluate(
        "(function () { const v = Kestrune.Car3D.current(), d = v.data, c = document.getElementById('car3d');"
        " c.scrollIntoView({ block: 'center' });"
        " const g = d.groups.find(function (g) { return d.parts[g.part].frameName === " + json.dumps(frame) + "; });"
        " let x = 0, y = 0, z = 0, n = 0, top = -1e9;"
        " for (let k = g.first; k < g.first + g.count; ++k) { const i = d.indices[k];"
        "   x += d.positions[3 * i]; y += d.positions[3 * i + 1]; top = Math.max(top, d.positions[3 * i + 2]); ++n; }"
        " const p = v.project(x / n, y / n, top - 0.01), box = c.getBoundingClientRect();"
        " return [box.left + p[0] * box.width / c.width, box.top + p[1] * box.height / c.height]; })()")
    for kind in ("mousePressed", "mouseReleased"):
        browser.send("Input.dispatchMouseEvent", {"type": kind, "x": at[0] + offset, "y": at[1], "button": "left",
                                                  "clickCount": 1})


def click_and_wait(browser, click):
    """`click()` in the 3D view, then waits until the Mend panel has the part picked."""
    before = count(browser, "picks")
    click()
    wait_count(browser, "picks", before)


def press(browser, selector):
    """Clicks the button `selector` of the page and waits for the mend it asks for."""
    before = count(browser, "mends")
    browser.evaluate(f"document.querySelector({json.dumps(selector)}).click()")
    wait_count(browser, "mends", before)


def check_pointing(browser, checks, give, answer):
    """The mend by pointing: a click on the lamp on "lightbar_r" picks it
    and mends nothing; then it is made the frame of "siren_r", a click
    there again offers its texture for "siren_r" alone, and the mended
    car's lamp there lights when the drive lights "siren_r"."""
    give("point.dff", "point.txd")
    browser.evaluate("new Promise(function (done) { (function poll() {"
                     " if (Kestrune.Car3D.current() && document.querySelector('#mend-fixes select')) done(true);"
                     " else setTimeout(poll, 10); })(); })")
    for step, wanted, offset, button in (("frame", "lightbar_r", 0, "#mend-rename-siren_r"),
                                         ("texture", "lamp", 8, "#mend-texture-siren_r")):
        before = count(browser, "mends")
        click_and_wait(browser, lambda: click_part(browser, "lightbar_r", offset))
        checks.equal(count(browser, "mends"), before, f"a click for the {step} mended the files")
        buttons = browser.evaluate("Array.from(document.querySelectorAll('#mend-picked button')).map(function (b) {"
                                   " return b.id; })")
        checks.expect(button[1:] in buttons, f"the {step}'s choice is not offered for the part clicked: {buttons}")
        if button[1:] not in buttons:
            return
        others = [b for b in buttons if b.startswith("mend-texture-") and b != button[1:]]
        checks.equal(others, [], f"a click on siren_r's part offers another node's choices")
        press(browser, button)
        picked = browser.evaluate(
            "(function () { const s = document.querySelector('#mend-fixes select');"
            " const t = document.querySelector('#mend-fixes input[value=lamp]');"
            " return { frame: s ? s.value : null, texture: t && t.checked ? 'lamp' : null }; })()")
        checks.equal(picked[step], wanted, f"the {step} picked by clicking lightbar_r's lamp")
    before = count(browser, "checks")
    browser.evaluate("document.getElementById('mend-show').click()")
    wait_count(browser, "checks", before)
    data = answer()["page"]
    row = data["rows"].index("siren_r")
    lit = next((f[0] for f in data["frames"] if f[1] & (1 << row)), None)
    dark = next((f[0] for f in data["frames"] if f[1] == 0), None)
    if checks.expect(lit is not None and dark is not None, "the mended car's drive has no lit and no dark instant"):
        off = (view_pixels(browser, dark, "siren_r") or {}).get("rgb", [0, 0, 0])
        on = (view_pixels(browser, lit + 1, "siren_r") or {}).get("rgb", [0, 0, 0])
        checks.expect(sum(on) > sum(off) + 30, f"the mended siren_r lit {on} is not brighter than dark {off}")
    # Back to the car as given: its check's answer is awaited here, so that
    # the next check's answer is not taken for it.
    before = count(browser, "checks")
    browser.evaluate("document.getElementById('mend-show').click()")
    wait_count(browser, "checks", before)


def click_at(browser, point, settle=True):
    """Clicks where the model's `point` shows in the 3D view."""
    at = browser.evaluate(
        "(function () { const v = Kestrune.Car3D.current(), c = document.getElementById('car3d');"
        f" const p = v.project({point[0]}, {point[1]}, {point[2]}), box = c.getBoundingClientRect();"
        " return [box.left + p[0] * box.width / c.width, box.top + p[1] * box.height / c.height]; })()")
    for kind in ("mousePressed", "mouseReleased"):
        browser.send("Input.dispatchMouseEvent", {"type": kind, "x": at[0], "y": at[1], "button": "left",
                                                  "clickCount": 1})


def view_box(browser):
    return browser.evaluate("(function () { const r = document.getElementById('car3d').getBoundingClientRect();"
                            " return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)]; })()")


# Points on the roof bar of roof.dff (modelfile/tests/roof_bar_car.hpp) in
# the model: across the middle, on the chassis lifted 0.5; left and right of it.
ROOF_BAR = {"": (0.2, 0.4, 1.5), "left": (-0.5, 0.25, 1.5), "right": (0.5, 0.25, 1.5)}
CONVERT_LIMIT_MS = 500  # from the choice to the mended car's verdict, for a 100,000-triangle car


def convert_roof(browser, checks, give, name):
    """roof.dff (or its large form `name`) converted by pointing: the bar
    clicked, its left half made "siren_l", its right half "siren_r". The
    times from each choice to the mended car's verdict, in ms."""
    give(name, "roof.txd")
    browser.evaluate("new Promise(function (done) { (function poll() {"
                     " if (Kestrune.Car3D.current() && !document.getElementById('mend-convert').hidden) done(true);"
                     " else setTimeout(poll, 10); })(); })")
    times = []
    for node, side in (("siren_l", "left"), ("siren_r", "right")):
        click_and_wait(browser, lambda: click_at(browser, ROOF_BAR[side]))
        picked = browser.evaluate("document.querySelector('#mend-picked .mend-piece').textContent")
        checks.expect("chassis/1/0" in picked, f"the click on the roof bar picked {picked!r}")
        browser.evaluate(f"(function () {{ const s = document.getElementById('mend-picked-node');"
                         f" s.value = {json.dumps(node)}; s.dispatchEvent(new Event('change')); }})()")
        before = count(browser, "checks")
        press(browser, f"#mend-make-{side}")
        wait_count(browser, "checks", before)
        times.append(browser.evaluate("Kestrune.seen.convertMs"))
    return times


def check_convert(browser, checks, give, answer):
    """A stock car converted on the page by pointing: each missing node lists
    pieces with their thumbnails and triangle counts; a click on the roof bar
    picks it and changes no file; its halves made "siren_l" and "siren_r",
    the mended car's verdict shows under the panel and the 3D view plays the
    mended car, the left half red and the right half blue at their instants;
    the view's box stays where it was."""
    give("roof.dff", "roof.txd")
    browser.evaluate("new Promise(function (done) { (function poll() {"
                     " if (Kestrune.Car3D.current() && !document.getElementById('mend-convert').hidden) done(true);"
                     " else setTimeout(poll, 10); })(); })")
    listed = browser.evaluate(
        "Array.from(document.querySelectorAll('#mend-convert .mend-node')).map(function (n) {"
        " return { node: n.dataset.node, pieces: Array.from(n.querySelectorAll('.mend-offer')).map(function (b) {"
        "   return { text: b.textContent, thumbnail: Boolean(b.querySelector('img')) }; }) }; })")
    checks.equal([n["node"] for n in listed], ["siren_l", "siren_c", "siren_r", "strobelight_l", "strobelight_r"],
                 "the nodes the conversion asks for")
    checks.expect(all(n["pieces"] and all(p["thumbnail"] and re.search(r"\d+ triangles?$", p["text"]) for p in n["pieces"])
                      for n in listed), f"each node's pieces with a thumbnail and a triangle count: {listed}")
    box = view_box(browser)
    before = (count(browser, "mends"), browser.evaluate("document.getElementById('mend-downloads').innerHTML"))
    picked = []
    for _ in range(2):
        click_and_wait(browser, lambda: click_at(browser, ROOF_BAR[""]))
        picked.append((browser.evaluate("document.querySelector('#mend-picked .mend-piece').textContent").split()[0],
                       browser.evaluate("Kestrune.Car3D.current().marked()")))
    checks.equal((count(browser, "mends"), browser.evaluate("document.getElementById('mend-downloads').innerHTML")),
                 before, "a click alone changed the files")
    # The bar (4 triangles, marked in the view), then at the same spot the body under it.
    checks.equal(picked, [("chassis/1/0", 4), ("chassis/0/0", 2)], "the parts picked at one spot, front to back")
    convert_roof(browser, checks, give, "roof.dff")
    checks.equal(view_box(browser), box, "the 3D view's box after the panel changed")
    said = browser.evaluate("Kestrune.seen.lastMend")
    checks.equal([(f["kind"], f["node"], f["made"]) for f in said["fixes"] if f["kind"] == "nodeFromPieces"],
                 [("nodeFromPieces", "siren_l", True), ("nodeFromPieces", "siren_r", True)], "the nodes made of the bar")
    checks.expect(said["offered"], "the converted car is not offered")
    after = browser.evaluate("(function () { const a = document.getElementById('mend-after');"
                             " return a.hidden ? null : Array.from(a.querySelectorAll('tbody tr')).map(function (r) {"
                             " return r.cells[0].textContent + ' ' + r.cells[r.cells.length - 1].textContent; }); })()")
    checks.expect(after and any(r.startswith("siren_l ") and "lights for" in r for r in after)
                  and any(r.startswith("siren_r ") and "lights for" in r for r in after),
                  f"the mended car's verdict under the panel: {after}")
    checks.expect(browser.evaluate("document.getElementById('mend-show').checked"), "the 3D view does not play the mended car")
    data = answer()["page"]
    for node, red in (("siren_l", True), ("siren_r", False)):
        lit, dark = lit_and_dark(data, node)
        if not checks.expect(lit is not None, f"the converted car's drive never lights {node}"):
            continue
        on = view_pixels(browser, lit + 1, node)
        if not checks.expect(on is not None, "no 3D view of the converted car"):
            return
        r, _, b = on["rgb"]
        colour = (r > 150 and r > b + 80) if red else (b > 150 and b > r + 80)
        checks.expect(colour, f"the converted {node} lit shows {on['rgb']}, not {'red' if red else 'blue'}")
    # A 100,000-triangle car: from each choice to the mended car's verdict.
    times = convert_roof(browser, checks, give, "roof_large.dff")
    print(f"conversion of a 100,000-triangle car on the page: {', '.join(f'{t:.0f}' for t in times)} ms from the"
          f" choice to the mended car's verdict")
    checks.expect(max(times) <= CONVERT_LIMIT_MS, f"the large car's conversion took {times} ms")


def lit_and_dark(data, node):
    """The first instant of the drive `data` that lights `node`, and the first with all dark."""
    row = data["rows"].index(node)
    lit = next((f[0] for f in data["frames"] if f[1] & (1 << row)), None)
    dark = next((f[0] for f in data["frames"] if f[1] == 0), None)
    return lit, dark


def check_drive_page(checks, folder, args, scratch, car_table):
    """The page the preview program writes for a drive: car.dff's verdict (the
    page written in the verdict's check) as the checker page's table of it
    (`car_table`), within 1,280 pixels; and
    view.dff in 3D, "siren_l"'s lamp brighter where the drive lights it than
    where all is dark."""
    run, view_data = cli_run(args.preview.resolve(), folder, ["--model", "view.dff", "--txd", "view.txd"],
                             scratch / "drive-view")
    checks.expect(run.returncode == 0, f"the preview program failed on view.dff: {run.stderr}")
    # A real-sized car's page (bench.dff: 10,800 textured triangles, 12 textures) carries its data gzipped:
    # at most the checker page's size and half the car's two files.
    run, bench_data = cli_run(args.preview.resolve(), folder, ["--model", "bench.dff", "--txd", "bench.txd"],
                              scratch / "drive-bench")
    if checks.expect(run.returncode == 0 and bench_data is not None, f"no drive page of bench.dff: {run.stderr}"):
        files = (folder / "bench.dff").stat().st_size + (folder / "bench.txd").stat().st_size
        size, limit = (scratch / "drive-bench" / "bench.html").stat().st_size, args.page.stat().st_size + files // 2
        print(f"drive page of bench.dff: {size} bytes (limit {limit}: the checker page and half of {files})")
        checks.expect(size <= limit, f"the drive page of bench.dff is {size} bytes, more than {limit}")
    log = open(scratch / "chromium-drive.log", "w")
    browser = Browser(scratch / "profile-drive", log)
    try:
        browser.attach_to_page(("Page", "Runtime"))
        browser.send("Page.navigate", {"url": (scratch / "cli-car" / "car.html").as_uri()})
        browser.wait_event("Page.loadEventFired")
        seen = shown_verdict(browser)
        checks.expect(not seen["hidden"], "the drive page of car.dff shows no verdict")
        checks.equal({key: seen[key] for key in ("head", "rows", "lines", "neverLights")}, car_table,
                     "the drive page's verdict of car.dff beside the checker page's table")
        check_verdict_fits(browser, checks, 1280, True, "the drive page")
        browser.send("Emulation.clearDeviceMetricsOverride")

        browser.send("Page.navigate", {"url": (scratch / "drive-view" / "view.html").as_uri()})
        browser.wait_event("Page.loadEventFired")
        lit, dark = lit_and_dark(view_data, "siren_l")
        if not checks.expect(lit is not None and dark is not None, "view.dff's drive has no lit and no dark instant"):
            return
        off = view_pixels(browser, dark, "siren_l")
        if not checks.expect(off is not None, "no 3D view on the drive page of view.dff (WebGL missing?)"):
            return
        on = view_pixels(browser, lit + 1, "siren_l")
        checks.expect(browser.evaluate("document.getElementById('car').hidden"),
                      "the drive page shows its 2D picture beside the 3D view")
        checks.expect(sum(on["rgb"]) > sum(off["rgb"]) + 60,
                      f"on the drive page siren_l's lamp lit {on['rgb']} is not brighter than dark {off['rgb']}")
        check_play(browser, checks, view_data, "the drive page")
        browser.send("Emulation.setDeviceMetricsOverride", {"width": 800, "height": 720, "deviceScaleFactor": 1,
                                                            "mobile": False})
        wait_frames(browser)
        fits = browser.evaluate("[document.getElementById('strip').getBoundingClientRect().right,"
                                " document.getElementById('car3d').getBoundingClientRect().right,"
                                " document.documentElement.clientWidth]")
        checks.expect(max(fits[:2]) <= fits[2], f"at 800 px the drive page's timeline or view runs past the page: {fits}")
    finally:
        browser.close()
        log.close()


def check_no_webgl(page, folder, checks, scratch):
    """A browser without WebGL: the 2D picture stays, with the line that says why."""
    log = open(scratch / "chromium-nogl.log", "w")
    browser = Browser(scratch / "profile-nogl", log, ["--disable-3d-apis"])
    try:
        browser.attach_to_page(("Page", "Runtime", "DOM"))
        browser.send("Page.navigate", {"url": page.as_uri()})
        browser.wait_event("Page.loadEventFired")
        root = browser.send("DOM.getDocument")["root"]["nodeId"]
        node = browser.send("DOM.querySelector", {"nodeId": root, "selector": "#files"})["nodeId"]
        browser.send("DOM.setFileInputFiles", {"nodeId": node, "files": [str(folder / n) for n in ("view.dff", "view.txd")]})
        seen = browser.evaluate(
            "new Promise(function (done) { (function poll() { const why = document.getElementById('view3d-why');"
            " if (!why || why.hidden) { setTimeout(poll, 10); return; }"
            " done({ why: why.textContent, picture: !document.getElementById('car').hidden,"
            "        canvas: document.getElementById('car3d').hidden }); })(); })", timeout=60)
        checks.expect(seen["why"].startswith("No 3D view: this browser gives the page no WebGL"),
                      f"the line without WebGL: {seen['why']!r}")
        checks.expect(seen["picture"] and seen["canvas"], "without WebGL the 2D picture is not what shows")
        # The 2D picture is the drawable's triangles: the body's shades fill
        # much of each panel, and the nodes light at their instants.
        mine = browser.evaluate("new Promise(function (done) { (function poll() {"
                                " if (!Kestrune.seen.last || !Kestrune.seen.last.page) { setTimeout(poll, 10); return; }"
                                " done(Kestrune.seen.last.page); })(); })", timeout=60)
        body = browser.evaluate(
            "(function () { const c = document.getElementById('car'), g = c.getContext('2d'), d = "
            + "Kestrune.seen.last.page" + "; return d.views.map(function (v) {"
            " const px = g.getImageData(v.l, v.t + 22, v.w, v.h - 22).data; let body = 0;"
            " for (let i = 0; i < px.length; i += 4) if (px[i] >= 150 && px[i + 2] >= px[i]) ++body;"
            " return body / (px.length / 4); }); })()")
        checks.expect(all(share > 0.05 for share in body), f"the 2D picture's panels hold little body: {body}")
        check_instants(browser, checks, mine, mine)
    finally:
        browser.close()


if __name__ == "__main__":
    sys.exit(main())
