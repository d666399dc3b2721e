#!/usr/bin/env python3
"""Where the console's processor time goes, from a profile that bench/replycost.py recorded.

    python3 bench/replycost.py --build build --rounds 1 --only window \\
        --perf /tmp/window.data --perf-options "--call-graph dwarf,16384"
    python3 bench/profile_breakdown.py /tmp/window.data [--replies 300] [--scale US_PER_REPLY]

Each sample is put in the first part of the console whose pattern one of its stack frames matches,
in the order of the table below, so a sample of the log-file line inside the receive path counts
for the log-file line. Prints each part's share of the samples and, with --scale (the console's
measured processor time per reply, without the profiler), microseconds per reply.
"""

import argparse
import re
import subprocess
import sys
from collections import Counter

# (part, patterns that must all match some frame of the sample)
PARTS = [
    ("the 500,000-iteration loop", [r"busyPause"]),
    ("the wait for a whole reply: its sleeps", [r"awaitSilence|readNoticeText", r"nanosleep|sleepFor|sleepUntil"]),
    ("the wait for a whole reply: its looks at the port", [r"awaitSilence|readNoticeText|readWhole"]),
    ("painting and flushing to the X server",
     [r"paintAndFlush|QWidgetRepaintManager|QWidgetPrivate::drawWidget|QBackingStore|flush"]),
    ("the window's frame pacing, lists and labels catching up",
     [r"frmKestrel::event|LineView::catchUp|showLabelTexts|QWidget::update"]),
    ("the log-file line", [r"LogFile::append"]),
    ("decoding the reply", [r"details::decode"]),
    ("recognising the reply: tallies, action-log line, money label", [r"ReplyRecogniser::"]),
    ("the reply's listeners: plan runner, records, capture", [r"kestrel::plans|kestrel::records|SessionCapture|QSql|sqlite"]),
    ("the reply history", [r"ReplyHistory::"]),
    ("the raw row, the action log's selection", [r"ReceivePath::handleReply|ReceivePath::readAs"]),
    ("the debugging values", [r"LineListModel::setRow|CommControl::peekInput"]),
    ("reading the port, splitting the read, the loop test", [r"ReceivePath::receive"]),
    ("the serial handler, other", [r"Console::OnComm|CommControl::OnComm"]),
    ("the port's notification: the driver read, the serial event posted",
     [r"QSerialPort|SerialDevice|CommControl|QSocketNotifier|libQt6SerialPort"]),
    ("X events", [r"Xcb|xcb_"]),
    ("text output", [r"printOut|HeldOutput|writeHeld|summaryLine"]),
    ("timers", [r"QTimer|TimerInfo|timerEvent"]),
    ("the event loop: waiting, waking, dispatching", [r""]),
]


def samples(path):
    """Yields each sample's stack frames (symbol names), innermost first."""
    script = subprocess.Popen(["perf", "script", "-i", path, "-F", "comm,ip,sym,dso"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                              errors="replace")
    frames = []
    for line in script.stdout:
        line = line.rstrip("\n")
        if not line.strip():
            if frames:
                yield frames
            frames = []
        elif line.startswith("\t") or line.startswith(" "):
            parts = line.split(None, 1)
            frames.append(parts[1] if len(parts) > 1 else "")
        else:
            frames = []
    if frames:
        yield frames


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("profile")
    parser.add_argument("--scale", type=float, help="measured processor µs per reply")
    args = parser.parse_args()
    compiled = [(name, [re.compile(p) for p in patterns]) for name, patterns in PARTS]
    counts = Counter()
    total = 0
    for frames in samples(args.profile):
        total += 1
        for name, patterns in compiled:
            if all(any(p.search(f) for f in frames) for p in patterns):
                counts[name] += 1
                break
    if not total:
        sys.exit("no samples")
    print("| part | share of samples | µs per reply |" if args.scale else "| part | share |")
    print("|---|---|---|" if args.scale else "|---|---|")
    for name, _ in PARTS:
        share = counts[name] / total
        if args.scale:
            print(f"| {name} | {share * 100:.1f} % | {share * args.scale:.0f} |")
        else:
            print(f"| {name} | {share * 100:.1f} % |")


if __name__ == "__main__":
    main()
