# SPDX-License-Identifier: MIT
"""The exceptions of the vantor module. Every one is a vantor.Error, and
also the built-in exception a script would catch for that kind of failure
(a time-out is a TimeoutError, an unreadable file an OSError)."""


class Error(Exception):
    """A recorder, a stream or a file did not do what was asked."""


class Unreachable(Error, ConnectionError):
    """Nobody answers at the address, or the connection broke."""


class Timeout(Error, TimeoutError):
    """No answer came within the time-out."""


class Refused(Error):
    """The recorder answered, and refused or ended what was asked."""


class SettingsRejected(Refused):
    """The recorder kept other settings than those sent.

    asked: the settings sent, name to value; kept: what the recorder
    answered it holds for each of them (None where it holds nothing)."""

    def __init__(self, message, asked=None, kept=None):
        super().__init__(message)
        self.asked = dict(asked or {})
        self.kept = dict(kept or {})


class FileError(Error, OSError):
    """A file or folder cannot be read or written."""
