"""Filling placeholders with an int, a float and a text."""

from __future__ import annotations

from typing import Any
import pytest

import tamsel
from tamsel import Placeholder

B = b"%@b1,b2,b3,b4,b5,b6,b7,b8%"
P = b"%@p1,p2,p3,p4,p5,p6,p7,p8%"


@pytest.mark.parametrize(
    "value, expected",
    [
        (7, b"T=07;"),
        (0, b"T=00;"),
        (9, b"T=09;"),
        (10, b"T=10;"),
        (123, b"T=123;"),
        (-3, b"T=0-3;"),
        (9.4, b"T=9;"),
        (8.6, b"T=09;"),
        (2.5, b"T=02;"),
        (3.5, b"T=04;"),
        (True, b"T=0-1;"),  # a boolean: -1 for True
        (False, b"T=00;"),
        (b"12", b"T=12;"),
        ("5", b"T=05;"),
    ],
)
def test_number_placeholder(value: Any, expected: Any) -> None:
    assert tamsel.fill(b"T=%nn%;", value) == expected
    assert tamsel.fill(b"T=%nn%;", value, "nn") == expected


@pytest.mark.parametrize(
    "kind, command, value, expected",
    [
        (Placeholder.LIST_B, b"PW=" + B + b"\r", b"1,2,3", b"PW=1,2,3\r"),
        (Placeholder.LIST_P, b"<" + P + b">", "\u00e9", "<\u00e9>".encode()),
        (1, B, b"", b""),
        (1, b"12" + B + b"3", 5, b"20"),  # a number is added to the texts around it
        (1, P, b"x", P),  # kind 1 looks only for its own placeholder
        (0, b"%NN%", 5, b"%NN%"),
        (0, b"%nn% %nn%", 1, b"01 %nn%"),
        (3, b"%nn%" + B, 1, b"%nn%" + B),
        ("p", P + P, b"v", b"v" + P),
    ],
)
def test_list_placeholders_and_other_kinds(kind: Any, command: Any, value: Any, expected: Any) -> None:
    assert tamsel.fill(command, value, kind) == expected


@pytest.mark.parametrize(
    "kind, command, value, error, message",
    [
        (0, b"%nn%", b"abc", tamsel.VariantConversionError, "Invalid variant type conversion"),
        (0, b"%nn%", None, tamsel.VariantOperationError, "Invalid variant operation"),
        (1, b"AT" + B, 5, tamsel.VariantConversionError, "Invalid variant type conversion"),
        (1, B, None, tamsel.VariantOperationError, "Invalid variant operation"),
    ],
)
def test_values_that_do_not_fit(kind: Any, command: Any, value: Any, error: Any, message: Any) -> None:
    with pytest.raises(error) as e:
        tamsel.fill(command, value, kind)
    assert e.value.message == message


def test_bad_arguments() -> None:
    kind: Any
    for kind in (-1, 256, "q"):
        with pytest.raises(ValueError):
            tamsel.fill(b"%nn%", 1, kind)
    with pytest.raises(TypeError):
        tamsel.fill(b"%nn%", [1])  # type: ignore[arg-type]
    with pytest.raises(OverflowError):
        tamsel.fill(b"%nn%", 2**64)
