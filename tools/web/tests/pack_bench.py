#!/usr/bin/env python3
"""The checker page's pack table, timed in headless Chromium: the files (a
model archive and its vehicles.ide, say) go in through the page's file input
as a player gives them, and the page's own clock says how long the whole
table took, from the files' arrival to its last row. Beside it, how much the
browser's memory grew meanwhile: the resident memory of all of Chromium's
processes, sampled every 20 ms, its peak against the figure before the files
were given, and the page's JavaScript heap as the DevTools protocol reports it.
The cars are checked in the page's workers; its own thread must never be
busy long, and the browser's long-task records (PerformanceObserver
"longtask") say its longest task meanwhile.

A benchmark, not a test: it prints the figures and the targets beside them.

  pack_bench.py --page build/web/Kestrune-check.html FILE.img vehicles.ide

Then "Mend the pack" is clicked and timed the same way, to the mended
archive's download link: every car's fixes that need no choice, the archive
rewritten as slices of the original file and the new entries, never read or
built whole.

With --figures it prints only "SECONDS MEGABYTES LONGEST_MS MEND_SECONDS
MEND_MEGABYTES MEND_LONGEST_MS" (the table's time on the page's clock, the
memory's growth at its peak and the page thread's longest task, then the
same for the mend), for scripts/bench-pack.
"""
import argparse
import os
import pathlib
import shutil
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from checker_page_test import Browser  # noqa: E402

TARGET_S = 1.2
TARGET_MB = 114
MEND_TARGET_S = 1.5
MEND_TARGET_MB = 78
LONGEST_TASK_MS = 100
# Every task of the page's own thread longer than 50 ms, as the browser records it.
LONG_TASKS = ("window.__longTasks = []; new PerformanceObserver(function (list) {"
              " list.getEntries().forEach(function (e) { window.__longTasks.push(e.duration); });"
              " }).observe({ entryTypes: ['longtask'] });")


def tree_rss(root):
    """Resident bytes of `root` and every process below it, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    total, todo = 0, [root]
    page = os.sysconf("SC_PAGE_SIZE")
    while todo:
        pid = todo.pop()
        todo.extend(children.get(pid, []))
        try:
            with open(f"/proc/{pid}/statm") as statm:
                total += int(statm.read().split()[1]) * page
        except OSError:
            pass
    return total


class Peak(threading.Thread):
    def __init__(self, root):
        super().__init__(daemon=True)
        self.root, self.peak, self.running = root, 0, True

    def run(self):
        while self.running:
            self.peak = max(self.peak, tree_rss(self.root))
            time.sleep(0.02)


def measured(browser, act, counter):
    """Does `act`, then waits until the page's body counts `counter` once:
    the wall time it took, the memory of Chromium's processes at its
    peak meanwhile, grown from the figure before, in MB, and the page
    thread's longest task meanwhile, in ms (0 when none passed 50 ms)."""
    browser.send("HeapProfiler.collectGarbage")
    browser.evaluate("window.__longTasks = []")
    before = tree_rss(browser.process.pid)
    peak = Peak(browser.process.pid)
    peak.start()
    started = time.monotonic()
    act()
    browser.evaluate("new Promise(function (done) { (function poll() {"
                     f" if (Number(document.body.dataset.{counter} || 0) > 0) done(true);"
                     " else setTimeout(poll, 5); })(); })", timeout=600)
    wall = time.monotonic() - started
    peak.running = False
    peak.join()
    # The observer hears of a task once it ended: a moment for the last.
    longest = browser.evaluate("new Promise(function (done) { setTimeout(function () {"
                               " done(Math.max.apply(null, [0].concat(window.__longTasks))); }, 100); })")
    return wall, (peak.peak - before) / 2**20, longest


def heap(browser):
    metrics = browser.send("Performance.getMetrics")["metrics"]
    return next(m["value"] for m in metrics if m["name"] == "JSHeapUsedSize")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--page", required=True, type=pathlib.Path)
    parser.add_argument("--figures", action="store_true", help="print only the seconds and the megabytes")
    parser.add_argument("files", nargs="+", type=pathlib.Path)
    args = parser.parse_args()
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="kestrune-pack-bench-"))
    log = open(scratch / "chromium.log", "w")
    browser = Browser(scratch / "profile", log)
    try:
        browser.attach_to_page(("Page", "Runtime", "DOM", "Performance"))
        browser.send("Page.addScriptToEvaluateOnNewDocument", {"source": LONG_TASKS})
        browser.send("Page.navigate", {"url": args.page.resolve().as_uri()})
        browser.wait_event("Page.loadEventFired")
        # The module compiled and running before the clock starts, as after a first check.
        browser.evaluate("new Promise(function (done) { setTimeout(done, 500); })")
        root = browser.send("DOM.getDocument")["root"]["nodeId"]
        node = browser.send("DOM.querySelector", {"nodeId": root, "selector": "#files"})["nodeId"]

        heap_before = heap(browser)
        files = [str(f.resolve()) for f in args.files]
        wall, grew, longest = measured(browser, lambda: browser.send("DOM.setFileInputFiles", {"nodeId": node, "files": files}),
                              "packs")
        heap_after = heap(browser)
        page_ms = browser.evaluate("Kestrune.seen.packMs")
        workers = browser.evaluate("Kestrune.seen.packWorkers")
        summary = browser.evaluate("document.getElementById('pack-summary').textContent")

        # The mend, from the click to the mended archive's download link.
        mend_s, mend_grew, mend_longest = measured(browser, lambda: browser.evaluate("document.getElementById('mend-pack').click()"),
                                     "packMends")
        mended = browser.evaluate("document.getElementById('pack-mend-summary').textContent")
        links = browser.evaluate("Array.from(document.querySelectorAll('#pack-downloads a')).map(function (a) {"
                                 " return a.textContent; }).join(', ')")
        errors = browser.evaluate("(function () { const e = document.getElementById('errors');"
                                  " return e.hidden ? '' : e.textContent; })()")
    finally:
        browser.close()
        log.close()
        shutil.rmtree(scratch, ignore_errors=True)

    if args.figures:
        print(f"{page_ms / 1000:.2f} {grew:.0f} {longest:.0f} {mend_s:.2f} {mend_grew:.0f} {mend_longest:.0f}")
        return 0 if summary and links else 1
    print(f"browser: {summary or errors}")
    print(f"browser: the whole table in {page_ms / 1000:.2f} s on the page's clock ({wall:.2f} s from giving the"
          f" files; target at most {TARGET_S} s), by {workers} workers; the page's longest task {longest:.0f} ms"
          f" (target at most {LONGEST_TASK_MS} ms)")
    print(f"browser: memory grew by {grew:.0f} MB at its peak (all of Chromium's processes, resident; target at"
          f" most {TARGET_MB} MB), the page's JavaScript heap by {(heap_after - heap_before) / 2**20:.1f} MB")
    print(f"browser: {mended}; offered: {links or 'nothing'}")
    print(f"browser: mending the pack took {mend_s:.2f} s from the click to the download link (target at most"
          f" {MEND_TARGET_S} s), memory grew by {mend_grew:.0f} MB at its peak (target at most {MEND_TARGET_MB} MB);"
          f" the page's longest task {mend_longest:.0f} ms (target at most {LONGEST_TASK_MS} ms)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
