"""The checks of a fill as warnings, and its errors in the terms of the call's arguments."""

import contextlib
import warnings

import numpy as np

from . import _lithfill
from ._datasets import UNITS, DatasetWarning, caller_outside_the_package


class FillWarning(UserWarning):
    """Nodes (or points) whose column the program marks in its log: far or
    slightly outside the data grids, not isostatic, or not joining the adiabat.

    One warning a fill, with the counts; the result's ``flags`` name the nodes.
    """


# The flags a fill warns of, and what they say of a node.
_MARKED = [
    ("outside_far", "far outside the data grids"),
    ("outside_slightly", "slightly outside the data grids"),
    ("not_isostatic", "not isostatic"),
    ("no_adiabat", "not joining the adiabat"),
]

_KEYWORD_OF_UNIT = {unit: keyword for keyword, unit in UNITS.items()}


def warn_of(notes, flags, what):
    """Every check line of the notes as a DatasetWarning, and the marked nodes (what: "nodes" or "points")
    as one FillWarning with their counts; each names the user's line."""
    level = caller_outside_the_package()
    for line in notes:
        if "check: " in line:
            warnings.warn(line, DatasetWarning, stacklevel=level)
    counts = [(int(np.count_nonzero(flags[name])), name, text) for name, text in _MARKED]
    total = int(np.size(flags[_MARKED[0][0]]))
    said = [f"{n} of {total} {what} {text} ({name})" for n, name, text in counts if n]
    if said:
        warnings.warn("lithfill: " + "; ".join(said) + "; the result's flags name them", FillWarning,
                      stacklevel=level)


def _described(e, keyword):
    """The message of a dataset's error, beginning with the argument it was given as."""
    file = getattr(e, "file", "") or ""
    reason = getattr(e, "reason", None)
    if reason is None:
        lines = getattr(e, "lines", None) or [str(e)]
        reason = " ".join(line.strip() for line in lines if line.strip())
    if not file:
        return f"{keyword}=: {reason}"
    given = file if file.startswith("<") else repr(file)
    return f"{keyword}={given}: {reason}"


@contextlib.contextmanager
def in_terms_of_arguments():
    """An InputError or FileError of a dataset's unit raised again with a message that begins with the
    argument (``elevation=...``): the unit stays an attribute, the program's one-line report is in
    ``program_message``."""
    try:
        yield
    except (_lithfill.InputError, _lithfill.FileError) as e:
        keyword = _KEYWORD_OF_UNIT.get(getattr(e, "unit", 0))
        if keyword is None or getattr(e, "keyword", None):
            raise
        renamed = type(e)(_described(e, keyword))
        for name in ("unit", "lines", "file", "reason", "errno", "strerror", "filename"):
            if hasattr(e, name):
                setattr(renamed, name, getattr(e, name))
        renamed.keyword = keyword
        renamed.program_message = str(e)
        raise renamed.with_traceback(e.__traceback__) from None
