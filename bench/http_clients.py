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
      clients from many places would be.
"""
import asyncio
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


async def one_client(host, port, requests, path, source, latencies, start):
    try:
        reader, writer = await asyncio.open_connection(
            host, port, local_addr=(source, 0) if source else None)
    except OSError:
        return False
    await start.wait()
    request = ("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % path).encode()
    try:
        for _ in range(requests):
            sent = time.monotonic()
            writer.write(request)
            head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 30)
            if not head.startswith(b"HTTP/1.1 200"):
                return False
            length = 0
            for line in head.split(b"\r\n"):
                if line.lower().startswith(b"content-length:"):
                    length = int(line.split(b":")[1])
            await asyncio.wait_for(reader.readexactly(length), 30)
            latencies.append(time.monotonic() - sent)
        return True
    except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError):
        return False
    finally:
        writer.close()


async def keepalive(host, port, n, requests, path, spec):
    addresses = sources(spec)
    latencies = []
    start = asyncio.Event()
    tasks = [asyncio.create_task(one_client(host, port, requests, path,
                                            addresses[i % len(addresses)], latencies, start))
             for i in range(n)]
    # Every client connects first, then all ask at the same moment.
    await asyncio.sleep(min(5, 0.5 + n / 1000))
    began = time.monotonic()
    start.set()
    served = sum(await asyncio.gather(*tasks))
    took = time.monotonic() - began
    latencies.sort()

    def at(q):
        return latencies[min(len(latencies) - 1, int(q * len(latencies)))] * 1000 if latencies else 0

    print("keepalive: %d of %d clients served all %d requests in %.2fs; p50 %.1f ms p99 %.1f ms "
          "max %.1f ms" % (served, n, requests, took, at(0.5), at(0.99), at(1.0)))


def main():
    mode = sys.argv[1]
    if mode == "slowloris":
        asyncio.run(slowloris(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]),
                              sys.argv[6] if len(sys.argv) > 6 else None))
    elif mode == "keepalive":
        asyncio.run(keepalive(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]),
                              sys.argv[6], sys.argv[7] if len(sys.argv) > 7 else ""))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
