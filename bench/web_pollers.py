#!/usr/bin/python3
"""Pollers of velt-web's /api/stations, as dashboards on many screens ask:
POLLERS threads, each asking every INTERVAL seconds for SECONDS, HTTP Basic
credentials (checked once by the server, then known). With a run's id, a
thread meanwhile downloads that run's PDF protocol again and again. Prints
the answers' median, 95th percentile and worst in milliseconds."""
import base64
import statistics
import sys
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

base, user, password, pollers, seconds, interval = sys.argv[1:7]
protocol_run = sys.argv[7] if len(sys.argv) > 7 else ""
pollers, seconds, interval = int(pollers), float(seconds), float(interval)
auth = "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()
times, failures, downloads = [], [], []
lock = threading.Lock()
stop = time.monotonic() + seconds


def get(path, timeout=60):
    request = urllib.request.Request(base + path, headers={"Authorization": auth})
    with urllib.request.urlopen(request, timeout=timeout) as answer:
        return answer.status, answer.read()


def poll(offset):
    time.sleep(offset)
    next_at = time.monotonic()
    while time.monotonic() < stop:
        started = time.monotonic()
        try:
            status, _ = get("/api/stations")
            ok = status == 200
        except Exception as error:  # noqa: BLE001 - any failure is counted
            ok, status = False, str(error)
        took = (time.monotonic() - started) * 1000
        with lock:
            (times if ok else failures).append(took if ok else status)
        next_at += interval
        time.sleep(max(0.0, next_at - time.monotonic()))


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


def download():
    # The pages take a session, not Basic credentials: logged in first.
    form = urllib.parse.urlencode({"user": user, "password": password, "next": "/"}).encode()
    opener = urllib.request.build_opener(NoRedirect)
    try:
        opener.open(urllib.request.Request(base + "/login", data=form), timeout=60)
        raise SystemExit("the login gave no redirect")
    except urllib.error.HTTPError as answer:
        cookie = answer.headers["Set-Cookie"].split(";")[0]
    while time.monotonic() < stop:
        started = time.monotonic()
        request = urllib.request.Request(base + f"/run/{protocol_run}/protocol.pdf", headers={"Cookie": cookie})
        with opener.open(request, timeout=300) as answer:
            body = answer.read()
        if not body.startswith(b"%PDF"):
            raise SystemExit("the protocol is no PDF")
        downloads.append((answer.status, len(body), time.monotonic() - started))


threads = [threading.Thread(target=poll, args=(i * interval / pollers,)) for i in range(pollers)]
if protocol_run:
    threads.append(threading.Thread(target=download))
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
times.sort()
p95 = times[int(len(times) * 0.95)] if times else float("nan")
print(f"{len(times)} answers, {len(failures)} failed: median {statistics.median(times):.1f} ms, "
      f"95% {p95:.1f} ms, worst {times[-1]:.1f} ms", end="")
if protocol_run:
    print(f"; {len(downloads)} protocols downloaded meanwhile "
          f"({', '.join(f'{d[2]:.1f} s' for d in downloads[:5])})", end="")
print()
