#!/usr/bin/env bash
# Makes a throw-away test CA and the server certificates the TLS tests need:
#   ca.pem / ca.key            the test CA that tests trust
#   server.pem / server.key    valid, for localhost, 127.0.0.1 and the test domains
#   expired.pem / expired.key  signed by the test CA, expired in 2020
#   wronghost.pem / .key       signed by the test CA, for a host name nobody connects to
#   unknown-ca.pem, untrusted.pem / untrusted.key   a second CA that tests do not trust, and a
#                              certificate for the right names signed by it
# Usage: make-test-certs.sh OUTDIR [extra DNS names...]
# Idempotent: does nothing when OUTDIR/server.pem exists and is newer than this script.
set -euo pipefail
out=${1:?usage: make-test-certs.sh OUTDIR [dns...]}
shift || true
mkdir -p "$out"
if [ -f "$out/server.pem" ] && [ "$out/server.pem" -nt "$0" ]; then
  exit 0
fi
cd "$out"
names=(localhost orbalt.test "*.orbalt.test" group.orbalt.test "$@")
san="IP:127.0.0.1"
for n in "${names[@]}"; do san="$san,DNS:$n"; done

quiet() { "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; "$@"; exit 1; }; }

make_ca() {  # name subject
  quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 3650 \
    -subj "$2" -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
}
make_leaf() {  # name ca san [startdate enddate]
  local name=$1 ca=$2 alt=$3
  quiet openssl req -newkey rsa:2048 -nodes -keyout "$name.key" -out "$name.csr" -subj "/CN=${name}"
  cat > "$name.ext" <<EXT
basicConstraints=CA:FALSE
keyUsage=digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=$alt
EXT
  if [ $# -ge 5 ]; then
    # openssl ca is the only packaged way to back-date a certificate.
    mkdir -p ca-db; : > ca-db/index.txt; echo 1000 > ca-db/serial
    cat > ca-db/ca.cnf <<CNF
[ ca ]
default_ca = test
[ test ]
database = ca-db/index.txt
serial = ca-db/serial
new_certs_dir = ca-db
default_md = sha256
policy = any
unique_subject = no
[ any ]
commonName = supplied
CNF
    quiet openssl ca -batch -config ca-db/ca.cnf -cert "$ca.pem" -keyfile "$ca.key" -in "$name.csr" \
      -out "$name.pem" -extfile "$name.ext" -startdate "$4" -enddate "$5" -notext
  else
    quiet openssl x509 -req -in "$name.csr" -CA "$ca.pem" -CAkey "$ca.key" -CAcreateserial \
      -out "$name.pem" -days 3650 -sha256 -extfile "$name.ext"
  fi
  rm -f "$name.csr" "$name.ext"
}

make_ca ca "/CN=Orbalt Test CA"
make_ca unknown-ca "/CN=Untrusted Test CA"
make_leaf server ca "$san"
make_leaf wronghost ca "DNS:nobody.invalid"
make_leaf untrusted unknown-ca "$san"
make_leaf expired ca "$san" 20200101000000Z 20200201000000Z
rm -rf ca-db ca.srl unknown-ca.srl
chmod 644 ./*.pem ./*.key
