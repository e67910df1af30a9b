#!/usr/bin/env python3
"""make_minisign_fixtures.py OUTDIR MINISIGN

Makes, with the real minisign, the key pairs and signatures that the tests
use where minisign cannot run beside them (Windows, under Wine): one key
pair a name (NAME.pub, NAME.key) and, for every key, form and package of the
list below, NAME-CRC32-FORM.minisig with the trusted comment "app.sh 2.0"
(minisign_tool_win32.cpp looks them up so). A test that signs other bytes
needs them added here.
"""

import hashlib
import os
import subprocess
import sys
import zlib

KEYS = ["key", "pair", "other", "vendor", "stranger"]
COMMENT = "app.sh 2.0"



def release_manifest(package, name="p.zip", program="app.sh", release=1):
    """The release manifest that tests/support/release_fixture.h writes for a package."""
    return ("velmora release manifest 1\nprogram %s\nversion 2.0\nrelease %d\nissued 1700000000\n"
            "package %s %d %s\nend\n" % (program, release, name, len(package), hashlib.blake2b(package).hexdigest())
            ).encode()


SIGNED_PACKAGE = b"PK\x03\x04" + b"p" * 3000  # tests/steps/package_signature_test.cpp

# The bytes that the tests sign.
PACKAGES = [
    bytes(i * 7 % 256 for i in range(5000)),  # tests/sign/verify_signature_test.cpp
    b"another package",
    SIGNED_PACKAGE,
    release_manifest(SIGNED_PACKAGE),
]


def run(minisign, *arguments):
    subprocess.run([minisign, *arguments], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   check=True, timeout=60)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    out, minisign = sys.argv[1], sys.argv[2]
    made = out + ".new"
    subprocess.run(["rm", "-rf", made], check=True)
    os.makedirs(made)
    package = os.path.join(made, "package")
    for key in KEYS:
        secret, public = os.path.join(made, key + ".key"), os.path.join(made, key + ".pub")
        run(minisign, "-G", "-W", "-p", public, "-s", secret)
        for data in PACKAGES:
            with open(package, "wb") as f:
                f.write(data)
            for form, flags in (("prehashed", []), ("legacy", ["-l"])):
                signature = os.path.join(made, "%s-%08x-%s.minisig" % (key, zlib.crc32(data), form))
                run(minisign, "-S", *flags, "-s", secret, "-m", package, "-x", signature, "-t", COMMENT)
    os.remove(package)
    subprocess.run(["rm", "-rf", out], check=True)
    os.rename(made, out)


if __name__ == "__main__":
    main()
