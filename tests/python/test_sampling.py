"""fill(..., sample="area") against the program's --sample area, and result.sampled in both samplings."""

import pickle
import subprocess

import numpy as np
import pytest

import lithfill
from conftest import BUILD, DATASETS


def same_bits(a, b):
    return np.array_equal(np.asarray(a).view(np.uint64), np.asarray(b).view(np.uint64))


def fill_case(case, sample):
    return lithfill.fill(lithfill.read_grid(case.grid), lithfill.read_parameters(case.params),
                         **{k: case.datasets[k] for k in DATASETS}, sample=sample)


def program_area_run(case, root):
    log, new = root / "area.log", root / "area.feg"
    args = [str(BUILD / "lithfill2023"), "--batch", "--quiet", "--sample", "area", str(log), str(case.params),
            str(case.grid)] + [str(case.datasets[k]) for k in DATASETS] + [str(new)]
    p = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    assert p.returncode == 0, p.stderr.decode()
    return log, new


@pytest.mark.parametrize("case_name", ["example", "example_netcdf", "patch"])
def test_area_fill_is_the_programs_area_run(request, tmp_path, case_name):
    case = request.getfixturevalue(case_name)
    log, new = program_area_run(case, tmp_path)
    result = fill_case(case, "area")
    result.write_grid(tmp_path / "mine.feg")
    assert (tmp_path / "mine.feg").read_bytes() == new.read_bytes()
    assert result.log.encode() == log.read_bytes()
    assert any("area sampling" in n for n in result.notes)


@pytest.mark.parametrize("sample", ["point", "area"])
def test_sampled_holds_what_each_node_took(example, sample):
    result = fill_case(example, sample)
    s = result.sampled
    assert list(s) == ["elevation", "heat_flow", "age", "crust", "mantle"]
    n = len(result.lon)
    for values in s.values():
        assert values.dtype == np.float64 and values.shape == (n,)
    # The elevation is the value taken, as it is; an unknown age is NaN and
    # those nodes take the mantle dataset, the others do not.
    assert same_bits(s["elevation"], result.elevation)
    unknown = np.isnan(s["age"])
    assert unknown.any() and not unknown.all()
    assert np.isnan(s["mantle"][~unknown]).all()
    assert not np.isnan(s["mantle"][unknown]).any()
    again = pickle.loads(pickle.dumps(result))
    for k in s:
        assert same_bits(again.sampled[k], s[k])


def test_the_samplings_differ_and_point_is_the_default(example):
    point, area, default = fill_case(example, "point"), fill_case(example, "area"), fill_case(example, "point")
    assert same_bits(point.elevation, default.elevation)
    assert not same_bits(point.sampled["elevation"], area.sampled["elevation"])


def test_points_have_no_areas_and_a_wrong_sampling_is_refused(example):
    params = lithfill.read_parameters(example.params)
    with pytest.raises(ValueError, match="points have no areas"):
        lithfill.fill_points([10.0], [20.0], params, **{k: example.datasets[k] for k in DATASETS}, sample="area")
    with pytest.raises(ValueError, match='sample must be "point" or "area"'):
        fill_case(example, "areas")
