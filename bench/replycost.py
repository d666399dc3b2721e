#!/usr/bin/env python3
"""What the console spends on a reply at line speed, beside the least any program can spend.

The same load goes to each program in turn, from the same writer, on the same machine: replies
"08 50 06" CR LF, a character every 1.04 ms (9600 baud, 8-N-1) written by a busy-waiting writer into
a pseudo-terminal, one reply every 40 ms. Each round measures, in this order:

- the floor: a small C program that waits for the first character, sleeps a 3.5-character gap at a
  time until the line is quiet, reads, and appends one dated line to a log file (bench/floor/);
- the floor with a frame: the same, plus a plain Qt window that shows the reply within a frame (a
  list's rows moved up by one, two rows and an amount painted and sent to the X server), with none of
  the console's own work and none of its savings (bench/floor/framefloor.cpp);
- the console in its real window on an X display (Xvfb, platform xcb), "Comm1" picked by a click
  as the operator picks it;
- the same, in the benchmarks' own build of the program (kestrel_benchconsole), whose serial
  handler runs no loop: the console's own work, measured directly;
- the console running a test plan with no window (--plan), one `expect` per reply, in the installed
  program and in the benchmarks' own build;
- optionally the Windows build under Wine, in its window, COM1 a pseudo-terminal picked by a click;
- the 500,000-iteration loop alone (`kestrel_bench pause`), which the installed console runs
  before every read: measured beside each of its runs and taken off, to compare with the direct
  figure of the benchmarks' build.

Processor time is read from /proc/PID/task/*/schedstat (nanoseconds on a CPU, exact), summed over
the threads, before and after the replies; the rate each program spends while idle, measured over
2 s before the replies start, is taken off. Tick-sampled figures (/proc/PID/stat, getrusage) alias
with a paced line on a virtual machine and are not used. Figures move by tens of per cent from run to
run on a shared machine; the medians of rounds taken in turns, and the ratios, move much less.

    python3 bench/replycost.py --build build [--rounds 3] [--replies 300]
    python3 bench/replycost.py --build build --wine build-windows/kestrel.exe --qt QT_FOLDER

Needs Xvfb and xdotool (and for --wine, Wine and the Windows build). Only pseudo-terminals are
opened: each program is checked to hold the pseudo-terminal, and never a serial port of the machine,
before anything is measured.
"""

import argparse
import contextlib
import glob
import os
import pty
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
CHARACTER_NS = 1041667            # one character at 9600 baud, 8-N-1
REPLY = b"08 50 06\r\n"
TITLE = "KESTREL Interface "
# Where "Comm1" stands in the main window, in pixels from its top-left corner (Setup tab, shown at
# start).
COMM1_AT = (432, 104)


def cpu_ns(pid):
    """Processor time of every thread of a process so far, in nanoseconds."""
    total = 0
    for stat in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(stat) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass   # a thread that ended while it was read
    return total


def wakeups(pid):
    """Times every thread of a process has gone to sleep and been woken (voluntary switches)."""
    total = 0
    for status in glob.glob(f"/proc/{pid}/task/*/status"):
        try:
            with open(status) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
        except (OSError, ValueError):
            pass
    return total


def holds(pid, path):
    for fd in glob.glob(f"/proc/{pid}/fd/*"):
        try:
            if os.readlink(fd) == path:
                return True
        except OSError:
            pass
    return False


def holds_serial_port(pid):
    for fd in glob.glob(f"/proc/{pid}/fd/*"):
        try:
            target = os.readlink(fd)
        except OSError:
            continue
        if target.startswith("/dev/ttyS") or target.startswith("/dev/ttyUSB"):
            return True
    return False


def wait_for(predicate, timeout, step=0.05):
    end = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > end:
            return False
        time.sleep(step)
    return True


class Line:
    """A pseudo-terminal whose far side the paced writer drives."""

    def __init__(self, work, replies, period_ms, pacer):
        self.master, slave = pty.openpty()
        tty.setraw(slave, termios.TCSANOW)
        self.path = os.ttyname(slave)
        os.close(slave)
        self.records = os.path.join(work, "records.bin")
        with open(self.records, "wb") as f:
            for _ in range(replies):
                f.write(struct.pack("<I", len(REPLY)) + REPLY)
        self.period_us = period_ms * 1000
        self.pacer = pacer
        self.report = ""

    def play(self):
        """Writes every reply, paced; returns when the last has gone."""
        done = subprocess.run([self.pacer, str(self.master), str(CHARACTER_NS), str(self.period_us),
                               self.records], pass_fds=[self.master], capture_output=True,
                              text=True, check=True)
        self.report = done.stdout.strip()

    def drain(self):
        """Throws away what the reader wrote back (the console writes nothing, but be sure)."""
        os.set_blocking(self.master, False)
        try:
            while os.read(self.master, 4096):
                pass
        except OSError:
            pass

    def close(self):
        os.close(self.master)


def lines_in(path):
    """Replies logged in a log file (a line may hold the reply's own line end too)."""
    try:
        with open(path, "rb") as f:
            return f.read().count(REPLY.strip())
    except OSError:
        return 0


def measure(pid, line, logged, replies, loop=None, beside=(), idle_seconds=2.0):
    """Processor microseconds per reply beyond the idle rate, for a program that has the line
    open and waits; `logged()` counts the replies it has read. `loop`, when given, is a command
    that measures the 500,000-iteration loop meanwhile, under the same conditions. `beside` are
    the processes that work for it (the X server, the Wine server), whose processor microseconds
    per reply over the same span are returned, not counted in its own. Returns (µs per reply, idle
    µs a second, wake-ups per reply, beside µs per reply, the loop's µs), as each run reports."""
    before_idle = cpu_ns(pid)
    t_idle = time.monotonic()
    time.sleep(idle_seconds)
    idle_rate = (cpu_ns(pid) - before_idle) / (time.monotonic() - t_idle)   # ns per second
    start_count = logged()
    woken = wakeups(pid)
    beside_start = sum(cpu_ns(p) for p in beside)
    start = cpu_ns(pid)
    t0 = time.monotonic()
    looping = subprocess.Popen(loop, stdout=subprocess.PIPE, text=True,
                               env={**os.environ, "QT_QPA_PLATFORM": "offscreen"}) if loop else None
    line.play()
    if not wait_for(lambda: logged() - start_count >= replies, 10, 0.01):
        raise RuntimeError(f"read {logged() - start_count} of {replies} replies")
    spent = cpu_ns(pid) - start
    beside_us = (sum(cpu_ns(p) for p in beside) - beside_start) / replies / 1e3
    elapsed = time.monotonic() - t0
    woken = (wakeups(pid) - woken) / replies
    loop_us = float(looping.communicate(timeout=60)[0].split()[-1]) if looping else None
    return (spent - idle_rate * elapsed) / replies / 1e3, idle_rate / 1e3, woken, beside_us, loop_us


@contextlib.contextmanager
def profiled(args, kind, pid):
    """Where the time goes: samples of the console's processor time while the replies come (perf
    record), its system calls counted (strace -c, for a file named *.strace), or each one listed
    (strace, for a file named *.trace)."""
    if not args.perf or args.perf_kind != kind:
        yield
        return
    command = ["perf", "record", "-e", "cpu-clock", "-F", "20000", *args.perf_options.split(),
               "-p", str(pid), "-o", args.perf]
    if args.perf.endswith(".strace"):
        command = ["strace", "-c", "-f", "-p", str(pid), "-o", args.perf]
    elif args.perf.endswith(".trace"):   # every call, with its arguments (--perf-options: -e trace=...)
        command = ["strace", "-f", "-tt", *args.perf_options.split(), "-p", str(pid), "-o", args.perf]
    profiler = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    try:
        yield
    finally:
        profiler.send_signal(2)
        profiler.wait(60)


def run_floor(args, work, line):
    log = os.path.join(work, "floor-log.txt")
    with contextlib.suppress(FileNotFoundError):
        os.unlink(log)   # each round counts its own replies
    floor = subprocess.Popen([args.floor, line.path, log, str(args.replies)], stdout=subprocess.PIPE,
                             text=True)
    time.sleep(0.3)
    line.play()
    woken = resource.getrusage(resource.RUSAGE_CHILDREN).ru_nvcsw   # the writer's own, left out
    out, _ = floor.communicate(timeout=30)
    # "floor 300 replies: 208.1 us CPU per reply"
    # The floor reads as soon as the line has been quiet one gap: a writer held up that long (the
    # machine busy) splits a reply in two, and the floor logs the halves. Said, not fatal.
    if lines_in(log) != args.replies:
        print(f"the floor logged {lines_in(log)} of {args.replies} replies whole", file=sys.stderr)
    woken = (resource.getrusage(resource.RUSAGE_CHILDREN).ru_nvcsw - woken) / args.replies
    return float(out.split(":")[1].split()[0]), 0.0, woken, 0.0, None


def ends_in(path):
    """How many replies' ends a log file holds."""
    try:
        with open(path, "rb") as f:
            return f.read().count(REPLY[-3:])
    except FileNotFoundError:
        return 0


def run_framefloor(args, work, line, display):
    """The floor with a frame (bench/floor/framefloor.cpp): a plain Qt window on the same display,
    on the cheaper settings the console itself takes on Linux."""
    folder = fresh_folder(work, "framefloor")
    log = os.path.join(folder, "log.txt")
    env = console_env(folder, display)
    env.setdefault("QT_NO_GLIB", "1")
    env.setdefault("QT_XCB_NO_MITSHM", "1")
    process = subprocess.Popen([args.framefloor, line.path, log], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        if not wait_for(lambda: holds(process.pid, line.path), 10):
            raise RuntimeError(f"the floor with a frame did not open {line.path}")
        time.sleep(1.0)   # its window mapped and painted once
        # Counted by the replies' ends: a read may hold two replies, or half of one, as the floor's.
        return measure(process.pid, line, lambda: ends_in(log), args.replies, beside=[args.xvfb_pid])
    finally:
        process.kill()
        process.wait(5)


def fresh_folder(work, name):
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def console_folder(work, name, executable):
    folder = fresh_folder(work, name)
    copy = os.path.join(folder, os.path.basename(executable))
    shutil.copy(executable, copy)
    return folder, copy


def console_env(folder, display=None, extra=()):
    env = {**os.environ, "HOME": folder, "LC_ALL": "C.UTF-8"}
    env.update(item.split("=", 1) for item in extra)
    for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"):
        env.pop(name, None)
    if display:
        env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb")
    else:
        env["QT_QPA_PLATFORM"] = "offscreen"
    return env


def xdotool(display, *words):
    subprocess.run(["xdotool", *map(str, words)], check=True, capture_output=True,
                   env={**os.environ, "DISPLAY": display})


def main_window(display, pid, timeout=20):
    found = []

    def find():
        out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name",
                              f"^{TITLE}$"], capture_output=True, text=True,
                             env={**os.environ, "DISPLAY": display})
        found[:] = out.stdout.split()
        return bool(found)
    if not wait_for(find, timeout, 0.2):
        raise RuntimeError("the main window did not appear")
    return found[0]


def click_comm1(display, window, pid, path, opened):
    """Clicks "Comm1" as the operator does, until the program holds the line (the splash screens
    may still stand over the window for a moment)."""
    for _ in range(20):
        try:
            xdotool(display, "mousemove", "--window", window, *COMM1_AT, "click", "1")
        except subprocess.CalledProcessError:
            time.sleep(0.5)   # not yet on the screen
            continue
        if wait_for(opened, 1.0):
            return
    raise RuntimeError(f"the console did not open {path}")


def run_window(args, work, line, display, extra=(), own=False, executable=None):
    folder, exe = console_folder(work, "window", executable or (args.benchconsole if own else args.kestrel))
    # Comm2 to Comm4 are the virtual board: a stray click never reaches a serial port.
    process = subprocess.Popen([exe, "--com1", line.path, "--com2", "virtual", "--com3", "virtual",
                                "--com4", "virtual"], cwd=folder,
                               env=console_env(folder, display, [*args.console_env, *extra]),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = main_window(display, process.pid)
        time.sleep(1.5)   # the splash screens' own time
        click_comm1(display, window, process.pid, line.path,
                    lambda: holds(process.pid, line.path))
        if holds_serial_port(process.pid):
            raise RuntimeError("the console holds a serial port of the machine")
        time.sleep(1.0)
        log = os.path.join(folder, "log.txt")
        with profiled(args, "ownwindow" if own else "window", process.pid):
            return measure(process.pid, line, lambda: lines_in(log), args.replies,
                           None if own else loop_beside(args), beside=[args.xvfb_pid])
    finally:
        process.kill()
        process.wait(5)


def run_headless(args, work, line, own=False, executable=None):
    folder, exe = console_folder(work, "headless", executable or (args.benchconsole if own else args.kestrel))
    plan = os.path.join(folder, "replies.plan")
    with open(plan, "w") as f:
        f.write('plan "Replies at line speed"\n')
        f.write('expect "08 50 06" within 60s\n')
        for _ in range(args.replies - 1):
            f.write('expect "08 50 06" within 5s\n')
        f.write(f"check tally Nickel = {args.replies}\n")
        f.write("wait 3s\n")
    process = subprocess.Popen([exe, "--plan", plan, "--com1", line.path, "--com2", "virtual",
                                "--com3", "virtual", "--com4", "virtual"], cwd=folder,
                               env=console_env(folder, extra=args.console_env), stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
    try:
        if not wait_for(lambda: holds(process.pid, line.path), 10):
            raise RuntimeError(f"the plan run did not open {line.path}")
        if holds_serial_port(process.pid):
            raise RuntimeError("the plan run holds a serial port of the machine")
        time.sleep(0.5)
        log = os.path.join(folder, "log.txt")
        with profiled(args, "ownheadless" if own else "headless", process.pid):
            figures = measure(process.pid, line, lambda: lines_in(log), args.replies,
                              None if own else loop_beside(args))
        out, _ = process.communicate(timeout=30)
        if process.returncode != 0:
            raise RuntimeError(f"the plan failed ({process.returncode}):\n{out[-2000:]}")
        return figures
    finally:
        if process.poll() is None:
            process.kill()
            process.wait(5)


def wine_processes():
    """The pids of the console under Wine and of the Wine server."""
    console, server = [], []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                words = f.read().split(b"\0")
        except OSError:
            continue
        if any(w.lower().endswith(b"kestrel.exe") for w in words[:1]):
            console.append(int(pid))
        elif os.path.basename(words[0]).startswith(b"wineserver"):   # wineserver64 on Debian
            server.append(int(pid))
    return console, server


def run_wine(args, work, line, display, executable):
    """The Windows build in its window under Wine: COM1 is the pseudo-terminal (the prefix's ports
    key and its dosdevices link), "Comm1" clicked. Comm2 to Comm4 are the virtual board."""
    sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))
    from test_wine import PREFIX, prepare_prefix, stop_wine, wine_env   # noqa: E402
    wine = "/usr/lib/wine/wine64"
    run = os.path.join(HERE, "..", "scripts", "wine-run.sh")
    prepare_prefix(run, args.qt, executable)
    subprocess.run([wine, "reg", "add", r"HKLM\Software\Wine\Ports", "/v", "COM1", "/d", line.path,
                    "/f"], env=wine_env(), check=True, capture_output=True, timeout=120)
    stop_wine()
    link = os.path.join(PREFIX, "dosdevices", "com1")
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(line.path, link)
    folder, exe = console_folder(work, "wine", executable)
    env = {**wine_env(), "DISPLAY": display}
    process = subprocess.Popen([run, "--qt", args.qt, exe, "--com2", "virtual", "--com3", "virtual",
                                "--com4", "virtual", "-platform", "windows"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        found = []

        def window():
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$"],
                                 capture_output=True, text=True, env=env)
            found[:] = out.stdout.split()
            return bool(found)
        if not wait_for(window, 120, 0.5):
            raise RuntimeError("the Windows build's window did not appear")
        if os.path.realpath(link) != line.path:
            raise RuntimeError("COM1 does not lead to the pseudo-terminal")
        time.sleep(2)
        consoles, servers = wine_processes()
        if len(consoles) != 1:
            raise RuntimeError(f"found {len(consoles)} consoles under Wine")
        pid = consoles[0]
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", found[0]], env=env,
                                  capture_output=True, text=True, check=True).stdout
        place = dict(item.split("=", 1) for item in geometry.split())
        # "Comm1" on the Setup tab, from the window's top left as Wine frames it.
        x, y = int(place["X"]) + 436, int(place["Y"]) + 118
        for _ in range(5):
            xdotool(display, "mousemove", "--sync", x, y, "click", "1")
            if wait_for(lambda: holds(pid, line.path), 5):
                break
        else:
            raise RuntimeError("clicking Comm1 did not open COM1 under Wine")
        time.sleep(1)
        log = os.path.join(folder, "log.txt")
        with profiled(args, "wine", pid):
            return measure(pid, line, lambda: lines_in(log), args.replies, loop_beside(args), beside=servers)
    finally:
        process.kill()
        process.wait(5)
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=wine_env(), check=False,
                       capture_output=True)
        stop_wine()
        subprocess.run([wine, "reg", "delete", r"HKLM\Software\Wine\Ports", "/v", "COM1", "/f"],
                       env=wine_env(), check=False, capture_output=True, timeout=120)
        stop_wine()


def loop_beside(args):
    """The command that measures the 500,000-iteration loop beside a console's run, under the same
    conditions: once per reply period, each after a sleep (a processor just woken runs slower than
    one kept busy), while the busy-waiting writer plays (its core and the loop's may share a
    physical core), ending as the replies do."""
    return [args.bench, "pause", str(args.period_ms), str(max(1, args.replies - 25))]


def start_xvfb():
    sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))
    import xvfb   # noqa: E402
    # -noreset: the resources below stay while no client is connected.
    process, display = xvfb.start(options=["-noreset"])
    # A desktop session loads X resources onto the display (Debian's Xsession: xrdb with
    # /etc/X11/Xresources); a bare Xvfb has none, and Xlib then looks for ~/.Xdefaults again at
    # every query of a default, which Wine's X11 driver makes many times per reply. The same one
    # resource as Debian's session, so that the display is a desktop's.
    if shutil.which("xprop"):
        subprocess.run(["xprop", "-display", display, "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                        "RESOURCE_MANAGER", "*customization:\t-color\n"], check=True)
    else:
        print("xprop (x11-utils) not found: the display has no X resources, as no desktop session's has",
              file=sys.stderr)
    return process, display


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--replies", type=int, default=300)
    parser.add_argument("--period-ms", type=int, default=40)
    parser.add_argument("--only", default="floor,framefloor,window,ownwindow,headless,ownheadless",
                        help="which to measure, of floor,framefloor,window,ownwindow,headless,"
                        "ownheadless,wine")
    parser.add_argument("--perf", help="record a profile of one of the console's runs (--perf-kind) to this file "
                        "(perf record; the figures then include the profiler's own cost)")
    parser.add_argument("--perf-kind", default="ownwindow",
                        help="which run --perf records: window, ownwindow, headless, ownheadless or wine")
    parser.add_argument("--perf-options", default="", help="further options for perf record "
                        "(\"--call-graph dwarf\")")
    parser.add_argument("--console-env", action="append", default=[], metavar="NAME=VALUE",
                        help="an environment variable for every run of the console")
    parser.add_argument("--variant", action="append", default=[], metavar="LABEL:NAME=VALUE[,...]",
                        help="a further run of the console in its window each round, with these "
                        "environment variables, to compare a setting side by side")
    parser.add_argument("--wine", action="append", default=[],
                        help="kestrel.exe of the Windows build, to measure under Wine (each one given, "
                             "side by side)")
    parser.add_argument("--qt", help="Qt for Windows folder (with --wine)")
    parser.add_argument("--other", action="append", default=[], metavar="LABEL=PROGRAM",
                        help="another build of the console whose serial handler runs no loop (an earlier "
                        "version, say), measured in its window and with no window beside the others")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    args.kestrel = os.path.join(build, "app", "kestrel")
    args.bench = os.path.join(build, "bench", "kestrel_bench")
    args.benchconsole = os.path.join(build, "bench", "kestrel_benchconsole")
    args.floor = os.path.join(build, "bench", "kestrel_floor")
    args.framefloor = os.path.join(build, "bench", "kestrel_framefloor")
    args.pacer = os.path.join(build, "bench", "kestrel_pacer")
    # What is measured each round, in this order: (row, kind, extra environment).
    runs = []
    for kind in args.only.split(","):
        if kind == "wine":
            continue   # one row for each --wine, below
        runs.append((ROWS[kind], kind, []))
        if kind == "window":
            for variant in args.variant:
                label, _, settings = variant.partition(":")
                runs.append((f"{ROWS['window']}, {label}", "window", settings.split(",")))
    for other in args.other:
        label, _, program = other.partition("=")
        runs.append((f"{ROWS['ownwindow']}: {label}", "otherwindow", os.path.abspath(program)))
        runs.append((f"{ROWS['ownheadless']}: {label}", "otherheadless", os.path.abspath(program)))
    for executable in args.wine:
        label = f", {executable}" if len(args.wine) > 1 else ""
        runs.append((ROWS["wine"] + label, "wine", executable))

    work = tempfile.mkdtemp(prefix="kestrel-replycost-")
    xvfb, display = start_xvfb()
    args.xvfb_pid = xvfb.pid
    figures = {row: [] for row, _, _ in runs}   # per round: (cost, idle, wake-ups, beside, loop)
    try:
        for round_ in range(args.rounds):
            for row, kind, extra in runs:
                line = Line(work, args.replies, args.period_ms, args.pacer)
                try:
                    figures[row].append(RUNNERS[kind](args, work, line, display, extra))
                finally:
                    line.close()
                print(f"round {round_ + 1}, {row}: {figures[row][-1]}; writer: {line.report}",
                      file=sys.stderr, flush=True)
    finally:
        xvfb.terminate()
        xvfb.wait(5)
        shutil.rmtree(work, ignore_errors=True)

    floor = statistics.median(f[0] for f in figures[ROWS["floor"]]) if ROWS["floor"] in figures else None
    print(f"\n### Processor time per reply at line speed ({args.replies} replies "
          f"\"08 50 06\" CR LF, one every {args.period_ms} ms, {args.rounds} rounds in turns)\n")
    print("| | µs per reply, each round | median | the loop beside it, median | beyond the loop, median "
          "| times the floor | wake-ups per reply | idle, µs a second | beside it, µs per reply |")
    print("|---|---|---|---|---|---|---|---|---|")
    for row, kind, _ in runs:
        rounds = figures[row]
        cost = statistics.median(f[0] for f in rounds)
        if kind in ("floor", "framefloor", "ownwindow", "ownheadless", "otherwindow", "otherheadless"):
            loop, beyond = "", cost
        else:
            loop = f"{statistics.median(f[4] for f in rounds):.0f}"
            beyond = statistics.median(f[0] - f[4] for f in rounds)
        ratio = f"{beyond / floor:.2f}" if floor else ""
        idle = statistics.median(f[1] for f in rounds)
        woken = statistics.median(f[2] for f in rounds)
        beside = statistics.median(f[3] for f in rounds)
        print(f"| {row} | {', '.join(f'{f[0]:.0f}' for f in rounds)} | {cost:.0f} | {loop} | {beyond:.0f} "
              f"| {ratio} | {woken:.1f} | {idle:.0f} | {beside:.0f} |")
    if ROWS["framefloor"] in figures:
        framed = statistics.median(f[0] for f in figures[ROWS["framefloor"]])
        if ROWS["ownwindow"] in figures:
            own = statistics.median(f[0] for f in figures[ROWS["ownwindow"]])
            print(f"\nThe console in its window, its own build with no loop, against the floor with a "
                  f"frame: {own / framed:.2f} times (the goal: at most 1.0).")
        if ROWS["window"] in figures:
            window = statistics.median(f[0] - f[4] for f in figures[ROWS["window"]])
            print(f"The installed console in its window, beyond the loop beside it, against the floor "
                  f"with a frame: {window / framed:.2f} times.")
    if floor and ROWS["ownheadless"] in figures:
        own = statistics.median(f[0] for f in figures[ROWS["ownheadless"]])
        print(f"The console running a plan with no window, its own build with no loop, against the "
              f"floor: {own / floor:.2f} times (the goal: at most 1.2).")
    print("\nThe loop beside it: the 500,000-iteration loop alone, run once per reply period in a process "
          "of its own while the console reads, and taken off the console's figure of the same round. "
          "Beside it: the X server's processor time per reply for a window on Xvfb, the Wine server's "
          "for the Windows build; not counted in the console's figure.")


ROWS = {
    "floor": "the floor program",
    "framefloor": "the floor with a frame (Qt, xcb)",
    "window": "the console in its window (xcb), Comm1 clicked",
    "ownwindow": "the console in its window, the benchmarks' build, no loop",
    "headless": "the console running a plan with no window",
    "ownheadless": "the console running a plan, the benchmarks' build, no loop",
    "wine": "the console for Windows under Wine, in its window",
}
RUNNERS = {
    "floor": lambda args, work, line, display, extra: run_floor(args, work, line),
    "framefloor": lambda args, work, line, display, extra: run_framefloor(args, work, line, display),
    "window": lambda args, work, line, display, extra: run_window(args, work, line, display, extra),
    "ownwindow": lambda args, work, line, display, extra: run_window(args, work, line, display, extra, True),
    "headless": lambda args, work, line, display, extra: run_headless(args, work, line),
    "ownheadless": lambda args, work, line, display, extra: run_headless(args, work, line, True),
    "otherwindow": lambda args, work, line, display, extra: run_window(args, work, line, display, own=True,
                                                                       executable=extra),
    "otherheadless": lambda args, work, line, display, extra: run_headless(args, work, line, own=True,
                                                                           executable=extra),
    "wine": lambda args, work, line, display, extra: run_wine(args, work, line, display, extra),
}


if __name__ == "__main__":
    main()
