"""The exceptions of vinta (raised by the extension module too)."""


class ResultFileError(Exception):
    """A result file that cannot be read: missing, damaged, read locked or
    not a result file at all.

    Its text is the line rafdump prints for the same file, without the
    program's name: ``"frame.raf: cannot open the file: ..."``.
    """

    def __init__(self, message: str, path: str) -> None:
        super().__init__(message)
        self.path = path


class NoModesError(ResultFileError):
    """A result file that holds no eigenmodes (its NEIG is 0)."""


# Shown as vinta.ResultFileError, where users catch them.
ResultFileError.__module__ = NoModesError.__module__ = "vinta"
