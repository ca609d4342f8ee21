"""The exception of a catalogue that cannot be read."""


class CatalogError(OSError):
    """A catalogue that cannot be read: a folder or a zone file that cannot be opened, a read
    that fails, a damaged index or star file.

    ``str(error)`` is zarnak-query's message, naming the file and the fault, for example
    ``Cannot open the zone file /data/usno/zone0000.cat: No such file or directory.``

    Attributes:
        filename: the zone file or index concerned (None when running out of memory).
        kind: what went wrong, one of ``"cannot-open"``, ``"cannot-read"``, ``"damaged-index"``,
            ``"damaged-star-file"``, ``"out-of-memory"``.
        host: where it happened, when raised by a Dask worker (zarnak.dask): the worker's
            address (``tcp://10.0.0.12:40331``), or the host's name outside a distributed
            worker; None in this process.
    """

    def __init__(self, message, filename=None, kind=None, host=None):
        super().__init__(message)
        self.filename = filename
        self.kind = kind
        self.host = host

    def __str__(self):
        return str(self.args[0]) if self.args else ""

    def __reduce__(self):
        return (type(self), (str(self), self.filename, self.kind, self.host))
