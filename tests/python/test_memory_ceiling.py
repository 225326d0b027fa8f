"""zorvale.temperature under ceilings on the address space (`ulimit -v`): from the lowest ceiling
that passes, every higher one gives the same temperatures; below, a MemoryError. Without a cap
on the allocator's arenas in the module, a float32 array of 4000 x 4000 passed under 500 MB and
failed under 600 and 800."""

import resource
import subprocess
import sys

# Runs in a child under the ceiling; prints the temperatures' digest, or the exception's name.
PROGRAM = """
import hashlib, sys
try:
    import numpy, zorvale
    rows = numpy.arange(4000, dtype=numpy.float32)[:, None]
    columns = numpy.arange(4000, dtype=numpy.float32)[None, :]
    z = (rows * 0.7 + columns * 0.4) % 4400
    t = zorvale.temperature(z, anchor_temperature=15, anchor_elevation=1200, month=7, threads=8)
    print(hashlib.sha256(t.tobytes()).hexdigest())
except (MemoryError, ImportError) as e:
    print(type(e).__name__)
"""

MEBIBYTES = [250, 300, 350, 400, 450, 500, 550, 600, 700, 800, 1000, 1200]


def run_under(mebibytes):
    def limit():
        if mebibytes is not None:
            resource.setrlimit(resource.RLIMIT_AS, (mebibytes << 20, mebibytes << 20))
    done = subprocess.run([sys.executable, "-c", PROGRAM], capture_output=True, text=True,
                          preexec_fn=limit)
    return done.returncode, done.stdout.strip(), done.stderr


def test_a_call_that_passes_under_a_ceiling_passes_under_every_higher_one():
    status, expected, err = run_under(None)
    assert status == 0 and len(expected) == 64, err
    passed_at = None
    for mebibytes in MEBIBYTES:
        status, said, err = run_under(mebibytes)
        assert status == 0, f"under {mebibytes} MiB: exit status {status}: {err}"
        if said == expected:
            passed_at = passed_at or mebibytes
            continue
        assert said in ("MemoryError", "ImportError"), f"under {mebibytes} MiB: {said} {err}"
        assert passed_at is None, f"{said} under {mebibytes} MiB, above {passed_at} MiB that passed"
    assert passed_at is not None
