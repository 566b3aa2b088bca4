"""Parameters, grids and results as values: replace, dicts, the parameter writer, pickling."""

import pickle

import numpy as np
import pytest

import lithfill
from conftest import EXAMPLES


@pytest.fixture(scope="module")
def params():
    return lithfill.read_parameters(EXAMPLES / "earth.params")


def test_replace_changes_only_what_it_names_and_keeps_the_file_otherwise(params):
    q = params.replace(conduc=(2.5, 3.0), t_surf=280, every_p=True, plt_ref="NA", title="swept")
    assert q.conduc == (2.5, 3.0) and q.t_surf == 280.0 and q.every_p is True and q.plt_ref == "NA"
    assert q.title.rstrip() == "swept"
    before, after = params.to_dict(), q.to_dict()
    changed = {k for k in before if before[k] != after[k]}
    assert changed == {"conduc", "t_surf", "every_p", "plt_ref", "title"}
    assert params.conduc == (2.7, 3.2)   # the original is unchanged
    old = (EXAMPLES / "earth.params").read_bytes().split(b"\n")
    new = q._source.split(b"\n")
    # Every line that holds no changed value is the file's own; a changed line keeps its description.
    assert [i for i, (a, b) in enumerate(zip(old, new)) if a != b] == [0, 12, 23, 25, 31]
    assert new[23].endswith(b"conduc = thermal conductivity, energy/length/s/deg. (crust/mantle)")


@pytest.mark.parametrize("changes,error,words", [
    ({"conduc": (-1.0, 3.0)}, lithfill.InputError, "conduc must be positive"),
    ({"cnduc": (1.0, 2.0)}, ValueError, "the parameters are: title, f_fric"),
    ({"t_lab": 1600.0}, ValueError, "derived"),
    ({"conduc": 2.5}, TypeError, "pair"),
    ({"t_surf": 1 + 2j}, TypeError, "real number"),
    ({"t_surf": float("nan")}, ValueError, "finite"),
    ({"max_itr": 2.5}, TypeError, "whole number"),
    ({"i_conve": 0, "v_times": 2.0}, ValueError, "flow model"),
])
def test_replace_refuses_with_the_programs_checks_and_pythons_types(params, changes, error, words):
    with pytest.raises(error, match=words):
        params.replace(**changes)


def test_dicts_and_the_writer_round_trip(params, tmp_path):
    d = params.to_dict()
    assert "t_lab" not in d and list(d)[:3] == ["title", "f_fric", "c_fric"]
    again = lithfill.Parameters.from_dict(d)
    assert again.to_dict() == d and again.t_lab == params.t_lab
    out = tmp_path / "p.params"
    lithfill.write_parameters(params, out)
    assert out.read_bytes() == (EXAMPLES / "earth.params").read_bytes()
    lithfill.write_parameters(params.replace(t_surf=280), out)
    assert lithfill.read_parameters(out).t_surf == 280.0
    with pytest.raises(ValueError, match="missing: conduc"):
        lithfill.Parameters.from_dict({k: v for k, v in d.items() if k != "conduc"})


def test_parameters_grids_and_results_pickle(params, example):
    p = pickle.loads(pickle.dumps(params))
    assert p.to_dict() == params.to_dict()
    grid = lithfill.read_grid(example.grid)
    g = pickle.loads(pickle.dumps(grid))
    np.testing.assert_array_equal(g.lon, grid.lon)
    np.testing.assert_array_equal(g.elements, grid.elements)
    r = lithfill.fill(grid, params, **{k: str(v) for k, v in example.datasets.items()})
    s = pickle.loads(pickle.dumps(r))
    for name in lithfill.FIELDS:
        np.testing.assert_array_equal(getattr(s, name), getattr(r, name))
    assert s.log == r.log and s.notes == r.notes and s.mantle_kind == r.mantle_kind
    assert {k: v.tolist() for k, v in s.flags.items()} == {k: v.tolist() for k, v in r.flags.items()}


def test_a_result_pickled_with_the_logs_text_whole_loads_the_same_log(params, example, tmp_path):
    # An earlier version kept the log's text whole in the state, where the
    # log's records are now.
    r = lithfill.fill(lithfill.read_grid(example.grid), params, **{k: str(v) for k, v in example.datasets.items()})
    state = list(r.__getstate__())
    assert isinstance(state[5], list) and b"".join(line + b"\n" for line in state[5]) == r.log.encode()
    state[5] = r.log.encode()
    s = lithfill.FillResult.__new__(lithfill.FillResult)
    s.__setstate__(tuple(state))
    assert s.log == r.log
    r.write_log(tmp_path / "new.log")
    s.write_log(tmp_path / "old.log")
    assert (tmp_path / "old.log").read_bytes() == (tmp_path / "new.log").read_bytes() == r.log.encode()


def test_a_damaged_pickle_is_refused():
    with pytest.raises(ValueError, match="cannot unpickle"):
        lithfill.Grid.__new__(lithfill.Grid).__setstate__(((b"t", 3, 3, 0, 0, True, b"", b"", 0, b"", b"", 0, b"", b"",
                                                              b"", b"", 0.0), (b"",) * 6))
