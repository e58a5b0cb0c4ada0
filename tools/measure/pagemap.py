"""Isolated PSS: the program's memory as if nothing else on the machine shared its pages.

PSS divides a page among every process that maps it, so a program's PSS falls while other
programs on the machine map the same libraries, and rises when they end. Isolated PSS counts
each physical page that the program's own processes map once, divided among those of them that
map it: the total is the program's distinct pages, and it does not move with the machine's load.
It reads the page frame numbers from /proc/<pid>/pagemap, which the kernel shows only to a
process with CAP_SYS_ADMIN (run as root); without them it reports nothing.
"""
import array
import collections
import os
import pathlib

PAGE = os.sysconf("SC_PAGE_SIZE")
PRESENT = 1 << 63
FRAME = (1 << 55) - 1
CHUNK = 1 << 15  # pagemap entries read at a time


def resident_ranges(pid):
    """The address ranges of the process's mappings that hold any resident page."""
    ranges, current = [], None
    for line in pathlib.Path(f"/proc/{pid}/smaps").read_text().splitlines():
        head = line.split(None, 1)[0]
        if "-" in head and not head.endswith(":"):
            start, end = (int(part, 16) for part in head.split("-"))
            current = (start, end)
        elif head == "Rss:" and current and int(line.split()[1]) > 0:
            ranges.append(current)
    return ranges


def frames_of(pid):
    """The physical page frames the process maps, or None when the kernel hides them."""
    frames = set()
    try:
        ranges = resident_ranges(pid)
        fd = os.open(f"/proc/{pid}/pagemap", os.O_RDONLY)
    except OSError:
        return None
    try:
        for start, end in ranges:
            first, pages = start // PAGE, (end - start) // PAGE
            for offset in range(0, pages, CHUNK):
                data = os.pread(fd, min(CHUNK, pages - offset) * 8, (first + offset) * 8)
                if not data.strip(b"\0"):
                    continue
                entries = array.array("Q", data)
                frames.update(entry & FRAME for entry in entries if entry & PRESENT)
    except OSError:
        return None
    finally:
        os.close(fd)
    # A present page shown with frame 0 means the frames are hidden from this process.
    if 0 in frames:
        return None
    return frames


def isolated_pss_kib(pids):
    """Each process's isolated PSS in KiB and the total, or None when the frames cannot be read."""
    frames = {}
    for pid in pids:
        found = frames_of(pid)
        if found is None:
            return None
        frames[pid] = found
    mapped_by = collections.Counter()
    for found in frames.values():
        mapped_by.update(found)
    each = {pid: sum(1 / mapped_by[frame] for frame in found) * PAGE / 1024 for pid, found in frames.items()}
    return each, len(mapped_by) * PAGE / 1024
