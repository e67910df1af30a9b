"""An update server on 127.0.0.1 whose link breaks on purpose: replies cut
after a given byte (a closed or a reset connection), scripted error replies
with or without Retry-After, single byte ranges (N- or N-M) with If-Range against an ETag or a
Last-Modified date (or no ranges at all), a file that changes between two
requests, and, with a certificate, HTTPS. Every request is recorded with
the headers that the resumption turns on, and every byte written is counted.

The end-to-end scenarios use it, and so does bench/run, which serves the big
package from its file (os.sendfile on plain HTTP, so that the server is not
what limits the speed)."""

import email.utils
import http.server
import os
import socket
import ssl
import struct
import threading
import time

CHUNK = 1 << 20


class Version:
    """One state of a served file: its bytes (or the file that holds them) and its validators."""

    def __init__(self, data=None, path=None, etag=None, last_modified=None):
        self.data, self.path, self.etag, self.last_modified = data, path, etag, last_modified
        self.size = len(data) if path is None else os.path.getsize(path)

    def matches(self, validator):
        """If-Range: a strong ETag, or the exact Last-Modified date."""
        return validator is not None and validator in (self.etag, self.last_modified)


def http_date(seconds):
    return email.utils.formatdate(seconds, usegmt=True)


class Resource:
    """What the server does for one path.

    versions: the file's states; the n-th request to the path is served from
        versions[n] (the last one once they run out), so that a file can change
        between two tries.
    statuses: error replies for the first requests, in order: (status, headers),
        or None for a request served from the file as usual.
    cuts: absolute offsets in the body where the reply breaks, each once:
        (offset, "close") ends the connection after the bytes before offset,
        (offset, "reset") resets it.
    ranges: False for a server that ignores Range and answers 200 with the whole file.
    range_faults: answers to the successive range requests that would be 206:
        "416", "wrong start" (a Content-Range that starts one byte later) or
        "wrong total" (a Content-Range with another total length).
    chunked: a 200 comes in chunks, without Content-Length; a cut at the
        file's size then breaks it before its last, empty chunk.
    """

    def __init__(self, versions, statuses=(), cuts=(), ranges=True, range_faults=(), chunked=False):
        self.versions = list(versions)
        self.statuses = list(statuses)
        self.cuts = sorted(cuts)
        self.ranges = ranges
        self.range_faults = list(range_faults)
        self.chunked = chunked
        self.served = 0  # requests answered from a version

    def next_cut(self, start, end, at_end=False):
        """The first pending cut inside [start, end) (or [start, end] when a
        reply can be cut at its very end), taken off the list."""
        for at, (offset, how) in enumerate(self.cuts):
            if start <= offset < end or (at_end and offset == end):
                del self.cuts[at]
                return offset, how
        return None


def body_resource(data, **options):
    """A small file of bytes with no validators (the version reply, a signature)."""
    return Resource([Version(data)], **options)


class Request:
    def __init__(self, line, path, headers, at):
        self.line, self.path, self.at = line, path, at
        self.range = headers.get("Range")
        self.if_range = headers.get("If-Range")
        self.status = None  # the status answered
        self.body_sent = 0
        self.ended = None  # when the reply was over, or broken off

    def __repr__(self):
        return "<%s Range=%r If-Range=%r -> %s, %d bytes>" % (
            self.line, self.range, self.if_range, self.status, self.body_sent)


class FlakyServer:
    """Serves {path: Resource} (the path without its query) on 127.0.0.1; any
    other path gives 404. With certificate and key (PEM files), HTTPS."""

    def __init__(self, resources, certificate=None, key=None):
        self.resources = resources
        self.requests = []
        self.wire_bytes = 0  # status lines, headers and bodies written
        self.lock = threading.Lock()
        context = None
        if certificate:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(certificate, key)
        self.scheme = "https" if context else "http"
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def setup(self):
                if context:
                    self.request.settimeout(30)
                    self.request = context.wrap_socket(self.request, server_side=True)
                super().setup()

            def finish(self):
                try:
                    super().finish()
                finally:
                    if context:
                        self.request.close()  # the TLS socket holds the connection

            def do_GET(self):
                path = self.path.split("?", 1)[0]
                request = Request(self.requestline, path, self.headers, time.monotonic())
                with server.lock:
                    server.requests.append(request)
                    resource = server.resources.get(path)
                    status = resource.statuses.pop(0) if resource and resource.statuses else None
                    version = None
                    if resource and not status:
                        version = resource.versions[min(resource.served, len(resource.versions) - 1)]
                        resource.served += 1
                try:
                    if resource is None:
                        self.small(request, 404, b"<html>Not Found</html>")
                    elif status:
                        self.small(request, status[0], b"<html>%d</html>" % status[0], status[1])
                    else:
                        self.serve(request, resource, version)
                except OSError:
                    self.close_connection = True  # the client went away
                finally:
                    request.ended = time.monotonic()

            def small(self, request, status, body, headers=None):
                head = {"Content-Length": str(len(body))}
                head.update(headers or {})
                self.head(request, status, head)
                self.write(request, body)

            def head(self, request, status, headers):
                request.status = status
                text = "HTTP/1.1 %d %s\r\n" % (status, self.responses.get(status, ("",))[0])
                text += "".join("%s: %s\r\n" % item for item in headers.items()) + "\r\n"
                self.wfile.write(text.encode("latin-1"))
                with server.lock:
                    server.wire_bytes += len(text)

            def write(self, request, data):
                self.wfile.write(data)
                request.body_sent += len(data)
                with server.lock:
                    server.wire_bytes += len(data)

            def serve(self, request, resource, version):
                size = version.size
                start, end, status = 0, size, 200
                headers = {}
                wanted = self.range_of(request, resource, version)
                if wanted is not None and resource.range_faults:
                    fault = resource.range_faults.pop(0)
                    if fault == "416":
                        return self.small(request, 416, b"", {"Content-Range": "bytes */%d" % size})
                    (start, end), status = wanted, 206
                    shown_start = start + 1 if fault == "wrong start" else start
                    shown_total = size + 1 if fault == "wrong total" else size
                    headers["Content-Range"] = "bytes %d-%d/%d" % (shown_start, end - 1, shown_total)
                elif wanted is not None and wanted[0] >= size:
                    return self.small(request, 416, b"", {"Content-Range": "bytes */%d" % size})
                elif wanted is not None:
                    (start, end), status = wanted, 206
                    headers["Content-Range"] = "bytes %d-%d/%d" % (start, end - 1, size)
                chunked = resource.chunked and status == 200
                if chunked:
                    headers["Transfer-Encoding"] = "chunked"
                else:
                    headers["Content-Length"] = str(end - start)
                if resource.ranges:
                    headers["Accept-Ranges"] = "bytes"
                if version.etag:
                    headers["ETag"] = version.etag
                if version.last_modified:
                    headers["Last-Modified"] = version.last_modified
                self.head(request, status, headers)
                with server.lock:
                    cut = resource.next_cut(start, end, at_end=chunked)
                self.send_body(request, version, start, cut[0] if cut else end, chunked)
                if cut:
                    self.cut(cut[1])
                elif chunked:
                    self.write(request, b"0\r\n\r\n")

            def range_of(self, request, resource, version):
                """[start, end) of "Range: bytes=N-" or "bytes=N-M" when it is to be honoured, else None."""
                if not resource.ranges or not request.range or not request.range.startswith("bytes="):
                    return None
                first, _, last = request.range[len("bytes="):].partition("-")
                if not first.isdigit() or not (last == "" or last.isdigit()):
                    return None
                if request.if_range is not None and not version.matches(request.if_range):
                    return None  # the file changed: the whole of it
                end = version.size if last == "" else min(int(last) + 1, version.size)
                return int(first), max(end, int(first))

            def send_body(self, request, version, start, end, chunked=False):
                if version.path is None:
                    for at in range(start, end, CHUNK):
                        piece = version.data[at:min(end, at + CHUNK)]
                        self.write(request, b"%x\r\n%s\r\n" % (len(piece), piece) if chunked else piece)
                    return
                self.wfile.flush()
                with open(version.path, "rb") as f:
                    if context:  # no sendfile through TLS
                        f.seek(start)
                        while start < end:
                            piece = f.read(min(CHUNK, end - start))
                            self.write(request, piece)
                            start += len(piece)
                        return
                    while start < end:
                        sent = os.sendfile(self.connection.fileno(), f.fileno(), start, end - start)
                        if sent == 0:
                            raise ConnectionError("the client went away")
                        start += sent
                        request.body_sent += sent
                        with server.lock:
                            server.wire_bytes += sent

            def cut(self, how):
                self.close_connection = True
                if how == "reset":
                    # Closed at once with a zero linger time: a reset, no end of stream before it.
                    self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    self.connection.close()
                else:
                    # Through TLS too: the stream ends without TLS's own closing message.
                    self.connection.shutdown(socket.SHUT_RDWR)

            def log_message(self, *args):
                pass

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                pass  # a client that left or refused the certificate

        self.httpd = Server(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def address(self):
        return "%s://127.0.0.1:%d/" % (self.scheme, self.port)

    def requests_to(self, path):
        with self.lock:
            return [r for r in self.requests if r.path == path]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
