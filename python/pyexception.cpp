// SPDX-License-Identifier: MIT
#include "pyexception.h"

namespace py = pybind11;

// Raises Python exceptions from C++ with classes looked up by name in vantor.exceptions at the
// time of the error.
py::object pyErrorClass(const char* name)
{
    return py::module_::import("vantor.exceptions").attr(name);
}

void pyRaiseObject(const py::object& exception)
{
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
    throw py::error_already_set();
}

void pyRaise(PyErrorKind kind, const QString& text)
{
    // In the order of PyErrorKind.
    static const char* const names[] = {"Error", "Unreachable", "Timeout", "Refused", "FileError"};
    // The kind is used directly as an index, so a new PyErrorKind value needs its name at the same
    // position.
    pyRaiseObject(pyErrorClass(names[int(kind)])(text.toStdString()));
}
