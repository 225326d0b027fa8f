#!/usr/bin/env python3
"""zorvale.temperature against numpy's one-line formula `t - r * (z - e) / 100` on the same
array, alternated in one process (the order turned each round):

    PYTHONPATH=build/python bench/arrays_against_numpy.py [--size N] [--rounds R] [--threads T]

For each kind of grid (int16 whole metres, float32 whole tenths, random float32) prints the
median wall time of each and the median (lowest-highest) of the per-round ratio zorvale / numpy,
and the same of the CPU time the process took during each call.
"""

import argparse
import resource
import statistics
import time

import numpy

import zorvale


def cpu():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def timed(call):
    start, start_cpu = time.perf_counter(), cpu()
    call()
    return time.perf_counter() - start, cpu() - start_cpu


def grids(size):
    generator = numpy.random.default_rng(7)
    whole = generator.integers(0, 4400, size=(size, size), dtype=numpy.int16)
    tenths = (generator.integers(0, 44000, size=(size, size)) / 10).astype(numpy.float32)
    random = generator.uniform(0, 4400, size=(size, size)).astype(numpy.float32)
    return [("int16", whole), ("float32 tenths", tenths), ("random float32", random)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=int, default=4000)
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--threads", type=int, default=None)
    arguments = parser.parse_args()
    t, e, r = 15.0, 1200.0, 0.65
    for name, z in grids(arguments.size):
        calls = [
            lambda: t - r * (z - e) / 100,
            lambda: zorvale.temperature(z, t, e, 7, threads=arguments.threads),
        ]
        for call in calls:
            call()
        taken = [[], []]
        for k in range(arguments.rounds):
            for i in ((0, 1) if k % 2 == 0 else (1, 0)):
                taken[i].append(timed(calls[i]))
        walls = [b[0] / a[0] for a, b in zip(*taken)]
        cpus = [b[1] / a[1] for a, b in zip(*taken)]
        print("%-15s numpy %.4f s  zorvale %.4f s  wall ratio %.2f (%.2f-%.2f)  cpu ratio %.2f"
              % (name, statistics.median(a[0] for a in taken[0]),
                 statistics.median(b[0] for b in taken[1]), statistics.median(walls),
                 min(walls), max(walls), statistics.median(cpus)))


if __name__ == "__main__":
    main()
