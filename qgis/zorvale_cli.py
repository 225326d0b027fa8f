"""Finds zorvale-cli and runs it for an algorithm: its progress into QGIS's progress bar, Cancel
as an interrupt, its summary into the log and its one-line message when it fails."""

import os
import queue
import re
import shlex
import shutil
import signal
import subprocess
import threading
import time

from qgis.core import QgsProcessingException

from .installed_paths import PROGRAM_FOLDER_FROM_PLUGIN

PROGRAM = "zorvale-cli"
PERCENT_LINE = re.compile(r"^(\d{1,3})%$")
# How long an interrupted run may take to remove its unfinished file before it is interrupted a
# second time, which stops it at once (and still removes the file).
SECOND_INTERRUPT_AFTER = 5.0

# Names the zorvale-cli to run in place of the one the plugin finds, as a build's tests do.
PROGRAM_VARIABLE = "ZORVALE_CLI"

INSTALL_HINT = (
    "zorvale-cli, which computes the temperatures, was found neither beside this plugin ({}) "
    "nor on PATH. Install the zorvale package (apt install ./zorvale_VERSION_ARCH.deb, or "
    "cmake --install from a build), which puts it there, or add the folder that holds "
    "zorvale-cli to PATH."
)


def _is_program(path):
    return os.path.isfile(path) and os.access(path, os.X_OK)


def find_program():
    """The zorvale-cli that ZORVALE_CLI names, else the one the package installed beside this
    plugin, else the one on PATH."""
    named = os.environ.get(PROGRAM_VARIABLE, "")
    if named:
        # Named, it is the one run or none: another would give other numbers without a word.
        if not _is_program(named):
            raise QgsProcessingException(
                "{}={}: no program there that can be run; set {} to zorvale-cli's path, or "
                "unset it to run the zorvale-cli installed".format(
                    PROGRAM_VARIABLE, named, PROGRAM_VARIABLE
                )
            )
        return os.path.abspath(named)
    folder = os.path.normpath(
        os.path.join(os.path.dirname(os.path.abspath(__file__)), PROGRAM_FOLDER_FROM_PLUGIN)
    )
    beside = os.path.join(folder, PROGRAM)
    if _is_program(beside):
        return beside
    on_path = shutil.which(PROGRAM)
    if on_path:
        return on_path
    raise QgsProcessingException(INSTALL_HINT.format(folder))


def _read_lines(stream, lines):
    for line in stream:
        lines.put(line.rstrip("\r\n"))
    lines.put(None)


def _interrupt(process):
    try:
        process.send_signal(signal.SIGTERM)
    except ProcessLookupError:
        pass  # it has just ended


def run(arguments, feedback):
    """Runs zorvale-cli with `arguments` until it ends; raises QgsProcessingException with its
    message when it fails or is cancelled."""
    command = [find_program()] + arguments + ["--progress=lines"]
    feedback.pushCommandInfo(" ".join(shlex.quote(part) for part in command))
    process = subprocess.Popen(
        command,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE,
        text=True,
        encoding="utf-8",
        errors="replace",
    )
    lines = queue.Queue()
    threading.Thread(target=_read_lines, args=(process.stderr, lines), daemon=True).start()

    said = []
    interrupts = 0
    first_interrupt = 0.0
    while True:
        try:
            line = lines.get(timeout=0.1)
        except queue.Empty:
            line = ""
        if line is None:
            break
        percent = PERCENT_LINE.match(line)
        if percent:
            feedback.setProgress(min(int(percent.group(1)), 100))
        elif line:
            said.append(line)
        if feedback.isCanceled():
            # zorvale-cli stops on SIGTERM and leaves every output as it was; a second one, for
            # a run slow to stop, ends it at once.
            now = time.monotonic()
            if interrupts == 0:
                first_interrupt = now
            if interrupts == 0 or (
                interrupts == 1 and now - first_interrupt >= SECOND_INTERRUPT_AFTER
            ):
                interrupts += 1
                _interrupt(process)
    status = process.wait()
    process.stderr.close()

    if status == 0:
        for line in said:
            feedback.pushInfo(line)
        return
    message = next(
        (line for line in reversed(said) if line.startswith(PROGRAM + ": ")),
        None,
    )
    if message is None:
        ended = (
            "was stopped by signal {}".format(-status)
            if status < 0
            else "ended with exit status {}".format(status)
        )
        message = "{}: {}; nothing was written".format(PROGRAM, ended)
    for line in said:
        if line != message:
            feedback.pushInfo(line)
    raise QgsProcessingException(message)
