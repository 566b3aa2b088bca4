"""The names the package takes from the program's tables: the datasets' keywords and units, and the flags."""

import lithfill
from lithfill import _lithfill
from lithfill._datasets import UNITS


def test_the_dataset_keywords_and_units_come_from_the_programs_table_in_its_order():
    assert _lithfill.DATASETS == ["elevation", "heat_flow", "age", "crust", "mantle"]
    assert UNITS == {"elevation": 3, "heat_flow": 4, "age": 7, "crust": 11, "mantle": 12}
    assert list(UNITS) == _lithfill.DATASETS


def test_the_flags_keep_their_names_in_the_order_of_their_bits():
    assert lithfill.FLAGS == ["outside_far", "outside_slightly", "not_isostatic", "no_adiabat", "heat_flow_at_lower",
                              "heat_flow_at_upper", "crust_at_lower", "crust_at_upper", "lithosphere_at_limit",
                              "chemical_at_limit"]
