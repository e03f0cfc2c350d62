// SPDX-License-Identifier: MIT
// The extension behind the vantor package; vantor/__init__.py gives it its
// Python face (Device, Recording, the exceptions).
#include "pydiscovery.h"
#include "pyfetch.h"
#include "pyeventloop.h"
#include "pymerge.h"
#include "pyrecorder.h"
#include "pystream.h"
#include "pywav.h"

#include "peldiagnostics.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <iostream>

namespace py = pybind11;

// Registers the module's functions and its two classes, Stream and Recorder, with pybind11.
// Diagnostics are switched off and pointed at standard error first, so importing the module leaves
// a script's output alone. Most bindings pass straight to a C++ function or method; the lambdas
// adapt the rest to Python's iterator, context manager and repr protocols.
PYBIND11_MODULE(_vantor, m)
{
    // A script's standard output is its own: the libraries' lines only when
    // asked for, and then on standard error.
    PelDiagnostics::setEnabled(false);
    PelDiagnostics::setStream(std::cerr);
    m.def("set_diagnostics", &PelDiagnostics::setEnabled, py::arg("on"));

    // The py::arg names must follow the order of the C++ parameters, since pybind11 pairs them by
    // position. None of these functions has defaults, so a call must give every argument.
    m.def("discover", &pyDiscover, py::arg("wait"), py::arg("targets"));
    m.def("read_wav", &pyReadWav, py::arg("path"));
    m.def("merge", &pyMerge, py::arg("files"), py::arg("channels"), py::arg("start"), py::arg("end"),
        py::arg("length_minutes"), py::arg("out"));
    m.def("fetch", &pyFetch, py::arg("ip"), py::arg("out"), py::arg("start"), py::arg("end"), py::arg("names"),
        py::arg("overwrite"), py::arg("timeout"));

    // No constructor is bound, so a script cannot create a Stream by calling the class. The
    // methods that return s hand back the same Python object, because pybind11 finds the wrapper
    // already registered for that address.
    py::class_<PyStream>(m, "Stream")
        .def("__iter__", [](PyStream& s) -> PyStream& { return s; })
        .def("__next__",
            [](PyStream& s) {
                // None from next() marks the end, which Python's iterator protocol expects as
                // StopIteration.
                py::object block = s.next();
                if (block.is_none())
                    throw py::stop_iteration();
                return block;
            })
        .def("close", &PyStream::close)
        .def("__enter__", [](PyStream& s) -> PyStream& { return s; })
        .def("__exit__", [](PyStream& s, const py::args&) {
            s.close();
            // False lets an exception raised inside the with block carry on after the close.
            return false;
        });

    py::class_<PyRecorder>(m, "Recorder")
        .def(py::init<const std::string&, double>(), py::arg("ip"), py::arg("timeout") = 5.0)
        .def_property_readonly("ip", [](const PyRecorder& r) { return r.address().toStdString(); })
        .def_property_readonly("timeout", &PyRecorder::timeout)
        .def("info", &PyRecorder::info)
        .def("settings", &PyRecorder::settings)
        .def("set", [](PyRecorder& r, const py::kwargs& settings) { return r.set(settings); })
        .def("set_time", &PyRecorder::setTime, py::arg("seconds") = py::none())
        .def("record", &PyRecorder::record, py::arg("seconds"))
        .def("stream", &PyRecorder::stream)
        .def("close", &PyRecorder::close)
        .def("__enter__", [](PyRecorder& r) -> PyRecorder& { return r; })
        .def("__exit__",
            [](PyRecorder& r, const py::args&) {
                r.close();
                return false;
            })
        .def("__repr__", [](const PyRecorder& r) {
            // Python's own repr of the string adds the quotes and escapes any odd characters in
            // the address.
            return "vantor.Recorder(" + py::repr(py::str(r.address().toStdString())).cast<std::string>() + ")";
        });
}
