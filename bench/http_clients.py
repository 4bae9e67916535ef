#!/usr/bin/env python3
"""Many simultaneous HTTP clients against one server, for what wrk cannot show.

  http_clients.py slowloris HOST PORT N SECONDS [SOURCE]
      N connections that send a request's headers a byte a second and never
      finish them, for SECONDS; prints how many the server still held open.
  http_clients.py keepalive HOST PORT N REQUESTS PATH [SOURCES]
      N connections opened at once, each sending REQUESTS keep-alive GETs of
      PATH one after another; prints how many clients were served every
      request, and the latency percentiles of all requests. SOURCES (for
      example 127.0.0.1-20) spreads the clients over loopback addresses, as
      clients from many places would be. The clients run in a process per
      core the bench may use (at most 8).
"""
import asyncio
import multiprocessing
import os
import selectors
import socket
import sys
import time


def sources(spec):
    if not spec:
        return [None]
    if "-" in spec:
        prefix, last = spec.rsplit(".", 1)
        first, end = last.split("-")
        return ["%s.%d" % (prefix, i) for i in range(int(first), int(end) + 1)]
    return [spec]


async def slowloris(host, port, n, seconds, source):
    held = []
    for _ in range(n):
        try:
            _, writer = await asyncio.open_connection(
                host, port, local_addr=(source, 0) if source else None)
            writer.write(b"GET /appli/Tarnhill/PropertyV3.php HTTP/1.1\r\nHost: x\r\n")
            held.append(writer)
        except OSError:
            pass
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        await asyncio.sleep(1)
        for writer in held:
            if not writer.is_closing():
                writer.write(b"X")
        alive = 0
        for writer in held:
            try:
                await writer.drain()
                alive += 1
            except OSError:
                pass
    print("slowloris: %d connections opened, %d still held after %ds" % (len(held), alive, seconds))
    for writer in held:
        writer.close()


def some_clients(host, port, first, count, requests, path, addresses, start_at):
    """Opens `count` connections, waits for `start_at`, then has each ask
    `requests` times in a row; returns how many were answered every time, and
    every answer's latency. Plain non-blocking sockets on one epoll: an
    answer is timed as soon as it can be read, not when a scheduler gets to it."""
    request = ("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % path).encode()
    poller = selectors.DefaultSelector()
    clients = []
    for i in range(first, first + count):
        source = addresses[i % len(addresses)]
        try:
            sock = socket.create_connection((host, port), timeout=10,
                                            source_address=(source, 0) if source else None)
        except OSError:
            continue
        sock.setblocking(False)
        client = {"sock": sock, "left": requests, "data": b"", "sent": 0.0}
        clients.append(client)
    time.sleep(max(0.0, start_at - time.time()))
    latencies = []
    served = 0
    for client in clients:
        client["sent"] = time.monotonic()
        client["sock"].send(request)
        poller.register(client["sock"], selectors.EVENT_READ, client)
    open_clients = len(clients)
    deadline = time.monotonic() + 30
    while open_clients and time.monotonic() < deadline:
        for key, _ in poller.select(timeout=1):
            client = key.data
            try:
                chunk = client["sock"].recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                poller.unregister(client["sock"])
                open_clients -= 1
                continue
            client["data"] += chunk
            while True:
                data = client["data"]
                end = data.find(b"\r\n\r\n")
                if end < 0:
                    break
                length = 0
                for line in data[:end].split(b"\r\n"):
                    if line.lower().startswith(b"content-length:"):
                        length = int(line.split(b":")[1])
                if len(data) < end + 4 + length:
                    break
                ok = data.startswith(b"HTTP/1.1 200")
                latencies.append(time.monotonic() - client["sent"])
                client["data"] = data[end + 4 + length:]
                client["left"] -= 1
                if not ok or client["left"] == 0:
                    served += ok
                    poller.unregister(client["sock"])
                    open_clients -= 1
                    break
                client["sent"] = time.monotonic()
                client["sock"].send(request)
    for client in clients:
        client["sock"].close()
    return served, latencies


def client_process(args, results):
    results.put(some_clients(*args))


def keepalive(host, port, n, requests, path, spec):
    # One Python process reads a few thousand answers more slowly than a
    # server writes them, so the clients are spread over a process per core
    # this bench may use: the figures are then the server's, not the client's.
    addresses = sources(spec)
    procs = max(1, min(len(os.sched_getaffinity(0)), 8, n))
    # Every client connects first, then all ask at the same moment.
    start_at = time.time() + min(5, 1 + n / 1000)
    results = multiprocessing.Queue()
    workers = []
    for k in range(procs):
        first, count = k * n // procs, (k + 1) * n // procs - k * n // procs
        worker = multiprocessing.Process(target=client_process, args=(
            (host, port, first, count, requests, path, addresses, start_at), results))
        worker.start()
        workers.append(worker)
    served, latencies = 0, []
    for _ in workers:
        some, times = results.get()
        served += some
        latencies += times
    for worker in workers:
        worker.join()
    took = time.time() - start_at
    latencies.sort()

    def at(q):
        return latencies[min(len(latencies) - 1, int(q * len(latencies)))] * 1000 if latencies else 0

    print("keepalive: %d of %d clients served all %d requests in %.2fs (%d client processes); "
          "p50 %.1f ms p99 %.1f ms max %.1f ms"
          % (served, n, requests, took, procs, at(0.5), at(0.99), at(1.0)))


def main():
    mode = sys.argv[1]
    if mode == "slowloris":
        asyncio.run(slowloris(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]),
                              sys.argv[6] if len(sys.argv) > 6 else None))
    elif mode == "keepalive":
        keepalive(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]),
                  sys.argv[6], sys.argv[7] if len(sys.argv) > 7 else "")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
