"""fill_points: the column model at any points, as fill computes it at nodes."""

import json
import os
import re
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import lithfill
from conftest import BUILD, DATASETS


def at_nodes(case, **options):
    grid = lithfill.read_grid(case.grid)
    params = lithfill.read_parameters(case.params)
    datasets = {k: case.datasets[k] for k in DATASETS}
    result = lithfill.fill(grid, params, **datasets)
    points = lithfill.fill_points(result.lon, result.lat, params, node_heat_flow=grid.heat_flow,
                                  node_elevation=grid.elevation, **datasets, **options)
    return result, points


@pytest.mark.parametrize("case_name", ["example", "patch"])
def test_fill_points_at_the_nodes_is_fill(request, case_name):
    result, points = at_nodes(request.getfixturevalue(case_name))
    for name in lithfill.FIELDS:
        assert np.array_equal(points[name].view(np.uint64), getattr(result, name).view(np.uint64)), name
    for name in lithfill.FLAGS:
        assert np.array_equal(points.flags[name], result.flags[name]), name
    assert points.mantle_kind == result.mantle_kind


def test_fill_points_warns_where_the_log_warns(patch):
    # The log's warnings stand above the row of their node.
    log = patch.log.read_text().splitlines()
    far, slight, pending = set(), set(), None
    for line in log:
        if "WARNING" in line or "warning" in line.lower():
            pending = "far" if "FAR" in line.upper() else "slight"
        row = re.match(r"^\s+(\d+)\s+-?\d+\.\d{4}\s+-?\d+\.\d{4}\s", line)
        if row and pending:
            (far if pending == "far" else slight).add(int(row.group(1)) - 1)
            pending = None
    _, points = at_nodes(patch)
    assert far and set(np.flatnonzero(points.flags["outside_far"])) == far
    assert set(np.flatnonzero(points.flags["outside_slightly"])) == slight


def test_random_points_inside_and_outside_the_data_grids(patch):
    # Inside the datasets' region no warning; well beyond it, every point far outside.
    params = lithfill.read_parameters(patch.params)
    rng = np.random.default_rng(7)
    inside = (rng.uniform(-14, 14, 500), rng.uniform(-19, 19, 500))
    beyond = (rng.uniform(16, 20, 500), rng.uniform(-19, 19, 500))
    datasets = {k: patch.datasets[k] for k in DATASETS}
    a = lithfill.fill_points(*inside, params, **datasets)
    b = lithfill.fill_points(*beyond, params, **datasets)
    assert not a.flags["outside_far"].any() and not a.flags["outside_slightly"].any()
    assert b.flags["outside_far"].all()


def test_threads_do_not_change_the_values(example):
    params = lithfill.read_parameters(example.params)
    rng = np.random.default_rng(3)
    lon, lat = rng.uniform(-180, 180, 20000), rng.uniform(-89, 89, 20000)
    datasets = {k: example.datasets[k] for k in DATASETS}
    one = lithfill.fill_points(lon, lat, params, threads=1, **datasets)
    many = lithfill.fill_points(lon, lat, params, threads=7, **datasets)
    for name in lithfill.FIELDS:
        assert np.array_equal(one[name].view(np.uint64), many[name].view(np.uint64)), name
    # When the system gives fewer threads than asked, or none, fewer compute
    # the points (the caller among them): the same values.
    for starts in (0, 2):
        lithfill._lithfill._fail_thread_starts_after(starts)
        try:
            fewer = lithfill.fill_points(lon, lat, params, threads=7, **datasets)
        finally:
            lithfill._lithfill._fail_thread_starts_after(-1)
        for name in lithfill.FIELDS:
            assert np.array_equal(one[name].view(np.uint64), fewer[name].view(np.uint64)), (starts, name)


def test_points_keep_the_shape_they_were_given(example):
    params = lithfill.read_parameters(example.params)
    lon, lat = np.meshgrid(np.linspace(-170, 170, 9), np.linspace(-60, 60, 5))
    datasets = {k: example.datasets[k] for k in DATASETS}
    r = lithfill.fill_points(lon, lat, params, **datasets)
    flat = lithfill.fill_points(lon.ravel(), lat.ravel(), params, **datasets)
    assert r.crust.shape == (5, 9) and r.flags["outside_far"].shape == (5, 9)
    assert np.array_equal(r.crust.ravel(), flat.crust)


def test_ctrl_c_stops_fill_points_at_once(example):
    # Points for some seconds of work on one thread (timed on 100000 first).
    # SIGINT a moment into it is raised as KeyboardInterrupt while the work
    # has far to go (it once was raised only when the work was done), and the
    # module works on after.
    script = textwrap.dedent(f"""
        import json, os, signal, threading, time
        import numpy as np
        import lithfill
        params = lithfill.read_parameters({str(example.params)!r})
        datasets = {{k: lithfill.dataset(v, k) for k, v in { {k: str(v) for k, v in example.datasets.items()}!r}.items()}}
        rng = np.random.default_rng(1)
        start = time.monotonic()
        lithfill.fill_points(rng.uniform(-170, 170, 100_000), rng.uniform(-80, 80, 100_000), params, threads=1,
                             **datasets)
        n = min(3_000_000, int(4.0 / (time.monotonic() - start) * 100_000))
        lon, lat = rng.uniform(-170, 170, n), rng.uniform(-80, 80, n)
        sent = []
        def interrupt():
            time.sleep(0.2)
            sent.append(time.monotonic())
            os.kill(os.getpid(), signal.SIGINT)
        threading.Thread(target=interrupt).start()
        try:
            lithfill.fill_points(lon, lat, params, threads=1, **datasets)
            seen = None
        except KeyboardInterrupt:
            seen = time.monotonic() - sent[0]
        after = lithfill.fill_points([10.0], [20.0], params, **datasets).crust.tolist()
        print(json.dumps({{"seen": seen, "after": after}}))
    """)
    p = subprocess.run([sys.executable, "-c", script], capture_output=True, timeout=300,
                       env=dict(os.environ, PYTHONPATH=str(BUILD / "python")))
    assert p.returncode == 0, p.stderr.decode()
    out = json.loads(p.stdout)
    # Seen within 50 ms here; the bound is for a loaded machine.
    assert out["seen"] is not None and out["seen"] < 1.0
    assert len(out["after"]) == 1
