#!/usr/bin/env python3
"""HTTPS on 127.0.0.1 for the network tests.

Arguments: pairs of certificate and key files. One port is opened per pair
and the ports are printed on one line, in order. Every request is answered
with the same small reply. Runs until it is killed.
"""
import socket
import ssl
import sys
import threading

BODY = b"x:secure.zip:"
REPLY = b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s" % (len(BODY), BODY)


def serve(listener, context):
    while True:
        connection, _ = listener.accept()
        try:
            with context.wrap_socket(connection, server_side=True) as tls:
                request = b""
                while b"\r\n\r\n" not in request:
                    piece = tls.recv(4096)
                    if not piece:
                        break
                    request += piece
                tls.sendall(REPLY)
        except (ssl.SSLError, OSError):
            pass  # the client refused the certificate
        finally:
            connection.close()


def main():
    ports = []
    pairs = sys.argv[1:]
    for certificate, key in zip(pairs[0::2], pairs[1::2]):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        listener = socket.create_server(("127.0.0.1", 0))
        ports.append(str(listener.getsockname()[1]))
        threading.Thread(target=serve, args=(listener, context), daemon=True).start()
    print(" ".join(ports), flush=True)
    threading.Event().wait()


main()
