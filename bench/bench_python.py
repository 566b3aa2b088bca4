#!/usr/bin/env python3
"""Figures of the lithfill module (a benchmark, not a test).

1. fill on the 19999-node capacity grid (make_grid capacity) against the
   program's own run of the same files: the node loop's and the
   verification's wall time from the program's report (--report, "seconds").
   fill is timed with its datasets in memory (made once with lithfill.dataset)
   and with them read from the files, as the program reads them.
2. fill_points on 1 M random points on every usable processor and on one.

Usage: PYTHONPATH=build/python python3 bench/bench_python.py [BUILD_DIR]
(the build folder defaults to build/). Prints the processors, the load and
each figure as the best of a few repetitions.
"""

import json
import os
import resource
import pathlib
import subprocess
import sys
import tempfile
import time

import numpy as np
import xarray as xr

import lithfill

BUILD = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
SOURCE = pathlib.Path(__file__).resolve().parent.parent
KEYS = {"elevation": "elevation", "heat_flow": "heatflow", "age": "age", "crust": "crust", "mantle": "mantle"}


def cpu_seconds():
    r = resource.getrusage(resource.RUSAGE_SELF)
    return r.ru_utime + r.ru_stime


def best(f, n):
    times = []
    for _ in range(n):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times)


def main():
    print(f"processors usable: {len(os.sched_getaffinity(0))}; load: {os.getloadavg()}")
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        grid_path = tmp / "capacity.feg"
        subprocess.run([str(BUILD / "make_grid"), "capacity", str(grid_path)], check=True, capture_output=True)
        subprocess.run([str(BUILD / "make_datasets"), "--out", str(tmp / "data"), "--spacing", "0.5"], check=True,
                       capture_output=True)
        files = {k: tmp / "data" / f"{v}.grd" for k, v in KEYS.items()}
        params_path = SOURCE / "examples" / "earth.params"

        program = {"nodes": [], "verification": [], "datasets": []}
        for _ in range(5):
            args = [str(BUILD / "lithfill2023"), "--batch", "--quiet", "--report", str(tmp / "r.json"),
                    str(tmp / "p.log"), str(params_path), str(grid_path)] + [str(files[k]) for k in KEYS] + \
                   [str(tmp / "p.feg")]
            subprocess.run(args, check=True, capture_output=True, stdin=subprocess.DEVNULL)
            seconds = json.loads((tmp / "r.json").read_text())["seconds"]
            for k in program:
                program[k].append(seconds[k])
        loop, verify = min(program["nodes"]), min(program["verification"])

        grid = lithfill.read_grid(grid_path)
        params = lithfill.read_parameters(params_path)
        fill_files = best(lambda: lithfill.fill(grid, params, **files), 5)
        print(f"capacity grid: {grid.num_nodes} nodes")
        print(f"program: node loop {loop * 1e3:.1f} ms, verification {verify * 1e3:.1f} ms, "
              f"datasets {min(program['datasets']) * 1e3:.1f} ms")
        print(f"fill (verification, datasets read, node loop): {fill_files * 1e3:.1f} ms = "
              f"{fill_files / (loop + verify + min(program['datasets'])):.2f} x the program's same phases")

        # The datasets as arrays in memory: fill is then verification and the node loop.
        subprocess.run([str(BUILD / "make_datasets"), "--out", str(tmp / "nc"), "--spacing", "0.5", "--format",
                        "netcdf"], check=True, capture_output=True)
        arrays = {}
        for k, v in KEYS.items():
            with xr.open_dataarray(tmp / "nc" / f"{v}.nc") as da:
                arrays[k] = lithfill.dataset(da.load(), k)
        fill_memory = best(lambda: lithfill.fill(grid, params, **arrays), 5)
        print(f"fill (verification, node loop; datasets in memory): {fill_memory * 1e3:.1f} ms = "
              f"{fill_memory / (loop + verify):.2f} x the program's node loop and verification, "
              f"{fill_memory / loop:.2f} x its node loop alone")

        rng = np.random.default_rng(1)
        n = 1_000_000
        lon, lat = rng.uniform(-180, 180, n), rng.uniform(-89.5, 89.5, n)
        cores = lithfill._lithfill._usable_processors()
        for threads in (None, 1):
            c = cpu_seconds()
            wall = best(lambda: lithfill.fill_points(lon, lat, params, threads=threads, **arrays), 3)
            cpu = (cpu_seconds() - c) / 3
            figures = (wall, cpu)
            if threads is None:
                every = figures
        one = figures
        print(f"fill_points, {n} points: {every[0]:.3f} s on {cores} threads (processor time {every[1]:.2f} s), "
              f"{one[0]:.3f} s on one (processor time {one[1]:.2f} s): {one[0] / every[0]:.1f} x faster; "
              f"a speed-up below the thread count with the processor time unchanged means the machine's "
              f"processors were busy with other work")
        print(f"load after: {os.getloadavg()}")


if __name__ == "__main__":
    main()
