#!/usr/bin/env python3
"""HTTPS on 127.0.0.1 for the network tests, with certificates of its own.

  tls_server.py FOLDER               makes the certificates in FOLDER, serves,
                                     prints the ports on one line; runs until
                                     it is killed
  tls_server.py --background FOLDER  the same, detached: returns once it
                                     serves, with the ports in FOLDER/ports
  tls_server.py --stop FOLDER        ends the detached server

One port per certificate, in the order of CERTIFICATES; every request is
answered with the same small reply. The certificates are self-signed and
good for two days, but expired.pem, which was good for one day in 2020.
Those for 127.0.0.1 name it as an address and as a DNS name: Wine's
certificate check matches DNS names only. A detached server ends by itself
after LIFETIME seconds, should nothing stop it.
"""
import os
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time

BODY = b"x:secure.zip:"
REPLY = b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s" % (len(BODY), BODY)
LIFETIME = 900

LOOPBACK = "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1"
CERTIFICATES = [  # name, subject, extension, dates
    ("valid", "/CN=Velmora-Test", LOOPBACK, None),
    ("wrong-name", "/CN=wrong.example", "subjectAltName=DNS:wrong.example", None),
    ("expired", "/CN=Velmora-Expired", LOOPBACK, ("20200101000000Z", "20200102000000Z")),
    ("untrusted", "/CN=Velmora-Untrusted", LOOPBACK, None),
]

# `openssl ca` signs the expired certificate, since `req` cannot date one in the past.
CA_CONFIG = """[ca]
default_ca = test
[test]
database = index.txt
serial = serial
new_certs_dir = .
default_md = sha256
policy = any
copy_extensions = copy
[any]
commonName = supplied
"""

KEY = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]


def openssl(folder, *arguments):
    with open(os.path.join(folder, "openssl.log"), "ab") as log:
        subprocess.run(["openssl", *arguments], cwd=folder, stdout=log, stderr=log, check=True)


def make_certificates(folder):
    with open(os.path.join(folder, "ca.cnf"), "w") as config:
        config.write(CA_CONFIG)
    open(os.path.join(folder, "index.txt"), "w").close()
    with open(os.path.join(folder, "serial"), "w") as serial:
        serial.write("01\n")
    for name, subject, extension, dates in CERTIFICATES:
        if dates is None:
            openssl(folder, "req", "-x509", *KEY, "-keyout", name + ".key", "-out", name + ".pem", "-days", "2",
                    "-subj", subject, "-addext", extension)
        else:
            openssl(folder, "req", "-new", *KEY, "-keyout", name + ".key", "-out", name + ".csr", "-subj", subject,
                    "-addext", extension)
            openssl(folder, "ca", "-batch", "-notext", "-config", "ca.cnf", "-selfsign", "-keyfile", name + ".key",
                    "-in", name + ".csr", "-out", name + ".pem", "-startdate", dates[0], "-enddate", dates[1])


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


def start(folder):
    """The ports, each served by a thread of this process."""
    make_certificates(folder)
    ports = []
    for name, _, _, _ in CERTIFICATES:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key"))
        listener = socket.create_server(("127.0.0.1", 0))
        ports.append(str(listener.getsockname()[1]))
        threading.Thread(target=serve, args=(listener, context), daemon=True).start()
    return " ".join(ports)


def background(folder):
    os.makedirs(folder, exist_ok=True)
    ready = os.path.join(folder, "ports")
    if os.path.exists(ready):
        os.remove(ready)
    if os.fork() == 0:
        os.setsid()
        null = os.open(os.devnull, os.O_RDWR)
        for stream in (0, 1, 2):
            os.dup2(null, stream)
        ports = start(folder)
        with open(os.path.join(folder, "pid"), "w") as pid:
            pid.write(str(os.getpid()))
        with open(ready + ".new", "w") as written:
            written.write(ports + "\n")
        os.rename(ready + ".new", ready)
        time.sleep(LIFETIME)
        os._exit(0)
    deadline = time.monotonic() + 30
    while not os.path.exists(ready):
        if time.monotonic() > deadline:
            sys.exit("the TLS server did not start within 30 s; see " + os.path.join(folder, "openssl.log"))
        time.sleep(0.05)


def stop(folder):
    try:
        with open(os.path.join(folder, "pid")) as pid:
            os.kill(int(pid.read()), signal.SIGTERM)
    except (OSError, ValueError):
        pass  # gone already


def main():
    if sys.argv[1:2] == ["--background"]:
        background(sys.argv[2])
    elif sys.argv[1:2] == ["--stop"]:
        stop(sys.argv[2])
    else:
        print(start(sys.argv[1]), flush=True)
        threading.Event().wait()


main()
