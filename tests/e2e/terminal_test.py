#!/usr/bin/python3
"""pewquest /S in a real pseudo-terminal: the local system box and the status
line appear, and the terminal is given back as it was after a normal end,
after SIGTERM and after the "?" help."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

from e2e_common import spawn

BIN = os.environ.get("PEWQ_BIN_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
SOURCE = os.environ.get("PEWQ_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))

# Runs the door in the background of a shell on the same terminal, so the
# shell can read the terminal's settings before and after.
WRAPPER = r'''
stty -g > before
exec 3<&0
"$@" <&3 &
echo $! > pid
wait $!
echo "EXIT=$?"
stty -g > after
echo DONE
'''

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def make_game(config):
    folder = tempfile.mkdtemp(prefix="pewq-term-")
    subprocess.run([os.path.join(BIN, "pewsetup")], input=b"30\n", cwd=folder,
                   stdout=subprocess.DEVNULL, check=True, timeout=30)
    for name in os.listdir(os.path.join(SOURCE, "data")):
        if name.endswith((".ans", ".doc")):
            shutil.copy(os.path.join(SOURCE, "data", name), folder)
    with open(os.path.join(folder, "pewq.cfg"), "w") as cfg:
        cfg.write(config)
    return folder


def run(config, args, action, after=None):
    folder = make_game(config)
    env = dict(os.environ, PEWQ_PAUSE_SCALE="0", TERM="xterm")
    child = spawn("/bin/sh", ["-c", WRAPPER, "sh", os.path.join(BIN, "pewquest")] + args,
                  cwd=folder, env=env, dimensions=(25, 80), timeout=20)
    try:
        action(child, folder)
        child.expect("EXIT=(\\d+)")
        code = int(child.match.group(1))
        child.expect("DONE")
        shown = child.before
        with open(os.path.join(folder, "before")) as b, open(os.path.join(folder, "after")) as a:
            sane = b.read() == a.read()
        if after:
            after(folder)
        return code, sane
    finally:
        child.close(force=True)
        shutil.rmtree(folder, ignore_errors=True)


def status_line_and_box(child):
    child.expect("Current System Information")
    child.expect(r"Software\.\.\.\.: Sysop")
    # The status line is drawn on row 25, outside the scroll region 1..24.
    child.expect(re_escape("\x1b[25;29HYour Door Name - Node 1"))


def re_escape(text):
    import re
    return re.escape(text)


def normal_end(child, folder):
    # MAXTIME 0: the first key wait ends the visit through the closing path.
    child.expect(re_escape("\x1b[1;24r"))
    status_line_and_box(child)
    child.expect(re_escape("(*** Time limit exceeded ***)"))


run_log = []


def read_log(folder):
    with open(os.path.join(folder, "run.log")) as f:
        run_log.extend(f.read().splitlines())


code, sane = run("BBSTYPE DOORSYS\nMAXTIME 0\nLOGFILE run.log\n", ["/S"], normal_end, read_log)
check(code == 0, "normal end exits with 0 (got %d)" % code)
check(sane, "terminal settings restored after a normal end")
# LOGFILE: one line when the run starts and one naming why it ended.
check(len(run_log) == 2, "two run-log lines (got %r)" % run_log)
check(run_log and run_log[0].endswith(": start") and 'caller "ORVAL PINNOCK"' in run_log[0],
      "run log names the start and the caller (got %r)" % run_log)
check(len(run_log) > 1 and "end: " in run_log[1] and "time" in run_log[1].lower(),
      "run log names the time-out end (got %r)" % run_log)


def terminate(child, folder):
    status_line_and_box(child)
    child.expect(re_escape("\x1b[25;70H120 min"))  # the time left, in minutes: the key wait runs
    with open(os.path.join(folder, "pid")) as f:
        pid = int(f.read())
    os.kill(pid, signal.SIGTERM)


code, sane = run("BBSTYPE SYSOP\n", ["/S"], terminate)
check(code == 0, "SIGTERM ends the door as a hang-up does (got exit %d)" % code)
check(sane, "terminal settings restored after SIGTERM")


def help_screen(child, folder):
    child.expect("Door Layer Hot-Key Help Info")
    child.expect("Any key to continue")
    child.send("x")


code, sane = run("BBSTYPE SYSOP\n", ["?"], help_screen)
check(code == 0, "the help ends with 0 (got %d)" % code)
check(sane, "terminal settings restored after the help")

if failures:
    sys.exit(1)
print("terminal_test: all passed")
