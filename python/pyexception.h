// SPDX-License-Identifier: MIT
#pragma once

#include <pybind11/pybind11.h>

#include <QString>

// The exceptions a script sees, defined in vantor/exceptions.py. Each carries
// the libraries' own sentence. pyRaise names them in this order.
enum class PyErrorKind
{
    Error, // anything else
    Unreachable, // nobody answers at the address, or the connection broke
    Timeout, // no answer within the time-out given
    Refused, // the recorder answered, and said no
    File, // a file or folder cannot be read or written
};

// Sets the exception and throws, so that pybind11 hands it to Python.
[[noreturn]] void pyRaise(PyErrorKind kind, const QString& text);
// Raises a given instance of one of the module's classes, made by the caller
// (an exception with attributes of its own).
[[noreturn]] void pyRaiseObject(const pybind11::object& exception);
// The module's exception class of that name.
pybind11::object pyErrorClass(const char* name);
