#!/usr/bin/env python3
"""profile_groups.py PERF_REPORT: the top symbols by self time of a
`perf report --no-children --sort dso,symbol --stdio -g none` listing, each with
its group, then the share of every group over all symbols."""
import re
import sys

# Checked in order: the first pattern that matches a "dso symbol" line wins.
GROUPS = [
    ("logging", r"AccessLog|ServerLog|Log\(|strftime|localtime|__tz|__offtime|vfprintf|"
                r"fwrite|fflush|_IO_|__printf|snprintf|put_time|time_put|gmtime"),
    ("allocation", r"malloc|free|_int_|operator new|operator delete|tcache|"
                   r"malloc_consolidate|unlink_chunk|realloc|sysmalloc"),
    ("SQLite", r"libsqlite3|sqlite3"),
    ("locks", r"pthread_mutex|futex|__lll_lock|pthread_cond"),
    ("Beast parsing/serializing", r"boost::beast"),
    ("Asio event loop", r"boost::asio|epoll_reactor|scheduler"),
    ("our router/form/handler", r"srv::|tarnhill-server"),
    ("syscalls/kernel (network stack)", r"\[kernel|\[k\]"),
    ("copies and strings (libc/libstdc++)", r"libc\.so|libstdc\+\+|mem(cpy|move|cmp|set|chr)|str"),
]


def group_of(line):
    for name, pattern in GROUPS:
        if re.search(pattern, line):
            return name
    return "other"


rows = []
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    m = re.match(r"\s*([\d.]+)%\s+(.*\S)", line)
    if m and not line.lstrip().startswith("#"):
        rows.append((float(m.group(1)), re.sub(r"\s+", " ", m.group(2)).rstrip(" -")))
rows.sort(reverse=True)
print("top 15 symbols by self time (% of tarnhill-server's samples)")
for share, text in rows[:15]:
    print("%6.2f%%  %-36s %s" % (share, group_of(text), text[:110]))
totals = {}
for share, text in rows:
    totals[group_of(text)] = totals.get(group_of(text), 0.0) + share
print("\nby group, all symbols")
for name, share in sorted(totals.items(), key=lambda item: -item[1]):
    print("%6.2f%%  %s" % (share, name))
