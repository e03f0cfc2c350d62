// SPDX-License-Identifier: MIT
#include "pyerror.h"

namespace py = pybind11;

// Turns a C++ error kind and text into a Python exception: pyRaise picks a class name,
// pyErrorClass looks it up in vantor.errors, and pyRaiseObject throws the instance.
py::object pyErrorClass(const char* name)
{
    return py::module_::import("vantor.errors").attr(name);
}

void pyRaiseObject(const py::object& exception)
{
    // The error must be set before the throw, because error_already_set takes over the pending
    // Python error when it is constructed.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
    throw py::error_already_set();
}

void pyRaise(PyErrorKind kind, const QString& text)
{
    // Stays in force for PyErrorKind::Error and for a value without a case.
    const char* name = "Error";
    switch (kind) {
    case PyErrorKind::Error:
        break;
    case PyErrorKind::Unreachable:
        name = "Unreachable";
        break;
    case PyErrorKind::Timeout:
        name = "Timeout";
        break;
    case PyErrorKind::Refused:
        name = "Refused";
        break;
    case PyErrorKind::File:
        name = "FileError";
        break;
    }
    pyRaiseObject(pyErrorClass(name)(text.toStdString()));
}
